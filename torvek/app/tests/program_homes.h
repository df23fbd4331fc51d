#pragma once
// Homes for the tests that start the built program: the Torvek profile of another home (a child's
// copy) read or written from the test, and copies of the sample home that open on the map or on the
// start page.
#include "platform/registry/registry.h"
#include "testing/data_root.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace torvek_program_homes {

inline constexpr const char* kGeneralKey = "Software\\Quarrow Corporation\\Torvek\\5.0\\Torvek\\General";

// Runs `body` with another home as the current one: its registry and its locks.
template <class Body>
void inHome(const std::filesystem::path& home, Body body) {
    const std::string own = std::getenv("TORVEK_HOME");
    ::setenv("TORVEK_HOME", home.c_str(), 1);
    body();
    ::setenv("TORVEK_HOME", own.c_str(), 1);
}

// A copy of `sample`, made once in the test's data root, whose program opens on the start page (1)
// or on the map (0), whatever an older sample home of the build says.
inline std::filesystem::path homeShowingStartPage(const std::filesystem::path& sample, uint32_t show) {
    const std::filesystem::path home = torvek_testing::dataRoot() / ("home-start-page-" + std::to_string(show));
    if (std::filesystem::exists(home))
        return home;
    std::filesystem::copy(sample, home, std::filesystem::copy_options::recursive);
    inHome(home, [show] {
        registry::Key key;
        EXPECT_EQ(registry::createKey(registry::HKEY_CURRENT_USER, kGeneralKey, registry::KEY_WRITE, key),
                  registry::ERROR_SUCCESS);
        EXPECT_EQ(key.setDword("ShowStartPage", show), registry::ERROR_SUCCESS);
    });
    return home;
}

// The map's scale the Torvek profile of `home` keeps, -1 without one.
inline int32_t keptRealScale(const std::filesystem::path& home) {
    uint32_t scale = static_cast<uint32_t>(-1);
    inHome(home, [&] {
        registry::Key key;
        if (registry::openKey(registry::HKEY_CURRENT_USER,
                              "Software\\Quarrow Corporation\\Torvek\\5.0\\Torvek\\View.Map", registry::KEY_READ,
                              key) == registry::ERROR_SUCCESS)
            key.getDword("nRealScale", scale);
    });
    return static_cast<int32_t>(scale);
}

}  // namespace torvek_program_homes
