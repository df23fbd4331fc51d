// torvek-default-forms <folder>
// Writes the shipped card forms ("標準.fst" and "標準.fzt") into the folder; the build runs it into
// its system folder's forms.
#include "torvek/app/shipped/default_forms.h"

#include "platform/ui/message_box.h"

#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    // Run by the build: no display, and the card library's messages go to the log.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    int qtArgc = 1;
    QGuiApplication app(qtArgc, argv);
    ui::setMessageBoxHook([&](const ui::MessageBoxRequest& request) {
        std::fprintf(stderr, "%s: %s\n", argv[0], request.text.c_str());
        return ui::IDOK;
    });
    const std::string failed = torvek::WriteDefaultForms(argv[1]);
    if (!failed.empty()) {
        std::fprintf(stderr, "%s: %s\n", argv[0], failed.c_str());
        return 1;
    }
    return 0;
}
