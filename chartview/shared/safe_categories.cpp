#include "chartview/shared/safe_categories.h"
#include "platform/com/categories.h"

#include <string>

namespace chartview {
namespace {

// The first `limit` characters (code points) of UTF-8 text.
std::string_view firstCharacters(std::string_view text, size_t limit) {
    size_t count = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;  // continuation byte
        if (count == limit) return text.substr(0, i);
        ++count;
    }
    return text;
}

}  // namespace

com::HRESULT RegisterComponentCategory(const com::GUID& catid, std::string_view description) {
    return com::registerCategory(catid, firstCharacters(description, 127), 1033);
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
