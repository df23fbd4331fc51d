/*
 * Registers and removes LinkOpen as the tk scheme's program in two places: keys in the registry
 * store, and a desktop entry made the default through xdg-mime. RegisterScheme and
 * UnregisterScheme run both halves and report success only when both succeeded. The helpers pass
 * one `failure` string along, which keeps the first refusal, so later steps may fail without
 * hiding the earlier reason. Setting the default is left to xdg-mime, while removing it means
 * rewriting mimeapps.list here, line by line.
 */
#include "desktop/linkopen/scheme_registration.h"

#include "platform/framework/byte_stream.h"
#include "platform/framework/exceptions.h"
#include "platform/ipc/runtime_folder.h"
#include "platform/paths/system_folders.h"
#include "platform/registry/registry.h"
#include "programkit/desktop_entry.h"
#include "programkit/store_message.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <vector>

namespace linkopen {
namespace {

namespace fs = std::filesystem;

constexpr const char* kMimeAppsFile = "mimeapps.list";
constexpr const char* kDefaultsGroup = "[Default Applications]";
// Why the desktop's default was not set: its own tool answered a failure.
constexpr const char* kXdgMimeFailed = "xdg-mimeが失敗しました";

// Callers may pass null when they want no text. A text already there is never overwritten, so a
// caller that reuses a string must empty it before the next operation.
void keepFirst(std::string* failure, const std::string& text) {
    if (failure && failure->empty()) *failure = text;
}

// False, with the store and why kept, for a write or removal of the scheme's keys that failed.
bool storeTook(registry::Status status, const char* sentence, std::string* failure) {
    if (status == registry::ERROR_SUCCESS) return true;
    keepFirst(failure, torvek::StoreNotWrittenText(sentence, registry::HKEY_CLASSES_ROOT, status));
    return false;
}

// Turns the error number that replaceWithText leaves into the user's text, so callers need only
// pass on the bool.
bool replaced(const fs::path& file, const std::string& text, const char* sentence, std::string* failure) {
    int error = 0;
    if (framework::replaceWithText(file, text, &error)) return true;
    keepFirst(failure, ipc::fileErrorMessage(sentence, file.string(), error));
    return false;
}

// One value the scheme needs: `key` is the path below HKEY_CLASSES_ROOT, and an empty `name` means
// the key's default value.
struct SchemeValue {
    std::string key;
    const char* name;
    std::string text;
};

// The single list of what is written; WriteSchemeKeys both compares the store against it and
// writes from it, so a value added here is also restored on every start.
std::vector<SchemeValue> schemeValues(const std::string& programPath) {
    const std::string root = kSchemeKey;
    return {
        {root, "", "URL Torvek Protocol"},
        {root, "URL Protocol", ""},
        {root + "\\DefaultIcon", "", programPath + ",2"},
        {root + "\\shell\\open\\command", "", programPath + " \"%1\""},
    };
}

// Binary mode keeps the bytes as they are, so lines that are not edited go back unchanged.
std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// xdg-mime with the suite's idea of the user's folders; false when it could not run or failed.
bool runXdgMime(const QStringList& arguments) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), QString::fromStdString(paths::homeDir().string()));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), QString::fromStdString(paths::dataHomeDir().string()));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString(paths::configHomeDir().string()));
    process.setProcessEnvironment(environment);
    // The tool's error output goes to this program's own, so its reason is still seen although
    // only the exit status is used here.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // write-check program: xdg-mime writes mimeapps.list; its exit status is the answer, a failure told with the file
    process.start(QStringLiteral("xdg-mime"), arguments);
    // waitForStarted is false when the tool cannot be started, for instance because it is not
    // installed. The second wait is limited to 30 seconds so that a hanging tool cannot hold the
    // registration forever.
    if (!process.waitForStarted() || !process.waitForFinished(30000))
        return false;
    // The exit code means something only after a normal exit, so a crashed run has to be ruled out
    // first.
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// The mimeapps.list line's value without our entry ("" when nothing else is left); `found` tells
// whether it was there.
std::string withoutOurEntry(const std::string& value, bool& found) {
    // Rebuilds the list item by item, ending each kept one with ";". For
    // "other.desktop;torvek-linkopen.desktop" the first item is kept, the second sets `found`, and
    // the result is "other.desktop;". Empty items, such as the one after a closing ";", are
    // dropped.
    std::string kept;
    found = false;
    size_t start = 0;
    // With no further ";" `end` becomes the size and `start` the size plus one, which ends the
    // loop; `<=` also lets an empty value pass through once.
    while (start <= value.size()) {
        size_t end = value.find(';', start);
        if (end == std::string::npos)
            end = value.size();
        const std::string item = value.substr(start, end - start);
        if (item == kDesktopEntryName)
            found = true;
        else if (!item.empty())
            kept += item + ";";
        start = end + 1;
    }
    return kept;
}

}  // namespace

// Reads the link that Linux keeps to the running executable, so the path does not depend on how
// the program was called. When that fails the bare name is given.
std::string ProgramPath() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string("LinkOpen") : self.string();
}

