// The program's map view inside the frame, over the recording control: map links moving the map,
// and what the frame shows while and after it moves (history, address text, busy indicator, last
// position, title, status text).
#include "map_view_in_frame.h"

#include "platform/docview/document.h"
#include "chartview/shared/lls.h"
#include "platform/ui/runners.h"
#include "torvek/app/dialogs/add_favorite_dlg.h"
#include "torvek/app/bars/frame_bars.h"
#include "torvek/app/frame/history_list.h"
#include "torvek/app/mapview/map_spot_commands.h"
#include "torvek/app/frame/main_frame.h"
#include "torvek/app/mapview/route_bar.h"
#include "torvek/app/mapview/torvek_map_view.h"
#include "torvek/app/mapview/torvek_map_view_object.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QCursor>
#include <QDialog>
#include <QDockWidget>
#include <QEventLoop>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace {

using namespace frame_testing;
using torvek::CTorvekMapView;
using torvek::ITKView;
using torvek::map_testing::FakeMap;
using V = std::vector<std::string>;
namespace L = chartview::lumvix;
namespace E = chartview::lumvix_events;

// The recording control's centre at the start: E139.46.13.0 N35.40.39.5.
constexpr int32_t kLongitude = 128812288;
// Both values count in units of 1/256 of a second of arc: longitude (139 * 3600 + 46 * 60 + 13) *
// 256 = 128812288, latitude (35 * 3600 + 40 * 60 + 39.5) * 256 = 32880512. The numbers after
// map.SetCenter in the expected logs are in the same unit.
constexpr int32_t kLatitude = 32880512;

// Adds to the frame fixture what the tests ask of the map view as a client would: its COM object,
// and a log of what the control is told. The helpers turn history and last position into plain
// values, so a test can take them before an action and compare them after it.
class MapViewInFrameTest : public torvek::map_testing::MapViewInFrameFixture {
protected:
    void SetUp() override {
        MapViewInFrameFixture::SetUp();
        // An ASSERT that fails in the base SetUp only leaves that function, so without this check
        // the lines below would go on with a frame or map that may not be there.
        if (HasFatalFailure()) return;
        object = frame->GetViewObject(torvek::kViewKindMap);
        ASSERT_TRUE(object);
        map->land = "東京都 千代田区";
        // The control's store writes into this fixture's own log through a pointer. Tests clear
        // the log just before the action they check, because setting up the store or an earlier
        // navigation may have left entries in it.
        map->store.log = &log;
    }
    // The reference is given up before the base tears down, so that the fixture holds none on the
    // view object while that happens.
    void TearDown() override {
        object = nullptr;
        MapViewInFrameFixture::TearDown();
    }
    uint32_t navigate(const std::string& url, const std::string& name, bool addHistory) {
        // The tests expect 0 for a link taken and 1 for one refused. Starting at 99 makes a
        // Navigate that returns S_OK without writing its result fail the comparison instead of
        // passing by chance.
        uint32_t result = 99;
        EXPECT_EQ(object->Navigate(com::Bstr(url).get(), com::Bstr(name).get(),
                                   addHistory ? com::VARIANT_TRUE : com::VARIANT_FALSE, &result),
                  com::S_OK);
        return result;
    }
    // Title and address of each entry, with the newest at the back. The strings are copied out, so
    // a list taken earlier does not change with the frame.
    std::vector<std::pair<std::string, std::string>> history() const {
        std::vector<std::pair<std::string, std::string>> entries;
        for (std::size_t i = 0; i < frame->Navigation().History().size(); ++i)
            entries.emplace_back(frame->Navigation().History().at(i).GetTitle(),
                                 frame->Navigation().History().at(i).GetUrl());
        return entries;
    }
    // The three numbers go into one string, as in "128870400 32885760 25000", so that a single
    // comparison covers longitude, latitude and scale.
    std::string lastPosition() const {
        int32_t longitude = 0, latitude = 0, scale = 0;
        frame->GetLastPosition(longitude, latitude, scale);
        return std::to_string(longitude) + " " + std::to_string(latitude) + " " + std::to_string(scale);
    }

    com::Ptr<ITKView> object;
    torvek::map_testing::Log log;
};

