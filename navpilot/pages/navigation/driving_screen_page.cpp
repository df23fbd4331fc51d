/*
 * Runs the driving screen: a page with receiver status, speed, a sky plot, a level meter, the
 * route column and a guidance text beside the map pane. Entering binds the embedded controls to
 * their wrappers, hands both GPS panels the device object, lays out the items and registers the
 * page as the pane's listener. From then on OnUpdatePage pulls position, fix and guidance from the
 * site's shared objects into the column and labels. The pane's follow mode ties the rest together:
 * 0 means the map follows the vehicle, and a moved map centre sets it to 1. The single menu button
 * reads that mode to choose between opening the menu and resuming the following.
 */
#include "navpilot/pages/navigation/driving_screen_page.h"

#include "navpilot/core/gps_device.h"
#include "navpilot/core/guide_message.h"
#include "navpilot/core/guide_route.h"
#include "navpilot/core/route_guide.h"
#include "navpilot/pages/navigation/navigation_menu_pages.h"
#include "navpilot/pages/navigation/navigation_site.h"
#include "navpilot/shell/loaded_picture.h"
#include "navpilot/shell/page_keys.h"
#include "navpilot/shell/skin_table.h"
#include "platform/com/exceptions.h"
#include "platform/ui/message_box.h"
#include "platform/ui/test_report.h"
#include "tripobj/tripobj_interfaces.h"

#include <QFrame>
#include <QLabel>
#include <QLoggingCategory>
#include <QPainter>
#include <QWidget>

#include <cstdio>
#include <exception>

