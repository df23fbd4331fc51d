// The search band over scripted search engines and the test directory: getting the site, the
// page object's members, the search flow with its outcomes, the progress window, dial-up, the
// history, and the selection with its commands.
#include "platform/com/class_factory.h"
#include "platform/com/class_registry.h"
#include "appservices/appservices_interfaces.h"
#include "platform/ui/widget_ids.h"
#include "search_fixture.h"
#include "sidepanes/search_progress_dialog.h"
#include "testing/data_root.h"
#include "testing/spotdir/test_spot_directory.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QApplication>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <filesystem>

namespace {

using namespace sp_search_testing;
using sidepanes::ISearchBandUI;
using sidepanes::SearchBand;
using torvek_testing::TestSearchStep;
using Kind = torvek_testing::TestSearchStep::Kind;

// The cast down from the interface is unchecked, so this is for bands made with the search band's
// ProgID only. The pointer returned holds no reference: it is good for as long as the SitedBand
// lives.
SearchBand* bandOf(const SitedBand& sited) {
    auto band = sited.as<torvek::ITKExplorerBand>();
    return band ? static_cast<SearchBand*>(band.get()) : nullptr;
}

// Builds one scripted step. The arguments are positional, so a hit has to pass three zeros before
// the spot's id, which travels in text; for a stop the same field carries the error message.
TestSearchStep step(Kind kind, uint32_t progress = 0, uint32_t max = 0, uint32_t code = 0, std::string text = {},
                    com::HRESULT result = com::S_OK) {
    TestSearchStep s;
    s.kind = kind;
    s.progress = progress;
    s.progressMax = max;
    s.code = code;
    s.text = std::move(text);
    s.result = result;
    return s;
}

// Three spots in the test directory.
void stationTree() {
    // The scenario is shared state reached by reference, so this replaces the root for whatever
    // searches next. The first spot has the same coordinates as the view that site() sets up.
    auto& scenario = torvek_testing::testDirectoryScenario();
    scenario.root = torvek_testing::testFolder(
        "", "", {torvek_testing::testSpot("東京駅", "s1", 35000000, 12600000),
                 torvek_testing::testSpot("大阪駅", "s2", 34000000, 12400000),
                 torvek_testing::testSpot("京都タワー", "s3", 34500000, 12500000)});
}

// A course that finds the first two spots.
torvek_testing::TestSearchScript hitsScript() {
    // The hits name their spots by id, so a test that counts them calls stationTree() too, which
    // defines s1 and s2. The course ends with a completed status at 100 of 100.
    torvek_testing::TestSearchScript script;
    script.steps = {step(Kind::Start), step(Kind::Progress, 50, 100, spotdir::kStatusSearching),
                    step(Kind::Hit, 0, 0, 0, "s1"), step(Kind::Hit, 0, 0, 0, "s2"),
                    step(Kind::Progress, 100, 100, spotdir::kStatusCompleted)};
    return script;
}

// A course that breaks off at 99 of 100 and then stops with the given text. The failure is set
// twice, on the stop step and on the script's own result, so a test can change the final answer
// and keep the stop.
torvek_testing::TestSearchScript failingScript(std::string text) {
    torvek_testing::TestSearchScript script;
    script.steps = {step(Kind::Start), step(Kind::Progress, 99, 100, spotdir::kStatusDatabaseError, "db"),
                    step(Kind::Stop, 0, 0, 0, std::move(text), com::E_FAIL)};
    script.result = com::E_FAIL;
    return script;
}

// Sets up a sited search band with fakes around it. What an engine says about its properties is
// read while the band is sited, so tests that script this call world(), then change the scripts,
// then call site(); the others call open(), which does both.
class SearchBandTest : public ::testing::Test {
protected:
    // The served classes first (scripts may be set after it), then the band, sited.
    void world(std::vector<bool> engines = {true, true, true, true, true}, Serve history = Serve::Fake,
               Serve helper = Serve::Fake, Serve folders = Serve::Fake) {
        // The flags follow the order of kSearchEngineProgIds, and false leaves that engine's class
        // unserved, so the band cannot create it.
        world_ = std::make_unique<SearchWorld>(std::move(engines), history, helper, folders);
    }
    void open(std::vector<bool> engines = {true, true, true, true, true}, Serve history = Serve::Fake,
              Serve helper = Serve::Fake, Serve folders = Serve::Fake) {
        world(std::move(engines), history, helper, folders);
        site();
    }
    // Puts a frame id and a view with a position into the application, sites the band and fetches
    // its page object. The position is what radius searches use as their centre.
    void site() {
        app_->frameId = static_cast<int32_t>(ui::widgetId(&host_.window));
        app_->view->info = bag({{"Longitude", com::Variant(int32_t{35000000})},
                                {"Latitude", com::Variant(int32_t{12600000})}});
        sited_ = std::make_unique<SitedBand>(sidepanes::kSearchBandProgId, &host_.window, app_);
        band_ = bandOf(*sited_);
        ASSERT_TRUE(band_);
        // Read before the page host is swapped, so it shows the page that siting itself chose.
        shownAtCreation_ = band_->currentPage();
        // The recorder writes page changes into pages_ through a plain pointer, so pages_ has to
        // outlive the band.
        band_->setPageHost(std::make_unique<RecordingPageHost>(&pages_));
        ui_ = band_->pageObject();
        ASSERT_TRUE(ui_);
    }
    // Lets go of the page object, then the band, then the served classes that the band's engines
    // came from. Left to the members' own destruction, pages_ would go first, while the band's
    // page host still points to it.
    void TearDown() override {
        ui_ = nullptr;
        sited_.reset();
        world_.reset();
    }

