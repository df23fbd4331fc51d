// The card view's drawing into an image at 96 dots per inch: background, grid dots, page frames and
// labels, the empty-card message, and only the items that meet the clip.
#include "cardkit/tests/card_test_support.h"

#include <QImage>
#include <QPixmap>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

using namespace cardkit;
using namespace cardkit_testing;

class CountingItem : public CTKRectItemObj {
public:
    using CTKRectItemObj::CTKRectItemObj;
    void Draw(QPainter&, CTKCardView*) override { ++draws; }
    int draws = 0;
};

constexpr QRgb kGrid = qRgb(0, 0, 128);

class CardDrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        view.SetResolution(96);
        view.resize(400, 600);
        doc.AddView(&view);
        doc.SetBackgroundColor(0x00FF00);  // green
        view.SetPageSize({200, 300});
    }
    void TearDown() override { doc.RemoveView(&view); }
    QImage render(const CRect& clip = CRect(0, 0, 400, 600), bool printing = false) {
        QImage image(384, 576, QImage::Format_RGB32);
        image.fill(Qt::magenta);
        QPainter painter(&image);
        painter.scale(0.96, 0.96);
        view.DrawCard(painter, clip, printing);
        return image;
    }
    static int count(const QImage& image, QRect area, QRgb color) {
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) n += image.pixel(x, y) == color;
        return n;
    }
    // Text is drawn smoothed: its pixels are near its colour rather than on it.
    static int countNear(const QImage& image, QRect area, QRgb color) {
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                const QRgb p = image.pixel(x, y);
                n += std::abs(qRed(p) - qRed(color)) < 90 && std::abs(qGreen(p) - qGreen(color)) < 90 &&
                     std::abs(qBlue(p) - qBlue(color)) < 90;
            }
        return n;
    }
    CTKCardDoc doc;
    CTKCardView view;
};

TEST_F(CardDrawTest, BackgroundColour) {
    doc.Add(std::make_shared<CountingItem>(CRect(350, 550, 360, 560)), false);
    const QImage image = render();
    EXPECT_EQ(image.pixel(50, 50), qRgb(0, 255, 0));
    EXPECT_EQ(image.pixel(300, 400), qRgb(0, 255, 0));
    // Printing with not-print-paint leaves the background unpainted.
    doc.SetNotPrintPaint(1);
    EXPECT_EQ(render(CRect(0, 0, 400, 600), true).pixel(50, 50), qRgb(255, 0, 255));
}

TEST_F(CardDrawTest, GridDotsOnlyFromASizeOfThree) {
    view.SetDesign(true);
    const QRect area(30, 30, 60, 60);  // away from the guides, frames and labels
    struct Case {
        CSize grid;
        bool dots;
    } cases[] = {{{5, 5}, true}, {{3, 3}, true}, {{2, 2}, false}, {{5, 2}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.grid.cx * 10 + c.grid.cy);
        view.SetGridSize(c.grid);
        const int dots = count(render(), area, qRgb(0, 0, 0));
        if (c.dots)
            EXPECT_GT(dots, 20);
        else
            EXPECT_EQ(dots, 0);
    }
    view.SetDesign(false);
    view.SetGridSize({5, 5});
    doc.Add(std::make_shared<CountingItem>(CRect(350, 550, 360, 560)), false);
    EXPECT_EQ(count(render(), area, qRgb(0, 0, 0)), 0);  // no grid in view mode
}

TEST_F(CardDrawTest, PageFrameAndLabelOfPageTwo) {
    view.SetDesign(true);
    view.SetGridSize({2, 2});
    doc.Add(std::make_shared<CountingItem>(CRect(10, 400, 20, 410)), false);  // reaches page 2
    render();
    EXPECT_EQ(view.GetPageCount(), 2);
    const QImage image = render();
    // The frame's top edge of page 2 at 300 units: 288 pixels.
    EXPECT_GT(count(image, QRect(140, 286, 40, 5), kGrid), 20);
    // The label " 2 " below it at the left: white on the grid colour.
    const QRect label(0, 289, 30, 14);
    EXPECT_GT(count(image, label, kGrid), 20);
    EXPECT_GT(countNear(image, label, qRgb(255, 255, 255)), 0);
    // Nothing of the grid's colour in the middle of a page's quarter.
    EXPECT_EQ(count(image, QRect(30, 30, 40, 40), kGrid), 0);
}

TEST_F(CardDrawTest, EmptyCardMessageInViewModeOnly) {
    const QRect band(0, 0, 384, 30);
    EXPECT_GT(countNear(render(), band, qRgb(0, 0, 0)), 20);
    view.SetDesign(true);
    view.SetGridSize({2, 2});
    EXPECT_EQ(countNear(render(), band, qRgb(0, 0, 0)), 0);
}

TEST_F(CardDrawTest, OnlyItemsThatMeetTheClipAreDrawn) {
    auto inside = std::make_shared<CountingItem>(CRect(10, 10, 50, 50));
    auto outside = std::make_shared<CountingItem>(CRect(300, 300, 350, 350));
    doc.Add(inside, false);
    doc.Add(outside, false);
    render(CRect(0, 0, 100, 100));
    EXPECT_EQ(inside->draws, 1);
    EXPECT_EQ(outside->draws, 0);
    render();
    EXPECT_EQ(outside->draws, 1);
}

}  // namespace

namespace {

TEST_F(CardDrawTest, TheWidgetPaintsTheCard) {
    auto item = std::make_shared<CountingItem>(CRect(10, 10, 50, 50));
    doc.Add(item, false);
    const QImage shot = view.grab().toImage();
    ASSERT_FALSE(shot.isNull());
    EXPECT_EQ(shot.pixel(100, 100), qRgb(0, 255, 0));
    EXPECT_GE(item->draws, 1);
}

}  // namespace
