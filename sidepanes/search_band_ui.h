/*
 * Defines one set of members twice: as ISearchBandUI, the COM face the pages call, and as
 * SearchBandUi, the plain C++ face the band implements. SearchPageObject joins the two through a
 * SearchBandLink that it shares with the band. A call by name is found in the members() table,
 * goes to a late-bound form, from there to the COM member and on to the band. A new member
 * therefore needs an entry at each of these stages, and a dispatch id that matches its place in
 * the interface.
 */
#pragma once
// ISearchBandUI: what the search band's pages call, and SearchPageObject, the object that answers
// it for one band window. The page object keeps no state of its own: every member reads or
// changes its band's. It holds its band weakly, so a page that calls after the band has gone gets
// E_FAIL and empty out-values instead of reaching a destroyed band.
#include "platform/com/bstr.h"
#include "platform/com/dispatch.h"
#include "platform/com/exceptions.h"
#include "platform/com/members.h"
#include "platform/com/object.h"
#include "sidepanes/sidepanes_ids.h"

#include <cstdint>
#include <memory>

namespace sidepanes {

inline constexpr com::IID IID_ISearchBandUI = com::guid("{DEAFF4F9-F290-4115-BD83-2DB8F7A9652D}");

// Dispatch ids: the member's place in the interface from 0x60020000 on; get and put share one.
namespace search_ui {
// These values have to follow the declaration order in ISearchBandUI. Navigate, for example, has
// fourteen members before it, and 14 is 0xE, which gives 0x6002000E. A member inserted in the
// middle would shift the ids after it and break callers that stored them.
inline constexpr com::DISPID SearchPropertyNames = 0x60020000, SearchEngines = 0x60020001,
                             IsSupportSecondaryProperty = 0x60020002, Search = 0x60020003,
                             RadiusCodes = 0x60020004, PrefCodes = 0x60020005, TK99GenreCodes = 0x60020006,
                             TownPageGenreCodes = 0x60020007, SearchString = 0x60020008,
                             ErrorMessage = 0x60020009, ResultContainer = 0x6002000A,
                             ResultContainerCount = 0x6002000B, HistoryContainer = 0x6002000C,
                             HistoryContainerCount = 0x6002000D, Navigate = 0x6002000E, ContextMenu = 0x6002000F,
                             SelectedItem = 0x60020010;
}

// Dual; every getter answers E_POINTER for a null out-pointer.
struct ISearchBandUI : com::IDispatch {
    static constexpr com::IID iid = IID_ISearchBandUI;
    // The order of these declarations fixes the vtable slots after those of IDispatch. Reordering
    // them or inserting one breaks callers built against the present layout, even though the code
    // here still compiles.
    virtual com::HRESULT get_SearchPropertyNames(com::IUnknown** out) = 0;
    virtual com::HRESULT get_SearchEngines(com::IUnknown* propertyName, com::IUnknown** out) = 0;
    // The answer comes back in out; the HRESULT only tells whether the question could be answered.
    // A false answer and a failure both leave VARIANT_FALSE visible to a caller that ignores the
    // HRESULT, since out is cleared first.
    virtual com::HRESULT IsSupportSecondaryProperty(com::IUnknown* spotSearch, com::IUnknown* propertyName,
                                                    com::BSTR secondaryPropertyName, com::VARIANT_BOOL* out) = 0;
    // Has no out-value, so the HRESULT is all it hands back. Hits and message are read through the
    // separate getters for the result container and the error text.
    virtual com::HRESULT Search(com::IUnknown* spotSearch, com::IUnknown* propertyName, com::BSTR text,
                                com::IUnknown* searchRadius, com::IUnknown* prefCodes, com::IUnknown* tk99GenreCodes,
                                com::IUnknown* townpageGenreCodes) = 0;
    virtual com::HRESULT get_RadiusCodes(com::IUnknown** out) = 0;
    virtual com::HRESULT get_PrefCodes(com::IUnknown** out) = 0;
    virtual com::HRESULT get_TK99GenreCodes(com::IUnknown** out) = 0;
    virtual com::HRESULT get_TownPageGenreCodes(com::IUnknown** out) = 0;
    virtual com::HRESULT get_SearchString(com::BSTR* out) = 0;
    virtual com::HRESULT get_ErrorMessage(com::BSTR* out) = 0;
    virtual com::HRESULT get_ResultContainer(com::IUnknown** out) = 0;
    virtual com::HRESULT get_ResultContainerCount(int32_t* out) = 0;
    virtual com::HRESULT get_HistoryContainer(com::IUnknown** out) = 0;
    virtual com::HRESULT get_HistoryContainerCount(int32_t* out) = 0;
    virtual com::HRESULT Navigate(com::IUnknown* object) = 0;
    virtual com::HRESULT ContextMenu(int32_t x, int32_t y) = 0;
    // Write-only: the interface has no matching getter, and a late-bound read is refused by
    // selectedItemUnreadable.
    virtual com::HRESULT put_SelectedItem(com::IUnknown* item) = 0;
};

// The band's side of the pages' members, with the same arguments and answers; the page object
// checks its out-pointers and that the band is still there before it forwards a call.
class SearchBandUi {
public:
    // In the members with an out-pointer, the implementation may write to out without a null test,
    // and finds it already emptied when called through the page object. It may also throw, since
    // the page object catches everything and answers E_FAIL. To give the page a more exact code it
    // has to return it as an HRESULT.
    virtual com::HRESULT uiSearchPropertyNames(com::IUnknown** out) = 0;
    virtual com::HRESULT uiSearchEngines(com::IUnknown* propertyName, com::IUnknown** out) = 0;
    virtual com::HRESULT uiIsSupportSecondaryProperty(com::IUnknown* spotSearch, com::IUnknown* propertyName,
                                                      com::BSTR secondaryPropertyName, com::VARIANT_BOOL* out) = 0;
    // The band's object is referenced for the whole call, provided the link's bandObject is set,
    // so the implementation may run events that make the host release the band.
    virtual com::HRESULT uiSearch(com::IUnknown* spotSearch, com::IUnknown* propertyName, com::BSTR text,
                                  com::IUnknown* searchRadius, com::IUnknown* prefCodes,
                                  com::IUnknown* tk99GenreCodes, com::IUnknown* townpageGenreCodes) = 0;
    virtual com::HRESULT uiRadiusCodes(com::IUnknown** out) = 0;
    virtual com::HRESULT uiPrefCodes(com::IUnknown** out) = 0;
    virtual com::HRESULT uiTK99GenreCodes(com::IUnknown** out) = 0;
    virtual com::HRESULT uiTownPageGenreCodes(com::IUnknown** out) = 0;
    virtual com::HRESULT uiSearchString(com::BSTR* out) = 0;
    virtual com::HRESULT uiErrorMessage(com::BSTR* out) = 0;
    virtual com::HRESULT uiResultContainer(com::IUnknown** out) = 0;
    virtual com::HRESULT uiResultContainerCount(int32_t* out) = 0;
    virtual com::HRESULT uiHistoryContainer(com::IUnknown** out) = 0;
    virtual com::HRESULT uiHistoryContainerCount(int32_t* out) = 0;
    virtual com::HRESULT uiNavigate(com::IUnknown* object) = 0;
    virtual com::HRESULT uiContextMenu(int32_t x, int32_t y) = 0;
    virtual com::HRESULT uiSelectedItem(com::IUnknown* item) = 0;

protected:
    // Protected and not virtual, so nobody can delete a band through this interface. Its lifetime
    // stays with the reference count of its COM object.
    ~SearchBandUi() = default;
};

// Where a page object finds its band; the band clears it when it goes.
struct SearchBandLink {
    // A raw pointer that keeps nothing alive. It has to be set together with bandObject: with band
    // alone, calls would still go through, but nothing would hold the band while they run. Null
    // means no band, and calls then end in E_FAIL.
    SearchBandUi* band = nullptr;
    // The band's own object, held while one of its members runs (a search keeps the user interface
    // running, and the host may let the band go meanwhile).
    com::IUnknown* bandObject = nullptr;
};

// A page may keep a reference to this object for longer than the band exists, which is why it
// reaches the band through the link and not through a pointer of its own.
class SearchPageObject : public com::Object<SearchPageObject, ISearchBandUI> {
public:
    // Takes a share in the link, so the link outlives whichever side goes first. A null link is
    // accepted and treated like a band that has gone.
    explicit SearchPageObject(std::shared_ptr<SearchBandLink> link) : link_(std::move(link)) {}

