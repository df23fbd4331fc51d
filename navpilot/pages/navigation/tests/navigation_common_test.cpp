// The navigation page base inside the page manager, over the map pane on the map control double:
// the key filter as one table of key events against key modes 2 and 3, Enter and Esc as real key
// input, the arrows moving the focus in mode 2, the skinned buttons and the text colour.
#include "navpilot/pages/navigation/navigation_common.h"

#include "chartview/chartview_ids.h"
#include "navpilot/pages/testing/page_frame.h"
#include "navpilot/shell/page_controls.h"
#include "navpilot/shell/skin_table.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace L = chartview::lumvix;
using navpilot::CNavigationCommon;
using navpilot::CPageTransitionData;
using navpilot::PageItemKind;
using navpilot::PageTemplate;
using navpilot_test::PageFrame;

// kBack must stay 1004, because Esc is expected to raise command 1004 and the Esc test compares
// the recorded command with kBack.
enum : int32_t { kBack = 1004, kNext = 1005, kThird = 1006, kText = 1041 };

// The three buttons stand in one row, 76 apart (x = 8, 84, 160, each 70 wide), in the order kBack,
// kNext, kThird. The arrow test walks the focus in that order, so reordering the entries changes
// its expected results. The background test relies on x = 1 being left of the text control, which
// starts at x = 8.
PageTemplate testTemplate() {
    return PageTemplate{240,
                        300,
                        {
                            {navpilot::kPageTitleId, PageItemKind::Static, "試験", 0, 0, 240, 28},
                            {kText, PageItemKind::Static, "本文", 8, 40, 200, 40},
                            {kBack, PageItemKind::Button, "戻る", 8, 250, 70, 36},
                            {kNext, PageItemKind::Button, "次へ", 84, 250, 70, 36},
                            {kThird, PageItemKind::Button, "三", 160, 250, 70, 36},
                        }};
}

// A navigation page that records the commands it is given.
class RecordingPage : public CNavigationCommon {
public:
    // The mode is only stored here and takes effect in OnEnterPage, so a page that was not entered
    // still shows the key mode its base constructor gave it.
    RecordingPage(navpilot::CPageSite* site, QObject* owner, int32_t mode)
        : CNavigationCommon(site, "NAVTEST", testTemplate(), owner), mode_(mode) {}
    // The base runs first and the test's mode is set last, so the mode asked for holds whatever
    // the base does on entry.
    bool OnEnterPage(CPageTransitionData* incoming) override {
        CNavigationCommon::OnEnterPage(incoming);
        SetKeyMode(mode_);
        return true;
    }
    // Answers true without calling the base, so kBack is only recorded and the page stays open for
    // the checks that follow.
    bool OnCommand(int32_t id) override {
        commands.push_back(id);
        return true;
    }
    // Holds the ids in order of arrival with repeats kept, so a command given twice shows up as
    // two entries.
    std::vector<int32_t> commands;

private:
    int32_t mode_;
};

class NavigationCommonTest : public ::testing::Test {
protected:
    // Registers a page, shows and activates the pane, then enters the page through the manager.
    // The checks are EXPECT and not ASSERT because gtest's ASSERT macros need a function returning
    // void; a failure here is reported, but the calling test runs on.
    RecordingPage* open(int32_t mode) {
        EXPECT_TRUE(frame.mapReady);
        auto* page = new RecordingPage(&frame.site, &frame, mode);
        EXPECT_TRUE(frame.manager->RegisterPage(page));
        frame.pane.show();
        frame.pane.activateWindow();
        // Qt gives hasFocus() only to a widget in the active window, so the focus tests depend on
        // this wait.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&frame.pane));
        frame.manager->GoTo("NAVTEST", nullptr);
        EXPECT_EQ(frame.Current(), page);
        return page;
    }
    // Yields null when the item is not a button, as for kText, which is a label.
    QAbstractButton* button(RecordingPage* page, int32_t id) {
        return qobject_cast<QAbstractButton*>(page->GetItem(id));
    }
    // Reduces the map's recorded PixelScroll calls to (dx, dy) pairs in call order. It reads the
    // fixture's own frame, not the local frames that KeyFilterTable builds.
    std::vector<std::pair<int32_t, int32_t>> scrolls() const {
        std::vector<std::pair<int32_t, int32_t>> out;
        for (const auto& call : frame.Map()->callsOf(L::PixelScroll))
            out.emplace_back(call.args.at(0).toInt32(), call.args.at(1).toInt32());
        return out;
    }

