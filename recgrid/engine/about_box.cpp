/*
 * Builds a small dialog on the stack and hands it to the dialog runner; its layout, label and
 * buttons are its children and are destroyed with it.
 */
#include "recgrid/engine/about_box.h"

#include "platform/ui/runners.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

namespace recgrid {

void runAboutBox(const std::string& name) {
    QDialog dialog;
    dialog.setWindowTitle(QString::fromStdString(name));
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QString::fromStdString(name + " Version 1.0"), &dialog));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &dialog);
    // The button box only emits a signal; this connection makes OK close the dialog.
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    layout->addWidget(buttons);
    ui::runDialog(dialog);
}

}  // namespace recgrid