    // The overrides from here to put_SelectedItem let no exception out: whatever the band throws
    // ends as an HRESULT, as COM callers expect.
    com::HRESULT get_SearchPropertyNames(com::IUnknown** out) override;
    com::HRESULT get_SearchEngines(com::IUnknown* propertyName, com::IUnknown** out) override;
    com::HRESULT IsSupportSecondaryProperty(com::IUnknown* spotSearch, com::IUnknown* propertyName,
                                            com::BSTR secondaryPropertyName, com::VARIANT_BOOL* out) override;
    com::HRESULT Search(com::IUnknown* spotSearch, com::IUnknown* propertyName, com::BSTR text,
                        com::IUnknown* searchRadius, com::IUnknown* prefCodes, com::IUnknown* tk99GenreCodes,
                        com::IUnknown* townpageGenreCodes) override;
    com::HRESULT get_RadiusCodes(com::IUnknown** out) override;
    com::HRESULT get_PrefCodes(com::IUnknown** out) override;
    com::HRESULT get_TK99GenreCodes(com::IUnknown** out) override;
    com::HRESULT get_TownPageGenreCodes(com::IUnknown** out) override;
    com::HRESULT get_SearchString(com::BSTR* out) override;
    com::HRESULT get_ErrorMessage(com::BSTR* out) override;
    com::HRESULT get_ResultContainer(com::IUnknown** out) override;
    com::HRESULT get_ResultContainerCount(int32_t* out) override;
    com::HRESULT get_HistoryContainer(com::IUnknown** out) override;
    com::HRESULT get_HistoryContainerCount(int32_t* out) override;
    com::HRESULT Navigate(com::IUnknown* object) override;
    com::HRESULT ContextMenu(int32_t x, int32_t y) override;
    com::HRESULT put_SelectedItem(com::IUnknown* item) override;

