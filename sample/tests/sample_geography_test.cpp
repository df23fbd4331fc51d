// The sample map's real geography: the land file read and thinned, the capitals' table, rings cut
// at unit borders, and the written map read back at its overview levels.
#include "geofetch/source/tk2_mom_io.h"
#include "geostore/model/global_sync.h"
#include "geostore/model/mom_set.h"
#include "geostore/notes/mom_char_set.h"
#include "platform/text/cp932.h"
#include "sample/japan_land.h"
#include "sample/overview_map.h"
#include "sample/prefectures.h"
#include "sample/sample_home.h"
#include "testing/data_root.h"
#include "testing/mapfolder/map_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace torvek_sample;

CTKPoint256 degrees(double longitude, double latitude) {
    return CTKPoint256(unitsOfDegrees(longitude), unitsOfDegrees(latitude));
}

TEST(JapanLand, TheLandFileHoldsJapansIslandsAndTheSeasBetween) {
    const std::vector<Ring>& land = japanLand();
    struct Case {
        const char* place;
        double longitude, latitude;  // Tokyo datum
        bool land;
    };
    const Case cases[] = {
        {"富士山", 138.7274, 35.3606, true},      {"佐渡", 138.40, 38.05, true},
        {"屋久島", 130.53, 30.35, true},          {"択捉島", 147.90, 45.00, true},
        {"朝鮮半島", 127.50, 37.00, true},        {"東京湾", 139.85, 35.50, false},
        {"日本海", 135.00, 39.00, false},         {"燧灘", 133.20, 34.10, false},
        {"房総半島の沖", 141.00, 34.50, false},   {"津軽海峡", 140.60, 41.45, false},
    };
    for (const Case& c : cases) EXPECT_EQ(onLand(land, degrees(c.longitude, c.latitude)), c.land) << c.place;
    EXPECT_TRUE(onLand(land, homePosition()));
    // Kagoshima's office stands on land won from its bay, which the 1:10m shore leaves out: the
    // city a kilometre inland is checked instead.
    for (const Prefecture& p : prefectures()) {
        CTKPoint256 at = capitalPosition(p);
        if (std::string(p.capital) == "鹿児島") at.x -= unitsOfDegrees(0.01);
        EXPECT_TRUE(onLand(land, at)) << p.capital;
    }
}

TEST(JapanLand, TheCapitalsTableListsThePrefecturesInNumberOrder) {
    const auto& table = prefectures();
    EXPECT_STREQ(table[0].name, "北海道");
    EXPECT_STREQ(table[12].name, "東京都");
    EXPECT_STREQ(table[25].name, "京都府");
    EXPECT_STREQ(table[26].name, "大阪府");
    EXPECT_STREQ(table[46].name, "沖縄県");
    std::set<std::string> capitals;
    for (const Prefecture& p : table) {
        EXPECT_TRUE(capitals.insert(p.capital).second) << p.capital;
        // The table is in degrees north and east: a swapped pair falls outside Japan.
        EXPECT_GT(p.latitude, 24);
        EXPECT_LT(p.latitude, 46);
        EXPECT_GT(p.longitude, 122);
        EXPECT_LT(p.longitude, 146);
    }
    // The Tokyo datum lies some 450 m north-west of WGS-84 around Tokyo.
    const CTKPoint256 tokyo = capitalPosition(table[12]);
    EXPECT_NEAR(tokyo.x, unitsOfDegrees(table[12].longitude + 0.0032), 200);
    EXPECT_NEAR(tokyo.y, unitsOfDegrees(table[12].latitude - 0.0032), 200);
}

