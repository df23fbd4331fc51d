/*
 * Translates between the map's scale levels, their display names, their mask flags and their real
 * scales. The level number is the common key: names and real scales are found by index, flags come
 * from the chart library, and the reverse lookups search level by level. Input that matches
 * nothing gives a fixed answer and no error.
 */
#include "torvek/app/mapview/scale_names.h"

#include "chartview/chartview_ids.h"

namespace torvek {

// The position is the level, and each real scale is half the one before: level 7 is 6400000 / 128
// = 50000.
const ScaleLevelEntry kShortcutScaleLevels[kShortcutScaleLevelCount] = {
    {"全国図", 6400000}, {"1/320万", 3200000}, {"1/160万", 1600000}, {"1/80万", 800000},
    {"1/40万", 400000},  {"1/20万", 200000},   {"1/10万", 100000},   {"1/50000", 50000},
    {"1/25000", 25000},  {"1/12500", 12500},   {"1/6250", 6250},     {"詳細図", 3125},
};

namespace {
constexpr std::string_view kDetailedLevelNames[] = {"詳細図(2)", "詳細図(3)"};
// Stops the build when the library's level count changes without a name being added or removed
// here.
static_assert(kShortcutScaleLevelCount + std::size(kDetailedLevelNames) == chartview::kScaleLevelCount);
}  // namespace

std::string_view ScaleLevelName(int32_t level) {
    if (level >= 0 && level < kShortcutScaleLevelCount)
        return kShortcutScaleLevels[level].name;
    if (level >= kShortcutScaleLevelCount && level < chartview::kScaleLevelCount)
        return kDetailedLevelNames[level - kShortcutScaleLevelCount];
    return "？";
}

int32_t ScaleLevelToFlag(int32_t level) {
    if (level < 0 || level >= chartview::kScaleLevelCount)
        return 0;
    return chartview::lumvixScaleMask(level);
}

int32_t ScaleFlagToLevel(int32_t flag) {
    // The flag must equal the mask of one level exactly; otherwise the result is -1.
    for (int32_t level = 0; level < chartview::kScaleLevelCount; ++level) {
        if (chartview::lumvixScaleMask(level) == flag)
            return level;
    }
    return -1;
}

int32_t ShortcutScaleLevelOf(int32_t realScale) {
    // Exact matches only: 25000 gives level 8, 30000 gives -1.
    for (int32_t level = 0; level < kShortcutScaleLevelCount; ++level) {
        if (kShortcutScaleLevels[level].realScale == realScale)
            return level;
    }
    return -1;
}

}  // namespace torvek