    // The late-bound forms (the pages' own calls by name); failures raise the member's HRESULT.
    com::Variant searchPropertyNames();
    // Arguments arrive as variants because a script passes untyped values. One that holds no
    // object is passed on as null and not rejected here.
    com::Variant searchEngines(const com::Variant& propertyName);
    bool isSupportSecondaryProperty(const com::Variant& spotSearch, const com::Variant& propertyName,
                                    const std::string& secondary);
    // Returns only when the band's search has returned, and throws if that gave a failed HRESULT.
    void search(const com::Variant& spotSearch, const com::Variant& propertyName, const com::Bstr& text,
                const com::Variant& radius, const com::Variant& prefCodes, const com::Variant& tk99,
                const com::Variant& townPage);
    com::Variant radiusCodes();
    com::Variant prefCodes();
    com::Variant tk99GenreCodes();
    com::Variant townPageGenreCodes();
    // The returned Bstr owns its text, so the caller frees nothing by hand.
    com::Bstr searchString();
    com::Bstr errorMessage();
    com::Variant resultContainer();
    int32_t resultContainerCount();
    com::Variant historyContainer();
    int32_t historyContainerCount();
    void navigate(const com::Variant& object);
    void contextMenu(int32_t x, int32_t y);
    void setSelectedItem(const com::Variant& item);
    // The getter half of the SelectedItem property. It always throws, so reading the property by
    // name fails with "member not found" instead of returning an empty value that looks like no
    // selection.
    com::Variant selectedItemUnreadable() const { throw com::OleException(com::DISP_E_MEMBERNOTFOUND); }

    // The table that links a name and dispatch id to a late-bound form. The names are what page
    // scripts write, so renaming one breaks the pages without any compile error.
    static auto members() {
        using C = SearchPageObject;
        namespace d = search_ui;
        // An entry with a single function is a read-only property; SelectedItem is the one with a
        // second function, its setter. SearchEngines is registered as a property although its
        // function takes an argument, so a page reads it with the property name as parameter.
        return com::members(
            com::property(d::SearchPropertyNames, "SearchPropertyNames", &C::searchPropertyNames),
            com::property(d::SearchEngines, "SearchEngines", &C::searchEngines),
            com::method(d::IsSupportSecondaryProperty, "IsSupportSecondaryProperty", &C::isSupportSecondaryProperty),
            com::method(d::Search, "Search", &C::search), com::property(d::RadiusCodes, "RadiusCodes", &C::radiusCodes),
            com::property(d::PrefCodes, "PrefCodes", &C::prefCodes),
            com::property(d::TK99GenreCodes, "TK99GenreCodes", &C::tk99GenreCodes),
            com::property(d::TownPageGenreCodes, "TownPageGenreCodes", &C::townPageGenreCodes),
            com::property(d::SearchString, "SearchString", &C::searchString),
            com::property(d::ErrorMessage, "ErrorMessage", &C::errorMessage),
            com::property(d::ResultContainer, "ResultContainer", &C::resultContainer),
            com::property(d::ResultContainerCount, "ResultContainerCount", &C::resultContainerCount),
            com::property(d::HistoryContainer, "HistoryContainer", &C::historyContainer),
            com::property(d::HistoryContainerCount, "HistoryContainerCount", &C::historyContainerCount),
            com::method(d::Navigate, "Navigate", &C::navigate), com::method(d::ContextMenu, "ContextMenu", &C::contextMenu),
            com::property(d::SelectedItem, "SelectedItem", &C::selectedItemUnreadable, &C::setSelectedItem));
    }

private:
    // Shared with the band, so that when the band clears the link, the next call made here sees it
    // at once.
    std::shared_ptr<SearchBandLink> link_;
};

}  // namespace sidepanes
