// A small server library for the class registry tests: a spot with a name, a longitude and a
// child point, saving itself through the archive; and a point.
#include "platform/com/tests/server/test_server.h"

#include "platform/com/categories.h"
#include "platform/com/class_registry.h"
#include "platform/com/com.h"
#include "platform/com/persist.h"
#include "platform/com/server.h"

namespace comtest {
namespace {

using namespace com;

// Adds no methods of its own, only an id; callers reach the members through IDispatch by number.
struct ITestSpot : IDispatch {
    static constexpr IID iid = guid("{5E7A4C20-3333-4D2B-9A50-0000000000F1}");
};
struct ITestPoint : IDispatch {
    static constexpr IID iid = guid("{5E7A4C20-3333-4D2B-9A50-0000000000F2}");
};

constexpr CATID kCategories[] = {CATID_TestDevices};
constexpr TypeLibInfo kTypeLib{.libid = LIBID_TestServer, .name = "TorvekTestLib", .version = "5.0"};

// A point with one coordinate, which is also its whole stored form. The member table ties dispatch
// id 1 to x.
class TestPoint : public Object<TestPoint, ITestPoint, PersistStreamArchive> {
public:
    int32_t x = 0;
    void serialize(framework::Archive& ar) override {
        if (ar.isStoring())
            ar << x;
        else
            ar >> x;
    }
    static constexpr ClassInfo classInfo{.clsid = CLSID_TestPoint, .name = "TestPoint", .progId = kPointProgId,
                                         .description = "Test point"};
    static constexpr auto members = com::members(field(1, "X", &TestPoint::x));
};

// A spot that can hold another object in child, so that saving it also exercises nested objects.
class TestSpot : public Object<TestSpot, ITestSpot, PersistStreamArchive, ProvideClassInfo> {
public:
    std::string name;
    int32_t longitude = 0;
    Variant child;  // a point, or empty

    // The archive stores no field names, so loading must read in exactly the order used for
    // storing. A changed order or a new field changes the bytes and makes data saved earlier
    // unreadable. The child carries its own type code and can be empty or an object.
    void serialize(framework::Archive& ar) override {
        if (ar.isStoring()) {
            ar.writeText(name);
            ar << longitude;
            writeVariant(ar, child);
        } else {
            name = ar.readText();
            ar >> longitude;
            child = readVariant(ar);
        }
    }
    // Reports the lock count of the whole library and not of this spot, so other live objects
    // change the result too.
    int32_t objectCount() const { return static_cast<int32_t>(moduleLockCount()); }

    // Registering adds the category that kCategories names. Unregistering does nothing here and
    // reports success, so the category entry is not removed by this method.
    static HRESULT updateRegistry(bool registering, const std::string&) {
        if (registering) return registerCategory(CATID_TestDevices, "Torvek test devices");
        return S_OK;
    }

    static constexpr ClassInfo classInfo{.clsid = CLSID_TestSpot,
                                         .name = "TestSpot",
                                         .progId = kSpotProgId,
                                         .versionIndependentProgId = kSpotVersionIndependent,
                                         .description = "Test spot",
                                         .implementedCategories = kCategories};
    // Three fields are exposed as properties, while ObjectCount is a method and has no stored
    // value. The ids come from the shared header, so the tests use the same numbers.
    static constexpr auto members = com::members(field(kName, "Name", &TestSpot::name),
                                                 field(kLongitude, "Longitude", &TestSpot::longitude),
                                                 field(kChild, "Child", &TestSpot::child),
                                                 method(kObjectCount, "ObjectCount", &TestSpot::objectCount));
};

// Libraries may register class objects while they load (the font and picture library does): that
// must not wait for the class registry, which is loading this very library.
struct LoadTimeRegistration {
    // Registers a factory for TestPoint under an id that neither class uses and takes it back at
    // once, so nothing stays registered. A failed registration is ignored, and the revoke runs
    // only when there is a cookie to give back.
    LoadTimeRegistration() {
        uint32_t cookie = 0;
        auto factory = makeClassFactory<TestPoint>();
        if (SUCCEEDED(CoRegisterClassObject(guid("{5E7A4C20-3333-4D2B-9A50-0000000000EE}"), factory.get(),
                                            CLSCTX_INPROC_SERVER, 0, &cookie)))
            CoRevokeClassObject(cookie);
    }
} loadTimeRegistration;

}  // namespace
}  // namespace comtest

// The classes sit in an unnamed namespace, so the macro has to be used in this source file, where
// their names can be reached.
TORVEK_COM_SERVER(&comtest::kTypeLib, comtest::TestSpot, comtest::TestPoint)