// Each case starts from the same centre and scale but keeps the history and address list of the
// cases before it, which is why those two are checked by difference and not by absolute count.
TEST_F(MapViewInFrameTest, NavigateMovesTheMapAndRecordsThePlaceReached) {
    struct Case {
        const char* what;
        std::string url;
        std::string name;
        bool addHistory;
        V calls;                  // what the control was told
        // The entry takes the name given to Navigate. With an empty name, as in the first case, it
        // takes the place name the control reports.
        std::string historyTitle;  // of the entry added; empty: none added
        std::string address;
    };
    // Expected addresses are always complete, even where the link left something out: the missing
    // part is filled in from the control. A link with only realscale=50000 therefore gives the
    // starting centre, written out in degrees, minutes and seconds, together with 50000.
    const std::string keepCentre = "tk://torvek/map/pos?longitude=E139.46.13.0&latitude=N35.40.39.5&realscale=50000";
    const std::string moved = "tk://torvek/map/pos?longitude=E139.45.30.0&latitude=N35.40.0.0&realscale=25000";
    const Case cases[] = {
        {"only a real scale: the centre stays", "tk://torvek/map/pos?realscale=50000", "", true,
         {"map.SetCenter 128812288 32880512", "map.nRealScale=50000", "map.Refresh"}, "東京都 千代田区", keepCentre},
        {"coordinates without a scale: the scale stays",
         "tk://torvek/map/pos?longitude=E139.45.30.0&latitude=N35.40.0.0", "皇居", true,
         {"map.SetCenter 128801280 32870400", "map.nRealScale=25000", "map.Refresh"}, "皇居", moved},
        {"one coordinate alone counts as none", "tk://torvek/map/pos?longitude=E139.45.30.0&realscale=50000", "", false,
         {"map.SetCenter 128812288 32880512", "map.nRealScale=50000", "map.Refresh"}, "", keepCentre},
        {"no history asked for", moved, "x", false,
         {"map.SetCenter 128801280 32870400", "map.nRealScale=25000", "map.Refresh"}, "", moved},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The previous case has moved the map, so centre and scale are put back. The second case
        // depends on it: its link has no scale and must find 25000, not the 50000 that the first
        // case wrote.
        map->centerLongitude = kLongitude;
        map->centerLatitude = kLatitude;
        map->store[L::nRealScale] = com::Variant(int32_t{25000});
        const auto before = history();
        // A copy is needed here, since the list itself may grow during the navigation and could
        // not then serve as the state before it.
        const std::vector<std::string> listedBefore = frame->Navigation().AddressList();
        // The four cases share two addresses. The third comes back to that of the first and the
        // fourth to that of the second, so for those two the list must keep its length.
        const bool known = std::find(listedBefore.begin(), listedBefore.end(), c.address) != listedBefore.end();
        log.clear();
        EXPECT_EQ(navigate(c.url, c.name, c.addHistory), 0u);
        EXPECT_EQ(log, c.calls);
        auto after = history();
        if (c.historyTitle.empty()) {
            EXPECT_EQ(after, before);
        } else {
            ASSERT_EQ(after.size(), before.size() + 1);
            EXPECT_EQ(after.back(), std::make_pair(c.historyTitle, c.address));
        }
        EXPECT_EQ(frame->Navigation().AddressText(), c.address);
        // The list takes an address once.
        EXPECT_EQ(frame->Navigation().AddressList().size(), listedBefore.size() + (known ? 0 : 1));
        const std::vector<std::string>& addresses = frame->Navigation().AddressList();
        EXPECT_NE(std::find(addresses.begin(), addresses.end(), c.address), frame->Navigation().AddressList().end());
        // The document title is the control's place name in every case, also where the history
        // entry was given another name such as 皇居.
        EXPECT_EQ(mapView->GetDocument()->GetTitle(), "東京都 千代田区");
    }
}

// The application object is reached in two ways, from the view's own Application() and through
// IObjectWithSite as an outside client would. Both must lead to the very same object, so the
// pointers are compared.
TEST_F(MapViewInFrameTest, TheFrameSitesTheViewWithItsApplication) {
    const com::Ptr<appservices::IApplication> application = frame->GetApplicationObject();
    ASSERT_TRUE(application);
    EXPECT_EQ(mapView->Object().Application(), application.get());
    com::Ptr<com::IObjectWithSite> withSite;
    ASSERT_EQ(object->QueryInterface(com::IObjectWithSite::iid, withSite.putVoid()), com::S_OK);
    com::Ptr<appservices::IApplication> site;
    ASSERT_EQ(withSite->GetSite(appservices::IApplication::iid, site.putVoid()), com::S_OK);
    EXPECT_EQ(site.get(), application.get());
}

