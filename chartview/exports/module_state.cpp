// The module-wide values behind the exported functions.
#include "chartview/exports/chartview_exports.h"
#include "chartview/routelist/route_memory.h"
#include "platform/com/gui/ole_font.h"

#include <mutex>

namespace {

struct ModuleState {
    std::mutex mutex;
    int32_t homeLongitude = 0;
    int32_t homeLatitude = 0;
    int32_t host = 0;
    com::Ptr<com::IFontDisp> labelFont;
    com::Ptr<com::IFontDisp> textFont;
};

ModuleState& state() {
    // Never destroyed: fonts handed out may be released after static destruction began.
    static ModuleState* s = new ModuleState;
    return *s;
}

com::IUnknown* handOut(com::Ptr<com::IFontDisp>& font) {
    if (!font) font = com::createFont(com::FontDescription{});
    com::IUnknown* out = nullptr;
    if (font && com::FAILED(font->QueryInterface(com::IUnknown::iid, reinterpret_cast<void**>(&out)))) out = nullptr;
    return out;
}

void replace(com::Ptr<com::IFontDisp>& font, com::IUnknown* given) {
    if (!given) return;
    com::Ptr<com::IDispatch> dispatch;
    if (com::FAILED(given->QueryInterface(com::IDispatch::iid, dispatch.putVoid())) || !dispatch) return;
    if (auto copy = com::copyFont(dispatch.get())) font = copy;
}

}  // namespace

int32_t chartview::hostKind() {
    std::lock_guard lock(state().mutex);
    return state().host;
}

com::IDispatch* LoadSpotFromFile(const char*) { return nullptr; }
double CalcDistance(const com::VARIANT*, int32_t) { return 0; }
double CalcSurface(const com::VARIANT*, int32_t) { return 0; }
int32_t MovePoints(com::VARIANT*, int32_t, int32_t) { return 0; }

int32_t GetHomeLongitude() {
    std::lock_guard lock(state().mutex);
    return state().homeLongitude;
}
int32_t GetHomeLatitude() {
    std::lock_guard lock(state().mutex);
    return state().homeLatitude;
}
int32_t SetHomeLongitude(int32_t longitude) {
    std::lock_guard lock(state().mutex);
    return std::exchange(state().homeLongitude, longitude);
}
int32_t SetHomeLatitude(int32_t latitude) {
    std::lock_guard lock(state().mutex);
    return std::exchange(state().homeLatitude, latitude);
}

// The route list's setting, kept in the user's registry store.
int32_t GetRouteMemorySize() { return chartview::routelist::routeMemorySize(); }
int32_t SetRouteMemorySize(int32_t bytes) { return chartview::routelist::setRouteMemorySize(bytes); }

com::IUnknown* GetDefaultLabelFont() {
    try {
        std::lock_guard lock(state().mutex);
        return handOut(state().labelFont);
    } catch (...) {
        return nullptr;
    }
}
void SetDefaultLabelFont(com::IUnknown* font) {
    try {
        std::lock_guard lock(state().mutex);
        replace(state().labelFont, font);
    } catch (...) {
        // An exported C function answers nothing and must not throw: there is no one to tell.
    }
}
com::IUnknown* GetDefaultTextFont() {
    try {
        std::lock_guard lock(state().mutex);
        return handOut(state().textFont);
    } catch (...) {
        return nullptr;
    }
}
void SetDefaultTextFont(com::IUnknown* font) {
    try {
        std::lock_guard lock(state().mutex);
        replace(state().textFont, font);
    } catch (...) {
        // An exported C function answers nothing and must not throw: there is no one to tell.
    }
}

void SetHost(int32_t hostKind) {
    std::lock_guard lock(state().mutex);
    state().host = hostKind;
}
