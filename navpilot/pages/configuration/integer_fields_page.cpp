/*
 * Shows an array of integers in a grid of edit fields and reads them back when the page is left.
 * The template, the fill on entry and the read on leave all walk the same id array, so field i
 * shows and stores values_[i].
 */
#include "navpilot/pages/configuration/integer_fields_page.h"

#include "navpilot/pages/navigation/navigation_common.h"

#include <charconv>
#include <string>

namespace navpilot {

namespace {

// The static between the first field and the rows.
constexpr int32_t kRangeSignId = -1;

}  // namespace

PageTemplate Configuration011Template() {
    PageTemplate t{kPageDesignWidth, 300, {}};
    t.items.push_back({kPageTitleId, PageItemKind::Static, "", 0, 0, kPageDesignWidth, 28});
    t.items.push_back({kConfiguration011Fields[0], PageItemKind::Edit, "0", 8, 34, 52, 22});
    t.items.push_back({kRangeSignId, PageItemKind::Static, "～", 64, 36, 16, 18});
    for (std::size_t i = 1; i < kConfiguration011Fields.size(); ++i) {
        // Index 0 is the lone field, so i - 1 counts the grid cells: i = 6 gives 5, thus row 1,
        // column 1, at x 56 and y 88.
        const int32_t row = static_cast<int32_t>((i - 1) / 4);
        const int32_t column = static_cast<int32_t>((i - 1) % 4);
        t.items.push_back(
            {kConfiguration011Fields[i], PageItemKind::Edit, "0", 8 + 48 * column, 62 + 26 * row, 44, 22});
    }
    t.items.push_back({kSetButtonId, PageItemKind::Button, "Set", kPageForwardX, 256, 68, 30});
    return t;
}

CConfiguration011::CConfiguration011(CPageSite* site, QObject* owner)
    : CConfigurationCommon(site, kConfiguration011PageId, Configuration011Template(), owner) {}

bool CConfiguration011::OnEnterPage(CPageTransitionData* incoming) {
    CConfigurationCommon::OnEnterPage(incoming);
    for (std::size_t i = 0; i < kConfiguration011Fields.size(); ++i)
        SetItemTextRedraw(kConfiguration011Fields[i], std::to_string(values_[i]));
    return true;
}

void CConfiguration011::OnLeavePage(CPageTransitionData*) {
    for (std::size_t i = 0; i < kConfiguration011Fields.size(); ++i) {
        const std::string text = GetItemText(kConfiguration011Fields[i]);
        int32_t value = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        // from_chars stops at the first character it cannot use, so the end check turns down
        // "12a"; empty, non-numeric and overflowing text sets error instead. The old value then
        // stays.
        if (error == std::errc() && end == text.data() + text.size()) values_[i] = value;
    }
}

bool CConfiguration011::OnCommand(int32_t id) { return id == kSetButtonId; }

}  // namespace navpilot
