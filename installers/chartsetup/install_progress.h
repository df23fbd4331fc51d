#pragma once
// The modal progress dialogs behind which the install jobs run on their worker thread: each
// starts its job, shows the percentages the job posts (they arrive on the GUI thread as queued
// calls) and ends with the job's last post: accepted for 0 (finished), rejected for -1
// (cancelled). Cancel asks first; the dialog stays until the job has really ended.
#include <QDialog>

#include <cstdint>
#include <functional>
#include <string>

class CThreadJob;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace chartsetup {

// "中止の確認": "中止する" accepts (cancel the job), "継続する" rejects (go on).
class CCancelConfirmDlg final : public QDialog {
public:
    explicit CCancelConfirmDlg(QWidget* parent);
    QPushButton* StopButton() const { return stop_; }
    QPushButton* ContinueButton() const { return continue_; }

private:
    QPushButton* stop_ = nullptr;
    QPushButton* continue_ = nullptr;
};

class CRangeProgressDlg : public QDialog {
public:
    // The job is started by Run with `message` and must outlive the dialog.
    CRangeProgressDlg(QWidget* parent, CThreadJob& job, uint32_t message, const std::string& status);
    ~CRangeProgressDlg() override;

    // Runs the dialog modally (through the modal-dialog runner), which starts the job when it
    // shows: Accepted when the job finished, Rejected when it was cancelled or could not start.
    int Run();

    // A post of the job, on the GUI thread: a percentage above 0, else its end.
    void OnProgress(intptr_t value);
    // What Cancel does: asks, and cancels the job on "中止する".
    void AskCancel();
    // The session is ending: the job stops.
    void OnSessionEnd();

    QProgressBar* Bar() const { return bar_; }
    QLabel* PercentLabel() const { return percent_; }
    QLabel* StatusLabel() const { return status_; }
    QPushButton* CancelButton() const { return cancel_; }
    // How often the percentage text was set (only when it changed).
    int PercentTextChanges() const { return textChanges_; }
    // Called after each post is shown (tests act at a chosen one).
    std::function<void(intptr_t)> onProgress;
    // Called on the job's thread with each post before it is queued (tests hold the job there
    // until the dialog has acted on it).
    std::function<void(intptr_t)> onPost;

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;  // Esc and the close box ask like Cancel
    virtual void stopAnimation() {}
    QLayout* body() const;

private:
    void finish();

    CThreadJob& job_;
    uint32_t message_;
    QProgressBar* bar_ = nullptr;
    QLabel* percent_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* cancel_ = nullptr;
    CCancelConfirmDlg* confirm_ = nullptr;
    bool started_ = false;
    bool finished_ = false;
    int finalResult_ = QDialog::Rejected;
    int textChanges_ = 0;
};

// The same with the busy animation of a sheet going from the disc to the disk.
class CInstallProgressDlg final : public CRangeProgressDlg {
public:
    CInstallProgressDlg(QWidget* parent, CThreadJob& job, uint32_t message, const std::string& status);
    QLabel* Animation() const { return animation_; }
    bool Animating() const;

protected:
    void stopAnimation() override;

private:
    QLabel* animation_ = nullptr;
    QTimer* timer_ = nullptr;
    int frame_ = 0;
};

}  // namespace chartsetup
