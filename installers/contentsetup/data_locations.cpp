/*
 * Reads and writes the machine-wide registry values that say where data lies, and holds the path,
 * message and application id helpers that go with them. Data paths pass through ReadDataPath and
 * WriteDataPath, a matched pair that converts between the stored form and a usable path, so a path
 * value read with ReadMachineString alone would stay unconverted. Failures are either told in a
 * box on the spot or handed back as a status or false. The boxes go through onGuiThread, so code
 * on a worker thread can tell and ask as well. No state is kept between calls.
 */
#include "installers/contentsetup/data_locations.h"

#include "appservices/appservices_interfaces.h"
#include "appservices/file_helpers.h"
#include "appservices/registry_values.h"
#include "devsync/files/file_helpers.h"
#include "installers/contentsetup/contentsetup_ids.h"
#include "platform/com/class_registry.h"
#include "platform/framework/byte_stream.h"
#include "platform/paths/stored_path.h"
#include "platform/registry/registry.h"
#include "platform/ui/message_box.h"
#include "programkit/directory_path.h"

#include <QCoreApplication>
#include <QThread>

#include <filesystem>

namespace contentsetup {

namespace fs = std::filesystem;

std::string ReadMachineString(std::string_view key, std::string_view name) {
    return appservices::ReadRegistryString(registry::HKEY_LOCAL_MACHINE, key, name);
}

std::string ReadMachineString(std::string_view key, std::string_view name, std::string_view fallback) {
    std::string s = ReadMachineString(key, name);
    return s.empty() ? std::string(fallback) : s;
}

int ReadSizeMb(std::string_view key, std::string_view name, int fallback) {
    // The DWORD is taken as signed: a stored 0xFFFFFFFF becomes -1 and, like a stored 0, falls
    // below 1 and gives the fallback.
    const auto v = static_cast<int32_t>(appservices::ReadRegistryDword(registry::HKEY_LOCAL_MACHINE, key, name));
    return v < 1 ? fallback : v;
}

registry::Status WriteMachineString(std::string_view key, std::string_view name, std::string_view text) {
    return appservices::WriteRegistryString(registry::HKEY_LOCAL_MACHINE, key, name, text);
}

std::string ReadDataPath(std::string_view key, std::string_view name) {
    return paths::resolveStoredPath(ReadMachineString(key, name));
}

registry::Status WriteDataPath(std::string_view key, std::string_view name, std::string_view path) {
    return WriteMachineString(key, name, paths::storablePath(path));
}

std::string GetInstalledDataPath(std::string_view key, std::string_view fileName) {
    std::string path = ReadDataPath(key, kDataPath1);
    if (!path.empty()) return path;
    com::Ptr<appservices::ITorvekFolder> folders;
    // A throw leaves `folders` null, so a failed creation ends in the same message and empty
    // answer as a folder object without a path.
    try {
        folders = com::createInstance<appservices::ITorvekFolder>(appservices::kTorvekFolderProgId);
    } catch (const std::exception&) {
    }
    com::Bstr local;
    // A folder object that cannot tell its local data folder is as good as none.
    if (!folders || com::FAILED(folders->get_LocalDataFolder(local.put())) || local.str().empty()) {
        ShowMessage("TorvekFolderObjectの作成に失敗した");
        return {};
    }
    return AddTrailingBackslash(local.str()) + std::string(fileName);
}

registry::Status SaveInstalledDataPath(std::string_view key, const std::string& path, const std::string& lastGood) {
    const std::string stored = ReadDataPath(key, kDataPath1);
    // The first candidate whose file exists decides the answer: if writing it fails, that status
    // is returned and the later candidates are not tried.
    for (const std::string& candidate : {path, lastGood, stored}) {
        if (FileExists(candidate)) return WriteDataPath(key, kDataPath1, candidate);
    }
    // Reached only when no candidate's file exists. The value is emptied so that it names no
    // missing file; when it was empty already, the store is not touched at all.
    if (!stored.empty()) return WriteMachineString(key, kDataPath1, "");
    return registry::ERROR_SUCCESS;
}

std::string AddTrailingBackslash(std::string_view path) {
    std::string s(path);
    // An empty path becomes "/", the root, so a caller that may hold an empty one has to check
    // before the call.
    if (s.empty() || s.back() != '/') s += '/';
    return s;
}

std::string FolderOfPath(std::string_view path) {
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    // "/a/b.dat" has its slash at 2 and its dot at 4 and gives "/a/". "/a.b/c" has its slash at 4
    // and its dot at 2, so the dot belongs to a folder and the path comes back whole.
    if (slash != std::string_view::npos && dot != std::string_view::npos && slash < dot)
        return std::string(path.substr(0, slash + 1));
    return std::string(path);
}

std::string StartFolderOf(std::string_view path, std::string_view fileName) {
    if (fileName.empty() || path.size() < fileName.size() || path.substr(path.size() - fileName.size()) != fileName)
        return std::string(path);
    std::string s(path.substr(0, path.size() - fileName.size()));
    if (!s.empty() && s.back() == '/') s.pop_back();
    // "/x.dat" with the file name "x.dat" is cut to "/", which the line above empties; the root is
    // put back here.
    if (s.empty()) s = "/";
    return s;
}

bool SamePlace(std::string_view a, std::string_view b) {
    if (a.empty() || b.empty()) return false;
    std::error_code ec1, ec2;
    const fs::path pa = fs::weakly_canonical(fs::path(a), ec1);
    const fs::path pb = fs::weakly_canonical(fs::path(b), ec2);
    // When either path cannot be resolved, only identical text counts as the same place.
    if (ec1 || ec2) return a == b;
    // A trailing "/" leaves an empty last part; compare the folders themselves.
    auto trimmed = [](fs::path p) {
        std::string s = p.string();
        while (s.size() > 1 && s.back() == '/') s.pop_back();
        return s;
    };
    return trimmed(pa) == trimmed(pb);
}

bool FileExists(std::string_view path) { return !path.empty() && appservices::FileExists(path); }

bool MakeDataFolder(std::string_view folder) {
    // A folder that exists already is accepted as it is, without setting its mode. An empty name
    // skips both attempts and goes straight to the message.
    if (!folder.empty() && (torvek::IsDirectory(std::string(folder)) ||
                            torvek::CreateDirectoryPath(std::string(folder), framework::kOwnerOnlyFolderMode)))
        return true;
    ShowMessage(FormatMessage(kFolderFailedMessage, folder));
    return false;
}

uint64_t GetFreeDiskSpace(std::string_view path) { return devsync::GetDiskFreeBytes(path); }

namespace {

int onGuiThread(const ui::MessageBoxRequest& request) {
    QCoreApplication* app = QCoreApplication::instance();
    // A blocking queued call to the thread that makes it would deadlock, so the GUI thread opens
    // the box directly, as does a program without an application object.
    if (!app || QThread::currentThread() == app->thread()) return ui::messageBox(request);
    int answer = ui::defaultAnswer(request.buttons);
    // Capturing by reference holds because the worker stands still until the box is closed. The
    // GUI thread must be processing events meanwhile; if it waited for this worker without doing
    // so, neither would go on.
    QMetaObject::invokeMethod(app, [&] { answer = ui::messageBox(request); }, Qt::BlockingQueuedConnection);
    return answer;
}

}  // namespace

void ShowMessage(const std::string& text) { onGuiThread({.text = text, .buttons = ui::Buttons::Ok}); }

bool AskYesNo(const std::string& text) {
    return onGuiThread({.text = text, .buttons = ui::Buttons::YesNo, .icon = ui::Icon::Question}) == ui::IDYES;
}

std::string FormatMessage(std::string_view format, std::string_view argument) {
    std::string out;
    for (size_t i = 0; i < format.size(); ++i) {
        // Each "%s" is filled with the same argument, and inserted text is not scanned again:
        // "a%sb" with "X" gives "aXb". A "%" before any other character, or at the end, is copied
        // as it stands.
        if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 's') {
            out += argument;
            ++i;
        } else {
            out += format[i];
        }
    }
    return out;
}

