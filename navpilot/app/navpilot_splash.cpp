/*
 * Sets up and drives the suite's shared splash window for NavPilot, keeping no state of its own:
 * the picture, the time-out and the switch are handed to CSplashWnd, which the later calls go
 * through.
 */
#include "navpilot/app/navpilot_splash.h"

#include "navpilot/app/navpilot_resources.h"
#include "programkit/splash_wnd.h"

namespace navpilot {

bool SplashWanted(const QStringList& arguments) {
    for (const QString& argument : arguments) {
        // The length test runs first, so argument[0] is not read on an empty string; a lone "-" is
        // skipped too.
        if (argument.size() < 2 || (argument[0] != u'-' && argument[0] != u'/')) continue;
        const QString name = argument.mid(1);
        // The whole name must match: "/EMBEDDING" does, "--Embedding" does not, since one dash
        // remains.
        if (name.compare(QLatin1String("Embedding"), Qt::CaseInsensitive) == 0 ||
            name.compare(QLatin1String("Automation"), Qt::CaseInsensitive) == 0)
            return false;
    }
    return true;
}

void EnableSplashScreen(bool enable) {
    torvek::CSplashWnd::SetPicture({[] { return NavPilotPackedBitmap(IDB_SPLASH); }, kSplashTimeoutMs});
    torvek::CSplashWnd::Enable(enable);
}

void ShowSplashScreen(QWidget* owner) { torvek::CSplashWnd::Show(owner); }

bool PreTranslateAppMessage(const QEvent* event) { return torvek::CSplashWnd::PreTranslate(event); }

void HideSplashScreen() {
    // With no current splash the pointer is null and nothing happens.
    if (torvek::CSplashWnd* splash = torvek::CSplashWnd::Current()) splash->Hide();
}

}  // namespace navpilot
