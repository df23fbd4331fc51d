/*
 * Runs a prompt, one line edit and OK and Cancel. The typed text reaches text_ only through
 * accept(), so after Cancel GetText() still returns the text given at construction.
 */
#include "cardkit/text_input_dialog.h"

#include "platform/ui/message_box.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace cardkit {

CTextInputDialog::CTextInputDialog(const char* title, const char* prompt, const char* text, bool allowEmpty,
                                   QWidget* parent)
    : QDialog(parent), allowEmpty_(allowEmpty), text_(text ? text : "") {
    setWindowTitle(QString::fromUtf8(title ? title : ""));
    auto* layout = new QVBoxLayout(this);
    prompt_ = new QLabel(QString::fromUtf8(prompt ? prompt : ""), this);
    edit_ = new QLineEdit(this);
    // Set before the text, so a longer initial text is cut in the edit, though text_ keeps it
    // whole until OK.
    edit_->setMaxLength(kTextInputMaxLength);
    edit_->setText(QString::fromStdString(text_));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CTextInputDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CTextInputDialog::reject);
    layout->addWidget(prompt_);
    layout->addWidget(edit_);
    layout->addWidget(buttons);
    edit_->setFocus();
}

void CTextInputDialog::accept() {
    const std::string text = edit_->text().toStdString();
    // Only a zero-length text is refused; a single space passes, as nothing is trimmed.
    if (!allowEmpty_ && text.empty()) {
        ui::messageBox(kMsgEnterText, ui::Buttons::Ok, ui::Icon::Warning);
        edit_->setFocus();
        return;
    }
    // Stored before the base accept() closes the dialog, so handlers of its signals already read
    // the new text.
    text_ = text;
    QDialog::accept();
}

}  // namespace cardkit
