// Navigation, history and the address list of the frame, over test views.
#include "frame_testing.h"

#include "appservices/application_interface.h"
#include "platform/ui/url_opener.h"
#include "testing/data_root.h"
#include "torvek/app/frame/history_list.h"

#include <QAction>
#include <QMenu>

#include <filesystem>
#include <fstream>
#include <optional>

namespace {

using namespace frame_testing;
using torvek::CHistoryList;
using torvek::CTKUrl;

// In these tests map links go to view kind 1, card links to kind 0 and web addresses to kind 2.
// The views are expected to receive a link unchanged, so it is compared as a whole string.
const std::string kMapLink = "tk://torvek/map/pos?longitude=E139.45.30.0&latitude=N35.40.0.0&realscale=25000";
const std::string kCardLink = "tk://torvek/card?Type=1&Record=5";

// Gives each test a created frame over the served fakes. What would go to the desktop is collected
// in opened instead of being started, and the web folder is kept because the error pages' paths
// are built from it.
class NavigationTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        // The fakes are served before the frame is created, so that they are already there for
        // whatever Create asks for.
        fakes.emplace();
        // The opener holds a pointer to this fixture and reports success each time. TearDown must
        // replace it, or a later call would reach a destroyed object.
        ui::setUrlOpener([this](const std::string& target) {
            opened.push_back(target);
            return true;
        });
        ASSERT_TRUE(frame->Create());
        com::Bstr folder;
        ASSERT_EQ(frame->Folders()->get_WebFolder(folder.put()), com::S_OK);
        // The view covers memory owned by folder, which ends with this method, so the text is
        // copied into a string.
        webFolder = std::string(com::bstrView(folder.get()));
    }
    // The fakes go last, so they are still served while the base class takes its part down.
    void TearDown() override {
        ui::setUrlOpener({});
        FrameTest::TearDown();
        fakes.reset();
    }
    // Lists the addresses from the oldest entry to the newest, whichever entry is current.
    std::vector<std::string> historyUrls() const {
        std::vector<std::string> urls;
        const torvek::CHistoryList& history = frame->Navigation().History();
        for (std::size_t i = 0; i < history.size(); ++i) urls.push_back(history.at(i).GetUrl());
        return urls;
    }
    // Gives the newest address handed to that kind's view, or an empty string when it was given
    // none, since back() on an empty list is undefined.
    std::string lastNavigation(int kind) {
        const auto& n = view(kind)->object().navigations;
        return n.empty() ? std::string() : n.back();
    }

    std::optional<ServedFakes> fakes;
    std::vector<std::string> opened;
    std::string webFolder;
};

