#pragma once
// The sign-in entries a host registered with a directory: entry name -> (user name, password), in
// byte order of the entry name, the first registration of a name kept. The texts live in memory only:
// never written, logged or shown, and overwritten when an entry goes or the table ends.
#include <map>
#include <string>
#include <string_view>

namespace spotdirs {

struct Credentials {
    std::string userName;
    std::string password;
};

class AuthenticationTable {
public:
    AuthenticationTable() = default;
    AuthenticationTable(const AuthenticationTable&) = delete;
    AuthenticationTable& operator=(const AuthenticationTable&) = delete;
    ~AuthenticationTable() { clear(); }

    // False when the entry name is already there (its first pair stays).
    bool add(std::string_view entryName, std::string_view userName, std::string_view password);
    void remove(std::string_view entryName);
    void clear();

    // The pair of an entry; false when the entry is unknown.
    bool lookup(std::string_view entryName, Credentials& out) const;
    int count() const { return static_cast<int>(entries_.size()); }
    // Walks the entries in order: false when the table is empty, or at the end.
    bool first(std::string& entryName, Credentials& out);
    bool next(std::string& entryName, Credentials& out);

private:
    bool at(std::string& entryName, Credentials& out) const;

    std::map<std::string, Credentials, std::less<>> entries_;
    std::string cursor_;  // the entry name last handed out
    bool walking_ = false;
};

}  // namespace spotdirs
