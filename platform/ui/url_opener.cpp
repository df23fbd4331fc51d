#include "platform/ui/url_opener.h"

#include "platform/ui/message_box.h"

#include <QGuiApplication>
#include <QProcess>
#include <QTimer>
#include <QUrl>

#include <mutex>

namespace ui {
namespace {

std::mutex g_openerMutex;
UrlOpener g_opener;

// The desktop opener's own exit codes: 2 a file that is not there, 3 no program for it, 4 the
// program failed.
constexpr int kOpenerNoFile = 2;
constexpr int kOpenerNoProgram = 3;

std::string openerFailureText(int code, const std::string& target) {
    if (code == kOpenerNoFile) return "次のファイルが見つかりません。\n" + target;
    if (code == kOpenerNoProgram) return "次のファイルを開くアプリケーションが見つかりませんでした。\n" + target;
    return "次のファイルを開けませんでした。\n" + target;
}

// The opener runs as a child of the program, so that its answer is heard: the desktop's opener
// starts without complaint and only then finds that nothing can open the target, which the user
// would otherwise never learn. A program it starts outlives it.
bool startDesktopOpener(const QUrl& url, const std::string& target) {
    auto* opener = new QProcess(QCoreApplication::instance());
    opener->setProcessChannelMode(QProcess::ForwardedChannels);
    QObject::connect(opener, &QProcess::finished, opener, [opener, target](int code, QProcess::ExitStatus status) {
        opener->deleteLater();
        if (status != QProcess::NormalExit || code == 0) return;
        // Told from the loop, not from inside the signal of the finished process.
        QTimer::singleShot(0, [text = openerFailureText(code, target)] {
            ui::messageBox(text, ui::Buttons::Ok, ui::Icon::Warning);
        });
    });
    opener->start(QStringLiteral("xdg-open"), {url.isLocalFile() ? url.toLocalFile() : url.toString()});
    if (!opener->waitForStarted()) {
        delete opener;
        return false;
    }
    return true;
}

}  // namespace

void setUrlOpener(UrlOpener opener) {
    std::lock_guard lock(g_openerMutex);
    g_opener = std::move(opener);
}

bool openUrl(const std::string& urlOrPath) {
    UrlOpener opener;
    {
        std::lock_guard lock(g_openerMutex);
        opener = g_opener;
    }
    if (opener) return opener(urlOrPath);
    if (urlOrPath.empty()) return false;
    const QString text = QString::fromStdString(urlOrPath);
    const QUrl url = text.startsWith('/') ? QUrl::fromLocalFile(text) : QUrl(text);
    if (!url.isValid()) return false;
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return startDesktopOpener(url, urlOrPath);
    // Without a GUI application the desktop's opener is asked directly; the text is one argument.
    return QProcess::startDetached(QStringLiteral("xdg-open"), {url.toString()});
}

}  // namespace ui
