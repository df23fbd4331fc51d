#include "installers/chartsetupce/tile_renderer.h"

#include "chartview/chartview_ids.h"
#include "geostore/coord_unit.h"
#include "geostore/unit_code.h"
#include "installers/chartsetupce/map_package.h"
#include "installers/chartsetupce/package_document.h"
#include "installers/chartsetupce/save_command.h"
#include "platform/com/class_registry.h"
#include "platform/com/control/ole_control.h"
#include "platform/com/dispatch.h"
#include "platform/framework/byte_stream.h"
#include "platform/ui/message_box.h"
#include "testing/data_root.h"
#include "testing/event_pump.h"
#include "testing/installed_maps.h"
#include "testing/mapfolder/map_folder_builder.h"
#include "testing/mapfolder/road_network.h"
#include "testing/small_disk.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QWidget>

#include <fstream>
#include <functional>
#include <iterator>

namespace {

using namespace chartsetupce;
namespace L = chartview::lumvix;

constexpr int kLevel = 9;  // 1:12,500, the level the built roads are drawn at

struct Progress : TileProgress {
    int steps = 0;
    int cancelAt = -1;
    int escapeAt = -1;
    int questions = 0;
    void Step() override { ++steps; }
    bool CancelRequested() override { return steps == cancelAt; }
    bool ConfirmCancel() override {
        ++questions;
        return true;
    }
    bool EscapeHeld() override { return steps == escapeAt; }
};

class TileRendererTest : public ::testing::Test {
protected:
    void SetUp() override {
        constexpr int32_t kDegree = geostore::kUnitsPerDegree;
        origin_ = CTKUnitCode(CTKPoint256(139 * kDegree + 700000, 35 * kDegree + 600000), 0x02000000).opGetCorner();
        torvek_testing::MapFolderBuilder builder;
        torvek_testing::writeRoadNetwork(builder, torvek_testing::crossRoads(origin_, 0x08000000));
        const auto folder = torvek_testing::dataRoot() / "cross";
        builder.write(folder);
        torvek_testing::installMap(0, 1, folder.string());
        com::CLSID clsid;
        ASSERT_FALSE(com::FAILED(com::CLSIDFromProgID(chartview::kLumvixProgId, &clsid)));
        com::IDispatch* made = nullptr;
        ASSERT_FALSE(com::FAILED(com::CoCreateInstance(clsid, nullptr, com::CLSCTX_INPROC_SERVER, com::iidOf<com::IDispatch>(),
                                                      reinterpret_cast<void**>(&made))));
        control_ = com::Ptr<com::IDispatch>::adopt(made);
    }

    // The control's own drawing at the tile's centre and scale, mapped to the picture's palette.
    void expected(const CMapImage& like, int32_t west, int32_t south, int32_t tw, int32_t th, CMapImage& out) {
        com::call(control_.get(), L::SetCenter, west + tw / 2, south + th / 2);
        com::call(control_.get(), L::SetScale, PackageScaleMask(kLevel));
        QImage drawn(like.Width(), like.Height(), QImage::Format_RGB32);
        drawn.fill(Qt::white);
        {
            QPainter painter(&drawn);
            com::Ptr<control::IViewObject> view = control_.query<control::IViewObject>();
            EXPECT_EQ(view->Draw(control::DVASPECT_CONTENT, -1, &painter, drawn.rect(), [] { return true; }), com::S_OK);
        }
        out.Create(like.Width(), like.Height(), like.BitsPerPixel(), kFormatDib);
        out.SetColorTable(like.ColorCount(), like.ColorTable());
        MapToPalette(drawn, out);
    }

