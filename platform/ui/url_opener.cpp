#include "platform/ui/url_opener.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QProcess>
#include <QUrl>

#include <mutex>

namespace ui {
namespace {

std::mutex g_openerMutex;
UrlOpener g_opener;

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
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return QDesktopServices::openUrl(url);
    // Without a GUI application the desktop's opener is asked directly; the text is one argument.
    return QProcess::startDetached(QStringLiteral("xdg-open"), {url.toString()});
}

}  // namespace ui
