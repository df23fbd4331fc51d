#pragma once
// The map control as the record library asks it for a position's prefecture: its GetPrefCode
// answers the installed maps' area code (prefecture times 1000 plus the municipality) from a table
// of positions, 0 (no map there) for the others. Served under the map control's class id while a
// ServedAreaCodeMap lives. The record library makes its control once per process: a test that
// serves this one runs before any other test of its program that asks for a prefecture.
#include "chartview/chartview_ids.h"
#include "platform/com/class_factory.h"
#include "platform/com/class_registry.h"
#include "platform/com/dispatch.h"

#include <cstdint>
#include <map>
#include <utility>

namespace devsync_testing {

using AreaCodes = std::map<std::pair<int32_t, int32_t>, int32_t>;

inline AreaCodes& areaCodes() {
    static AreaCodes codes;
    return codes;
}

class AreaCodeMap : public com::Object<AreaCodeMap, com::IDispatch> {
public:
    int32_t getPrefCode(int32_t longitude, int32_t latitude) {
        const auto it = areaCodes().find({longitude, latitude});
        return it == areaCodes().end() ? 0 : it->second;
    }
    static constexpr auto members =
        com::members(com::method(chartview::lumvix::GetPrefCode, "GetPrefCode", &AreaCodeMap::getPrefCode));
};

class ServedAreaCodeMap {
public:
    explicit ServedAreaCodeMap(AreaCodes codes) {
        areaCodes() = std::move(codes);
        served_ = com::CoRegisterClassObject(chartview::CLSID_Lumvix, com::makeClassFactory<AreaCodeMap>().get(),
                                             com::CLSCTX_INPROC_SERVER, 0, &cookie_) == com::S_OK;
    }
    ~ServedAreaCodeMap() {
        if (served_) com::CoRevokeClassObject(cookie_);
    }
    ServedAreaCodeMap(const ServedAreaCodeMap&) = delete;
    ServedAreaCodeMap& operator=(const ServedAreaCodeMap&) = delete;
    bool served() const { return served_; }

private:
    uint32_t cookie_ = 0;
    bool served_ = false;
};

}  // namespace devsync_testing
