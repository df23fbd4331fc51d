/*
 * Gives a test its side of the module: access to the scenario inside the shared library, and the
 * registration entries that name the same library. Both use one path, and dlopen keeps a single
 * loaded copy of a file, so the test edits the scenario that the created objects read.
 */
#include "testing/positioning/test_positioning.h"

#include "platform/com/categories.h"
#include "platform/com/class_info.h"
#include "platform/com/registration.h"
#include "positioning/common/device_registration.h"
#include "positioning/common/positioning_interfaces.h"

#include <dlfcn.h>

#include <stdexcept>

namespace torvek_testing {

const char* testPositioningModulePath() { return TORVEK_TEST_POSITIONING_MODULE; }

TestPositioningScenario& testPositioningScenario() {
    // Loaded once and never closed, so the pointer stays valid. A throw leaves the static unset,
    // and the next call tries again.
    static TestPositioningScenario* scenario = [] {
        void* module = ::dlopen(TORVEK_TEST_POSITIONING_MODULE, RTLD_NOW | RTLD_LOCAL);
        if (!module) throw std::runtime_error(::dlerror());
        auto get = reinterpret_cast<TorvekTestPositioningScenarioFn>(::dlsym(module, "TorvekTestPositioningScenario"));
        if (!get) throw std::runtime_error("the test positioning module has no scenario");
        return get();
    }();
    return *scenario;
}

com::HRESULT registerTestPositioningDevice(size_t index, bool inCategory) {
    if (index >= kTestPositioningClasses.size()) return com::E_INVALIDARG;
    const TestPositioningClass& c = kTestPositioningClasses[index];
    com::ClassInfo info;
    info.clsid = c.clsid;
    info.name = "TestPositioningDevice";
    info.progId = c.progId;
    info.description = c.displayName;
    info.threadingModel = "Free";
    com::HRESULT hr = com::registerClass(info, TORVEK_TEST_POSITIONING_MODULE);
    // A failed step skips the later ones but leaves the entries already written.
    if (com::FAILED(hr) || !inCategory) return hr;
    const com::CATID categories[] = {positioning::CATID_PositioningDevice};
    hr = positioning::RegisterPositioningDevice(true, c.progId, c.displayName);
    if (com::SUCCEEDED(hr)) hr = com::registerClassCategories(c.clsid, categories);
    return hr;
}

}  // namespace torvek_testing
