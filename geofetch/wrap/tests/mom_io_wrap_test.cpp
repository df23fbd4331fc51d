/*
 * Checks the wrapper from two sides. One group of tests writes real map and picture folders under
 * a test data root, lists them in the registry store and lets Init build the sources. The other
 * hands fake sources with preset answers straight to AddSource, so search order, fallbacks and
 * error handling can be traced call by call. The read-error hook, the old-settings counter, the
 * wait-cursor hook, the drive-type probe and the referer are process-wide, so a test that changes
 * one has to reset it or put the former value back for the tests that follow.
 */
#include "geofetch/wrap/mom_io_wrap.h"

#include "geofetch/folder/folder_mom_io.h"
#include "geofetch/source/tk2_mom_io.h"
#include "geofetch/tkcontrol/map_tag.h"
#include "geofetch/wrap/tests/wrap_fixture.h"
#include "geostore/model/mom_object.h"
#include "geostore/model/mom_set.h"
#include "geostore/records/object_block.h"
#include "geostore/records/tk_object.h"
#include "geostore/scale_level.h"
#include "geostore/unit/mom_unit_code.h"
#include "platform/framework/clock.h"
#include "platform/framework/exceptions.h"
#include "platform/paths/data_root.h"
#include "platform/paths/stored_path.h"
#include "platform/profile/app_profile.h"
#include "platform/profile/ini_file.h"
#include "platform/registry/registry.h"
#include "testing/data_root.h"
#include "testing/installed_maps.h"
#include "testing/mapfolder/map_folder_builder.h"

#include <QImage>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace wrap_testing;
using namespace torvek_testing;

// The picture file of the level-9 unit that holds kTokyo.
constexpr const char* kTokyoPicture = "52396104.9.png";

// ---- fixtures: installed maps ----------------------------------------------------------------------

fs::path writePictureFolder(const fs::path& folder) {
    // The folder returned, not its tiles subfolder, is what an installed entry names. Just one
    // picture is written, so the source made from it has data for a single unit, which the
    // availability test relies on.
    fs::create_directories(folder / "tiles");
    // No test here reads the pixels; the file only has to load as a picture, so size and colour
    // are free to change.
    QImage image(16, 12, QImage::Format_RGB32);
    image.fill(qRgb(1, 2, 3));
    // EXPECT rather than ASSERT, because googletest's fatal assertions return without a value and
    // this function must return a path.
    EXPECT_TRUE(image.save(QString::fromStdString((folder / "tiles" / kTokyoPicture).string()), "PNG"));
    return folder;
}

// Prepares one folder that opens as a map disc and one that opens as a picture folder, but
// installs neither. Each test picks slots and types itself with installMap before it calls Init.
class InstalledMaps : public ::testing::Test {
protected:
    void SetUp() override {
        // The counter outlives a test. Without this reset an Init in an earlier test of the same
        // process would decide whether this one considers the older settings file.
        CMomIOWrap::ResetOldSettingsCounter();
        CMomIOWrap::SetReadErrorHook([this](const std::string& m) { messages.push_back(m); });
        maps = writeMapFolder(dataRoot() / "maps" / "disc");
        pictures = writePictureFolder(dataRoot() / "maps" / "pictures");
    }
    // The hook set in SetUp captures this fixture, which googletest destroys after the test. Left
    // in place, it would push a later message into a dead vector.
    void TearDown() override { CMomIOWrap::SetReadErrorHook(nullptr); }

    fs::path maps, pictures;
    std::vector<std::string> messages;
};

// Slots 0, 2 and 4 give the three sources. The gap at slot 1 shows that a missing entry does not
// end the scan, so an index in the source list is not a slot number.
TEST_F(InstalledMaps, EntriesBecomeSourcesInSlotOrder) {
    installMap(0, 1, maps.string() + "\\");      // the trailing separator goes
    installMap(2, 3, pictures.string());          // a trailing separator is added
    installMap(4, 1, (dataRoot() / "gone").string());  // fails to open, stays listed
    installMap(5, 1, "");                         // no path
    installMap(6, std::nullopt, maps.string());   // no type
    installMap(7, 4, maps.string());              // unknown type
    installMap(8, 0, maps.string());
    installMap(16, 1, maps.string());             // past the last slot

    CMomIOWrap wrap;
    std::vector<bool> cursor;
    // The wait-cursor hook is process-wide; the former one is kept and put back right after Init,
    // because the replacement refers to the local vector.
    const MomWaitCursorHook oldHook = GetMomWaitCursorHook();
    SetMomWaitCursorHook([&](bool on) { cursor.push_back(on); });
    ASSERT_TRUE(wrap.Init());
    SetMomWaitCursorHook(oldHook);
    EXPECT_EQ(cursor, (std::vector<bool>{true, false}));  // the wait cursor for the whole call
    const std::vector<CMomIO*> sources = wrap.GetSources();
    ASSERT_EQ(sources.size(), 3u);
    // The casts prove which class each type number leads to: type 1 gives CTK2MomIO, also when its
    // folder is missing, and type 3 gives CFolderMomIO.
    auto* disc = dynamic_cast<CTK2MomIO*>(sources[0]);
    auto* folder = dynamic_cast<CFolderMomIO*>(sources[1]);
    auto* broken = dynamic_cast<CTK2MomIO*>(sources[2]);
    ASSERT_TRUE(disc && folder && broken);
    EXPECT_EQ(std::string(disc->GetPathName()), maps.string());
    EXPECT_EQ(std::string(folder->GetPathName()), pictures.string() + "/");
    EXPECT_EQ(std::string(broken->GetPathName()), (dataRoot() / "gone").string());
    EXPECT_TRUE(disc->NowUsing());
    EXPECT_TRUE(folder->NowUsing());
    EXPECT_FALSE(broken->NowUsing());
    EXPECT_TRUE(wrap.NowUsing());

    // The failed source is still in the automation list.
    const com::Variant list = wrap.GetCurrentMaps();
    ASSERT_EQ(list.vt, com::VT_ARRAY | com::VT_UNKNOWN);
    EXPECT_EQ(com::SafeArray::copyOf(list.parray).size(), 3u);

    // Init appends to what is there.
    EXPECT_TRUE(wrap.Init());
    // The same three entries are read again and added behind the first three, with no check for
    // duplicates: 3 + 3 = 6. A caller that wants a fresh list has to call RemoveAll before Init.
    EXPECT_EQ(wrap.GetCount(), 6);
    wrap.RemoveAll();
    EXPECT_EQ(wrap.GetCount(), 0);
    EXPECT_FALSE(wrap.NowUsing());
}

