#pragma once
// The dialogs of a transfer and of a package save: the progress dialog (modeless, its owner
// disabled while it shows) and the same-name question. The progress dialog takes its calls from
// the worker that does the work: steps and texts reach it as queued calls, questions are asked on
// the GUI thread while the worker waits for the answer, and the cancel flag is read from any thread.
#include "installers/chartsetupce/package_document.h"
#include "installers/chartsetupce/send_to_device.h"

#include <QDialog>

#include <atomic>
#include <string>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace chartsetupce {

inline constexpr const char* kSendCaption = "Windows CE デバイスへ地図送信";
inline constexpr const char* kAppCaption = "チャートセットアップ　デジカメ＆ＣＥ";
inline constexpr const char* kConfirmCancel = "中止しますか?";
inline constexpr int kSameNameRenamed = 6;  // the same-name dialog's answer for a new name

// The percentage a step shows: 1..100.
int StepPercent(int position, int lower, int upper);

class CSendProgressDialog : public QDialog, public SendUi, public SaveProgress {
    Q_OBJECT
public:
    explicit CSendProgressDialog(QWidget* owner, const QString& caption = QString::fromUtf8(kSendCaption));
    ~CSendProgressDialog() override;

    // SendUi and SaveProgress; safe from the worker thread.
    void SetRange(int lower, int upper) override;
    void SetStep(int step) override;
    void SetText(const std::string& text) override;
    void Step() override;
    bool CancelRequested() override;
    bool ConfirmCancel() override;
    SameName AskSameName(std::string& name) override;
    void Open(const std::string& caption, int lower, int upper, int step, const std::string& text) override;
    void Close() override;
    bool EscapeHeld() override { return escapeHeld_; }

    void SetPos(int position);
    QString PercentText() const;
    QString MessageText() const;
    int Position() const { return position_; }

Q_SIGNALS:
    // Cancel was pressed (the connection wait listens to it).
    void cancelled();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    template <class F>
    void onGui(F f, bool wait);
    void pressCancel();

    QProgressBar* bar_;
    QLabel* percent_;
    QLabel* message_;
    QWidget* owner_;
    bool disabledOwner_ = false;
    int lower_ = 0, upper_ = 100, step_ = 10, position_ = 0;
    std::atomic<bool> cancel_{false};
    std::atomic<bool> escapeHeld_{false};
};

// "同じ名前のファイル": the name shown without ".mmp"; "違う名前(&R)" becomes usable once the name
// is edited and ends the dialog with kSameNameRenamed and NewName(); "上書き(&O)" with IDOK,
// "ｷｬﾝｾﾙ(&C)" with IDCANCEL. A name holding "/" or "\" is refused (the dialog stays).
class CSameNameDialog : public QDialog {
    Q_OBJECT
public:
    CSameNameDialog(const std::string& name, QWidget* parent = nullptr);
    std::string NewName() const { return newName_; }
    QLineEdit* NameEdit() const { return edit_; }
    QPushButton* RenameButton() const { return rename_; }

private:
    QLineEdit* edit_;
    QPushButton* rename_;
    std::string newName_;
};

}  // namespace chartsetupce
