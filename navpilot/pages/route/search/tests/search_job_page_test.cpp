// The text search conditions page and the search page inside the page manager: the conditions'
// edge cases through the real controls, the directory chosen and the restriction set built from
// the model's bags, and the search job against the test directory plug-in (status and progress
// reaching the widgets from the GUI thread, back and a mode change before and during the search,
// failures on the error page, a second search after an error).
#include "navpilot/pages/route/search/search_job_page.h"
#include "navpilot/pages/route/search/text_search_page.h"

#include "corebag/corebag_interfaces.h"
#include "navpilot/pages/route/route_edit_state.h"
#include "navpilot/pages/route/route_tree.h"
#include "navpilot/pages/route/search_condition_model.h"
#include "navpilot/pages/route/tests/route_test_pages.h"
#include "navpilot/pages/testing/page_frame.h"
#include "navpilot/pages/testing/search_watchdog.h"
#include "navpilot/shell/page_keys.h"
#include "spotdirs/common/directory_classes.h"
#include "spotdirs/common/restriction_copy.h"
#include "testing/spotdir/test_spot_directory.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QRadioButton>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace keys = navpilot::keys;
using navpilot::CPageTransitionData;
using navpilot::CRoute1111;
using navpilot::SearchConditionModel;
using navpilot_test::PageFrame;
using torvek_testing::TestSearchScript;
using torvek_testing::TestSearchStep;
using Kind = torvek_testing::TestSearchStep::Kind;

// The reference is to one scenario shared by the test and the registered test directories, so what
// a test writes here is what the next search runs on. It outlives a test, which is why setUp
// resets it first.
torvek_testing::TestDirectoryScenario& scenario() { return torvek_testing::testDirectoryScenario(); }

// A restriction set as text: "PR <name> <sign> <value>", "AR <lon>,<lat> <radius>", "RS[...]",
// members joined by " | ", an OR member marked with "or ".
std::string describe(const spotdirs::Restriction& r) {
    // The prefix is added at this level and again in the recursion, so a member of a nested set
    // carries its own mark, as in "RS[or PR PrefCode 1 13, or PR PrefCode 1 47]".
    std::string out = r.orFlag ? "or " : "";
    switch (r.kind) {
    case spotdir::RT_PR:
        // A string value is put in quotes and a number is not, so the expected texts tell a code
        // passed as '13' from the integer 13.
        return out + "PR " + r.name.str() + " " + std::to_string(r.sign) + " " +
               (r.value.vt == com::VT_BSTR ? "'" + r.value.toString() + "'" : r.value.toString());
    case spotdir::RT_AR:
        return out + "AR " + std::to_string(r.longitude) + "," + std::to_string(r.latitude) + " " +
               std::to_string(r.radius);
    case spotdir::RT_RS: {
        std::string members;
        // Nested members are joined by a comma, while the top level uses " | ", so the text shows
        // which level a restriction sits on.
        for (const spotdirs::Restriction& m : r.members) members += (members.empty() ? "" : ", ") + describe(m);
        return out + "RS[" + members + "]";
    }
    }
    // An unknown kind gives a text that no expected string contains, so the comparison fails
    // instead of passing over it.
    return "?";
}

std::string describe(const spotdirs::RestrictionList& list) {
    std::string out;
    for (const spotdirs::Restriction& r : list.items) out += (out.empty() ? "" : " | ") + describe(r);
    return out;
}

// The number in front is the OR field of the set itself, apart from the "or" marks on its members.
// A null set reads "none", so a set that was not built shows up in the failed comparison instead
// of crashing it.
std::string describeSet(const spotdir::RESTRICTIONSET* set) {
    return set ? std::to_string(set->OR) + ": " + describe(spotdirs::copyRestrictionSet(set)) : "none";
}

// The field matters at place 0 alone: names, readings and telephone numbers go to the venue
// directory, addresses and postal codes to the street directory. Places 1 and 2 each name one
// directory, and an unknown place gives an empty id, which the search page later turns into its
// error page.
TEST(SearchDirectory, ChosenByPlaceAndField) {
    struct Case {
        com::Variant place;
        const char* field;
        std::string progId;
    };
    const Case cases[] = {
        {com::Variant(int32_t{0}), "Name", navpilot::kVenueDirectoryProgId},
        {com::Variant(int32_t{0}), "NamePronounce", navpilot::kVenueDirectoryProgId},
        {com::Variant(int32_t{0}), "Tel", navpilot::kVenueDirectoryProgId},
        {com::Variant(int32_t{0}), "Address", navpilot::kStreetDirectoryProgId},
        {com::Variant(int32_t{0}), "ZipCode", navpilot::kStreetDirectoryProgId},
        {com::Variant(int32_t{0}), "AddressPronounce", navpilot::kStreetDirectoryProgId},
        {com::Variant(int32_t{1}), "Name", navpilot::kWebDirectoryProgId},
        {com::Variant(int32_t{1}), "ZipCode", navpilot::kWebDirectoryProgId},
        {com::Variant(int32_t{2}), "Tel", navpilot::kTownPageDirectoryProgId},
        {com::Variant(int32_t{3}), "Name", ""},
        {com::Variant(int32_t{-1}), "Name", ""},
        {com::Variant("0"), "Name", ""},  // the place is taken as it stands, not converted
        {com::Variant(), "Name", ""},
    };
    for (const Case& c : cases) {
        // A new bag for each case, so no key of the case before can stand in for one that was not
        // written.
        auto bag = com::createInstance<corebag::ICoreBag>("qRC.Cartix.Core.CoreBagObject.5");
        // Write is given the address of a variant, and the table is const, so the values are
        // copied into locals first.
        com::Variant place(c.place), field(c.field);
        ASSERT_EQ(bag->Write("Place", &place), com::S_OK);
        ASSERT_EQ(bag->Write("Field", &field), com::S_OK);
        EXPECT_EQ(CRoute1111::ChooseDirectory(*bag), c.progId) << c.field << " " << c.place.toString();
    }
}

