// The main of every test executable: a fresh data root around each test.
#include "testing/data_root.h"

#include <gtest/gtest.h>

namespace {

class DataRootListener : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { torvek_testing::beginRoot(); }
    void OnTestEnd(const ::testing::TestInfo&) override { torvek_testing::endRoot(); }
};

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new DataRootListener);
    return RUN_ALL_TESTS();
}
