// The page manager driven through fake pages that log what is done to them and can refuse entry,
// fail their window or set an error text; message boxes go to the test hook.
#include "navpilot/shell/page_manager.h"
#include "navpilot/shell/page_keys.h"
#include "navpilot/shell/page_view.h"
#include "navpilot/shell/tests/page_test_support.h"

#include "platform/ui/message_box.h"

#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using navpilot::CPageManager;
using navpilot::CPageTransitionData;
using navpilot::CPageView;
using navpilot::PageItemKind;
using navpilot::PageMessage;
using navpilot::PageTemplate;
namespace keys = navpilot::keys;

// What a fake page does when the manager calls it.
struct Behaviour {
    bool refuse = false;       // OnEnterPage answers false
    std::string errorText;     // set before refusing
    bool failCreate = false;   // CreatePage answers false
    int skipBack = -1;         // written into the leave data when not -1
    bool backMark = false;     // marks the leave data
    bool refuseAgain = false;  // refuses every entry after the first
};

// None of the ids is 0, which the focus cases use for "no default button".
enum : int32_t { kLabel = 5, kEdit = 6, kFirstButton = 7, kSecondButton = 8 };

// The order of the items counts: the label comes first and is therefore the first child, which
// takes the focus when no button does.
PageTemplate buttonTemplate() {
    return PageTemplate{120,
                        80,
                        {
                            {kLabel, PageItemKind::Static, "title", 0, 0, 100, 20},
                            {kEdit, PageItemKind::Edit, "", 0, 20, 100, 20},
                            {kFirstButton, PageItemKind::Button, "一", 0, 40, 50, 20},
                            {kSecondButton, PageItemKind::Button, "二", 50, 40, 50, 20},
                        }};
}

// Writes each call as "id.event" into a log shared by all pages of a test, so the order of calls
// across pages can be compared. The log is held by reference and must outlive the pages, whose
// destructors still write to it.
class FakePage : public CPageView {
public:
    // The owner is the object that a job's reports are sent to; tests that run no jobs leave it
    // null.
    FakePage(std::string id, std::vector<std::string>& log, Behaviour behaviour = {},
             PageTemplate pageTemplate = PageTemplate{40, 30, {{1, PageItemKind::Static, "x", 0, 0, 10, 10}}},
             QObject* owner = nullptr)
        : CPageView(std::move(id), std::move(pageTemplate), owner), log_(log), behaviour_(std::move(behaviour)) {}
    ~FakePage() override {
        // Ends a running job while this class is still whole; in the base destructor virtual calls
        // would no longer reach the overrides here.
        StopWork();
        log_.push_back(GetPageId() + ".deleted");
    }

    bool CreatePage(QWidget* parent, const navpilot::PageRect& rect, int32_t controlId) override {
        // Logged before the failure below, so a page that gets no window still shows "create" but
        // never "enter".
        log_.push_back(GetPageId() + ".create");
        createdRect = rect;
        if (behaviour_.failCreate) return false;
        return CPageView::CreatePage(parent, rect, controlId);
    }
    bool OnEnterPage(CPageTransitionData* incoming) override {
        // The name in brackets tells the two ways in apart: empty for a switch without data, the
        // page's own id when it is reached again through its back stack entry.
        log_.push_back(GetPageId() + ".enter(" + incoming->GetString(keys::kPageName) + ")");
        incomingUser = incoming->GetString("UI.TEST");
        // Reads the counter before it is raised: the first entry sees 0 and passes, the second
        // sees 1 and is refused.
        const bool refuse = behaviour_.refuse || (behaviour_.refuseAgain && entries_ > 0);
        ++entries_;
        if (refuse) {
            // Without a text the manager falls back to its default message, which a case of its
            // own checks.
            if (!behaviour_.errorText.empty()) SetErrorText(behaviour_.errorText);
            return false;
        }
        // Handed over during entry, so a test has to set these fields before it calls GoTo.
        SetInitialControl(initialControl);
        SetDefaultButtonFlag(defaultFlag);
        return true;
    }
    void OnLeavePage(CPageTransitionData* outgoing) override {
        log_.push_back(GetPageId() + ".leave");
        // Left at -1, the manager's preset value of 1 stays in the data; 0 makes going back pass
        // over this page.
        if (behaviour_.skipBack != -1) outgoing->SetLong(keys::kSkipBack, behaviour_.skipBack);
        if (behaviour_.backMark) outgoing->SetLong(keys::kBackMark, 1);
        // Comes back as incomingUser when the page is reached again, which shows that its leave
        // data was kept.
        outgoing->SetString("UI.TEST", "left " + GetPageId());
    }
    // Going back and shutting down close a page without OnLeavePage, so an expected log may hold a
    // close with no leave before it.
    void OnClosePage() override { log_.push_back(GetPageId() + ".close"); }
    void OnPageResized() override { log_.push_back(GetPageId() + ".resized"); }
    void OnUpdatePage() override { log_.push_back(GetPageId() + ".update"); }
    bool CanLeaveMode() override { return canLeave; }
    void OnWorkDone() override { log_.push_back(GetPageId() + ".done"); }
    void OnWorkCanceled() override { log_.push_back(GetPageId() + ".canceled"); }
    void OnKeyDown(const navpilot::PageKeyMessage& key) override { keys.push_back(key); }

