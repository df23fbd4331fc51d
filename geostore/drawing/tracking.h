#pragma once
// The modal drag loops with which map objects are edited: the user drags a handle, the loop
// follows the mouse with feedback until a button ends the drag, and hands back the new geometry.
// All coordinates are device pixels of the window being dragged in.
//
// A drag is the one place where a library runs the event loop: the loops ask their surface for
// the next input event of the drag, and the surface keeps the rest of the program running (paint
// and timers) meanwhile. The surface holds the mouse grab while a capturing loop runs, draws the
// feedback (on an overlay, not by inverting pixels) and reports a lost grab. Its QWidget side is
// in geostore/widgets; tests may use any surface.
//
// Common rules: Escape puts the starting geometry back and ends; any other key is ignored; a left
// button press or release ends with the current geometry; a capturing loop also ends as soon as
// its window no longer holds the grab. The feedback is taken away when the loop ends.
#include "geostore/drawing/canvas.h"
#include "geostore_export.h"

#include <QtCore/QLine>
#include <QtCore/QPoint>
#include <QtCore/QRect>
#include <cstdint>
#include <vector>

namespace geostore {

struct TrackEvent {
    enum Kind {
        MouseMove,
        LeftButton,  // pressed or released
        Escape,
        OtherKey,
        CaptureLost,  // the window no longer holds the mouse grab, or it went away
    };
    Kind kind = MouseMove;
    QPoint position;  // for MouseMove, in the window's device pixels
};

struct TrackFeedback {
    std::vector<QRect> rects;     // focus rectangles
    std::vector<QLine> segments;  // focus segments
    bool empty() const { return rects.empty() && segments.empty(); }
};

class GEOSTORE_EXPORT TrackingSurface {
public:
    virtual ~TrackingSurface();
    // Takes and gives back the mouse grab for the window.
    virtual void grab() = 0;
    virtual void release() = 0;
    virtual bool hasGrab() const = 0;
    // The next event of the drag; everything else the program receives meanwhile is handled as
    // usual (input for other windows is dropped).
    virtual TrackEvent nextEvent() = 0;
    // Replaces the feedback on the window.
    virtual void setFeedback(const TrackFeedback& feedback) = 0;
    // The loop has ended: input it did not take goes to the program again.
    virtual void endDrag() {}
};

// Resizes a rectangle by handle 1-8 (corners top-left, top-right, bottom-right, bottom-left, then
// the edges top, right, bottom, left). The dragged corner's coordinates go back into the fields
// they came from, so a corner dragged past the fixed one gives a rectangle that is not normalised
// (left above right); the feedback is drawn normalised. An edge handle moves one coordinate only.
// A handle outside 1-8 leaves the rectangle as it is.
GEOSTORE_EXPORT bool TrackRect(TrackingSurface& surface, MomRect* rect, int32_t handle);
// Moves a vertex with its neighbouring segments (either neighbour may be null).
GEOSTORE_EXPORT bool TrackSegment(TrackingSurface& surface, QPoint* point, const QPoint* previous, const QPoint* next);
// Moves the point of an arrowed note with its text end (`offset` to the right of the point).
GEOSTORE_EXPORT bool TrackArrowTextSegment(TrackingSurface& surface, QPoint* point, const QPoint& anchor,
                                           int32_t offset);
// Follows the mouse without feedback and without the grab.
GEOSTORE_EXPORT bool TrackPoint(TrackingSurface& surface, QPoint* point);

}  // namespace geostore
