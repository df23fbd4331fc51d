// The pages' rules against a page object that records every call: what the search form enables,
// checks and shows for each kind of engine, what a search sends, the results heading and error
// row, and what the trees' events ask of the band.
#include "corebag/corebag_interfaces.h"
#include "platform/com/control/ole_control.h"
#include "search_fixture.h"
#include "sidepanes/search_band_ui.h"
#include "sidepanes/search_page_model.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using namespace sp_search_testing;
using sidepanes::SearchFormModel;
namespace ids = sidepanes::search_ui;

// An interface of its own, with its own IID, gives com::Object something to implement; the models
// under test reach the page only as a plain IDispatch.
struct DRecordingPage : com::IDispatch {
    static constexpr com::IID iid = com::guid("{3C7D5E10-2A4B-4C6D-8E9F-0A1B2C3D4E80}");
};

// The band's page object as the pages see it: the lists, the engines by property code, what each
// engine (by its "Name") supports, and a log of the calls that change something.
class RecordingPage : public com::Object<RecordingPage, DRecordingPage> {
public:
    // The getters hand these pointers back as they are, so a test can check by identity that a
    // model holds the very list set here.
    Ptr<com::IUnknown> properties, radii, prefs, tk99, townPage, result, history;
    // Keyed by the property's "Code", not its shown "Name": 名称 is looked up as "Name". A code
    // without an entry makes engines() answer an empty variant, as with 住所, whose code is
    // "Address".
    std::map<std::string, Ptr<com::IUnknown>> enginesByCode;  // code -> a list of engines
    std::map<std::string, std::set<std::string>> supported;   // engine name -> secondary names
    com::Variant searchString, errorMessage;
    // Set by hand and independent of what result holds; a test may report 12 hits for a root that
    // is a plain bag.
    int32_t resultCount = 0;
    // Reads of lists, texts and counts leave no entry, so a test can compare the whole log and
    // still allow a model to read as often as it likes.
    std::vector<std::string> log;
    // Only the latest search, in the order radius, prefectures, TK99 genres, town page genres;
    // each call replaces all four.
    std::vector<com::Variant> searchArgs;
    // The objects behind the "SelectedItem" entries, kept because the log shows "-" for an empty
    // variant and for a script object alike.
    std::vector<Ptr<com::IUnknown>> selected;

    // Gives "-" for whatever is not a property bag: an empty or plain variant, a null object, a
    // script object or a collection. The type is checked before toUnknown, so only variants
    // holding an object are converted.
    static std::string nameOf(const com::Variant& v) {
        auto object = v.vt == com::VT_UNKNOWN || v.vt == com::VT_DISPATCH ? v.toUnknown() : nullptr;
        auto bag = object ? object.query<corebag::ICoreBag>() : nullptr;
        if (!bag) return "-";
        com::Variant name;
        bag->Read("Name", name.put(), nullptr);
        return name.toString();
    }
    com::Variant propertyNames() { return com::Variant(properties.get()); }
    // A property with an argument: the chosen search property comes in as its bag, and its "Code"
    // selects the engine list.
    com::Variant engines(const com::Variant& property) {
        auto bag = property.toUnknown().query<corebag::ICoreBag>();
        com::Variant code;
        bag->Read("Code", code.put(), nullptr);
        auto it = enginesByCode.find(code.toString());
        return it == enginesByCode.end() ? com::Variant() : com::Variant(it->second.get());
    }
    // The answer depends on the engine alone; the search property is ignored. An engine missing
    // from the map gets an empty set through operator[] and so supports nothing.
    bool isSupported(const com::Variant& engine, const com::Variant& property, const std::string& name) {
        return supported[nameOf(engine)].count(name) > 0;
    }
    // The text is logged in brackets so that leading and trailing blanks show. The restrictions
    // are kept as variants instead, because the tests compare them by object identity, which a log
    // line could not show.
    void search(const com::Variant& engine, const com::Variant& property, const std::string& text,
                const com::Variant& radius, const com::Variant& prefCodes, const com::Variant& tk99Codes,
                const com::Variant& townPageCodes) {
        log.push_back("Search " + nameOf(engine) + " " + nameOf(property) + " [" + text + "]");
        searchArgs = {radius, prefCodes, tk99Codes, townPageCodes};
    }
    com::Variant radiusCodes() { return com::Variant(radii.get()); }
    com::Variant prefCodes() { return com::Variant(prefs.get()); }
    com::Variant tk99Codes() { return com::Variant(tk99.get()); }
    com::Variant townPageCodes() { return com::Variant(townPage.get()); }
    com::Variant getSearchString() { return searchString; }
    com::Variant getErrorMessage() { return errorMessage; }
    com::Variant resultContainer() { return com::Variant(result.get()); }
    int32_t resultContainerCount() { return resultCount; }
    com::Variant historyContainer() { return com::Variant(history.get()); }
    int32_t historyContainerCount() { return 0; }
    void navigate(const com::Variant& object) { log.push_back("Navigate " + nameOf(object)); }
    void contextMenu(int32_t x, int32_t y) { log.push_back("ContextMenu " + std::to_string(x) + " " + std::to_string(y)); }
    // Does not give back what was set; assignments can be seen only in log and selected.
    com::Variant selectedItem() { return com::Variant(); }
    void setSelectedItem(const com::Variant& item) {
        log.push_back("SelectedItem " + nameOf(item));
        selected.push_back(item.toUnknown());
    }

