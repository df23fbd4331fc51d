#pragma once
// The sample's texts as the map files hold them: Shift-JIS.
#include "platform/text/cp932.h"

#include <stdexcept>
#include <string>
#include <string_view>

namespace torvek_sample {

// Throws for a text that Shift-JIS cannot hold: the sample's texts are all written here.
inline std::string sjis(std::string_view utf8) {
    auto bytes = text::utf8ToCp932(utf8);
    if (!bytes) throw std::logic_error("a sample text Shift-JIS cannot hold");
    return *bytes;
}

}  // namespace torvek_sample
