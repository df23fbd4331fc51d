#include "uicontrols/common/object_safety_ctl.h"

#include "platform/com/object_safety.h"

namespace uicontrols {

namespace {
constexpr uint32_t kBothOptions = com::INTERFACESAFE_FOR_UNTRUSTED_CALLER | com::INTERFACESAFE_FOR_UNTRUSTED_DATA;
}

com::HRESULT notSafeGetOptions(com::HRESULT hasInterface, uint32_t* supported, uint32_t* enabled) {
    if (supported) *supported = kBothOptions;
    if (enabled) *enabled = 0;
    if (!supported || !enabled) return com::E_POINTER;
    return hasInterface;
}

com::HRESULT notSafeSetOptions(com::HRESULT hasInterface, uint32_t mask) {
    if (com::FAILED(hasInterface)) return hasInterface;
    // Asking for nothing changes nothing and is granted; any option asked for is refused.
    return mask == 0 ? com::S_OK : com::E_FAIL;
}

}  // namespace uicontrols
