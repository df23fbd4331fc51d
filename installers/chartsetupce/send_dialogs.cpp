/*
 * The progress dialog is driven from a worker thread but touches its widgets only on its own
 * thread. Calls from the worker go through onGui, which queues updates and blocks only for
 * questions that need an answer. Cancel presses travel the other way, through a flag the worker
 * polls. The same-name dialog is run from inside one of those blocking questions.
 */
#include "installers/chartsetupce/send_dialogs.h"

#include "platform/ui/message_box.h"
#include "platform/ui/runners.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>

namespace chartsetupce {

// Position 3 in 0 to 8 gives 37. The result is held to 1 to 100, so a running bar does not show 0,
// and an empty range returns 100 rather than dividing by zero.
int StepPercent(int position, int lower, int upper) {
    if (upper <= lower) return 100;
    const long long percent = (static_cast<long long>(position) - lower) * 100 / (upper - lower);
    return static_cast<int>(std::clamp<long long>(percent, 1, 100));
}

// The dialog is no child of its owner: disabling the owner would disable it and its Cancel button.
CSendProgressDialog::CSendProgressDialog(QWidget* owner, const QString& caption) : QDialog(nullptr), owner_(owner) {
    setWindowTitle(caption);
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    message_ = new QLabel(this);
    bar_ = new QProgressBar(this);
    bar_->setTextVisible(false);
    percent_ = new QLabel(this);
    auto* cancel = new QPushButton(QStringLiteral("キャンセル"), this);
    layout->addWidget(message_);
    layout->addWidget(bar_);
    layout->addWidget(percent_);
    layout->addWidget(cancel, 0, Qt::AlignRight);
    connect(cancel, &QPushButton::clicked, this, &CSendProgressDialog::pressCancel);
    bar_->setRange(lower_, upper_);
    bar_->setValue(position_);
    // Only a window that was still enabled is taken over. If the caller disabled it first,
    // disabledOwner_ stays false and the destructor leaves enabling to the caller.
    if (owner_ && owner_->isEnabled()) {
        owner_->setEnabled(false);
        disabledOwner_ = true;
    }
    // Filtering the whole application lets Escape be noticed whichever of its widgets has the
    // focus.
    qApp->installEventFilter(this);
}

CSendProgressDialog::~CSendProgressDialog() {
    qApp->removeEventFilter(this);
    if (disabledOwner_ && owner_) owner_->setEnabled(true);
}

// On the dialog's own thread the call runs directly, since a blocking queued call to the same
// thread would deadlock. Without `wait` the caller may be gone when f runs, so f must capture by
// value; references to locals are sound only with `wait`.
template <class F>
void CSendProgressDialog::onGui(F f, bool wait) {
    if (QThread::currentThread() == thread()) {
        f();
        return;
    }
    QMetaObject::invokeMethod(this, f, wait ? Qt::BlockingQueuedConnection : Qt::QueuedConnection);
}

void CSendProgressDialog::pressCancel() {
    cancel_ = true;
    Q_EMIT cancelled();
}

// Only records whether Escape is down; the event still goes on to its receiver.
bool CSendProgressDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape) escapeHeld_ = event->type() == QEvent::KeyPress;
    }
    return QDialog::eventFilter(watched, event);
}

void CSendProgressDialog::SetRange(int lower, int upper) {
    onGui([this, lower, upper] {
        lower_ = lower;
        upper_ = upper;
        bar_->setRange(lower, upper);
    }, false);
}

void CSendProgressDialog::SetStep(int step) {
    onGui([this, step] { step_ = step; }, false);
}

void CSendProgressDialog::SetPos(int position) {
    onGui([this, position] {
        position_ = position;
        bar_->setValue(position);
    }, false);
}

void CSendProgressDialog::SetText(const std::string& text) {
    onGui([this, t = QString::fromStdString(text)] { message_->setText(t); }, false);
}

void CSendProgressDialog::Step() {
    onGui([this] {
        // Taken before the position wraps: from 90 in 0 to 100 with step 30 the text shows 100%,
        // while the bar goes back to 0.
        const int percent = StepPercent(position_ + step_, lower_, upper_);
        position_ += step_;
        if (position_ > upper_) position_ = lower_;  // the bar starts again past its end
        bar_->setValue(position_);
        const QString text = QString::number(percent) + QLatin1Char('%');
        if (percent_->text() != text) percent_->setText(text);
    }, false);
}

