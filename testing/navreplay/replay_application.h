#pragma once
// The one QCoreApplication of a replay test executable: the client's timers and the pseudo-terminal's
// notifiers run on its event loop. Made on first use, by whichever test comes first.
#include <QCoreApplication>

namespace navreplay {

inline QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "navreplay_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

}  // namespace navreplay
