/*
 * Builds the quick search's single engine in memory and looks engines up by name; Initialize has
 * to run before Find, which otherwise has nothing to return.
 */
#include "desktop/glance/search_engines.h"

namespace glance {

bool AcceptsFilters(const SearchField& target) {
    return target.PropertyName == "Name" || target.PropertyName == "NamePronounce";
}

void SearchEngineTable::Initialize() {
    SearchEngineDesc local;
    local.SetName(kLocalEngineName);
    local.SetTargets({
        {"名称", "Name", IS_BEGIN, kVenueDirectoryProgID},
        {"名称ヨミ", "NamePronounce", IS_BEGIN, kVenueDirectoryProgID},
        {"電話番号", "Tel", IS_MATCH, kVenueDirectoryProgID},
        {"住所", "Address", IS_BEGIN, kStreetDirectoryProgID},
        {"住所ヨミ", "AddressPronounce", IS_BEGIN, kStreetDirectoryProgID},
        {"郵便番号", "ZipCode", IS_MATCH, kStreetDirectoryProgID},
    });
    // Replaces rather than appends, so a second call still leaves one engine, but pointers that
    // Find gave out earlier are no longer valid.
    engines_.clear();
    engines_.push_back(std::move(local));
}

const SearchEngineDesc* SearchEngineTable::Find(std::string_view name) const {
    for (const SearchEngineDesc& engine : engines_)
        if (engine.GetName() == name)
            return &engine;
    return nullptr;
}

}  // namespace glance