TEST_F(NavigationTest, EachLinkGoesWhereItBelongs) {
    const std::filesystem::path root = torvek_testing::dataRoot();
    // The upper-case extensions check that a file's type is recognised whatever its case. The
    // space in the second name makes the %20 in its link matter.
    std::ofstream(root / "photo.JPG") << "jpeg";
    std::ofstream(root / "Report Draft.ODT") << "document";
    std::ofstream(root / "run.sh") << "#!/bin/sh\n";
    // The owner's execute bit makes this a script that could really be started, yet the table
    // expects that nothing reaches the opener.
    std::filesystem::permissions(root / "run.sh", std::filesystem::perms::owner_all);
    std::ofstream(root / "tool.desktop") << "[Desktop Entry]\n";
    const std::string fileUrl = "file://";
    // One row is one link with everything it may touch: the result, the view shown, the opener and
    // the messages. A link that leaves the frame gives false and leaves kind 1 current, because
    // each row starts from the map.
    struct Case {
        std::string url;
        int answer;            // to a question
        bool result;
        int kind;              // the current kind afterwards
        std::string shownAs;   // what that view was given ("" when the link went elsewhere)
        std::string opened;    // what the desktop was given
        std::vector<std::string> messages;
    };
    const std::string notFound = webFolder + "/notfound.html";
    const std::string question = "次のファイルを関連付けられたアプリケーションで開きますか？\n" + (root / "Report Draft.ODT").string();
    const Case cases[] = {
        {kMapLink, ui::IDOK, true, 1, kMapLink, "", {}},
        {kCardLink, ui::IDOK, true, 0, kCardLink, "", {}},
        {"tk://torvek/start/", ui::IDOK, false, 2, notFound, "", {}},
        {"https://www.example.jp/", ui::IDOK, true, 2, "https://www.example.jp/", "", {}},
        {fileUrl + (root / "photo.JPG").string(), ui::IDOK, true, 2, fileUrl + (root / "photo.JPG").string(), "", {}},
        {fileUrl + (root / "Report%20Draft.ODT").string(), ui::IDYES, false, 1, "", (root / "Report Draft.ODT").string(),
         {question}},
        {fileUrl + (root / "Report%20Draft.ODT").string(), ui::IDNO, false, 1, "", "", {question}},
        {"mailto:Info@Example.jp", ui::IDOK, false, 1, "", "mailto:Info@Example.jp", {}},
        {fileUrl + (root / "run.sh").string(), ui::IDYES, false, 1, "", "", {"リンク先のアプリケーションを起動できませんでした。"}},
        {(root / "tool.desktop").string(), ui::IDYES, false, 1, "", "", {"リンク先のアプリケーションを起動できませんでした。"}},
    };
    for (const Case& c : cases) {
        // The switch comes before the clearing, so whatever it leaves behind is not counted
        // against the row.
        ASSERT_TRUE(frame->ViewSet().SwitchTo(1));
        messages.clear();
        opened.clear();
        answer = c.answer;
        for (int kind : {0, 1, 2}) view(kind)->object().navigations.clear();

        // No title is given, and the final 1 asks for history; a 0 there would leave the history
        // alone.
        EXPECT_EQ(frame->Navigation().NavigateTo(c.url, std::nullopt, 1), c.result) << c.url;
        EXPECT_EQ(frame->ViewSet().GetCurrentKind(), c.kind) << c.url;
        if (!c.shownAs.empty()) {
            EXPECT_EQ(lastNavigation(c.kind), c.shownAs) << c.url;
        } else {
            // With no page expected, all three views must have stayed untouched, not just the
            // current one.
            for (int kind : {0, 1, 2}) {
                EXPECT_TRUE(view(kind)->object().navigations.empty()) << c.url;
            }
        }
        // An empty opened in the row means that the opener was not called, so it becomes an empty
        // list and not a list holding one empty string.
        EXPECT_EQ(opened, c.opened.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.opened}) << c.url;
        EXPECT_EQ(messages, c.messages) << c.url;
    }
}

TEST_F(NavigationTest, ANonZeroCodeOfAViewShowsItsErrorPage) {
    const struct {
        uint32_t code;
        const char* page;
    } cases[] = {{1, "/error.html"}, {2, "/notfound.html"}, {5, "/notfound.html"}, {6, "/error.html"}};
    for (const auto& c : cases) {
        ASSERT_TRUE(frame->ViewSet().SwitchTo(1));  // the map shows nothing yet: leaving it records nothing
        // The card view answers with this code, and the frame picks the page from it: 2 and 5 give
        // notfound.html, 1 and 6 give error.html. The page then appears in the web view, so the
        // current kind changes to 2.
        view(0)->object().answer = c.code;
        EXPECT_FALSE(frame->Navigation().NavigateTo(kCardLink, std::string("カード"), 1));
        EXPECT_EQ(lastNavigation(2), webFolder + c.page) << c.code;
        EXPECT_EQ(frame->ViewSet().GetCurrentKind(), 2);
        // The error page goes into no history.
        EXPECT_EQ(frame->Navigation().History().size(), 0u) << c.code;
    }
    // An error page that fails itself ends there.
    view(2)->object().answer = 3;
    // The web view now refuses both the address and the error page that follows. The second
    // refusal must not lead to yet another error page, or the call would never return.
    EXPECT_FALSE(frame->Navigation().NavigateTo("https://www.example.jp/", std::nullopt, 1));
    EXPECT_EQ(view(2)->object().navigations.back(), webFolder + "/notfound.html");
}

