#pragma once
// CGenreIconTable: the pictures of the spot overlays by genre code. Eighteen keys, in the order of
// the map layer's icons 530 to 547 (the genre code directory's icon keys); a code is shown with the
// key that is its longest leading part, else with the default key "TK000000".
#include "platform/com/dispatch.h"

#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace navpilot {

class CGenreIconTable {
public:
    CGenreIconTable() = default;
    CGenreIconTable(const CGenreIconTable&) = delete;
    CGenreIconTable& operator=(const CGenreIconTable&) = delete;
    virtual ~CGenreIconTable() = default;

    // Releases every picture, then makes a picture of each icon first, first + 1, ... below end
    // and keeps it under the key of the same place in the key list (icon first under the first
    // key). Icons beyond the key list have no key and are not loaded. False when an icon the map
    // layer does not have was asked for (the others are kept).
    bool Load(int first, int end);
    // The picture of the longest leading part of code (whole characters) that is a key, else of
    // the default key; false, with picture untouched, when neither is there.
    bool Lookup(std::string_view code, com::Ptr<com::IDispatch>& picture) const;
    int GetCount() const { return static_cast<int>(pictures_.size()); }

private:
    std::map<std::string, com::Ptr<com::IDispatch>, std::less<>> pictures_;
};

}  // namespace navpilot
