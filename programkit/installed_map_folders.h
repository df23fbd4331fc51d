#pragma once
// The folders the installed-map list names (the map installer's "Map_<n>" entries of the machine
// store) that are not there any more. A map whose folder was moved away draws as a white map with
// no place names at every scale, which must not pass for a map with nothing on it: the programs
// that draw the installed maps name these folders to the user once.
#include <optional>
#include <string>
#include <vector>

namespace torvek {

// The missing folders of the map-folder and picture-folder entries, in slot order, as the map
// source opens them (resolved against the home); a map-image server has no folder to miss.
std::vector<std::string> MissingMapFolders();

// True when the list names no map at all (no map folder, map-image server or picture folder): the
// map then shows nothing anywhere, which must not pass for a place with nothing on it either.
bool NoMapInstalled();
inline constexpr const char* kNoMapInstalledText =
    "地図がインストールされていないため、地図を表示できません。\nChartSetup で地図をインストールしてください。";

// What a program that draws the installed maps tells once when they cannot show: that no map is
// installed, or the folders that are gone; nothing when the maps are there.
std::optional<std::string> MapsNotShownText();

// The message naming them, one a line, then what to do.
inline constexpr const char* kMapFolderMissingText =
    "地図が見つからないため、地図を表示できません。次の地図のフォルダがありません:\n";
inline constexpr const char* kMapReinstallText = "ChartSetup で地図をインストールし直してください。";
std::string MissingMapFoldersText(const std::vector<std::string>& folders);

}  // namespace torvek
