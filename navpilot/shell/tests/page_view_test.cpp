/*
 * Takes pages from template to window and back, and checks what a maintainer can observe at each
 * stage. CreatePage builds child widgets from a template and records their design rectangles, the
 * rules added afterwards take effect in MovePage, and ApplyLayout places the items again after a
 * scroll. DestroyPage, or the loss of the parent pane, hands the buttons back through the page's
 * hook. Page messages need only a receiver and no window. The host is declared before the page in
 * these tests, so the pane outlives the page except where a test destroys it on purpose.
 */
#include "navpilot/shell/page_view.h"
#include "navpilot/shell/loaded_picture.h"
#include "navpilot/shell/page_keys.h"
#include "navpilot/shell/tests/page_test_support.h"

#include "platform/com/control/control_site.h"
#include "platform/com/control/tests/module/test_controls.h"
#include "platform/com/gui/ole_picture.h"
#include "platform/ui/message_box.h"

#include <QApplication>
#include <QButtonGroup>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using navpilot::CPageView;
using navpilot::kPageRecordId;
using navpilot::PageItem;
using navpilot::PageItemKind;
using navpilot::PageRect;
using navpilot::PageTemplate;

// The gaps matter: 77, 78 and 99 belong to no item, and the tests use them as ids that cannot be
// found.
enum : int32_t { kTitle = 1, kPlace = 2, kName = 3, kOk = 10, kBack = 11, kGauge = 20, kCorner = 30 };

// The items are deliberately out of id order, with a control between the two buttons, so that a
// result in template order differs from one sorted by id. Items give position and size, while
// recorded rectangles give edges: OK at 10, 110 with size 80 by 30 becomes {10, 110, 90, 140}.
PageTemplate sampleTemplate() {
    return PageTemplate{200,
                        150,
                        {
                            {kCorner, PageItemKind::Static, "", 0, 0, 20, 10},
                            {kTitle, PageItemKind::Static, "現在地: %CURR (%CURR)", 10, 10, 180, 20},
                            {kName, PageItemKind::Edit, "name", 10, 35, 120, 24},
                            {kOk, PageItemKind::Button, "OK", 10, 110, 80, 30, navpilot::kItemDefaultButton},
                            {kGauge, PageItemKind::Control, ctltest::kGaugeProgId, 140, 35, 50, 40},
                            {kBack, PageItemKind::Button, "戻る", 110, 110, 80, 30},
                            {kPlace, PageItemKind::Static, "", 10, 65, 120, 30},
                        }};
}

// A page whose button hooks the test watches and can make refuse.
class HookedPage : public CPageView {
public:
    using CPageView::CPageView;
    // After a page is taken down these pointers may refer to deleted buttons. They are then good
    // only for comparing addresses and order.
    std::vector<QAbstractButton*> created, setUp, destroyed;
    // Counts from 0; the default of -1 matches no call, so the hook accepts unless a test sets it.
    int refuseSetupAt = -1;  // the index of the SetupButton call that refuses
    int nullAt = -1;         // the index of the CreateButton call that answers null

    // The number of buttons made so far is the index of this call. A refused call returns before
    // anything is recorded, so the list holds only buttons that really exist.
    QAbstractButton* CreateButton(uint32_t* style) override {
        if (static_cast<int>(created.size()) == nullAt) return nullptr;
        *style |= navpilot::kItemOwnerDraw;  // a style the page changes is not used by CreatePage
        auto* b = new QPushButton;
        created.push_back(b);
        return b;
    }
    // The button is recorded before the answer is worked out, so the index of the current call is
    // the size less one, and a refused button still appears in the list.
    bool SetupButton(QAbstractButton* button) override {
        setUp.push_back(button);
        return static_cast<int>(setUp.size()) - 1 != refuseSetupAt;
    }
    // The override only adds the record. The base call must stay, since it does the actual
    // disposal.
    void DestroyButton(QAbstractButton* button) override {
        destroyed.push_back(button);
        CPageView::DestroyButton(button);
    }
};