TEST(JapanLand, DamagedLandFilesAreRefused) {
    const fs::path file = torvek_testing::dataRoot() / "land.txt";
    for (const char* text : {"# comments only\n", "3 0 0 10 0\n", "2 0 0 10 0\n", "three 0 0\n"}) {
        std::ofstream(file, std::ios::trunc) << text;
        EXPECT_THROW(readLandFile(file), std::runtime_error) << text;
    }
    EXPECT_THROW(readLandFile(torvek_testing::dataRoot() / "missing.txt"), std::runtime_error);
    std::ofstream(file, std::ios::trunc) << "# a triangle\n3 0 0 921600 0 0 921600\n";
    const std::vector<Ring> rings = readLandFile(file);
    ASSERT_EQ(rings.size(), 1u);
    EXPECT_EQ(rings[0].size(), 3u);
}

TEST(JapanLand, ThinningKeepsWhatTheLevelShowsAndDropsTheRest) {
    // A square of 1000 with a point halfway along its south side, pushed out by `bump`.
    const auto square = [](int32_t bump) {
        return Ring{CTKPoint256(0, 0),       CTKPoint256(500, -bump), CTKPoint256(1000, 0),
                    CTKPoint256(1000, 1000), CTKPoint256(0, 1000)};
    };
    struct Case {
        int32_t bump;
        double tolerance;
        size_t kept;
    };
    const Case cases[] = {
        {0, 1, 4},      // a point on a straight side goes
        {5, 10, 4},     // a bump within the tolerance goes
        {50, 10, 5},    // one beyond it stays
        {50, 2000, 0},  // an island smaller than the tolerance goes whole
    };
    for (const Case& c : cases) {
        const Ring thinned = thinRing(square(c.bump), c.tolerance);
        EXPECT_EQ(thinned.size(), c.kept) << c.bump << " " << c.tolerance;
        if (c.kept == 0) continue;
        // The corners always stay.
        for (const CTKPoint256& corner : {CTKPoint256(0, 0), CTKPoint256(1000, 0), CTKPoint256(1000, 1000)}) {
            EXPECT_NE(std::find_if(thinned.begin(), thinned.end(),
                                   [&](const CTKPoint256& p) { return p.x == corner.x && p.y == corner.y; }),
                      thinned.end());
        }
    }
}

TEST(MapAreas, ARingCutToARectangleFillsTheSameGroundInsideIt) {
    using torvek_testing::clipRing;
    const auto area = [](const std::vector<CTKPoint256>& ring) {
        int64_t sum = 0;
        for (size_t i = 0; i < ring.size(); ++i) {
            const CTKPoint256& a = ring[i];
            const CTKPoint256& b = ring[(i + 1) % ring.size()];
            sum += int64_t{a.x} * b.y - int64_t{b.x} * a.y;
        }
        return std::abs(sum) / 2;
    };
    struct Case {
        const char* what;
        std::vector<CTKPoint256> ring;
        int64_t area;
    };
    const Case cases[] = {
        {"over a corner", {{50, 50}, {150, 50}, {150, 150}, {50, 150}}, 50 * 50},
        {"around it", {{-10, -10}, {200, -10}, {200, 200}, {-10, 200}}, 100 * 100},
        {"inside it", {{10, 10}, {20, 10}, {20, 20}}, 50},
        {"beside it", {{110, 0}, {150, 0}, {150, 100}}, 0},
        // A U whose two arms reach in: one ring, joined along the edge outside them.
        {"two arms", {{10, -50}, {90, -50}, {90, 50}, {70, 50}, {70, -20}, {30, -20}, {30, 50}, {10, 50}}, 2 * 20 * 50},
    };
    for (const Case& c : cases) {
        const std::vector<CTKPoint256> cut = clipRing(c.ring, 0, 0, 100, 100);
        EXPECT_EQ(area(cut), c.area) << c.what;
        for (const CTKPoint256& p : cut) {
            EXPECT_TRUE(p.x >= 0 && p.x <= 100 && p.y >= 0 && p.y <= 100) << c.what;
        }
    }
}

