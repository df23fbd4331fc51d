// The hot-key service of an X11 desktop: a key is a passive grab on the root window of the
// program's xcb connection, so its presses come to the program whichever window has the focus.
//   key        the keysym of the virtual key (F1 .. F24), looked up in the server's keyboard map
//              (every keycode that carries it is grabbed)
//   modifiers  MOD_CONTROL Control, MOD_SHIFT Shift, MOD_ALT Mod1, MOD_WIN Mod4
//   locks      a grab matches the exact modifier state, so each key is grabbed four times: also
//              with Lock, with the modifier that carries Num_Lock, and with both
//   refused    the server answers BadAccess when another client grabbed the key first; the key's
//              grabs made so far are released and the key stays inactive
// A press is handed to the owner through the event queue, after the grab's event has been taken
// from Qt (the program's own windows never see it).
#include "desktop/glance/hot_key_service.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QPointer>

#include <xcb/xcb.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

namespace glance {
namespace {

constexpr xcb_keysym_t XK_F1 = 0xffbe;
constexpr xcb_keysym_t XK_Num_Lock = 0xff7f;
constexpr uint16_t kModifierMask = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;

uint16_t xModifiers(uint32_t modifiers) {
    uint16_t mask = 0;
    if (modifiers & MOD_CONTROL)
        mask |= XCB_MOD_MASK_CONTROL;
    if (modifiers & MOD_SHIFT)
        mask |= XCB_MOD_MASK_SHIFT;
    if (modifiers & MOD_ALT)
        mask |= XCB_MOD_MASK_1;
    if (modifiers & MOD_WIN)
        mask |= XCB_MOD_MASK_4;
    return mask;
}

class X11HotKeyService : public HotKeyService, public QAbstractNativeEventFilter {
public:
    X11HotKeyService(xcb_connection_t* connection, xcb_window_t root) : connection_(connection), root_(root) {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~X11HotKeyService() override {
        if (QCoreApplication* app = QCoreApplication::instance())
            app->removeNativeEventFilter(this);
        for (const auto& [id, key] : keys_)
            ungrab(key);
        xcb_flush(connection_);
    }

    bool Register(HotKeyOwner& owner, int id, uint32_t modifiers, uint32_t virtualKey) override {
        if (id == 0 || keys_.count(id) || virtualKey < VK_F1 || virtualKey > VK_F24 || (modifiers & ~0xFu))
            return false;
        Key key{&owner, modifiers, virtualKey, xModifiers(modifiers), keycodesOf(XK_F1 + (virtualKey - VK_F1)),
                lockCombinations()};
        if (key.keycodes.empty())
            return false;
        for (const auto& [other, held] : keys_)
            if (held.modifiers == modifiers && held.virtualKey == virtualKey)
                return false;
        std::vector<xcb_void_cookie_t> cookies;
        for (xcb_keycode_t code : key.keycodes)
            for (uint16_t lock : key.locks)
                cookies.push_back(xcb_grab_key_checked(connection_, 1, root_, key.mask | lock, code,
                                                       XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        bool refused = false;
        for (xcb_void_cookie_t cookie : cookies)
            if (xcb_generic_error_t* error = xcb_request_check(connection_, cookie)) {
                refused = true;
                std::free(error);
            }
        if (refused) {
            // Releasing a grab this client does not hold does nothing, so the whole set can go.
            ungrab(key);
            xcb_flush(connection_);
            return false;
        }
        keys_.emplace(id, std::move(key));
        return true;
    }

    bool Unregister(HotKeyOwner& owner, int id) override {
        auto it = keys_.find(id);
        if (it == keys_.end() || it->second.owner != &owner)
            return false;
        ungrab(it->second);
        xcb_flush(connection_);
        keys_.erase(it);
        return true;
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "xcb_generic_event_t")
            return false;
        auto* event = static_cast<xcb_generic_event_t*>(message);
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_MAPPING_NOTIFY) {
            numLockMask_ = 0;  // looked up again at the next registration
            return false;
        }
        if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
            return false;
        auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
        if (key->event != root_)
            return false;
        const uint16_t mask = key->state & kModifierMask;
        for (const auto& [id, held] : keys_) {
            if (held.mask != mask)
                continue;
            for (xcb_keycode_t code : held.keycodes)
                if (code == key->detail) {
                    if (type == XCB_KEY_PRESS)
                        deliver(id, held.owner);
                    return true;
                }
        }
        return false;
    }

private:
    struct Key {
        HotKeyOwner* owner;
        uint32_t modifiers;
        uint32_t virtualKey;
        uint16_t mask;
        std::vector<xcb_keycode_t> keycodes;
        std::vector<uint16_t> locks;  // the lock states grabbed with it
    };

    // Reported once the event loop runs again, and only while the key is still the owner's.
    void deliver(int id, HotKeyOwner* owner) {
        QPointer<QObject> alive = &guard_;
        QMetaObject::invokeMethod(
            &guard_,
            [this, alive, id, owner] {
                if (!alive)
                    return;
                auto it = keys_.find(id);
                if (it != keys_.end() && it->second.owner == owner)
                    owner->HotKeyPressed(id, it->second.modifiers, it->second.virtualKey);
            },
            Qt::QueuedConnection);
    }

    void ungrab(const Key& key) {
        for (xcb_keycode_t code : key.keycodes)
            for (uint16_t lock : key.locks)
                xcb_ungrab_key(connection_, code, root_, key.mask | lock);
    }

    std::vector<xcb_keycode_t> keycodesOf(xcb_keysym_t keysym) {
        std::vector<xcb_keycode_t> codes;
        const xcb_setup_t* setup = xcb_get_setup(connection_);
        const int first = setup->min_keycode;
        const int count = setup->max_keycode - setup->min_keycode + 1;
        xcb_get_keyboard_mapping_reply_t* reply = xcb_get_keyboard_mapping_reply(
            connection_, xcb_get_keyboard_mapping(connection_, setup->min_keycode, static_cast<uint8_t>(count)),
            nullptr);
        if (!reply)
            return codes;
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
        const int perCode = reply->keysyms_per_keycode;
        for (int i = 0; i < count; ++i)
            for (int j = 0; j < perCode; ++j)
                if (syms[i * perCode + j] == keysym) {
                    codes.push_back(static_cast<xcb_keycode_t>(first + i));
                    break;
                }
        std::free(reply);
        return codes;
    }

    // The modifier bit that carries Num_Lock (Mod2 on most keyboards); 0 when none does.
    uint16_t numLockMask() {
        if (numLockMask_)
            return numLockMask_;
        const std::vector<xcb_keycode_t> numLock = keycodesOf(XK_Num_Lock);
        xcb_get_modifier_mapping_reply_t* reply =
            xcb_get_modifier_mapping_reply(connection_, xcb_get_modifier_mapping(connection_), nullptr);
        if (!reply)
            return 0;
        const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(reply);
        const int perModifier = reply->keycodes_per_modifier;
        for (int modifier = 0; modifier < 8 && !numLockMask_; ++modifier)
            for (int k = 0; k < perModifier; ++k)
                for (xcb_keycode_t code : numLock)
                    if (code != 0 && codes[modifier * perModifier + k] == code)
                        numLockMask_ = static_cast<uint16_t>(1u << modifier);
        std::free(reply);
        return numLockMask_;
    }

    std::vector<uint16_t> lockCombinations() {
        const uint16_t numLock = numLockMask();
        std::vector<uint16_t> locks = {0, XCB_MOD_MASK_LOCK};
        if (numLock && !(numLock & kModifierMask)) {
            locks.push_back(numLock);
            locks.push_back(static_cast<uint16_t>(numLock | XCB_MOD_MASK_LOCK));
        }
        return locks;
    }

    xcb_connection_t* connection_;
    xcb_window_t root_;
    std::map<int, Key> keys_;
    uint16_t numLockMask_ = 0;
    QObject guard_;  // the receiver of the queued presses; gone with the service
};

}  // namespace

std::unique_ptr<HotKeyService> MakeHotKeyService() {
    if (QGuiApplication::platformName() == QStringLiteral("xcb")) {
        auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
        if (connection) {
            const xcb_setup_t* setup = xcb_get_setup(connection);
            xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
            if (screens.rem > 0)
                return std::make_unique<X11HotKeyService>(connection, screens.data->root);
        }
    }
    return std::make_unique<NullHotKeyService>();
}

}  // namespace glance
