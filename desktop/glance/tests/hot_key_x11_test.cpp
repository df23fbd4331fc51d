// The X11 hot-key service on a private X server (run under xvfb-run, no window manager): keys pressed
// through the XTEST extension (xdotool) reach the owner whichever window has the focus, also with
// Num Lock on; a key another client grabbed first stays inactive; an unregistered key reaches nothing;
// the key-capture dialog takes a key typed on the keyboard.
// A press that must not arrive is checked by pressing a registered key after it: the server keeps
// the order, so once the later key arrived the earlier one would have too.
#include "desktop/glance/hot_key_dialog.h"
#include "desktop/glance/hot_key_service.h"
#include "desktop/glance/hot_keys.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QProcess>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace glance;

constexpr uint32_t VK_F4 = 0x73;
constexpr uint32_t VK_F6 = 0x75;
constexpr uint32_t VK_F7 = 0x76;
constexpr uint32_t VK_F8 = 0x77;

struct Press {
    int id;
    uint32_t modifiers;
    uint32_t key;
    bool operator==(const Press&) const = default;
};

struct Owner : HotKeyOwner {
    std::vector<Press> presses;
    void HotKeyPressed(int id, uint32_t modifiers, uint32_t key) override { presses.push_back({id, modifiers, key}); }
    // Waits for the press count to reach n; the bound only guards against a hang.
    bool waitFor(size_t n) {
        QDeadlineTimer deadline(20000);
        while (presses.size() < n && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
        return presses.size() >= n;
    }
};

bool xdotool(const QStringList& arguments) { return QProcess::execute("xdotool", arguments) == 0; }

// Runs the event loop until the condition holds; the bound only guards against a hang.
template <class Condition>
bool waitUntil(Condition condition) {
    QDeadlineTimer deadline(20000);
    while (!condition() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    return condition();
}

class HotKeyX11 : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(QGuiApplication::platformName(), "xcb");
        service = MakeHotKeyService();
    }
    void TearDown() override {
        for (int id : ids)
            service->Unregister(owner, id);
    }
    int add(uint32_t modifiers, uint32_t key, bool expected = true) {
        const int id = service->NewId();
        EXPECT_EQ(service->Register(owner, id, modifiers, key), expected) << key;
        ids.push_back(id);
        return id;
    }

    std::unique_ptr<HotKeyService> service;
    Owner owner;
    std::vector<int> ids;
};

TEST_F(HotKeyX11, APressedKeyReachesItsOwnerWithItsId) {
    const int f4 = add(0, VK_F4);
    const int ctrlF7 = add(MOD_CONTROL, VK_F7);
    ASSERT_TRUE(xdotool({"key", "F4"}));
    ASSERT_TRUE(owner.waitFor(1));
    ASSERT_TRUE(xdotool({"key", "ctrl+F7"}));
    ASSERT_TRUE(owner.waitFor(2));
    EXPECT_EQ(owner.presses, (std::vector<Press>{{f4, 0, VK_F4}, {ctrlF7, MOD_CONTROL, VK_F7}}));
    // The same key under a second id is refused.
    add(0, VK_F4, false);
}

TEST_F(HotKeyX11, CtrlF7StillArrivesWithNumLockOn) {
    const int ctrlF7 = add(MOD_CONTROL, VK_F7);
    ASSERT_TRUE(xdotool({"key", "Num_Lock"}));
    const bool sent = xdotool({"key", "ctrl+F7"});
    const bool arrived = owner.waitFor(1);
    xdotool({"key", "Num_Lock"});
    ASSERT_TRUE(sent);
    ASSERT_TRUE(arrived);
    EXPECT_EQ(owner.presses[0], (Press{ctrlF7, MOD_CONTROL, VK_F7}));
}

TEST_F(HotKeyX11, AKeyAnotherClientGrabbedFirstStaysInactive) {
    xcb_connection_t* other = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(other));
    const xcb_setup_t* setup = xcb_get_setup(other);
    const xcb_window_t root = xcb_setup_roots_iterator(setup).data->root;
    // F6's keycode from the other client's own view of the keyboard.
    xcb_get_keyboard_mapping_reply_t* map = xcb_get_keyboard_mapping_reply(
        other, xcb_get_keyboard_mapping(other, setup->min_keycode, setup->max_keycode - setup->min_keycode + 1),
        nullptr);
    ASSERT_NE(map, nullptr);
    xcb_keycode_t f6 = 0;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
    for (int i = 0; i <= setup->max_keycode - setup->min_keycode && !f6; ++i)
        if (syms[i * map->keysyms_per_keycode] == 0xffc3)  // F6
            f6 = static_cast<xcb_keycode_t>(setup->min_keycode + i);
    std::free(map);
    ASSERT_NE(f6, 0);
    xcb_generic_error_t* error = xcb_request_check(
        other, xcb_grab_key_checked(other, 1, root, XCB_MOD_MASK_ANY, f6, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    ASSERT_EQ(error, nullptr);

    add(0, VK_F6, false);
    const int f8 = add(0, VK_F8);
    ASSERT_TRUE(xdotool({"key", "F6"}));
    ASSERT_TRUE(xdotool({"key", "F8"}));
    ASSERT_TRUE(owner.waitFor(1));
    EXPECT_EQ(owner.presses, (std::vector<Press>{{f8, 0, VK_F8}}));
    // Released and answered before the key is asked for again (the server keeps each client's order).
    xcb_ungrab_key(other, f6, root, XCB_MOD_MASK_ANY);
    std::free(xcb_get_input_focus_reply(other, xcb_get_input_focus(other), nullptr));
    xcb_disconnect(other);

    // Once the other client is gone the key can be had.
    add(0, VK_F6);
}

TEST_F(HotKeyX11, AfterUnregisteringAPressReachesNothing) {
    const int f4 = service->NewId();
    ASSERT_TRUE(service->Register(owner, f4, 0, VK_F4));
    const int f8 = add(0, VK_F8);
    Owner stranger;
    EXPECT_FALSE(service->Unregister(stranger, f4));  // only the owner gives a key up
    EXPECT_TRUE(service->Unregister(owner, f4));
    EXPECT_FALSE(service->Unregister(owner, f4));
    ASSERT_TRUE(xdotool({"key", "F4"}));
    ASSERT_TRUE(xdotool({"key", "F8"}));
    ASSERT_TRUE(owner.waitFor(1));
    EXPECT_EQ(owner.presses, (std::vector<Press>{{f8, 0, VK_F8}}));
}

TEST(HotKeyCaptureX11, TheDialogTakesCtrlShiftF9TypedOnTheKeyboard) {
    HotKeyProfileSet keys(kHotKeysSection);
    keys.Entries() = {{"(なし)", 0, 0}, {"F4", 0, 0x73}, {"F6", 0, 0x75}, {"Ctrl+F7", 2, 0x76}};
    HotKeyProfileSet custom(kCustomHotKeysSection);
    custom.FillCustomDefaults();
    CHotKeyDialog dialog(2, keys, custom);
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return dialog.isActiveWindow(); }));
    ASSERT_TRUE(xdotool({"key", "ctrl+shift+F9"}));
    ASSERT_TRUE(waitUntil([&] { return dialog.OkEnabled(); }));
    EXPECT_EQ(dialog.NewKeyText(), "Ctrl+Shift+F9");
    EXPECT_EQ(dialog.NewKey(), (HotKeyProfile{"", 6, 0x78}));
    // F12 typed next ends the capture: OK goes off again.
    ASSERT_TRUE(xdotool({"key", "F12"}));
    ASSERT_TRUE(waitUntil([&] { return !dialog.OkEnabled(); }));
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
