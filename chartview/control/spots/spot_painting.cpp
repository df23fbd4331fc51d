/*
 * Draws spots through the map's drawing context, and finds the topmost spot at a pixel. Both
 * functions set up the context with the same placement, so a pixel is tested against the geometry
 * that was drawn there. They walk the same list in opposite directions, and a spot object without
 * ISpotObjectAccess is passed over. Each holds the global sync object from before its context is
 * made until it returns.
 */
#include "chartview/control/spots/spot_painting.h"

#include "chartview/spot_object.h"
#include "geostore/drawing/canvas.h"
#include "geostore/drawing/mom_graphic.h"
#include "geostore/model/global_sync.h"

#include <QPaintDevice>
#include <QPainter>

#include <mutex>

namespace chartview {

namespace {

void place(CMomGraphic& graphic, const SpotViewPlacement& placement, int dpiX, int dpiY) {
    graphic.SetMapMode(2);
    graphic.SetResolution(dpiX, dpiY);
    graphic.SetScalingFactor({placement.zoom, placement.zoom});
    graphic.SetWindowOrg({placement.windowOriginX, placement.windowOriginY});
    graphic.SetViewportOrg({placement.viewportOrigin.x(), placement.viewportOrigin.y()});
}

}  // namespace

bool paintSpots(QPainter& painter, const SpotViewPlacement& placement, const std::vector<SpotList::Shown>& spots,
                bool labels, const std::function<bool()>& proceed) {
    geostore::Canvas::Device device;
    device.dpiX = placement.dpiX > 0 ? placement.dpiX : 96;
    device.dpiY = placement.dpiY > 0 ? placement.dpiY : 96;
    geostore::QPainterCanvas canvas(painter, device);
    // Still held while proceed runs, so a callback that waits for another thread needing this lock
    // would hang.
    std::lock_guard lock(*GetGlobalSyncObject());
    CMomGraphic graphic(&canvas, {0, 0}, {0, 0});
    place(graphic, placement, device.dpiX, device.dpiY);
    // Texts, pictures and routes draw through the context, which draws nothing outside this.
    QRect area = placement.area;
    if (area.isEmpty() && painter.device()) area = QRect(0, 0, painter.device()->width(), painter.device()->height());
    // Nothing outside the painter's clip shows either: narrowed once here, every spot can leave
    // out what lies wholly outside.
    if (painter.hasClipping()) area &= painter.clipBoundingRect().toAlignedRect();
    // QRect's right and bottom are the last pixels inside, while this wants the edges after them:
    // an area 100 wide from 0 has right() 99 and passes 100.
    graphic.SetDrawRect({area.left(), area.top(), area.right() + 1, area.bottom() + 1});
    bool complete = true;
    for (const SpotList::Shown& shown : spots) {
        // Asked before the first spot too, so an immediate false draws nothing; an empty function
        // never stops the drawing.
        if (proceed && !proceed()) {
            complete = false;
            break;
        }
        auto access = shown.spot.query<ISpotObjectAccess>();
        if (!access) continue;
        SpotPaint how;
        how.painter = &painter;
        how.graphic = &graphic;
        how.realScale = placement.realScale;
        how.labels = labels;
        how.selected = shown.selected;
        access->paint(how);
    }
    graphic.DetachDC();
    return complete;
}

SpotHit hitSpots(const SpotViewPlacement& placement, const std::vector<SpotList::Shown>& spots, bool labels,
                 QPoint pixel) {
    std::lock_guard lock(*GetGlobalSyncObject());
    CMomGraphic graphic;
    place(graphic, placement, placement.dpiX > 0 ? placement.dpiX : 96, placement.dpiY > 0 ? placement.dpiY : 96);
    // The top of the drawing order first: what is drawn last is seen, and hit, first.
    for (auto it = spots.rbegin(); it != spots.rend(); ++it) {
        auto access = it->spot.query<ISpotObjectAccess>();
        if (!access) continue;
        SpotPaint where;
        where.graphic = &graphic;
        where.realScale = placement.realScale;
        where.labels = labels;
        // Reset for each spot, so an index set by a spot that was missed does not reach the answer
        // for the one below it.
        int32_t index = -1;
        if (const int32_t hit = access->hitTest(where, pixel, index)) return {it->spot, hit, index};
    }
    return {};
}

}  // namespace chartview