    navpilot::PageRect createdRect;
    std::string incomingUser;
    int32_t initialControl = -1;
    bool defaultFlag = false;
    bool canLeave = true;
    // Shares its name with the namespace alias. Lookup before :: considers no variables, so
    // keys::kPageName still works inside this class.
    std::vector<navpilot::PageKeyMessage> keys;

private:
    std::vector<std::string>& log_;
    Behaviour behaviour_;
    // Counts refused entries as well as accepted ones.
    int entries_ = 0;
};

// A manager over a pane, with the boxes it shows collected.
struct Fixture {
    // Declared before the manager, as are the log and the boxes, because pages use the pane and
    // the log until they are deleted.
    QWidget pane;
    std::vector<std::string> log;
    std::vector<std::string> boxes;
    std::unique_ptr<CPageManager> manager = std::make_unique<CPageManager>();

    Fixture() {
        // The height matters to the tests: a new page window is expected to be 200 high.
        pane.resize(300, 200);
        manager->SetPageParent(&pane);
        // Answers OK at once so that no box blocks the test. The hook captures this fixture and
        // must not stay set after it.
        ui::setMessageBoxHook([this](const ui::MessageBoxRequest& r) {
            boxes.push_back(r.text);
            return ui::IDOK;
        });
    }
    ~Fixture() {
        ui::setMessageBoxHook({});
        // Deletes the pages explicitly while the pane and the log still exist; each page logs its
        // deletion.
        manager.reset();
    }
    FakePage* add(const std::string& id, Behaviour b = {},
                  PageTemplate t = {40, 30, {{1, PageItemKind::Static, "x", 0, 0, 10, 10}}}) {
        // The manager owns a registered page and deletes it; the returned pointer is valid only
        // while the manager lives.
        auto* page = new FakePage(id, log, std::move(b), std::move(t));
        EXPECT_TRUE(manager->RegisterPage(page));
        return page;
    }
    // Empty when no page is current, which the switch cases use as an expected value.
    std::string current() const {
        CPageView* page = manager->GetCurrentPage();
        return page ? page->GetPageId() : "";
    }
    // The back stack as the pages it names, oldest first ("-" for an entry without a name).
    std::vector<std::string> stack() const {
        // Index 0 is the bottom of the stack, normally the nameless entry that the first switch
        // pushes.
        std::vector<std::string> out;
        for (std::size_t i = 0; i < manager->GetBackStackSize(); ++i) {
            const std::string name = manager->GetBackStackEntry(i).GetString(keys::kPageName);
            out.push_back(name.empty() ? "-" : name);
        }
        return out;
    }
};

enum class Action { GoTo, GoBack, ReturnToMark };

// One action after a prepared path, with everything it should leave behind: current page, back
// stack, page calls and message boxes.
struct SwitchCase {
    const char* name;
    std::map<std::string, Behaviour> behaviours;  // pages A to E are registered; these change some
    // These steps pass no data. Their calls and boxes are cleared before the action and are not
    // part of the expectations.
    std::vector<std::string> path;                // GoTo steps before the action
    Action action;
    std::string target;
    std::string current;
    std::vector<std::string> stack;
    std::vector<std::string> calls;  // what the action did to the pages
    std::vector<std::string> boxes;
};

// The box text for a switch to the unregistered id Z. The id stands in the second line, and the
// final newline is part of the comparison.
const std::string kNoZ = "移動に失敗しました。\nZのページがありません。\n";

