// The control as hosts get it: created by ProgID from the registered module, sited, driven by
// dispatch id; the display-settings sheet; persistence.
#include "chartview/control/display_settings.h"
#include "chartview/control/tests/control_fixture.h"
#include "geostore/model/mom_object.h"
#include "platform/com/class_registry.h"
#include "platform/com/control/control_site.h"
#include "platform/com/stream.h"
#include "platform/ui/runners.h"
#include "testing/classes_root.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QGuiApplication>

#include <thread>

namespace {

using namespace mc_testing;
using com::Variant;
namespace L = chartview::lumvix;

// Nothing sites the instance or sends it a verb, so each answer has to come without a window.
TEST(MapControl, CreatedByProgIdWorksBeforeItHasAWindow) {
    app();
    com::Ptr<com::IDispatch> map = com::createInstance<com::IDispatch>(chartview::kLumvixProgId);
    ASSERT_TRUE(map);
    // A hidden instance answers coordinate texts and codes without a window (no map installed here).
    EXPECT_EQ(com::call(map.get(), L::FormatLongitude, kTokyoX).toString(), "E139.11.40.0");
    // The text is kTokyoY written out: 35 degrees plus 600 arc-seconds, which is 10 minutes.
    // kTokyoX adds 700 arc-seconds to 139 degrees, hence 11 minutes 40 seconds in the text above.
    EXPECT_EQ(com::call(map.get(), L::ConvertLatitude, "N35.10.0.0").toInt32(), kTokyoY);
    // The 0 depends on no places folder being installed yet. The worker-thread test further down
    // installs one and gets 13101 for this same point, so it has to run later in the process.
    EXPECT_EQ(com::call(map.get(), L::GetPrefCode, kTokyoX, kTokyoY).toInt32(), 0);
    EXPECT_EQ(com::getProperty(map.get(), L::nRealScale).toInt32(), 12500);
    com::Ptr<control::IOleObject> ole = map.query<control::IOleObject>();
    ASSERT_TRUE(ole);
    QWidget* widget = nullptr;
    EXPECT_EQ(ole->GetWidget(&widget), com::E_FAIL);
}

// Wait cursors nest: the end of the inner one must leave the outer one's cursor up, and only the
// end of the outer one brings the override down to none.
TEST(MapControl, TheObjectModelsLongTasksShowTheWaitCursor) {
    app();
    com::Ptr<com::IDispatch> map = com::createInstance<com::IDispatch>(chartview::kLumvixProgId);
    ASSERT_TRUE(map);
    {
        MomWaitCursor outer;
        {
            MomWaitCursor inner;
            ASSERT_TRUE(QGuiApplication::overrideCursor());
            EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        }
        ASSERT_TRUE(QGuiApplication::overrideCursor());
    }
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    // A search on a worker changes no cursor.
    bool shown = true;
    // shown starts as true, so a false afterwards proves that the worker ran and saw no override.
    // The join comes before the read, so the two threads do not touch it at once.
    std::thread([&] {
        MomWaitCursor wait;
        shown = QGuiApplication::overrideCursor() != nullptr;
    }).join();
    EXPECT_FALSE(shown);
}

// Follows one centre through a site: the host hears it as coordinate texts, and the pixel it maps
// to moves when the window is resized.
TEST(MapControl, SitedItFollowsItsWindowAndFiresToTheHost) {
    app();
    QWidget host;
    host.resize(500, 400);
    auto site = control::ControlSite::create(chartview::kLumvixProgId, &host, {.id = 9876, .rect = QRect(0, 0, 300, 200)});
    ASSERT_TRUE(site->widget());
    std::vector<std::string> centres;
    // The handler is connected before SetCenter, or the one expected event would be missed.
    site->onEvent(chartview::lumvix_events::CenterPosition,
                  [&](control::EventArgs& e) { centres.push_back(e.value(0).toString() + " " + e.value(1).toString()); });
    // A borrowed pointer, used only while site is alive.
    com::IDispatch* d = site->dispatch().get();
    EXPECT_TRUE(com::call(d, L::SetCenter, kTokyoX, kTokyoY).toBool());
    EXPECT_EQ(centres, std::vector<std::string>{"E139.11.40.0 N35.10.0.0"});
    // The view is the window: its middle is the centre.
    Variant x(kTokyoX), y(kTokyoY);
    // ExchangeCoordinate overwrites its arguments: longitude and latitude go in, window pixels
    // come out. In a 300 by 200 window the centre gives 150 and 100.
    com::call(d, L::ExchangeCoordinate, Variant::byRef(com::VT_VARIANT, &x), Variant::byRef(com::VT_VARIANT, &y));
    EXPECT_EQ(x.toInt32(), 150);
    EXPECT_EQ(y.toInt32(), 100);
    site->setRect(QRect(0, 0, 120, 80));
    // x and y hold pixels from the call before, so they are set back to the coordinates inside the
    // argument list. The centre has not moved, so a 120 by 80 window gives 60 and 40.
    com::call(d, L::ExchangeCoordinate, Variant::byRef(com::VT_VARIANT, &(x = Variant(kTokyoX))),
              Variant::byRef(com::VT_VARIANT, &(y = Variant(kTokyoY))));
    EXPECT_EQ(x.toInt32(), 60);
    EXPECT_EQ(y.toInt32(), 40);
}

// Drives the sheet: `change` edits the dialog, then OK or Cancel.
struct SheetDriver {
    // The hook stands in for the user: it edits the dialog and its return value acts as the button
    // pressed. It captures this, so the driver must stay in place while the hook is set. The cast
    // to a reference throws if some other dialog is opened.
    explicit SheetDriver(std::function<void(chartview::DisplaySettingsDialog&)> change, bool ok) {
        ui::setDialogHook([change, ok, this](QDialog& dialog) {
            ++runs;
            change(dynamic_cast<chartview::DisplaySettingsDialog&>(dialog));
            return ok ? QDialog::Accepted : QDialog::Rejected;
        });
    }
    // Removes the hook, so no later dialog calls into a driver that is gone.
    ~SheetDriver() { ui::setDialogHook(nullptr); }
    int runs = 0;
};

// Both runs use one control: the cancelled edits must leave the starting values, and the accepted
// ones then start from those. Each driver has its own block, so the first hook is removed before
// the second is set.
TEST(SettingsSheet, OkChangesTheSwitchesAndCancelNothing) {
    TestControl t;
    FixedSources none;
    t.control->setSourcesForTests(&none);
    com::IDispatch* d = t.dispatch();
    {
        SheetDriver driver(
            [](chartview::DisplaySettingsDialog& s) {
                EXPECT_TRUE(s.dispChar()->isChecked());
                s.dispChar()->setChecked(false);
                s.dispMono()->setChecked(true);
                // Looks the entry up by its stored palette number, since its position in the box
                // need not be 7.
                s.colourSet()->setCurrentIndex(s.colourSet()->findData(7));
            },
            false);
        EXPECT_FALSE(com::call(d, L::DoPropertySheet).toBool());
        EXPECT_EQ(driver.runs, 1);
    }
    EXPECT_TRUE(com::getProperty(d, L::bDispChar).toBool());
    EXPECT_FALSE(com::getProperty(d, L::bDispMono).toBool());
    EXPECT_EQ(com::getProperty(d, L::nPaletteNumber).toInt32(), 0);
    {
        SheetDriver driver(
            [](chartview::DisplaySettingsDialog& s) {
                s.dispChar()->setChecked(false);
                s.colourSet()->setCurrentIndex(s.colourSet()->findData(7));
            },
            true);
        // The counter is compared with its value before the sheet, as earlier calls may have
        // raised it already. Only growth is checked, not the number of passes.
        const uint64_t before = t.control->passRequests();
        EXPECT_TRUE(com::call(d, L::DoPropertySheet).toBool());
        EXPECT_GT(t.control->passRequests(), before);
    }
    EXPECT_FALSE(com::getProperty(d, L::bDispChar).toBool());
    // A switch the driver did not touch keeps its value through OK.
    EXPECT_TRUE(com::getProperty(d, L::bDispMark).toBool());
    EXPECT_EQ(com::getProperty(d, L::nPaletteNumber).toInt32(), 7);
    // none is declared after t and so is destroyed first; the control must let go of it before
    // that.
    t.control->setSourcesForTests(nullptr);
}

TEST(SettingsSheet, ThePropertiesVerbOpensTheSameSheet) {
    TestControl t;
    FixedSources none;
    t.control->setSourcesForTests(&none);
    // Only this edit is made, so hasCharEdge turning false shows that the verb applies the sheet's
    // result just as DoPropertySheet does.
    SheetDriver driver([](chartview::DisplaySettingsDialog& s) { s.hasCharEdge()->setChecked(false); }, true);
    com::Ptr<control::IOleObject> ole = com::Ptr<com::IUnknown>(t.control->identity()).query<control::IOleObject>();
    EXPECT_EQ(ole->DoVerb(control::OLEIVERB_PROPERTIES, nullptr, nullptr, QRect()), com::S_OK);
    EXPECT_EQ(driver.runs, 1);
    EXPECT_FALSE(t.control->hasCharEdge());
    t.control->setSourcesForTests(nullptr);
}

TEST(SettingsSheet, TheCustomSetIsOfferedOnlyWhenThereIsOne) {
    app();
    chartview::DisplaySettings s;
    chartview::DisplaySettingsDialog plain(s, nullptr);
    // The two -1s differ: the argument is the palette number of the custom set, the result is Qt's
    // answer for an entry not found.
    EXPECT_EQ(plain.colourSet()->findData(-1), -1);
    s.hasCustomSet = true;
    s.paletteNumber = -1;
    s.switches.lGage = true;
    // A second dialog is built because the first was made before s had a custom set. It is never
    // run; settings() is read straight from the controls, so unedited values must come back as
    // they went in.
    chartview::DisplaySettingsDialog custom(s, nullptr);
    EXPECT_EQ(custom.settings().paletteNumber, -1);
    EXPECT_TRUE(custom.settings().switches.lGage);
    EXPECT_EQ(custom.settings().switches, s.switches);
}

// Saves one control into a memory stream and loads it into a second one that has its own log, so
// events fired while a was being set up cannot show there.
TEST(MapControl, PersistedStateComesBackWithoutEvents) {
    TestControl a;
    FixedSources none;
    a.control->setSourcesForTests(&none);
    a.control->SetCenter(kTokyoX, kTokyoY);
    a.control->setLevel(11);
    a.control->setDispKunsen(true);
    a.control->setZoomX(150);
    a.control->setPrintQuality(300);
    a.control->setPaletteNumber(6);
    com::Ptr<com::IStream> stream = com::createMemoryStream();
    com::Ptr<com::IPersistStream> save = com::Ptr<com::IUnknown>(a.control->identity()).query<com::IPersistStream>();
    ASSERT_EQ(save->Save(stream.get(), true), com::S_OK);
    a.control->setSourcesForTests(nullptr);

    TestControl b;
    b.control->setSourcesForTests(&none);
    com::Ptr<com::IPersistStream> load = com::Ptr<com::IUnknown>(b.control->identity()).query<com::IPersistStream>();
    // Saving left the stream position behind the written data, so it goes back to the start for
    // Load.
    stream->Seek(0, com::STREAM_SEEK_SET, nullptr);
    ASSERT_EQ(load->Load(stream.get()), com::S_OK);
    const chartview::MapViewState v = b.control->view();
    EXPECT_EQ(v.longitude, kTokyoX);
    EXPECT_EQ(v.latitude, kTokyoY);
    EXPECT_EQ(v.level, 11);
    // The scale was never set directly; it follows from level 11.
    EXPECT_EQ(v.realScale, 3125);
    EXPECT_TRUE(v.switches.dispKunsen);
    EXPECT_EQ(v.zoomX, 150);
    EXPECT_EQ(v.printQuality, 300);
    EXPECT_EQ(v.paletteNumber, 6);
    // Centre and level did change in b, yet the host must not be told: loading is not a user's
    // move.
    EXPECT_TRUE(b.log->take().empty());
    b.control->setSourcesForTests(nullptr);
}

}  // namespace

