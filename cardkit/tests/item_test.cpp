// The item base: the kind table, handles, hit tests, copies, setters, the font object and the
// document's item list.
#include "cardkit/tests/card_test_support.h"

#include "cardkit/update_hints.h"
#include "geostore/mul_div.h"

#include "platform/docview/module_resources.h"
#include "platform/ui/message_box.h"

#include <QColor>
#include <QFont>

#include <gtest/gtest.h>

namespace {

using namespace cardkit;
using namespace cardkit_testing;

// The kinds tried lie on both sides of the valid range, zero and a negative included. CreateNew()
// answers each with a usable rectangle that has its position and a brush, so callers need no null
// check for an unknown kind. The item belongs to no document until CTKCardDoc::Add() or Clone()
// puts it in one.
TEST(CardItemTest, KindsWithoutAClassAreRectangles) {
    for (int kind : {0, 1, 10, -1}) {
        SCOPED_TRACE(kind);
        auto item = CTKItemObj::CreateNew(kind, CRect(1, 2, 3, 4));
        EXPECT_EQ(item->GetItemType(), kItemRect);
        EXPECT_EQ(item->runtimeClass().name, "CTKRectItemObj");
        EXPECT_EQ(item->GetPosition(), CRect(1, 2, 3, 4));
        EXPECT_NE(item->GetBrush(), nullptr);
        EXPECT_EQ(item->GetDocument(), nullptr);
    }
    // Run-time creation makes a base item of kind 0 without a brush.
    auto base = CTKItemObj::CreateObject();
    // CreateObject() does not go through the fallback tested above: its item keeps the base kind,
    // and GetBrush() returns null on it. Code that handles items made this way has to allow for
    // the missing brush.
    EXPECT_EQ(base->GetItemType(), kItemBase);
    EXPECT_EQ(base->GetBrush(), nullptr);
}

TEST(CardItemTest, NewPropertyRecord) {
    LogFont font;
    font.height = 12;
    font.weight = kFontWeightNormal;
    font.faceName = "ＭＳ Ｐゴシック";
    // The default font is static state shared by every property record. It has to be set before p
    // is constructed, because a record takes it over at construction.
    CTKItemProperty::SetDefaultFont(font);
    const CTKItemProperty p;
    // Resetting the default at once keeps later tests from inheriting this font. It also shows
    // that p holds its own copy, since p.logFont still equals font afterwards.
    CTKItemProperty::SetDefaultFont({});
    EXPECT_EQ(p.logFont, font);
    EXPECT_EQ(p.caption, "");
    EXPECT_EQ(p.enabled, 1);
    EXPECT_EQ(p.bound, 0);
    EXPECT_EQ(p.dataType, kDataTypeText);
    EXPECT_EQ(p.textColor, 0u);
    EXPECT_EQ(p.fillColor, 0xFFFFFFu);
    EXPECT_EQ(p.fillOn, 1);
    EXPECT_EQ(p.borderStyle, kBorderSunken);
    EXPECT_EQ(p.lineWidth, 1);
    EXPECT_EQ(p.wordWrap, 1);
    EXPECT_EQ(p.textAlign, 0);
    EXPECT_EQ(p.multiline, 0);
    EXPECT_FALSE(p.HasFontObject());
}

TEST(CardItemTest, HandlePointsAndCursors) {
    // Both sides are 21 units long, so the middles fall on halves and the expected points pin down
    // the rounding: (10 + 31) / 2 = 20.5 gives 20, and (20 + 41) / 2 = 30.5 gives 30. Handles run
    // clockwise from the top left corner, with the even numbers on the middles of the sides.
    auto item = CTKItemObj::CreateNew(kItemRect, CRect(10, 20, 31, 41));
    struct Case {
        int n;
        CPoint point;
        Qt::CursorShape cursor;
    } cases[] = {
        {1, {10, 20}, Qt::SizeFDiagCursor}, {2, {20, 20}, Qt::SizeVerCursor},   {3, {31, 20}, Qt::SizeBDiagCursor},
        {4, {31, 30}, Qt::SizeHorCursor},   {5, {31, 41}, Qt::SizeFDiagCursor}, {6, {20, 41}, Qt::SizeVerCursor},
        {7, {10, 41}, Qt::SizeBDiagCursor}, {8, {10, 30}, Qt::SizeHorCursor},   {0, {10, 20}, Qt::ArrowCursor},
        {9, {10, 20}, Qt::ArrowCursor},
    };
    // The numbers 0 and 9 lie just outside the valid range 1 to 8. They give the top left corner
    // as their point and the plain arrow as their cursor, not an error.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(item->GetHandle(c.n), c.point);
        EXPECT_EQ(item->GetHandleCursor(c.n), c.cursor);
    }
    EXPECT_EQ(item->GetHandleCount(), 8);
}