// The return value and the list are separate answers: Init reports false because nothing opened,
// yet both entries are listed. A caller must not take false to mean an empty list.
TEST_F(InstalledMaps, OnlyABrokenEntryGivesFalseButAListedSource) {
    installMap(3, 1, (dataRoot() / "gone").string());
    installMap(9, 3, (dataRoot() / "nothing-here").string());
    CMomIOWrap wrap;
    EXPECT_FALSE(wrap.Init());
    EXPECT_EQ(wrap.GetCount(), 2);
    EXPECT_FALSE(wrap.NowUsing());
    EXPECT_EQ(wrap.Load(CMomIO::AllData, CMomIO::NoRaster, kTokyo.x, kTokyo.y, 12500), nullptr);
}

// Install paths are taken at any length the file system takes, also past the 260 bytes that
// once bounded them.
TEST_F(InstalledMaps, MapsAtLongPathsAreOpened) {
    // 260 and 261 lie on both sides of the former bound, and 1500 is far beyond it.
    for (const size_t length : {size_t(260), size_t(261), size_t(1500)}) {
        SCOPED_TRACE(length);
        const fs::path base = dataRoot() / ("long" + std::to_string(length));
        const fs::path disc = writeMapFolder(folderOfLength(base / "disc", length));
        const fs::path folder = writePictureFolder(folderOfLength(base / "pictures", length));
        // Asserted first, since a helper that returned a shorter path would let the rest pass
        // without testing a long one.
        ASSERT_EQ(disc.string().size(), length);
        ASSERT_EQ(folder.string().size(), length);
        // The same two slots are rewritten on each turn. The wrapper is therefore created inside
        // the loop, as a kept one would still list the sources of the previous length.
        installMap(0, 1, disc.string());
        installMap(1, 3, folder.string());

        CMomIOWrap wrap;
        ASSERT_TRUE(wrap.Init());
        const std::vector<CMomIO*> sources = wrap.GetSources();
        ASSERT_EQ(sources.size(), 2u);
        EXPECT_EQ(std::string(sources[0]->GetPathName()), disc.string());
        EXPECT_EQ(std::string(sources[1]->GetPathName()), folder.string() + "/");
        EXPECT_TRUE(sources[0]->NowUsing());
        EXPECT_TRUE(sources[1]->NowUsing());

        // The hint is carried from one Load to the next. The figures leave it at the disc, so the
        // raster search starts there, finds no raster kind and moves on to the picture folder.
        CMomIOWrap::Position hint = 0;
        auto figures = SetPtr::adopt(wrap.Load(CMomIO::FigureData, CMomIO::NoRaster, kTokyo.x, kTokyo.y, 12500, &hint));
        ASSERT_TRUE(figures);
        EXPECT_GT(figures->GetCount(), 0);
        EXPECT_EQ(wrap.GetAt(hint), sources[0]);
        auto raster = SetPtr::adopt(wrap.Load(CMomIO::RasterLayer, CMomIO::DefaultRaster, kTokyo.x, kTokyo.y, 12500, &hint));
        ASSERT_TRUE(raster);
        EXPECT_EQ(wrap.GetAt(hint), sources[1]);
    }
}

TEST_F(InstalledMaps, ATypeStoredAsTextIsNoType) {
    // Writes the path alone; the type is then added by hand as a string. The path is a good one,
    // so the kind of registry value is the only reason left for refusing the entry.
    installMap(0, std::nullopt, maps.string());
    registry::Key key;
    ASSERT_EQ(registry::openKey(registry::HKEY_LOCAL_MACHINE,
                                "SOFTWARE\\Quarrow Corporation\\CHARTVIEW32\\Map_0", registry::KEY_ALL_ACCESS, key),
              registry::ERROR_SUCCESS);
    key.setString("Type", "1");
    CMomIOWrap wrap;
    EXPECT_FALSE(wrap.Init());
    EXPECT_EQ(wrap.GetCount(), 0);
}

