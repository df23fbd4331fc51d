/*
 * Carries each call a page makes to the band behind it and brings the answer back. The COM members
 * go through forwardOut when they have an out-value and through forward when they have none; both
 * look up the band in the shared link, hold it for the length of the call and turn exceptions into
 * E_FAIL. The late-bound members at the end call those COM members, so they get the same checks,
 * then raise a failed HRESULT as an exception and wrap the out-value in an owning type.
 */
#include "sidepanes/search_band_ui.h"

#include "platform/com/exceptions.h"

namespace sidepanes {

namespace {

// Empties an out-value before anything can fail, so a caller never reads what it held before.
void clearOut(com::IUnknown** out) { *out = nullptr; }
// The old pointer is overwritten, not freed: an out-parameter may arrive uninitialised, and
// freeing it could free garbage.
void clearOut(com::BSTR* out) { *out = nullptr; }
void clearOut(int32_t* out) { *out = 0; }
// The overload is picked by the out-pointer's type, so a member with a new out type needs its own
// clearOut before forwardOut compiles for it.
void clearOut(com::VARIANT_BOOL* out) { *out = com::VARIANT_FALSE; }

// The band while one of its members runs, held by its own object so that it stays whatever the
// host does meanwhile.
struct HeldBand {
    // Copies the band pointer once and takes a reference on its object. A link cleared in the
    // middle of a call therefore does not change the band that call is using. A null link and a
    // link without a band both give a null band, which the callers test.
    explicit HeldBand(const std::shared_ptr<SearchBandLink>& link)
        : band(link ? link->band : nullptr), object(link && link->band ? link->bandObject : nullptr) {}
    SearchBandUi* band;
    com::Ptr<com::IUnknown> object;
};

// Runs f on the band for a member with an out-value. The band's own HRESULT passes through
// unchanged, while an exception of any type becomes E_FAIL. With the band gone, a count that held
// 7 on entry comes back as 0 together with E_FAIL.
template <class Out, class F>
com::HRESULT forwardOut(const std::shared_ptr<SearchBandLink>& link, Out* out, F&& f) {
    // Must come before clearOut, which writes through the pointer.
    if (!out) return com::E_POINTER;
    clearOut(out);
    // Declared outside the try block so that the reference outlasts f. If it is the last one, the
    // band goes only when this function leaves, after f has returned. The link is not read again
    // after this line.
    HeldBand held(link);
    if (!held.band) return com::E_FAIL;
    try {
        return f(*held.band);
    } catch (...) { return com::E_FAIL; }
}

template <class F>
com::HRESULT forward(const std::shared_ptr<SearchBandLink>& link, F&& f) {
    HeldBand held(link);
    if (!held.band) return com::E_FAIL;
    try {
        // The lambda runs here, before the member returns, so its references to the member's
        // parameters are still valid.
        return f(*held.band);
    } catch (...) { return com::E_FAIL; }
}

// Anything but a plain object value, such as an empty, string or number variant, becomes a null
// argument and not an error; the band's member then decides what null means. Callers use get() on
// the returned temporary, which lives until the end of the full expression and so covers the whole
// call.
com::Ptr<com::IUnknown> objectOf(const com::Variant& v) {
    if (v.vt == com::VT_UNKNOWN || v.vt == com::VT_DISPATCH) return v.toUnknown();
    return nullptr;
}

// Takes over the reference the getter handed out, without adding one; p drops it on return. A null
// pointer becomes an empty variant, not a variant holding a null object.
com::Variant unknownValue(com::IUnknown* raw) {
    com::Ptr<com::IUnknown> p = com::Ptr<com::IUnknown>::adopt(raw);
    return p ? com::Variant(p.get()) : com::Variant();
}

}  // namespace

com::HRESULT SearchPageObject::get_SearchPropertyNames(com::IUnknown** out) {
    return forwardOut(link_, out, [&](SearchBandUi& b) { return b.uiSearchPropertyNames(out); });
}
com::HRESULT SearchPageObject::get_SearchEngines(com::IUnknown* propertyName, com::IUnknown** out) {
    return forwardOut(link_, out, [&](SearchBandUi& b) { return b.uiSearchEngines(propertyName, out); });
}
com::HRESULT SearchPageObject::IsSupportSecondaryProperty(com::IUnknown* spotSearch, com::IUnknown* propertyName,
                                                          com::BSTR secondary, com::VARIANT_BOOL* out) {
    return forwardOut(link_, out, [&](SearchBandUi& b) {
        return b.uiIsSupportSecondaryProperty(spotSearch, propertyName, secondary, out);
    });
}
com::HRESULT SearchPageObject::Search(com::IUnknown* spotSearch, com::IUnknown* propertyName, com::BSTR text,
                                      com::IUnknown* radius, com::IUnknown* prefCodes, com::IUnknown* tk99,
                                      com::IUnknown* townPage) {
    // A search can keep events flowing, so other members of this object may be entered before this
    // one returns. Each such call builds its own HeldBand.
    return forward(link_, [&](SearchBandUi& b) {
        return b.uiSearch(spotSearch, propertyName, text, radius, prefCodes, tk99, townPage);
    });
}
com::HRESULT SearchPageObject::get_RadiusCodes(com::IUnknown** out) {
    return forwardOut(link_, out, [&](SearchBandUi& b) { return b.uiRadiusCodes(out); });
}
com::HRESULT SearchPageObject::get_PrefCodes(com::IUnknown** out) {
    return forwardOut(link_, out, [&](SearchBandUi& b) { return b.uiPrefCodes(out); });
}
com::HRESULT SearchPageObject::get_TK99GenreCodes(com::IUnknown** out) {
    return forwardOut(link_, out, [&](SearchBandUi& b) { return b.uiTK99GenreCodes(out); });
}
com::HRESULT SearchPageObject::get_TownPageGenreCodes(com::IUnknown** out) {
    return forwardOut(link_, out, [&](SearchBandUi& b) { return b.uiTownPageGenreCodes(out); });
}
com::HRESULT SearchPageObject::get_SearchString(com::BSTR* out) {
    return forwardOut(link_, out, [&](SearchBandUi& b) { return b.uiSearchString(out); });
}
com::HRESULT SearchPageObject::get_ErrorMessage(com::BSTR* out) {
    return forwardOut(link_, out, [&](SearchBandUi& b) { return b.uiErrorMessage(out); });
}
com::HRESULT SearchPageObject::get_ResultContainer(com::IUnknown** out) {
    return forwardOut(link_, out, [&](SearchBandUi& b) { return b.uiResultContainer(out); });
}
com::HRESULT SearchPageObject::get_ResultContainerCount(int32_t* out) {
    return forwardOut(link_, out, [&](SearchBandUi& b) { return b.uiResultContainerCount(out); });
}
com::HRESULT SearchPageObject::get_HistoryContainer(com::IUnknown** out) {
    return forwardOut(link_, out, [&](SearchBandUi& b) { return b.uiHistoryContainer(out); });
}
com::HRESULT SearchPageObject::get_HistoryContainerCount(int32_t* out) {
    return forwardOut(link_, out, [&](SearchBandUi& b) { return b.uiHistoryContainerCount(out); });
}
com::HRESULT SearchPageObject::Navigate(com::IUnknown* object) {
    return forward(link_, [&](SearchBandUi& b) { return b.uiNavigate(object); });
}
com::HRESULT SearchPageObject::ContextMenu(int32_t x, int32_t y) {
    return forward(link_, [&](SearchBandUi& b) { return b.uiContextMenu(x, y); });
}
com::HRESULT SearchPageObject::put_SelectedItem(com::IUnknown* item) {
    return forward(link_, [&](SearchBandUi& b) { return b.uiSelectedItem(item); });
}

// ---- late-bound forms

com::Variant SearchPageObject::searchPropertyNames() {
    com::IUnknown* out = nullptr;
    // A failure throws here, so the out-value is wrapped only after success.
    com::check(get_SearchPropertyNames(&out));
    return unknownValue(out);
}
com::Variant SearchPageObject::searchEngines(const com::Variant& propertyName) {
    com::IUnknown* out = nullptr;
    com::check(get_SearchEngines(objectOf(propertyName).get(), &out));
    return unknownValue(out);
}
bool SearchPageObject::isSupportSecondaryProperty(const com::Variant& spotSearch, const com::Variant& propertyName,
                                                  const std::string& secondary) {
    com::VARIANT_BOOL out = com::VARIANT_FALSE;
    // The temporary string and both object pointers stay alive until IsSupportSecondaryProperty
    // has returned, because they belong to the same full expression.
    com::check(IsSupportSecondaryProperty(objectOf(spotSearch).get(), objectOf(propertyName).get(),
                                          com::Bstr(secondary).get(), &out));
    // Compared with VARIANT_FALSE and not with VARIANT_TRUE, so any nonzero answer counts as true,
    // be it the usual -1 or a 1.
    return out != com::VARIANT_FALSE;
}
void SearchPageObject::search(const com::Variant& spotSearch, const com::Variant& propertyName, const com::Bstr& text,
                              const com::Variant& radius, const com::Variant& prefCodes, const com::Variant& tk99,
                              const com::Variant& townPage) {
    com::check(Search(objectOf(spotSearch).get(), objectOf(propertyName).get(), text.get(), objectOf(radius).get(),
                      objectOf(prefCodes).get(), objectOf(tk99).get(), objectOf(townPage).get()));
}
com::Variant SearchPageObject::radiusCodes() {
    com::IUnknown* out = nullptr;
    com::check(get_RadiusCodes(&out));
    return unknownValue(out);
}
com::Variant SearchPageObject::prefCodes() {
    com::IUnknown* out = nullptr;
    com::check(get_PrefCodes(&out));
    return unknownValue(out);
}
com::Variant SearchPageObject::tk99GenreCodes() {
    com::IUnknown* out = nullptr;
    com::check(get_TK99GenreCodes(&out));
    return unknownValue(out);
}
com::Variant SearchPageObject::townPageGenreCodes() {
    com::IUnknown* out = nullptr;
    com::check(get_TownPageGenreCodes(&out));
    return unknownValue(out);
}
com::Bstr SearchPageObject::searchString() {
    com::BSTR out = nullptr;
    com::check(get_SearchString(&out));
    // Takes ownership of the string the getter allocated, so it is freed once, by the returned
    // Bstr.
    return com::Bstr::adopt(out);
}
com::Bstr SearchPageObject::errorMessage() {
    com::BSTR out = nullptr;
    com::check(get_ErrorMessage(&out));
    return com::Bstr::adopt(out);
}
com::Variant SearchPageObject::resultContainer() {
    com::IUnknown* out = nullptr;
    com::check(get_ResultContainer(&out));
    return unknownValue(out);
}
int32_t SearchPageObject::resultContainerCount() {
    int32_t out = 0;
    // Keeps a failure apart from an empty container: the first throws, the second returns 0.
    com::check(get_ResultContainerCount(&out));
    return out;
}
com::Variant SearchPageObject::historyContainer() {
    com::IUnknown* out = nullptr;
    com::check(get_HistoryContainer(&out));
    return unknownValue(out);
}
int32_t SearchPageObject::historyContainerCount() {
    int32_t out = 0;
    com::check(get_HistoryContainerCount(&out));
    return out;
}
void SearchPageObject::navigate(const com::Variant& object) { com::check(Navigate(objectOf(object).get())); }
void SearchPageObject::contextMenu(int32_t x, int32_t y) { com::check(ContextMenu(x, y)); }
// An empty variant arrives as a null item and is still forwarded.
void SearchPageObject::setSelectedItem(const com::Variant& item) { com::check(put_SelectedItem(objectOf(item).get())); }

}  // namespace sidepanes
