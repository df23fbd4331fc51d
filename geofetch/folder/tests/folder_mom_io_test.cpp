#include "geofetch/folder/folder_mom_io.h"
#include "geostore/coord_unit.h"
#include "geostore/model/mom_set.h"
#include "geostore/scale_level.h"
#include "geostore/shapes/bitmap.h"
#include "geostore/unit/mom_unit_code.h"
#include "platform/com/dispatch.h"
#include "testing/data_root.h"

#include <QImage>
#include <sys/stat.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;
using torvek_testing::dataRoot;

constexpr int32_t kMinute40 = 614400;  // 40' of latitude in 1/256"
constexpr int32_t kDegree = geostore::kUnitsPerDegree;

using SetPtr = com::Ptr<CMomSet>;

// ---- the name grammar -----------------------------------------------------------------------------

struct NameCase {
    const char* name;
    bool accepted;
    int32_t longitude = 0;  // the point the name reads as
    int32_t latitude = 0;
    int level = 0;
};

const NameCase kNames[] = {
    // PP QQ, one pair, separator, scale.
    {"533945.3.bmp", true, 139 * kDegree + 5 * 115200, 53 * kMinute40 + 4 * 76800, 3},
    // No pair; any separator; whatever follows is ignored.
    {"5339_9", true, 139 * kDegree, 53 * kMinute40, 9},
    {"5339.3x", true, 139 * kDegree, 53 * kMinute40, 3},
    // Three pairs: each step divides by 8.
    {"5339451234.A.png", true, 139 * kDegree + 5 * 115200 + 2 * 14400 + 4 * 1800,
     53 * kMinute40 + 4 * 76800 + 1 * 9600 + 3 * 1200, 10},
    // Hex digits in pairs and lower-case scale letters.
    {"5339Fa.c", true, 139 * kDegree + 10 * 115200, 53 * kMinute40 + 15 * 76800, 12},
    {"5339aB.D", true, 139 * kDegree + 11 * 115200, 53 * kMinute40 + 10 * 76800, 13},
    // A digit followed by a non-digit counts as units; a non-digit first character as 0.
    {"5x39.3", true, 139 * kDegree, 5 * kMinute40, 3},
    {"x539.3", true, 139 * kDegree, 5 * kMinute40, 3},
    // A pair whose second character is no hex digit adds nothing for it.
    {"53394g.3", true, 139 * kDegree, 53 * kMinute40 + 4 * 76800, 3},
    // The trailing unit pair: whole units of the level.
    {"5339.312", true, 139 * kDegree + 2 * (7372800 >> 3), 53 * kMinute40 + 1 * (4915200 >> 3), 3},
    {"5339.0F0", true, 139 * kDegree, 53 * kMinute40 + 15 * 4915200, 0},
    // Latitude 0 is refused; a pair makes it non-zero.
    {"0000.3", false},
    {"000040.3", true, 100 * kDegree, 4 * 76800, 3},
    // Scale characters outside 0-9, A-D.
    {"533945.E", false},
    {"533945.-", false},
    // Too short for a scale character.
    {"533945", false},
    {"5339", false},
    {"", false},
    {"readme.txt", false},
};

TEST(FolderName, GrammarTable) {
    for (const NameCase& c : kNames) {
        SCOPED_TRACE(c.name);
        const auto unit = CFolderMomIO::ParseUnitFileName(c.name);
        ASSERT_EQ(unit.has_value(), c.accepted);
        if (!c.accepted) continue;
        const uint32_t mask = geostore::scaleMaskOfLevel(c.level);
        EXPECT_EQ(unit->mask, mask);
        EXPECT_EQ(*unit, CTKUnitCode(CTKPoint256(c.longitude, c.latitude), mask));
    }
}

TEST(FolderName, ExampleNamesTheUnitHoldingItsPoint) {
    // 35°40' N 139°37'30" E lies in the level-3 unit the name gives.
    const auto unit = CFolderMomIO::ParseUnitFileName("533945.3.bmp");
    ASSERT_TRUE(unit);
    const CTKPoint256 corner = unit->opGetCorner();
    const CTKPoint256 far = unit->opGetMovedCode(1, 1).opGetCorner();
    const int32_t x = 139 * kDegree + 37 * 15360 + 30 * 256, y = 35 * kDegree + 40 * 15360;
    EXPECT_LE(corner.x, x);
    EXPECT_LT(x, far.x);
    EXPECT_LE(corner.y, y);
    EXPECT_LT(y, far.y);
}

