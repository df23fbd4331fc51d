// The undo list: blocks, what each record restores, what records own, and the views' updates.
#include "cardkit/tests/card_test_support.h"

#include "cardkit/undo.h"
#include "platform/ui/message_box.h"

#include <QColor>

#include <gtest/gtest.h>

namespace {

using namespace cardkit;
using namespace cardkit_testing;

// Each test changes a document through recorded or unrecorded calls, then undoes or clears and
// checks the objects, the selection and the updates the view noted. The view is attached in SetUp
// and detached in TearDown while both members still exist. It has to be attached because Undo does
// nothing in a document that has no card view.
class UndoTest : public ::testing::Test {
protected:
    void SetUp() override { doc.AddView(&view); }
    void TearDown() override { doc.RemoveView(&view); }
    // Items are 10 units wide, so starting points 20 apart keep them from overlapping. An item
    // belongs to no document until a test adds it.
    std::shared_ptr<CTKItemObj> newItem(int32_t x) { return CTKItemObj::CreateNew(kItemRect, CRect(x, 0, x + 10, 10)); }

    CTKCardDoc doc;
    RecordingView view;
};

TEST_F(UndoTest, ABlockOfThreeAddsGoesInOneStep) {
    auto first = newItem(0);
    doc.Add(first, true);  // a lone record before the block
    doc.SetUndoBlockBegin();
    for (int i = 1; i <= 3; ++i) doc.Add(newItem(i * 20), true);
    doc.SetUndoBlockEnd();
    EXPECT_EQ(doc.GetObjectCount(), 4);
    // The lone add, the block's begin, its three adds and its end make 1 + 1 + 3 + 1 = 6 records:
    // the block marks are records too.
    EXPECT_EQ(doc.GetUndoList().size(), 6u);
    // One undo consumes the five records from the end mark back to the begin mark, which leaves
    // only the first add.
    doc.Undo();
    EXPECT_EQ(doc.GetObjectCount(), 1);
    EXPECT_TRUE(doc.IsExistObject(first.get()));
    ASSERT_EQ(doc.GetUndoList().size(), 1u);
    doc.Undo();
    EXPECT_EQ(doc.GetObjectCount(), 0);
    EXPECT_FALSE(doc.CanUndo());
}

TEST_F(UndoTest, APropertyRecordRestoresItsItemOnly) {
    auto a = newItem(0);
    auto b = newItem(20);
    doc.Add(a, false);
    doc.Add(b, false);
    // The record has to be taken before the edits, because it keeps the state that Undo returns
    // to.
    doc.SetUndoItemProperty(a.get());
    a->GetProperty().caption = "changed";
    a->SetFillColor(0x0000FF);
    a->MoveTo(CRect(100, 100, 200, 200), &view);
    b->GetProperty().caption = "b changed";
    // Selecting b first makes the later check on the selection meaningful: a can only be there
    // because Undo put it there.
    view.Select(b.get());
    // The edits may have caused updates of their own, so the list is emptied to leave only those
    // sent by Undo.
    view.updates.clear();
    doc.Undo();
    EXPECT_EQ(a->GetProperty().caption, "");
    EXPECT_EQ(a->GetFillColor(), 0xFFFFFFu);
    // The brush is checked apart from the fill colour, since restoring the number alone would
    // leave the item painting in the old colour.
    EXPECT_EQ(a->GetBrush()->color(), QColor(255, 255, 255));
    EXPECT_EQ(a->GetPosition(), CRect(0, 0, 10, 10));
    EXPECT_EQ(b->GetProperty().caption, "b changed");
    // The selection was emptied and the restored item selected.
    EXPECT_EQ(view.GetSelection(), std::vector<CTKItemObj*>{a.get()});
    EXPECT_FALSE(view.updates.empty());
}

TEST_F(UndoTest, ADeleteUndoneGivesTheItemBack) {
    auto a = newItem(0);
    doc.Add(a, false);
    // The weak pointer tells whether the item is still alive without keeping it so, and the raw
    // one identifies it once the test has given up its own reference.
    std::weak_ptr<CTKItemObj> watch = a;
    CTKItemObj* raw = a.get();
    a.reset();
    // A removal that is recorded returns null, as the item passes to the undo record and not to
    // the caller.
    EXPECT_EQ(doc.Remove(raw, true), nullptr);
    EXPECT_EQ(doc.GetObjectCount(), 0);
    EXPECT_FALSE(watch.expired());  // the record holds it
    doc.Undo();
    EXPECT_TRUE(doc.IsExistObject(raw));
    EXPECT_EQ(view.GetSelection(), std::vector<CTKItemObj*>{raw});
    EXPECT_FALSE(doc.CanUndo());
}

TEST_F(UndoTest, ADeleteRecordDeletesAnItemThatStayedOut) {
    auto a = newItem(0);
    doc.Add(a, false);
    std::weak_ptr<CTKItemObj> watch = a;
    doc.Remove(a.get(), true);
    // With the test's reference gone after the removal, the record is the last owner, so clearing
    // the list must destroy the item.
    a.reset();
    ASSERT_FALSE(watch.expired());
    doc.ClearUndo();
    EXPECT_TRUE(watch.expired());
}

TEST_F(UndoTest, AnOrderRecordOnlyReselects) {
    auto a = newItem(0);
    auto b = newItem(20);
    doc.Add(a, false);
    doc.Add(b, false);
    doc.SetUndoItemOrder(a.get());
    // Bring a to the front.
    doc.GetObjects().reverse();
    doc.Undo();
    // The objects went in as a, b and were reversed to b, a. Undo leaves that order alone and
    // changes only the selection.
    EXPECT_EQ(doc.GetObjects().front().get(), b.get());
    EXPECT_EQ(doc.GetObjects().back().get(), a.get());
    EXPECT_EQ(view.GetSelection(), std::vector<CTKItemObj*>{a.get()});
}

TEST_F(UndoTest, FormAndPageRecordsRestore) {
    doc.ChangeBackgroundColor(0x00FF00);
    doc.ChangeBackgroundColor(0x00FF00);  // unchanged: no record
    EXPECT_EQ(doc.GetUndoList().size(), 1u);
    doc.SetPictureFlag(1);
    // This adds a form property record, whereas setting the flag just before added none: the three
    // undos below go through page settings, picture and colour in turn.
    doc.ClearBackgroundPicture();
    EXPECT_EQ(doc.GetPictureFlag(), 0);
    // One snapshot before the four setters covers them all, so a single undo brings back margins,
    // headers, paper size and print flag together.
    doc.SetUndoFormPageset();
    doc.SetMargins({1, 2, 3, 4});
    doc.SetHeaders({"a", "b", "c"});
    doc.SetPaperSize(8);
    doc.SetNotPrintPaint(1);
    // The newest record is at the front of the list.
    EXPECT_EQ(doc.GetUndoList().front()->GetKind(), kUndoPageSettings);
    doc.Undo();
    EXPECT_EQ(doc.GetMargins(), (std::array<int32_t, 4>{150, 150, 100, 150}));
    EXPECT_EQ(doc.GetHeaders()[0], "File:%f");
    EXPECT_EQ(doc.GetPaperSize(), 9);
    EXPECT_EQ(doc.GetNotPrintPaint(), 0);
    EXPECT_EQ(doc.GetUndoList().front()->GetKind(), kUndoFormProperty);
    doc.Undo();
    EXPECT_EQ(doc.GetPictureFlag(), 1);
    EXPECT_EQ(doc.GetBackgroundColor(), 0x00FF00u);
    doc.Undo();
    EXPECT_EQ(doc.GetBackgroundColor(), 0xFFFFFFu);
}

TEST_F(UndoTest, ClearUndoUpdatesOncePerFormPropertyRecord) {
    doc.ChangeBackgroundColor(0x1);
    doc.Add(newItem(0), true);
    doc.ChangeBackgroundColor(0x2);
    doc.SetUndoFormPageset();
    view.updates.clear();
    // Four records are cleared: two background colours, one add and one page setting. Only the two
    // colour changes are form property records, hence two updates.
    doc.ClearUndo();
    EXPECT_EQ(view.updates.size(), 2u);
    EXPECT_FALSE(doc.CanUndo());
    EXPECT_EQ(doc.GetObjectCount(), 1);  // clearing undoes nothing
}

TEST_F(UndoTest, EmptyListShowsItsMessage) {
    MessageRecorder messages;
    doc.Undo();
    EXPECT_EQ(messages.texts, std::vector<std::string>{"Undoﾊﾞｯﾌｧｰが空です。本当はここ通っちゃダメ"});
}

// This test stands outside the fixture because the fixture attaches a view. The undo leaves the
// item in place and also keeps its record, so nothing is lost by the call.
TEST(UndoWithoutViewTest, NothingHappensWithoutACardView) {
    CTKCardDoc doc;
    doc.Add(CTKItemObj::CreateNew(kItemRect, CRect(0, 0, 1, 1)), true);
    doc.Undo();
    EXPECT_EQ(doc.GetObjectCount(), 1);
    EXPECT_TRUE(doc.CanUndo());
    EXPECT_TRUE(doc.IsFormModified());
}

}  // namespace