// A switch stores the page it leaves, and the first one stores a nameless entry, so A then B gives
// "-", "A". A failing switch has already closed the old page and therefore enters it again through
// its entry, which leaves the stack. Going back takes the newest entry that may be entered and
// drops those above it: with B skipped, "-", "A", "B" becomes "-". If no entry qualifies, the page
// and the stack stay as they are. Marks work likewise: from E, D is dropped and C taken, leaving
// "-", "A", "B".
const std::vector<SwitchCase> kSwitchCases = {
    {"PlainGoTo", {}, {"A"}, Action::GoTo, "B", "B", {"-", "A"}, {"A.leave", "A.close", "B.create", "B.enter()"}, {}},
    {"FirstSwitchPushesAnEmptyBottom", {}, {}, Action::GoTo, "A", "A", {"-"}, {"A.create", "A.enter()"}, {}},
    {"UnregisteredIdGoesBackToThePageThatAsked",
     {},
     {"A", "B"},
     Action::GoTo,
     "Z",
     "B",
     {"-", "A"},
     {"B.leave", "B.close", "B.create", "B.enter(B)"},
     {kNoZ}},
    {"RefusalShowsThePagesText",
     {{"C", {.refuse = true, .errorText = "経路がありません。"}}},
     {"A", "B"},
     Action::GoTo,
     "C",
     "B",
     {"-", "A"},
     {"B.leave", "B.close", "C.create", "C.enter()", "B.create", "B.enter(B)"},
     {"経路がありません。"}},
    {"RefusalWithoutTextShowsTheDefault",
     {{"C", {.refuse = true}}},
     {"A", "B"},
     Action::GoTo,
     "C",
     "B",
     {"-", "A"},
     {"B.leave", "B.close", "C.create", "C.enter()", "B.create", "B.enter(B)"},
     {navpilot::kRefusedText}},
    {"NoWindowShowsOutOfMemory",
     {{"C", {.failCreate = true}}},
     {"A", "B"},
     Action::GoTo,
     "C",
     "B",
     {"-", "A"},
     {"B.leave", "B.close", "C.create", "B.create", "B.enter(B)"},
     {navpilot::kNoWindowText}},
    {"FailureOfTheFirstSwitchLeavesNoPage", {}, {}, Action::GoTo, "Z", "", {"-"}, {}, {kNoZ}},
    {"FailureFromTheOnlyPageReturnsToIt",
     {},
     {"A"},
     Action::GoTo,
     "Z",
     "A",
     {"-"},
     {"A.leave", "A.close", "A.create", "A.enter(A)"},
     {kNoZ}},
    {"FailureFromAPageThatIsPassedOverReturnsToTheOneBefore",
     {{"C", {.skipBack = 0}}},
     {"A", "B", "C"},
     Action::GoTo,
     "Z",
     "B",
     {"-", "A"},
     {"C.leave", "C.close", "B.create", "B.enter(B)"},
     {kNoZ}},
    {"FailureWithOnlyPassedOverPagesLeavesNoPage",
     {{"A", {.skipBack = 0}}},
     {"A"},
     Action::GoTo,
     "Z",
     "",
     {"-", "A"},
     {"A.leave", "A.close"},
     {kNoZ}},
    {"NoPageClosesAndLeavesTheStack",
     {},
     {"A", "B"},
     Action::GoTo,
     navpilot::kNoPage,
     "",
     {"-", "A"},
     {"B.leave", "B.close"},
     {}},
    {"GoBackToThePreviousPage",
     {},
     {"A", "B", "C"},
     Action::GoBack,
     "",
     "B",
     {"-", "A"},
     {"C.close", "B.create", "B.enter(B)"},
     {}},
    {"GoBackWithOneEntryStays", {}, {"A"}, Action::GoBack, "", "A", {"-"}, {}, {}},
    {"GoBackPassesOverSkippedAndDropsThem",
     {{"B", {.skipBack = 0}}},
     {"A", "B", "C"},
     Action::GoBack,
     "",
     "A",
     {"-"},
     {"C.close", "A.create", "A.enter(A)"},
     {}},
    {"GoBackWithOnlySkippedEntriesStays",
     {{"A", {.skipBack = 0}}, {"B", {.skipBack = 0}}},
     {"A", "B", "C"},
     Action::GoBack,
     "",
     "C",
     {"-", "A", "B"},
     {},
     {}},
    {"ReturnToMarkPassesNewerEntries",
     {{"A", {.backMark = true}}},
     {"A", "B", "C", "D"},
     Action::ReturnToMark,
     "",
     "A",
     {"-"},
     {"D.close", "A.create", "A.enter(A)"},
     {}},
    {"ReturnToMarkWithoutMarkStays", {}, {"A", "B", "C"}, Action::ReturnToMark, "", "C", {"-", "A", "B"}, {}, {}},
    {"ReturnToMarkTakesTheNewestMark",
     {{"A", {.backMark = true}}, {"C", {.backMark = true}}},
     {"A", "B", "C", "D", "E"},
     Action::ReturnToMark,
     "",
     "C",
     {"-", "A", "B"},
     {"E.close", "C.create", "C.enter(C)"},
     {}},
    {"BackToARefusingPageIsNotReported",
     {{"B", {.refuseAgain = true}}},
     {"A", "B", "C"},
     Action::GoBack,
     "",
     "",
     {"-", "A"},
     {"C.close", "B.create", "B.enter(B)"},
     {}},
};

class PageSwitch : public ::testing::TestWithParam<SwitchCase> {};

