// The configuration pages inside the page manager, over the map pane on the map control double,
// with the settings of an empty profile in the data block and a main window's status bar: the menu
// and its back stack, every settings page shown, stored with "完了" and left alone by Back, the
// colours switched at once, the status bar, the connection settings with a connection object of
// the test's own and with none, and the page no other page leads to.
#include "navpilot/pages/configuration/configuration_pages.h"
#include "navpilot/pages/configuration/gps_receiver_page.h"
#include "navpilot/pages/configuration/integer_fields_page.h"

#include "chartview/chartview_ids.h"
#include "navpilot/pages/navigation/navigation_common.h"
#include "navpilot/pages/testing/page_frame.h"
#include "navpilot/shell/page_keys.h"
#include "platform/com/class_factory.h"
#include "platform/com/class_registry.h"
#include "platform/com/registration.h"
#include "platform/ui/widget_ids.h"
#include "webconnect/webconnect_interfaces.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QRadioButton>
#include <QStatusBar>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

namespace keys = navpilot::keys;
namespace L = chartview::lumvix;
using navpilot::CPageTransitionData;
using navpilot::CPageView;
using navpilot::PageItemKind;
using navpilot::PageTemplate;
using navpilot_test::PageFrame;

// A connection object that records where it was asked to show its sheet.
class FakeConnection : public com::Object<FakeConnection, webconnect::IShowPropertySheet> {
public:
    // The fake carries the connection's own class id and ProgID, so a page that looks the object
    // up by either one gets the fake.
    static constexpr com::ClassInfo classInfo{.clsid = webconnect::CLSID_INetConnectObject,
                                              .name = "FakeConnection",
                                              .progId = webconnect::kINetConnectProgId};
    com::HRESULT Show(uint32_t hwnd, com::VARIANT_BOOL* out) override {
        // The call is recorded before the answer is given, so a Show that fails still counts; the
        // E_FAIL test relies on this to tell a failed call from one never made.
        shows->push_back(hwnd);
        if (out) *out = com::VARIANT_TRUE;
        return answer;
    }
    // Points at the fixture's vector and must be set before Show runs, which writes through it
    // without a check.
    std::vector<uint32_t>* shows = nullptr;
    com::HRESULT answer = com::S_OK;
};

// What the pages may change.
struct Settings {
    bool matching, centering, screenSaver, suspend;
    int32_t scheme;
    bool statusBar;
    // Compares all six settings at once, so a test that changes one of them also proves that the
    // other five stayed as they were.
    friend bool operator==(const Settings&, const Settings&) = default;
};

// Lets gtest print both sides of a failed comparison by name instead of as raw bytes.
std::ostream& operator<<(std::ostream& out, const Settings& s) {
    return out << "matching " << s.matching << " centering " << s.centering << " screen saver " << s.screenSaver
               << " suspend " << s.suspend << " scheme " << s.scheme << " status bar " << s.statusBar;
}

// An empty profile's settings.
constexpr Settings kDefaults{true, false, false, false, navpilot::CSkinTable::kDayScheme, true};

class ConfigurationPagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs against a map
        // that is not ready.
        ASSERT_TRUE(frame.mapReady);
        frame.data.naviSettings = {kDefaults.matching, kDefaults.centering};
        frame.data.pcSettings = {kDefaults.screenSaver, kDefaults.suspend};
        frame.skin.currentScheme = kDefaults.scheme;
        // The frame gets pointers to the window and its bar, not copies; statusBar() creates the
        // bar on this first call.
        frame.system.frameBars = navpilot::FrameBars{&mainWindow, mainWindow.statusBar()};
        for (CPageView* page : std::vector<CPageView*>{
                 new navpilot::CConfiguration0(&frame.site, &frame),
                 new navpilot::CConfiguration01(&frame.site, &frame),
                 new navpilot::CConfiguration011(&frame.site, &frame),
                 new navpilot::CConfiguration02(&frame.site, &frame),
                 new navpilot::CConfiguration03(&frame.site, &frame),
                 new navpilot::CConfiguration04(&frame.site, &frame),
                 new navpilot::CConfiguration05(&frame.site, &frame),
                 new navpilot::CConfiguration06(&frame.site, &frame)})
            ASSERT_TRUE(frame.manager->RegisterPage(page));
        frame.pane.show();
    }
    void TearDown() override {
        // The cookie is 0 unless ServeConnection ran. The class object has to be revoked here
        // because its factory captures this fixture and would otherwise outlive it.
        if (cookie_) com::CoRevokeClassObject(cookie_);
    }

    // Reads the bar through isHidden(), not isVisible(): most tests never show the main window,
    // and a child of an unshown window is not visible even when nobody hid it.
    Settings Current() const {
        return Settings{frame.data.naviSettings.matching, frame.data.naviSettings.centering,
                        frame.data.pcSettings.screenSaver, frame.data.pcSettings.suspend, frame.skin.currentScheme,
                        !mainWindow.statusBar()->isHidden()};
    }
    // The page is entered without transition data, so it shows its own state. A failed ASSERT
    // leaves only this helper; the calling test runs on.
    void Go(const char* id) {
        frame.manager->GoTo(id, nullptr);
        ASSERT_EQ(frame.CurrentId(), id);
    }
    QAbstractButton* Button(int32_t id) const { return qobject_cast<QAbstractButton*>(frame.Current()->GetItem(id)); }
    void Click(int32_t id) {
        QAbstractButton* button = Button(id);
        ASSERT_NE(button, nullptr) << id;
        // A radio button takes clicks on its mark and its text only, not anywhere in its rectangle.
        const bool radio = qobject_cast<QRadioButton*>(button) != nullptr;
        // A null QPoint makes mouseClick aim at the widget's centre. Radio buttons are hit 6
        // pixels from the left at half height, which is on the mark.
        QTest::mouseClick(button, Qt::LeftButton, {}, radio ? QPoint(6, button->height() / 2) : QPoint());
        frame.Pump();
    }
    // The texts of the page's checked radio buttons, in template order, joined by " / ".
    std::string Checked() const {
        std::string texts;
        for (const navpilot::PageItem& item : frame.Current()->GetTemplate().items) {
            // The style is tested first because titles and texts are no buttons: Button() returns
            // null for them and the next line would dereference it.
            if (!(item.style & navpilot::kItemRadio)) continue;
            if (!Button(item.id)->isChecked()) continue;
            if (!texts.empty()) texts += " / ";
            texts += item.text;
        }
        return texts;
    }
    // Serves the connection objects the test makes under the connection's class, its ProgID
    // registered in the test's data root.
    void ServeConnection(com::HRESULT answer) {
        // Registration needs the path of a server file; /proc/self/exe is the running test
        // program. The class object that really answers is the one registered below.
        ASSERT_EQ(com::registerClass(FakeConnection::classInfo, "/proc/self/exe"), com::S_OK);
        using Make = std::function<com::Ptr<com::IUnknown>()>;
        // Makes a new connection for each request. The answer is captured by value because the
        // factory is called after this function has returned, while the calls are gathered in the
        // fixture's vector.
        auto factory = com::make<com::FunctionFactory<Make>>(Make([this, answer]() -> com::Ptr<com::IUnknown> {
            auto connection = com::make<FakeConnection>();
            connection->shows = &shows;
            connection->answer = answer;
            return com::Ptr<com::IUnknown>(connection->identity());
        }));
        ASSERT_EQ(com::CoRegisterClassObject(webconnect::CLSID_INetConnectObject, factory->identity(),
                                             com::CLSCTX_INPROC_SERVER, 0, &cookie_),
                  com::S_OK);
    }

    // Declared before the frame and so destroyed after it: the frame holds pointers to this window
    // and its status bar.
    QMainWindow mainWindow;
    PageFrame frame;
    std::vector<uint32_t> shows;

private:
    // Stays 0 until ServeConnection succeeds; TearDown takes 0 as nothing to revoke.
    uint32_t cookie_ = 0;
};

