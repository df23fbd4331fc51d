// The module as the build registered it.
#include "testing/classes_root.h"
#include "chartview/chartview_ids.h"
#include "platform/com/class_registry.h"
#include "platform/com/property_bag.h"
#include "platform/com/stream.h"
#include "platform/com/server.h"
#include "platform/registry/registry.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

using namespace chartview;

namespace {

std::string classesRootValue(const std::string& path) {
    // A value that is not there becomes "<missing>", so a comparison against it fails with
    // readable text instead of stopping the test on an empty optional.
    return torvek_testing::classesRootValue(path).value_or("<missing>");
}

}  // namespace

TEST(ChartViewModule, SpotObjectIsRegisteredUnderBothProgIds) {
    // Both names must lead to the same class id, while the class's own ProgID value, checked
    // below, names only the one that ends in ".1".
    for (const char* progId : {"lumvix.SpotObject", "lumvix.SpotObject.1"}) {
        com::CLSID clsid;
        ASSERT_EQ(com::CLSIDFromProgID(progId, &clsid), com::S_OK) << progId;
        EXPECT_EQ(clsid, CLSID_SpotObject);
    }
    const std::string key = "CLSID\\" + CLSID_SpotObject.toString();
    EXPECT_EQ(classesRootValue(key + "\\ProgID"), "lumvix.SpotObject.1");
    EXPECT_NE(classesRootValue(key + "\\InprocServer32").find("ChartView32"), std::string::npos);
    com::Ptr<com::IUnknown> spot;
    ASSERT_EQ(com::CoCreateInstance(CLSID_SpotObject, nullptr, com::CLSCTX_INPROC_SERVER, com::IUnknown::iid,
                                    spot.putVoid()),
              com::S_OK);
    com::Ptr<com::IUnknown> each;
    for (const com::IID& iid : {DIID_ISpotObject, com::IDispatch::iid, com::IPropertyBag::iid,
                                com::IPersistStream::iid, com::IPersist::iid}) {
        EXPECT_EQ(spot->QueryInterface(iid, each.putVoid()), com::S_OK) << iid.toString();
        // Emptied between rounds, so that each query fills a null pointer and the reference from
        // the round before is given back.
        each = nullptr;
    }
}

// This program links GeoStore, which is a server too: registering again from inside the process must
// still write the module's own file, not the first loaded library that exports the same entry point.
TEST(ChartViewModule, RegisteringInAProcessWithOtherServersWritesItsOwnPath) {
    const std::string key = "CLSID\\" + CLSID_SpotObject.toString() + "\\InprocServer32";
    const std::string path = classesRootValue(key);
    // The path comes from the registry, so this loads the registered file itself. RTLD_LOCAL keeps
    // its symbols out of the global scope, and dlsym on this handle then starts its search in that
    // module.
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << path;
    auto registerServer = reinterpret_cast<com::DllRegisterServerFn>(::dlsym(module, "DllRegisterServer"));
    ASSERT_NE(registerServer, nullptr);
    ASSERT_EQ(registerServer(), com::S_OK);
    EXPECT_EQ(classesRootValue(key), path);
    ::dlclose(module);
}

TEST(ChartViewModule, CanUnloadOnlyWithoutLiveSpots) {
    const std::string path = classesRootValue("CLSID\\" + CLSID_SpotObject.toString() + "\\InprocServer32");
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    // The handle holds the module in memory until dlclose at the end, so the function pointer
    // taken from it stays good after the spot below is gone.
    ASSERT_NE(module, nullptr) << ::dlerror();
    auto canUnload = reinterpret_cast<com::DllCanUnloadNowFn>(::dlsym(module, "DllCanUnloadNow"));
    ASSERT_NE(canUnload, nullptr);
    {
        // The block bounds the spot's life: its one reference is held by this pointer and goes at
        // the closing brace, between the two calls of canUnload.
        com::Ptr<com::IUnknown> spot;
        ASSERT_EQ(com::CoCreateInstance(CLSID_SpotObject, nullptr, com::CLSCTX_INPROC_SERVER, com::IUnknown::iid,
                                        spot.putVoid()),
                  com::S_OK);
        EXPECT_EQ(canUnload(), com::S_FALSE);
    }
    // No spot made here is left, so the answer has to turn from S_FALSE to S_OK.
    EXPECT_EQ(canUnload(), com::S_OK);
    ::dlclose(module);
}

// Every event is declared once, with a name and no more parameters than its table holds.
TEST(ChartViewIds, EventTableIsConsistent) {
    for (std::size_t i = 0; i < kLumvixEvents.size(); ++i) {
        EXPECT_FALSE(kLumvixEvents[i].name.empty());
        EXPECT_LE(kLumvixEvents[i].count, kLumvixEvents[i].params.size());
        // Starting at i + 1 compares each pair of ids once and never an event with itself: 4
        // events would give 3 + 2 + 1 = 6 comparisons.
        for (std::size_t j = i + 1; j < kLumvixEvents.size(); ++j) EXPECT_NE(kLumvixEvents[i].id, kLumvixEvents[j].id);
    }
    EXPECT_EQ(lumvixScaleMask(0), lumvixScaleMask0);
    EXPECT_EQ(lumvixScaleMask(11), lumvixScaleMask11);
    EXPECT_EQ(lumvixScaleMask(13), lumvixScaleMask13);
}