TEST_F(MapViewInFrameTest, AWebAddressIsNoMapLinkAndChangesNothing) {
    navigate("tk://torvek/map/pos?realscale=50000", "", true);
    // Completing the drawing ends the busy state of the first navigation. Without it the last
    // check could not tell whether the web address had started the indicator.
    map->fire(E::DrawComplete);
    const auto before = history();
    const std::string address = frame->Navigation().AddressText();
    log.clear();
    EXPECT_EQ(navigate("http://example.com/map/pos?longitude=E139.45.30.0&latitude=N35.40.0.0", "web", true), 1u);
    EXPECT_EQ(log, V{});
    EXPECT_EQ(history(), before);
    EXPECT_EQ(frame->Navigation().AddressText(), address);
    EXPECT_FALSE(frame->IsBusy());
}

TEST_F(MapViewInFrameTest, TheBusyIndicatorRunsFromTheNavigationUntilTheDrawingCompletes) {
    EXPECT_FALSE(frame->IsBusy());
    navigate("tk://torvek/map/pos?realscale=50000", "", true);
    EXPECT_TRUE(frame->IsBusy());
    map->fire(E::DrawBegin);
    EXPECT_TRUE(frame->IsBusy());
    EXPECT_EQ(frame->GetMessageText(), "地図を描画しています。");
    map->fire(E::DrawComplete);
    EXPECT_FALSE(frame->IsBusy());
    // The completed drawing ends the navigation as well as the indicator. That is what the next
    // step relies on: with no navigation pending, a further DrawComplete must not stop a busy
    // state that somebody else started.
    EXPECT_FALSE(mapView->IsNavigating());
    // A drawing pass of its own (a scroll) leaves the indicator alone.
    frame->StartBusy();
    map->fire(E::DrawComplete);
    EXPECT_TRUE(frame->IsBusy());
}

TEST_F(MapViewInFrameTest, AMapLinkFromAnotherStartMovesTheMapAndTitlesTheFrame) {
    frame->show();
    const std::string link = "tk://torvek/map/pos?longitude=E139.45.30.0&latitude=N35.40.0.0&realscale=12500";
    map->land = "皇居外苑";
    log.clear();
    // The span includes the terminating zero, hence size() + 1. The SecondStart cases of the next
    // test pass the text without it, so OnCopyData has to accept both forms.
    ASSERT_TRUE(
        frame->Navigation().OnCopyData(std::span(reinterpret_cast<const uint8_t*>(link.c_str()), link.size() + 1)));
    EXPECT_EQ(log, (V{"map.SetCenter 128801280 32870400", "map.nRealScale=12500", "map.Refresh"}));
    // The link is recorded although it came from outside the window, and it is the first entry of
    // this frame.
    EXPECT_EQ(frame->Navigation().History().size(), 1u);
    EXPECT_EQ(frame->windowTitle().toStdString(), "皇居外苑 - Torvek");
}

