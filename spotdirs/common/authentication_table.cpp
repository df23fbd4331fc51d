/*
 * Holds sign-in entries in an ordered map and overwrites their texts before letting them go. A
 * walk remembers a name, not an iterator: first() puts the lowest name in cursor_, next() moves it
 * on, and both read the entry through at().
 */
#include "spotdirs/common/authentication_table.h"

#include <string.h>

namespace spotdirs {

namespace {

void wipe(std::string& s) {
    // Must run before clear(), which sets size() to 0; a plain memset here could be optimised
    // away.
    if (!s.empty()) explicit_bzero(s.data(), s.size());
    s.clear();
}

void wipe(Credentials& c) {
    wipe(c.userName);
    wipe(c.password);
}

}  // namespace

bool AuthenticationTable::add(std::string_view entryName, std::string_view userName, std::string_view password) {
    if (entries_.find(entryName) != entries_.end()) return false;
    entries_.emplace(std::string(entryName), Credentials{std::string(userName), std::string(password)});
    return true;
}

void AuthenticationTable::remove(std::string_view entryName) {
    auto it = entries_.find(entryName);
    if (it == entries_.end()) return;
    wipe(it->second);
    entries_.erase(it);
}

void AuthenticationTable::clear() {
    for (auto& [name, credentials] : entries_) wipe(credentials);
    entries_.clear();
    wipe(cursor_);
    walking_ = false;
}

bool AuthenticationTable::lookup(std::string_view entryName, Credentials& out) const {
    auto it = entries_.find(entryName);
    if (it == entries_.end()) return false;
    out = it->second;
    return true;
}

bool AuthenticationTable::at(std::string& entryName, Credentials& out) const {
    auto it = entries_.find(cursor_);
    if (it == entries_.end()) return false;
    entryName = it->first;
    out = it->second;
    return true;
}

bool AuthenticationTable::first(std::string& entryName, Credentials& out) {
    walking_ = false;
    if (entries_.empty()) return false;
    cursor_ = entries_.begin()->first;
    walking_ = true;
    return at(entryName, out);
}

bool AuthenticationTable::next(std::string& entryName, Credentials& out) {
    if (!walking_) return false;
    // Searching by name keeps the walk going when the current entry was removed: with a, b, c and
    // the cursor on b, removing b still leads to c.
    auto it = entries_.upper_bound(cursor_);
    if (it == entries_.end()) {
        // The walk is over: names added later are not reached until first() starts again.
        walking_ = false;
        return false;
    }
    cursor_ = it->first;
    return at(entryName, out);
}

}  // namespace spotdirs
