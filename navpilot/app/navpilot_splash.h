#pragma once
// NavPilot's splash: the suite's splash window (programkit/splash_wnd.h) with NavPilot's picture
// 169 and its 750 ms, shown unless the program was started as a server.
#include <QStringList>

class QEvent;
class QWidget;

namespace navpilot {

inline constexpr int kSplashTimeoutMs = 750;

// False when the command line carries an embedding or automation switch ("-" or "/" before
// "Embedding" or "Automation", in any case).
bool SplashWanted(const QStringList& arguments);

// The program's picture and time, and the switch (the command line's answer).
void EnableSplashScreen(bool enable);
// The splash over the owner (or the screen) when enabled and none shows.
void ShowSplashScreen(QWidget* owner);
// A key or mouse-button press while the splash shows hides it and is consumed (true).
bool PreTranslateAppMessage(const QEvent* event);
void HideSplashScreen();

}  // namespace navpilot