// The error page that stands in for a failed address does not take the address box: what the user
// typed stays there to be corrected; the same page opened later on its own shows as usual.
TEST_F(NavigationTest, TheAddressBoxKeepsTheTypedAddressWhenTheErrorPageShows) {
    // A link the program does not know, so going there ends at the not-found page.
    const std::string typed = "tk://torvek/nowhere/";
    frame->Navigation().SetAddressEditText(typed);
    frame->Navigation().OnAddressGo();
    EXPECT_EQ(lastNavigation(2), webFolder + "/notfound.html");
    // The web view reports the page it loaded as its location.
    frame->Navigation().SetAddressText("file://" + webFolder + "/notfound.html");
    EXPECT_EQ(frame->Navigation().AddressText(), typed);
    // The exception holds for one report. The second identical one counts as a page in its own
    // right and replaces the typed text.
    frame->Navigation().SetAddressText("file://" + webFolder + "/notfound.html");
    EXPECT_EQ(frame->Navigation().AddressText(), "file://" + webFolder + "/notfound.html");
}

TEST_F(NavigationTest, LeavingAKindRecordsWhereItWasOnlyWithHistory) {
    EXPECT_TRUE(frame->Navigation().IsFirstNavigation());
    ASSERT_TRUE(frame->Navigation().NavigateTo(kMapLink, std::string("東京"), 1));
    EXPECT_FALSE(frame->Navigation().IsFirstNavigation());
    // The link is recorded once, as it was given.
    EXPECT_EQ(historyUrls(), std::vector<std::string>{kMapLink});

    // The map view "moves" on its own; leaving it records where it is now, under its own name.
    view(1)->object().url = kMapLink + "&moved";
    view(1)->object().name = "新宿";
    // Going from the map to the web view adds two entries: where the map was when it was left,
    // then the new address. The moved address differs from the first link, so the first entry
    // stays as well.
    ASSERT_TRUE(frame->Navigation().NavigateTo("https://www.example.jp/", std::string("例"), 1));
    EXPECT_EQ(historyUrls(), (std::vector<std::string>{kMapLink, kMapLink + "&moved", "https://www.example.jp/"}));
    // The title comes from the view's own name and not from the one passed with the first link.
    EXPECT_EQ(frame->Navigation().History().at(1).GetTitle(), "新宿");

    // Without history nothing is recorded, by the frame or the view.
    ASSERT_TRUE(frame->Navigation().NavigateTo(kCardLink, std::nullopt, 0));
    // The 0 covers both sides: neither the web view being left nor the card being opened adds to
    // the three entries.
    EXPECT_EQ(frame->Navigation().History().size(), 3u);
    EXPECT_EQ(frame->ViewSet().GetCurrentKind(), 0);
}

TEST_F(NavigationTest, BackTwiceThenANewLinkDropsTheEntriesAhead) {
    const std::vector<std::string> links{"https://a.example.jp/", "https://b.example.jp/", "https://c.example.jp/"};
    for (const std::string& l : links) {
        ASSERT_TRUE(frame->Navigation().NavigateTo(l, std::nullopt, 1));
    }
    EXPECT_EQ(historyUrls(), links);
    // After three links the current index is 2, so two steps back reach 0, and the third is
    // refused further down.
    ASSERT_TRUE(frame->Navigation().GoBack());
    ASSERT_TRUE(frame->Navigation().GoBack());
    EXPECT_EQ(frame->Navigation().History().GetCurrent(), 0);
    EXPECT_EQ(lastNavigation(2), links[0]);
    EXPECT_EQ(historyUrls(), links);  // going back adds nothing
    EXPECT_FALSE(frame->Navigation().GoBack());
    ASSERT_TRUE(frame->Navigation().NavigateTo("https://d.example.jp/", std::nullopt, 1));
    // The new link is added after index 0, which drops b and c and makes it the current entry at
    // index 1.
    EXPECT_EQ(historyUrls(), (std::vector<std::string>{links[0], "https://d.example.jp/"}));
    EXPECT_EQ(frame->Navigation().History().GetCurrent(), 1);
}

