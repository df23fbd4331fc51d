// Fuzz entry for the tk links Torvek, NavPilot and ChartSetupCE take from their command lines, from
// other programs' messages and from pages: the text is classified, split and parsed as a map
// position (as given, and folded to lower case as NavPilot folds a message) and as a card. What a
// parser accepts must be what the link builders write back: a link rebuilt from the parsed values
// parses to the same values; a card is of type 1 or 2.
#include "platform/text/ascii_case.h"
#include "programkit/tk_url.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

namespace {

void checkMapPosition(const std::string& text) {
    const std::optional<tklink::MapPosition> at = tklink::ReadMapPosition(text);
    if (!at) return;
    if (at->realScale < 0) std::abort();
    const std::string rebuilt = tklink::MapPositionLink(at->longitude, at->latitude, at->realScale);
    if (torvek::GetUrlKind(rebuilt) != torvek::kUrlKindMapPosition || tklink::ReadMapPosition(rebuilt) != at)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const int kind = torvek::GetUrlKind(input);
    if (kind < torvek::kUrlKindOtherTk || kind > torvek::kUrlKindNotTk) std::abort();
    (void)torvek::GetUrlKindName(kind);

    std::string head, query;
    tklink::SplitAtQuery(input, head, query);
    if (head.size() + query.size() > input.size()) std::abort();
    std::map<std::string, std::string> pairs;
    tklink::ParseQuery(query, pairs);

    checkMapPosition(input);
    checkMapPosition(text::toLowerAscii(input));

    int16_t type = 0;
    int32_t record = 0;
    if (tklink::ReadCard(input, type, record)) {
        if (type != 1 && type != 2) std::abort();
        int16_t type2 = 0;
        int32_t record2 = 0;
        if (!tklink::ReadCard(tklink::CardLink(type, record), type2, record2) || type2 != type || record2 != record)
            std::abort();
    }
    const torvek::CTKUrl link("title", input);
    if (link.GetKind() != kind) std::abort();
    (void)link.GetDisplayName();
    return 0;
}