namespace navpilot {

namespace {

Q_LOGGING_CATEGORY(lcDrivingScreen, "torvek.navpilot.drivingscreen", QtInfoMsg)

// Where the sky plot's frame picture goes; the plot takes the picture's size.
constexpr int32_t kSkyPlotX = 4;
constexpr int32_t kSkyPlotY = 50;

}  // namespace

// Each frame comes just before its text and starts 2 pixels further left and higher, with the same
// right and bottom edges: the status frame spans 146 to 202, its text 148 to 202. OnEnterPage sets
// most of these positions again, so a changed coordinate must be changed there too.
PageTemplate DrivingScreenTemplate() {
    return PageTemplate{210,
                        340,
                        {
                            {kPageTitleId, PageItemKind::Static, "ナビゲーション", 0, 0, 210, 28},
                            {kMenuGpsButtonId, PageItemKind::Button, kMenuButtonText, 132, 28, 74, 22},
                            {kReceptionLabelId, PageItemKind::Static, "GPS受信：", 12, 34, 100, 14},
                            {kSkyPlotId, PageItemKind::Control, gpspanel::kSkyPlotProgId, 4, 50, 108, 108},
                            {kStatusLabelId, PageItemKind::Static, "測位：", 117, 58, 40, 14},
                            {kStatusFrameId, PageItemKind::Static, "", 146, 56, 56, 16},
                            {kStatusTextId, PageItemKind::Static, "", 148, 58, 54, 14, kItemCenter},
                            {kSpeedLabelId, PageItemKind::Static, "速度：", 117, 82, 40, 14},
                            {kSpeedFrameId, PageItemKind::Static, "", 146, 80, 34, 16},
                            {kSpeedTextId, PageItemKind::Static, "", 148, 82, 32, 14, kItemRight},
                            {kSpeedUnitId, PageItemKind::Static, "km", 184, 82, 24, 14},
                            {kLevelMeterId, PageItemKind::Control, gpspanel::kLevelMeterProgId, 115, 112, 81, 34},
                            {kRouteListId, PageItemKind::Control, routepanel::kRoutePanelProgId, 8, 170, 194, 120},
                            {kGuidanceTextId, PageItemKind::Static, "%NAVIMESSAGE", 8, 294, 194, 40},
                        }};
}

// Codes 0 and 1 are the two states without a fix, and OnUpdatePage blanks the speed for the same
// two. An unknown code gives an empty text instead of an error.
const char* ReceiverStatusText(int32_t status) {
    switch (status) {
    case 0: return "測位不可";
    case 1: return "未測位";
    case 2: return "２Ｄ";
    case 3: return "３Ｄ";
    default: return "";
    }
}

// The number is padded to three characters, and the space flag keeps a blank in place of a plus
// sign: 5 gives two blanks and 5, 45 gives one blank and 45, 120 gives four characters with a
// leading blank. Even the longest 32-bit value needs 11 characters, so 16 bytes suffice.
std::string SpeedText(int32_t speed) {
    char text[16];
    std::snprintf(text, sizeof text, "% 3d", speed);
    return text;
}

CNavigation0::CNavigation0(CPageSite* site, QObject* owner) : CNavigation0(site, DrivingScreenTemplate(), owner) {}

// Lets a caller supply another template while the page keeps the driving screen's id and
// behaviour; the item ids used below must then still exist in it.
CNavigation0::CNavigation0(CPageSite* site, PageTemplate pageTemplate, QObject* owner)
    : CNavigationCommon(site, kDrivingScreenPageId, std::move(pageTemplate), owner) {}

CNavigation0::~CNavigation0() {
    // A page object that goes while shown (the program's end) leaves no listener behind. The site's
    // blocks may be gone by now: the pane is the one remembered, which outlives the pages.
    if (listenedPane_) listenedPane_->RemoveListener(this);
    // Virtual calls made from here still resolve to this class's versions; from the base
    // destructor they no longer would.
    DestroyPage();
}

// Looked up afresh on each call and null when the site has no system objects, so callers test it.
// It can differ from listenedPane_, which is the pane the page registered with.
CMapPaneControl* CNavigation0::mapPane() const {
    const PageSystemObjects* system = SystemOf(GetSite());
    return system ? system->mapPane : nullptr;
}

bool CNavigation0::CreatePage(QWidget* parent, const PageRect& rect, int32_t controlId) {
    // The base creates the window first, since the items and control sites looked up below belong
    // to it.
    if (!CNavigationCommon::CreatePage(parent, rect, controlId)) return false;
    for (int32_t id : {kStatusFrameId, kSpeedFrameId})
        if (auto* frame = qobject_cast<QFrame*>(GetItem(id))) frame->setFrameStyle(QFrame::Box | QFrame::Plain);
    // The site goes with the window, and its events with it: a late event reaches no closed page.
    if (control::ControlSite* list = GetControlSite(kRouteListId))
        list->onEvent(routepanel::route_panel_events::SelChanged,
                      [this](control::EventArgs&) { OnRouteSelectionChanged(); });
    return true;
}

bool CNavigation0::OnEnterPage(CPageTransitionData* incoming) {
    CNavigationCommon::OnEnterPage(incoming);
    const PageSystemObjects* system = SystemOf(GetSite());
    const PageDataObjects* data = DataOf(GetSite());
    // Without a skin table this stays null: the plot then keeps its template size and
    // OnEraseBackground draws no picture.
    skyFrame_ = data && data->skinTable ? data->skinTable->GetFrameBitmap(0) : nullptr;

    const struct {
        int32_t id;
        const char* missing;
        control::ControlWrapper& wrapper;
    } controls[] = {{kRouteListId, kNoRouteListText, routeList_},
                    {kSkyPlotId, kNoSkyPlotText, skyPlot_},
                    {kLevelMeterId, kNoLevelMeterText, levelMeter_}};
    // The table order decides which message appears when several controls are missing: the route
    // column is named before the sky plot, and that before the level meter.
    for (const auto& c : controls) {
        const control::ControlSite* site = GetControlSite(c.id);
        com::Ptr<com::IDispatch> dispatch = site ? site->dispatch() : nullptr;
        if (!dispatch) {
            SetErrorText(c.missing);
            return false;
        }
        c.wrapper.attach(std::move(dispatch));
    }

    try {
        if (data && data->guideRoute && data->guideRoute->GetRoute())
            routeList_.SetCurrentContainer(data->guideRoute->GetRoute());
        // The page paints the frame picture itself in OnEraseBackground, so the plot's own frame
        // and background erasing are turned off to keep that picture visible.
        skyPlot_.SetShowFrame(0);
        skyPlot_.SetEraseBackGround(0);
        skyPlot_.SetShowDirection(0);
        skyPlot_.SetOrbitColor(kOrbitColor);
        skyPlot_.SetOrbitLowColor(kOrbitLowColor);
        skyPlot_.SetOrbitMidColor(kOrbitMidColor);
        levelMeter_.SetAppearance(kLevelMeterAppearance);
        levelMeter_.SetBaseColor(kLevelBaseColor);
        levelMeter_.SetLevelOnColor(kLevelOnColor);
        levelMeter_.SetLevelOffColor(kLevelOffColor);

        // Cleared first, so that an entry without a GPS device does not attach the object of an
        // earlier one.
        device_ = nullptr;
        if (system && system->gpsDevice) system->gpsDevice->GetDeviceObject(device_.put());
        if (device_) {
            for (const control::ControlWrapper* panel : {static_cast<control::ControlWrapper*>(&skyPlot_),
                                                         static_cast<control::ControlWrapper*>(&levelMeter_)})
                if (auto connect = panel->dispatch().query<gpspanel::IConnectGpsObject>())
                    connect->Attach(device_.get());
            // Stands for both panels together. Without a device it is not set here, and
            // detachPanels does nothing while it is false.
            attached_ = true;
        }
    } catch (const std::exception& e) {
        qCWarning(lcDrivingScreen) << "entry:" << e.what();
        detachPanels();
        return false;
    }

    SetKeyMode(kKeyModeZoomAndScroll);
    LayoutBelow(kRouteListId);
    AddLayoutRules(kPageRecordId, kSideRight, kSideRight, {kMenuGpsButtonId, kRouteListId});
    if (skyFrame_ && GetWindow()) {
        // The picture's size is asked for this window, hence the check for one. Otherwise the plot
        // stays at the template's 108 by 108.
        const QSize size = skyFrame_->GetSize(*GetWindow());
        SetItemRect(kSkyPlotId, kSkyPlotX, kSkyPlotY, size.width(), size.height());
    }
    MoveItemOrigin(kStatusLabelId, 117, 58);
    MoveItemOrigin(kSpeedLabelId, 117, 82);
    MoveItemOrigin(kReceptionLabelId, 12, 34);
    MoveItemOrigin(kSpeedUnitId, 184, 82);
    SetItemRect(kStatusTextId, 148, 58, 54, 14);
    SetItemRect(kStatusFrameId, 146, 56, 56, 16);
    SetItemRect(kSpeedTextId, 148, 82, 32, 14);
    SetItemRect(kSpeedFrameId, 146, 80, 34, 16);
    ResizeItem(kRouteListId, 13, 165);
    SetItemRect(kLevelMeterId, 115, 112, 81, 34);

    if (CMapPaneControl* pane = mapPane()) {
        pane->SetFollowMode(0, 0);
        // Entering again with the same pane adds no second registration, and a changed pane is
        // first released from the old one.
        if (listenedPane_ != pane) {
            if (listenedPane_) listenedPane_->RemoveListener(this);
            pane->AddListener(this);
            listenedPane_ = pane;
        }
    }
    // Agrees with the follow mode just set and with the template's menu text, so updateButtonText
    // redraws only once the mode really changes.
    shownButtonState_ = 0;
    // Fills the labels at once instead of leaving them empty until the next update.
    OnUpdatePage();
    return true;
}

void CNavigation0::OnLeavePage(CPageTransitionData* outgoing) {
    if (outgoing) outgoing->SetLong(keys::kBackMark, 1);
}

// May be called repeatedly: the flag is cleared before the panels are told, so a second call
// returns at once.
void CNavigation0::detachPanels() {
    if (!attached_) return;
    attached_ = false;
    for (const control::ControlWrapper* panel :
         {static_cast<control::ControlWrapper*>(&skyPlot_), static_cast<control::ControlWrapper*>(&levelMeter_)})
        if (auto connect = panel->dispatch().query<gpspanel::IConnectGpsObject>()) connect->Detatch();
    device_ = nullptr;
}

void CNavigation0::OnClosePage() {
    // Unregistering comes before the follow mode is changed below, so this pane sends no notice to
    // a closing page. The null pointer keeps the destructor from removing the listener twice and
    // makes the next entry register anew.
    if (listenedPane_) listenedPane_->RemoveListener(this);
    listenedPane_ = nullptr;
    // While another page is shown, fixes move the vehicle mark but not the map.
    if (CMapPaneControl* pane = mapPane()) pane->SetFollowMode(0, 1);
    // Has to come before the wrappers are released, because it reaches the panels through their
    // dispatch pointers.
    detachPanels();
    routeList_.detach();
    skyPlot_.detach();
}

void CNavigation0::OnUpdatePage() {
    if (!GetWindow()) return;
    const PageSystemObjects* system = SystemOf(GetSite());
    const PageDataObjects* data = DataOf(GetSite());
    try {
        if (data && data->guideRoute && data->guideRoute->GetRoute() && system && system->routeGuide &&
            routeList_.dispatch()) {
            const CNaviPointEx at = system->routeGuide->GetLastPosition();
            routeList_.SetPoint(at.nodeIndex, at.nodeDistance);
        }
    } catch (const std::exception& e) {
        // The column keeps its old mark; the texts below still change.
        qCWarning(lcDrivingScreen) << "route position:" << e.what();
    }
    // Missing page data counts as status 0, which gives the text for no positioning.
    const std::string status = ReceiverStatusText(data ? data->receiverStatus : 0);
    // The speed is the last fix's: once the fix is lost (or there is no receiver) it is no longer
    // the car's, and a stale number would tell the driver it still moves.
    const bool fixLost = !data || data->receiverStatus == 0 || data->receiverStatus == 1;
    // With status 3 and speed 45 the label shows 45; with status 1 it is empty whatever speed is
    // stored. An unknown status such as 4 still shows the speed, beside an empty status text.
    const std::string speed = fixLost ? std::string() : SpeedText(data->currentSpeed);
    const std::string guidance = system && system->guideMessage ? system->guideMessage->GetText() : std::string();
    SetItemTextRedraw(kStatusTextId, status);
    SetItemTextRedraw(kSpeedTextId, speed);
    SetItemTextRedraw(kGuidanceTextId, guidanceLines(guidance));
    // Reports the guidance as received, without the line breaks, so the event does not depend on
    // font or label width.
    ui::reportTestEvent(std::string(kEventNavigationUpdate) + " status=" + status + " speed=" + speed +
                            " guidance=" + guidance,
                        GetWindow());
}

// A text longer than the line is broken into even lines, as message boxes do: left to the label,
// the longest one ("ＧＰＳ受信機からデータが届きません。") would leave its last characters alone
// below.
std::string CNavigation0::guidanceLines(const std::string& text) const {
    const auto* line = qobject_cast<const QLabel*>(GetItem(kGuidanceTextId));
    // Without a label or a usable width there is nothing to measure against, so the text goes
    // through unbroken.
    if (!line || line->contentsRect().width() <= 0) return text;
    return ui::balancedMessageLines(QString::fromStdString(text), line->fontMetrics(), line->contentsRect().width())
        .toStdString();
}

bool CNavigation0::OnCommand(int32_t id) {
    if (id != kMenuGpsButtonId) return false;
    OnMenuGpsButton();
    return true;
}

// The choice rests on the pane's current mode, not on the text shown. Without a pane the button
// opens the menu.
void CNavigation0::OnMenuGpsButton() {
    CMapPaneControl* pane = mapPane();
    if (!pane || pane->GetFollowMode(0) == 0) {
        GoToPage(kNavigationMenuPageId, CPageTransitionData());
        return;
    }
    // The next fix brings the map back to the vehicle.
    pane->SetFollowMode(0, 0);
    updateButtonText();
}

// The last mode shown is remembered, so the frequent centre changes while the map is dragged cost
// one redraw: the first call with mode 1 changes the text, the following ones return early. A
// missing pane counts as following.
void CNavigation0::updateButtonText() {
    const CMapPaneControl* pane = mapPane();
    const int32_t follow = pane ? pane->GetFollowMode(0) : 0;
    if (follow == shownButtonState_) return;
    SetItemTextRedraw(kMenuGpsButtonId, follow == 0 ? kMenuButtonText : kGpsButtonText);
    shownButtonState_ = follow;
}

void CNavigation0::OnMapViewChanged(int32_t, int32_t what) {
    if (what != kCenterChanged) return;
    CMapPaneControl* pane = mapPane();
    if (!pane) return;
    // A centre change while following ends the following, so later fixes do not pull the map away
    // from the chosen place. Further changes find mode 1 and leave it.
    if (pane->GetFollowMode(0) == 0) pane->SetFollowMode(0, 1);
    updateButtonText();
}

void CNavigation0::OnRouteSelectionChanged() {
    try {
        CMapPaneControl* pane = mapPane();
        if (!pane || !routeList_.dispatch()) return;
        const auto section = routeList_.GetSelectedItem().query<tripobj::INodeCollection>();
        // A selection that offers no node collection leaves the map alone.
        if (!section) return;
        tripobj::ROUTENODE first;
        // The section's first node has index 1, not 0. A failed call ends in the handler below,
        // before the unfilled node could be used.
        com::check(section->get_Item(1, &first));
        // The move comes back as a centre change: the button turns to "ＧＰＳ".
        pane->MoveTo(CNaviPoint(first.Longitude, first.Latitude));
    } catch (const std::exception& e) {
        // An event of the column: the map stays where it is.
        qCWarning(lcDrivingScreen) << "route selection:" << e.what();
    }
}

bool CNavigation0::OnEraseBackground(QPainter& painter) {
    // The base paints first, so the picture lies on top of the page background. Its result is
    // returned unchanged, whether or not a picture is drawn.
    const bool painted = CNavigationCommon::OnEraseBackground(painter);
    PageRect at;
    if (skyFrame_ && GetItemRect(kSkyPlotId, &at))
        skyFrame_->Draw(painter, QRect(at.left, at.top, at.width(), at.height()), false);
    return painted;
}

// Only the two receiver values get colour 1; labels, unit and guidance text stay at 0.
int CNavigation0::TextColorOf(int32_t id) const { return id == kStatusTextId || id == kSpeedTextId ? 1 : 0; }

}  // namespace navpilot
