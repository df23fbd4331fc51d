#pragma once
// Shared by the point and route-entry forms of CropPoints (internal to GeoStore).

namespace geostore::detail {

// The run of a polyline inside the rectangle, starting one point before the first inside point
// so the entering segment stays. Its length counts from the first inside point up to and
// including the first outside point after it. Null and count 0 when no point is inside.
template <class Rect, class T, class PositionOf>
T* cropRun(const Rect& rect, T* points, int& count, PositionOf position) {
    int first = -1;
    for (int i = 0; points != nullptr && i < count; ++i) {
        if (rect.PtInRect(position(points[i]))) {
            first = i;
            break;
        }
    }
    if (first < 0) {
        count = 0;
        return nullptr;
    }
    int length = 1;
    for (int i = first + 1; i < count; ++i) {
        ++length;
        if (!rect.PtInRect(position(points[i]))) break;
    }
    count = length;
    return first > 0 ? points + (first - 1) : points;
}

}  // namespace geostore::detail