    // Ties each method to its dispatch id from search_ui. SearchEngines is a property that takes
    // an argument, and SelectedItem is the only one with a setter.
    static auto members() {
        using C = RecordingPage;
        return com::members(
            com::property(ids::SearchPropertyNames, "SearchPropertyNames", &C::propertyNames),
            com::property(ids::SearchEngines, "SearchEngines", &C::engines),
            com::method(ids::IsSupportSecondaryProperty, "IsSupportSecondaryProperty", &C::isSupported),
            com::method(ids::Search, "Search", &C::search), com::property(ids::RadiusCodes, "RadiusCodes", &C::radiusCodes),
            com::property(ids::PrefCodes, "PrefCodes", &C::prefCodes),
            com::property(ids::TK99GenreCodes, "TK99GenreCodes", &C::tk99Codes),
            com::property(ids::TownPageGenreCodes, "TownPageGenreCodes", &C::townPageCodes),
            com::property(ids::SearchString, "SearchString", &C::getSearchString),
            com::property(ids::ErrorMessage, "ErrorMessage", &C::getErrorMessage),
            com::property(ids::ResultContainer, "ResultContainer", &C::resultContainer),
            com::property(ids::ResultContainerCount, "ResultContainerCount", &C::resultContainerCount),
            com::property(ids::HistoryContainer, "HistoryContainer", &C::historyContainer),
            com::property(ids::HistoryContainerCount, "HistoryContainerCount", &C::historyContainerCount),
            com::method(ids::Navigate, "Navigate", &C::navigate), com::method(ids::ContextMenu, "ContextMenu", &C::contextMenu),
            com::property(ids::SelectedItem, "SelectedItem", &C::selectedItem, &C::setSelectedItem));
    }
};

// The name given wins over a "Name" already in the extra values, which are taken by value so that
// they can be changed and moved on.
Ptr<com::IUnknown> named(const char* name, std::map<std::string, com::Variant> more = {}) {
    more["Name"] = com::Variant(name);
    return bag(std::move(more));
}

// Is the object what a page sends for "nothing chosen": neither a bag nor a collection?
bool isEmptyObject(const com::Variant& v) {
    // A variant without an object, or with a null one, does not count: the page has to send a real
    // object that answers neither interface.
    auto object = v.vt == com::VT_UNKNOWN || v.vt == com::VT_DISPATCH ? v.toUnknown() : nullptr;
    return object && !object.query<corebag::ICoreBag>() && !object.query<corebag::IObjectCollection>();
}

