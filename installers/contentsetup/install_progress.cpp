/*
 * Shows how far a copy has got without making the copying thread wait for the window. That thread
 * works on position_ and cancelRequested_, which are atomics, and the animation timer brings the
 * bar up to position_ ten times a second. The widgets and maximum_ belong to the GUI thread, so
 * the worker changes them through queued calls. Cancel, Escape and the close box just set the
 * flag; the copy learns of it when RowDone() returns true.
 */
#include "installers/contentsetup/install_progress.h"

#include "installers/contentsetup/contentsetup_pictures.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace contentsetup {

namespace {
// The bar holds an int: ranges beyond it are shown scaled.
int64_t barScale(int64_t maximum) { return maximum > INT32_MAX ? maximum / INT32_MAX + 1 : 1; }
}  // namespace

CInstallProgressDialog::CInstallProgressDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("データをインストールしています..."));
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    animation_ = new QLabel(this);
    animation_->setObjectName(QStringLiteral("animation"));
    // Fixed to the size of a copy frame, so the layout does not jump when StopAnimation() clears
    // the picture.
    animation_->setFixedSize(CopyAnimationFrame(0).size());
    layout->addWidget(animation_, 0, Qt::AlignHCenter);
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("status"));
    status_->setMinimumWidth(320);
    layout->addWidget(status_);
    bar_ = new QProgressBar(this);
    bar_->setObjectName(QStringLiteral("progress"));
    bar_->setTextVisible(false);
    layout->addWidget(bar_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    cancel_ = new QPushButton(QStringLiteral("キャンセル"), this);
    cancel_->setObjectName(QStringLiteral("cancel"));
    // Push buttons in a QDialog are auto-default; without this, Enter could press Cancel.
    cancel_->setAutoDefault(false);
    buttons->addWidget(cancel_);
    layout->addLayout(buttons);
    connect(cancel_, &QPushButton::clicked, this, [this] { cancelRequested_ = true; });
    frameTimer_ = new QTimer(this);
    frameTimer_->setInterval(100);
    connect(frameTimer_, &QTimer::timeout, this, [this] {
        frame_ = (frame_ + 1) % kAnimationFrames;
        animation_->setPixmap(copying_ ? CopyAnimationFrame(frame_) : RemoveAnimationFrame(frame_));
        // Rows counted by RowDone() reach the bar only from here, so it stands still once
        // StopAnimation() has stopped the timer.
        showPosition();
    });
}

CInstallProgressDialog::~CInstallProgressDialog() = default;

void CInstallProgressDialog::Create() { hide(); }

void CInstallProgressDialog::SetTitle(const std::string& text) { setWindowTitle(QString::fromStdString(text)); }

void CInstallProgressDialog::SetStatus(const std::string& text) { status_->setText(QString::fromStdString(text)); }

void CInstallProgressDialog::SetRange(int64_t maximum) {
    maximum_ = maximum;
    // A maximum of 5,000,000,000 gives the scale 5,000,000,000 / 2,147,483,647 + 1 = 3, and the
    // bar runs to 1,666,666,666. showPosition() has to divide by the same scale.
    bar_->setRange(0, static_cast<int>(maximum / barScale(maximum)));
}

void CInstallProgressDialog::SetPosition(int64_t position) {
    cancelRequested_ = false;
    position_ = position;
    showPosition();
}

void CInstallProgressDialog::SetStep(int64_t step) { step_ = step; }

void CInstallProgressDialog::showPosition() {
    // After StartGenreQueued() the old range stands until the queued call has run, and rows may be
    // counted past the range, so the shown value is held to maximum_.
    const int64_t p = std::min<int64_t>(position_, maximum_);
    bar_->setValue(static_cast<int>(p / barScale(maximum_)));
}

bool CInstallProgressDialog::RowDone() {
    position_ += step_;
    return cancelRequested_;
}

void CInstallProgressDialog::StartGenreQueued(int64_t range) {
    // The flag is cleared here, on the worker, so that the genre about to start cannot see a
    // cancel meant for the one before.
    cancelRequested_ = false;
    position_ = 0;
    step_ = 1;
    // maximum_ is not atomic and the bar is a widget, so the range waits for the GUI thread. The
    // call does not reset position_, because the worker may have counted rows by the time it runs.
    QMetaObject::invokeMethod(this, [this, range] {
        SetRange(range);
        showPosition();
    }, Qt::QueuedConnection);
}

void CInstallProgressDialog::SetStatusQueued(const std::string& text) {
    // The text is captured by value: the caller's string may be gone when the GUI thread gets to
    // the call.
    QMetaObject::invokeMethod(this, [this, text] { SetStatus(text); }, Qt::QueuedConnection);
}

void CInstallProgressDialog::startAnimation(bool copying) {
    copying_ = copying;
    frame_ = 0;
    animation_->setPixmap(copying ? CopyAnimationFrame(0) : RemoveAnimationFrame(0));
    frameTimer_->start();
}

void CInstallProgressDialog::StartCopyAnimation() {
    cancelRequested_ = false;
    startAnimation(true);
    bar_->setEnabled(true);
}

void CInstallProgressDialog::StartRemoveAnimation() {
    startAnimation(false);
    bar_->setEnabled(false);
}

void CInstallProgressDialog::StopAnimation() {
    frameTimer_->stop();
    animation_->clear();
}

void CInstallProgressDialog::keyPressEvent(QKeyEvent* event) {
    // Escape is Cancel, never a close: the owner hides the window when its work ends.
    if (event->key() == Qt::Key_Escape) {
        cancelRequested_ = true;
        return;
    }
    QDialog::keyPressEvent(event);
}

void CInstallProgressDialog::closeEvent(QCloseEvent* event) {
    cancelRequested_ = true;
    event->ignore();
}

}  // namespace contentsetup
