#pragma once
// What one start of LinkOpen does with its command line: the parameters it takes, the check a link
// passes before anything is launched, the stored choice of program and the launcher method each
// choice calls. No widgets here: the program, its tests and the fuzz target share it.
//
//   | stored "LinkOpen" value | launcher method       | message when it answers false     |
//   |-------------------------|-----------------------|-----------------------------------|
//   | "Torvek", empty, none   | LaunchTorvek          | "Torvekの起動に失敗しました"       |
//   | "ChartSetupCE"          | LaunchChartSetupCE    | "ChartSetupCEの起動に失敗しました" |
//   | "NavPilot"              | LaunchNavPilot        | "NavPilotの起動に失敗しました"     |
//   | "Docsmith"              | LaunchDocsmith        | "Docsmithの起動に失敗しました"     |
//   | "TorvekWeb"             | LaunchTorvekWeb       | "TorvekWebの起動に失敗しました"    |
//   | anything else           | none, and no message  |                                   |
// Values compare exactly (letter case counts), so "torvek" and "INetTorvek" launch nothing.
#include "appservices/appservices_interfaces.h"
#include "appservices/tk_link.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace linkopen {

inline constexpr const char* kProgramName = "LinkOpen";
// The stored choice: this value of the product's "Common" key under HKEY_CURRENT_USER.
inline constexpr const char* kCommonSection = "Common";
inline constexpr const char* kChoiceValueName = "LinkOpen";
// The longest link acted on: the map link parser's own limit.
inline constexpr size_t kMaxLinkLength = 255;

using appservices::kQuickLaunchProgId;
inline constexpr const char* kNoLauncherText = "QuickLaunchObjectの作成に失敗した";
// Shown for a link that is not a map position LinkOpen can open.
inline constexpr const char* kLinkRefusedText = "このリンクは地図の位置を示すtk:リンクではないため、開けません。";

// The command line: the last parameter is the link; REGSERVER and UNREGSERVER (after "-" or "/",
// in any letter case) set their flags.
class CLinkOpenCommandLineInfo {
public:
    virtual ~CLinkOpenCommandLineInfo() = default;
    // One parameter: `text` without its flag character; `flag` when it had one ("-" or "/").
    virtual void ParseParam(std::string_view text, bool flag, bool last);
    // Every argument after the program's own name, in order.
    void ParseCommandLine(const std::vector<std::string>& arguments);

    std::string link;
    bool registerFlag = false;
    bool unregisterFlag = false;
};

// 1/256 arc-second and the real scale, as the link reader gives them.
using MapPosition = tklink::MapPosition;

// The link's map position, when LinkOpen may act on it: the text begins with "tk:" (any letter
// case), holds at most kMaxLinkLength characters and no control characters, and the map link
// parser takes it as a map position. A link that names no coordinates gives 0, 0 and its scale.
std::optional<MapPosition> CheckMapLink(std::string_view link);

enum class LaunchMethod { Torvek, ChartSetupCE, NavPilot, Docsmith, TorvekWeb };

struct LaunchRow {
    const char* value;
    LaunchMethod method;
    const char* failureText;
};

// The table's row for a stored value (an empty value is Torvek's); null when it has none.
const LaunchRow* FindLaunchRow(std::string_view stored);

// The stored choice; "" when the key or the value is missing.
std::string ReadStoredChoice();
// Said when the choice could not be stored, with the settings file and why.
inline constexpr const char* kChoiceNotStoredText = "設定を保存できませんでした。";
// Stores the choice, creating the key; false when it cannot be written, with the text for the user
// in `failure`: kChoiceNotStoredText, the user settings file and the reason.
bool WriteStoredChoice(std::string_view value, std::string* failure = nullptr);

enum class LinkOutcome {
    Launched,
    LaunchAnsweredFalse,  // the table's message was shown
    LaunchFailed,         // the method raised or answered an error: the table's message was shown
    NoRow,                // the stored value has no row: nothing launched, nothing shown
    LinkRefused,          // not a map link LinkOpen acts on: kLinkRefusedText was shown
    NoLauncher,           // kNoLauncherText was shown
};

// Opens one link: makes the launcher, checks the link, reads the stored choice and calls its
// method with the link's position. Messages go through ui::messageBox.
LinkOutcome OpenLink(const std::string& link);

}  // namespace linkopen
