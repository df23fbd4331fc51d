#include "uicontrols/placepick/address_code.h"

#include "platform/text/utf.h"

namespace placepick {

// GCC 12 takes the inlined copies of the short strings below for writes of more than PTRDIFF_MAX
// bytes (-Wstringop-overflow, a false positive gone in GCC 13); each copy is a few bytes.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wstringop-overflow"
CAddressCode CAddressCode::parse(std::string_view idText) {
    CAddressCode code;
    if (idText.empty()) {
        code.className_ = kSpotObjectClass;
        code.codes_[0] = "0";
        return code;
    }
    std::size_t tab = idText.find('\t');
    code.className_ = std::string(text::firstCodePoints(idText.substr(0, tab), kClassNameMax));
    int level = 0;
    while (tab != std::string_view::npos && level < kLevels) {
        const std::size_t start = tab + 1;
        tab = idText.find('\t', start);
        const std::string_view field = idText.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start);
        // The text after the last tab is a field only when something is there.
        if (tab == std::string_view::npos && field.empty()) break;
        code.codes_[static_cast<std::size_t>(level++)] = std::string(field);
    }
    if (code.codes_[0].empty()) code.codes_[0] = "0";
    return code;
}
#pragma GCC diagnostic pop

int32_t CAddressCode::level() const {
    for (int p = 1; p <= kLevels; ++p)
        if (code(p) == "0") return p - 2;
    return -1;
}

}  // namespace placepick
