/*
 * Checks that shortcut records load from files, save to them and convert to and from text. The
 * load cases share one pattern: a record with known values reads a file, and the fields the file
 * doesn't supply must keep those values.
 */
#include "chartview/shared/lls.h"
#include "testing/data_root.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using chartview::CLls;
using chartview::CLlsn;
namespace fs = std::filesystem;

fs::path writeFile(const std::string& name, const std::string& content) {
    fs::path p = torvek_testing::dataRoot() / name;
    // Binary mode writes the content exactly as given, without translating line ends.
    std::ofstream(p, std::ios::binary) << content;
    return p;
}

struct LoadCase {
    const char* name;
    const char* content;  // null: no file
    int32_t latitude, longitude, scale;
};

class LlsLoad : public testing::TestWithParam<LoadCase> {};

TEST_P(LlsLoad, ReadsWhatItCanAndKeepsTheRest) {
    const LoadCase& c = GetParam();
    fs::path path = c.content ? writeFile("place.lls", c.content) : torvek_testing::dataRoot() / "none.lls";
    // The three values differ, so a swapped or wrongly overwritten field shows. The constructor
    // takes longitude first, while the file holds latitude first.
    CLls lls(/*longitude*/ 20, /*latitude*/ 10, /*scale*/ 30);
    // The result is 1 even for a missing file or unreadable numbers, so it doesn't tell whether
    // anything was read.
    EXPECT_EQ(lls.LoadFromFile(path), 1);
    EXPECT_EQ(lls.GetLatitude(), c.latitude);
    EXPECT_EQ(lls.GetLongitude(), c.longitude);
    EXPECT_EQ(lls.GetRealScale(), c.scale);
}

// Reading stops at the first part that is no number: "7,y,3" sets latitude to 7 and ignores the 3,
// giving 7, 20, 30, while "x,2,3" changes nothing.
INSTANTIATE_TEST_SUITE_P(
    Files, LlsLoad,
    testing::Values(LoadCase{"all", "[MapShortcut]\nLLS=1,2,3\n", 1, 2, 3},
                    LoadCase{"negative", "[mapshortcut]\nlls = -5,+6,25000\n", -5, 6, 25000},
                    LoadCase{"two", "[MapShortcut]\nLLS=1,2\n", 1, 2, 30},
                    LoadCase{"notANumber", "[MapShortcut]\nLLS=x,2,3\n", 10, 20, 30},
                    LoadCase{"secondBad", "[MapShortcut]\nLLS=7,y,3\n", 7, 20, 30},
                    LoadCase{"missingKey", "[MapShortcut]\nOther=1,2,3\n", 10, 20, 30},
                    LoadCase{"otherSection", "[Shortcut]\nLLS=1,2,3\n", 10, 20, 30},
                    LoadCase{"missingFile", nullptr, 10, 20, 30}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Lls, NewRecordReadsZerosFromAnEmptyFile) {
    CLls lls;
    EXPECT_EQ(lls.LoadFromFile(writeFile("empty.lls", "")), 1);
    EXPECT_EQ(lls.ToText(), "0,0,0");
}

TEST(Lls, WritesLatitudeLongitudeScaleAndReadsThemBack) {
    fs::path path = torvek_testing::dataRoot() / "東京駅.lls";
    // Longitude 503884800 is passed first but must come second in the saved line.
    ASSERT_TRUE(CLls(503884800, 128592000, 12500).SaveToFile(path));
    std::ifstream in(path);
    std::string all((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(all.find("[MapShortcut]"), std::string::npos);
    EXPECT_NE(all.find("LLS=128592000,503884800,12500"), std::string::npos);

    CLlsn read;
    read.LoadFromFile(path);
    EXPECT_EQ(read.GetLongitude(), 503884800);
    EXPECT_EQ(read.GetLatitude(), 128592000);
    EXPECT_EQ(read.GetRealScale(), 12500);
    // The name is the file name without its folder and extension.
    EXPECT_EQ(read.GetName(), "東京駅");
    EXPECT_EQ(read.GetFile(), path);
}

TEST(Lls, ANumberPastThirtyTwoBitsIsClamped) {
    CLls lls;
    // The result is false for this text of two numbers, yet both are stored, each at the nearest
    // 32-bit limit.
    EXPECT_FALSE(lls.FromText("99999999999,-99999999999"));
    EXPECT_EQ(lls.GetLatitude(), INT32_MAX);
    EXPECT_EQ(lls.GetLongitude(), INT32_MIN);
}

}  // namespace
