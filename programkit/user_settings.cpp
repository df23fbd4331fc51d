#include "programkit/user_settings.h"

#include "platform/ipc/runtime_folder.h"
#include "platform/profile/app_profile.h"
#include "platform/registry/registry.h"
#include "platform/ui/message_box.h"
#include "programkit/program_home.h"

#include <cstdio>

namespace torvek {

bool UserSettingsReport::TellAtStart(std::string_view program) {
    started_ = true;
    failedWritesAtStart_ = profile::profileWriteFailures().count;
    const std::optional<std::string> unread = UnreadableUserSettingsText();
    unreadableAtStart_ = unread.has_value();
    if (!unread) return false;
    std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(program.size()), program.data(), unread->c_str());
    std::fflush(stderr);
    ui::messageBox(*unread, ui::Buttons::Ok, ui::Icon::Warning);
    return true;
}

void UserSettingsReport::CountWritesFromHere() {
    started_ = true;
    failedWritesAtStart_ = profile::profileWriteFailures().count;
}

std::optional<std::string> UserSettingsReport::NotSavedText() const {
    if (!started_) return std::nullopt;
    const profile::WriteFailures failures = profile::profileWriteFailures();
    if (failures.count == failedWritesAtStart_) return std::nullopt;
    const std::string store = registry::storePath(registry::HKEY_CURRENT_USER).string();
    // A file that cannot be read is never written over: the writes were refused for that, not for
    // want of room or rights, and a start that found it so has said it already.
    std::string detail;
    if (registry::verifyStore(registry::HKEY_CURRENT_USER, &detail) != registry::ERROR_SUCCESS) {
        if (unreadableAtStart_) return std::nullopt;
        if (const std::string named = store + ": "; detail.starts_with(named)) detail.erase(0, named.size());
        if (detail.ends_with("。")) detail.erase(detail.size() - std::string_view("。").size());
        return ipc::fileMessage(kSettingsNotSaved, store, detail);
    }
    if (failures.lastStatus == registry::ERROR_BADDB || failures.lastStatus == registry::ERROR_CANTREAD) {
        // Unreadable while the run wrote, mended since: the start's word covers a start that saw it.
        if (unreadableAtStart_) return std::nullopt;
        return ipc::fileMessage(kSettingsNotSaved, store, "ファイルを読めませんでした");
    }
    return StoreNotWrittenText(kSettingsNotSaved, registry::HKEY_CURRENT_USER, failures.lastStatus);
}

void UserSettingsReport::TellAtEnd(std::string_view program) const {
    const std::optional<std::string> text = NotSavedText();
    if (!text) return;
    std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(program.size()), program.data(), text->c_str());
    std::fflush(stderr);
    // Said where the session's end may close the box at once, and to a test that reads the report.
    const StartMessagesReported reported;
    ui::messageBox(*text, ui::Buttons::Ok, ui::Icon::Warning);
}

}  // namespace torvek
