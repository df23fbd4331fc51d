// The driving screen inside the page manager with the real route column and GPS panels: its texts
// on every update, the route column given the guided route, the "メニュー"/"ＧＰＳ" button against
// the map's follow value, a section chosen in the column moving the map, leave and re-entry, the
// panels attached to the test receiver and detached once, and the entry refused without a control.
#include "navpilot/pages/navigation/driving_screen_page.h"

#include "navpilot/core/gps_device.h"
#include "navpilot/core/guide_message.h"
#include "navpilot/core/timer_source.h"
#include "navpilot/pages/navigation/navigation_menu_pages.h"
#include "navpilot/pages/navigation/tests/route_job_fixture.h"
#include "navpilot/shell/loaded_picture.h"
#include "navpilot/shell/page_keys.h"
#include "platform/com/dispatch.h"
#include "testing/positioning/test_positioning.h"

#include <QAbstractButton>
#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <QTextLayout>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using navpilot::CNavigation0;
using navpilot::CNaviPoint;
using navpilot::CNaviPointEx;
using navpilot::PageRect;
using navpilot_test::GuidedFrame;
using navpilot_test::MenuPage;

constexpr int kGpsMessageBase = 0x0400 + 204;

class DrivingScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(frame.mapReady);
        skinFolder.Write("npbk121", Qt::darkBlue, 96, 100);
        frame.system.guideMessage = &message;
        // The map control's centre moves reach the pane as its events do.
        frame.Map()->centerPosition = [this](int32_t, int32_t) { frame.mapPane.GetBaseWnd()->OnCenterPosition(); };
        frame.Map()->scaleChanged = [this](int32_t) { frame.mapPane.GetBaseWnd()->OnScaleChanged(); };
        ASSERT_TRUE(frame.manager->RegisterPage(new MenuPage(&frame)));
        ASSERT_TRUE(frame.manager->RegisterPage(new CNavigation0(&frame.site, &frame)));
        ASSERT_TRUE(frame.manager->RegisterPage(new navpilot::CNavigation01(&frame.site, &frame)));
        frame.manager->GoTo("MENU", nullptr);
    }
    void TearDown() override { EXPECT_TRUE(frame.boxes.empty()) << frame.boxes.front(); }

    void enter() {
        frame.Current()->GoToPage(navpilot::kDrivingScreenPageId, navpilot::CPageTransitionData());
        frame.Pump();
        ASSERT_EQ(frame.CurrentId(), navpilot::kDrivingScreenPageId);
        // The frame lays the new page out in its pane: NavPilot's is 210 pixels wide.
        frame.manager->ResizeCurrentPage(kPaneWidth, kPaneHeight);
    }
    static constexpr int32_t kPaneWidth = 210, kPaneHeight = 420;
    CNavigation0* page() const { return dynamic_cast<CNavigation0*>(frame.Current()); }
    std::string text(int32_t id) const { return frame.Current()->GetItemText(id); }
    QTreeWidget* rows() const {
        control::ControlSite* site = frame.Current()->GetControlSite(navpilot::kRouteListId);
        return site ? qobject_cast<QTreeWidget*>(site->widget()) : nullptr;
    }
    QAbstractButton* button() const {
        return qobject_cast<QAbstractButton*>(frame.Current()->GetItem(navpilot::kMenuGpsButtonId));
    }
    com::Variant panelProperty(int32_t id, com::DISPID dispid) const {
        return com::getProperty(frame.Current()->GetControlSite(id)->dispatch().get(), dispid);
    }
    // The user drags the map away from the vehicle.
    void moveMapByHand() { frame.mapPane.MoveTo(CNaviPoint(frame.Map()->centerLongitude + 5000, 7)); }

    navpilot_test::SkinFolder skinFolder;
    navpilot::CGuideMessage message;
    GuidedFrame frame;
};

