// The prefecture areas, the mesh arithmetic, the size table, the detail sizes, the install size
// estimate and the size-table job, over synthetic discs written by the map-folder builder.
#include "installers/chartsetup/install_steps.h"
#include "installers/chartsetup/partial_install.h"
#include "installers/chartsetup/prefecture_areas.h"
#include "installers/chartsetup/size_estimate.h"
#include "installers/chartsetup/tests/map_set_fixture.h"
#include "sample/sample_home.h"

#include "geofetch/cut/cut_file_buffer.h"
#include "geofetch/tkcontrol/control_tables.h"
#include "geostore/byte_order.h"
#include "testing/data_root.h"
#include "testing/mapfolder/map_folder_builder.h"
#include "testing/mapfolder/map_tables.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>

namespace {

namespace fs = std::filesystem;
using namespace chartsetup;
using torvek_testing::MapFolderBuilder;
using geostore::tagBE;

fs::path discRoot() { return torvek_testing::dataRoot(); }

using chartsetup_testing::fileBytes;
using chartsetup_testing::putFileBytes;

PrefectureSet setOf(std::initializer_list<int> codes) {
    PrefectureSet s;
    for (int c : codes) s.Add(c);
    return s;
}

// ---- prefectures and meshes

TEST(Meshes, CornerAndCodeAreEachOthersInverse) {
    struct Case {
        uint32_t mesh;
        int32_t longitude;
        int32_t latitude;
    };
    const Case cases[] = {
        {533946, 5031000, 1284000},
        {523807, ((38 + 100) * 8 + 7) * 4500, (52 * 8 + 0) * 3000},
        {684877, ((48 + 100) * 8 + 7) * 4500, (68 * 8 + 7) * 3000},
        {362200, ((22 + 100) * 8 + 0) * 4500, (36 * 8 + 0) * 3000},
    };
    for (const Case& c : cases) {
        const CTKPoint10 corner = MeshCorner(c.mesh);
        EXPECT_EQ(corner.x, c.longitude) << c.mesh;
        EXPECT_EQ(corner.y, c.latitude) << c.mesh;
        EXPECT_EQ(MeshOfCorner(static_cast<uint32_t>(c.longitude), static_cast<uint32_t>(c.latitude)), c.mesh);
        // Any point inside the mesh belongs to it.
        EXPECT_EQ(MeshOfCorner(static_cast<uint32_t>(c.longitude + 4499), static_cast<uint32_t>(c.latitude + 2999)),
                  c.mesh);
    }
    // The unit of a mesh: the second-level unit at its corner in 1/256 arc-second.
    const CTKUnitCode unit = UnitOfMesh(533946);
    EXPECT_EQ(unit, CTKUnitCode(CTKPoint256(5031000 * 256 / 10, 1284000 * 256 / 10), 0x1000000));
}

TEST(Meshes, KanagawasRangeGoesColumnByColumnSouthToNorth) {
    const std::vector<uint32_t> meshes = MeshesOfRange(523807, 533946);
    ASSERT_EQ(meshes.size(), 8u * 13u);
    const std::vector<uint32_t> firstColumn = {523807, 523817, 523827, 523837, 523847, 523857, 523867,
                                               523877, 533807, 533817, 533827, 533837, 533847};
    EXPECT_EQ(std::vector<uint32_t>(meshes.begin(), meshes.begin() + 13), firstColumn);
    EXPECT_EQ(meshes[13], 523900u);
    EXPECT_EQ(meshes.back(), 533946u);
    std::set<uint32_t> latitudes, longitudes;
    for (uint32_t m : meshes) {
        latitudes.insert(m / 10000);
        longitudes.insert(m / 100 % 100);
    }
    EXPECT_EQ(latitudes, (std::set<uint32_t>{52, 53}));
    EXPECT_EQ(longitudes, (std::set<uint32_t>{38, 39}));
    EXPECT_EQ(std::set<uint32_t>(meshes.begin(), meshes.end()).size(), meshes.size());
}

TEST(Meshes, APrefectureSetVisitsItsRangesInOrder) {
    const std::vector<uint32_t> tokyo = MeshesOfPrefectures(setOf({13}));
    const size_t first = MeshesOfRange(533817, 533967).size();
    const size_t second = MeshesOfRange(473900, 523917).size();
    const size_t islands = MeshesOfRange(364000, 414277).size();
    ASSERT_EQ(tokyo.size(), first + second + islands);
    EXPECT_EQ(tokyo.front(), 533817u);
    EXPECT_EQ(tokyo[first], 473900u);
    EXPECT_EQ(tokyo[first + second], 364000u);
    EXPECT_EQ(tokyo.back(), 414277u);
    // Codes ascending whatever the order they were added in; shared meshes come twice.
    const std::vector<uint32_t> both = MeshesOfPrefectures(setOf({14, 13}));
    EXPECT_EQ(both.size(), tokyo.size() + MeshesOfRange(523807, 533946).size());
    EXPECT_EQ(both.front(), 533817u);
    EXPECT_EQ(std::count(both.begin(), both.end(), 533827u), 2);
    EXPECT_TRUE(MeshesOfPrefectures(PrefectureSet()).empty());
}

TEST(Prefectures, TheTableHasFortySevenRowsWithTheirNames) {
    int ranges = 0;
    for (int code = 1; code <= 47; ++code) {
        EXPECT_NE(PrefectureName(code), "不明") << code;
        const auto& row = PrefectureRanges(code);
        EXPECT_NE(row[0].southWest, 0u) << code;
        for (const MeshRange& r : row) {
            if (r.southWest == 0) break;
            EXPECT_LE(r.southWest, r.northEast) << code;
            ++ranges;
        }
    }
    EXPECT_EQ(ranges, 47 + 2 + 1 + 1);
    EXPECT_EQ(PrefectureName(13), "東京都");
    EXPECT_EQ(PrefectureName(14), "神奈川県");
    EXPECT_EQ(PrefectureName(47), "沖縄県");
    EXPECT_EQ(PrefectureName(0), "不明");
    EXPECT_EQ(PrefectureName(48), "不明");
    EXPECT_EQ(PrefectureRanges(99)[0].southWest, 0u);
}

// ---- synthetic discs

uint64_t key(const CTKUnitCode& u) { return (uint64_t(uint32_t(u.x)) << 32) | uint32_t(u.y); }

// Every prefecture's name and mesh ranges, written out from the grid the installer's areas follow:
// a wrong digit in one range moves that prefecture's units.
TEST(Prefectures, EveryRowHoldsItsNameAndRanges) {
    struct Row {
        int code;
        const char* name;
        std::vector<MeshRange> ranges;
    };
    const Row rows[] = {
        {1, "北海道", {{623900, 684877}}},
        {2, "青森県", {{603920, 624137}}},
        {3, "岩手県", {{584005, 604251}}},
        {4, "宮城県", {{564052, 584137}}},
        {5, "秋田県", {{583920, 604077}}},
        {6, "山形県", {{563943, 584055}}},
        {7, "福島県", {{553900, 564171}}},
        {8, "茨城県", {{533945, 554047}}},
        {9, "栃木県", {{543922, 554062}}},
        {10, "群馬県", {{533873, 553945}}},
        {11, "埼玉県", {{533855, 543937}}},
        {12, "千葉県", {{523905, 534077}}},
        {13, "東京都", {{533817, 533967}, {473900, 523917}, {364000, 414277}}},
        {14, "神奈川県", {{523807, 533946}}},
        {15, "新潟県", {{553704, 573977}}},
        {16, "富山県", {{543636, 553776}}},
        {17, "石川県", {{543600, 563772}}},
        {18, "福井県", {{533502, 543646}}},
        {19, "山梨県", {{523850, 533971}}},
        {20, "長野県", {{523762, 553845}}},
        {21, "岐阜県", {{523652, 543755}}},
        {22, "静岡県", {{513773, 533931}}},
        {23, "愛知県", {{513655, 533716}}},
        {24, "三重県", {{503546, 523677}}},
        {25, "滋賀県", {{523516, 533643}}},
        {26, "京都府", {{523406, 533670}}},
        {27, "大阪府", {{513530, 523545}}},
        {28, "兵庫県", {{513412, 533573}}},
        {29, "奈良県", {{503564, 523611}}},
        {30, "和歌山県", {{503417, 513640}}},
        {31, "鳥取県", {{523340, 533474}}},
        {32, "島根県", {{513134, 543343}}},
        {33, "岡山県", {{513332, 533403}}},
        {34, "広島県", {{503230, 523353}}},
        {35, "山口県", {{503025, 523224}}},
        {36, "徳島県", {{503304, 513446}}},
        {37, "香川県", {{513303, 513474}}},
        {38, "愛媛県", {{493210, 513325}}},
        {39, "高知県", {{493200, 503462}}},
        {40, "福岡県", {{493030, 513171}}},
        {41, "佐賀県", {{492924, 503065}}},
        {42, "長崎県", {{482800, 523023}}},
        {43, "熊本県", {{472870, 493172}}},
        {44, "大分県", {{483076, 503272}}},
        {45, "宮崎県", {{473005, 493222}}},
        {46, "鹿児島県", {{402800, 443077}, {452800, 483172}}},
        {47, "沖縄県", {{362200, 392677}, {382500, 423077}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code);
        EXPECT_EQ(PrefectureName(row.code), row.name);
        const auto& held = PrefectureRanges(row.code);
        for (std::size_t i = 0; i < held.size(); ++i) {
            const MeshRange expected = i < row.ranges.size() ? row.ranges[i] : MeshRange{};
            EXPECT_EQ(held[i].southWest, expected.southWest) << i;
            EXPECT_EQ(held[i].northEast, expected.northEast) << i;
        }
    }
    // Every mesh of the built-in detail sizes lies in some prefecture: together the areas cover
    // every mesh with detailed map data.
    PrefectureSet all;
    for (int code = 1; code <= 47; ++code) all.Add(code);
    const std::vector<uint32_t> meshes = MeshesOfPrefectures(all);
    const std::set<uint32_t> covered(meshes.begin(), meshes.end());
    DetailSizes builtIn;
    builtIn.LoadBuiltIn();
    ASSERT_GT(builtIn.Count(), 0u);
    std::size_t withDetail = 0;
    for (uint32_t mesh : covered)
        if (builtIn.Of(UnitOfMesh(mesh)) != 0) ++withDetail;
    EXPECT_EQ(withDetail, builtIn.Count());
}


struct DiscSpec {
    bool newerLayout = true;
    char dataCode = 'D';
    PrefectureSet covered = setOf({13, 14, 19});
    PrefectureSet listed = setOf({13, 14, 19});  // the set's torvek.ini
    std::optional<std::vector<std::pair<uint32_t, uint32_t>>> dmcv = std::vector<std::pair<uint32_t, uint32_t>>{};
    // Group-4 records under each of the first six units, as moves from the unit's first child.
    std::vector<std::pair<int, int>> childrenAt = {{0, 15}, {5, 14}, {10, 13}};
};

// What the test wrote, to compute the expected answers from.
struct Disc {
    fs::path folder;
    std::map<uint64_t, uint32_t> g2, g3, g4;  // pages by unit
    std::set<uint64_t> usedG3;                 // group-3 units the disc marks in use
    uint64_t usedPages = 0;                    // of every record in use, all groups
    size_t usedRecords = 0;
    std::map<uint64_t, uint32_t> details;
    MapSetEntry entry;
};

Disc writeDisc(const std::string& name, const DiscSpec& spec) {
    Disc d;
    d.folder = discRoot() / name;
    MapFolderBuilder b;
    b.controlFileName = "torvek.dat";
    b.newerLayout = spec.newerLayout;
    b.dataCode = static_cast<int8_t>(spec.dataCode);
    b.addTable(tagBE("CCMT"), torvek_testing::colourTable({{1, 2}}));
    b.addTable(tagBE("PLMT"), torvek_testing::politicTable({"Tokyo"}, {{13101, "Chiyoda"}}));
    b.addTable(tagBE("CLS1"), std::vector<uint8_t>(300, 1), "tables.dat", tagBE("TABL"));
    b.addTable(tagBE("CLS2"), std::vector<uint8_t>(100, 2));
    b.addTable(tagBE("NOTC"), std::vector<uint8_t>(500, 3));
    b.cutOutTags = {tagBE("CLS1"), tagBE("CLS2")};
    if (spec.dmcv) {
        std::vector<uint8_t> t(8, 0);
        geostore::writeU32BE(t.data() + 4, static_cast<uint32_t>(spec.dmcv->size()));
        for (const auto& [mesh, bytes] : *spec.dmcv) {
            geostore::appendU32BE(t, mesh);
            geostore::appendU32BE(t, bytes);
            d.details[key(UnitOfMesh(mesh))] = bytes;
        }
        b.addTable(tagBE("DMCV"), t);
    }
    int n = 0;
    for (uint32_t mesh : MeshesOfPrefectures(spec.covered)) {
        const CTKUnitCode unit = UnitOfMesh(mesh);
        if (d.g3.count(key(unit))) continue;
        const uint32_t pages = 10 + mesh % 97;
        const uint16_t use = n % 5 == 0 ? 1 : 0;
        d.g3[key(unit)] = pages;
        if (use) {
            d.usedPages += pages;
            ++d.usedRecords;
            d.usedG3.insert(key(unit));
        }
        b.sizeRecords.push_back({3, unit.x, unit.y, use, pages});
        const CTKUnitCode parent = unit.opGetNewScale(0x100000);
        if (!d.g2.count(key(parent))) {
            const uint32_t parentPages = 1000 + static_cast<uint32_t>(d.g2.size());
            d.g2[key(parent)] = parentPages;
            b.sizeRecords.push_back({2, parent.x, parent.y, 0, parentPages});
        }
        if (n < 6) {
            const CTKUnitCode first = unit.opGetNewScale(0x10000000);
            for (const auto& [dx, dy] : spec.childrenAt) {
                const CTKUnitCode child = first.opGetMovedCode(dx, dy);
                d.g4[key(child)] = 3;
                b.sizeRecords.push_back({4, child.x, child.y, 0, 3});
            }
        }
        ++n;
    }
    // A record in no chosen prefecture's reach, used: part of every base size.
    b.sizeRecords.push_back({4, 1, 1, 2, 77});
    d.usedPages += 77;
    ++d.usedRecords;
    b.prefCode = spec.listed.Format();
    b.write(d.folder);
    d.entry.Type = 1;
    d.entry.Path = d.folder.string();
    d.entry.Size = fs::file_size(d.folder / "torvek.dat") + fs::file_size(d.folder / "tables.dat");
    d.entry.Prefectures = spec.listed;
    return d;
}

// The estimate by the rules, from what the test wrote: the control file an install writes for the
// records in use and those the chosen units mark (each unit, its parent and, with the detail, the
// finer units inside it), each record once.
uint64_t expectedEstimate(const Disc& d, const PrefectureSet& chosen, bool withDetail) {
    TKControl control;
    EXPECT_EQ(control.opInitialize(d.folder.c_str(), true), 0);
    uint64_t tables = 0;
    for (uint32_t tag : {tagBE("CLS1"), tagBE("CLS2")}) {
        uint32_t size = 0;
        EXPECT_TRUE(control.opGetTable(tag, nullptr, nullptr, &size));
        tables += size;
    }
    uint64_t pages = d.usedPages;
    size_t records = d.usedRecords;
    std::set<std::pair<int, uint64_t>> taken;
    const auto take = [&](int group, uint64_t k, uint32_t recordPages) {
        if (taken.insert({group, k}).second) {
            pages += recordPages;
            ++records;
        }
    };
    for (uint32_t mesh : MeshesOfPrefectures(chosen)) {
        const CTKUnitCode unit = UnitOfMesh(mesh);
        const auto found = d.g3.find(key(unit));
        if (found == d.g3.end()) continue;
        if (!d.usedG3.count(key(unit))) take(3, key(unit), found->second);
        const CTKUnitCode parent = unit.opGetNewScale(0x100000);
        take(2, key(parent), d.g2.at(key(parent)));
        if (!withDetail) continue;
        const CTKUnitCode first = unit.opGetNewScale(0x10000000);
        for (int dx = 0; dx < 16; ++dx)
            for (int dy = 0; dy < 16; ++dy)
                if (const auto child = d.g4.find(key(first.opGetMovedCode(dx, dy))); child != d.g4.end())
                    take(4, child->first, child->second);
    }
    return 8192 + tables + 8 * pages + (16 + 12 * records + 7) / 8 * 8;
}

TEST(Estimate, NothingTheWholeDiscAndAPartOfIt) {
    const Disc disc = writeDisc("disc", {.dmcv = std::vector<std::pair<uint32_t, uint32_t>>{{523807, 5000}, {533946, 7000}}});
    InstallSizeEstimator estimator;
    EXPECT_EQ(estimator.Estimate(disc.entry, PrefectureSet(), true), 0u);
    EXPECT_TRUE(estimator.Units().empty());
    EXPECT_EQ(estimator.Estimate(disc.entry, setOf({13, 14, 19}), true), disc.entry.Size);
    EXPECT_TRUE(estimator.Units().empty());

    struct Case {
        PrefectureSet chosen;
        bool withDetail;
    };
    const Case cases[] = {
        {setOf({14}), true}, {setOf({14}), false}, {setOf({13}), true}, {setOf({13, 14}), true}, {setOf({19, 14}), true},
        // A prefecture the disc has no records for adds nothing but the fixed part.
        {setOf({1}), true},
    };
    for (const Case& c : cases) {
        const uint64_t expected = expectedEstimate(disc, c.chosen, c.withDetail);
        EXPECT_EQ(estimator.Estimate(disc.entry, c.chosen, c.withDetail), expected) << c.chosen.Format();
    }
    // Kanagawa's units: each once, in the order their meshes come.
    estimator.Estimate(disc.entry, setOf({14}), true);
    EXPECT_EQ(estimator.Units().size(), MeshesOfRange(523807, 533946).size());
    EXPECT_EQ(estimator.Units().front(), UnitOfMesh(523807));
    // A unit of two chosen prefectures is listed once.
    estimator.Estimate(disc.entry, setOf({13, 14}), true);
    std::set<uint64_t> distinct;
    for (const CTKUnitCode& u : estimator.Units()) distinct.insert(key(u));
    EXPECT_EQ(distinct.size(), estimator.Units().size());
}

// The finer units inside the chosen ones are installed from a disc of any kind; the disc's detail
// sizes describe data no install writes.
TEST(Estimate, TheDetailIsTheFinerUnitsTheInstallTakesOnDiscsOfEveryKind) {
    const std::vector<std::pair<uint32_t, uint32_t>> dmcv = {{523807, 5000}, {533946, 7000}, {523807, 6000}};
    const Disc d = writeDisc("disc-d", {.dataCode = 'D', .dmcv = dmcv});
    const Disc a = writeDisc("disc-a", {.dataCode = 'A', .dmcv = dmcv});
    for (const Disc* disc : {&d, &a}) {
        InstallSizeEstimator estimator;
        // Tokyo's first units hold the finer records: 3 of 3 pages each under six units.
        const uint64_t with = estimator.Estimate(disc->entry, setOf({13}), true);
        const uint64_t without = estimator.Estimate(disc->entry, setOf({13}), false);
        EXPECT_EQ(with, expectedEstimate(*disc, setOf({13}), true));
        EXPECT_EQ(without, expectedEstimate(*disc, setOf({13}), false));
        EXPECT_GE(with - without, 6 * 3 * 3 * 8u);
    }
    InstallSizeEstimator forD, forA;
    forD.Estimate(d.entry, setOf({14}), true);
    forA.Estimate(a.entry, setOf({14}), true);
    EXPECT_EQ(forD.Source().Kind(), 'D');
    EXPECT_EQ(forA.Source().Kind(), 'A');
}

TEST(Estimate, TheOlderLayoutReadsAsTheNewer) {
    const Disc newer = writeDisc("newer", {.newerLayout = true, .dataCode = 'A'});
    const Disc older = writeDisc("older", {.newerLayout = false, .dataCode = 0});
    InstallSizeEstimator a, b;
    for (const PrefectureSet& chosen : {setOf({14}), setOf({13, 19})}) {
        const uint64_t fromNewer = a.Estimate(newer.entry, chosen, true);
        const uint64_t fromOlder = b.Estimate(older.entry, chosen, true);
        EXPECT_GT(fromNewer, 10000u);
        // The same records; only the class tables' bytes could differ with the header's layout.
        EXPECT_EQ(fromOlder, expectedEstimate(older, chosen, true));
        EXPECT_EQ(fromNewer, expectedEstimate(newer, chosen, true));
        EXPECT_EQ(a.Units(), b.Units());
    }
    EXPECT_EQ(b.Source().Kind(), 0);
    const CUnitSizeTable& oldTable = b.SizeTable().Table();
    const CUnitSizeTable& newTable = a.SizeTable().Table();
    for (int g = 0; g < 5; ++g) EXPECT_EQ(oldTable.GetCount(g), newTable.GetCount(g)) << g;
    EXPECT_EQ(oldTable.GetTableTags(), newTable.GetTableTags());
}

// The bytes an install of the chosen prefectures writes into a new folder, as the install command
// runs it: the disc's files copied whole for all of its prefectures, else the size table and the
// control file built from it (the size table goes again afterwards).
uint64_t installedBytes(const MapSetEntry& disc, const PrefectureSet& chosen, const fs::path& folder) {
    fs::remove_all(folder);
    fs::create_directories(folder);
    InstallSizeEstimator estimator;
    estimator.Estimate(disc, chosen, true);
    if (chosen == disc.Prefectures) {
        EXPECT_EQ(CopyWholeSet(disc.Path, folder.string()), CopyResult::Copied);
    } else {
        const fs::path table = folder / kSizeTableFile;
        CSizeTableJob& sizes = estimator.SizeTable();
        sizes.Prepare(estimator.Units(), kMeshUnitMask, table.string());
        EXPECT_TRUE(sizes.Start({}, 0));
        sizes.Wait();
        EXPECT_EQ(sizes.GetResult(), 1);
        CPartialInstallJob job;
        job.Setup(disc.Path, table.string(), (folder / kControlFile).string());
        EXPECT_TRUE(job.Start({}, 0));
        job.Wait();
        EXPECT_EQ(job.GetResult(), CPartialInstallJob::kOk);
        fs::remove(table);
    }
    uint64_t bytes = 0;
    for (const auto& file : fs::directory_iterator(folder)) bytes += fs::file_size(file.path());
    return bytes;
}

// The sample home's map disc (Tokyo Station's streets, Kamakura's and Chiba's land), each choice
// installed for real: the estimate covers what the install writes and lies near it, and it grows
// with what is chosen.
TEST(Estimate, LiesNearWhatTheSampleDiscsInstallsWrite) {
    const fs::path folder = discRoot() / "sample-disc";
    torvek_sample::writeSampleMapDisc(folder);
    MapSetEntry disc;
    DetectMapDisc(folder.string(), disc);
    ASSERT_TRUE(disc.Installable);
    ASSERT_EQ(disc.Prefectures.Format(), torvek_sample::kMapDiscPrefectures);
    struct Row {
        PrefectureSet chosen;
        uint64_t estimate = 0, written = 0;
    };
    std::vector<Row> rows;
    for (const PrefectureSet& chosen : {setOf({12}), setOf({13}), setOf({14}), setOf({12, 13}), setOf({13, 14}),
                                        setOf({12, 14}), setOf({12, 13, 14})}) {
        InstallSizeEstimator estimator;
        Row row{chosen, estimator.Estimate(disc, chosen, true), installedBytes(disc, chosen, discRoot() / "installed")};
        SCOPED_TRACE(chosen.Format() + ": estimate " + std::to_string(row.estimate) + ", written " + std::to_string(row.written));
        // The whole disc is its files as the disc holds them (its settings file is rewritten later).
        if (!(chosen == disc.Prefectures)) {
            EXPECT_GE(row.estimate, row.written);
        }
        EXPECT_LE(row.estimate, row.written + row.written / 10 + 4096);
        EXPECT_GE(row.estimate + 4096, row.written);
        rows.push_back(row);
    }
    for (const Row& smaller : rows)
        for (const Row& larger : rows)
            if ((larger.chosen.Bits() & smaller.chosen.Bits()) == smaller.chosen.Bits()) {
                EXPECT_LE(smaller.estimate, larger.estimate) << smaller.chosen.Format() << " within " << larger.chosen.Format();
            }
}

// Where a disc's "MPSZ" lies in its file.
struct TableAt {
    fs::path file;
    uint32_t offset = 0;
    uint32_t size = 0;
};
TableAt tableOf(const fs::path& folder, uint32_t tag) {
    TKControl control;
    EXPECT_EQ(control.opInitialize(folder.c_str(), true), 0);
    TableAt at;
    std::string path;
    EXPECT_TRUE(control.opGetTable(tag, &path, &at.offset, &at.size));
    at.file = path;
    return at;
}

TEST(Estimate, ADamagedTableGivesNothing) {
    struct Case {
        const char* name;
        uint32_t tag;
        std::function<void(uint8_t*, uint32_t)> damage;
    };
    // The newer layout's "MPSZ" with two class tags and no block classes: N2 at 12, A at 16, C at
    // 20, the group counts from 22.
    const Case cases[] = {
        {"c-not-zero", tagBE("MPSZ"), [](uint8_t* t, uint32_t) { geostore::writeU16BE(t + 20, 1); }},
        {"counts-past-the-table", tagBE("MPSZ"), [](uint8_t* t, uint32_t) { geostore::writeU16BE(t + 22 + 2 * 3, 0xFFFF); }},
        {"tags-past-the-table", tagBE("MPSZ"), [](uint8_t* t, uint32_t) { geostore::writeU32BE(t, 0x10000000); }},
        {"dmcv-count-past-the-table", tagBE("DMCV"), [](uint8_t* t, uint32_t size) { geostore::writeU32BE(t + 4, size); }},
    };
    for (const Case& c : cases) {
        const Disc disc = writeDisc(c.name, {.dmcv = std::vector<std::pair<uint32_t, uint32_t>>{{523807, 5000}}});
        const TableAt at = tableOf(disc.folder, c.tag);
        std::vector<uint8_t> bytes = fileBytes(at.file);
        c.damage(bytes.data() + at.offset, at.size);
        putFileBytes(at.file, bytes);
        InstallSizeEstimator estimator;
        EXPECT_EQ(estimator.Estimate(disc.entry, setOf({14}), true), 0u) << c.name;
        EXPECT_TRUE(estimator.Units().empty()) << c.name;
    }
    // A table shorter than its counts: the file ends inside it.
    const Disc cut = writeDisc("cut-short", {});
    const TableAt at = tableOf(cut.folder, tagBE("MPSZ"));
    std::vector<uint8_t> bytes = fileBytes(at.file);
    bytes.resize(at.offset + at.size / 2);
    putFileBytes(at.file, bytes);
    InstallSizeEstimator estimator;
    EXPECT_EQ(estimator.Estimate(cut.entry, setOf({14}), true), 0u);
}

TEST(DetailSizes, FromTheDiscOrTheBuiltInTable) {
    const Disc without = writeDisc("no-dmcv", {.dmcv = std::nullopt});
    const Disc empty = writeDisc("empty-dmcv", {});
    const Disc repeated = writeDisc("repeated", {.dmcv = std::vector<std::pair<uint32_t, uint32_t>>{
                                                      {533946, 1}, {523807, 2}, {533946, 3}}});
    for (const Disc* d : {&without, &empty}) {
        MapSource source;
        ASSERT_TRUE(source.Open(d->folder.string()));
        EXPECT_EQ(source.Details().Of(UnitOfMesh(523955)), 1317888u);
        EXPECT_EQ(source.Details().Of(UnitOfMesh(533925)), 10716160u);
        EXPECT_EQ(source.Details().Of(UnitOfMesh(533946)), 0u);
    }
    MapSource source;
    ASSERT_TRUE(source.Open(repeated.folder.string()));
    EXPECT_EQ(source.Details().Count(), 2u);
    EXPECT_EQ(source.Details().Of(UnitOfMesh(533946)), 3u);
    EXPECT_EQ(source.Details().Of(UnitOfMesh(523807)), 2u);
    EXPECT_EQ(source.Details().Of(UnitOfMesh(523955)), 0u) << "a disc's own table replaces the built-in one";
    // The same folder again keeps what is open; a folder without map files does not open.
    TKControl* control = source.Control();
    EXPECT_TRUE(source.Open(repeated.folder.string()));
    EXPECT_EQ(source.Control(), control);
    fs::create_directories(discRoot() / "nothing");
    EXPECT_FALSE(source.Open((discRoot() / "nothing").string()));
    EXPECT_FALSE(source.IsOpen());
}

// ---- the size-table job

struct Posts {
    std::mutex m;
    std::vector<intptr_t> values;
    std::function<void(intptr_t)> onPost;
    CThreadJob::ProgressSink sink() {
        return [this](uint32_t, intptr_t w, intptr_t) {
            std::lock_guard<std::mutex> lock(m);
            values.push_back(w);
            if (onPost) onPost(w);
        };
    }
};

// Where each unit record of a size table starts, by group and unit code (the first of equal ones).
using RecordKey = std::tuple<int, int32_t, int32_t>;
std::map<RecordKey, size_t> recordOffsets(const std::vector<uint8_t>& t) {
    const uint32_t n1 = geostore::readU32BE(t.data());
    const uint32_t n2 = geostore::readU32BE(t.data() + 4 + 4 * n1);
    const size_t counts = 8 + 4 * n1 + 4 * n2 + 6;
    std::map<RecordKey, size_t> records;
    size_t at16 = counts + 10;
    for (int g = 0; g < 5; ++g) {
        const uint16_t count = geostore::readU16BE(t.data() + counts + 2 * g);
        for (uint16_t i = 0; i < count; ++i, at16 += 16)
            records.try_emplace({g, geostore::readI32BE(t.data() + at16), geostore::readI32BE(t.data() + at16 + 4)}, at16);
    }
    return records;
}

// table.lst by the rules: the disc's table with the use counts the units give.
std::vector<uint8_t> expectedTableList(const Disc& disc, const std::vector<CTKUnitCode>& units) {
    const TableAt at = tableOf(disc.folder, tagBE("MPSZ"));
    const std::vector<uint8_t> file = fileBytes(at.file);
    std::vector<uint8_t> t(file.begin() + at.offset, file.begin() + at.offset + at.size);
    const std::map<RecordKey, size_t> records = recordOffsets(t);
    auto word = [&](int g, const CTKUnitCode& u) -> uint8_t* {
        const auto it = records.find({g, u.x, u.y});
        return it == records.end() ? nullptr : t.data() + it->second + 10;
    };
    for (const CTKUnitCode& u : units) {
        if (uint8_t* w = word(3, u)) geostore::writeU16BE(w, 1);
        if (uint8_t* w = word(2, u.opGetNewScale(0x100000))) geostore::writeU16BE(w, geostore::readU16BE(w) + 1);
        const CTKUnitCode first = u.opGetNewScale(0x10000000);
        for (int dx = 0; dx < 16; ++dx)
            for (int dy = 0; dy < 16; ++dy)
                if (uint8_t* w = word(4, first.opGetMovedCode(dx, dy))) geostore::writeU16BE(w, geostore::readU16BE(w) + 1);
    }
    return t;
}

TEST(SizeTableJob, WritesTheTableWithTheUseCountsOfTheChosenUnits) {
    const Disc disc = writeDisc("disc", {});
    InstallSizeEstimator estimator;
    ASSERT_GT(estimator.Estimate(disc.entry, setOf({14}), true), 0u);
    std::vector<CTKUnitCode> units(estimator.Units().begin(), estimator.Units().begin() + 4);
    CSizeTableJob& job = estimator.SizeTable();
    ASSERT_TRUE(job.Load(*estimator.Source().Control()));
    const fs::path out = discRoot() / "table.lst";
    job.Prepare(units, 0x1000000, out.string());
    Posts posts;
    ASSERT_TRUE(job.Start(posts.sink(), CSizeTableJob::kProgressMessage));
    job.Wait();
    EXPECT_EQ(job.GetResult(), 1);
    EXPECT_EQ(fileBytes(out), expectedTableList(disc, units));
    // Of four units: 50, 75, 100, (125 kept at 100), then done.
    EXPECT_EQ(posts.values, (std::vector<intptr_t>{50, 75, 100, 0}));
}

// A chosen unit marks the 16 x 16 finer units inside it, its corners and last column included,
// and none beyond; a unit not chosen marks nothing.
TEST(SizeTableJob, AChosenUnitMarksEveryFinerUnitInsideIt) {
    const std::vector<std::pair<int, int>> children = {{0, 0}, {15, 0}, {0, 15}, {15, 15}, {15, 7}, {7, 15}, {16, 0}};
    const Disc disc = writeDisc("disc", {.childrenAt = children});
    // Tokyo's first meshes come first on this disc, and they are the units with finer records.
    const CTKUnitCode chosen = UnitOfMesh(533817);
    const CTKUnitCode other = UnitOfMesh(533827);
    MapSource source;
    ASSERT_TRUE(source.Open(disc.folder.string()));
    CSizeTableJob job;
    ASSERT_TRUE(job.Load(*source.Control()));
    const fs::path out = discRoot() / "table.lst";
    job.Prepare({chosen}, 0x1000000, out.string());
    ASSERT_TRUE(job.Start({}, 0));
    job.Wait();
    ASSERT_EQ(job.GetResult(), 1);
    const std::vector<uint8_t> table = fileBytes(out);
    const std::map<RecordKey, size_t> records = recordOffsets(table);
    auto useOf = [&](const CTKUnitCode& unit, int dx, int dy) {
        const CTKUnitCode child = unit.opGetNewScale(0x10000000).opGetMovedCode(dx, dy);
        const auto it = records.find({4, child.x, child.y});
        return it == records.end() ? -1 : int{geostore::readU16BE(table.data() + it->second + 10)};
    };
    for (const auto& [dx, dy] : children) {
        const bool inside = dx < 16 && dy < 16;
        EXPECT_EQ(useOf(chosen, dx, dy), inside ? 1 : 0) << dx << "," << dy;
        // The unit to the north has finer records of its own and is not chosen.
        if (inside) {
            EXPECT_EQ(useOf(other, dx, dy), 0) << dx << "," << dy;
        }
    }
}

TEST(SizeTableJob, ACancelOrAnotherMaskWritesNothing) {
    const Disc disc = writeDisc("disc", {});
    InstallSizeEstimator estimator;
    ASSERT_GT(estimator.Estimate(disc.entry, setOf({14}), true), 0u);
    CSizeTableJob& job = estimator.SizeTable();
    const fs::path out = discRoot() / "table.lst";
    {
        ASSERT_TRUE(job.Load(*estimator.Source().Control()));
        job.Prepare(estimator.Units(), 0x1000000, out.string());
        Posts posts;
        // Cancelled by the window at its third progress message.
        posts.onPost = [&](intptr_t) {
            if (posts.values.size() == 3) job.Cancel();
        };
        ASSERT_TRUE(job.Start(posts.sink(), CSizeTableJob::kProgressMessage));
        job.Wait();
        EXPECT_EQ(job.GetResult(), 0);
        EXPECT_FALSE(fs::exists(out));
        ASSERT_EQ(posts.values.size(), 4u);
        EXPECT_EQ(posts.values.back(), -1);
    }
    for (uint32_t mask : {0x100000u, 0x10000u, 0u}) {
        ASSERT_TRUE(job.Load(*estimator.Source().Control()));
        job.Prepare(estimator.Units(), mask, out.string());
        ASSERT_TRUE(job.Start({}, 0));
        job.Wait();
        EXPECT_EQ(job.GetResult(), 0) << mask;
        EXPECT_FALSE(fs::exists(out)) << mask;
    }
}

TEST(SizeTableJob, UnitSizesByMask) {
    const Disc disc = writeDisc("disc", {});
    MapSource source;
    ASSERT_TRUE(source.Open(disc.folder.string()));
    CSizeTableJob job;
    ASSERT_TRUE(job.Load(*source.Control()));
    const CTKUnitCode unit = UnitOfMesh(523807);
    EXPECT_EQ(job.UnitSize(unit, 0x1000000), 8 * uint64_t{disc.g3.at(key(unit))});
    EXPECT_EQ(job.UnitSize(unit.opGetNewScale(0x100000), 0x100000), 8 * uint64_t{disc.g2.at(key(unit.opGetNewScale(0x100000)))});
    EXPECT_EQ(job.UnitSize(unit, 0x2000000), 0u);
    EXPECT_EQ(job.UnitSize(unit, 0x10000), 0u);
    EXPECT_EQ(job.UnitSize(CTKUnitCode(1, 2, 0x1000000), 0x1000000), 0u);
}

// The installer reads the header block of the file holding "MPSZ" before it writes its own.
TEST(HeaderBlock, OfAFileOfOneBlockAndOfOneByteLess) {
    for (size_t length : {size_t{8192}, size_t{8191}}) {
        const Disc disc = writeDisc("disc" + std::to_string(length), {});
        TKControl control;
        ASSERT_EQ(control.opInitialize(disc.folder.c_str(), true), 0);
        std::vector<uint8_t> bytes = fileBytes(disc.folder / "torvek.dat");
        bytes.resize(length);
        putFileBytes(disc.folder / "torvek.dat", bytes);
        CCutFileBuffer buffer(&control);
        EXPECT_EQ(buffer.ReadHeaderBlock(), length == 8192) << length;
    }
}

}  // namespace