namespace {
constexpr const char* kAppIdKey = "AppID";

// Appended in place: GCC 12 warns of a bounds fault that is not there in the temporary string a
// chain of operator+ makes, wherever the unity batch inlines it.
std::string appIdKeyOf(const char* sub) {
    std::string key = kAppIdKey;
    key += '\\';
    key += sub;
    return key;
}
}  // namespace

bool RegisterAppId() {
    const registry::Status s = registry::transact(registry::HKEY_CLASSES_ROOT, [] {
        registry::Key id, exe;
        registry::Status r =
            registry::createKey(registry::HKEY_CLASSES_ROOT, appIdKeyOf(kAppId), registry::KEY_ALL_ACCESS, id);
        // Each step runs only while the ones before it succeeded, so `r` ends as the first failure
        // and becomes the callback's answer.
        if (r == registry::ERROR_SUCCESS) r = id.setString("", kProgramName);
        if (r == registry::ERROR_SUCCESS)
            r = registry::createKey(registry::HKEY_CLASSES_ROOT, appIdKeyOf(kAppIdExe), registry::KEY_ALL_ACCESS, exe);
        if (r == registry::ERROR_SUCCESS) r = exe.setString("AppID", kAppId);
        return r;
    });
    return s == registry::ERROR_SUCCESS;
}

bool UnregisterAppId() {
    const registry::Status s = registry::transact(registry::HKEY_CLASSES_ROOT, [] {
        registry::Key appIds;
        if (registry::openKey(registry::HKEY_CLASSES_ROOT, kAppIdKey, registry::KEY_ALL_ACCESS, appIds) !=
            registry::ERROR_SUCCESS)
            return registry::ERROR_SUCCESS;  // nothing registered
        for (const char* sub : {kAppId, kAppIdExe}) {
            const registry::Status r = registry::deleteTree(appIds, sub);
            // A subkey that is not there counts as removed, so a half-made registration or a
            // repeated removal still ends in success.
            if (r != registry::ERROR_SUCCESS && r != registry::ERROR_FILE_NOT_FOUND) return r;
        }
        return registry::ERROR_SUCCESS;
    });
    return s == registry::ERROR_SUCCESS;
}

bool MachineStoreWritable() {
    registry::Key key;
    // Only asks for full access and writes nothing, so the check leaves the store's values
    // unchanged.
    const registry::Status s = registry::openKey(registry::HKEY_LOCAL_MACHINE, "SOFTWARE", registry::KEY_ALL_ACCESS, key);
    // A store without the key yet (a fresh home) is writable all the same.
    return s == registry::ERROR_SUCCESS || s == registry::ERROR_FILE_NOT_FOUND;
}

}  // namespace contentsetup
