#pragma once
// One offscreen QApplication for the tests of this executable that need widgets.
#include <QApplication>

namespace appservices_testing {

inline QApplication& application() {
    static int argc = 1;
    static char name[] = "appservices_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

}  // namespace appservices_testing
