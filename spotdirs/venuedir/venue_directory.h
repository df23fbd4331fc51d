#pragma once
// VenueDirectory, the facility directory: a tree of genres whose leaves are facilities, read from
// the facility database the installer lays down, and searched by name, reading, telephone number,
// prefecture, genre and distance from a point (the navigation program's nearby search).
#include "spotdirs/common/directory_classes.h"
#include "spotdirs/common/level_tree_listing.h"
#include "spotdirs/common/spot_directory.h"

#include <string>

namespace venuedir {

inline constexpr std::string_view kContainerProgId = spotdirs::kVenueDirectory.progId;

class VenueDirectory
    : public com::Derive<VenueDirectory, spotdirs::SpotDirectory, spotdir::ISpotSearch, spotdir::IDirectoryServiceInfo> {
public:
    static constexpr com::ClassInfo classInfo = spotdirs::kVenueDirectory.classInfo();

    VenueDirectory();
    ~VenueDirectory() override;

    static com::HRESULT updateRegistry(bool registering, const std::string& modulePath) {
        return spotdirs::updateDirectoryRegistry(registering, spotdirs::kVenueDirectory, modulePath);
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

    const spotdirs::AddressItem* listedItem(const std::string& id) const { return listing_.item(id); }
    bool filled() const { return listing_.filled(); }
    bool isSearchResult() const { return result_; }

private:
    void search(const spotdir::RESTRICTIONSET* set, spotdir::ISpotSearchStatusCallback* callback);
    com::HRESULT itemForOwnPath(spotdirs::AddressItem& item);

    spotdirs::LevelTreeListing listing_{kContainerProgId, true};
    bool result_ = false;
};

}  // namespace venuedir
