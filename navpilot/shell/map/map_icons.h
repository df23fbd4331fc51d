#pragma once
// The icons of NavPilot's map layer by their resource numbers: the vehicle mark's colours and shape
// (kept as icon files beside this library, icons/), and the eighteen genre icons of the spot
// overlays (each genre key's map symbol on a tile of its colour, drawn as the genre code directory
// draws it).
#include "platform/com/gui/icon.h"

namespace navpilot {

inline constexpr int IDI_VEHICLE_IMAGE = 510;  // the mark's colours: dark red left, red right
inline constexpr int IDI_VEHICLE_MASK = 511;   // the mark's shape, in the mask: an arrow pointing up
inline constexpr int IDI_GENRE_FIRST = 530;    // "TK000000", the default genre
inline constexpr int IDI_GENRE_END = 548;      // one past "TK000202"

// The icon of a resource number; the null handle for a number the map layer does not have.
com::IconHandle LoadMapIcon(int id);

}  // namespace navpilot
