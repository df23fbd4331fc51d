#include "xmldom/string_table.h"

#include <mutex>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "xmldom/name_chars.h"

namespace uDOX {

const std::u16string** StringTable::pages_[StringTable::kPages] = {};

struct StringTablePages {
    std::mutex lock;
    std::unordered_set<std::u16string> names;  // node-based: element addresses never move
    std::unordered_map<const std::u16string*, uint32_t> numbers;
    uint32_t count = 0;

    // Under the lock.
    std::pair<const std::u16string*, uint32_t> Add(const std::u16string& name) {
        const std::u16string* interned = &*names.insert(name).first;
        auto [it, added] = numbers.emplace(interned, count);
        if (!added) return {interned, it->second};
        if (count >> StringTable::kPageBits >= StringTable::kPages) {
            numbers.erase(it);
            throw std::length_error("too many distinct names");
        }
        const std::u16string**& page = StringTable::pages_[count >> StringTable::kPageBits];
        if (!page) page = new const std::u16string*[StringTable::kPageMask + 1]();
        page[count & StringTable::kPageMask] = interned;
        return {interned, count++};
    }
};

namespace {

StringTablePages& table() {
    static StringTablePages* t = new StringTablePages;  // never destroyed, so nodes freed at exit still find it
    return *t;
}

struct KnownName {
    const std::u16string* name;
    uint32_t number;
    bool xmlName;  // see IsXmlName
};

// The entry of `name`, interned unless `onlyXmlName` and it is no XML name (then null).
KnownName Lookup(const std::u16string& name, bool onlyXmlName) {
    // A document repeats a few names over and over: each thread keeps the names it met last
    // (see RecentSlot), which a name is compared with before it is hashed.
    constexpr std::size_t kRecent = 64;
    thread_local KnownName recent[kRecent] = {};
    std::size_t slot = StringTable::RecentSlot(name, kRecent);
    if (const std::u16string* seen = recent[slot].name; seen && StringTable::SameName(*seen, name)) return recent[slot];
    // Each thread remembers the names it interned, so the common case (a name met before, as
    // nearly every element and attribute name of a document is) takes no lock.
    thread_local std::unordered_map<std::u16string_view, KnownName> known;
    auto hit = known.find(name);
    if (hit != known.end()) {
        recent[slot] = hit->second;
        return hit->second;
    }
    bool xmlName = IsXmlName(name);
    if (onlyXmlName && !xmlName) return {};
    std::pair<const std::u16string*, uint32_t> added;
    {
        StringTablePages& t = table();
        std::lock_guard<std::mutex> guard(t.lock);
        added = t.Add(name);
    }
    KnownName entry{added.first, added.second, xmlName};
    known.emplace(*entry.name, entry);
    recent[slot] = entry;
    return entry;
}

}  // namespace

const std::u16string* StringTable::Intern(const std::u16string& name) { return Lookup(name, false).name; }

uint32_t StringTable::Number(const std::u16string& name) { return Lookup(name, false).number; }

bool StringTable::XmlNameNumber(const std::u16string& name, uint32_t& number) {
    KnownName entry = Lookup(name, true);
    if (!entry.xmlName) return false;
    number = entry.number;
    return true;
}

}  // namespace uDOX
