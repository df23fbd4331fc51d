#pragma once
// "NAVIGATION01", the navigation menu the driving screen opens (nearby search, reroute, the driven
// track, the set route), and "NAVIGATION011", the genre list of the nearby search: one generated
// button per genre, whose press starts the search around the map centre of that moment.
#include "navpilot/pages/navigation/navigation_list_page.h"

#include <array>
#include <cstdint>

namespace navpilot {

inline constexpr const char* kNavigationMenuPageId = "NAVIGATION01";
inline constexpr int32_t kNavigationMenuTemplateId = 1029;
inline constexpr const char* kNearbyGenrePageId = "NAVIGATION011";
inline constexpr int32_t kNearbyGenreTemplateId = 1030;
inline constexpr const char* kReroutePageId = "NAVIGATION012";
inline constexpr const char* kTrackViewPageId = "NAVIGATION013";
inline constexpr const char* kRouteCheckPageId = "NAVIGATION014";

inline constexpr int32_t kMenuNearbyButtonId = 1052;
inline constexpr int32_t kMenuRerouteButtonId = 1053;
inline constexpr int32_t kMenuTrackButtonId = 1054;
inline constexpr int32_t kMenuRouteButtonId = 1055;

inline constexpr int32_t kPromptId = 1041;

// The name of the node bag that carries the search centre from the genre list onwards.
inline constexpr const char* kSearchCentreName = "周辺検索中心位置";

struct NearbyGenre {
    const char* text;
    const char* code;  // a facility genre code prefix ("TK99GenreCode")
    int32_t radius;    // the first search radius in metres
};
inline constexpr std::array<NearbyGenre, 9> kNearbyGenres = {{
    {"ガソリンスタンド", "TK0A01", 1000},
    {"レジャー", "TK07", 1000},
    {"スポーツ", "TK06", 1000},
    {"宿泊施設", "TK08", 1000},
    {"金融機関", "TK05", 1000},
    {"ファーストフード", "TK0901", 1000},
    {"ファミリーレストラン", "TK0902", 1000},
    {"駐車場", "TK0108", 1000},
    {"交差点", "TK0106", 1000},
}};

PageTemplate NavigationMenuTemplate();
PageTemplate NearbyGenreTemplate();

class CNavigation01 : public CNavigationCommon {
public:
    CNavigation01(CPageSite* site, QObject* owner);

    // Reroute and the set route need a route-point list in the holder; the track view needs a
    // point in the driven track.
    bool OnEnterPage(CPageTransitionData* incoming) override;
    bool OnCommand(int32_t id) override;
};

// Button i stands for genre i wherever the list is scrolled.
class CNavigation011 : public CNavigationListPage {
public:
    CNavigation011(CPageSite* site, QObject* owner);

    bool OnEnterPage(CPageTransitionData* incoming) override;
    bool OnCommand(int32_t id) override;

    // Goes to the nearby search for genre index around the map centre; false when no centre bag
    // could be made (nothing happens then).
    bool StartSearch(int32_t index);
};

}  // namespace navpilot
