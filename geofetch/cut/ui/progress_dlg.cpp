/*
 * Shows a running cut-out's progress in a dialog and passes Cancel back to it. The factory gives
 * the cut-out an object whose calls become functions run on the GUI thread, in call order, where
 * they find the dialog through a shared guarded pointer and do nothing once it is gone. Cancel
 * travels the other way through a handler and only asks for a stop; the dialog goes when the
 * cut-out drops its progress object, which also gives the owner window back.
 */
#include "geofetch/cut/ui/progress_dlg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>
#include <QWindow>

#include <memory>

CProgressDlg::CProgressDlg() {
    setObjectName("CProgressDlg");
    setWindowTitle(QStringLiteral("地図の切り出し中..."));
    bar_ = new QProgressBar(this);
    bar_->setObjectName(kProgressBarName);
    bar_->setTextVisible(false);
    status_ = new QLabel(this);
    status_->setObjectName(kStatusName);
    cancelButton_ = new QPushButton(QStringLiteral("キャンセル"), this);
    cancelButton_->setObjectName(kCancelName);
    // A focused auto-default button takes Enter as a click, which would cancel the cut-out.
    cancelButton_->setAutoDefault(false);
    connect(cancelButton_, &QPushButton::clicked, this, &CProgressDlg::OnCancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(status_);
    layout->addWidget(bar_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancelButton_);
    layout->addLayout(buttons);
    setMinimumWidth(320);
}

CProgressDlg::~CProgressDlg() {
    if (created_) DestroyWindow();
}

bool CProgressDlg::Create(QWidget* parent) {
    QWidget* owner = parent ? parent->window() : QApplication::activeWindow();
    if (owner == this) owner = nullptr;
    owner_ = owner;
    // Only an owner disabled here is enabled again later; one that was already disabled stays so.
    if (owner && owner->isEnabled()) {
        owner->setEnabled(false);
        parentDisabled_ = true;
    }
    // Not a child of the owner: a disabled owner would disable the dialog with it. It stays in
    // front of the owner as its transient window instead.
    setWindowFlag(Qt::Dialog, true);
    // Forces the native window into being, since windowHandle() is null before that and the
    // transient parent could not be set.
    winId();
    if (owner && owner->windowHandle() && windowHandle()) windowHandle()->setTransientParent(owner->windowHandle());
    // QProgressBar ignores a value outside its range, so the range goes first.
    bar_->setRange(lower_, upper_);
    position_ = lower_;
    bar_->setValue(position_);
    show();
    created_ = true;
    return true;
}

void CProgressDlg::DestroyWindow() {
    if (parentDisabled_) {
        if (owner_) owner_->setEnabled(true);
        parentDisabled_ = false;
    }
    hide();
    created_ = false;
}

void CProgressDlg::SetRange(int lower, int upper) {
    lower_ = lower;
    upper_ = upper;
    bar_->setRange(lower, upper);
}

void CProgressDlg::SetPos(int position) {
    position_ = position;
    bar_->setValue(position);
}

void CProgressDlg::SetStep(int step) { step_ = step; }

void CProgressDlg::StepIt() {
    int next = position_ + step_;
    const int span = upper_ - lower_;
    // Only going past the end wraps: with range 0 to 50 and step 15, 35 moves to 50, then 65
    // becomes 65 % 50 = 15. The span test keeps an empty range from dividing by zero.
    if (next > upper_ && span > 0) next = lower_ + (next - lower_) % span;
    SetPos(next);
}

void CProgressDlg::SetStatusText(const QString& text) { status_->setText(text); }

void CProgressDlg::OnCancel() {
    if (cancel_) cancel_();
    cancelled_ = true;
}

void CProgressDlg::keyPressEvent(QKeyEvent* event) {
    // Enter is swallowed before QDialog can press a default button; Escape goes on to QDialog,
    // which calls reject() and so OnCancel().
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        OnOK();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CProgressDlg::closeEvent(QCloseEvent* event) {
    // Closing the window is Cancel: the cut-out decides when the dialog goes.
    OnCancel();
    event->ignore();
}

// ---- the progress factory ------------------------------------------------------------------------

namespace {

// Runs on the GUI thread: at once when called there, else queued in call order.
void onGuiThread(std::function<void()> fn) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) return;
    if (QThread::currentThread() == app->thread()) {
        fn();
    } else {
        // The application object is the receiver of the queued calls, which keeps them in order;
        // they wait until the GUI thread processes its events.
        QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
    }
}

class DialogProgress : public cutout::CutProgress {
public:
    DialogProgress(QPointer<QWidget> owner, std::function<void()> cancel, std::function<void(CProgressDlg*)> onCreated)
        : shared_(std::make_shared<Shared>()) {
        // The queued function holds the shared state and not this object, which may be destroyed
        // before it runs.
        auto shared = shared_;
        onGuiThread([shared, owner, cancel = std::move(cancel), onCreated = std::move(onCreated)] {
            auto* dialog = new CProgressDlg;
            dialog->SetCancelHandler(cancel);
            if (!dialog->Create(owner.data())) {
                delete dialog;  // the cut-out runs on without showing anything
                return;
            }
            shared->dialog = dialog;
            if (onCreated) onCreated(dialog);
        });
    }
    ~DialogProgress() override {
        auto shared = shared_;
        onGuiThread([shared] {
            if (CProgressDlg* dialog = shared->dialog.data()) {
                dialog->DestroyWindow();
                // Deleted from the event loop, so a handler of the dialog still on the stack can
                // finish first.
                dialog->deleteLater();
            }
        });
    }

    void SetRange(int lower, int upper) override {
        with([lower, upper](CProgressDlg& d) { d.SetRange(lower, upper); });
    }
    void SetPos(int position) override {
        with([position](CProgressDlg& d) { d.SetPos(position); });
    }
    void SetStep(int step) override {
        with([step](CProgressDlg& d) { d.SetStep(step); });
    }
    void StepIt() override {
        with([](CProgressDlg& d) { d.StepIt(); });
    }
    void SetStatusText(const std::string& utf8) override {
        const QString text = QString::fromStdString(utf8);
        with([text](CProgressDlg& d) { d.SetStatusText(text); });
    }

private:
    struct Shared {
        QPointer<CProgressDlg> dialog;
    };
    template <class F>
    void with(F&& f) {
        auto shared = shared_;
        onGuiThread([shared, f = std::forward<F>(f)] {
            if (CProgressDlg* dialog = shared->dialog.data()) f(*dialog);
        });
    }
    std::shared_ptr<Shared> shared_;
};

}  // namespace

cutout::CutProgressFactory CutProgressDialogFactory(QWidget* owner, std::function<void(CProgressDlg*)> onCreated) {
    // The factory can outlive the window; a null owner then makes Create fall back to the active
    // window.
    QPointer<QWidget> guarded(owner);
    return [guarded, onCreated](std::function<void()> cancel) -> std::unique_ptr<cutout::CutProgress> {
        return std::make_unique<DialogProgress>(guarded, std::move(cancel), onCreated);
    };
}
