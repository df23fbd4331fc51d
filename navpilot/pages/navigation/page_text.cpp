/*
 * Fills marked places in a string, or in a control's text, copying unmatched characters one by
 * one.
 */
#include "navpilot/pages/navigation/page_text.h"

#include "navpilot/shell/page_view.h"

namespace navpilot {

std::string ReplacePlaceholders(std::string_view text, const Placeholders& values) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        bool replaced = false;
        for (const auto& [placeholder, value] : values) {
            // The first pair in list order that matches at i wins, so a longer placeholder must
            // precede one it begins with. An empty one would match forever without advancing i.
            if (!placeholder.empty() && text.compare(i, placeholder.size(), placeholder) == 0) {
                out += value;
                i += placeholder.size();
                replaced = true;
                break;
            }
        }
        if (!replaced) out += text[i++];
    }
    return out;
}

bool ReplaceItemPlaceholders(CPageView& page, int32_t id, const Placeholders& values) {
    if (!page.GetItem(id)) return false;
    page.SetItemTextRedraw(id, ReplacePlaceholders(page.GetItemText(id), values));
    return true;
}

}  // namespace navpilot
