#pragma once
// The events the map view reports to a test that started the program.

namespace torvek {

// After each completed drawing pass of the map, with a grab of the frame.
inline constexpr const char* kEventMapDrawn = "map-drawn";
// The map view has put the database band's spots on the map, with their count.
inline constexpr const char* kEventMapSpots = "map-spots";

}  // namespace torvek
