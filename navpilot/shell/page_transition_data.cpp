/*
 * Keeps the bag as a map from key to owned variant: the typed setters wrap their argument and go
 * through SetValue, while the typed getters look at the stored type tag and never convert.
 */
#include "navpilot/shell/page_transition_data.h"

namespace navpilot {

CPageTransitionData& CPageTransitionData::operator=(const CPageTransitionData& other) {
    if (this != &other) {
        // CopyFrom only merges, so the old entries must go first; without the self-check above,
        // this would empty the source too.
        values_.clear();
        CopyFrom(other);
    }
    return *this;
}

bool CPageTransitionData::SetValue(std::string_view key, const com::VARIANT& value) {
    // The copy is made before the old value goes, so a value read from this very key survives.
    com::Variant copy(value);
    values_[std::string(key)] = std::move(copy);
    return true;
}

bool CPageTransitionData::SetString(std::string_view key, std::string_view text) {
    return SetValue(key, com::Variant(text));
}

bool CPageTransitionData::SetLong(std::string_view key, int32_t value) { return SetValue(key, com::Variant(value)); }

bool CPageTransitionData::SetObject(std::string_view key, com::IUnknown* object) {
    return SetValue(key, com::Variant(object));
}

com::Variant CPageTransitionData::GetValue(std::string_view key) const {
    auto it = values_.find(std::string(key));
    return it == values_.end() ? com::Variant() : it->second;
}

int32_t CPageTransitionData::GetLong(std::string_view key) const {
    auto it = values_.find(std::string(key));
    // A text "5" reads as 0 here, and so does an absent key; Has tells a stored 0 from a missing
    // one.
    return it != values_.end() && it->second.vt == com::VT_I4 ? it->second.lVal : 0;
}

std::string CPageTransitionData::GetString(std::string_view key) const {
    auto it = values_.find(std::string(key));
    return it != values_.end() && it->second.vt == com::VT_BSTR ? it->second.toString() : std::string();
}

com::IUnknown* CPageTransitionData::GetObject(std::string_view key) const {
    auto it = values_.find(std::string(key));
    // The pointer is good only while the entry stands: a caller keeping it past an overwrite or
    // the bag's end needs its own reference.
    return it != values_.end() && it->second.vt == com::VT_UNKNOWN ? it->second.punkVal : nullptr;
}

void CPageTransitionData::CopyFrom(const CPageTransitionData& other) {
    if (&other == this) return;
    // Keys missing from the other bag stay: {a:1, b:2} taking {b:3, c:4} becomes {a:1, b:3, c:4}.
    for (const auto& [key, value] : other.values_) values_[key] = value;
}

}  // namespace navpilot
