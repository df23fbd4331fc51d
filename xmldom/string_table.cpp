#include "xmldom/string_table.h"

#include <mutex>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace uDOX {
namespace {

struct Table {
    std::mutex lock;
    std::unordered_set<std::u16string> names;  // node-based: element addresses never move
};

Table& table() {
    static Table* t = new Table;  // never destroyed, so nodes freed at exit still find it
    return *t;
}

}  // namespace

const std::u16string* StringTable::Intern(const std::u16string& name) {
    // Each thread remembers the names it interned, so the common case (a name met before, as
    // nearly every element and attribute name of a document is) takes no lock.
    thread_local std::unordered_map<std::u16string_view, const std::u16string*> known;
    auto hit = known.find(name);
    if (hit != known.end()) return hit->second;
    const std::u16string* interned;
    {
        Table& t = table();
        std::lock_guard<std::mutex> guard(t.lock);
        interned = &*t.names.insert(name).first;
    }
    known.emplace(*interned, interned);
    return interned;
}

}  // namespace uDOX