struct Host {
    Host() {
        pane.resize(400, 300);
        pane.show();
    }
    QWidget pane;
    navpilot_test::Receiver receiver;
};

// Adds the width to the left edge because QRect::right() is one less than that for historical
// reasons. A widget at 140 with width 100 gives 240 here, matching PageRect, where right() would
// say 239.
PageRect rectOf(const QWidget* w) {
    const QRect g = w->geometry();
    return PageRect{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
}

TEST(PageView, CreatePageBuildsTheTemplateAndRecordsItsRectangles) {
    Host host;
    HookedPage page("NAVIGATION0", sampleTemplate(), &host.receiver);
    ASSERT_TRUE(page.CreatePage(&host.pane, {0, 0, 200, 150}, 0xE900));
    ASSERT_NE(page.GetWindow(), nullptr);
    EXPECT_EQ(page.GetWindow()->parentWidget(), &host.pane);

    for (const PageItem& item : sampleTemplate().items) {
        SCOPED_TRACE(item.id);
        EXPECT_EQ(page.GetRecordedRects().at(item.id),
                  (PageRect{item.x, item.y, item.x + item.width, item.y + item.height}));
    }
    EXPECT_EQ(page.GetRecordedRects().at(kPageRecordId), (PageRect{0, 0, 200, 150}));
    // One entry more than there are items, because the page's own design rectangle is kept in the
    // same map under kPageRecordId.
    EXPECT_EQ(page.GetRecordedRects().size(), sampleTemplate().items.size() + 1);

    // Every button came from the page's hooks, in template order, and is the page's child.
    ASSERT_EQ(page.created.size(), 2u);
    // Compares pointers in order, so it also shows that each button was set up exactly once.
    EXPECT_EQ(page.setUp, page.created);
    EXPECT_EQ(page.GetButtons(), page.created);
    EXPECT_EQ(page.GetItem(kOk), page.created[0]);
    EXPECT_EQ(page.GetItemText(kBack), "戻る");
    EXPECT_TRUE(static_cast<QPushButton*>(page.created[0])->isDefault());
    EXPECT_EQ(page.created[0]->parentWidget(), page.GetSurface());
    EXPECT_TRUE(qobject_cast<QLineEdit*>(page.GetItem(kName)));
    EXPECT_EQ(page.GetItemText(kName), "name");

    // The hosted control was created by ProgID and sited on the page.
    control::ControlSite* site = page.GetControlSite(kGauge);
    ASSERT_NE(site, nullptr);
    ASSERT_NE(site->widget(), nullptr);
    EXPECT_EQ(site->widget()->parentWidget(), page.GetSurface());
    EXPECT_EQ(com::getProperty(site->dispatch().get(), ctltest::kHasWidget).toBool(), true);

    PageRect r;
    ASSERT_TRUE(page.GetItemRect(kCorner, &r));
    EXPECT_EQ(r, (PageRect{0, 0, 20, 10}));
    ASSERT_TRUE(page.GetItemRect(kGauge, &r));
    EXPECT_EQ(r, (PageRect{140, 35, 190, 75}));
    EXPECT_FALSE(page.GetItemRect(99, &r));
}

// Creation stops at the first refusal. When the second setup refuses, two buttons exist and two
// come back; when the first refuses, the second is never made; when the second creation answers
// null, only the first is there to hand back.
TEST(PageView, ARefusingButtonHookFailsCreatePageAndTakesTheWindowDown) {
    struct Case {
        const char* name;
        int refuseSetupAt, nullAt;
        size_t destroyed;
    } cases[] = {{"second SetupButton refuses", 1, -1, 2},
                 {"first SetupButton refuses", 0, -1, 1},
                 {"second CreateButton answers null", -1, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Host host;
        HookedPage page("ROUTE0", sampleTemplate(), &host.receiver);
        page.refuseSetupAt = c.refuseSetupAt;
        page.nullAt = c.nullAt;
        EXPECT_FALSE(page.CreatePage(&host.pane, {0, 0, 200, 150}, 1));
        EXPECT_EQ(page.GetWindow(), nullptr);
        EXPECT_TRUE(host.pane.findChildren<QScrollArea*>().isEmpty());
        // Every button that was made went back through DestroyButton.
        EXPECT_EQ(page.destroyed.size(), c.destroyed);
        EXPECT_EQ(page.destroyed, page.created);
        EXPECT_TRUE(page.GetRecordedRects().empty());
    }
}

TEST(PageView, AControlThatCannotBeCreatedFailsCreatePage) {
    Host host;
    PageTemplate t = sampleTemplate();
    // Stands last in the template, behind items that can be built, so the page has to give up
    // although the rest of its template is valid.
    t.items.push_back({50, PageItemKind::Control, "TorvekTest.NoSuchControl.1", 0, 0, 10, 10});
    HookedPage page("RECORD0", t, &host.receiver);
    EXPECT_FALSE(page.CreatePage(&host.pane, {0, 0, 200, 150}, 1));
    EXPECT_EQ(page.GetWindow(), nullptr);
}

TEST(PageView, ARuleForAMissingControlIsReportedAndKept) {
    Host host;
    std::vector<std::string> shown;
    ui::setMessageBoxHook([&](const ui::MessageBoxRequest& r) {
        shown.push_back(r.text);
        EXPECT_EQ(r.buttons, ui::Buttons::Ok);
        return ui::IDOK;
    });
    HookedPage page("NAVIGATION0", sampleTemplate(), &host.receiver);
    ASSERT_TRUE(page.CreatePage(&host.pane, {0, 0, 200, 150}, 1));
    page.AddLayoutRule(kName, navpilot::kSideRight, kPageRecordId, navpilot::kSideRight);
    page.AddLayoutRule(77, navpilot::kSideBottom, kPageRecordId, navpilot::kSideBottom);
    // The arguments run the other way round from AddLayoutRule: first the reference and its side,
    // then the side of the listed items. The list ends at -1, so 79 yields neither a message nor a
    // rule.
    page.AddLayoutRules(kPageRecordId, navpilot::kSideBottom, navpilot::kSideTop, {kOk, 78, -1, 79});
    // The hook holds a reference to the local list, so it has to be removed before the test
    // returns.
    ui::setMessageBoxHook({});
    EXPECT_EQ(shown, (std::vector<std::string>{"アイテムが無い:77", "アイテムが無い:78"}));
    const std::vector<navpilot::LayoutRule> expected = {
        {kName, navpilot::kSideRight, kPageRecordId, navpilot::kSideRight},
        {77, navpilot::kSideBottom, kPageRecordId, navpilot::kSideBottom},
        {kOk, navpilot::kSideTop, kPageRecordId, navpilot::kSideBottom},
        {78, navpilot::kSideTop, kPageRecordId, navpilot::kSideBottom},
    };
    EXPECT_EQ(page.GetLayoutRules(), expected);
    // The missing control is skipped when the page is laid out.
    page.MovePage(0, 0, 300, 250);
    PageRect r;
    ASSERT_TRUE(page.GetItemRect(kName, &r));
    // The page is 100 wider than its design of 200, so the right edge moves from 130 to 230. The
    // other edges have no rule and stay where they were.
    EXPECT_EQ(r, (PageRect{10, 35, 230, 59}));
}

TEST(PageView, MovePageLaysTheControlsOutOnTheirWidgets) {
    Host host;
    HookedPage page("NAVIGATION0", sampleTemplate(), &host.receiver);
    ASSERT_TRUE(page.CreatePage(&host.pane, {0, 0, 200, 150}, 1));
    // Limits the height to 50. The 0 sets no limit on the width, which is still 120 in the result
    // below.
    page.SetItemExtent(kPlace, 0, 50);
    page.AddLayoutRule(kPlace, navpilot::kSideBottom, kPageRecordId, navpilot::kSideBottom);
    // Tying only the top edges to the page bottom would squash the buttons. The next call ties the
    // bottom edges as well, so they move down as a whole and keep their height of 30.
    page.AddLayoutRules(kPageRecordId, navpilot::kSideBottom, navpilot::kSideTop, {kOk, kBack, -1});
    page.AddLayoutRules(kPageRecordId, navpilot::kSideBottom, navpilot::kSideBottom, {kOk, kBack, -1});
    page.AddLayoutRule(kGauge, navpilot::kSideRight, kPageRecordId, navpilot::kSideRight);
    page.MovePage(5, 6, 250, 250);
    EXPECT_EQ(page.GetWindow()->geometry(), QRect(5, 6, 250, 250));
    // Runs the layout calculation on the page's own tables and expects the widgets to agree with
    // it. Both sides share that calculation, so the fixed numbers further down are what pin the
    // result itself.
    const auto expected = navpilot::LayOutPage({.recorded = page.GetRecordedRects(),
                                                .rules = page.GetLayoutRules(),
                                                .maximumSizes = page.GetMaximumSizes(),
                                                .width = 250,
                                                .height = 250});
    for (const auto& [id, rect] : expected) {
        SCOPED_TRACE(id);
        PageRect got;
        ASSERT_TRUE(page.GetItemRect(id, &got));
        EXPECT_EQ(got, rect);
    }
    // The place text follows the page bottom but stops at its maximum height of 50; the buttons
    // keep their distance to the page bottom; the gauge stretches to the right.
    PageRect place, ok, gauge;
    page.GetItemRect(kPlace, &place);
    page.GetItemRect(kOk, &ok);
    page.GetItemRect(kGauge, &gauge);
    // The page is 100 taller than designed, which would take the bottom from 95 to 195. The limit
    // of 50 stops it at 65 + 50 = 115.
    EXPECT_EQ(place, (PageRect{10, 65, 130, 115}));
    EXPECT_EQ(ok, (PageRect{10, 210, 90, 240}));
    // The width grows from 200 to 250, so the right edge goes from 190 to 240.
    EXPECT_EQ(gauge.right, 240);
    EXPECT_EQ(rectOf(page.GetControlSite(kGauge)->widget()), gauge);

    // A pane smaller than the design keeps the design rectangles and scrolls.
    page.MovePage(0, 0, 150, 100);
    auto* area = static_cast<QScrollArea*>(page.GetWindow());
    EXPECT_EQ(area->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    // The design is 150 high and the pane 100, so there is room to scroll by 30. Laying out again
    // must take that offset into account, which moves the corner item from 0 to -30.
    area->verticalScrollBar()->setValue(30);
    page.ApplyLayout(150, 100);
    PageRect corner;
    ASSERT_TRUE(page.GetItemRect(kCorner, &corner));
    EXPECT_EQ(corner, (PageRect{0, -30, 20, -20}));
}

// Separates what belongs to the window from what belongs to the page. Rules and recorded
// rectangles go with the window, while maximum sizes and the background survive for the next
// CreatePage.
TEST(PageView, DestroyPageHandsBackTheButtonsAndKeepsMaximumsAndBackground) {
    Host host;
    HookedPage page("NAVIGATION0", sampleTemplate(), &host.receiver);
    navpilot::CLoadedPicture picture;
    ASSERT_TRUE(page.CreatePage(&host.pane, {0, 0, 200, 150}, 1));
    page.LayoutBelow(kName);
    page.SetItemExtent(kPlace, 100, 80);
    page.SetBackgroundPicture(&picture);
    const auto made = page.created;
    page.DestroyPage();
    EXPECT_EQ(page.destroyed, made);
    EXPECT_EQ(page.GetWindow(), nullptr);
    // No events are processed in between, so a widget merely scheduled for later deletion would
    // still be found here.
    EXPECT_TRUE(host.pane.findChildren<QWidget*>().isEmpty());
    EXPECT_TRUE(page.GetLayoutRules().empty());
    EXPECT_TRUE(page.GetRecordedRects().empty());
    EXPECT_EQ(page.GetMaximumSizes().at(kPlace).height, 80);
    EXPECT_EQ(page.GetBackgroundKind(), navpilot::kBackgroundPicture);
    // The page can be created again.
    ASSERT_TRUE(page.CreatePage(&host.pane, {0, 0, 200, 150}, 1));
    // Two and not four: the list is rebuilt for the new window, not appended to.
    EXPECT_EQ(page.GetButtons().size(), 2u);
}

TEST(PageView, AWindowDestroyedWithItsPaneLeavesThePageWindowless) {
    navpilot_test::Receiver receiver;
    // Held by pointer instead of in a Host, so that it can be destroyed while the page is still
    // alive.
    auto pane = std::make_unique<QWidget>();
    HookedPage page("NAVIGATION0", sampleTemplate(), &receiver);
    ASSERT_TRUE(page.CreatePage(pane.get(), {0, 0, 200, 150}, 1));
    page.LayoutBelow(kName);
    // Qt deletes child widgets along with their parent, so the page's window disappears without
    // DestroyPage being called. The page has to notice and drop its pointers, or the checks below
    // would reach deleted widgets.
    pane.reset();  // the frame closing before the page manager took the page down
    EXPECT_EQ(page.GetWindow(), nullptr);
    EXPECT_EQ(page.GetControlSite(kGauge), nullptr);
    EXPECT_TRUE(page.GetButtons().empty());
    EXPECT_EQ(page.destroyed, page.created);  // handed back while the window was going
    EXPECT_TRUE(page.GetLayoutRules().empty());
    PageRect r;
    EXPECT_FALSE(page.GetItemRect(kName, &r));
}

TEST(PageView, ItemTexts) {
    Host host;
    HookedPage page("NAVIGATION0", sampleTemplate(), &host.receiver);
    ASSERT_TRUE(page.CreatePage(&host.pane, {0, 0, 200, 150}, 1));
    // The title contains the mark twice, and both places are replaced.
    EXPECT_TRUE(page.ReplaceItemText(kTitle, "%CURR", "東京"));
    EXPECT_EQ(page.GetItemText(kTitle), "現在地: 東京 (東京)");
    EXPECT_TRUE(page.ReplaceItemText(kOk, "OK", "決定"));
    EXPECT_EQ(page.GetItemText(kOk), "決定");
    EXPECT_FALSE(page.ReplaceItemText(99, "a", "b"));
    page.SetItemTextRedraw(kPlace, "渋谷");
    EXPECT_EQ(static_cast<QLabel*>(page.GetItem(kPlace))->text(), QString::fromUtf8("渋谷"));
}

// A button with the group flag opens a group, and the radio buttons after it join until the next
// flag. Other items in between do not end it, so 40, 41 and 42 form one group in spite of the
// static and the push button, and 50 and 51 form the second. A group is addressed by the id of its
// first button.
TEST(PageView, RadioGroupsAreExclusiveEachOnItsOwnAndIndexedInTemplateOrder) {
    using navpilot::kItemGroup;
    using navpilot::kItemRadio;
    // Two groups, the first with a static between its buttons, the second after a push button.
    const PageTemplate t{200,
                         150,
                         {
                             {40, PageItemKind::Button, "a0", 10, 10, 80, 20, kItemRadio | kItemGroup},
                             {kPlace, PageItemKind::Static, "", 10, 30, 80, 10},
                             {41, PageItemKind::Button, "a1", 10, 40, 80, 20, kItemRadio},
                             {kOk, PageItemKind::Button, "OK", 10, 110, 80, 30},
                             {42, PageItemKind::Button, "a2", 10, 60, 80, 20, kItemRadio},
                             {50, PageItemKind::Button, "b0", 100, 10, 80, 20, kItemRadio | kItemGroup},
                             {51, PageItemKind::Button, "b1", 100, 40, 80, 20, kItemRadio},
                         }};
    Host host;
    CPageView page("CONFIGURATION0", t, &host.receiver);
    ASSERT_TRUE(page.CreatePage(&host.pane, {0, 0, 200, 150}, 1));
    for (int32_t id : {40, 41, 42, 50, 51}) EXPECT_TRUE(qobject_cast<QRadioButton*>(page.GetItem(id))) << id;
    EXPECT_FALSE(qobject_cast<QRadioButton*>(page.GetItem(kOk)));
    ASSERT_NE(page.GetRadioGroup(40), nullptr);
    EXPECT_EQ(page.GetRadioGroup(40)->buttons().size(), 3);
    EXPECT_EQ(page.GetRadioGroup(50)->buttons().size(), 2);
    EXPECT_EQ(page.GetRadioGroup(41), nullptr);  // not the first of a group
    // The answer -1 covers both an id that opens no group and a group with nothing checked, so it
    // does not tell the two apart.
    EXPECT_EQ(page.GetRadioSelection(41), -1);

    // Nothing is checked until the page says so; checking in one group leaves the other alone.
    EXPECT_EQ(page.GetRadioSelection(40), -1);
    // The index counts radio buttons only. 2 means button 42, although two other items stand
    // between it and the first one.
    page.SetRadioSelection(40, 2);
    page.SetRadioSelection(50, 0);
    EXPECT_EQ(page.GetRadioSelection(40), 2);
    EXPECT_EQ(page.GetRadioSelection(50), 0);
    static_cast<QAbstractButton*>(page.GetItem(51))->click();
    EXPECT_EQ(page.GetRadioSelection(50), 1);
    EXPECT_EQ(page.GetRadioSelection(40), 2);
    static_cast<QAbstractButton*>(page.GetItem(40))->click();
    EXPECT_EQ(page.GetRadioSelection(40), 0);
    EXPECT_FALSE(static_cast<QAbstractButton*>(page.GetItem(42))->isChecked());

    // An index outside the group unchecks it all; clicking checks again.
    for (int32_t index : {-1, 3, 99}) {
        // A checked button in an exclusive QButtonGroup ignores a plain setChecked(false), so
        // clearing the selection takes more than unchecking the button.
        page.SetRadioSelection(40, index);
        EXPECT_EQ(page.GetRadioSelection(40), -1) << index;
        for (int32_t id : {40, 41, 42}) EXPECT_FALSE(static_cast<QAbstractButton*>(page.GetItem(id))->isChecked());
    }
    static_cast<QAbstractButton*>(page.GetItem(41))->click();
    EXPECT_EQ(page.GetRadioSelection(40), 1);

    // A click anywhere in a button's rectangle chooses it, not only on its letters: here right of
    // the short text, where the user's pointer lands on a wide row.
    for (const int x : {4, 40, 76}) {
        // Going back to the first button makes each click prove itself; without it the second and
        // third rounds would pass on the result of the first.
        page.SetRadioSelection(40, 0);
        auto* button = static_cast<QAbstractButton*>(page.GetItem(42));
        QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(x, button->height() / 2));
        EXPECT_EQ(page.GetRadioSelection(40), 2) << "clicked at " << x;
    }

    // The groups go with the window.
    page.DestroyPage();
    EXPECT_EQ(page.GetRadioGroup(40), nullptr);
    EXPECT_EQ(page.GetRadioSelection(40), -1);
}

TEST(PageView, PageMessagesCarryTheirKindsAndOwnedData) {
    navpilot_test::Receiver receiver;
    // No window is created, because posting needs only the receiver.
    CPageView page("ROUTE0", PageTemplate{}, &receiver);
    // The number given here becomes the event type of what the page posts. It is offset by 7 so
    // that a page falling back on the bare kPageMessage would be caught.
    page.SetPageManager(nullptr, navpilot::kPageMessage + 7);
    navpilot::CPageTransitionData data;
    data.SetLong(navpilot::keys::kGroup1Select, 2);
    data.SetString(navpilot::keys::kSearchText, "駅");
    page.GoToPage("ROUTE1", data);
    data.SetLong(navpilot::keys::kGroup1Select, 5);  // the posted copy is the page's own
    page.GoBack();
    page.ReturnToMark();
    page.PostUserMessage(navpilot::keys::kEnterNavigationMessage);
    // Delivers the posted events at once, in the order they were posted, without running an event
    // loop.
    auto& got = receiver.drain();
    ASSERT_EQ(got.size(), 4u);
    const int32_t kinds[] = {navpilot::kPageGoTo, navpilot::kPageGoBack, navpilot::kPageReturnToMark,
                             navpilot::kPageUserMessage};
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].type, navpilot::kPageMessage + 7);
        EXPECT_EQ(got[i].kind, kinds[i]);
        ASSERT_TRUE(got[i].record);
    }
    EXPECT_EQ(got[0].record->target, "ROUTE1");
    // Exactly the two values the caller set: the page adds nothing of its own to the data.
    EXPECT_EQ(got[0].record->data.Count(), 2u);
    EXPECT_EQ(got[0].record->data.GetLong(navpilot::keys::kGroup1Select), 2);
    EXPECT_EQ(got[0].record->data.GetString(navpilot::keys::kSearchText), "駅");
    EXPECT_FALSE(got[0].record->data.Has("SRC"));
    EXPECT_EQ(got[1].record->data.Count(), 0u);
    EXPECT_EQ(got[2].record->data.Count(), 0u);
    EXPECT_TRUE(got[1].record->target.empty());
    EXPECT_EQ(got[3].record->data.Count(), 1u);
    EXPECT_EQ(got[3].record->data.GetValue(navpilot::keys::kUserMessage).vt, com::VT_I4);
    EXPECT_EQ(got[3].record->data.GetLong(navpilot::keys::kUserMessage), 1234);
}

