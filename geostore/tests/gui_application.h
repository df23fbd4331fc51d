#pragma once
// Text needs the fonts, and pictures inside objects the image readers, of a GUI application: the
// first test that draws or decodes makes one (offscreen unless the caller chose a platform) for
// the rest of the program.
#include <QtGui/QGuiApplication>

#include <cstdio>
#include <cstdlib>

namespace geostore_testing {

inline void ensureGuiApplication(const char* program = "geostore_tests") {
    if (QGuiApplication::instance()) return;
    static int argc = 1;
    static char name[64] = {};
    static char* argv[] = {name, nullptr};
    std::snprintf(name, sizeof name, "%s", program);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    new QGuiApplication(argc, argv);
}

}  // namespace geostore_testing
