#pragma once
// CPageTransitionData: the bag of named values that travels with every page switch (a page's
// incoming data, the leave data kept on the back stack, the contents of a page message). Each value
// is the bag's own copy: integers (VT_I4), UTF-8 texts (VT_BSTR) and objects (VT_UNKNOWN, one
// reference held). Key names: page_keys.h.
#include "platform/com/variant.h"

#include <string>
#include <string_view>
#include <unordered_map>

namespace navpilot {

class CPageTransitionData {
public:
    CPageTransitionData() = default;
    CPageTransitionData(const CPageTransitionData& other) { CopyFrom(other); }
    CPageTransitionData& operator=(const CPageTransitionData& other);
    virtual ~CPageTransitionData() = default;

    // Each setter replaces (and so releases) what the key held; all answer true.
    bool SetValue(std::string_view key, const com::VARIANT& value);
    bool SetString(std::string_view key, std::string_view text);
    bool SetLong(std::string_view key, int32_t value);
    // The bag takes its own reference; null stores a null object.
    bool SetObject(std::string_view key, com::IUnknown* object);

    // A copy of the stored value; VT_EMPTY for an absent key.
    com::Variant GetValue(std::string_view key) const;
    // The value when it has that type: else 0, "" and null.
    int32_t GetLong(std::string_view key) const;
    std::string GetString(std::string_view key) const;
    // Borrowed from the bag: no reference is added.
    com::IUnknown* GetObject(std::string_view key) const;

    // Adds a copy of every entry of the other bag (replacing keys both hold).
    void CopyFrom(const CPageTransitionData& other);

    bool Has(std::string_view key) const { return values_.count(std::string(key)) != 0; }
    std::size_t Count() const { return values_.size(); }

private:
    std::unordered_map<std::string, com::Variant> values_;
};

}  // namespace navpilot
