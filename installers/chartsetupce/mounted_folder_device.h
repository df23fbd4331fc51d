#pragma once
// A handheld device whose storage the desktop has mounted as a folder. It is "connected" while the
// folder exists and can be written; its registry is the file "torvekce.ini" at the folder's root,
// one section per key ("[Software\QRC\TorvekCE]") with values such as "MapDir=\Storage\Maps" (a
// device path: "\" become "/", taken below the folder). A map folder that leads outside the device
// folder, through ".." or a link, reads as absent.
#include "installers/chartsetupce/remote_device.h"

#include <filesystem>

namespace chartsetupce {

inline constexpr const char* kDeviceRegistryFile = "torvekce.ini";

class MountedFolderDevice : public RemoteDevice {
public:
    explicit MountedFolderDevice(std::filesystem::path root);
    bool BeginConnect() override;
    Connect WaitConnect(int milliseconds) override;
    void Disconnect() override {}
    bool OpenKey(const std::string& key) override;
    std::optional<std::string> QueryValue(const std::string& name) override;
    void CloseKey() override { key_.clear(); }
    Entry Attributes(const std::string& path) override;
    // Through framework::FileStream's Replace: a temporary file beside it, synced and renamed over.
    std::unique_ptr<RemoteFile> Replace(const std::string& path) override;

    // The local path of a device path, or empty when it would lead outside the device folder.
    std::filesystem::path LocalPath(const std::string& devicePath) const;

private:
    std::filesystem::path root_;
    std::string key_;
};

}  // namespace chartsetupce