TEST(CardItemTest, HitTestAtTheEdgesOfAHandle) {
    CTKCardView view;
    view.SetResolution(96);
    // Handle 1 at (100, 100) is the device pixel (96, 96); its square of pixels 93 to 99 is the
    // card rectangle (97, 97)-(103, 103), right and bottom edges outside.
    auto item = CTKItemObj::CreateNew(kItemRect, CRect(100, 100, 500, 500));
    // The square is laid out in device pixels and then converted back to card units, which is why
    // it isn't symmetric by simple arithmetic: 93 * 100 / 96 = 96.9 becomes 97, and 99 * 100 / 96
    // = 103.1 becomes 103.
    EXPECT_EQ(item->GetHandleRect(1, &view), CRect(97, 97, 103, 103));
    struct Case {
        CPoint point;
        int handle;
    } cases[] = {
        {{97, 97}, 1}, {{102, 102}, 1}, {{103, 100}, 0}, {{100, 103}, 0}, {{96, 100}, 0}, {{100, 96}, 0},
        {{500, 500}, 5}, {{300, 100}, 2}, {{300, 300}, 0},
    };
    // The first six points walk around the square of handle 1: 97 and 102 are the first and last
    // units inside, 96 and 103 the first ones outside. Then (500, 500) is the bottom right corner,
    // (300, 100) the middle of the top side, and (300, 300) lies in the item's body, which counts
    // as no handle and gives 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.point.x << "," << c.point.y);
        EXPECT_EQ(item->HitTest(c.point, &view, true), c.handle);
    }
    // With the last argument false no handle is looked for, so even the exact position of handle 1
    // gives 0.
    EXPECT_EQ(item->HitTest({100, 100}, &view, false), 0);
}

TEST(CardItemTest, IntersectsNormalises) {
    // The corners are given in reverse, so the stored rectangle has a negative width and height.
    // Intersects() has to put both rectangles in order first: this one covers 10 to 50, and (30,
    // 30, 0, 0) below covers 0 to 30.
    auto item = CTKItemObj::CreateNew(kItemRect, CRect(50, 50, 10, 10));
    EXPECT_TRUE(item->Intersects(CRect(20, 20, 21, 21)));
    EXPECT_TRUE(item->Intersects(CRect(30, 30, 0, 0)));
    // Touching is not overlapping. One rectangle starts at 50, where the item ends, and the next
    // ends at 10, where the item starts; right and bottom edges are exclusive, so neither shares
    // any area with it.
    EXPECT_FALSE(item->Intersects(CRect(50, 50, 51, 51)));
    EXPECT_FALSE(item->Intersects(CRect(0, 0, 10, 10)));
}

