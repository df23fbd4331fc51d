#pragma once
// SearchConditionModel: the text search of the route mode as a value: the search texts (newest
// first), the spot property searched, where to search, the narrowing by area (a radius around a
// point or a set of prefectures) and by genre. BuildRestriction turns it into the restriction
// property bag the search page hands on; Validate is the check before a search. With it the fixed
// tables the condition panel and dialog show.
//
// The program keeps two instances: the frame controller's profile copy (loaded from and saved to
// the settings) and the text search page's working copy. Copying a model copies every field. No
// widgets; GUI thread only.
#include "corebag/corebag_interfaces.h"
#include "navpilot/core/navi_point.h"
#include "spotdirs/common/genre_codes.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace navpilot {

// Where a search runs.
enum SearchPlace : int32_t { kPlaceLocal = 0, kPlaceWeb = 1, kPlaceTownPage = 2 };
// How the area is narrowed.
enum SearchAreaType : int32_t { kAreaByRadius = 0, kAreaByPrefectures = 1 };

// A genre of the Town Page directory.
struct TownPageGenre {
    const char* code;
    const char* name;
};
struct SearchRadius {
    int32_t metres;
    const char* text;
};
struct Prefecture {
    int32_t code;  // JIS X 0401
    const char* name;
};
// A field a place can search: the spot property, its display name and the comparison (an IS value
// of the directory contract).
struct SearchField {
    const char* key;
    const char* name;
    int32_t comparison;
};
struct SearchPlaceRow {
    const char* name;
    std::span<const SearchField> fields;
};

// The two texts Validate answers.
inline constexpr const char* kNoGenreMessage = "最低ひとつのジャンルを選択してください。";
inline constexpr const char* kNoPrefectureMessage = "最低ひとつの県を選択してください。";

// The "Kind" of the restriction's genre list by place.
inline constexpr const char* kTownPageGenreKind = "TownpageGenreCode";
inline constexpr const char* kGenreKind = "TK99SearchGenreCode";

class SearchConditionModel {
public:
    // The defaults: no text, "Name", local data, by prefectures (all 47), all 14 genres of both
    // tables, no genre filter, 500 m around (0, 0).
    SearchConditionModel();

    std::vector<std::string> searchTexts;  // newest first; the first is the current text
    std::string field;
    int32_t place = kPlaceLocal;
    int32_t type = kAreaByPrefectures;
    std::vector<int32_t> prefectures;
    std::vector<std::string> genres;
    std::vector<std::string> townPageGenres;
    bool genreFilter = false;
    int32_t radius = 500;
    CNaviPoint aroundPosition;

    // A new restriction bag ("Name", "Place", "Field", "IS", and for the name fields "Range" or
    // "Pref" and "Genre"). A creation or write that fails raises its com::OleException; no bag is
    // handed out then.
    com::Ptr<corebag::ICoreBag> BuildRestriction() const;
    // True when a search may start; else false with the message to show.
    bool Validate(std::string* message) const;
    void SetAroundPosition(const CNaviPoint& point) { aroundPosition = point; }

    // The place's comparison for the field (keys compare case-sensitively); IS_BEGIN when the place
    // does not list the field.
    static int32_t GetComparison(std::string_view field, int32_t place);
    // Whether the field is one of the name fields, which narrow by area and genre.
    static bool IsNameField(std::string_view field);

    // ---- the tables
    // The 14 top-level genres of the facility guide.
    static std::span<const spotdirs::GenreCode> Genres() { return spotdirs::TopGenreCodes(); }
    static std::span<const TownPageGenre> TownPageGenres();
    static std::span<const SearchRadius> Radii();
    // The 47 prefectures in code order, codes 1 to 47.
    static std::span<const Prefecture> Prefectures();
    // Places 0, 1 and 2.
    static std::span<const SearchPlaceRow> Places();
};

}  // namespace navpilot
