#pragma once
// Command, menu and cursor ids of the card library: the host's menus and the library's own
// resources name them by these numbers.
namespace cardkit {

// Commands.
inline constexpr unsigned kCmdItemEdit = 20001;
inline constexpr unsigned kCmdEditClear = 57632;
inline constexpr unsigned kCmdEditCopy = 57634;
inline constexpr unsigned kCmdEditCut = 57635;
inline constexpr unsigned kCmdEditPaste = 57637;
inline constexpr unsigned kCmdEditSelectAll = 57642;
inline constexpr unsigned kCmdEditUndo = 57643;
inline constexpr unsigned kCmdOleInsertNew = 57856;
inline constexpr unsigned kCmdEditProperties = 32905;

// Menus: the form-design menu, the OLE item's menu and the data items' menu.
inline constexpr int kMenuFormDesign = 119;
inline constexpr int kMenuOleItem = 8002;
inline constexpr int kMenuDataItem = 8003;

// Tracking cursors of the select tool: moving or copying one item or several.
inline constexpr int kCursorMoveOne = 137;
inline constexpr int kCursorCopyOne = 138;
inline constexpr int kCursorCopyMany = 139;
inline constexpr int kCursorMoveMany = 140;

// The module name the library lists its resources under.
inline constexpr const char* kModuleName = "CardKit32";

}  // namespace cardkit