TEST_F(DrivingScreenTest, TheEntryLaysOutTheControlsAndGivesThePanelsTheirColours) {
    frame.GuideExampleRoute();
    enter();
    CNavigation0* p = page();
    EXPECT_EQ(p->GetKeyMode(), navpilot::kKeyModeZoomAndScroll);
    EXPECT_EQ(frame.mapPane.GetFollowMode(0), 0);
    EXPECT_EQ(p->GetShownButtonState(), 0);
    EXPECT_EQ(text(navpilot::kMenuGpsButtonId), "メニュー");
    EXPECT_EQ(text(navpilot::kPageTitleId), "ナビゲーション");
    struct Placed {
        int32_t id;
        PageRect at;
    };
    // The sky plot takes the size of the skin's frame picture; the route column keeps its bottom
    // right corner, which follows the page's (80 pixels taller than the template).
    const navpilot::CLoadedPicture* skyFrame = frame.skin.GetFrameBitmap(0);
    ASSERT_TRUE(skyFrame);
    const QSize sky = skyFrame->GetSize(*p->GetWindow());
    EXPECT_GT(sky.width(), 50);
    for (const Placed& c : {Placed{navpilot::kSkyPlotId, {4, 50, 4 + sky.width(), 50 + sky.height()}},
                            Placed{navpilot::kStatusTextId, {148, 58, 202, 72}},
                            Placed{navpilot::kStatusFrameId, {146, 56, 202, 72}},
                            Placed{navpilot::kSpeedTextId, {148, 82, 180, 96}},
                            Placed{navpilot::kSpeedFrameId, {146, 80, 180, 96}},
                            Placed{navpilot::kLevelMeterId, {115, 112, 196, 146}},
                            Placed{navpilot::kStatusLabelId, {117, 58, 157, 72}},
                            Placed{navpilot::kReceptionLabelId, {12, 34, 112, 48}},
                            Placed{navpilot::kSpeedUnitId, {184, 82, 208, 96}},
                            Placed{navpilot::kRouteListId, {13, 165, 202, 370}},
                            Placed{navpilot::kGuidanceTextId, {8, 374, 202, 414}}}) {
        PageRect at;
        ASSERT_TRUE(p->GetItemRect(c.id, &at)) << c.id;
        EXPECT_EQ(at, c.at) << c.id;
    }
    namespace D = gpspanel::dispid;
    EXPECT_EQ(panelProperty(navpilot::kSkyPlotId, D::ShowFrame).toInt32(), 0);
    EXPECT_EQ(panelProperty(navpilot::kSkyPlotId, D::ShowDirection).toInt32(), 0);
    EXPECT_EQ(panelProperty(navpilot::kSkyPlotId, D::EraseBackGround).toInt32(), 0);
    EXPECT_EQ(static_cast<uint32_t>(panelProperty(navpilot::kSkyPlotId, D::OrbitColor).toInt32()), 0x948A00u);
    EXPECT_EQ(static_cast<uint32_t>(panelProperty(navpilot::kSkyPlotId, D::OrbitLowColor).toInt32()), 0xFFED00u);
    EXPECT_EQ(static_cast<uint32_t>(panelProperty(navpilot::kSkyPlotId, D::OrbitMidColor).toInt32()), 0x4A4500u);
    EXPECT_EQ(panelProperty(navpilot::kLevelMeterId, control::DISPID_APPEARANCE).toInt32(), 1);
    EXPECT_EQ(static_cast<uint32_t>(panelProperty(navpilot::kLevelMeterId, D::MeterBaseColor).toInt32()), 0x632A1Eu);
    EXPECT_EQ(static_cast<uint32_t>(panelProperty(navpilot::kLevelMeterId, D::LevelOnColor).toInt32()), 0xFFED00u);
    EXPECT_EQ(static_cast<uint32_t>(panelProperty(navpilot::kLevelMeterId, D::LevelOffColor).toInt32()), 0xA98210u);
    // The route column shows the guided route's four sections.
    ASSERT_TRUE(rows());
    EXPECT_EQ(rows()->topLevelItemCount(), 4);
}

TEST_F(DrivingScreenTest, EveryUpdateSetsTheStatusSpeedAndGuidanceTexts) {
    enter();
    struct Case {
        int32_t status;
        const char* text;
    };
    for (const Case& c : {Case{0, "測位不可"}, Case{1, "未測位"}, Case{2, "２Ｄ"}, Case{3, "３Ｄ"}, Case{7, ""}}) {
        frame.data.receiverStatus = c.status;
        page()->OnUpdatePage();
        EXPECT_EQ(text(navpilot::kStatusTextId), c.text) << c.status;
    }
    struct Speed {
        int32_t value;
        const char* text;
    };
    for (const Speed& s : {Speed{0, "  0"}, Speed{7, "  7"}, Speed{42, " 42"}, Speed{120, " 120"}, Speed{-3, " -3"}}) {
        frame.data.currentSpeed = s.value;
        page()->OnUpdatePage();
        EXPECT_EQ(text(navpilot::kSpeedTextId), s.text) << s.value;
    }
    EXPECT_EQ(navpilot::SpeedText(1234), " 1234");
    // Without a fix the last fix's speed is not the car's: no number at all.
    struct Lost {
        int32_t status, speed;
        const char* text;
    };
    for (const Lost& l : {Lost{3, 18, " 18"}, Lost{1, 18, ""}, Lost{0, 18, ""}, Lost{2, 18, " 18"}, Lost{1, 0, ""}}) {
        frame.data.receiverStatus = l.status;
        frame.data.currentSpeed = l.speed;
        page()->OnUpdatePage();
        EXPECT_EQ(text(navpilot::kSpeedTextId), l.text) << l.status << " " << l.speed;
    }
    // The guidance text: the state's while no event shows, then the event's.
    message.SetState(1);
    page()->OnUpdatePage();
    EXPECT_EQ(text(navpilot::kGuidanceTextId), navpilot::CGuideMessage::StateText(1));
    EXPECT_FALSE(text(navpilot::kGuidanceTextId).empty());
    message.ShowEvent(9);
    page()->OnUpdatePage();
    EXPECT_EQ(text(navpilot::kGuidanceTextId), navpilot::CGuideMessage::EventText(9));
    EXPECT_NE(text(navpilot::kGuidanceTextId), navpilot::CGuideMessage::StateText(1));
}

