/*
 * Hosts a map control in a Qt window and turns its events into follow state, listener calls and
 * overlay redraws. Create builds the base window, the control site and the dispatch pointer in
 * that order, and Destroy drops them in reverse. Map operations fetch the control through need(),
 * which throws when there is none. Control events arrive at CMapPaneBaseWnd, which changes the
 * drag or follow state or hands over to one of the pane's Handle methods. centerEventFlag_ links
 * FollowVehicle with HandleCenterChange, so that the pane can tell its own recentring from other
 * moves.
 */
#include "navpilot/shell/map/map_pane.h"

#include "chartview/chartview_ids.h"
#include "platform/com/control/control_site.h"
#include "platform/com/exceptions.h"
#include "platform/com/gui/ole_font.h"

#include <QWidget>

#include <algorithm>
#include <exception>

namespace navpilot {

namespace {

namespace L = chartview::lumvix;
namespace E = chartview::lumvix_events;

// Share of the view's width and height, per side, that a fix may enter before the map recentres.
constexpr int32_t kFollowMarginPercent = 20;
constexpr uint32_t kCoarsestLevelBit = 0x40000;

// 6,400,000 is 3125 times 2^11, so the shift loses nothing down to level 11; level 8, for example,
// is 25,000.
int32_t levelScale(int32_t level) { return CMapPaneControl::kCoarsestScale >> level; }

}  // namespace

// ---- overlay list

CMapOverlayList::~CMapOverlayList() = default;

void CMapOverlayList::AddOverlay(CMapOverlay* overlay) {
    if (!overlay) return;
    overlays_.push_back({overlay, overlay->CreatePlacement()});
}

// The list is emptied before the first DestroyPlacement, so an overlay that calls back finds no
// half-released entries. The placements themselves are freed when the local vector goes.
void CMapOverlayList::ReleaseOverlays() {
    std::vector<Entry> entries;
    entries.swap(overlays_);
    for (Entry& e : entries) e.overlay->DestroyPlacement(e.placement.get());
}

void CMapOverlayList::SetOverlayVisible(CMapOverlay* overlay, bool visible) {
    for (Entry& e : overlays_)
        if (e.overlay == overlay) {
            overlay->visible = visible;
            return;
        }
}

bool CMapOverlayList::IsOverlayVisible(const CMapOverlay* overlay) const {
    for (const Entry& e : overlays_)
        if (e.overlay == overlay) return overlay->visible;
    return false;
}

// ---- base window

CMapPaneBaseWnd::CMapPaneBaseWnd(CMapPaneControl& pane) : pane_(pane) {}

CMapPaneBaseWnd::~CMapPaneBaseWnd() = default;

void CMapPaneBaseWnd::OnMouseDown() { dragging_ = true; }

// Only a move with the button down stops the following. OnMouseUp ends the drag but leaves follow
// mode at 1, so the map stays where the user put it until SetFollowMode sets 0 again.
void CMapPaneBaseWnd::OnMouseMove() {
    if (dragging_) pane_.SetFollowMode(pane_.GetActiveView(), 1);
}

void CMapPaneBaseWnd::OnMouseUp() { dragging_ = false; }

void CMapPaneBaseWnd::OnDblClick() { pane_.SetFollowMode(0, 1); }

void CMapPaneBaseWnd::OnCenterPosition() { pane_.HandleCenterChange(); }

void CMapPaneBaseWnd::OnScaleChanged() { pane_.HandleScaleChange(); }

void CMapPaneBaseWnd::OnDrawComplete() { pane_.HandleDrawComplete(); }

// ---- pane

CMapPaneControl::CMapPaneControl() = default;

// Defined here because deleting site_ needs the complete ControlSite type, which the header only
// declares.
CMapPaneControl::~CMapPaneControl() { Destroy(); }

// The pointer is borrowed from map_. A method that calls out to overlays or listeners while using
// it takes its own com::Ptr, as Refresh does.
com::IDispatch* CMapPaneControl::need() const {
    if (!map_) throw com::OleException(com::E_POINTER);
    return map_.get();
}

bool CMapPaneControl::Create(QWidget* parent) {
    Destroy();
    parent_ = parent;
    if (!parent) return false;
    try {
        base_ = std::make_unique<CMapPaneBaseWnd>(*this);
        auto* window = new QWidget(parent);
        window->setObjectName(kBaseWindowText);
        window->setWindowTitle(kBaseWindowText);
        window->setProperty("controlId", kBaseWindowId);
        window->setGeometry(QRect());
        window->setVisible(true);
        base_->widget_ = window;

        site_ = control::ControlSite::create(chartview::kLumvixProgId, window, {.id = kControlId, .rect = QRect()});
        if (!site_) throw com::OleException(com::E_FAIL);
        if (QWidget* shown = site_->widget()) shown->setProperty("controlId", kControlId);
        // The handlers capture the bare pointer, so base_ has to outlive site_; Destroy resets
        // them in that order.
        CMapPaneBaseWnd* events = base_.get();
        site_->onEvent(E::MouseDown, [events](control::EventArgs&) { events->OnMouseDown(); });
        site_->onEvent(E::MouseMove, [events](control::EventArgs&) { events->OnMouseMove(); });
        site_->onEvent(E::MouseUp, [events](control::EventArgs&) { events->OnMouseUp(); });
        site_->onEvent(E::DblClick, [events](control::EventArgs&) { events->OnDblClick(); });
        site_->onEvent(E::CenterPosition, [events](control::EventArgs&) { events->OnCenterPosition(); });
        site_->onEvent(E::ScaleChanged, [events](control::EventArgs&) { events->OnScaleChanged(); });
        site_->onEvent(E::DrawComplete, [events](control::EventArgs&) { events->OnDrawComplete(); });

        map_ = site_->object().query<com::IDispatch>();
        if (!map_) throw com::OleException(com::E_NOINTERFACE);

        com::putProperty(map_.get(), L::bAutoRedirectScale, true);
        com::putProperty(map_.get(), L::bDrawInterrupt, true);
        com::putProperty(map_.get(), L::bCursor, false);
        com::putProperty(map_.get(), L::bContainerMenu, false);

        CNaviPoint centre;
        GetCenter(centre);
        MoveTo(centre);

        placeText_ = com::call(map_.get(), L::GetLandName).toString();

        com::Ptr<com::IDispatch> font = com::getProperty(map_.get(), L::Font).toDispatch();
        if (!font) throw com::OleException(com::E_NOINTERFACE);
        // An OLE currency value counts ten-thousandths, so 10 points are passed as 100,000.
        com::putProperty(font.get(), com::DISPID_FONT_SIZE, com::CY{int64_t(kFontPoints) * 10000});
        return true;
    } catch (const std::exception&) {
        Destroy();
        return false;
    }
}

void CMapPaneControl::Destroy() {
    map_ = nullptr;
    // The site closes the control and drops its event handlers before their window goes.
    site_.reset();
    if (base_) {
        // The bare pointer is not cleared if Qt deletes the window along with its parent, so
        // Destroy must run while the parent still exists.
        delete base_->widget_;
        base_.reset();
    }
}

void CMapPaneControl::FitToParent() {
    if (!parent_ || !base_) return;
    base_->widget_->setGeometry(parent_->rect());
    // Comes after setGeometry because the control's rectangle is taken from the base window's new
    // size.
    SetLayoutMode(layoutMode_);
}

// The mode is kept even when there is no control yet; a later FitToParent applies it.
void CMapPaneControl::SetLayoutMode(int32_t mode) {
    layoutMode_ = mode;
    if (mode == 0 && base_ && site_) site_->setRect(base_->widget_->rect());
}

void CMapPaneControl::Rebuild(Entry& entry) {
    // Removal comes first whether or not the overlay is visible: this is how a hidden overlay
    // leaves the map, and how a visible one avoids being placed twice.
    entry.overlay->Remove(map_.get(), entry.placement.get());
    if (entry.overlay->visible) entry.overlay->Update(map_.get(), entry.placement.get());
}

void CMapPaneControl::Refresh() {
    com::Ptr<com::IDispatch> map(need());  // overlays may lead the control to drop the pane's reference
    for (Entry& e : overlays_) {
        if (e.overlay->redrawMode == kUpToDate) continue;
        Rebuild(e);
        // Cleared only after Rebuild returns, so an overlay whose rebuild throws is tried again at
        // the next Refresh. Modes other than kRedrawOnce stay set and rebuild at every Refresh.
        if (e.overlay->redrawMode == kRedrawOnce) e.overlay->redrawMode = kUpToDate;
    }
    // A second pass, so that the focus spot is asked for after the rebuilds. A request without a
    // spot is used up and the next one is tried; those after the first success wait for the next
    // Refresh.
    for (Entry& e : overlays_) {
        if (!e.overlay->centerRequest) continue;
        e.overlay->centerRequest = 0;
        com::Ptr<com::IDispatch> spot = e.overlay->GetFocusSpot(map.get(), e.placement.get());
        if (!spot) continue;
        com::call(map.get(), L::SetSpotObjectCenter, spot.get(), com::Variant(true));
        break;
    }
    com::call(map.get(), L::Refresh);
}

bool CMapPaneControl::ResetMap() { return com::call(need(), L::ResetMap).toBool(); }

void CMapPaneControl::SetFollowMode(int32_t view, int32_t value) {
    if (view == 0) followFlag_ = value;
}

void CMapPaneControl::FollowVehicle(const CNaviPoint& point, bool always) {
    if (!always) {
        CNaviRect area;
        GetViewArea(area);
        // With longitudes 1000 to 2000 the margin is 200, so the vehicle may move between 1200 and
        // 1800 before the map recentres. Latitude grows northward, hence top minus bottom for the
        // height.
        const int32_t marginX = (area.bottomRight.x - area.topLeft.x) * kFollowMarginPercent / 100;
        const int32_t marginY = (area.topLeft.y - area.bottomRight.y) * kFollowMarginPercent / 100;
        const bool inside = point.x >= area.topLeft.x + marginX && point.x <= area.bottomRight.x - marginX &&
                            point.y <= area.topLeft.y - marginY && point.y >= area.bottomRight.y + marginY;
        if (inside) return;
    }
    // Applies to always as well: that argument skips the margin test, not the user's choice to
    // look elsewhere.
    if (followFlag_ != 0) return;
    // The control reports the move during the call; that report is the pane's own move, not the
    // user's. When the centre does not move there is no report, and the flag must not stay down.
    centerEventFlag_ = 0;
    try {
        MoveTo(point);
    } catch (...) {
        // Without this, a failed move would leave the flag at 0 and the next move by the user
        // would be swallowed.
        centerEventFlag_ = 1;
        throw;
    }
    centerEventFlag_ = 1;
}

void CMapPaneControl::MoveTo(const CNaviPoint& point) { com::call(need(), L::SetCenter, point.x, point.y); }

void CMapPaneControl::GetCenter(CNaviPoint& point) {
    int32_t longitude = 0, latitude = 0;
    com::call(need(), L::GetCenter, com::Variant::byRef(com::VT_I4, &longitude), com::Variant::byRef(com::VT_I4, &latitude));
    point = CNaviPoint(longitude, latitude);
}

void CMapPaneControl::GetViewArea(CNaviRect& area) {
    int32_t lon1 = 0, lat1 = 0, lon2 = 0, lat2 = 0;
    com::call(need(), L::GetMapRect, com::Variant::byRef(com::VT_I4, &lon1), com::Variant::byRef(com::VT_I4, &lat1),
              com::Variant::byRef(com::VT_I4, &lon2), com::Variant::byRef(com::VT_I4, &lat2));
    // The corners are sorted, so their order in the answer does not matter: longitudes 300 and 100
    // with latitudes 50 and 90 give top left (100, 90) and bottom right (300, 50).
    area.topLeft = CNaviPoint(std::min(lon1, lon2), std::max(lat1, lat2));
    area.bottomRight = CNaviPoint(std::max(lon1, lon2), std::min(lat1, lat2));
}

void CMapPaneControl::SetScale(int32_t, int32_t scale) {
    com::IDispatch* map = need();
    if (com::getProperty(map, L::nRealScale).toInt32() != scale) com::putProperty(map, L::nRealScale, scale);
}

int32_t CMapPaneControl::GetScale() { return com::getProperty(need(), L::nRealScale).toInt32(); }

bool CMapPaneControl::IsScaleAvailable(int32_t, int32_t scale) {
    const uint32_t mask = static_cast<uint32_t>(com::call(need(), L::GetScaleMask).toInt32());
    // For scale 50,000 the levels from 7 on qualify, and level 7 is tested with bit 0x2000000. The
    // highest bit used is 29, within the 32-bit mask.
    for (int32_t level = 0; level < kStandardLevels; ++level)
        if (levelScale(level) <= scale && (mask & (kCoarsestLevelBit << level))) return true;
    return false;
}

int32_t CMapPaneControl::GetFinerLevel(int32_t scale) {
    // The comparison is strict, so a scale that is itself a standard level gives the next finer
    // one: 25,000 is level 8 and yields 9. At 3125 or below no level is finer and the result is
    // 12.
    for (int32_t level = 0; level < kStandardLevels; ++level)
        if (scale > levelScale(level)) return level;
    return kStandardLevels;
}

void CMapPaneControl::ScrollBy(int32_t, int32_t dx, int32_t dy) { com::call(need(), L::PixelScroll, dx, dy, true); }

void CMapPaneControl::SetColorSet(int32_t, int16_t colorSet) {
    com::call(need(), L::SetColorSet, com::Variant(colorSet));
}

// Takes out one registration, so a listener added twice must be removed twice. Notification rounds
// run over a copy: a listener removed during a round may still be called and must stay alive until
// it ends.
void CMapPaneControl::RemoveListener(CMapPaneListener* listener) {
    auto it = std::find(listeners_.begin(), listeners_.end(), listener);
    if (it != listeners_.end()) listeners_.erase(it);
}

void CMapPaneControl::HandleCenterChange() {
    if (centerEventFlag_ == 0) {
        // Raised at once, so just one report is taken as the pane's own. That report leaves the
        // place text, the listeners and the overlays untouched.
        centerEventFlag_ = 1;
        return;
    }
    com::Ptr<com::IDispatch> map(need());
    // Renewed before the listeners are told, so GetPlaceText already gives them the new place.
    placeText_ = com::call(map.get(), L::GetLandName).toString();
    // A listener may register or drop listeners: tell the ones registered when the move came.
    const std::vector<CMapPaneListener*> told = listeners_;
    for (CMapPaneListener* l : told) l->OnMapViewChanged(0, CMapPaneListener::kCenterChanged);
    for (Entry& e : overlays_)
        if (e.overlay->redrawMode == kRedrawOnCenter) Rebuild(e);
}

void CMapPaneControl::HandleScaleChange() {
    const std::vector<CMapPaneListener*> told = listeners_;
    for (CMapPaneListener* l : told) l->OnMapViewChanged(0, CMapPaneListener::kScaleChanged);
    // Runs after the listeners, so redraw modes and centre requests they set on overlays are
    // served in the same pass.
    Refresh();
}

void CMapPaneControl::HandleDrawComplete() {
    com::Ptr<com::IDispatch> map(need());
    // Attach is called for every overlay at each completed draw, not just the first, and before
    // the listeners hear of it.
    for (Entry& e : overlays_) e.overlay->Attach(map.get());
    const std::vector<CMapPaneListener*> told = listeners_;
    for (CMapPaneListener* l : told) l->OnMapViewChanged(0, CMapPaneListener::kDrawComplete);
}

}  // namespace navpilot
