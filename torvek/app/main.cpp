// Torvek, the main map program.
#include "torvek/app/torvek_app.h"

#include <QApplication>

#include <string>
#include <vector>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(torvek::kProgramName);
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.emplace_back(argv[i]);
    torvek::CTorvekApp program(std::move(arguments));
    int code = 0;
    if (program.InitInstance())
        code = QApplication::exec();
    const int exitCode = program.ExitInstance();
    return code != 0 ? code : exitCode;
}
