#pragma once
// The one offscreen application of the main program's tests.
#include <QApplication>

namespace torvek_testing {

inline QApplication& app() {
    static int argc = 1;
    static char name[] = "torvek_app_test";
    static char* argv[] = {name, nullptr};
    static QApplication* a = new QApplication(argc, argv);
    return *a;
}

// A fixture's first base when its members are widgets: the application exists before they do,
// whichever tests a run picks.
struct ApplicationFirst {
    ApplicationFirst() { app(); }
};

}  // namespace torvek_testing
