#pragma once
// StreetDirectory, the address directory: the nation's addresses as a tree of containers
// (groups, prefectures, cities, town areas, blocks) whose leaves are address points handed out
// as spot objects. Read from the address database the installer lays down.
#include "spotdirs/common/directory_classes.h"
#include "spotdirs/common/level_tree_listing.h"
#include "spotdirs/common/spot_directory.h"

#include <string>

namespace streetdir {

inline constexpr std::string_view kContainerProgId = spotdirs::kStreetDirectory.progId;

class StreetDirectory
    : public com::Derive<StreetDirectory, spotdirs::SpotDirectory, spotdir::ISpotSearch,
                         spotdirs::SearchingSupport<StreetDirectory>, spotdir::IDirectoryServiceInfo> {
public:
    static constexpr com::ClassInfo classInfo = spotdirs::kStreetDirectory.classInfo();

    StreetDirectory();
    ~StreetDirectory() override;

    static com::HRESULT updateRegistry(bool registering, const std::string& modulePath) {
        return spotdirs::updateDirectoryRegistry(registering, spotdirs::kStreetDirectory, modulePath);
    }

    // ---- ISpotContainer ----
    com::HRESULT GetProperty(com::BSTR bstrName, com::VARIANT* pValue) override;
    com::HRESULT SetProperty(com::BSTR bstrName, com::VARIANT* pValue) override;
    com::HRESULT get_Count(int32_t* plCount) override;
    com::HRESULT EnumObjectPath(spotdir::OBJECTPATH*** pppObjectPath, int32_t* plCount) override;
    com::HRESULT GetObject(spotdir::OBJECTPATH* pObjectPath, com::IUnknown** ppObject) override;
    com::HRESULT Refresh() override;

    // ---- ISpotSearch, IDirectoryServiceInfo ----
    com::HRESULT Search(spotdir::RESTRICTIONSET*, spotdir::ISpotSearchStatusCallback*, spotdir::ISpotContainer**) override;
    com::HRESULT EnumSearchProperty(int32_t* plCount, com::BSTR** ppbstrPropName) override;
    com::HRESULT EnumSecondarySearchProperty(com::BSTR bstrPropName, int32_t* plCount,
                                             com::BSTR** ppbstrSecondaryPropName) override;

    // The listed entry of that ID text, or null (without listing).
    const spotdirs::AddressItem* listedItem(const std::string& id) const { return listing_.item(id); }
    bool filled() const { return listing_.filled(); }
    void markSearchResult() { result_ = true; }
    // The entries and items a search puts into its result.
    spotdirs::LevelTreeListing& listing() { return listing_; }

private:
    bool fill();
    com::HRESULT itemForOwnPath(spotdirs::AddressItem& item);

    spotdirs::LevelTreeListing listing_{kContainerProgId};
    bool result_ = false;
};

// The address and reading of a container by its chain of parents: its own name (after "-" at
// levels 5 and 6), behind its parent's address from level 3 on.
com::HRESULT chainAddress(spotdir::ISpotContainer* container, std::string& address, std::string& reading);

}  // namespace streetdir