TEST(CardItemTest, CloneIsIndependentAndJoinsTheDocument) {
    CTKCardDoc doc;
    auto item = CTKItemObj::CreateNew(kItemRect, CRect(0, 0, 10, 10));
    // Adding with false records no undo step. The check further down that the undo list holds
    // exactly one entry relies on this: that entry can only come from Clone().
    doc.Add(item, false);
    item->GetProperty().caption = "元";
    item->GetProperty().layout = 4;
    item->GetProperty().fillSwitchable = 0;
    item->SetItemName("name");
    auto clone = item->Clone(&doc);
    ASSERT_TRUE(clone);
    EXPECT_NE(clone.get(), item.get());
    EXPECT_EQ(clone->GetDocument(), &doc);
    EXPECT_EQ(clone->GetProperty().caption, "元");
    EXPECT_EQ(clone->GetPosition(), item->GetPosition());
    // Not copied: layout and the fill-switchable flag (the clone's kind sets its own).
    EXPECT_EQ(clone->GetProperty().layout, 0);
    EXPECT_EQ(clone->GetProperty().fillSwitchable, 1);
    EXPECT_EQ(doc.GetObjectCount(), 2);
    ASSERT_EQ(doc.GetUndoList().size(), 1u);
    EXPECT_EQ(doc.GetUndoList().front()->GetKind(), kUndoItemAdd);
    // Changing the clone's caption and position after the copy shows that the two items share no
    // property record and no rectangle. The checks that follow therefore look at the first item,
    // not at the clone.
    clone->GetProperty().caption = "複製";
    clone->MoveTo(CRect(5, 5, 15, 15), nullptr);
    EXPECT_EQ(item->GetProperty().caption, "元");
    EXPECT_EQ(item->GetPosition(), CRect(0, 0, 10, 10));
    // Without a document nothing is added anywhere.
    auto loose = item->Clone(nullptr);
    EXPECT_EQ(doc.GetObjectCount(), 2);
    EXPECT_EQ(loose->GetDocument(), &doc);  // the copy takes the original's document
}

TEST(CardItemTest, SettersInvalidateOnlyOnChange) {
    CTKCardDoc doc;
    RecordingView view;
    doc.AddView(&view);
    auto item = CTKItemObj::CreateNew(kItemRect, CRect(0, 0, 10, 10));
    doc.Add(item, false);
    item->SetTextColor(0x0000FF);
    item->SetTextColor(0x0000FF);
    // Two calls with the same colour give one update: the second finds the value already stored
    // and returns without notifying the views. The recorded pair holds the hint and the item, so a
    // view can redraw that item alone.
    ASSERT_EQ(view.updates.size(), 1u);
    EXPECT_EQ(view.updates[0], std::make_pair(long{kHintItem}, item.get()));
    item->SetLineColor(0);  // unchanged
    item->SetTextAlign(0);  // unchanged
    EXPECT_EQ(view.updates.size(), 1u);
    item->SetFillColor(0x00FF00);
    item->SetShadow(true);
    item->SetShadow(true);  // stored and redrawn each time
    // The count is 1 from the text colour, 1 from the fill colour and 2 from the shadow. A setter
    // that started to notify on unchanged values, or a shadow setter that stopped doing so, would
    // change it.
    EXPECT_EQ(view.updates.size(), 4u);
    // The brush follows the fill colour at once. Colours are stored with red in the low byte, so
    // 0x00FF00 is green and 0x0000FF above is red.
    EXPECT_EQ(item->GetBrush()->color(), QColor(0, 255, 0));
    item->SetText("abc");  // no redraw
    EXPECT_EQ(view.updates.size(), 4u);
    // The view is declared after the document and so is destroyed first. It is detached here,
    // while both still exist, because the document was given only a pointer to it.
    doc.RemoveView(&view);
}

