#include "chartview/control/spots/spot_painting.h"

#include "chartview/spot_object.h"
#include "geostore/canvas.h"
#include "geostore/global_sync.h"
#include "geostore/mom_graphic.h"

#include <QPainter>

#include <mutex>

namespace chartview {

bool paintSpots(QPainter& painter, const SpotViewPlacement& placement, const std::vector<SpotList::Shown>& spots,
                bool labels, const std::function<bool()>& proceed) {
    geostore::Canvas::Device device;
    device.dpiX = placement.dpiX > 0 ? placement.dpiX : 96;
    device.dpiY = placement.dpiY > 0 ? placement.dpiY : 96;
    geostore::QPainterCanvas canvas(painter, device);
    std::lock_guard lock(*GetGlobalSyncObject());
    CMomGraphic graphic(&canvas, {0, 0}, {0, 0});
    graphic.SetMapMode(2);
    graphic.SetResolution(device.dpiX, device.dpiY);
    graphic.SetScalingFactor({placement.zoom, placement.zoom});
    graphic.SetWindowOrg({placement.windowOriginX, placement.windowOriginY});
    graphic.SetViewportOrg({placement.viewportOrigin.x(), placement.viewportOrigin.y()});
    bool complete = true;
    for (const SpotList::Shown& shown : spots) {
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

}  // namespace chartview
