#pragma once
// Spots over a picture of the map: each spot draws itself through the map's drawing context placed
// for the view, so it lands on the map drawn under it. The map itself is not drawn again.
#include "chartview/control/spots/spot_list.h"
#include "geostore/scale_level.h"

#include <QPoint>
#include <QRect>
#include <QSize>

#include <functional>
#include <vector>

class QPainter;

namespace chartview {

// Where the view lies on the model plane: the drawing context's window origin (the lometric point
// that falls on `viewportOrigin`), the real scale, resolution and zoom.
struct SpotViewPlacement {
    int32_t realScale = geostore::kDefaultRealScale;
    int32_t windowOriginX = 0;  // lometric
    int32_t windowOriginY = 0;
    QPoint viewportOrigin;      // device pixels
    int dpiX = 96;
    int dpiY = 96;
    int zoom = 100;  // percent
    // The device pixels being drawn: the drawing context clips to them (what the map objects draw
    // through it outside them is left out). Empty: the whole of the painter's device.
    QRect area;
};

// Draws the spots bottom first; `proceed` is asked between spots and a false answer stops the
// drawing (false is answered then).
bool paintSpots(QPainter& painter, const SpotViewPlacement& placement, const std::vector<SpotList::Shown>& spots,
                bool labels, const std::function<bool()>& proceed = {});

// The topmost shown spot at a pixel of the view: the spot, what of it was hit (lumvixHitResults
// bits) and the node or side index (-1 for none); a null spot when nothing is there.
struct SpotHit {
    com::Ptr<com::IDispatch> spot;
    int32_t hit = 0;
    int32_t index = -1;
};
SpotHit hitSpots(const SpotViewPlacement& placement, const std::vector<SpotList::Shown>& spots, bool labels,
                 QPoint pixel);

}  // namespace chartview
