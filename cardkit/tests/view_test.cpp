// The card view's pages, placeholders, title and update hints.
#include "cardkit/tests/card_test_support.h"

#include "cardkit/update_hints.h"
#include "platform/docview/print.h"
#include "platform/framework/clock.h"
#include "testing/scoped_env.h"

#include <QPageSize>
#include <QPrinter>

#include <gtest/gtest.h>

namespace {

using namespace cardkit;
using namespace cardkit_testing;

// Checks how the view derives page size, page count and scroll sizes from the form and the
// printer, and how it fills in text, titles and hints. Tests set up the document, call the view's
// method directly and read the result. The printer hook is global, so TearDown resets it for the
// next test.
class CardViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        view.SetResolution(96);
        doc.AddView(&view);
    }
    void TearDown() override {
        docview::setDefaultPrinterHook({});
        doc.RemoveView(&view);
    }
    // Letter paper differs from the form's A4, so a result based on the printer's own sheet would
    // show up in the checks. Using the full page keeps the printer's unprintable border out of the
    // sums.
    static void useLetterPrinter() {
        docview::setDefaultPrinterHook([] {
            auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
            printer->setOutputFormat(QPrinter::PdfFormat);
            printer->setFullPage(true);
            printer->setPageSize(QPageSize(QPageSize::Letter));
            return printer;
        });
    }
    CTKCardDoc doc;
    CTKCardView view;
};

TEST_F(CardViewTest, PageSizeFromTheFormsPaperOnTheDefaultPrinter) {
    // This is the size the view has before any computation.
    EXPECT_EQ(view.GetPageSize(), (CSize{799, 1126}));
    EXPECT_EQ(view.GetPageCount(), 1);
    useLetterPrinter();
    view.ComputePageSize();
    // A4 (the form's paper) is 210 x 297 mm: 827 x 1169 hundredths of an inch; the margins of
    // 15, 15, 10 and 15 mm are 59, 59, 39 and 59.
    EXPECT_EQ(view.GetPageSize(), (CSize{827 - 59 - 39, 1169 - 59 - 59}));
    EXPECT_EQ(view.GetPrintOffset(), (CPoint{59, 59}));
    doc.SetOrientation(2);
    view.ComputePageSize();
    // Landscape swaps the sides of the sheet but not the margins: 1169 - 98 = 1071 wide and 827 -
    // 118 = 709 high.
    EXPECT_EQ(view.GetPageSize(), (CSize{1169 - 59 - 39, 827 - 59 - 59}));
    // Without an installed printer the page is the file printer's, whose sheet is all page.
    docview::setDefaultPrinterHook([] { return std::unique_ptr<QPrinter>(); });
    doc.SetOrientation(1);
    // Margins are in tenths of a millimetre, in the order left, top, right, bottom. The four
    // distinct roles show in the result: 10 mm gives 39 at each side, 15 mm gives 59 at the top
    // and 30 mm gives 118 at the bottom. The print offset is the left and top pair.
    doc.SetMargins({100, 150, 100, 300});
    view.ComputePageSize();
    EXPECT_EQ(view.GetPageSize(), (CSize{827 - 39 - 39, 1169 - 59 - 118}));
    EXPECT_EQ(view.GetPrintOffset(), (CPoint{39, 59}));
}

TEST_F(CardViewTest, MarginsThatLeaveNoPageKeepOneUnit) {
    useLetterPrinter();
    // The side margins add up to 600 mm on a sheet 210 mm wide, and the others to 800 mm on 297
    // mm. The size is held at one unit and does not become zero or negative.
    doc.SetMargins({3000, 4000, 3000, 4000});
    view.ComputePageSize();
    EXPECT_EQ(view.GetPageSize(), (CSize{1, 1}));
    doc.Add(CTKItemObj::CreateNew(kItemRect, CRect(0, 0, 10, 10)), false);
    // On pages one unit high, an item with its bottom at 10 gives 10 / 1 + 1 = 11 pages.
    EXPECT_EQ(view.CalcPageCount(), 11);
}

TEST_F(CardViewTest, PageCountAtTheBottomOfAPage) {
    view.SetPageSize({799, 1126});
    // A card without items still has one page.
    EXPECT_EQ(view.CalcPageCount(), 1);
    auto item = CTKItemObj::CreateNew(kItemRect, CRect(0, 0, 100, 1125));
    doc.Add(item, false);
    EXPECT_EQ(view.CalcPageCount(), 1);
    item->MoveTo(CRect(0, 0, 100, 1126), nullptr);
    // A bottom edge exactly on the page height already counts as the next page: 1125 / 1126 + 1 is
    // 1, while 1126 / 1126 + 1 is 2.
    EXPECT_EQ(view.CalcPageCount(), 2);
    item->MoveTo(CRect(0, 2000, 100, 2300), nullptr);
    // Only the bottom edge matters: 2300 / 1126 + 1 = 3 in whole numbers.
    EXPECT_EQ(view.CalcPageCount(), 3);
}

