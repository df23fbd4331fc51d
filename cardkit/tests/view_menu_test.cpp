// The card view's context menu in both modes (the date/time item's edit command run from it), the
// print preview one page at a time, and the selection handles' squares.
#include "cardkit/cardkit_ids.h"
#include "cardkit/datetime_dialog.h"
#include "cardkit/datetime_item.h"
#include "cardkit/tests/card_test_support.h"

#include "platform/docview/print.h"
#include "platform/ui/runners.h"

#include <QDateEdit>
#include <QImage>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QTimeEdit>

#include <gtest/gtest.h>

namespace {

using namespace cardkit;
using namespace cardkit_testing;

// Keeps the screen points at which the card view hands its context menu over to a derived view.
// That happens when no item lies under the pointer, so an empty list also shows that the card view
// dealt with the click itself.
class MenuView : public CTKCardView {
public:
    void OnSubclassContextMenu(QWidget*, CPoint point) override { subclassMenus.push_back(point); }
    std::vector<CPoint> subclassMenus;
};

// Records the menus shown and chooses the entry whose text starts with `choose`.
struct MenuRecorder {
    // The hook captures this, so a recorder must stay where it was built for as long as the hook
    // is installed. With an empty choice the menu is recorded and nothing is picked.
    explicit MenuRecorder(std::string choose = {}) : choice(std::move(choose)) {
        ui::setMenuHook([this](const std::vector<ui::MenuItem>& items) {
            shown.push_back(items);
            // The first entry that begins with the choice wins, so a test can leave out the access
            // key: "削除" finds "削除(D)".
            for (size_t i = 0; i < items.size(); ++i)
                if (!choice.empty() && items[i].text.rfind(choice, 0) == 0) return static_cast<int>(i);
            // Minus one stands for a menu closed without a choice.
            return -1;
        });
    }
    // This empties the hook whichever recorder installed it, so of two recorders alive together
    // only the later one records, and the end of either stops the recording.
    ~MenuRecorder() { ui::setMenuHook({}); }
    std::string choice;
    std::vector<std::vector<ui::MenuItem>> shown;
};

class CardViewMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Card units are hundredths of an inch, so at 96 dots per inch one unit is 0.96 pixel.
        view.SetResolution(96);
        view.resize(400, 300);
        doc.AddView(&view);
        // The date item spans 10 to 60 vertically and the rectangle 100 to 160, so the points (50,
        // 30) and (50, 130) used below each hit exactly one of them.
        stamp = std::static_pointer_cast<CTKDateTimeItemObj>(CTKItemObj::CreateNew(kItemDateTime, CRect(10, 10, 200, 60)));
        stamp->SetValue({2026, 3, 4, 5, 6, 7});
        doc.Add(stamp, false);
        rect = CTKItemObj::CreateNew(kItemRect, CRect(10, 100, 200, 160));
        doc.Add(rect, false);
    }
    void TearDown() override {
        // The hooks set by the tests capture their local variables by reference, so none may
        // outlive its test.
        ui::setDialogHook({});
        doc.RemoveView(&view);
    }
    // The screen point over a card point.
    CPoint screenAt(CPoint card) const {
        // The context menu handler takes screen coordinates, so a card point goes through the
        // view's client area first.
        const CPoint client = view.DocToClient(card);
        const QPoint global = view.mapToGlobal(QPoint(client.x, client.y));
        return {global.x(), global.y()};
    }
    CTKCardDoc doc;
    MenuView view;
    std::shared_ptr<CTKDateTimeItemObj> stamp;
    std::shared_ptr<CTKItemObj> rect;
};

TEST_F(CardViewMenuTest, DateTimeItemEditedThroughItsViewModeMenu) {
    MenuRecorder menus("データ編集");
    int dialogs = 0;
    // The hook acts as the user: it fills in the fields and accepts. A dialog of any other type is
    // rejected but still counted, so the count of one also rules out an extra dialog.
    ui::setDialogHook([&](QDialog& dialog) {
        ++dialogs;
        auto* d = dynamic_cast<CDateTimeDialog*>(&dialog);
        if (!d) return int(QDialog::Rejected);
        d->dateEdit()->setDate(QDate(2030, 12, 31));
        d->timeEdit()->setTime(QTime(23, 58, 59));
        // Accepting through the dialog itself runs its own handling, which a bare return value
        // would skip.
        d->accept();
        return int(QDialog::Accepted);
    });
    view.OnContextMenu(screenAt({50, 30}));
    ASSERT_EQ(menus.shown.size(), 1u);
    ASSERT_EQ(menus.shown[0].size(), 1u);
    EXPECT_EQ(menus.shown[0][0].text, "データ編集(E)...");
    EXPECT_TRUE(menus.shown[0][0].enabled);
    EXPECT_EQ(view.GetActiveItemObj(), stamp.get());
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(stamp->GetValue().year, 2030);
    EXPECT_EQ(stamp->GetValue().second, 59);
    EXPECT_TRUE(stamp->IsDirty());
}