// Builds the expected members of the genre set from the model's own table, in table order and with
// the separator describe() uses. A genre added to the table therefore needs no change here.
std::string allGenres(const char* property, bool townPage) {
    std::string out;
    if (townPage) {
        for (const navpilot::TownPageGenre& g : SearchConditionModel::TownPageGenres())
            out += (out.empty() ? "" : ", ") + std::string("or PR ") + property + " 1 '" + g.code + "'";
    } else {
        for (const spotdirs::GenreCode& g : SearchConditionModel::Genres())
            out += (out.empty() ? "" : ", ") + std::string("or PR ") + property + " 1 '" + g.code + "'";
    }
    return out;
}

// Takes the whole way from the model through its bag to the raw set. The expected texts also fix
// the order of the restrictions: the text searched, then the area, then the genres. The sign of
// the first one varies with field and place: 8 for a name at the untouched place, 7 for a reading
// or for a name in the Town Page, 6 for a telephone number.
TEST(SearchRestrictionSet, BuiltFromTheConditionsBag) {
    struct Case {
        const char* what;
        // Runs on a model that already has the text and the around position, so a case sets just
        // what differs from that.
        std::function<void(SearchConditionModel&)> set;
        std::string expected;
    };
    const Case cases[] = {
        {"a name within a radius",
         [](SearchConditionModel& m) {
             // The radius has to be asked for: the next case leaves the type alone and gets its
             // prefectures. With the filter on, the two chosen genres are listed; with it off, the
             // set holds the whole table.
             m.type = navpilot::kAreaByRadius;
             m.radius = 3000;
             m.genreFilter = true;
             m.genres = {"TK01", "TK02"};
         },
         "0: PR Name 8 '東京' | AR 503000000,128000000 3000 | RS[or PR TK99GenreCode 1 'TK01', or PR TK99GenreCode 1 "
         "'TK02']"},
        {"a name in prefectures",
         [](SearchConditionModel& m) { m.prefectures = {13, 47}; },
         "0: PR Name 8 '東京' | RS[or PR PrefCode 1 13, or PR PrefCode 1 47] | RS[" + allGenres("TK99GenreCode", false) +
             "]"},
        {"a reading on the web, all genres",
         [](SearchConditionModel& m) {
             m.field = "NamePronounce";
             m.place = navpilot::kPlaceWeb;
             m.prefectures = {1};
         },
         "0: PR NamePronounce 7 '東京' | RS[or PR PrefCode 1 1] | RS[" + allGenres("TK99GenreCode", false) + "]"},
        {"a name in the Town Page",
         [](SearchConditionModel& m) {
             // The type is not touched here either, yet the area comes out as a circle: this place
             // takes the radius whatever the type says. The 500 in the expected text is the radius
             // of an untouched model.
             m.place = navpilot::kPlaceTownPage;
             m.genreFilter = true;
             // Cuts the model's preselected genres down to the first one. The expected code comes
             // from the table's first row, so the case also relies on the preselection starting
             // where the table does.
             m.townPageGenres = {m.townPageGenres.front()};
         },
         "0: PR Name 7 '東京' | AR 503000000,128000000 500 | RS[or PR TownpageGenreCode 1 '" +
             std::string(SearchConditionModel::TownPageGenres().front().code) + "']"},
        {"a telephone number alone",
         [](SearchConditionModel& m) {
             // For this field neither area nor genre reaches the set, although the around position
             // is set and the model has prefectures and genres preselected.
             m.field = "Tel";
             m.searchTexts = {"03-1234-5678"};
         },
         "0: PR Tel 6 '03-1234-5678'"},
    };
    for (const Case& c : cases) {
        SearchConditionModel model;
        model.searchTexts = {"東京"};
        // Set for all cases, including those that do not use it, so a stray AR part in a
        // prefecture or telephone case would be seen.
        model.SetAroundPosition(navpilot::CNaviPoint(503000000, 128000000));
        c.set(model);
        const com::Ptr<corebag::ICoreBag> bag = model.BuildRestriction();
        // The set comes back as a raw pointer that the caller has to release. The check below is
        // an EXPECT, not an ASSERT, so that a wrong text still gets as far as the release, and the
        // set is described before it goes.
        spotdir::RESTRICTIONSET* set = CRoute1111::BuildRestrictionSet(*bag);
        EXPECT_EQ(describeSet(set), c.expected) << c.what;
        CRoute1111::ReleaseRestrictionSet(set);
    }
}

// ---- the pages ---------------------------------------------------------------------------------

