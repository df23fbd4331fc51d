// The conversion runs on the user-interface thread, so the window keeps the application painted by
// processing the waiting events as it steps. The engine and its views must not be re-entered while
// a conversion holds them: input waits, or for a cancellable run only this window's own input (its
// Cancel button) gets through and input for other windows is dropped.
#include "recgrid/exchange/convert_progress_dlg.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtGui/QCloseEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <cstdio>

namespace recgrid {

namespace {
constexpr const char* kDefaultTitle = "変換中";
// Spelled differently from the "0%" that SetPos writes, so the first SetPos replaces it even at
// position 0.
constexpr const char* kFirstPercent = " 0 %";
constexpr const char* kFirstText = "変換中...";
constexpr const char* kCancel = "キャンセル";

// Names the events the gate may drop. Everything else, painting and timers included, falls to the
// default and is let through.
bool isUserInput(QEvent::Type type) {
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::ContextMenu:
    case QEvent::Drop:
    case QEvent::DragEnter:
    case QEvent::DragMove:
        return true;
    default:
        return false;
    }
}
}  // namespace

// Drops user input for every widget but the progress window and its children while it is up.
class CConvertProgressDlg::InputGate : public QObject {
public:
    // A filter on the application object sees events before the widget they are meant for, which
    // lets one filter cover every window.
    explicit InputGate(QWidget* window) : window_(window) { QCoreApplication::instance()->installEventFilter(this); }
    ~InputGate() override {
        // The application object may already be gone when the gate is destroyed late, and then
        // there is nothing to remove the filter from.
        if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Input addressed to an object that is not a widget passes. Qt hands native input to a
        // window object first and then to the widget, so dropping it at that stage would lose the
        // Cancel button's clicks too.
        if (!isUserInput(event->type()) || !watched->isWidgetType()) return false;
        auto* widget = static_cast<QWidget*>(watched);
        // True drops the event. If the progress window is gone, input for every widget is dropped
        // for as long as the gate exists.
        return !(window_ && (widget == window_ || window_->isAncestorOf(widget)));
    }

private:
    QPointer<QWidget> window_;
};

// Holds the owner weakly, since it may be deleted while events are processed during the run; the
// pointer then reads as null.
struct CConvertProgressDlg::OwnerRef {
    QPointer<QWidget> widget;
};

class CConvertProgressDlg::Window : public QDialog {
public:
    Window(const QString& title, int lower, int upper, int step) {
        setObjectName("ConvertProgress");
        setWindowTitle(title);
        // With CustomizeWindowHint only the hints named here apply, so the title bar carries no
        // close button.
        setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
        auto* layout = new QVBoxLayout(this);
        bar = new QProgressBar(this);
        bar->setObjectName("Progress1");
        bar->setRange(lower, upper);
        bar->setValue(lower);
        bar->setTextVisible(false);
        step_ = step;
        percent = new QLabel(QString::fromUtf8(kFirstPercent), this);
        percent->setObjectName("Percent");
        percent->setAlignment(Qt::AlignCenter);
        timeLeft = new QLabel(this);
        timeLeft->setObjectName("TimeLeft");
        timeLeft->setAlignment(Qt::AlignCenter);
        line = new QLabel(QString::fromUtf8(kFirstText), this);
        line->setObjectName("Text");
        cancel = new QPushButton(QString::fromUtf8(kCancel), this);
        cancel->setObjectName("Cancel");
        // A push button in a QDialog is auto-default unless told otherwise, and Enter would then
        // press Cancel.
        cancel->setAutoDefault(false);
        layout->addWidget(bar);
        layout->addWidget(percent);
        layout->addWidget(timeLeft);
        layout->addWidget(line);
        layout->addWidget(cancel, 0, Qt::AlignHCenter);
        setFixedWidth(320);
    }
    // Escape does not end a conversion that cannot be cancelled.
    void reject() override {}
    // Refuses any close request until DestroyWindow sets closing. The base class is not called,
    // because its handler goes through reject, which does nothing here.
    void closeEvent(QCloseEvent* event) override {
        if (!closing) event->ignore();
    }

    QProgressBar* bar = nullptr;
    QLabel* percent = nullptr;
    QLabel* timeLeft = nullptr;
    QLabel* line = nullptr;
    QPushButton* cancel = nullptr;
    bool closing = false;
    int step_ = 1;
};

