#pragma once
// The suite's one table of map scale levels: the names the scale menu, the zoom slider's tooltips,
// the favourites dialog and the map view's status text show, and the real-scale denominator a map
// shortcut of each level records. Level 0 is the least detailed; a level's scale flag is the map
// control's scale mask of that level.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace torvek {

struct ScaleLevelEntry {
    std::string name;
    int32_t realScale;
};

// The levels a map shortcut can record, 0 to 11 (the three most detailed levels have no real scale
// of their own and are not offered there).
inline constexpr int32_t kShortcutScaleLevelCount = 12;
const std::array<ScaleLevelEntry, kShortcutScaleLevelCount>& ShortcutScaleLevels();

// The name of a level 0 to 13; "？" for any other level.
std::string_view ScaleLevelName(int32_t level);

// The control's scale flag of a level 0 to 13; 0 for any other level.
int32_t ScaleLevelToFlag(int32_t level);
// The level of a single scale flag; -1 for anything else (no flag, several flags, unknown bits).
int32_t ScaleFlagToLevel(int32_t flag);

// The shortcut level whose real scale equals the given one; -1 when none does.
int32_t ShortcutScaleLevelOf(int32_t realScale);

}  // namespace torvek
