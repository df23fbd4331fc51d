// Replays the checked-in fuzz corpus of the NMEA parser through its fuzz entry; no timed
// fuzzing runs here.
#include "testing/data_root.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size);

TEST(NmeaFuzzCorpus, EveryInputParsesWithinRange) {
    const std::filesystem::path corpus = torvek_testing::sourcePath("positioning/common/tests/fuzz/corpus");
    int replayed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        const std::string data = bytes.str();
        EXPECT_EQ(LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(data.data()), data.size()), 0)
            << entry.path();
        ++replayed;
    }
    EXPECT_GE(replayed, 60);
}
