// The program's map view over the recording control, with the registered map library and route
// list: what its creation sets up, and its own display settings.
#include "torvek/app/torvek_map_view.h"

#include "map_view_fixture.h"
#include "platform/com/gui/ole_font.h"
#include "platform/docview/print.h"
#include "platform/profile/app_profile.h"
#include "platform/ui/runners.h"
#include "torvek/app/map_control_library.h"
#include "torvek/app/route_bar.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QFileInfo>
#include <QPrinter>
#include <QTemporaryDir>

#include <algorithm>
#include <string>
#include <vector>

namespace torvek {
namespace {

using namespace map_testing;
using V = std::vector<std::string>;

constexpr const char* kSection = "View.Map";

class TorvekMapViewTest : public MapViewTest {
protected:
    void TearDown() override {
        mapView.reset();
        MapViewTest::TearDown();
        UnloadMapControlLibrary();
    }
    void createMapView() {
        serveMap();
        parent = std::make_unique<QWidget>();
        mapView = std::make_unique<CTorvekMapView>();
        docview::CreateContext context;
        context.document = &document;
        ASSERT_TRUE(mapView->Create(parent.get(), docview::kFirstPaneId, context));
        ASSERT_TRUE(messages.empty()) << messages.front();
    }
    com::Ptr<com::IDispatch> libraryFont() {
        com::Ptr<com::IUnknown> font = MapControlGetDefaultTextFont();
        return font ? font.query<com::IDispatch>() : com::Ptr<com::IDispatch>();
    }
    CTorvekMapDoc document;
    std::unique_ptr<CTorvekMapView> mapView;
};

TEST_F(TorvekMapViewTest, CreationSetsUpTheControlThenLoadsTheSettings) {
    createMapView();
    ASSERT_TRUE(mapView->GetRouteBar());
    ASSERT_TRUE(mapView->GetRouteBar()->GetRouteList());
    EXPECT_FALSE(mapView->GetRouteBar()->isVisible());
    EXPECT_NE(MapControlLibrary().module, nullptr);
    const V setUp = {"map.RouteControl=object", "map.EditMode=1",        "map.bDrawInterrupt=true",
                     "map.OLEDragMode=1",       "map.OLEDropMode=2",     "map.bAutoRedirectScale=true",
                     "map.bContainerMenu=true", "map.ScrollBars=false",  "map.szLatitude='32880512'"};
    ASSERT_GE(log.size(), setUp.size());
    EXPECT_EQ(V(log.begin(), log.begin() + static_cast<long>(setUp.size())), setUp);
    EXPECT_EQ(map->store[L::RouteControl].pdispVal, mapView->GetRouteBar()->GetRouteList().get());
    // The view's own settings follow the base's, which end with the character edge.
    const auto base = std::find(log.begin(), log.end(), "map.bHasCharEdge=false");
    ASSERT_NE(base, log.end());
    EXPECT_EQ(V(base + 1, log.end()),
              (V{"map.TextColor=255", "map.ForeColor=65535", "map.BackColor=16777216", "map.LineColor=16777215",
                 "map.FillStyle=14", "map.DrawStyle=0", "map.LineWidth=2", "map.TextAlign=32"}));
}

TEST_F(TorvekMapViewTest, EmptyProfileGivesTheDefaultsAndTheFirstSaveWritesEveryKey) {
    createMapView();
    EXPECT_EQ(mapView->GetLabelFontIndex(), 2);
    const int points[] = {18, 16, 12, 11, 9};
    for (int i = 0; i < CTorvekMapView::kLabelFontCount; ++i) {
        ASSERT_TRUE(mapView->LabelFont(i)) << i;
        const com::FontDescription d = com::fontDescriptionOf(mapView->LabelFont(i));
        EXPECT_EQ(d.size.int64, points[i] * 10000) << i;
        EXPECT_EQ(d.name, "ＭＳ Ｐゴシック");
        EXPECT_EQ(d.charset, 128);
        EXPECT_EQ(d.weight, 400);
    }
    const com::Ptr<com::IDispatch> font = libraryFont();
    ASSERT_TRUE(font);
    EXPECT_EQ(com::fontDescriptionOf(font.get()).size.int64, 120000);
    EXPECT_EQ(com::fontDescriptionOf(font.get()).name, "ＭＳ Ｐゴシック");
    const MapPageSettings& page = mapView->Printer().settings();
    EXPECT_EQ(page.paperSize, 9);
    EXPECT_EQ(page.topMargin, 150);
    EXPECT_EQ(page.leftMargin, 100);
    EXPECT_EQ(page.headerRight, "%d %t");

    mapView->Printer().settings().bottomMargin = 230;
    mapView->Printer().settings().headerLeft = "%l";
    mapView->SaveSettings();
    struct Number {
        const char* key;
        int32_t expected;
    };
    const Number numbers[] = {
        {"Spot.TextColor", 255},   {"Spot.ForeColor", 65535},     {"Spot.LineColor", 0xFFFFFF},
        {"Spot.FillStyle", 14},    {"Spot.DrawStyle", 0},         {"Spot.LineWidth", 2},
        {"Spot.TextAlign", 32},    {"Spot.LabelSize", 2},         {"TextFont.Size", 120000},
        {"TextFont.Bold", 0},      {"TextFont.Italic", 0},        {"TextFont.Underline", 0},
        {"Print.PaperSize", 9},    {"Print.Orientation", 1},      {"Print.PrintQualityIndex", 1},
        {"Print.MarginLeft", 100}, {"Print.MarginRight", 100},    {"Print.MarginTop", 150},
        {"Print.MarginBottom", 230}, {"nRealScale", 3125},
    };
    for (const Number& n : numbers) {
        EXPECT_EQ(profile::GetProfileInt(kSection, n.key, 12345), n.expected) << n.key;
        EXPECT_EQ(profile::GetProfileInt(kSection, n.key, 54321), n.expected) << n.key;
    }
    const std::pair<const char*, const char*> texts[] = {
        {"TextFont.Name", "ＭＳ Ｐゴシック"}, {"Print.HeaderLeft", "%l"},   {"Print.HeaderCenter", ""},
        {"Print.HeaderRight", "%d %t"},      {"Print.FooterLeft", "%s"},  {"Print.FooterCenter", "%l"},
        {"Print.FooterRight", "%c"}};
    for (const auto& [key, expected] : texts)
        EXPECT_EQ(profile::GetProfileString(kSection, key, "missing"), expected) << key;
}

TEST_F(TorvekMapViewTest, TheTextFontKeysNeedTheLibrarysFont) {
    createMapView();
    ASSERT_TRUE(profile::WriteProfileString(kSection, "TextFont.Name", "Maru"));
    ASSERT_TRUE(profile::WriteProfileInt(kSection, "TextFont.Size", 150000));
    mapView->LoadSettings();
    EXPECT_EQ(com::fontDescriptionOf(libraryFont().get()).name, "Maru");
    EXPECT_EQ(com::fontDescriptionOf(libraryFont().get()).size.int64, 150000);

    UnloadMapControlLibrary();
    ASSERT_TRUE(profile::deleteProfileSection(kSection));
    mapView->LoadSettings();
    mapView->SaveSettings();
    EXPECT_EQ(profile::GetProfileString(kSection, "TextFont.Name", "missing"), "missing");
    EXPECT_EQ(profile::GetProfileInt(kSection, "TextFont.Size", -7), -7);
    EXPECT_EQ(profile::GetProfileInt(kSection, "Spot.LabelSize", -7), 2);  // the rest is written
}

TEST_F(TorvekMapViewTest, StatusTextFollowsDrawingAndSelection) {
    createMapView();
    map->land = "東京都 千代田区";
    namespace E = chartview::lumvix_events;
    map->fire(E::DrawBegin);
    EXPECT_TRUE(mapView->IsDrawing());
    EXPECT_EQ(mapView->StatusText(), "地図を描画しています。");
    map->fire(E::DrawComplete);
    EXPECT_FALSE(mapView->IsDrawing());
    EXPECT_EQ(mapView->StatusText(), "E139.46.13.0 N35.40.39.5  1/25000  :  東京都 千代田区");
    map->spots = 5;
    map->selected = {com::Ptr<com::IDispatch>(spot("A").get()), com::Ptr<com::IDispatch>(spot("B").get())};
    EXPECT_EQ(mapView->StatusText(), "5個中、2個を選択しています。");
}

TEST_F(TorvekMapViewTest, TheTitleFollowsThePlaceOnlyWhileTheViewIsShown) {
    createMapView();
    map->land = "横浜市";
    namespace E = chartview::lumvix_events;
    map->fire(E::CenterPosition, com::Variant("E1"), com::Variant("N2"));
    EXPECT_EQ(document.GetTitle(), "");  // hidden: nothing follows
    parent->show();
    map->fire(E::CenterPosition, com::Variant("E1"), com::Variant("N2"));
    EXPECT_EQ(document.GetTitle(), "横浜市");
    map->land = "川崎市";
    map->fire(E::ScaleChanged, int32_t{0x4000000});
    EXPECT_EQ(document.GetTitle(), "川崎市");
}

TEST_F(TorvekMapViewTest, PrintCommandRunsTheMapPrintersJobAndRestoresTheControl) {
    createMapView();
    QTemporaryDir dir;
    const QString path = dir.filePath("map.pdf");
    docview::setDefaultPrinterHook([&] {
        auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(path);
        return printer;
    });
    ui::setDialogHook([](QDialog&) { return int(QDialog::Accepted); });
    mapView->Printer().settings().printQuality = 2;
    map->store[L::PrintQuality] = com::Variant(int16_t{72});
    log.clear();
    const bool handled = mapView->OnCmdMsg(docview::kFilePrint);
    docview::setDefaultPrinterHook({});
    ui::setDialogHook({});
    EXPECT_TRUE(handled);
    EXPECT_GT(QFileInfo(path).size(), 0);
    // Draft quality and no interruption while the job draws, then the control's own values back.
    EXPECT_NE(std::find(log.begin(), log.end(), "map.PrintQuality=96"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "map.bDrawInterrupt=false"), log.end());
    EXPECT_EQ(map->store[L::PrintQuality].toInt32(), 72);
    EXPECT_TRUE(map->store[L::bDrawInterrupt].toBool());
}

}  // namespace
}  // namespace torvek
