#pragma once
// CAddressCode: what the address search control reads from a hit's ID text, the class name of the
// entry and its eight address level codes, and the depth (Level) those codes give.
//
// The ID text is "class name<TAB>L1<TAB>...<TAB>L8<TAB>", as the address directory writes it; a
// code "0" marks the first level the entry does not fill. Reading rules:
//   - the class name is everything before the first tab, cut to 255 characters;
//   - each tab-separated field after it is one code, L1 first, at most eight; a code is taken
//     whole (the directory writes at most four characters, longer ones are not cut);
//   - a missing or empty L1 counts as "0" (no level known), so does an empty ID text, whose class
//     name is then "lumvix.SpotObject".
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace placepick {

// The class name of the address points: only their values are read.
inline constexpr const char* kSpotObjectClass = "lumvix.SpotObject";

class CAddressCode {
public:
    static constexpr int kLevels = 8;
    static constexpr std::size_t kClassNameMax = 255;  // characters

    static CAddressCode parse(std::string_view idText);

    const std::string& className() const { return className_; }
    // L1 is code(1).
    const std::string& code(int level) const { return codes_[static_cast<std::size_t>(level - 1)]; }

    // p - 2 for the first code Lp that is exactly "0" (L3 "0" gives 1, a known prefecture); -1 when
    // none is (L1 "0" also gives -1).
    int32_t level() const;

private:
    std::string className_;
    std::array<std::string, kLevels> codes_;
};

}  // namespace placepick
