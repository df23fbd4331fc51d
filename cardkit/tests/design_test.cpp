// The card view's commands: update rules by mode, selection, lock and dirty flag; cut, copy and
// paste of "TKCard Format" with undo; style, colour and font commands; order, alignment and size;
// view-mode undo reloading the record.
#include "cardkit/card_clipboard.h"
#include "cardkit/card_tool.h"
#include "cardkit/cardkit_ids.h"
#include "cardkit/edit_item.h"
#include "cardkit/tests/card_test_support.h"

#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/ui/message_box.h"
#include "platform/ui/runners.h"

#include <QApplication>
#include <QClipboard>
#include <QColorDialog>
#include <QMimeData>

#include <gtest/gtest.h>

namespace {

using namespace cardkit;
using namespace cardkit_testing;

// Holds three rectangles in a design-mode view. The tests drive it through commands and then
// compare positions, order and the length of the undo list.
class CardDesignTest : public ::testing::Test {
protected:
    void SetUp() override {
        view.SetResolution(100);
        view.resize(400, 300);
        doc.AddView(&view);
        view.SetDesign(true);
        view.SetActive(true);
        for (int i = 0; i < 3; ++i) {
            // Gives (10,10,50,40), (70,20,110,60) and (130,30,170,80): all 40 wide, 30, 40 and 50
            // high, with no shared edges, so each alignment has a visible effect.
            items.push_back(CTKItemObj::CreateNew(kItemRect, CRect(10 + 60 * i, 10 + 10 * i, 50 + 60 * i, 40 + 20 * i)));
            // Added without an undo record, so undoCount starts at 0 in each test.
            doc.Add(items.back(), false);
        }
    }
    // The tool and the dialog hook are global and would carry over into the next test. The view
    // has to leave the document before it is destroyed.
    void TearDown() override {
        CTKCardView::SetToolCmd(kToolData);
        ui::setDialogHook({});
        doc.RemoveView(&view);
    }
    // The items vector shares ownership, so this pointer stays valid even after a command takes
    // the item out of the document.
    CTKItemObj* item(int i) { return items[static_cast<size_t>(i)].get(); }
    // Lists the items from the lowest to the topmost.
    std::vector<CTKItemObj*> order() const {
        std::vector<CTKItemObj*> out;
        for (const auto& p : doc.GetObjects()) out.push_back(p.get());
        return out;
    }
    struct State {
        bool enabled;
        int check;  // -1: no mark set
    };
    // Asks along the view's command route, as a host would, so the rule and the routing are both
    // tested. An unset check mark becomes -1, which keeps it apart from an unchecked 0.
    State state(unsigned id) {
        docview::CommandUi ui(id);
        const docview::UpdateAnswer answer = docview::updateCommand(view.CommandRoute(), ui);
        return {answer.enabled, ui.checked() ? *ui.checked() : -1};
    }
    size_t undoCount() const { return doc.GetUndoList().size(); }