TEST_F(InstalledMaps, LoadsFiguresFromTheDiscAndPicturesFromTheFolder) {
    installMap(0, 1, maps.string());
    installMap(1, 3, pictures.string());
    CMomIOWrap wrap;
    ASSERT_TRUE(wrap.Init());
    const std::vector<CMomIO*> sources = wrap.GetSources();

    // Zero holds no position, so the first search starts at the head of the list; afterwards the
    // hint names the source that answered.
    CMomIOWrap::Position hint = 0;
    auto figures = SetPtr::adopt(wrap.Load(CMomIO::FigureData, CMomIO::NoRaster, kTokyo.x, kTokyo.y, 12500, &hint));
    ASSERT_TRUE(figures);
    EXPECT_GT(figures->GetCount(), 0);
    EXPECT_EQ(wrap.GetAt(hint), sources[0]);

    // The disc has no raster: the picture folder answers the raster layer.
    auto raster = SetPtr::adopt(wrap.Load(CMomIO::RasterLayer, CMomIO::DefaultRaster, kTokyo.x, kTokyo.y, 12500, &hint));
    ASSERT_TRUE(raster);
    EXPECT_EQ(raster->GetCount(), 1);
    EXPECT_EQ(raster->m_eRasterType, CMomIO::DefaultRaster);
    EXPECT_EQ(wrap.GetAt(hint), sources[1]);

    // Masked with the level before comparing, because the answer is an OR over the sources and may
    // carry further levels.
    EXPECT_EQ(wrap.GetExistScale(kTokyo.x, kTokyo.y) & kLevel9, kLevel9);
    EXPECT_EQ(wrap.GetExistRaster(), 1);
    // Titles are joined without a separator, so this exact match also shows that the picture
    // folder adds no text of its own.
    EXPECT_STREQ(wrap.GetTitle(), "Test map");
    EXPECT_STREQ(wrap.GetCopyright(kTokyo.x, kTokyo.y, 12500), "(c) Torvek tests");
}

TEST_F(InstalledMaps, IsDataAvailableAsksTheSourcesThatAnswerMomIO) {
    installMap(0, 1, maps.string());
    installMap(1, 3, pictures.string());
    CMomIOWrap wrap;
    ASSERT_TRUE(wrap.Init());
    // The first unit is the one whose picture was written; the second lies three units away, where
    // the folder holds no file. A null unit counts as no data instead of failing.
    auto here = com::make<CMomUnitCode>(CTKUnitCode(kTokyo, kLevel9));
    auto there = com::make<CMomUnitCode>(CTKUnitCode(kTokyo, kLevel9).opGetMovedCode(3, 0));
    EXPECT_TRUE(wrap.IsDataAvailable(here.get()));  // the picture folder's unit
    EXPECT_FALSE(wrap.IsDataAvailable(there.get()));
    EXPECT_FALSE(wrap.IsDataAvailable(nullptr));
}

// ---- the older settings file ----------------------------------------------------------------------

class OldSettings : public InstalledMaps {
protected:
    // The base SetUp has to run first: it creates the map folder whose path is written to the
    // settings file here. The product key must be set before Init, because the migrated section
    // goes into the calling program's profile. ensureDir also creates the configuration folder,
    // which the long-path test below then uses without creating it.
    void SetUp() override {
        InstalledMaps::SetUp();
        profile::SetProductRegistryKey("Quarrow Corporation", "Torvek", "Torvek", "5.0");
        ASSERT_TRUE(profile::writeIniString(paths::ensureDir(paths::configDir()) / CMomIOWrap::kOldSettingsFile,
                                            CMomIOWrap::kOldSettingsSection, CMomIOWrap::kOldSettingsKey,
                                            maps.string(), profile::IniEncoding::ShiftJis));
    }
};

// Three wrappers separate the two conditions. The first takes the folder over and the second finds
// nothing, which also shows that the section copied to the profile is not itself read as an
// installed map. The third succeeds only because the counter was reset.
TEST_F(OldSettings, FirstInitOfTheProcessMigratesTheMapDisc) {
    CMomIOWrap first;
    ASSERT_TRUE(first.Init());
    ASSERT_EQ(first.GetCount(), 1);
    EXPECT_NE(dynamic_cast<CTK2MomIO*>(first.GetSources()[0]), nullptr);
    // A folder in the home is kept relative to it, so a copied home names its own copy.
    const std::string stored = profile::GetProfileString("Map_0", "Path");
    EXPECT_EQ(stored, "maps/disc");
    EXPECT_EQ(paths::resolveStoredPath(stored), maps.string());
    EXPECT_EQ(profile::GetProfileInt("Map_0", "Type", 0), 1);

    // Only the first Init of the process reads the file.
    CMomIOWrap second;
    EXPECT_FALSE(second.Init());
    EXPECT_EQ(second.GetCount(), 0);
    CMomIOWrap::ResetOldSettingsCounter();
    CMomIOWrap third;
    EXPECT_TRUE(third.Init());
}

TEST_F(OldSettings, NotReadWhenTheRegistryGaveASourceOrAfterAnyInit) {
    installMap(0, 3, pictures.string());
    CMomIOWrap first;
    ASSERT_TRUE(first.Init());
    EXPECT_EQ(first.GetCount(), 1);
    // The default "none" tells a missing value from an empty one, so this proves that nothing was
    // copied to the profile.
    EXPECT_EQ(profile::GetProfileString("Map_0", "Path", "none"), "none");
    // Every Init counts: a later wrapper with no entry reads no settings file either.
    ASSERT_EQ(registry::deleteTree(registry::HKEY_LOCAL_MACHINE, "SOFTWARE\\Quarrow Corporation\\CHARTVIEW32"),
              registry::ERROR_SUCCESS);
    CMomIOWrap second;
    // The settings file still names a good folder and was not read by the first wrapper. Init
    // fails all the same, because that earlier call already used up the one chance of the process.
    EXPECT_FALSE(second.Init());
    EXPECT_EQ(second.GetCount(), 0);
}

