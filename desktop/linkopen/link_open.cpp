/*
 * Opens a map link in the program the user has chosen. OpenLink reduces the link to a longitude, a
 * latitude and a scale, looks up the stored choice in a fixed table, and calls the matching method
 * of the quick launch object. The choice is kept per user in the registry, and the same table row
 * supplies both the method and the message for a failed start. The command line class collects the
 * link and the two registration flags.
 */
#include "desktop/linkopen/link_open.h"

#include "appservices/appservices_interfaces.h"
#include "appservices/registry_values.h"
#include "platform/com/class_registry.h"
#include "platform/registry/registry.h"
#include "platform/text/ascii_case.h"
#include "platform/ui/message_box.h"
#include "programkit/registry_text.h"
#include "programkit/store_message.h"
#include "programkit/tk_url.h"

#include <array>
#include <filesystem>

namespace linkopen {
namespace {

namespace fs = std::filesystem;

// The first row is also the default for a user with no stored choice, so the order matters.
// FindLaunchRow hands out pointers into this table, which stay valid because it has static
// storage.
constexpr std::array<LaunchRow, 5> kLaunchTable{{
    {"Torvek", LaunchMethod::Torvek, "Torvekの起動に失敗しました"},
    {"ChartSetupCE", LaunchMethod::ChartSetupCE, "ChartSetupCEの起動に失敗しました"},
    {"NavPilot", LaunchMethod::NavPilot, "NavPilotの起動に失敗しました"},
    {"Docsmith", LaunchMethod::Docsmith, "Docsmithの起動に失敗しました"},
    {"TorvekWeb", LaunchMethod::TorvekWeb, "TorvekWebの起動に失敗しました"},
}};

// A method outside the switch gives E_INVALIDARG and leaves launched untouched; OpenLink treats
// that like any other failed call.
com::HRESULT callMethod(appservices::IQuickLaunch& launcher, LaunchMethod method, const MapPosition& at,
                        com::VARIANT_BOOL* launched) {
    switch (method) {
    case LaunchMethod::Torvek: return launcher.LaunchTorvek(at.longitude, at.latitude, at.realScale, launched);
    case LaunchMethod::ChartSetupCE:
        return launcher.LaunchChartSetupCE(at.longitude, at.latitude, at.realScale, launched);
    case LaunchMethod::NavPilot: return launcher.LaunchNavPilot(at.longitude, at.latitude, at.realScale, launched);
    case LaunchMethod::Docsmith: return launcher.LaunchDocsmith(at.longitude, at.latitude, at.realScale, launched);
    case LaunchMethod::TorvekWeb: return launcher.LaunchTorvekWeb(at.longitude, at.latitude, at.realScale, launched);
    }
    return com::E_INVALIDARG;
}

}  // namespace

// Each argument overwrites link, so the last one on the command line stays.
void CLinkOpenCommandLineInfo::ParseParam(std::string_view text, bool flag, bool /*last*/) {
    link = std::string(text);
    if (!flag)
        return;
    if (text::equalsIgnoreAsciiCase(text, "REGSERVER"))
        registerFlag = true;
    else if (text::equalsIgnoreAsciiCase(text, "UNREGSERVER"))
        unregisterFlag = true;
}

void CLinkOpenCommandLineInfo::ParseCommandLine(const std::vector<std::string>& arguments) {
    for (size_t i = 0; i < arguments.size(); ++i) {
        std::string_view text = arguments[i];
        const bool flag = !text.empty() && (text.front() == '-' || text.front() == '/');
        // Takes off one leading character only, so "/RegServer" is passed on as "RegServer" and
        // matches without regard to case.
        if (flag)
            text.remove_prefix(1);
        ParseParam(text, flag, i + 1 == arguments.size());
    }
}

// Gives a position only for a link of acceptable length that starts with "tk:" in any case and has
// no control characters. ReadMapPosition then has the last word.
std::optional<MapPosition> CheckMapLink(std::string_view link) {
    if (link.size() > kMaxLinkLength || link.size() < 3 || !text::equalsIgnoreAsciiCase(link.substr(0, 3), "tk:"))
        return std::nullopt;
    for (char c : link) {
        // Where char is signed, a UTF-8 byte such as 0xE6 would be negative and count as below
        // 0x20; the cast prevents that.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
            return std::nullopt;
    }
    return tklink::ReadMapPosition(std::string(link));
}

// The match is exact, including case. An empty text means the first row, and an unknown one gives
// null.
const LaunchRow* FindLaunchRow(std::string_view stored) {
    if (stored.empty())
        return &kLaunchTable[0];
    for (const LaunchRow& row : kLaunchTable)
        if (stored == row.value)
            return &row;
    return nullptr;
}

std::string ReadStoredChoice() {
    return appservices::ReadRegistryString(registry::HKEY_CURRENT_USER, torvek::BuildProductSubkeyPath(kCommonSection),
                                           kChoiceValueName);
}

bool WriteStoredChoice(std::string_view value, std::string* failure) {
    // Cleared first, so a caller who reuses the string does not see an old message after a
    // success.
    if (failure) failure->clear();
    registry::Key key;
    registry::Status status = registry::createKey(
        registry::HKEY_CURRENT_USER, torvek::BuildProductSubkeyPath(kCommonSection), registry::KEY_WRITE, key);
    // The value is written only if the key was opened, so status keeps the first error for the
    // message.
    if (status == registry::ERROR_SUCCESS) status = key.setString(kChoiceValueName, value);
    if (status == registry::ERROR_SUCCESS) return true;
    if (failure) *failure = torvek::StoreNotWrittenText(kChoiceNotStoredText, registry::HKEY_CURRENT_USER, status);
    return false;
}

LinkOutcome OpenLink(const std::string& link) {
    // The launcher comes before the link check, so without one the user gets that message even for
    // a bad link.
    const com::Ptr<appservices::IQuickLaunch> launcher =
        com::tryCreateInstance<appservices::IQuickLaunch>(kQuickLaunchProgId);
    if (!launcher) {
        ui::messageBox(kNoLauncherText);
        return LinkOutcome::NoLauncher;
    }
    // The launched program gets the link the launcher builds from these three values, never the
    // text this program was handed.
    const std::optional<MapPosition> at = CheckMapLink(link);
    if (!at) {
        ui::messageBox(kLinkRefusedText, ui::Buttons::Ok, ui::Icon::Warning);
        return LinkOutcome::LinkRefused;
    }
    const LaunchRow* row = FindLaunchRow(ReadStoredChoice());
    if (!row)
        return LinkOutcome::NoRow;
    com::VARIANT_BOOL launched = com::VARIANT_FALSE;
    bool failed = false;
    try {
        failed = com::FAILED(callMethod(*launcher, row->method, *at, &launched));
    } catch (...) {
        // A launcher that raises has not started the program; the user hears of it below.
        failed = true;
    }
    // A call can succeed and still answer false. Both cases show the row's text, but the outcome
    // keeps them apart.
    if (failed || !launched) {
        ui::messageBox(row->failureText);
        return failed ? LinkOutcome::LaunchFailed : LinkOutcome::LaunchAnsweredFalse;
    }
    return LinkOutcome::Launched;
}

}  // namespace linkopen
