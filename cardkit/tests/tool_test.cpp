// The design tools driven by scripted mouse sequences: inserting, moving, copying and resizing with
// undo, the rubber band (its outline on screen), Escape, autoscroll by delivered timer events, grid
// snapping, the tracking cursors, the data tool and drops onto items.
#include "cardkit/card_tool.h"
#include "cardkit/cardkit_ids.h"
#include "cardkit/tests/card_test_support.h"

#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QTest>
#include <QTimerEvent>

#include <gtest/gtest.h>

namespace {

using namespace cardkit;
using namespace cardkit_testing;

// Fixture that sends real mouse events to a visible view in design mode, with one document behind
// it. The current tool belongs to CTKCardView as a whole and not to one view, so it is set before
// each test and put back afterwards.
class ToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        view.SetResolution(100);  // one card unit to a pixel
        view.resize(400, 300);
        doc.AddView(&view);
        view.SetDesign(true);
        view.SetActive(true);
        // A grid of 1 leaves every coordinate as it is, so positions can be compared exactly.
        // Tests about snapping set a grid of their own.
        view.SetGridSize({1, 1});
        view.SetShowGrid(false);
        view.show();
        CTKCardView::SetToolCmd(kToolSelect);
    }
    // The view is declared last and so destroyed first. It is taken out of the document here,
    // while both still exist.
    void TearDown() override {
        CTKCardView::SetToolCmd(kToolData);
        doc.RemoveView(&view);
    }
    // Passing false adds the item without an undo step, so undoCount() starts at 0 and counts only
    // what the tools push.
    std::shared_ptr<CTKItemObj> add(const CRect& r) {
        auto item = CTKItemObj::CreateNew(kItemRect, r);
        doc.Add(item, false);
        return item;
    }
    void press(QPoint p, Qt::KeyboardModifiers keys = {}) { QTest::mousePress(&view, Qt::LeftButton, keys, p); }
    void move(QPoint p) { QTest::mouseMove(&view, p); }
    void release(QPoint p, Qt::KeyboardModifiers keys = {}) { QTest::mouseRelease(&view, Qt::LeftButton, keys, p); }
    // Moves through the midpoint before the end, so the tool sees more than one move while
    // tracking, as it would with a real hand. The keys go with the press and the release; the
    // moves carry none.
    void drag(QPoint from, QPoint to, Qt::KeyboardModifiers keys = {}) {
        press(from, keys);
        move((from + to) / 2);
        move(to);
        release(to, keys);
    }
    size_t undoCount() const { return doc.GetUndoList().size(); }

    CTKCardDoc doc;
    CTKCardView view;
};

// A drag makes an item only if its width or its height is above 10. So 10 x 10 makes nothing,
// while 11 x 1 is enough.
TEST_F(ToolTest, InsertToolMakesAnItemOnlyFromASizeAboveTen) {
    const struct {
        int tool;
        QPoint from, to;
        int kind;  // -1: no item
    } cases[] = {
        {kToolRect, {50, 50}, {50, 50}, -1},    // a click
        {kToolRect, {50, 50}, {60, 60}, -1},    // 10 x 10
        {kToolRect, {50, 50}, {61, 51}, kItemRect},  // 11 x 1
        {kToolLine, {80, 90}, {60, 200}, kItemLine},  // drawn up and to the left
        {kToolLabel, {10, 10}, {11, 21}, kItemLabel},
        {kToolDateTime, {100, 100}, {200, 140}, kItemDateTime},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tool * 1000 + c.to.x());
        doc.DeleteContents();
        view.RemoveSelectionAll();
        CTKCardView::SetToolCmd(c.tool);
        drag(c.from, c.to);
        // The insert tool works once: the select tool returns after every drag, even one that made
        // no item.
        EXPECT_EQ(CTKCardView::GetToolCmd(), kToolSelect);
        if (c.kind < 0) {
            EXPECT_EQ(doc.GetObjectCount(), 0);
            EXPECT_EQ(undoCount(), 0u);
            continue;
        }
        ASSERT_EQ(doc.GetObjectCount(), 1);
        CTKItemObj* made = doc.GetObjects().front().get();
        EXPECT_EQ(made->GetItemType(), c.kind);
        // The ends of the drag are sorted into a rectangle whatever its direction: from (80, 90)
        // to (60, 200) gives (60, 90, 80, 200).
        EXPECT_EQ(made->GetPosition(), CRect(std::min(c.from.x(), c.to.x()), std::min(c.from.y(), c.to.y()),
                                             std::max(c.from.x(), c.to.x()), std::max(c.from.y(), c.to.y())));
        EXPECT_EQ(view.GetSelection(), std::vector<CTKItemObj*>{made});
        // The insertion is a single undo step, so one Undo removes the item.
        doc.Undo();
        EXPECT_EQ(doc.GetObjectCount(), 0);
    }
}

