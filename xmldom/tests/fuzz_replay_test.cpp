// Replays the checked-in fuzz corpus through the fuzz entry; no timed fuzzing runs here.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "testing/data_root.h"

// Declared by hand with C linkage, the form libFuzzer expects, so that it links to the fuzz
// entry's definition.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size);

namespace {

TEST(FuzzCorpusTest, EveryInputLoadsWithoutFault) {
    std::filesystem::path corpus = torvek_testing::sourcePath("xmldom/tests/fuzz_corpus");
    int replayed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        // Binary mode keeps line ends and other bytes exactly as stored.
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        std::string data = bytes.str();
        EXPECT_EQ(LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(data.data()), data.size()), 0)
            << entry.path();
        ++replayed;
    }
    // Guards against a pass that replayed nothing, as with an emptied corpus directory; at least
    // 11 inputs are needed.
    EXPECT_GT(replayed, 10);
}

}  // namespace
