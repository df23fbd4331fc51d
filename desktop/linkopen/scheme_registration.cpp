#include "desktop/linkopen/scheme_registration.h"

#include "platform/framework/byte_stream.h"
#include "platform/framework/exceptions.h"
#include "platform/paths/system_folders.h"
#include "platform/registry/registry.h"
#include "programkit/desktop_entry.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <fstream>
#include <sstream>
#include <vector>

namespace linkopen {
namespace {

namespace fs = std::filesystem;

constexpr const char* kMimeAppsFile = "mimeapps.list";
constexpr const char* kDefaultsGroup = "[Default Applications]";

struct SchemeValue {
    std::string key;
    const char* name;
    std::string text;
};

std::vector<SchemeValue> schemeValues(const std::string& programPath) {
    const std::string root = kSchemeKey;
    return {
        {root, "", "URL Torvek Protocol"},
        {root, "URL Protocol", ""},
        {root + "\\DefaultIcon", "", programPath + ",2"},
        {root + "\\shell\\open\\command", "", programPath + " \"%1\""},
    };
}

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
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral("xdg-mime"), arguments);
    if (!process.waitForStarted() || !process.waitForFinished(30000))
        return false;
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// The mimeapps.list line's value without our entry ("" when nothing else is left); `found` tells
// whether it was there.
std::string withoutOurEntry(const std::string& value, bool& found) {
    std::string kept;
    found = false;
    size_t start = 0;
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

std::string ProgramPath() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string("LinkOpen") : self.string();
}

bool WriteSchemeKeys(const std::string& programPath, bool anew) {
    if (anew)
        registry::deleteTree(registry::HKEY_CLASSES_ROOT, kSchemeKey);
    bool ok = true;
    for (const SchemeValue& value : schemeValues(programPath)) {
        registry::Key key;
        std::string stored;
        if (!anew && registry::openKey(registry::HKEY_CLASSES_ROOT, value.key, registry::KEY_READ, key) ==
                         registry::ERROR_SUCCESS &&
            key.getString(value.name, stored) == registry::ERROR_SUCCESS && stored == value.text)
            continue;
        registry::Key writable;
        ok = registry::createKey(registry::HKEY_CLASSES_ROOT, value.key, registry::KEY_WRITE, writable) ==
                     registry::ERROR_SUCCESS &&
             writable.setString(value.name, value.text) == registry::ERROR_SUCCESS && ok;
    }
    return ok;
}

void RemoveSchemeKeys() { registry::deleteTree(registry::HKEY_CLASSES_ROOT, kSchemeKey); }

std::string DesktopEntryText(const std::string& programPath) {
    return "[Desktop Entry]\nType=Application\nName=LinkOpen\nComment=tk: links\nExec=" +
           torvek::DesktopExecQuoted(programPath) + " %u\nTerminal=false\nNoDisplay=true\nMimeType=" +
           kSchemeMimeType + ";\n";
}

fs::path DesktopEntryPath() { return paths::applicationsDir() / kDesktopEntryName; }

bool WriteSchemeHandler(const std::string& programPath) {
    if (!framework::replaceWithText(DesktopEntryPath(), DesktopEntryText(programPath)))
        return false;
    return runXdgMime({QStringLiteral("default"), QString::fromUtf8(kDesktopEntryName), QString::fromUtf8(kSchemeMimeType)});
}

void RemoveSchemeHandler() {
    std::error_code ec;
    fs::remove(DesktopEntryPath(), ec);
    // xdg-mime sets defaults but removes none: the line that names the entry is edited here.
    const fs::path list = paths::configHomeDir() / kMimeAppsFile;
    if (!fs::exists(list, ec))
        return;
    std::istringstream in(readFile(list));
    std::string out, line;
    bool inDefaults = false, changed = false;
    const std::string prefix = std::string(kSchemeMimeType) + "=";
    while (std::getline(in, line)) {
        if (!line.empty() && line.front() == '[')
            inDefaults = line == kDefaultsGroup;
        if (inDefaults && line.rfind(prefix, 0) == 0) {
            bool found = false;
            const std::string kept = withoutOurEntry(line.substr(prefix.size()), found);
            if (found) {
                changed = true;
                if (kept.empty())
                    continue;
                line = prefix + kept;
            }
        }
        out += line + "\n";
    }
    if (changed)
        framework::replaceWithText(list, out);
}

bool RegisterScheme(const std::string& programPath) {
    const bool keys = WriteSchemeKeys(programPath, true);
    const bool handler = WriteSchemeHandler(programPath);
    return keys && handler;
}

void UnregisterScheme() {
    RemoveSchemeKeys();
    RemoveSchemeHandler();
}

}  // namespace linkopen