    CTKCardDoc doc;
    CTKCardView view;
    std::vector<std::shared_ptr<CTKItemObj>> items;
};

TEST_F(CardDesignTest, CommandUpdateRules) {
    struct Case {
        bool design;
        int selected;  // items selected, from the first
        bool locked, dirty, active;
        unsigned id;
        bool enabled;
        int check;
    } cases[] = {
        // design mode: the selection decides
        {true, 0, false, false, false, kCmdEditCut, false, -1},
        {true, 1, false, false, false, kCmdEditCut, true, -1},
        {true, 1, false, false, false, kCmdEditClear, true, -1},
        {true, 0, false, false, false, kCmdEditSelectAll, true, -1},
        {true, 3, false, false, false, kCmdEditSelectAll, false, -1},
        {true, 0, false, false, false, kCmdEditUndo, false, -1},
        {true, 1, false, false, false, kCmdObjectZOrderFront, true, -1},
        {true, 2, false, false, false, kCmdObjectZOrderFront, false, -1},
        {true, 2, false, false, false, kCmdObjectTabOrder, true, -1},
        {true, 1, false, false, false, kCmdObjectArrangeLeft, false, -1},
        {true, 2, false, false, false, kCmdObjectArrangeLeft, true, -1},
        {true, 2, false, false, false, kCmdObjectSizeNarrow, true, -1},
        {true, 0, false, false, false, kCmdFormShowGrid, true, 1},
        {true, 1, false, false, false, kCmdObjectBorderFixedSingle, true, 1},  // a rectangle's solid frame
        {true, 1, false, false, false, kCmdObjectBorder3dDent, true, 0},
        {true, 0, false, false, false, kCmdObjectBorderNone, false, 0},
        {true, 1, false, false, false, kCmdObjectLineWidth1, true, 1},
        {true, 1, false, false, false, kCmdObjectBorderShadow, true, 0},
        {true, 1, false, false, false, kCmdItemEdit, false, -1},
        {true, 0, false, false, false, kCmdOleInsertNew, true, -1},
        // view mode: the active item and the record decide
        {false, 0, false, false, false, kCmdEditCut, false, -1},
        {false, 0, false, false, false, kCmdEditUndo, false, -1},
        {false, 0, false, true, false, kCmdEditUndo, true, -1},
        {false, 0, true, true, false, kCmdEditUndo, false, -1},  // a locked card is never dirty
        {false, 0, false, false, false, kCmdItemEdit, true, -1},
        {false, 0, true, false, false, kCmdItemEdit, false, -1},
        {false, 0, false, false, false, kCmdObjectZOrderFront, false, -1},
        {false, 0, false, false, false, kCmdFormShowGrid, false, 1},
        {false, 0, false, false, true, kCmdEditSelectAll, true, -1},  // the edit control's rule
        {false, 0, false, false, true, kCmdEditCut, false, -1},       // nothing selected in it
    };
    // Stays outside the document until a row needs an active item. Its text gives Select All
    // something to work on.
    auto edit = std::make_shared<CTKEditItemObj>(CRect(10, 200, 100, 230));
    edit->GetProperty().textData = "abc";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + (c.design ? " design " : " view ") + std::to_string(c.selected) +
                     (c.locked ? " locked" : "") + (c.dirty ? " dirty" : "") + (c.active ? " active" : ""));
        view.SetDesign(c.design);
        // Each row builds its whole state anew, so no row depends on the selection left by the one
        // before.
        view.RemoveSelectionAll();
        for (int i = 0; i < c.selected; ++i) view.Select(item(i), true);
        doc.SetLockFlag(c.locked);
        // One dirty item is enough to make the card dirty.
        item(0)->SetDirtyFlag(c.dirty);
        if (c.active) {
            doc.Add(edit, false);
            // The rows with an active item get their answers from its edit control, so without one
            // there is nothing to test.
            ASSERT_NE(edit->GetCtrl(), nullptr);
            view.SetActiveItemObj(edit.get());
        } else {
            // Drops any active item explicitly, since the view-mode rules look at it.
            view.SetActiveItemObj(nullptr);
        }
        const State s = state(c.id);
        EXPECT_EQ(s.enabled, c.enabled);
        EXPECT_EQ(s.check, c.check);
        // Takes the edit item out again, so that the next row starts from the three rectangles;
        // the local pointer keeps it alive for reuse.
        if (c.active) doc.Remove(edit.get(), false);
    }
    // Properties: exactly one item selected while the select tool is current.
    view.SetDesign(true);
    // Without the second argument Select replaces the selection, leaving exactly one item.
    view.Select(item(0));
    CTKCardView::SetToolCmd(kToolSelect);
    docview::CommandUi props(kCmdEditProperties);
    view.OnUpdateEditProperties(props);
    EXPECT_TRUE(props.enabled());
    // The selection is unchanged, so the tool alone must turn the command off.
    CTKCardView::SetToolCmd(kToolRect);
    docview::CommandUi other(kCmdEditProperties);
    view.OnUpdateEditProperties(other);
    EXPECT_FALSE(other.enabled());
}