// Registers all five pages, walks the path, and then looks only at what the action itself did.
TEST_P(PageSwitch, LeavesThePagesAndTheStackAsExpected) {
    const SwitchCase& c = GetParam();
    Fixture f;
    for (const char* id : {"A", "B", "C", "D", "E"}) {
        auto it = c.behaviours.find(id);
        f.add(id, it == c.behaviours.end() ? Behaviour{} : it->second);
    }
    for (const std::string& step : c.path) f.manager->GoTo(step, nullptr);
    // Drops what the path caused, including the deliberate effects of pages that skip or mark
    // themselves.
    f.log.clear();
    f.boxes.clear();
    switch (c.action) {
    // True is expected even where the target is missing or refuses: such failures show in the
    // boxes and the current page, not in the result.
    case Action::GoTo: EXPECT_TRUE(f.manager->GoTo(c.target, nullptr)); break;
    case Action::GoBack: f.manager->GoBack(); break;
    case Action::ReturnToMark: f.manager->ReturnToMark(); break;
    }
    EXPECT_EQ(f.current(), c.current);
    EXPECT_EQ(f.stack(), c.stack);
    EXPECT_EQ(f.log, c.calls);
    EXPECT_EQ(f.boxes, c.boxes);
    // Only the current page has a window.
    for (std::size_t i = 0; i < f.manager->GetPageCount(); ++i) {
        CPageView* page = f.manager->GetPage(i);
        // Checks both directions. With no current page the right side is false for every page, so
        // none may have a window.
        EXPECT_EQ(page->GetWindow() != nullptr, page == f.manager->GetCurrentPage()) << page->GetPageId();
    }
}