TEST_F(ToolTest, InsertStartsOnTheGrid) {
    view.SetGridSize({10, 10});
    CTKCardView::SetToolCmd(kToolRect);
    drag({34, 36}, {96, 75});
    ASSERT_EQ(doc.GetObjectCount(), 1);
    // Both ends are snapped: (34, 36) goes to (30, 40), and (96, 75) to (100, 80), with the
    // halfway 75 rounding up.
    EXPECT_EQ(doc.GetObjects().front()->GetPosition(), CRect(30, 40, 100, 80));
}

// The drag moves both selected items by (25, 15), although the pointer is only over the first. One
// Undo puts both back and leaves the list empty.
TEST_F(ToolTest, MoveDragsTheSelectionInOneUndoStep) {
    auto a = add(CRect(10, 10, 50, 50));
    auto b = add(CRect(100, 10, 140, 50));
    view.Select(a.get());
    view.Select(b.get(), true);
    drag({20, 20}, {45, 35});
    EXPECT_EQ(a->GetPosition(), CRect(35, 25, 75, 65));
    EXPECT_EQ(b->GetPosition(), CRect(125, 25, 165, 65));
    doc.Undo();
    EXPECT_EQ(a->GetPosition(), CRect(10, 10, 50, 50));
    EXPECT_EQ(b->GetPosition(), CRect(100, 10, 140, 50));
    EXPECT_EQ(undoCount(), 0u);
}

TEST_F(ToolTest, CtrlDragCopiesAndSelectsTheCopies) {
    auto a = add(CRect(10, 10, 50, 50));
    auto b = add(CRect(100, 10, 140, 50));
    view.Select(a.get());
    view.Select(b.get(), true);
    // The offset is (0, 100). With Ctrl the originals stay and the copies land at the offset, so
    // 10 to 50 becomes 110 to 150 vertically.
    drag({20, 20}, {20, 120}, Qt::ControlModifier);
    ASSERT_EQ(doc.GetObjectCount(), 4);
    EXPECT_EQ(a->GetPosition(), CRect(10, 10, 50, 50));
    EXPECT_EQ(b->GetPosition(), CRect(100, 10, 140, 50));
    const auto& selection = view.GetSelection();
    ASSERT_EQ(selection.size(), 2u);
    EXPECT_NE(selection[0], a.get());
    EXPECT_NE(selection[1], b.get());
    EXPECT_EQ(selection[0]->GetPosition(), CRect(10, 110, 50, 150));
    EXPECT_EQ(selection[1]->GetPosition(), CRect(100, 110, 140, 150));
    doc.Undo();
    // One Undo removes both copies, so the copying is also a single step.
    EXPECT_EQ(doc.GetObjectCount(), 2);
    EXPECT_EQ(undoCount(), 0u);
}

// The pointer goes away and returns, so the total offset is 0. What counts is the distance between
// press and release, and no empty undo step may be left.
TEST_F(ToolTest, ADragEndingWhereItStartedPushesNothing) {
    auto a = add(CRect(10, 10, 50, 50));
    view.Select(a.get());
    press({20, 20});
    move({60, 70});
    move({20, 20});
    release({20, 20});
    EXPECT_EQ(undoCount(), 0u);
    EXPECT_EQ(a->GetPosition(), CRect(10, 10, 50, 50));
}

TEST_F(ToolTest, ShiftClickOnASelectedItemDeselectsItAndMovesTheRest) {
    auto a = add(CRect(10, 10, 50, 50));
    auto b = add(CRect(100, 10, 140, 50));
    view.Select(a.get());
    view.Select(b.get(), true);
    // The press on b takes it out of the selection, and the drag that follows then moves only a,
    // by 20 units.
    drag({110, 20}, {130, 20}, Qt::ShiftModifier);
    EXPECT_EQ(view.GetSelection(), std::vector<CTKItemObj*>{a.get()});
    EXPECT_EQ(a->GetPosition(), CRect(30, 10, 70, 50));
    EXPECT_EQ(b->GetPosition(), CRect(100, 10, 140, 50));
    // Shift-click on an item outside the selection adds it.
    press({120, 30}, Qt::ShiftModifier);
    release({120, 30}, Qt::ShiftModifier);
    // The item added last stands last in the selection.
    EXPECT_EQ(view.GetSelection(), (std::vector<CTKItemObj*>{a.get(), b.get()}));
}

