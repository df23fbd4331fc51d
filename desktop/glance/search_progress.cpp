/*
 * Turns the status reports of a spot search into a small progress dialog. The directory calls the
 * callback object, which passes a start, progress or stop report to the dialog method of the same
 * name. The dialog keeps the searching object from the start report until completion or stop, and
 * Cancel works through that object. The callback's dialog pointer is shared between threads under
 * a mutex, and the dialog's destructor clears it.
 */
#include "desktop/glance/search_progress.h"

#include "platform/com/bstr.h"
#include "platform/com/object.h"
#include "platform/ui/message_box.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>
#include <mutex>

namespace glance {

// Reports on the GUI thread go straight to the dialog; reports from another thread are queued to
// it and dropped when it is gone.
class SearchStatusCallback : public com::Object<SearchStatusCallback, spotdir::ISpotSearchStatusCallback> {
public:
    explicit SearchStatusCallback(CSearchProgressDialog* dialog) : dialog_(dialog) {}

    // Called from the dialog's destructor. Waiting for the lock lets a report that is just being
    // posted finish while the dialog still exists; later reports find null and are dropped.
    void detach() {
        std::lock_guard lock(mutex_);
        dialog_ = nullptr;
    }

    com::HRESULT OnStartSearching(uint32_t, spotdir::ISpotSearching* searching) override {
        // The directory added the reference for us: take it over, or the directory never goes.
        auto held = com::Ptr<spotdir::ISpotSearching>::adopt(searching);
        // The lambda holds its own reference, so the searching object lives until the queued call
        // has run or been discarded.
        deliver([held](CSearchProgressDialog& d) { d.OnStartSearching(held); });
        return com::S_OK;
    }
    com::HRESULT OnProgress(uint32_t progress, uint32_t progressMax, uint32_t, com::BSTR text) override {
        // Copied here because a queued call runs after this method has returned, when the caller
        // may have freed the text.
        std::string status(com::bstrView(text));
        deliver([=](CSearchProgressDialog& d) { d.OnProgress(progress, progressMax, status); });
        return com::S_OK;
    }
    com::HRESULT OnStopSearching(com::HRESULT result, com::BSTR text) override {
        std::string stop(com::bstrView(text));
        deliver([=](CSearchProgressDialog& d) { d.OnStopSearching(result, stop); });
        return com::S_OK;
    }

private:
    template <class F>
    void deliver(F apply) {
        std::lock_guard lock(mutex_);
        if (!dialog_)
            return;
        // A report made on the GUI thread is applied before the call returns, ahead of any that
        // are still queued.
        if (QThread::currentThread() == dialog_->thread()) {
            apply(*dialog_);
            return;
        }
        QPointer<CSearchProgressDialog> target(dialog_);
        QMetaObject::invokeMethod(
            dialog_, [target, apply] { if (target) apply(*target); }, Qt::QueuedConnection);
    }

    std::mutex mutex_;
    CSearchProgressDialog* dialog_;
};

CSearchProgressDialog::CSearchProgressDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QString::number(kProgressDialogId));
    setWindowTitle(QString::fromUtf8(kProgressCaption));
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    status_ = new QLabel(this);
    status_->setObjectName(QString::number(kProgressStatusId));
    status_->setMinimumWidth(240);
    bar_ = new QProgressBar(this);
    bar_->setObjectName(QString::number(kProgressBarId));
    bar_->setTextVisible(false);
    cancel_ = new QPushButton(QStringLiteral("キャンセル"), this);
    cancel_->setObjectName(QStringLiteral("2"));
    // Stays disabled until a start report brings an object that can be aborted.
    cancel_->setEnabled(false);
    layout->addWidget(status_);
    layout->addWidget(bar_);
    layout->addWidget(cancel_, 0, Qt::AlignHCenter);
    connect(cancel_, &QPushButton::clicked, this, [this] { Cancel(); });
    callback_ = com::make<SearchStatusCallback>(this);
}

CSearchProgressDialog::~CSearchProgressDialog() { callback_->detach(); }

spotdir::ISpotSearchStatusCallback* CSearchProgressDialog::Callback() const { return callback_.get(); }

void CSearchProgressDialog::OnStartSearching(com::Ptr<spotdir::ISpotSearching> searching) {
    searching_ = std::move(searching);
    stopText_.clear();
    cancel_->setEnabled(static_cast<bool>(searching_));
    // Placed before it is shown, so the window doesn't appear at its old position and then jump.
    centreOnMainWindow();
    show();
    status_->clear();
    bar_->setRange(0, 100);
    bar_->setValue(0);
}

void CSearchProgressDialog::OnProgress(uint32_t progress, uint32_t progressMax, const std::string& status) {
    status_->setText(QString::fromStdString(status));
    // The bar takes signed values, so both numbers are capped: a maximum of 3000000000 becomes
    // 2147483647. The completion test below compares the uncapped ones.
    const int max = static_cast<int>(std::min<uint32_t>(progressMax, INT32_MAX));
    bar_->setRange(0, max);
    bar_->setValue(static_cast<int>(std::min<uint32_t>(progress, INT32_MAX)));
    if (progress == progressMax) {
        // Released and hidden before the hook runs, so the hook already finds HoldsSearching()
        // false.
        releaseSearching();
        hide();
        if (hook_)
            hook_(true);
    }
}

void CSearchProgressDialog::OnStopSearching(com::HRESULT, const std::string& text) {
    releaseSearching();
    hide();
    // Stored before the message is shown, so StopText() is already current while the box is open
    // and when the hook runs.
    stopText_ = text;
    if (!stopText_.empty())
        ui::messageBox(stopText_);
    if (hook_)
        hook_(false);
}

void CSearchProgressDialog::Cancel() {
    // The reference is kept after Abort; the stop report releases it and hides the dialog.
    if (searching_)
        searching_->Abort();
}

void CSearchProgressDialog::reject() {
    // Escape and the close box are Cancel; the dialog goes when the search reports its stop.
    Cancel();
}

void CSearchProgressDialog::releaseSearching() {
    searching_ = nullptr;
    cancel_->setEnabled(false);
}

// Centres on the main window, or on the primary screen when there is no getter or it returns null.
// On a 1024 x 768 area at the origin the centre is (511, 383), so a 300 x 100 dialog goes to (361,
// 333). With neither, the area stays invalid and the dialog is not moved.
void CSearchProgressDialog::centreOnMainWindow() {
    adjustSize();
    QRect area;
    if (QWidget* main = mainWindow_ ? mainWindow_() : nullptr)
        area = main->frameGeometry();
    else if (QScreen* screen = QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    if (area.isValid())
        move(area.center() - QPoint(width() / 2, height() / 2));
}

}  // namespace glance