namespace {

// The application is made and the folder installed on the main thread first; the worker then
// creates, uses and releases its own instance.
TEST(MapControl, AHiddenInstanceServesAWorkerThread) {
    mc_testing::app();
    installPlacesFolder();
    std::string text;
    // Starts at -1 so that a worker that stopped early is not mistaken for the 0 of a point
    // without a code.
    int32_t code = -1;
    std::vector<int32_t> centres;
    std::thread worker([&] {
        com::Ptr<com::IDispatch> map = com::createInstance<com::IDispatch>(chartview::kLumvixProgId);
        // A failure here only leaves the lambda; the checks after the join then fail on the
        // untouched values.
        ASSERT_TRUE(map);
        com::call(map.get(), L::ResetMap);  // the process's sources read the installed maps anew
        code = com::call(map.get(), L::GetPrefCode, kTokyoX, kTokyoY).toInt32();
        text = com::call(map.get(), L::FormatLatitude, kTokyoY).toString();
        com::call(map.get(), L::SetCenter, kTokyoX, kTokyoY);
        int32_t lon = 0;
        // Only the longitude is asked for; the latitude argument is left out.
        com::call(map.get(), L::GetCenter, Variant::byRef(com::VT_I4, &lon));
        centres.push_back(lon);
    });
    worker.join();
    EXPECT_EQ(code, 13101);
    EXPECT_EQ(text, "N35.10.0.0");
    EXPECT_EQ(centres, std::vector<int32_t>{kTokyoX});
}

}  // namespace