// The default answers let a page enter and leave, and the data it is given stays untouched. A page
// that overrides nothing therefore never blocks a change of page.
TEST(PageView, DefaultsOfTheOperations) {
    CPageView page;
    EXPECT_EQ(page.GetPageId(), "default constructor");
    EXPECT_EQ(page.GetOwner(), nullptr);
    EXPECT_EQ(page.GetBackgroundKind(), navpilot::kBackgroundNone);
    EXPECT_EQ(page.GetInitialControl(), -1);
    EXPECT_FALSE(page.GetDefaultButtonFlag());
    navpilot::CPageTransitionData data;
    EXPECT_TRUE(page.OnEnterPage(&data));
    EXPECT_TRUE(page.CanLeaveMode());
    page.OnLeavePage(&data);
    EXPECT_EQ(data.Count(), 0u);
    uint32_t style = 0x1234;
    QAbstractButton* b = page.CreateButton(&style);
    ASSERT_TRUE(qobject_cast<QPushButton*>(b));
    EXPECT_EQ(style, 0x1234u);
    EXPECT_TRUE(page.SetupButton(b));
    // The button was made outside a window and has no parent to delete it, so it is handed back by
    // hand.
    page.DestroyButton(b);
    // Without an owner the page messages have nowhere to go and are dropped.
    page.GoBack();
}