TEST_F(CardDesignTest, CutOfThreeItemsUndoesInOneStep) {
    for (int i = 0; i < 3; ++i) view.Select(item(i), true);
    ASSERT_TRUE(view.RunCommand(kCmdEditCut));
    EXPECT_EQ(doc.GetObjectCount(), 0);
    EXPECT_TRUE(view.GetSelection().empty());
    EXPECT_TRUE(QApplication::clipboard()->mimeData()->hasFormat(kCardClipboardFormat));
    // A single undo has to bring back all three items, because the cut is recorded as one block.
    view.RunCommand(kCmdEditUndo);
    EXPECT_EQ(order().size(), 3u);
    EXPECT_EQ(undoCount(), 0u);
    // The original objects return, not copies, so pointers held elsewhere still match.
    for (int i = 0; i < 3; ++i) { EXPECT_TRUE(doc.IsExistObject(item(i))); }
    // The undo restores the selection along with the items.
    EXPECT_EQ(view.GetSelectionCount(), 3);
}

TEST_F(CardDesignTest, PasteSelectsExactlyThePastedItemsAtTheirStoredPositions) {
    view.Select(item(0));
    view.Select(item(2), true);
    view.RunCommand(kCmdEditCopy);
    view.RemoveSelectionAll();
    // Selects an item that was not copied, to show that pasting replaces the selection instead of
    // adding to it.
    view.Select(item(1));
    ASSERT_TRUE(state(kCmdEditPaste).enabled);
    view.RunCommand(kCmdEditPaste);
    ASSERT_EQ(doc.GetObjectCount(), 5);
    const auto& selection = view.GetSelection();
    ASSERT_EQ(selection.size(), 2u);
    for (CTKItemObj* pasted : selection) { EXPECT_TRUE(doc.IsExistObject(pasted)); }
    // The pasted item is a new object, although its position equals that of its source: no offset
    // is applied.
    EXPECT_NE(selection[0], item(0));
    EXPECT_EQ(selection[0]->GetPosition(), item(0)->GetPosition());
    EXPECT_EQ(selection[1]->GetPosition(), item(2)->GetPosition());
    view.RunCommand(kCmdEditUndo);
    EXPECT_EQ(doc.GetObjectCount(), 3);
    // Data without the format is not pasted.
    auto other = std::make_unique<QMimeData>();
    other->setText("text");
    // The clipboard takes ownership of the data, hence the release.
    QApplication::clipboard()->setMimeData(other.release());
    EXPECT_FALSE(state(kCmdEditPaste).enabled);
    // Runs the command although it is disabled, so the handler itself must refuse data in another
    // format.
    view.RunCommand(kCmdEditPaste);
    EXPECT_EQ(doc.GetObjectCount(), 3);
}

TEST_F(CardDesignTest, AlignmentTakesTheLastSelectedItem) {
    const struct {
        unsigned id;
        int32_t CRect::*edge;
    } cases[] = {{kCmdObjectArrangeLeft, &CRect::left},
                 {kCmdObjectArrangeRight, &CRect::right},
                 {kCmdObjectArrangeTop, &CRect::top},
                 {kCmdObjectArrangeBottom, &CRect::bottom}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const CRect before0 = item(0)->GetPosition(), before1 = item(1)->GetPosition();
        // Replaces the selection left by the previous pass, so item 1 is again the last one
        // selected.
        view.Select(item(0));
        view.Select(item(1), true);  // the reference
        view.RunCommand(c.id);
        // For the left edge, item 0 moves from 10 to 70 and becomes (70,10,110,40); for the bottom
        // edge it moves from 40 to 60 and becomes (10,30,50,60). The size stays 40 by 30 in each
        // case.
        EXPECT_EQ(item(0)->GetPosition().*c.edge, before1.*c.edge);
        EXPECT_EQ(item(1)->GetPosition(), before1);
        EXPECT_EQ(item(0)->GetPosition().Width(), before0.Width());
        EXPECT_EQ(item(0)->GetPosition().Height(), before0.Height());
        // Undoing gives the next case the same starting layout and shows that an alignment is one
        // step.
        view.RunCommand(kCmdEditUndo);
        EXPECT_EQ(item(0)->GetPosition(), before0);
        EXPECT_EQ(undoCount(), 0u);
    }
}