TEST(HistoryList, TheSameUrlTwiceKeepsTheNewerEntry) {
    CHistoryList h;
    h.Add(CTKUrl("一", "https://a.example.jp/"));
    h.Add(CTKUrl("二", "https://a.example.jp/"));
    // The second Add has the same address, so one entry is left, with the newer title.
    ASSERT_EQ(h.size(), 1u);
    EXPECT_EQ(h.at(0).GetTitle(), "二");
    // Host names ignore case on the web, but the history compares plain bytes, so this counts as
    // another address.
    h.Add(CTKUrl("三", "https://A.example.jp/"));  // bytes differ
    EXPECT_EQ(h.size(), 2u);
    // Add makes the new entry current, so there is nothing ahead and one entry behind.
    EXPECT_FALSE(h.CanGoForward());
    EXPECT_TRUE(h.CanGoBack());
    h.Clear();
    // A cleared list has the index -1, and both steps are refused instead of moving the index.
    EXPECT_EQ(h.GetCurrent(), -1);
    EXPECT_FALSE(h.Back());
    EXPECT_FALSE(h.Forward());
}

// Takes the texts in menu order, including items that do not come from the history.
std::vector<std::string> itemTexts(const QMenu& menu) {
    std::vector<std::string> texts;
    for (QAction* a : menu.actions()) texts.push_back(a->text().toStdString());
    return texts;
}

