// The error page and the map reference page inside the page manager: the error page's two
// replacements, "戻る" and Esc going back, and the map reference page's keys.
#include "navpilot/pages/navigation/error_page.h"
#include "navpilot/pages/navigation/map_reference_page.h"

#include "navpilot/pages/testing/page_frame.h"
#include "navpilot/shell/page_keys.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using navpilot::CPageTransitionData;
using navpilot::CPageView;
using navpilot::PageTemplate;
using navpilot_test::PageFrame;
namespace keys = navpilot::keys;

// The page the tests come from.
class StartPage : public CPageView {
public:
    // One static and no button is enough, since this page only serves as the place to leave from
    // and to come back to.
    explicit StartPage(QObject* owner)
        : CPageView("START", PageTemplate{40, 30, {{1, navpilot::PageItemKind::Static, "x", 0, 0, 10, 10}}}, owner) {}
};

class NavigationPagesTest : public ::testing::Test {
protected:
    // Enters the start page last, once its possible targets are registered. If an ASSERT fails
    // here, gtest does not run the test body.
    void SetUp() override {
        ASSERT_TRUE(frame.mapReady);
        ASSERT_TRUE(frame.manager->RegisterPage(new StartPage(&frame)));
        ASSERT_TRUE(frame.manager->RegisterPage(new navpilot::CNavigation0C1(&frame.site, &frame)));
        ASSERT_TRUE(frame.manager->RegisterPage(new navpilot::CNavigation02(&frame.site, &frame)));
        frame.manager->GoTo("START", nullptr);
    }
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    void TearDown() override { EXPECT_TRUE(frame.boxes.empty()) << frame.boxes.front(); }
    // Goes from the start page to target as a page would, with data.
    void openFromStart(const char* target, const CPageTransitionData& data) {
        // Leaves through the current page, so the start page must be showing when this is called.
        // Pump runs before the id is checked, to let a queued page change finish.
        frame.Current()->GoToPage(target, data);
        frame.Pump();
        // An ASSERT in a helper returns only from the helper; the calling test goes on after a
        // failure.
        ASSERT_EQ(frame.CurrentId(), target);
    }
    // Looks the button up on the current page at each call, so it does not go stale when pages
    // change. The start page's template has no item 1004, so use it only while another page is
    // open.
    QAbstractButton* back() const { return qobject_cast<QAbstractButton*>(frame.Current()->GetItem(1004)); }

    PageFrame frame;
};

TEST_F(NavigationPagesTest, TheErrorPagePutsTitleAndTextEachIntoItsOwnControl) {
    struct Case {
        const char* name;
        // An empty optional means the key is left out of the data altogether, which differs from
        // passing an empty string.
        std::optional<std::string> title, text;
        bool titleAsNumber;
        std::string shownTitle, shownText;
    };
    // A missing value, or one of the wrong type, shows as empty text and not as a leftover
    // placeholder. A title holding "%TEXT" must come out unchanged, so the text may not be
    // replaced inside the title already put in. "neither" follows "both" on the same registered
    // page, so texts kept from the earlier visit would show up.
    const Case cases[] = {
        {"both", "再探索", "経路が見つかりません。\n条件を変えてください。", false, "再探索",
         "経路が見つかりません。\n条件を変えてください。"},
        {"neither", std::nullopt, std::nullopt, false, "", ""},
        {"no text", "周辺検索", std::nullopt, false, "周辺検索", ""},
        {"a title holding %TEXT", "%TEXT の失敗", "本文", false, "%TEXT の失敗", "本文"},
        {"a title that is no text", std::nullopt, "本文", true, "", "本文"},
    };
    for (const Case& c : cases) {
        CPageTransitionData data;
        if (c.title) data.SetString(keys::kErrorTitle, *c.title);
        // Stores a number under the title's key; the page must show no title rather than "5".
        if (c.titleAsNumber) data.SetLong(keys::kErrorTitle, 5);
        if (c.text) data.SetString(keys::kErrorText, *c.text);
        openFromStart(navpilot::kNavigationErrorPageId, data);
        CPageView* page = frame.Current();
        EXPECT_EQ(page->GetItemText(navpilot::kPageTitleId), c.shownTitle) << c.name;
        EXPECT_EQ(page->GetItemText(navpilot::kErrorTextId), c.shownText) << c.name;
        EXPECT_EQ(page->GetItemText(1004), "戻る") << c.name;
        // Brings the start page back, which openFromStart needs for the next row.
        back()->click();
        frame.Pump();
        EXPECT_EQ(frame.CurrentId(), "START") << c.name;
    }
}