// A map link whose place or scale is malformed or out of range is refused before anything moves,
// by whatever way it comes; the message follows once the caller is done.
TEST_F(MapViewInFrameTest, AMalformedMapLinkIsRefusedWithAMessageAndTheMapStays) {
    frame->show();
    const std::string good = "tk://torvek/map/pos?longitude=E139.45.30.0&latitude=N35.40.0.0&realscale=25000";
    // A good place is reached first, so that history, address list, last position and title hold
    // something that a refused link could spoil.
    ASSERT_TRUE(frame->Navigation().NavigateTo(good, std::string("皇居"), 1));
    map->fire(E::DrawComplete);
    // Any message still queued would appear here, before the cases start counting. The streamed
    // messages.front() in the next line is evaluated only if the assertion fails, and then the
    // list is not empty.
    QCoreApplication::processEvents();
    ASSERT_TRUE(messages.empty()) << messages.front();
    auto* address = frame->findChild<QComboBox*>("AddressBox");
    ASSERT_TRUE(address);

    // The ways a link comes in: typed into the address box, followed through NavigateTo, or handed
    // over by another start of the program through OnCopyData.
    enum class Way { AddressBar, Link, SecondStart };
    struct Case {
        const char* query;
        Way way;
    };
    // The queries go wrong in different ways: degrees beyond the range (E999, N91), a negative
    // scale, a letter after the scale's digits, coordinates without E or N, a minute of 60 where
    // 59 is the highest, and plain integers in place of the dotted form. Where only the scale is
    // bad, the good coordinates beside it must not move the map either.
    const Case cases[] = {
        {"longitude=E999.99.99.9&latitude=N-5", Way::AddressBar},
        {"longitude=E139.45.30.0&latitude=N35.40.0.0&realscale=-5", Way::AddressBar},
        {"longitude=E139.45.30.0&latitude=N35.40.0.0&realscale=25000x", Way::AddressBar},
        {"longitude=E139.45.30.0&latitude=N91.0.0.0", Way::Link},
        {"longitude=139.77&latitude=35.68", Way::Link},
        {"longitude=E139.60.0.0&latitude=N35.40.0.0", Way::SecondStart},
        {"longitude=503280000&latitude=128750000", Way::SecondStart},
    };
    for (const Case& c : cases) {
        const std::string link = std::string("tk://torvek/map/pos?") + c.query;
        SCOPED_TRACE(link);
        const auto before = history();
        const std::vector<std::string> listed = frame->Navigation().AddressList();
        const std::string position = lastPosition();
        log.clear();
        switch (c.way) {
        case Way::AddressBar:
            // Setting the text only fills the field; the Return key is what submits it.
            address->lineEdit()->setText(QString::fromStdString(link));
            QTest::keyClick(address->lineEdit(), Qt::Key_Return);
            break;
        // NavigateTo tells its caller of the refusal by returning false, whereas OnCopyData below
        // answers true for a link it has received even if the map cannot show it.
        case Way::Link: EXPECT_FALSE(frame->Navigation().NavigateTo(link, std::nullopt, 1)); break;
        case Way::SecondStart:
            // Answered at once: the other start is not kept waiting on the message.
            EXPECT_TRUE(
                frame->Navigation().OnCopyData(std::span(reinterpret_cast<const uint8_t*>(link.data()), link.size())));
            break;
        }
        EXPECT_TRUE(messages.empty()) << "the message waits until the caller is done";
        // The message is queued, so it shows only once events are processed. The comparison with a
        // list of one also catches a message given twice.
        QCoreApplication::processEvents();
        EXPECT_EQ(messages, V{torvek::kMalformedMapLinkMessage});
        // Emptied so that the next case again expects exactly one message.
        messages.clear();
        EXPECT_EQ(log, V{}) << "the control was told nothing";
        EXPECT_EQ(history(), before);
        EXPECT_EQ(frame->Navigation().AddressList(), listed);
        EXPECT_EQ(lastPosition(), position);
        EXPECT_EQ(frame->ViewSet().GetCurrentKind(), torvek::kViewKindMap);
        EXPECT_FALSE(frame->IsBusy());
        EXPECT_EQ(frame->windowTitle().toStdString(), "東京都 千代田区 - Torvek");
    }

    // The map view itself, asked by a client, answers that the link is none it can show.
    log.clear();
    // Asked directly, the view reports the refusal through its result alone. The message belongs
    // to the frame's navigation, so none may appear here even after the events have run.
    EXPECT_EQ(navigate("tk://torvek/map/pos?longitude=E999.99.99.9&latitude=N-5", "", true), 1u);
    QCoreApplication::processEvents();
    EXPECT_EQ(log, V{});
    EXPECT_TRUE(messages.empty());
}

// The event loop runs dry once: the moment the map view brings the frame's bars up to date.
void runUntilIdle() {
    // A nested loop that blocks for 20 ms, which processEvents would not do: it returns as soon as
    // the pending events are handled. The loop is also the timer's context object, so the quit
    // cannot reach it after it is destroyed.
    QEventLoop loop;
    QTimer::singleShot(20, &loop, &QEventLoop::quit);
    loop.exec();
}

// Where the slider's knob sits at a value, in the slider's pixels.
QPoint knobAt(const torvek::CToolbarSlider& slider, int value) {
    QStyleOptionSlider option;
    option.initFrom(&slider);
    option.orientation = slider.orientation();
    option.minimum = slider.minimum();
    option.maximum = slider.maximum();
    option.sliderPosition = value;
    option.sliderValue = value;
    option.singleStep = slider.singleStep();
    option.pageStep = slider.pageStep();
    option.tickPosition = slider.tickPosition();
    option.tickInterval = slider.tickInterval();
    option.subControls = QStyle::SC_All;
    return slider.style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, &slider).center();
}