// GetText() chooses between the caption and the bound text. Caption and text are set to different
// strings, so each check shows which one was taken: nothing without a view, the caption while
// unbound or in design mode, and the text only for a bound item outside design mode.
TEST(CardItemTest, GetTextByMode) {
    CTKCardDoc doc;
    auto item = CTKItemObj::CreateNew(kItemRect, CRect(0, 0, 10, 10));
    doc.Add(item, false);
    item->GetProperty().caption = "見出し";
    item->SetText("値");
    EXPECT_EQ(item->GetText(), "");  // no view
    CTKCardView view;
    doc.AddView(&view);
    EXPECT_EQ(item->GetText(), "見出し");  // unbound
    item->SetBindField("name");
    EXPECT_EQ(item->GetText(), "値");
    view.SetDesign(true);
    EXPECT_EQ(item->GetText(), "見出し");
    // There is no separate call to unbind an item: an empty field name clears the bound flag.
    item->SetBindField("");
    EXPECT_EQ(item->GetProperty().bound, 0);
    doc.RemoveView(&view);
}

TEST(CardItemTest, FontFromPointsAndBack) {
    CTKItemProperty p;
    p.logFont.faceName = "ＭＳ Ｐゴシック";
    p.SetPointSize(10);
    // The resolution is read from the screen so that the expected size holds on any machine. At 96
    // dpi ten points come to 10 * 96 / 72 = 13.3 pixels, which is no whole number, yet reading the
    // point size back must still give exactly 10.
    const int dpi = screenDpiY();
    EXPECT_EQ(p.GetFont().pixelSize(), geostore::mulDivOrMinusOne(10, dpi, 72));
    EXPECT_EQ(p.GetPointSize(), 10);
    EXPECT_EQ(p.GetFont().family(), QString::fromUtf8("ＭＳ Ｐゴシック"));
    EXPECT_FALSE(p.GetFont().bold());
    // The calls above have already made the font object, and it was not bold. The setter therefore
    // has to change the stored record and also make the next GetFont() reflect it; a stale font
    // object would fail the check three lines down.
    p.SetBold(true);
    EXPECT_TRUE(p.IsBold());
    EXPECT_EQ(p.logFont.weight, kFontWeightBold);
    EXPECT_TRUE(p.GetFont().bold());
    p.SetItalic(true);
    p.SetUnderline(true);
    EXPECT_TRUE(p.GetFont().italic());
    EXPECT_TRUE(p.GetFont().underline());
    // A copy makes its own font object.
    CTKItemProperty copy(p);
    // The font object is made on demand. The copy takes over the font description but not the
    // object, and its first GetFont() call builds one of the same size.
    EXPECT_FALSE(copy.HasFontObject());
    EXPECT_EQ(copy.GetFont().pixelSize(), p.GetFont().pixelSize());
}

TEST(CardDocItemsTest, ObjectAtTakesTheTopmost) {
    CTKCardDoc doc;
    auto below = CTKItemObj::CreateNew(kItemRect, CRect(0, 0, 100, 100));
    auto above = CTKItemObj::CreateNew(kItemRect, CRect(50, 50, 150, 150));
    doc.Add(below, false);
    doc.Add(above, false);
    // The two rectangles overlap from 50 to 100, so (60, 60) lies in both. The item added last is
    // on top and wins, which makes the order of the Add() calls the stacking order.
    EXPECT_EQ(doc.ObjectAt({60, 60}), above.get());
    EXPECT_EQ(doc.ObjectAt({10, 10}), below.get());
    EXPECT_EQ(doc.ObjectAt({149, 149}), above.get());
    EXPECT_EQ(doc.ObjectAt({150, 150}), nullptr);
    EXPECT_EQ(below->GetDocument(), &doc);
    EXPECT_TRUE(doc.IsExistObject(above.get()));
    EXPECT_EQ(doc.FindObjectFromCtrl(nullptr), nullptr);
}