TEST_F(NavigationPagesTest, TheErrorPageKeepsItsLowerControlsAtTheBottomAndTheRightEdges) {
    openFromStart(navpilot::kNavigationErrorPageId, CPageTransitionData{});
    CPageView* page = frame.Current();
    const int32_t width = page->GetTemplate().width, height = page->GetTemplate().height;
    // Lays the page out at its design size first, so that the button's rectangle is a known
    // starting point for the comparison.
    page->MovePage(0, 0, width, height);
    navpilot::PageRect before;
    ASSERT_TRUE(page->GetItemRect(1004, &before));
    page->MovePage(0, 0, width + 100, height + 100);  // 100 wider and taller than the design
    navpilot::PageRect after;
    ASSERT_TRUE(page->GetItemRect(1004, &after));
    EXPECT_EQ(after.right, before.right + 100);
    EXPECT_EQ(after.bottom, before.bottom + 100);
    ASSERT_TRUE(page->GetItemRect(navpilot::kErrorTextId, &after));
    // The text ends 8 short of the page's right edge in the design and must keep that margin,
    // while the title below reaches the edge itself.
    EXPECT_EQ(after.right, width - 8 + 100);
    ASSERT_TRUE(page->GetItemRect(navpilot::kPageTitleId, &after));
    EXPECT_EQ(after.right, width + 100);
}

TEST_F(NavigationPagesTest, EscOnTheErrorPageGoesBack) {
    frame.pane.show();
    openFromStart(navpilot::kNavigationErrorPageId, CPageTransitionData{});
    // Sends both press and release, which matters because a navigation page acts on Esc at the
    // release.
    QTest::keyClick(back(), Qt::Key_Escape);
    frame.Pump();
    EXPECT_EQ(frame.CurrentId(), "START");
}

TEST_F(NavigationPagesTest, TheMapReferencePageZoomsWithPlusAndMinusButNotWithPageKeys) {
    openFromStart(navpilot::kMapReferencePageId, CPageTransitionData{});
    auto* page = dynamic_cast<navpilot::CNavigation02*>(frame.Current());
    ASSERT_NE(page, nullptr);
    // The test sets no mode itself: the page must have chosen 3 on its own, which is what lets the
    // arrow key below scroll the map.
    EXPECT_EQ(page->GetKeyMode(), 3);
    EXPECT_EQ(page->GetItemText(navpilot::kPageTitleId), "地図参照");
    EXPECT_EQ(page->GetItemText(-1), navpilot::kMapReferenceNote);
    frame.Map()->realScale = 25000;
    QWidget* focus = back();
    QTest::keyClick(focus, Qt::Key_PageUp);
    QTest::keyClick(focus, Qt::Key_PageDown);
    // Checked before the zoom keys, because a Page Up and a Page Down that cancelled each other
    // would also end at 25000; the single-key rows of KeyFilterTable rule that out for the shared
    // filter.
    EXPECT_EQ(frame.Map()->realScale, 25000);
    QTest::keyClick(focus, Qt::Key_Plus);
    EXPECT_EQ(frame.Map()->realScale, 12500);
    QTest::keyClick(focus, Qt::Key_Minus);
    QTest::keyClick(focus, Qt::Key_Minus);
    // From 12500 the two minuses go through 25000 to 50000, one doubling per click.
    EXPECT_EQ(frame.Map()->realScale, 50000);
    frame.Map()->calls.clear();
    QTest::keyClick(focus, Qt::Key_Left);
    // Only the number of calls matters here, one per arrow click; direction and distance are
    // covered by KeyFilterTable.
    EXPECT_EQ(frame.Map()->callsOf(chartview::lumvix::PixelScroll).size(), 1u);
    // None of the map keys may leave the page; only the button below does.
    EXPECT_EQ(frame.CurrentId(), navpilot::kMapReferencePageId);
    back()->click();
    frame.Pump();
    EXPECT_EQ(frame.CurrentId(), "START");
}

}  // namespace