    CTKPoint256 origin_;
    com::Ptr<com::IDispatch> control_;
};

// Packed rows against bytes written by hand from the bitmap format: the leftmost pixel in the
// highest bits of its byte, rows padded to four bytes, colours by the new picture's default table
// (1 bit: black, white; 4 bits: the sixteen standard colours, red 9, blue 12).
TEST(MapToPalette, PacksRowsAsTheBitmapFormatLaysThemOut) {
    const QRgb k = qRgb(0, 0, 0), w = qRgb(255, 255, 255), r = qRgb(255, 0, 0), b = qRgb(0, 0, 255);
    struct Case {
        int bits;
        std::vector<std::vector<QRgb>> rows;
        std::vector<std::vector<uint8_t>> bytes;  // each row's stride bytes
    } cases[] = {
        {1,
         {{k, w, w, k, k, k, w, w, w, k}, {w, w, w, w, w, w, w, w, k, w}},
         {{0x63, 0x80, 0, 0}, {0xFF, 0x40, 0, 0}}},
        {4, {{r, b, w, k, k}, {k, w, b, r, w}}, {{0x9C, 0xF0, 0x00, 0}, {0x0F, 0xC9, 0xF0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        const int width = static_cast<int>(c.rows[0].size());
        QImage drawn(width, 2, QImage::Format_RGB32);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < width; ++x) drawn.setPixel(x, y, c.rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)]);
        CMapImage picture;
        ASSERT_TRUE(picture.Create(width, 2, c.bits, kFormatDib));
        ASSERT_EQ(picture.Stride(), 4);
        std::fill(picture.Bits(), picture.Bits() + 2 * picture.Stride(), uint8_t{0});
        MapToPalette(drawn, picture);
        for (int y = 0; y < 2; ++y)
            EXPECT_EQ(std::vector<uint8_t>(picture.Bits() + y * 4, picture.Bits() + y * 4 + 4), c.bytes[static_cast<std::size_t>(y)])
                << "row " << y;
    }
}

TEST_F(TileRendererTest, TilesEqualTheControlsDrawingMappedToThePalette) {
    for (int bits : {8, 1}) {
        CMapImage picture;
        ASSERT_TRUE(picture.Create(80, 60, bits, bits == 8 ? kFormatGif : kFormatDib));
        com::putProperty(control_.get(), L::bDispMono, bits == 1);
        CMapPackage package;
        package.SetPictureSize(80, 60);
        int32_t tw = 0, th = 0;
        package.GetTileSpan(kLevel, tw, th);
        int drawnTiles = 0;
        for (int i = 0; i < 2; ++i) {
            const int32_t west = origin_.x + 4000 - tw / 2 + i * tw, south = origin_.y + 4000 - th / 2;
            ASSERT_EQ(RenderTileThroughMapControl(picture, kLevel, west, south, tw, th, 80, 60, control_.get(), nullptr), kPackageOk);
            CMapImage want;
            expected(picture, west, south, tw, th, want);
            int differ = 0, dark = 0;
            for (int y = 0; y < 60; ++y)
                for (int x = 0; x < (80 * bits + 7) / 8; ++x) {
                    differ += picture.Bits()[y * picture.Stride() + x] != want.Bits()[y * want.Stride() + x];
                    dark += picture.Bits()[y * picture.Stride() + x] != (bits == 8 ? 15 : 0xFF);  // white: 15 / all ones
                }
            EXPECT_EQ(differ, 0) << bits << " tile " << i;
            drawnTiles += dark > 0;
        }
        EXPECT_GT(drawnTiles, 0) << "no road drawn at all";
    }
}

TEST_F(TileRendererTest, NoDataSkipsCancelAndEscapeStop) {
    CMapImage picture;
    ASSERT_TRUE(picture.Create(40, 30, 8, kFormatGif));
    // Far from the built map: no data at the level.
    EXPECT_EQ(RenderTileThroughMapControl(picture, kLevel, 100 * geostore::kUnitsPerDegree, 0, 1800, 1200, 40, 30, control_.get(), nullptr),
              kPackageTileSkipped);
    EXPECT_EQ(RenderTileThroughMapControl(picture, kLevel, origin_.x, origin_.y, 1800, 1200, 40, 30, nullptr, nullptr),
              kPackageBadArguments);
    Progress cancel;
    cancel.cancelAt = 1;
    EXPECT_EQ(RenderTileThroughMapControl(picture, kLevel, origin_.x, origin_.y, 1800, 1200, 40, 30, control_.get(), &cancel),
              kPackageCancelled);
    EXPECT_EQ(cancel.questions, 1);
    Progress escape;
    escape.escapeAt = 1;
    EXPECT_EQ(RenderTileThroughMapControl(picture, kLevel, origin_.x, origin_.y, 1800, 1200, 40, 30, control_.get(), &escape),
              kPackageCancelled);
}

struct SaveDialog : SaveProgress {
    std::string caption, text;
    int upper = -1, steps = 0, cancelAt = -1, closed = 0;
    void Open(const std::string& c, int, int hi, int, const std::string& t) override { caption = c, upper = hi, text = t; }
    void Close() override { ++closed; }
    void Step() override { ++steps; }
    bool CancelRequested() override { return steps == cancelAt; }
    bool ConfirmCancel() override { return true; }
    bool EscapeHeld() override { return false; }
};

class PackageDocumentTest : public TileRendererTest {
protected:
    PackageDocument document(int colorMode) {
        PackageDocument d;
        const int32_t tw = 3600 << 2, th = 2400 << 2;  // a level 9 tile of 320 x 240 pixels
        d.range = {origin_.x + 4000 - tw, origin_.y + 4000 - th / 2, origin_.x + 4000 + tw, origin_.y + 4000 + th / 2};
        d.hasRange = true;
        d.levelMask = 1u << kLevel;
        d.colorMode = colorMode;
        d.title = u"交差点";
        d.display.flags = PackageSettings::kDispChar | PackageSettings::kDispMark | PackageSettings::kFontItalic;
        d.display.dispKunsen = 1;
        d.display.ditherPattern = 2;
        d.display.charFlags.fill(0xFFFF);
        d.display.markFlags.fill(0x00FF);
        d.display.vectorFlags.fill(0xFFFF);
        d.display.printQuality = 1;
        std::copy_n(u"IPAGothic", 9, d.display.faceName.begin());
        d.display.fontSize = 90000;
        d.display.fontWeight = 400;
        d.display.fontCharSet = 128;
        for (uint32_t i = 0; i < 256; ++i) d.palette[i] = 0x02000000u | (255 - i) * 0x010101u;
        d.centerLongitude = origin_.x + 4000;
        d.centerLatitude = origin_.y + 4000;
        return d;
    }
    PackageDefaults defaults() {
        PackageDefaults app;
        std::copy_n(u"Default", 7, app.display.faceName.begin());
        app.display.fontSize = 100000;
        app.display.flags = PackageSettings::kDispSpot;
        for (uint32_t i = 0; i < 256; ++i) app.palette[i] = 0x02000000u | i * 0x010000u;
        return app;
    }
};

TEST_F(PackageDocumentTest, SavedDocumentsLoadBackEqual) {
    for (int mode : {8, 1}) {
        PackageDocument saved = document(mode);
        const auto path = torvek_testing::dataRoot() / "area.mmp";
        SaveDialog dialog;
        DocumentMessage message;
        ASSERT_EQ(SaveDocumentPackage(saved, defaults(), path, &dialog, message), 0) << message.text;
        EXPECT_EQ(dialog.caption, "ファイルに保存");
        EXPECT_EQ(dialog.text, "area.mmp に保存中...");
        EXPECT_EQ(dialog.upper, 2);
        EXPECT_EQ(dialog.steps, 2);
        EXPECT_EQ(dialog.closed, 1);

        PackageDocument loaded;
        ASSERT_EQ(LoadDocumentPackage(loaded, defaults(), path, message), 0) << message.text;
        EXPECT_EQ(loaded.range, saved.range);
        EXPECT_EQ(loaded.levelMask, saved.levelMask);
        EXPECT_EQ(loaded.colorMode, mode);
        EXPECT_EQ(loaded.title, saved.title);
        PackageSettings expected = saved.display;
        expected.flags &= ~PackageSettings::kAbsent;
        EXPECT_EQ(loaded.display, expected);
        EXPECT_EQ(loaded.palette, mode == 8 ? saved.palette : defaults().palette);
        EXPECT_EQ(loaded.viewLevel, kLevel);
        EXPECT_EQ(loaded.realScale, 12500);
        EXPECT_EQ(loaded.centerLongitude, origin_.x + 4000);

        CMapPackage package;
        ASSERT_EQ(package.Open(path), kPackageOk);
        EXPECT_EQ(package.Header().bitsPerPixel, mode);
        // The western tile's middle lies outside the built map: it is left out and not counted.
        EXPECT_EQ(package.Level(kLevel)->tiles.size(), 1u);
        EXPECT_EQ(package.Header().tileCount, 1);
        CMapImage tile;
        ASSERT_EQ(package.ReadTile(kLevel, origin_.x + 4000, origin_.y + 4000, tile), kPackageOk);
        EXPECT_EQ(tile.Width(), 320);
    }
}

TEST_F(PackageDocumentTest, SaveMessages) {
    struct Case {
        const char* what;
        std::function<void(PackageDocument&)> change;
        const char* message;
    } cases[] = {
        {"no range", [](PackageDocument& d) { d.hasRange = false; }, kSaveNoRange},
        {"no levels", [](PackageDocument& d) { d.levelMask = 0; }, kSaveNoLevels},
        {"no level with data", [](PackageDocument& d) { d.levelMask = 1; d.centerLongitude = 100 * geostore::kUnitsPerDegree; }, kSaveNoLevelWithData},
    };
    for (const auto& c : cases) {
        PackageDocument d = document(8);
        c.change(d);
        DocumentMessage message;
        EXPECT_NE(SaveDocumentPackage(d, defaults(), torvek_testing::dataRoot() / "x.mmp", nullptr, message), 0) << c.what;
        EXPECT_EQ(message.text, c.message) << c.what;
        EXPECT_EQ(message.icon, DocumentMessage::Icon::Stop);
        EXPECT_FALSE(std::filesystem::exists(torvek_testing::dataRoot() / "x.mmp")) << c.what;
    }
}

TEST_F(PackageDocumentTest, ACancelledSaveLeavesTheOlderPackage) {
    const auto path = torvek_testing::dataRoot() / "area.mmp";
    PackageDocument d = document(8);
    DocumentMessage message;
    ASSERT_EQ(SaveDocumentPackage(d, defaults(), path, nullptr, message), 0);
    auto bytes = [&] {
        std::ifstream in(path, std::ios::binary);
        return std::vector<char>(std::istreambuf_iterator<char>(in), {});
    };
    const auto before = bytes();
    d.title = u"changed";
    SaveDialog dialog;
    dialog.cancelAt = 2;
    EXPECT_EQ(SaveDocumentPackage(d, defaults(), path, &dialog, message), kPackageCancelled);
    EXPECT_EQ(message.text, kSaveCancelled);
    EXPECT_EQ(message.icon, DocumentMessage::Icon::Information);
    EXPECT_EQ(bytes(), before);
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(torvek_testing::dataRoot())) files += entry.path().extension() != ".mmp" ? 0 : 1;
    EXPECT_EQ(files, 1u);
}

