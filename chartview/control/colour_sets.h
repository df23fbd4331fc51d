#pragma once
// The map control's built-in colour sets: 256-entry palettes numbered from 0, what a colour-set
// number selects. Set 0 is the standard map palette; the others are the same palette seen
// through a fixed treatment each (hosts use 0 by default, 6 and 7 as their day and night schemes).
#include <QList>
#include <QRgb>

namespace chartview {

inline constexpr int kBuiltInColourSets = 8;

// The colours of set `number` (0 to kBuiltInColourSets - 1); the standard set for any other.
QList<QRgb> builtInColourSet(int number);

}  // namespace chartview