TEST_F(CardViewMenuTest, LockedCardShowsNoDataMenuAndEditDataIsDisabled) {
    doc.SetLockFlag(true);
    MenuRecorder menus("データ編集");
    // The recorder would choose the edit entry if a menu came up, so an empty record means that
    // none was offered. The item under the pointer still becomes active.
    view.OnContextMenu(screenAt({50, 30}));
    EXPECT_TRUE(menus.shown.empty());
    EXPECT_EQ(view.GetActiveItemObj(), stamp.get());
    docview::CommandUi ui(kCmdItemEdit);
    view.OnUpdateCmdUi(ui);
    EXPECT_FALSE(ui.enabled());
    int dialogs = 0;
    ui::setDialogHook([&](QDialog&) { return ++dialogs, int(QDialog::Rejected); });
    // Running the command directly shows that the lock holds in the command as well, not just in
    // the menu and the disabled state.
    view.RunCommand(kCmdItemEdit);
    EXPECT_EQ(dialogs, 0);
}

TEST_F(CardViewMenuTest, DesignModeMenuSelectsTheItemAlone) {
    view.SetDesign(true);
    // The other item is selected beforehand, so the check below shows that a right click replaces
    // the selection and does not extend it.
    view.Select(stamp.get());
    MenuRecorder menus;
    view.OnContextMenu(screenAt({50, 130}));
    EXPECT_EQ(view.GetSelection(), std::vector<CTKItemObj*>{rect.get()});
    ASSERT_EQ(menus.shown.size(), 1u);
    std::vector<std::string> texts;
    for (const auto& item : menus.shown[0]) texts.push_back(item.separator ? "-" : item.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"切り取り(T)", "コピー(C)", "貼り付け(P)", "削除(D)", "-", "プロパティ(R)..."}));
    EXPECT_TRUE(menus.shown[0][0].enabled);  // cut: an item is selected
    // Delete chosen from the menu removes the item under the pointer, as one undo step.
    MenuRecorder remove("削除");
    // The newer recorder has taken over the hook, so this menu is not added to the first
    // recorder's list.
    view.OnContextMenu(screenAt({50, 130}));
    EXPECT_FALSE(doc.IsExistObject(rect.get()));
    EXPECT_TRUE(doc.IsExistObject(stamp.get()));
    doc.Undo();
    EXPECT_TRUE(doc.IsExistObject(rect.get()));
    // Edit data belongs to view mode.
    docview::CommandUi ui(kCmdItemEdit);
    view.OnUpdateCmdUi(ui);
    EXPECT_FALSE(ui.enabled());
}

TEST_F(CardViewMenuTest, WithoutAnItemTheDerivedViewShowsItsMenu) {
    // An item is made active first so that the click on empty space has something to clear.
    view.SetActiveItemObj(stamp.get());
    MenuRecorder menus;
    const CPoint at = screenAt({300, 250});
    view.OnContextMenu(at);
    EXPECT_EQ(view.GetActiveItemObj(), nullptr);
    ASSERT_EQ(view.subclassMenus.size(), 1u);
    // The derived view receives the screen point unchanged, not a client or card point.
    EXPECT_EQ(view.subclassMenus[0], at);
    EXPECT_TRUE(menus.shown.empty());
    // Design mode follows the same path, except that the selection is cleared where view mode
    // clears the active item.
    view.SetDesign(true);
    view.Select(rect.get());
    view.OnContextMenu(at);
    EXPECT_TRUE(view.GetSelection().empty());
    EXPECT_EQ(view.subclassMenus.size(), 2u);
}