// The case name becomes part of the test name, where GoogleTest accepts no spaces; hence the
// run-together names in the table.
INSTANTIATE_TEST_SUITE_P(Cases, PageSwitch, ::testing::ValuesIn(kSwitchCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Follows one user value: "given" arrives with the first entry, and the page's own leave text
// replaces it on the way back.
TEST(PageManager, APageReachedBackGetsTheDataItLeft) {
    Fixture f;
    FakePage* a = f.add("A");
    f.add("B");
    CPageTransitionData data;
    data.SetString("UI.TEST", "given");
    f.manager->GoTo("A", &data);
    EXPECT_EQ(a->incomingUser, "given");
    f.manager->GoTo("B", nullptr);
    // The leave data kept the preset keys beside the page's own.
    const CPageTransitionData& left = f.manager->GetBackStackEntry(1);
    EXPECT_EQ(left.GetString(keys::kPageName), "A");
    // The page wrote no skip value here, so this is the preset: 1 lets going back stop at the
    // page, 0 would pass it over.
    EXPECT_EQ(left.GetLong(keys::kSkipBack), 1);
    f.manager->GoBack();
    EXPECT_EQ(a->incomingUser, "left A");
}

// Calls the step beneath GoTo directly. It reports by code and error text and shows no box itself,
// as the last check confirms.
TEST(PageManager, ActivatePageAnswersItsErrorCodes) {
    Fixture f;
    f.add("A", {.refuse = true, .errorText = "だめ"});
    f.add("B", {.failCreate = true});
    f.add("C");
    int32_t error = -1;
    EXPECT_FALSE(f.manager->ActivatePage("Z", nullptr, &error));
    EXPECT_EQ(error, navpilot::kActivateNoSuchPage);
    EXPECT_FALSE(f.manager->ActivatePage("A", nullptr, &error));
    EXPECT_EQ(error, navpilot::kActivateRefused);
    EXPECT_EQ(f.manager->GetLastErrorText(), "だめ");
    // The window is made before the page is asked, so a refusal has to take it away again.
    EXPECT_EQ(f.manager->FindPage("A")->GetWindow(), nullptr);
    EXPECT_FALSE(f.manager->ActivatePage("B", nullptr, &error));
    EXPECT_EQ(error, navpilot::kActivateNoWindow);
    // A later activation starts with an empty error text.
    EXPECT_TRUE(f.manager->ActivatePage("C", nullptr, &error));
    EXPECT_EQ(f.manager->GetLastErrorText(), "");
    EXPECT_EQ(f.current(), "C");
    EXPECT_TRUE(f.boxes.empty());
}

// Registering a second page under a used id succeeds, but the search keeps finding the first.
TEST(PageManager, PageIdsCompareByteForByteAndTheFirstRegisteredWins) {
    Fixture f;
    FakePage* first = f.add("ROUTE1");
    FakePage* second = f.add("ROUTE1");
    f.add("route11");
    EXPECT_EQ(f.manager->FindPage("ROUTE1"), first);
    EXPECT_NE(f.manager->FindPage("ROUTE1"), second);
    EXPECT_EQ(f.manager->FindPage("route1"), nullptr);
    EXPECT_EQ(f.manager->FindPage("ROUTE11"), nullptr);
    // Seven bytes: the six of the id and a zero byte. A comparison that stopped at the zero would
    // wrongly match.
    EXPECT_EQ(f.manager->FindPage(std::string_view("ROUTE1\0", 7)), nullptr);
    EXPECT_EQ(first->GetPageManager(), f.manager.get());
    // A null page is refused and not counted, while the duplicate is: two of ROUTE1 and one
    // route11 make 3.
    EXPECT_FALSE(f.manager->RegisterPage(nullptr));
    EXPECT_EQ(f.manager->GetPageCount(), 3u);
}

// Entering a page does not lay it out. The window stays zero wide until ResizeCurrentPage gives it
// the real size.
TEST(PageManager, ANewPageWindowIsZeroWideAndAsHighAsThePane) {
    Fixture f;
    FakePage* a = f.add("A");
    f.manager->GoTo("A", nullptr);
    EXPECT_EQ(a->createdRect, (navpilot::PageRect{0, 0, 0, 200}));
    EXPECT_EQ(a->GetWindow()->parentWidget(), &f.pane);
    EXPECT_EQ(a->GetWindow()->property("controlId").toInt(), navpilot::kPageWindowId);
    f.manager->ResizeCurrentPage(300, 200);
    EXPECT_EQ(a->GetWindow()->geometry(), QRect(0, 0, 300, 200));
    EXPECT_EQ(f.log.back(), "A.resized");
}

// The page fills the pane only after the relayout: before, the pane shows its own colour.
TEST(PageManager, ThePageCoversThePaneAfterTheResize) {
    Fixture f;
    // Makes the pane paint its own white, so that any spot the page leaves uncovered can be told
    // from the red bitmap.
    f.pane.setAutoFillBackground(true);
    QPalette palette = f.pane.palette();
    palette.setColor(QPalette::Window, Qt::white);
    f.pane.setPalette(palette);
    QImage red(300, 200, QImage::Format_RGB32);
    red.fill(Qt::red);
    FakePage* a = f.add("A");
    a->SetBackgroundBitmap(&red);
    f.pane.show();
    f.manager->GoTo("A", nullptr);
    QImage before = f.pane.grab().toImage();
    // The page is current already, but its window has no width, so the middle of the pane is still
    // white.
    EXPECT_EQ(before.pixelColor(150, 100), QColor(Qt::white));
    f.manager->ResizeCurrentPage(300, 200);
    QImage after = f.pane.grab().toImage();
    EXPECT_EQ(after.pixelColor(150, 100), QColor(Qt::red));
    // A point near the lower right corner shows that the page reaches across the pane and not just
    // past its middle.
    EXPECT_EQ(after.pixelColor(295, 195), QColor(Qt::red));
    // Closing the page without a successor must uncover the pane again.
    f.manager->GoTo(navpilot::kNoPage, nullptr);
    EXPECT_EQ(f.pane.grab().toImage().pixelColor(150, 100), QColor(Qt::white));
}

// What a page asks for on entry, and the focus and default button that should result.
struct FocusCase {
    const char* name;
    // The page's choice of control, or -1 for none.
    int32_t initial;
    bool flag;
    int32_t focused;        // the control with the focus
    int32_t defaultButton;  // the default push button, 0 for none
};

class PageFocus : public ::testing::TestWithParam<FocusCase> {};

// The flag decides whether a button or the first child gets the focus, and the initial control
// decides which button is the default.
TEST_P(PageFocus, FollowsTheDialogRules) {
    const FocusCase& c = GetParam();
    Fixture f;
    FakePage* page = f.add("A", {}, buttonTemplate());
    // Must be set before GoTo, because OnEnterPage passes both values on.
    page->initialControl = c.initial;
    page->defaultFlag = c.flag;
    f.pane.show();
    f.manager->GoTo("A", nullptr);
    // Qt reports the child that has the focus or would get it on activation, so the test does not
    // depend on the window being active.
    QWidget* focus = f.pane.focusWidget();
    ASSERT_NE(focus, nullptr);
    EXPECT_EQ(focus, page->GetItem(c.focused)) << (focus ? focus->metaObject()->className() : "");
    for (int32_t id : {kFirstButton, kSecondButton}) {
        auto* button = qobject_cast<QPushButton*>(page->GetItem(id));
        ASSERT_NE(button, nullptr);
        // Both buttons are checked, so a default mark on the wrong one fails too.
        EXPECT_EQ(button->isDefault(), id == c.defaultButton) << id;
    }
}

// In the last case the two results part: the second button becomes the default while the focus
// stays on the label. With neither an initial control nor the flag there is no default button.
INSTANTIATE_TEST_SUITE_P(Cases, PageFocus,
                         ::testing::Values(FocusCase{"NoInitialWithFlag", -1, true, kFirstButton, kFirstButton},
                                           FocusCase{"NoInitialNoFlag", -1, false, kLabel, 0},
                                           FocusCase{"InitialWithFlag", kSecondButton, true, kSecondButton,
                                                     kSecondButton},
                                           FocusCase{"InitialNoFlag", kSecondButton, false, kLabel, kSecondButton}),
                         [](const auto& info) { return std::string(info.param.name); });

// The flag asks for a default button, but the template has none, so the focus falls to the first
// item listed, the edit field.
TEST(PageManager, APageWithoutButtonsGetsTheFocusOnItsFirstChild) {
    Fixture f;
    FakePage* page = f.add("A", {},
                           PageTemplate{100,
                                        60,
                                        {{kEdit, PageItemKind::Edit, "", 0, 0, 100, 20},
                                         {kLabel, PageItemKind::Static, "", 0, 20, 100, 20}}});
    page->defaultFlag = true;
    f.pane.show();
    f.manager->GoTo("A", nullptr);
    EXPECT_EQ(f.pane.focusWidget(), page->GetItem(kEdit));
}

// Forwarding does two things: the page gets the key as a message, and the focus moves from the
// control to the page window.
TEST(PageManager, ForwardKeyGivesThePageTheKeyAndTheFocus) {
    Fixture f;
    FakePage* page = f.add("A", {}, buttonTemplate());
    f.pane.show();
    f.manager->ForwardKey(navpilot::VK_DOWN, 1, 0x50);  // no page: nothing happens
    f.manager->GoTo("A", nullptr);
    // Makes sure the focus starts elsewhere, as the last check would otherwise prove nothing.
    ASSERT_NE(f.pane.focusWidget(), page->GetWindow());
    f.manager->ForwardKey(navpilot::VK_DOWN, 3, 0x50);
    ASSERT_EQ(page->keys.size(), 1u);
    // Packed as in a Windows key message: the repeat count 3 in the low 16 bits and the scan code
    // 0x50 from bit 16, giving 0x00500003.
    EXPECT_EQ(page->keys[0], (navpilot::PageKeyMessage{navpilot::WM_KEYDOWN, navpilot::VK_DOWN, 0x00500003u}));
    EXPECT_EQ(f.pane.focusWidget(), page->GetWindow());
}

// With no page current, leaving is allowed, and updates and resizes are ignored without a call to
// any page.
TEST(PageManager, TheCurrentPageAnswersForLeavingAndUpdates) {
    Fixture f;
    FakePage* page = f.add("A");
    EXPECT_TRUE(f.manager->CanLeaveMode());
    f.manager->UpdateCurrentPage();
    f.manager->ResizeCurrentPage(10, 10);
    EXPECT_TRUE(f.log.empty());
    f.manager->GoTo("A", nullptr);
    // The answer now has to come from the page, since the manager alone would say true.
    page->canLeave = false;
    EXPECT_FALSE(f.manager->CanLeaveMode());
    f.manager->UpdateCurrentPage();
    EXPECT_EQ(f.log.back(), "A.update");
}

// A COM object that counts its references, to see a record's data go.
class Counted : public com::IUnknown {
public:
    com::HRESULT QueryInterface(com::REFIID, void** out) override {
        *out = nullptr;
        return com::E_NOINTERFACE;
    }
    uint32_t AddRef() override { return ++refs; }
    // Does not delete at zero: the object is a local of the test, which reads the count after the
    // record is gone.
    uint32_t Release() override { return --refs; }
    // Starts with the test's own reference. Back at 1, a record has returned whatever it took; 0
    // would mean one release too many.
    uint32_t refs = 1;
};

// A record's data is otherwise invisible after deletion; the object's count makes it observable.
std::unique_ptr<PageMessage> recordHolding(Counted& object) {
    auto record = std::make_unique<PageMessage>();
    record->data.SetObject("DATA.OBJECT", &object);
    return record;
}

// A bare manager is enough, as neither a pane nor a page takes part.
TEST(PageManager, UserMessagesAreTakenFromRecordsOfAnyKind) {
    CPageManager manager;
    for (int32_t kind = 0; kind <= 5; ++kind) {
        auto record = std::make_unique<PageMessage>();
        record->target = "A";
        record->data.SetLong(keys::kUserMessage, 1234 + kind);
        int32_t code = 0;
        EXPECT_TRUE(manager.GetUserMessage(record, &code)) << kind;
        EXPECT_EQ(code, 1234 + kind);
        // On success the manager takes the record out of the caller's pointer, so it cannot be
        // handled a second time.
        EXPECT_EQ(record, nullptr);
    }
    // A text under the key is no user message; the record stays as it was.
    auto record = std::make_unique<PageMessage>();
    record->data.SetString(keys::kUserMessage, "1234");
    // A value to recognise: the failing call must leave the output as it was.
    int32_t code = 7;
    EXPECT_FALSE(manager.GetUserMessage(record, &code));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->data.GetString(keys::kUserMessage), "1234");
    EXPECT_EQ(code, 7);
}

// OnPageMessage takes ownership, so the record must be gone whether or not its kind is handled or
// a page is current.
TEST(PageManager, EveryRecordIsDeleted) {
    Fixture f;
    Counted object;
    // Includes 9 and -1 to cover kinds outside the usual range.
    for (int32_t kind : {3, 4, 5, 9, -1}) {
        f.manager->OnPageMessage(kind, recordHolding(object));  // no page current
        EXPECT_EQ(object.refs, 1u) << kind;
    }
    f.add("A");
    f.manager->GoTo("A", nullptr);
    for (int32_t kind : {0, 2, 3, 4, 5, 6}) {
        EXPECT_EQ(f.manager->OnPageMessage(kind, recordHolding(object)), 0);
        EXPECT_EQ(object.refs, 1u) << kind;
    }
    auto goTo = recordHolding(object);
    // The target is the page already current. The switch still has to release the record and end
    // on A.
    goTo->target = "A";
    f.manager->OnPageMessage(navpilot::kPageGoTo, std::move(goTo));
    EXPECT_EQ(object.refs, 1u);
    EXPECT_EQ(f.current(), "A");
}

// A report carries a token of page and job number. It counts only if the page is current and the
// number is that of its latest job.
TEST(PageManager, AJobsReportReachesOnlyThePageThatStartedItWhileItIsCurrent) {
    // Declared before the fixture, so it outlives the pages that send their reports to it.
    navpilot_test::Receiver receiver;
    Fixture f;
    auto* a = new FakePage("A", f.log, {}, PageTemplate{40, 30, {}}, &receiver);
    auto* b = new FakePage("B", f.log, {}, PageTemplate{40, 30, {}}, &receiver);
    ASSERT_TRUE(f.manager->RegisterPage(a));
    ASSERT_TRUE(f.manager->RegisterPage(b));
    // The reports go to the receiver; the test hands them on as the frame would.
    auto deliver = [&] {
        auto& got = receiver.drain();
        for (auto& m : got) f.manager->OnPageMessage(m.kind, std::move(m.record));
        // The drained list belongs to the receiver; without clearing it, the next delivery would
        // hand over the same entries again.
        got.clear();
    };
    f.manager->GoTo("A", nullptr);
    f.log.clear();
    a->StartWork();
    // The job has ended when this returns, so its report is ready for the delivery that follows.
    a->WaitForWork();
    deliver();
    EXPECT_EQ(f.log, (std::vector<std::string>{"A.done"}));

    // Two jobs: only the newer one's report counts.
    f.log.clear();
    a->StartWork();
    a->WaitForWork();
    // The first job's report is still undelivered here. It now carries an outdated number and must
    // be dropped, leaving one "done" instead of two.
    a->StartWork();
    a->WaitForWork();
    deliver();
    EXPECT_EQ(f.log, (std::vector<std::string>{"A.done"}));

    // A job that ends after its page was left reaches neither page.
    a->StartWork();
    a->WaitForWork();
    // The report of A's job waits in the receiver while B becomes current.
    f.manager->GoTo("B", nullptr);
    f.log.clear();
    deliver();
    EXPECT_TRUE(f.log.empty());

    // A cancelled report of the current page's latest job.
    f.manager->GoBack();
    f.log.clear();
    b->StartWork();  // B is not current
    b->WaitForWork();
    deliver();
    EXPECT_TRUE(f.log.empty());
    auto record = std::make_unique<PageMessage>();
    // Number 0 is below the first job's number, so it matches none, although A is current.
    record->token = navpilot::WorkToken{a, 0};
    f.manager->OnPageMessage(navpilot::kPageWorkCanceled, std::move(record));  // not a job of A's
    EXPECT_TRUE(f.log.empty());
    // Jobs are numbered from 1 per page: A's fourth is its latest.
    record = std::make_unique<PageMessage>();
    // A started one job, then two, then one before the switch to B. The job of B does not count
    // here.
    record->token = navpilot::WorkToken{a, 4};
    f.manager->OnPageMessage(navpilot::kPageWorkCanceled, std::move(record));
    EXPECT_EQ(f.log, (std::vector<std::string>{"A.canceled"}));
}

// The pages go in the order of registration. The current page B is deleted without a close call
// beforehand.
TEST(PageManager, DeletingTheManagerDeletesEveryPage) {
    std::vector<std::string> log;
    QWidget pane;
    {
        CPageManager manager;
        manager.SetPageParent(&pane);
        manager.RegisterPage(new FakePage("A", log));
        manager.RegisterPage(new FakePage("B", log));
        manager.GoTo("B", nullptr);
        // Leaves only what the manager's destructor does.
        log.clear();
    }
    EXPECT_EQ(log, (std::vector<std::string>{"A.deleted", "B.deleted"}));
    // The window of B was a child of the pane and must have gone with its page.
    EXPECT_TRUE(pane.findChildren<QWidget*>().isEmpty());
}

// A search outside the page, as a route engine's or a directory's: it ends only when aborted, or
// after a generous bound that no passing run reaches (so a missing abort fails, never hangs).
struct OutsideSearch {
    // Guards the flags and counters, which the job's thread and the test's thread both use.
    std::mutex mutex;
    std::condition_variable changed;
    bool running = false;
    bool aborted = false;
    // Tells the two endings apart: true after an abort, false if the time ran out.
    bool endedByAbort = false;
    int aborts = 0;

    void run() {
        std::unique_lock lock(mutex);
        running = true;
        changed.notify_all();
        // The predicate returns the flag, which stays set, so an abort is noticed even if its
        // notification comes before the wait begins.
        endedByAbort = changed.wait_for(lock, std::chrono::seconds(60), [this] { return aborted; });
        running = false;
    }
    void abort() {
        std::lock_guard lock(mutex);
        // An abort before the start or after the end is not recorded. The test therefore has to
        // wait for the search to run before it ends anything.
        if (running) {
            aborted = true;
            ++aborts;
        }
        changed.notify_all();
    }
    void waitRunning() {
        std::unique_lock lock(mutex);
        // Returns at once if the search is already running, so the order in which the two threads
        // arrive does not matter.
        changed.wait(lock, [this] { return running; });
    }
};

// A page whose job blocks in an outside search, so stopping the job works promptly only if
// AbortWork is called.
class SearchingPage : public FakePage {
public:
    SearchingPage(std::string id, std::vector<std::string>& log, OutsideSearch& search, QObject* owner)
        : FakePage(std::move(id), log, {}, PageTemplate{40, 30, {{1, PageItemKind::Static, "x", 0, 0, 10, 10}}},
                   owner),
          search_(search) {}
    // Needed besides the call in FakePage: by that time AbortWork would no longer reach this
    // class, and the search would run until its time limit.
    ~SearchingPage() override { StopWork(); }
    void DoWork() override { search_.run(); }
    void AbortWork() override { search_.abort(); }

private:
    OutsideSearch& search_;
};

// Runs the same scene twice, once ending with Shutdown and once by deleting the manager. Both have
// to stop the jobs of all pages, not just the current one.
TEST(PageManager, AtTheEndEverySearchIsAbortedTheManagerReturnsAndNoLateReportReachesAPage) {
    for (const bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "the manager deleted" : "Shutdown");
        navpilot_test::Receiver receiver;
        Fixture f;
        OutsideSearch searchA, searchB;
        auto* a = new SearchingPage("A", f.log, searchA, &receiver);
        ASSERT_TRUE(f.manager->RegisterPage(a));
        ASSERT_TRUE(f.manager->RegisterPage(new SearchingPage("B", f.log, searchB, &receiver)));
        f.manager->GoTo("A", nullptr);
        // The current page's search, and one of a page left since (winding down, say).
        a->StartWork();
        // Index 1 is B, registered second and never entered; its job must be stopped too.
        f.manager->GetPage(1)->StartWork();
        // Both searches have to be under way, because an abort that comes earlier is ignored.
        searchA.waitRunning();
        searchB.waitRunning();
        f.log.clear();

        if (destroy) {
            // Deletes the pages as well, so the pointer a is used only in the other branch.
            f.manager.reset();
        } else {
            f.manager->Shutdown();
            EXPECT_TRUE(f.manager->IsShutDown());
            // Only the current page is closed, and it gets no leave call.
            EXPECT_EQ(f.log, (std::vector<std::string>{"A.close"}));
            EXPECT_FALSE(a->IsWorkRunning());
        }
        for (OutsideSearch* search : {&searchA, &searchB}) {
            EXPECT_TRUE(search->endedByAbort);
            // Exactly one: an abort repeated while the search still runs would be counted again.
            EXPECT_EQ(search->aborts, 1);
        }
        auto& reports = receiver.drain();
        // A stopped job still sends its report, one for each page, and these are the late reports
        // of the test's name.
        ASSERT_EQ(reports.size(), 2u);
        // With the manager gone there is nothing left to hand the reports to.
        if (destroy) continue;
        // The stopped jobs' reports, and a switch asked for afterwards, reach no page.
        for (auto& m : reports) f.manager->OnPageMessage(m.kind, std::move(m.record));
        // After Shutdown a switch has no effect: B is registered, yet it is neither created nor
        // entered.
        f.manager->GoTo("B", nullptr);
        EXPECT_EQ(f.log, (std::vector<std::string>{"A.close"}));
        EXPECT_EQ(f.current(), "");
    }
}

}  // namespace
