#pragma once
// The program's name, its window class and the numbers of its commands, panes and dialogs.
#include "programkit/installed_map_folders.h"

namespace chartsetupce {

inline constexpr const char* kProgramName = "ChartSetupCE";
inline constexpr const char* kWindowClass = "ChartSetupCE";
inline constexpr const char* kMapControlMissing = "地図ＯＣＸがパス上で発見できませんでした\n";

// File and window commands.
inline constexpr unsigned ID_FILE_NEW = 57600, ID_FILE_OPEN = 57601, ID_FILE_CLOSE = 57602, ID_FILE_SAVE = 57603,
                          ID_FILE_SAVE_AS = 57604, ID_FILE_SEND_MAIL = 57612, ID_FILE_MRU_FILE1 = 57616,
                          ID_APP_EXIT = 57665, ID_WINDOW_CASCADE = 57650, ID_WINDOW_TILE_HORZ = 57651,
                          ID_HELP_FINDER = 57670, ID_APP_ABOUT = 57664;
// Document and view commands.
inline constexpr unsigned ID_COLOR_MODE = 32771, ID_SEND_DEVICE = 32773, ID_PROPERTIES = 32774, ID_SELECT = 32775,
                          ID_DISPLAY_SETTINGS = 32780, ID_JUMP_TO_RANGE = 32781, ID_HOME = 32789,
                          ID_SET_HOME = 32790, ID_SAVE_CAMERA = 32791;
// Level toggles: 32800 + level (the toolbar offers levels 6 to 11).
inline constexpr unsigned ID_LEVEL_FIRST = 32800, ID_LEVEL_TOOLBAR_FIRST = 32806, ID_LEVEL_LAST = 32811;
// View scales: 35081 + level.
inline constexpr unsigned ID_SCALE_FIRST = 35081, ID_SCALE_LAST = 35092;
// Favourites.
inline constexpr unsigned ID_FAVORITE_FIRST = 36001;
inline constexpr int kFavoriteMaxCount = 1000;

inline constexpr int kMapControlId = 108;
inline constexpr int kPropertiesDialogId = 132;
inline constexpr int kContextMenuId = 141;

// Update hints between a document and its views.
inline constexpr long kHintRange = 1, kHintCenter = 2, kHintLevel = 4, kHintDisplay = 8, kHintAll = 0xFFFF;

// A document that other processes could not find in the running object table.
inline constexpr const char* kDidntRegisterActiveObject = "Didn't register Active Object";
// A document Activate could not lock for its user.
inline constexpr const char* kDidntLockObjectExternal = "Didn't CoLockObjectExternal";
inline constexpr const char* kAlreadyOpenQuestion =
    "%s は既に開かれています。２重に開くとこれまでの変更内容は失われます。\n%s を開きますか？";

// Mail: the package goes as the file on disk, so a document with changes (or never saved) is saved
// first; %s is the document's title.
inline constexpr const char* kMailSaveQuestion = "%s をメールで送るには、先に保存する必要があります。\n保存しますか?";
// The desktop has no mail program (or none that takes an attachment); the file's path follows.
inline constexpr const char* kMailNoProgram =
    "メールを送るアプリケーションが見つかりませんでした。\nメールのアプリケーションを設定するか、次のファイルを手で添付して送ってください。\n";
// The mail program started and failed; the file's path follows.
inline constexpr const char* kMailFailed = "メールを作成できませんでした。\n";
// A package's map is drawn from the installed maps: their folders that are gone follow, one a line.
inline constexpr const char* kMapFolderMissing = torvek::kMapFolderMissingText;
inline constexpr const char* kMapReinstall = torvek::kMapReinstallText;

}  // namespace chartsetupce
