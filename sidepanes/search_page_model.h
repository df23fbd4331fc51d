#pragma once
// The rules of the search band's three pages without their widgets: what each page reads from the
// band's page object when it initialises, how the search form's choices enable, check, show and
// hide one another, what a search sends, and what the trees' events ask of the band. Everything
// goes through the page object's dispatch ids, as the pages' own calls do; the widgets only mirror
// these models and report what the user did.
#include "platform/com/dispatch.h"
#include "platform/com/unknown.h"

#include <span>
#include <string>

namespace sidepanes {

// A fresh object of the pages' own that is neither a property bag nor a collection: what a page
// hands the band for "nothing chosen".
com::Ptr<com::IUnknown> newEmptyPageObject();

// Display heights of the search form's lists, in pixels.
inline constexpr int kPropertyListHeight = 112;
inline constexpr int kEngineListHeight = 72;
inline constexpr int kRadiusListHeight = 64;
inline constexpr int kPrefTreeHeight = 128;
inline constexpr int kGenreTreeHeight = 128;

// The secondary names the form asks the engines about.
inline constexpr const char* kAroundRestrictionName = "AroundRestriction";

// Whether a page may read the band: every control it hosts has its window (a non-zero hWnd). A
// page asks when it loads and again on each of its controls' ReadyCreate, so that whichever comes
// last starts it; a control that cannot answer counts as not ready.
bool controlsReady(std::span<com::IDispatch* const> controls);

struct FormSwitch {
    bool enabled = true;
    bool checked = false;
};

class SearchFormModel {
public:
    explicit SearchFormModel(com::Ptr<com::IDispatch> page) : page_(std::move(page)) {}

    // Once per band window: clears the band's selection, takes the last search text and the lists,
    // and runs the rules. False when it ran before.
    bool initialise();
    bool initialised() const { return initialised_; }

    // What the user does. Indexes count from 1 in the list shown; 0 is no selection.
    void selectProperty(int32_t index);
    void selectEngine(int32_t index);
    void selectRadius(int32_t index) { radius_ = index; }
    void clickRadiusRadio();
    void clickPrefectureRadio();
    void setGenreChecked(bool checked);
    // The collections of ticked items the trees give.
    void setCheckedPrefectures(com::Ptr<com::IUnknown> items) { checkedPrefs_ = std::move(items); }
    void setCheckedTK99Genres(com::Ptr<com::IUnknown> items) { checkedTK99_ = std::move(items); }
    void setCheckedTownPageGenres(com::Ptr<com::IUnknown> items) { checkedTownPage_ = std::move(items); }
    // Starts a search with the text as it stands; false when no property or engine is chosen.
    bool search();

    std::string text;  // txtstring
    const com::Ptr<com::IUnknown>& propertyNames() const { return propertyNames_; }
    const com::Ptr<com::IUnknown>& engines() const { return engines_; }
    const com::Ptr<com::IUnknown>& radiusCodes() const { return radiusCodes_; }
    const com::Ptr<com::IUnknown>& prefCodes() const { return prefCodes_; }
    const com::Ptr<com::IUnknown>& tk99GenreCodes() const { return tk99Codes_; }
    const com::Ptr<com::IUnknown>& townPageGenreCodes() const { return townPageCodes_; }
    int32_t selectedProperty() const { return property_; }
    int32_t selectedEngine() const { return engine_; }
    int32_t selectedRadius() const { return radius_; }

    FormSwitch radiusRadio;                              // radsearchradius
    FormSwitch prefRadio{.enabled = true, .checked = true};  // radprefcode
    FormSwitch genreBox;                                 // chkgenrecode
    bool radiusListShown = false;
    bool prefTreeShown = true;
    bool tk99TreeShown = false;
    bool townPageTreeShown = false;

private:
    com::Ptr<com::IUnknown> itemOf(const com::Ptr<com::IUnknown>& list, int32_t index) const;
    bool supports(const char* secondaryName) const;
    void onPropertyChanged();
    void onEngineChanged();
    void applyRadiusRadio();
    void applyPrefectureRadio();
    void applyGenre();

    com::Ptr<com::IDispatch> page_;
    bool initialised_ = false;
    com::Ptr<com::IUnknown> propertyNames_, engines_, radiusCodes_, prefCodes_, tk99Codes_, townPageCodes_;
    int32_t property_ = 0, engine_ = 0, radius_ = 0;
    com::Ptr<com::IUnknown> checkedPrefs_, checkedTK99_, checkedTownPage_;
};

// The results page: the heading, the error row and the tree's root.
class ResultsModel {
public:
    explicit ResultsModel(com::Ptr<com::IDispatch> page) : page_(std::move(page)) {}
    // Each time the page shows.
    void initialise();

    std::string heading;      // txtstring
    std::string error;        // txtstring2
    bool errorCollapsed = true;
    com::Ptr<com::IUnknown> root;

private:
    com::Ptr<com::IDispatch> page_;
};

// The history page: the tree's root.
class HistoryModel {
public:
    explicit HistoryModel(com::Ptr<com::IDispatch> page) : page_(std::move(page)) {}
    void initialise();

    com::Ptr<com::IUnknown> root;

private:
    com::Ptr<com::IDispatch> page_;
};

// What the trees of the results and history pages report: the item is the tree's selected item.
void treeDoubleClicked(com::IDispatch* page, com::IUnknown* item);
void treeContextMenu(com::IDispatch* page, com::IUnknown* item, int32_t x, int32_t y);
void treeSelectionChanged(com::IDispatch* page, com::IUnknown* item);

}  // namespace sidepanes
