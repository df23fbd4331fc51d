#pragma once
// The quick search's profiles ("SearchProfile.0" for the band itself, 1 to 3 for the hot keys) and
// everything the band keeps in its section of the profile.
//
// Section "QuickSearch" (<p> is a profile's name):
//   | value                          | type    | holds                                              |
//   |--------------------------------|---------|----------------------------------------------------|
//   | "SearchTarget.CurSel"          | integer | the target box's selection (none saved as 0)       |
//   | "History.Count", "History.Text-<n>" |    | the search history (SearchTextComboBox)            |
//   | "<p>.SearchEngine"             | string  |                                                    |
//   | "<p>.SearchTarget"             | string  | the target's caption                               |
//   | "<p>.fCheckAround", "<p>.lAround" | integer | kept, never applied                             |
//   | "<p>.fCheckGenreCode"          | integer | 0 or 1                                             |
//   | "<p>.GenreCode.Count", "<p>.GenreCode.Entry-<n>" | integer, string | an absent entry is "." |
//   | "<p>.fCheckPrefCode"           | integer | 0 or 1                                             |
//   | "<p>.PrefCode.Count", "<p>.PrefCode.Entry-<n>" | integer | an absent entry is 0          |
//   | "SearchResult.WindowPlacement" | string  | the result window (torvek::WindowPlacementRecord)  |
// A missing count empties its list. The hot keys keep their own sections (hot_keys.h).
#include "desktop/glance/settings_section.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

class QComboBox;
class QWidget;

namespace torvek {
struct WindowPlacementRecord;
}

namespace glance {

class HotKeyProfileSet;
class SearchTextComboBox;

inline constexpr const char* kQuickSearchSection = "QuickSearch";
inline constexpr const char* kResultPlacementEntry = "SearchResult.WindowPlacement";

struct SearchProfile {
    std::string SearchEngine;
    std::string SearchTarget;
    bool fCheckAround = false;
    int32_t lAround = 0;
    bool fCheckPrefCode = false;
    std::vector<int32_t> PrefCodes;
    bool fCheckGenreCode = false;
    std::vector<std::string> GenreCodes;
    bool operator==(const SearchProfile&) const = default;
};

// "SearchProfile.<n>".
std::string SearchProfileName(int n);
// The profile a missing one is replaced by: the local engine and the target the defaults give n.
SearchProfile DefaultSearchProfile(int n);

// The profiles by name, in byte order of the names.
class SearchProfileSet : public SettingsSection {
public:
    using Map = std::map<std::string, SearchProfile>;

    explicit SearchProfileSet(std::string_view section = kQuickSearchSection) { SetName(section); }

    // Inserts "SearchProfile.0" .. "SearchProfile.3" where missing.
    virtual void CreateDefaultProfiles();

    // Null when there is no profile of that name.
    SearchProfile* Find(std::string_view name);
    const SearchProfile* Find(std::string_view name) const;
    // False (the existing profile kept) when the name is taken.
    bool Insert(std::string_view name, const SearchProfile& profile);
    void Replace(std::string_view name, const SearchProfile& profile);
    // The profile of that name, a default one inserted first when it is missing.
    SearchProfile& FindOrInsertDefault(int n);

    const Map& Profiles() const { return profiles_; }

private:
    Map profiles_;
};

// What of the band its settings reach; parts left null are skipped.
struct QuickSearchParts {
    QComboBox* targetBox = nullptr;
    SearchTextComboBox* searchText = nullptr;
    HotKeyProfileSet* hotKeys = nullptr;        // loaded
    HotKeyProfileSet* customHotKeys = nullptr;  // rebuilt at every load
    const QWidget* resultWindow = nullptr;      // its placement captured into resultPlacement
    torvek::WindowPlacementRecord* resultPlacement = nullptr;
};

// Reads the band's settings: the target box's selection, the history, the hot keys, then every
// profile (the defaults first) with its present values as the defaults.
void LoadSettings(SearchProfileSet& profiles, const QuickSearchParts& parts);
// Writes the target box's selection, both hot-key sets, every profile, then the result window's
// placement. The history is written by the search itself.
void SaveSettings(const SearchProfileSet& profiles, const QuickSearchParts& parts);
// The band's target changed: profile 0 takes the caption, in memory until the next save.
void SetBandTarget(SearchProfileSet& profiles, int index, std::string_view caption);

}  // namespace glance