// The program's save: the package written on a worker thread, the control made and drawn there,
// the main window disabled meanwhile, the message shown on the GUI thread afterwards.
TEST_F(PackageDocumentTest, SaveOnAWorkerBehindTheProgressDialog) {
    std::vector<std::string> messages;
    ui::setMessageBoxHook([&](const ui::MessageBoxRequest& r) {
        messages.push_back(r.text);
        return ui::IDOK;
    });
    QWidget main;
    main.show();
    PackageDocument d = document(8);
    const auto path = torvek_testing::dataRoot() / "worker.mmp";
    std::vector<int> results;
    StartSaveDocument(&main, d, defaults(), path, [&](int result) { results.push_back(result); });
    EXPECT_FALSE(main.isEnabled());
    ASSERT_TRUE(torvek_testing::pumpUntil([&] { return !results.empty(); }));
    EXPECT_EQ(results[0], 0);
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(main.isEnabled());
    CMapPackage package;
    ASSERT_EQ(package.Open(path), kPackageOk);
    EXPECT_EQ(package.Header().tileCount, 1);

    d.hasRange = false;
    StartSaveDocument(&main, d, defaults(), path, [&](int result) { results.push_back(result); });
    ASSERT_TRUE(torvek_testing::pumpUntil([&] { return results.size() == 2; }));
    EXPECT_NE(results[1], 0);
    EXPECT_EQ(messages, (std::vector<std::string>{kSaveNoRange}));
    ui::setMessageBoxHook({});
}