// ---- the scan -------------------------------------------------------------------------------------

void writePicture(const fs::path& file, int width = 32, int height = 24) {
    fs::create_directories(file.parent_path());
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(qRgb(10, 200, 30));
    ASSERT_TRUE(image.save(QString::fromStdString(file.string()), "PNG"));
}

void writeText(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

TEST(FolderScan, FolderWithoutUnitNamesGivesAnEmptyTable) {
    const fs::path root = dataRoot() / "plain";
    writeText(root / "readme.txt", "x");
    writeText(root / "sub" / "notes.txt", "x");
    auto io = com::make<CFolderMomIO>();
    EXPECT_FALSE(io->Init(root.c_str()));
    EXPECT_FALSE(io->NowUsing());
    EXPECT_EQ(std::string(io->GetPathName()), root.string());
    EXPECT_EQ(io->Load(CMomIO::AllData, CMomIO::DefaultRaster, 139 * kDegree, 35 * kDegree, 12500), nullptr);
    EXPECT_FALSE(io->Init((dataRoot() / "missing").c_str()));
}

TEST(FolderScan, FindsNestedFilesSkipsDotFilesAndFolderLinks) {
    const fs::path root = dataRoot() / "pictures";
    writeText(root / "533945.3.bmp", "x");
    writeText(root / "a" / "b" / "c" / "533945.7.bmp", "x");
    writeText(root / ".533945.5.bmp", "x");      // a hidden (system or temporary) file
    writeText(root / "readme.txt", "x");
    // A link to a folder outside is not followed; a link back up would loop.
    writeText(dataRoot() / "outside" / "533945.9.bmp", "x");
    fs::create_directory_symlink(dataRoot() / "outside", root / "linked");
    fs::create_directory_symlink(root, root / "a" / "up");
    // A link to a file stands for its target.
    writeText(dataRoot() / "elsewhere" / "533945.6.bmp", "x");
    fs::create_symlink(dataRoot() / "elsewhere" / "533945.6.bmp", root / "picture-link");
    // A dangling link is skipped, and so is a pipe with a unit name (reading it would block).
    fs::create_symlink(dataRoot() / "nothing" / "533945.8.bmp", root / "533945.8.bmp");
    ASSERT_EQ(mkfifo((root / "533945.9.bmp").c_str(), 0600), 0);

    auto io = com::make<CFolderMomIO>();
    ASSERT_TRUE(io->Init(root.c_str()));
    std::set<std::string> found;
    for (const auto& [path, unit] : io->GetFiles()) found.insert(fs::path(path).filename().string());
    EXPECT_EQ(found, (std::set<std::string>{"533945.3.bmp", "533945.7.bmp", "533945.6.bmp"}));
    EXPECT_TRUE(io->GetFiles().count(fs::canonical(dataRoot() / "elsewhere" / "533945.6.bmp").string()));
}

TEST(FolderScan, DepthIsBounded) {
    const fs::path root = dataRoot() / "deep";
    fs::path inside = root;
    for (int i = 0; i < CFolderMomIO::kMaxDepth - 1; ++i) inside /= "d";
    writeText(inside / "533945.3.bmp", "x");         // the deepest level searched
    writeText(inside / "d" / "533945.4.bmp", "x");   // one level too deep
    auto io = com::make<CFolderMomIO>();
    ASSERT_TRUE(io->Init(root.c_str()));
    ASSERT_EQ(io->GetFiles().size(), 1u);
    EXPECT_EQ(fs::path(io->GetFiles().begin()->first).filename(), "533945.3.bmp");
}

TEST(FolderScan, ASecondInitAddsToTheTable) {
    writeText(dataRoot() / "one" / "533945.3.bmp", "x");
    writeText(dataRoot() / "two" / "533945.4.bmp", "x");
    auto io = com::make<CFolderMomIO>();
    ASSERT_TRUE(io->Init((dataRoot() / "one").c_str()));
    ASSERT_TRUE(io->Init((dataRoot() / "two").c_str()));
    EXPECT_EQ(io->GetFiles().size(), 2u);
    EXPECT_EQ(std::string(io->GetPathName()), (dataRoot() / "two").string());
    // Nothing new: the table keeps what it had, and the source stays in use.
    EXPECT_TRUE(io->Init((dataRoot() / "none").c_str()));
    EXPECT_EQ(io->GetFiles().size(), 2u);
}

// ---- scales, loading, unit geometry ---------------------------------------------------------------

class FolderSource : public ::testing::Test {
protected:
    void SetUp() override {
        root = dataRoot() / "maps";
        writeText(root / "533945.3.bmp", "x");
        writeText(root / "level7" / "533945.7.bmp", "x");
        writePicture(root / "level9" / "533945.9.png", 32, 24);
        writeText(root / "533945.A.png", "not a picture");
        io = com::make<CFolderMomIO>();
        ASSERT_TRUE(io->Init(root.c_str()));
    }

    // The south-west corner of the 533945 point's level-9 unit, and a point inside it.
    const CTKUnitCode unit9 = *CFolderMomIO::ParseUnitFileName("533945.9");
    const CTKPoint256 corner = unit9.opGetCorner();
    const int32_t x = corner.x + 10, y = corner.y + 10;
    fs::path root;
    com::Ptr<CFolderMomIO> io;
};

TEST_F(FolderSource, ExistingScalesAreTheLevelsWithAFileAtThePoint) {
    EXPECT_EQ(io->GetExistScale(x, y), 0x200000u | 0x2000000u | 0x8000000u | 0x10000000u);
    EXPECT_EQ(io->GetExistScale(130 * kDegree, 30 * kDegree), 0u);
    // Next to the level-9 unit the coarser units still cover the point.
    const CTKPoint256 east = unit9.opGetMovedCode(1, 0).opGetCorner();
    EXPECT_EQ(io->GetExistScale(east.x, east.y + 10), 0x200000u | 0x2000000u);
}

TEST_F(FolderSource, LoadGivesOneBitmapAnchoredAtTheUnitCorner) {
    auto set = SetPtr::adopt(io->Load(CMomIO::RasterLayer, CMomIO::Raster1, x, y, 12500));
    ASSERT_TRUE(set);
    EXPECT_EQ(set->GetCount(), 1);
    EXPECT_EQ(set->m_nUpperScale, 12500);
    EXPECT_EQ(set->m_nLowerScale, 6250);
    EXPECT_EQ(set->m_eRasterType, CMomIO::Raster1);
    auto* bitmap = dynamic_cast<CMomBitmapHandler*>(set->GetAt(0));
    ASSERT_NE(bitmap, nullptr);
    ASSERT_NE(bitmap->GetImage(), nullptr);
    EXPECT_FALSE(bitmap->IsFixed());
    ASSERT_NE(set->GetRect(), nullptr);
    // The set's rectangle is a copy of the picture's, at the corner at every scale of the level.
    EXPECT_NE(set->GetRect(), bitmap->GetRectangle());
    for (int32_t scale : {12500, 9000}) {
        EXPECT_EQ(set->GetRect()->Get256Left(scale), corner.x);
        EXPECT_EQ(set->GetRect()->Get256Bottom(scale), corner.y);
    }
    // 32 x 24 pixels of 1/96 inch as lometric units at 1:12,500, in 1/256".
    const CMomSize256 size = CMomLometricSize(85, 64).GetSize256(12500);
    EXPECT_EQ(set->GetRect()->Get256Width(12500), size.width);
    EXPECT_EQ(set->GetRect()->Get256Height(12500), size.height);
    // AllData loads the raster layer too; a scale inside the level finds the same file.
    auto all = SetPtr::adopt(io->Load(CMomIO::AllData, CMomIO::DefaultRaster, x, y, 10000));
    ASSERT_TRUE(all);
    EXPECT_EQ(all->m_nUpperScale, 12500);
}

TEST_F(FolderSource, LoadRefusesOtherKindsAndMissingPictures) {
    for (auto type : {CMomIO::FigureData, CMomIO::MarkData, CMomIO::NoteData}) {
        EXPECT_EQ(io->Load(type, CMomIO::DefaultRaster, x, y, 12500), nullptr);
    }
    EXPECT_EQ(io->Load(CMomIO::AllData, CMomIO::NoRaster, x, y, 12500), nullptr);
    // A level without a file, and a file that is no picture.
    EXPECT_EQ(io->Load(CMomIO::AllData, CMomIO::DefaultRaster, x, y, GetMomScale(0x4000000)), nullptr);
    EXPECT_EQ(io->Load(CMomIO::AllData, CMomIO::DefaultRaster, x, y, GetMomScale(0x10000000)), nullptr);
}

TEST_F(FolderSource, UnitShiftMakesTheGeometryOneLevelCoarser) {
    const int32_t scale = 12500;
    const CMomLometricPoint org = io->GetMapUnitOrg(x, y, scale);
    const CMomLometricSize size = io->GetMapUnitSize(x, y, scale);
    const CMomPoint256 corner9(corner.x, corner.y);
    EXPECT_EQ(org.x, corner9.GetLometricX(scale));
    EXPECT_EQ(org.y, corner9.GetLometricY(scale));

    com::Ptr<com::IDispatch> d;
    ASSERT_EQ(io->QueryInterface(DIID_IFolderMomIO, d.putVoid()), com::S_OK);
    com::putProperty(d.get(), momio::kDispidUnit, com::Variant(int32_t{1}));
    EXPECT_EQ(com::getProperty(d.get(), momio::kDispidUnit).toInt32(), 1);

    const CTKPoint256 corner8 = CTKUnitCode(CTKPoint256(x, y), 0x4000000).opGetCorner();
    const CMomLometricPoint shifted = io->GetMapUnitOrg(x, y, scale);
    EXPECT_EQ(shifted.x, CMomPoint256(corner8.x, corner8.y).GetLometricX(scale));
    EXPECT_EQ(shifted.y, CMomPoint256(corner8.x, corner8.y).GetLometricY(scale));
    const CMomLometricSize doubled = io->GetMapUnitSize(x, y, scale);
    EXPECT_NEAR(doubled.width, 2 * size.width, 1);
    EXPECT_NEAR(doubled.height, 2 * size.height, 1);
    // Loading still matches the file of the display level.
    auto set = SetPtr::adopt(io->Load(CMomIO::RasterLayer, CMomIO::DefaultRaster, x, y, scale));
    EXPECT_TRUE(set);
}

TEST_F(FolderSource, PlainAnswers) {
    EXPECT_STREQ(io->GetCopyright(0, 0, 0), "Copyright (C) lumvix Co., Ltd. All rights reserved");
    EXPECT_EQ(io->GetTitle(), nullptr);
    EXPECT_EQ(io->GetDriveType(), 0u);
    EXPECT_FALSE(io->CanCreateChild());
    EXPECT_FALSE(io->HasAddressData());
    EXPECT_FALSE(io->HasNetwork());
    EXPECT_EQ(io->GetExistRaster(), 1);
    EXPECT_EQ(io->SetCodepage(1252), 932u);
    EXPECT_EQ(io->GetCodepage(), 932u);
    EXPECT_EQ(io->SetMonocrome(true), 0);
    EXPECT_EQ(io->GetPrefCode(x, y), 0);
    EXPECT_EQ(io->GetLandName(x, y), "");
    const CMomRectangle area = io->GetArea();
    EXPECT_EQ(area.GetAnchor(), nullptr);
    EXPECT_EQ(area.GetSize(), nullptr);
}

// ---- IMomIO and the dispatch interface ------------------------------------------------------------

TEST_F(FolderSource, MomIOAnswers) {
    com::Ptr<IMomIO> m;
    ASSERT_EQ(io->QueryInterface(IID_IMomIO, m.putVoid()), com::S_OK);
    int32_t type = 0;
    EXPECT_EQ(m->GetDataType(&type), com::S_OK);
    EXPECT_EQ(type, 3);
    com::BSTR text = nullptr;
    ASSERT_EQ(m->GetTitle(&text), com::S_OK);
    EXPECT_EQ(com::Bstr::adopt(text).str(), "Folder map");
    ASSERT_EQ(m->GetCopyright(&text), com::S_OK);
    EXPECT_EQ(com::Bstr::adopt(text).str(), "Copyright (C) lumvix Co., Ltd. All rights reserved.");
    ASSERT_EQ(m->GetPathName(&text), com::S_OK);
    EXPECT_EQ(com::Bstr::adopt(text).str(), root.string());
    com::VARIANT_BOOL flag = 1;
    EXPECT_EQ(m->NowUsing(&flag), com::S_OK);
    EXPECT_EQ(flag, com::VARIANT_TRUE);
    EXPECT_EQ(m->CanCreateChild(&flag), com::S_OK);
    EXPECT_EQ(flag, com::VARIANT_FALSE);
    uint32_t drive = 9;
    EXPECT_EQ(m->GetDriveType(&drive), com::S_OK);
    EXPECT_EQ(drive, 0u);

    int32_t l, t, r, b, space;
    uint32_t mask;
    EXPECT_EQ(m->GetArea(&l, &t, &r, &b), com::E_NOTIMPL);
    EXPECT_EQ(m->GetUnitMask(&mask), com::E_NOTIMPL);
    EXPECT_EQ(m->GetDiskSpace(com::Variant(), 0, com::VARIANT_FALSE, &space), com::E_NOTIMPL);
    EXPECT_EQ(m->CreateChild(com::Variant(), nullptr, 0, 0), com::E_NOTIMPL);
    // Null out-pointers.
    EXPECT_EQ(m->GetDataType(nullptr), com::E_FAIL);
    EXPECT_EQ(m->GetTitle(nullptr), com::E_FAIL);
    EXPECT_EQ(m->NowUsing(nullptr), com::E_FAIL);
    EXPECT_EQ(m->GetArea(nullptr, &t, &r, &b), com::E_FAIL);
}

TEST_F(FolderSource, IsDataAvailableAsksTheUnitCorner) {
    com::Ptr<IMomIO> m;
    ASSERT_EQ(io->QueryInterface(IID_IMomIO, m.putVoid()), com::S_OK);
    struct Case {
        CTKUnitCode unit;
        com::VARIANT_BOOL expected;
    };
    const Case cases[] = {
        {unit9, com::VARIANT_TRUE},
        {unit9.opGetMovedCode(1, 0), com::VARIANT_FALSE},                    // no level-9 file there
        {unit9.opGetNewScale(0x2000000), com::VARIANT_TRUE},                  // level 7
        {unit9.opGetNewScale(0x1000000), com::VARIANT_FALSE},                 // level 6: no file
        {unit9.opGetNewScale(0x20000000), com::VARIANT_FALSE},                // finer than any file
    };
    for (const Case& c : cases) {
        auto code = com::make<CMomUnitCode>(c.unit);
        com::Ptr<com::IUnknown> unknown;
        ASSERT_EQ(code->QueryInterface(com::IUnknown::iid, unknown.putVoid()), com::S_OK);
        com::VARIANT_BOOL flag = 7;
        EXPECT_EQ(m->IsDataAvailable(unknown.get(), &flag), com::S_OK);
        EXPECT_EQ(flag, c.expected);
    }
    com::VARIANT_BOOL flag = 0;
    EXPECT_EQ(m->IsDataAvailable(nullptr, &flag), com::E_FAIL);
    com::Ptr<com::IUnknown> self;
    ASSERT_EQ(io->QueryInterface(com::IUnknown::iid, self.putVoid()), com::S_OK);
    EXPECT_EQ(m->IsDataAvailable(self.get(), nullptr), com::E_FAIL);
    EXPECT_EQ(m->IsDataAvailable(self.get(), &flag), com::E_INVALIDARG);  // not a unit
}

TEST(FolderDispatch, InitThroughTheDispatchInterface) {
    writeText(dataRoot() / "disp" / "533945.3.bmp", "x");
    auto io = com::make<CFolderMomIO>();
    com::Ptr<com::IDispatch> d;
    ASSERT_EQ(io->QueryInterface(DIID_IFolderMomIO, d.putVoid()), com::S_OK);
    EXPECT_EQ(com::getProperty(d.get(), momio::kDispidUnit).toInt32(), 0);
    EXPECT_FALSE(com::call(d.get(), momio::kDispidFolderInit, com::Variant((dataRoot() / "no").string())).toBool());
    EXPECT_TRUE(com::call(d.get(), momio::kDispidFolderInit, com::Variant((dataRoot() / "disp").string())).toBool());
    EXPECT_TRUE(io->NowUsing());
    com::GUID clsid{};
    EXPECT_EQ(io->GetClassID(&clsid), com::S_OK);
    EXPECT_EQ(clsid, CLSID_FolderMomIO);
}

}  // namespace