    // gtest builds a new fixture for each test, so the scheme, scale and recorded calls set in one
    // test do not reach the next.
    PageFrame frame;
};

TEST_F(NavigationCommonTest, ConstructionAsksForTheDefaultButtonInZoomMode) {
    // This page is neither registered nor entered, so OnEnterPage has not run and the 2 read below
    // comes from the base constructor, not from the argument.
    RecordingPage page(&frame.site, &frame, 2);
    EXPECT_EQ(page.GetKeyMode(), 2);
    EXPECT_TRUE(page.GetDefaultButtonFlag());
    EXPECT_EQ(page.GetSite(), &frame.site);
    // Without arguments the page has no site, but it starts in the same key mode as one built with
    // a site.
    CNavigationCommon dynamic;
    EXPECT_EQ(dynamic.GetSite(), nullptr);
    EXPECT_EQ(dynamic.GetKeyMode(), 2);
}

// Calls FilterKey directly instead of sending events, so that its answer, taken or passed on, can
// be checked beside the effect on the map.
TEST_F(NavigationCommonTest, KeyFilterTable) {
    struct Case {
        const char* name;
        int32_t mode;
        Qt::Key key;
        // Adds Qt::KeypadModifier to the press and the release; the pad rows expect the same
        // single step as the plain keys.
        bool keypad;
        const char* text;
        int32_t scale;       // before
        bool taken;          // false: passed on to the page
        int32_t scaleAfter;  // the map's scale afterwards
        int32_t dx, dy;      // the scroll asked for (none when both 0)
    };
    // The limits are compared with the scale before the step, not with the result. At 3125 "+" is
    // refused, but 3126 is above it and halves to 1563; at 6400000 "-" is refused, but 6399999
    // doubles to 12799998. A refused zoom key is passed on to the page. An arrow in mode 3 asks
    // for 24 pixels along one axis, negative for left and up.
    const Case cases[] = {
        {"+ halves", 2, Qt::Key_Plus, false, "+", 25000, true, 12500, 0, 0},
        {"- doubles", 2, Qt::Key_Minus, false, "-", 25000, true, 50000, 0, 0},
        {"pad + halves once", 2, Qt::Key_Plus, true, "+", 25000, true, 12500, 0, 0},
        {"pad - doubles once", 2, Qt::Key_Minus, true, "-", 25000, true, 50000, 0, 0},
        {"+ at the finest", 2, Qt::Key_Plus, false, "+", 3125, false, 3125, 0, 0},
        {"+ just above the finest", 2, Qt::Key_Plus, false, "+", 3126, true, 1563, 0, 0},
        {"- at the coarsest", 2, Qt::Key_Minus, false, "-", 6400000, false, 6400000, 0, 0},
        {"pad - at the coarsest", 2, Qt::Key_Minus, true, "-", 6400000, false, 6400000, 0, 0},
        {"- just below the coarsest", 2, Qt::Key_Minus, false, "-", 6399999, true, 12799998, 0, 0},
        {"left in mode 2", 2, Qt::Key_Left, false, "", 25000, false, 25000, 0, 0},
        {"down in mode 2", 2, Qt::Key_Down, false, "", 25000, false, 25000, 0, 0},
        {"a letter", 2, Qt::Key_A, false, "a", 25000, false, 25000, 0, 0},
        {"left in mode 3", 3, Qt::Key_Left, false, "", 25000, true, 25000, -24, 0},
        {"up in mode 3", 3, Qt::Key_Up, false, "", 25000, true, 25000, 0, -24},
        {"right in mode 3", 3, Qt::Key_Right, false, "", 25000, true, 25000, 24, 0},
        {"down in mode 3", 3, Qt::Key_Down, false, "", 25000, true, 25000, 0, 24},
        {"+ in mode 3", 3, Qt::Key_Plus, false, "+", 25000, true, 12500, 0, 0},
        {"page up in mode 3", 3, Qt::Key_PageUp, false, "", 25000, false, 25000, 0, 0},
        {"page down in mode 3", 3, Qt::Key_PageDown, false, "", 25000, false, 25000, 0, 0},
    };
    for (const Case& c : cases) {
        // Each row gets its own frame, so the scale and calls of one row cannot leak into the
        // next. A failed ASSERT ends the whole test, and the rows after it are not run.
        PageFrame local;
        ASSERT_TRUE(local.mapReady);
        auto* page = new RecordingPage(&local.site, &local, c.mode);
        ASSERT_TRUE(local.manager->RegisterPage(page));
        local.manager->GoTo("NAVTEST", nullptr);
        // The scale is set and the call log emptied after GoTo, so that nothing done on entering
        // the page counts towards the row.
        local.Map()->realScale = c.scale;
        local.Map()->calls.clear();
        const Qt::KeyboardModifiers modifiers = c.keypad ? Qt::KeypadModifier : Qt::NoModifier;
        QKeyEvent press(QEvent::KeyPress, c.key, modifiers, QString::fromUtf8(c.text));
        EXPECT_EQ(page->FilterKey(page->GetItem(kBack), &press), c.taken) << c.name;
        EXPECT_EQ(local.Map()->realScale, c.scaleAfter) << c.name;
        const auto scrolled = local.Map()->callsOf(L::PixelScroll);
        // This branch serves the zoom rows as well as the refused keys: a zoom must not scroll the
        // map too.
        if (c.dx == 0 && c.dy == 0) {
            EXPECT_TRUE(scrolled.empty()) << c.name;
        } else {
            // An ASSERT, because the next two lines index the first call and must not run on an
            // empty list.
            ASSERT_EQ(scrolled.size(), 1u) << c.name;
            EXPECT_EQ(scrolled[0].args.at(0).toInt32(), c.dx) << c.name;
            EXPECT_EQ(scrolled[0].args.at(1).toInt32(), c.dy) << c.name;
        }
        // The release of a map key does nothing more.
        QKeyEvent release(QEvent::KeyRelease, c.key, modifiers, QString::fromUtf8(c.text));
        EXPECT_FALSE(page->FilterKey(page->GetItem(kBack), &release)) << c.name;
        EXPECT_EQ(local.Map()->realScale, c.scaleAfter) << c.name;
        // Neither the press nor the release may turn into a page command, even for keys the filter
        // passes on.
        EXPECT_TRUE(page->commands.empty()) << c.name;
    }
}

