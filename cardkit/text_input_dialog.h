#pragma once
// CTextInputDialog: asks the user for one line of text (the bind-field page renames a field with
// it). A dialog that does not allow an empty text refuses OK with a message and keeps the focus.
#include "cardkit32_export.h"

#include <QDialog>

#include <string>

class QLabel;
class QLineEdit;

namespace cardkit {

inline constexpr int kTextInputMaxLength = 255;
inline constexpr const char* kMsgEnterText = "文字列を入力して下さい。";

class CARDKIT32_EXPORT CTextInputDialog : public QDialog {
public:
    // A null title, prompt or text leaves that part empty.
    CTextInputDialog(const char* title, const char* prompt, const char* text, bool allowEmpty,
                     QWidget* parent = nullptr);

    std::string GetText() const { return text_; }
    QLineEdit* edit() const { return edit_; }
    QLabel* prompt() const { return prompt_; }
    void accept() override;

private:
    QLabel* prompt_;
    QLineEdit* edit_;
    bool allowEmpty_;
    std::string text_;
};

}  // namespace cardkit
