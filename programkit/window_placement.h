#pragma once
// The saved placement of a program's main window: the system's placement record (show state, the
// minimised and maximised positions and the restored rectangle), its eight-number text and where
// the profile keeps it. One record serves Torvek, NavPilot and DevSync; each program names its own
// section and entry.
//
// Text: "%d,%d,%d,%d,%d,%d,%d,%d" =
//   showCmd, flags, ptMinPosition.x, ptMinPosition.y,
//   rcNormalPosition.left, .top, .right, .bottom
// The maximised position is not in the text: it keeps the record's default.
#include "programkit_export.h"

#include <cstdint>
#include <string>
#include <string_view>

class QWidget;

namespace torvek {

inline constexpr uint32_t kWindowPlacementLength = 44;
inline constexpr const char* kDefaultPlacementEntry = "WindowPlacement";

// The show commands the record stores, with the system's numbers.
inline constexpr int32_t SW_HIDE = 0;
inline constexpr int32_t SW_SHOWNORMAL = 1;
inline constexpr int32_t SW_SHOWMINIMIZED = 2;
inline constexpr int32_t SW_SHOWMAXIMIZED = 3;
inline constexpr int32_t SW_MINIMIZE = 6;
inline constexpr int32_t SW_SHOWMINNOACTIVE = 7;

struct PlacementPoint {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const PlacementPoint&) const = default;
};

// Right and bottom are outside the rectangle, as the system counts them.
struct PlacementRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    bool operator==(const PlacementRect&) const = default;
};

struct PROGRAMKIT_EXPORT WindowPlacementRecord {
    // Every field 0 but the length and the maximised position, which is one window border up and
    // left of the screen's corner.
    WindowPlacementRecord();

    uint32_t length = kWindowPlacementLength;
    uint32_t flags = 0;
    int32_t showCmd = 0;
    PlacementPoint ptMinPosition;
    PlacementPoint ptMaxPosition;
    PlacementRect rcNormalPosition;

    std::string ToText() const;
    // Reads up to eight numbers in the text's order; fields without a number keep their value.
    // The length is set in any case.
    void FromText(std::string_view text);

    // The profile's string value of the section and entry ("WindowPlacement" for an empty entry),
    // read with the record's own text as the default, so that a missing value changes nothing.
    void LoadWindowPlacement(std::string_view section, std::string_view entry);
    bool SaveWindowPlacement(std::string_view section, std::string_view entry) const;

    // The window's present placement: its show state and restored rectangle. The minimised
    // position means nothing to this desktop and stays as it was read.
    void Capture(const QWidget* window);

    // The restored rectangle clamped to a screen of that size: a negative left or top becomes 0,
    // a right or bottom beyond the screen becomes its width or height.
    PlacementRect ClampedNormalPosition(int32_t screenWidth, int32_t screenHeight) const;
    // Clamps to the primary screen, gives the window the restored rectangle and the show state
    // (maximised, minimised, hidden or normal).
    void Apply(QWidget* window);
};

}  // namespace torvek
