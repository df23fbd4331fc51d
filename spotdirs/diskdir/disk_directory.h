#pragma once
// DiskDirectory, the file directory: the file system as a spot directory. The root is the user's
// desktop; folders are containers, and a folder's files that match the configured name patterns
// are spots. Opening a file gives a spot object filled from it (a map shortcut's position, a camera
// picture's GPS position and description, an internet shortcut's address). It has no search, and
// lists its node once per object. The navigation program opens it on fixed folders with
// "SpotDirectoryService.DiskDirectory.1\t1\t<path>".
#include "spotdirs/common/directory_classes.h"
#include "spotdirs/common/folder_browsing.h"
#include "spotdirs/common/object_path.h"
#include "spotdirs/common/spot_directory.h"

#include <set>
#include <string>

namespace diskdir {

inline constexpr std::string_view kDiskProgId = spotdirs::kDiskDirectory.progId;
inline constexpr const char* kRootName = "デスクトップ";
inline constexpr const char* kSettingsKey = "SOFTWARE\\Quarrow Corporation\\DirectoryServices\\DiskDirectory";

// The name patterns of the listing: "Extensions" values "Extension#0".. under kSettingsKey, read
// when the module starts.
std::set<std::string> listingPatterns();
void reloadPatternsForTesting();

class DiskDirectory
    : public com::Derive<DiskDirectory, spotdirs::SpotDirectory, spotdir::ISpotSearch> {
public:
    static constexpr com::ClassInfo classInfo = spotdirs::kDiskDirectory.classInfo();

    DiskDirectory();
    ~DiskDirectory() override;

    static com::HRESULT updateRegistry(bool registering, const std::string& modulePath) {
        return spotdirs::updateDirectoryRegistry(registering, spotdirs::kDiskDirectory, modulePath);
    }

    // ---- ISpotContainer ----
    com::HRESULT GetProperty(com::BSTR bstrName, com::VARIANT* pValue) override;
    com::HRESULT SetProperty(com::BSTR bstrName, com::VARIANT* pValue) override;
    com::HRESULT get_Count(int32_t* plCount) override;
    com::HRESULT EnumObjectPath(spotdir::OBJECTPATH*** pppObjectPath, int32_t* plCount) override;
    com::HRESULT GetObject(spotdir::OBJECTPATH* pObjectPath, com::IUnknown** ppObject) override;
    com::HRESULT Refresh() override;

    // ---- ISpotSearch: not offered ----
    com::HRESULT Search(spotdir::RESTRICTIONSET*, spotdir::ISpotSearchStatusCallback*, spotdir::ISpotContainer**) override;

private:
    com::HRESULT list();
    com::HRESULT spotObjectOf(const spotdir::OBJECTPATH& path, const std::string& file, com::IUnknown** out);

    spotdirs::ObjectPathMap entries_;
    spotdirs::FolderHandles handles_;
    bool listed_ = false;
};

}  // namespace diskdir