TEST_F(CardViewMenuTest, PrintPreviewShowsOnePageAtATime) {
    docview::setDefaultPrinterHook([] {
        auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer->setOutputFormat(QPrinter::PdfFormat);
        return printer;
    });
    // The bottom edge at 1500 lies beyond one A4 sheet, 1169 units high, and within two even after
    // the margins: 2 x 1051 = 2102.
    doc.Add(CTKItemObj::CreateNew(kItemRect, CRect(10, 10, 100, 1500)), false);  // two pages
    // The page size depends on the default printer, so it is computed after the hook is in place.
    view.ComputePageSize();
    // Starting from a mode other than the expected one makes the test fail if the dialog hook
    // never runs.
    QPrintPreviewWidget::ViewMode mode = QPrintPreviewWidget::AllPagesView;
    int pages = 0;
    ui::setDialogHook([&](QDialog& dialog) {
        auto* preview = dialog.findChild<QPrintPreviewWidget*>();
        if (!preview) return int(QDialog::Rejected);
        // The preview creates its pages only when it paints, so it is brought up to date before
        // they are counted.
        preview->updatePreview();
        mode = preview->viewMode();
        pages = preview->pageCount();
        return int(QDialog::Rejected);
    });
    const bool made = view.RunCommand(docview::kFilePrintPreview);
    // TearDown does not reset the printer hook, so it is done here, ahead of the checks.
    docview::setDefaultPrinterHook({});
    EXPECT_TRUE(made);
    EXPECT_EQ(mode, QPrintPreviewWidget::SinglePageView);
    EXPECT_EQ(pages, 2);
}

// Handles: 7 x 7 device pixels centred on each of the eight handle points; the last selected item's
// filled, the others' hollow with the card showing through the inner 5 x 5.
TEST_F(CardViewMenuTest, HandleSquaresOfTheSelection) {
    // The checks count black pixels, so the card must have none of its own around the handles: the
    // background is green, and the borders and the grid are turned off.
    doc.SetBackgroundColor(0x00FF00);
    doc.Remove(stamp.get(), false);
    auto second = CTKItemObj::CreateNew(kItemRect, CRect(250, 100, 350, 200));
    second->GetProperty().borderStyle = 0;
    rect->GetProperty().borderStyle = 0;
    doc.Add(second, false);
    view.SetDesign(true);
    view.SetShowGrid(false);
    view.SetActive(true);
    view.Select(rect.get());
    // The true argument adds to the selection. This item comes last, so its handles are the filled
    // ones and those of the rectangle the hollow ones.
    view.Select(second.get(), true);
    QImage image(400, 300, QImage::Format_RGB32);
    image.fill(Qt::magenta);
    {
        QPainter painter(&image);
        // The scale turns card units into pixels at 96 dots per inch. The drawn area matches the
        // image: 400 / 0.96 is 416 and 300 / 0.96 is 312, rounded down.
        painter.scale(0.96, 0.96);
        view.DrawCard(painter, CRect(0, 0, 416, 312), false);
    }
    const QRgb black = qRgb(0, 0, 0);
    // A 7 x 7 square has 49 pixels: 24 on the edge ring and 25 inside. The edge must be black in
    // both kinds, the inside only in the filled one.
    auto square = [&](CPoint card, bool solid) {
        const CPoint c = view.DocToClient(card);
        int edge = 0, inner = 0;
        for (int dy = -3; dy <= 3; ++dy)
            for (int dx = -3; dx <= 3; ++dx) {
                const bool onEdge = std::abs(dx) == 3 || std::abs(dy) == 3;
                const bool isBlack = image.pixel(c.x + dx, c.y + dy) == black;
                (onEdge ? edge : inner) += isBlack;
            }
        EXPECT_EQ(edge, 24) << c.x << "," << c.y;
        EXPECT_EQ(inner, solid ? 25 : 0) << c.x << "," << c.y;
        // Nothing black just outside the square.
        EXPECT_NE(image.pixel(c.x - 4, c.y - 4), black);
        EXPECT_NE(image.pixel(c.x + 4, c.y + 4), black);
    };
    for (int n = 1; n <= 8; ++n) {
        SCOPED_TRACE(n);
        square(second->GetHandle(n), true);
        square(rect->GetHandle(n), false);
    }
    // An inactive view draws no handles.
    view.SetActive(false);
    // Refilling the image removes the squares of the first drawing, which would otherwise still be
    // found.
    image.fill(Qt::magenta);
    {
        QPainter painter(&image);
        painter.scale(0.96, 0.96);
        view.DrawCard(painter, CRect(0, 0, 416, 312), false);
    }
    // The centre of this handle was black in the active view because the item's squares are
    // filled, so one pixel is enough here.
    const CPoint c = view.DocToClient(second->GetHandle(1));
    EXPECT_NE(image.pixel(c.x, c.y), black);
}

}  // namespace
