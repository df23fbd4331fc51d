#pragma once
// The directory plug-ins' ProgIDs. Hosts create a directory by these names without linking it;
// the plug-ins register themselves under the same names (spotdirs/common/directory_classes.h).
namespace spotdirs {

inline constexpr const char* kTorvekWebDirectoryProgId = "SpotDirectoryService.TorvekWebDirectory.1";
inline constexpr const char* kTownPageDirectoryProgId = "SpotDirectoryService.TownPageDirectory.1";
inline constexpr const char* kRecentDirectoryProgId = "SpotDirectoryService.RecentDirectory.1";
inline constexpr const char* kStreetDirectoryProgId = "SpotDirectoryService.StreetDirectory.1";
inline constexpr const char* kVenueDirectoryProgId = "SpotDirectoryService.VenueDirectory.1";
inline constexpr const char* kRecordDirectoryProgId = "SpotDirectoryService.RecordDirectory.1";
inline constexpr const char* kDiskDirectoryProgId = "SpotDirectoryService.DiskDirectory.1";
inline constexpr const char* kEmptyDirectoryProgId = "SpotDirectoryService.EmptyDirectory.1";
inline constexpr const char* kDeskDirectoryProgId = "SpotDirectoryService.DeskDirectory.1";

}  // namespace spotdirs