class SearchPageModelTest : public ::testing::Test {
protected:
    SearchPageModelTest() {
        // The order matters, since the tests choose by position counted from 1: property 1 is 名称,
        // which has engines, and property 2 is 住所, which has none.
        page_->properties = list({named("名称", {{"Code", com::Variant("Name")}}), named("住所", {{"Code", com::Variant("Address")}})});
        // Two radii, so that choosing the second (500) can be told apart from a form that just
        // sends the first.
        page_->radii = list({named("半径 約5Km", {{"Radius", com::Variant(int32_t{5000})}}),
                             named("半径 約500m", {{"Radius", com::Variant(int32_t{500})}})});
        page_->prefs = list({named("関東")});
        page_->tk99 = list({named("駅・交通機関", {{"Code", com::Variant("TK010000")}})});
        page_->townPage = list({named("官公庁", {{"Code", com::Variant("14")}})});
        // These positions are the engine numbers in the case tables: 1 none, 2 radius, 3 prefs, 4
        // genres, 5 tk99, 6 all. Adding an engine anywhere but at the end shifts the tables and
        // the engineNames array.
        page_->enginesByCode["Name"] = list({named("none"), named("radius"), named("prefs"), named("genres"), named("tk99"), named("all")});
        page_->supported = {{"none", {}},
                            {"radius", {"AroundRestriction"}},
                            {"prefs", {"PrefCode"}},
                            {"genres", {"TK99GenreCode", "TownpageGenreCode"}},
                            {"tk99", {"TK99GenreCode"}},
                            {"all", {"AroundRestriction", "PrefCode", "TK99GenreCode", "TownpageGenreCode"}}};
        page_->searchString = com::Variant("前回");
    }
    Ptr<com::IDispatch> dispatch() { return page_.query<com::IDispatch>(); }

    // Declared before page_, so the application is set up before the page object is made and goes
    // away after it is released.
    sp_band_testing::WithApp app_;
    Ptr<RecordingPage> page_ = com::make<RecordingPage>();
};

// The second initialise must answer false and do nothing more: the log below still holds one entry
// after two calls.
TEST_F(SearchPageModelTest, InitialisesOnceWithTheBandsListsAndText) {
    SearchFormModel form(dispatch());
    EXPECT_TRUE(form.initialise());
    EXPECT_FALSE(form.initialise());
    EXPECT_EQ(form.text, "前回");
    EXPECT_EQ(page_->log, std::vector<std::string>{"SelectedItem -"});
    ASSERT_EQ(page_->selected.size(), 1u);
    // The log's "-" would also fit an empty variant, so the object itself is checked.
    EXPECT_TRUE(isEmptyObject(com::Variant(page_->selected[0].get())));
    EXPECT_EQ(form.propertyNames().get(), page_->properties.get());
    EXPECT_EQ(form.radiusCodes().get(), page_->radii.get());
    EXPECT_EQ(form.prefCodes().get(), page_->prefs.get());
    EXPECT_EQ(form.tk99GenreCodes().get(), page_->tk99.get());
    EXPECT_EQ(form.townPageGenreCodes().get(), page_->townPage.get());
    EXPECT_FALSE(form.engines());  // no property chosen yet
    // Before an engine is chosen the prefecture radio is the default, with its tree shown; the
    // engine cases below start from this state.
    EXPECT_TRUE(form.prefRadio.checked);
    EXPECT_TRUE(form.prefTreeShown);
    EXPECT_FALSE(form.radiusListShown);
}

TEST_F(SearchPageModelTest, NullSearchStringShowsAsEmptyText) {
    // A default Bstr inside the variant stands for a search string that was never set; the form
    // must turn it into an empty text.
    page_->searchString = com::Variant(com::Bstr());
    SearchFormModel form(dispatch());
    form.initialise();
    EXPECT_EQ(form.text, "");
}

struct EngineCase {
    int32_t engine;  // in the engine list
    bool radiusEnabled, prefEnabled, genreEnabled;
    bool radiusChecked, radiusShown, prefChecked, prefShown;
    bool tk99Shown, townPageShown;  // after ticking the genre box
};

