// The conversion progress window, offscreen: its first texts, the percentage, its owner's enabled
// state in every ending, Escape, and the bar as drawn.
#include "recgrid/exchange/convert_progress_dlg.h"

#include <QtCore/QTimer>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <chrono>

namespace recgrid {
namespace {

// The percentage is the truncated share of the range, counted from lower: 150 in 100..200 gives 50
// and 1 in 0..3 gives 33. The edge rows fix the rest: an empty range gives 0 instead of a division
// by zero, the exact end gives 100, and 5 in 0..4, a share of 125, is expected as 25.
TEST(ConvertProgress, PercentageRule) {
    struct Case {
        int position, lower, upper, percent;
    } cases[] = {
        {0, 0, 100, 0}, {50, 0, 100, 50}, {99, 0, 100, 99}, {100, 0, 100, 100},
        {150, 100, 200, 50}, {200, 100, 200, 100}, {5, 0, 4, 25}, {1, 0, 3, 33}, {0, 5, 5, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CConvertProgressDlg::percentFor(c.position, c.lower, c.upper), c.percent)
            << c.position << " in " << c.lower << ".." << c.upper;
    }
}

TEST(ConvertProgress, FirstTextsTitleAndSteps) {
    QWidget owner;
    owner.show();
    CConvertProgressDlg dialog;
    ASSERT_TRUE(dialog.Create(&owner));
    ASSERT_NE(dialog.window(), nullptr);
    EXPECT_EQ(dialog.window()->windowTitle().toStdString(), "変換中");
    // The text before the first step is spaced differently from the "0%" that SetPos(0) writes
    // below, so the two are checked separately.
    EXPECT_EQ(dialog.percentText(), " 0 %");
    EXPECT_EQ(dialog.text(), "変換中...");
    EXPECT_TRUE(dialog.window()->isVisible());
    EXPECT_TRUE(dialog.window()->isEnabled());
    struct Step {
        int position, previous;
        const char* shown;
    } steps[] = {{0, 0, "0%"}, {50, 0, "50%"}, {99, 50, "99%"}, {100, 99, "100%"}};
    // The rows depend on their order: SetPos returns the position it replaces, so each previous
    // value is the position of the row before, starting from 0 in a new window.
    for (const Step& s : steps) {
        EXPECT_EQ(dialog.SetPos(s.position), s.previous);
        EXPECT_EQ(dialog.percentText(), s.shown);
    }
    dialog.SetText("スポット変換中...");
    EXPECT_EQ(dialog.text(), "スポット変換中...");
    CConvertProgressDlg titled("書き出し中");
    ASSERT_TRUE(titled.Create(nullptr));
    EXPECT_EQ(titled.window()->windowTitle().toStdString(), "書き出し中");
}

// The expected times follow elapsed × (100 - position) / position. At 10% after 10 seconds that is
// 10 × 90 / 10 = 90 seconds, shown as 1 minute 30; at 1% after a minute it is 99 minutes, shown as
// 1 hour 39. At 99% after 990 ms just 10 ms remain, which still shows as one second.
TEST(ConvertProgress, TimeLeftFromTheShareDoneAndTheTimeTaken) {
    using std::chrono::milliseconds;
    struct Case {
        int position;
        int64_t elapsedMs;
        const char* shown;
    } cases[] = {
        {0, 10000, ""},                          // nothing done yet: no estimate
        {50, 400, ""},                           // too early to say
        {50, 10000, "残り約 10 秒"},
        {25, 10000, "残り約 30 秒"},
        {10, 10000, "残り約 1 分 30 秒"},
        {1, 60000, "残り約 1 時間 39 分"},
        {99, 990, "残り約 1 秒"},                // a part of a second rounds up
        {100, 5000, "残り 0 秒"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CConvertProgressDlg::timeLeftFor(c.position, 0, 100, milliseconds(c.elapsedMs)), c.shown)
            << c.position << "% after " << c.elapsedMs << " ms";
    }
}

TEST(ConvertProgress, CancelGetsThroughWhileOtherInputIsDropped) {
    QWidget owner;
    owner.show();
    QWidget other;
    auto* otherButton = new QPushButton("other", &other);
    // Counted across the whole test, so the expected values build on each other: 0 while input is
    // dropped, 1 after the allowed click, still 1 once it is dropped again, and 2 after the window
    // is gone.
    int otherClicks = 0;
    QObject::connect(otherButton, &QPushButton::clicked, [&] { ++otherClicks; });
    other.show();

    {
        // This window lives in its own block, so it is gone before the cancellable one is created
        // and cannot affect the clicks counted later.
        CConvertProgressDlg plain;
        ASSERT_TRUE(plain.Create(&owner));
        EXPECT_FALSE(plain.window()->findChild<QPushButton*>("Cancel")->isVisible())
            << "a run that cannot stop offers no Cancel";
    }
    CConvertProgressDlg dialog;
    dialog.SetCancellable(true);
    ASSERT_TRUE(dialog.Create(&owner));
    auto* cancel = dialog.window()->findChild<QPushButton*>("Cancel");
    ASSERT_NE(cancel, nullptr);
    EXPECT_TRUE(cancel->isVisible());
    EXPECT_FALSE(dialog.cancelled());
    QTest::mouseClick(otherButton, Qt::LeftButton);
    EXPECT_EQ(otherClicks, 0) << "another window's input is dropped while a run holds the engine";
    // A message box the run shows of its own must be answerable while it is up.
    dialog.SetOtherInputAllowed(true);
    QTest::mouseClick(otherButton, Qt::LeftButton);
    EXPECT_EQ(otherClicks, 1) << "the run's own message box could not be answered";
    dialog.SetOtherInputAllowed(false);
    QTest::mouseClick(otherButton, Qt::LeftButton);
    EXPECT_EQ(otherClicks, 1) << "input for other windows got through after the message box";
    // The press reaches the button while the run steps: in the window's own turn of the event loop.
    QTimer::singleShot(0, [&] { QTest::mouseClick(cancel, Qt::LeftButton); });
    // The click queued above runs only when events are processed, and the test does not process
    // them itself. A true cancelled() right after this call therefore shows that SetPos gives the
    // event loop a turn, which is how a long run notices Cancel.
    dialog.SetPos(10);
    EXPECT_TRUE(dialog.cancelled());
    EXPECT_TRUE(dialog.window()->isVisible()) << "the run, not the button, ends the window";
    dialog.DestroyWindow();
    QTest::mouseClick(otherButton, Qt::LeftButton);
    EXPECT_EQ(otherClicks, 2) << "input flows again once the window is gone";
}

// The window disables its owner while it is up and must put back just what it changed. An owner
// that was already disabled has to stay so, or closing the window would open it to input that
// someone else had blocked. A failed creation must leave the owner as it was.
TEST(ConvertProgress, OwnerEnabledAgainOnlyWhenThisWindowDisabledIt) {
    struct Case {
        const char* name;
        bool ownerEnabled;
        bool failCreate;
        bool destroyExplicitly;
        bool enabledWhileUp;  // expected
        bool enabledAfter;    // expected
    } cases[] = {
        {"destroyed", true, false, true, false, true},
        {"never destroyed", true, false, false, false, true},
        {"already disabled", false, false, true, false, false},
        {"already disabled, never destroyed", false, false, false, false, false},
        {"creation failing", true, true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget owner;
        owner.setEnabled(c.ownerEnabled);
        {
            CConvertProgressDlg dialog;
            // Has to come before Create, which is the call it makes fail.
            if (c.failCreate) dialog.failCreateForTests();
            EXPECT_EQ(dialog.Create(&owner), !c.failCreate);
            EXPECT_EQ(owner.isEnabled(), c.enabledWhileUp);
            if (c.destroyExplicitly) {
                // In the failing row this runs on a window that was never created, so
                // DestroyWindow must cope with that and leave the owner enabled.
                dialog.DestroyWindow();
                EXPECT_EQ(dialog.window(), nullptr);
                EXPECT_EQ(owner.isEnabled(), c.enabledAfter);
            }
        }
        // Checked again after the dialog's scope ends: in the rows without an explicit
        // DestroyWindow, it is the destructor that has to restore the owner.
        EXPECT_EQ(owner.isEnabled(), c.enabledAfter);
    }
}

// Neither the Escape key nor a close request may hide the window while a run still reports to it;
// DestroyWindow is what takes it down.
TEST(ConvertProgress, EscapeAndCloseDoNotEndIt) {
    CConvertProgressDlg dialog;
    ASSERT_TRUE(dialog.Create(nullptr));
    QWidget* window = dialog.window();
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_TRUE(window->isVisible());
    window->close();
    EXPECT_TRUE(window->isVisible());
    dialog.DestroyWindow();
    EXPECT_EQ(dialog.window(), nullptr);
}

TEST(ConvertProgress, OwnerGoneBeforeTheWindow) {
    CConvertProgressDlg dialog;
    {
        // Declared in an inner block so that it is destroyed first, the reverse of the usual order
        // in which an owner outlives its dialog.
        QWidget owner;
        ASSERT_TRUE(dialog.Create(&owner));
    }
    dialog.DestroyWindow();  // must not touch the deleted owner
    EXPECT_EQ(dialog.window(), nullptr);
}

// The share of the bar's inner row that is drawn in the chunk colour differs from its groove.
double filledShare(const QImage& image, const QRect& bar) {
    const int y = bar.center().y();
    // The groove colour is sampled near the right end, so the measure holds only while the bar is
    // not filled that far; on a full bar the sample would be chunk colour and the share would come
    // out near 0. The 3 pixel inset keeps the frame out of the count.
    const QRgb groove = image.pixel(bar.right() - 3, y);
    int differing = 0, total = 0;
    for (int x = bar.left() + 3; x <= bar.right() - 3; ++x, ++total) {
        const QRgb p = image.pixel(x, y);
        // The differences of the three channels are summed, and up to 60 still counts as groove,
        // so slight shading does not pass for filling.
        if (std::abs(qRed(p) - qRed(groove)) + std::abs(qGreen(p) - qGreen(groove)) +
                std::abs(qBlue(p) - qBlue(groove)) > 60)
            ++differing;
    }
    // A bar too narrow to leave any pixel between the insets counts as empty.
    return total ? double(differing) / total : 0;
}

TEST(ConvertProgress, BarIsDrawnToItsPosition) {
    CConvertProgressDlg dialog;
    ASSERT_TRUE(dialog.Create(nullptr));
    QWidget* window = dialog.window();
    auto* bar = window->findChild<QProgressBar*>("Progress1");
    ASSERT_NE(bar, nullptr);
    // The bar's place is mapped to the window's coordinates because the pictures measured below
    // are grabs of the whole window.
    const QRect barRect(bar->mapTo(window, QPoint(0, 0)), bar->size());

    dialog.SetPos(0);
    const double empty = filledShare(window->grab().toImage(), barRect);
    dialog.SetPos(50);
    const double half = filledShare(window->grab().toImage(), barRect);
    EXPECT_LT(empty, 0.05);
    // The wide bounds around one half leave room for how a style draws the chunk and its edges.
    EXPECT_GT(half, 0.35);
    EXPECT_LT(half, 0.65);
    // The percentage label is drawn: its area holds pixels darker than the window.
    auto* percent = window->findChild<QLabel*>("Percent");
    ASSERT_NE(percent, nullptr);
    const QImage label = percent->grab().toImage();
    // The corner pixel stands for the background, and a pixel counts as text when it is more than
    // 80 grey levels darker. This proves that something is drawn, not which text.
    const QRgb background = label.pixel(0, 0);
    int dark = 0;
    for (int y = 0; y < label.height(); ++y)
        for (int x = 0; x < label.width(); ++x)
            if (qGray(label.pixel(x, y)) + 80 < qGray(background)) ++dark;
    EXPECT_GT(dark, 5);
}

}  // namespace
}  // namespace recgrid
