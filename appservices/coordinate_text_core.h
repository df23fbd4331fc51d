#pragma once
// The one routine behind the suite's coordinate texts ("E139.46.13.0", "N35.40.39.5"): a hemisphere
// letter, then degrees, minutes, seconds and the fraction of a second, joined by full stops.
// Positions are 1/256 arc-second (921,600 units a degree). The twelve named functions that
// deliverables export are declared by coordinate_text.h over this core; it is a static library,
// so each deliverable that links it keeps its own hidden copy.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace coordtext {

enum class Axis { Longitude, Latitude };

// Fraction of a second carried in the text: 256ths (exact for the position unit) or tenths.
enum class FractionUnit : int32_t { Tenths = 10, Units256 = 256 };

// "E%d.%d.%d.%d" / "N%d.%d.%d.%d", with W or S for a negative value; no clamping.
std::string formatCoordinate(int32_t value, Axis axis, FractionUnit unit);

// The same text in tenths, rounded rather than truncated, as the map writes coordinates: the
// hundredths of the second rounded to tenths (30.46 gives 30.5), a tenth of 10 carried into the
// second, the minute and the degree. A text in tenths that readCoordinate reads is written back
// unchanged, where the truncating form writes .1-.4 and .6-.9 one tenth lower.
std::string formatCoordinateRoundedTenths(int32_t value, Axis axis);

// The lenient reader: full-width forms folded, the sign only from a first W/w (S/s for latitudes),
// any non-digit separates up to four fields, each field wraps at its limit (degrees 180 or 90,
// minutes and seconds 60, fraction the unit). Null, empty, over-long and digit-less texts give 0.
int32_t convertCoordinate(const char* text, Axis axis, FractionUnit unit);

// The strict reader, for texts from outside (links): nothing when the text is not a coordinate
// within range. Full-width forms are folded; then an optional hemisphere letter of the axis (E, W
// or N, S, either case; W and S negative), degrees, and up to three more groups of digits, each
// after one separator: "." or ":", or the group's own mark (度 after degrees, 分 after minutes, 秒
// after seconds). A separator may end the text; nothing may follow the fraction. Degrees up to 180
// (90), minutes and seconds up to 59, the fraction below its unit, the whole no more than 180 (90)
// degrees. Signs, blanks and any other character are refused. The value is exact where the
// lenient reader wraps (E180, N90).
std::optional<int32_t> readCoordinate(std::string_view text, Axis axis, FractionUnit unit);

}  // namespace coordtext