TEST_F(CardDesignTest, SizeCommandsAndTheirReference) {
    // Heights 30, 40, 40 and widths 40, 40, 40: two of equal largest height.
    item(0)->MoveTo(CRect(10, 10, 50, 40), nullptr);
    item(1)->MoveTo(CRect(70, 10, 110, 50), nullptr);
    // This item is 60 wide, so it is the only widest one, and its height of 40 ties with item 1.
    item(2)->MoveTo(CRect(130, 10, 190, 50), nullptr);
    view.Select(item(0));
    view.Select(item(2), true);
    // Item 1 comes last and so becomes the reference for the size-all command below, while item 2
    // precedes it in the search for the tallest.
    view.Select(item(1), true);
    EXPECT_EQ(view.FindSizeSelection(CTKCardView::SizeReference::tallest), item(2));  // first in selection order
    EXPECT_EQ(view.FindSizeSelection(CTKCardView::SizeReference::shortest), item(0));
    EXPECT_EQ(view.FindSizeSelection(CTKCardView::SizeReference::widest), item(2));
    // Items 0 and 1 are both 40 wide; the first one selected wins here as well.
    EXPECT_EQ(view.FindSizeSelection(CTKCardView::SizeReference::narrowest), item(0));
    // The tallest height is 40, so item 0 grows from 30 to 40 and its bottom moves from 40 to 50.
    view.RunCommand(kCmdObjectSizeTall);
    EXPECT_EQ(item(0)->GetPosition(), CRect(10, 10, 50, 50));  // the height only, from the top-left
    view.RunCommand(kCmdEditUndo);
    EXPECT_EQ(item(0)->GetPosition(), CRect(10, 10, 50, 40));
    view.RunCommand(kCmdObjectSizeAll);  // the last selected item's width and height
    // Item 1 is 40 by 40, so item 2 shrinks from 60 to 40 in width and its right edge moves from
    // 190 to 170.
    EXPECT_EQ(item(2)->GetPosition(), CRect(130, 10, 170, 50));
    EXPECT_EQ(item(0)->GetPosition(), CRect(10, 10, 50, 50));
}

TEST_F(CardDesignTest, OrderCommands) {
    CTKItemObj *a = item(0), *b = item(1), *c = item(2);
    view.Select(c);
    // A move that changes nothing must leave no undo record, or the user would have to undo an
    // invisible step.
    view.RunCommand(kCmdObjectZOrderForward);  // already the topmost
    EXPECT_EQ(undoCount(), 0u);
    EXPECT_EQ(order(), (std::vector<CTKItemObj*>{a, b, c}));
    // One step down swaps c with its neighbour b only.
    view.RunCommand(kCmdObjectZOrderBackward);
    EXPECT_EQ(order(), (std::vector<CTKItemObj*>{a, c, b}));
    EXPECT_EQ(undoCount(), 1u);
    view.Select(a);
    view.RunCommand(kCmdObjectZOrderBackward);  // already the lowest
    EXPECT_EQ(undoCount(), 1u);
    // From a, c, b one step up puts a just above c, whereas the front command below takes it past
    // b as well.
    view.RunCommand(kCmdObjectZOrderForward);
    EXPECT_EQ(order(), (std::vector<CTKItemObj*>{c, a, b}));
    view.RunCommand(kCmdObjectZOrderFront);
    EXPECT_EQ(order(), (std::vector<CTKItemObj*>{c, b, a}));
    view.RunCommand(kCmdObjectZOrderBack);
    EXPECT_EQ(order(), (std::vector<CTKItemObj*>{a, c, b}));
    // Tab order: the selected items last, in selection order, in one undo block.
    view.Select(b);
    // The order of selection matters here: b was picked first, so it ends up below a.
    view.Select(a, true);
    const size_t before = undoCount();
    // Starting from a, c, b, moving b to the end changes nothing and moving a after it gives c, b,
    // a. Both moves are still recorded.
    view.RunCommand(kCmdObjectTabOrder);
    EXPECT_EQ(order(), (std::vector<CTKItemObj*>{c, b, a}));
    EXPECT_EQ(undoCount(), before + 4);  // block begin, two records, block end
}

