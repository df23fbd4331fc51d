// The program's map view over the recording control, with the registered map library and route
// list: what its creation sets up, and its own display settings.
#include "torvek/app/mapview/torvek_map_view.h"

#include "map_view_fixture.h"
#include "platform/com/gui/ole_font.h"
#include "platform/com/property_bag.h"
#include "platform/docview/print.h"
#include "platform/profile/app_profile.h"
#include "platform/ui/runners.h"
#include "programkit/object_model.h"
#include "torvek/app/frame/application_object.h"
#include "torvek/app/mapview/map_control_load_text.h"
#include "torvek/app/mapview/route_bar.h"
#include "torvek/app/mapview/torvek_map_view_object.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDialog>
#include <QEventLoop>
#include <QTimer>
#include <QToolButton>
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


class TorvekMapViewTest : public ProgramMapViewTest<CTorvekMapView> {
protected:
    // Asks the library anew at each call, so a test sees the font as it stands after the last load
    // or unload; null when the library has none to give.
    com::Ptr<com::IDispatch> libraryFont() {
        com::Ptr<com::IUnknown> font = MapControlGetDefaultTextFont();
        return font ? font.query<com::IDispatch>() : com::Ptr<com::IDispatch>();
    }
};

// The recording control's log gives the order of creation: the route list and the modes first, the
// base view's settings later and this view's spot settings last.
TEST_F(TorvekMapViewTest, CreationSetsUpTheControlThenLoadsTheSettings) {
    createMapView();
    ASSERT_TRUE(mapView->GetRouteBar());
    ASSERT_TRUE(mapView->GetRouteBar()->GetRouteList());
    EXPECT_FALSE(mapView->GetRouteBar()->isVisible());
    EXPECT_NE(MapControlLibrary().module, nullptr);
    const V setUp = {"map.RouteControl=object", "map.EditMode=1",        "map.bDrawInterrupt=true",
                     "map.OLEDragMode=1",       "map.OLEDropMode=2",     "map.bAutoRedirectScale=true",
                     "map.bContainerMenu=true", "map.ScrollBars=false",  "map.szLatitude='32880512'"};
    // Ends the test on a short log, as the prefix taken below would otherwise run past its end.
    ASSERT_GE(log.size(), setUp.size());
    EXPECT_EQ(V(log.begin(), log.begin() + static_cast<long>(setUp.size())), setUp);
    // The log writes just the word object for this property, so which object it is has to be
    // checked on the stored value.
    EXPECT_EQ(map->store[L::RouteControl].pdispVal, mapView->GetRouteBar()->GetRouteList().get());
    // The view's own settings follow the base's, which end with the character edge.
    const auto base = std::find(log.begin(), log.end(), "map.bHasCharEdge=false");
    ASSERT_NE(base, log.end());
    // Taking everything up to the end of the log also shows that creation sets nothing after
    // TextAlign.
    EXPECT_EQ(V(base + 1, log.end()),
              (V{"map.TextColor=255", "map.ForeColor=65535", "map.BackColor=16777216", "map.LineColor=16777215",
                 "map.FillStyle=14", "map.DrawStyle=0", "map.LineWidth=2", "map.TextAlign=32"}));
}

// The first half checks what the view, the library's font and the printer hold when the profile
// has no keys, the second what SaveSettings then writes, settings still at their defaults
// included.
TEST_F(TorvekMapViewTest, EmptyProfileGivesTheDefaultsAndTheFirstSaveWritesEveryKey) {
    createMapView();
    EXPECT_EQ(mapView->GetLabelFontIndex(), 2);
    const int points[] = {18, 16, 12, 11, 9};
    for (int i = 0; i < CTorvekMapView::kLabelFontCount; ++i) {
        ASSERT_TRUE(mapView->LabelFont(i)) << i;
        const com::FontDescription d = com::fontDescriptionOf(mapView->LabelFont(i));
        // Sizes are in ten-thousandths of a point, so the 18 points of index 0 read as 180000. The
        // default index 2 is the 12 point font.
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

    // Two values are moved off their defaults, so that the save is seen to write the current
    // settings and not the defaults again.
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
        // Read twice with different fallbacks: a missing key would answer 12345 and then 54321, so
        // it cannot pass for a written one.
        EXPECT_EQ(profile::GetProfileInt(kMapSettingsSection, n.key, 12345), n.expected) << n.key;
        EXPECT_EQ(profile::GetProfileInt(kMapSettingsSection, n.key, 54321), n.expected) << n.key;
    }
    // The fallback used below tells a key written with an empty string, such as
    // Print.HeaderCenter, from a key that is not there.
    const std::pair<const char*, const char*> texts[] = {
        {"TextFont.Name", "ＭＳ Ｐゴシック"}, {"Print.HeaderLeft", "%l"},   {"Print.HeaderCenter", ""},
        {"Print.HeaderRight", "%d %t"},      {"Print.FooterLeft", "%s"},  {"Print.FooterCenter", "%l"},
        {"Print.FooterRight", "%c"}};
    for (const auto& [key, expected] : texts)
        EXPECT_EQ(profile::GetProfileString(kMapSettingsSection, key, "missing"), expected) << key;
}