// ---- pictures of the page

QImage grabPage(const CPageView& page) {
    // Lets pending layout and paint work finish first, so the grab does not show a stale state.
    QApplication::processEvents();
    return page.GetWindow()->grab().toImage();
}

TEST(PageView, APictureBackgroundShowsThroughStaticsAndScrollsWithThePage) {
    Host host;
    PageTemplate t{
        300,
        200,
        {{kPlace, PageItemKind::Static, "", 10, 10, 100, 30}, {kName, PageItemKind::Edit, "", 10, 60, 100, 30}}};
    HookedPage page("NAVIGATION0", t, &host.receiver);
    navpilot::CLoadedPicture picture;
    QImage red(120, 100, QImage::Format_RGB32);
    red.fill(Qt::red);
    // detach gives up the smart pointer's reference without releasing it, so it passes to the
    // loaded picture and the image survives the end of this statement.
    picture.SetPicture(com::createPicture(red).detach());
    ASSERT_TRUE(page.CreatePage(&host.pane, {0, 0, 300, 200}, 1));
    page.SetBackgroundPicture(&picture);
    page.MovePage(0, 0, 300, 200);
    QImage shot = grabPage(page);
    ASSERT_EQ(shot.size(), QSize(300, 200));
    // Read from the palette, because the window colour depends on the style the tests run under.
    const QRgb plain = page.GetSurface()->palette().color(QPalette::Window).rgb();
    EXPECT_EQ(shot.pixel(50, 25), qRgb(255, 0, 0)) << "the static shows the picture";
    EXPECT_EQ(shot.pixel(5, 5), qRgb(255, 0, 0));
    // The last pixel of the 120 by 100 picture, which shows that it is drawn to its full size.
    EXPECT_EQ(shot.pixel(119, 99), qRgb(255, 0, 0));
    EXPECT_EQ(shot.pixel(200, 50), plain) << "natural size: not stretched over the page";
    EXPECT_EQ(shot.pixel(50, 150), plain);
    EXPECT_NE(shot.pixel(60, 75), qRgb(255, 0, 0)) << "the edit fills with the window colour";

    // A smaller pane scrolls: the picture moves with the page.
    page.MovePage(0, 0, 150, 100);
    // After scrolling by 50 the picture covers rows -50 to 49 of the view, so row 45 is still red
    // and row 55 lies below it.
    static_cast<QScrollArea*>(page.GetWindow())->verticalScrollBar()->setValue(50);
    page.ApplyLayout(150, 100);
    shot = grabPage(page);
    EXPECT_EQ(shot.pixel(100, 45), qRgb(255, 0, 0));
    EXPECT_EQ(shot.pixel(100, 55), plain);
}

