/*
 * Holds the state of the three pages and works out what follows from each choice, reaching the
 * band through the page object's dispatch ids. In the search form a chosen property brings a new
 * engine list, a chosen engine decides which restrictions are enabled, and that decides which
 * lists and trees show. A choice is kept as an index from 1 and turned into an item when it is
 * needed. The results and history models read the band again at each initialise.
 */
#include "sidepanes/search_page_model.h"

#include "corebag/corebag_interfaces.h"
#include "platform/com/control/ole_control.h"
#include "platform/com/object.h"
#include "sidepanes/search_band_ui.h"
#include "sidepanes/search_restriction.h"

namespace sidepanes {

namespace {

struct DEmptyPageObject : com::IDispatch {
    static constexpr com::IID iid = com::guid("{9C2B7E51-4D3A-4F8B-A6E2-7D1C0B3E5F21}");
};
class EmptyPageObject : public com::Object<EmptyPageObject, DEmptyPageObject> {};

com::Variant objectValue(const com::Ptr<com::IUnknown>& p) { return com::Variant(p.get()); }

com::Ptr<com::IUnknown> modelObjectOf(const com::Variant& v) {
    if (v.vt == com::VT_UNKNOWN || v.vt == com::VT_DISPATCH) return v.toUnknown();
    return nullptr;
}

// A property that cannot be read gives null instead of stopping the page; itemOf finds nothing in
// such a list, and the form goes on with the others.
com::Ptr<com::IUnknown> getList(com::IDispatch* page, com::DISPID id) {
    try {
        return modelObjectOf(com::getProperty(page, id));
    } catch (...) { return nullptr; }
}

void setSelectedItem(com::IDispatch* page, const com::Ptr<com::IUnknown>& item) {
    com::putProperty(page, search_ui::SelectedItem, objectValue(item));
}

}  // namespace

com::Ptr<com::IUnknown> newEmptyPageObject() { return com::make<EmptyPageObject>().query<com::IUnknown>(); }

bool controlsReady(std::span<com::IDispatch* const> controls) {
    for (com::IDispatch* control : controls) {
        if (!control) return false;
        try {
            if (com::getProperty(control, control::DISPID_HWND).toInt32() == 0) return false;
        } catch (...) { return false; }
    }
    // An empty span gets here too, so a page without hosted controls counts as ready.
    return true;
}

// ---- the search form

bool SearchFormModel::initialise() {
    if (initialised_) return false;
    initialised_ = true;
    setSelectedItem(page_.get(), newEmptyPageObject());
    text = com::getProperty(page_.get(), search_ui::SearchString).toString();
    propertyNames_ = getList(page_.get(), search_ui::SearchPropertyNames);
    // With property_ at 0 this returns at once; the engines are read when the widgets report the
    // row their list chose.
    onPropertyChanged();
    radiusCodes_ = getList(page_.get(), search_ui::RadiusCodes);
    prefCodes_ = getList(page_.get(), search_ui::PrefCodes);
    tk99Codes_ = getList(page_.get(), search_ui::TK99GenreCodes);
    townPageCodes_ = getList(page_.get(), search_ui::TownPageGenreCodes);
    applyPrefectureRadio();
    applyGenre();
    return true;
}

// Takes an index from 1, as the collection does: with three items 1 to 3 give an item, while 0, 4,
// a null list or a failed call give null.
com::Ptr<com::IUnknown> SearchFormModel::itemOf(const com::Ptr<com::IUnknown>& list, int32_t index) const {
    if (!list || index < 1) return nullptr;
    auto collection = list.query<corebag::IObjectCollection>();
    if (!collection) return nullptr;
    int32_t count = 0;
    if (com::FAILED(collection->get_Count(&count)) || index > count) return nullptr;
    com::Ptr<com::IUnknown> item;
    if (com::FAILED(collection->get_Item(index, item.put()))) return nullptr;
    return item;
}

// Asks the band about the engine and property chosen now, so the answer holds until either
// changes. A missing choice or a failing call counts as not supported, which leaves the
// restriction disabled.
bool SearchFormModel::supports(const char* secondaryName) const {
    auto property = itemOf(propertyNames_, property_);
    auto engine = itemOf(engines_, engine_);
    if (!property || !engine) return false;
    try {
        return com::call(page_.get(), search_ui::IsSupportSecondaryProperty, objectValue(engine), objectValue(property),
                         std::string(secondaryName))
            .toBool();
    } catch (...) { return false; }
}

void SearchFormModel::selectProperty(int32_t index) {
    property_ = index;
    onPropertyChanged();
}

void SearchFormModel::selectEngine(int32_t index) {
    engine_ = index;
    onEngineChanged();
}

void SearchFormModel::onPropertyChanged() {
    auto property = itemOf(propertyNames_, property_);
    if (!property) return;
    try {
        engines_ = modelObjectOf(com::getProperty(page_.get(), search_ui::SearchEngines, objectValue(property)));
    } catch (...) {
        // A property whose engines cannot be read offers none.
        engines_ = nullptr;
    }
    // The old index belongs to the old engine list, so it is dropped. onEngineChanged then returns
    // early, and the switches keep their last state until selectEngine brings a valid index.
    engine_ = 0;
    onEngineChanged();
}

void SearchFormModel::onEngineChanged() {
    if (!itemOf(propertyNames_, property_) || !itemOf(engines_, engine_)) return;
    radiusRadio.enabled = supports(kAroundRestrictionName);
    prefRadio.enabled = supports(kPrefCodeName);
    genreBox.enabled = supports(kTK99GenreCodeName) || supports(kTownpageGenreCodeName);
    // The order matters: applyRadiusRadio shows the prefecture tree whenever the radius list is
    // off, even for an engine that supports neither, and applyPrefectureRadio then hides it again.
    applyRadiusRadio();
    applyPrefectureRadio();
    applyGenre();
}

void SearchFormModel::applyRadiusRadio() {
    const bool on = radiusRadio.checked && radiusRadio.enabled;
    radiusListShown = on;
    prefTreeShown = !on;
}

void SearchFormModel::applyPrefectureRadio() {
    if (prefRadio.checked && prefRadio.enabled) {
        prefTreeShown = true;
        radiusListShown = false;
        return;
    }
    // The tick moves to a radio that is enabled. With the prefecture radio ticked but disabled and
    // the radius one enabled, the radius radio takes the tick and its list shows; with both
    // disabled the ticks stay where they are.
    prefTreeShown = false;
    if (radiusRadio.enabled) {
        radiusRadio.checked = true;
        prefRadio.checked = false;
        radiusListShown = true;
    }
    if (prefRadio.enabled && !radiusRadio.enabled) {
        prefRadio.checked = true;
        radiusRadio.checked = false;
        prefTreeShown = true;
    }
}

void SearchFormModel::applyGenre() {
    if (!itemOf(propertyNames_, property_) || !itemOf(engines_, engine_)) return;
    if (genreBox.checked && genreBox.enabled) {
        // An engine may support both genre kinds, and then both trees show.
        tk99TreeShown = supports(kTK99GenreCodeName);
        townPageTreeShown = supports(kTownpageGenreCodeName);
    } else {
        tk99TreeShown = false;
        townPageTreeShown = false;
    }
}

void SearchFormModel::clickRadiusRadio() {
    if (!radiusRadio.enabled) return;
    radiusRadio.checked = true;
    prefRadio.checked = false;
    applyRadiusRadio();
}

void SearchFormModel::clickPrefectureRadio() {
    if (!prefRadio.enabled) return;
    prefRadio.checked = true;
    radiusRadio.checked = false;
    applyPrefectureRadio();
}

void SearchFormModel::setGenreChecked(bool checked) {
    if (!genreBox.enabled) return;
    genreBox.checked = checked;
    applyGenre();
}

bool SearchFormModel::search() {
    auto property = itemOf(propertyNames_, property_);
    auto engine = itemOf(engines_, engine_);
    if (!property || !engine) return false;
    const bool tk99 = supports(kTK99GenreCodeName);
    const bool townPage = supports(kTownpageGenreCodeName);

    // An unchosen or null value is replaced by a fresh empty page object, so the band gets an
    // object in each place. An empty collection is not null and goes through as it is, which keeps
    // "nothing ticked" apart from "restriction not chosen".
    auto chosenOr = [](bool chosen, const com::Ptr<com::IUnknown>& value) {
        return chosen && value ? value : newEmptyPageObject();
    };
    auto radius = chosenOr(radiusRadio.checked && radiusRadio.enabled, itemOf(radiusCodes_, radius_));
    auto prefs = chosenOr(prefRadio.checked && prefRadio.enabled, checkedPrefs_);
    const bool genres = genreBox.checked && genreBox.enabled;
    auto tk99Genres = chosenOr(genres && tk99, checkedTK99_);
    auto townPageGenres = chosenOr(genres && townPage, checkedTownPage_);
    com::call(page_.get(), search_ui::Search, objectValue(engine), objectValue(property), text, objectValue(radius),
              objectValue(prefs), objectValue(tk99Genres), objectValue(townPageGenres));
    return true;
}

// ---- the results and history pages

void ResultsModel::initialise() {
    setSelectedItem(page_.get(), newEmptyPageObject());
    const std::string searched = com::getProperty(page_.get(), search_ui::SearchString).toString();
    const int32_t count = com::getProperty(page_.get(), search_ui::ResultContainerCount).toInt32();
    // A search for "abc" with a count of 3 gives 「abc」の検索結果 (3件).
    heading = "「" + searched + "」の検索結果 (" + std::to_string(count) + "件)";
    error = com::getProperty(page_.get(), search_ui::ErrorMessage).toString();
    errorCollapsed = error.empty();
    root = getList(page_.get(), search_ui::ResultContainer);
}

void HistoryModel::initialise() {
    setSelectedItem(page_.get(), newEmptyPageObject());
    root = getList(page_.get(), search_ui::HistoryContainer);
}

void treeDoubleClicked(com::IDispatch* page, com::IUnknown* item) {
    com::call(page, search_ui::Navigate, com::Variant(item));
}

void treeContextMenu(com::IDispatch* page, com::IUnknown* item, int32_t x, int32_t y) {
    // The call below passes just the position; the item reaches the band through SelectedItem, so
    // it is put first.
    com::putProperty(page, search_ui::SelectedItem, com::Variant(item));
    com::call(page, search_ui::ContextMenu, x, y);
}

void treeSelectionChanged(com::IDispatch* page, com::IUnknown* item) {
    com::putProperty(page, search_ui::SelectedItem, com::Variant(item));
}

}  // namespace sidepanes
