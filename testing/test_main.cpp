// The main of every test executable: a fresh data root around each test.
#include "testing/data_root.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

namespace {

class DataRootListener : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { torvek_testing::beginRoot(); }
    void OnTestEnd(const ::testing::TestInfo&) override { torvek_testing::endRoot(); }
};

// A test that can create classes by name gets, through $TORVEK_TEST_SERVERS, the list of the build's
// servers ("<target>\t<file>" a line). One not built would fail its cases one by one, or leave one
// waiting on a class that never loads: name the missing ones and run nothing.
bool serversBuilt() {
    const char* listed = std::getenv("TORVEK_TEST_SERVERS");
    if (!listed || !std::filesystem::exists(listed)) return true;
    std::ifstream in(listed);
    std::string line;
    bool all = true;
    while (std::getline(in, line)) {
        const auto tab = line.find('\t');
        if (tab == std::string::npos) continue;
        const std::string file = line.substr(tab + 1);
        if (!std::filesystem::exists(file)) {
            std::cerr << "The server " << line.substr(0, tab) << " this test loads is not built (" << file
                      << "): build the test's target, which builds it.\n";
            all = false;
        }
    }
    return all;
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (!serversBuilt()) return 1;
    ::testing::UnitTest::GetInstance()->listeners().Append(new DataRootListener);
    return RUN_ALL_TESTS();
}