// The text font belongs to the map control library and not to the view, so its keys can be applied
// and saved only while the library is loaded. The label size does not depend on it.
TEST_F(TorvekMapViewTest, TheTextFontKeysNeedTheLibrarysFont) {
    createMapView();
    ASSERT_TRUE(profile::WriteProfileString(kMapSettingsSection, "TextFont.Name", "Maru"));
    ASSERT_TRUE(profile::WriteProfileInt(kMapSettingsSection, "TextFont.Size", 150000));
    mapView->LoadSettings();
    EXPECT_EQ(com::fontDescriptionOf(libraryFont().get()).name, "Maru");
    EXPECT_EQ(com::fontDescriptionOf(libraryFont().get()).size.int64, 150000);

    UnloadMapControlLibrary();
    // Clears the keys written above, so that what is found afterwards comes from the SaveSettings
    // call below.
    ASSERT_TRUE(profile::deleteProfileSection(kMapSettingsSection));
    mapView->LoadSettings();
    mapView->SaveSettings();
    EXPECT_EQ(profile::GetProfileString(kMapSettingsSection, "TextFont.Name", "missing"), "missing");
    // Getting -7 back means the fallback was used, so the key was not written.
    EXPECT_EQ(profile::GetProfileInt(kMapSettingsSection, "TextFont.Size", -7), -7);
    EXPECT_EQ(profile::GetProfileInt(kMapSettingsSection, "Spot.LabelSize", -7), 2);  // the rest is written
}

// The text takes three forms in turn: a notice while the map draws, then the centre, scale and
// place name when nothing is selected, and the two counts once spots are selected.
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
    // The number of spots and the selection are set separately on the recording control; the text
    // puts them together as 2 chosen out of 5.
    map->spots = 5;
    map->selected = {com::Ptr<com::IDispatch>(spot("A").get()), com::Ptr<com::IDispatch>(spot("B").get())};
    EXPECT_EQ(mapView->StatusText(), "5個中、2個を選択しています。");
}

TEST_F(TorvekMapViewTest, TheTitleFollowsThePlaceOnlyWhileTheViewIsShown) {
    createMapView();
    map->land = "横浜市";
    namespace E = chartview::lumvix_events;
    // The title comes from the place name the control gives, not from the two position texts the
    // event carries.
    map->fire(E::CenterPosition, com::Variant("E1"), com::Variant("N2"));
    EXPECT_EQ(document.GetTitle(), "");  // hidden: nothing follows
    parent->show();
    map->fire(E::CenterPosition, com::Variant("E1"), com::Variant("N2"));
    EXPECT_EQ(document.GetTitle(), "横浜市");
    map->land = "川崎市";
    // A change of scale refreshes the title too, without a new centre position being reported.
    map->fire(E::ScaleChanged, int32_t{0x4000000});
    EXPECT_EQ(document.GetTitle(), "川崎市");
}

