#include "platform/ui/test_report.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QString>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace ui {
namespace {

std::mutex g_reportMutex;
int g_fd = -1;  // the report, kept open while the variable names the same file
std::string g_path;
int g_grabs = 0;

int reportFd() {
    const char* env = std::getenv("TORVEK_TEST_REPORT");
    const std::string path = env ? env : "";
    if (path == g_path) return g_fd;
    if (g_fd >= 0) ::close(g_fd);
    g_fd = -1;
    g_path = path;
    g_grabs = 0;  // a new report starts its grabs from the named file again
    if (path.empty()) return -1;
    // Non-blocking open: a pipe nobody reads must not hang the program. Writes then block as usual.
    // write-check descriptor: the report pipe a test harness hands the program, appended line by line
    g_fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0644);
    if (g_fd >= 0) ::fcntl(g_fd, F_SETFL, ::fcntl(g_fd, F_GETFL) & ~O_NONBLOCK);
    return g_fd;
}

std::string nextGrabPath() {
    const char* grab = std::getenv("TORVEK_TEST_GRAB");
    if (!grab || !*grab) return {};
    ++g_grabs;
    if (g_grabs == 1) return grab;
    std::filesystem::path path(grab);
    path.replace_filename(path.stem().string() + "-" + std::to_string(g_grabs) + path.extension().string());
    return path.string();
}

bool writeAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

std::string plainText(const QString& text) {
    QString plain = text;
    plain.remove(QRegularExpression(QStringLiteral("&(?!&)")));
    return plain.toStdString();
}

std::string rectText(const QWidget* widget) {
    const QPoint at = widget->mapToGlobal(QPoint(0, 0));
    return std::to_string(at.x()) + " " + std::to_string(at.y()) + " " + std::to_string(widget->width()) + " " +
           std::to_string(widget->height());
}

std::string nameOf(const QObject* object) {
    const QString name = object->objectName();
    return name.isEmpty() ? std::string("-") : plainText(name).substr(0, 60);
}

// The key a scenario presses to learn that the program has handled everything sent before it.
constexpr int kSyncKey = Qt::Key_Pause;

// Input has its effect some time after the event itself is handled: a mnemonic letter or a button's
// click() presses the button at once and clicks it about 100 ms later, a command posted to the next
// turn of the loop opens or closes a dialog, a docked bar slides into place. A sync is answered only
// once two looks kSyncLookGap apart see the same windows, focus and front window and no button
// half-way through such a click. A program that never looks the same twice (a window moving for
// good) is answered after kSyncLookLimit with what stands then, so a scenario is never left waiting.
constexpr int kSyncLookGap = 40;      // ms
constexpr int kSyncLookLimit = 3000;  // ms

// What a person would notice change: the visible windows where they are, the window in front, the
// keyboard's widget; and whether a button is still showing a click that has not been made yet.
struct ProgramLook {
    std::vector<std::pair<const QWidget*, QRect>> windows;
    const QWidget* front = nullptr;
    const QWidget* focus = nullptr;
    bool clickPending = false;

    bool sameAs(const ProgramLook& other) const {
        return windows == other.windows && front == other.front && focus == other.focus;
    }
};

// Sees what a person would see change in the program (see the header) and reports it. Lives on the
// GUI thread for the whole process once started.
class TestProbe : public QObject {
public:
    explicit TestProbe(QApplication& app) : QObject(&app) {
        app.installEventFilter(this);
        connect(&app, &QApplication::focusChanged, this, [](QWidget*, QWidget* now) {
            if (now)
                reportTestEvent("focus " + std::string(now->metaObject()->className()) + " " + nameOf(now) + " " +
                                rectText(now));
        });
    }

    bool eventFilter(QObject* receiver, QEvent* event) override {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == kSyncKey) {
            if (static_cast<QKeyEvent*>(event)->isAutoRepeat()) return true;
            if (static_cast<QKeyEvent*>(event)->modifiers() & Qt::ShiftModifier) {
                reportUnderPointer();
                return true;
            }
            // Every input sent before it has been handled: once its effects have landed, say which
            // window is in front.
            answerSyncOnceSettled();
            return true;
        }
        if (event->type() == QEvent::KeyRelease && static_cast<QKeyEvent*>(event)->key() == kSyncKey)
            return true;
        if (event->type() != QEvent::Show || !receiver->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(receiver);
        if (auto* menu = qobject_cast<QMenu*>(widget)) {
            watchMenu(menu);
            return false;
        }
        const Qt::WindowType type = widget->windowType();
        if (widget->isWindow() && type != Qt::ToolTip && type != Qt::Popup && type != Qt::SplashScreen) {
            // Reported once it is placed and painted, so a test may click into it at once.
            QTimer::singleShot(0, widget, [widget] {
                if (widget->isVisible())
                    reportTestEvent("window " + std::string(widget->metaObject()->className()) + " " +
                                        rectText(widget) + " " + plainText(widget->windowTitle()),
                                    widget);
            });
        }
        return false;
    }

private:
    static void answerSyncOnceSettled() {
        struct Wait {
            QElapsedTimer since;
            std::optional<ProgramLook> last;
        };
        auto wait = std::make_shared<Wait>();
        wait->since.start();
        lookAgain(wait, 0);
    }

    template <class Wait>
    static void lookAgain(std::shared_ptr<Wait> wait, int afterMs) {
        QTimer::singleShot(afterMs, qApp, [wait] {
            ProgramLook now = lookNow();
            const bool settled = !now.clickPending && wait->last && wait->last->sameAs(now);
            if (settled || wait->since.elapsed() >= kSyncLookLimit) {
                QWidget* active = frontWindow();
                reportTestEvent(active ? "sync " + std::string(active->metaObject()->className()) + " " +
                                             plainText(active->windowTitle())
                                       : std::string("sync -"));
                return;
            }
            wait->last = std::move(now);
            lookAgain(wait, kSyncLookGap);
        });
    }