TEST_F(CardViewTest, ScrollSizes) {
    // The total width is 1297 in both orientations: the longer side, 1081, plus a fifth of it,
    // 216. The total height is a fifth of the page height plus all pages, so 153 + 2 x 767 in
    // landscape. A page step is nine tenths of the page, 690 of 767, and a line step a thirtieth
    // of that, 23.
    struct Case {
        CSize page;
        int pages;
        QSize total, step, line;
    } cases[] = {
        // 799 x 1126 at 96 dots per inch: 767 x 1081 pixels.
        {{799, 1126}, 1, {1297, 216 + 1081}, {690, 972}, {23, 32}},
        {{799, 1126}, 3, {1297, 216 + 3 * 1081}, {690, 972}, {23, 32}},
        {{1126, 799}, 2, {1297, 153 + 2 * 767}, {972, 690}, {32, 23}},
    };
    for (const Case& c : cases) {
        view.SetPageScrollSize(c.page, c.pages);
        EXPECT_EQ(view.GetTotalSize(), c.total);
        EXPECT_EQ(view.pageSize(), c.step);
        EXPECT_EQ(view.lineSize(), c.line);
    }
}

TEST_F(CardViewTest, Placeholders) {
    // The zone and the clock are both fixed, as the expected date and time are local time.
    torvek_testing::ScopedEnv zone("TZ", "UTC");
    framework::TestClock clock(std::chrono::sys_days(std::chrono::year(2024) / 7 / 8) + std::chrono::hours(9) +
                               std::chrono::minutes(5) + std::chrono::seconds(3));
    doc.SetCardName("東京の店");
    doc.SetFormName("標準");
    doc.SetPathName("/forms/標準.fst");
    doc.SetLongitudeString("E139.46.13.0");
    doc.SetLatitudeString("N35.40.20.5");
    // The same text gives different results in the two modes: %n is the card's name in view mode
    // and the form's in design mode, and %c stays as it is in design mode. Only the first
    // occurrence of a placeholder is replaced, so the second %n is left standing.
    struct Case {
        bool design;
        const char* text;
        int page;
        const char* expected;
    } cases[] = {
        {false, "", 1, ""},
        {false, "%n / %n", 1, "東京の店 / %n"},
        {false, "-%p-", 12, "-12-"},
        {false, "%d%t", 1, "2024/07/08 09:05:03 "},
        {false, "%c", 1, "E139.46.13.0  N35.40.20.5"},
        {false, "File:%f", 1, "File:"},  // no database
        {true, "%n", 1, "標準"},
        {true, "File:%f", 1, "File:/forms/標準.fst"},
        {true, "%c", 1, "%c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        view.SetDesign(c.design);
        EXPECT_EQ(view.FormatString(c.text, c.page), c.expected);
    }
}

TEST_F(CardViewTest, TitleMarksADirtyCard) {
    doc.SetCardName("東京の店");
    auto item = boundItem("name");
    // The title depends on the items: one dirty item is enough to add the mark.
    doc.Add(item, false);
    view.UpdateTitle();
    EXPECT_EQ(doc.GetTitle(), "東京の店");
    item->SetDirtyFlag(true);
    view.UpdateTitle();
    EXPECT_EQ(doc.GetTitle(), "東京の店 * ");
    view.SetDesign(true);
    doc.SetCardName("other");
    // In design mode the call leaves the title alone, so neither the new name nor any other change
    // appears.
    view.UpdateTitle();
    EXPECT_EQ(doc.GetTitle(), "東京の店 * ");
}

TEST_F(CardViewTest, UpdateHints) {
    auto a = CTKItemObj::CreateNew(kItemRect, CRect(0, 0, 10, 10));
    auto b = CTKItemObj::CreateNew(kItemRect, CRect(20, 0, 30, 10));
    doc.Add(a, false);
    doc.Add(b, false);
    view.Select(a.get());
    view.Select(b.get(), true);
    // The caption is changed after the selection was made, without telling the view, so the hint
    // is what brings the new value into its current property.
    b->GetProperty().caption = "b";
    ItemHint one(b.get());
    doc.UpdateAllViews(nullptr, kHintItem, &one);
    EXPECT_EQ(view.GetCurrentProperty().caption, "b");  // the redrawn item's style
    // The hint lists only the items to drop, so b stays selected. The reset hint further down
    // carries no list and empties the selection.
    ItemListHint drop({a.get()});
    doc.UpdateAllViews(nullptr, kHintDeselectItems, &drop);
    EXPECT_EQ(view.GetSelection(), std::vector<CTKItemObj*>{b.get()});
    doc.UpdateAllViews(nullptr, kHintResetSelection);
    EXPECT_TRUE(view.GetSelection().empty());
}

TEST_F(CardViewTest, InitialUpdateSetsTheDefaultItemFont) {
    // The default font is shared by all items, so it is cleared first to prove that the initial
    // update sets it, and cleared again before the checks so that later tests do not inherit it.
    CTKItemProperty::SetDefaultFont({});
    view.OnInitialUpdate();
    const LogFont font = CTKItemProperty::GetDefaultFont();
    CTKItemProperty::SetDefaultFont({});
    EXPECT_EQ(font.faceName, "ＭＳ Ｐゴシック");
    EXPECT_EQ(font.height, 12);
    EXPECT_EQ(font.weight, kFontWeightNormal);
}

}  // namespace
