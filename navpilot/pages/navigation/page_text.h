#pragma once
// Placeholders in a page's texts, replaced in one pass, so a value that itself holds a placeholder
// (a spot named "%POSITION") is shown as it is.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace navpilot {

class CPageView;

using Placeholders = std::vector<std::pair<std::string_view, std::string_view>>;

// Each occurrence of a placeholder replaced by its value, scanning the text once from the start.
std::string ReplacePlaceholders(std::string_view text, const Placeholders& values);
// The same on a control's text; false when the page has no such control.
bool ReplaceItemPlaceholders(CPageView& page, int32_t id, const Placeholders& values);

}  // namespace navpilot
