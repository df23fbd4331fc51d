/*
 * Runs the page on which the user deletes, reorders and adds route points, while the list control
 * holds the working copy. Entering binds list_, allows dragging and shows the points. The delete
 * and move buttons read the selected row, have the control change its list and then take that list
 * back into the shared edit state. Adding and going on take the list back first, because the next
 * page works from the state and not from the control.
 */
#include "navpilot/pages/route/route_edit_page.h"

#include "navpilot/pages/navigation/navigation_site.h"
#include "navpilot/pages/navigation/wizard_page_common.h"
#include "navpilot/pages/route/route_edit_state.h"
#include "navpilot/pages/route/route_page_template.h"
#include "navpilot/shell/map/spot_overlay.h"
#include "navpilot/shell/page_keys.h"
#include "platform/com/control/control_site.h"
#include "platform/com/dispatch.h"
#include "platform/com/exceptions.h"
#include "uicontrols/routepanel/routepanel_ids.h"

#include <QLoggingCategory>
#include <QWidget>

#include <exception>

// Settled here: a failing call on the point list is noted and the page keeps its state; whether
// the control says its list changed is not asked, the page always takes the list back.

namespace navpilot {

namespace {

Q_LOGGING_CATEGORY(lcRouteEdit, "torvek.navpilot.routepages.edit", QtInfoMsg)

namespace P2 = routepanel::route_panel2;

PageTemplate route4Template() {
    // For an even page width W the left buttons span 4 to W/2 - 2 and the right ones W/2 + 2 to W
    // - 4, so margins and gap are 4 each. The second row ends at 138, the list runs from 142 to
    // 250 and the foot starts at 256; moving one means moving the others.
    PageTemplate t{kPageDesignWidth,
                   300,
                   {
                       RouteLabel(kRouteTitleId, "ルート作成・編集", 0, 0, kPageDesignWidth, 28),
                       RouteLabel(kRoutePromptId, "ルートの編集をします。\n地点の追加、削除、入れ替えができます。", 8,
                                  34, kPageBodyWidth, 44),
                       // Two rows of two: the page pane has no room for the four side by side.
                       RouteButton(kDeletePointButtonId, "削除", 4, 80, kPageDesignWidth / 2 - 6, 28),
                       RouteButton(kAddPointButtonId, "追加", kPageDesignWidth / 2 + 2, 80, kPageDesignWidth / 2 - 6, 28),
                       RouteButton(kPointUpButtonId, "上に移動", 4, 110, kPageDesignWidth / 2 - 6, 28),
                       RouteButton(kPointDownButtonId, "下に移動", kPageDesignWidth / 2 + 2, 110, kPageDesignWidth / 2 - 6,
                                   28),
                       RoutePointListItem(142, 108),
                       RouteButton(kRouteBackId, kRouteBackText, kPageBackX, 256, 68, 30),
                       RouteButton(kRouteNextId, kRouteNextText, kPageForwardX, 256, 68, 30, kItemDefaultButton),
                   }};
    return t;
}

}  // namespace

CRoute4::CRoute4(CPageSite* site, RouteEditState* state, QObject* owner)
    : CRouteCommon(site, state, "ROUTE4", route4Template(), owner) {}

CRoute4::CRoute4() : CRoute4(nullptr, nullptr, nullptr) {}

CRoute4::~CRoute4() {
    // Called here because the base destructors run only after list_ and commands_ are gone; the
    // teardown still finds both alive.
    DestroyPage();
    list_ = nullptr;
}

bool CRoute4::CreatePage(QWidget* parent, const PageRect& rect, int32_t controlId) {
    if (!CRouteCommon::CreatePage(parent, rect, controlId)) return false;
    commands_ = ConnectButtonCommands(*this, [this](int32_t id) { onCommand(id); });
    return true;
}

bool CRoute4::OnEnterPage(CPageTransitionData* incoming) {
    if (!CRouteCommon::OnEnterPage(incoming)) return false;
    const control::ControlSite* list = GetControlSite(kRoutePointListId);
    list_ = list ? list->dispatch() : nullptr;
    if (!list_) {
        SetErrorText(kNoPointListText);
        return false;
    }
    try {
        // A control that refuses the property fails the entry, and list_ is emptied so that
        // onCommand ignores the edit buttons.
        com::putProperty(list_.get(), P2::DragDrop, true);
    } catch (const std::exception& e) {
        qCWarning(lcRouteEdit) << "point list:" << e.what();
        SetErrorText(kNoPointListText);
        list_ = nullptr;
        return false;
    }
    // This template has no hidden anchor, so the list itself is the anchor: the buttons under it
    // keep to the bottom edge.
    LayOutRoutePage(*this, kRoutePointListId,
                    {kRoutePromptId, kRoutePointListId, kRouteBackId, kRouteNextId, kRouteTitleId});
    // update() comes first because it replaces state->points, the very collection the map overlay
    // is then given.
    update();
    showPointsOnMap();
    return true;
}

void CRoute4::OnLeavePage(CPageTransitionData* outgoing) {
    CRouteCommon::OnLeavePage(outgoing);
    if (outgoing) outgoing->SetLong(keys::kBackMark, 1);
    // With list_ gone, a command arriving after the page was left does nothing but Back; the next
    // entry binds the control again.
    list_ = nullptr;
}

void CRoute4::synchronise() {
    RouteEditState* state = GetEditState();
    // Without a bound list or a state, the points stay as they were rather than being emptied.
    if (!list_ || !state) return;
    com::Variant current;
    // The control answers through a by-reference argument that points at current.punkVal. It
    // starts as null, so a call that writes nothing reads as "no list".
    current.vt = com::VT_UNKNOWN;
    current.punkVal = nullptr;
    com::Variant out = com::Variant::byRef(com::VT_UNKNOWN, &current.punkVal);
    com::invoke(list_.get(), P2::GetCurrentContainer, com::DISPATCH_METHOD, &out, 1);
    // None when the control holds no list or the list is no collection of points.
    state->points = current.punkVal ? com::Ptr<com::IUnknown>(current.punkVal).query<corebag::IObjectCollection2>()
                                    : nullptr;
}

void CRoute4::update() {
    synchronise();
    RouteEditState* state = GetEditState();
    // Stays 0 when there is no list, which disables Next; one point still disables it, two enable
    // it.
    int32_t count = 0;
    if (state && state->points) com::check(state->points->get_Count(&count));
    if (QWidget* next = GetItem(kRouteNextId)) next->setEnabled(count > 1);
}

// Hides the base's private function of the same name. That one is not virtual, so the base's own
// entry keeps calling its own version.
void CRoute4::showPointsOnMap() {
    RouteEditState* state = GetEditState();
    PageSystemObjects* system = SystemOf(GetSite());
    if (system && system->routePointOverlay)
        system->routePointOverlay->SetCollection(
            state && state->points ? static_cast<com::IUnknown*>(state->points.get()) : nullptr);
    RefreshMap(GetSite());
}

void CRoute4::OnDelete() {
    // The row is asked of the control each time, since the user can select or drag rows without
    // this page hearing of it. If a call throws, update() is skipped and the state keeps its list.
    const int32_t row = com::call(list_.get(), P2::GetSelectedIndex).toInt32();
    com::call(list_.get(), P2::Remove, row);
    update();
    showPointsOnMap();
}

void CRoute4::OnAdd() {
    // The phase must be set before the switch: with 4 the title "%CURRの設定" of "ROUTE1" reads
    // "地点の設定", and the point chosen there brings the user back to this page.
    if (RouteEditState* state = GetEditState()) state->phase = kPhaseFurtherPoint;
    synchronise();
    GoToPage(kAfterStartPageId, CPageTransitionData{});
}

void CRoute4::OnMoveUp() {
    const int32_t row = com::call(list_.get(), P2::GetSelectedIndex).toInt32();
    com::call(list_.get(), P2::MoveUp, row);
    update();
}

void CRoute4::OnMoveDown() {
    const int32_t row = com::call(list_.get(), P2::GetSelectedIndex).toInt32();
    com::call(list_.get(), P2::MoveDown, row);
    update();
}

void CRoute4::OnNext() {
    // Dragging rows runs no handler here, so this is where a dragged order reaches the state
    // before the conditions page.
    synchronise();
    GoToPage(kAfterDestinationPageId, CPageTransitionData{});
}

void CRoute4::onCommand(int32_t id) {
    if (id == kRouteBackId) {
        GoBack();
        return;
    }
    // Back works without a list; the delete and move handlers use list_ unchecked and rely on this
    // test.
    if (!list_) return;
    try {
        switch (id) {
        case kDeletePointButtonId: OnDelete(); break;
        case kAddPointButtonId: OnAdd(); break;
        case kPointUpButtonId: OnMoveUp(); break;
        case kPointDownButtonId: OnMoveDown(); break;
        case kRouteNextId: OnNext(); break;
        default: break;
        }
    } catch (const std::exception& e) {
        // A button of the page: the failure is noted and the page stays as it was.
        qCWarning(lcRouteEdit) << "route edit:" << e.what();
    }
}

}  // namespace navpilot
