#pragma once
// The one offscreen application of the document/view tests.
#include <QApplication>

namespace docview_testing {

inline QApplication& app() {
    static int argc = 1;
    static char name[] = "docview_test";
    static char* argv[] = {name, nullptr};
    static QApplication* a = new QApplication(argc, argv);
    return *a;
}

}  // namespace docview_testing