TEST(HistoryList, MenusShowTheWindowAroundTheCurrentEntry) {
    torvek_testing::app();
    CHistoryList h;
    for (int i = 0; i < 25; ++i) h.Add(CTKUrl("e" + std::to_string(i), "https://example.jp/" + std::to_string(i)));
    // The last of the 25 entries, index 24, is current after the loop, so twelve steps back reach
    // index 12.
    for (int i = 0; i < 12; ++i) {
        ASSERT_TRUE(h.Back());
    }
    ASSERT_EQ(h.GetCurrent(), 12);
    const auto window = h.GetWindow();
    ASSERT_TRUE(window);
    // The window reaches nine entries to either side of the current one: 12 - 9 = 3 and 12 + 9 =
    // 21, nineteen in all.
    EXPECT_EQ(window->first, 3);
    EXPECT_EQ(window->last, 21);

    // Both ends are included and the step may be negative: texts(11, 3, -1) runs from e11 to e3
    // and stops when i is 2. The step must land exactly on the end, or the loop would run past it.
    auto texts = [](int from, int to, int step) {
        std::vector<std::string> t;
        for (int i = from; i != to + step; i += step) t.push_back("e" + std::to_string(i));
        return t;
    };

    QMenu full;
    full.addAction("戻る");  // an item before the placeholder stays
    QAction* placeholder = full.addAction("(なし)");
    // FillMenu finds the item to replace by its command id, which must be the base of the list
    // being filled.
    placeholder->setProperty("commandId", torvek::kHistoryFullBase);
    h.FillMenu(&full, torvek::kHistoryFullBase, torvek::kHistoryModeFull);
    std::vector<std::string> expected{"戻る"};
    for (const std::string& t : texts(3, 21, 1)) expected.push_back(t);
    EXPECT_EQ(itemTexts(full), expected);
    for (QAction* a : full.actions()) {
        // In the full list, only the current entry carries a check mark.
        EXPECT_EQ(a->isChecked(), a->text() == "e12") << a->text().toStdString();
    }
    EXPECT_EQ(CHistoryList::CommandIdOf(full.actions()[1]), torvek::kHistoryFullBase);
    // Action 0 is the fixed item, so e3 is action 1 with the base id, and e21 is action 19 with
    // base + 18.
    EXPECT_EQ(CHistoryList::CommandIdOf(full.actions()[19]), torvek::kHistoryFullBase + 18);
    // Filled again, it replaces its own items.
    h.FillMenu(&full, torvek::kHistoryFullBase, torvek::kHistoryModeFull);
    // One fixed item and nineteen entries make 20. Appending instead of replacing would give 39.
    EXPECT_EQ(full.actions().size(), 20);

    QMenu back;
    h.FillMenu(&back, torvek::kHistoryBackBase, torvek::kHistoryModeBack);
    // The back list shows the nearest entry first. The base id still belongs to the oldest entry,
    // e3, which stands at the bottom.
    EXPECT_EQ(itemTexts(back), texts(11, 3, -1));
    EXPECT_EQ(CHistoryList::CommandIdOf(back.actions().back()), torvek::kHistoryBackBase);
    QMenu forward;
    h.FillMenu(&forward, torvek::kHistoryForwardBase, torvek::kHistoryModeForward);
    EXPECT_EQ(itemTexts(forward), texts(13, 21, 1));

    // Items name their entries.
    EXPECT_EQ(h.Peek(torvek::kHistoryBackBase, torvek::kHistoryBackBase, 1)->GetTitle(), "e3");
    EXPECT_EQ(h.Peek(torvek::kHistoryForwardBase, torvek::kHistoryForwardBase, 2)->GetTitle(), "e13");
    EXPECT_EQ(h.GetCurrent(), 12);
    // Jump moves the current index as well: the window starts at 3, and 3 + 18 = 21.
    EXPECT_EQ(h.Jump(torvek::kHistoryFullBase + 18, torvek::kHistoryFullBase, 0)->GetTitle(), "e21");
    EXPECT_EQ(h.GetCurrent(), 21);
    // From index 21 the forward list starts at 22, so offset 5 means 27, past the last index 24.
    // The jump is refused and the position stays.
    EXPECT_FALSE(h.Jump(torvek::kHistoryForwardBase + 5, torvek::kHistoryForwardBase, 2));
    EXPECT_EQ(h.GetCurrent(), 21);

    CHistoryList empty;
    // With no entries each mode still shows one item, which carries the base id, so a later fill
    // can find and replace it.
    for (auto [base, mode] : {std::pair{torvek::kHistoryBackBase, 1}, std::pair{torvek::kHistoryForwardBase, 2},
                              std::pair{torvek::kHistoryFullBase, 0}}) {
        QMenu m;
        empty.FillMenu(&m, base, mode);
        EXPECT_EQ(itemTexts(m), std::vector<std::string>{"(空)"});
        EXPECT_EQ(CHistoryList::CommandIdOf(m.actions()[0]), base);
    }
}

