#pragma once
// IInputObject: how a host moves the keyboard focus to an object it holds (a frame's band) and
// offers it the keys of its message loop first.
#include "platform/com/hresult.h"
#include "platform/com/unknown.h"

class QKeyEvent;

namespace com {

struct IInputObject : IUnknown {
    static constexpr IID iid = guid("{68284FAA-6A48-11D0-8C78-00C04FD918B4}");
    // Takes (or gives up) the focus; the key that caused it may be null.
    virtual HRESULT UIActivateIO(bool activate, QKeyEvent* key) = 0;
    // S_OK while the focus lies within the object, S_FALSE otherwise.
    virtual HRESULT HasFocusIO() = 0;
    // S_OK when the object took the key, which then goes no further.
    virtual HRESULT TranslateAcceleratorIO(QKeyEvent* key) = 0;
};

}  // namespace com