// These read the labels directly, without onGui, so they belong on the GUI thread.
QString CSendProgressDialog::PercentText() const { return percent_->text(); }
QString CSendProgressDialog::MessageText() const { return message_->text(); }

// Reading clears the flag in one atomic step, so a press is reported once and one arriving
// meanwhile is not lost.
bool CSendProgressDialog::CancelRequested() { return cancel_.exchange(false); }

// Blocks the worker until the user answers; anything but Yes lets the work go on.
bool CSendProgressDialog::ConfirmCancel() {
    int answer = ui::IDNO;
    onGui([&answer] {
        answer = ui::messageBox({kConfirmCancel, kAppCaption, ui::Buttons::YesNo, ui::Icon::Warning});
    }, true);
    return answer == ui::IDYES;
}

// The worker waits here, which is why `name` can be rewritten through its reference. The progress
// dialog is hidden while the question is up. Closing the question without choosing counts as
// Cancel, the initial result.
SendUi::SameName CSendProgressDialog::AskSameName(std::string& name) {
    SameName result = SameName::Cancel;
    onGui([this, &name, &result] {
        hide();
        CSameNameDialog dialog(name, owner_);
        const int answer = ui::runDialog(dialog);
        show();
        if (answer == kSameNameRenamed) {
            name = dialog.NewName();
            result = SameName::Rename;
        } else if (answer == ui::IDOK) {
            result = SameName::Overwrite;
        }
    }, true);
    return result;
}

void CSendProgressDialog::Open(const std::string& caption, int lower, int upper, int step, const std::string& text) {
    onGui([this, c = QString::fromStdString(caption)] {
        setWindowTitle(c);
        show();
    }, false);
    // Queued calls run in the order they were posted. The range must precede the position, because
    // the bar ignores a value outside its current range.
    SetRange(lower, upper);
    SetStep(step);
    SetPos(lower);
    SetText(text);
}

void CSendProgressDialog::Close() {
    onGui([this] { hide(); }, false);
}

CSameNameDialog::CSameNameDialog(const std::string& name, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("同じ名前のファイル"));
    auto* layout = new QVBoxLayout(this);
    const QString n = QString::fromStdString(name);
    auto* info = new QLabel(QStringLiteral("%1 と同名のﾌｧｲﾙが存在します。\n%1 を上書きしますか？").arg(n), this);
    edit_ = new QLineEdit(QString::fromStdString(SameNameShownName(name)), this);
    auto* buttons = new QDialogButtonBox(this);
    rename_ = buttons->addButton(QStringLiteral("違う名前(&R)"), QDialogButtonBox::ActionRole);
    auto* overwrite = buttons->addButton(QStringLiteral("上書き(&O)"), QDialogButtonBox::AcceptRole);
    auto* cancel = buttons->addButton(QStringLiteral("ｷｬﾝｾﾙ(&C)"), QDialogButtonBox::RejectRole);
    rename_->setEnabled(false);
    rename_->setDefault(true);
    layout->addWidget(info);
    layout->addWidget(edit_);
    layout->addWidget(buttons);
    // textEdited fires for the user's typing only, so filling in the name above leaves the rename
    // button disabled.
    connect(edit_, &QLineEdit::textEdited, this, [this] {
        rename_->setEnabled(true);
        rename_->setFocus();
    });
    connect(rename_, &QPushButton::clicked, this, [this] {
        const std::string made = SameNameNewName(edit_->text().toStdString());
        // A name that is not a plain file name is refused with a beep and the dialog stays open,
        // so NewName is set only from one that passed.
        if (!IsPlainFileName(made)) {
            ui::beep(ui::Icon::Warning);
            return;
        }
        newName_ = made;
        done(kSameNameRenamed);
    });
    connect(overwrite, &QPushButton::clicked, this, [this] { done(ui::IDOK); });
    connect(cancel, &QPushButton::clicked, this, [this] { done(ui::IDCANCEL); });
}

}  // namespace chartsetupce
