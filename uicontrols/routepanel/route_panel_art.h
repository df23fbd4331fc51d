#pragma once
// The pictures of the route controls, drawn here rather than loaded: the position marker of the
// route column (16 x 16) and the point marks of the point list (16 x 15: start, goal, via).
#include <QPixmap>

namespace routepanel {

QPixmap positionIcon();

enum class PointMark { Start = 0, Goal = 1, Via = 2 };
QPixmap pointMark(PointMark mark);

}  // namespace routepanel
