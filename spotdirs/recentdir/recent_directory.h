#pragma once
// RecentDirectory, the search history directory: the spot-list files (.spx) the search history
// writes, browsed as a spot directory. The root is the user's desktop; folders are containers, a
// folder's .spx files are containers too, and the spots of a file are its entries. A spot's ID
// carries the spot's whole XML text, so any RecentDirectory object opens what another one listed,
// without the file. It has no search.
//
// IDs beyond the folder kinds of folder_browsing.h:
//   kind 3  "<ProgID>\t3\t<the spot element as XML text>"
#include "spotdirs/common/directory_classes.h"
#include "spotdirs/common/folder_browsing.h"
#include "spotdirs/common/object_path.h"
#include "spotdirs/common/spot_directory.h"

#include <string>

namespace recentdir {

inline constexpr std::string_view kRecentProgId = spotdirs::kRecentDirectory.progId;
inline constexpr const char* kRootName = "履歴";
inline constexpr int kSpotIdKind = 3;
inline constexpr const char* kSpotPattern = "*.spx";

// The kind-3 ID of a spot written as XML text.
std::string spotId(std::string_view spotXml);

class RecentDirectory : public com::Derive<RecentDirectory, spotdirs::SpotDirectory> {
public:
    static constexpr com::ClassInfo classInfo = spotdirs::kRecentDirectory.classInfo();

    RecentDirectory();
    ~RecentDirectory() override;

    static com::HRESULT updateRegistry(bool registering, const std::string& modulePath) {
        return spotdirs::updateDirectoryRegistry(registering, spotdirs::kRecentDirectory, modulePath);
    }

    // ---- ISpotContainer ----
    com::HRESULT GetProperty(com::BSTR bstrName, com::VARIANT* pValue) override;
    com::HRESULT get_Count(int32_t* plCount) override;
    com::HRESULT EnumObjectPath(spotdir::OBJECTPATH*** pppObjectPath, int32_t* plCount) override;
    com::HRESULT GetObject(spotdir::OBJECTPATH* pObjectPath, com::IUnknown** ppObject) override;
    com::HRESULT Refresh() override;

private:
    void list();
    void listSpots(const std::string& file);

    spotdirs::ObjectPathMap entries_;
    spotdirs::FolderHandles handles_;
    com::Ptr<com::IPictureDisp> picture_;
    bool listed_ = false;
};

}  // namespace recentdir
