#pragma once
// The named-value store every bag, collection and route object carries: an ordered map from a
// name to a variant it owns. Names are ordered by their UTF-16 code units as unsigned numbers
// (no case folding: "Name" sorts before "name"); a null name is a key of its own, before every
// other one, the empty name included.
#include "platform/com/variant.h"

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace corebag {

// A name as a caller gave it: null, or UTF-8 text.
using PropertyName = std::optional<std::string>;

class NamedValueStore {
public:
    NamedValueStore() = default;
    NamedValueStore(const NamedValueStore&) = delete;
    NamedValueStore& operator=(const NamedValueStore&) = delete;
    ~NamedValueStore();

    // A missing name is added holding VT_EMPTY first. *out is overwritten without being cleared
    // (it is an out-parameter); when the copy fails, an entry added by this call is taken out again.
    com::HRESULT read(const char* name, com::VARIANT* out);
    // value null: removes the name (a missing name is no error). Otherwise stores a copy; when
    // copying fails nothing changes.
    com::HRESULT write(const char* name, const com::VARIANT* value);
    // Names in key order.
    std::vector<PropertyName> names() const;
    void clear();
    std::size_t size() const;

private:
    struct Key {
        bool null = false;
        std::u16string units;  // the order
        std::string utf8;      // tells apart texts that only differ in ill-formed bytes
    };
    struct Entry {
        Key key;
        com::Variant value;
    };
    static Key keyOf(const char* name);
    static bool less(const Key& a, const Key& b);
    // Position of the first entry not less than key.
    std::size_t lowerBound(const Key& key) const;
    bool matches(std::size_t index, const Key& key) const;

    mutable std::mutex mutex_;
    std::vector<Entry> entries_;  // sorted by key
};

}  // namespace corebag
