#pragma once
// The map control module's exported functions. The module is never linked: it is loaded by its
// file name the first time the frame or the map view needs it, its sixteen exports are resolved
// into one process-wide table, and it is freed at exit. Only four of them are called here
// (SetHomeLongitude, SetHomeLatitude, GetDefaultTextFont, SetHost); a module lacking any of those
// four does not load. The other entries stay null when the module lacks them and are never called.
// The user-interface thread alone uses the table.
#include "platform/com/unknown.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace control {
struct LOGPALETTE;
}  // namespace control

namespace torvek {

inline constexpr const char* kMapControlModuleName = "ChartView32.ocx";

// The module handle and one entry per export, in the order of chartview::kExportNames.
struct MapControlLibraryTable {
    void* module = nullptr;
    std::array<void*, 16> entries{};
};

// The table as it stands (tests look at it).
const MapControlLibraryTable& MapControlLibrary();

// Loads the module once (a second call answers true and loads nothing) through the suite's module
// names and resolves the exports. On failure shows the caller's `failureText` (each program words
// it its own way), leaves the table unloaded and answers false; a later call tries again.
bool LoadMapControlLibrary(std::string_view fileName, std::string_view failureText);
// Frees the module and empties every entry; answers true.
bool UnloadMapControlLibrary();

// Forwarders to the module's exports. Without a loaded module they do nothing and answer 0 or null.
int32_t MapControlSetHomeLongitude(int32_t longitude);
int32_t MapControlSetHomeLatitude(int32_t latitude);
// The module's default font of text spots, with a reference for the caller.
com::Ptr<com::IUnknown> MapControlGetDefaultTextFont();
void MapControlSetHost(int32_t hostKind);

// The colour set the control draws its content with; the caller frees it (CoTaskMemFree). Null
// when the control gives none; a control without a view object also shows
// "ViewObjectの生成に失敗しました".
control::LOGPALETTE* GetControlColorSet(com::IUnknown* control);
// Hands the palette to the map control (one palette-relative colour per entry) and refreshes it.
// A control without a dispatch interface shows "_DLumvixが生成出来ません" and answers false; a
// failing call reaches the caller as com::OleException.
bool SetMapColorSet(com::IUnknown* mapControl, const control::LOGPALETTE* palette);

}  // namespace torvek