TEST_F(OldSettings, ALongMapDiscPathIsTakenToo) {
    // Replaces the folder named by SetUp with one whose path is 700 bytes long, so a truncated
    // read would name a folder that does not exist.
    const fs::path deep = writeMapFolder(folderOfLength(dataRoot() / "old", 700));
    ASSERT_TRUE(profile::writeIniString(paths::configDir() / CMomIOWrap::kOldSettingsFile,
                                        CMomIOWrap::kOldSettingsSection, CMomIOWrap::kOldSettingsKey, deep.string(),
                                        profile::IniEncoding::ShiftJis));
    CMomIOWrap wrap;
    ASSERT_TRUE(wrap.Init());
    ASSERT_EQ(wrap.GetCount(), 1);
    EXPECT_EQ(std::string(wrap.GetSources()[0]->GetPathName()), deep.string());
    EXPECT_TRUE(wrap.GetSources()[0]->NowUsing());
    const std::string stored = profile::GetProfileString("Map_0", "Path");
    // The stored text is the path relative to the data root; resolving it must give back the full
    // path without loss at this length too.
    EXPECT_EQ(stored, fs::relative(deep, dataRoot()).string());
    EXPECT_EQ(paths::resolveStoredPath(stored), deep.string());
    auto figures = SetPtr::adopt(wrap.Load(CMomIO::FigureData, CMomIO::NoRaster, kTokyo.x, kTokyo.y, 12500));
    ASSERT_TRUE(figures);
    EXPECT_GT(figures->GetCount(), 0);
}

// ---- fake sources ---------------------------------------------------------------------------------

class FakeSource : public CMomIO {
public:
    // Answered for any point. The tests set kLevel9, the level that belongs to scale 12500; at
    // other scales, or with 0, the fake counts as lacking the scale.
    uint32_t scales = 0;
    // Mask of raster kinds: a value of 3 also satisfies a request that 1 satisfies.
    int rasters = 0;
    // Whether Load hands out a set. It is independent of scales, so a fake can claim the scale and
    // still answer null, which is what sends the search into its second pass.
    bool answersSet = false;
    bool inUse = true;
    bool throws = false;
    // Counted before fail can throw, so a failing call is included. The Load table compares this
    // number to prove which sources were asked and how often.
    int loads = 0;
    int scaleQuestions = 0;
    const char* copyright = nullptr;
    const char* title = nullptr;
    // Whether the fake claims address data. The place-name fields below may be filled while this
    // is false, to show that such a source is passed over.
    bool address = false;
    int prefCode = 0;
    std::string prefName, landName;
    bool monochrome = false;
    // -1 means never told; 0 or 1 is the value last passed to SetMonocrome.
    int monochromeSet = -1;
    bool child = false;
    CMomRectangle area;
    // Both values must be non-zero for the wrapper to accept an origin, so the default reads as no
    // answer; the size works the same way.
    CMomLometricPoint org{0, 0};
    CMomLometricSize size{0, 0};

    // Called from GetExistScale, Load and GetTitle only. The other answers never throw, so a
    // read-error test has to go through one of these three.
    void fail() const {
        if (throws) throw framework::FileException(framework::FileError::HardIO, 5, "map.ctl");
    }
    uint32_t GetExistScale(int32_t, int32_t) override {
        ++scaleQuestions;
        fail();
        return scales;
    }
    int GetExistRaster() override { return rasters; }
    bool NowUsing() override { return inUse; }
    // The new set carries the caller's reference, as a real source's does; the tests hand it to
    // SetPtr::adopt, which takes that reference over without adding another.
    CMomSet* Load(MapDataType, RasterDataType, int32_t, int32_t, int32_t) override {
        ++loads;
        fail();
        return answersSet ? new CMomMapSet() : nullptr;
    }
    const char* GetCopyright(int32_t, int32_t, int32_t) override { return copyright; }
    const char* GetTitle() override {
        fail();
        return title;
    }
    bool HasAddressData() override { return address; }
    int GetPrefCode(int32_t, int32_t) override { return prefCode; }
    std::string GetPrefName(int) override { return prefName; }
    std::string GetLandName(int32_t, int32_t) override { return landName; }
    bool GetMonocrome() override { return monochrome; }
    // Records the value but leaves monochrome as it is, so a test controls the fake's answer by
    // setting that field itself.
    int SetMonocrome(bool on) override {
        monochromeSet = on;
        return monochrome ? 1 : 0;
    }
    bool CanCreateChild() override { return child; }
    CMomRectangle GetArea() override { return area; }
    CMomLometricPoint GetMapUnitOrg(int32_t, int32_t, int32_t) override { return org; }
    CMomLometricSize GetMapUnitSize(int32_t, int32_t, int32_t) override { return size; }
};

// Keeps a wrapper together with plain pointers to its fakes and their positions, all in the same
// order, so index i means the same source in both vectors. The pointers stay usable only while the
// wrapper still lists the sources.
struct FakeList {
    CMomIOWrap wrap;
    std::vector<FakeSource*> sources;  // owned by the wrapper
    std::vector<CMomIOWrap::Position> positions;

    FakeSource& add() {
        auto* s = new FakeSource();
        positions.push_back(wrap.AddSource(s));
        // AddSource has taken a reference of its own, so the one from new is given up here.
        // Without this the fake would outlive the wrapper and leak.
        s->Release();
        sources.push_back(s);
        return *s;
    }
};

// ---- Load's two passes ----------------------------------------------------------------------------

// A source in a Load case: "-" lacks the scale; otherwise 'S' has it, followed by the raster kinds
// it has ("0" none, "1", "2", "3") and 'Y' when its Load answers a set, 'N' when null.
struct LoadCase {
    const char* name;
    std::vector<std::string> sources;
    CMomIO::RasterDataType raster;
    // The two negative values differ: -1 passes a null pointer, so nothing can be written back,
    // while -2 passes a variable holding 0, so the test can see which position Load stores.
    int hintAt;                 // -1 no hint pointer, -2 a hint holding no position, else an index
    int answeredBy;             // index whose set is returned, -1 null
    // Must have one number per source, as the check runs over this vector's length and a shorter
    // one would leave sources unchecked.
    std::vector<int> loads;     // Load calls per source
    int hintAfter;              // index, -1 no position, -2 (no hint pointer)
};

