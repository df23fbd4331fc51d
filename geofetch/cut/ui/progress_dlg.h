#pragma once
// The dialog a map cut-out shows while it runs: title "地図の切り出し中...", a progress bar, a
// status line and a "キャンセル" button. It is modeless and holds its owner window disabled while
// it exists. Enter does nothing; Cancel (the button, Escape or closing the window) asks the
// cut-out to stop and leaves the dialog open: the cut-out ends at its next checkpoint and its
// owner then destroys the dialog.
//
// GeoFetch itself shows no windows: a host installs CutProgressDialogFactory as the cut-out's
// progress factory, and the cut-out (running on a worker thread) reaches this dialog through
// calls queued onto the GUI thread.
#include "geofetch/cut/cut_progress.h"
#include "geofetchui_export.h"

#include <QDialog>
#include <QPointer>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

class GEOFETCHUI_EXPORT CProgressDlg : public QDialog {
public:
    // Control ids the dialog's widgets carry as their object names.
    static constexpr const char* kProgressBarName = "1003";
    static constexpr const char* kStatusName = "1005";
    static constexpr const char* kCancelName = "IDCANCEL";

    CProgressDlg();
    ~CProgressDlg() override;

    // Disables the owner window of `parent` (its top-level window) when it is enabled, and shows
    // the dialog over it. False when the dialog cannot be made; the owner is then left enabled.
    bool Create(QWidget* parent);
    // Re-enables the owner this dialog disabled, then hides the dialog.
    void DestroyWindow();
    bool IsCreated() const { return created_; }

    void SetRange(int lower, int upper);
    void SetPos(int position);
    void SetStep(int step);
    // Advances by the step; past the upper bound the bar starts over from the lower one.
    void StepIt();
    void SetStatusText(const QString& text);

    // What Cancel does besides setting the cancel flag: clear the running cut-out's flag.
    void SetCancelHandler(std::function<void()> cancel) { cancel_ = std::move(cancel); }
    bool IsCancelled() const { return cancelled_; }
    bool IsParentDisabled() const { return parentDisabled_; }

    QProgressBar* progressBar() const { return bar_; }
    QLabel* statusLabel() const { return status_; }
    QPushButton* cancelButton() const { return cancelButton_; }

    void OnCancel();
    void OnOK() {}

protected:
    void accept() override { OnOK(); }
    void reject() override { OnCancel(); }
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QProgressBar* bar_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    int lower_ = 0;
    int upper_ = 100;
    int step_ = 1;
    int position_ = 0;
    bool cancelled_ = false;
    bool parentDisabled_ = false;
    bool created_ = false;
    QPointer<QWidget> owner_;
    std::function<void()> cancel_;
};

// The progress factory a host installs (cutout::SetCutProgressFactory): each cut-out asked to
// show its progress gets a new dialog over `owner`'s window, made and driven on the GUI thread
// whatever thread the cut-out runs on. `onCreated` (optional) sees each dialog once it exists.
GEOFETCHUI_EXPORT cutout::CutProgressFactory CutProgressDialogFactory(QWidget* owner,
                                                                      std::function<void(CProgressDlg*)> onCreated = {});
