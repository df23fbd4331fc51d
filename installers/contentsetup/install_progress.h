#pragma once
// CInstallProgressDialog: the modeless window shown while facility genres are installed or
// removed: a title, a busy animation telling copying from removing, the genre's status line, a
// bar that advances one step per copied row, and Cancel.
//
// Threads: everything but RowDone() and the queued forms below runs on the GUI thread. The copy
// on its worker calls RowDone() after each row, which counts the step in an atomic and answers
// the cancel flag; a GUI timer moves the bar to the count, so the worker never waits for the GUI.
#include <QDialog>

#include <atomic>
#include <cstdint>
#include <string>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace contentsetup {

class CInstallProgressDialog final : public QDialog {
public:
    explicit CInstallProgressDialog(QWidget* parent = nullptr);
    ~CInstallProgressDialog() override;

    // Made once, hidden, without an owner of its own.
    void Create();
    void SetTitle(const std::string& text);
    void SetStatus(const std::string& text);
    void SetRange(int64_t maximum);
    // Moves the bar and clears a cancel.
    void SetPosition(int64_t position);
    void SetStep(int64_t step);
    // Clears a cancel, starts the copy animation and enables the bar.
    void StartCopyAnimation();
    // Starts the removal animation and greys the bar (removal does not step it).
    void StartRemoveAnimation();
    void StopAnimation();
    bool CancelRequested() const { return cancelRequested_; }

    // From the worker: one row copied; answers whether the user has cancelled.
    bool RowDone();
    // From the worker: a genre starts (SetRange(range), SetPosition(0), SetStep(1)) and its status.
    void StartGenreQueued(int64_t range);
    void SetStatusQueued(const std::string& text);

    QProgressBar* Bar() const { return bar_; }
    QLabel* Status() const { return status_; }
    QPushButton* CancelButton() const { return cancel_; }
    QLabel* Animation() const { return animation_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void startAnimation(bool copying);
    void showPosition();

    QProgressBar* bar_ = nullptr;
    QLabel* status_ = nullptr;
    QLabel* animation_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QTimer* frameTimer_ = nullptr;
    bool copying_ = true;
    int frame_ = 0;
    std::atomic<bool> cancelRequested_{false};
    std::atomic<int64_t> position_{0};
    std::atomic<int64_t> step_{1};
    int64_t maximum_ = 0;
};

}  // namespace contentsetup
