#pragma once
// The drawing-object classes whose archived objects the spot database restores: only the map
// display module's spot object. Header-only, so readers of .dbm files need not link RecLib.
#include "chartview/chartview_ids.h"

#include <vector>

namespace reclib {

inline const std::vector<com::CLSID> kDrawingObjectClasses{chartview::CLSID_SpotObject};

}  // namespace reclib
