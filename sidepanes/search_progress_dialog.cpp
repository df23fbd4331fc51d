/*
 * Shows a small modeless window with status text, a progress bar and a Cancel button while a
 * directory search reports to it. OnStartSearching keeps the search object and shows the window,
 * OnProgress updates it, and either a full count or OnStopSearching drops the object, hides the
 * window and tells the owner. The reports pump the event queue, so a Cancel click can run inside a
 * report, before it returns.
 */
#include "sidepanes/search_progress_dialog.h"

#include "platform/ui/message_box.h"

#include <QApplication>
#include <algorithm>
#include <cstdint>
#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace sidepanes {

SearchProgressDialog::SearchProgressDialog(std::function<QWidget*()> mainWindow)
    : mainWindow_(std::move(mainWindow)) {
    // The label, bar and button are children of this dialog, so their raw pointers are valid only
    // while dialog_ is not null.
    dialog_ = new QDialog(nullptr, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    dialog_->setObjectName(QString::number(kSearchProgressDialogId));
    dialog_->setWindowTitle(QString::fromUtf8(kSearchProgressCaption));
    dialog_->setModal(false);
    auto* layout = new QVBoxLayout(dialog_);
    status_ = new QLabel(dialog_);
    status_->setObjectName(QString::number(kSearchStatusTextId));
    status_->setMinimumWidth(240);
    progress_ = new QProgressBar(dialog_);
    progress_->setObjectName(QString::number(kSearchProgressBarId));
    progress_->setTextVisible(false);
    cancel_ = new QPushButton(QString::fromUtf8(kSearchCancelText), dialog_);
    cancel_->setObjectName(QStringLiteral("IDCANCEL"));
    layout->addWidget(status_);
    layout->addWidget(progress_);
    layout->addWidget(cancel_, 0, Qt::AlignHCenter);
    QObject::connect(cancel_, &QPushButton::clicked, dialog_, [this] { cancel(); });
    // Escape and the close box act as Cancel does.
    QObject::connect(dialog_, &QDialog::rejected, dialog_, [this] {
        // With no search held, a rejection merely closes the window.
        if (searching_) cancel();
    });
    dialog_->hide();
}

SearchProgressDialog::~SearchProgressDialog() {
    searching_.reset();
    delete dialog_.data();
}

com::HRESULT SearchProgressDialog::QueryInterface(com::REFIID riid, void** out) {
    if (!out) return com::E_POINTER;
    // The pointer goes out without AddRef because the count is fixed.
    if (riid == com::IUnknown::iid || riid == spotdir::ISpotSearchStatusCallback::iid) {
        *out = static_cast<spotdir::ISpotSearchStatusCallback*>(this);
        return com::S_OK;
    }
    *out = nullptr;
    return com::E_NOINTERFACE;
}

void SearchProgressDialog::processPendingEvents() {
    if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void SearchProgressDialog::releaseSearching() { searching_.reset(); }

void SearchProgressDialog::hide() {
    if (dialog_) dialog_->hide();
}

com::HRESULT SearchProgressDialog::OnStartSearching(uint32_t, spotdir::ISpotSearching* searching) {
    // The directory added the reference for us: take it over.
    searching_ = com::Ptr<spotdir::ISpotSearching>::adopt(searching);
    errorText_.clear();
    if (!dialog_) return com::S_OK;
    // A start report without a search object leaves nothing to abort, so the button is disabled.
    cancel_->setEnabled(static_cast<bool>(searching_));
    if (QWidget* main = mainWindow_ ? mainWindow_() : nullptr) {
        // Sizes the window first, as the centring uses its width and height: centre (500, 400) and
        // size 260 by 100 give a corner at (370, 350).
        dialog_->adjustSize();
        const QPoint centre = main->mapToGlobal(main->rect().center());
        dialog_->move(centre - QPoint(dialog_->width() / 2, dialog_->height() / 2));
    }
    dialog_->show();
    status_->clear();
    progress_->setRange(0, 100);
    progress_->setValue(0);
    processPendingEvents();
    return com::S_OK;
}

com::HRESULT SearchProgressDialog::OnProgress(uint32_t progress, uint32_t progressMax, uint32_t,
                                              com::BSTR statusText) {
    if (dialog_) {
        status_->setText(QString::fromUtf8(com::bstrView(statusText)));
        // Both numbers are capped to the int range; 3000000000 would otherwise turn negative.
        progress_->setRange(0, static_cast<int>(std::min<uint32_t>(progressMax, INT32_MAX)));
        progress_->setValue(static_cast<int>(std::min<uint32_t>(progress, INT32_MAX)));
    }
    processPendingEvents();
    // Compares the uncapped numbers. The search is released and the window hidden before the owner
    // is called, so it finds holdsSearching() false.
    if (progress == progressMax) {
        releaseSearching();
        hide();
        if (owner_) owner_(1);
    }
    return com::S_OK;
}

com::HRESULT SearchProgressDialog::OnStopSearching(com::HRESULT, com::BSTR errorText) {
    releaseSearching();
    hide();
    const std::string_view text = com::bstrView(errorText);
    // The text is stored before the message box and the owner callback, so both can rely on
    // errorText_.
    errorText_ = text.empty() ? std::string(kSearchErrorText) : std::string(text);
    if (messageBoxes_) ui::messageBox(errorText_);
    if (owner_) owner_(0);
    return com::S_OK;
}

void SearchProgressDialog::cancel() {
    // Taken out first: Abort may report the stop before it returns.
    if (auto searching = std::move(searching_)) searching->Abort();
    // Needed when Abort brings no stop report; a second hide changes nothing.
    hide();
}

}  // namespace sidepanes