TEST_F(ConfigurationPagesTest, TheMenuStartsAtTheReceiverAndTheBackStackBringsTheChoiceBack) {
    Go("CONFIGURATION0");
    EXPECT_EQ(Checked(), "ＧＰＳアンテナ設定");
    EXPECT_EQ(frame.Current()->GetItemText(navpilot::kPageTitleId), "環境設定");
    // The menu's radio buttons have consecutive ids from kMenuGroupId on, so + 2 is the third
    // choice, "パソコン設定", which leads to CONFIGURATION03.
    Click(navpilot::kMenuGroupId + 2);
    Click(navpilot::kNextButtonId);
    ASSERT_EQ(frame.CurrentId(), "CONFIGURATION03");
    // Next posts one go-to message without data. The choice made is not in the message but in the
    // back stack entry checked below.
    ASSERT_EQ(frame.posted.size(), 1u);
    EXPECT_EQ(frame.posted[0].kind, navpilot::kPageGoTo);
    EXPECT_EQ(frame.posted[0].data.Count(), 0u);
    // The last entry belongs to the page left most recently, here the menu.
    const CPageTransitionData& left = frame.manager->GetBackStackEntry(frame.manager->GetBackStackSize() - 1);
    EXPECT_EQ(left.GetLong(keys::kGroup1Select), 2);
    // The variant's type is checked besides its value: the mark has to be a 32-bit integer, not
    // merely something that reads as 1.
    EXPECT_EQ(left.GetValue(keys::kBackMark).type(), com::VT_I4);
    EXPECT_EQ(left.GetLong(keys::kBackMark), 1);
    Click(navpilot::kBackButtonId);
    ASSERT_EQ(frame.CurrentId(), "CONFIGURATION0");
    // The menu's default is the first choice, so the third one being checked shows that Back
    // handed the stored selection to the page.
    EXPECT_EQ(Checked(), "パソコン設定");
    EXPECT_TRUE(frame.UserMessages().empty());
    EXPECT_TRUE(frame.boxes.empty());
}

TEST_F(ConfigurationPagesTest, EachMenuChoiceLeadsToItsPageAndBackAsksForTheNavigationMode) {
    // Ties the order of the buttons to the order of kMenuTargets: button i has to open entry i.
    // Each round starts at the menu again because Next has left it.
    for (int32_t i = 0; i < 6; ++i) {
        Go("CONFIGURATION0");
        Click(navpilot::kMenuGroupId + i);
        Click(navpilot::kNextButtonId);
        EXPECT_EQ(frame.CurrentId(), navpilot::kMenuTargets[i]) << i;
    }
    // A kept selection that names no button checks none, and Next goes nowhere.
    CPageTransitionData data;
    // The six buttons have the indexes 0 to 5, so 6 is the first value that names none.
    data.SetLong(keys::kGroup1Select, 6);
    frame.manager->GoTo("CONFIGURATION0", &data);
    EXPECT_EQ(Checked(), "");
    // The rounds above left their go-to messages in the list; without clearing them the check
    // after Next would fail.
    frame.posted.clear();
    Click(navpilot::kNextButtonId);
    EXPECT_TRUE(frame.posted.empty());
    // On the menu, Back goes to no earlier page. It posts the request for the navigation mode, and
    // the menu stays current because the test only records that request.
    Click(navpilot::kBackButtonId);
    EXPECT_EQ(frame.UserMessages(), (std::vector<int32_t>{keys::kEnterNavigationMessage}));
    EXPECT_EQ(frame.CurrentId(), "CONFIGURATION0");
}

TEST_F(ConfigurationPagesTest, AnEmptyProfilesSettingsShowOnTheirPages) {
    // A page with two radio groups yields two texts. The order is the template's: for
    // CONFIGURATION02 first matching, which is on, then centering, which is off. CONFIGURATION06
    // has no radio buttons and so yields an empty text.
    const std::map<std::string, std::string> expected = {
        {"CONFIGURATION02", "合わせる / 画面の隅に移動したときだけ中心に移動する。"},
        {"CONFIGURATION03", "スクリーンセーバを禁止 / サスペンドを禁止"},
        {"CONFIGURATION04", "昼"},
        {"CONFIGURATION05", "表示"},
        {"CONFIGURATION06", ""},
    };
    for (const auto& [page, checked] : expected) {
        Go(page.c_str());
        EXPECT_EQ(Checked(), checked) << page;
    }
    EXPECT_TRUE(frame.boxes.empty());
}