TEST_F(NavigationCommonTest, TypedPlusAndMinusZoomThroughTheFocusedButton) {
    RecordingPage* page = open(2);
    frame.Map()->realScale = 25000;
    // keyClick sends a press and a release, so a key acting on both would zoom twice. The scale
    // runs 25000 to 12500 here, then by way of 25000 to 50000 with the two pad minuses.
    QTest::keyClick(button(page, kBack), Qt::Key_Plus, Qt::NoModifier);
    EXPECT_EQ(frame.Map()->realScale, 12500);
    QTest::keyClick(button(page, kBack), Qt::Key_Minus, Qt::KeypadModifier);
    QTest::keyClick(button(page, kBack), Qt::Key_Minus, Qt::KeypadModifier);
    EXPECT_EQ(frame.Map()->realScale, 50000);
    EXPECT_TRUE(page->commands.empty());
}

TEST_F(NavigationCommonTest, EscHeldDownGivesCommand1004OnceOnRelease) {
    RecordingPage* page = open(2);
    // The focus is on kNext while the expected command is kBack, which shows that the command
    // comes from Esc and not from the focused button.
    QWidget* focus = button(page, kNext);
    focus->setFocus();
    QTest::keyPress(focus, Qt::Key_Escape);
    EXPECT_TRUE(page->commands.empty());  // nothing on the press
    // Held down: the key repeats as release and press pairs marked as repeats.
    for (int i = 0; i < 3; ++i) {
        // The last argument marks the event as an auto-repeat. Such a release must not count as
        // letting go of the key, or holding Esc would give one command per repeat.
        QKeyEvent up(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier, QString(), true);
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(focus, &up);
        QApplication::sendEvent(focus, &down);
    }
    EXPECT_TRUE(page->commands.empty());
    // This release is not marked as a repeat, so it is the one that gives the command, exactly
    // once.
    QTest::keyRelease(focus, Qt::Key_Escape);
    EXPECT_EQ(page->commands, (std::vector<int32_t>{kBack}));
}

