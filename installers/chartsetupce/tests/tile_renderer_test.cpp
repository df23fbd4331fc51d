#include "installers/chartsetupce/tile_renderer.h"

#include "chartview/chartview_ids.h"
#include "geostore/coord_unit.h"
#include "geostore/unit_code.h"
#include "installers/chartsetupce/map_package.h"
#include "platform/com/class_registry.h"
#include "platform/com/control/ole_control.h"
#include "platform/com/dispatch.h"
#include "testing/data_root.h"
#include "testing/installed_maps.h"
#include "testing/mapfolder/map_folder_builder.h"
#include "testing/mapfolder/road_network.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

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

}  // namespace
