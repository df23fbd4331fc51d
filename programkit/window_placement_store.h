#pragma once
// CWindowPlacementStore: the main window's placement as NavPilot and DevSync keep it, on the
// suite's one placement record (window_placement.h). Before the record is applied the store makes
// sure the window can be shown: a restored rectangle that clamping to the screen leaves empty (one
// stored wholly off the screen) gives way to the default placement. RegisterFrameClass names the
// programs' frames (window_class.h), reporting a failure to the debug trace.
#include "programkit/window_placement.h"
#include "programkit_export.h"

#include <optional>
#include <string>
#include <string_view>

class QWidget;

namespace torvek {

// The default placement's distance from the edges of the screen's work area.
inline constexpr int32_t kDefaultPlacementMargin = 15;

class PROGRAMKIT_EXPORT CWindowPlacementStore {
public:
    // The record's defaults: the show command normal and the rectangle 15 pixels inside the
    // work area of that size (the primary screen's without one).
    void SetDefaultPlacement(int32_t workWidth, int32_t workHeight);
    void SetDefaultPlacement();

    void Capture(const QWidget* window);
    // Clamps the restored rectangle to the screen; one left empty becomes the default placement;
    // then shows the window with it (maximised, minimised or normal).
    void RestoreWindowPlacement(QWidget* window);
    // The rectangle RestoreWindowPlacement gives the window on a screen and work area of those sizes.
    PlacementRect RestoredRect(int32_t screenWidth, int32_t screenHeight, int32_t workWidth, int32_t workHeight) const;

    std::string ToText() const { return record_.ToText(); }
    void FromText(std::string_view text) { record_.FromText(text); }
    // The profile's section and entry ("WindowPlacement" for an empty entry); a missing or
    // malformed value leaves the record as it is.
    void Load(std::string_view section, std::string_view entry = {});
    void Save(std::string_view section, std::string_view entry = {}) const;

    WindowPlacementRecord& Record() { return record_; }
    const WindowPlacementRecord& Record() const { return record_; }

private:
    WindowPlacementRecord record_;
};

// A copy of the existing class under the new name with the program's icon; the new name, or none
// (with "ウィンドクラス名(%s)は存在しません。" or "ウィンドクラス名(%s)を変更できませんでした。" in the
// debug trace) when the existing class is unknown or the new one cannot be registered.
PROGRAMKIT_EXPORT std::optional<std::string> RegisterFrameClass(std::string_view newName, std::string_view existingName,
                                                                int iconId);

}  // namespace torvek
