/*
 * Runs spot searches from a set of pages and keeps what the pages show: code lists, engines, the
 * last result, its error text, the history and the selected item. SetSite loads the lists, opens
 * the history and collects the engines; createChildren then puts up the pages, which call back
 * through a page object bound to the band by a shared link. A search goes from uiSearch to search,
 * which builds a restriction, runs the chosen directory and ends on the results page. While it
 * runs, the directory may ask for a connection through the sink, which leads to OnPrepareConnect.
 */
#include "sidepanes/search_band.h"

#include "appservices/appservices_interfaces.h"
#include "platform/com/class_registry.h"
#include "platform/com/connection.h"
#include "platform/com/exceptions.h"
#include "platform/com/safearray.h"
#include "platform/ui/event_guard.h"
#include "platform/ui/message_box.h"
#include "platform/ui/widget_ids.h"
#include "programkit/object_model.h"
#include "sidepanes/code_lists.h"
#include "sidepanes/search_pages.h"
#include "sidepanes/search_progress_dialog.h"
#include "sidepanes/search_restriction.h"
#include "webconnect/webconnect_interfaces.h"

#include <QCoreApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>

namespace sidepanes {

const char* searchPageName(SearchPage page) {
    switch (page) {
    case SearchPage::Search: return "search";
    case SearchPage::Results: return "results";
    case SearchPage::Histories: return "histories";
    }
    // Reached only by a value outside the enumeration.
    return "";
}

// The band's sink on a directory's connection point while a search runs.
class SearchConnectSink : public com::Object<SearchConnectSink, spotdir::IConnectServer> {
public:
    explicit SearchConnectSink(SearchBand* band) : band_(band) {}
    // The sink is reference counted and a directory may hold it longer than the band lives, so the
    // band's destructor cuts this plain pointer.
    void detach() { band_ = nullptr; }
    // Without a band a connection is refused, while a disconnect is reported as done because
    // nothing is left to do.
    com::HRESULT OnPrepareConnect() override { return band_ ? band_->OnPrepareConnect() : com::E_FAIL; }
    com::HRESULT OnDisconnect() override { return band_ ? band_->OnDisconnect() : com::S_OK; }

private:
    SearchBand* band_;
};

namespace {

// An empty pointer is no error: the caller gets null and S_OK. Otherwise QueryInterface adds the
// reference that the caller must release.
template <class T>
com::HRESULT handOut(const com::Ptr<T>& p, com::IUnknown** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    if (p) p->QueryInterface(com::IUnknown::iid, reinterpret_cast<void**>(out));
    return com::S_OK;
}

// The names a directory's enumeration handed out, with the strings and the array freed.
std::vector<std::string> takeNames(com::BSTR* names, int32_t count) {
    // Takes over the array and its strings. Each string is copied before it is freed, and the
    // array goes last because the loop still reads from it.
    std::vector<std::string> out;
    if (!names) return out;
    for (int32_t i = 0; i < count; ++i) {
        out.emplace_back(com::bstrView(names[i]));
        com::SysFreeString(names[i]);
    }
    com::CoTaskMemFree(names);
    return out;
}

// A bag's "Code" as text; none when it is missing or does not convert.
std::optional<std::string> codeOf(com::IUnknown* object) {
    if (!object) return std::nullopt;
    auto bag = com::Ptr<com::IUnknown>(object).query<corebag::ICoreBag>();
    if (!bag) return std::nullopt;
    com::Variant code;
    // A value that is empty or null counts as missing, just like a failed read.
    if (com::FAILED(bag->Read("Code", code.put(), nullptr)) || code.isEmpty() || code.isNull()) return std::nullopt;
    com::Variant text;
    // The code may be stored as a number; 12, for instance, becomes the text "12", so that it can
    // be compared with property names.
    if (com::FAILED(com::VariantChangeType(text.put(), &code, 0, com::VT_BSTR))) return std::nullopt;
    return text.toString();
}

// A task-allocated path record of the history folder, freed with FreeObjectPath.
struct PathRecord {
    spotdir::OBJECTPATH* path = nullptr;
    ~PathRecord() { spotdir::FreeObjectPath(path); }
};

// Builds the record that names the history folder. The caller owns the result; on failure the part
// already built is freed and an exception is thrown.
spotdir::OBJECTPATH* newHistoryPath(const std::string& folder) {
    auto* path = static_cast<spotdir::OBJECTPATH*>(com::CoTaskMemAlloc(sizeof(spotdir::OBJECTPATH)));
    if (!path) throw com::OleException(com::E_OUTOFMEMORY);
    // Zeroing first means that a field not yet filled holds null, not a stray value, if the record
    // has to be freed early.
    std::memset(path, 0, sizeof(*path));
    path->cbSize = spotdir::kObjectPathSize;
    path->Attribute = spotdir::kObjectPathContainer;
    path->Order = 1;
    com::VariantInit(&path->ID);
    path->Name = com::SysAllocString(kHistoryPathName);
    // The id has three parts divided by tabs: the directory's ProgID, the figure 1 and the folder.
    // A folder C:\h gives the ProgID, a tab, 1, a tab and C:\h.
    const std::string id = std::string(kDiskDirectoryProgId) + "\t1\t" + folder;
    // detach moves the string into the record, which owns it from here on.
    com::Variant(id).detach(&path->ID);
    if (!path->Name || path->ID.vt != com::VT_BSTR) {
        spotdir::FreeObjectPath(path);
        throw com::OleException(com::E_OUTOFMEMORY);
    }
    return path;
}

}  // namespace

// The page object gets the shared link rather than the band, so a page that outlives the band
// finds null pointers there instead of a dead object.
SearchBand::SearchBand() : link_(std::make_shared<SearchBandLink>()), sink_(com::make<SearchConnectSink>(this)) {
    link_->band = this;
    link_->bandObject = static_cast<torvek::ITKExplorerBand*>(this);
    addCommands();
}

// Everything that could still call the band is cut first: the link, the sink and then the window's
// destroyed signal, whose handler captures this.
SearchBand::~SearchBand() {
    link_->band = nullptr;
    link_->bandObject = nullptr;
    sink_->detach();
    QObject::disconnect(windowGone_);
    pageObject_.reset();
}

void SearchBand::finalRelease() {
    // A page that calls from now on finds no band.
    link_->band = nullptr;
    link_->bandObject = nullptr;
    // The base clears the site, so it runs after the link is cut; a page can then no longer reach
    // a band that is losing its host.
    ExplorerBand<SearchBand>::finalRelease();
}

QWidget* SearchBand::mainWindow() const { return ui::widgetOfId(mainWindowId()); }

// Gives 0 when there is no application or it does not tell its window.
uint32_t SearchBand::mainWindowId() const {
    auto app = application();
    int32_t id = 0;
    if (!app || com::FAILED(app->get_HWND(&id))) return 0;
    return static_cast<uint32_t>(id);
}

// ---- the site

com::HRESULT SearchBand::SetSite(com::IUnknown* site) {
    // The site is stored before anything else because the steps below, and the progress window's
    // owner lookup, go through it.
    setSite(site);
    // Clearing the site ends here; lists, engines and history stay loaded until the next site
    // replaces them.
    if (!site) return com::S_OK;
    try {
        // The progress window is made once and kept across later sites. It gets a function for its
        // owner, not a widget, so the main window can be looked up when it is needed.
        if (!progress_) {
            progress_ = std::make_unique<SearchProgressDialog>([this] { return mainWindow(); });
            progress_->setMessageBoxes(false);
            progress_->setOwnerCallback([](int) {});
        }

        propertyNames_ = LoadCodeList(kSearchPropNameList);
        radiusCodes_ = LoadCodeList(kSearchRadiusList);
        prefCodes_ = LoadCodeList(kPrefCodeList);
        tk99Codes_ = LoadCodeList(kTK99GenreCodeList);
        townPageCodes_ = LoadCodeList(kTownPageGenreCodeList);

        // The helper is optional: without it, searches work but are not added to the history.
        historyHelper_ = com::tryCreateInstance<appservices::IHistoryHelper>(kHistoryHelperProgId);

        // A history that cannot be opened ends the setup before the engines are built.
        com::HRESULT hr = openHistory();
        if (com::FAILED(hr)) return hr;

        buildEngines();
        // One usable engine is enough; with none, the host is told that siting failed.
        if (engines_.empty()) {
            ui::messageBox(kNoEngineMessage);
            return com::E_FAIL;
        }
        return com::S_OK;
    } catch (...) { return com::E_FAIL; }
}

com::HRESULT SearchBand::openHistory() {
    // Cleared first, so a failed reopening does not leave the container of an earlier site in
    // place.
    history_ = nullptr;
    auto directory = com::tryCreateInstance<spotdir::ISpotContainer>(kRecentDirectoryProgId);
    if (!directory) {
        ui::messageBox(kHistoryDirectoryFailedMessage);
        return com::E_FAIL;
    }
    try {
        PathRecord record;
        // Without the folder object the user is told, but the directory is still asked, with a
        // null path.
        if (auto folders = com::tryCreateInstance<appservices::ITorvekFolder>(appservices::kTorvekFolderProgId)) {
            com::Bstr folder;
            // A failure here throws, so the handler below clears the history and shows its own
            // message.
            com::check(folders->get_HistoryFolder(folder.put()));
            record.path = newHistoryPath(folder.str());
        } else {
            ui::messageBox(kFolderObjectFailedMessage);
        }
        com::Ptr<com::IUnknown> object;
        com::check(directory->GetObject(record.path, object.put()));
        history_ = object.query<spotdir::ISpotContainer>();
        // An object that is not a container counts as a failure too, because the pages need to
        // count and list its items.
        if (!history_) throw com::OleException(com::E_NOINTERFACE);
    } catch (...) {
        history_ = nullptr;
        ui::messageBox(kHistoryContainerFailedMessage);
        return com::E_FAIL;
    }
    return com::S_OK;
}

void SearchBand::buildEngines() {
    // Starting from an empty list keeps a second siting from listing each engine twice.
    engines_.clear();
    for (const char* progId : kSearchEngineProgIds) {
        // An engine that fails on the way is left out; the next one is tried.
        ui::guarded(ui::logAs("search band: an engine"), [&] {
            auto directory = com::tryCreateInstance<spotdir::ISpotSearch>(progId);
            if (!directory) return;
            // An engine has to offer both interfaces: one to search, the other to say which
            // properties it can search by.
            auto info = directory.query<spotdir::IDirectoryServiceInfo>();
            if (!info) return;
            SearchEngineEntry entry{progId, {}, directory};
            int32_t count = 0;
            com::BSTR* names = nullptr;
            // A failed enumeration keeps the engine with no names; uiSearchEngines then lists it
            // only for a property that has no code.
            if (com::SUCCEEDED(info->EnumSearchProperty(&count, &names))) entry.propertyNames = takeNames(names, count);
            engines_.push_back(std::move(entry));
        });
    }
}

// ---- the window

void SearchBand::createChildren(BandWindow& window) {
    // The page object comes before the pages, which receive it as the object they call.
    pageObject_ = com::make<SearchPageObject>(link_);
    // The page object is dropped together with the window. The connection is kept so that the
    // destructor can undo it if the band goes first.
    windowGone_ = QObject::connect(&window, &QObject::destroyed, [this] { pageObject_.reset(); });
    // A host already given through setPageHost is kept; the standard pages are made only when
    // there is none.
    if (!host_)
        host_ = std::make_unique<SearchPages>(&window, pageObject_.query<com::IDispatch>(),
                                              [this](SearchPage page) { showPage(page); });
    if (QWidget* w = host_->widget()) w->show();
    showPage(SearchPage::Search);
    layoutChildren(window.size());
}

void SearchBand::layoutChildren(const QSize& size) {
    if (host_)
        if (QWidget* w = host_->widget()) w->setGeometry(0, 0, size.width(), size.height());
}

// Takes ownership of the new host and destroys the old one. The new host is placed in the window
// if there is one, then put on the page last asked for.
void SearchBand::setPageHost(std::unique_ptr<SearchPageHost> host) {
    host_ = std::move(host);
    if (!host_) return;
    if (QWidget* window = bandWindow()) {
        if (QWidget* w = host_->widget()) {
            if (w->parentWidget() != window) w->setParent(window);
            w->show();
        }
        layoutChildren(window->size());
    }
    host_->showPage(page_);
}

void SearchBand::showPage(SearchPage page) {
    // The page is remembered even without a host, so that setPageHost can show it later.
    page_ = page;
    if (host_) host_->showPage(page);
}

com::Ptr<ISearchBandUI> SearchBand::pageObject() const { return com::Ptr<ISearchBandUI>(pageObject_.get()); }

com::HRESULT SearchBand::translateKey(QKeyEvent* key) {
    if (!key) return com::S_FALSE;
    // Only the press of an arrow key is turned away here; its release goes on to the focus check
    // below.
    if (key->type() == QEvent::KeyPress) {
        switch (key->key()) {
        case Qt::Key_Left:
        case Qt::Key_Up:
        case Qt::Key_Right:
        case Qt::Key_Down: return com::S_FALSE;  // the page's own controls move with them
        default: break;
        }
    }
    QWidget* pages = host_ ? host_->widget() : nullptr;
    if (!pages) return com::S_FALSE;
    QWidget* focus = focusWidget();
    // Keys are forwarded only while the focus is on a widget of the pages; otherwise the host
    // keeps them.
    if (!focus || !within(focus, pages)) return com::S_FALSE;
    // Tab moves the focus within the page, which takes it. It goes as accepted, as a key arrives:
    // a widget moves the focus without accepting the key, and passed on as ignored it would reach
    // each parent in turn, every one of them moving the focus again.
    const bool focusKey = (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
                          !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    // Other keys start out as ignored, so being accepted afterwards shows that a widget used them.
    // Ctrl+Tab is treated this way as well, since a modifier keeps it from being a focus key.
    key->setAccepted(focusKey);
    QCoreApplication::sendEvent(focus, key);
    return focusKey || key->isAccepted() ? com::S_OK : com::S_FALSE;
}

com::HRESULT SearchBand::Refresh() {
    // Reloads the pages only; the engines and the history container stay as SetSite left them.
    if (host_) host_->reload();
    return com::S_OK;
}

// ---- ITKExplorerBand

com::HRESULT SearchBand::get_SelectedSpotObjectCount(int32_t* out) {
    if (!out) return com::E_POINTER;
    *out = selected_ ? 1 : 0;
    return com::S_OK;
}

com::HRESULT SearchBand::get_SelectedSpotObjectArray(com::VARIANT* out) {
    if (!out) return com::E_POINTER;
    // The caller's variant is made empty first, so it is valid both when nothing is selected and
    // when building the array fails.
    com::VariantInit(out);
    try {
        if (selected_) {
            com::SafeArray array(com::VT_UNKNOWN, 1);
            array.set(0, com::Variant(selected_.get()));
            com::Variant(std::move(array)).detach(out);
        }
    } catch (...) { return com::E_FAIL; }
    return com::S_OK;
}

com::HRESULT SearchBand::OnOpenDatabase(com::BSTR fileName) {
    if (!fileName) return com::E_INVALIDARG;
    // Engines without the database interface are passed over. The result of each Open is not
    // looked at, so one that fails does not keep the next from being asked.
    for (const auto& engine : engines_)
        if (auto db = engine.directory.query<spotdir::IDBOperation>()) db->Open(fileName, 0);
    return com::S_OK;
}

com::HRESULT SearchBand::OnCloseDatabase() {
    for (const auto& engine : engines_)
        if (auto db = engine.directory.query<spotdir::IDBOperation>()) db->Close();
    return com::S_OK;
}

// ---- the search

com::HRESULT SearchBand::uiSearch(com::IUnknown* spotSearch, com::IUnknown* propertyName, com::BSTR text,
                                  com::IUnknown* radius, com::IUnknown* prefCodes, com::IUnknown* tk99,
                                  com::IUnknown* townPage) {
    // Events processed during a search may ask for another one: the running one is left alone.
    if (searching_) return com::E_FAIL;
    // The flag is set before the call and cleared after the handler, which catches everything. If
    // an exception could skip the clearing, each later search would be refused.
    searching_ = true;
    com::HRESULT hr = com::E_FAIL;
    try {
        hr = search(spotSearch, propertyName, text, radius, prefCodes, tk99, townPage);
    } catch (...) { hr = com::E_FAIL; }
    searching_ = false;
    return hr;
}

com::HRESULT SearchBand::search(com::IUnknown* spotSearch, com::IUnknown* propertyName, com::BSTR text,
                                com::IUnknown* radius, com::IUnknown* prefCodes, com::IUnknown* tk99,
                                com::IUnknown* townPage) {
    com::Ptr<com::IUnknown> site;
    // A search needs a host, so without a site it stops before anything is locked or reset.
    if (com::FAILED(getSite(com::IUnknown::iid, site.putVoid())) || !site) return com::E_FAIL;

    // The main application's user interface stays locked, but for the progress window, until the
    // search returns, whatever its outcome.
    auto app = application();
    struct UiLock {
        com::Ptr<appservices::IApplication> app;
        ~UiLock() {
            if (app) app->UIUnlock();
        }
    } lock;
    if (app) {
        app->UILock(static_cast<int32_t>(ui::widgetId(progress_ ? progress_->dialog() : nullptr)));
        // Set only after UILock was called, so the destructor unlocks just what was locked, on
        // every way out of the function.
        lock.app = app;
    }

    // The last search's result, text and message go before the checks below, so that an early
    // return does not leave old data for the pages.
    result_ = nullptr;
    // A null text is kept apart from an empty one, and uiSearchString hands back the same
    // difference.
    searchString_ = text ? std::optional<std::string>(std::string(com::bstrView(text))) : std::nullopt;
    errorMessage_.clear();

    auto directory = spotSearch ? com::Ptr<com::IUnknown>(spotSearch).query<spotdir::ISpotSearch>() : nullptr;
    // An unusable directory is not reported as an error: the call succeeds and the result stays
    // empty.
    if (!directory) return com::S_OK;

    // A directory without the connection events simply is not advised.
    com::Advised advised;
    // advised is declared after the lock, so it is destroyed before the user interface is
    // unlocked.
    advised.advise(directory.get(), spotdir::IConnectServer::iid, static_cast<spotdir::IConnectServer*>(sink_.get()));

    if (!propertyName || !com::Ptr<com::IUnknown>(propertyName).query<corebag::ICoreBag>()) return com::S_OK;
    const std::optional<std::string> code = codeOf(propertyName);
    if (!directory.query<spotdir::IDirectoryServiceInfo>()) return com::S_OK;

    if (!app) return com::E_POINTER;
    com::Ptr<com::IUnknown> view;
    if (com::FAILED(app->get_CurrentView(view.put())) || !view) return com::E_POINTER;
    com::Ptr<com::IUnknown> viewInfo;
    // The view's details are optional. If the view has no such interface or gives no bag, the
    // pointer stays null and the search goes on.
    if (auto tkView = view.query<torvek::ITKView>()) {
        com::Ptr<com::IUnknown> info;
        if (com::SUCCEEDED(tkView->get_ViewInfo(info.put())) && info) viewInfo = info.query<corebag::ICoreBag>();
    }

    SearchRestrictionInput input;
    // The input only borrows these texts, so code and searchText have to live until the
    // restriction is built.
    input.propertyCode = code ? code->c_str() : nullptr;
    // Without a code there is nothing to look up, and the sign falls back to IS_NE.
    input.sign = code ? SearchPropertyTable(*code) : spotdir::IS_NE;
    const std::string searchText(com::bstrView(text));
    input.text = searchText.c_str();
    input.viewInfo = viewInfo.get();
    input.radius = radius;
    input.prefectures = prefCodes;
    input.tk99Genres = tk99;
    input.townPageGenres = townPage;
    SearchRestriction built = BuildSearchRestriction(input);
    // No restriction means that the input could not be used: its error goes to the results page
    // and the directory is not asked at all.
    if (!built.set) {
        errorMessage_ = built.error;
        showPage(SearchPage::Results);
        return com::S_OK;
    }

    // The text is cleared before the search, so whatever is found there afterwards comes from this
    // run.
    if (progress_) progress_->clearErrorText();
    com::Ptr<spotdir::ISpotContainer> found;
    // During this call the directory may call the sink, and OnPrepareConnect may then set
    // errorMessage_ and switch the page.
    const com::HRESULT hr = directory->Search(built.set.get(), progress_.get(), found.put());
    built.set.reset();
    if (com::FAILED(hr)) {
        if (progress_) progress_->hide();
        // The directory's own report wins; without one, a refused connection keeps its message.
        if (progress_ && !progress_->errorText().empty()) errorMessage_ = progress_->errorText();
        showPage(SearchPage::Results);
        // The failure is told by the message on the results page, so the call itself still
        // succeeds.
        return com::S_OK;
    }
    if (!found) return com::E_POINTER;
    result_ = found;
    // The suite's directories hand back an empty container when they stop (no data to search, no
    // match, too many): the stop's report says why, and the results page shows it.
    if (progress_ && !progress_->errorText().empty()) errorMessage_ = progress_->errorText();

    int32_t count = 0;
    // Only a result with at least one item enters the history; a count of 0 goes straight to the
    // results page. The history container is refreshed only if the helper returned a path.
    if (com::SUCCEEDED(result_->get_Count(&count)) && count > 0 && historyHelper_) {
        com::Bstr path;
        if (com::SUCCEEDED(historyHelper_->AddHistory(result_.get(), path.put())) && !path.view().empty() && history_)
            history_->Refresh();
    }
    showPage(SearchPage::Results);
    return com::S_OK;
}

com::HRESULT SearchBand::OnPrepareConnect() {
    try {
        auto app = application();
        if (!app) return com::E_FAIL;
        com::Ptr<com::IUnknown> unknown;
        if (com::FAILED(app->get_INetConnectObject(unknown.put())) || !unknown) return com::E_FAIL;
        auto connect = unknown.query<webconnect::IINetConnect>();
        if (!connect) return com::E_FAIL;
        com::VARIANT_BOOL linked = com::VARIANT_FALSE;
        // The call has to succeed and also report a link; success with a false flag is treated as
        // a refused connection.
        if (com::SUCCEEDED(connect->Link(mainWindowId(), &linked)) && linked != com::VARIANT_FALSE) return com::S_OK;
        // The message stays for search(), which replaces it only if the directory leaves a report
        // of its own.
        errorMessage_ = kConnectFailedMessage;
        showPage(SearchPage::Results);
        return com::E_FAIL;
    } catch (...) { return com::E_FAIL; }
}

// ---- the pages' members

com::HRESULT SearchBand::uiSearchPropertyNames(com::IUnknown** out) { return handOut(propertyNames_, out); }
com::HRESULT SearchBand::uiRadiusCodes(com::IUnknown** out) { return handOut(radiusCodes_, out); }
com::HRESULT SearchBand::uiPrefCodes(com::IUnknown** out) { return handOut(prefCodes_, out); }
com::HRESULT SearchBand::uiTK99GenreCodes(com::IUnknown** out) { return handOut(tk99Codes_, out); }
com::HRESULT SearchBand::uiTownPageGenreCodes(com::IUnknown** out) { return handOut(townPageCodes_, out); }
// Null with S_OK until a search has produced a container, and again from the start of the next
// one.
com::HRESULT SearchBand::uiResultContainer(com::IUnknown** out) { return handOut(result_, out); }
com::HRESULT SearchBand::uiHistoryContainer(com::IUnknown** out) { return handOut(history_, out); }

com::HRESULT SearchBand::uiSearchEngines(com::IUnknown* propertyName, com::IUnknown** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    // A property that is no bag gives null, whereas a proper one that no engine supports gives an
    // empty collection.
    if (!propertyName || !com::Ptr<com::IUnknown>(propertyName).query<corebag::ICoreBag>()) return com::S_OK;
    com::Ptr<corebag::IObjectCollection2> list;
    try {
        list = com::createInstance<corebag::IObjectCollection2>(corebag::CLSID_ObjectCollection);
    } catch (...) {
        // Without a collection there is nothing to answer with: the caller hears why.
        return com::resultFromCurrentException();
    }
    const std::optional<std::string> code = codeOf(propertyName);
    for (const auto& engine : engines_) {
        // A property without a code filters nothing out. With the code "A", an engine naming "A"
        // and "B" is listed and one naming only "C" is skipped.
        if (code && std::find(engine.propertyNames.begin(), engine.propertyNames.end(), *code) ==
                        engine.propertyNames.end())
            continue;
        com::check(list->AddTail(engine.directory.get()));
    }
    return handOut(list, out);
}

com::HRESULT SearchBand::uiIsSupportSecondaryProperty(com::IUnknown* spotSearch, com::IUnknown* propertyName,
                                                      com::BSTR secondary, com::VARIANT_BOOL* out) {
    if (!out) return com::E_POINTER;
    *out = com::VARIANT_FALSE;
    try {
        if (!spotSearch || !propertyName) return com::S_OK;
        auto info = com::Ptr<com::IUnknown>(spotSearch).query<spotdir::IDirectoryServiceInfo>();
        if (!info || !com::Ptr<com::IUnknown>(propertyName).query<corebag::ICoreBag>()) return com::S_OK;
        const std::optional<std::string> code = codeOf(propertyName);
        int32_t count = 0;
        com::BSTR* names = nullptr;
        // A property without a code is asked about with an empty string. A refusal leaves the
        // answer at false and still returns S_OK.
        if (com::FAILED(info->EnumSecondarySearchProperty(com::Bstr(code.value_or("")).get(), &count, &names)))
            return com::S_OK;
        const auto list = takeNames(names, count);
        const std::string_view wanted = com::bstrView(secondary);
        if (std::find(list.begin(), list.end(), wanted) != list.end()) *out = com::VARIANT_TRUE;
    } catch (...) {
        // A directory that cannot list its secondary properties offers none.
        *out = com::VARIANT_FALSE;
    }
    return com::S_OK;
}

com::HRESULT SearchBand::uiSearchString(com::BSTR* out) {
    // Null when the last search had no text; otherwise a new string that the caller owns.
    if (!out) return com::E_POINTER;
    *out = searchString_ ? com::Bstr(*searchString_).detach() : nullptr;
    return com::S_OK;
}

com::HRESULT SearchBand::uiErrorMessage(com::BSTR* out) {
    if (!out) return com::E_POINTER;
    *out = com::Bstr(errorMessage_).detach();
    return com::S_OK;
}

com::HRESULT SearchBand::uiResultContainerCount(int32_t* out) {
    if (!out) return com::E_POINTER;
    *out = 0;
    // Set to 0 again because a failing get_Count may already have written to the caller's
    // variable.
    if (result_ && com::FAILED(result_->get_Count(out))) *out = 0;
    return com::S_OK;
}

com::HRESULT SearchBand::uiHistoryContainerCount(int32_t* out) {
    if (!out) return com::E_POINTER;
    *out = 0;
    if (history_ && com::FAILED(history_->get_Count(out))) *out = 0;
    return com::S_OK;
}

// The checks have an order that callers can see: no site gives E_FAIL, then a null object
// E_POINTER, then a folder S_OK without any navigation. Only after that does a missing application
// count as a failure.
com::HRESULT SearchBand::uiNavigate(com::IUnknown* object) {
    auto app = application();
    com::Ptr<com::IUnknown> site;
    if (com::FAILED(getSite(com::IUnknown::iid, site.putVoid())) || !site) return com::E_FAIL;
    if (!object) return com::E_POINTER;
    if (com::Ptr<com::IUnknown>(object).query<spotdir::ISpotContainer>()) return com::S_OK;  // a folder of the tree
    if (!app) return com::E_FAIL;
    return app->Navigate(object, view::Default);
}

com::HRESULT SearchBand::uiContextMenu(int32_t x, int32_t y) {
    QWidget* window = bandWindow();
    if (!window) return com::E_FAIL;
    // The band window owns the menu, so the chosen command comes back to the handlers registered
    // in addCommands.
    dirclient::TrackContextMenu(window, bandContextMenu(), popup::SearchBand, QPoint(x, y), window);
    return com::S_OK;
}

com::HRESULT SearchBand::uiSelectedItem(com::IUnknown* item) {
    // Held until the page reports another item; null clears it. The context menu and the
    // selected-spot queries read this one field.
    selected_ = item;
    return com::S_OK;
}

// ---- the context menu's commands

void SearchBand::navigateSelected(int32_t viewType) {
    auto app = application();
    // A command may arrive after the selection or the site was cleared, and then does nothing.
    if (!app || !selected_) return;
    app->Navigate(selected_.get(), viewType);
}

// Runs from the constructor, when neither site nor selection exists. The handlers therefore
// capture the band and read selected_ each time they are called.
void SearchBand::addCommands() {
    CommandMap& map = commands();
    const std::pair<int, int32_t> views[] = {
        {cmd::OpenMap, view::Map}, {cmd::OpenCard, view::Card}, {cmd::OpenWeb, view::Web}};
    for (const auto& [id, type] : views) {
        map.add(
            id, [this, type] { navigateSelected(type); },
            [this, type](CommandUi& ui) { ui.enable(spotViewEnabled(selected_.get(), type)); });
    }
}

}  // namespace sidepanes
