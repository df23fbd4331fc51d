// The text search from the conditions page to the results with the real directories: the facility
// directory on facility data of the generator, and the web directory against the HTTP test server
// on 127.0.0.1, dialling up through the page site's connection object. A text holding a quote or
// SQL is a value: the local directory finds that literal name and the web directory sends it
// form-encoded.
#include "navpilot/pages/route/search/search_job_page.h"
#include "navpilot/pages/route/search/text_search_page.h"

#include "navpilot/pages/route/route_edit_state.h"
#include "navpilot/pages/route/route_tree.h"
#include "navpilot/pages/route/tests/route_test_pages.h"
#include "navpilot/pages/testing/page_frame.h"
#include "navpilot/shell/page_keys.h"
#include "platform/com/object.h"
#include "platform/registry/registry.h"
#include "platform/ui/widget_ids.h"
#include "spotdirs/onlinedir/form_value.h"
#include "testing/data_root.h"
#include "testing/http/test_http_server.h"
#include "testing/scoped_env.h"
#include "testing/spotdata/spot_data.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace keys = navpilot::keys;
using navpilot::CPageTransitionData;
using navpilot_test::PageFrame;
using torvek_testing::HttpRequest;
using torvek_testing::HttpResponse;
using torvek_testing::TestHttpServer;

const char* const kQuoted = "O'Neil's";
// Placed unescaped between single quotes in a query, this text would close the literal and add a
// condition that is true for all rows.
const char* const kSqlLike = "x' OR '1'='1";

// The program's connection object as the tests play it: it answers as told and notes the window
// it was given and whether it ran on the GUI thread.
class FakeConnection : public com::Object<FakeConnection, webconnect::IINetConnect> {
public:
    // Refuses by default; a test that wants the dial-up to succeed sets this to true.
    bool answer = false;
    std::vector<uint32_t> windows;
    bool onGuiThread = true;
    com::HRESULT Link(uint32_t hwnd, com::VARIANT_BOOL* out) override {
        windows.push_back(hwnd);
        // Once a call has come from another thread the flag stays false, whatever thread later
        // calls use.
        onGuiThread = onGuiThread && QThread::currentThread() == qApp->thread();
        *out = answer ? com::VARIANT_TRUE : com::VARIANT_FALSE;
        // A refusal is not a failing call: the result is S_OK either way and the answer travels in
        // the out parameter.
        return com::S_OK;
    }
    com::HRESULT UnLink(com::VARIANT_BOOL*) override { return com::E_NOTIMPL; }
    com::HRESULT IsNecessaryConfirmUnLink(com::VARIANT_BOOL*) override { return com::E_NOTIMPL; }
    com::HRESULT OnBeforeNavigate(uint32_t, com::BSTR) override { return com::E_NOTIMPL; }
    com::HRESULT OnNavigateComplete(uint32_t, com::BSTR) override { return com::E_NOTIMPL; }
};

// Entries differ in code, name and a small offset to the east. With east = 10 the longitude is
// 503000010, so no two facilities of a test share a position.
spotdata::Entry facility(std::string code, std::string name, int32_t east) {
    spotdata::Entry e;
    e.code = std::move(code);
    e.name = std::move(name);
    e.reading = "ヨミ";
    e.genreCode = "TK010101";
    e.longitude = 503000000 + east;
    e.latitude = 128000000;
    e.prefCode = 13;
    return e;
}

// The name goes into the XML unescaped, in the record id and in the name element, so it must hold
// no markup characters.
std::string webSpot(const std::string& name) {
    return "<spot><source><recordid>R-" + name + "</recordid></source><position><point><longitude>503130880"
           "</longitude><latitude>128412672</latitude></point></position><name>" + name +
           "</name><prefcode>13</prefcode><genre>TK010101</genre></spot>";
}

class SearchDirectoriesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(frame.mapReady);
        frame.data.searchConditionModel = &profilePointer;
        // The window whose id the dial-up should receive; the web test compares it.
        frame.system.frameBars.mainFrame = &mainWindow;
        // A neutral page that has no part in the route. The tests start on it and TearDown returns
        // to it.
        ASSERT_TRUE(frame.manager->RegisterPage(new navpilot::CPageView(
            "ROUTE0", navpilot::PageTemplate{40, 30, {{1, navpilot::PageItemKind::Static, "x", 0, 0, 10, 10}}},
            &frame)));
        // The results page is a plain one here, so no history is written. What counts is the data
        // handed to it.
        for (const char* id : {"ROUTE11", "ROUTE11111", "ROUTE33"})
            ASSERT_TRUE(frame.manager->RegisterPage(new navpilot_test::PlainRoutePage(frame, state, id)));
        ASSERT_TRUE(frame.manager->RegisterPage(new navpilot::CRoute111(&frame.site, &state, &frame)));
        ASSERT_TRUE(frame.manager->RegisterPage(new navpilot::CRoute1111(&frame.site, &state, &frame)));
        frame.pane.show();
        ASSERT_TRUE(state.Begin(nullptr));
        frame.manager->GoTo("ROUTE0", nullptr);
    }
    void TearDown() override {
        // Leaves the search pages while state and profile still exist. Both are declared after
        // frame and so are destroyed before it.
        frame.manager->GoTo("ROUTE0", nullptr);
        frame.Pump();
    }

    // From the conditions page: the text typed key by key, the field and place chosen, "次へ >",
    // then the search until its page has moved on.
    void search(const std::string& text, const char* field, int place) {
        frame.Current()->GoToPage("ROUTE11", CPageTransitionData{});
        frame.Pump();
        frame.Current()->GoToPage("ROUTE111", CPageTransitionData{});
        frame.Pump();
        ASSERT_EQ(frame.CurrentId(), "ROUTE111");
        auto* box = qobject_cast<QComboBox*>(frame.Current()->GetItem(navpilot::kSearchTextId));
        ASSERT_NE(box, nullptr);
        // keyClicks adds to what the field already holds, so a text left from an earlier search
        // would end up in front of the new one.
        box->lineEdit()->clear();
        QTest::keyClicks(box->lineEdit(), QString::fromStdString(text));
        auto* fields = qobject_cast<QListWidget*>(frame.Current()->GetItem(navpilot::kSearchFieldListId));
        fields->setCurrentItem(fields->findItems(QString::fromUtf8(field), Qt::MatchExactly).front());
        qobject_cast<QListWidget*>(frame.Current()->GetItem(navpilot::kSearchPlaceListId))->setCurrentRow(place);
        auto* next = qobject_cast<QAbstractButton*>(frame.Current()->GetItem(navpilot::kRouteNextId));
        // A click on a disabled button does nothing, and the loop below would then not be waiting
        // for a search at all.
        ASSERT_TRUE(next->isEnabled());
        QTest::mouseClick(next, Qt::LeftButton);
        frame.Pump();
        auto* page = dynamic_cast<navpilot::CRoute1111*>(frame.manager->FindPage("ROUTE1111"));
        // Two things must be over: the work itself and the stay on the search page, since either
        // can end first. The limit of 20 seconds turns a hanging search into a failed comparison
        // instead of a test that never ends.
        QElapsedTimer timer;
        timer.start();
        // The dial-up runs on this thread while the job waits for it.
        while ((page->IsWorkRunning() || frame.CurrentId() == "ROUTE1111") && timer.elapsed() < 20000) {
            QCoreApplication::processEvents();
            frame.Pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // The names of the result the search handed to the results page; the error page's text else.
    std::vector<std::string> found() const {
        // Read from the newest switch backwards, because a test may search twice and the records
        // of the first search are still there.
        for (auto it = frame.posted.rbegin(); it != frame.posted.rend(); ++it) {
            if (it->kind != navpilot::kPageGoTo) continue;
            // The error text takes the place of the names, so one comparison covers both outcomes.
            if (it->target == "ROUTE33") return {"error: " + it->data.GetString(keys::kErrorText)};
            if (it->target != "ROUTE11111") continue;
            auto result =
                com::Ptr<com::IUnknown>(it->data.GetObject(keys::kSpotContainer)).query<spotdir::ISpotContainer>();
            std::vector<std::string> names;
            spotdir::ObjectPathArray paths;
            // The texts in parentheses cannot be mistaken for a hit and tell in the failure
            // message how far the search came.
            if (!result || com::FAILED(result->EnumObjectPath(paths.array(), paths.count()))) return {"(no result)"};
            for (int32_t i = 0; i < paths.size(); ++i) names.push_back(std::string(com::bstrView(paths[i]->Name)));
            // Sorted so that the expectations do not depend on the order in which a directory
            // returns its hits.
            std::sort(names.begin(), names.end());
            return names;
        }
        return {"(no switch)"};
    }

    PageFrame frame;
    QWidget mainWindow;
    navpilot::RouteEditState state;
    navpilot::SearchConditionModel profile;
    // The shell data takes the address of this pointer, so the pointer has to be a member that
    // lives as long as the test.
    navpilot::SearchConditionModel* profilePointer = &profile;
};

TEST_F(SearchDirectoriesTest, AQuoteOrSqlInTheTextFindsThatLiteralNameInTheFacilityDirectory) {
    spotdata::SpotData d;
    d.kind = spotdata::SpotData::Kind::Guide;
    spotdata::Entry group;
    group.code = "01";
    group.name = "交通";
    group.reading = "コウツウ";
    group.pointRow = false;
    // A copy of the group, which carries over the reading and pointRow = false; only code and name
    // are changed before the facilities are hung below it.
    spotdata::Entry station = group;
    station.code = "01";
    station.name = "駅";
    // One entry for each literal text, one that merely begins with the quoted name, and one that
    // must match neither search.
    station.children = {facility("0001", kQuoted, 10), facility("0002", kSqlLike, 20),
                        facility("0003", "O'Neil's Annex", 30), facility("0004", "東京駅", 40)};
    group.children = {station};
    d.groups = {group};
    const std::string path = (torvek_testing::dataRoot() / "guide.dbs").string();
    spotdata::write(path, d);
    registry::Key key;
    ASSERT_EQ(registry::createKey(registry::HKEY_LOCAL_MACHINE,
                                  "SOFTWARE\\Quarrow Corporation\\DirectoryServices\\VenueDirectory",
                                  registry::KEY_ALL_ACCESS, key),
              registry::ERROR_SUCCESS);
    // The directory finds its data file through this value, so it is set before the first search.
    key.setString("DataPath_0", path);

    search(kQuoted, "名称", 0);
    // The annex is found too, so a name needs only to contain the text at its start, not equal it.
    EXPECT_EQ(found(), (std::vector<std::string>{"O'Neil's", "O'Neil's Annex"}));
    search(kSqlLike, "名称", 0);
    // Exactly one hit. Had the text acted as a condition, the other three facilities would have
    // come back as well.
    EXPECT_EQ(found(), (std::vector<std::string>{kSqlLike}));
}

// Adds a local HTTP server and a connection object to the same page walk, so that the web
// directory can be searched without leaving the machine.
class WebSearchTest : public SearchDirectoriesTest {
protected:
    void SetUp() override {
        SearchDirectoriesTest::SetUp();
        registry::Key key;
        ASSERT_EQ(registry::createKey(
                      registry::HKEY_LOCAL_MACHINE,
                      "Software\\Quarrow Corporation\\DirectoryServices\\TorvekWebDirectory\\Platform\\Torvek\\5.0",
                      registry::KEY_ALL_ACCESS, key),
                  registry::ERROR_SUCCESS);
        // The port is known only once the server runs, so the address is put together here. The
        // server is a member and exists before SetUp.
        key.setString("SearchMethod", "127.0.0.1:" + std::to_string(server.port()) + "/search.cgi");
        frame.system.internetConnection = connection;
    }
    void TearDown() override {
        // The pages are left first, while the connection object is still in place.
        SearchDirectoriesTest::TearDown();
        frame.system.internetConnection = nullptr;
    }

    // Proxy settings of the machine running the tests could send the request elsewhere than to the
    // local server.
    torvek_testing::ScopedEnv proxies[8] = {{"http_proxy", std::nullopt},  {"HTTP_PROXY", std::nullopt},
                                            {"https_proxy", std::nullopt}, {"HTTPS_PROXY", std::nullopt},
                                            {"all_proxy", std::nullopt},   {"ALL_PROXY", std::nullopt},
                                            {"no_proxy", std::nullopt},    {"NO_PROXY", std::nullopt}};
    // The same single spot answers whatever is asked. A hit therefore proves the round trip, and
    // the text sent has to be checked in the request itself.
    TestHttpServer server{[](const HttpRequest&) {
        HttpResponse r;
        r.status = 200;
        r.body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><poix class=\"TKW\"><header><status>200</status>"
                 "</header><body><spotlist>" +
                 webSpot("web") + "</spotlist></body></poix>";
        return r;
    }};
    com::Ptr<FakeConnection> connection = com::make<FakeConnection>();
};

TEST_F(WebSearchTest, TheTextGoesOutFormEncodedAfterTheDialUp) {
    connection->answer = true;
    search(kSqlLike, "名称", 1);
    EXPECT_EQ(found(), std::vector<std::string>{"web"});
    ASSERT_EQ(server.requests().size(), 1u);
    const std::string body = server.requests()[0].body;
    // The expected form comes from the directory's own conversion; the check for a bare quote
    // below does not depend on that function.
    EXPECT_NE(body.find(onlinedir::ConvertFormValue(kSqlLike, 0)), std::string::npos) << body;
    EXPECT_EQ(body.find('\''), std::string::npos) << body;
    // One entry in the list means a single dial-up, made with the main window as its owner.
    EXPECT_EQ(connection->windows, std::vector<uint32_t>{ui::widgetId(&mainWindow)});
    EXPECT_TRUE(connection->onGuiThread);
}

TEST_F(WebSearchTest, ARefusedDialUpOrNoConnectionObjectEndsTheSearchBeforeItConnects) {
    // The answer is left at false, so the first search is refused by the user's side of the
    // dial-up.
    search("Tokyo", "名称", 1);
    EXPECT_EQ(found(), std::vector<std::string>{"error: 接続操作を中断しました。検索を中止します。"});
    EXPECT_EQ(connection->windows.size(), 1u);
    // Now there is nothing to ask at all, and the search must end with the same message as after a
    // refusal.
    frame.system.internetConnection = nullptr;
    search("Tokyo", "名称", 1);
    EXPECT_EQ(found(), std::vector<std::string>{"error: 接続操作を中断しました。検索を中止します。"});
    // Counted over both searches: neither reached the server.
    EXPECT_EQ(server.requests().size(), 0u);
}

}  // namespace
