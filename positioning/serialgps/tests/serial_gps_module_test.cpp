// The built SerialGps server library as clients find and create it through the registry store
// (each test's data root is seeded with the build's registrations).
#include "platform/com/com.h"
#include "platform/com/categories.h"
#include "platform/com/class_registry.h"
#include "platform/registry/registry.h"
#include "positioning/common/device_catalog.h"
#include "positioning/serialgps/serial_gps_device.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <dlfcn.h>

using namespace positioning;

TEST(SerialGpsModule, CreatedByProgIdAsTheContractSays) {
    // Both spellings, with and without the version suffix, must resolve to one CLSID. The
    // assertion names the spelling that failed and ends the test, because clsid holds nothing
    // worth comparing after a failed look-up.
    for (const char* progId : {"PositioningDevice.SerialGps.1", "PositioningDevice.SerialGps"}) {
        com::CLSID clsid;
        ASSERT_EQ(com::CLSIDFromProgID(progId, &clsid), com::S_OK) << progId;
        EXPECT_EQ(clsid, CLSID_PositioningDevSerialGps);
    }
    com::Ptr<com::IUnknown> object;
    ASSERT_EQ(com::CoCreateInstance(CLSID_PositioningDevSerialGps, nullptr, com::CLSCTX_ALL, com::IUnknown::iid,
                                    object.putVoid()),
              com::S_OK);
    // The object is created through IUnknown, so each further interface is reached by a query on
    // it, as a client would do.
    auto device = object.query<IPositioningDevice>();
    ASSERT_TRUE(device);
    com::Bstr name;
    device->get_DeviceName(name.put());
    EXPECT_EQ(name.str(), "NMEA GPS");
    // Starting at 0 lets the check below tell a getter that wrote 1 from one that wrote nothing.
    int32_t number = 0;
    device->get_DeviceNum(&number);
    EXPECT_EQ(number, 1);
    EXPECT_TRUE(object.query<ISourceGeodeticSystem>());
    // This receiver must refuse IDeviceDetect: a query for it yields an empty pointer, which is
    // how a client learns that detection is not offered.
    EXPECT_FALSE(object.query<IDeviceDetect>());
}

TEST(SerialGpsModule, FoundThroughThePositioningCategory) {
    EXPECT_EQ(com::categoryDescription(CATID_PositioningDevice), "qRC PositioningDevice");
    auto devices = InstalledPositioningDevices();
    // The search goes by CLSID, so the test depends neither on the order of the list nor on which
    // other receivers are installed.
    auto it = std::find_if(devices.begin(), devices.end(),
                           [](const InstalledDevice& d) { return d.clsid == CLSID_PositioningDevSerialGps; });
    // This has to be an assertion, since the next line dereferences the iterator and the end
    // iterator must not be read.
    ASSERT_NE(it, devices.end());
    EXPECT_EQ(it->displayName, "NMEA GPS");

    registry::Key progId;
    ASSERT_EQ(registry::openKey(registry::HKEY_CLASSES_ROOT, "PositioningDevice.SerialGps.1", registry::KEY_READ, progId),
              registry::ERROR_SUCCESS);
    std::string description;
    EXPECT_EQ(progId.getString("Description", description), registry::ERROR_SUCCESS);
    EXPECT_EQ(description, "NMEA GPS");
    registry::Key clsidKey;
    // The class key's path is built from the CLSID constant, so the text form that toString
    // produces must match the key name the registration wrote.
    ASSERT_EQ(registry::openKey(registry::HKEY_CLASSES_ROOT, "CLSID\\" + CLSID_PositioningDevSerialGps.toString(),
                                registry::KEY_READ, clsidKey),
              registry::ERROR_SUCCESS);
    std::string text;
    EXPECT_EQ(clsidKey.getString("", text), registry::ERROR_SUCCESS);
    EXPECT_EQ(text, "qRC SerialGps Class");
}

// The identifier exists in the headers, yet creation must report an unregistered class and leave
// the pointer empty.
TEST(SerialGpsModule, TheSatelliteInformationClassIsDeclaredButNeverServed) {
    com::Ptr<com::IUnknown> object;
    EXPECT_EQ(com::CoCreateInstance(CLSID_PositioningDevGpsInfo, nullptr, com::CLSCTX_ALL, com::IUnknown::iid,
                                    object.putVoid()),
              com::REGDB_E_CLASSNOTREG);
    EXPECT_FALSE(object);
}

TEST(SerialGpsModule, UnregisteringRemovesTheClassAndKeepsTheCategory) {
    void* module = ::dlopen(SERIALGPS_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << ::dlerror();
    // The registration function type also serves here because the two entry points share one
    // signature: no arguments and an HRESULT result.
    auto unregister = reinterpret_cast<com::DllRegisterServerFn>(::dlsym(module, "DllUnregisterServer"));
    ASSERT_NE(unregister, nullptr);
    // The checks below only mean something once unregistering has succeeded, hence an assertion.
    ASSERT_EQ(unregister(), com::S_OK);
    com::CLSID clsid;
    EXPECT_EQ(com::CLSIDFromProgID("PositioningDevice.SerialGps.1", &clsid), com::CO_E_CLASSSTRING);
    EXPECT_EQ(com::CLSIDFromProgID("PositioningDevice.SerialGps", &clsid), com::CO_E_CLASSSTRING);
    com::Ptr<com::IUnknown> object;
    EXPECT_EQ(com::CoCreateInstance(CLSID_PositioningDevSerialGps, nullptr, com::CLSCTX_ALL, com::IUnknown::iid,
                                    object.putVoid()),
              com::REGDB_E_CLASSNOTREG);
    registry::Key typeLib;
    EXPECT_EQ(registry::openKey(registry::HKEY_CLASSES_ROOT, "TypeLib\\" + LIBID_SerialGpsLib.toString(),
                                registry::KEY_READ, typeLib),
              registry::ERROR_FILE_NOT_FOUND);
    // The category is shared with other receivers, so its description must outlive the removal of
    // one member.
    EXPECT_EQ(com::categoryDescription(CATID_PositioningDevice), "qRC PositioningDevice");
    auto devices = InstalledPositioningDevices();  // the other receivers stay
    EXPECT_TRUE(std::none_of(devices.begin(), devices.end(),
                             [](const InstalledDevice& d) { return d.clsid == CLSID_PositioningDevSerialGps; }));
    ::dlclose(module);
}
