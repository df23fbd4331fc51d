#pragma once
// Each test gets its own temporary data root ($TORVEK_HOME), made before the test starts and
// removed after it ends. The root is seeded with what the build leaves in $TORVEK_SEED
// (the registered machine store), so a test sees the suite as installed.
#include <filesystem>

namespace torvek_testing {

// The current test's data root.
std::filesystem::path dataRoot();

// A file kept beside the tests in the source tree ("platform/registry/tests/data/x.reg").
std::filesystem::path sourcePath(const std::filesystem::path& relative);

// Makes a fresh root, points $TORVEK_HOME at it and seeds it; removes the previous one.
void beginRoot();
void endRoot();

}  // namespace torvek_testing
