#pragma once
// The quick search's engines and their targets: which directory plug-in answers a target, by which
// property and comparison. The table's order is the order of the target boxes.
#include "spotdirs/spotdirs_ids.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace glance {

// The comparisons a target's text restriction uses (the directory plug-ins' IS values).
inline constexpr int32_t IS_MATCH = 6;
inline constexpr int32_t IS_BEGIN = 8;

inline constexpr const char* kLocalEngineName = "ローカル";
inline constexpr const char* kStreetDirectoryProgID = spotdirs::kStreetDirectoryProgId;
inline constexpr const char* kVenueDirectoryProgID = spotdirs::kVenueDirectoryProgId;

struct SearchField {
    std::string Caption;       // shown in the target box and stored in profiles
    std::string PropertyName;  // of the text restriction
    int32_t Comparison = IS_MATCH;
    std::string EngineProgID;  // the directory plug-in that answers the target
    bool operator==(const SearchField&) const = default;
};

// Only these targets take a profile's prefecture and genre filters.
bool AcceptsFilters(const SearchField& target);

class SearchEngineDesc {
public:
    const std::string& GetName() const { return name_; }
    void SetName(std::string_view name) { name_ = std::string(name); }
    const std::vector<SearchField>& GetTargets() const { return targets_; }
    void SetTargets(std::vector<SearchField> targets) { targets_ = std::move(targets); }

private:
    std::string name_;
    std::vector<SearchField> targets_;
};

class SearchEngineTable {
public:
    const std::vector<SearchEngineDesc>& GetEngines() const { return engines_; }
    // The one local engine with its six targets (name, reading, phone; address, reading, postcode).
    void Initialize();
    void Clear() { engines_.clear(); }
    // The engine of that name; null when there is none.
    const SearchEngineDesc* Find(std::string_view name) const;

private:
    std::vector<SearchEngineDesc> engines_;
};

}  // namespace glance