bool WriteSchemeKeys(const std::string& programPath, bool anew, std::string* failure) {
    bool ok = true;
    if (anew) {
        // Removing the whole tree also drops values that are not in the list. A missing key is the
        // normal first registration, not a failure.
        const registry::Status removed = registry::deleteTree(registry::HKEY_CLASSES_ROOT, kSchemeKey);
        ok = removed == registry::ERROR_FILE_NOT_FOUND || storeTook(removed, kSchemeNotWrittenText, failure);
    }
    for (const SchemeValue& value : schemeValues(programPath)) {
        registry::Key key;
        std::string stored;
        // Compares through a read-only key first, so a start that finds everything in place opens
        // nothing for writing. A missing key, a missing value or another text falls through to the
        // write.
        if (!anew && registry::openKey(registry::HKEY_CLASSES_ROOT, value.key, registry::KEY_READ, key) ==
                         registry::ERROR_SUCCESS &&
            key.getString(value.name, stored) == registry::ERROR_SUCCESS && stored == value.text)
            continue;
        registry::Key writable;
        registry::Status status =
            registry::createKey(registry::HKEY_CLASSES_ROOT, value.key, registry::KEY_WRITE, writable);
        if (status == registry::ERROR_SUCCESS) status = writable.setString(value.name, value.text);
        // storeTook stands left of `&&` so that it runs after an earlier failure too; the loop
        // goes on and writes the values it still can.
        ok = storeTook(status, kSchemeNotWrittenText, failure) && ok;
    }
    return ok;
}

// A key that is already gone counts as removed, so removing twice succeeds.
bool RemoveSchemeKeys(std::string* failure) {
    const registry::Status status = registry::deleteTree(registry::HKEY_CLASSES_ROOT, kSchemeKey);
    return status == registry::ERROR_FILE_NOT_FOUND || storeTook(status, kSchemeNotRemovedText, failure);
}

std::string DesktopEntryText(const std::string& programPath) {
    return "[Desktop Entry]\nType=Application\nName=LinkOpen\nComment=tk: links\nExec=" +
           torvek::DesktopExecQuoted(programPath) + " %u\nTerminal=false\nNoDisplay=true\nMimeType=" +
           kSchemeMimeType + ";\n";
}

fs::path DesktopEntryPath() { return paths::applicationsDir() / kDesktopEntryName; }

// The entry is written before xdg-mime runs because the default refers to it by file name; if the
// entry cannot be written, the default is left alone.
bool WriteSchemeHandler(const std::string& programPath, std::string* failure) {
    if (!replaced(DesktopEntryPath(), DesktopEntryText(programPath), kSchemeNotWrittenText, failure)) return false;
    if (runXdgMime(
            {QStringLiteral("default"), QString::fromUtf8(kDesktopEntryName), QString::fromUtf8(kSchemeMimeType)}))
        return true;
    keepFirst(failure, ipc::fileMessage(kSchemeNotWrittenText, (paths::configHomeDir() / kMimeAppsFile).string(),
                                        kXdgMimeFailed));
    return false;
}

// A failure to delete the entry does not stop the edit of mimeapps.list; `ok` carries it to the
// end.
bool RemoveSchemeHandler(std::string* failure) {
    std::error_code ec;
    bool ok = true;
    // write-check remove: the tk scheme's desktop entry; one that stays is told with the file and why
    if (!fs::remove(DesktopEntryPath(), ec) && ec && ec.value() != ENOENT) {
        keepFirst(failure, ipc::fileErrorMessage(kSchemeNotRemovedText, DesktopEntryPath().string(), ec.value()));
        ok = false;
    }
    // xdg-mime sets defaults but removes none: the line that names the entry is edited here.
    const fs::path list = paths::configHomeDir() / kMimeAppsFile;
    // Without a list there is no default to take back, so only the entry's removal decides the
    // answer.
    if (!fs::exists(list, ec)) return ok;
    std::istringstream in(readFile(list));
    std::string out, line;
    bool inDefaults = false, changed = false;
    const std::string prefix = std::string(kSchemeMimeType) + "=";
    while (std::getline(in, line)) {
        // Each group header switches the flag, so a tk line in another group, such as [Added
        // Associations], is copied untouched.
        if (!line.empty() && line.front() == '[')
            inDefaults = line == kDefaultsGroup;
        if (inDefaults && line.rfind(prefix, 0) == 0) {
            bool found = false;
            const std::string kept = withoutOurEntry(line.substr(prefix.size()), found);
            if (found) {
                changed = true;
                // With no program left the whole line goes, rather than leaving a key with an
                // empty value.
                if (kept.empty())
                    continue;
                line = prefix + kept;
            }
        }
        out += line + "\n";
    }
    // The file is rewritten only when our entry was found. The rewrite stands before `ok`, so it
    // is tried even if deleting the desktop entry failed.
    return (!changed || replaced(list, out, kSchemeNotRemovedText, failure)) && ok;
}

// Both halves run before the results are joined; writing the calls directly into the `&&` would
// skip the handler after a key failure.
bool RegisterScheme(const std::string& programPath, std::string* failure) {
    const bool keys = WriteSchemeKeys(programPath, true, failure);
    const bool handler = WriteSchemeHandler(programPath, failure);
    return keys && handler;
}

bool UnregisterScheme(std::string* failure) {
    const bool keys = RemoveSchemeKeys(failure);
    const bool handler = RemoveSchemeHandler(failure);
    return keys && handler;
}

}  // namespace linkopen
