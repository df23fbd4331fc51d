#include "devsync/app/devsync_settings.h"

#include <algorithm>

namespace devsync {

void CDevSyncApp::InitProfile() {
    SetProfileLocation(torvek::kProfileMaker, kProgramName, torvek::kProfileProduct, torvek::kProfileVersion);
}

void CDevSyncApp::LoadSettings() {
    recent.Load(*this);
    cardDrive = GetProfileString(kGeneralSection, "CardDrive");
    cameraDrive = GetProfileString(kGeneralSection, "CameraDrive");
    cameraFolder = GetProfileString(kGeneralSection, "CameraFolder");
}

void CDevSyncApp::SaveSettings() {
    recent.Save(*this);
    WriteProfileString(kGeneralSection, "CardDrive", cardDrive);
    WriteProfileString(kGeneralSection, "CameraDrive", cameraDrive);
    WriteProfileString(kGeneralSection, "CameraFolder", cameraFolder);
}

int InitialDriveIndex(const std::vector<std::string>& entries, std::string_view stored) {
    if (entries.empty()) return -1;
    std::string wanted(stored);
    if (!wanted.empty() && !wanted.ends_with('/')) wanted += '/';
    const auto it = std::find(entries.begin(), entries.end(), wanted);
    return it == entries.end() ? 0 : static_cast<int>(it - entries.begin());
}

}  // namespace devsync