// The owner reference is made here and kept for the object's life, so Create and enableOwnerAgain
// can use it without a null check.
CConvertProgressDlg::CConvertProgressDlg(std::string title)
    : title_(title.empty() ? kDefaultTitle : std::move(title)), owner_(std::make_unique<OwnerRef>()) {}

// Defined here, where Window, InputGate and OwnerRef are complete types, as their unique_ptr
// members need for deletion.
CConvertProgressDlg::~CConvertProgressDlg() {
    if (window_) DestroyWindow();
}

bool CConvertProgressDlg::Create(QWidget* owner) {
    // A second call while the window is up succeeds without effect; the owner passed to it is
    // ignored.
    if (window_) return true;
    owner_->widget = owner;
    disabledOwner_ = false;
    // An owner that is already disabled is left alone and not remembered, so ending the run does
    // not enable what someone else disabled.
    if (owner && owner->isEnabled()) {
        owner->setEnabled(false);
        disabledOwner_ = true;
    }
    // Widgets need a QApplication, so a process with only a core application gets false. The
    // forced test failure is used up by one call, and either way the owner is given back.
    if (failCreate_ || !qobject_cast<QApplication*>(QCoreApplication::instance())) {
        failCreate_ = false;
        enableOwnerAgain();
        return false;
    }
    // A window of its own (no parent), so that disabling the owner leaves it enabled.
    window_ = std::make_unique<Window>(QString::fromStdString(title_), lower_, upper_, step_);
    position_ = lower_;
    cancelled_ = false;
    // Runs from within pump. It only sets the flag and greys the button, so the run goes on until
    // its own next look at cancelled(). With the window as context, the connection ends when the
    // window does.
    QObject::connect(window_->cancel, &QPushButton::clicked, window_.get(), [this] {
        cancelled_ = true;
        if (window_) window_->cancel->setEnabled(false);
    });
    window_->cancel->setVisible(cancellable_);
    // Without Cancel no gate is needed, as pump then holds all user input back itself.
    if (cancellable_) gate_ = std::make_unique<InputGate>(window_.get());
    phaseStart_ = lastPump_ = std::chrono::steady_clock::now();
    // The size must be final before the frame is measured, or the window would be centred by the
    // wrong rectangle.
    window_->adjustSize();
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = window_->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window_->move(frame.topLeft());
    }
    window_->show();
    return true;
}

// Opening removes the gate, which also turns pump back to excluding input; the message box gets
// its input from its own event loop. Closing makes a gate only for a cancellable run whose window
// is up, and a repeated false keeps the existing one.
void CConvertProgressDlg::SetOtherInputAllowed(bool allowed) {
    if (allowed) {
        gate_.reset();
    } else if (cancellable_ && window_ && !gate_) {
        gate_ = std::make_unique<InputGate>(window_.get());
    }
}

void CConvertProgressDlg::SetText(const std::string& text) {
    if (window_) window_->line->setText(QString::fromStdString(text));
}