// Each settings page with some radio buttons clicked: "完了" stores them and asks for the
// navigation mode; Back leaves every setting as it was.
TEST_F(ConfigurationPagesTest, DoneStoresWhatThePageShowsAndBackLeavesEverySetting) {
    // The clicks are made in order on the freshly opened page; done holds the complete settings
    // expected after "完了", not just the one changed.
    struct Case {
        const char* page;
        std::vector<int32_t> clicks;
        Settings done;
    };
    // Each row starts from kDefaults. In the first, 1082 turns matching off and 1083 turns
    // centering on, which gives false, true and the other four unchanged. The rows without clicks
    // check that "完了" writes back what was shown. Scheme 1 is the day scheme and 2 the night
    // scheme.
    const Case cases[] = {
        {"CONFIGURATION02", {1082, 1083}, {false, true, false, false, 1, true}},
        {"CONFIGURATION02", {}, kDefaults},
        {"CONFIGURATION03", {1140, 1142}, {true, false, true, true, 1, true}},
        {"CONFIGURATION03", {1142}, {true, false, false, true, 1, true}},
        {"CONFIGURATION04", {1136}, {true, false, false, false, 2, true}},
        {"CONFIGURATION05", {1179}, {true, false, false, false, 1, false}},
        {"CONFIGURATION06", {}, kDefaults},
    };
    for (const Case& c : cases) {
        for (bool done : {false, true}) {
            SCOPED_TRACE(std::string(c.page) + (done ? " done" : " back"));
            // One fixture serves all cases, so every setting is put back by hand. Otherwise the
            // bar hidden by the CONFIGURATION05 case would still be hidden in the CONFIGURATION06
            // case, which expects the defaults.
            frame.data.naviSettings = {kDefaults.matching, kDefaults.centering};
            frame.data.pcSettings = {kDefaults.screenSaver, kDefaults.suspend};
            frame.skin.currentScheme = kDefaults.scheme;
            mainWindow.statusBar()->setVisible(kDefaults.statusBar);
            // Passing through the menu puts it on the back stack; the Back half of the test needs
            // it there to return to.
            Go("CONFIGURATION0");
            frame.manager->GoTo(c.page, nullptr);
            frame.posted.clear();
            for (int32_t id : c.clicks) Click(id);
            // The periodic refresh does not read the settings over the clicks.
            frame.manager->UpdateCurrentPage();
            Click(done ? navpilot::kNextButtonId : navpilot::kBackButtonId);
            if (done) {
                EXPECT_EQ(Current(), c.done);
                EXPECT_EQ(frame.UserMessages(), (std::vector<int32_t>{keys::kEnterNavigationMessage}));
                // "完了" does not change the page itself. It posts the request for the navigation
                // mode, and nothing here acts on it.
                EXPECT_EQ(frame.CurrentId(), c.page);
            } else {
                EXPECT_EQ(Current(), kDefaults);
                EXPECT_TRUE(frame.UserMessages().empty());
                EXPECT_EQ(frame.CurrentId(), "CONFIGURATION0");
            }
        }
    }
    EXPECT_TRUE(frame.boxes.empty());
}