TEST(PageView, ABitmapBackgroundStaysAtTheClientCorner) {
    Host host;
    PageTemplate t{200, 200, {{kPlace, PageItemKind::Static, "", 10, 10, 100, 30}}};
    HookedPage page("NAVIGATION0", t, &host.receiver);
    QImage bitmap(60, 40, QImage::Format_RGB32);
    bitmap.fill(Qt::blue);
    ASSERT_TRUE(page.CreatePage(&host.pane, {0, 0, 200, 200}, 1));
    page.SetBackgroundBitmap(&bitmap);
    EXPECT_EQ(page.GetBackgroundKind(), navpilot::kBackgroundBitmap);
    page.MovePage(0, 0, 120, 100);
    // The bitmap is only 40 high, so it would be out of sight if it moved with the page. Finding
    // it still in the corner after scrolling by 60 proves that it stays put.
    static_cast<QScrollArea*>(page.GetWindow())->verticalScrollBar()->setValue(60);
    page.ApplyLayout(120, 100);
    const QImage shot = grabPage(page);
    EXPECT_EQ(shot.pixel(5, 5), qRgb(0, 0, 255));
    EXPECT_EQ(shot.pixel(59, 39), qRgb(0, 0, 255));
    EXPECT_NE(shot.pixel(61, 41), qRgb(0, 0, 255));
    // Passing null removes the background and resets its kind, and the next grab has to show the
    // corner without it.
    page.SetBackgroundBitmap(nullptr);
    EXPECT_EQ(page.GetBackgroundKind(), navpilot::kBackgroundNone);
    EXPECT_NE(grabPage(page).pixel(5, 5), qRgb(0, 0, 255));
}

}  // namespace