void CConvertProgressDlg::pump() {
    // Taken before the events run, so the interval counts from the start of one pump to the next,
    // including the time the handlers take.
    lastPump_ = std::chrono::steady_clock::now();
    // Input flows only through the gate that lets the Cancel button's own through.
    QCoreApplication::processEvents(gate_ ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
}

int CConvertProgressDlg::SetPos(int position) {
    const auto now = std::chrono::steady_clock::now();
    const int previous = position_;
    // After a failed Create the run still calls this: events are let through at the interval, but
    // no position is recorded, so the answer stays the same.
    if (!window_) {
        if (now - lastPump_ >= kPumpInterval) pump();
        return previous;
    }
    const int shownBefore = window_->bar->value();
    const bool moved = position != shownBefore;
    // The bar and its texts are moved first and painted together by the events let through after:
    // the bar alone would repaint itself at once, a second paint of the window at every step.
    window_->bar->setUpdatesEnabled(false);
    window_->bar->setValue(position);
    window_->bar->setUpdatesEnabled(true);
    // Read back from the bar because QProgressBar ignores a value outside its range: with bounds 0
    // to 100, SetPos(150) leaves the old position, and the texts below follow the bar.
    position_ = window_->bar->value();
    // A bar moved back starts a new phase of the run: its time left is measured afresh.
    if (position_ < shownBefore || position_ == lower_) phaseStart_ = now;
    const QString shown = QString::number(percentFor(position_, lower_, upper_)) + QLatin1Char('%');
    // The text is set only when it differs, so steps within one percent do not touch the label.
    if (window_->percent->text() != shown) window_->percent->setText(shown);
    const QString left = QString::fromStdString(timeLeftFor(
        position_, lower_, upper_, std::chrono::duration_cast<std::chrono::milliseconds>(now - phaseStart_)));
    if (window_->timeLeft->text() != left) window_->timeLeft->setText(left);
    // Comes last because the handlers it runs may change this object, even end the window; after
    // it only the local previous is used.
    if (moved || now - lastPump_ >= kPumpInterval) pump();
    return previous;
}

// Assumes the rest goes at the pace so far. With 25 of 100 done after 10,100 ms, 10,100 × 75 / 25
// gives 30,300 ms, and adding 999 before dividing by 1000 rounds that up to 31 seconds.
std::string CConvertProgressDlg::timeLeftFor(int position, int lower, int upper, std::chrono::milliseconds elapsed) {
    const int64_t done = int64_t{position} - lower;
    const int64_t all = int64_t{upper} - lower;
    // Empty bounds and no progress leave before the division by done below. A very short run gives
    // no estimate, as its pace says little yet.
    if (all <= 0 || done <= 0 || elapsed < std::chrono::milliseconds(500)) return {};
    if (done >= all) return "残り 0 秒";
    const int64_t seconds = (elapsed.count() * (all - done) / done + 999) / 1000;
    char text[64];
    // The two largest units are shown, the smaller padded to two digits: 125 seconds give "残り約 2 分
    // 05 秒", and 3725 give "残り約 1 時間 02 分" with the last 5 seconds left off.
    if (seconds < 60) std::snprintf(text, sizeof text, "残り約 %lld 秒", static_cast<long long>(seconds));
    else if (seconds < 3600)
        std::snprintf(text, sizeof text, "残り約 %lld 分 %02lld 秒", static_cast<long long>(seconds / 60),
                      static_cast<long long>(seconds % 60));
    else
        std::snprintf(text, sizeof text, "残り約 %lld 時間 %02lld 分", static_cast<long long>(seconds / 3600),
                      static_cast<long long>(seconds / 60 % 60));
    return text;
}

// The owner is enabled before the window closes, so that it can become active again. Calling this
// twice does no harm, and cancelled() keeps its answer afterwards.
void CConvertProgressDlg::DestroyWindow() {
    enableOwnerAgain();
    gate_.reset();
    if (window_) {
        // Must precede close(), since closeEvent ignores the request while this is false.
        window_->closing = true;
        window_->close();
        window_.reset();
    }
}

QWidget* CConvertProgressDlg::window() const { return window_.get(); }

// Answers the label as shown, so it is " 0 %" between Create and the first SetPos, and empty
// without a window.
std::string CConvertProgressDlg::percentText() const {
    return window_ ? window_->percent->text().toStdString() : std::string();
}

std::string CConvertProgressDlg::timeLeftText() const {
    return window_ ? window_->timeLeft->text().toStdString() : std::string();
}

std::string CConvertProgressDlg::text() const { return window_ ? window_->line->text().toStdString() : std::string(); }

// Rounds toward zero: position 5 within 0 to 8 gives 500 / 8, shown as 62. Equal bounds answer 0
// instead of dividing by zero.
int CConvertProgressDlg::percentFor(int position, int lower, int upper) {
    if (upper == lower) return 0;
    const int percent = static_cast<int>(int64_t{position - lower} * 100 / (upper - lower));
    // Matters only for a position outside the bounds, such as 250 within 0 to 100, which gives 50.
    // SetPos passes the bar's own value, which stays inside them.
    return percent == 100 ? percent : percent % 100;
}

// Does nothing if the owner was deleted meanwhile. Clearing the flag keeps a later call from
// enabling an owner that has since been disabled for another reason.
void CConvertProgressDlg::enableOwnerAgain() {
    if (disabledOwner_ && owner_->widget) owner_->widget->setEnabled(true);
    disabledOwner_ = false;
}

}  // namespace recgrid
