// The map key handler's translations: zoom limits, the arrow distances and the key mask.
#include "navpilot/shell/map_key_handler.h"

#include "navpilot/shell/key_message.h"

#include <gtest/gtest.h>

namespace {

using namespace navpilot;

// Plus halves the scale and minus doubles it. The limit is tested on the scale before the step,
// not on the result: 3125 refuses plus, but 3126 still becomes 1563, and 5000000 becomes 10000000
// although 6400000 refuses minus.
TEST(MapKeyHandler, ZoomKeys) {
    struct Case {
        uint32_t message, key;
        int32_t scale;
        bool used;
        int32_t after;
    };
    const Case cases[] = {
        {WM_CHAR, '+', 6250, true, 3125},
        {WM_CHAR, '+', 3125, false, 3125},
        {WM_CHAR, '+', 4000, true, 2000},
        {WM_CHAR, '+', 3126, true, 1563},
        {WM_CHAR, '-', 3200000, true, 6400000},
        {WM_CHAR, '-', 6400000, false, 6400000},
        {WM_CHAR, '-', 5000000, true, 10000000},
        {WM_KEYDOWN, VK_ADD, 6250, true, 3125},
        {WM_KEYDOWN, VK_SUBTRACT, 3125, true, 6250},
        {WM_CHAR, '*', 6250, false, 6250},
        {WM_CHAR, VK_ADD, 6250, false, 6250},       // 'k' typed, not the pad's +
        {0x0101, VK_ADD, 6250, false, 6250},        // key up: not a key message it knows
        {WM_KEYDOWN, VK_LEFT, 6250, false, 6250},   // zoom mask only
    };
    for (const Case& c : cases) {
        // A new handler per case keeps the flags of one key out of the next. The scale must be set
        // before the call, since TranslateKey changes it in place.
        CMapKeyHandler h;
        h.scale = c.scale;
        EXPECT_EQ(h.TranslateKey(c.message, c.key, 0, kMapKeyZoom), c.used) << c.key << " " << c.scale;
        EXPECT_EQ(h.scale, c.after) << c.key << " " << c.scale;
        // The change flag follows the return value: a key refused at a limit reports no change, so
        // the caller has no reason to redraw.
        EXPECT_EQ(h.scaleChanged, c.used ? 1 : 0);
        EXPECT_EQ(h.scrolled, 0);
    }
}

// Compares two handlers with each other instead of with fixed numbers: the key-down of the pad's
// plus and the typed character must leave the same scale and flags.
TEST(MapKeyHandler, CharPlusEqualsThePadsAdd) {
    CMapKeyHandler a, b;
    a.scale = b.scale = 100000;
    EXPECT_TRUE(a.TranslateKey(WM_KEYDOWN, VK_ADD, 0x004E0001, 3));
    EXPECT_TRUE(b.TranslateKey(WM_CHAR, '+', 0x004E0001, 3));
    EXPECT_EQ(a.scale, b.scale);
    EXPECT_EQ(a.scaleChanged, b.scaleChanged);
    EXPECT_EQ(a.scrolled, b.scrolled);
}

TEST(MapKeyHandler, ArrowsScrollBy24OnOneAxis) {
    struct Case {
        uint32_t key;
        int32_t dx, dy;
    };
    const Case cases[] = {{VK_LEFT, -24, 0}, {VK_UP, 0, -24}, {VK_RIGHT, 24, 0}, {VK_DOWN, 0, 24}};
    // One handler serves the four keys on purpose of the check: after VK_LEFT sets dx to -24,
    // VK_UP must find it back at 0, and scrolled stays 1 instead of adding up.
    CMapKeyHandler h;
    h.scale = 25000;
    for (const Case& c : cases) {
        EXPECT_TRUE(h.TranslateKey(WM_KEYDOWN, c.key, 0, kMapKeyArrows | kMapKeyZoom)) << c.key;
        EXPECT_EQ(h.dx, c.dx) << c.key;
        EXPECT_EQ(h.dy, c.dy) << c.key;
        EXPECT_EQ(h.scrolled, 1);
        EXPECT_EQ(h.scaleChanged, 0);
        EXPECT_EQ(h.scale, 25000);
    }
    // Each call starts afresh: a refused key leaves no distance of the last one.
    EXPECT_FALSE(h.TranslateKey(WM_KEYDOWN, VK_HOME, 0, 3));
    // The last arrow was VK_DOWN, which left dy at 24.
    EXPECT_EQ(h.dy, 0);
    EXPECT_EQ(h.scrolled, 0);
}

TEST(MapKeyHandler, TheMaskChoosesTheKeys) {
    CMapKeyHandler h;
    h.scale = 6250;
    h.keyMask = 3;  // the page's mask is not what TranslateKey applies
    // Only the mask argument counts. The member allows both groups, yet the arrow is refused under
    // the zoom mask, plus is refused under the arrow mask, and mask 0 refuses VK_UP.
    EXPECT_FALSE(h.TranslateKey(WM_KEYDOWN, VK_DOWN, 0, kMapKeyZoom));
    EXPECT_EQ(h.dy, 0);
    EXPECT_FALSE(h.TranslateKey(WM_CHAR, '+', 0, kMapKeyArrows));
    EXPECT_EQ(h.scale, 6250);
    EXPECT_FALSE(h.TranslateKey(WM_KEYDOWN, VK_UP, 0, 0));
}

}  // namespace
