#pragma once
// DeskDirectory, the local root: a directory whose entries are other directories, listed in the
// registry under HKEY_LOCAL_MACHINE "SOFTWARE\Quarrow Corporation\DirectoryServices\DeskDirectory"
// (Attrib, Name, Count, and subkeys "#0" ... with Attrib, Name and ID, the member's class text). It
// gives a host one root under which several plug-ins appear as folders, and searches them all.
//
// Members are made only from classes of the spot directory category: their class texts come from
// the registry and from path IDs a host hands back.
#include "spotdirs/common/directory_classes.h"
#include "spotdirs/common/object_path.h"
#include "spotdirs/common/spot_directory.h"

#include <string>
#include <vector>

namespace deskdir {

inline constexpr std::string_view kProgId = spotdirs::kDeskDirectory.progId;

class DeskDirectory : public com::Derive<DeskDirectory, spotdirs::SpotDirectory, spotdir::ISpotSearch> {
public:
    static constexpr com::ClassInfo classInfo = spotdirs::kDeskDirectory.classInfo();

    DeskDirectory();

    static com::HRESULT updateRegistry(bool registering, const std::string& modulePath) {
        return spotdirs::updateDirectoryRegistry(registering, spotdirs::kDeskDirectory, modulePath);
    }

    // ---- ISpotContainer ----
    com::HRESULT GetProperty(com::BSTR bstrName, com::VARIANT* pValue) override;
    com::HRESULT SetProperty(com::BSTR bstrName, com::VARIANT* pValue) override;
    com::HRESULT get_Count(int32_t* plCount) override;
    com::HRESULT EnumObjectPath(spotdir::OBJECTPATH*** pppObjectPath, int32_t* plCount) override;
    com::HRESULT GetObject(spotdir::OBJECTPATH* pObjectPath, com::IUnknown** ppObject) override;
    com::HRESULT Refresh() override;

    // ---- ISpotSearch: every member that searches, in registry order, into one result ----
    com::HRESULT Search(spotdir::RESTRICTIONSET*, spotdir::ISpotSearchStatusCallback*, spotdir::ISpotContainer**) override;

    // The members' class texts in registry order (repeats included).
    const std::vector<std::string>& memberIds() const { return ids_; }

private:
    void load();

    spotdirs::ObjectPathMap entries_;
    std::vector<std::string> ids_;
};

}  // namespace deskdir