TEST(CardDocItemsTest, RemoveWithoutUndoLeavesTheItemToTheCaller) {
    CTKCardDoc doc;
    CTKCardView view;
    doc.AddView(&view);
    auto item = CTKItemObj::CreateNew(kItemRect, CRect(0, 0, 10, 10));
    std::weak_ptr<CTKItemObj> watch = item;
    doc.Add(item, false);
    view.Select(item.get());
    // Remove() hands back the owning pointer. Once the test drops its own reference in the next
    // line, kept is all that holds the item, so a caller that ignored the result could lose it.
    auto kept = doc.Remove(item.get(), false);
    item.reset();
    EXPECT_EQ(kept.get(), watch.lock().get());
    EXPECT_FALSE(doc.IsExistObject(kept.get()));
    // Removal also takes the item out of the view's selection, so the view does not go on treating
    // an item as selected that the caller may destroy at any time.
    EXPECT_FALSE(view.IsSelected(kept.get()));
    EXPECT_TRUE(doc.GetUndoList().empty());
    kept.reset();
    // The weak pointer expires only when no owner remains. This proves that neither the document,
    // the view nor the undo list kept a hidden reference.
    EXPECT_TRUE(watch.expired());
    doc.RemoveView(&view);
}

TEST(CardDocTest, Defaults) {
    CTKCardDoc doc;
    EXPECT_EQ(CTKCardDoc::pThis(), &doc);
    EXPECT_EQ(doc.GetSpotType(), -1);
    EXPECT_EQ(doc.GetCardID(), -1);
    EXPECT_EQ(doc.GetFormName(), "");
    EXPECT_EQ(doc.GetBackgroundColor(), 0xFFFFFFu);
    EXPECT_EQ(doc.GetMargins(), (std::array<int32_t, 4>{150, 150, 100, 150}));
    EXPECT_EQ(doc.GetHeaders(), (std::array<std::string, 3>{"File:%f", "", "%n"}));
    EXPECT_EQ(doc.GetFooters(), (std::array<std::string, 3>{"", "-%p-", ""}));
    EXPECT_EQ(doc.GetPaperSize(), 9);
    EXPECT_EQ(doc.GetOrientation(), 1);
    EXPECT_EQ(doc.GetPaperSource(), 4);
    EXPECT_FALSE(doc.IsLock());
    EXPECT_EQ(doc.GetPictureFlag(), 0);
    EXPECT_FALSE(doc.IsFormModified());
    EXPECT_FALSE(doc.IsDesign());
    EXPECT_EQ(doc.FindCardView(), nullptr);
}

TEST(CardDocTest, PThisForgetsADestroyedDocument) {
    auto first = std::make_unique<CTKCardDoc>();
    auto second = std::make_unique<CTKCardDoc>();
    EXPECT_EQ(CTKCardDoc::pThis(), second.get());
    // The older document goes first while the newer one is current. Its destructor may clear the
    // global pointer only when that pointer refers to itself, or pThis() would return null here
    // with a live document still around.
    first.reset();
    EXPECT_EQ(CTKCardDoc::pThis(), second.get());
    second.reset();
    EXPECT_EQ(CTKCardDoc::pThis(), nullptr);
}

TEST(CardDocTest, DeleteContentsKeepsPageSettingsAndRecordFields) {
    CTKCardDoc doc;
    doc.Add(CTKItemObj::CreateNew(kItemRect, CRect(0, 0, 10, 10)), true);
    doc.ChangeBackgroundColor(0x123456);
    doc.SetPaperSize(8);
    doc.SetFormName("標準");
    doc.SetCardID(5);
    // The calls above set one value of each sort. The items, the undo steps and the background
    // colour are reset, while the paper size, the form name and the card id survive, so a caller
    // that wants those cleared has to set them itself.
    doc.DeleteContents();
    EXPECT_EQ(doc.GetObjectCount(), 0);
    EXPECT_FALSE(doc.CanUndo());
    EXPECT_EQ(doc.GetBackgroundColor(), 0xFFFFFFu);
    EXPECT_EQ(doc.GetPaperSize(), 8);
    EXPECT_EQ(doc.GetFormName(), "標準");
    EXPECT_EQ(doc.GetCardID(), 5);
}

