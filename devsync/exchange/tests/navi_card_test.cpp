// Card file names: the first free TK number in the kind's folder, folders made when missing.
#include "devsync/exchange/navi_card.h"

#include "testing/data_root.h"

#include <gtest/gtest.h>
#include <cerrno>
#include <fstream>

namespace {

using namespace devsync;

TEST(NaviCard, FirstFreeNames) {
    const auto card = torvek_testing::dataRoot() / "card";
    std::filesystem::create_directories(card);
    struct Case {
        NaviCardFile kind;
        int model;
        const char* first;
    } cases[] = {
        {NaviCardFile::Points, 1, "point/TK000001.PNT"},  {NaviCardFile::Points, 3, "point/TK000001.V01"},
        {NaviCardFile::Routes, 2, "route/TK000001.ROT"},  {NaviCardFile::Routes, 3, "route/TK000001.V01"},
        {NaviCardFile::Tracks, 1, "trace/TK000001.TRC"},  {NaviCardFile::Tracks, 3, "trace/TK000001.V01"},
        {NaviCardFile::Picture, 3, "NAVI_IMG/SRAM_IMG/TK000001.jpg"},
    };
    for (const Case& c : cases) {
        auto name = NextNaviCardFile(card, c.kind, c.model);
        EXPECT_EQ(name, card / c.first);
        std::ofstream(name).put('x');
        auto next = NextNaviCardFile(card, c.kind, c.model);
        EXPECT_EQ(next.filename().string().substr(0, 8), "TK000002") << c.first;
    }
    // A gap is used first.
    std::filesystem::remove(card / "point" / "TK000001.PNT");
    std::ofstream(card / "point" / "TK000003.PNT").put('x');
    EXPECT_EQ(NextNaviCardFile(card, NaviCardFile::Points, 2), card / "point" / "TK000001.PNT");
    EXPECT_TRUE(NextNaviCardFile(card, NaviCardFile::Routes, 4).empty());
    // A card folder that cannot be made (a file stands in its place or on its way): no name, and
    // the folder with why.
    std::ofstream(card / "blocked").put('x');
    std::filesystem::create_directories(card / "pictures-blocked" / "NAVI_IMG");
    std::ofstream(card / "pictures-blocked" / "NAVI_IMG" / "SRAM_IMG").put('x');
    const struct {
        std::filesystem::path card;
        NaviCardFile kind;
        std::filesystem::path folder;
    } blocked[] = {
        {card / "blocked", NaviCardFile::Tracks, card / "blocked" / "trace"},
        {card / "blocked", NaviCardFile::Picture, card / "blocked" / "NAVI_IMG" / "SRAM_IMG"},
        {card / "pictures-blocked", NaviCardFile::Picture, card / "pictures-blocked" / "NAVI_IMG" / "SRAM_IMG"},
    };
    for (const auto& b : blocked) {
        NaviCardNameRefusal refusal;
        EXPECT_TRUE(NextNaviCardFile(b.card, b.kind, 1, &refusal).empty()) << b.folder;
        EXPECT_EQ(refusal.folder, b.folder);
        EXPECT_EQ(refusal.error, ENOTDIR) << b.folder;
    }
}

}  // namespace