// The second pass stops at the first source with the scale, even if that one answers null. With
// S1N, S1Y and Raster1, neither has the kind, so pass two loads index 0, gets null and never asks
// index 1: loads 1 and 0. With a hint at S3N, the kind matches, pass one gets null, and pass two
// asks the same source again: loads 0, 2, 0.
const LoadCase kLoadCases[] = {
    {"first with scale and raster", {"-", "S1Y", "S1Y"}, CMomIO::DefaultRaster, -1, 1, {0, 1, 0}, -2},
    {"no raster asked: any with scale", {"-", "S0Y"}, CMomIO::NoRaster, -2, 1, {0, 1}, 1},
    {"raster no source has falls back to the first with the scale",
     {"S1N", "S1Y"}, CMomIO::Raster1, -2, -1, {1, 0}, 0},
    {"null in the first pass starts the second at the head",
     {"S2Y", "S1N"}, CMomIO::DefaultRaster, -2, 0, {1, 1}, 0},
    {"hint at a source lacking the scale: the search starts there",
     {"S1Y", "-", "S1Y"}, CMomIO::DefaultRaster, 1, 2, {0, 0, 1}, 2},
    {"hinted second pass looks at the start only",
     {"S1Y", "-", "S2Y"}, CMomIO::DefaultRaster, 1, -1, {0, 0, 0}, 1},
    {"hinted start answers", {"S1Y", "S1Y"}, CMomIO::DefaultRaster, 1, 1, {0, 1}, 1},
    {"no source has the scale: the hint loses its position", {"-", "-"}, CMomIO::NoRaster, -2, -1, {0, 0}, -1},
    {"first pass null after the hint, second pass at the hint",
     {"S1Y", "S3N", "S1Y"}, CMomIO::DefaultRaster, 1, -1, {0, 2, 0}, 1},
};

// Builds a fresh list for each row, so load counts and positions start anew. A hint changes both
// passes: sources before it are not searched, and the second pass does not go beyond it. That is
// why the S2Y behind the hinted "-" is never loaded, although without a hint the second pass would
// reach it.
TEST(WrapLoad, TwoPassesTable) {
    for (const LoadCase& c : kLoadCases) {
        SCOPED_TRACE(c.name);
        FakeList list;
        for (const std::string& spec : c.sources) {
            FakeSource& s = list.add();
            if (spec == "-") continue;
            s.scales = kLevel9;
            // Reads the text by place: "S2Y" gives kind 2 and a set. A row that is not "-"
            // therefore needs all three characters.
            s.rasters = spec[1] - '0';
            s.answersSet = spec[2] == 'Y';
        }
        CMomIOWrap::Position hint = 0;
        // Positions are ids handed out by AddSource, not indices, so the row's index has to be
        // translated through the list.
        if (c.hintAt >= 0) hint = list.positions[c.hintAt];
        CMomIOWrap::Position* hintPtr = c.hintAt == -1 ? nullptr : &hint;
        auto set = SetPtr::adopt(list.wrap.Load(CMomIO::AllData, c.raster, kTokyo.x, kTokyo.y, 12500, hintPtr));
        EXPECT_EQ(set != nullptr, c.answeredBy >= 0);
        for (size_t i = 0; i < c.loads.size(); ++i) EXPECT_EQ(list.sources[i]->loads, c.loads[i]) << "source " << i;
        // A row with -2 passed no pointer, so neither check applies to it.
        if (c.hintAfter == -1) { EXPECT_EQ(hint, 0u); }
        if (c.hintAfter >= 0) { EXPECT_EQ(hint, list.positions[c.hintAfter]); }
    }
}

// An empty list returns before the hint is touched, so even a meaningless 77 stays. With sources
// present an unknown position is ignored and then overwritten by the one that answered.
TEST(WrapLoad, EmptyListAndStaleHint) {
    CMomIOWrap empty;
    CMomIOWrap::Position hint = 77;
    EXPECT_EQ(empty.Load(CMomIO::AllData, CMomIO::NoRaster, 0, 0, 12500, &hint), nullptr);
    EXPECT_EQ(hint, 77u);

    FakeList list;
    list.add().scales = 0;
    FakeSource& second = list.add();
    second.scales = kLevel9;
    second.answersSet = true;
    // A position that left the list is no position: the search starts at the head.
    hint = list.positions[1] + 100;
    auto set = SetPtr::adopt(list.wrap.Load(CMomIO::AllData, CMomIO::NoRaster, 0, 0, 12500, &hint));
    EXPECT_TRUE(set);
    EXPECT_EQ(hint, list.positions[1]);
}

// ---- read errors ----------------------------------------------------------------------------------

