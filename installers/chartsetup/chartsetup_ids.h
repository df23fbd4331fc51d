#pragma once
// The commands of ChartSetup's main window and its panes, with their texts: the status prompt,
// then after a line break the tooltip, whose part after the last line break is the button's text.
#include <string>

namespace chartsetup {

inline constexpr const char* kProgramName = "ChartSetup";
inline constexpr const char* kTitle = "チャートセットアップ";

enum CommandId : int {
    kIdAbout = 0x0010,
    kIdUp = 32774,
    kIdDown = 32775,
    kIdRefresh = 32776,
    kIdAdd = 32781,
    kIdRemove = 32787,
    kIdInstall = 32788,
    kIdHelp = 57670,
};

struct CommandText {
    int id;
    const char* text;
};

inline constexpr CommandText kCommandTexts[] = {
    {kIdAdd, "地図の参照先を追加します。\n追加"},
    {kIdRemove, "選択されている参照先を削除します。\n削除"},
    {kIdInstall, "地図をインストールして参照先に登録します。\nインストール"},
    {kIdUp, "参照先の優先順位を上げます。\n上へ移動"},
    {kIdDown, "参照先の優先順位を下げます。\n下へ移動"},
    {kIdRefresh, "参照先を最新の状態に更新します。\n更新"},
    {kIdHelp, "チャートセットアップのヘルプを表示します。\nヘルプ"},
};

// The command's status prompt (before the first line break) and tooltip (after it).
std::string StatusPrompt(int id);
std::string Tooltip(int id);

}  // namespace chartsetup