class SearchPagesTest : public ::testing::Test {
protected:
    // realSearch: the search page itself, else a plain page in its place.
    void setUp(bool realSearch) {
        ASSERT_TRUE(frame.mapReady);
        // Script, gate and received searches of an earlier test would otherwise still be in the
        // shared scenario.
        scenario().reset();
        // Two directory classes lead to the same scenario, so a search by name and a search by
        // address both end in the test directory.
        // FailuresEndOnTheErrorPageAndTheNextSearchStartsAfresh unregisters the street class, and
        // this puts it back for the next test.
        for (const spotdirs::DirectoryClass* d : {&spotdirs::kVenueDirectory, &spotdirs::kStreetDirectory})
            ASSERT_EQ(torvek_testing::registerTestDirectory(d->progId, d->clsid), com::S_OK);
        // Two of the three names contain 東京 and the third does not, so a search for that text that
        // works has exactly two results.
        scenario().root.children = {torvek_testing::testSpot("東京駅", "station", 503000000, 128000000),
                                    torvek_testing::testSpot("東京タワー", "tower", 503100000, 128100000),
                                    torvek_testing::testSpot("大阪城", "castle", 487000000, 124000000)};
        // The pages reach the profile through a pointer to a pointer. Both live in the fixture, so
        // a test can replace the profile's contents before a page opens and read what the page
        // stored after it closes.
        frame.data.searchConditionModel = &profilePointer;
        ASSERT_TRUE(frame.manager->RegisterPage(new navpilot::CPageView(
            "ROUTE0", navpilot::PageTemplate{40, 30, {{1, navpilot::PageItemKind::Static, "x", 0, 0, 10, 10}}},
            &frame)));
        for (const char* id : {"ROUTE11", "ROUTE11111", "ROUTE33"})
            ASSERT_TRUE(frame.manager->RegisterPage(new navpilot_test::PlainRoutePage(frame, state, id)));
        ASSERT_TRUE(frame.manager->RegisterPage(new navpilot::CRoute111(&frame.site, &state, &frame)));
        // With the plain page Next starts no search, and the bag handed on can be read from the
        // recorded switch.
        if (realSearch)
            ASSERT_TRUE(frame.manager->RegisterPage(new CRoute1111(&frame.site, &state, &frame)));
        else
            ASSERT_TRUE(frame.manager->RegisterPage(new navpilot_test::PlainRoutePage(frame, state, "ROUTE1111")));
        frame.pane.show();
        ASSERT_TRUE(state.Begin(nullptr));
        // go() asks the current page for the switch, so some page must be current before its first
        // use. ROUTE0 lies outside the route pages, and going to it straight through the manager
        // serves as the mode change later on.
        frame.manager->GoTo("ROUTE0", nullptr);
        go("ROUTE11");
    }
    void TearDown() override {
        // The gate is opened before the wait: a search still held there could not end, and the
        // wait would run to its limit.
        scenario().gateOpen = true;
        if (auto* search = dynamic_cast<CRoute1111*>(frame.manager->FindPage("ROUTE1111"))) waitForJobEnd(search);
        // Leaving the conditions page stores the typed text in the profile. Members are destroyed
        // in reverse order, the profile before the frame, so the page has to be left here while
        // the profile still exists.
        frame.manager->GoTo("ROUTE0", nullptr);
        frame.Pump();
    }

