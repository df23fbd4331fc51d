#pragma once
// The one offscreen application of the platform/ui tests.
#include <QApplication>

namespace ui_testing {

inline QApplication& app() {
    static int argc = 1;
    static char name[] = "ui_test";
    static char* argv[] = {name, nullptr};
    static QApplication* a = new QApplication(argc, argv);
    return *a;
}

}  // namespace ui_testing
