#pragma once
// Map overlays: each owns one layer of what NavPilot shows over the map (the guided route, a track
// log as a row of dots, the centre mark, ...), turns its data into spot objects on request, adds
// them to the hosted map control and deletes them again. Overlays never draw; the map control
// draws the spots over its tiles. Every call into the control and the spots is by dispatch id.
//
// The map pane drives them: it makes one placement per registration (CreatePlacement), hands it
// to every Update, Remove and GetFocusSpot, and at each refresh rebuilds (Remove, then Update
// while visible) every overlay whose redrawMode is not kUpToDate. Overlays run on the GUI thread
// only. A failing call into the control raises com::OleException / com::DispatchException: the
// frame catches it at the message that caused the refresh.
#include "navpilot/core/guide_route.h"
#include "platform/com/dispatch.h"
#include "platform/com/unknown.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace navpilot {

class CTrackLog;

// Windows colour values, 0x00BBGGRR (geostore/gdi/colorref.h's, without its QtGui).
using COLORREF = uint32_t;

// When the pane rebuilds an overlay.
enum RedrawMode : int32_t {
    kUpToDate = 0,
    kRedrawOnce = 1,       // at the next refresh, then kUpToDate
    kRedrawAlways = 2,     // at every refresh
    kRedrawOnCenter = 3,   // at every refresh and every change of the map centre
};

// What an overlay has put on the map control; kept by the pane per registration.
struct COverlayPlacement {
    virtual ~COverlayPlacement() = default;
};

// The spot handles of a multi-spot overlay.
struct CHandleListPlacement : COverlayPlacement {
    std::vector<int32_t> handles;
    bool placed = false;
};

// The one spot of a route or track overlay (handle 0: none).
struct CSingleHandlePlacement : COverlayPlacement {
    int32_t handle = 0;
    bool placed = false;
};

class CMapOverlay {
public:
    CMapOverlay() = default;
    CMapOverlay(const CMapOverlay&) = delete;
    CMapOverlay& operator=(const CMapOverlay&) = delete;
    virtual ~CMapOverlay() = default;

    // Builds the overlay's spots, adds them to the map and records their handles in placement.
    virtual void Update(com::IDispatch* map, COverlayPlacement* placement) = 0;
    // Deletes every spot recorded in placement from the map and empties the record.
    virtual void Remove(com::IDispatch* map, COverlayPlacement* placement) = 0;
    // Called when the control reports a finished drawing pass; no overlay needs it.
    virtual void Attach(com::IDispatch* map) {}
    virtual void Notify(int32_t value) {}
    virtual std::unique_ptr<COverlayPlacement> CreatePlacement() { return nullptr; }
    // The pane hands the placement back before it deletes it.
    virtual void DestroyPlacement(COverlayPlacement* placement) {}
    // The spot a centre request centres on; none for kinds that have no single spot.
    virtual com::Ptr<com::IDispatch> GetFocusSpot(com::IDispatch* map, COverlayPlacement* placement) { return nullptr; }

    bool visible = true;
    int32_t redrawMode = kUpToDate;
    int32_t centerRequest = 0;  // non-zero: the next refresh centres the map on the focus spot
};

// What the overlays share to place their spots. A new spot object of the map control ("lumvix.
// SpotObject"), or none when it cannot be made.
com::Ptr<com::IDispatch> NewSpotObject();
// Adds the spot to the map and records its handle in a single-handle placement (none: only added);
// the placement counts as placed only when the control answered a handle.
void PlaceSingleSpot(com::IDispatch* map, COverlayPlacement* placement, com::IDispatch* spot);
// Deletes the spot a single-handle placement records, when it was placed, and empties the record.
void RemoveSingleSpot(com::IDispatch* map, COverlayPlacement* placement);

// A red circle with a cross at the map centre; rebuilt at every centre change.
class CMarkOverlay : public CMapOverlay {
public:
    CMarkOverlay() { redrawMode = kRedrawOnCenter; }
    void Update(com::IDispatch* map, COverlayPlacement* placement) override;
    void Remove(com::IDispatch* map, COverlayPlacement* placement) override;
    std::unique_ptr<COverlayPlacement> CreatePlacement() override { return std::make_unique<CHandleListPlacement>(); }

    static constexpr COLORREF kColor = 0x0000FF;
    static constexpr int32_t kDrawWidth = 50;
    static constexpr int32_t kCircleRadius = 32;  // pixels
    static constexpr int32_t kCrossArm = 16;      // pixels
};

