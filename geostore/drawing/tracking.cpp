/*
 * Lets the user drag a rectangle handle, a vertex, an arrowed note or a bare point, one modal loop
 * per call. Each entry point copies the starting geometry and hands runLoop two lambdas over its
 * own locals: one applies a mouse position and returns the feedback, the other undoes the drag.
 * The rectangle is written back only after the loop, while the point functions write through the
 * caller's pointer on every move, so code run from nextEvent can see a half-dragged point. A null
 * pointer returns before the surface is touched.
 */
#include "geostore/drawing/tracking.h"

#include <algorithm>
#include <cstdint>

namespace geostore {

TrackingSurface::~TrackingSurface() = default;

namespace {

// Positions arrive as the 16-bit coordinates of the window's mouse messages.
QPoint position16(const QPoint& p) { return QPoint(static_cast<int16_t>(p.x()), static_cast<int16_t>(p.y())); }

// Runs the common loop: `move` updates the geometry and gives the new feedback, `restore` puts
// the starting geometry back.
template <class Move, class Restore>
void runLoop(TrackingSurface& surface, bool capturing, Move&& move, Restore&& restore) {
    if (capturing) surface.grab();
    for (bool done = false; !done;) {
        const TrackEvent e = surface.nextEvent();
        switch (e.kind) {
        case TrackEvent::Escape:
            restore();
            done = true;
            break;
        case TrackEvent::OtherKey: break;
        case TrackEvent::LeftButton:
        case TrackEvent::CaptureLost: done = true; break;
        case TrackEvent::MouseMove: surface.setFeedback(move(position16(e.position))); break;
        }
        // Tested after the event is handled, so a move that arrives as the grab is lost still
        // counts; the geometry is kept, not restored.
        if (capturing && !surface.hasGrab()) done = true;
    }
    // Every ending passes here: feedback first, then the grab, and endDrag last, so input returns
    // to the program only after the grab is given back.
    surface.setFeedback({});
    if (capturing) surface.release();
    surface.endDrag();
}

QRect normalisedRect(const MomRect& r) { return r.normalised().toQRect(); }

}  // namespace

bool TrackRect(TrackingSurface& surface, MomRect* rect, int32_t handle) {
    if (!rect || handle < 1 || handle > 8) return true;
    const MomRect start = *rect;
    // The fixed corner, where the moving corner starts, and which coordinate does not follow.
    struct Handle {
        bool fixedRight, fixedBottom;  // else left / top
        bool lockX, lockY;
    };
    static constexpr Handle kHandles[8] = {
        {true, true, false, false},  {false, true, false, false}, {false, false, false, false},
        {true, false, false, false}, {true, true, true, false},   {false, false, false, true},
        {true, false, true, false},  {true, true, false, true},
    };
    // Handle 1 keeps right and bottom fixed, so left and top move. Handle 5 has the same fixed
    // corner but lockX, so only top follows.
    const Handle& h = kHandles[handle - 1];
    QPoint moving(h.fixedRight ? start.left : start.right, h.fixedBottom ? start.top : start.bottom);
    MomRect result = start;
    runLoop(
        surface, true,
        [&](QPoint mouse) {
            if (!h.lockX) moving.setX(mouse.x());
            if (!h.lockY) moving.setY(mouse.y());
            // The moving corner's coordinates go back into the fields they came from.
            result = start;
            (h.fixedRight ? result.left : result.right) = moving.x();
            (h.fixedBottom ? result.top : result.bottom) = moving.y();
            TrackFeedback f;
            f.rects.push_back(normalisedRect(result));
            return f;
        },
        [&] { result = start; });
    *rect = result;
    return true;
}

bool TrackSegment(TrackingSurface& surface, QPoint* point, const QPoint* previous, const QPoint* next) {
    if (!point) return true;
    const QPoint start = *point;
    runLoop(
        surface, true,
        [&](QPoint mouse) {
            *point = mouse;
            TrackFeedback f;
            if (previous) f.segments.emplace_back(*point, *previous);
            if (next) f.segments.emplace_back(*point, *next);
            return f;
        },
        [&] { *point = start; });
    return true;
}

bool TrackArrowTextSegment(TrackingSurface& surface, QPoint* point, const QPoint& anchor, int32_t offset) {
    if (!point) return true;
    const QPoint start = *point;
    QPoint textEnd(start.x() + offset, start.y());
    runLoop(
        surface, true,
        [&](QPoint mouse) {
            // Must come before *point changes, or the difference would be zero. With the point at
            // (10, 10) and offset 30, a mouse at (15, 12) takes textEnd from (40, 10) to (45, 12).
            textEnd += mouse - *point;
            *point = mouse;
            TrackFeedback f;
            f.segments.emplace_back(*point, anchor);
            f.segments.emplace_back(*point, textEnd);
            return f;
        },
        [&] { *point = start; });
    return true;
}

bool TrackPoint(TrackingSurface& surface, QPoint* point) {
    if (!point) return true;
    const QPoint start = *point;
    // With capturing false, grab, hasGrab and release are not called; a CaptureLost event still
    // ends the loop.
    runLoop(
        surface, false,
        [&](QPoint mouse) {
            *point = mouse;
            return TrackFeedback{};
        },
        [&] { *point = start; });
    return true;
}

}  // namespace geostore
