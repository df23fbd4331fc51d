#include "xmldom/string_table.h"

#include <mutex>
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
    Table& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    return &*t.names.insert(name).first;
}

}  // namespace uDOX