TEST_F(ToolTest, HandleSevenMovesTheLeftAndTheBottomEdge) {
    auto a = add(CRect(100, 100, 200, 160));
    view.Select(a.get());
    // The handle lies on the bottom-left corner (100, 160). Dragging it to (80, 190) changes only
    // the left and bottom edges; the top and right stay at 100 and 200.
    drag({100, 160}, {80, 190});
    EXPECT_EQ(a->GetPosition(), CRect(80, 100, 200, 190));
    doc.Undo();
    EXPECT_EQ(a->GetPosition(), CRect(100, 100, 200, 160));
}

// The band runs from (5, 5) to (120, 120). It holds all of a but only part of b, which reaches to
// 140, so meeting the band is enough to be selected. Item c lies beyond it.
TEST_F(ToolTest, RubberBandSelectsWhatItMeetsAndShowsItsOutline) {
    auto a = add(CRect(10, 10, 50, 50));
    auto b = add(CRect(100, 100, 140, 140));
    auto c = add(CRect(300, 200, 340, 240));
    press({5, 5});
    move({80, 60});
    move({120, 120});
    // The band's outline is on screen while tracking, over the card.
    const QImage shot = view.grab().toImage();
    EXPECT_EQ(shot.pixel(60, 120), qRgb(0, 0, 0));   // the bottom edge, clear of the items
    EXPECT_EQ(shot.pixel(120, 70), qRgb(0, 0, 0));   // the right edge
    // Inside the band and clear of the items: still white, so the band is an outline without a
    // fill.
    EXPECT_EQ(shot.pixel(70, 70), qRgb(255, 255, 255));
    release({120, 120});
    EXPECT_EQ(view.GetSelection(), (std::vector<CTKItemObj*>{a.get(), b.get()}));
    const QImage after = view.grab().toImage();
    EXPECT_EQ(after.pixel(60, 120), qRgb(255, 255, 255));
    // A click on nothing empties the selection.
    press({250, 50});
    release({250, 50});
    EXPECT_TRUE(view.GetSelection().empty());
    EXPECT_EQ(c->GetPosition(), CRect(300, 200, 340, 240));
}

// Escape is pressed while the button is still down. The release that comes afterwards must find no
// tracking to finish, so it neither selects nor inserts.
TEST_F(ToolTest, EscapeCancelsTheTrackingAndReturnsToTheSelectTool) {
    auto a = add(CRect(10, 10, 50, 50));
    press({200, 200});
    // The band now covers the item, so it would be selected if the release were still acted on.
    move({5, 5});
    QTest::keyClick(&view, Qt::Key_Escape);
    EXPECT_FALSE(view.HasCapture());
    auto* select = static_cast<CTKSelectTool*>(CTKTool::FindTool(kToolSelect));
    EXPECT_FALSE(select->HasNetTracker());
    release({5, 5});
    EXPECT_TRUE(view.GetSelection().empty());
    EXPECT_EQ(CTKCardView::GetToolCmd(), kToolSelect);
    // An insert tool's band too.
    CTKCardView::SetToolCmd(kToolRect);
    press({100, 100});
    move({200, 200});
    QTest::keyClick(&view, Qt::Key_Escape);
    EXPECT_EQ(CTKCardView::GetToolCmd(), kToolSelect);
    release({200, 200});
    // Only the item added at the start is there; the cancelled rectangle was not inserted.
    EXPECT_EQ(doc.GetObjectCount(), 1);
}

