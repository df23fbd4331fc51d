#pragma once
// The quick search's progress window and the status callback of its searches. The directory runs
// a search on a worker thread; its reports reach this window as queued calls on the GUI thread, and
// Cancel asks the directory's searching object to stop from the GUI thread.
#include "appservices/spot_directory.h"

#include <QDialog>

#include <functional>
#include <string>

class QLabel;
class QProgressBar;
class QPushButton;

namespace glance {

inline constexpr int kProgressDialogId = 20022;
inline constexpr int kProgressStatusId = 11053;
inline constexpr int kProgressBarId = 11054;
inline constexpr const char* kProgressCaption = "検索中...";

class SearchStatusCallback;

class CSearchProgressDialog : public QDialog {
public:
    explicit CSearchProgressDialog(QWidget* parent = nullptr);
    ~CSearchProgressDialog() override;

    // The callback a search is given; it lives at least as long as the dialog and reports into it
    // from whatever thread the directory calls it on.
    spotdir::ISpotSearchStatusCallback* Callback() const;

    // The reports, applied on the GUI thread.
    void OnStartSearching(com::Ptr<spotdir::ISpotSearching> searching);
    void OnProgress(uint32_t progress, uint32_t progressMax, const std::string& status);
    void OnStopSearching(com::HRESULT result, const std::string& text);

    // The window it centres on when a search starts (none: the screen).
    void SetMainWindow(std::function<QWidget*()> mainWindow) { mainWindow_ = std::move(mainWindow); }
    // Called with true when a search completes, false when one stops.
    void SetCompletionHook(std::function<void(bool)> hook) { hook_ = std::move(hook); }

    // Calls Abort on the running search's object, when it handed one over.
    void Cancel();

    const std::string& StopText() const { return stopText_; }
    bool HoldsSearching() const { return static_cast<bool>(searching_); }
    QLabel* StatusText() const { return status_; }
    QProgressBar* ProgressBar() const { return bar_; }
    QPushButton* CancelButton() const { return cancel_; }

protected:
    void reject() override;

private:
    void centreOnMainWindow();
    void releaseSearching();

    QLabel* status_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QPushButton* cancel_ = nullptr;
    com::Ptr<spotdir::ISpotSearching> searching_;
    std::string stopText_;
    std::function<QWidget*()> mainWindow_;
    std::function<void(bool)> hook_;
    com::Ptr<SearchStatusCallback> callback_;
};

}  // namespace glance
