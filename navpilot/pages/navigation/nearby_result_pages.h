#pragma once
// The end of the nearby search: "NAVIGATION01111", the list of the facilities found (nearest first,
// marked on the map), and "NAVIGATION011111", which asks whether the chosen facility becomes the
// destination or a stopover of the route and on "はい" hands it, the current position and the last
// position on the route to the recalculation page "NAVIGATION0111111".
#include "corebag/corebag_interfaces.h"
#include "navpilot/pages/navigation/navigation_list_page.h"
#include "navpilot/pages/navigation/nearby_search_page.h"
#include "navpilot/pages/navigation/recalculation_pages.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace navpilot {

inline constexpr int32_t kNearbyListTemplateId = 1032;
inline constexpr const char* kNearbyConfirmPageId = "NAVIGATION011111";
inline constexpr int32_t kNearbyConfirmTemplateId = 1033;

inline constexpr int32_t kQuestionId = 1041;
inline constexpr int32_t kYesButtonId = 1063;
inline constexpr int32_t kNoButtonId = 1064;

// The names of the bags "はい" makes.
inline constexpr const char* kOnRouteCurrentName = "現在位置（ルート上の位置）";
inline constexpr const char* kRawCurrentName = "現在位置（センタリング位置）";
inline constexpr const char* kLastOnRouteName = "現在位置（ルート上にいた最後の位置）";

PageTemplate NearbyListTemplate();
PageTemplate NearbyConfirmTemplate();

// Replaces "%TARGET" and "%POSITION" in one pass over text: what a replacement brings in stays as it is.
std::string ReplacePlaceholders(std::string_view text, std::string_view target, std::string_view position);

class CNavigation01111 : public CNavigationListPage {
public:
    CNavigation01111(CPageSite* site, QObject* owner);

    // Fails for a DATA.SPOTCOLLECTION that is no object collection.
    bool OnEnterPage(CPageTransitionData* incoming) override;
    void OnLeavePage(CPageTransitionData* outgoing) override;
    void OnClosePage() override;
    bool OnCommand(int32_t id) override;

    com::IUnknown* GetCollection() const { return collection_.get(); }

private:
    void showOnMap(com::IUnknown* collection, int32_t count);

    com::Ptr<corebag::ICoreBag> position_;
    com::Ptr<com::IUnknown> collection_;
};

class CNavigation011111 : public CNavigationCommon {
public:
    CNavigation011111(CPageSite* site, QObject* owner);

    com::IUnknown* GetFacility() const { return facility_.get(); }
    // Fails without a facility that answers as a property bag.
    bool OnEnterPage(CPageTransitionData* incoming) override;
    void OnLeavePage(CPageTransitionData* outgoing) override;
    bool OnCommand(int32_t id) override;

    // "はい": false, and the page stays, when no current position could be made.
    bool OnYes();

private:
    com::Ptr<corebag::ICoreBag> position_;
    com::Ptr<com::IUnknown> facility_;
};

}  // namespace navpilot