TEST_F(ToolTest, AutoscrollWhileTheButtonIsHeldOutside) {
    // The view is made smaller than the 500 x 500 page, since otherwise there would be nothing to
    // scroll.
    view.resize(200, 150);
    view.SetPageScrollSize({500, 500}, 2);
    add(CRect(10, 10, 50, 50));
    press({100, 100});
    EXPECT_FALSE(view.IsAutoScrolling());
    move({100, 170});  // below the view
    ASSERT_TRUE(view.IsAutoScrolling());
    // The move out of the view already scrolled once. This position is therefore the starting
    // point for the two ticks, and not 0.
    const int y0 = view.GetScrollPosition().y();
    EXPECT_GT(y0, 0);
    // Timer events are built and sent by hand, so the number of scroll steps does not depend on
    // real time. The event carries the id of the running timer and would not fit one started
    // later.
    QTimerEvent tick(view.AutoScrollTimerId());
    QCoreApplication::sendEvent(&view, &tick);
    QCoreApplication::sendEvent(&view, &tick);
    const int y2 = view.GetScrollPosition().y();
    // Each tick scrolls by one line height.
    EXPECT_EQ(y2 - y0, 2 * view.lineSize().height());
    EXPECT_EQ(view.GetScrollPosition().x(), 0);
    move({100, 100});  // back inside: the next tick stops the timer
    QCoreApplication::sendEvent(&view, &tick);
    EXPECT_FALSE(view.IsAutoScrolling());
    EXPECT_EQ(view.GetScrollPosition().y(), y2);
    // Left of the view at the left end: nothing to scroll, so no timer; right of it scrolls right.
    move({-10, 100});
    EXPECT_FALSE(view.IsAutoScrolling());
    move({260, 100});
    EXPECT_TRUE(view.IsAutoScrolling());
    // Leaving on the right scrolls one line width at once, without waiting for a tick, and leaves
    // the vertical position alone.
    EXPECT_EQ(view.GetScrollPosition(), QPoint(view.lineSize().width(), y2));
    release({260, 100});
    // Scrolling was started again, so the event is made with the present timer id.
    QTimerEvent next(view.AutoScrollTimerId());
    QCoreApplication::sendEvent(&view, &next);  // the button is up: the timer stops
    EXPECT_FALSE(view.IsAutoScrolling());
    // Without the button nothing scrolls.
    move({-20, 100});
    EXPECT_FALSE(view.IsAutoScrolling());
}

TEST_F(ToolTest, TrackingCursors) {
    auto a = add(CRect(10, 10, 50, 50));
    auto b = add(CRect(100, 10, 140, 50));
    // Compares the cursors by their pictures.
    auto same = [](const QCursor& x, const QCursor& y) { return x.pixmap().toImage() == y.pixmap().toImage(); };
    std::vector<QImage> images;
    // The ids must be consecutive for this loop. Every picture has to differ from those before it,
    // or the checks below could not tell one cursor from another.
    for (int id = kCursorMoveOne; id <= kCursorMoveMany; ++id) {
        const QImage image = TrackingCursor(id).pixmap().toImage();
        ASSERT_FALSE(image.isNull());
        for (const QImage& other : images) { EXPECT_NE(image, other); }
        images.push_back(image);
    }
    view.Select(a.get());
    press({20, 20});
    move({30, 30});
    EXPECT_TRUE(same(view.cursor(), TrackingCursor(kCursorMoveOne)));
    release({30, 30});
    view.Select(b.get(), true);
    // Two items are now selected and Ctrl is held, so the cursor for copying several is expected.
    press({120, 20}, Qt::ControlModifier);
    move({125, 25});
    EXPECT_TRUE(same(view.cursor(), TrackingCursor(kCursorCopyMany)));
    release({125, 25}, Qt::ControlModifier);
}

// The expected values follow from adding half a step and cutting the division towards zero. With
// step 5, 3 + 2 = 5 gives 5, while 2 + 2 = 4 gives 0. Negative values lean towards zero: -3 + 2 =
// -1 gives 0, and -8 + 2 = -6 gives -5.
TEST_F(ToolTest, GridSnapping) {
    const struct {
        int32_t grid, value, snapped;
    } cases[] = {
        {0, 7, 7},     {0, -7, -7},   {-3, 12, 12},  // steps below 1 snap by 1
        {2, 1, 2},     {2, 2, 2},     {2, 3, 4},     {2, -1, 0}, {2, -3, -2},
        {5, 2, 0},     {5, 3, 5},     {5, 7, 5},     {5, 8, 10}, {5, -2, 0}, {5, -3, 0}, {5, -7, -5}, {5, -8, -5},
        {25, 9, 0},    {25, 10, 20},  {25, 30, 40},  {25, 29, 20},  // 25 snaps by 20
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.grid) + " " + std::to_string(c.value));
        view.SetGridSize({c.grid, c.grid});
        EXPECT_EQ(view.FitToGridPoint({c.value, c.value}), CPoint(c.snapped, c.snapped));
    }
    view.SetGridSize({5, 10});
    // Only the top-left corner is snapped, x by 5 and y by 10: (12, 16) becomes (10, 20). The size
    // 28 x 34 is kept, so the other corner is (38, 54) and need not lie on the grid.
    EXPECT_EQ(view.FitToGridRect(CRect(12, 16, 40, 50)), CRect(10, 20, 38, 54));
}

// Outside design mode a click makes the item under it active, and a click on empty space leaves
// none active. The document itself is not changed.
TEST_F(ToolTest, DataToolMakesTheClickedItemActive) {
    view.SetDesign(false);
    CTKCardView::SetToolCmd(kToolData);
    auto a = add(CRect(10, 10, 50, 50));
    press({20, 20});
    release({20, 20});
    EXPECT_EQ(view.GetActiveItemObj(), a.get());
    press({200, 200});
    release({200, 200});
    EXPECT_EQ(view.GetActiveItemObj(), nullptr);
    EXPECT_EQ(doc.GetObjectCount(), 1);
}