TEST_F(NavigationTest, HistoryCommandsAndTheirStates) {
    // Nothing has been visited yet, so both commands must be disabled.
    docview::CommandUi backUi(torvek::kCmdGoBack), forwardUi(torvek::kCmdGoForward);
    frame->updateCommand(backUi);
    frame->updateCommand(forwardUi);
    EXPECT_FALSE(backUi.enabled());
    EXPECT_FALSE(forwardUi.enabled());

    for (int i = 0; i < 25; ++i) {
        ASSERT_TRUE(frame->Navigation().NavigateTo("https://example.jp/" + std::to_string(i), std::nullopt, 1));
    }
    for (int i = 0; i < 12; ++i) {
        ASSERT_TRUE(frame->routeCommand(torvek::kCmdGoBack));
    }
    EXPECT_EQ(frame->Navigation().History().GetCurrent(), 12);
    // New objects are used so that the states read below come from this update and not from the
    // earlier one.
    docview::CommandUi back2(torvek::kCmdGoBack), forward2(torvek::kCmdGoForward);
    frame->updateCommand(back2);
    frame->updateCommand(forward2);
    EXPECT_TRUE(back2.enabled());
    EXPECT_TRUE(forward2.enabled());

    // The nineteenth item of the full list jumps to its entry, without adding history.
    ASSERT_TRUE(frame->routeCommand(torvek::kHistoryFullBase + 18));
    EXPECT_EQ(frame->Navigation().History().GetCurrent(), 21);
    EXPECT_EQ(lastNavigation(2), "https://example.jp/21");
    EXPECT_EQ(frame->Navigation().History().size(), 25u);
    // The jump moved the window too: it now starts at 21 - 9 = 12, so the same base id means entry
    // 12 and no longer entry 3.
    ASSERT_TRUE(frame->routeCommand(torvek::kHistoryBackBase));  // the back list's oldest item
    EXPECT_EQ(frame->Navigation().History().GetCurrent(), 12);

    // The back list's items carry their view kind's icon.
    QMenu back;
    frame->Navigation().FillHistoryMenu(&back, torvek::kHistoryBackBase, torvek::kHistoryModeBack);
    ASSERT_FALSE(back.actions().isEmpty());
    // Copies of a QIcon share their cache key, so equal keys show that it is the view set's own
    // icon. All entries are web addresses, hence kind 2.
    EXPECT_EQ(back.actions()[0]->icon().cacheKey(), frame->ViewSet().GetIcon(2).cacheKey());
}

TEST_F(NavigationTest, CopyDataNavigatesTheTextUpToItsZero) {
    // The size passed covers the zero and the text after it, so the receiver has to cut at the
    // zero itself.
    std::string bytes = kMapLink;
    bytes.push_back('\0');
    bytes += "rest";
    EXPECT_TRUE(frame->Navigation().OnCopyData({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}));
    EXPECT_EQ(lastNavigation(1), kMapLink);
    EXPECT_EQ(historyUrls(), std::vector<std::string>{kMapLink});
}

TEST_F(NavigationTest, SpotsGoToTheKindThatCanShowThem) {
    struct Case {
        int32_t code;
        std::string url;
        int32_t kind;
        int expectedKind;
        std::string expected;
    };
    const std::string map = tklink::MapPositionLink(128812288, 32880512, 0);
    // The requested kind holds only if the spot can be shown there. For kind 0, code 1 gives a
    // card link built from the ID, while code 2 falls back to the URL or, without one, to the map.
    // Kind 2 needs a URL and otherwise also ends at the map.
    const Case cases[] = {
        {2, "", 0, 1, map},
        {1, "", 0, 0, "tk://torvek/card?Type=1&Record=9"},
        {2, "https://spot.example.jp/", 0, 2, "https://spot.example.jp/"},
        {1, "", 2, 1, map},
        {1, "https://spot.example.jp/", 2, 2, "https://spot.example.jp/"},
        {1, "", 1, 1, map},
    };
    com::Ptr<appservices::IApplication> application = frame->GetApplicationObject();
    for (const Case& c : cases) {
        com::Ptr<FakeBag> spot = com::make<FakeBag>();
        spot->values = {{"Name", com::Variant("地点")},
                        {"Longitude", com::Variant(int32_t{128812288})},
                        {"Latitude", com::Variant(int32_t{32880512})},
                        {"URL", com::Variant(c.url)},
                        {"Code", com::Variant(c.code)},
                        {"ID", com::Variant("Type=1&Record=9")}};
        EXPECT_EQ(application->Navigate(spot->identity(), c.kind), com::S_OK);
        // Nothing is cleared between rows, and several expect the same map link. The current kind
        // is what shows that this row's navigation took place, as the row before those repeats
        // ends in the web view.
        EXPECT_EQ(frame->ViewSet().GetCurrentKind(), c.expectedKind) << c.code << " " << c.url << " " << c.kind;
        EXPECT_EQ(lastNavigation(c.expectedKind), c.expected);
        // The spot's Name is passed on as the title.
        EXPECT_EQ(view(c.expectedKind)->object().name, "地点");
    }
}

