// The conversion runs on the user-interface thread, so the window keeps the application painted by
// processing the waiting events at every step; input events are left waiting, since the engine and
// its views must not be re-entered while a conversion holds them.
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
#include <QtWidgets/QVBoxLayout>

namespace recgrid {

namespace {
constexpr const char* kDefaultTitle = "変換中";
constexpr const char* kFirstPercent = " 0 %";
constexpr const char* kFirstText = "変換中...";
}  // namespace

struct CConvertProgressDlg::OwnerRef {
    QPointer<QWidget> widget;
};

class CConvertProgressDlg::Window : public QDialog {
public:
    Window(const QString& title, int lower, int upper, int step) {
        setObjectName("ConvertProgress");
        setWindowTitle(title);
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
        line = new QLabel(QString::fromUtf8(kFirstText), this);
        line->setObjectName("Text");
        layout->addWidget(bar);
        layout->addWidget(percent);
        layout->addWidget(line);
        setFixedWidth(320);
    }
    // Escape does not end a conversion that cannot be cancelled.
    void reject() override {}
    void closeEvent(QCloseEvent* event) override {
        if (!closing) event->ignore();
    }

    QProgressBar* bar = nullptr;
    QLabel* percent = nullptr;
    QLabel* line = nullptr;
    bool closing = false;
    int step_ = 1;
};

CConvertProgressDlg::CConvertProgressDlg(std::string title)
    : title_(title.empty() ? kDefaultTitle : std::move(title)), owner_(std::make_unique<OwnerRef>()) {}

CConvertProgressDlg::~CConvertProgressDlg() {
    if (window_) DestroyWindow();
}

bool CConvertProgressDlg::Create(QWidget* owner) {
    if (window_) return true;
    owner_->widget = owner;
    disabledOwner_ = false;
    if (owner && owner->isEnabled()) {
        owner->setEnabled(false);
        disabledOwner_ = true;
    }
    if (failCreate_ || !qobject_cast<QApplication*>(QCoreApplication::instance())) {
        failCreate_ = false;
        enableOwnerAgain();
        return false;
    }
    // A window of its own (no parent), so that disabling the owner leaves it enabled.
    window_ = std::make_unique<Window>(QString::fromStdString(title_), lower_, upper_, step_);
    position_ = lower_;
    window_->adjustSize();
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = window_->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window_->move(frame.topLeft());
    }
    window_->show();
    return true;
}

void CConvertProgressDlg::SetText(const std::string& text) {
    if (window_) window_->line->setText(QString::fromStdString(text));
}

int CConvertProgressDlg::SetPos(int position) {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    const int previous = position_;
    if (!window_) return previous;
    window_->bar->setValue(position);
    position_ = window_->bar->value();
    const QString shown = QString::number(percentFor(position_, lower_, upper_)) + QLatin1Char('%');
    if (window_->percent->text() != shown) window_->percent->setText(shown);
    return previous;
}

void CConvertProgressDlg::DestroyWindow() {
    enableOwnerAgain();
    if (window_) {
        window_->closing = true;
        window_->close();
        window_.reset();
    }
}

QWidget* CConvertProgressDlg::window() const { return window_.get(); }

std::string CConvertProgressDlg::percentText() const {
    return window_ ? window_->percent->text().toStdString() : std::string();
}

std::string CConvertProgressDlg::text() const { return window_ ? window_->line->text().toStdString() : std::string(); }

int CConvertProgressDlg::percentFor(int position, int lower, int upper) {
    if (upper == lower) return 0;
    const int percent = static_cast<int>(int64_t{position - lower} * 100 / (upper - lower));
    return percent == 100 ? percent : percent % 100;
}

void CConvertProgressDlg::enableOwnerAgain() {
    if (disabledOwner_ && owner_->widget) owner_->widget->setEnabled(true);
    disabledOwner_ = false;
}

}  // namespace recgrid