// The guidance line as the driver sees it at the pane's default width: each text whole in the
// line's rectangle, and a text too long for one line broken into even lines, not with its last
// characters alone below ("ＧＰＳ受信機からデータが届きません。" left "ん。" on a line of its own).
TEST_F(DrivingScreenTest, EachGuidanceTextShowsWholeOnEvenLines) {
    enter();
    auto* line = qobject_cast<QLabel*>(frame.Current()->GetItem(navpilot::kGuidanceTextId));
    ASSERT_TRUE(line);
    // The lines as the label lays them out, wrapping as it does.
    const auto shownLines = [&] {
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        std::vector<QString> lines;
        const QString text = line->text();
        for (const QString& paragraph : text.split('\n')) {
            QTextLayout part(paragraph, line->font());
            part.setTextOption(option);
            part.beginLayout();
            for (QTextLine l = part.createLine(); l.isValid(); l = part.createLine()) {
                l.setLineWidth(line->contentsRect().width());
                lines.push_back(paragraph.mid(l.textStart(), l.textLength()));
            }
            part.endLayout();
        }
        return lines;
    };
    const auto check = [&](const std::string& expected) {
        page()->OnUpdatePage();
        QString shown = line->text();
        EXPECT_EQ(shown.remove('\n').toStdString(), expected);
        const std::vector<QString> lines = shownLines();
        const int room = line->contentsRect().width();
        const QFontMetrics metrics(line->font());
        EXPECT_LE(int(lines.size()) * metrics.lineSpacing(), line->contentsRect().height() + metrics.leading())
            << expected;
        int widest = 0;
        for (const QString& l : lines) widest = std::max(widest, metrics.horizontalAdvance(l));
        EXPECT_LE(widest, room) << expected;
        for (const QString& l : lines)
            EXPECT_GE(metrics.horizontalAdvance(l) * 2, widest)
                << expected << ": a short line \"" << l.toStdString() << "\" of " << lines.size();
    };
    message.SetReceiverSilent(true);
    check(navpilot::kReceiverSilentText);
    message.SetReceiverSilent(false);
    for (int32_t code = 1; code <= 14; ++code) {
        message.ShowEvent(code);
        check(navpilot::CGuideMessage::EventText(code));
    }
}

TEST_F(DrivingScreenTest, TheStatusAndSpeedTakeTheSkinsSecondTextColour) {
    // At night both colours are white: the values lie on the dark page like every other text (black
    // on the night's dark blue could not be read).
    frame.skin.currentScheme = navpilot::CSkinTable::kNightScheme;
    enter();
    const auto colourOf = [&](int32_t id) { return frame.Current()->GetItem(id)->palette().color(QPalette::WindowText); };
    EXPECT_EQ(colourOf(navpilot::kStatusTextId), QColor(Qt::white));
    EXPECT_EQ(colourOf(navpilot::kSpeedTextId), QColor(Qt::white));
    for (int32_t id : {navpilot::kStatusLabelId, navpilot::kSpeedLabelId, navpilot::kGuidanceTextId,
                       navpilot::kSpeedUnitId, navpilot::kReceptionLabelId})
        EXPECT_EQ(colourOf(id), QColor(Qt::white)) << id;
}

