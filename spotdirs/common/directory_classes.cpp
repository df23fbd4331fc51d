/*
 * Writes or removes one plug-in class's registry entries. Registering goes from category
 * descriptions to the class entry to the display texts on the ProgID, and the first failing step
 * ends it with SELFREG_E_CLASS.
 */
#include "spotdirs/common/directory_classes.h"

#include "platform/com/categories.h"
#include "platform/registry/registry.h"

namespace spotdirs {

namespace {

// Null for a category outside these three; the caller then registers no description for it and
// carries on.
const char* categoryName(const com::CATID& catid) {
    if (catid == spotdir::CATID_SpotDirectorySearching) return spotdir::kSpotDirectorySearchingCategoryName;
    if (catid == spotdir::CATID_SpotDirectoryConnectInet) return spotdir::kSpotDirectoryConnectInetCategoryName;
    if (catid == spotdir::CATID_SpotDirectory) return spotdir::kSpotDirectoryCategoryName;
    return nullptr;
}

}  // namespace

com::HRESULT updateDirectoryRegistry(bool registering, const DirectoryClass& directory, const std::string& modulePath,
                                     const com::TypeLibInfo* typeLib) {
    const com::ClassInfo info = directory.classInfo();
    // Returns the runtime's own result unchanged, unlike the registering path.
    if (!registering) return com::unregisterClass(info);

    for (const com::CATID& catid : directory.categories) {
        const char* name = categoryName(catid);
        if (name && com::FAILED(com::registerCategory(catid, name))) return com::SELFREG_E_CLASS;
    }
    if (com::FAILED(com::registerClass(info, modulePath, typeLib))) return com::SELFREG_E_CLASS;
    registry::Key progId;
    // The chain stops at the first failure, so the values are set only once progId holds an open
    // key.
    if (registry::createKey(registry::HKEY_CLASSES_ROOT, directory.progId, registry::KEY_ALL_ACCESS, progId) !=
            registry::ERROR_SUCCESS ||
        progId.setString("DisplayName", directory.displayName) != registry::ERROR_SUCCESS ||
        progId.setString("Description", directory.description) != registry::ERROR_SUCCESS)
        return com::SELFREG_E_CLASS;
    return com::S_OK;
}

}  // namespace spotdirs
