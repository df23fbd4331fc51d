#pragma once
// The template a page is built from: its design size and its controls in creation (z-) order, each
// with its control ID, kind, text (a hosted control's ProgID or "{class id}"), rectangle in page
// pixels and style flags. Each page class supplies one table.
#include <cstdint>
#include <string>
#include <vector>

namespace navpilot {

// ComboBox is an editable drop-down combo box; Progress a progress bar (range 0 to 100).
enum class PageItemKind { Static, Button, Edit, List, Control, ComboBox, Progress };

// Style flags of a template item (and the style word CreateButton may change).
enum PageItemStyle : uint32_t {
    kItemHidden = 0x0001,
    kItemDisabled = 0x0002,
    kItemCenter = 0x0004,         // statics and edits: centred text
    kItemRight = 0x0008,          // statics and edits: right-aligned text
    kItemReadOnly = 0x0010,       // edits
    kItemDefaultButton = 0x0020,  // buttons: the page's default push button
    kItemOwnerDraw = 0x0040,      // buttons: the page draws them (the navigation family's buttons)
    kItemRadio = 0x0080,          // buttons: a radio button (the default button hook makes one)
    kItemGroup = 0x0100,          // radio buttons: the first of a group, which runs to the next first
    kItemCheckBox = 0x0400,       // buttons: a check box (the default button hook makes one)
};

struct PageItem {
    int32_t id = 0;
    PageItemKind kind = PageItemKind::Static;
    std::string text;
    int32_t x = 0, y = 0, width = 0, height = 0;
    uint32_t style = 0;
};

// The width every page is designed for: the page pane's width at the frame's creation, so that no
// page scrolls sideways there. A wider pane stretches what the page's layout rules name.
inline constexpr int32_t kPageDesignWidth = 210;
// The templates' measures at that width: a body control stands 8 pixels in from either side, a
// choice 16; the 68-wide forward button ends 4 pixels from the right edge, with Back beside it.
inline constexpr int32_t kPageBodyWidth = kPageDesignWidth - 16;
inline constexpr int32_t kPageChoiceWidth = kPageDesignWidth - 32;
inline constexpr int32_t kPageForwardX = kPageDesignWidth - 72;
inline constexpr int32_t kPageBackX = kPageForwardX - 72;

struct PageTemplate {
    int32_t width = 0, height = 0;  // the design size
    std::vector<PageItem> items;
};

}  // namespace navpilot
