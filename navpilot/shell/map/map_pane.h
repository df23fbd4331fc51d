#pragma once
// The map pane: the right-hand part of NavPilot's main window. It hosts the map control, keeps the
// overlays that put the vehicle, the route, the tracks and the spots on it, answers the control's
// events, and gives the frame, the controller, the modes and the pages one small set of map
// operations (centre, follow the vehicle, scale, scroll, colour set, refresh). GUI thread only.
//
// Every call into the control goes by dispatch id and throws com::OleException or
// com::DispatchException on a failing answer, and com::OleException(E_POINTER) when the pane holds
// no control (before Create, after Destroy); the frame catches them at the message that caused
// the call. Create alone answers FALSE instead.
#include "navpilot/core/navi_point.h"
#include "navpilot/shell/map/map_overlay.h"
#include "platform/com/dispatch.h"
#include "platform/com/unknown.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QWidget;

namespace control {
class ControlSite;
}

namespace navpilot {

class CMapPaneControl;

// Told about changes of the map view; view is always 0.
class CMapPaneListener {
public:
    enum What : int32_t { kScaleChanged = 0, kCenterChanged = 1, kDrawComplete = 2 };
    virtual ~CMapPaneListener() = default;
    virtual void OnMapViewChanged(int32_t view, int32_t what) {}
};

// West/north corner first, east/south second.
struct CNaviRect {
    CNaviPoint topLeft;
    CNaviPoint bottomRight;
};

// The registered overlays with the placement each made, in registration order (the control draws
// later spots over earlier ones). The overlays are borrowed; their placements are handed back to
// them at release.
class CMapOverlayList {
public:
    CMapOverlayList() = default;
    CMapOverlayList(const CMapOverlayList&) = delete;
    CMapOverlayList& operator=(const CMapOverlayList&) = delete;
    virtual ~CMapOverlayList();

    void AddOverlay(CMapOverlay* overlay);
    void ReleaseOverlays();
    // Only for registered overlays; others are left alone.
    void SetOverlayVisible(CMapOverlay* overlay, bool visible);
    bool IsOverlayVisible(const CMapOverlay* overlay) const;
    std::size_t GetOverlayCount() const { return overlays_.size(); }

protected:
    struct Entry {
        CMapOverlay* overlay;
        std::unique_ptr<COverlayPlacement> placement;
    };
    std::vector<Entry> overlays_;
};

// The host window of the control: covered by it, it receives the control's events.
class CMapPaneBaseWnd {
public:
    explicit CMapPaneBaseWnd(CMapPaneControl& pane);
    ~CMapPaneBaseWnd();
    CMapPaneBaseWnd(const CMapPaneBaseWnd&) = delete;
    CMapPaneBaseWnd& operator=(const CMapPaneBaseWnd&) = delete;

    QWidget* widget() const { return widget_; }
    bool IsDragging() const { return dragging_; }

    // The control's events (its window's id is kControlId), bound by dispatch id in Create.
    void OnMouseDown();
    void OnMouseMove();
    void OnMouseUp();
    void OnDblClick();
    void OnCenterPosition();
    void OnScaleChanged();
    void OnDrawComplete();

private:
    friend class CMapPaneControl;
    CMapPaneControl& pane_;
    QWidget* widget_ = nullptr;  // owned by its parent's widget tree until Destroy deletes it
    bool dragging_ = false;
};

class CMapPaneControl : public CMapOverlayList {
public:
    static constexpr int kBaseWindowId = 9877;
    static constexpr int kControlId = 9876;
    static constexpr const char* kBaseWindowText = "CMapPaneControl";
    static constexpr int32_t kFontPoints = 10;

    CMapPaneControl();
    ~CMapPaneControl() override;

    // Creates the base window in parent and the control in it, and prepares the control. FALSE,
    // with both windows gone, when any step fails.
    bool Create(QWidget* parent);
    void Destroy();
    // The base window over the parent's whole client area, then the layout mode applied.
    void FitToParent();
    // 0: the control fills the base window (the only mode).
    void SetLayoutMode(int32_t mode);
    int32_t GetLayoutMode() const { return layoutMode_; }

    // Rebuilds the overlays that need it, serves the first centre request, and redraws.
    void Refresh();
    bool ResetMap();

    int32_t GetActiveView() const { return 0; }
    // View 0 only; 0 the map follows the vehicle, 1 the user moved it away.
    void SetFollowMode(int32_t view, int32_t value);
    int32_t GetFollowMode(int32_t view) const { return followFlag_; }
    // Recentres on the vehicle when it leaves the middle 60 % of the view (always: at every call)
    // while the map follows it.
    void FollowVehicle(const CNaviPoint& point, bool always);

    void MoveTo(const CNaviPoint& point);
    void GetCenter(CNaviPoint& point);
    void GetViewArea(CNaviRect& area);
    void GetPlaceText(std::string& text) const { text = placeText_; }

    // Real-scale denominators (25000 is 1:25,000).
    void SetScale(int32_t view, int32_t scale);
    int32_t GetScale();
    // Whether the map data at the centre offers a standard level at least as detailed as scale.
    bool IsScaleAvailable(int32_t view, int32_t scale);
    // The first level n (0 to 11) with scale > 6,400,000 / 2^n, else 12.
    static int32_t GetFinerLevel(int32_t scale);

    // Pixels, x east and y south.
    void ScrollBy(int32_t view, int32_t dx, int32_t dy);
    void SetColorSet(int32_t view, int16_t colorSet);

    void AddListener(CMapPaneListener* listener) { listeners_.push_back(listener); }
    void RemoveListener(CMapPaneListener* listener);

    // ---- what the tests and the frame read
    com::IDispatch* GetMapControl() const { return map_.get(); }
    CMapPaneBaseWnd* GetBaseWnd() const { return base_.get(); }
    control::ControlSite* GetControlSite() const { return site_.get(); }
    int32_t GetCenterEventFlag() const { return centerEventFlag_; }

    // Standard levels: level n has the scale 6,400,000 / 2^n; bit 0x40000 << n of the scale mask.
    static constexpr int32_t kCoarsestScale = 6400000;
    static constexpr int32_t kStandardLevels = 12;

private:
    friend class CMapPaneBaseWnd;
    com::IDispatch* need() const;
    // Remove, then Update while visible.
    void Rebuild(Entry& entry);
    void HandleCenterChange();
    void HandleScaleChange();
    void HandleDrawComplete();

    QWidget* parent_ = nullptr;
    std::unique_ptr<CMapPaneBaseWnd> base_;
    std::unique_ptr<control::ControlSite> site_;
    com::Ptr<com::IDispatch> map_;
    int32_t layoutMode_ = 0;
    int32_t followFlag_ = 0;
    int32_t centerEventFlag_ = 1;
    std::string placeText_;
    std::vector<CMapPaneListener*> listeners_;
};

}  // namespace navpilot
