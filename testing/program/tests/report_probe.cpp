// A program for the tests of the program runner: it reports the way the suite's programs do.
//   report_probe               "started", then "greeting=<first line of $TORVEK_HOME/greeting.txt>",
//                              then "shown" with a grab of its 80 x 60 window (orange), and keeps
//                              running until it is ended; it overwrites greeting.txt in its home
//   report_probe --silent      shows its window and never reports
//   report_probe --exit <n>    reports "started" and ends with code n
//   report_probe --quiet <n>   ends with code n without a report
#include "platform/ui/test_report.h"

#include <QApplication>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>

#include <cstdlib>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 3 && args[1] == "--quiet") return args[2].toInt();
    if (args.size() >= 3 && args[1] == "--exit") {
        ui::reportTestEvent("started");
        return args[2].toInt();
    }
    QWidget window;
    window.resize(80, 60);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, QColor(255, 128, 0));
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    window.show();
    if (args.size() < 2 || args[1] != "--silent") {
        QTimer::singleShot(0, &window, [&] {
            ui::reportTestEvent("started");
            ui::reportTestEvent("platform=" + QGuiApplication::platformName().toStdString());
            const char* home = std::getenv("TORVEK_HOME");
            const std::string greetingFile = std::string(home ? home : ".") + "/greeting.txt";
            std::string greeting;
            std::getline(std::ifstream(greetingFile), greeting);
            ui::reportTestEvent("greeting=" + greeting);
            std::ofstream(greetingFile) << "written by the probe\n";
            ui::reportTestEvent("shown", &window);
        });
    }
    return app.exec();
}
