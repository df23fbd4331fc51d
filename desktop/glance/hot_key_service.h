#pragma once
// HotKeyService: keys that reach the program whichever window has the keyboard. An owner registers
// a key under an id the service handed out (one key per id; a key held by another id or another
// program is refused and stays inactive); a press of it is reported to the owner later on the GUI
// thread, never from inside the registration. Unregistering an id releases its key at once; an
// owner unregisters its ids before it goes.
//
//   | implementation           | where                                                          |
//   |--------------------------|----------------------------------------------------------------|
//   | X11 (hot_key_x11.cpp)    | the program runs on the xcb platform: key grabs on the root    |
//   |                          | window, whatever the state of Caps Lock and Num Lock           |
//   | null (below)             | any other platform (offscreen, Wayland): every key refused     |
//   | a test's fake            | records the keys, refuses what the test says, presses keys     |
//
// Keys are the system's virtual keys (F1 0x70 .. F24 0x87) with the modifier bits below.
#include <cstdint>
#include <memory>

namespace glance {

inline constexpr uint32_t MOD_ALT = 1;
inline constexpr uint32_t MOD_CONTROL = 2;
inline constexpr uint32_t MOD_SHIFT = 4;
inline constexpr uint32_t MOD_WIN = 8;

inline constexpr uint32_t VK_F1 = 0x70;
inline constexpr uint32_t VK_F24 = 0x87;

class HotKeyOwner {
public:
    virtual ~HotKeyOwner() = default;
    virtual void HotKeyPressed(int id, uint32_t modifiers, uint32_t virtualKey) = 0;
};

class HotKeyService {
public:
    virtual ~HotKeyService() = default;

    // A new id, never 0 and never handed out before by this service.
    int NewId() { return ++lastId_; }
    // False when the key cannot be had: refused by the desktop, held by another id or program, a
    // key the service cannot name, or an id already registered.
    virtual bool Register(HotKeyOwner& owner, int id, uint32_t modifiers, uint32_t virtualKey) = 0;
    // False when the owner had no key under the id.
    virtual bool Unregister(HotKeyOwner& owner, int id) = 0;

private:
    int lastId_ = 0;
};

class NullHotKeyService : public HotKeyService {
public:
    bool Register(HotKeyOwner&, int, uint32_t, uint32_t) override { return false; }
    bool Unregister(HotKeyOwner&, int) override { return false; }
};

// The service for the platform the program runs on: the X11 one on xcb, else the null one.
std::unique_ptr<HotKeyService> MakeHotKeyService();

}  // namespace glance
