#include "chartview/shared/imm_edit.h"

namespace chartview {

CImmEdit::CImmEdit(int mode, QWidget* parent) : QLineEdit(parent), mode_(mode) { applyMode(); }

void CImmEdit::applyMode() {
    if (mode_ != kModeNoInputMethod) return;
    setAttribute(Qt::WA_InputMethodEnabled, false);
}

void CImmEdit::focusInEvent(QFocusEvent* event) {
    // QLineEdit turns the input method back on when its echo mode or read-only state changes.
    applyMode();
    QLineEdit::focusInEvent(event);
    applyMode();
}

void CImmEdit::changeEvent(QEvent* event) {
    QLineEdit::changeEvent(event);
    applyMode();
}

}  // namespace chartview
