/*
 * Creates component categories and enrols a class in them. For each category in turn, the
 * description is registered before the class is attached, and the first failure ends the loop, so
 * success means that all four calls went through.
 */
#include "chartview/shared/safe_categories.h"
#include "platform/com/categories.h"
#include "platform/text/utf.h"

#include <string>

namespace chartview {

com::HRESULT RegisterComponentCategory(const com::GUID& catid, std::string_view description) {
    // The cut counts code points rather than bytes, so no UTF-8 sequence is split.
    return com::registerCategory(catid, text::firstCodePoints(description, 127), 1033);
}

com::HRESULT RegisterSafeCategories(const com::GUID& clsid) {
    static constexpr struct {
        com::GUID catid;
        std::string_view description;
    } kSafe[] = {
        {CATID_SafeForScripting, "Controls safely scriptable!"},
        {CATID_SafeForInitializing, "Controls safely initializable from persistent data!"},
    };
    for (const auto& category : kSafe) {
        if (com::FAILED(RegisterComponentCategory(category.catid, category.description))) return com::SELFREG_E_CLASS;
        const com::CATID ids[] = {category.catid};
        if (com::FAILED(com::registerClassCategories(clsid, ids))) return com::SELFREG_E_CLASS;
    }
    return com::S_OK;
}

}  // namespace chartview
