/*
 * Moves the drives last chosen and the recent databases between the profile and the application
 * object, and picks the row a drive list starts on. InitProfile has to run before LoadSettings and
 * SaveSettings, because it names the profile that both of them work on.
 */
#include "devsync/app/devsync_settings.h"

#include "platform/paths/stored_path.h"

#include <algorithm>

namespace devsync {

void CDevSyncApp::InitProfile() {
    SetProfileLocation(torvek::kProfileMaker, kProgramName, torvek::kProfileProduct, torvek::kProfileVersion);
}

void CDevSyncApp::LoadSettings() {
    recent.Load(*this);
    // A card or camera folder in the home is kept relative to it: a copied home finds its own.
    cardDrive = paths::resolveStoredPath(GetProfileString(kGeneralSection, "CardDrive"));
    cameraDrive = paths::resolveStoredPath(GetProfileString(kGeneralSection, "CameraDrive"));
    cameraFolder = paths::resolveStoredPath(GetProfileString(kGeneralSection, "CameraFolder"));
}

void CDevSyncApp::SaveSettings() {
    recent.Save(*this);
    WriteProfileString(kGeneralSection, "CardDrive", paths::storablePath(cardDrive));
    WriteProfileString(kGeneralSection, "CameraDrive", paths::storablePath(cameraDrive));
    WriteProfileString(kGeneralSection, "CameraFolder", paths::storablePath(cameraFolder));
}

// With entries "/a/" and "/b/", a stored "/b" becomes "/b/" and gives 1, while "/c" is not found
// and gives 0.
int InitialDriveIndex(const std::vector<std::string>& entries, std::string_view stored) {
    if (entries.empty()) return -1;
    std::string wanted(stored);
    if (!wanted.empty() && !wanted.ends_with('/')) wanted += '/';
    const auto it = std::find(entries.begin(), entries.end(), wanted);
    return it == entries.end() ? 0 : static_cast<int>(it - entries.begin());
}

}  // namespace devsync