TEST_F(CardDesignTest, StyleCommandsSetTheCurrentPropertyAndEverySelectedItem) {
    view.Select(item(0));
    view.Select(item(1), true);
    view.RunCommand(kCmdObjectBorderShadow);
    EXPECT_EQ(item(0)->GetProperty().shadow, 1);
    EXPECT_EQ(item(1)->GetProperty().shadow, 1);
    // The check mark follows the view's current property, which the command sets together with the
    // selected items.
    EXPECT_EQ(state(kCmdObjectBorderShadow).check, 1);
    view.RunCommand(kCmdObjectLineWidth3);
    EXPECT_EQ(item(0)->GetProperty().lineWidth, 3);
    EXPECT_EQ(item(1)->GetProperty().borderStyle, kBorderSolid);
    EXPECT_EQ(state(kCmdObjectLineWidth3).check, 1);
    EXPECT_EQ(state(kCmdObjectLineWidth1).check, 0);
    view.RunCommand(kCmdObjectBorder3dDent);
    EXPECT_EQ(item(1)->GetProperty().borderStyle, kBorderSunken);
    EXPECT_EQ(item(2)->GetProperty().borderStyle, kBorderSolid);  // not selected
    // Each command is one undo step.
    view.RunCommand(kCmdEditUndo);
    EXPECT_EQ(item(1)->GetProperty().borderStyle, kBorderSolid);
    EXPECT_EQ(item(1)->GetProperty().lineWidth, 3);
    // The host's own ids for the commands without a menu entry.
    constexpr unsigned kHostBold = 40001, kHostRect = 40002;
    // Once bound, the host's id works both for running the command and for asking its state.
    view.BindHostCommand(kHostBold, CTKCardView::HostCommand::fontBold);
    view.BindHostCommand(kHostRect, CTKCardView::HostCommand::insertRect);
    view.RunCommand(kHostBold);
    EXPECT_EQ(item(0)->GetProperty().logFont.weight, kFontWeightBold);
    EXPECT_EQ(state(kHostBold).check, 1);
    // Bold is a toggle, so the second run returns both selected items to the normal weight.
    view.RunCommand(kHostBold);
    EXPECT_EQ(item(1)->GetProperty().logFont.weight, kFontWeightNormal);
    // This command only picks the tool and inserts nothing yet. The tool is static, so TearDown
    // resets it.
    view.RunCommand(kHostRect);
    EXPECT_EQ(CTKCardView::GetToolCmd(), kToolRect);
    docview::CommandUi radio(kHostRect);
    view.OnUpdateCmdUi(radio);
    // The insert commands mark themselves as radio choices; a mark that was never set counts as
    // false and fails here.
    EXPECT_TRUE(radio.radio().value_or(false));
}