    // Searches by ProgID and not by position, because skipped engines move the later ones up: with
    // engines 0, 2 and 3 left out, engine 4 sits at position 1. Gives null for an engine the band
    // did not keep.
    com::Ptr<spotdir::ISpotSearch> engine(int index) const {
        for (const auto& e : band_->engines())
            if (e.progId == sidepanes::kSearchEngineProgIds[index]) return e.directory;
        return nullptr;
    }
    // Runs one search the way the page does, through the page object. Restrictions left out go in
    // as null, and a null code sends a property object without a Code. The call returns when the
    // search is over, so results can be read straight after it.
    com::HRESULT search(int engineIndex, const char* code, const char* text, Ptr<com::IUnknown> radius = nullptr,
                        Ptr<com::IUnknown> prefs = nullptr, Ptr<com::IUnknown> tk99 = nullptr,
                        Ptr<com::IUnknown> townPage = nullptr) {
        auto property = code ? bag({{"Code", com::Variant(code)}, {"Name", com::Variant("n")}}) : bag({});
        auto directory = engine(engineIndex);
        return ui_->Search(directory.get(), property.get(), com::Bstr(text).get(), radius.get(), prefs.get(),
                           tk99.get(), townPage.get());
    }
    std::string errorMessage() const {
        com::Bstr text;
        EXPECT_EQ(ui_->get_ErrorMessage(text.put()), com::S_OK);
        return text.str();
    }
    // Starts at -1, so a getter that answers S_OK without writing cannot pass for a count of zero.
    int32_t resultCount() const {
        int32_t n = -1;
        EXPECT_EQ(ui_->get_ResultContainerCount(&n), com::S_OK);
        return n;
    }
    // The application calls expected from exactly one search: a lock that names the progress
    // window, then an unlock. Tests that search more than once clear uiCalls in between or count
    // its entries.
    std::vector<std::string> lockedAndUnlocked() const {
        return {"lock " + std::to_string(ui::widgetId(band_->progressDialog()->dialog())), "unlock"};
    }

