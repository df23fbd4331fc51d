#pragma once
// What NavPilot's scenario tests read of a page: each page entered reports where its controls are
// and what they show, so a test clicks them as a person would.
#include "testing/desktop/scenario.h"

#include <QPoint>
#include <QRect>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace navpilot_testing {

// A page as its report line gave it: "page <ID> | <id> <x> <y> <w> <h> <text> | ...".
struct PageSeen {
    std::map<int, QRect> rects;
    std::map<int, std::string> texts;
    QPoint centreOf(int id) const { return rects.count(id) ? rects.at(id).center() : QPoint(-1, -1); }
};

inline PageSeen parsePage(const std::string& event) {
    PageSeen page;
    const std::string separator = " | ";
    for (size_t at = event.find(separator); at != std::string::npos;) {
        const size_t from = at + separator.size();
        const size_t next = event.find(separator, from);
        const std::string item = event.substr(from, next == std::string::npos ? std::string::npos : next - from);
        const std::vector<std::string> words = torvek_testing::probeWords(item);
        if (words.size() >= 5) {
            const int id = std::stoi(words[0]);
            page.rects[id] = torvek_testing::probeRect(words, 1);
            // The text is what follows the fifth word (it may hold blanks of its own).
            size_t text = 0;
            for (int blank = 0; blank < 5 && text != std::string::npos; ++blank) text = item.find(' ', text + (blank > 0));
            page.texts[id] = text == std::string::npos ? std::string() : item.substr(text + 1);
        }
        at = next;
    }
    return page;
}

// The next report of page `id` entered.
inline std::optional<PageSeen> awaitPage(torvek_testing::Scenario& s, const std::string& id) {
    const auto line = s.next("page " + id + " |");
    if (!line) return std::nullopt;
    return parsePage(line->event);
}

}  // namespace navpilot_testing