// What a route overlay placed: the route spot, and the goal mark's spots (ring, then centre).
struct CRoutePlacement : CSingleHandlePlacement {
    std::vector<int32_t> goalHandles;
};

// The route of its own guided route as one route spot, and the goal marked on its own: a white
// ring edged in black round a red centre, the same size at every scale, so the end of the route
// shows where the line is hard to follow.
class CRouteOverlay : public CMapOverlay {
public:
    // Takes the route object of the given guided route (none: drops its route) and rebuilds at the
    // next refresh. The overlay keeps its own reference: the caller's guided route may go.
    void SetRoute(const CGuideRoute* route);
    const CGuideRoute& GetGuideRoute() const { return route; }

    void Update(com::IDispatch* map, COverlayPlacement* placement) override;
    void Remove(com::IDispatch* map, COverlayPlacement* placement) override;
    std::unique_ptr<COverlayPlacement> CreatePlacement() override { return std::make_unique<CRoutePlacement>(); }
    com::Ptr<com::IDispatch> GetFocusSpot(com::IDispatch* map, COverlayPlacement* placement) override;

    // The goal mark's two dots (HIMETRIC sizes, Windows colours).
    static constexpr int32_t kGoalRingSize = 500;
    static constexpr COLORREF kGoalRingFill = 0xFFFFFF;
    static constexpr COLORREF kGoalRingEdge = 0x000000;
    static constexpr int32_t kGoalRingEdgeWidth = 50;
    static constexpr int32_t kGoalCentreSize = 260;
    static constexpr COLORREF kGoalCentre = 0x0000FF;

private:
    CGuideRoute route;
};

// The newest points of a track log as dots, thinned by the map scale; rebuilt at every refresh.
class CTrackOverlay : public CMapOverlay {
public:
    CTrackOverlay() { redrawMode = kRedrawAlways; }

    // Borrowed: the log outlives the overlay's use of it.
    void SetTrack(const CTrackLog* log) { track = log; }
    const CTrackLog* GetTrack() const { return track; }
    void SetMaxPoints(int32_t n) { maxPoints = n; }
    int32_t GetMaxPoints() const { return maxPoints; }
    // Minimum distance between dots at 1:6,400,000, 1/256 arc-second.
    void SetSpacing(int32_t v) { spacing = v; }
    int32_t GetSpacing() const { return spacing; }
    // which: kOutline or kFill; other selectors change nothing.
    void SetMarkColor(int32_t which, COLORREF colour);
    COLORREF GetMarkColor(int32_t which) const { return which == kOutline ? outlineColor : fillColor; }
    void SetMode(int32_t m) { mode = m; }
    int32_t GetMode() const { return mode; }
    // No setter in the program's own use: the frame writes it for the driven track.
    int32_t markSize = kDefaultMarkSize;

    void Update(com::IDispatch* map, COverlayPlacement* placement) override;
    void Remove(com::IDispatch* map, COverlayPlacement* placement) override;
    std::unique_ptr<COverlayPlacement> CreatePlacement() override { return std::make_unique<CSingleHandlePlacement>(); }
    com::Ptr<com::IDispatch> GetFocusSpot(com::IDispatch* map, COverlayPlacement* placement) override;

    static constexpr int32_t kOutline = 0;
    static constexpr int32_t kFill = 1;
    static constexpr int32_t kDefaultMaxPoints = 100;
    static constexpr int32_t kDefaultSpacing = 460800;
    static constexpr COLORREF kDefaultFill = 0x80FFFF;
    static constexpr int32_t kDefaultMarkSize = 150;

private:
    const CTrackLog* track = nullptr;
    int32_t maxPoints = kDefaultMaxPoints;
    int32_t spacing = kDefaultSpacing;
    COLORREF outlineColor = 0;
    COLORREF fillColor = kDefaultFill;
    int32_t mode = 0;
};

// The dots of a track at a real scale: of the newest maxPoints − 1 points, those at least the
// thinning distance from the previous reference point, as longitude, latitude pairs, oldest
// first. The oldest point of the log serves only as the first reference.
std::vector<int32_t> ThinTrack(const CTrackLog& log, int32_t maxPoints, int32_t spacing, int32_t realScale);
// (spacing / 2048) × (realScale / 3125), integer divisions.
int32_t ThinningDistance(int32_t spacing, int32_t realScale);

}  // namespace navpilot
