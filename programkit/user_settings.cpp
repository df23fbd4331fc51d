#include "programkit/user_settings.h"

#include "platform/docview/document.h"
#include "platform/framework/byte_stream.h"
#include "platform/framework/exceptions.h"
#include "platform/ipc/runtime_folder.h"
#include "platform/paths/data_root.h"
#include "platform/profile/app_profile.h"
#include "platform/registry/registry.h"
#include "platform/ui/message_box.h"
#include "programkit/program_home.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace torvek {
namespace {

namespace fs = std::filesystem;

// What the end of a run started for a script could not say to anyone, for the next start.
fs::path notToldFile(std::string_view program) { return paths::configDir() / (std::string(program) + "-not-told.txt"); }

void say(std::string_view program, const std::string& text) {
    std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(program.size()), program.data(), text.c_str());
    std::fflush(stderr);
}

// Kept only in a home that is still there: a home its maker removed is not made again for a note.
// A disk with no room left for the note still takes a name: the settings file's reason is noted
// beside it when that was the want of room.
void noteForTheNextStart(std::string_view program, const std::string& text, registry::Status status) {
    const fs::path file = notToldFile(program);
    std::error_code ec;
    if (!fs::is_directory(file.parent_path(), ec)) return;
    try {
        framework::FileStream out(file, framework::FileStream::Mode::Replace, framework::kOwnerOnlyFileMode);
        out.write(text.data(), text.size());
        out.commit();
    } catch (const framework::FileException& e) {
        if (status == registry::ERROR_DISK_FULL &&
            docview::noteNotKept(registry::storePath(registry::HKEY_CURRENT_USER).string(), ENOSPC))
            return;
        // The standard error stream has the words already; the note is what could not be kept.
        say(program,
            ipc::fileErrorMessage("前回の終了時のメッセージを保存できませんでした。", file.string(), e.osError()));
    }
}

// The note of the last end, taken out of the home: it is said once.
std::optional<std::string> takeNote(std::string_view program) {
    const fs::path file = notToldFile(program);
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text(std::istreambuf_iterator<char>(in), {});
    in.close();
    std::error_code ec;
    // write-check remove: the program's own note of its last end, once read; one left is said again
    fs::remove(file, ec);
    if (text.empty()) return std::nullopt;
    return text;
}

}  // namespace

void NoteNotWrittenWhenTheSessionEnds(const fs::path& file, int error) {
    if (docview::sessionEnding() && error != 0) docview::noteNotKept(file.string(), error);
}

std::optional<std::string> NotWrittenAtTheLastEnd(std::string_view sentence, const fs::path& file) {
    std::optional<std::string> text;
    for (const docview::NotKept& note : docview::takeNotKept(file.parent_path().string()))
        if (note.path == file.string())
            text = ipc::fileErrorMessage(sentence, note.path, note.error) + "\n" + kSaidAtTheLastEnd;
    return text;
}

bool UserSettingsReport::TellAtStart(std::string_view program) {
    started_ = true;
    failedWritesAtStart_ = profile::profileWriteFailures().count;
    const std::optional<std::string> unread = UnreadableUserSettingsText();
    unreadableAtStart_ = unread.has_value();
    if (forScripts_) {
        // The note of an earlier end waits for a start that has someone to read it.
        if (unread) say(program, *unread);
        return unread.has_value();
    }
    if (unread) {
        say(program, *unread);
        ui::messageBox(*unread, ui::Buttons::Ok, ui::Icon::Warning);
    }
    if (const std::optional<std::string> note = takeNote(program))
        ui::messageBox(*note + "\n" + kSaidAtTheLastEnd, ui::Buttons::Ok, ui::Icon::Warning);
    const fs::path store = registry::storePath(registry::HKEY_CURRENT_USER);
    if (const std::optional<std::string> note = NotWrittenAtTheLastEnd(kSettingsNotSaved, store))
        ui::messageBox(*note, ui::Buttons::Ok, ui::Icon::Warning);
    return unread.has_value();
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
    say(program, *text);
    const registry::Status status = profile::profileWriteFailures().lastStatus;
    if (forScripts_) {
        noteForTheNextStart(program, *text, status);
        return;
    }
    // The session's end closes the box at once, unread: the next start says it. The box is still
    // shown, to a test that reads the report.
    if (docview::sessionEnding()) noteForTheNextStart(program, *text, status);
    const StartMessagesReported reported;
    ui::messageBox(*text, ui::Buttons::Ok, ui::Icon::Warning);
}

}  // namespace torvek
