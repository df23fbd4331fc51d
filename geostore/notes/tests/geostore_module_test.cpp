// The library as a component server: the entry points it exports, the registry entries they write
// and remove, creation by ProgID, and "can unload now".
#include "geostore/model/mom_set.h"
#include "geostore/unit/mom_unit_code.h"
#include "platform/com/class_factory.h"
#include "platform/com/class_registry.h"
#include "platform/com/registration.h"
#include "platform/com/stream.h"
#include "platform/com/type_info.h"
#include "platform/registry/registry.h"
#include "testing/classes_root.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>

#include <string>

namespace {

// The braced class id is used both ways: parsed into a GUID for comparison and pasted as text into
// registry paths, so it must match the registry's spelling.
struct ServedClass {
    const char* progId;
    const char* clsid;
};

// Every class the library serves: seventeen.
const ServedClass kClasses[] = {
    {"lumvix.Mom.UnitCode", "{B5015582-5870-11D1-B92C-008029E4B5DD}"},
    {"lumvix.Mom.LometricPoint", "{E4A39FE4-8D00-11D1-8540-444553540000}"},
    {"lumvix.Mom.Point256", "{E4A39FE8-8D00-11D1-8540-444553540000}"},
    {"lumvix.Mom.RoadPoint", "{0B72DCA4-8D1D-11D1-8540-444553540000}"},
    {"lumvix.Mom.RouteNode", "{0B72DCA8-8D1D-11D1-8540-444553540000}"},
    {"lumvix.Mom.PointArray", "{C5BEB6A2-8E90-11D1-8540-444553540000}"},
    {"lumvix.Mom.ObjectSet", "{29E487E4-8E91-11D1-8540-444553540000}"},
    {"lumvix.Mom.StockIcon", "{E3430D03-8CD5-11D1-8540-444553540000}"},
    {"lumvix.Mom.RoadPlate", "{D1D1F8A8-8EA2-11D1-8540-444553540000}"},
    {"lumvix.Mom.Bitmap", "{4905FEA4-8EA6-11D1-8540-444553540000}"},
    {"lumvix.Mom.Picture", "{4905FEA8-8EA6-11D1-8540-444553540000}"},
    {"lumvix.Mom.Raster", "{5BB8A5E4-8EA9-11D1-8540-444553540000}"},
    {"lumvix.Mom.RectangleObject", "{411C3244-8CF8-11D1-8540-444553540000}"},
    {"lumvix.Mom.EllipseObject", "{411C3248-8CF8-11D1-8540-444553540000}"},
    {"lumvix.Mom.Polypoints", "{D1D1F8A4-8EA2-11D1-8540-444553540000}"},
    {"lumvix.Mom.PolygonObject", "{75A84664-8EA7-11D1-8540-444553540000}"},
    {"lumvix.Mom.PolylineObject", "{75A84668-8EA7-11D1-8540-444553540000}"},
};

template <class Fn>
Fn entry(const char* name) {
    // A null file name opens the running program together with the libraries loaded with it, so
    // the entry is found by its exported name as a client would find it. A missing name gives
    // null, which SetUp catches.
    void* self = dlopen(nullptr, RTLD_NOW);
    return reinterpret_cast<Fn>(dlsym(self, name));
}

bool keyExists(const std::string& path) { return torvek_testing::classesRootKeyExists(path); }

// A missing key and an empty default value both come back as an empty string; use keyExists to
// tell them apart.
std::string defaultValue(const std::string& path) { return torvek_testing::classesRootValue(path).value_or(""); }

// Looks the four entry points up again for each test, since GoogleTest builds a new fixture every
// time.
class GeoStoreServer : public ::testing::Test {
protected:
    void SetUp() override {
        registerServer = entry<com::DllRegisterServerFn>("DllRegisterServer");
        unregisterServer = entry<com::DllRegisterServerFn>("DllUnregisterServer");
        canUnload = entry<com::DllCanUnloadNowFn>("DllCanUnloadNow");
        getClassObject = entry<com::DllGetClassObjectFn>("DllGetClassObject");
        // A fatal failure in SetUp keeps the test body from running, so the tests call these
        // pointers without checking them.
        ASSERT_TRUE(registerServer && unregisterServer && canUnload && getClassObject);
    }
    com::DllRegisterServerFn registerServer = nullptr;
    com::DllRegisterServerFn unregisterServer = nullptr;
    com::DllCanUnloadNowFn canUnload = nullptr;
    com::DllGetClassObjectFn getClassObject = nullptr;
};

TEST_F(GeoStoreServer, RegisterCreateEveryClassByProgIdAndUnregister) {
    ASSERT_EQ(std::size(kClasses), 17u);
    ASSERT_EQ(registerServer(), com::S_OK);
    // The module path is derived from the address of an entry point, so the expected
    // InprocServer32 value follows wherever the library was built.
    const std::string library = com::modulePathOf(reinterpret_cast<const void*>(registerServer));
    for (const ServedClass& c : kClasses) {
        SCOPED_TRACE(c.progId);
        com::CLSID clsid;
        // An ASSERT in this loop ends the whole test, so the classes after the failing one are not
        // tried; the trace names the class concerned.
        ASSERT_EQ(com::CLSIDFromProgID(c.progId, &clsid), com::S_OK);
        EXPECT_EQ(clsid, com::GUID::parse(c.clsid).value());
        EXPECT_EQ(defaultValue(std::string("CLSID\\") + c.clsid + "\\InprocServer32"), library);
        EXPECT_FALSE(keyExists(std::string("CLSID\\") + c.clsid + "\\TypeLib")) << "no type library is built";

        com::Ptr<com::IUnknown> object = com::createInstance<com::IUnknown>(c.progId);
        ASSERT_TRUE(object);
        com::Ptr<com::IPersist> persist;
        // The object is asked for its own class id, which catches a ProgID that leads to a factory
        // making some other class.
        ASSERT_EQ(object->QueryInterface(com::IPersist::iid, persist.putVoid()), com::S_OK);
        com::CLSID reported;
        EXPECT_EQ(persist->GetClassID(&reported), com::S_OK);
        EXPECT_EQ(reported, clsid);

        // The exported class-object entry serves it too.
        com::Ptr<com::IClassFactory> factory;
        EXPECT_EQ(getClassObject(clsid, com::IClassFactory::iid, factory.putVoid()), com::S_OK);
    }
    EXPECT_FALSE(keyExists("TypeLib\\{FC644962-586F-11D1-B92C-008029E4B5DD}"));

    ASSERT_EQ(unregisterServer(), com::S_OK);
    // Both directions are checked, ProgID and class id, because either key could be left behind
    // alone.
    for (const ServedClass& c : kClasses) {
        EXPECT_FALSE(keyExists(c.progId)) << c.progId;
        EXPECT_FALSE(keyExists(std::string("CLSID\\") + c.clsid)) << c.progId;
    }
    // Registering again after removal gives the same entries back.
    ASSERT_EQ(registerServer(), com::S_OK);
    EXPECT_TRUE(keyExists("lumvix.Mom.ObjectSet"));
}

TEST_F(GeoStoreServer, ObjectSetReportsItsClassAndCoclass) {
    ASSERT_EQ(registerServer(), com::S_OK);
    com::Ptr<com::IDispatch> set = com::createInstance<com::IDispatch>("lumvix.Mom.ObjectSet");
    ASSERT_TRUE(set);
    com::Ptr<com::IProvideClassInfo> info;
    ASSERT_EQ(set->QueryInterface(com::IProvideClassInfo::iid, info.putVoid()), com::S_OK);
    com::Ptr<com::ITypeInfo> type;
    ASSERT_EQ(info->GetClassInfo(type.put()), com::S_OK);
    com::BSTR name = nullptr;
    // Member id -1 asks for the documentation of the type itself and not of one of its members.
    // The null arguments are outputs the test does not need.
    ASSERT_EQ(type->GetDocumentation(com::MEMBERID(-1), &name, nullptr, nullptr, nullptr), com::S_OK);
    EXPECT_STREQ(name, "MomSet");
    // The name is a BSTR handed over to the caller, who has to free it.
    com::SysFreeString(name);
    com::TYPEATTR* attr = nullptr;
    ASSERT_EQ(type->GetTypeAttr(&attr), com::S_OK);
    EXPECT_EQ(attr->guid, com::guid("{29E487E4-8E91-11D1-8540-444553540000}"));
    // The attributes belong to the type info and go back to the object that gave them.
    type->ReleaseTypeAttr(attr);
}

// Objects that another module constructs itself (inline constructors of exported classes) count
// in that module, so the answer is checked in a fresh process where only this test runs.
void canUnloadFollowsLiveObjects(com::DllCanUnloadNowFn canUnload, com::DllGetClassObjectFn getClassObject) {
    // Leaves the child process at once, without destructors or exit handlers, and the exit code
    // names the step that failed.
    auto fail = [](int step) { std::_Exit(step); };
    if (canUnload() != com::S_OK) fail(1);  // registered class objects do not hold the library
    {
        // The inner scope releases the object before the answer is asked again: S_FALSE while it
        // lives, S_OK afterwards.
        com::Ptr<com::IUnknown> unit;
        if (com::CoCreateInstance(CLSID_MomUnit, nullptr, com::CLSCTX_INPROC_SERVER, com::IUnknown::iid,
                                  unit.putVoid()) != com::S_OK)
            fail(2);
        if (canUnload() != com::S_FALSE) fail(3);
    }
    if (canUnload() != com::S_OK) fail(4);
    com::Ptr<com::IClassFactory> factory;
    if (getClassObject(CLSID_MomUnit, com::IClassFactory::iid, factory.putVoid()) != com::S_OK) fail(5);
    // A server lock has to hold the library as a live object does, and it is counted, so each true
    // needs its false.
    factory->LockServer(true);
    if (canUnload() != com::S_FALSE) fail(6);
    factory->LockServer(false);
    // The lock and the factory are both given back before the last question, so a count left over
    // from either ends in step 7.
    factory = nullptr;
    if (canUnload() != com::S_OK) fail(7);
    // The explicit exit is needed because EXPECT_EXIT fails when its statement simply returns.
    std::_Exit(0);
}

TEST_F(GeoStoreServer, CanUnloadFollowsLiveObjects) {
    // The threadsafe style starts the test program again for this one test instead of only
    // forking, so objects left by earlier tests cannot affect the count.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(canUnloadFollowsLiveObjects(canUnload, getClassObject), ::testing::ExitedWithCode(0), "");
}

TEST_F(GeoStoreServer, ClassesAreServedWithoutTheRegistryWhileLoaded) {
    // Nothing registered in this test's store: creation by class id still finds the library's own
    // class objects.
    com::Ptr<com::IUnknown> set;
    // Creation goes by class id because looking up a ProgID would need the registry entries this
    // test does without.
    EXPECT_EQ(com::CoCreateInstance(CLSID_MomSet, nullptr, com::CLSCTX_INPROC_SERVER, com::IUnknown::iid,
                                    set.putVoid()),
              com::S_OK);
}

}  // namespace
