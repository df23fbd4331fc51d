/*
 * Checks how the mode given to CImmEdit affects Qt's input-method attribute: mode 3 holds it off,
 * mode 0 leaves it as in a plain QLineEdit.
 */
#include "chartview/shared/imm_edit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>

namespace {

QApplication& app() {
    // Static because QApplication keeps a reference to argc and uses argv for as long as it lives.
    static int argc = 1;
    static char name[] = "imm_edit_test";
    static char* argv[] = {name, nullptr};
    static QApplication* a = new QApplication(argc, argv);
    return *a;
}

TEST(ImmEdit, ModeThreeKeepsTheInputMethodOffAfterFocusAndStateChanges) {
    app();
    chartview::CImmEdit edit(3);
    EXPECT_FALSE(edit.testAttribute(Qt::WA_InputMethodEnabled));
    // A plain line edit turns it back on when it becomes editable again or its echo mode changes.
    edit.setReadOnly(true);
    edit.setReadOnly(false);
    edit.setEchoMode(QLineEdit::Password);
    edit.setEchoMode(QLineEdit::Normal);
    QFocusEvent focus(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(&edit, &focus);
    EXPECT_FALSE(edit.testAttribute(Qt::WA_InputMethodEnabled));
}

TEST(ImmEdit, OtherModesLeaveTheInputMethodAlone) {
    app();
    chartview::CImmEdit edit(0);
    QLineEdit plain;
    // Compared with a plain edit rather than a fixed value, so Qt's own default decides.
    EXPECT_EQ(edit.testAttribute(Qt::WA_InputMethodEnabled), plain.testAttribute(Qt::WA_InputMethodEnabled));
}

}  // namespace