TEST(CardDocTest, SaveFormModifiedAsksWithTheFormName) {
    CTKCardDoc doc;
    doc.SetFormName("標準");
    EXPECT_TRUE(doc.SaveFormModified(true));  // nothing modified: no question
    doc.ChangeBackgroundColor(0x1);
    {
        // The recorder gives these answers in turn: cancel yields false, and no yields true. The
        // answer no saves nothing and leaves the document modified, which is why the third call
        // asks again.
        MessageRecorder messages({ui::IDCANCEL, ui::IDNO, ui::IDYES});
        EXPECT_FALSE(doc.SaveFormModified(true));
        EXPECT_TRUE(doc.SaveFormModified(true));
        // Yes saves the file; a document without a path cannot.
        EXPECT_FALSE(doc.SaveFormModified(true));
        EXPECT_EQ(messages.texts, std::vector<std::string>(3, "'標準 ' フォームの変更を保存しますか？"));
    }
    MessageRecorder none;
    // Clearing the modified flag also leaves nothing to undo. With no change outstanding,
    // SaveFormModified() returns true without asking, which the empty recorder confirms.
    doc.SetModifiedFlag(false);
    EXPECT_FALSE(doc.CanUndo());
    EXPECT_FALSE(doc.IsModified());
    EXPECT_TRUE(doc.SaveFormModified(true));
    EXPECT_TRUE(none.texts.empty());
}

TEST(CardDocTest, SetPagesetOnlySaysSo) {
    CTKCardDoc doc;
    MessageRecorder messages;
    doc.SetPageset();
    EXPECT_EQ(messages.texts, std::vector<std::string>{"not implemented!"});
    EXPECT_FALSE(doc.CanUndo());
}

}  // namespace

namespace {

TEST(CardModuleTest, MenusAndCursorsAreListedWithTheHost) {
    const auto design = docview::findMenuResource(119);
    ASSERT_TRUE(design);
    ASSERT_EQ(design->size(), 1u);
    std::vector<unsigned> ids;
    for (const auto& c : design->front().commands) ids.push_back(c.id);
    // The ids are compared as a whole list, so the order of the commands matters as well as their
    // presence. Adding or moving a command in this menu means changing the expected list too.
    EXPECT_EQ(ids, (std::vector<unsigned>{57635, 57634, 57637, 57632, 0, 32905}));
    const auto data = docview::findMenuResource(8003);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->front().title, "コントロール");
    EXPECT_EQ(data->front().commands.at(0).id, 20001u);
    EXPECT_EQ(data->front().commands.at(0).text, "データ編集(&E)...");
    EXPECT_TRUE(docview::findMenuResource(8002));
    EXPECT_EQ(docview::findCursorResource(138), std::optional<int>(Qt::DragCopyCursor));
    EXPECT_FALSE(docview::findMenuResource(120));
}

TEST(CardModuleTest, AModuleTakenOutIsNoLongerFound) {
    auto mine = std::make_shared<docview::ModuleResources>();
    mine->module = "Other";
    mine->strings[7] = "seven";
    // This menu deliberately reuses an id that is already taken, so the lookup has two candidates
    // and must choose between the modules.
    mine->menus[119] = {{"other", {}}};
    docview::addModuleResources(mine);
    EXPECT_EQ(docview::loadStringResource(7), std::optional<std::string>("seven"));
    EXPECT_EQ(docview::findMenuResource(119)->front().title, "other");  // the newest module first
    // Modules are removed by name. The resource list is shared by the whole process, so this also
    // restores the menu for later tests: 119 is found in the earlier module again, while string 7,
    // which only this module had, is gone.
    docview::removeModuleResources("Other");
    EXPECT_FALSE(docview::loadStringResource(7));
    EXPECT_EQ(docview::findMenuResource(119)->front().title, "デザイン");
}

}  // namespace
