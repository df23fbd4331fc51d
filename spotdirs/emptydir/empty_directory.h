#pragma once
// EmptyDirectory, the genre code table directory: a directory without entries whose use is to turn
// genre codes ("TK010101") into names, icons and pictures. Every other directory makes one as its
// code-information object and forwards its look-ups to it; it makes none of its own.
#include "spotdirs/common/directory_classes.h"
#include "spotdirs/common/spot_directory.h"

namespace emptydir {

class EmptyDirectory
    : public com::Derive<EmptyDirectory, spotdirs::SpotDirectory, spotdir::ISpotSearch, spotdir::IDirectoryServiceInfo> {
public:
    static constexpr com::ClassInfo classInfo = spotdirs::kEmptyDirectory.classInfo();

    EmptyDirectory();

    static com::HRESULT updateRegistry(bool registering, const std::string& modulePath) {
        return spotdirs::updateDirectoryRegistry(registering, spotdirs::kEmptyDirectory, modulePath);
    }

    // ---- ISpotContainer: no entries ----
    com::HRESULT GetProperty(com::BSTR bstrName, com::VARIANT* pValue) override;
    com::HRESULT SetProperty(com::BSTR bstrName, com::VARIANT* pValue) override;
    com::HRESULT get_Count(int32_t* plCount) override;
    com::HRESULT EnumObjectPath(spotdir::OBJECTPATH*** pppObjectPath, int32_t* plCount) override;
    com::HRESULT GetObject(spotdir::OBJECTPATH* pObjectPath, com::IUnknown** ppObject) override;
    com::HRESULT Refresh() override;

    // ---- ISpotCodeInfo2: answered from the process's genre tables ----
    com::HRESULT GetNameFromCode(com::BSTR bstrCode, com::BSTR* pbstrName) override;
    com::HRESULT GetIconFromCode(com::BSTR bstrCode, com::IconHandle* phIcon) override;
    com::HRESULT GetPictureFromCode(com::BSTR bstrCode, com::IPictureDisp** ppPictureDisp) override;

    // ---- ISpotSearch, IDirectoryServiceInfo: not offered ----
    com::HRESULT Search(spotdir::RESTRICTIONSET*, spotdir::ISpotSearchStatusCallback*, spotdir::ISpotContainer**) override;
    com::HRESULT EnumSearchProperty(int32_t* plCount, com::BSTR** ppbstrPropName) override;
    com::HRESULT EnumSecondarySearchProperty(com::BSTR bstrPropName, int32_t* plCount,
                                             com::BSTR** ppbstrSecondaryPropName) override;
};

}  // namespace emptydir
