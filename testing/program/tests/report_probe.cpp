// A program for the tests of the program runner: it reports the way the suite's programs do.
//   report_probe               "started", then "greeting=<first line of $TORVEK_HOME/greeting.txt>",
//                              then "shown" with a grab of its 80 x 60 window (orange), and keeps
//                              running until it is ended; it overwrites greeting.txt in its home
//   report_probe --silent      shows its window and never reports
//   report_probe --exit <n>    reports "started" and ends with code n
//   report_probe --quiet <n>   ends with code n without a report
//   report_probe --late        a window "probe" whose input has its effect late, for the scenario
//                              harness's tests: Alt+A opens a question "ask" (Yes/No, answered by
//                              their mnemonic letters, whose clicks are animated), Alt+L opens a
//                              dialog "later" 50 ms after its click; reports "ready" before it shows,
//                              then "pad <x> <y> <w> <h>", a pad on the screen that reports each
//                              press of a mouse button ("press") and each double click ("double")
#include "platform/ui/test_report.h"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

class Pad : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void mousePressEvent(QMouseEvent*) override { ui::reportTestEvent("press"); }
    void mouseDoubleClickEvent(QMouseEvent*) override { ui::reportTestEvent("double"); }
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 3 && args[1] == "--quiet") return args[2].toInt();
    if (args.size() >= 3 && args[1] == "--exit") {
        ui::reportTestEvent("started");
        return args[2].toInt();
    }
    if (args.size() >= 2 && args[1] == "--late") {
        QWidget window;
        window.setWindowTitle("probe");
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(new QLineEdit(&window));
        auto* ask = new QPushButton("&Ask", &window);
        auto* later = new QPushButton("&Later", &window);
        layout->addWidget(ask);
        layout->addWidget(later);
        auto* pad = new Pad(&window);
        pad->setMinimumSize(120, 60);
        layout->addWidget(pad);
        QObject::connect(ask, &QPushButton::clicked, &window, [&window] {
            QMessageBox box(QMessageBox::Question, "ask", "Go on?", QMessageBox::Yes | QMessageBox::No, &window);
            box.exec();
        });
        QObject::connect(later, &QPushButton::clicked, &window, [&window] {
            QTimer::singleShot(50, &window, [&window] {
                auto* dialog = new QDialog(&window);
                dialog->setWindowTitle("later");
                dialog->setAttribute(Qt::WA_DeleteOnClose);
                dialog->open();
            });
        });
        window.resize(200, 200);
        // The first report starts the probe, which then sees the window shown.
        ui::reportTestEvent("ready");
        window.show();
        QTimer::singleShot(0, pad, [pad] {
            const QPoint at = pad->mapToGlobal(QPoint(0, 0));
            ui::reportTestEvent("pad " + std::to_string(at.x()) + " " + std::to_string(at.y()) + " " +
                                std::to_string(pad->width()) + " " + std::to_string(pad->height()));
        });
        return app.exec();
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