TEST_F(CardDesignTest, ObjectColours) {
    view.Select(item(0));
    view.Select(item(1), true);
    const struct {
        unsigned kind;
        COLORREF set;
        COLORREF fill, text, border;
        int32_t fillOn;
        COLORREF get;
    } cases[] = {
        {0, 0x123456, 0x123456, 0, 0, 1, 0x123456},
        {0, 0x1000000 | 0x00FF00, 0x00FF00, 0, 0, 0, 0x1000000 | 0x00FF00},
        {1, 0x0000FF, 0xFFFFFF, 0x0000FF, 0, 1, 0x0000FF},
        {2, 0xFF0000, 0xFFFFFF, 0, 0xFF0000, 1, 0xFF0000},
        {7, 0xABCDEF, 0xFFFFFF, 0, 0, 1, 0},
    };
    // Kinds 0, 1 and 2 set the fill, text and border colour. Bit 0x1000000 on a fill colour turns
    // filling off, yet the colour below it is still stored, and reading gives the bit back. Kind 7
    // matches nothing: the items keep their values and reading gives 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        for (CTKItemObj* i : {item(0), item(1)}) {
            i->GetProperty().fillColor = 0xFFFFFF;
            i->GetProperty().fillOn = 1;
            i->GetProperty().textColor = 0;
            i->GetProperty().borderColor = 0;
        }
        // GetObjectColor answers from the current property, so that has to be reset along with the
        // items.
        view.GetCurrentProperty() = item(0)->GetProperty();
        const size_t before = undoCount();
        view.SetObjectColor(c.kind, c.set);
        for (CTKItemObj* i : {item(0), item(1)}) {
            // Masked to the lower 24 bits, so the test doesn't depend on whether the no-fill bit
            // is kept in the stored colour.
            EXPECT_EQ(i->GetProperty().fillColor & 0xFFFFFF, c.fill & 0xFFFFFF);
            EXPECT_EQ(i->GetProperty().fillOn, c.fillOn);
            EXPECT_EQ(i->GetProperty().textColor, c.text);
            EXPECT_EQ(i->GetProperty().borderColor, c.border);
        }
        EXPECT_EQ(view.GetObjectColor(c.kind), c.get);
        // Two items make four entries: block begin, two records and block end. An unknown kind
        // must not even open a block.
        EXPECT_EQ(undoCount(), before + (c.kind <= 2 ? 4u : 0u));
    }
}

TEST_F(CardDesignTest, FontNameAndSize) {
    view.Select(item(0));
    const std::string longName = "ＩＰＡｅｘゴシック拡張フォントの長い名前";  // far beyond 31 bytes
    // The name has 20 characters but 60 bytes in UTF-8, so a limit counted in bytes would cut it.
    // This check keeps the test meaningful if the name is edited.
    ASSERT_GT(longName.size(), 31u);
    view.SetObjectFontName(longName);
    EXPECT_EQ(item(0)->GetProperty().logFont.faceName, longName);
    EXPECT_EQ(view.GetObjectFontName(), longName);
    view.SetObjectFontSize(18);
    EXPECT_EQ(item(0)->GetProperty().logFont.height, 18);
    EXPECT_EQ(view.GetObjectFontSize(), 18);
    // An item outside the selection keeps the default font.
    EXPECT_EQ(item(1)->GetProperty().logFont.faceName, CTKItemProperty::GetDefaultFont().faceName);
}

TEST_F(CardDesignTest, GridToggleAndPaperColour) {
    // The grid is shown at first, so one run hides it.
    view.RunCommand(kCmdFormShowGrid);
    EXPECT_FALSE(view.IsShowGrid());
    EXPECT_EQ(state(kCmdFormShowGrid).check, 0);
    // The hook answers in place of the user: it picks a colour and accepts. A dialog of another
    // kind is rejected, which would leave the colour unset and fail the test.
    ui::setDialogHook([](QDialog& dialog) {
        auto* colours = dynamic_cast<QColorDialog*>(&dialog);
        if (!colours) return int(QDialog::Rejected);
        colours->setCurrentColor(QColor(0x11, 0x22, 0x33));
        return int(QDialog::Accepted);
    });
    view.RunCommand(kCmdFormPaperColor);
    EXPECT_EQ(doc.GetBackgroundColor(), RGB(0x11, 0x22, 0x33));
    // Cancelling must leave the colour as it was.
    ui::setDialogHook([](QDialog&) { return int(QDialog::Rejected); });
    view.RunCommand(kCmdFormPaperColor);
    EXPECT_EQ(doc.GetBackgroundColor(), RGB(0x11, 0x22, 0x33));
    // A single undo reaches the default background, so the cancelled dialog can't have added a
    // step of its own.
    view.RunCommand(kCmdEditUndo);
    EXPECT_EQ(doc.GetBackgroundColor(), kDefaultBackground);
}