// Qt distinguishes the button that caused an event from those held during it. A move has no
// causing button, so it gets NoButton there while buttons still says Left; a release names Left as
// its cause and passes no button as held. sendEvent delivers at once, so the widget has handled
// the event when this returns.
void sendMouse(QWidget* widget, QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    QMouseEvent e(type, QPointF(at), QPointF(widget->mapToGlobal(at)),
                  type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &e);
}

// The user's drag of the zoom slider's knob, its keys and a click on its groove move the map's scale
// as they happen, one scale change per level reached; the slider follows the map otherwise.
TEST_F(MapViewInFrameTest, TheZoomSliderMovesTheMapAsTheUserMovesIt) {
    frame->resize(900, 600);
    frame->show();
    // The knob positions are computed from the slider's real geometry, which is dependable only
    // once the window is on screen and laid out.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    ASSERT_TRUE(frame->Navigation().NavigateTo("tk://torvek/map/pos?realscale=25000", std::nullopt, 1));
    auto* slider = frame->findChild<torvek::CToolbarSlider*>("ZoomSlider");
    ASSERT_TRUE(slider);
    ASSERT_TRUE(slider->isVisible());
    // The level is set in the control directly and no event is fired. The slider picks it up in
    // the idle update, which runUntilIdle gives time to happen.
    map->level = 8;
    runUntilIdle();
    EXPECT_EQ(slider->value(), 8) << "the slider shows the map's level";
    map->calls.clear();

    // Dragging the knob: the map takes each level as the knob reaches it, several moves within one
    // level changing it once.
    sendMouse(slider, QEvent::MouseButtonPress, knobAt(*slider, 8), Qt::LeftButton);
    for (int value : {9, 10, 11}) {
        const QPoint from = knobAt(*slider, value - 1), to = knobAt(*slider, value);
        // This point is a third of the way to the next level: with knobs at 90 and 99 it would be
        // 93, short of the middle at 94.5. The slider keeps its old value there, so this move must
        // not add a scale change.
        sendMouse(slider, QEvent::MouseMove, (from * 2 + to) / 3, Qt::LeftButton);  // not yet past the middle
        runUntilIdle();
        sendMouse(slider, QEvent::MouseMove, to, Qt::LeftButton);
        // One pixel further is still the same level. Together with the move before, it must give a
        // single nScale call.
        sendMouse(slider, QEvent::MouseMove, to + QPoint(1, 0), Qt::LeftButton);
        runUntilIdle();
        EXPECT_EQ(map->level, value) << "during the drag";
        EXPECT_EQ(slider->value(), value);
    }
    // Moves quicker than the idle time: the map goes straight to where the knob is.
    sendMouse(slider, QEvent::MouseMove, knobAt(*slider, 10), Qt::LeftButton);
    sendMouse(slider, QEvent::MouseMove, knobAt(*slider, 9), Qt::LeftButton);
    sendMouse(slider, QEvent::MouseMove, knobAt(*slider, 7), Qt::LeftButton);
    // Three moves were sent without an idle moment between them, so the map is set once, to 7;
    // levels 10 and 9 are passed over.
    runUntilIdle();
    EXPECT_EQ(map->level, 7);
    sendMouse(slider, QEvent::MouseButtonRelease, knobAt(*slider, 7), Qt::NoButton);
    runUntilIdle();
    // One call for each of the three slow steps and one for the quick run. The release adds none,
    // as the map is already at the knob's level.
    EXPECT_EQ(map->calls, (V{"nScale 9", "nScale 10", "nScale 11", "nScale 7"}));
    EXPECT_EQ(map->level, 7) << "after the drag";
    EXPECT_EQ(slider->value(), 7);

    // Keys step it.
    map->calls.clear();
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_Right);
    runUntilIdle();
    EXPECT_EQ(map->level, 8);
    // Two steps before the next idle moment, 8 to 7 to 6, reach the map as the single call nScale
    // 6.
    QTest::keyClick(slider, Qt::Key_Left);
    QTest::keyClick(slider, Qt::Key_Left);
    runUntilIdle();
    EXPECT_EQ(map->level, 6);
    QTest::keyClick(slider, Qt::Key_Home);
    runUntilIdle();
    EXPECT_EQ(map->level, 0);
    EXPECT_EQ(map->calls, (V{"nScale 8", "nScale 6", "nScale 0"}));

    // A click on the groove right of the knob moves towards it.
    const QPoint groove = knobAt(*slider, 6);
    sendMouse(slider, QEvent::MouseButtonPress, groove, Qt::LeftButton);
    sendMouse(slider, QEvent::MouseButtonRelease, groove, Qt::NoButton);
    runUntilIdle();
    // How far one click moves depends on the slider's page step and the style, so only the
    // direction is checked, and that map and slider agree.
    EXPECT_GT(slider->value(), 0);
    EXPECT_EQ(map->level, slider->value());

    // The map zoomed by other means: the slider follows, and the map is told nothing.
    map->calls.clear();
    // The fake's level is changed before the event is fired, so that whoever reads it on the event
    // finds the new one. The slider's move to 3 must not come back as an nScale call, or map and
    // slider would drive each other.
    map->level = 3;
    map->fire(E::ScaleChanged, chartview::lumvixScaleMask(3));
    runUntilIdle();
    EXPECT_EQ(slider->value(), 3);
    EXPECT_EQ(map->calls, V{});
}

