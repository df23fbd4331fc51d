#include "xmldom/string_table.h"

#include <mutex>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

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

std::pair<const std::u16string*, uint32_t> Lookup(const std::u16string& name) {
    // A document repeats a few names over and over: each thread keeps the names it met last
    // (see RecentSlot), which a name is compared with before it is hashed.
    struct Recent {
        const std::u16string* name;
        uint32_t number;
    };
    constexpr std::size_t kRecent = 64;
    thread_local Recent recent[kRecent] = {};
    std::size_t slot = StringTable::RecentSlot(name, kRecent);
    if (const std::u16string* seen = recent[slot].name; seen && StringTable::SameName(*seen, name))
        return {seen, recent[slot].number};
    // Each thread remembers the names it interned, so the common case (a name met before, as
    // nearly every element and attribute name of a document is) takes no lock.
    thread_local std::unordered_map<std::u16string_view, std::pair<const std::u16string*, uint32_t>> known;
    auto hit = known.find(name);
    if (hit != known.end()) {
        recent[slot] = {hit->second.first, hit->second.second};
        return hit->second;
    }
    std::pair<const std::u16string*, uint32_t> entry;
    {
        StringTablePages& t = table();
        std::lock_guard<std::mutex> guard(t.lock);
        entry = t.Add(name);
    }
    known.emplace(*entry.first, entry);
    recent[slot] = {entry.first, entry.second};
    return entry;
}

}  // namespace

const std::u16string* StringTable::Intern(const std::u16string& name) { return Lookup(name).first; }

uint32_t StringTable::Number(const std::u16string& name) { return Lookup(name).second; }

}  // namespace uDOX