    static ProgramLook lookNow() {
        ProgramLook look;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->isVisible() && window->windowType() != Qt::ToolTip)
                look.windows.emplace_back(window, window->frameGeometry());
        look.front = frontWindow();
        look.focus = QApplication::focusWidget();
        // A button held down by the pointer or under an open pop-up (a tool button's menu) is not
        // waiting to click; one down with neither is in the middle of an animated click.
        if (QApplication::mouseButtons() == Qt::NoButton && !QApplication::activePopupWidget())
            for (QWidget* widget : QApplication::allWidgets())
                if (auto* button = qobject_cast<QAbstractButton*>(widget);
                    button && button->isDown() && button->isVisible()) {
                    look.clickPending = true;
                    break;
                }
        return look;
    }

    // What a person pointing there sees: the widget, where it is and what it shows. Tool buttons
    // and sliders take no focus, so this is how a test finds them.
    static void reportUnderPointer() {
        QWidget* widget = QApplication::widgetAt(QCursor::pos());
        if (!widget) {
            reportTestEvent("under -");
            return;
        }
        // A text box of several lines is under the pointer, not the inner viewport that draws it.
        if (auto* box = qobject_cast<QPlainTextEdit*>(widget->parentWidget()); box && box->viewport() == widget)
            widget = box;
        QString shown;
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            shown = button->text().isEmpty() ? button->toolTip() : button->text();
        else if (auto* slider = qobject_cast<QAbstractSlider*>(widget))
            shown = QString::number(slider->value());
        else if (auto* line = qobject_cast<QLineEdit*>(widget))
            shown = line->text();
        else if (auto* box = qobject_cast<QPlainTextEdit*>(widget))
            shown = box->toPlainText().replace(QChar(u'\n'), QChar(u' '));
        else if (auto* combo = qobject_cast<QComboBox*>(widget))
            shown = combo->currentText();
        else if (auto* label = qobject_cast<QLabel*>(widget))
            shown = label->text();
        // A menu's or the menu bar's command under the pointer, as a person reads it there.
        else if (auto* menu = qobject_cast<QMenu*>(widget)) {
            if (QAction* action = menu->actionAt(menu->mapFromGlobal(QCursor::pos()))) shown = action->text();
        } else if (auto* bar = qobject_cast<QMenuBar*>(widget)) {
            if (QAction* action = bar->actionAt(bar->mapFromGlobal(QCursor::pos()))) shown = action->text();
        }
        // A list's or tree's rows are drawn on its viewport: the row's text under the pointer.
        else if (auto* view = qobject_cast<QAbstractItemView*>(widget->parentWidget());
                 view && view->viewport() == widget)
            shown = view->indexAt(widget->mapFromGlobal(QCursor::pos())).data(Qt::DisplayRole).toString();
        reportTestEvent("under " + std::string(widget->metaObject()->className()) + " " + nameOf(widget) + " " +
                        rectText(widget) + " " + plainText(shown));
    }

    // The window input goes to: a modal window shown over the others, else the active one.
    static QWidget* frontWindow() {
        if (QWidget* modal = QApplication::activeModalWidget()) return modal;
        QWidget* front = nullptr;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->isVisible() && window->isModal() && window->windowType() != Qt::Popup) front = window;
        return front ? front : QApplication::activeWindow();
    }

    static void watchMenu(QMenu* menu) {
        std::string texts;
        int count = 0;
        for (QAction* action : menu->actions()) {
            if (action->isSeparator() || !action->isVisible() || !action->isEnabled())
                continue;
            if (count++) texts.append("|");
            texts.append(plainText(action->text()));
            if (action->menu()) texts.append(">");
        }
        std::string line = "menu ";
        line.append(std::to_string(count)).append(" ").append(texts);
        reportTestEvent(line);
        if (!menu->property("torvekTestProbe").toBool()) {
            menu->setProperty("torvekTestProbe", true);
            QObject::connect(menu, &QMenu::triggered, menu, [menu](QAction* action) {
                // A sub-menu passes its commands on to its parents: report each once.
                if (action->associatedObjects().contains(menu))
                    reportTestEvent("action " + plainText(action->text()));
            });
        }
    }
};

// Starts the probe when the tests ask for it and the GUI thread is here to host it.
void startProbeOnce() {
    static std::atomic<bool> started{false};
    if (started.load() || !std::getenv("TORVEK_TEST_PROBE"))
        return;
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app || QThread::currentThread() != app->thread() || started.exchange(true))
        return;
    new TestProbe(*app);
}

}  // namespace

bool testReportAsked() {
    const char* report = std::getenv("TORVEK_TEST_REPORT");
    return report && *report;
}

bool reportTestEvent(const std::string& event, QWidget* window) {
    startProbeOnce();
    std::lock_guard lock(g_reportMutex);
    const int fd = reportFd();
    if (fd < 0) return false;
    std::string line;
    for (char c : event) line += (c == '\t' || c == '\n' || c == '\r') ? ' ' : c;
    // A window is drawn only on its own thread; elsewhere the line goes without a picture. A hidden
    // window is not drawn either: grabbing it would make its native window at whatever size it has
    // before it is placed, and a later restore from maximised would go back to that size.
    if (window && window->isVisible() && QThread::currentThread() == window->thread()) {
        const std::string path = nextGrabPath();
        // The picture is complete on disk before the line that names it.
        // write-check picture: a window's picture for a test harness, into the harness's own folder
        if (!path.empty() && window->grab().save(QString::fromStdString(path), "PNG")) line += "\t" + path;
    }
    line += '\n';
    return writeAll(fd, line);
}

}  // namespace ui
