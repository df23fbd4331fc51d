#include "installers/chartsetupce/mounted_folder_device.h"

#include "platform/profile/ini_file.h"

#include <algorithm>
#include <cstdio>
#include <system_error>
#include <unistd.h>

namespace chartsetupce {

namespace fs = std::filesystem;

namespace {

bool sameTextIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

class LocalFile : public RemoteFile {
public:
    explicit LocalFile(std::FILE* file) : file_(file) {}
    ~LocalFile() override { Close(); }
    bool Write(const void* data, std::size_t n) override { return file_ && std::fwrite(data, 1, n, file_) == n; }
    bool Close() override {
        if (!file_) return true;
        const bool ok = std::fflush(file_) == 0 && ::fsync(fileno(file_)) == 0;
        const bool closed = std::fclose(file_) == 0;
        file_ = nullptr;
        return ok && closed;
    }

private:
    std::FILE* file_;
};

}  // namespace

MountedFolderDevice::MountedFolderDevice(fs::path root) : root_(std::move(root)) {}

bool MountedFolderDevice::BeginConnect() { return true; }

RemoteDevice::Connect MountedFolderDevice::WaitConnect(int) {
    std::error_code ec;
    return fs::is_directory(root_, ec) && ::access(root_.c_str(), W_OK) == 0 ? Connect::Connected : Connect::Failed;
}

bool MountedFolderDevice::OpenKey(const std::string& key) {
    for (const std::string& section : profile::iniSectionNames(root_ / kDeviceRegistryFile))
        if (sameTextIgnoringCase(section, key)) {
            key_ = section;
            return true;
        }
    return false;
}

std::optional<std::string> MountedFolderDevice::QueryValue(const std::string& name) {
    if (key_.empty()) return std::nullopt;
    const fs::path ini = root_ / kDeviceRegistryFile;
    const auto keys = profile::iniKeyNames(ini, key_);
    if (std::none_of(keys.begin(), keys.end(), [&](const std::string& k) { return sameTextIgnoringCase(k, name); }))
        return std::nullopt;
    std::string value = profile::readIniString(ini, key_, name);
    std::replace(value.begin(), value.end(), '\\', '/');
    if (sameTextIgnoringCase(name, "MapDir") && LocalPath(value).empty()) return std::nullopt;
    return value;
}

fs::path MountedFolderDevice::LocalPath(const std::string& devicePath) const {
    std::string relative = devicePath;
    std::replace(relative.begin(), relative.end(), '\\', '/');
    while (!relative.empty() && relative.front() == '/') relative.erase(0, 1);
    const fs::path local = (root_ / relative).lexically_normal();
    std::error_code ec;
    const fs::path root = fs::weakly_canonical(root_, ec);
    if (ec) return {};
    const fs::path resolved = fs::weakly_canonical(local, ec);
    if (ec) return {};
    const auto [rootEnd, unused] = std::mismatch(root.begin(), root.end(), resolved.begin(), resolved.end());
    if (rootEnd != root.end()) return {};
    return local;
}

RemoteDevice::Entry MountedFolderDevice::Attributes(const std::string& path) {
    const fs::path local = LocalPath(path);
    std::error_code ec;
    if (local.empty() || !fs::exists(local, ec)) return Entry::Missing;
    return fs::is_directory(local, ec) ? Entry::Folder : Entry::File;
}

std::unique_ptr<RemoteFile> MountedFolderDevice::Create(const std::string& path) {
    const fs::path local = LocalPath(path);
    if (local.empty()) return nullptr;
    std::FILE* file = std::fopen(local.c_str(), "wb");
    if (!file) return nullptr;
    return std::make_unique<LocalFile>(file);
}

bool MountedFolderDevice::Rename(const std::string& from, const std::string& to) {
    const fs::path a = LocalPath(from), b = LocalPath(to);
    std::error_code ec;
    if (a.empty() || b.empty()) return false;
    fs::rename(a, b, ec);
    return !ec;
}

void MountedFolderDevice::Remove(const std::string& path) {
    const fs::path local = LocalPath(path);
    std::error_code ec;
    if (!local.empty()) fs::remove(local, ec);
}

}  // namespace chartsetupce