TEST(WrapReadError, MessageShownOncePerInitAndTheErrorPassesOn) {
    std::vector<std::string> messages;
    CMomIOWrap::SetReadErrorHook([&](const std::string& m) { messages.push_back(m); });
    FakeList list;
    FakeSource& good = list.add();
    good.scales = kLevel9;
    FakeSource& bad = list.add();
    bad.throws = true;

    // The good source is asked first and its answer is lost: the mask is an OR over all sources,
    // so the exception from the second one ends the whole call.
    EXPECT_THROW(list.wrap.GetExistScale(0, 0), framework::FileException);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "地図読み込み中にエラーが発生しました。\nアプリケーションを再起動して下さい。");
    // The good source has only the level of 12500, so at this scale the search moves past it and
    // reaches the failing one. At 12500 it could have stopped earlier and raised nothing.
    EXPECT_THROW(list.wrap.Load(CMomIO::AllData, CMomIO::NoRaster, 0, 0, 3200000), framework::FileException);
    EXPECT_THROW(list.wrap.GetTitle(), framework::FileException);
    EXPECT_EQ(messages.size(), 1u);
    // The others go on answering.
    bad.throws = false;
    // The message flag does not disable the wrapper, and the failing source was not removed: it
    // now adds 0 to the mask.
    EXPECT_EQ(list.wrap.GetExistScale(0, 0), kLevel9);

    // Init clears the flag (it reads no entry here).
    CMomIOWrap::ResetOldSettingsCounter();
    list.wrap.Init();
    bad.throws = true;
    // The good source has the scale, but its origin is (0, 0), which counts as no answer. The
    // search therefore goes on to the failing source, and since Init cleared the flag a second
    // message is shown.
    EXPECT_THROW(list.wrap.GetMapUnitOrg(0, 0, 12500), framework::FileException);
    EXPECT_EQ(messages.size(), 2u);
    // The hook refers to the local vector, so it has to go before the test returns.
    CMomIOWrap::SetReadErrorHook(nullptr);
}

// ---- area, texts, place names, switches -----------------------------------------------------------

TEST(WrapArea, UnionOfTheSourcesAreas) {
    CMomIOWrap empty;
    const CMomRectangle none = empty.GetArea();
    // An empty wrapper still returns a complete rectangle, with both anchor and size present, so
    // callers can read the edges without a null check.
    ASSERT_TRUE(none.GetAnchor() && none.GetSize());
    EXPECT_EQ(none.Get256Left(12500), 0);
    EXPECT_EQ(none.Get256Width(12500), 0);

    FakeList list;
    list.add();  // no area
    const CMomRectangle start = list.wrap.GetArea();
    // With sources but no area the search keeps its start edges, which are reversed: west starts
    // at the far east and east at the far west. The width is thus negative, -165887999 - 175103999
    // = -340991998, and a caller can tell it from a real area by the sign.
    EXPECT_EQ(start.Get256Left(12500), 175103999);
    EXPECT_EQ(start.Get256Bottom(12500), 82943999);
    EXPECT_EQ(start.Get256Width(12500), -165887999 - 175103999);
    EXPECT_EQ(start.Get256Height(12500), -82943999 - 82943999);

    // Spans 1000 to 1500 across and 2000 to 2600 up. The next one reaches back from its corner,
    // 800 to 900 and 2600 to 2700, so the union runs from 800 to 1500 and from 2000 to 2700.
    // Treating that corner as south-west would give a left edge of 900.
    list.add().area = CMomRectangle(new CMomPoint256(1000, 2000), new CMomSize256(500, 600), 0);
    // Anchored by its north-east corner: the edges still come out west/south first.
    list.add().area = CMomRectangle(new CMomPoint256(900, 2700), new CMomSize256(100, 100), 0x22);
    const CMomRectangle area = list.wrap.GetArea();
    EXPECT_EQ(area.Get256Left(12500), 800);
    EXPECT_EQ(area.Get256Bottom(12500), 2000);
    EXPECT_EQ(area.Get256Width(12500), 1500 - 800);
    EXPECT_EQ(area.Get256Height(12500), 2700 - 2000);
}

TEST(WrapDates, CreationDateComesFromTheSuitesClock) {
    using namespace std::chrono;
    // The 750 milliseconds must vanish from the result, which counts whole seconds.
    framework::TestClock clock(framework::timeFromUtc({2026, 12, 13, 15, 30, 45, 750, 0}));
    FakeList list;
    list.add();
    CMomIOWrap empty;
    EXPECT_EQ(empty.GetCreationDate(), sys_days(2026y / 12 / 13) + 15h + 30min + 45s);
    // 400 days from 13 December 2026: 365 lead to 13 December 2027 and the other 35 to 17 January
    // 2028. The list plays no part, as the empty wrapper and the one with a source follow the same
    // clock.
    clock.advance(hours(24 * 400));
    EXPECT_EQ(list.wrap.GetCreationDate(), sys_days(2028y / 1 / 17) + 15h + 30min + 45s);
}

TEST(WrapTexts, CopyrightAndTitleBelongToEachWrapper) {
    CMomIOWrap empty;
    EXPECT_EQ(empty.GetCopyright(0, 0, 12500), nullptr);
    EXPECT_EQ(empty.GetTitle(), nullptr);

    FakeList a, b;
    a.add();  // answers no notice
    a.add().copyright = "(c) A";
    a.sources[0]->title = "One";
    a.sources[1]->title = nullptr;
    a.add().title = "Three";
    b.add().copyright = "(c) B";
    b.sources[0]->title = "Other";

    // The pointers from the first wrapper are taken before the second is asked and compared
    // afterwards. A text buffer shared between wrappers would show the second one's words here.
    const char* copyrightA = a.wrap.GetCopyright(0, 0, 12500);
    const char* titleA = a.wrap.GetTitle();
    EXPECT_STREQ(b.wrap.GetCopyright(0, 0, 12500), "(c) B");
    EXPECT_STREQ(b.wrap.GetTitle(), "Other");
    EXPECT_STREQ(copyrightA, "(c) A");
    // The middle source has a null title and is skipped, leaving no gap in the joined text.
    EXPECT_STREQ(titleA, "OneThree");

    FakeList silent;
    silent.add();
    // Here a source exists but has no notice, so the answer is an empty text; null is kept for a
    // wrapper without sources. Callers have to handle both.
    EXPECT_STREQ(silent.wrap.GetCopyright(0, 0, 12500), "");
}