// Choosing an engine keeps the current radio unless the engine lacks it and supports the other.
// Engine 2 lacks prefectures but has the radius, so the choice moves; engine 4 has neither, so the
// prefecture radio stays checked while its tree is hidden.
TEST_F(SearchPageModelTest, EnginesEnableCheckAndShowTheRestrictions) {
    const EngineCase cases[] = {
        {1, false, false, false, false, false, true, false, false, false},  // none
        {2, true, false, false, true, true, false, false, false, false},    // radius only
        {3, false, true, false, false, false, true, true, false, false},    // prefectures only
        {4, false, false, true, false, false, true, false, true, true},     // both genres
        {5, false, false, true, false, false, true, false, true, false},    // TK99 only
        {6, true, true, true, false, false, true, true, true, true},        // everything: prefectures stay chosen
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.engine);
        // A new form for each case, because the radio choice carries over from one engine to the
        // next within a form.
        SearchFormModel form(dispatch());
        form.initialise();
        form.selectProperty(1);
        ASSERT_TRUE(form.engines());
        form.selectEngine(c.engine);
        EXPECT_EQ(form.radiusRadio.enabled, c.radiusEnabled);
        EXPECT_EQ(form.prefRadio.enabled, c.prefEnabled);
        EXPECT_EQ(form.genreBox.enabled, c.genreEnabled);
        EXPECT_EQ(form.radiusRadio.checked, c.radiusChecked);
        EXPECT_EQ(form.radiusListShown, c.radiusShown);
        EXPECT_EQ(form.prefRadio.checked, c.prefChecked);
        EXPECT_EQ(form.prefTreeShown, c.prefShown);
        // The genre box stays unticked until the user ticks it.
        EXPECT_FALSE(form.genreBox.checked);
        EXPECT_FALSE(form.tk99TreeShown);
        EXPECT_FALSE(form.townPageTreeShown);
        // Ticking is tried for every engine. Where no genre is supported the tick must not take,
        // which is why the expected state equals genreEnabled.
        form.setGenreChecked(true);
        EXPECT_EQ(form.genreBox.checked, c.genreEnabled);
        EXPECT_EQ(form.tk99TreeShown, c.tk99Shown);
        EXPECT_EQ(form.townPageTreeShown, c.townPageShown);
    }
}

TEST_F(SearchPageModelTest, RadiosSwitchTheListShown) {
    SearchFormModel form(dispatch());
    form.initialise();
    form.selectProperty(1);
    // Engine 6 supports both radios, so here only the clicks decide which list is shown.
    form.selectEngine(6);
    form.clickRadiusRadio();
    EXPECT_TRUE(form.radiusRadio.checked);
    EXPECT_FALSE(form.prefRadio.checked);
    EXPECT_TRUE(form.radiusListShown);
    EXPECT_FALSE(form.prefTreeShown);
    form.clickPrefectureRadio();
    EXPECT_FALSE(form.radiusRadio.checked);
    EXPECT_TRUE(form.prefTreeShown);
    EXPECT_FALSE(form.radiusListShown);
    // Another engine without prefectures moves the choice to the radius.
    form.selectEngine(2);
    EXPECT_TRUE(form.radiusRadio.checked);
    EXPECT_TRUE(form.radiusListShown);
    EXPECT_FALSE(form.prefTreeShown);
}

struct SearchCase {
    const char* name;
    int32_t engine;
    bool radiusRadio, genreTicked;
    // What the four restriction arguments are: "-" an empty object, else the item or list sent.
    const char* radius;
    // Only "-" has a meaning to the check; the other words are labels for the failure message.
    const char* prefs;
    const char* tk99;
    const char* townPage;
};

