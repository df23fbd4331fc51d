#pragma once
// Installed maps for tests: lists a folder as installed map number `slot` in the machine store of
// the test's data root, as the installers write it (key
// "SOFTWARE\Quarrow Corporation\CHARTVIEW32\Map_<slot>" with "Type" and "Path"). A missing type or
// path is left out of the key. A failure to write fails the running test.
#include <cstdint>
#include <optional>
#include <string>

namespace torvek_testing {

void installMap(int slot, std::optional<uint32_t> type, std::optional<std::string> path);

}  // namespace torvek_testing