TEST_F(PackageDocumentTest, LoadWithoutSettingsTakesTheDefaultsAndTheFileTitle) {
    CMapPackage package;
    package.Header().range = {origin_.x, origin_.y, origin_.x + 3600, origin_.y + 2400};
    const auto path = torvek_testing::dataRoot() / "plain.mmp";
    {
        framework::FileStream out(path, framework::FileStream::Mode::Write);
        ASSERT_EQ(package.Write(out, 1u << 11, [](CMapImage&, int, int32_t, int32_t, int32_t, int32_t, int, int, void*, void*) { return 0; },
                                nullptr, nullptr),
                  kPackageOk);
    }
    PackageDocument d;
    DocumentMessage message;
    ASSERT_EQ(LoadDocumentPackage(d, defaults(), path, message), 0) << message.text;
    EXPECT_EQ(d.title, u"plain");
    EXPECT_EQ(d.display, defaults().display);
    EXPECT_EQ(d.palette, defaults().palette);
    EXPECT_EQ(d.colorMode, 1);
    EXPECT_EQ(LoadDocumentPackage(d, defaults(), torvek_testing::dataRoot() / "none.mmp", message), kPackageBadArguments);
    EXPECT_EQ(message.text, std::string(kLoadFailed) + "\n" + (torvek_testing::dataRoot() / "none.mmp").string() +
                                "\nファイルかフォルダがありません。");
}