// The sample map opened by the map-file reader, as the installed-sources wrapper does.
class SampleMap : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path folder = torvek_testing::dataRoot() / "geography-map";
        writeSampleMap(folder);
        io_ = com::make<CTK2MomIO>();
        ASSERT_TRUE(io_->Init(folder.c_str()));
    }

    struct Content {
        std::set<uint32_t> areaCodes;
        std::set<std::string> names;
    };
    Content load(CMomIO::MapDataType type, const CTKPoint256& at, int32_t scale) {
        std::lock_guard lock(*GetGlobalSyncObject());
        Content content;
        auto set = com::Ptr<CMomSet>::adopt(io_->Load(type, CMomIO::NoRaster, at.x, at.y, scale));
        if (!set) return content;
        for (int32_t i = 0; i < set->GetCount(); ++i) {
            CMomObject* object = set->GetAt(i);
            if (auto* chars = dynamic_cast<CMomCharSet*>(object))
                content.names.insert(text::cp932ToUtf8(chars->GetString()).value_or("?"));
            else
                content.areaCodes.insert(object->GetCode());
        }
        return content;
    }

    com::Ptr<CTK2MomIO> io_;
};

TEST_F(SampleMap, EveryOverviewLevelHasLandAndSeaAndTheCapitalsAreNamed) {
    const CTKPoint256 sapporo = capitalPosition(prefectures()[0]);
    const CTKPoint256 morioka = capitalPosition(prefectures()[2]);
    const CTKPoint256 tokyo = capitalPosition(prefectures()[12]);
    const CTKPoint256 naha = capitalPosition(prefectures()[46]);
    struct Case {
        CTKPoint256 at;
        int32_t scale;
        std::set<std::string> named;  // among the names of the unit there
        std::set<std::string> notNamed;
    };
    const Case cases[] = {
        {sapporo, 6400000, {"札幌"}, {}},
        {morioka, 6400000, {}, {"盛岡"}},  // only the regions' capitals at the coarsest level
        {naha, 3200000, {"那覇"}, {}},     // served by the coarsest level's data
        {morioka, 1600000, {"盛岡"}, {}},
        {tokyo, 400000, {"東京"}, {}},
        {tokyo, 100000, {"東京"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        const Content figures = load(CMomIO::FigureData, c.at, c.scale);
        EXPECT_EQ(figures.areaCodes.count(kLandCode), 1u);
        const Content notes = load(CMomIO::NoteData, c.at, c.scale);
        for (const std::string& name : c.named) EXPECT_EQ(notes.names.count(name), 1u) << name;
        for (const std::string& name : c.notNamed) EXPECT_EQ(notes.names.count(name), 0u) << name;
    }
    // Open sea: water and no land, where the level reaches it.
    EXPECT_EQ(load(CMomIO::FigureData, degrees(135.0, 39.0), 1600000).areaCodes, std::set<uint32_t>{kWaterCode});
    EXPECT_EQ(load(CMomIO::FigureData, degrees(139.85, 35.50), 50000).areaCodes, std::set<uint32_t>{kWaterCode});
}

TEST_F(SampleMap, TheLevelsReachWhereTheirPlanSays) {
    std::lock_guard lock(*GetGlobalSyncObject());
    const CTKPoint256 home = homePosition();
    const uint32_t overview = kJapanLevel | kRegionLevel | kPrefectureLevel;
    EXPECT_EQ(io_->GetExistScale(home.x, home.y) & (overview | kKantoLevel | kCoarseLevel | kFineLevel),
              overview | kKantoLevel | kCoarseLevel | kFineLevel);
    const CTKPoint256 sapporo = capitalPosition(prefectures()[0]);
    EXPECT_EQ(io_->GetExistScale(sapporo.x, sapporo.y) & (overview | kKantoLevel | kCoarseLevel | kFineLevel), overview);
    EXPECT_EQ(io_->GetPrefName(13000), "東京都");
    EXPECT_EQ(io_->GetPrefName(47000), "沖縄県");
}

}  // namespace
