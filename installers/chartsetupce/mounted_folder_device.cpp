#include "installers/chartsetupce/mounted_folder_device.h"

#include "platform/framework/byte_stream.h"
#include "platform/framework/exceptions.h"
#include "platform/profile/ini_file.h"

#include <unistd.h>
#include <algorithm>
#include <memory>
#include <system_error>

namespace chartsetupce {

namespace fs = std::filesystem;

namespace {

bool sameTextIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

// The transfer answers by results: a file error is a false, and the stream let go uncommitted
// leaves the old file.
class LocalFile : public RemoteFile {
public:
    explicit LocalFile(std::unique_ptr<framework::FileStream> stream) : stream_(std::move(stream)) {}
    bool Write(const void* data, std::size_t n) override {
        if (!stream_) return false;
        try {
            stream_->write(data, n);
            return true;
        } catch (const framework::FileException&) {
            stream_.reset();
            return false;
        }
    }
    bool Close() override {
        if (!stream_) return false;
        try {
            stream_->commit();
            stream_.reset();
            return true;
        } catch (const framework::FileException&) {
            stream_.reset();
            return false;
        }
    }

private:
    std::unique_ptr<framework::FileStream> stream_;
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

std::unique_ptr<RemoteFile> MountedFolderDevice::Replace(const std::string& path) {
    const fs::path local = LocalPath(path);
    if (local.empty()) return nullptr;
    try {
        return std::make_unique<LocalFile>(
            std::make_unique<framework::FileStream>(local, framework::FileStream::Mode::Replace));
    } catch (const framework::FileException&) {
        return nullptr;
    }
}

}  // namespace chartsetupce