TEST_F(MapViewInFrameTest, TheMapMovedByHandReachesTheFrameOnlyWhileTheViewIsShown) {
    frame->show();
    ASSERT_TRUE(frame->ViewSet().SwitchTo(torvek::kViewKindWeb));
    ASSERT_FALSE(mapView->isVisible());
    frame->Navigation().SetAddressText("about:blank");
    // Taken while the map is hidden, to show that the event below leaves the last position alone
    // as well as the address text.
    const std::string position = lastPosition();
    map->centerLongitude = 128870400;  // E139.50.0.0
    map->centerLatitude = 32885760;    // N35.41.0.0
    map->land = "中央区";
    // The event's arguments are deliberately no real position. What the frame shows later comes
    // from the control's centre, which is why that is set before firing.
    map->fire(E::CenterPosition, com::Variant("E1"), com::Variant("N2"));
    EXPECT_EQ(frame->Navigation().AddressText(), "about:blank");
    EXPECT_EQ(lastPosition(), position);

    ASSERT_TRUE(frame->ViewSet().SwitchTo(torvek::kViewKindMap));
    const std::size_t listed = frame->Navigation().AddressList().size();
    // The same event again, now with the view shown. The expected address is built from the centre
    // set above and the control's scale of 25000, not from E1 and N2.
    map->fire(E::CenterPosition, com::Variant("E1"), com::Variant("N2"));
    const std::string url = "tk://torvek/map/pos?longitude=E139.50.0.0&latitude=N35.41.0.0&realscale=25000";
    EXPECT_EQ(frame->Navigation().AddressText(), url);
    EXPECT_EQ(frame->Navigation().AddressList().size(), listed) << "the address is shown, not listed";
    EXPECT_EQ(lastPosition(), "128870400 32885760 25000");
    EXPECT_EQ(mapView->GetDocument()->GetTitle(), "中央区");

    // The new scale has to be in the store before the event, because the last position is expected
    // to carry 50000, which is not the event's argument.
    map->store[L::nRealScale] = com::Variant(int32_t{50000});
    map->fire(E::ScaleChanged, int32_t{0x2000000});
    EXPECT_EQ(lastPosition(), "128870400 32885760 50000");
}

TEST_F(MapViewInFrameTest, TheIdleStatusTextFollowsTheMapOnlyWithThePointerOverIt) {
    frame->resize(400, 300);
    frame->show();
    // A point 20 pixels beyond the frame's lower right corner; the assertion below makes sure that
    // it is not over the map view.
    const QPoint outside = frame->mapToGlobal(QPoint(frame->width() + 20, frame->height() + 20));
    ASSERT_FALSE(mapView->rect().contains(mapView->mapFromGlobal(outside)));
    map->fire(E::DrawComplete);
    // A text the map would not produce. If it is still there after the idle update, the view has
    // written nothing.
    frame->SetMessageText("other");
    QCursor::setPos(outside);
    // The idle update is called directly, so the result does not depend on when the event loop
    // next goes idle.
    mapView->OnIdleUpdateCmdUI();
    EXPECT_EQ(frame->GetMessageText(), "other");

    QCursor::setPos(mapView->mapToGlobal(mapView->rect().center()));
    mapView->OnIdleUpdateCmdUI();
    EXPECT_EQ(frame->GetMessageText(), mapView->StatusText());
    EXPECT_NE(frame->GetMessageText().find("東京都 千代田区"), std::string::npos);

    // With the route list bar up the bar takes the idle update instead.
    mapView->GetRouteBar()->show();
    frame->SetMessageText("other");
    mapView->OnIdleUpdateCmdUI();
    EXPECT_EQ(frame->GetMessageText(), "other");
}

