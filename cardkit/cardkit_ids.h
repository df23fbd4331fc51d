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

// The card-design menu's commands.
inline constexpr unsigned kCmdObjectZOrderFront = 32877;
inline constexpr unsigned kCmdObjectZOrderForward = 32878;
inline constexpr unsigned kCmdObjectZOrderBackward = 32879;
inline constexpr unsigned kCmdObjectZOrderBack = 32880;
inline constexpr unsigned kCmdObjectTabOrder = 32881;
inline constexpr unsigned kCmdObjectBorderNone = 32882;
inline constexpr unsigned kCmdObjectBorderFixedSingle = 32883;
inline constexpr unsigned kCmdObjectBorder3dDent = 32884;
inline constexpr unsigned kCmdObjectBorder3dRaise = 32885;
inline constexpr unsigned kCmdObjectLineWidth1 = 32886;
inline constexpr unsigned kCmdObjectLineWidth2 = 32887;
inline constexpr unsigned kCmdObjectLineWidth3 = 32888;
inline constexpr unsigned kCmdObjectArrangeLeft = 32889;
inline constexpr unsigned kCmdObjectArrangeRight = 32890;
inline constexpr unsigned kCmdObjectArrangeTop = 32891;
inline constexpr unsigned kCmdObjectArrangeBottom = 32892;
inline constexpr unsigned kCmdObjectSizeAll = 32893;
inline constexpr unsigned kCmdObjectSizeWidth = 32894;
inline constexpr unsigned kCmdObjectSizeHeight = 32895;
inline constexpr unsigned kCmdObjectSizeTall = 32896;
inline constexpr unsigned kCmdObjectSizeShort = 32897;
inline constexpr unsigned kCmdObjectSizeWide = 32898;
inline constexpr unsigned kCmdObjectSizeNarrow = 32899;
inline constexpr unsigned kCmdObjectBorderShadow = 32903;
inline constexpr unsigned kCmdFormShowGrid = 32922;
inline constexpr unsigned kCmdFormPaperColor = 32924;
inline constexpr unsigned kCmdFormLoadPicture = 32925;
inline constexpr unsigned kCmdFormClearPicture = 32926;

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
