#pragma once
// The recent-database list the File menu shows: up to four paths, newest first, kept in the profile.
#include "programkit/recent_file_list.h"

#include <string>
#include <vector>

namespace torvek {

inline constexpr const char* kRecentSection = "Recent DBmFile List";
inline constexpr const char* kRecentEntryPrefix = "DBmFile";
inline constexpr int kRecentCount = static_cast<int>(RecentFileList::kSize);

class CRecentDatabaseList : public RecentFileList {
public:
    CRecentDatabaseList() : RecentFileList(kRecentSection, kRecentEntryPrefix) {}
    const std::vector<std::string>& Paths() const { return entries(); }
};

}  // namespace torvek
