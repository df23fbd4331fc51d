/*
 * Turns the window's presses, moves and releases into selections, new spots, moved spots and
 * zooms, and draws the rubber band meanwhile. press() records the start pixel and picks a Drag
 * kind or collects a point, move() follows the pointer and reports measures, release() or
 * doubleClick() ends the gesture and cancel() drops it. New spots go through create(), moves and
 * node drags through modify(), so the host can refuse either through an event before anything
 * changes. Gestures are held in window pixels and converted to map positions when they are used.
 */
#include "chartview/control/spots/spot_tools.h"

#include "chartview/spot_object.h"
#include "chartview/spot_shapes.h"
#include "geostore/geometry/mom_point.h"
#include "geostore/geometry/mom_size.h"
#include "geostore/model/global_sync.h"
#include "geostore/model/mom_object.h"

#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>

namespace chartview {

namespace {

// A press that moves less than this many pixels is a click, not a drag.
constexpr int kDragThreshold = 3;
constexpr double kPi = 3.14159265358979323846;

// Passes the caller's variant by reference, so a handler can empty or replace it; callers read
// `value` again after the call to learn the host's answer.
void fireToolVariant(SpotListHost& host, com::DISPID id, com::Variant& value) {
    com::Variant arg = com::Variant::byRef(com::VT_VARIANT | com::VT_BYREF, &value);
    host.fireSpotEvent(id, &arg, 1);
}

// The distance is horizontal plus vertical pixels, not the straight line: 1 across and 1 down is
// 2, still a click, while 2 across and 1 down is 3, a drag.
bool isDrag(QPoint a, QPoint b) { return (b - a).manhattanLength() >= kDragThreshold; }

}  // namespace

// ---- mode and tool ------------------------------------------------------------------------------

void SpotTools::setEditMode(int32_t mode) {
    // Stored before the tool is reset. Going back to browse also cancels a gesture under way,
    // since setDrawTool() cancels whenever the tool really changes.
    editMode_ = mode;
    list_.setEditable(mode == lumvixEditNormal);
    if (mode != lumvixEditNormal) setDrawTool(lumvixToolBrowse);
}

// The range check comes first, so an unknown id leaves the tool alone in every mode. Choosing the
// tool already in use returns before cancel() and so keeps the points collected so far.
void SpotTools::setDrawTool(int16_t tool) {
    if (tool < lumvixToolBrowse || tool > lumvixToolTextWithoutArrow) return;
    if (editMode_ != lumvixEditNormal) tool = lumvixToolBrowse;
    if (tool == drawTool_) return;
    // Must run before the new tool is stored: collected points belong to the old tool, and the
    // next tool would otherwise go on with them as its own.
    cancel();
    drawTool_ = tool;
}

// Tools that make no spot (browse, selecter, cutter, zoom) give lumvixObjectNone. The liner and
// polyliner share one type; they differ in the gesture, a single drag against collected points.
int32_t SpotTools::typeOfTool() const {
    switch (drawTool_) {
    case lumvixToolRectangler: return lumvixObjectRectangle;
    case lumvixToolEllipser: return lumvixObjectEllipse;
    case lumvixToolLiner:
    case lumvixToolPolyliner: return lumvixObjectPolyline;
    case lumvixToolPolygoner: return lumvixObjectPolygon;
    case lumvixToolTexter: return lumvixObjectText;
    case lumvixToolTextWithoutArrow: return lumvixObjectTextWithoutArrow;
    case lumvixToolRouter: return lumvixObjectRoute;
    default: return lumvixObjectNone;
    }
}

bool SpotTools::collecting() const {
    return drawTool_ == lumvixToolPolyliner || drawTool_ == lumvixToolPolygoner || drawTool_ == lumvixToolRouter;
}

void SpotTools::cancel() {
    // Read before the state is cleared, so the overlay is refreshed just when there was something
    // on it to remove.
    const bool shown = drag_ != Drag::None || !points_.empty();
    drag_ = Drag::None;
    // With the press forgotten, the release that still follows does nothing, so a cancelled drag
    // can't create or move a spot.
    pressed_ = false;
    points_.clear();
    if (shown) host_.overlayChanged();
}

std::pair<int32_t, int32_t> SpotTools::positionOf(QPoint pixel) {
    int32_t lon = 0, lat = 0;
    host_.toMap(pixel, lon, lat);
    return {lon, lat};
}

// Tests against the spots now shown, at the window's present placement; whether labels are
// displayed also goes into the test.
SpotHit SpotTools::hitAt(QPoint pixel) {
    return hitSpots(host_.placement(), list_.shownSpots(), list_.dispSpotLabel(), pixel);
}

// ---- the mouse ----------------------------------------------------------------------------------

void SpotTools::press(QPoint pixel, bool adding) {
    if (browsing()) return;
    pressed_ = true;
    start_ = current_ = pixel;
    switch (drawTool_) {
    case lumvixToolSelecter: {
        const SpotHit hit = hitAt(pixel);
        // Nodes can be dragged on a selected spot only. On an unselected one the same press falls
        // to the next branch, which selects the spot and drags it whole.
        if (hit.spot && (hit.hit & lumvixHitInObjectNodes) && list_.isSelected(hit.spot.get())) {
            // A node of a selected figure: drag that node.
            nodeSpot_ = hit.spot;
            nodeIndex_ = hit.index;
            drag_ = Drag::Node;
        } else if (hit.spot) {
            // A spot already selected leaves the selection as it is, so pressing on one of several
            // selected spots drags them all. An unselected one replaces the selection, or joins it
            // when `adding` is set.
            if (!list_.isSelected(hit.spot.get())) {
                if (!adding) list_.deSelectSpotObject(nullptr);
                com::Variant one(hit.spot);
                list_.selectSpotObject(&one);
            }
            drag_ = Drag::Move;
        } else if (!adding) {
            list_.deSelectSpotObject(nullptr);
        }
        break;
    }
    case lumvixToolCutter:
        drag_ = Drag::Cut;
        break;
    case lumvixToolRectangler:
    case lumvixToolEllipser:
    case lumvixToolLiner:
        drag_ = Drag::Shape;
        break;
    case lumvixToolPolyliner:
    case lumvixToolPolygoner:
    case lumvixToolRouter:
        // A second press on the same pixel adds nothing, which keeps zero-length legs out of the
        // line.
        if (points_.empty() || points_.back() != pixel) points_.push_back(pixel);
        host_.overlayChanged();
        break;
    default:
        break;
    }
}

void SpotTools::move(QPoint pixel) {
    if (browsing()) return;
    // Followed without a button held too, because a line being collected stretches from its last
    // point to the pointer between clicks.
    current_ = pixel;
    if (drag_ != Drag::None && pressed_) {
        if (drag_ == Drag::Shape) fireMeasures();
        host_.overlayChanged();
    } else if (!points_.empty()) {
        fireMeasures();
        host_.overlayChanged();
    }
}

void SpotTools::release(QPoint pixel) {
    if (browsing() || !pressed_) return;
    pressed_ = false;
    current_ = pixel;
    // The drag is ended before the overlay is refreshed and events go out, so the band is gone by
    // then and a handler sees no gesture under way.
    const Drag drag = std::exchange(drag_, Drag::None);
    switch (drag) {
    case Drag::Shape:
        host_.overlayChanged();
        if (isDrag(start_, pixel)) create(typeOfTool(), {start_, pixel});
        return;
    case Drag::Move:
        host_.overlayChanged();
        if (isDrag(start_, pixel)) moveSelected(start_, pixel);
        return;
    case Drag::Node: {
        host_.overlayChanged();
        // Takes the spot out of the member, so the tools keep no reference to it once the drag is
        // over, even when it was too short to count.
        const com::Ptr<com::IDispatch> spot = std::exchange(nodeSpot_, nullptr);
        if (isDrag(start_, pixel)) moveNode(spot, nodeIndex_, pixel);
        return;
    }
    case Drag::Cut: {
        host_.overlayChanged();
        // A cut too short to be a drag keeps the previous area and fires nothing.
        if (!isDrag(start_, pixel)) return;
        // The dragged span: from the smaller corner, as wide and high as the drag went.
        const QRect area(std::min(start_.x(), pixel.x()), std::min(start_.y(), pixel.y()),
                         std::abs(pixel.x() - start_.x()), std::abs(pixel.y() - start_.y()));
        // Stored before the event, so a handler that asks for the cut area gets the new one.
        cutArea_ = area;
        events_.fireSpotEvent(lumvix_events::AfterSelectArea,
                              std::array<com::Variant, 4>{com::Variant(int32_t{area.left()}), com::Variant(int32_t{area.top()}),
                                                          com::Variant(int32_t{area.width()}),
                                                          com::Variant(int32_t{area.height()})}
                                  .data(),
                              4);
        return;
    }
    case Drag::None:
        break;
    }
    // Reached without a drag kind only: the zoom and text tools act on a click, and a press that
    // wandered 3 pixels or more does nothing.
    if (isDrag(start_, pixel)) return;
    switch (drawTool_) {
    case lumvixToolZoomIn: zoomClick(pixel, 1); break;
    case lumvixToolZoomOut: zoomClick(pixel, -1); break;
    case lumvixToolTexter:
    case lumvixToolTextWithoutArrow: create(typeOfTool(), {pixel}); break;
    default: break;
    }
}

bool SpotTools::doubleClick(QPoint pixel) {
    if (!browsing() && collecting() && !points_.empty()) {
        // The double click's first press added the last point.
        std::vector<QPoint> points = std::exchange(points_, {});
        host_.overlayChanged();
        // A polygon needs three points, a polyline or route two. With fewer the points are
        // dropped, yet the double click still counts as handled.
        const std::size_t fewest = drawTool_ == lumvixToolPolygoner ? 3 : 2;
        if (points.size() >= fewest) create(typeOfTool(), points);
        return true;
    }
    // Not limited to edit mode: a double click on a spot fires BeforeOpenSpot while browsing as
    // well, but the sheet opens in normal edit mode only.
    const SpotHit hit = hitAt(pixel);
    if (!hit.spot) return false;
    com::Variant spots = oneSpotArray(hit.spot);
    fireToolVariant(events_, lumvix_events::BeforeOpenSpot, spots);
    SpotRefs opened;
    // An emptied variant: the host opened the spot itself.
    if (!spotsOfEventArray(spots, opened) || opened.empty() || editMode_ != lumvixEditNormal) return true;
    // The host may have put other spots into the variant; the first one in it is opened.
    const com::Ptr<com::IDispatch> spot = opened.front();
    // Copied before the sheet opens, because the sheet writes straight into the spot and the old
    // values could not be had afterwards.
    com::Ptr<com::IDispatch> before = list_.keepsUndo() ? SpotList::copyOf(spot.get()) : nullptr;
    if (!host_.openSheet(spot.get())) return true;
    list_.recordUndo(lumvixUndoModify, spot, before);
    events_.spotsChanged();
    com::Variant changed = oneSpotArray(spot);
    fireToolVariant(events_, lumvix_events::AfterModifySpotObject, changed);
    return true;
}

void SpotTools::rightClick(QPoint pixel) {
    // Drops a half-drawn gesture first, so its band or points don't linger behind the menu.
    cancel();
    const SpotHit hit = hitAt(pixel);
    if (hit.spot && !list_.isSelected(hit.spot.get())) {
        list_.deSelectSpotObject(nullptr);
        com::Variant one(hit.spot);
        list_.selectSpotObject(&one);
    }
    // The spot under the cursor has been selected by now even when the host wants no menu; just
    // the event is left out.
    if (!host_.containerMenu()) return;
    com::Variant spot = hit.spot ? com::Variant(hit.spot) : com::Variant();
    com::Variant args[5] = {com::Variant(int32_t{pixel.x()}), com::Variant(int32_t{pixel.y()}),
                            com::Variant::byRef(com::VT_VARIANT | com::VT_BYREF, &spot), com::Variant(hit.hit),
                            com::Variant(hit.index)};
    events_.fireSpotEvent(lumvix_events::ContextMenu, args, 5);
}

// ---- what the gestures do -----------------------------------------------------------------------

void SpotTools::create(int32_t type, const std::vector<QPoint>& pixels) {
    // Starts as true, so a host that doesn't handle the event consents. Setting it to false
    // refuses the spot; an emptied variant or a value that converts to no boolean lets it through.
    com::Variant enable(true);
    fireToolVariant(events_, lumvix_events::QueryCreateNewSpot, enable);
    try {
        if (!enable.isEmpty() && !enable.toBool()) return;
    } catch (const com::OleException&) {
    }
    std::vector<std::pair<int32_t, int32_t>> positions;
    for (const QPoint& p : pixels) positions.push_back(positionOf(p));
    com::Ptr<com::IDispatch> spot = list_.makeSpot(type, positions);
    if (!spot) return;
    list_.reportCreated({spot});
    // Checked again after reportCreated(), since the host can turn the new spot down there; a
    // route that didn't stay is not passed on.
    if (type == lumvixObjectRoute && list_.contains(spot.get())) host_.routeMade(spot.get());
}

// The host's answer decides what is changed: the loop runs over the spots left in the variant, not
// over `spots`. `change` returns false when it altered nothing, and such a spot gets no undo step
// and no place in the event that follows.
void SpotTools::modify(const SpotRefs& spots,
                       const std::function<bool(const com::Ptr<com::IDispatch>&)>& change) {
    if (spots.empty()) return;
    com::Variant before = spotArray(spots);
    fireToolVariant(events_, lumvix_events::BeforeModifySpotObject, before);
    SpotRefs chosen;
    if (!spotsOfEventArray(before, chosen)) return;  // the host refused the change
    SpotRefs changed;
    for (const auto& spot : chosen) {
        // The handler ran in between and may have removed spots or named ones that aren't on this
        // map. Locked spots are skipped as well.
        if (!list_.contains(spot.get())) continue;
        if (com::getProperty(spot.get(), spot::Lock).toBool()) continue;
        // Has to be taken before `change` runs, as it holds the state undo goes back to.
        com::Ptr<com::IDispatch> copy = list_.keepsUndo() ? SpotList::copyOf(spot.get()) : nullptr;
        if (!change(spot)) continue;
        list_.recordUndo(lumvixUndoModify, spot, copy);
        changed.push_back(spot);
    }
    if (changed.empty()) return;
    events_.spotsChanged();
    com::Variant after = spotArray(changed);
    fireToolVariant(events_, lumvix_events::AfterModifySpotObject, after);
}

// Shifts each selected spot by the map distance between the two pixels. A spot at longitude 1000
// dragged from 400 to 650 ends at 1250, wherever on the spot the press landed.
void SpotTools::moveSelected(QPoint from, QPoint to) {
    const auto [lon1, lat1] = positionOf(from);
    const auto [lon2, lat2] = positionOf(to);
    const int32_t scale = host_.placement().realScale;
    modify(list_.selected(), [&](const com::Ptr<com::IDispatch>& spot) {
        // Read before the shape is offset, so the shift is added once to the old position whatever
        // Offset() does to it.
        const int32_t lon = com::getProperty(spot.get(), spot::Longitude).toInt32();
        const int32_t lat = com::getProperty(spot.get(), spot::Latitude).toInt32();
        if (auto access = spot.query<ISpotObjectAccess>(); access && access->mapObject()) {
            std::lock_guard lock(*GetGlobalSyncObject());
            const CMomPoint256 a(lon1, lat1), b(lon2, lat2);
            // The shape is moved by a distance in the units of the present scale, while the
            // position properties below take the shift in longitude and latitude.
            const CMomLometricSize delta(b.GetLometricX(scale) - a.GetLometricX(scale),
                                         b.GetLometricY(scale) - a.GetLometricY(scale));
            access->mapObject()->Offset(scale, &delta);
        }
        // Summed in 64 bits, so the intermediate result can't overflow before the difference is
        // taken off.
        com::putProperty(spot.get(), spot::Longitude, static_cast<int32_t>(int64_t{lon} + lon2 - lon1));
        com::putProperty(spot.get(), spot::Latitude, static_cast<int32_t>(int64_t{lat} + lat2 - lat1));
        return true;
    });
}

// Builds a whole new shape with the one node replaced and hands it to the spot. It goes through
// modify(), so events, locks and undo apply as for a move.
void SpotTools::moveNode(const com::Ptr<com::IDispatch>& target, int32_t index, QPoint to) {
    if (!target || index < 0) return;
    const auto [lon, lat] = positionOf(to);
    modify({target}, [&](const com::Ptr<com::IDispatch>& spot) {
        auto access = spot.query<ISpotObjectAccess>();
        if (!access) return false;
        const int32_t type = com::getProperty(spot.get(), spot::Type).toInt32();
        std::vector<std::pair<int32_t, int32_t>> positions;
        if (type == lumvixObjectRectangle || type == lumvixObjectEllipse) {
            SpotExtent e;
            if (!SpotList::extentOf(spot.get(), e)) return false;
            // Handles 1 to 4 are the corners from the north-west clockwise, 5 to 8 the sides' middles
            // (north, east, south, west).
            switch (index + 1) {
            // `index` counts from 0, so index 0 is the north-west corner and index 5 the east
            // side. A corner changes two edges, a side one, and the other edges stay.
            case 1: e.west = lon, e.north = lat; break;
            case 2: e.east = lon, e.north = lat; break;
            case 3: e.east = lon, e.south = lat; break;
            case 4: e.west = lon, e.south = lat; break;
            case 5: e.north = lat; break;
            case 6: e.east = lon; break;
            case 7: e.south = lat; break;
            case 8: e.west = lon; break;
            default: return false;
            }
            // Boxes are built from two opposite corners, north-west and south-east.
            positions = {{e.west, e.north}, {e.east, e.south}};
        } else if (type == lumvixObjectPolyline || type == lumvixObjectPolygon || type == lumvixObjectPolypoints) {
            const com::Variant points = com::call(spot.get(), spot::GetObject);
            if (!(points.vt & com::VT_ARRAY)) return false;
            const com::SafeArray values = com::SafeArray::copyOf(points.parray);
            // The array holds longitude and latitude in turn: six values give three nodes, and
            // index 1 replaces the third and fourth value. An odd value at the end is ignored.
            for (uint32_t i = 0; i + 1 < values.size(); i += 2)
                positions.emplace_back(values.at(values.lowerBound() + static_cast<int32_t>(i)).toInt32(),
                                       values.at(values.lowerBound() + static_cast<int32_t>(i) + 1).toInt32());
            if (static_cast<std::size_t>(index) >= positions.size()) return false;
            positions[static_cast<std::size_t>(index)] = {lon, lat};
        } else {
            return false;  // routes keep their searched nodes; texts and pictures have no nodes to drag
        }
        std::lock_guard lock(*GetGlobalSyncObject());
        // Owned here until the spot has accepted it, so a refused shape is released on the way
        // out.
        auto shape = com::Ptr<CMomObject>::adopt(makeShape(type, positions));
        if (!shape || access->setMapObject(type, shape.get()) != com::S_OK) return false;
        shape.detach();  // the spot holds it now
        return true;
    });
}

void SpotTools::zoomClick(QPoint pixel, int steps) {
    const auto [lon, lat] = positionOf(pixel);
    host_.zoomAt(lon, lat, steps);
}

void SpotTools::fireMeasures() {
    const int32_t scale = host_.placement().realScale;
    // Measures the figure as it would be if it ended at the pointer: the collected points, or a
    // drag's start, followed by the current pixel.
    std::vector<QPoint> pixels = points_;
    if (drag_ == Drag::Shape) pixels = {start_};
    pixels.push_back(current_);
    if (pixels.size() < 2) return;
    std::vector<CMomPoint256> at;
    for (const QPoint& p : pixels) {
        const auto [lon, lat] = positionOf(p);
        at.emplace_back(lon, lat);
    }
    std::lock_guard lock(*GetGlobalSyncObject());
    const int32_t type = typeOfTool();
    if (type == lumvixObjectRectangle || type == lumvixObjectEllipse || type == lumvixObjectPolygon) {
        double surface = 0;
        if (type == lumvixObjectPolygon) {
            // On a local plane in metres around the first point.
            const CMomPoint256& o = at.front();
            std::vector<std::pair<double, double>> xy;
            for (const CMomPoint256& p : at) {
                // Shares p's easting and o's northing, so the way from o to p splits into two legs
                // whose lengths become x and y; the sign comes from the side p lies on.
                const CMomPoint256 east(p.Get256X(scale), o.Get256Y(scale));
                const double x = (p.Get256X(scale) >= o.Get256X(scale) ? 1 : -1) * o.GetDistance(scale, &east);
                const double y = (p.Get256Y(scale) >= o.Get256Y(scale) ? 1 : -1) * east.GetDistance(scale, &p);
                xy.emplace_back(x, y);
            }
            // Shoelace sum, with the last point joined to the first. A 10 by 5 rectangle sums to
            // 100, half of which is 50; the sign depends on the drawing direction, hence the
            // absolute value.
            for (std::size_t i = 0; i < xy.size(); ++i) {
                const auto& [x1, y1] = xy[i];
                const auto& [x2, y2] = xy[(i + 1) % xy.size()];
                surface += x1 * y2 - x2 * y1;
            }
            surface = std::abs(surface) / 2;
        } else {
            // The third corner of the box gives its two sides, whose product is the area. An
            // ellipse fills pi/4 of its box: 200 by 100 gives 20000, then about 15708.
            const CMomPoint256 corner(at[1].Get256X(scale), at[0].Get256Y(scale));
            surface = at[0].GetDistance(scale, &corner) * corner.GetDistance(scale, &at[1]);
            if (type == lumvixObjectEllipse) surface *= kPi / 4;
        }
        events_.fireSpotEvent(lumvix_events::CreatingSurface, std::array<com::Variant, 1>{com::Variant(surface)}.data(), 1);
        return;
    }
    // After the loop `part` is the leg being drawn and `all` the whole line: legs of 300 and 400
    // report 400 and 700.
    double all = 0, part = 0;
    for (std::size_t i = 1; i < at.size(); ++i) {
        part = at[i - 1].GetDistance(scale, &at[i]);
        all += part;
    }
    events_.fireSpotEvent(lumvix_events::CreatingDistance,
                          std::array<com::Variant, 2>{com::Variant(part), com::Variant(all)}.data(), 2);
}

// ---- the overlay --------------------------------------------------------------------------------

void SpotTools::paintOverlay(QPainter& painter) const {
    painter.save();
    painter.setPen(QPen(Qt::black, 1, Qt::DashLine));
    painter.setBrush(Qt::NoBrush);
    if (drag_ != Drag::None && pressed_) {
        // Ordered by the smaller coordinate, so a drag up or to the left gives a box of positive
        // size too.
        const QRect box(std::min(start_.x(), current_.x()), std::min(start_.y(), current_.y()),
                        std::abs(current_.x() - start_.x()), std::abs(current_.y() - start_.y()));
        switch (drag_) {
        case Drag::Shape:
            if (drawTool_ == lumvixToolEllipser)
                painter.drawEllipse(box);
            else if (drawTool_ == lumvixToolLiner)
                painter.drawLine(start_, current_);
            else
                painter.drawRect(box);
            break;
        case Drag::Cut:
            painter.drawRect(box);
            break;
        case Drag::Move:
        case Drag::Node:
            // A move shows as a line from the press to the pointer; the spots themselves stay put
            // until the release.
            painter.drawLine(start_, current_);
            break;
        case Drag::None:
            break;
        }
    } else if (!points_.empty()) {
        QPolygon line;
        for (const QPoint& p : points_) line << p;
        // The pointer counts as the next point, so the leg not yet clicked is visible; a polygon
        // is also drawn closed back to its first point.
        line << current_;
        if (drawTool_ == lumvixToolPolygoner)
            painter.drawPolygon(line);
        else
            painter.drawPolyline(line);
    }
    painter.restore();
}

}  // namespace chartview