    Host host_;
    MessageBoxes boxes_;
    Ptr<SearchApplication> app_ = com::make<SearchApplication>();
    std::unique_ptr<SearchWorld> world_;
    std::unique_ptr<SitedBand> sited_;
    // Points into the band that sited_ owns, so a test that resets sited_ clears this as well.
    SearchBand* band_ = nullptr;
    // Starts as the page that is not expected, so finding Search in it shows that site() read it
    // from the band.
    sidepanes::SearchPage shownAtCreation_ = sidepanes::SearchPage::Results;
    Ptr<ISearchBandUI> ui_;
    std::vector<std::string> pages_;
};

// ---- the site

TEST_F(SearchBandTest, TheSiteBuildsEnginesHistoryListsAndAHiddenProgressWindow) {
    world();
    // Set between world() and site() because the names are collected during siting. Engine 0 keeps
    // the fake's own names, which shows that each engine gets its own list.
    engineScript(1).properties = std::vector<std::string>{"Address", "ZipCode"};
    site();
    EXPECT_EQ(shownAtCreation_, sidepanes::SearchPage::Search);
    EXPECT_EQ(pages_, std::vector<std::string>{"search"});
    EXPECT_TRUE(boxes_.texts.empty());

    ASSERT_EQ(band_->engines().size(), 5u);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(band_->engines()[i].progId, sidepanes::kSearchEngineProgIds[i]);
    EXPECT_EQ(band_->engines()[0].propertyNames, (std::vector<std::string>{"Name", "Keyword"}));
    EXPECT_EQ(band_->engines()[1].propertyNames, (std::vector<std::string>{"Address", "ZipCode"}));

    // Siting gives the history directory exactly one path, made of the directory's ProgID, a
    // number and the folder, with tabs between them.
    const HistoryRecord& h = historyRecord();
    ASSERT_EQ(h.pathIds.size(), 1u);
    EXPECT_EQ(h.pathIds[0], "SpotDirectoryService.DiskDirectory.1\t1\t/home/user/history");
    EXPECT_EQ(h.pathNames[0], "履歴");
    EXPECT_EQ(h.pathAttributes[0], 5);
    EXPECT_EQ(h.pathOrders[0], 1);
    EXPECT_EQ(h.pathSizes[0], spotdir::kObjectPathSize);
    int32_t count = -1;
    EXPECT_EQ(ui_->get_HistoryContainerCount(&count), com::S_OK);
    EXPECT_EQ(count, 3);

    // The five getters have the same signature, so one loop can call them through a member
    // pointer. Each must already give a filled collection before any search has run.
    for (auto getter : {&ISearchBandUI::get_SearchPropertyNames, &ISearchBandUI::get_RadiusCodes,
                        &ISearchBandUI::get_PrefCodes, &ISearchBandUI::get_TK99GenreCodes,
                        &ISearchBandUI::get_TownPageGenreCodes}) {
        Ptr<com::IUnknown> list;
        EXPECT_EQ((ui_.get()->*getter)(list.put()), com::S_OK);
        auto collection = list.query<corebag::IObjectCollection>();
        ASSERT_TRUE(collection);
        int32_t n = 0;
        collection->get_Count(&n);
        EXPECT_GT(n, 0);
    }

    // The window is made during siting but stays hidden, so a search has only to show it and the
    // tests can reach its button beforehand.
    auto* progress = band_->progressDialog();
    ASSERT_TRUE(progress);
    EXPECT_FALSE(progress->dialog()->isVisible());
    EXPECT_EQ(progress->dialog()->windowTitle(), "検索中...");
    EXPECT_EQ(progress->cancelButton()->text(), "キャンセル");
}

TEST_F(SearchBandTest, MissingPluginsAreSkippedInTheFixedOrder) {
    world({false, true, false, true, true});
    // Two kinds of trouble with different outcomes: engine 3 can be made but lacks the service
    // information and is dropped, while engine 4 merely fails to list its names and is kept. With
    // 0 and 2 unserved, 1 and 4 remain.
    engineScript(3).serviceInfo = false;
    engineScript(4).properties.reset();  // its enumeration fails: kept without names
    site();
    EXPECT_TRUE(boxes_.texts.empty());
    ASSERT_EQ(band_->engines().size(), 2u);
    EXPECT_EQ(band_->engines()[0].progId, "SpotDirectoryService.StreetDirectory.1");
    EXPECT_EQ(band_->engines()[1].progId, "SpotDirectoryService.RecordDirectory.1");
    EXPECT_TRUE(band_->engines()[1].propertyNames.empty());
}

// One way for siting to fail, with the message boxes expected in the order they appear. The helper
// has no column because it is served as a fake in each case.
struct SiteFailure {
    const char* name;
    std::vector<bool> engines;
    Serve history, folders;
    std::vector<std::string> messages;
};

// Each case serves its own set of classes and makes its own band, so the fixture's world() and
// site() are not used. A missing folder object gives two messages, since the history container
// that depends on it fails as well.
TEST_F(SearchBandTest, SiteFailuresShowTheirMessageAndFail) {
    const SiteFailure cases[] = {
        {"no engine", {false, false, false, false, false}, Serve::Fake, Serve::Fake, {"ＳＤｓコンポーネントが１つも作成できません"}},
        {"no history directory", {true, true, true, true, true}, Serve::Missing, Serve::Fake,
         {"検索結果履歴 ＳＤｓコンポーネントの作成に失敗した。"}},
        {"no folder object", {true, true, true, true, true}, Serve::Fake, Serve::Missing,
         {"TorvekFolderObjectの作成に失敗した", "検索履歴へのスポットコンテナを取得 に失敗した"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        boxes_.texts.clear();
        SearchWorld world(c.engines, c.history, Serve::Fake, c.folders);
        // Made with no application, so that SetSite can be called by hand below and its result
        // looked at.
        SitedBand sited(sidepanes::kSearchBandProgId, &host_.window, nullptr);
        auto withSite = sited.as<com::IObjectWithSite>();
        EXPECT_EQ(withSite->SetSite(siteOf(app_).get()), com::E_FAIL);
        EXPECT_EQ(boxes_.texts, c.messages);
        // Without a site the band only forgets it.
        EXPECT_EQ(withSite->SetSite(nullptr), com::S_OK);
    }
    EXPECT_EQ(historyRecord().nullPaths, 1);  // the folder-less case asked with no path
}

// ---- the page object

TEST_F(SearchBandTest, PageObjectMembersByNameInAnyCaseAndTheirIds) {
    open();
    auto dispatch = ui_.query<com::IDispatch>();
    ASSERT_TRUE(dispatch);
    uint32_t count = 0;
    EXPECT_EQ(dispatch->GetTypeInfoCount(&count), com::S_OK);
    // The ids run without a gap from 0x60020000 to 0x60020010. That is 17 ids for 18 rows, as
    // SearchString appears in two spellings to show that case does not matter. A member put in the
    // middle would shift the ids after it.
    const std::pair<const char*, com::DISPID> names[] = {
        {"searchpropertynames", 0x60020000}, {"SearchEngines", 0x60020001}, {"issupportsecondaryproperty", 0x60020002},
        {"SEARCH", 0x60020003},              {"radiuscodes", 0x60020004},   {"PrefCodes", 0x60020005},
        {"tk99genrecodes", 0x60020006},      {"townpagegenrecodes", 0x60020007}, {"searchstring", 0x60020008},
        {"SearchString", 0x60020008},        {"errormessage", 0x60020009},  {"resultcontainer", 0x6002000A},
        {"resultcontainercount", 0x6002000B}, {"historycontainer", 0x6002000C}, {"historycontainercount", 0x6002000D},
        {"navigate", 0x6002000E},            {"contextmenu", 0x6002000F},   {"selecteditem", 0x60020010}};
    for (const auto& [name, id] : names) EXPECT_EQ(com::dispidOf(dispatch.get(), name), id) << name;

    // Before any search: no text, no error, no result.
    EXPECT_EQ(com::getProperty(dispatch.get(), com::dispidOf(dispatch.get(), "resultcontainercount")).toInt32(), 0);
    // A string that was never set still comes back typed as VT_BSTR with a null pointer, which COM
    // treats as an empty string.
    const com::Variant text = com::getProperty(dispatch.get(), com::dispidOf(dispatch.get(), "searchstring"));
    EXPECT_EQ(text.vt, com::VT_BSTR);
    EXPECT_EQ(text.bstrVal, nullptr);
    // Reads the history count by its number, without asking for the name first.
    EXPECT_EQ(com::getProperty(dispatch.get(), 0x6002000D).toInt32(), 3);
}

// Every getter refuses a null result pointer with E_POINTER. get_SearchEngines gets a usable
// property object here, so its answer can only be about the result pointer.
TEST_F(SearchBandTest, NullOutPointersAnswerEPointer) {
    open();
    EXPECT_EQ(ui_->get_SearchPropertyNames(nullptr), com::E_POINTER);
    EXPECT_EQ(ui_->get_SearchEngines(bag({}).get(), nullptr), com::E_POINTER);
    EXPECT_EQ(ui_->IsSupportSecondaryProperty(nullptr, nullptr, nullptr, nullptr), com::E_POINTER);
    EXPECT_EQ(ui_->get_RadiusCodes(nullptr), com::E_POINTER);
    EXPECT_EQ(ui_->get_PrefCodes(nullptr), com::E_POINTER);
    EXPECT_EQ(ui_->get_TK99GenreCodes(nullptr), com::E_POINTER);
    EXPECT_EQ(ui_->get_TownPageGenreCodes(nullptr), com::E_POINTER);
    EXPECT_EQ(ui_->get_SearchString(nullptr), com::E_POINTER);
    EXPECT_EQ(ui_->get_ErrorMessage(nullptr), com::E_POINTER);
    EXPECT_EQ(ui_->get_ResultContainer(nullptr), com::E_POINTER);
    EXPECT_EQ(ui_->get_ResultContainerCount(nullptr), com::E_POINTER);
    EXPECT_EQ(ui_->get_HistoryContainer(nullptr), com::E_POINTER);
    EXPECT_EQ(ui_->get_HistoryContainerCount(nullptr), com::E_POINTER);
}

TEST_F(SearchBandTest, SearchEnginesFollowThePropertyCode) {
    world();
    engineScript(0).properties = std::vector<std::string>{"Name", "Keyword"};
    engineScript(1).properties = std::vector<std::string>{"Address"};
    engineScript(2).properties = std::vector<std::string>{"Keyword"};
    // Differs from engine 2 in case only. It is not found for "Keyword", so codes are compared
    // exactly, unlike the member names of the page object.
    engineScript(3).properties = std::vector<std::string>{"keyword"};
    engineScript(4).properties = std::vector<std::string>{};
    site();
    // Turns the returned collection into engine indexes. A single -1 stands for no collection at
    // all, which keeps that apart from a collection with nothing in it.
    auto enginesFor = [&](Ptr<com::IUnknown> property) {
        std::vector<int> found;
        Ptr<com::IUnknown> list;
        EXPECT_EQ(ui_->get_SearchEngines(property.get(), list.put()), com::S_OK);
        auto collection = list.query<corebag::IObjectCollection>();
        if (!collection) return std::vector<int>{-1};
        int32_t n = 0;
        collection->get_Count(&n);
        // The collection counts from 1, so the loop runs up to and including n.
        for (int32_t i = 1; i <= n; ++i) {
            Ptr<com::IUnknown> item;
            collection->get_Item(i, item.put());
            for (int e = 0; e < 5; ++e)
                if (com::sameObject(item.get(), engine(e).get())) found.push_back(e);
        }
        return found;
    };
    EXPECT_EQ(enginesFor(bag({{"Code", com::Variant("Keyword")}})), (std::vector<int>{0, 2}));
    EXPECT_EQ(enginesFor(bag({{"Code", com::Variant("Address")}})), (std::vector<int>{1}));
    // Without a Code there is nothing to filter by, so all five engines come back, even engine 4,
    // which has no property names.
    EXPECT_EQ(enginesFor(bag({{"Name", com::Variant("no code")}})), (std::vector<int>{0, 1, 2, 3, 4}));
    // A script object and a null both get S_OK but no list, which is not the same as the
    // unfiltered answer above.
    EXPECT_EQ(enginesFor(scriptObject()), (std::vector<int>{-1}));
    EXPECT_EQ(enginesFor(nullptr), (std::vector<int>{-1}));
}

TEST_F(SearchBandTest, SearchEnginesWithoutACollectionSayWhy) {
    world();
    site();
    // The process's collection class fails to make one, as it would out of memory.
    auto none = [] { return Ptr<com::IUnknown>(); };
    // Takes the place of the collection class with a factory that makes nothing. It is registered
    // after site(), so siting is done before it can interfere, and revoked at the end so that
    // later tests get the usual class again.
    auto factory = com::make<com::FunctionFactory<decltype(none)>>(none);
    uint32_t cookie = 0;
    ASSERT_EQ(com::CoRegisterClassObject(corebag::CLSID_ObjectCollection, factory->as<com::IClassFactory>(),
                                         com::CLSCTX_INPROC_SERVER, 0, &cookie),
              com::S_OK);
    Ptr<com::IUnknown> list;
    EXPECT_EQ(ui_->get_SearchEngines(bag({{"Code", com::Variant("Keyword")}}).get(), list.put()), com::E_OUTOFMEMORY);
    EXPECT_FALSE(list);
    EXPECT_EQ(com::CoRevokeClassObject(cookie), com::S_OK);
}

TEST_F(SearchBandTest, SecondaryPropertiesAreComparedExactly) {
    world();
    // Engine 0 supports two secondary properties, and only together with "Name". The checks below
    // change one thing at a time: the case of the secondary name, the secondary name itself, then
    // the main property.
    engineScript(0).secondary = {{"Name", {"AroundRestriction", "PrefCode"}}};
    site();
    auto supports = [&](Ptr<com::IUnknown> directory, const char* code, const char* secondary) {
        // 7 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so the comparisons fail if the
        // call leaves the value alone.
        com::VARIANT_BOOL out = 7;
        EXPECT_EQ(ui_->IsSupportSecondaryProperty(directory.get(), bag({{"Code", com::Variant(code)}}).get(),
                                                  com::Bstr(secondary).get(), &out),
                  com::S_OK);
        return out;
    };
    auto first = engine(0).query<com::IUnknown>();
    EXPECT_EQ(supports(first, "Name", "AroundRestriction"), com::VARIANT_TRUE);
    EXPECT_EQ(supports(first, "Name", "PrefCode"), com::VARIANT_TRUE);
    EXPECT_EQ(supports(first, "Name", "prefcode"), com::VARIANT_FALSE);
    EXPECT_EQ(supports(first, "Name", "TK99GenreCode"), com::VARIANT_FALSE);
    EXPECT_EQ(supports(first, "Tel", "PrefCode"), com::VARIANT_FALSE);
    // An object without the service information is simply not supporting.
    EXPECT_EQ(supports(scriptObject(), "Name", "PrefCode"), com::VARIANT_FALSE);
}

TEST_F(SearchBandTest, OnePageObjectPerWindowAndNoneAfterTheBand) {
    open();
    Ptr<ISearchBandUI> first = band_->pageObject();
    EXPECT_EQ(search(0, "Name", "   "), com::S_OK);  // shows "results"
    EXPECT_EQ(band_->pageObject().get(), first.get());
    EXPECT_EQ(pages_, (std::vector<std::string>{"search", "results"}));

    // The page keeps the object after the band has gone: it answers E_FAIL and empty values.
    sited_.reset();
    band_ = nullptr;
    // A made-up pointer that must never be read or freed. It shows that the getter writes null
    // even when it answers E_FAIL, so a page never gets a stale string.
    com::BSTR text = reinterpret_cast<com::BSTR>(0x1);
    EXPECT_EQ(first->get_ErrorMessage(&text), com::E_FAIL);
    EXPECT_EQ(text, nullptr);
    int32_t n = 42;
    // The same rule for numbers and objects: with the band gone the call fails, and the result is
    // still reset, here from 42 to 0.
    EXPECT_EQ(first->get_ResultContainerCount(&n), com::E_FAIL);
    EXPECT_EQ(n, 0);
    Ptr<com::IUnknown> list;
    EXPECT_EQ(first->get_PrefCodes(list.put()), com::E_FAIL);
    EXPECT_FALSE(list);
    EXPECT_EQ(first->Search(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), com::E_FAIL);
    EXPECT_EQ(first->Navigate(nullptr), com::E_FAIL);
    ui_ = nullptr;
}

// ---- the search flow

TEST_F(SearchBandTest, SpacesOnlyCallNoDirectory) {
    open();
    EXPECT_EQ(search(0, "Name", "  "), com::S_OK);
    EXPECT_TRUE(engineScript(0).received.empty());
    EXPECT_EQ(errorMessage(), "検索文字列を指定してください。");
    EXPECT_EQ(resultCount(), 0);
    EXPECT_EQ(pages_.back(), "results");
    // The frame is locked and unlocked even when the search ends before reaching a directory.
    EXPECT_EQ(app_->uiCalls, lockedAndUnlocked());
    com::Bstr text;
    ui_->get_SearchString(text.put());
    // The text is remembered as typed, spaces included; trimming applies to what a directory would
    // be sent.
    EXPECT_EQ(text.str(), "  ");
}

// A missing view is a failure of the call, so no page change and no message follow, yet the frame
// is still unlocked. A view without a position is handled differently: that search answers S_OK
// and explains itself on the results page.
TEST_F(SearchBandTest, NoCurrentViewFailsBeforeAnyDirectory) {
    open();
    app_->hasView = false;
    EXPECT_EQ(search(0, "Name", "東京"), com::E_POINTER);
    EXPECT_TRUE(engineScript(0).received.empty());
    EXPECT_EQ(pages_, std::vector<std::string>{"search"});
    EXPECT_EQ(app_->uiCalls, lockedAndUnlocked());
}

TEST_F(SearchBandTest, ARadiusSearchOnAViewWithoutPositionIsRefused) {
    open();
    // A view that has a name but no Longitude and Latitude gives the radius no centre.
    app_->view->info = bag({{"Name", com::Variant("web page")}});
    EXPECT_EQ(search(0, "Name", "東京", bag({{"Radius", com::Variant(int32_t{500})}})), com::S_OK);
    EXPECT_TRUE(engineScript(0).received.empty());
    EXPECT_EQ(errorMessage(), "範囲指定を行うには、地図を表示させてください。");
    EXPECT_EQ(pages_.back(), "results");
}

TEST_F(SearchBandTest, ASearchWithHitsWritesTheHistoryOnce) {
    open();
    stationTree();
    torvek_testing::testDirectoryScenario().script = hitsScript();
    EXPECT_EQ(search(2, "Name", " 駅 "), com::S_OK);
    ASSERT_EQ(engineScript(2).received.size(), 1u);
    // The text was typed as " 駅 " and reaches the directory without its outer spaces.
    EXPECT_EQ(engineScript(2).received[0], "PR Name 7 OR0 '駅'");
    EXPECT_EQ(resultCount(), 2);
    EXPECT_EQ(errorMessage(), "");
    // The history helper is handed the two hits once, and the history is reread once afterwards.
    EXPECT_EQ(historyRecord().addedCounts, std::vector<int32_t>{2});
    EXPECT_EQ(historyRecord().refreshes, 1);
    EXPECT_EQ(pages_, (std::vector<std::string>{"search", "results"}));
    EXPECT_EQ(app_->uiCalls, lockedAndUnlocked());
    EXPECT_FALSE(band_->progressDialog()->dialog()->isVisible());
    // The window lets go of the searching object when the search is over, so a later press of
    // cancel has nothing to abort.
    EXPECT_FALSE(band_->progressDialog()->holdsSearching());
    Ptr<com::IUnknown> result;
    EXPECT_EQ(ui_->get_ResultContainer(result.put()), com::S_OK);
    EXPECT_TRUE(result.query<spotdir::ISpotContainer>());

    // A helper that wrote no file leaves the history as it was.
    historyRecord().addAnswer.clear();
    EXPECT_EQ(search(2, "Name", "駅"), com::S_OK);
    EXPECT_EQ(historyRecord().addedCounts.size(), 2u);
    EXPECT_EQ(historyRecord().refreshes, 1);
}

TEST_F(SearchBandTest, ASearchWithNoHitsReplacesTheResultAndWritesNoHistory) {
    open();
    stationTree();
    torvek_testing::testDirectoryScenario().script = hitsScript();
    EXPECT_EQ(search(0, "Name", "駅"), com::S_OK);
    EXPECT_EQ(resultCount(), 2);
    // A course that completes without a hit. The first search left one history entry and one
    // refresh, and both counts must still be 1 after this one.
    torvek_testing::TestSearchScript none;
    none.steps = {step(Kind::Start), step(Kind::Progress, 100, 100, spotdir::kStatusCompleted)};
    torvek_testing::testDirectoryScenario().script = none;
    EXPECT_EQ(search(0, "Name", "空港"), com::S_OK);
    EXPECT_EQ(resultCount(), 0);
    Ptr<com::IUnknown> result;
    ui_->get_ResultContainer(result.put());
    EXPECT_TRUE(result);  // an empty container, not the previous one
    EXPECT_EQ(historyRecord().addedCounts.size(), 1u);
    EXPECT_EQ(historyRecord().refreshes, 1);
}

TEST_F(SearchBandTest, AFailedSearchShowsTheDirectorysTextOrTheDefault) {
    open();
    const std::pair<std::string, std::string> cases[] = {{"データベースを開けません", "データベースを開けません"},
                                                         {"", "エラーが発生しました"}};
    for (const auto& [reported, shown] : cases) {
        torvek_testing::testDirectoryScenario().script = failingScript(reported);
        // Cleared so that each pass is compared with a single lock and unlock.
        app_->uiCalls.clear();
        // A failed search still answers S_OK to the page. The failure is told through the error
        // text and the results page, not through the return value.
        EXPECT_EQ(search(0, "Name", "東京"), com::S_OK);
        EXPECT_EQ(errorMessage(), shown);
        EXPECT_EQ(resultCount(), 0);
        EXPECT_EQ(pages_.back(), "results");
        EXPECT_EQ(app_->uiCalls, lockedAndUnlocked());
        EXPECT_FALSE(band_->progressDialog()->dialog()->isVisible());
    }
    EXPECT_TRUE(boxes_.texts.empty());  // the band's progress window shows no boxes
    EXPECT_TRUE(historyRecord().addedCounts.empty());
}

// A directory that stops (its data missing, no match) but still hands back its empty container:
// the results page says why instead of showing an empty list.
TEST_F(SearchBandTest, AStoppedSearchThatAnswersAContainerShowsTheStopsText) {
    open();
    auto script = failingScript("データベースを開けません。\nコンテンツセットアップで検索データを確認してください。");
    // Changes the script's final answer only; the stop step in it keeps E_FAIL and its text. The
    // band therefore has to notice the stop itself and cannot go by the result of the call.
    script.result = com::S_OK;
    torvek_testing::testDirectoryScenario().script = script;
    EXPECT_EQ(search(0, "Name", "東京"), com::S_OK);
    EXPECT_EQ(errorMessage(), "データベースを開けません。\nコンテンツセットアップで検索データを確認してください。");
    EXPECT_EQ(resultCount(), 0);
    EXPECT_EQ(pages_.back(), "results");
    // The next search that completes shows its hits and no old text.
    torvek_testing::testDirectoryScenario().script = hitsScript();
    EXPECT_EQ(search(0, "Name", "東京"), com::S_OK);
    EXPECT_EQ(errorMessage(), "");
}

TEST_F(SearchBandTest, ARefusedConnectionIsShownAndTheDirectoryToldSo) {
    open();
    // Makes this engine ask for a connection before it searches. The band passes the question to
    // the application's inet object, and the engine gets the answer back as an HRESULT.
    engineScript(2).connect = true;
    app_->inet->answer = false;
    stationTree();
    torvek_testing::testDirectoryScenario().script = hitsScript();
    EXPECT_EQ(search(2, "Name", "駅"), com::S_OK);
    EXPECT_EQ(engineScript(2).connectAnswers, std::vector<com::HRESULT>{com::E_FAIL});
    // The frame's id is handed on with the request. This is checked before the second search,
    // which asks again.
    EXPECT_EQ(app_->inet->links, std::vector<uint32_t>{static_cast<uint32_t>(app_->frameId)});
    EXPECT_EQ(errorMessage(), "サーバーに接続できませんでした。");
    EXPECT_EQ(pages_.back(), "results");
    EXPECT_EQ(resultCount(), 0);

    // Accepted, the search goes on; after it the band is no longer advised.
    app_->inet->answer = true;
    EXPECT_EQ(search(2, "Name", "駅"), com::S_OK);
    EXPECT_EQ(engineScript(2).connectAnswers, (std::vector<com::HRESULT>{com::E_FAIL, com::S_OK}));
    EXPECT_EQ(resultCount(), 2);
    // Looks at the engine's connection point to see whether the band is still listening. S_FALSE
    // with nothing fetched means an empty list; fetched starts at 7 to show that it was written.
    auto container = engine(2).query<com::IConnectionPointContainer>();
    Ptr<com::IConnectionPoint> point;
    ASSERT_EQ(container->FindConnectionPoint(spotdir::IConnectServer::iid, point.put()), com::S_OK);
    Ptr<com::IEnumConnections> connections;
    ASSERT_EQ(point->EnumConnections(connections.put()), com::S_OK);
    com::CONNECTDATA data{};
    uint32_t fetched = 7;
    EXPECT_EQ(connections->Next(1, &data, &fetched), com::S_FALSE);
    EXPECT_EQ(fetched, 0u);

    // Without a site the band refuses to connect.
    EXPECT_EQ(band_->SetSite(nullptr), com::S_OK);
    EXPECT_EQ(band_->OnPrepareConnect(), com::E_FAIL);
}

TEST_F(SearchBandTest, CancelAbortsTheRunningSearchOnce) {
    open();
    engineScript(1).ownCourse = true;
    QPushButton* cancel = band_->progressDialog()->cancelButton();
    bool enabledWhileRunning = false, shownWhileRunning = false;
    // Search does not return until the course ends, but it lets events run while it waits, so a
    // timer set beforehand fires in the middle of it. The window's state is saved there because
    // the window is hidden again afterwards.
    QTimer::singleShot(0, cancel, [&] {
        enabledWhileRunning = cancel->isEnabled();
        shownWhileRunning = band_->progressDialog()->dialog()->isVisible();
        cancel->click();
        cancel->click();  // the searching object is already let go
    });
    EXPECT_EQ(search(1, "Name", "東京"), com::S_OK);
    EXPECT_TRUE(enabledWhileRunning);
    EXPECT_TRUE(shownWhileRunning);
    // Two clicks during the search give one abort, and the click after the end adds none.
    EXPECT_EQ(engineScript(1).aborts, 1);
    EXPECT_EQ(errorMessage(), "中止しました");
    cancel->click();
    EXPECT_EQ(engineScript(1).aborts, 1);
    EXPECT_EQ(app_->uiCalls, lockedAndUnlocked());
}

TEST_F(SearchBandTest, ASecondSearchWhileOneRunsIsRefused) {
    open();
    engineScript(1).ownCourse = true;
    engineScript(1).result = com::S_OK;
    engineScript(0).ownCourse = true;
    com::HRESULT inner = com::S_OK;
    // Fires while the first search is waiting and tries to start another. inner starts as S_OK, so
    // the E_FAIL seen below shows both that the timer ran and that the search was refused.
    QTimer::singleShot(0, band_->progressDialog()->dialog(), [&] { inner = search(0, "Name", "大阪"); });
    EXPECT_EQ(search(1, "Name", "東京"), com::E_POINTER);  // completes without a container
    EXPECT_EQ(inner, com::E_FAIL);
    EXPECT_TRUE(engineScript(0).received.empty());
    com::Bstr text;
    ui_->get_SearchString(text.put());
    // The refusal comes before the new text is stored, so the first search keeps its own.
    EXPECT_EQ(text.str(), "東京");
}

TEST_F(SearchBandTest, SuccessWithoutAContainerFailsWithEPointerAndShowsNothing) {
    open();
    // The engine does not pass the search on to the test directory and claims success, so there is
    // no container to show. The band treats this as a failed call: no page change, no result, but
    // the frame is unlocked.
    engineScript(3).delegate = false;
    engineScript(3).result = com::S_OK;
    EXPECT_EQ(search(3, "Name", "東京"), com::E_POINTER);
    EXPECT_EQ(pages_, std::vector<std::string>{"search"});
    EXPECT_EQ(resultCount(), 0);
    EXPECT_EQ(app_->uiCalls, lockedAndUnlocked());
}

TEST_F(SearchBandTest, TheDirectoryReceivesTheWholeRestrictionSet) {
    open();
    // The first entry has no Code and is left out of what the directory gets: only 13 and 14
    // appear in the set below.
    auto prefs = list({bag({{"Name", com::Variant("関東")}}), bag({{"Code", com::Variant(int32_t{13})}}),
                       bag({{"Code", com::Variant(int32_t{14})}})});
    auto genres = list({bag({{"Code", com::Variant("TK090000")}})});
    auto townPage = list({bag({{"Code", com::Variant("01")}})});
    stationTree();
    EXPECT_EQ(search(4, "Keyword", "ラーメン", bag({{"Radius", com::Variant(int32_t{1000})}}), prefs, genres, townPage),
              com::S_OK);
    ASSERT_EQ(engineScript(4).received.size(), 1u);
    // Four records: the text, the radius around the view's position, and one group each for
    // prefectures and genres. With both genre lists given, only the TK99 one is sent. Numeric
    // codes appear bare, text codes in quotes.
    EXPECT_EQ(engineScript(4).received[0],
              "PR Keyword 7 OR0 'ラーメン' | AR 35000000 12600000 1000 OR0 | RS OR0 [PR PrefCode 1 OR-1 13, PR "
              "PrefCode 1 OR-1 14] | RS OR0 [PR TK99GenreCode 1 OR-1 'TK090000']");
    // The test directory saw the same records.
    ASSERT_EQ(torvek_testing::testDirectoryScenario().received.size(), 1u);
    EXPECT_EQ(torvek_testing::testDirectoryScenario().received[0].items.size(), 4u);
}

TEST_F(SearchBandTest, ObjectsThatAreNotSearchesOrPropertiesEndTheSearchQuietly) {
    open();
    auto directory = engine(0);
    EXPECT_EQ(ui_->Search(scriptObject().get(), bag({{"Code", com::Variant("Name")}}).get(), com::Bstr("x").get(),
                          nullptr, nullptr, nullptr, nullptr),
              com::S_OK);
    EXPECT_EQ(ui_->Search(directory.get(), scriptObject().get(), com::Bstr("x").get(), nullptr, nullptr, nullptr,
                          nullptr),
              com::S_OK);
    EXPECT_TRUE(engineScript(0).received.empty());
    EXPECT_EQ(pages_, std::vector<std::string>{"search"});
    // Two calls with a lock and an unlock each make 4 entries, although neither call reached a
    // directory or changed the page.
    EXPECT_EQ(app_->uiCalls.size(), 4u);
}

// ---- selection, opening and the context menu's commands

TEST_F(SearchBandTest, SelectionCountsAndTheCommandsFollowTheSelectedItem) {
    open();
    auto tk = sited_->as<torvek::ITKExplorerBand>();
    int32_t n = -1;
    EXPECT_EQ(tk->get_SelectedSpotObjectCount(&n), com::S_OK);
    EXPECT_EQ(n, 0);
    com::Variant array;
    EXPECT_EQ(tk->get_SelectedSpotObjectArray(array.put()), com::S_OK);
    // With nothing selected the call succeeds with an empty variant and not with an array of
    // length zero.
    EXPECT_EQ(array.vt, com::VT_EMPTY);

    // Asks the band's command table for the state of one command. A command whose enabled flag is
    // left unset counts as disabled.
    auto commandState = [&](int id) {
        sidepanes::CommandUi ui{id};
        EXPECT_TRUE(band_->commands().update(ui));
        return ui.enabled.value_or(false);
    };
    // An empty script object still counts as selected, with every command disabled.
    EXPECT_EQ(ui_->put_SelectedItem(scriptObject().get()), com::S_OK);
    EXPECT_EQ(tk->get_SelectedSpotObjectCount(&n), com::S_OK);
    EXPECT_EQ(n, 1);
    for (int id : {sidepanes::cmd::OpenMap, sidepanes::cmd::OpenCard, sidepanes::cmd::OpenWeb})
        EXPECT_FALSE(commandState(id)) << id;

    // Longitude 0 with latitude 5 is a usable position, so a zero in one of the two does not
    // disable the map. Code and ID together make the card available.
    auto spot = bag({{"Longitude", com::Variant(int32_t{0})}, {"Latitude", com::Variant(int32_t{5})},
                     {"Code", com::Variant(int32_t{1})}, {"ID", com::Variant("42")}, {"URL", com::Variant("")}});
    EXPECT_EQ(ui_->put_SelectedItem(spot.get()), com::S_OK);
    EXPECT_TRUE(commandState(sidepanes::cmd::OpenMap));
    EXPECT_TRUE(commandState(sidepanes::cmd::OpenCard));
    EXPECT_FALSE(commandState(sidepanes::cmd::OpenWeb));
    EXPECT_TRUE(band_->commands().run(sidepanes::cmd::OpenMap));
    EXPECT_TRUE(band_->commands().run(sidepanes::cmd::OpenCard));
    ASSERT_EQ(app_->navigations.size(), 2u);
    // The commands differ by the view type they navigate with: 1 for the map and 0 for the card.
    // The web command in the context menu test uses 2, and Navigate passes -1.
    EXPECT_EQ(app_->navigations[0].viewType, 1);
    EXPECT_EQ(app_->navigations[1].viewType, 0);
    EXPECT_EQ(app_->navigations[0].object, identityOf(spot));

    EXPECT_EQ(tk->get_SelectedSpotObjectArray(array.put()), com::S_OK);
    ASSERT_EQ(array.vt, com::VT_ARRAY | com::VT_UNKNOWN);
    auto elements = com::SafeArray::copyOf(array.parray);
    ASSERT_EQ(elements.size(), 1u);
    // Compares identities because the element comes back as IUnknown, and one object can have
    // different pointers for different interfaces. The lower bound is asked for instead of being
    // taken as 0.
    EXPECT_EQ(identityOf(elements.at(elements.lowerBound()).toUnknown().get()), identityOf(spot));
}

TEST_F(SearchBandTest, NavigateOpensSpotsAndLeavesFolders) {
    open();
    auto folder = com::make<FakeFolder>();
    // A folder is accepted with S_OK but opens nothing in the application. The cast picks the
    // interface pointer by which the folder is handed over.
    EXPECT_EQ(ui_->Navigate(static_cast<spotdir::ISpotContainer*>(folder.get())), com::S_OK);
    EXPECT_TRUE(app_->navigations.empty());
    auto spot = bag({{"Label", com::Variant("東京駅")}});
    EXPECT_EQ(ui_->Navigate(spot.get()), com::S_OK);
    ASSERT_EQ(app_->navigations.size(), 1u);
    EXPECT_EQ(app_->navigations[0].viewType, -1);
    EXPECT_EQ(app_->navigations[0].object, identityOf(spot));
}

// Finds a menu item by the command id in its data. Separators are passed over because missing data
// reads as 0 and could be taken for an id. Gives null when the item is not there.
QAction* itemOf(QMenu* popup, int id) {
    for (QAction* a : popup->actions())
        if (a->data().toInt() == id && !a->isSeparator()) return a;
    return nullptr;
}

TEST_F(SearchBandTest, TheContextMenuOpensWithTheItemsOfTheSelection) {
    open();
    // Both coordinates are 0, which counts as no position, so the map item is disabled; without
    // Code and ID the card item is too. Only the web item has what it needs.
    auto spot = bag({{"URL", com::Variant("https://example.jp/")}, {"Longitude", com::Variant(int32_t{0})},
                     {"Latitude", com::Variant(int32_t{0})}});
    EXPECT_EQ(ui_->put_SelectedItem(spot.get()), com::S_OK);
    // -1, -1 stands for no mouse position, and the menu then opens 5 pixels in from the band's top
    // left corner. The call returns while the menu is still open, so the test can look at it and
    // must close it.
    EXPECT_EQ(ui_->ContextMenu(-1, -1), com::S_OK);  // from the keyboard
    auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->title().toStdString(), "検索バンド");
    EXPECT_EQ(popup->pos(), sited_->widget()->mapToGlobal(QPoint(0, 0)) + QPoint(5, 5));
    ASSERT_NE(itemOf(popup, sidepanes::cmd::OpenWeb), nullptr);
    EXPECT_EQ(itemOf(popup, sidepanes::cmd::OpenMap)->text().toStdString(), "地図で開く(&M)");
    EXPECT_EQ(itemOf(popup, sidepanes::cmd::OpenCard)->text().toStdString(), "カードで開く(&C)");
    EXPECT_FALSE(itemOf(popup, sidepanes::cmd::OpenMap)->isEnabled());
    EXPECT_FALSE(itemOf(popup, sidepanes::cmd::OpenCard)->isEnabled());
    EXPECT_TRUE(itemOf(popup, sidepanes::cmd::OpenWeb)->isEnabled());
    itemOf(popup, sidepanes::cmd::OpenWeb)->trigger();
    popup->close();
    // Events are drained before the navigation is checked and before the next menu opens, so
    // nothing from the first one is still pending.
    drainEvents();
    ASSERT_EQ(app_->navigations.size(), 1u);
    EXPECT_EQ(app_->navigations[0].viewType, 2);

    // At a screen point.
    EXPECT_EQ(ui_->ContextMenu(300, 200), com::S_OK);
    popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->pos(), QPoint(300, 200));
    popup->close();
    drainEvents();
}

TEST_F(SearchBandTest, TheHostsKeysRefreshAndDatabaseCalls) {
    open();
    auto input = sited_->as<com::IInputObject>();
    // S_FALSE tells the host that the band did not take the key.
    for (int key : {Qt::Key_Left, Qt::Key_Up, Qt::Key_Right, Qt::Key_Down, Qt::Key_Tab})
        EXPECT_EQ(input->TranslateAcceleratorIO(keyPress(key).get()), com::S_FALSE) << key;

    auto tk = sited_->as<torvek::ITKExplorerBand>();
    EXPECT_EQ(tk->Refresh(), com::S_OK);
    EXPECT_EQ(pages_.back(), "reload");
    int32_t n = 0;
    EXPECT_EQ(tk->get_SpotObjectCount(&n), com::E_NOTIMPL);
    // The pointer is checked before the call says that it is not implemented, so null gets
    // E_POINTER and not E_NOTIMPL.
    EXPECT_EQ(tk->get_SpotObjectCount(nullptr), com::E_POINTER);

    // A null path is turned away before it reaches the engines: each of them records only the one
    // real path below, then one close.
    EXPECT_EQ(tk->OnOpenDatabase(nullptr), com::E_INVALIDARG);
    EXPECT_EQ(tk->OnOpenDatabase(com::Bstr("/data/user.dbm").get()), com::S_OK);
    EXPECT_EQ(tk->OnCloseDatabase(), com::S_OK);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(engineScript(i).opened, std::vector<std::string>{"/data/user.dbm 0"});
        EXPECT_EQ(engineScript(i).closes, 1);
    }
}

