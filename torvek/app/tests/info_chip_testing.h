#pragma once
// What the info-chip tests share: a spot of fixed named values that can also measure itself
// through automation, and the arrays the views and bands hand over.
#include "platform/com/dispatch.h"
#include "platform/com/members.h"
#include "platform/com/object.h"
#include "platform/com/property_bag.h"
#include "platform/com/safearray.h"
#include "platform/com/variant.h"

#include <initializer_list>
#include <map>
#include <string>
#include <utility>

namespace info_chip_testing {

// A spot: its bag answers the values it holds (others fail, as absent); its automation answers
// "Type" and measures itself with the results it is given.
class FakeSpot : public com::Object<FakeSpot, com::IDispatch, com::IPropertyBag> {
public:
    com::HRESULT Read(const char* name, com::VARIANT* value, com::IErrorLog*) override {
        auto it = values.find(name);
        if (it == values.end()) return com::E_INVALIDARG;
        com::VariantInit(value);
        return com::VariantCopy(value, &it->second);
    }
    com::HRESULT Write(const char* name, com::VARIANT* value) override {
        values[name] = com::Variant(*value);
        return com::S_OK;
    }
    int32_t type() { return dispatchType; }
    double getSurface(int32_t realScale) {
        scales.push_back(realScale);
        return surface;
    }
    double getDistance(int32_t realScale) {
        scales.push_back(realScale);
        return distance;
    }
    static constexpr auto members = com::members(com::property(1, "Type", &FakeSpot::type),
                                                 com::method(2, "GetSurface", &FakeSpot::getSurface),
                                                 com::method(3, "GetDistance", &FakeSpot::getDistance));

    std::map<std::string, com::Variant> values;
    int32_t dispatchType = 0;
    double surface = 0.0;
    double distance = 0.0;
    std::vector<int32_t> scales;
};

inline com::Ptr<FakeSpot> makeSpot(std::initializer_list<std::pair<const char*, com::Variant>> values) {
    com::Ptr<FakeSpot> spot = com::make<FakeSpot>();
    for (const auto& [name, value] : values) spot->values[name] = value;
    return spot;
}

// A VT_ARRAY | VT_DISPATCH of the spots, as views and bands give their selections.
inline com::Variant spotArray(std::initializer_list<com::Ptr<FakeSpot>> spots) {
    com::SafeArray array(com::VT_DISPATCH, static_cast<uint32_t>(spots.size()));
    int32_t i = 0;
    for (const com::Ptr<FakeSpot>& spot : spots) {
        com::Variant element(static_cast<com::IDispatch*>(spot.get()));
        array.set(i++, element);
    }
    return com::Variant(std::move(array));
}

inline com::Variant spotVariant(const com::Ptr<FakeSpot>& spot) {
    return com::Variant(static_cast<com::IDispatch*>(spot.get()));
}

}  // namespace info_chip_testing
