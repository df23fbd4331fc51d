#include "platform/ui/file_filter.h"

#include <vector>

namespace ui {
namespace {

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

// "*.a;*.b" as "*.a *.b": Qt separates patterns by spaces.
std::string spacedPatterns(std::string_view patterns) {
    std::string out;
    size_t pos = 0;
    while (pos <= patterns.size()) {
        const size_t semi = patterns.find(';', pos);
        const std::string_view one = trimmed(patterns.substr(pos, semi == std::string_view::npos ? std::string_view::npos : semi - pos));
        if (!one.empty()) {
            if (!out.empty()) out += ' ';
            out += one;
        }
        if (semi == std::string_view::npos) break;
        pos = semi + 1;
    }
    return out;
}

std::string describedFilter(std::string_view description, std::string_view patterns) {
    const std::string wanted = spacedPatterns(patterns);
    std::string_view text = trimmed(description);
    const size_t open = text.rfind('(');
    if (!text.empty() && text.back() == ')' && open != std::string_view::npos) {
        if (text.substr(open + 1, text.size() - open - 2) == wanted) return std::string(description);
        text = trimmed(text.substr(0, open));
    }
    if (wanted.empty()) return std::string(text);
    return std::string(text) + " (" + wanted + ")";
}

}  // namespace

std::string nameFiltersOf(std::string_view filter) {
    std::vector<std::string_view> fields;
    size_t pos = 0;
    while (pos < filter.size()) {
        const size_t bar = filter.find('|', pos);
        fields.push_back(filter.substr(pos, bar == std::string_view::npos ? std::string_view::npos : bar - pos));
        if (bar == std::string_view::npos) break;
        pos = bar + 1;
    }
    std::string out;
    for (size_t i = 0; i < fields.size(); i += 2) {
        if (fields[i].empty()) break;
        if (!out.empty()) out += ";;";
        out += i + 1 < fields.size() ? describedFilter(fields[i], fields[i + 1]) : std::string(fields[i]);
    }
    return out;
}

}  // namespace ui