// A save that fails on its file and an open of a file that is no whole package: the message keeps
// its sentence and adds the file and why, the system's reason where it gave one; a failed save
// leaves the file that was there as it was.
TEST_F(PackageDocumentTest, FailedSavesAndOpensNameTheFileAndTheReason) {
    namespace fs = std::filesystem;
    DocumentMessage message;
    const fs::path good = torvek_testing::dataRoot() / "whole.mmp";
    {
        PackageDocument d = document(8);
        ASSERT_EQ(SaveDocumentPackage(d, defaults(), good, nullptr, message), 0) << message.text;
    }
    std::string bytes;
    {
        std::ifstream in(good, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // Cut inside its tile, as a copy broken off part-way leaves it.
    ASSERT_GT(bytes.size(), 1000u);
    const fs::path cut = torvek_testing::dataRoot() / "cut.mmp";
    std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() * 3 / 4);
    const fs::path other = torvek_testing::dataRoot() / "notes.mmp";
    std::ofstream(other, std::ios::binary) << "These are notes on the trip, not a map package at all.\n";
    struct Open {
        fs::path file;
        const char* reason;
    };
    for (const Open& c : {Open{cut, "ファイルが壊れているか途中で切れています。"},
                          Open{other, "地図パッケージのファイルではありません。"},
                          Open{torvek_testing::dataRoot() / "gone.mmp", "ファイルかフォルダがありません。"}}) {
        SCOPED_TRACE(c.file.string());
        PackageDocument d;
        EXPECT_NE(LoadDocumentPackage(d, defaults(), c.file, message), 0);
        EXPECT_EQ(message.text, std::string(kLoadFailed) + "\n" + c.file.string() + "\n" + c.reason);
        EXPECT_EQ(message.icon, DocumentMessage::Icon::Stop);
    }

    torvek_testing::SmallDisk full("full-disk", {.size = "256k"});
    torvek_testing::SmallDisk readOnly("read-only-disk", {.size = "64k", .readOnly = true});
    if (!full.mounted() || !readOnly.mounted()) GTEST_SKIP() << "small disks need root";
    const fs::path kept = full.dir() / "kept.mmp";
    fs::copy_file(good, kept);
    ASSERT_TRUE(full.fill());
    struct Save {
        fs::path file;
        const char* reason;
    };
    for (const Save& c :
         {Save{kept, "ディスクに空きがありません。"}, Save{full.dir() / "new.mmp", "ディスクに空きがありません。"},
          Save{readOnly.dir() / "new.mmp", "読み込み専用の場所です。"}}) {
        SCOPED_TRACE(c.file.string());
        PackageDocument d = document(8);
        EXPECT_NE(SaveDocumentPackage(d, defaults(), c.file, nullptr, message), 0);
        EXPECT_EQ(message.text, std::string(kSaveFailed) + "\n" + c.file.string() + "\n" + c.reason);
        EXPECT_EQ(message.icon, DocumentMessage::Icon::Stop);
    }
    std::ifstream in(kept, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), bytes) << "the saved file as it was";
    EXPECT_FALSE(fs::exists(full.dir() / "new.mmp"));
}

}  // namespace
