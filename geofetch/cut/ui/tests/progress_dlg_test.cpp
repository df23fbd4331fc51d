/*
 * Tests the progress dialog at three depths: driven directly, through the factory's progress
 * object on the GUI thread, and by a real cut-out on a worker thread. The fixture supplies one
 * QApplication for the process and a fresh visible owner window per test. Calls made on the GUI
 * thread take effect at once, so only the worker test has to pump events. Deferred deletions are
 * flushed by hand where a dialog must be gone.
 */
#include "geofetch/cut/ui/progress_dlg.h"

#include "geofetch/cut/cut_progress.h"
#include "geofetch/cut/tests/cut_fixture.h"
#include "geofetch/source/tk2_mom_io.h"
#include "geostore/unit/mom_unit_code.h"
#include "platform/com/safearray.h"
#include "platform/com/variant.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using namespace cut_testing;

class ProgressDialogTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!QApplication::instance()) {
            // QApplication keeps referring to argc and argv, so they are static to last as long as
            // it does.
            static int argc = 1;
            static char name[] = "progress_dlg_test";
            static char* argv[] = {name, nullptr};
            new QApplication(argc, argv);  // lives as long as the process
        }
    }
    void SetUp() override {
        owner = std::make_unique<QWidget>();
        owner->resize(400, 300);
        child = new QWidget(owner.get());
        owner->show();
    }
    void TearDown() override {
        // Outside a running event loop, deleteLater() takes effect only when these events are sent
        // by hand; this is done while the owner still exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        owner.reset();
    }
    static void key(QWidget* w, int k) {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
        // Sent straight to the widget, so the outcome does not hang on which window has the focus.
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier);
        QApplication::sendEvent(w, &release);
    }

    std::unique_ptr<QWidget> owner;
    QWidget* child = nullptr;
};

TEST_F(ProgressDialogTest, HoldsItsOwnerDisabledWhileItExists) {
    CProgressDlg dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("地図の切り出し中..."));
    EXPECT_EQ(dialog.cancelButton()->text(), QStringLiteral("キャンセル"));
    ASSERT_TRUE(dialog.Create(child));  // the owner is the child's window
    EXPECT_FALSE(owner->isEnabled());
    EXPECT_TRUE(dialog.IsParentDisabled());
    EXPECT_TRUE(dialog.isVisible());
    // The dialog is not a Qt child of the owner, so disabling the owner leaves it enabled.
    EXPECT_TRUE(dialog.isEnabled());
    EXPECT_TRUE(dialog.cancelButton()->isEnabled());
    EXPECT_EQ(dialog.progressBar()->minimum(), 0);
    EXPECT_EQ(dialog.progressBar()->maximum(), 100);
    EXPECT_EQ(dialog.progressBar()->value(), 0);
    dialog.DestroyWindow();
    EXPECT_TRUE(owner->isEnabled());
    EXPECT_FALSE(dialog.isVisible());

    // An owner that was disabled already stays so.
    owner->setEnabled(false);
    CProgressDlg second;
    ASSERT_TRUE(second.Create(owner.get()));
    EXPECT_FALSE(second.IsParentDisabled());
    second.DestroyWindow();
    EXPECT_FALSE(owner->isEnabled());
    owner->setEnabled(true);

    // Destroying a shown dialog gives the owner back.
    {
        CProgressDlg third;
        ASSERT_TRUE(third.Create(owner.get()));
        EXPECT_FALSE(owner->isEnabled());
    }
    EXPECT_TRUE(owner->isEnabled());
}

TEST_F(ProgressDialogTest, EnterDoesNothingAndCancelLeavesItOpen) {
    int cancels = 0;
    CProgressDlg dialog;
    dialog.SetCancelHandler([&] { ++cancels; });
    ASSERT_TRUE(dialog.Create(owner.get()));
    key(&dialog, Qt::Key_Return);
    key(&dialog, Qt::Key_Enter);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(cancels, 0);
    EXPECT_FALSE(dialog.IsCancelled());

    dialog.cancelButton()->click();
    EXPECT_EQ(cancels, 1);
    EXPECT_TRUE(dialog.IsCancelled());
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(owner->isEnabled());
    // Escape and closing the window are Cancel too.
    key(&dialog, Qt::Key_Escape);
    // close() answers false because closeEvent ignores the event. With the click and Escape this
    // is the third cancel, and the handler runs for every one.
    EXPECT_FALSE(dialog.close());
    EXPECT_EQ(cancels, 3);
    EXPECT_TRUE(dialog.isVisible());
    dialog.DestroyWindow();
    EXPECT_TRUE(owner->isEnabled());
}

