#pragma once
// "CONFIGURATION011": a page no other page leads to, kept in the registry: 29 integer fields and a
// "Set" button that does nothing. The fields keep what was typed between visits (the page object
// holds the values); nothing reads them.
#include "navpilot/pages/configuration/configuration_common.h"

#include <array>
#include <cstdint>

namespace navpilot {

inline constexpr const char* kConfiguration011PageId = "CONFIGURATION011";
inline constexpr int32_t kSetButtonId = 1137;
// The fields in template order: one alone, then seven rows of four.
inline constexpr std::array<int32_t, 29> kConfiguration011Fields = {
    1150,                          //
    1143, 1080, 1081, 1082, 1144, 1083, 1084, 1085, 1145, 1086, 1087, 1088, 1146, 1089,
    1090, 1091, 1147, 1092, 1093, 1094, 1148, 1095, 1096, 1097, 1149, 1098, 1099, 1100};

PageTemplate Configuration011Template();

class CConfiguration011 : public CConfigurationCommon {
public:
    CConfiguration011(CPageSite* site, QObject* owner);
    // Shows the values held.
    bool OnEnterPage(CPageTransitionData* incoming) override;
    // Takes the fields' values; a field that holds no integer keeps its old value.
    void OnLeavePage(CPageTransitionData* outgoing) override;
    bool OnCommand(int32_t id) override;

    const std::array<int32_t, 29>& GetValues() const { return values_; }

private:
    std::array<int32_t, 29> values_{};
};

}  // namespace navpilot
