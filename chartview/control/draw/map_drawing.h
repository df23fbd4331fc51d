#pragma once
// The map control's drawing part: it answers the control's request hook with drawing passes
// (draw_scheduler.h) over a renderer of the installed sources (map_renderer.h), fires DrawBegin,
// DrawComplete and AfterResetMap, draws Picture and IViewObject::Draw synchronously, and makes the
// control's window, which shows the last finished picture and navigates with the mouse:
//
//   - a drag with the left button while the browse tool is active scrolls the map by the dragged
//     pixels (one scroll when the button is released; the picture follows the drag meanwhile);
//   - a double click centres the map on the clicked point;
//   - a plain click fires ClickedPosition; every move fires MousePosition and DistanceFromHome;
//   - the wheel zooms one level per notch, forward more detailed, keeping the map under the
//     pointer where it is (MapCore::zoomAt); the control takes every wheel event, so a host that
//     zooms on a wheel passed on to it never zooms as well.
//
// The spots are painted over the map on the GUI thread when a pass's map picture arrives (the
// worker draws map data only), so a pass's DrawComplete follows a picture with its spots. A request
// whose only reason is the spots runs no pass: the last finished map picture is composed again
// with the spots on the event loop's next turn, and no pass event fires.
#include "chartview/control/draw/draw_scheduler.h"
#include "chartview/control/draw/map_renderer.h"
#include "chartview/control/map_core.h"
#include "platform/com/control/control.h"

#include <QtCore/QPointer>
#include <QtGui/QImage>

#include <memory>
#include <tuple>

class QPainter;

namespace chartview {
class LumvixHost;
}

namespace chartview::draw {

class MapWidget;

class MapDrawing {
public:
    explicit MapDrawing(LumvixHost& host);
    ~MapDrawing();
    MapDrawing(const MapDrawing&) = delete;
    MapDrawing& operator=(const MapDrawing&) = delete;

    static auto rows() { return std::tuple<>(); }

    // The request hook's answer.
    void onPassRequested(uint32_t reasons);
    // Picture and IViewObject::Draw: the map and its spots, complete, into bounds.
    void drawContent(QPainter& painter, const QRect& bounds, const control::ContinueDraw& more);
    QWidget* createWidget(QWidget* parent);
    void onClose();

    // The picture the window shows (map, spots, cursor) and the view it was drawn for.
    const QImage& shownPicture() const { return shown_; }
    MapRenderer& renderer() { return *renderer_; }
    // Null until the first pass was asked for on the GUI thread.
    DrawScheduler* scheduler() const { return scheduler_.get(); }

    // ---- what the window calls
    void paint(QPainter& painter, const QRect& area, QPoint dragOffset);
    void mouseMoved(QPoint pixel);
    void clicked(QPoint pixel);
    void doubleClicked(QPoint pixel);
    void dragged(QPoint from, QPoint to);
    // Whole notches of the wheel at a pixel; forward (positive) is more detailed.
    void wheeled(QPoint pixel, int notches);
    // True while the browse tool is active (a drag then scrolls the map).
    bool browsing();

private:
    MapDrawView viewOf(const MapViewState& state, int dpi, bool printing) const;
    void ensureScheduler();
    void composeShown(const QImage& map, const MapDrawView& view);
    void paintSpots(QPainter& painter, const MapDrawView& view, const Proceed& proceed, bool routesApart = false);
    // The route spots, then the map's text notes over them: names stay readable over a route as
    // they are over the map's own layers (the other spots are drawn over the names, apart from
    // the routes). False when there is no route to draw.
    bool paintRoutesUnderNotes(QPainter& painter, const MapDrawView& view, QImage& notes, const Proceed& proceed);
    // The window's picture is put together a part at a time: the spots go over the map picture in
    // the drawing order, one short step per turn of the event loop, so that input waits for one
    // step at most however many spots there are; spots put on top meanwhile are drawn in their
    // turn, any other change of the spots starts again from the map. The pass's DrawComplete
    // waits for the last step.
    struct Composition {
        QImage map;    // the pass's picture
        MapDrawView view;
        QImage drawn;  // the map with the spots drawn so far
        size_t at = 0;  // the position of the drawing order reached
        uint64_t generation = 0;
        bool routesDone = false;   // the routes and the notes over them are in `drawn`
        bool routesApart = false;  // the routes are drawn under the notes, the rest from `at`
        QImage notes;              // the map's notes alone, once per picture (paintRoutesUnderNotes)
        bool drawCompleteDue = false;
    };
    void composeStep();
    void fireDrawComplete();

    LumvixHost& host_;
    std::unique_ptr<MapRenderer> renderer_;
    std::unique_ptr<DrawScheduler> scheduler_;
    QImage shown_;
    MapDrawView shownView_;
    Composition composition_;
    std::unique_ptr<QObject> composer_;  // takes the posted steps
    QPointer<MapWidget> widget_;
    uint64_t generation_ = 0;  // of the installed sources the renderer's sets came from
};

}  // namespace chartview::draw