TEST_F(TorvekMapViewTest, PrintCommandRunsTheMapPrintersJobAndRestoresTheControl) {
    createMapView();
    QTemporaryDir dir;
    const QString path = dir.filePath("map.pdf");
    // Prints to a PDF file in the temporary folder, so the job runs to its end without a real
    // printer.
    docview::setDefaultPrinterHook([&] {
        auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(path);
        return printer;
    });
    // Accepts the print dialog at once, as a real one would wait for a user.
    ui::setDialogHook([](QDialog&) { return int(QDialog::Accepted); });
    mapView->Printer().settings().printQuality = 2;
    // 72 differs from the 96 the job sets, so a value that was not put back would show.
    map->store[L::PrintQuality] = com::Variant(int16_t{72});
    // Drops the entries made by the creation, so that those found below come from the print job.
    log.clear();
    const bool handled = mapView->OnCmdMsg(docview::kFilePrint);
    // The printer hook refers to the local path and must not stay set after the test, so both
    // hooks are removed before the checks.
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

// The view's object as the frame and outside clients reach it.
class MapViewObjectTest : public TorvekMapViewTest {
protected:
    // Goes through QueryInterface as an outside client would. The pointer holds a reference of its
    // own, so the object can outlive the view.
    template <class I>
    com::Ptr<I> object() {
        com::Ptr<I> p;
        EXPECT_EQ(mapView->GetAutomationObject()->QueryInterface(I::iid, p.putVoid()), com::S_OK);
        return p;
    }
    // Returns borrowed pointers, meant for comparing addresses while something else keeps the
    // spots alive. A variant that is not exactly an array of objects, an empty one included, gives
    // an empty list.
    static std::vector<com::IDispatch*> elements(const com::VARIANT& v) {
        std::vector<com::IDispatch*> out;
        if (v.vt != (com::VT_ARRAY | com::VT_DISPATCH)) return out;
        const com::SafeArray array = com::SafeArray::copyOf(v.parray);
        for (uint32_t i = 0; i < array.size(); ++i) out.push_back(array.at(static_cast<int32_t>(i)).pdispVal);
        return out;
    }
    static com::Variant read(com::IUnknown* bag, const char* name) {
        com::Ptr<com::IPropertyBag> properties;
        EXPECT_EQ(bag->QueryInterface(com::IPropertyBag::iid, properties.putVoid()), com::S_OK);
        com::Variant value;
        // A failed EXPECT does not leave the helper, so this test keeps a null bag from being
        // called.
        if (properties) {
            EXPECT_EQ(properties->Read(name, &value, nullptr), com::S_OK) << name;
        }
        return value;
    }
};

TEST_F(MapViewObjectTest, AnswersTheThreeInterfacesButNoBag) {
    createMapView();
    com::IUnknown* unknown = mapView->GetAutomationObject();
    ASSERT_TRUE(unknown);
    EXPECT_TRUE(object<ITKView>());
    EXPECT_TRUE(object<IScrollWindow>());
    EXPECT_TRUE(object<com::IObjectWithSite>());
    com::Ptr<com::IPropertyBag> bag;
    // The property bag is what ViewInfo hands out; the view's own object does not answer for it.
    EXPECT_EQ(unknown->QueryInterface(com::IPropertyBag::iid, bag.putVoid()), com::E_NOINTERFACE);
}

TEST_F(MapViewObjectTest, SpotArraysAreEmptyWithoutSpotsAndAllSpotsWithoutASelection) {
    createMapView();
    const com::Ptr<ITKView> view = object<ITKView>();
    startLog();
    com::Variant spots;
    ASSERT_EQ(view->get_SpotObjectArray(&spots), com::S_OK);
    EXPECT_EQ(spots.vt, com::VT_EMPTY);
    EXPECT_EQ(std::count(log.begin(), log.end(), "map.GetSpotObject all"), 0) << "no spots: the control is not asked";

    const com::Ptr<FakeSpot> a = spot("A"), b = spot("B");
    // The recording control keeps the count apart from the list it hands out, so both have to be
    // set.
    map->spots = 2;
    map->listed = {com::Ptr<com::IDispatch>(a.get()), com::Ptr<com::IDispatch>(b.get())};
    int32_t count = 0;
    ASSERT_EQ(view->get_SpotObjectCount(&count), com::S_OK);
    EXPECT_EQ(count, 2);
    com::Variant all;
    ASSERT_EQ(view->get_SpotObjectArray(&all), com::S_OK);
    EXPECT_EQ(elements(all), (std::vector<com::IDispatch*>{a.get(), b.get()}));
    EXPECT_EQ(log.back(), "map.GetSpotObject all");
    com::Variant selected;
    ASSERT_EQ(view->get_SelectedSpotObjectArray(&selected), com::S_OK);
    // Without a selection the selected array is empty; it does not fall back to all spots.
    EXPECT_EQ(selected.vt, com::VT_EMPTY);

    select({b});
    ASSERT_EQ(view->get_SelectedSpotObjectCount(&count), com::S_OK);
    EXPECT_EQ(count, 1);
    com::Variant one;
    ASSERT_EQ(view->get_SelectedSpotObjectArray(&one), com::S_OK);
    EXPECT_EQ(elements(one), (std::vector<com::IDispatch*>{b.get()}));
}

TEST_F(MapViewObjectTest, TwoViewInfoCallsGiveOneBagWithTheSecondCallsValues) {
    createMapView();
    const com::Ptr<ITKView> view = object<ITKView>();
    map->land = "東京都 千代田区";
    map->store[L::nRealScale] = com::Variant(int32_t{25000});
    com::Ptr<com::IUnknown> first;
    ASSERT_EQ(view->get_ViewInfo(first.put()), com::S_OK);
    ASSERT_TRUE(first);
    EXPECT_EQ(read(first.get(), "Name").toString(), "東京都 千代田区");

    // All four values change between the calls, so each one read through the first pointer shows
    // whether the second call wrote it.
    map->land = "中央区";
    map->centerLongitude = 128900000;
    map->centerLatitude = 32800000;
    map->store[L::nRealScale] = com::Variant(int32_t{50000});
    com::Ptr<com::IUnknown> second;
    ASSERT_EQ(view->get_ViewInfo(second.put()), com::S_OK);
    // Both calls hand out the same bag, so a client that kept the first answer sees it change and
    // has to read what it needs before asking again.
    EXPECT_EQ(second.get(), first.get());
    struct Expected {
        const char* name;
        com::Variant value;
    };
    const Expected values[] = {{"Name", com::Variant("中央区")},
                               {"Longitude", com::Variant(int32_t{128900000})},
                               {"Latitude", com::Variant(int32_t{32800000})},
                               {"Scale", com::Variant(int32_t{50000})}};
    for (const Expected& e : values) {
        const com::Variant v = read(first.get(), e.name);
        // The types are compared too, so that a number stored as text or in another width does not
        // pass.
        EXPECT_EQ(v.vt, e.value.vt) << e.name;
        EXPECT_EQ(describe(v), describe(e.value)) << e.name;
    }
}

TEST_F(MapViewObjectTest, BusyIsFalseEvenWhileTheMapDrawsAndTheLocationIsTheCentresLink) {
    createMapView();
    const com::Ptr<ITKView> view = object<ITKView>();
    map->fire(chartview::lumvix_events::DrawBegin);
    ASSERT_TRUE(mapView->IsDrawing());
    // Starts as true, so a call that leaves it untouched fails the check.
    com::VARIANT_BOOL busy = com::VARIANT_TRUE;
    ASSERT_EQ(view->get_Busy(&busy), com::S_OK);
    EXPECT_EQ(busy, com::VARIANT_FALSE);
    map->land = "丸の内";
    map->store[L::nRealScale] = com::Variant(int32_t{12500});
    com::Bstr name, url;
    ASSERT_EQ(view->get_LocationName(name.put()), com::S_OK);
    EXPECT_EQ(com::bstrView(name.get()), "丸の内");
    ASSERT_EQ(view->get_LocationURL(url.put()), com::S_OK);
    // The link carries the centre in the notation of the status text and the real scale as it
    // stands, 12500; the place name is not part of it.
    EXPECT_EQ(com::bstrView(url.get()),
              "tk://torvek/map/pos?longitude=E139.46.13.0&latitude=N35.40.39.5&realscale=12500");
}

TEST_F(MapViewObjectTest, ScrollMovesTheMapByPixelsAndRedraws) {
    createMapView();
    startLog();
    ASSERT_EQ(object<IScrollWindow>()->Scroll(40, -25), com::S_OK);
    // The whole log is compared: one call with both distances, signs kept, and no separate
    // refresh.
    EXPECT_EQ(log, V{"map.PixelScroll 40 -25 redraw"});
}

TEST_F(MapViewObjectTest, SetSiteTakesOnlyAnApplicationAndKeepsTheSiteItHad) {
    createMapView();
    const com::Ptr<com::IObjectWithSite> withSite = object<com::IObjectWithSite>();
    const com::Ptr<CApplicationObject> application = com::make<CApplicationObject>(nullptr);
    ASSERT_EQ(withSite->SetSite(application->identity()), com::S_OK);
    EXPECT_TRUE(mapView->Object().Application());
    com::Ptr<com::IUnknown> site;
    ASSERT_EQ(withSite->GetSite(com::IUnknown::iid, site.putVoid()), com::S_OK);
    EXPECT_EQ(site.get(), application->identity());

    // Something that is no application: refused, the application let go, the site kept.
    const com::Ptr<FakeSpot> stranger = spot("stranger");
    EXPECT_EQ(withSite->SetSite(stranger->identity()), com::E_FAIL);
    EXPECT_FALSE(mapView->Object().Application());
    com::Ptr<com::IUnknown> kept;
    ASSERT_EQ(withSite->GetSite(com::IUnknown::iid, kept.putVoid()), com::S_OK);
    EXPECT_EQ(kept.get(), application->identity());

    // Null is accepted and clears the site, after which asking for the site fails.
    ASSERT_EQ(withSite->SetSite(nullptr), com::S_OK);
    // Points at itself to start with a value that is not null; the failing GetSite must overwrite
    // it with null.
    void* none = &none;
    EXPECT_EQ(withSite->GetSite(com::IUnknown::iid, &none), com::E_FAIL);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(withSite->GetSite(com::IUnknown::iid, nullptr), com::E_POINTER);
}

TEST_F(MapViewObjectTest, EveryMemberFailsWithoutAControlAndOnceTheViewIsGone) {
    // The view is built by hand here, because it has to come up while no map control is served.
    serveMap(false);
    parent = std::make_unique<QWidget>();
    mapView = std::make_unique<CTorvekMapView>();
    docview::CreateContext context;
    context.document = &document;
    mapView->Create(parent.get(), docview::kFirstPaneId, context);
    ASSERT_FALSE(mapView->GetControl());
    com::Ptr<ITKView> view = object<ITKView>();
    com::Ptr<IScrollWindow> scroll = object<IScrollWindow>();
    // Run twice, once for a view without its control and once for an object whose view is gone.
    // Each answer is reported under its member's name.
    auto everyMember = [&](com::HRESULT expected) {
        com::Bstr text;
        com::Variant spots;
        int32_t count = 0;
        uint32_t result = 7;
        com::Ptr<com::IUnknown> info;
        const std::pair<const char*, com::HRESULT> answers[] = {
            {"Refresh", view->Refresh()},
            {"LocationName", view->get_LocationName(text.put())},
            {"LocationURL", view->get_LocationURL(text.put())},
            {"Navigate", view->Navigate(com::Bstr("tk://torvek/map/pos?realscale=100").get(), nullptr,
                                        com::VARIANT_FALSE, &result)},
            {"ViewInfo", view->get_ViewInfo(info.put())},
            {"SpotObjectCount", view->get_SpotObjectCount(&count)},
            {"SpotObjectArray", view->get_SpotObjectArray(&spots)},
            {"SelectedSpotObjectCount", view->get_SelectedSpotObjectCount(&count)},
            {"SelectedSpotObjectArray", view->get_SelectedSpotObjectArray(&spots)},
            {"Scroll", scroll->Scroll(1, 1)},
        };
        for (const auto& [name, hr] : answers) EXPECT_EQ(hr, expected) << name;
    };
    everyMember(com::E_FAIL);

    // The pointers above still hold references, so the object lives on without its view and has to
    // answer with an error instead of reaching for the view.
    mapView.reset();
    everyMember(com::E_FAIL);
    com::VARIANT_BOOL busy = com::VARIANT_TRUE;
    // Busy is not in the list above and is checked for the destroyed view alone.
    EXPECT_EQ(view->get_Busy(&busy), com::E_FAIL);
}

TEST_F(MapViewObjectTest, RefreshResetsTheMapOnceUntilTheControlSaysItIsReady) {
    createMapView();
    const com::Ptr<ITKView> view = object<ITKView>();
    startLog();
    ASSERT_EQ(view->Refresh(), com::S_OK);
    // The control reports the reset as finished here, so the redraw follows within the same call.
    EXPECT_EQ(log, (V{"map.ResetMap", "map.Refresh"}));
    EXPECT_TRUE(mapView->IsRefreshReady());

    // A reset still under way: further refreshes wait for the control's AfterResetMap.
    map->resetAnswer = false;
    log.clear();
    ASSERT_EQ(view->Refresh(), com::S_OK);
    ASSERT_EQ(view->Refresh(), com::S_OK);
    // Two requests, one reset: the second call succeeds but sends nothing while the first reset is
    // under way.
    EXPECT_EQ(log, V{"map.ResetMap"});
    EXPECT_FALSE(mapView->IsRefreshReady());
    map->fire(chartview::lumvix_events::AfterResetMap);
    EXPECT_TRUE(mapView->IsRefreshReady());
    // The log was not cleared, so this ResetMap is the one from before; the event adds the redraw.
    EXPECT_EQ(log, (V{"map.ResetMap", "map.Refresh"}));
    // The event made the view ready again, so a new request resets once more. The control still
    // answers false, so no redraw follows yet and ResetMap is the last entry.
    ASSERT_EQ(view->Refresh(), com::S_OK);
    EXPECT_EQ(log.back(), "map.ResetMap");
}

TEST_F(MapViewObjectTest, ThePointersPositionAndTheContextMenusHitAreKept) {
    createMapView();
    namespace E = chartview::lumvix_events;
    map->fire(E::MousePosition, com::Variant("E139.46.13.0"), com::Variant("N35.40.39.5"));
    // Positions are kept in 1/256 of a second: the longitude is 503173 * 256, and the half second
    // of the latitude still comes out whole, as 128439.5 * 256.
    EXPECT_EQ(mapView->LastMouseLongitude(), 128812288);  // (139 * 3600 + 46 * 60 + 13) * 256
    EXPECT_EQ(mapView->LastMouseLatitude(), 32880512);    // (35 * 3600 + 40 * 60 + 39.5) * 256
    com::Variant none;
    // The request also shows the shortcut menu: its map popup, as nothing is selected.
    std::string firstItem;
    // Returning -1 chooses no item, so the hook notes the first text and the menu ends without
    // running a command.
    ui::setMenuHook([&](const std::vector<ui::MenuItem>& items) {
        firstItem = items.empty() ? "" : items.front().text;
        return -1;
    });
    // The last two numbers, 3 and 5, are the hit result and index the view must remember after the
    // event is over.
    map->fire(E::ContextMenu, int32_t{10}, int32_t{20}, com::Variant::byRef(com::VT_VARIANT, &none), int32_t{3},
              int32_t{5});
    ui::setMenuHook({});
    EXPECT_EQ(mapView->LastHitResult(), 3);
    EXPECT_EQ(mapView->LastHitIndex(), 5);
    EXPECT_EQ(firstItem, "縮尺(S)");
}

TEST_F(MapViewObjectTest, DatabaseRefreshTellsEveryViewOfTheDocumentInItsOrder) {
    createMapView();
    // Stands beside the map view on the same document and writes down the hints in the order they
    // come.
    class HintView : public docview::View {
    public:
        std::vector<long> hints;
        void OnUpdate(docview::View*, long hint, QObject*) override { hints.push_back(hint); }
    };
    HintView other;
    docview::CreateContext context;
    context.document = &document;
    ASSERT_TRUE(other.Create(parent.get(), docview::kFirstPaneId + 1, context));
    ASSERT_EQ(object<ITKView>()->DatabaseRefresh(), com::S_OK);
    // The refresh leaves the map view's reload to the event loop, so the loop is turned until that
    // is done.
    ASSERT_TRUE(torvek_testing::turnEventLoopWhile([this] { return mapView->IsReloadingSpots(); }));
    // The sequence is part of the check: hint 2 has to come first and 6 last.
    EXPECT_EQ(other.hints, (std::vector<long>{2, 1, 3, 6}));
}

TEST_F(MapViewObjectTest, TheIdleUpdateGoesToTheRouteBarWhileItIsShown) {
    createMapView();
    parent->show();
    CRouteBar* bar = mapView->GetRouteBar();
    QAction* calculate = bar->GetToolBar()->ButtonOf(kCmdRouteCalc)->defaultAction();
    QAction* conditions = bar->GetToolBar()->ButtonOf(kCmdRouteConditions)->defaultAction();
    // The two commands get opposite answers. The conditions button starts enabled, so finding it
    // disabled shows that the update reached the bar.
    mapView->onUpdate(kCmdRouteCalc, [](docview::CommandUi& ui) { ui.Enable(true); });
    mapView->onUpdate(kCmdRouteConditions, [](docview::CommandUi& ui) { ui.Enable(false); });
    ASSERT_TRUE(conditions->isEnabled());
    mapView->OnIdleUpdateCmdUI();
    EXPECT_TRUE(conditions->isEnabled()) << "a hidden bar is left alone";

    bar->show();
    mapView->OnIdleUpdateCmdUI();
    EXPECT_FALSE(conditions->isEnabled());
    EXPECT_TRUE(calculate->isEnabled());

    // The event loop waiting for its next event is the idle moment.
    conditions->setEnabled(true);
    // The 10 ms timer keeps the loop open with nothing else to do, so it goes idle before it quits
    // and the update runs without being called here.
    QEventLoop loop;
    QTimer::singleShot(10, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_FALSE(conditions->isEnabled());
}

}  // namespace
}  // namespace torvek
