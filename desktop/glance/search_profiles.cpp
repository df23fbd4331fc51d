/*
 * Holds the search profiles by name and moves them, with the rest of the band's settings, between
 * memory and the application profile. LoadSettings first makes sure that the default profiles
 * exist and then reads stored values over them, one profile at a time through loadProfile;
 * SaveSettings walks the same map through saveProfile. Both take the section name from the profile
 * set, so the two directions meet in the same place. The key names in loadProfile and saveProfile
 * have to match pair by pair.
 */
#include "desktop/glance/search_profiles.h"

#include "desktop/glance/combo_boxes.h"
#include "desktop/glance/hot_keys.h"
#include "desktop/glance/search_engines.h"
#include "platform/profile/app_profile.h"
#include "programkit/window_placement.h"

#include <QComboBox>

#include <algorithm>
#include <array>

namespace glance {
namespace {

constexpr const char* kCurSelEntry = "SearchTarget.CurSel";
// Indexed by profile number; the length also sets how many profiles CreateDefaultProfiles makes.
// The captions have to equal those of the engine table, because the options page finds its target
// by this text.
const std::array<const char*, 4> kDefaultTargets = {"名称", "名称", "住所", "郵便番号"};

std::string key(const std::string& name, const char* suffix) { return name + suffix; }
// For "SearchProfile.1", ".PrefCode.Entry-" and 0 this gives "SearchProfile.1.PrefCode.Entry-0".
std::string key(const std::string& name, const char* suffix, int n) { return name + suffix + std::to_string(n); }

// A missing single value keeps what p already holds. The lists are built apart and then replace
// the old ones, so loading twice does not double them.
void loadProfile(const std::string& section, const std::string& name, SearchProfile& p) {
    using namespace profile;
    p.SearchEngine = GetProfileString(section, key(name, ".SearchEngine"), p.SearchEngine);
    p.SearchTarget = GetProfileString(section, key(name, ".SearchTarget"), p.SearchTarget);
    p.fCheckAround = GetProfileInt(section, key(name, ".fCheckAround"), p.fCheckAround) != 0;
    p.lAround = GetProfileInt(section, key(name, ".lAround"), p.lAround);
    p.fCheckGenreCode = GetProfileInt(section, key(name, ".fCheckGenreCode"), p.fCheckGenreCode) != 0;
    p.fCheckPrefCode = GetProfileInt(section, key(name, ".fCheckPrefCode"), p.fCheckPrefCode) != 0;

    std::vector<std::string> genres;
    const int32_t genreCount = GetProfileInt(section, key(name, ".GenreCode.Count"), 0);
    // A zero or negative count skips the loop and leaves the list empty.
    for (int32_t i = 0; i < genreCount; ++i)
        genres.push_back(GetProfileString(section, key(name, ".GenreCode.Entry-", i), "."));
    p.GenreCodes = std::move(genres);

    std::vector<int32_t> prefs;
    const int32_t prefCount = GetProfileInt(section, key(name, ".PrefCode.Count"), 0);
    for (int32_t i = 0; i < prefCount; ++i)
        prefs.push_back(GetProfileInt(section, key(name, ".PrefCode.Entry-", i), 0));
    p.PrefCodes = std::move(prefs);
}

void saveProfile(const std::string& section, const std::string& name, const SearchProfile& p) {
    using namespace profile;
    WriteProfileString(section, key(name, ".SearchEngine"), p.SearchEngine);
    WriteProfileString(section, key(name, ".SearchTarget"), p.SearchTarget);
    WriteProfileInt(section, key(name, ".fCheckAround"), p.fCheckAround ? 1 : 0);
    WriteProfileInt(section, key(name, ".lAround"), p.lAround);
    WriteProfileInt(section, key(name, ".fCheckGenreCode"), p.fCheckGenreCode ? 1 : 0);
    // The count limits what loadProfile reads. When a list shrinks from three codes to one,
    // Entry-1 and Entry-2 are not removed here, but they are no longer read.
    WriteProfileInt(section, key(name, ".GenreCode.Count"), static_cast<int32_t>(p.GenreCodes.size()));
    for (size_t i = 0; i < p.GenreCodes.size(); ++i)
        WriteProfileString(section, key(name, ".GenreCode.Entry-", static_cast<int>(i)), p.GenreCodes[i]);
    WriteProfileInt(section, key(name, ".fCheckPrefCode"), p.fCheckPrefCode ? 1 : 0);
    WriteProfileInt(section, key(name, ".PrefCode.Count"), static_cast<int32_t>(p.PrefCodes.size()));
    for (size_t i = 0; i < p.PrefCodes.size(); ++i)
        WriteProfileInt(section, key(name, ".PrefCode.Entry-", static_cast<int>(i)), p.PrefCodes[i]);
}

}  // namespace

std::string SearchProfileName(int n) { return "SearchProfile." + std::to_string(n); }

SearchProfile DefaultSearchProfile(int n) {
    SearchProfile p;
    p.SearchEngine = kLocalEngineName;
    // A number outside 0 to 3 gets the local engine but no target.
    if (n >= 0 && n < static_cast<int>(kDefaultTargets.size()))
        p.SearchTarget = kDefaultTargets[n];
    return p;
}

void SearchProfileSet::CreateDefaultProfiles() {
    for (int n = 0; n < static_cast<int>(kDefaultTargets.size()); ++n)
        Insert(SearchProfileName(n), DefaultSearchProfile(n));
}

// The pointer stays valid while other profiles are added, as std::map does not move its elements,
// but Replace() of the same name ends it.
SearchProfile* SearchProfileSet::Find(std::string_view name) {
    auto it = profiles_.find(std::string(name));
    return it == profiles_.end() ? nullptr : &it->second;
}

const SearchProfile* SearchProfileSet::Find(std::string_view name) const {
    auto it = profiles_.find(std::string(name));
    return it == profiles_.end() ? nullptr : &it->second;
}

bool SearchProfileSet::Insert(std::string_view name, const SearchProfile& profile) {
    return profiles_.emplace(std::string(name), profile).second;
}

void SearchProfileSet::Replace(std::string_view name, const SearchProfile& profile) {
    // Insert() would keep the existing profile, so that one goes first. The argument must
    // therefore not refer to the entry being replaced.
    profiles_.erase(std::string(name));
    Insert(name, profile);
}

SearchProfile& SearchProfileSet::FindOrInsertDefault(int n) {
    const std::string name = SearchProfileName(n);
    // Does nothing when the name is taken, and so the Find() below cannot return null.
    Insert(name, DefaultSearchProfile(n));
    return *Find(name);
}

void LoadSettings(SearchProfileSet& profiles, const QuickSearchParts& parts) {
    const std::string& section = profiles.Name();
    if (parts.targetBox)
        parts.targetBox->setCurrentIndex(profile::GetProfileInt(section, kCurSelEntry, 0));
    if (parts.searchText) {
        parts.searchText->SetName(section);
        parts.searchText->Load();
    }
    if (parts.hotKeys)
        parts.hotKeys->LoadHotKeys();
    if (parts.customHotKeys)
        parts.customHotKeys->FillCustomDefaults();
    // The loop below reads only names already in the map, so the defaults have to be there first.
    // Profiles present from an earlier load are kept.
    profiles.CreateDefaultProfiles();
    // Profiles() is read-only, so each entry is reached again through Find(); changing a value in
    // place does not disturb the iteration.
    for (const auto& [name, unused] : profiles.Profiles())
        loadProfile(section, name, *profiles.Find(name));
}

void SaveSettings(const SearchProfileSet& profiles, const QuickSearchParts& parts) {
    const std::string& section = profiles.Name();
    if (parts.targetBox)
        profile::WriteProfileInt(section, kCurSelEntry, std::max(0, parts.targetBox->currentIndex()));
    if (parts.hotKeys)
        parts.hotKeys->SaveEntries();
    if (parts.customHotKeys)
        parts.customHotKeys->SaveEntries();
    for (const auto& [name, p] : profiles.Profiles())
        saveProfile(section, name, p);
    if (parts.resultPlacement) {
        // Without a window the record is saved with the placement it already holds.
        if (parts.resultWindow)
            parts.resultPlacement->Capture(parts.resultWindow);
        parts.resultPlacement->SaveWindowPlacement(section, kResultPlacementEntry);
    }
}

void SetBandTarget(SearchProfileSet& profiles, int, std::string_view caption) {
    // Works before any load too, since a missing profile 0 is created with its defaults first.
    profiles.FindOrInsertDefault(0).SearchTarget = std::string(caption);
}

}  // namespace glance
