/*
 * Translates a Qt key event into Windows-style messages: a WM_KEYDOWN with the virtual key, then a
 * WM_CHAR with the typed character. Each is decided separately, so one event can give both, either
 * or none.
 */
#include "navpilot/shell/key_message.h"

#include <QKeyEvent>

namespace navpilot {

uint32_t VirtualKeyOf(int qtKey, bool keypad) {
    // Letters, digits and function keys run consecutively in both numberings, so an offset is
    // enough: Qt::Key_F5 becomes VK_F1 + 4.
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return 'A' + (qtKey - Qt::Key_A);
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return '0' + (qtKey - Qt::Key_0);
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) return VK_F1 + (qtKey - Qt::Key_F1);
    switch (qtKey) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Tab: return VK_TAB;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Plus: return keypad ? VK_ADD : VK_OEM_PLUS;
    case Qt::Key_Minus: return keypad ? VK_SUBTRACT : VK_OEM_MINUS;
    default: return 0;
    }
}

std::vector<PageKeyMessage> KeyMessagesOf(const QKeyEvent& event) {
    std::vector<PageKeyMessage> out;
    // Repeat count 1, scan code in bits 16 to 23, and bit 30 for a key already down: scan code
    // 0x1E on auto-repeat gives 0x401E0001.
    const uint32_t data = 1u | ((event.nativeScanCode() & 0xFFu) << 16) | (event.isAutoRepeat() ? (1u << 30) : 0u);
    const uint32_t code = VirtualKeyOf(event.key(), (event.modifiers() & Qt::KeypadModifier) != 0);
    if (code != 0) out.push_back({WM_KEYDOWN, code, data});
    const QString text = event.text();
    if (!text.isEmpty()) {
        // Printable characters and the control keys that type one (Enter, Backspace, Tab, Escape).
        const char16_t c = text.at(0).unicode();
        // Other control characters are dropped: Ctrl+C with text 0x03 yields only the key-down.
        if (c >= 0x20 || c == u'\r' || c == u'\b' || c == u'\t' || c == 0x1B) out.push_back({WM_CHAR, c, data});
    }
    return out;
}

}  // namespace navpilot
