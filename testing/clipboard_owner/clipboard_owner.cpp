// Another program of the desktop that copies: puts text, or a picture file's image, on the
// clipboard and keeps it there (answering the programs that paste it) until it is ended.
//
//   clipboard_owner text TEXT
//   clipboard_owner picture FILE
//
// Report line (to the pipe or file in $TORVEK_TEST_REPORT): "clipboard-owned" once the clipboard
// holds what was given. Exit codes: 1 bad arguments or a picture that cannot be read, 0 otherwise.
#include "platform/ui/test_report.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 3 || (arguments[1] != "text" && arguments[1] != "picture")) {
        std::fprintf(stderr, "usage: clipboard_owner text TEXT | picture FILE\n");
        return 1;
    }
    auto* data = new QMimeData;
    if (arguments[1] == "text") {
        data->setText(arguments[2]);
    } else {
        const QImage image(arguments[2]);
        if (image.isNull()) {
            std::fprintf(stderr, "clipboard_owner: cannot read %s\n", qPrintable(arguments[2]));
            delete data;
            return 1;
        }
        data->setImageData(image);
    }
    QGuiApplication::clipboard()->setMimeData(data);
    // Said from the event loop: by then the desktop has been told who owns the clipboard.
    QTimer::singleShot(0, [] { ui::reportTestEvent("clipboard-owned"); });
    return app.exec();
}
