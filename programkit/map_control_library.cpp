#include "programkit/map_control_library.h"

#include "chartview/chartview_ids.h"
#include "chartview/exports/chartview_exports.h"
#include "platform/com/control/ole_control.h"
#include "platform/com/dispatch.h"
#include "platform/com/exceptions.h"
#include "platform/com/module_names.h"
#include "platform/com/safearray.h"
#include "platform/com/variant.h"
#include "platform/ui/message_box.h"

#include <dlfcn.h>

#include <cstddef>

namespace torvek {
namespace {

// Table positions of the exports called here.
constexpr std::size_t kSetHomeLongitude = 6;
constexpr std::size_t kSetHomeLatitude = 7;
constexpr std::size_t kGetDefaultTextFont = 12;
constexpr std::size_t kSetHost = 15;
constexpr std::size_t kCalledExports[] = {kSetHomeLongitude, kSetHomeLatitude, kGetDefaultTextFont, kSetHost};

constexpr uint32_t kAspectContent = 1;  // DVASPECT_CONTENT

MapControlLibraryTable& table() {
    static MapControlLibraryTable t;
    return t;
}

template <class F>
F entry(std::size_t index) {
    return reinterpret_cast<F>(table().entries[index]);
}

void clearTable() {
    MapControlLibraryTable& t = table();
    t.module = nullptr;
    t.entries.fill(nullptr);
}

}  // namespace

const MapControlLibraryTable& MapControlLibrary() { return table(); }

bool LoadMapControlLibrary(std::string_view fileName, std::string_view failureText) {
    MapControlLibraryTable& t = table();
    if (t.module) return true;
    void* module = com::loadModuleByName(fileName);
    bool complete = module != nullptr;
    if (module) {
        for (std::size_t i = 0; i < t.entries.size(); ++i) t.entries[i] = dlsym(module, chartview::kExportNames[i]);
        // A module without the functions this program calls cannot serve it.
        for (std::size_t i : kCalledExports) complete = complete && t.entries[i] != nullptr;
    }
    if (!complete) {
        if (module) dlclose(module);
        clearTable();
        ui::messageBox(std::string(failureText), ui::Buttons::Ok, ui::Icon::Error);
        return false;
    }
    t.module = module;
    return true;
}

bool UnloadMapControlLibrary() {
    MapControlLibraryTable& t = table();
    if (t.module) dlclose(t.module);
    clearTable();
    return true;
}

int32_t MapControlSetHomeLongitude(int32_t longitude) {
    auto f = entry<chartview::SetHomeFn>(kSetHomeLongitude);
    return f ? f(longitude) : 0;
}

int32_t MapControlSetHomeLatitude(int32_t latitude) {
    auto f = entry<chartview::SetHomeFn>(kSetHomeLatitude);
    return f ? f(latitude) : 0;
}

com::Ptr<com::IUnknown> MapControlGetDefaultTextFont() {
    auto f = entry<chartview::GetFontFn>(kGetDefaultTextFont);
    com::Ptr<com::IUnknown> font;
    if (f) font = com::Ptr<com::IUnknown>::adopt(f());
    return font;
}

void MapControlSetHost(int32_t hostKind) {
    if (auto f = entry<chartview::SetHostFn>(kSetHost)) f(hostKind);
}

control::LOGPALETTE* GetControlColorSet(com::IUnknown* control) {
    com::Ptr<control::IViewObject> view;
    if (!control || com::FAILED(control->QueryInterface(control::IViewObject::iid, view.putVoid())) || !view) {
        ui::messageBox("ViewObjectの生成に失敗しました", ui::Buttons::Ok, ui::Icon::Error);
        return nullptr;
    }
    control::LOGPALETTE* palette = nullptr;
    if (view->GetColorSet(kAspectContent, -1, &palette) != com::S_OK) return nullptr;
    return palette;
}

bool SetMapColorSet(com::IUnknown* mapControl, const control::LOGPALETTE* palette) {
    com::Ptr<com::IDispatch> lumvix;
    if (!mapControl || com::FAILED(mapControl->QueryInterface(com::IDispatch::iid, lumvix.putVoid())) || !lumvix) {
        ui::messageBox("_DLumvixが生成出来ません", ui::Buttons::Ok, ui::Icon::Error);
        return false;
    }
    const uint32_t count = palette ? palette->palNumEntries : 0;
    com::SafeArray colours(com::VT_I4, count);
    for (uint32_t i = 0; i < count; ++i) {
        const control::PALETTEENTRY& e = palette->palPalEntry[i];
        const int32_t value =
            static_cast<int32_t>(0x02000000u | uint32_t{e.peBlue} << 16 | uint32_t{e.peGreen} << 8 | uint32_t{e.peRed});
        colours.set(static_cast<int32_t>(i), com::Variant(value));
    }
    com::call(lumvix.get(), chartview::lumvix::SetColorSet, com::Variant(std::move(colours)));
    com::call(lumvix.get(), chartview::lumvix::Refresh);
    return true;
}

}  // namespace torvek
