/*
 * Opens and closes an edit of a route and names the wizard's phases. Begin prepares the new list
 * in locals and writes the members only after the last step that can fail, so a refused edit
 * leaves the previous one as it was.
 */
#include "navpilot/pages/route/route_edit_state.h"

#include "navpilot/core/route_holder.h"
#include "navpilot/core/route_point_bags.h"

#include <array>
#include <exception>

namespace navpilot {

bool RouteEditState::Begin(const CRouteHolder* holder) {
    com::Ptr<corebag::IObjectCollection2> list;
    try {
        if (!holder || !holder->GetCollection()) {
            com::Ptr<com::IUnknown> made = CreateObjectCollection();
            if (made) list = made.query<corebag::IObjectCollection2>();
        } else {
            CRouteHolder copy;
            if (!holder->ConvertToSpots(copy)) return false;
            list = copy.GetCollection();
        }
    } catch (const std::exception&) {
        // A point or a list that cannot be made: the edit does not open, and the route menu says so.
        return false;
    }
    if (!list) return false;
    points = list;
    phase = kPhaseStart;
    changed = false;
    return true;
}

void RouteEditState::Clear() {
    points = nullptr;
    phase = kPhaseStart;
    changed = false;
}

const std::string& RouteEditState::PhaseLabel(int32_t phase) {
    static const std::array<std::string, 5> labels = {"出発地", "目的地", "立寄地", "立寄地", "地点"};
    static const std::string none;
    // Phases 0 to 4 index the table; -1 or 5 gives the empty string. Both are static, so the
    // returned reference stays valid after the call.
    return phase >= 0 && phase < static_cast<int32_t>(labels.size()) ? labels[static_cast<size_t>(phase)] : none;
}

}  // namespace navpilot