// Every form is given a radius and all three checked lists, whatever the engine supports. An
// argument expected as "-" therefore proves that the form held a choice back, not that there was
// none.
TEST_F(SearchPageModelTest, ASearchSendsTheChosenRestrictionsAndEmptyObjectsForTheRest) {
    auto checkedPrefs = list({named("東京都", {{"Code", com::Variant(int32_t{13})}})});
    auto checkedTk99 = list({named("駅・交通機関", {{"Code", com::Variant("TK010000")}})});
    auto checkedTownPage = list({named("官公庁", {{"Code", com::Variant("14")}})});
    const SearchCase cases[] = {
        {"engine supporting none", 1, false, true, "-", "-", "-", "-"},
        {"radius", 2, true, false, "radius", "-", "-", "-"},
        {"prefectures", 3, false, false, "-", "prefs", "-", "-"},
        {"both genres ticked", 4, false, true, "-", "-", "tk99", "townpage"},
        {"both genres unticked", 4, false, false, "-", "-", "-", "-"},
        {"one genre", 5, false, true, "-", "-", "tk99", "-"},
        {"everything, radius chosen", 6, true, true, "radius", "-", "tk99", "townpage"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The page is shared by all cases, so entries of the case before must go.
        page_->log.clear();
        SearchFormModel form(dispatch());
        form.initialise();
        form.selectProperty(1);
        form.selectEngine(c.engine);
        if (c.radiusRadio) form.clickRadiusRadio();
        // Chosen in every case, even with the prefecture radio checked; case "prefectures" must
        // still send an empty object for the radius.
        form.selectRadius(2);
        // For engine 1 the tick is asked for but cannot take, so both genre arguments stay empty.
        form.setGenreChecked(c.genreTicked);
        form.setCheckedPrefectures(checkedPrefs);
        form.setCheckedTK99Genres(checkedTk99);
        form.setCheckedTownPageGenres(checkedTownPage);
        // The blanks must arrive untrimmed, as the expected log line shows.
        form.text = "  駅 ";
        EXPECT_TRUE(form.search());
        // Engine numbers count from 1 and this array from 0, hence the minus one: engine 4 gives
        // "genres".
        const char* engineNames[] = {"none", "radius", "prefs", "genres", "tk99", "all"};
        ASSERT_EQ(page_->log.back(), "Search " + std::string(engineNames[c.engine - 1]) + " 名称 [  駅 ]");
        ASSERT_EQ(page_->searchArgs.size(), 4u);
        auto expect = [&](const com::Variant& sent, const char* what, const Ptr<com::IUnknown>& chosen) {
            if (std::string(what) == "-") EXPECT_TRUE(isEmptyObject(sent)) << what;
            else EXPECT_TRUE(com::sameObject(sent.toUnknown().get(), chosen.get())) << what;
        };
        // Item 2 of the collection is the entry selectRadius(2) chose, since both count from 1.
        Ptr<com::IUnknown> secondRadius;
        page_->radii.query<corebag::IObjectCollection>()->get_Item(2, secondRadius.put());
        expect(page_->searchArgs[0], c.radius, secondRadius);
        expect(page_->searchArgs[1], c.prefs, checkedPrefs);
        expect(page_->searchArgs[2], c.tk99, checkedTk99);
        expect(page_->searchArgs[3], c.townPage, checkedTownPage);
    }
}

// Three ways to lack something: nothing chosen, a property without an engine, and a property whose
// engine list is missing, where selecting engine 1 has nothing to select.
TEST_F(SearchPageModelTest, NoSearchWithoutPropertyOrEngine) {
    SearchFormModel form(dispatch());
    form.initialise();
    EXPECT_FALSE(form.search());
    form.selectProperty(1);
    EXPECT_FALSE(form.search());
    form.selectProperty(2);  // no engine lists "Address"
    form.selectEngine(1);
    EXPECT_FALSE(form.search());
    // rfind with position 0 matches only at the start of the line, so this is a prefix test; the
    // "SelectedItem -" entry from initialise does not match.
    for (const auto& line : page_->log) EXPECT_EQ(line.rfind("Search", 0), std::string::npos) << line;
}

TEST_F(SearchPageModelTest, ResultsHeadingErrorRowAndRoot) {
    page_->result = named("検索結果");
    struct Case {
        com::Variant text;
        int32_t count;
        const char* error;
        const char* heading;
    } cases[] = {
        {com::Variant("  駅 "), 12, "", "「  駅 」の検索結果 (12件)"},
        {com::Variant(com::Bstr()), 0, "検索文字列を指定してください。", "「」の検索結果 (0件)"},
    };
    for (const auto& c : cases) {
        page_->log.clear();
        page_->searchString = c.text;
        page_->resultCount = c.count;
        page_->errorMessage = com::Variant(c.error);
        sidepanes::ResultsModel results(dispatch());
        results.initialise();
        EXPECT_EQ(results.heading, c.heading);
        // The error row is collapsed exactly when the message is empty: true for the first case,
        // false for the second.
        EXPECT_EQ(results.errorCollapsed, std::string(c.error).empty());
        EXPECT_EQ(results.error, c.error);
        EXPECT_EQ(results.root.get(), page_->result.get());
        EXPECT_EQ(page_->log, std::vector<std::string>{"SelectedItem -"});
    }
}

// The expected log shows how the events differ: a selection change only selects, a double click
// navigates without selecting, and a context menu selects the item first and then opens at the
// given point.
TEST_F(SearchPageModelTest, HistoryRootAndTreeEvents) {
    page_->history = named("履歴");
    sidepanes::HistoryModel history(dispatch());
    history.initialise();
    EXPECT_EQ(history.root.get(), page_->history.get());

    auto spot = named("東京駅");
    sidepanes::treeSelectionChanged(dispatch().get(), spot.get());
    sidepanes::treeDoubleClicked(dispatch().get(), spot.get());
    sidepanes::treeContextMenu(dispatch().get(), spot.get(), 120, 240);
    EXPECT_EQ(page_->log, (std::vector<std::string>{"SelectedItem -", "SelectedItem 東京駅", "Navigate 東京駅",
                                                    "SelectedItem 東京駅", "ContextMenu 120 240"}));
}

struct DWindowedControl : com::IDispatch {
    static constexpr com::IID iid = com::guid("{3C7D5E10-2A4B-4C6D-8E9F-0A1B2C3D4E81}");
};

// A hosted control as far as the pages' readiness asks it: its window handle, or a refusal.
class WindowedControl : public com::Object<WindowedControl, DWindowedControl> {
public:
    // 0 means the control has no window yet; any other value in these cases counts as one.
    int32_t handle = 0;
    bool refuses = false;
    // Throwing from the getter makes the property read fail, which is a different case from
    // answering 0.
    int32_t hWnd() {
        if (refuses) throw com::OleException(com::E_FAIL);
        return handle;
    }
    static auto members() { return com::members(com::property(control::DISPID_HWND, "hWnd", &WindowedControl::hWnd)); }
};

TEST(SearchPageReadiness, APageStartsOnlyWhenEveryControlHasItsWindow) {
    // The returned interface pointer holds a reference, so the control outlives the local that
    // made it.
    auto windowed = [](int32_t handle, bool refuses = false) {
        auto c = com::make<WindowedControl>();
        c->handle = handle;
        c->refuses = refuses;
        return c.query<com::IDispatch>();
    };
    // One control that is not ready decides the result wherever it stands in the list, and a null
    // pointer counts as not ready. An empty list is ready, as there is nothing to wait for.
    struct Case {
        const char* name;
        std::vector<Ptr<com::IDispatch>> controls;
        bool ready;
    } cases[] = {
        {"no controls", {}, true},
        {"one with its window", {windowed(7)}, true},
        {"all with windows", {windowed(7), windowed(9), windowed(11)}, true},
        {"the last without", {windowed(7), windowed(9), windowed(0)}, false},
        {"the first without", {windowed(0), windowed(9)}, false},
        {"one that cannot answer", {windowed(7), windowed(9, true)}, false},
        {"a missing control", {windowed(7), nullptr}, false},
    };
    for (const auto& c : cases) {
        // controlsReady takes raw pointers; the case's own list keeps the controls alive during
        // the call.
        std::vector<com::IDispatch*> raw;
        for (const auto& p : c.controls) raw.push_back(p.get());
        EXPECT_EQ(sidepanes::controlsReady(raw), c.ready) << c.name;
    }
}

}  // namespace
