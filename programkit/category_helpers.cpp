/*
 * Creates component categories, puts classes into and out of them, and reads them back by two
 * routes: the list of categories comes straight from the registry, while the classes of one
 * category come from the categories manager object. The two readers return a count, with -1 for
 * failure, so 0 means that nothing was found; the other functions return an HRESULT.
 */
#include "programkit/category_helpers.h"

#include "chartview/shared/safe_categories.h"
#include "platform/com/categories.h"
#include "platform/com/class_registry.h"
#include "platform/com/enumerators.h"
#include "platform/registry/registry.h"

namespace torvek {

com::HRESULT CreateCategory(const com::GUID& catid, std::string_view description) {
    return chartview::RegisterComponentCategory(catid, description);
}

com::HRESULT RegisterClassInCategory(const com::GUID& clsid, const com::GUID& catid) {
    const com::CATID ids[] = {catid};
    return com::registerClassCategories(clsid, ids);
}

com::HRESULT UnregisterClassInCategory(const com::GUID& clsid, const com::GUID& catid) {
    const com::CATID ids[] = {catid};
    return com::unregisterClassCategories(clsid, ids);
}

com::HRESULT RegisterClassSafeForScripting(const com::GUID& clsid) { return chartview::RegisterSafeCategories(clsid); }

com::HRESULT GuidFromText(std::string_view text, com::GUID* guid) {
    if (!guid) return com::E_POINTER;
    return com::CLSIDFromProgIDOrString(text, guid);
}

int32_t ListCategories(std::vector<com::GUID>& categories) {
    // Emptied before the key is opened, so the caller sees no old entries even when -1 comes back.
    categories.clear();
    registry::Key key;
    if (registry::openKey(registry::HKEY_CLASSES_ROOT, "Component Categories", registry::KEY_READ, key) !=
        registry::ERROR_SUCCESS)
        return -1;
    // The index moves on for every subkey, whether its name converts or not; any error ends the list.
    std::string name;
    for (uint32_t index = 0; key.enumKey(index, name) == registry::ERROR_SUCCESS; ++index) {
        com::GUID id{};
        if (com::SUCCEEDED(GuidFromText(name, &id))) categories.push_back(id);
    }
    return static_cast<int32_t>(categories.size());
}

int32_t FindCategoryClasses(const com::GUID& catid, com::GUID* classes, uint32_t capacity) {
    com::Ptr<com::ICatInformation> information;
    if (com::FAILED(com::CoCreateInstance(com::CLSID_StdComponentCategoriesMgr, nullptr,
                                          com::CLSCTX_INPROC_SERVER | com::CLSCTX_LOCAL_SERVER,
                                          com::ICatInformation::iid, information.putVoid())) ||
        !information)
        return -1;
    com::Ptr<com::IEnumCLSID> classesOfCategory;
    const com::CATID implemented[] = {catid};
    if (com::FAILED(information->EnumClassesOfCategories(1, implemented, 0, nullptr, classesOfCategory.put())) ||
        !classesOfCategory)
        return -1;
    uint32_t count = 0;
    // A null array or a capacity of 0 stores nothing and gives 0, not -1.
    while (count < capacity && classes) {
        uint32_t fetched = 0;
        // Each class is written straight into the caller's array. The test is against S_OK, not
        // SUCCEEDED, because an enumerator at its end answers S_FALSE, which is also a success
        // code; the loop would otherwise rest on fetched alone.
        if (classesOfCategory->Next(1, &classes[count], &fetched) != com::S_OK || fetched != 1) break;
        ++count;
    }
    return static_cast<int32_t>(count);
}

}  // namespace torvek