TEST_F(NavigationCommonTest, EnterPressesTheFocusedButtonAsSpaceWould) {
    RecordingPage* page = open(2);
    button(page, kThird)->setFocus();
    ASSERT_TRUE(button(page, kThird)->hasFocus());
    // The key goes to whichever widget holds the focus, as real typing would. Return and the
    // keypad's Enter are two different Qt keys, so both are tried.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(page->commands, (std::vector<int32_t>{kThird}));
    button(page, kNext)->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(page->commands, (std::vector<int32_t>{kThird, kNext}));
    // A click is a command too.
    QTest::mouseClick(button(page, kBack), Qt::LeftButton);
    EXPECT_EQ(page->commands, (std::vector<int32_t>{kThird, kNext, kBack}));
}

TEST_F(NavigationCommonTest, ArrowsMoveTheFocusInMode2AndScrollTheMapInMode3) {
    RecordingPage* page = open(2);
    button(page, kBack)->setFocus();
    // Drops what opening the page recorded, so that scrolls() sees only the calls the keys below
    // cause.
    frame.Map()->calls.clear();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    EXPECT_TRUE(button(page, kNext)->hasFocus());
    // Down moves on to the next button just as Right does, although the buttons stand side by
    // side: kBack, kNext, kThird, then Left returns to kNext.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_TRUE(button(page, kThird)->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    EXPECT_TRUE(button(page, kNext)->hasFocus());
    EXPECT_TRUE(scrolls().empty());

    // The mode is changed on the open page and applies to the very next key; the focus must now
    // stay on kNext.
    page->SetKeyMode(3);
    const int32_t longitude = frame.Map()->centerLongitude;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    EXPECT_TRUE(button(page, kNext)->hasFocus());
    EXPECT_EQ(scrolls(), (std::vector<std::pair<int32_t, int32_t>>{{24, 0}, {0, -24}}));
    // Up scrolls by (0, -24) and leaves the longitude alone, so the whole difference is the 24
    // pixels of the Right key.
    EXPECT_EQ(frame.Map()->centerLongitude, longitude + 24 * torvek_testing::MapControlDouble::kUnitsPerPixel);
    EXPECT_TRUE(page->commands.empty());
}

