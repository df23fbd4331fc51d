#pragma once
// Key presses as the pages test them: Windows virtual-key codes in a key record (the message, the
// key code or character, and the key data word). One table maps Qt's keys to the codes.
#include <cstdint>
#include <vector>

class QKeyEvent;

namespace navpilot {

inline constexpr uint32_t WM_KEYDOWN = 0x0100;
inline constexpr uint32_t WM_CHAR = 0x0102;

inline constexpr uint32_t VK_BACK = 0x08;
inline constexpr uint32_t VK_TAB = 0x09;
inline constexpr uint32_t VK_RETURN = 0x0D;
inline constexpr uint32_t VK_ESCAPE = 0x1B;
inline constexpr uint32_t VK_SPACE = 0x20;
inline constexpr uint32_t VK_PRIOR = 0x21;
inline constexpr uint32_t VK_NEXT = 0x22;
inline constexpr uint32_t VK_END = 0x23;
inline constexpr uint32_t VK_HOME = 0x24;
inline constexpr uint32_t VK_LEFT = 0x25;
inline constexpr uint32_t VK_UP = 0x26;
inline constexpr uint32_t VK_RIGHT = 0x27;
inline constexpr uint32_t VK_DOWN = 0x28;
inline constexpr uint32_t VK_DELETE = 0x2E;
inline constexpr uint32_t VK_ADD = 0x6B;
inline constexpr uint32_t VK_SUBTRACT = 0x6D;
inline constexpr uint32_t VK_F1 = 0x70;
inline constexpr uint32_t VK_OEM_PLUS = 0xBB;
inline constexpr uint32_t VK_OEM_MINUS = 0xBD;

struct PageKeyMessage {
    uint32_t message = WM_KEYDOWN;
    uint32_t key = 0;   // the virtual-key code (WM_KEYDOWN) or the character (WM_CHAR)
    uint32_t data = 0;  // repeat count 1, the scan code in bits 16-23, bit 30 for a repeat
    friend bool operator==(const PageKeyMessage&, const PageKeyMessage&) = default;
};

// The virtual-key code of a Qt key (Qt::Key); keypad tells the number pad's + and - from the main
// keys. 0 for a key without a code. Letters and digits are their upper-case ASCII codes.
uint32_t VirtualKeyOf(int qtKey, bool keypad);

// The records of one key press: WM_KEYDOWN with the code, then WM_CHAR when the key types a
// character. Empty for a key without a code that types nothing.
std::vector<PageKeyMessage> KeyMessagesOf(const QKeyEvent& event);

}  // namespace navpilot
