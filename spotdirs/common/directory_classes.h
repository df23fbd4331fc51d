#pragma once
// The directory plug-ins by name: class ids, ProgIDs, the names hosts show, and the registration
// every plug-in writes (and removes) for itself.
//
// Registration under HKEY_CLASSES_ROOT, on top of the runtime's class entries:
//   Component Categories\{catid}  "409" = the category's description (never removed again)
//   <ProgID>                      = "qRC <coclass> Class"; CLSID; DisplayName; Description
//   <ProgID without ".1">         = the same; CLSID; CurVer = <ProgID>
//   CLSID\{clsid}                 = "qRC <coclass> Class"; ProgID; VersionIndependentProgID;
//                                   Programmable; InprocServer32 (ThreadingModel "Apartment");
//                                   Implemented Categories
#include "appservices/spot_directory.h"
#include "platform/com/class_info.h"
#include "platform/com/registration.h"
#include "spotdirs/spotdirs_ids.h"

#include <span>
#include <string>

namespace spotdirs {

// The Name of every search result's root.
inline constexpr const char* kSearchResultName = "検索結果";

inline constexpr com::CATID kBaseCategories[] = {spotdir::CATID_SpotDirectory};
inline constexpr com::CATID kSearchingCategories[] = {spotdir::CATID_SpotDirectory,
                                                      spotdir::CATID_SpotDirectorySearching};
inline constexpr com::CATID kAllCategories[] = {spotdir::CATID_SpotDirectory, spotdir::CATID_SpotDirectorySearching,
                                                spotdir::CATID_SpotDirectoryConnectInet};

// One plug-in class as it is registered.
struct DirectoryClass {
    const char* coclass;                   // "StreetDirectory"
    com::CLSID clsid;
    const char* progId;                    // "SpotDirectoryService.StreetDirectory.1"
    const char* versionIndependentProgId;  // "SpotDirectoryService.StreetDirectory"
    const char* classDescription;          // "qRC StreetDirectory Class"
    const char* displayName;
    const char* description;
    std::span<const com::CATID> categories;

    // The runtime's class entry (Apartment threading).
    constexpr com::ClassInfo classInfo() const {
        return com::ClassInfo{.clsid = clsid,
                              .name = coclass,
                              .progId = progId,
                              .versionIndependentProgId = versionIndependentProgId,
                              .description = classDescription,
                              .threadingModel = "Apartment",
                              .implementedCategories = categories};
    }
};

#define TORVEK_SPOT_DIRECTORY(coclass, clsidText, display, text, cats)                                  \
    DirectoryClass {                                                                                    \
        #coclass, com::guid(clsidText), k##coclass##ProgId,                                             \
            "SpotDirectoryService." #coclass, "qRC " #coclass " Class", display, text, cats             \
    }

inline constexpr DirectoryClass kTorvekWebDirectory = TORVEK_SPOT_DIRECTORY(
    TorvekWebDirectory, "{FD9ED291-6B06-11d2-8E27-00C0F6B04E80}", "Torvek Web", "Torvek Webを検索します。",
    kAllCategories);
inline constexpr DirectoryClass kTownPageDirectory = TORVEK_SPOT_DIRECTORY(
    TownPageDirectory, "{FD9ED296-6B06-11d2-8E27-00C0F6B04E80}", "タウンページ", "タウンページを検索します。",
    kAllCategories);
inline constexpr DirectoryClass kRecentDirectory = TORVEK_SPOT_DIRECTORY(
    RecentDirectory, "{1B83DC91-23F0-11d3-B6E2-00104B59EF72}", "履歴", "履歴を表示します。", kBaseCategories);
inline constexpr DirectoryClass kStreetDirectory = TORVEK_SPOT_DIRECTORY(
    StreetDirectory, "{FD9ED295-6B06-11d2-8E27-00C0F6B04E80}", "住所", "住所を検索します。", kSearchingCategories);
inline constexpr DirectoryClass kVenueDirectory = TORVEK_SPOT_DIRECTORY(
    VenueDirectory, "{FD9ED294-6B06-11d2-8E27-00C0F6B04E80}", "施設", "施設を検索します。", kSearchingCategories);
inline constexpr DirectoryClass kRecordDirectory = TORVEK_SPOT_DIRECTORY(
    RecordDirectory, "{FD9ED293-6B06-11d2-8E27-00C0F6B04E80}", "データベース", "データベースを検索します。",
    kSearchingCategories);
inline constexpr DirectoryClass kDiskDirectory = TORVEK_SPOT_DIRECTORY(
    DiskDirectory, "{FD9ED29B-6B06-11d2-8E27-00C0F6B04E80}", "ファイル", "ファイルを表示します。", kBaseCategories);
inline constexpr DirectoryClass kEmptyDirectory = TORVEK_SPOT_DIRECTORY(
    EmptyDirectory, "{82E8AC13-7468-11D2-B7DA-204C4F4F5020}", "NULL", "NULLを表示します。", kBaseCategories);
inline constexpr DirectoryClass kDeskDirectory = TORVEK_SPOT_DIRECTORY(
    DeskDirectory, "{FD9ED290-6B06-11d2-8E27-00C0F6B04E80}", "ローカル", "ローカルを表示します。", kBaseCategories);

#undef TORVEK_SPOT_DIRECTORY

inline constexpr const DirectoryClass* kDirectoryClasses[] = {
    &kTorvekWebDirectory, &kTownPageDirectory, &kRecentDirectory, &kStreetDirectory, &kVenueDirectory,
    &kRecordDirectory,    &kDiskDirectory,     &kEmptyDirectory,  &kDeskDirectory};

// Registering: the descriptions of the categories the class implements, the class entries (for the
// module at `modulePath`, with the type library's record when given), then DisplayName and
// Description on the ProgID. Unregistering removes the ProgIDs and the class key; the categories
// stay. A plug-in's updateRegistry hook is this one call. SELFREG_E_CLASS on failure.
com::HRESULT updateDirectoryRegistry(bool registering, const DirectoryClass& directory, const std::string& modulePath,
                                     const com::TypeLibInfo* typeLib = nullptr);

}  // namespace spotdirs
