#pragma once
// Saving a ChartSetupCE document as a map package and loading one back: the document's state as a
// small record, the save drawing every tile through a hidden map control made for that save, the
// load filling the record from the package. Both run on the thread that calls them (the save on a
// worker: the control is never sited and is drawn off-screen); the messages they end with are
// handed back for the GUI thread to show.
#include "installers/chartsetupce/map_package.h"
#include "installers/chartsetupce/tile_renderer.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

namespace com {
struct IDispatch;
}  // namespace com

namespace chartsetupce {

struct PackageDocument {
    MapRange range;
    bool hasRange = false;
    uint16_t levelMask = 0;
    int colorMode = 8;                 // bits per pixel of the tiles: 1 or 8
    std::u16string title;
    PackageSettings display;           // display settings and the annotation font (flag bit 15 unused)
    std::array<uint32_t, 256> palette{};  // palette-relative colours 0x02BBGGRR
    std::string progressCaption;       // preset by a caller (the camera export); empty: the default
    std::string progressText;
    // Set by a load.
    int32_t centerLongitude = 0;
    int32_t centerLatitude = 0;
    int viewLevel = 0;
    int32_t realScale = 0;
};

// The application's defaults a load starts from, and its zoom percentage for drawing.
struct PackageDefaults {
    PackageSettings display;
    std::array<uint32_t, 256> palette{};
    int zoom = 100;
};

struct DocumentMessage {
    enum class Icon { None, Stop, Information };
    std::string text;
    Icon icon = Icon::None;
    int systemError = 0;  // the system's reason (errno) when the file could not be written or read
};

// The save's progress dialog.
class SaveProgress : public TileProgress {
public:
    virtual void Open(const std::string& caption, int lower, int upper, int step, const std::string& text) = 0;
    virtual void Close() = 0;
    // The line under the bar while it runs (a save names its file once, at Open).
    virtual void SetText(const std::string&) {}
};

inline constexpr const char* kSaveNoRange = "地図範囲が設定されていません。";
inline constexpr const char* kSaveNoLevels = "スケールが設定されていません。";
inline constexpr const char* kSaveNoMapControl = "地図にアクセスできませんでした。";
inline constexpr const char* kSaveNoLevelWithData = "選択されたスケールはありません。";
inline constexpr const char* kSaveCancelled = "ファイルの作成は中断されました。";
inline constexpr const char* kSaveDrawFailed = "描画に失敗しました。";
inline constexpr const char* kSaveFailed = "ファイルの作成に失敗しました。";
inline constexpr const char* kLoadFailed = "ファイルの読み込みに失敗しました。";
inline constexpr const char* kLoadFontFailed = "地図上の注記文字のフォントの作成に失敗しました。";
inline constexpr const char* kSaveCaption = "ファイルに保存";
inline constexpr const char* kSaveTextFormat = "%1 に保存中...";

// Hands the control the display settings: the annotation font, the three view masks, the
// switches and the colour set.
void ApplyDisplaySettings(com::IDispatch* control, const PackageSettings& settings, const std::array<uint32_t, 256>& palette);

// Writes the document's package to `file`, replacing it only when the whole package was written.
// 0, or non-zero with `message` set (a cancel is an information message).
int SaveDocumentPackage(PackageDocument& document, const PackageDefaults& defaults, const std::filesystem::path& file,
                        SaveProgress* progress, DocumentMessage& message);

// Fills the document from the package at `file`. 0, or non-zero with `message` set.
int LoadDocumentPackage(PackageDocument& document, const PackageDefaults& defaults, const std::filesystem::path& file,
                        DocumentMessage& message);

}  // namespace chartsetupce
