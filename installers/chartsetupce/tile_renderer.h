#pragma once
// Drawing one package tile through a hidden map control: the tile callback of CMapPackage::Write
// that a document's save hands over, with the control as user1 and a TileProgress (or null) as
// user2. The control draws into an RGB32 image without antialiasing; every pixel then becomes the
// index of its exact colour in the picture's table, or of the nearest entry.
#include "installers/chartsetupce/map_image.h"

#include <cstdint>

class QImage;

namespace chartsetupce {

// What the save's progress dialog offers the drawing. Called on the thread that draws; the GUI side
// answers through queued calls.
class TileProgress {
public:
    virtual ~TileProgress() = default;
    virtual void Step() = 0;
    virtual bool CancelRequested() = 0;
    // "中止しますか?" with Yes and No: true for Yes.
    virtual bool ConfirmCancel() = 0;
    // Whether Escape is held down now (the drawing stops while it is).
    virtual bool EscapeHeld() = 0;
};

// user1: the map control's com::IDispatch*; user2: a TileProgress* or null.
int RenderTileThroughMapControl(CMapImage& picture, int level, int32_t west, int32_t south, int32_t spanLon,
                                int32_t spanLat, int width, int height, void* user1, void* user2);

// The drawing's pixels as indexes of the picture's colour table (exact colour, else the nearest).
void MapToPalette(const QImage& drawn, CMapImage& picture);

}  // namespace chartsetupce
