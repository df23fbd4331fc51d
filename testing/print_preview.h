#pragma once
// The print preview's own print button, pressed as the user presses it, for tests that answer the
// preview through the dialog hook.
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QPrintDialog>
#include <QTimer>

namespace torvek_testing {

// Presses the print button of `preview`; false when it has none. Should the button open Qt's own
// print dialog (shown past the dialog hook), that dialog is answered OK as the user would, so that
// the press returns whichever way the button prints.
inline bool pressPreviewPrint(QDialog& preview) {
    const QString text = QCoreApplication::translate("QPrintPreviewDialog", "Print");
    for (QAction* action : preview.findChildren<QAction*>()) {
        if (action->text() != text) continue;
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [] {
            if (auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget())) dialog->accept();
        });
        answer.start(50);
        action->trigger();
        return true;
    }
    return false;
}

}  // namespace torvek_testing
