// The one application object of a benchmark that makes widgets or spot objects, started after the
// run's data root so that $TORVEK_HOME is set before anything reads it.
#pragma once

#include "bench/bench_temp.h"

#include <QApplication>

#include <string>

namespace torvek_bench {

inline QApplication& application(DataRoot&, const char* program) {
    static int argc = 1;
    static std::string name = program;
    static char* argv[] = {name.data(), nullptr};
    // Never destroyed: a bench keeps its widgets to the process's end, and an application object
    // destroyed among the exit handlers tears their windows down after Qt's thread data is gone.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

}  // namespace torvek_bench