TEST_F(NavigationCommonTest, ButtonsAreTransparentInTheSkinColoursOfTheirStates) {
    // The skin's slots per button state: faces 0-4, texts 5-9 and frames 10-14, each group in
    // the order normal, pressed, focused, pointer over, disabled.
    struct Slots {
        int state, face, text, frame;
    };
    // With n as the state's place in the skin, the slots are n, 5 + n and 10 + n: disabled has n =
    // 4 and takes 4, 9 and 14. The rows list disabled before pointer over, so the row number is
    // not n.
    const Slots table[] = {
        {navpilot::kStateNormal, 0, 5, 10},   {navpilot::kStatePressed, 1, 6, 11}, {navpilot::kStateFocused, 2, 7, 12},
        {navpilot::kStateDisabled, 4, 9, 14}, {navpilot::kStateHot, 3, 8, 13},
    };
    // Chosen before the page opens, so the buttons are built under the night scheme.
    frame.skin.currentScheme = navpilot::CSkinTable::kNightScheme;
    RecordingPage* page = open(2);
    // Three, because the title and the text are statics and do not count as buttons.
    ASSERT_EQ(page->GetButtons().size(), 3u);
    for (QAbstractButton* b : page->GetButtons()) {
        auto* transparent = dynamic_cast<navpilot::CTransparentButton*>(b);
        ASSERT_NE(transparent, nullptr);
        EXPECT_TRUE(transparent->HasBuffers());
        for (const Slots& s : table) {
            const navpilot::ButtonStateColors& colors = transparent->GetColors(s.state);
            EXPECT_EQ(colors.face, frame.skin.GetButtonColor(s.face)) << s.state;
            EXPECT_EQ(colors.text, frame.skin.GetButtonColor(s.text)) << s.state;
            EXPECT_EQ(colors.frame, frame.skin.GetButtonColor(s.frame)) << s.state;
        }
    }
    // The night's disabled text and frame differ from the others: the slots are not swapped.
    auto* first = dynamic_cast<navpilot::CTransparentButton*>(page->GetButtons().front());
    EXPECT_EQ(first->GetColors(navpilot::kStateDisabled).frame, 0x737373u);
    EXPECT_EQ(first->GetColors(navpilot::kStateHot).frame, 0xFFFFFFu);
    // The buttons give their buffers back when the page closes.
    const int shared = navpilot::CTransparentButton::SharedBufferCount();
    // Guards the check for 0 below, which would prove nothing if no buffer had been held while the
    // page was open.
    EXPECT_GT(shared, 0);
    frame.manager->CloseCurrentPage();
    // The count is a static of the class, so it can be read after the page has closed without
    // touching its buttons.
    EXPECT_EQ(navpilot::CTransparentButton::SharedBufferCount(), 0);
}

TEST_F(NavigationCommonTest, StaticsAndButtonsTakeSkinColour0AndTheTitleIsPaintedByTheTitleControl) {
    RecordingPage* page = open(2);
    auto* text = qobject_cast<QLabel*>(page->GetItem(kText));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->palette().color(QPalette::WindowText), QColor(0, 0, 0));  // the day
    // The scheme changes while the page is open. The controls' palettes are read only after the
    // render below, since it is the paint that brings the new colour in.
    frame.skin.currentScheme = navpilot::CSkinTable::kNightScheme;
    QImage image(240, 300, QImage::Format_RGB32);
    page->GetSurface()->render(&image);  // a paint takes the scheme's colour
    EXPECT_EQ(text->palette().color(QPalette::WindowText), QColor(255, 255, 255));
    EXPECT_EQ(button(page, kBack)->palette().color(QPalette::ButtonText), QColor(255, 255, 255));
    EXPECT_EQ(page->GetTitle().GetControl(), page->GetItem(navpilot::kPageTitleId));
}

TEST_F(NavigationCommonTest, ThePageBackgroundIsTheSkinOfKind1) {
    // The skin images are written before the page opens, so they are in place when it needs its
    // background.
    navpilot_test::SkinFolder folder;
    folder.Write("npbk00", QColor(255, 0, 0), 30, 10);
    folder.Write("npbk12", QColor(0, 255, 0), 40, 20);
    RecordingPage* page = open(2);
    QImage image(page->GetSurface()->size(), QImage::Format_RGB32);
    // Blue is none of the expected colours, so a pixel the background left unpainted fails the
    // checks.
    image.fill(QColor(0, 0, 255));
    {
        // The inner block ends the painter before the image's pixels are read.
        QPainter painter(&image);
        EXPECT_TRUE(page->OnEraseBackground(painter));
    }
    // In column 1 the first image shows at row 1, the second at row 12, and the plain grey fills
    // row 40, below both.
    EXPECT_EQ(image.pixelColor(1, 1), QColor(255, 0, 0));
    EXPECT_EQ(image.pixelColor(1, 12), QColor(0, 255, 0));
    EXPECT_EQ(image.pixelColor(1, 40), QColor(0xA0, 0xA0, 0xA0));
    // Painting the page window paints the same background beneath its controls.
    const QImage shown = page->GetSurface()->grab().toImage();
    // Only row 40 is compared here, because the title control covers rows 0 to 27 and would hide
    // (1, 1) and (1, 12). Column 1 is also clear of the text control.
    EXPECT_EQ(shown.pixelColor(1, 40), QColor(0xA0, 0xA0, 0xA0));
}

}  // namespace
