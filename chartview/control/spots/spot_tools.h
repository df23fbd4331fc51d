#pragma once
// The map control's edit mode and drawing tools, driven by the window's mouse events (never by a
// tracking loop of their own): the creating tools rubber-band and then report their spot through
// AfterCreateSpotObject, the selecter selects and moves spots, the cutter marks an area, the zoom
// tools change the level at the clicked point; a right click selects the spot under the cursor and
// asks the host for its menu, a double click on a spot opens it.
#include "chartview/control/spots/spot_list.h"
#include "chartview/control/spots/spot_painting.h"

#include <QPoint>
#include <QRect>

#include <functional>
#include <optional>
#include <vector>

class QPainter;

namespace chartview {

// What the tools need from the control.
class SpotToolHost {
public:
    virtual ~SpotToolHost() = default;
    // The view as the window shows it now.
    virtual SpotViewPlacement placement() = 0;
    virtual void toMap(QPoint pixel, int32_t& longitude, int32_t& latitude) = 0;
    // Centres the map on the position and goes `steps` levels more detailed (negative: less).
    virtual void zoomAt(int32_t longitude, int32_t latitude, int steps) = 0;
    virtual bool containerMenu() = 0;
    // The rubber band changed: show it again.
    virtual void overlayChanged() = 0;
    // The spot's property sheet; true when the user confirmed it.
    virtual bool openSheet(com::IDispatch* spot) = 0;
    // A route drawn with the router tool stayed on the map (the route list shows it).
    virtual void routeMade(com::IDispatch* route) {}
};

class SpotTools {
public:
    SpotTools(SpotList& list, SpotListHost& events, SpotToolHost& host) : list_(list), events_(events), host_(host) {}

    // 0 browse, 1 normal, 2 map selecter (which behaves as browse). Leaving mode 1 puts the browse
    // tool back; only mode 1 lets the user edit spots.
    int32_t editMode() const { return editMode_; }
    void setEditMode(int32_t mode);
    // Outside edit mode 1 the tool is always browse; unknown tools are ignored.
    int16_t drawTool() const { return drawTool_; }
    void setDrawTool(int16_t tool);
    // True while the window's drag should scroll the map.
    bool browsing() const { return editMode_ != lumvixEditNormal || drawTool_ == lumvixToolBrowse; }

    // ---- the window's mouse (pixels of the window)
    void press(QPoint pixel, bool adding);  // adding: Shift or Ctrl held (the selecter adds to the selection)
    void move(QPoint pixel);
    void release(QPoint pixel);
    // True when the double click was the tools' (a spot opened, a line finished): the window then
    // does nothing more with it.
    bool doubleClick(QPoint pixel);
    void rightClick(QPoint pixel);
    // Escape: drops the gesture under way (a rubber band, the points collected so far).
    void cancel();

    // The rubber band and moved outlines, over the window.
    void paintOverlay(QPainter& painter) const;
    // The cutter's last area (window pixels).
    std::optional<QRect> cutArea() const { return cutArea_; }

    // A polyline, polygon or route being collected (points so far, in window pixels).
    const std::vector<QPoint>& collected() const { return points_; }

private:
    enum class Drag { None, Shape, Move, Cut, Node };
    int32_t typeOfTool() const;
    bool collecting() const;
    // Makes the spot of the finished gesture (positions in window pixels) and reports it.
    void create(int32_t type, const std::vector<QPoint>& pixels);
    void moveSelected(QPoint from, QPoint to);
    // Moves a node of a line or polygon, or a handle of a box (1 to 8: corners, then sides), to a pixel.
    void moveNode(const com::Ptr<com::IDispatch>& spot, int32_t index, QPoint to);
    // Reports a change of the spots through BeforeModifySpotObject and, unless the host emptied the
    // variant, makes it to those still on the map, each an undo step, then AfterModifySpotObject.
    void modify(const SpotRefs& spots, const std::function<bool(const com::Ptr<com::IDispatch>&)>& change);
    void zoomClick(QPoint pixel, int steps);
    void fireMeasures();
    SpotHit hitAt(QPoint pixel);
    std::pair<int32_t, int32_t> positionOf(QPoint pixel);

    SpotList& list_;
    SpotListHost& events_;
    SpotToolHost& host_;
    int32_t editMode_ = lumvixEditBrowse;
    int16_t drawTool_ = lumvixToolBrowse;
    Drag drag_ = Drag::None;
    bool pressed_ = false;
    QPoint start_, current_;
    std::vector<QPoint> points_;
    std::optional<QRect> cutArea_;
    com::Ptr<com::IDispatch> nodeSpot_;  // the node or handle being dragged
    int32_t nodeIndex_ = -1;
};

}  // namespace chartview
