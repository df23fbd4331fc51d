#pragma once
// CMapKeyHandler: turns one key message of a page that shows the map into a scale change and a
// scroll distance. It does not touch the map: the page fills in the map's scale before each
// message and applies what comes out through the map pane.
#include <cstdint>

namespace navpilot {

// keyMask bits.
inline constexpr uint32_t kMapKeyArrows = 1;  // the arrows scroll by 24 pixels
inline constexpr uint32_t kMapKeyZoom = 2;    // "+" and "-" halve and double the scale

class CMapKeyHandler {
public:
    // Outputs of the last TranslateKey (cleared by each call).
    int32_t scrolled = 0;
    int32_t scaleChanged = 0;
    int32_t dx = 0;
    int32_t dy = 0;
    // In and out: the map's real scale (its denominator).
    int32_t scale = 0;
    // The keys handled, as the page keeps them; TranslateKey is given the mask to apply.
    uint32_t keyMask = 0;

    // message: WM_CHAR or WM_KEYDOWN (anything else changes nothing); key: the character or the
    // virtual key. True when the message scrolled or changed the scale.
    bool TranslateKey(uint32_t message, uint32_t key, uint32_t keyData, uint32_t mask);
};

}  // namespace navpilot