TEST_F(DrivingScreenTest, TheSkyFrameIsDrawnBehindTheSkyPlot) {
    skinFolder.Write("npbk00", Qt::gray, 210, 24);
    skinFolder.Write("npbk12", Qt::green, 210, 240);  // the navigation pages' background
    enter();
    QWidget* surface = frame.Current()->GetSurface();
    ASSERT_TRUE(surface);
    QImage painted(surface->size(), QImage::Format_RGB32);
    painted.fill(Qt::white);
    // The page's own painting, without its controls: the skin background, then the frame picture.
    surface->render(&painted, {}, {}, QWidget::DrawWindowBackground);
    navpilot::PageRect sky;
    ASSERT_TRUE(frame.Current()->GetItemRect(navpilot::kSkyPlotId, &sky));
    EXPECT_EQ(QColor(painted.pixel(sky.left + 10, sky.top + 10)), QColor(Qt::darkBlue));
    EXPECT_EQ(QColor(painted.pixel(sky.right - 10, sky.bottom - 10)), QColor(Qt::darkBlue));
    // Beside it the page background.
    EXPECT_EQ(QColor(painted.pixel(sky.right + 20, sky.top + 10)), QColor(Qt::green));
}

TEST_F(DrivingScreenTest, WithoutAGuidedRouteTheColumnStaysEmptyAndThePositionIsSkipped) {
    enter();
    ASSERT_TRUE(rows());
    EXPECT_EQ(rows()->topLevelItemCount(), 0);
    page()->OnUpdatePage();
    EXPECT_EQ(rows()->topLevelItemCount(), 0);
    EXPECT_EQ(text(navpilot::kStatusTextId), "測位不可");
}

TEST_F(DrivingScreenTest, TheVehiclesPlaceOnTheRouteScrollsTheColumnToItsSection) {
    frame.GuideExampleRoute();
    enter();
    ASSERT_TRUE(rows());
    QScrollBar* bar = rows()->verticalScrollBar();
    EXPECT_EQ(bar->value(), 0);
    // On the last section's node: its row comes into view below the first ones.
    frame.guide.UpdatePosition(CNaviPointEx(CNaviPoint(600, 0), 6, 0), true);
    page()->OnUpdatePage();
    EXPECT_GT(bar->value(), 0);
}

TEST_F(DrivingScreenTest, AfterTheMapMovedTheButtonFirstRecentresThenOpensTheMenu) {
    enter();
    moveMapByHand();
    EXPECT_EQ(frame.mapPane.GetFollowMode(0), 1);
    EXPECT_EQ(text(navpilot::kMenuGpsButtonId), "ＧＰＳ");
    EXPECT_EQ(page()->GetShownButtonState(), 1);
    // A change of scale is no move.
    frame.mapPane.SetScale(0, 50000);
    EXPECT_EQ(text(navpilot::kMenuGpsButtonId), "ＧＰＳ");

    button()->click();
    frame.Pump();
    EXPECT_EQ(frame.CurrentId(), navpilot::kDrivingScreenPageId);
    EXPECT_EQ(frame.mapPane.GetFollowMode(0), 0);
    EXPECT_EQ(text(navpilot::kMenuGpsButtonId), "メニュー");

    button()->click();
    frame.Pump();
    EXPECT_EQ(frame.CurrentId(), navpilot::kNavigationMenuPageId);
}

TEST_F(DrivingScreenTest, ASectionChosenInTheColumnMovesTheMapToItsFirstNode) {
    frame.GuideExampleRoute();
    enter();
    ASSERT_TRUE(rows());
    ASSERT_EQ(rows()->topLevelItemCount(), 4);
    // The third section, W2, starts at (400, 0).
    QTreeWidgetItem* third = rows()->topLevelItem(2);
    rows()->scrollToItem(third);
    const QRect at = rows()->visualItemRect(third);
    QTest::mouseClick(rows()->viewport(), Qt::LeftButton, {}, at.center());
    EXPECT_EQ(frame.Map()->centerLongitude, 400);
    EXPECT_EQ(frame.Map()->centerLatitude, 0);
    EXPECT_EQ(frame.mapPane.GetFollowMode(0), 1);
    EXPECT_EQ(text(navpilot::kMenuGpsButtonId), "ＧＰＳ");
}

TEST_F(DrivingScreenTest, LeavingMarksThePageAndComingBackResetsTheButton) {
    enter();
    moveMapByHand();
    ASSERT_EQ(text(navpilot::kMenuGpsButtonId), "ＧＰＳ");
    frame.Current()->GoToPage(navpilot::kNavigationMenuPageId, navpilot::CPageTransitionData());
    frame.Pump();
    ASSERT_EQ(frame.CurrentId(), navpilot::kNavigationMenuPageId);
    // Another page shown: fixes move the mark, not the map.
    EXPECT_EQ(frame.mapPane.GetFollowMode(0), 1);
    // The page left no listener behind: a move now is nobody's.
    moveMapByHand();
    frame.Current()->ReturnToMark();
    frame.Pump();
    ASSERT_EQ(frame.CurrentId(), navpilot::kDrivingScreenPageId);
    EXPECT_EQ(frame.mapPane.GetFollowMode(0), 0);
    EXPECT_EQ(page()->GetShownButtonState(), 0);
    EXPECT_EQ(text(navpilot::kMenuGpsButtonId), "メニュー");
}

