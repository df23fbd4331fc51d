#pragma once
// The File menu's database submenu: its commands with their menu texts and status-bar prompts, the
// recent-database range, and the texts the database commands show.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

class QMenu;

namespace torvek {

// Reported to a test that started the program when a user database opened, with its path.
inline constexpr const char* kEventDatabaseOpen = "database-open";

inline constexpr unsigned kCmdDatabaseNew = 32769;
inline constexpr unsigned kCmdDatabaseOpen = 32770;
inline constexpr unsigned kCmdDatabaseClose = 32771;
inline constexpr unsigned kCmdDatabaseCompact = 32772;
inline constexpr unsigned kCmdDatabaseImport = 32773;
inline constexpr unsigned kCmdDatabaseExport = 32774;
inline constexpr unsigned kCmdDatabaseProperties = 32937;
// The recent list's items; the range up to kCmdRecentDatabaseLast is kept for it.
inline constexpr unsigned kCmdRecentDatabaseFirst = 32775;
inline constexpr unsigned kCmdRecentDatabaseLast = 32790;

struct DatabaseCommand {
    unsigned id;
    const char* menuText;
    const char* prompt;
    bool needsOpenDatabase;
};
std::span<const DatabaseCommand> DatabaseCommands();
// Shows as many of the menu's recent-database items as the list holds, or only the first (the
// placeholder) when it holds none; the items beyond stay out of the menu.
void ShowRecentDatabaseItems(QMenu& menu, std::size_t listed);
inline constexpr const char* kRecentDatabasePlaceholder = "データベースの一覧";
inline constexpr const char* kRecentDatabasePrompt = "指定のファイル";

inline constexpr const char* kTemplateDatabaseName = "System.dbm";
inline constexpr const char* kNewDatabaseName = "新規 Torvek データベース.dbm";
inline constexpr const char* kTemplateOverwriteMessage =
    "新規作成用データベース(System.dbm)を、上書きすることはできません。";
inline constexpr const char* kTemplateMissingMessage = "新規作成用データベース(System.dbm)が存在しません。";
inline constexpr const char* kCreateFailedMessage = "データベースの新規作成に失敗しました。";
inline constexpr const char* kCloseQuestion =
    "データベースを閉じます。\nスポット, ルート, 図形をデータベースへ登録したい場合には、\n再度、データベースを開いてください。";
inline constexpr const char* kCompactQuestion = "データベースの圧縮には時間がかかります。\nよろしいですか？";
inline constexpr const char* kCompactDoneMessage = "データベースの圧縮が完了しました。";
inline constexpr const char* kCompactFailedMessage = "データベースの圧縮に失敗しました。";
// Told after an open that took back a write of an earlier run that did not end (the program was
// ended or the machine stopped in the middle of it), the file on the next line.
inline constexpr const char* kInterruptedWriteTakenBackMessage =
    "前回、終わらないまま中断されたデータベースの変更を取り消し、変更前の状態に戻しました。";

// The text of an open's result code.
std::string GetDatabaseErrorText(int32_t code);

}  // namespace torvek
