#pragma once
// The value texts that both spot text formats share: decimal numbers as the readers take them,
// the two coordinate units, and the date and currency texts. The forms are fixed (those of the
// Japanese locale), never the process locale, because a file moves between machines.
#include "platform/com/variant_types.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace recgrid {

// Leading white space, an optional sign, then digits up to the first other character; no digits
// gives 0 and a value beyond the signed 32-bit range is clamped to its limits.
int32_t ParseDecimal(std::string_view text);
// A coordinate written in 1/256 arc second: the unsigned 32-bit text a writer makes of a negative
// value ("4294967295") comes back as that value (-1); beyond 32 bits it clamps.
int32_t ParseCoordinate256(std::string_view text);

// 1/256 arc second to the file's 1/10 arc second, (|v| × 10) / 256; the sign is dropped.
uint32_t ToTenthArcSecond(int32_t value);
// 1/10 arc second back to 1/256, (|t| × 256) / 10, clamped to the signed 32-bit range.
int32_t FromTenthArcSecond(int32_t tenths);

// "2001/02/03 4:05:06"; the date alone at midnight ("2001/02/03"); the time alone on the day
// OLE dates count from ("4:05:06"). A date outside the calendar gives "".
std::string FormatDateText(com::DATE date);
// Reads the three forms above (blanks around them allowed); nullopt for anything else.
std::optional<com::DATE> ParseDateText(std::string_view text);

// `text` with every `from` replaced by `to`, left to right, without looking at the replacements.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);

}  // namespace recgrid