// The page on a template without one of its hosted controls.
class LackingPage : public CNavigation0 {
public:
    LackingPage(navpilot::CPageSite* site, QObject* owner, int32_t without)
        : CNavigation0(site, templateWithout(without), owner) {}
    static navpilot::PageTemplate templateWithout(int32_t id) {
        navpilot::PageTemplate t = navpilot::DrivingScreenTemplate();
        std::erase_if(t.items, [id](const navpilot::PageItem& item) { return item.id == id; });
        return t;
    }
};

TEST(DrivingScreen, ATemplateWithoutAHostedControlFailsTheEntryWithItsText) {
    struct Case {
        int32_t without;
        const char* text;
    };
    for (const Case& c : {Case{navpilot::kRouteListId, "ルートリストコントロールが生成できない"},
                          Case{navpilot::kSkyPlotId, "天空図コントロール１が生成できない"},
                          Case{navpilot::kLevelMeterId, "天空図コントロール２が生成できない"}}) {
        GuidedFrame lacking;
        ASSERT_TRUE(lacking.manager->RegisterPage(new MenuPage(&lacking)));
        ASSERT_TRUE(lacking.manager->RegisterPage(new LackingPage(&lacking.site, &lacking, c.without)));
        lacking.manager->GoTo("MENU", nullptr);
        lacking.Current()->GoToPage(navpilot::kDrivingScreenPageId, navpilot::CPageTransitionData());
        lacking.Pump();
        EXPECT_NE(lacking.CurrentId(), navpilot::kDrivingScreenPageId) << c.without;
        ASSERT_EQ(lacking.boxes.size(), 1u) << c.without;
        EXPECT_EQ(lacking.boxes.front(), c.text);
        // A refused entry leaves no listener on the map: a move finds nobody to tell.
        lacking.mapPane.MoveTo(CNaviPoint(123, 456));
        EXPECT_EQ(lacking.mapPane.GetFollowMode(0), 0);
    }
}

// The receiver: the test positioning plug-in, connected through the program's client.
class DrivingScreenReceiverTest : public DrivingScreenTest {
protected:
    void SetUp() override {
        scenario().reset();
        ASSERT_EQ(torvek_testing::registerTestPositioningDevice(0), com::S_OK);
        device.SetDeviceClassId(torvek_testing::kTestPositioningClasses[0].clsid);
        frame.system.gpsDevice = &device;
        DrivingScreenTest::SetUp();
    }
    void TearDown() override {
        DrivingScreenTest::TearDown();
        device.Disconnect();
    }
    static torvek_testing::TestPositioningScenario& scenario() { return torvek_testing::testPositioningScenario(); }

    navpilot::ManualTimerSource timers;
    navpilot::CGpsDevice device{kGpsMessageBase, timers};
};

TEST_F(DrivingScreenReceiverTest, ThePanelsAreAttachedWhileShownAndDetachedOnceAtClose) {
    ASSERT_TRUE(device.Connect(1));
    const int ownSinks = scenario().advisedSinks();
    for (int visit = 0; visit < 2; ++visit) {
        if (visit == 0) enter();
        else {
            frame.Current()->ReturnToMark();
            frame.Pump();
            ASSERT_EQ(frame.CurrentId(), navpilot::kDrivingScreenPageId);
        }
        EXPECT_TRUE(page()->IsDeviceAttached());
        // The sky plot's and the level meter's sinks (two each, one per event interface).
        EXPECT_EQ(scenario().advisedSinks(), ownSinks + 4) << visit;
        frame.Current()->GoToPage(navpilot::kNavigationMenuPageId, navpilot::CPageTransitionData());
        frame.Pump();
        EXPECT_EQ(scenario().advisedSinks(), ownSinks) << visit;
    }
}

TEST_F(DrivingScreenReceiverTest, WithoutADeviceObjectThePanelsStayUnattached) {
    const int before = scenario().advisedSinks();
    enter();
    EXPECT_FALSE(page()->IsDeviceAttached());
    EXPECT_EQ(scenario().advisedSinks(), before);
    EXPECT_EQ(text(navpilot::kStatusTextId), "測位不可");
    frame.Current()->GoToPage(navpilot::kNavigationMenuPageId, navpilot::CPageTransitionData());
    frame.Pump();
    EXPECT_EQ(scenario().advisedSinks(), before);
}

}  // namespace
