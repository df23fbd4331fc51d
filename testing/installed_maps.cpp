/*
 * Turns a write error into a non-fatal failure, so the calling test carries on after it.
 */
#include "testing/installed_maps.h"

#include <gtest/gtest.h>

namespace torvek_testing {

void installMap(int slot, std::optional<uint32_t> type, std::optional<std::string> path) {
    const std::string failed = writeInstalledMap(slot, type, std::move(path));
    if (!failed.empty()) ADD_FAILURE() << failed;
}

}  // namespace torvek_testing
