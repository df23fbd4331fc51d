// The built WebConnect server as programs find it through the build's registrations.
#include "testing/classes_root.h"
#include "platform/com/class_registry.h"
#include "platform/registry/registry.h"
#include "webconnect/webconnect_interfaces.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

using namespace webconnect;

namespace {

// Checks the built server from outside, using only registry values and COM calls. The first test
// resolves both ProgIDs and drives two objects created by name; the second loads the module by
// path, calls its unregister export and expects the lookup to fail.
std::string defaultValue(const std::string& path) { return torvek_testing::classesRootValue(path).value_or(""); }

TEST(WebConnectModule, CreatedByProgIdWithBothInterfaces) {
    for (const char* progId : {"qRC.Torvek.INetConnectObject.5", "qRC.Torvek.INetConnectObject"}) {
        com::CLSID clsid;
        // Stops the test on failure, since the comparison below needs a filled-in clsid.
        ASSERT_EQ(com::CLSIDFromProgID(progId, &clsid), com::S_OK) << progId;
        EXPECT_EQ(clsid, CLSID_INetConnectObject);
        EXPECT_EQ(defaultValue(progId), "qRC INetConnectObject Class");
    }
    const std::string clsidKey = "CLSID\\" + CLSID_INetConnectObject.toString();
    EXPECT_EQ(defaultValue(clsidKey + "\\TypeLib"), LIBID_WEBCONNECTLib.toString());
    EXPECT_EQ(defaultValue(clsidKey + "\\Version"), "5.0");
    // CurVer leads from the version-independent ProgID to the versioned one.
    EXPECT_EQ(defaultValue("qRC.Torvek.INetConnectObject\\CurVer"), "qRC.Torvek.INetConnectObject.5");

    auto connect = com::createInstance<IINetConnect>("qRC.Torvek.INetConnectObject.5");
    ASSERT_TRUE(connect);
    EXPECT_TRUE(connect.query<IShowPropertySheet>());
    // Each instance sees the module's one state: through the stand-in the network is reachable.
    auto other = com::createInstance<IINetConnect>("qRC.Torvek.INetConnectObject.5");
    com::VARIANT_BOOL b = com::VARIANT_FALSE;
    EXPECT_EQ(connect->Link(0, &b), com::S_OK);
    EXPECT_EQ(b, com::VARIANT_TRUE);
    // b still holds VARIANT_TRUE from Link, so reading VARIANT_FALSE afterwards proves this call
    // wrote its result.
    EXPECT_EQ(other->IsNecessaryConfirmUnLink(&b), com::S_OK);
    EXPECT_EQ(b, com::VARIANT_FALSE);
    EXPECT_EQ(other->UnLink(&b), com::S_OK);
    EXPECT_EQ(b, com::VARIANT_TRUE);
}

// Removes registrations the test above reads, so it comes last; googletest runs a suite's tests in
// definition order unless shuffled.
TEST(WebConnectModule, UnregisteringRemovesTheClass) {
    void* module = ::dlopen(WEBCONNECT_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << ::dlerror();
    // The register type fits because both exports take no arguments and return an HRESULT.
    auto unregister = reinterpret_cast<com::DllRegisterServerFn>(::dlsym(module, "DllUnregisterServer"));
    ASSERT_NE(unregister, nullptr);
    ASSERT_EQ(unregister(), com::S_OK);
    com::CLSID clsid;
    EXPECT_EQ(com::CLSIDFromProgID("qRC.Torvek.INetConnectObject.5", &clsid), com::CO_E_CLASSSTRING);
    ::dlclose(module);
}

}  // namespace
