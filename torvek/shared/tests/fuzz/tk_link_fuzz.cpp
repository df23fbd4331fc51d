// Fuzz entry for the tk links Torvek, NavPilot and ChartSetupCE take from their command lines, from
// other programs' messages and from pages: the text is classified, split and parsed as a map
// position (as given, and folded to lower case as NavPilot folds a message) and as a card. What a
// parser accepts must be what the link builders write back: a link rebuilt from the parsed values
// parses to the same values; a card is of type 1 or 2.
#include "platform/text/ascii_case.h"
#include "torvek/shared/tk_url.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

namespace {

void checkMapPosition(const std::string& text) {
    int32_t longitude = 0, latitude = 0, scale = 0;
    if (!torvek::ParseMapPositionUrl(text, longitude, latitude, scale)) return;
    if (scale < 0) std::abort();
    const std::string rebuilt = torvek::BuildMapPositionUrl(longitude, latitude, scale);
    int32_t lon2 = -1, lat2 = -1, scale2 = -1;
    if (torvek::GetUrlKind(rebuilt) != torvek::kUrlKindMapPosition ||
        !torvek::ParseMapPositionUrl(rebuilt, lon2, lat2, scale2) || lon2 != longitude || lat2 != latitude ||
        scale2 != scale)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const int kind = torvek::GetUrlKind(input);
    if (kind < torvek::kUrlKindOtherTk || kind > torvek::kUrlKindNotTk) std::abort();
    (void)torvek::GetUrlKindName(kind);

    std::string head, query;
    torvek::SplitUrlAtQuery(input, head, query);
    if (head.size() + query.size() > input.size()) std::abort();
    std::map<std::string, std::string> pairs;
    torvek::ParseUrlQuery(query, pairs);

    checkMapPosition(input);
    checkMapPosition(text::toLowerAscii(input));

    int16_t type = 0;
    int32_t record = 0;
    if (torvek::ParseCardUrl(input, type, record)) {
        if (type != 1 && type != 2) std::abort();
        int16_t type2 = 0;
        int32_t record2 = 0;
        if (!torvek::ParseCardUrl(torvek::BuildCardUrl(type, record), type2, record2) || type2 != type ||
            record2 != record)
            std::abort();
    }
    const torvek::CTKUrl link("title", input);
    if (link.GetKind() != kind) std::abort();
    (void)link.GetDisplayName();
    return 0;
}
