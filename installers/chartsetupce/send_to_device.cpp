// The transfer keeps the order of its steps and checks; what differs from a copy straight onto the
// name is that the file is written under a temporary name and renamed when complete, that a local
// package which cannot be opened is reported (864) rather than ending in silence, and that a map
// folder naming ".." is refused as "not installed" (a device's own values never lead the copy
// outside its folders; the mounted-folder device also refuses links that lead out).
#include "installers/chartsetupce/send_to_device.h"

#include "platform/framework/clock.h"

#include <cstdio>
#include <fstream>
#include <string_view>

namespace chartsetupce {

namespace {

bool holdsParentStep(const std::string& path) {
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = path.find('/', start);
        if (path.compare(start, end == std::string::npos ? std::string::npos : end - start, "..") == 0) return true;
        if (end == std::string::npos) return false;
        start = end + 1;
    }
}

std::string withName(std::string_view format, const std::string& name) {
    const std::size_t at = format.find("%1");
    if (at == std::string_view::npos) return std::string(format);
    std::string text(format.substr(0, at));
    text += name;
    text += format.substr(at + 2);
    return text;
}

// Cuts at the first `.mmp`, else the first `.MMP`.
std::size_t packageSuffix(const std::string& name) {
    std::size_t at = name.find(".mmp");
    if (at == std::string::npos) at = name.find(".MMP");
    return at;
}

}  // namespace

const char* SendResultMessage(int result) {
    switch (result) {
    case kSendCannotConnect:
        return "Windows CE デバイスに接続できません。";
    case kSendNotInstalled:
        return "Windows CE デバイスにプログラムがインストールされていません。";
    case kSendCannotCopy:
        return "ファイルをコピーできません。";
    default:
        return "";
    }
}

int SendBlockCount(uint64_t size) {
    return size == 0 ? 1 : static_cast<int>((size + kCopyBlock - 1) / kCopyBlock);
}

std::string SameNameShownName(const std::string& name) {
    const std::size_t at = packageSuffix(name);
    return at == std::string::npos ? name : name.substr(0, at);
}

std::string SameNameNewName(const std::string& typed) { return SameNameShownName(typed) + ".mmp"; }

bool IsPlainFileName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos;
}

int SendToDevice(RemoteDevice& device, SendUi& ui, const std::string& destinationName,
                 const std::filesystem::path& localPath, uint64_t fileSize) {
    ui.SetRange(0, SendBlockCount(fileSize));
    ui.SetStep(1);
    ui.SetText(kTextConnecting);

    // The connection: Cancel ends the attempt without a message, anything else is 862.
    if (!device.BeginConnect()) return kSendCannotConnect;
    const uint32_t start = framework::tickCount();
    for (;;) {
        if (ui.CancelRequested()) {
            device.Disconnect();
            return 0;
        }
        const RemoteDevice::Connect state = device.WaitConnect(kConnectSliceMs);
        if (state == RemoteDevice::Connect::Connected) break;
        if (state == RemoteDevice::Connect::Failed || framework::tickCount() - start >= kConnectTimeoutMs) {
            device.Disconnect();
            return kSendCannotConnect;
        }
    }
    struct Connection {
        RemoteDevice& device;
        ~Connection() { device.Disconnect(); }
    } connection{device};
    auto cancelled = [&] { return ui.CancelRequested() && ui.ConfirmCancel(); };

    if (cancelled()) return 0;
    ui.SetText(kTextCheckingDestination);
    bool opened = false;
    for (const char* key : kDeviceKeys)
        if ((opened = device.OpenKey(key))) break;
    if (!opened) return kSendNotInstalled;
    if (cancelled()) {
        device.CloseKey();
        return 0;
    }
    std::optional<std::string> mapDir = device.QueryValue(kMapDirValue);
    device.CloseKey();
    if (!mapDir || mapDir->empty()) return kSendNotInstalled;
    std::string folder = *mapDir;
    for (char& c : folder)
        if (c == '\\') c = '/';
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    if (holdsParentStep(folder)) return kSendNotInstalled;

    std::string name = destinationName;
    if (!IsPlainFileName(name)) return kSendCannotCopy;
    std::string destination = folder + "/" + name;
    while (device.Attributes(destination) == RemoteDevice::Entry::File) {
        const SendUi::SameName answer = ui.AskSameName(name);
        if (answer == SendUi::SameName::Cancel) return 0;
        if (answer == SendUi::SameName::Overwrite) break;
        if (!IsPlainFileName(name)) return kSendCannotCopy;
        destination = folder + "/" + name;
    }

    if (cancelled()) return 0;
    ui.SetText(withName(kTextCopyingFormat, name));
    std::ifstream local(localPath, std::ios::binary);
    if (!local) return kSendCannotCopy;
    if (device.Attributes(destination) == RemoteDevice::Entry::Folder) return kSendCannotCopy;
    // A return before its Close lets the file go: the device keeps what it had.
    std::unique_ptr<RemoteFile> file = device.Replace(destination);
    if (!file) return kSendCannotCopy;
    char buffer[kCopyBlock];
    for (;;) {
        local.read(buffer, sizeof buffer);
        const std::streamsize got = local.gcount();
        if (local.bad()) return kSendCannotCopy;
        if (got <= 0) break;
        ui.Step();
        if (!file->Write(buffer, static_cast<std::size_t>(got))) return kSendCannotCopy;
        if (cancelled()) return 0;
        if (local.eof()) break;
    }
    if (!file->Close()) return kSendCannotCopy;
    return 0;
}

}  // namespace chartsetupce
