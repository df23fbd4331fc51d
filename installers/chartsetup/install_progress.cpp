/*
 * Runs a job on its own thread behind a modal dialog and carries its posts to the GUI thread.
 * Showing the dialog starts the job; each post is queued to OnProgress, where a value above 0
 * moves the bar and the first other value fixes the result and ends the dialog. Cancel, Esc and
 * the close box lead to AskCancel, which only requests the stop, so the dialog still waits for the
 * job's last post. finished_ and confirm_ settle who closes the dialog when the job ends while the
 * question is open.
 */
#include "installers/chartsetup/install_progress.h"

#include "geofetch/tkcontrol/thread_job.h"
#include "installers/chartsetup/chartsetup_pictures.h"
#include "platform/ui/runners.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSessionManager>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace chartsetup {

namespace {
constexpr int kLow = 0;
constexpr int kHigh = 100;
constexpr int kFrameMilliseconds = 120;
}  // namespace

// ---- CCancelConfirmDlg

CCancelConfirmDlg::CCancelConfirmDlg(QWidget* parent) : QDialog(parent) {
    setObjectName("CancelConfirm");
    setWindowTitle(QStringLiteral("中止の確認"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("キャンセルが選択されました。\n処理を中止しますか？"), this));
    auto* buttons = new QHBoxLayout;
    stop_ = new QPushButton(QStringLiteral("中止する"), this);
    stop_->setObjectName("Stop");
    continue_ = new QPushButton(QStringLiteral("継続する"), this);
    continue_->setObjectName("Continue");
    // Enter chooses to go on, so a stray key press does not stop the job.
    continue_->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(stop_);
    buttons->addWidget(continue_);
    layout->addLayout(buttons);
    connect(stop_, &QPushButton::clicked, this, &QDialog::accept);
    connect(continue_, &QPushButton::clicked, this, &QDialog::reject);
}

// ---- CRangeProgressDlg

CRangeProgressDlg::CRangeProgressDlg(QWidget* parent, CThreadJob& job, uint32_t message, const std::string& status)
    : QDialog(parent), job_(job), message_(message) {
    setObjectName("Progress");
    setWindowTitle(QStringLiteral("インストール中..."));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    status_ = new QLabel(QString::fromStdString(status), this);
    status_->setObjectName("Status");
    layout->addWidget(status_);
    auto* row = new QHBoxLayout;
    bar_ = new QProgressBar(this);
    bar_->setRange(kLow, kHigh);
    bar_->setValue(kLow);
    bar_->setTextVisible(false);
    row->addWidget(bar_, 1);
    percent_ = new QLabel(QStringLiteral(" 0 %"), this);
    percent_->setObjectName("Percent");
    // Room for the widest text is kept from the start, so the bar does not shrink as the number
    // gains digits.
    percent_->setMinimumWidth(percent_->fontMetrics().horizontalAdvance(QStringLiteral("100%")) + 8);
    percent_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(percent_);
    layout->addLayout(row);
    auto* buttons = new QHBoxLayout;
    cancel_ = new QPushButton(QStringLiteral("キャンセル"), this);
    cancel_->setObjectName("Cancel");
    buttons->addStretch();
    buttons->addWidget(cancel_);
    layout->addLayout(buttons);
    connect(cancel_, &QPushButton::clicked, this, &CRangeProgressDlg::AskCancel);
    // The dialog is the connection's context object, so the handler goes away with it.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) { OnSessionEnd(); });
    setMinimumWidth(360);
}

CRangeProgressDlg::~CRangeProgressDlg() {
    // A dialog that never ran its loop to the end must not leave the job posting to it.
    if (job_.IsRunning()) job_.Cancel();
    // The worker's callback reaches for this dialog, so the thread has to be through before the
    // dialog's parts are torn down.
    job_.Wait();
}

QLayout* CRangeProgressDlg::body() const { return layout(); }

int CRangeProgressDlg::Run() { return ui::runDialog(*this); }

void CRangeProgressDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A dialog can be shown more than once; the job is started by the first time only.
    if (started_) return;
    started_ = true;
    QPointer<CRangeProgressDlg> self(this);
    // The outer callback runs on the job's thread and touches no widget; the inner one runs later
    // on the GUI thread. onPost is copied here, so it has to be set before the dialog shows.
    const bool started = job_.Start(
        [self, observe = onPost](uint32_t, intptr_t value, intptr_t) {
            QMetaObject::invokeMethod(
                self.data(), [self, value] {
                    if (self) self->OnProgress(value);
                },
                Qt::QueuedConnection);
            if (observe) observe(value);
        },
        message_);
    // The dialog is still being shown at this point, so its end is queued and takes place once
    // events are handled again.
    if (!started) {
        finished_ = true;
        finalResult_ = QDialog::Rejected;
        stopAnimation();
        QMetaObject::invokeMethod(this, [this] { finish(); }, Qt::QueuedConnection);
    }
}

void CRangeProgressDlg::OnProgress(intptr_t value) {
    // A post still in the queue after the end must not change the result already fixed.
    if (finished_) return;
    if (value > 0) {
        const int position = static_cast<int>(std::clamp<intptr_t>(value, kLow, kHigh));
        // Values above 100 are held at 100, so a post of 250 fills the bar and reads 100%, while
        // 37 gives 37%.
        bar_->setValue(position);
        // The plain formula would pass 100 or wrap to small numbers near the end.
        const int percent = std::clamp((position - kLow) * 100 / (kHigh - kLow), 1, 100);
        const QString text = QStringLiteral("%1%").arg(percent);
        if (text != percent_->text()) {
            percent_->setText(text);
            ++textChanges_;
        }
    } else {
        finished_ = true;
        finalResult_ = value == 0 ? QDialog::Accepted : QDialog::Rejected;
        stopAnimation();
        if (value == 0) bar_->setValue(kHigh);
        // With the question open, AskCancel is waiting in the question's own event loop further up
        // the stack. Closing the question lets that loop return before the progress dialog ends.
        if (confirm_) {
            confirm_->done(QDialog::Rejected);  // AskCancel ends the dialog once the question is gone
        } else {
            finish();
        }
    }
    if (onProgress) onProgress(value);
}

// Calls done() directly, because reject() is overridden here to ask the question and would not
// close the dialog.
void CRangeProgressDlg::finish() { done(finalResult_); }

void CRangeProgressDlg::AskCancel() {
    // A second request while the question is open, or after the job's end, does nothing.
    if (finished_ || confirm_) return;
    CCancelConfirmDlg confirm(this);
    confirm_ = &confirm;
    const int answer = ui::runDialog(confirm);
    confirm_ = nullptr;
    // The job ended while the question was open: its own result stands, whatever the answer was.
    if (finished_) {
        finish();
        return;
    }
    // This only requests the stop. The dialog closes when the job's last post reaches OnProgress.
    if (answer == QDialog::Accepted) job_.Cancel();
}

void CRangeProgressDlg::OnSessionEnd() {
    if (!finished_) job_.Cancel();
}

void CRangeProgressDlg::reject() { AskCancel(); }

// ---- CInstallProgressDlg

CInstallProgressDlg::CInstallProgressDlg(QWidget* parent, CThreadJob& job, uint32_t message, const std::string& status)
    : CRangeProgressDlg(parent, job, message, status) {
    animation_ = new QLabel(this);
    animation_->setObjectName("Animation");
    animation_->setAlignment(Qt::AlignCenter);
    animation_->setPixmap(QPixmap::fromImage(BusyFrame(0)));
    // The base constructor has already filled the layout, so index 0 puts the picture above the
    // status text.
    if (auto* box = qobject_cast<QVBoxLayout*>(body())) box->insertWidget(0, animation_);
    timer_ = new QTimer(this);
    connect(timer_, &QTimer::timeout, this, [this] {
        frame_ = (frame_ + 1) % kBusyFrames;
        animation_->setPixmap(QPixmap::fromImage(BusyFrame(frame_)));
    });
    // Eight frames of 120 ms make one round of the animation last 960 ms.
    timer_->start(kFrameMilliseconds);
}

bool CInstallProgressDlg::Animating() const { return timer_->isActive(); }

void CInstallProgressDlg::stopAnimation() { timer_->stop(); }

}  // namespace chartsetup