TEST_F(ConfigurationPagesTest, NightAndDoneSwitchTheMapAndThePagesToTheNightScheme) {
    navpilot_test::SkinFolder folder;
    // Each picture has one plain colour, so a single pixel tells which was drawn. The first is 10
    // pixels high: y 1 falls inside it and y 12 just below it.
    folder.Write("npbk00", QColor(255, 0, 0), 30, 10);
    folder.Write("npbk14", QColor(0, 255, 0), 40, 20);
    folder.Write("npbk24", QColor(0, 0, 255), 40, 20);
    Go("CONFIGURATION04");
    // Drops the calls made while the page was set up, so the count below covers the switch alone.
    frame.Map()->calls.clear();
    Click(1136);
    Click(navpilot::kNextButtonId);
    EXPECT_EQ(frame.skin.currentScheme, navpilot::CSkinTable::kNightScheme);
    const auto colorSets = frame.Map()->callsOf(L::SetColorSet);
    ASSERT_EQ(colorSets.size(), 1u);
    // Guards the indexing in the next lines, which would read past the end of an empty argument
    // list.
    ASSERT_FALSE(colorSets[0].args.empty());
    EXPECT_EQ(colorSets[0].args[0].toInt32(), frame.skin.GetScheme(navpilot::CSkinTable::kNightScheme).schemeCode);
    // Makes sure that day and night have different codes; if they were equal, the check above
    // would pass without any switch.
    EXPECT_NE(colorSets[0].args[0].toInt32(), frame.skin.GetScheme(navpilot::CSkinTable::kDayScheme).schemeCode);
    EXPECT_EQ(frame.UserMessages(), (std::vector<int32_t>{keys::kEnterNavigationMessage}));
    // The status bar turns dark at once, with light texts.
    EXPECT_LT(mainWindow.statusBar()->palette().color(QPalette::Window).lightness(), 80);
    EXPECT_GT(mainWindow.statusBar()->palette().color(QPalette::WindowText).lightness(), 180);

    // The next page is drawn in the night: its own background of kind 3 and white texts.
    Go("CONFIGURATION0");
    const QImage image = frame.Current()->GetSurface()->grab().toImage();
    // Near the page's right edge, past the strips' own pictures.
    const int right = image.width() - 2;
    EXPECT_EQ(image.pixelColor(right, 1), QColor(255, 0, 0));
    EXPECT_EQ(image.pixelColor(right, 12), QColor(0, 0, 255));
    // A COLORREF keeps red in its lowest byte, then green, then blue: 0x00402010 is red 0x10,
    // green 0x20, blue 0x40. QColor takes them in that order, hence the shifts by 0, 8 and 16.
    const navpilot::COLORREF fill = frame.skin.GetBackgroundValue(navpilot::kConfigurationBackground);
    EXPECT_EQ(image.pixelColor(right, 40), QColor(fill & 0xFF, (fill >> 8) & 0xFF, (fill >> 16) & 0xFF));
    auto* text = qobject_cast<QLabel*>(frame.Current()->GetItem(navpilot::kPageTextId));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->palette().color(QPalette::WindowText), QColor(255, 255, 255));
    EXPECT_EQ(Button(navpilot::kMenuGroupId)->palette().color(QPalette::WindowText), QColor(255, 255, 255));
    Go("CONFIGURATION04");
    EXPECT_EQ(Checked(), "夜");
}

TEST_F(ConfigurationPagesTest, SchemeZeroShowsWhatThePageShowedLastAndDoneWithoutAChoiceKeepsIt) {
    // Scheme 0 is neither day nor night, so the page has no button to check for it.
    frame.skin.currentScheme = 0;
    Go("CONFIGURATION04");
    EXPECT_EQ(Checked(), "");
    Click(navpilot::kNextButtonId);
    // With no button checked there is no new scheme to store, so "完了" must leave the 0 alone and
    // not fall back to day or night.
    EXPECT_EQ(frame.skin.currentScheme, 0);
    // The map still takes the colour set of the scheme there is.
    const auto colorSets = frame.Map()->callsOf(L::SetColorSet);
    ASSERT_EQ(colorSets.size(), 1u);
    EXPECT_EQ(colorSets[0].args[0].toInt32(), frame.skin.GetScheme(0).schemeCode);
    // Leaving with "夜" checked keeps it on the page object for the next scheme 0.
    Click(1136);
    Click(navpilot::kBackButtonId);
    // Back stores nothing, so the "夜" seen next can come only from the page object, not from the
    // current scheme.
    EXPECT_EQ(frame.skin.currentScheme, 0);
    Go("CONFIGURATION04");
    EXPECT_EQ(Checked(), "夜");
    // The page marks itself in its leave data.
    Go("CONFIGURATION0");
    // Going to the menu has just put CONFIGURATION04 on top of the back stack, so the last entry
    // holds its leave data.
    const CPageTransitionData& left = frame.manager->GetBackStackEntry(frame.manager->GetBackStackSize() - 1);
    EXPECT_EQ(left.GetString(keys::kPageName), "CONFIGURATION04");
    EXPECT_EQ(left.GetLong(keys::kBackMark), 1);
}

