#include "programkit/user_settings.h"

#include "platform/ipc/runtime_folder.h"
#include "platform/profile/app_profile.h"
#include "platform/registry/registry.h"
#include "platform/ui/message_box.h"
#include "programkit/program_home.h"

#include <sys/statvfs.h>

#include <cerrno>
#include <cstdio>

namespace torvek {

std::string StoreNotWrittenText(std::string_view sentence, registry::Root root, registry::Status status) {
    const std::filesystem::path store = registry::storePath(root);
    const auto reason = [&]() -> std::string {
        switch (status) {
        case registry::ERROR_DISK_FULL: return ipc::systemErrorText(ENOSPC);
        case registry::ERROR_ACCESS_DENIED: {
            // The store says the same for a file this user may not write and for a read-only home.
            struct statvfs volume {};
            const bool readOnly = ::statvfs(store.parent_path().c_str(), &volume) == 0 && (volume.f_flag & ST_RDONLY);
            return ipc::systemErrorText(readOnly ? EROFS : EACCES);
        }
        case registry::ERROR_BADDB: return "ファイルが壊れています";
        case registry::ERROR_CANTREAD: return "ファイルを読めません";
        default: return "ファイルに書き込めません";
        }
    };
    return ipc::fileMessage(sentence, store.string(), reason());
}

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
    const int error = failures.lastStatus == registry::ERROR_DISK_FULL       ? ENOSPC
                      : failures.lastStatus == registry::ERROR_ACCESS_DENIED ? EACCES
                                                                             : 0;
    return ipc::fileErrorMessage(kSettingsNotSaved, store, error);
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
