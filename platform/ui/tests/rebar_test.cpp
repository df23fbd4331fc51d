// The rebar under a real mouse: bands dragged by their grippers along a row, to another row and to
// new rows, sized by their edges; its layout text read back, and refused when damaged.
#include "platform/ui/rebar.h"
#include "ui_app.h"

#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <climits>
#include <memory>

namespace {

using ui::ReBar;

// Rows of band names, top down.
using Names = std::vector<std::vector<std::string>>;

class ReBarTest : public ::testing::Test {
protected:
    void SetUp() override {
        ui_testing::app();
        window = std::make_unique<QWidget>();
        window->resize(600, 200);
        rebar = new ReBar(window.get());
        // Row 1: A as wide as it can be, B fixed at its right; row 2: C and D.
        add("A", ui::kBandBreak, 50, 22, INT_MAX);
        add("B", ui::kBandFixedSize, 38, 22, 38);
        add("C", ui::kBandBreak, 60, 28, 200);
        add("D", 0, 40, 20, 150);
        rebar->setGeometry(0, 40, 600, rebar->sizeHint().height());
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void add(const char* name, unsigned style, int w, int h, int width) {
        auto* child = new QWidget;
        child->setObjectName(name);
        rebar->AddBand(child, style, w, h, width);
    }
    int band(const char* name) { return rebar->FindBand(rebar->findChild<QWidget*>(name)); }
    Names rows() {
        Names out;
        for (const std::vector<int>& row : rebar->Rows()) {
            out.emplace_back();
            for (int i : row) out.back().push_back(rebar->BandChild(i)->objectName().toStdString());
        }
        return out;
    }
    QPoint grip(const char* name) { return rebar->GripperRect(band(name)).center(); }
    // Press on the point, move there in steps and let go, as a hand does.
    void drag(QPoint from, QPoint to) {
        QTest::mousePress(rebar, Qt::LeftButton, Qt::NoModifier, from);
        const QPoint step = (to - from) / 4;
        for (int k = 1; k < 4; ++k) QTest::mouseMove(rebar, from + step * k);
        QTest::mouseMove(rebar, to);
        QTest::mouseRelease(rebar, Qt::LeftButton, Qt::NoModifier, to);
    }

    std::unique_ptr<QWidget> window;
    ReBar* rebar = nullptr;
};

TEST_F(ReBarTest, RowsFollowTheBreaksAndTheLastBandTakesTheRest) {
    EXPECT_EQ(rows(), (Names{{"A", "B"}, {"C", "D"}}));
    // The fixed band has no gripper and keeps its size; the row's first band gives way to it.
    EXPECT_TRUE(rebar->GripperRect(band("B")).isNull());
    EXPECT_EQ(rebar->BandRect(band("A")).width() + rebar->BandRect(band("B")).width(), 600);
    EXPECT_EQ(rebar->BandRect(band("B")).width(), 38 + 2);
    EXPECT_EQ(rebar->BandRect(band("C")).width(), 200);
    EXPECT_EQ(rebar->BandRect(band("D")).right(), 599);
    // A row is as high as its highest child's minimum and a little room.
    EXPECT_EQ(rebar->BandRect(band("A")).height(), 26);
    EXPECT_EQ(rebar->BandRect(band("C")).top(), 26);
    EXPECT_EQ(rebar->BandRect(band("C")).height(), 32);
    EXPECT_EQ(rebar->sizeHint().height(), 58);
    // The children sit right of their grippers.
    QWidget* d = rebar->BandChild(band("D"));
    EXPECT_GT(d->x(), rebar->GripperRect(band("D")).right());
    EXPECT_EQ(d->height(), 20);
}

TEST_F(ReBarTest, ABandsLabelStandsBetweenItsGripperAndItsChildAndIsDrawn) {
    const int c = band("C");
    QWidget* child = rebar->BandChild(c);
    const int before = child->x();
    EXPECT_TRUE(rebar->TextRect(c).isNull());
    rebar->SetBandText(c, QStringLiteral("編集"));
    EXPECT_EQ(rebar->BandText(c).toStdString(), "編集");
    const QRect label = rebar->TextRect(c);
    ASSERT_FALSE(label.isNull());
    EXPECT_GT(label.left(), rebar->GripperRect(c).right());
    EXPECT_LE(label.right(), child->x());
    EXPECT_GE(label.width(), rebar->fontMetrics().horizontalAdvance(QStringLiteral("編集")));
    EXPECT_EQ(child->x() - before, label.width());
    // The label's text is drawn: dark pixels in its rectangle, none before it was set.
    const auto inked = [&] {
        const QImage image = rebar->grab().toImage();
        int dark = 0;
        for (int y = label.top(); y <= label.bottom(); ++y)
            for (int x = label.left(); x <= label.right(); ++x) dark += qGray(image.pixel(x, y)) < 96;
        return dark;
    };
    EXPECT_GT(inked(), 10);
    rebar->SetBandText(c, QString());
    EXPECT_EQ(child->x(), before);
    EXPECT_EQ(inked(), 0);
}

TEST_F(ReBarTest, DraggedGrippersMoveBandsAlongRowsToOtherRowsAndNewRows) {
    struct Case {
        const char* what;
        const char* band;
        QPoint to;  // relative to the rebar; a negative y is above it
        Names rows;
    };
    const Case cases[] = {
        {"onto the gripper of the band before it", "D", {8, 40}, {{"A", "B"}, {"D", "C"}}},
        {"into the row above, before the fixed band", "D", {560, 10}, {{"A", "D", "B"}, {"C"}}},
        {"above the first row", "C", {100, -10}, {{"C"}, {"A", "B"}, {"D"}}},
        {"below the last row", "A", {100, 90}, {{"B"}, {"C", "D"}, {"A"}}},
        {"within its own place", "D", {260, 40}, {{"A", "B"}, {"C", "D"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        std::vector<int> started;
        int changes = 0;
        rebar->SetDragStarted([&](int index) { started.push_back(index); });
        rebar->SetLayoutChanged([&] { ++changes; });
        const int index = band(c.band);
        drag(grip(c.band), c.to);
        EXPECT_EQ(rows(), c.rows);
        EXPECT_EQ(started, std::vector<int>{index});
        EXPECT_GE(changes, 1);
        // Every band keeps its child, shown where the band is.
        for (int i = 0; i < rebar->BandCount(); ++i)
            EXPECT_TRUE(rebar->BandRect(i).contains(rebar->BandChild(i)->geometry().center())) << i;
    }
}

TEST_F(ReBarTest, AGripperDraggedAlongItsRowSizesTheBandBeforeIt) {
    const QRect c = rebar->BandRect(band("C"));
    const QRect d = rebar->BandRect(band("D"));
    // 50 pixels right: C grows by 50, D starts 50 later and still ends at the row's end.
    drag(grip("D"), grip("D") + QPoint(50, 0));
    EXPECT_EQ(rows(), (Names{{"A", "B"}, {"C", "D"}}));
    EXPECT_EQ(rebar->BandRect(band("C")).width(), c.width() + 50);
    EXPECT_EQ(rebar->BandWidth(band("C")), c.width() + 50);
    EXPECT_EQ(rebar->BandRect(band("D")).left(), d.left() + 50);
    EXPECT_EQ(rebar->BandRect(band("D")).right(), 599);
    // Back left, short of C's gripper: C narrows and keeps its place.
    drag(grip("D"), QPoint(rebar->BandRect(band("C")).center().x() + 5, grip("D").y()));
    EXPECT_EQ(rows(), (Names{{"A", "B"}, {"C", "D"}}));
    EXPECT_GE(rebar->BandRect(band("C")).width(), 60 + ReBar::kGripperWidth);
    EXPECT_LT(rebar->BandRect(band("C")).width(), c.width());
    // D cannot be made narrower than its minimum: the edge stops there.
    drag(grip("D"), QPoint(590, grip("D").y()));
    EXPECT_EQ(rows(), (Names{{"A", "B"}, {"C", "D"}}));
    EXPECT_GE(rebar->BandRect(band("D")).width(), 40 + ReBar::kGripperWidth);
}

TEST_F(ReBarTest, TheFixedBandCannotBeTakenAndAPressBesideAGripperDragsNothing) {
    int started = 0;
    rebar->SetDragStarted([&](int) { ++started; });
    const QRect b = rebar->BandRect(band("B"));
    drag(b.center(), QPoint(b.center().x(), 40));
    const QRect a = rebar->BandRect(band("A"));
    drag(a.center(), QPoint(a.center().x(), 40));
    EXPECT_EQ(started, 0);
    EXPECT_EQ(rows(), (Names{{"A", "B"}, {"C", "D"}}));
}

TEST_F(ReBarTest, AHiddenBandsBreakStaysWithItsRow) {
    rebar->ShowBand(band("C"), false);
    EXPECT_EQ(rows(), (Names{{"A", "B"}, {"D"}}));
    EXPECT_FALSE(rebar->BandChild(band("C"))->isVisible());
    // Dragged while C is hidden, D goes above and C comes back in the place it had.
    drag(grip("D"), QPoint(100, -10));
    rebar->ShowBand(band("C"), true);
    EXPECT_EQ(rows(), (Names{{"D"}, {"A", "B"}, {"C"}}));
}

TEST_F(ReBarTest, TheLayoutTextComesBackAndADamagedOneChangesNothing) {
    drag(grip("D"), QPoint(560, 10));
    drag(grip("A"), grip("A") + QPoint(0, 60));
    const Names moved = rows();
    const std::string text = rebar->SaveLayout();

    SetUp();
    struct Case {
        const char* what;
        std::string text;
    };
    const Case damaged[] = {
        {"empty", ""},
        {"garbage", "\x01\x02zz"},
        {"a band missing", "A,1,100;B,0,38;C,1,200"},
        {"a band twice", "A,1,100;A,0,38;C,1,200;D,0,150"},
        {"an unknown band", "A,1,100;B,0,38;C,1,200;E,0,150"},
        {"a break that is no flag", "A,2,100;B,0,38;C,1,200;D,0,150"},
        {"a width that is no number", "A,1,wide;B,0,38;C,1,200;D,0,150"},
        {"a negative width", "A,1,-5;B,0,38;C,1,200;D,0,150"},
        {"a field missing", "A,1;B,0,38;C,1,200;D,0,150"},
    };
    const std::string before = rebar->SaveLayout();
    for (const Case& c : damaged) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(rebar->RestoreLayout(c.text));
        EXPECT_EQ(rebar->SaveLayout(), before);
        EXPECT_EQ(rows(), (Names{{"A", "B"}, {"C", "D"}}));
    }
    EXPECT_TRUE(rebar->RestoreLayout(text));
    EXPECT_EQ(rows(), moved);
    EXPECT_EQ(rebar->SaveLayout(), text);
}

TEST_F(ReBarTest, SizingToARectangleJoinsRowsFromTheLast) {
    drag(grip("C"), QPoint(100, -10));
    ASSERT_EQ(rows(), (Names{{"C"}, {"A", "B"}, {"D"}}));
    rebar->SizeToRect(QRect(0, 0, 600, 60));
    EXPECT_EQ(rows(), (Names{{"C"}, {"A", "B", "D"}}));
    rebar->SizeToRect(QRect(0, 0, 600, 20));
    EXPECT_EQ(rows(), (Names{{"C", "A", "B", "D"}}));
    rebar->SizeToRect(QRect(0, 0, 600, 20));
    EXPECT_EQ(rows(), (Names{{"C", "A", "B", "D"}}));
}

}  // namespace
