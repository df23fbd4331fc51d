#pragma once
// What the search page's choices become before a directory sees them: the restriction set of the
// directory contract (text, around the map centre, prefectures, genres), built after four checks
// whose texts the results page shows when one fails.
#include "appservices/spot_directory.h"

#include <memory>
#include <string>
#include <string_view>

namespace sidepanes {

// The comparison a search text gets, by property code, looked up exactly (letter case counts);
// IS_NE for a code the table lacks.
spotdir::IS SearchPropertyTable(std::string_view propertyCode);

// Texts of the checks.
inline constexpr const char* kNoSearchTextMessage = "検索文字列を指定してください。";
inline constexpr const char* kNoMapForRadiusMessage = "範囲指定を行うには、地図を表示させてください。";
inline constexpr const char* kNoPrefectureMessage = "県が１つも選択されていません。";
inline constexpr const char* kNoGenreMessage = "ジャンルが１つも選択されていません。";

// Names of the nested entries.
inline constexpr const char* kPrefCodeName = "PrefCode";
inline constexpr const char* kTK99GenreCodeName = "TK99GenreCode";
inline constexpr const char* kTownpageGenreCodeName = "TownpageGenreCode";

// A built set, freed with everything below it when it goes.
struct RestrictionSetDeleter {
    void operator()(spotdir::RESTRICTIONSET* set) const;
};
using RestrictionSetPtr = std::unique_ptr<spotdir::RESTRICTIONSET, RestrictionSetDeleter>;

struct SearchRestrictionInput {
    const char* propertyCode = nullptr;  // null: no property chosen
    spotdir::IS sign = spotdir::IS_NE;
    const char* text = nullptr;          // null counts as empty
    com::IUnknown* viewInfo = nullptr;   // the current view's information (a property bag)
    com::IUnknown* radius = nullptr;     // the chosen radius item ("Radius" in metres)
    com::IUnknown* prefectures = nullptr;  // the ticked prefecture items (a collection)
    com::IUnknown* tk99Genres = nullptr;
    com::IUnknown* townPageGenres = nullptr;
};

struct SearchRestriction {
    RestrictionSetPtr set;  // null when a check failed
    std::string error;      // that check's text (empty without a property code)
};

// Builds the set in the order text, around, prefectures, genres. An object that answers neither a
// property bag nor a collection counts as not chosen. A failing check frees what was built so far.
// Allocation failures throw com::OleException, with nothing left allocated.
SearchRestriction BuildSearchRestriction(const SearchRestrictionInput& input);

}  // namespace sidepanes
