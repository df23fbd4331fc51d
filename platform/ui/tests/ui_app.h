#pragma once
// The one offscreen application of the platform/ui tests.
#include "testing/qt_settings_in_root.h"

#include <QApplication>

namespace ui_testing {

inline QApplication& app() {
    static int argc = 1;
    static char name[] = "ui_test";
    static char* argv[] = {name, nullptr};
    static QApplication* a = [] {
        auto* made = new QApplication(argc, argv);
        torvek_testing::keepQtSettingsInEachRoot();
        return made;
    }();
    return *a;
}

}  // namespace ui_testing
