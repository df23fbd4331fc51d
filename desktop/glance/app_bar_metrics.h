#pragma once
// The fixed window metrics the application bar's geometry is computed with, the same on every
// screen and in every test: the 3-D edge, the thin border, the double-click area and the scroll
// bars' thickness, in pixels.
namespace glance::metrics {

inline constexpr int kEdgeX = 2;         // the 3-D edge's width (left and right)
inline constexpr int kEdgeY = 2;         // and height (top and bottom)
inline constexpr int kBorderX = 1;       // a thin border
inline constexpr int kBorderY = 1;
inline constexpr int kDoubleClickX = 4;  // the area two clicks must fall in to be a double click
inline constexpr int kDoubleClickY = 4;
inline constexpr int kVScrollWidth = 16;   // a vertical scroll bar's width
inline constexpr int kHScrollHeight = 16;  // a horizontal scroll bar's height

}  // namespace glance::metrics
