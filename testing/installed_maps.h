#pragma once
// Installed maps: lists a folder as installed map number `slot` in the machine store of the
// current data root, as the installers write it (key
// "SOFTWARE\Quarrow Corporation\CHARTVIEW32\Map_<slot>" with "Type" and "Path"). A missing type or
// path is left out of the key.
//
// writeInstalledMap (library TorvekInstalledMaps, no test framework: the sample home links it too)
// answers what could not be written, "" when everything was. installMap (TorvekTesting) fails the
// running test instead.
#include <cstdint>
#include <optional>
#include <string>

namespace torvek_testing {

std::string writeInstalledMap(int slot, std::optional<uint32_t> type, std::optional<std::string> path);

void installMap(int slot, std::optional<uint32_t> type, std::optional<std::string> path);

}  // namespace torvek_testing
