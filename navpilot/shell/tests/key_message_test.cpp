/*
 * Checks how Qt key events become Windows-style key message records for a page. VirtualKeyOf maps
 * a Qt key and a keypad flag to a key code; KeyMessagesOf turns a whole QKeyEvent into a list of
 * message, code and key data. A key with a code gives a key-down record, and its text gives a
 * character record after it, so an event can yield two records, one or none.
 */
#include "navpilot/shell/key_message.h"

#include <QKeyEvent>

#include <gtest/gtest.h>

#include <vector>

namespace {

using navpilot::PageKeyMessage;

// The keypad flag decides only between the two kinds of plus and minus here: Key_Plus gives VK_ADD
// with it and VK_OEM_PLUS without. A keypad 9 still gives plain '9'. Code 0 means the key has no
// mapping, as for Shift.
TEST(KeyMessage, QtKeysToVirtualKeyCodes) {
    struct Case {
        int qtKey;
        bool keypad;
        uint32_t code;
    } cases[] = {
        {Qt::Key_Return, false, navpilot::VK_RETURN},
        {Qt::Key_Enter, true, navpilot::VK_RETURN},
        {Qt::Key_PageUp, false, navpilot::VK_PRIOR},
        {Qt::Key_PageDown, false, navpilot::VK_NEXT},
        {Qt::Key_Home, false, navpilot::VK_HOME},
        {Qt::Key_End, false, navpilot::VK_END},
        {Qt::Key_Left, false, navpilot::VK_LEFT},
        {Qt::Key_Up, false, navpilot::VK_UP},
        {Qt::Key_Right, false, navpilot::VK_RIGHT},
        {Qt::Key_Down, false, navpilot::VK_DOWN},
        {Qt::Key_Plus, true, navpilot::VK_ADD},
        {Qt::Key_Minus, true, navpilot::VK_SUBTRACT},
        {Qt::Key_Plus, false, navpilot::VK_OEM_PLUS},
        {Qt::Key_Minus, false, navpilot::VK_OEM_MINUS},
        {Qt::Key_A, false, 'A'},
        {Qt::Key_Z, false, 'Z'},
        {Qt::Key_0, false, '0'},
        {Qt::Key_9, true, '9'},
        {Qt::Key_F1, false, navpilot::VK_F1},
        {Qt::Key_Escape, false, navpilot::VK_ESCAPE},
        {Qt::Key_Shift, false, 0},
        {Qt::Key_Eisu_toggle, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.qtKey);
        EXPECT_EQ(navpilot::VirtualKeyOf(c.qtKey, c.keypad), c.code);
    }
}

TEST(KeyMessage, ARecordPerMessageWithTheKeyData) {
    // The key data holds the repeat count 1 in its low word and the native scan code from bit 16
    // up: 0x38 gives 0x00380001. Both records of the key carry the same data.
    QKeyEvent letter(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, 0x38, 0x38, 0, QStringLiteral("b"));
    EXPECT_EQ(navpilot::KeyMessagesOf(letter), (std::vector<PageKeyMessage>{{navpilot::WM_KEYDOWN, 'B', 0x00380001u},
                                                                            {navpilot::WM_CHAR, 'b', 0x00380001u}}));

    // Auto-repeat sets bit 30, so scan code 0x74 gives 0x40740001. The text is empty, hence no
    // character record.
    QKeyEvent repeatedDown(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier, 0x74, 0x74, 0, QString(), true);
    EXPECT_EQ(navpilot::KeyMessagesOf(repeatedDown),
              (std::vector<PageKeyMessage>{{navpilot::WM_KEYDOWN, navpilot::VK_DOWN, 0x40740001u}}));

    QKeyEvent keypadPlus(QEvent::KeyPress, Qt::Key_Plus, Qt::KeypadModifier, 0, 0, 0, QStringLiteral("+"));
    EXPECT_EQ(
        navpilot::KeyMessagesOf(keypadPlus),
        (std::vector<PageKeyMessage>{{navpilot::WM_KEYDOWN, navpilot::VK_ADD, 1u}, {navpilot::WM_CHAR, '+', 1u}}));

    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, 0, 0, 0, QStringLiteral("\r"));
    EXPECT_EQ(
        navpilot::KeyMessagesOf(enter),
        (std::vector<PageKeyMessage>{{navpilot::WM_KEYDOWN, navpilot::VK_RETURN, 1u}, {navpilot::WM_CHAR, '\r', 1u}}));

    // A kana typed through an input method has no key code: only its character.
    QKeyEvent kana(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromUtf8("あ"));
    // 0x3042 is the UTF-16 value of the kana; with scan code 0 the key data is just the count 1.
    EXPECT_EQ(navpilot::KeyMessagesOf(kana), (std::vector<PageKeyMessage>{{navpilot::WM_CHAR, 0x3042u, 1u}}));

    QKeyEvent shift(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
    EXPECT_TRUE(navpilot::KeyMessagesOf(shift).empty());
}

}  // namespace