TEST_F(MapViewInFrameTest, TheRouteBarDocksInTheFrame) {
    frame->resize(800, 600);
    frame->show();
    torvek::CRouteBar* bar = mapView->GetRouteBar();
    ASSERT_NE(bar, nullptr);
    QDockWidget* dock = bar->GetDock();
    ASSERT_NE(dock, nullptr);
    EXPECT_EQ(dock->parentWidget(), frame.get());
    EXPECT_EQ(frame->dockWidgetArea(dock), Qt::RightDockWidgetArea);
    // The bar is a child inside its dock and no window of its own. Both stay hidden until the
    // command is given, and it must then show the dock in the frame's right area, not floating.
    EXPECT_FALSE(bar->isWindow());
    EXPECT_FALSE(dock->isVisible());
    ASSERT_TRUE(mapView->OnCmdMsg(torvek::kCmdRouteBar));
    EXPECT_TRUE(dock->isVisible());
    EXPECT_FALSE(dock->isFloating());
    EXPECT_TRUE(bar->isVisible());
}

TEST_F(MapViewInFrameTest, AFavouriteFromTheShortcutMenuGoesToTheApplicationsFavouritesFolder) {
    com::Bstr folder;
    ASSERT_EQ(frame->Folders()->get_FavoritesFolder(folder.put()), com::S_OK);
    const std::filesystem::path favourites(std::string(com::bstrView(folder.get())));
    std::filesystem::create_directories(favourites);
    // A file left by an earlier run would let the check for its existence pass without anything
    // being saved. Removing a file that is not there is no error.
    std::filesystem::remove(favourites / "神田.lls");
    // This place differs from the map's centre by ten seconds each way, so the shortcut read back
    // at the end shows that the pointer's place was saved and not the centre.
    map->fire(E::MousePosition, com::Variant("E139.46.23.0"), com::Variant("N35.40.29.5"));
    std::string offered;
    // The hook acts as the user in the dialog. It reads the offered name before overwriting it.
    // The cast to a reference throws if a different dialog comes up, so a wrong one cannot pass
    // unnoticed.
    ui::setDialogHook([&](QDialog& dialog) {
        auto& favourite = dynamic_cast<torvek::CAddFavoriteDlg&>(dialog);
        offered = favourite.NameEdit()->text().toStdString();
        favourite.NameEdit()->setText(QStringLiteral("神田"));
        favourite.accept();
        return dialog.result();
    });
    // The map popup's item, chosen through the frame's route.
    ui::setMenuHook([](const std::vector<ui::MenuItem>& items) {
        // The entry is found by its text at the top level of the menu, depth 0, and its index is
        // the choice. If it is missing, -1 chooses nothing and the missing file fails the test.
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i].text == "お気に入りに追加(A)..." && items[i].depth == 0) return static_cast<int>(i);
        return -1;
    });
    com::Variant none;
    map->fire(E::ContextMenu, int32_t{10}, int32_t{20}, com::Variant::byRef(com::VT_VARIANT, &none), int32_t{0},
              int32_t{0});
    // Both hooks are global, and the dialog hook holds a reference to the local string offered.
    // They are removed once the menu is done, so that no later test runs into them.
    ui::setMenuHook({});
    ui::setDialogHook({});
    EXPECT_TRUE(messages.empty()) << messages.front();
    EXPECT_EQ(offered, "東京都 千代田区");
    chartview::CLls shortcut;
    ASSERT_TRUE(std::filesystem::exists(favourites / "神田.lls"));
    shortcut.LoadFromFile(favourites / "神田.lls");
    // In units of 1/256 second: 503183 * 256 = 128814848 for the longitude. The latitude's half
    // second adds 128 to 128429 * 256, which gives 32877952.
    EXPECT_EQ(shortcut.GetLongitude(), (139 * 3600 + 46 * 60 + 23) * 256);
    EXPECT_EQ(shortcut.GetLatitude(), (35 * 3600 + 40 * 60 + 29) * 256 + 128);
    std::filesystem::remove(favourites / "神田.lls");
}

}  // namespace
