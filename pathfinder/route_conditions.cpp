/*
 * Turns one route condition, given as an optional integer, into a byte and stores it in the
 * matching place of the search conditions. storePathCondition takes the condition's row from
 * rowOf, chooses the byte from it, and a second switch picks the place that receives it. The
 * functions keep no state between calls, so what is stored depends on the arguments alone.
 */
#include "pathfinder/route_conditions.h"

namespace pathfinder {

namespace {

// The byte for enumeration values 1 to 4 (-1: not in the enumeration) and when the value does
// not convert.
struct Row {
    std::array<int, 4> byValue;
    int unreadable;
};

Row rowOf(RouteCondition condition) {
    switch (condition) {
    case RouteCondition::Public: return {{0, 1, 2, 3}, 0};
    case RouteCondition::Highway: return {{0, 1, 3, -1}, 0};
    case RouteCondition::Ferry: return {{3, 0, -1, -1}, 3};
    case RouteCondition::Hier: return {{1, 2, 0, -1}, 0};
    case RouteCondition::Rest: return {{2, 0, -1, -1}, 0};
    }
    return {{-1, -1, -1, -1}, 0};
}

constexpr int kRouteDefault = 0;

}  // namespace

const char* conditionName(RouteCondition condition) {
    switch (condition) {
    case RouteCondition::Public: return "Public";
    case RouteCondition::Highway: return "Highway";
    case RouteCondition::Ferry: return "Ferry";
    case RouteCondition::Hier: return "Hier";
    case RouteCondition::Rest: return "Rest";
    }
    return "";
}

void storePathCondition(TKPathCond& conditions, RouteCondition condition, std::optional<int32_t> value) {
    const Row row = rowOf(condition);
    int byte = row.unreadable;
    if (value) {
        // Starts from the default so that 0, 5 or a -1 entry needs no branch of its own. The range
        // test must come before the lookup, whose index is the value minus one: Hier 2 reads entry
        // 1 and gives 2, while Highway 4 finds -1 and stays 0.
        byte = kRouteDefault;
        if (*value >= 1 && *value <= 4 && row.byValue[static_cast<size_t>(*value - 1)] >= 0)
            byte = row.byValue[static_cast<size_t>(*value - 1)];
    }
    const auto b = static_cast<uint8_t>(byte);
    switch (condition) {
    case RouteCondition::Public: conditions.roadMode = b; break;
    case RouteCondition::Highway: conditions.highwayMode = b; break;
    case RouteCondition::Ferry: conditions.ferryMode = b; break;
    case RouteCondition::Hier: conditions.hierarchyMode = b; break;
    case RouteCondition::Rest: conditions.SetLowValue(byte); break;
    }
}

}  // namespace pathfinder