TEST(WrapPlaces, OnlySourcesWithAddressDataAreAsked) {
    FakeList list;
    // Placed first with wrong answers on purpose: it would win by list order if its missing
    // address data were not checked. The second source has address data but answers 0 and empty
    // texts, so it must be passed over as well.
    FakeSource& noAddress = list.add();
    noAddress.prefCode = 13;
    noAddress.prefName = "wrong";
    noAddress.landName = "wrong";
    FakeSource& empty = list.add();
    empty.address = true;
    FakeSource& named = list.add();
    named.address = true;
    named.prefCode = 14;
    named.prefName = "神奈川県";
    named.landName = "横浜市";
    EXPECT_EQ(list.wrap.GetPrefCode(0, 0), 14);
    EXPECT_EQ(list.wrap.GetPrefName(14), "神奈川県");
    EXPECT_EQ(list.wrap.GetLandName(0, 0), "横浜市");
    // The fakes do not override this question, so it also covers the case in which no source gives
    // a name.
    EXPECT_EQ(list.wrap.GetCityName(14), "");
}

TEST(WrapSwitches, MonochromeAndCutOuts) {
    CMomIOWrap empty;
    // An empty list answers false, although "every source says true" would hold for no sources at
    // all.
    EXPECT_FALSE(empty.GetMonocrome());
    EXPECT_FALSE(empty.SetMonocrome(true));
    EXPECT_FALSE(empty.CurrentlyCreateChild());
    EXPECT_EQ(empty.GetCodepage(), 932u);
    EXPECT_EQ(empty.SetCodepage(1252), 932u);

    FakeList list;
    list.add().monochrome = true;
    list.add().monochrome = true;
    EXPECT_TRUE(list.wrap.GetMonocrome());
    // The fakes return their own monochrome state, not the value passed, so this is true because
    // both are set.
    EXPECT_TRUE(list.wrap.SetMonocrome(true));
    list.sources[1]->monochrome = false;
    EXPECT_FALSE(list.wrap.GetMonocrome());
    EXPECT_FALSE(list.wrap.SetMonocrome(false));
    // The earlier call left both at 1, so 0 proves that this second call reached them.
    EXPECT_EQ(list.sources[0]->monochromeSet, 0);  // every source is told
    EXPECT_EQ(list.sources[1]->monochromeSet, 0);

    EXPECT_FALSE(list.wrap.CurrentlyCreateChild());
    list.sources[1]->child = true;
    EXPECT_TRUE(list.wrap.CurrentlyCreateChild());
}

TEST(WrapGeometry, PrefersSourcesWithTheScaleAndSkipsHalfAnswers) {
    FakeList list;
    // First in the list and with the right scale, but not in use, so its (1, 1) must not appear in
    // either pass.
    FakeSource& closed = list.add();
    closed.inUse = false;
    closed.scales = kLevel9;
    closed.org = CMomLometricPoint(1, 1);
    FakeSource& noScale = list.add();
    noScale.org = CMomLometricPoint(5, 5);
    noScale.size = CMomLometricSize(50, 50);
    // One value of each pair is zero: x of the origin and the height of the size. Each pair is
    // refused whole, and the search goes on to the last source.
    FakeSource& half = list.add();
    half.scales = kLevel9;
    half.org = CMomLometricPoint(0, 7);
    half.size = CMomLometricSize(70, 0);
    FakeSource& full = list.add();
    full.scales = kLevel9;
    full.org = CMomLometricPoint(3, 4);
    full.size = CMomLometricSize(30, 40);

    CMomLometricPoint p = list.wrap.GetMapUnitOrg(0, 0, 12500);
    EXPECT_EQ(p.x, 3);
    EXPECT_EQ(p.y, 4);
    EXPECT_EQ(list.wrap.GetMapUnitSize(0, 0, 12500).width, 30);
    // At a scale none has, the second pass takes any source in use.
    p = list.wrap.GetMapUnitOrg(0, 0, 25000);
    // No fake has the level of 25000, so the second pass drops that condition. The closed source
    // is still left out, and the first one in use with both values set answers (5, 5).
    EXPECT_EQ(p.x, 5);
    EXPECT_EQ(list.wrap.GetMapUnitSize(0, 0, 25000).height, 50);

    CMomIOWrap empty;
    EXPECT_EQ(empty.GetMapUnitOrg(0, 0, 12500).x, 0);
    EXPECT_EQ(empty.GetMapUnitSize(0, 0, 12500).width, 0);
}

// ---- the list as automation values ----------------------------------------------------------------

com::Ptr<com::IUnknown> unknownOf(CMomIO* s) {
    // Asks for the object's identity pointer. COM promises the same IUnknown for one object
    // whichever interface it is asked through, so comparing these is valid where comparing CMomIO
    // pointers with array elements would not be.
    com::Ptr<com::IUnknown> u;
    s->QueryInterface(com::IUnknown::iid, u.putVoid());
    return u;
}

