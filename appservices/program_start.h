#pragma once
// How the suite's programs start one another. A program file lies in the system data folder
// (folders.h: GetProgramFilePath, asked with create true) and is started with an argument list,
// never through a shell; the map programs get the map link as their one argument.
//   map link      the map position's tk link (tk_link.h) with the scale denominator
//   web map link  <host>"/link.cgi?MAP=%s%s&ZM=11": the longitude and latitude texts one after the
//                 other; the scale is not used. The host is "WebMapHost" (REG_SZ) under the product
//                 key in HKEY_LOCAL_MACHINE, "https://webmap.quarrow.example" when not set.
// A helper never says why a start failed: a missing program, a refused start and an unknown
// system folder all answer false.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace appservices {

inline constexpr const char* kDefaultWebMapHost = "https://webmap.quarrow.example";

std::string FormatMapPositionUrl(int32_t longitude, int32_t latitude, int32_t realScale);
std::string GetWebMapHost();
std::string FormatWebMapUrl(int32_t longitude, int32_t latitude, int32_t realScale);

// Starts an executable file with the arguments; any other existing file, or an address, is handed
// to the desktop's opener (without arguments). True when the start was accepted.
bool StartFile(const std::string& file, const std::vector<std::string>& arguments);
// StartFile with a Windows command-line text split into arguments (command_line.h).
bool ShellOpen(const std::string& file, std::string_view parameters);

bool LaunchTorvekProgram(int32_t longitude, int32_t latitude, int32_t realScale);
bool LaunchGlanceProgram();
bool LaunchContentSetupProgram();
bool LaunchChartSetupProgram();
bool LaunchChartSetupCEProgram(int32_t longitude, int32_t latitude, int32_t realScale);
bool LaunchDevSyncProgram();
bool LaunchNavPilotProgram(int32_t longitude, int32_t latitude, int32_t realScale);
bool LaunchDocsmithProgram(int32_t longitude, int32_t latitude, int32_t realScale);
// The text is the program's command line (a caller quotes a path with blanks).
bool LaunchFormCrafterProgram(std::string_view commandLine);
// Opens the web map link with the desktop's opener.
bool LaunchWebMap(int32_t longitude, int32_t latitude, int32_t realScale);

}  // namespace appservices