    // The switch is asked for through the current page, as a button would do it, and happens when
    // the posted message is pumped. The Qt events follow, so that the new page's widgets are up to
    // date when this returns.
    void go(const char* target, const CPageTransitionData& data = CPageTransitionData{}) {
        frame.Current()->GoToPage(target, data);
        frame.Pump();
        QCoreApplication::processEvents();
    }
    // Looks in the page that is current at the time of the call. After a switch the same id means
    // an item of another page, so a widget is fetched anew rather than kept.
    QWidget* item(int32_t id) const { return frame.Current()->GetItem(id); }
    QAbstractButton* button(int32_t id) const { return qobject_cast<QAbstractButton*>(item(id)); }
    // A disabled button would swallow the click without a word, so that is checked first. Radio
    // buttons are abstract buttons too and go the same way. A failed ASSERT leaves this helper but
    // not the test that called it.
    void click(int32_t id) {
        ASSERT_NE(button(id), nullptr) << id;
        ASSERT_TRUE(button(id)->isEnabled()) << id;
        QTest::mouseClick(button(id), Qt::LeftButton);
        frame.Pump();
        QCoreApplication::processEvents();
    }
    QComboBox* textBox() const { return qobject_cast<QComboBox*>(item(navpilot::kSearchTextId)); }
    // Replaces the old text by selecting and deleting it, so an empty string leaves the box empty.
    // Real key events are sent instead of setting the text, so the page sees the edits as it would
    // from a user.
    void type(const char* text) {
        ASSERT_NE(textBox(), nullptr);
        textBox()->lineEdit()->selectAll();
        QTest::keyClick(textBox()->lineEdit(), Qt::Key_Delete);
        // Key by key, each carrying its character (kanji have no key code of their own).
        for (const QChar ch : QString::fromUtf8(text))
            QTest::sendKeyEvent(QTest::Click, textBox()->lineEdit(), Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
    void chooseRow(int32_t list, const char* name) {
        auto* widget = qobject_cast<QListWidget*>(item(list));
        ASSERT_NE(widget, nullptr);
        // The match has to be exact: 住所 is also the beginning of 住所ヨミ, and a looser match would
        // find both rows.
        const auto rows = widget->findItems(QString::fromUtf8(name), Qt::MatchExactly);
        ASSERT_EQ(rows.size(), 1) << name;
        widget->setCurrentItem(rows.front());
    }
    void choosePlace(int row) {
        auto* widget = qobject_cast<QListWidget*>(item(navpilot::kSearchPlaceListId));
        ASSERT_NE(widget, nullptr);
        widget->setCurrentRow(row);
    }
    // The last switch the frame received.
    const navpilot_test::PostedMessage* lastSwitch() const {
        // Searches from the end because reports of finished work are recorded in the same list and
        // may follow the switch. The result points into that list, so use it before anything more
        // is posted.
        for (auto it = frame.posted.rbegin(); it != frame.posted.rend(); ++it)
            if (it->kind == navpilot::kPageGoTo) return &*it;
        return nullptr;
    }
    // The restriction bag the conditions page handed on.
    com::Ptr<corebag::ICoreBag> handedBag() const {
        // Null unless the last switch went to the search page, so a test that asserts the bag also
        // asserts that Next was accepted.
        const navpilot_test::PostedMessage* m = lastSwitch();
        if (!m || m->target != "ROUTE1111") return nullptr;
        com::IUnknown* bag = m->data.GetObject(keys::kSearchRestriction);
        return bag ? com::Ptr<com::IUnknown>(bag).query<corebag::ICoreBag>() : nullptr;
    }
    // A missing key and a key with an empty value count the same here.
    static bool has(corebag::ICoreBag& bag, const char* key) { return !navpilot::readKey(bag, key).isEmpty(); }

    static bool waitForJobEnd(CRoute1111* page) {
        // The limit of ten seconds turns a search that hangs into a failed assertion. The running
        // state is read once more at the end, so a job that finishes just at the limit still
        // counts as ended.
        QElapsedTimer timer;
        timer.start();
        // The dial-up runs on this thread while the job waits for it.
        while (page->IsWorkRunning() && timer.elapsed() < 10000) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return !page->IsWorkRunning();
    }
    static bool waitAtGate() {
        // Unlike waitForJobEnd this does not run the event loop, so reports from before the gate
        // may still be queued for the widgets. The tests call processEvents after it before they
        // look at the page.
        QElapsedTimer timer;
        timer.start();
        while (!scenario().atGate && timer.elapsed() < 5000) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return scenario().atGate;
    }
    // Null where the fixture was set up with the plain page, since the id is the same for both.
    CRoute1111* searchPage() const { return dynamic_cast<CRoute1111*>(frame.manager->FindPage("ROUTE1111")); }
    // Enters the search page with a bag of the model and lets the job end.
    void startSearch(const SearchConditionModel& model) {
        // The bag is built straight from the model, past the controls and checks of the conditions
        // page. That is how a search can be started with a place the page does not offer, such as
        // 7.
        CPageTransitionData data;
        data.SetObject(keys::kSearchRestriction, model.BuildRestriction().get());
        // A quick job may have ended, and its page moved on, by the time this returns.
        go("ROUTE1111", data);
    }
    void finishSearch() {
        // The end of the work is not yet the end of the page's part: its last reports are still
        // queued. The Qt events are taken first, then the frame's messages, which carry the switch
        // to the next page.
        ASSERT_TRUE(waitForJobEnd(searchPage()));
        QCoreApplication::processEvents();
        frame.Pump();
    }
    std::string errorText() const {
        // Title and text as sent to the error page, joined by a slash. The fallback text lets the
        // same function explain a failed check in a search that should have succeeded.
        const navpilot_test::PostedMessage* m = lastSwitch();
        return m && m->target == "ROUTE33" ? m->data.GetString(keys::kErrorTitle) + "/" + m->data.GetString(keys::kErrorText)
                                           : "(no error page)";
    }

    // Declared first and so destroyed last, after the state and the profile its pages work with;
    // TearDown leaves those pages beforehand.
    PageFrame frame;
    navpilot::RouteEditState state;
    SearchConditionModel profile;
    // A member and not a local, because its address is what the frame's data holds for the whole
    // test.
    SearchConditionModel* profilePointer = &profile;
};

class ConditionsPageTest : public SearchPagesTest {
protected:
    void SetUp() override {
        // The search page is the plain one here, so Next can be clicked without a directory at
        // work.
        setUp(false);
        go("ROUTE111");
        ASSERT_EQ(frame.CurrentId(), "ROUTE111");
    }
};

TEST_F(ConditionsPageTest, NextIsEnabledExactlyWhileATextIsTyped) {
    EXPECT_EQ(frame.Current()->GetItemText(navpilot::kRouteTitleId), "出発地の検索");
    EXPECT_FALSE(button(navpilot::kRouteNextId)->isEnabled());
    type("東京");
    EXPECT_TRUE(button(navpilot::kRouteNextId)->isEnabled());
    // Emptying the box by a key shows that the button follows each edit and is not merely switched
    // on once.
    textBox()->lineEdit()->selectAll();
    QTest::keyClick(textBox()->lineEdit(), Qt::Key_Backspace);
    EXPECT_FALSE(button(navpilot::kRouteNextId)->isEnabled());
    // The field list grows with the page up to its extent.
    const auto& sizes = frame.Current()->GetMaximumSizes();
    // Asserted first because at() throws for an id that is not in the map.
    ASSERT_TRUE(sizes.count(navpilot::kSearchFieldListId));
    EXPECT_EQ(sizes.at(navpilot::kSearchFieldListId).width, 0);
    EXPECT_EQ(sizes.at(navpilot::kSearchFieldListId).height, 80);
}

// Each label says what the control under it takes: the text, then the field it is searched in.
TEST_F(ConditionsPageTest, TheLabelsNameTheTextAndTheFieldSearched) {
    EXPECT_EQ(frame.Current()->GetItemText(1197), "検索する文字列 :");
    EXPECT_EQ(frame.Current()->GetItemText(1199), "検索する対象 :");
    // The comparison is exact, down to the space after the colon.
    EXPECT_EQ(frame.Current()->GetItemText(1200), "探す場所 : ");
}

// The stored list goes from 東京 to 大阪, 東京 and then to 東京, 大阪: a text already there is moved to the
// front, not entered a second time. The reopened box has to show the same order, as it is filled
// from the profile.
TEST_F(ConditionsPageTest, ATextSearchedAgainMovesToTheTopAndTheProfileKeepsTheTexts) {
    for (const char* text : {"東京", "大阪", "東京"}) {
        type(text);
        click(navpilot::kRouteNextId);
        ASSERT_EQ(frame.CurrentId(), "ROUTE1111") << text;
        go("ROUTE111");
    }
    EXPECT_EQ(profile.searchTexts, (std::vector<std::string>{"東京", "大阪"}));
    ASSERT_EQ(textBox()->count(), 2);
    EXPECT_EQ(textBox()->itemText(0).toStdString(), "東京");
    EXPECT_EQ(textBox()->itemText(1).toStdString(), "大阪");
    // A mode change closes the page too: what was typed is kept, an empty box adds nothing.
    type("名古屋");
    // Goes through the manager and not through a button, so the text is stored by the closing of
    // the page and not by Next.
    frame.manager->GoTo("ROUTE0", nullptr);
    EXPECT_EQ(profile.searchTexts, (std::vector<std::string>{"名古屋", "東京", "大阪"}));
    go("ROUTE11");
    go("ROUTE111");
    // An empty text neither becomes an entry nor clears the list; the three texts stay in their
    // order.
    type("");
    go("ROUTE11");
    EXPECT_EQ(profile.searchTexts, (std::vector<std::string>{"名古屋", "東京", "大阪"}));
}

TEST_F(ConditionsPageTest, TheBagFollowsTheFieldPlaceAndGenres) {
    // Place 2 with a name: the radius, never the prefectures.
    type("寿司");
    chooseRow(navpilot::kSearchFieldListId, "名称");
    choosePlace(2);
    EXPECT_FALSE(item(navpilot::kPrefectureRadioId)->isEnabled());
    EXPECT_FALSE(item(navpilot::kPrefectureButtonId)->isEnabled());
    EXPECT_TRUE(qobject_cast<QRadioButton*>(item(navpilot::kRangeRadioId))->isChecked());
    // Moved after the page was opened and its controls set, so the values found in the bag show
    // that the centre is not fixed on entry.
    frame.Map()->centerLongitude = 503000000;
    frame.Map()->centerLatitude = 128000000;
    click(navpilot::kRouteNextId);
    com::Ptr<corebag::ICoreBag> bag = handedBag();
    ASSERT_TRUE(bag);
    EXPECT_TRUE(has(*bag, "Range"));
    EXPECT_FALSE(has(*bag, "Pref"));
    // The range is a bag inside the bag, with the position under keys of its own.
    const com::Ptr<corebag::ICoreBag> range = navpilot::bagOf(navpilot::readKey(*bag, "Range").toUnknown().get());
    ASSERT_TRUE(range);
    EXPECT_EQ(navpilot::readKey(*range, "Longitude").toInt32(), 503000000) << "the map centre";
    EXPECT_EQ(navpilot::readKey(*range, "Latitude").toInt32(), 128000000);

    // The genre box off: every genre of the kind.
    go("ROUTE111");
    // Nothing is typed from here on. click() insists that Next is enabled, so the reopened page
    // must already have the earlier text in its box.
    chooseRow(navpilot::kSearchFieldListId, "名称");
    choosePlace(0);
    click(navpilot::kRouteNextId);
    bag = handedBag();
    ASSERT_TRUE(bag);
    const com::Ptr<com::IUnknown> genres = navpilot::readKey(*bag, "Genre").toUnknown();
    auto collection = genres ? genres.query<corebag::IVariantCollection>() : nullptr;
    ASSERT_TRUE(collection);
    // Starts at zero, so a failing get_Count shows up as a wrong count.
    int32_t count = 0;
    collection->get_Count(&count);
    EXPECT_EQ(count, static_cast<int32_t>(SearchConditionModel::Genres().size()));

    // Another field: neither area nor genre.
    for (const char* field : {"電話番号", "住所", "住所ヨミ", "郵便番号"}) {
        go("ROUTE111");
        chooseRow(navpilot::kSearchFieldListId, field);
        click(navpilot::kRouteNextId);
        bag = handedBag();
        ASSERT_TRUE(bag) << field;
        EXPECT_FALSE(has(*bag, "Range") || has(*bag, "Pref") || has(*bag, "Genre")) << field;
    }
}

// In each case Next must show exactly one message, stay on the page and post nothing. The second
// case has a model set to the radius, for which the missing prefectures would not matter; clicking
// the radio makes them matter, so the check has to go by the controls as they stand.
TEST_F(ConditionsPageTest, ConditionsTheModelRefusesStopNextWithItsMessage) {
    struct Case {
        const char* what;
        std::function<void(SearchConditionModel&)> set;
        bool clickPrefecture;
        const char* message;
    };
    const Case cases[] = {
        {"no prefecture", [](SearchConditionModel& m) { m.prefectures.clear(); }, false,
         navpilot::kNoPrefectureMessage},
        {"no prefecture, the radio chosen without its dialog",
         [](SearchConditionModel& m) {
             m.prefectures.clear();
             m.type = navpilot::kAreaByRadius;
         },
         true, navpilot::kNoPrefectureMessage},
        {"no genre",
         [](SearchConditionModel& m) {
             m.genreFilter = true;
             m.genres.clear();
         },
         false, navpilot::kNoGenreMessage},
    };
    for (const Case& c : cases) {
        // The page is left before the profile is replaced, since closing it writes the typed text
        // into the profile. Done the other way round, the new profile would start with a text from
        // the case before.
        frame.manager->GoTo("ROUTE0", nullptr);
        // Assigned in place, so the pointer held by the frame's data stays valid. It has to happen
        // before the page opens, which takes its controls from the profile.
        profile = SearchConditionModel();
        c.set(profile);
        go("ROUTE11");
        go("ROUTE111");
        type("東京");
        if (c.clickPrefecture) click(navpilot::kPrefectureRadioId);
        // Cleared just before Next, so that a box shown by an earlier step is not counted.
        frame.boxes.clear();
        const std::size_t switches = frame.posted.size();
        click(navpilot::kRouteNextId);
        EXPECT_EQ(frame.boxes, std::vector<std::string>{c.message}) << c.what;
        EXPECT_EQ(frame.CurrentId(), "ROUTE111") << c.what;
        EXPECT_EQ(frame.posted.size(), switches) << c.what;
        EXPECT_EQ(textBox()->currentText().toStdString(), "東京") << "the controls stay as they are";
    }
}

// ---- the search --------------------------------------------------------------------------------

class SearchJobTest : public SearchPagesTest {
protected:
    void SetUp() override {
        // The real search page this time, with a job that runs against the test directory.
        setUp(true);
        go("ROUTE111");
        model.searchTexts = {"東京"};
        // Prefectures need no around position, and this model is not given one.
        model.type = navpilot::kAreaByPrefectures;
    }
    // Like the progress bar below, this is found through the current page and is of use only while
    // the search page is showing.
    QLabel* statusLine() const { return qobject_cast<QLabel*>(item(navpilot::kSearchStatusId)); }
    QProgressBar* progressBar() const { return qobject_cast<QProgressBar*>(item(navpilot::kSearchProgressId)); }
    // With handOver off, the start report comes without the searching object, and the page then
    // has nothing to stop the search by.
    static TestSearchStep step(Kind kind, uint32_t progress = 0, uint32_t maximum = 0, std::string text = {},
                               bool handOver = true) {
        TestSearchStep s;
        s.kind = kind;
        s.progress = progress;
        s.progressMax = maximum;
        s.text = std::move(text);
        s.handOver = handOver;
        return s;
    }
    SearchConditionModel model;
};

// No script is set, so the directory searches the spots from setUp: 東京駅 and 東京タワー match, 大阪城 does
// not, which gives the count of 2.
TEST_F(SearchJobTest, ANameSearchEndsOnTheResultsWithTheContainerAndTheText) {
    startSearch(model);
    finishSearch();
    ASSERT_EQ(frame.CurrentId(), "ROUTE11111") << errorText();
    const navpilot_test::PostedMessage* m = lastSwitch();
    EXPECT_EQ(m->data.GetString(keys::kSearchText), "東京");
    auto result = com::Ptr<com::IUnknown>(m->data.GetObject(keys::kSpotContainer)).query<spotdir::ISpotContainer>();
    ASSERT_TRUE(result);
    int32_t count = 0;
    ASSERT_EQ(result->get_Count(&count), com::S_OK);
    EXPECT_EQ(count, 2);
    ASSERT_EQ(scenario().received.size(), 1u);
    const std::string name = "PR Name 8 '東京'";
    // Only the beginning is compared, because the prefectures and genres of the model follow it.
    EXPECT_EQ(describe(scenario().received[0]).substr(0, name.size()), name);
    // Back from the results passes over the search page.
    frame.Current()->GoBack();
    frame.Pump();
    EXPECT_EQ(frame.CurrentId(), "ROUTE111");
}

TEST_F(SearchJobTest, StatusAndProgressReachTheWidgetsOnlyThroughTheGuiThread) {
    TestSearchScript script;
    // The gate splits the reports: 30 of 120 has been sent when the search stops there, 60 and 120
    // come after it is opened. That gives the test a fixed moment to look at the widgets.
    script.steps = {step(Kind::Start), step(Kind::Progress, 30, 120, "検索中 30"), step(Kind::Gate),
                    step(Kind::Progress, 60, 120, "検索中 60"), step(Kind::Hit, 0, 0, "station"),
                    step(Kind::Progress, 120, 120, "終わり")};
    scenario().script = script;
    // Closed before the search starts, or the job might run through before the test gets to look.
    scenario().gateOpen = false;
    startSearch(model);
    ASSERT_TRUE(waitAtGate());
    QCoreApplication::processEvents();
    ASSERT_EQ(frame.CurrentId(), "ROUTE1111");
    EXPECT_EQ(frame.Current()->GetItemText(navpilot::kRouteTitleId), "出発地の検索");
    EXPECT_FALSE(button(navpilot::kRouteNextId)->isEnabled());
    EXPECT_EQ(statusLine()->text().toStdString(), "検索中 30");
    EXPECT_EQ(progressBar()->maximum(), 120);
    EXPECT_EQ(progressBar()->value(), 30);
    EXPECT_TRUE(button(navpilot::kRouteBackId)->isEnabled());
    EXPECT_TRUE(searchPage()->HoldsSearching());
    // The reports after the gate, as the bar takes them.
    std::vector<int> values;
    bool guiThreadOnly = true;
    // The connection is direct, so the lambda runs in whichever thread changes the bar and can
    // tell which one that was. A queued connection would always deliver in the GUI thread and hide
    // a change made from the worker. Connected after the first report, so 30 is not among the
    // values.
    QObject::connect(progressBar(), &QProgressBar::valueChanged, progressBar(), [&](int value) {
        values.push_back(value);
        guiThreadOnly = guiThreadOnly && QThread::currentThread() == qApp->thread();
    }, Qt::DirectConnection);
    scenario().gateOpen = true;
    finishSearch();
    EXPECT_EQ(frame.CurrentId(), "ROUTE11111") << errorText();
    EXPECT_EQ(values, (std::vector<int>{60, 120}));
    EXPECT_TRUE(guiThreadOnly);
    EXPECT_FALSE(searchPage()->HoldsSearching()) << "the end report lets the searching object go";
}

// With no searching object there is nothing to abort. Asking to leave the mode marks the job
// cancelled, but the directory runs on until the test opens the gate, and only then can the mode
// be left.
TEST_F(SearchJobTest, WithoutASearchingObjectBackStaysDisabledAndAModeChangeWaitsForTheDirectory) {
    TestSearchScript script;
    script.steps = {step(Kind::Start, 0, 0, {}, false), step(Kind::Gate), step(Kind::Progress, 1, 1)};
    scenario().script = script;
    scenario().gateOpen = false;
    startSearch(model);
    ASSERT_TRUE(waitAtGate());
    QCoreApplication::processEvents();
    EXPECT_FALSE(button(navpilot::kRouteBackId)->isEnabled());
    // The mode is held while the search runs; the job is cancelled meanwhile.
    EXPECT_FALSE(frame.manager->CanLeaveMode());
    scenario().gateOpen = true;
    finishSearch();
    EXPECT_EQ(frame.CurrentId(), "ROUTE111") << "a cancelled job goes back";
    EXPECT_TRUE(frame.manager->CanLeaveMode());
}

TEST_F(SearchJobTest, BackBeforeAndAfterTheStartReportGoesBackToTheConditions) {
    for (const bool started : {false, true}) {
        SCOPED_TRACE(started);
        // Both passes share one scenario, and the check below expects exactly one search in each.
        scenario().received.clear();
        TestSearchScript script;
        if (started)
            script.steps = {step(Kind::Start), step(Kind::Gate), step(Kind::CheckAbort), step(Kind::Hit, 0, 0, "tower"),
                            step(Kind::Progress, 1, 1)};
        else
            script.steps = {step(Kind::Gate), step(Kind::Start), step(Kind::Progress, 1, 1)};
        scenario().script = script;
        scenario().gateOpen = false;
        startSearch(model);
        ASSERT_TRUE(waitAtGate());
        QCoreApplication::processEvents();
        // click() also checks that Back is enabled, and it must be in both passes. After the start
        // report the click aborts the search, which gets past the closed gate without the test
        // opening it.
        click(navpilot::kRouteBackId);
        // Before the start the directory cannot be stopped: the search ends of itself.
        if (!started) scenario().gateOpen = true;
        finishSearch();
        EXPECT_EQ(frame.CurrentId(), "ROUTE111");
        EXPECT_FALSE(searchPage()->HoldsSearching());
        EXPECT_EQ(scenario().received.size(), 1u);
        scenario().gateOpen = true;
    }
}

TEST_F(SearchJobTest, AModeChangeDuringAnAbortableSearchAbortsItAndGoesBack) {
    TestSearchScript script;
    script.steps = {step(Kind::Start), step(Kind::Gate), step(Kind::CheckAbort), step(Kind::Progress, 1, 1)};
    scenario().script = script;
    scenario().gateOpen = false;
    startSearch(model);
    ASSERT_TRUE(waitAtGate());
    QCoreApplication::processEvents();
    // The question itself has an effect: it is what aborts the search. The answer is still no,
    // because the job has not ended yet.
    EXPECT_FALSE(frame.manager->CanLeaveMode());
    // Only the abort lets the search past the gate.
    finishSearch();
    EXPECT_EQ(frame.CurrentId(), "ROUTE111");
}

TEST_F(SearchJobTest, ThePageManagersShutdownAbortsTheSearchAndItsEndReachesNoPage) {
    TestSearchScript script;
    script.steps = {step(Kind::Start), step(Kind::Gate), step(Kind::CheckAbort), step(Kind::Progress, 1, 1)};
    scenario().script = script;
    scenario().gateOpen = false;  // only the abort lets the search past the gate
    startSearch(model);
    ASSERT_TRUE(waitAtGate());
    QCoreApplication::processEvents();
    ASSERT_TRUE(searchPage()->HoldsSearching());
    const std::size_t switches = frame.posted.size();
    // Shutdown must come back with the job ended. If the search were not aborted, the closed gate
    // would hold it, so the watchdog opens the gate after a while and the test fails at Fired()
    // instead of hanging.
    navpilot_test::SearchWatchdog watchdog([] { scenario().gateOpen = true; });
    frame.manager->Shutdown();
    watchdog.Disarm();
    EXPECT_FALSE(watchdog.Fired()) << "the search was not aborted";
    // Checked without waiting first: the job has to be over when Shutdown returns, not some time
    // later.
    EXPECT_FALSE(searchPage()->IsWorkRunning());
    EXPECT_FALSE(searchPage()->HoldsSearching());
    QCoreApplication::processEvents();
    frame.Pump();
    // An empty id means that no page is current any more.
    EXPECT_EQ(frame.CurrentId(), "");
    // The cancelled job's report arrived and went to no page: no page asked for a switch.
    for (std::size_t i = switches; i < frame.posted.size(); ++i)
        EXPECT_TRUE(frame.posted[i].kind == navpilot::kPageWorkDone || frame.posted[i].kind == navpilot::kPageWorkCanceled)
            << frame.posted[i].kind;
}

// Each failing search is followed by a good one on the same page, so an error text, a cancelled
// state or a searching object left behind would show in the second. A stop report counts as a
// failure even when the search itself returns S_OK, and its text replaces the general one if it
// has any.
TEST_F(SearchJobTest, FailuresEndOnTheErrorPageAndTheNextSearchStartsAfresh) {
    struct Case {
        const char* what;
        // May be empty, and calling an empty std::function throws, hence the test before the call
        // below.
        std::function<void(SearchConditionModel&)> set;
        std::vector<TestSearchStep> steps;
        com::HRESULT result;
        std::string expected;
    };
    const Case cases[] = {
        {"a stop report with its text", nullptr,
         {step(Kind::Start), [] {
              TestSearchStep s;
              s.kind = Kind::Stop;
              s.text = "該当するデータがありません。";
              return s;
          }()},
         com::S_OK, "検索失敗/該当するデータがありません。"},
        {"a stop report without text", nullptr, {step(Kind::Start), step(Kind::Stop)}, com::S_OK,
         "検索失敗/エラーが発生しました"},
        {"a failing search", nullptr, {step(Kind::Start), step(Kind::Progress, 1, 1)}, com::E_FAIL,
         "検索失敗/エラーが発生しました"},
        {"no such directory", [](SearchConditionModel& m) { m.place = 7; }, {}, com::S_OK,
         "検索失敗/エラーが発生しました"},
    };
    for (const Case& c : cases) {
        // A copy, so the changes of a case do not reach the good search that follows.
        SearchConditionModel failing = model;
        if (c.set) c.set(failing);
        TestSearchScript script;
        script.steps = c.steps;
        script.result = c.result;
        scenario().script = script;
        startSearch(failing);
        finishSearch();
        EXPECT_EQ(errorText(), c.expected) << c.what;
        // The next search, from the conditions, succeeds with nothing left of the failure.
        scenario().script.reset();
        go("ROUTE111");
        startSearch(model);
        finishSearch();
        EXPECT_EQ(frame.CurrentId(), "ROUTE11111") << c.what << ": " << errorText();
        go("ROUTE111");
    }
    // The address directory cannot be made.
    ASSERT_EQ(torvek_testing::unregisterTestDirectory(spotdirs::kStreetDirectory.progId, spotdirs::kStreetDirectory.clsid),
              com::S_OK);
    SearchConditionModel address = model;
    address.field = "Address";
    startSearch(address);
    finishSearch();
    EXPECT_EQ(errorText(), "検索失敗/エラーが発生しました");
}

// The count can be followed from 0: the two successful queries make it 2, the refused one leaves
// it alone, AddRef gives 3, and three releases bring it to 2, 1 and 0. GetStatusCallback therefore
// hands out its pointer without adding a reference.
TEST_F(SearchJobTest, TheStatusCallbackAnswersItsInterfacesAndCountsItsReferences) {
    spotdir::ISpotSearchStatusCallback* callback = searchPage()->GetStatusCallback();
    ASSERT_NE(callback, nullptr);
    void* out = nullptr;
    EXPECT_EQ(callback->QueryInterface(com::IUnknown::iid, &out), com::S_OK);
    EXPECT_EQ(out, static_cast<void*>(callback));
    EXPECT_EQ(callback->QueryInterface(spotdir::ISpotSearchStatusCallback::iid, &out), com::S_OK);
    // A refused query also has to clear the pointer, which still holds the result of the query
    // before, so the null check below means something.
    EXPECT_EQ(callback->QueryInterface(spotdir::ISpotSearch::iid, &out), com::E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(callback->AddRef(), 3u);
    EXPECT_EQ(callback->Release(), 2u);
    callback->Release();
    EXPECT_EQ(callback->Release(), 0u);
}

}  // namespace