namespace {

// Shows the control inside a real parent window, then resizes it through SetObjectRects as a
// container would.
TEST(MapControl, ResizingTheWindowAsksForAPassAndMovesTheMiddle) {
    TestControl t;
    FixedSources none;
    t.control->setSourcesForTests(&none);
    QWidget host;
    host.show();
    com::Ptr<control::IOleObject> ole = com::Ptr<com::IUnknown>(t.control->identity()).query<control::IOleObject>();
    ASSERT_EQ(ole->DoVerb(control::OLEIVERB_SHOW, nullptr, &host, QRect(0, 0, 200, 100)), com::S_OK);
    // Lets Qt deliver the pending show and resize events before the view size is relied on.
    QApplication::processEvents();
    com::IDispatch* d = t.dispatch();
    // Makes fresh variants on each call because ExchangeCoordinate replaces the coordinates with
    // pixels.
    auto middle = [&] {
        Variant x(kTokyoX), y(kTokyoY);
        com::call(d, L::ExchangeCoordinate, Variant::byRef(com::VT_VARIANT, &x), Variant::byRef(com::VT_VARIANT, &y));
        return QPoint(x.toInt32(), y.toInt32());
    };
    t.control->SetCenter(kTokyoX, kTokyoY);
    EXPECT_EQ(middle(), QPoint(100, 50));
    const uint64_t before = t.control->passRequests();
    ole->SetObjectRects(QRect(0, 0, 400, 300));
    QApplication::processEvents();
    EXPECT_GT(t.control->passRequests(), before);
    // Half of 400 by 300: the centre coordinate stays and its pixel moves from 100, 50 to 200,
    // 150.
    EXPECT_EQ(middle(), QPoint(200, 150));
    EXPECT_EQ(t.control->view().viewSize, QSize(400, 300));
    // The map rectangle's north-west corner is the window's top-left pixel.
    int32_t w, n, e, s;
    // The results come in the order west, north, east, south.
    com::call(d, L::GetMapRect, Variant::byRef(com::VT_I4, &w), Variant::byRef(com::VT_I4, &n),
              Variant::byRef(com::VT_I4, &e), Variant::byRef(com::VT_I4, &s));
    Variant px(0), py(0);
    // ExchangePoint goes the other way from ExchangeCoordinate: pixel 0, 0 goes in and its
    // longitude and latitude come back in the same variants.
    com::call(d, L::ExchangePoint, Variant::byRef(com::VT_VARIANT, &px), Variant::byRef(com::VT_VARIANT, &py));
    EXPECT_EQ(px.toInt32(), w);
    EXPECT_EQ(py.toInt32(), n);
    // Closes the control while host still exists, since host is destroyed before t.
    ole->Close();
    t.control->setSourcesForTests(nullptr);
}

}  // namespace

namespace {

// Checks the registration in both directions, ProgID to CLSID and back. The ProgID is written out
// instead of using kLumvixProgId, so a change to the constant cannot change the expected text with
// it. The 1 under MiscStatus is the content aspect.
TEST(MapControl, RegisteredAsAControlUnderItsProgId) {
    const std::string clsid = chartview::CLSID_Lumvix.toString();
    EXPECT_EQ(torvek_testing::classesRootValue("CARTIX32.Cartix32Ctrl.1\\CLSID"), clsid);
    EXPECT_EQ(torvek_testing::classesRootValue("CLSID\\" + clsid + "\\ProgID"), "CARTIX32.Cartix32Ctrl.1");
    EXPECT_TRUE(torvek_testing::classesRootKeyExists("CLSID\\" + clsid + "\\Control"));
    EXPECT_TRUE(torvek_testing::classesRootKeyExists("CLSID\\" + clsid + "\\MiscStatus\\1"));
}

}  // namespace