// A rectangle that only counts how often its properties are asked for, so no dialog is opened in
// the test.
class PropertiesItem : public CTKRectItemObj {
public:
    using CTKRectItemObj::CTKRectItemObj;
    void OnEditProperties(CTKCardView*) override { ++opened; }
    int opened = 0;
};

TEST_F(ToolTest, DoubleClickOpensTheOnlySelectedItemsProperties) {
    auto item = std::make_shared<PropertiesItem>(CRect(10, 10, 100, 100));
    doc.Add(item, false);
    // As the system delivers it: press, release, double click, release.
    auto doubleClick = [&](Qt::KeyboardModifiers keys) {
        // The first click also selects the item, which the double click needs in order to find a
        // single selected item.
        QTest::mouseClick(&view, Qt::LeftButton, keys, QPoint(50, 50));
        QTest::mouseDClick(&view, Qt::LeftButton, keys, QPoint(50, 50));
        QTest::mouseRelease(&view, Qt::LeftButton, keys, QPoint(50, 50));
    };
    doubleClick({});
    EXPECT_EQ(item->opened, 1);
    ASSERT_EQ(view.GetSelection(), std::vector<CTKItemObj*>{item.get()});
    QTest::mouseDClick(&view, Qt::LeftButton, Qt::ShiftModifier, QPoint(50, 50));
    QTest::mouseRelease(&view, Qt::LeftButton, Qt::ShiftModifier, QPoint(50, 50));
    EXPECT_EQ(item->opened, 1);  // not with Shift
    // Item properties (32905) through the select tool: exactly one item selected.
    view.Select(item.get());
    view.RunCommand(kCmdEditProperties);
    EXPECT_EQ(item->opened, 2);
    auto other = add(CRect(200, 10, 250, 60));
    view.Select(other.get(), true);
    view.RunCommand(kCmdEditProperties);
    // With two items selected the command does nothing, so the count stays at 2.
    EXPECT_EQ(item->opened, 2);
}

TEST_F(ToolTest, ActivationRedrawsTheSelectionsHandles) {
    auto a = add(CRect(100, 100, 140, 140));
    view.Select(a.get());
    // Made inactive first, so that the activation below is a real change and has to redraw.
    view.SetActive(false);
    view.OnActivateView(true, &view, nullptr);
    EXPECT_TRUE(view.IsActive());
    const QImage on = view.grab().toImage();
    EXPECT_EQ(on.pixel(100, 100), qRgb(0, 0, 0));  // the handle's square at the top-left
    // This point lies 3 units outside the item's corner, so only the handle can paint it. That is
    // why it is also the point checked after deactivation.
    EXPECT_EQ(on.pixel(97, 97), qRgb(0, 0, 0));
    view.OnActivateView(false, nullptr, &view);
    EXPECT_FALSE(view.IsActive());
    const QImage off = view.grab().toImage();
    EXPECT_EQ(off.pixel(97, 97), qRgb(255, 255, 255));
}

// An item that takes text and refuses other data. It keeps the text it received, so the test can
// see that the drop reached it.
class DropItem : public CTKRectItemObj {
public:
    using CTKRectItemObj::CTKRectItemObj;
    Qt::DropAction OnDragOver(const QMimeData* data) override {
        return data->hasText() ? Qt::CopyAction : Qt::IgnoreAction;
    }
    bool OnDrop(const QMimeData* data) override {
        dropped = data->text().toStdString();
        return true;
    }
    std::string dropped;
};

// The view passes drag events to the item under the pointer and accepts them according to its
// answer. The events are sent directly to the view, without a real drag.
TEST_F(ToolTest, DropsGoToTheItemUnderThePointerInDesignMode) {
    auto item = std::make_shared<DropItem>(CRect(10, 10, 100, 100));
    doc.Add(item, false);
    QMimeData data;
    data.setText("東京");
    QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(&view, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDragMoveEvent over(QPoint(200, 200), Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(&view, &over);
    EXPECT_FALSE(over.isAccepted());  // no item there
    // The drop is at (50, 50) again. The item is looked up by the position of each event, so the
    // refused move over empty space does not matter.
    QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(&view, &drop);
    EXPECT_EQ(item->dropped, "東京");
    view.SetDesign(false);
    // Leaving design mode switches drops off for the view itself.
    EXPECT_FALSE(view.acceptDrops());
}

}  // namespace