// ---- the progress window on its own

TEST(SearchProgressDialogTest, ReportsDriveTheWindow) {
    sp_band_testing::Host host;
    MessageBoxes boxes;
    sidepanes::SearchProgressDialog progress([&] { return &host.window; });
    int completions = 0, stops = 0;
    progress.setOwnerCallback([&](int code) { (code == 1 ? completions : stops)++; });

    EXPECT_EQ(progress.OnStartSearching(0, nullptr), com::S_OK);
    EXPECT_TRUE(progress.dialog()->isVisible());
    // No searching object was passed to the start, so there is nothing to cancel and the button
    // stays disabled.
    EXPECT_FALSE(progress.cancelButton()->isEnabled());
    const QPoint centre = host.window.mapToGlobal(host.window.rect().center());
    // A few pixels are allowed, since halving odd sizes does not give the exact centre.
    EXPECT_LE((progress.dialog()->geometry().center() - centre).manhattanLength(), 4);

    progress.OnProgress(0, 100, spotdir::kStatusSearching, com::Bstr("検索しています").get());
    drainEvents();
    // Pictures of the bar at 0 and at 60 of 100, with the same text, so only the value differs
    // between them. On a bar 200 pixels wide the checks fall at x = 50, inside the filled 120, and
    // at x = 196, outside it.
    const QImage empty = progress.progressBar()->grab().toImage();
    progress.OnProgress(60, 100, spotdir::kStatusSearching, com::Bstr("検索しています").get());
    drainEvents();
    EXPECT_EQ(progress.statusText()->text(), "検索しています");
    EXPECT_EQ(progress.progressBar()->maximum(), 100);
    EXPECT_EQ(progress.progressBar()->value(), 60);
    const QImage filled = progress.progressBar()->grab().toImage();
    ASSERT_EQ(empty.size(), filled.size());
    // The filled part is drawn: the left part of the bar changed, its right end did not.
    const int y = filled.height() / 2;
    EXPECT_NE(filled.pixel(filled.width() / 4, y), empty.pixel(empty.width() / 4, y));
    EXPECT_EQ(filled.pixel(filled.width() - 4, y), empty.pixel(empty.width() - 4, y));

    // The completed status hides the window and calls the owner back, with no separate stop report
    // needed.
    progress.OnProgress(100, 100, spotdir::kStatusCompleted, nullptr);
    EXPECT_FALSE(progress.dialog()->isVisible());
    EXPECT_EQ(completions, 1);

    // A stop without text gets the default, shown in a box unless boxes are off.
    progress.OnStopSearching(com::E_FAIL, nullptr);
    EXPECT_EQ(progress.errorText(), "エラーが発生しました");
    EXPECT_EQ(boxes.texts, std::vector<std::string>{"エラーが発生しました"});
    progress.setMessageBoxes(false);
    // With boxes off the text is still kept and the owner still told: the box count stays at 1
    // while the stops reach 2.
    progress.OnStopSearching(com::E_FAIL, com::Bstr("サーバーエラー").get());
    EXPECT_EQ(progress.errorText(), "サーバーエラー");
    EXPECT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(stops, 2);
    // A start clears the text.
    progress.OnStartSearching(0, nullptr);
    EXPECT_EQ(progress.errorText(), "");
    progress.hide();
}

