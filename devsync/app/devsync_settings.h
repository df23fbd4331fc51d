#pragma once
// The program's state that every wizard shares: the recent databases and the drives last chosen,
// kept in the per-user profile of the program. No widgets: the dialogs only show it.
#include "programkit/profile_app.h"
#include "programkit/recent_file_list.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace devsync {

// The section names and entries of the profile.
inline constexpr const char* kGeneralSection = "General";
inline constexpr const char* kRecentSection = "Recent DBMFile List";
inline constexpr const char* kRecentEntryPrefix = "DBMFile";

// The most recently opened user databases, newest first.
class RecentDatabaseList : public torvek::RecentFileList {
public:
    RecentDatabaseList() : RecentFileList(kRecentSection, kRecentEntryPrefix) {}

    // "DBMFile1" to "DBMFile4" of the profile the application points at.
    void Load(const torvek::CProfileApp&) { Read(); }
    void Save(torvek::CProfileApp&) const { Write(); }
};

// The application object's data: the profile location, the drives and the recent list.
class CDevSyncApp : public torvek::CProfileApp {
public:
    // Points the profile at ...\Torvek\5.0\DevSync.
    void InitProfile();
    // Reads the recent list and the three "General" values (empty when missing).
    void LoadSettings();
    // Writes them back; the caller does it only when it owns the single-instance lock.
    void SaveSettings();

    std::string cardDrive;
    std::string cameraDrive;
    std::string cameraFolder;
    RecentDatabaseList recent;
};

// The single-instance identity and the window class of the running instance's endpoint.
inline constexpr const char* kProgramName = "DevSync";

// The entry of `entries` the drive dialog starts on: the stored drive with one trailing "/"
// added when missing, compared exactly; else the first entry. -1 for an empty list.
int InitialDriveIndex(const std::vector<std::string>& entries, std::string_view stored);

}  // namespace devsync