TEST(WrapCurrentMaps, RoundTripAndOnlyMapSourcesAccepted) {
    auto folder = com::make<CFolderMomIO>();
    auto disc = com::make<CTK2MomIO>();
    auto unit = com::make<CMomUnitCode>();
    com::Ptr<com::IDispatch> folderDispatch, unitDispatch;
    ASSERT_EQ(folder->QueryInterface(com::IDispatch::iid, folderDispatch.putVoid()), com::S_OK);
    ASSERT_EQ(unit->QueryInterface(com::IDispatch::iid, unitDispatch.putVoid()), com::S_OK);

    CMomIOWrap wrap;
    EXPECT_TRUE(wrap.GetCurrentMaps().isEmpty());
    EXPECT_TRUE(wrap.SetCurrentMaps(com::Variant(folderDispatch)));
    ASSERT_EQ(wrap.GetCount(), 1);
    EXPECT_EQ(wrap.GetSources()[0], folder.get());

    // Not a map-data source, not an object, or an empty array: unchanged.
    EXPECT_FALSE(wrap.SetCurrentMaps(com::Variant(unitDispatch)));
    EXPECT_FALSE(wrap.SetCurrentMaps(com::Variant(int32_t{3})));
    EXPECT_FALSE(wrap.SetCurrentMaps(com::Variant(com::SafeArray(com::VT_UNKNOWN, 0))));
    ASSERT_EQ(wrap.GetCount(), 1);

    // An array: null and foreign elements are skipped, lower bound honoured.
    com::SafeArray array(com::VT_UNKNOWN, 4, 5);
    // Four elements from index 5, so 5 to 8 are in range. Index 6 is never set and stays null, and
    // 7 holds the unit code; disc and folder remain, in that order. A loop starting at 0 would
    // miss the real bounds.
    array.set(5, com::Variant(unknownOf(disc.get()).get()));
    array.set(7, com::Variant(static_cast<com::IUnknown*>(unitDispatch.get())));
    array.set(8, com::Variant(unknownOf(folder.get()).get()));
    EXPECT_TRUE(wrap.SetCurrentMaps(com::Variant(std::move(array))));
    ASSERT_EQ(wrap.GetCount(), 2);
    EXPECT_EQ(wrap.GetSources()[0], static_cast<CMomIO*>(disc.get()));
    EXPECT_EQ(wrap.GetSources()[1], static_cast<CMomIO*>(folder.get()));

    const com::Variant maps = wrap.GetCurrentMaps();
    ASSERT_EQ(maps.vt, com::VT_ARRAY | com::VT_UNKNOWN);
    const com::SafeArray back = com::SafeArray::copyOf(maps.parray);
    ASSERT_EQ(back.size(), 2u);
    // The wrapper's own array starts at 0, whatever lower bound the list was set from.
    EXPECT_EQ(back.lowerBound(), 0);
    EXPECT_EQ(back.at(0).toUnknown().get(), unknownOf(disc.get()).get());
    EXPECT_EQ(back.at(1).toUnknown().get(), unknownOf(folder.get()).get());

    // The wrapper's own list handed back to it keeps the same sources.
    EXPECT_TRUE(wrap.SetCurrentMaps(maps));
    EXPECT_EQ(wrap.GetSources()[1], static_cast<CMomIO*>(folder.get()));

    // A dispatch array works the same way.
    com::SafeArray dispatches(com::VT_DISPATCH, 1);
    dispatches.set(0, com::Variant(folderDispatch));
    EXPECT_TRUE(wrap.SetCurrentMaps(com::Variant(std::move(dispatches))));
    EXPECT_EQ(wrap.GetCount(), 1);
}

// ---- the map-file control ------------------------------------------------------------------------

TEST_F(InstalledMaps, MapFileControlPrefersAnOpticalDiscWithTheScale) {
    const fs::path copy = writeMapFolder(dataRoot() / "maps" / "cdrom");
    const fs::path optical = copy;
    // Makes one folder answer as an optical drive and all others as something else. The folder is
    // captured by value, as the probe is kept outside this scope, and the former probe is restored
    // below.
    auto old = CTK2MomIO::SetDriveTypeProbe([optical](const std::string& path) {
        return fs::path(path) == optical ? 5u : 3u;
    });
    installMap(0, 1, (dataRoot() / "gone").string());  // not in use: never chosen
    installMap(1, 3, pictures.string());                // not a map-file source
    installMap(2, 1, maps.string());
    installMap(3, 1, copy.string());
    CMomIOWrap wrap;
    ASSERT_TRUE(wrap.Init());
    const std::vector<CMomIO*> s = wrap.GetSources();
    // All four slots give a source here, so list index and slot agree. Use it for the disc slots
    // only: the cast gives null for the picture folder.
    auto controlOf = [&](int i) { return dynamic_cast<CTK2MomIO*>(s[i])->GetControl(); };
    // Without this a null control would equal a null answer from the wrapper and the next check
    // would prove nothing.
    ASSERT_NE(controlOf(3), nullptr);

    // Slot 2 comes earlier and has the scale as well, so only the drive type can put slot 3 ahead.
    EXPECT_EQ(wrap.GetTKControl(12500, kTokyo.x, kTokyo.y), controlOf(3));
    // Without an optical disc the first with the scale; far from any data, the first open one.
    CTK2MomIO::SetDriveTypeProbe([](const std::string&) { return 3u; });
    CMomIOWrap fixed;
    ASSERT_TRUE(fixed.Init());
    const std::vector<CMomIO*> f = fixed.GetSources();
    EXPECT_EQ(fixed.GetTKControl(12500, kTokyo.x, kTokyo.y), dynamic_cast<CTK2MomIO*>(f[2])->GetControl());
    // At (0, 0) no disc has the scale, so the last rule applies. Index 0 is not in use and index 1
    // is no map-file source, which leaves index 2.
    EXPECT_EQ(fixed.GetTKControl(12500, 0, 0), dynamic_cast<CTK2MomIO*>(f[2])->GetControl());
    CTK2MomIO::SetDriveTypeProbe(old);

    CMomIOWrap none;
    EXPECT_EQ(none.GetTKControl(12500, kTokyo.x, kTokyo.y), nullptr);
}

TEST(WrapReferer, NullEmptiesAndTextReplaces) {
    // The text belongs to the process, not to a wrapper, so the test ends with null and leaves it
    // empty for whatever runs next.
    CMomIOWrap::SetReferer("http://example.test/map");
    EXPECT_EQ(CMomIOWrap::GetReferer(), "http://example.test/map");
    CMomIOWrap::SetReferer(nullptr);
    EXPECT_EQ(CMomIOWrap::GetReferer(), "");
}

}  // namespace