TEST_F(CardDesignTest, CommandsInTheWrongModeDoNothing) {
    view.SetDesign(false);
    view.Select(item(0));
    view.Select(item(1), true);
    // Runs the commands without asking for their state first: the handlers have to check the mode
    // themselves, even with two items selected.
    view.RunCommand(kCmdEditClear);
    view.RunCommand(kCmdObjectArrangeLeft);
    view.SetObjectColor(1, 0xFF);
    EXPECT_EQ(doc.GetObjectCount(), 3);
    EXPECT_EQ(undoCount(), 0u);
    EXPECT_EQ(item(0)->GetProperty().textColor, 0u);
}

// View mode: undo without an active item asks before reloading the record.
TEST(CardViewModeUndoTest, NoKeepsTheEditsYesReloadsACleanCard) {
    // Declared first so that it is destroyed last, after the document that uses its control.
    EngineDb engine;
    CTKCardDoc doc;
    CTKCardView view;
    doc.AddView(&view);
    doc.SetUnkDBMEngine(engine.unknown());
    const int32_t id = engine.db.spots[2].id;
    auto text = boundItem("text1");
    // The item must be in the document before the card is loaded, because loading is what fills it
    // from its bound field.
    doc.Add(text, false);
    ASSERT_TRUE(doc.LoadCardFromDB(kCardSpot, id));
    const std::string stored = text->value.toString();
    text->value = com::Variant("書きかけ");
    // The value was assigned directly, past any editing code, so the card learns of the change
    // only through this flag.
    text->SetDirtyFlag(true);
    {
        // Each recorder gets its own block, so its hook is gone before the next one is installed.
        MessageRecorder messages({ui::IDNO});
        view.RunCommand(kCmdEditUndo);
        // Stops before the index below if no message was shown.
        ASSERT_EQ(messages.texts.size(), 1u);
        EXPECT_EQ(messages.texts[0], kMsgReloadCard);
    }
    EXPECT_TRUE(doc.IsCardDirty());
    EXPECT_EQ(text->value.toString(), "書きかけ");
    {
        MessageRecorder messages({ui::IDYES});
        view.RunCommand(kCmdEditUndo);
        EXPECT_EQ(messages.texts.size(), 1u);
    }
    EXPECT_FALSE(doc.IsCardDirty());
    // Back to the text read before the edit, so the reload overwrote the item with the record.
    EXPECT_EQ(text->value.toString(), stored);
    // The host's save: enabled while the card is dirty, and it saves without a question.
    docview::CommandUi clean(1);
    view.DoUpdateSpotUpdate(clean);
    EXPECT_FALSE(clean.enabled());
    text->value = com::Variant("保存する値");
    text->SetDirtyFlag(true);
    docview::CommandUi dirty(1);
    view.DoUpdateSpotUpdate(dirty);
    EXPECT_TRUE(dirty.enabled());
    {
        // No answers are given: an unexpected question would get IDOK, so the save would go on,
        // but its text would be recorded and fail the check.
        MessageRecorder messages;
        view.DoSpotUpdate();
        EXPECT_TRUE(messages.texts.empty());
    }
    EXPECT_FALSE(doc.IsCardDirty());
    // Reads the row through a recordset of its own, so the check sees what reached the database
    // and not what the item still holds.
    auto rs = engine.database().openRecordset("SELECT text1 FROM spot WHERE spot_id = ?", dao::kOpenSnapshot, 0,
                                              {dao::Value::integer(id)});
    EXPECT_EQ(rs->value("text1").toString(), "保存する値");
    // Detaches the view while the document is alive, since locals are destroyed in reverse order
    // and the view goes first.
    doc.RemoveView(&view);
}

}  // namespace
