#pragma once
// The frame's bars that follow the kind of view: the bottom bars (the map-edit bar with its edit
// and format bands, the card bar, the bottom spacer) and status pane 1, which names the kind.
namespace torvek {

struct ViewBars {
    bool mapEdit = false;
    bool edit = false;    // the map-edit bar's editing band
    bool format = false;  // the map-edit bar's format band
    bool card = false;
    bool bottomSpacer = false;
};

// The bars shown for a kind (kViewKindCard, kViewKindMap, kViewKindWeb; any other: none). The map
// view edits only a database: its edit and format bands need one open.
ViewBars ViewBarsFor(int kind, bool databaseOpen);

// The bars' object names, by which the frame finds them among its children; a bar not made (yet)
// is left out.
inline constexpr const char* kMapEditBarName = "MapEditBar";
inline constexpr const char* kEditBarName = "EditBar";
inline constexpr const char* kFormatBarName = "FormatBar";
inline constexpr const char* kCardBarName = "CardBar";
inline constexpr const char* kBottomSpacerName = "BottomSpacer";
// Status pane 1: the current kind's small icon and name, 100 pixels wide.
inline constexpr const char* kViewKindPaneName = "ViewKindPane";
inline constexpr int kViewKindPaneWidth = 100;

}  // namespace torvek