TEST_F(ConfigurationPagesTest, TheStatusBarIsHiddenAndShownAtOnce) {
    // isVisible() is true only when the parent window is shown too, so the window has to be on
    // screen for the checks below to mean anything.
    mainWindow.show();
    ASSERT_TRUE(mainWindow.statusBar()->isVisible());
    Go("CONFIGURATION05");
    Click(1179);
    Click(navpilot::kNextButtonId);
    EXPECT_FALSE(mainWindow.statusBar()->isVisible());
    Go("CONFIGURATION05");
    EXPECT_EQ(Checked(), "非表示");
    Click(1178);
    Click(navpilot::kNextButtonId);
    EXPECT_TRUE(mainWindow.statusBar()->isVisible());
    // Without a status bar the page shows it as hidden and changes nothing.
    frame.system.frameBars.statusBar = nullptr;
    Go("CONFIGURATION05");
    EXPECT_EQ(Checked(), "非表示");
    Click(1178);
    Click(navpilot::kNextButtonId);
    EXPECT_TRUE(mainWindow.statusBar()->isVisible());
}

TEST_F(ConfigurationPagesTest, ConnectionSettingsShowTheConnectionsSheetOverThePage) {
    ServeConnection(com::S_OK);
    Go("CONFIGURATION06");
    Click(navpilot::kConnectionSettingsId);
    ASSERT_EQ(shows.size(), 1u);
    EXPECT_NE(shows[0], 0u);
    // The id has to lead back to the page's own window, so that the sheet opens over the page and
    // not over the main window.
    EXPECT_EQ(ui::widgetOfId(shows[0]), frame.Current()->GetWindow());
    EXPECT_TRUE(frame.boxes.empty());
    // Showing the sheet posts no message, so the page stays where it is until "完了" is clicked.
    EXPECT_TRUE(frame.posted.empty());
    Click(navpilot::kNextButtonId);
    EXPECT_EQ(frame.UserMessages(), (std::vector<int32_t>{keys::kEnterNavigationMessage}));
}

TEST_F(ConfigurationPagesTest, AConnectionObjectThatFailsToShowIsReported) {
    ServeConnection(com::E_FAIL);
    Go("CONFIGURATION06");
    Click(navpilot::kConnectionSettingsId);
    // One recorded call proves that the object was found and asked; the message comes from its
    // failure, not from a missing object.
    EXPECT_EQ(shows.size(), 1u);
    EXPECT_EQ(frame.boxes, (std::vector<std::string>{navpilot::kNoPropertySheetText}));
    EXPECT_EQ(frame.CurrentId(), "CONFIGURATION06");
}

TEST_F(ConfigurationPagesTest, WithoutAConnectionObjectTheSheetCannotBeShown) {
    // Neither a class object of the process nor the ProgID in the data root.
    ASSERT_EQ(com::unregisterClass(FakeConnection::classInfo), com::S_OK);
    com::CLSID clsid;
    // Checks the precondition: a ProgID that still resolved would let the page reach a connection
    // object, and the test would no longer cover the missing one.
    ASSERT_TRUE(com::FAILED(com::CLSIDFromProgID(webconnect::kINetConnectProgId, &clsid)));
    Go("CONFIGURATION06");
    Click(navpilot::kConnectionSettingsId);
    EXPECT_EQ(frame.boxes, (std::vector<std::string>{navpilot::kNoPropertySheetText}));
    EXPECT_TRUE(shows.empty());
    EXPECT_EQ(frame.CurrentId(), "CONFIGURATION06");
}

