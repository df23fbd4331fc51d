#pragma once
// The 47 prefectures in their number order, with the capital that the sample map names on its
// overview levels. Positions are those of the prefectural offices, WGS-84 degrees as the public
// lists give them (the offices of Tokyo in Shinjuku, of Saitama in Urawa); the map takes them to
// the Tokyo datum.
#include "geostore/geometry/tk_point.h"

#include <array>

namespace torvek_sample {

struct Prefecture {
    const char* name;     // UTF-8, with its 都, 道, 府 or 県
    const char* capital;  // UTF-8, the name the map shows
    double latitude;      // degrees, WGS-84
    double longitude;
    bool national;  // also named on the coarsest level, where Japan is a few hundred pixels long
};

inline constexpr int kPrefectureCount = 47;
// Prefecture n (1 to 47) is entry n - 1.
const std::array<Prefecture, kPrefectureCount>& prefectures();
// Its capital on the Tokyo datum, in 1/256 arc-second.
CTKPoint256 capitalPosition(const Prefecture& prefecture);

}  // namespace torvek_sample
