/*
 * Answers the names, real scales and flags of the map scale levels. Levels 0 to 11 come from a
 * table filled on first use, the two levels after them have only a name here, and flags come from
 * the chart view's mask of each level.
 */
#include "torvek/app/dialogs/scale_names.h"

#include "chartview/chartview_ids.h"
#include "geostore/scale_level.h"

namespace torvek {

const std::array<ScaleLevelEntry, kShortcutScaleLevelCount>& ShortcutScaleLevels() {
    // Built once, on the first call, and constant afterwards, so the views ScaleLevelName takes of
    // its strings stay valid.
    static const auto levels = [] {
        std::array<ScaleLevelEntry, kShortcutScaleLevelCount> table;
        for (int32_t level = 0; level < kShortcutScaleLevelCount; ++level) {
            const int32_t realScale = GetMomScaleFromScaleLevel(level);
            table[static_cast<size_t>(level)] = {geostore::ScaleName(realScale, geostore::ScaleNaming::Levels), realScale};
        }
        return table;
    }();
    return levels;
}

namespace {
constexpr std::string_view kDetailedLevelNames[] = {"詳細図(2)", "詳細図(3)"};
static_assert(kShortcutScaleLevelCount + std::size(kDetailedLevelNames) == chartview::kScaleLevelCount);
}  // namespace

std::string_view ScaleLevelName(int32_t level) {
    if (level >= 0 && level < kShortcutScaleLevelCount)
        return ShortcutScaleLevels()[static_cast<size_t>(level)].name;
    // Level 12 reads index 0 and level 13 index 1; the static_assert above keeps the two counts in
    // step.
    if (level >= kShortcutScaleLevelCount && level < chartview::kScaleLevelCount)
        return kDetailedLevelNames[level - kShortcutScaleLevelCount];
    return "？";
}

int32_t ScaleLevelToFlag(int32_t level) {
    if (level < 0 || level >= chartview::kScaleLevelCount)
        return 0;
    return chartview::lumvixScaleMask(level);
}

// Compares whole values instead of testing bits, so a flag combining several levels is not taken
// for the first of them.
int32_t ScaleFlagToLevel(int32_t flag) {
    for (int32_t level = 0; level < chartview::kScaleLevelCount; ++level) {
        if (chartview::lumvixScaleMask(level) == flag)
            return level;
    }
    return -1;
}

int32_t ShortcutScaleLevelOf(int32_t realScale) {
    for (int32_t level = 0; level < kShortcutScaleLevelCount; ++level) {
        if (ShortcutScaleLevels()[static_cast<size_t>(level)].realScale == realScale)
            return level;
    }
    return -1;
}

}  // namespace torvek
