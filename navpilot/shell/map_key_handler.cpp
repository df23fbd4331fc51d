/*
 * Reduces a key message to a new scale and a scroll distance. The characters "+" and "-" are first
 * rewritten as the matching key codes, so one key-down branch serves both, and the mask bits
 * decide which keys count. The results stay in the members until the next call clears them.
 */
#include "navpilot/shell/map_key_handler.h"

#include "navpilot/shell/key_message.h"

namespace navpilot {

namespace {
// The finest scale "+" goes below and the coarsest "-" goes beyond.
constexpr int32_t kFinestHalvable = 3125;
constexpr int32_t kCoarsestDoublable = 6400000;
constexpr int32_t kScrollStep = 24;
}  // namespace

bool CMapKeyHandler::TranslateKey(uint32_t message, uint32_t key, uint32_t, uint32_t mask) {
    scrolled = scaleChanged = dx = dy = 0;
    if (message == WM_CHAR && key == '+') {
        message = WM_KEYDOWN;
        key = VK_ADD;
    } else if (message == WM_CHAR && key == '-') {
        message = WM_KEYDOWN;
        key = VK_SUBTRACT;
    }
    if (message == WM_KEYDOWN) {
        if (mask & kMapKeyZoom) {
            // The limit is tested before halving: 6250 becomes 3125 and stops there, while 5000
            // still becomes 2500.
            if (key == VK_ADD && scale > kFinestHalvable) {
                scale /= 2;
                scaleChanged = 1;
            } else if (key == VK_SUBTRACT && scale < kCoarsestDoublable) {
                scale *= 2;
                scaleChanged = 1;
            }
        }
        if (mask & kMapKeyArrows) {
            switch (key) {
            case VK_LEFT: dx = -kScrollStep; scrolled = 1; break;
            case VK_UP: dy = -kScrollStep; scrolled = 1; break;
            case VK_RIGHT: dx = kScrollStep; scrolled = 1; break;
            case VK_DOWN: dy = kScrollStep; scrolled = 1; break;
            default: break;
            }
        }
    }
    return scrolled || scaleChanged;
}

}  // namespace navpilot