TEST_F(NavigationTest, PagesAndTheAddressList) {
    // The two positions differ in every value, so a mix-up between home and last position would
    // show in the links.
    frame->SetHomePosition(128812288, 32880512, 25000);
    frame->SetLastPosition(128801280, 32870400, 12500);
    ASSERT_TRUE(frame->Navigation().GoHome());
    EXPECT_EQ(lastNavigation(1), tklink::MapPositionLink(128812288, 32880512, 25000));
    ASSERT_TRUE(frame->Navigation().GoLastPosition());
    EXPECT_EQ(lastNavigation(1), tklink::MapPositionLink(128801280, 32870400, 12500));
    frame->SetShowStartPage(true);
    frame->Navigation().ShowInitialPage();
    EXPECT_EQ(lastNavigation(2), "about:torvek.startpage");
    ASSERT_TRUE(frame->routeCommand(torvek::kCmdGoMapView));
    // The command sends a link without coordinates, unlike the two position links above.
    EXPECT_EQ(lastNavigation(1), "tk://torvek/map/pos");

    const std::size_t listed = frame->Navigation().AddressList().size();
    // Leading blanks are cut before the address is shown or listed, and a text of blanks alone
    // changes nothing.
    frame->Navigation().SetAddressText("   https://Www.Example.jp/x");
    EXPECT_EQ(frame->Navigation().AddressText(), "https://Www.Example.jp/x");
    frame->Navigation().SetAddressText(" \t ");
    EXPECT_EQ(frame->Navigation().AddressText(), "https://Www.Example.jp/x");
    frame->Navigation().SetAddressText("HTTPS://WWW.EXAMPLE.JP/X");
    // The address list ignores case, unlike the history: the capital form adds no second entry,
    // yet the box shows it as given.
    EXPECT_EQ(frame->Navigation().AddressList().size(), listed + 1);
    EXPECT_EQ(frame->Navigation().AddressText(), "HTTPS://WWW.EXAMPLE.JP/X");

    view(2)->object().navigations.clear();
    frame->Navigation().SetAddressEditText("   ");
    frame->Navigation().OnAddressGo();
    // Going with only blanks in the box navigates nowhere and shows no error page.
    EXPECT_TRUE(view(2)->object().navigations.empty());
    frame->Navigation().SetAddressEditText("  https://go.example.jp/");
    frame->Navigation().OnAddressGo();
    EXPECT_EQ(lastNavigation(2), "https://go.example.jp/");
}

}  // namespace

namespace {

using namespace frame_testing;

// This test uses the plain FrameTest because the web view's class must be gone before Create, and
// NavigationTest already creates the frame in its SetUp.
TEST_F(FrameTest, AnErrorPageThatCannotBeShownEndsTheNavigation) {
    // No web view yet: neither a web page nor the error pages can be shown.
    torvek::UnregisterViewClass(torvek::kViewKindWeb);
    ServedFakes fakes;
    ASSERT_TRUE(frame->Create());
    EXPECT_FALSE(frame->Navigation().NavigateTo("https://www.example.jp/", std::nullopt, 1));
    // Here the link itself is unknown, and the not-found page it leads to needs the missing web
    // view as well. Both calls return false without a message, and the map stays current.
    EXPECT_FALSE(frame->Navigation().NavigateTo("tk://torvek/start/", std::nullopt, 1));
    EXPECT_EQ(frame->ViewSet().GetCurrentKind(), torvek::kViewKindMap);
    // The map still takes its links.
    EXPECT_TRUE(frame->Navigation().NavigateTo(tklink::MapPositionLink(1, 2, 0), std::nullopt, 1));
    EXPECT_TRUE(messages.empty());
}

}  // namespace