// ---- the real history directory and helper

TEST_F(SearchBandTest, RealHistoryDirectoryAndHelper) {
    // The cookie of the served spot classes, kept so that they can be revoked at the end of the
    // test.
    const uint32_t spots = serveSpotObjects();
    auto folders = com::createInstance<appservices::ITorvekFolder>(appservices::kTorvekFolderProgId);
    com::Bstr folder;
    ASSERT_EQ(folders->get_HistoryFolder(folder.put()), com::S_OK);
    // The folder is made before the band is sited, because the real history directory is pointed
    // at it during siting.
    std::filesystem::create_directories(folder.str());
    open({true, true, true, true, true}, Serve::Real, Serve::Real, Serve::Real);
    EXPECT_TRUE(boxes_.texts.empty());
    int32_t before = -1;
    EXPECT_EQ(ui_->get_HistoryContainerCount(&before), com::S_OK);
    EXPECT_EQ(before, 0);

    stationTree();
    EXPECT_EQ(search(0, "Name", "駅"), com::S_OK);  // the test directory's own name search
    // 東京駅 and 大阪駅 contain the text searched for, 京都タワー does not.
    EXPECT_EQ(resultCount(), 2);
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.str()))
        if (entry.path().extension() == ".spx") ++files;
    // One search writes one file, however many hits it has, and the count below goes from 0 to 1
    // without siting the band again.
    EXPECT_EQ(files, 1);
    int32_t after = -1;
    EXPECT_EQ(ui_->get_HistoryContainerCount(&after), com::S_OK);
    EXPECT_EQ(after, 1);
    com::CoRevokeClassObject(spots);
}

}  // namespace