TEST_F(ConfigurationPagesTest, AWiderPaneStretchesTheTextsOfTheSettingsPages) {
    for (const char* page : {"CONFIGURATION02", "CONFIGURATION03"}) {
        Go(page);
        // Sets a known starting size. The second size is 60 wider and 40 higher, and the checks
        // below expect just these differences.
        frame.manager->ResizeCurrentPage(240, 300);
        std::map<int32_t, QRect> before;
        const int32_t radio = std::string(page) == "CONFIGURATION02" ? 1083 : 1141;
        for (int32_t id : {navpilot::kPageTextId, navpilot::kSecondTextId, navpilot::kPageTitleId, radio,
                           navpilot::kBackButtonId, navpilot::kNextButtonId})
            before[id] = frame.Current()->GetItem(id)->geometry();
        frame.manager->ResizeCurrentPage(300, 340);
        // Reads the geometry again at each call, since the rectangles in before were copied ahead
        // of the second resize.
        auto now = [&](int32_t id) { return frame.Current()->GetItem(id)->geometry(); };
        // The three texts stretch: their top left corner stays and their width grows by the full
        // 60. The radio button keeps its rectangle, while Back and Next move by 60 and 40 and so
        // keep their distance to the bottom right corner.
        for (int32_t id : {navpilot::kPageTextId, navpilot::kSecondTextId, navpilot::kPageTitleId}) {
            EXPECT_EQ(now(id).width(), before[id].width() + 60) << page << " " << id;
            EXPECT_EQ(now(id).topLeft(), before[id].topLeft()) << page << " " << id;
        }
        EXPECT_EQ(now(radio), before[radio]) << page;
        for (int32_t id : {navpilot::kBackButtonId, navpilot::kNextButtonId})
            EXPECT_EQ(now(id), before[id].translated(60, 40)) << page << " " << id;
    }
    EXPECT_TRUE(frame.boxes.empty());
}

TEST_F(ConfigurationPagesTest, ThePageNoPageLeadsToKeepsItsFieldsAndItsSetButtonDoesNothing) {
    Go(navpilot::kConfiguration011PageId);
    EXPECT_EQ(frame.Current()->GetItemText(navpilot::kPageTitleId), "");
    int edits = 0;
    for (int32_t id : navpilot::kConfiguration011Fields) {
        auto* edit = qobject_cast<QLineEdit*>(frame.Current()->GetItem(id));
        ASSERT_NE(edit, nullptr) << id;
        // The page's values start as zeros and are written into the fields on entry, so each field
        // reads "0" before anything is typed.
        EXPECT_EQ(edit->text().toStdString(), "0") << id;
        ++edits;
    }
    EXPECT_EQ(edits, 29);
    const Settings before = Current();
    Click(navpilot::kSetButtonId);
    EXPECT_TRUE(frame.posted.empty());
    EXPECT_EQ(Current(), before);
    // Typed values stay with the page object; text that is no integer keeps the old value.
    auto type = [&](int32_t id, const char* text) {
        auto* edit = qobject_cast<QLineEdit*>(frame.Current()->GetItem(id));
        // Typing then replaces the "0" shown. Without the selection "-25" would be added after it,
        // and "0-25" is no integer, so the old value would be kept.
        edit->selectAll();
        QTest::keyClicks(edit, QString::fromUtf8(text));
    };
    type(1150, "-25");
    type(1100, "7");
    type(1143, "x1");
    // Leaving the page is what reads the fields into its values; entering it again writes those
    // values back, so both steps are needed to see what was kept.
    Go("CONFIGURATION0");
    Go(navpilot::kConfiguration011PageId);
    EXPECT_EQ(frame.Current()->GetItemText(1150), "-25");
    EXPECT_EQ(frame.Current()->GetItemText(1100), "7");
    // "x1" was turned down on leaving, so the field is refilled with the 0 held before.
    EXPECT_EQ(frame.Current()->GetItemText(1143), "0");
    EXPECT_TRUE(frame.boxes.empty());
}

}  // namespace