TEST_F(ProgressDialogTest, ProgressMessagesDriveTheBarAndTheStatusLine) {
    CProgressDlg* shown = nullptr;
    bool cancelled = false;
    auto factory = CutProgressDialogFactory(owner.get(), [&](CProgressDlg* d) { shown = d; });
    std::unique_ptr<cutout::CutProgress> progress = factory([&] { cancelled = true; });
    // The factory was called on the GUI thread, so the dialog exists before it returns.
    ASSERT_NE(shown, nullptr);
    QPointer<CProgressDlg> dialog(shown);
    EXPECT_FALSE(owner->isEnabled());

    cutout::SendCutProgress(progress.get(), cutout::CutMessage::SetRange, 50);
    EXPECT_EQ(dialog->progressBar()->minimum(), 0);
    EXPECT_EQ(dialog->progressBar()->maximum(), 50);
    cutout::SendCutProgress(progress.get(), cutout::CutMessage::SetPos, 20);
    EXPECT_EQ(dialog->progressBar()->value(), 20);
    // Starting from 20, steps of 15 give 35 and 50, which is still in range; the next, 65, wraps
    // to 65 % 50 = 15.
    cutout::SendCutProgress(progress.get(), cutout::CutMessage::SetStep, 15);
    cutout::SendCutProgress(progress.get(), cutout::CutMessage::StepIt, 0);
    EXPECT_EQ(dialog->progressBar()->value(), 35);
    cutout::SendCutProgress(progress.get(), cutout::CutMessage::StepIt, 0);
    EXPECT_EQ(dialog->progressBar()->value(), 50);
    cutout::SendCutProgress(progress.get(), cutout::CutMessage::StepIt, 0);
    EXPECT_EQ(dialog->progressBar()->value(), 15);  // past the end it starts over
    progress->SetStatusText(cutout::kStatusPreparing);
    EXPECT_EQ(dialog->statusLabel()->text(), QStringLiteral("切り出しの準備中..."));

    dialog->cancelButton()->click();
    EXPECT_TRUE(cancelled);
    EXPECT_TRUE(dialog->isVisible());

    // Dropping the progress object hides the dialog and frees the owner at once; the dialog object
    // itself lasts until its deferred deletion is sent.
    progress.reset();
    EXPECT_TRUE(owner->isEnabled());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dialog.isNull());
}

TEST_F(ProgressDialogTest, ACutOutOnAWorkerThreadShowsItsProgressOnTheGuiThread) {
    sourceBuilder().write(dataRoot() / "source");
    auto source = com::make<CTK2MomIO>();
    ASSERT_TRUE(source->Init((dataRoot() / "source").c_str()));

    // Filled by signal handlers on the GUI thread, the thread of the test itself, so they need no
    // lock.
    std::vector<int> values;
    std::vector<QString> statuses;
    QPointer<CProgressDlg> dialog;
    bool ownerDisabledWhileShown = false;
    auto previous = cutout::SetCutProgressFactory(CutProgressDialogFactory(owner.get(), [&](CProgressDlg* d) {
        dialog = d;
        ownerDisabledWhileShown = !owner->isEnabled();
        // Create() has already set the bar to 0 and the cut-out's own calls are handled later, so
        // the recording starts with the first change the cut-out causes.
        QObject::connect(d->progressBar(), &QProgressBar::valueChanged, [&](int v) { values.push_back(v); });
        QObject::connect(d->progressBar(), &QProgressBar::valueChanged,
                         [&, d] { statuses.push_back(d->statusLabel()->text()); });
    }));

    std::atomic<bool> done{false};
    // Plain, not atomic: the worker writes it and the test reads it only after join().
    com::HRESULT result = com::E_UNEXPECTED;
    std::thread worker([&] {
        com::SafeArray array(com::VT_UNKNOWN, 1, 0);
        array.set(0, com::Variant(com::make<CMomUnitCode>(tokyo(kLevel6))->identity()));
        com::Variant units(std::move(array));
        com::Bstr dest((dataRoot() / "cut").string());
        result = static_cast<XMomIO*>(source.get())->CreateChild(units, dest.get(), 10, 1);
        done = true;
    });
    while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    worker.join();
    // The worker can queue its last calls after the loop's final pass and before done is seen;
    // this pass delivers them.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    cutout::SetCutProgressFactory(previous);

    EXPECT_EQ(result, com::S_OK);
    EXPECT_TRUE(ownerDisabledWhileShown);
    EXPECT_TRUE(owner->isEnabled());
    EXPECT_TRUE(dialog.isNull());
    ASSERT_FALSE(values.empty());
    EXPECT_EQ(values.back(), 100);
    // Sorted values show that the bar never ran backwards or wrapped past its end.
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
    ASSERT_FALSE(statuses.empty());
    EXPECT_EQ(statuses.back(), QStringLiteral("切り出しの実行中..."));
    EXPECT_TRUE(fs::exists(dataRoot() / "cut" / "torvek.dat"));
}

}  // namespace
