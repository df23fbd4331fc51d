#pragma once
// The rules of a map range document that need no window: the view level a real scale falls in,
// the control's scale masks, the level selection kept within four neighbouring levels, the range
// Select takes from the view, the status bar's scale text and the vector mask the view shows at a
// scale. Level 0 is the whole country (1:6,400,000), level 11 the finest (1:3,125).
#include "installers/chartsetupce/map_package.h"

#include <cstdint>
#include <string>

namespace chartsetupce {

// A level's real scale is the package's (PackageRealScale); its control scale mask as the
// control's calls take and answer it.
constexpr uint32_t ControlScaleMask(int level) { return static_cast<uint32_t>(PackageScaleMask(level)); }

// The level a real scale is shown at: the finest level n (11 down to 1) whose scale S stays above
// two thirds of it (scale < S + S / 2), else 0.
int RealScaleToLevel(int32_t realScale);
// The control's scale mask of the level its real scale lies in (at or above the level's scale).
uint32_t RealScaleToControlMask(int32_t realScale);

// The coarsest selected level (the lowest bit); 12 when none is selected.
int CoarsestLevel(uint16_t levelMask);
// Toggles `level` in the selection: a selected level goes; an added one stays, and while the
// selection spans four levels or more the selected level farthest from it goes, the coarser one
// of two equally far.
uint16_t ToggleLevel(uint16_t levelMask, int level);

// One tile of the coarsest selected level centred on the view's centre, and the selection without
// the levels that have no map data there.
struct SelectResult {
    bool found = false;       // some selected level has data: the range and mask below apply
    MapRange range;
    uint16_t levelMask = 0;
};
// `visible` is the control's visible rectangle; `controlScaleMask` what GetScaleMask answers.
SelectResult SelectRange(const MapRange& visible, uint16_t levelMask, uint32_t controlScaleMask);
// The size of a tile of `level` in 1/256 seconds: (2048 >> level) x 3600 by (2048 >> level) x 2400.
int32_t TileSpanLongitude(int level);
int32_t TileSpanLatitude(int level);

// The second word of the vector view mask at the control's scale mask `mask`: everything shown,
// less the fine vector classes at the coarse levels 0 to 6 and a few more at levels 0 to 3.
uint16_t VectorMaskWordForScale(uint32_t mask);

inline constexpr const char* kNoMapAtScale = "指定されたスケールの地図がありません。";

}  // namespace chartsetupce
