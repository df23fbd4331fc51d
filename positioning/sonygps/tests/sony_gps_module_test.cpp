// The built SonyGps server library as clients find and create it through the registry store.
#include "platform/com/categories.h"
#include "platform/com/class_registry.h"
#include "platform/com/com.h"
#include "platform/registry/registry.h"
#include "positioning/common/device_catalog.h"
#include "positioning/sonygps/sony_gps_device.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace positioning;

TEST(SonyGpsModule, RegisteredAndCreatedAsTheContractSays) {
    // The versioned and the version-independent ProgID must lead to the same class, so clients may
    // use either.
    for (const char* progId : {"PositioningDevice.SonyGps.1", "PositioningDevice.SonyGps"}) {
        com::CLSID clsid;
        ASSERT_EQ(com::CLSIDFromProgID(progId, &clsid), com::S_OK) << progId;
        EXPECT_EQ(clsid, CLSID_PositioningDevSonyGps);
    }
    auto devices = InstalledPositioningDevices();
    auto it = std::find_if(devices.begin(), devices.end(),
                           [](const InstalledDevice& d) { return d.clsid == CLSID_PositioningDevSonyGps; });
    // An ASSERT, since the iterator is dereferenced next and the end iterator must not be. The
    // catalog has to show the same name that the device itself returns from DeviceName.
    ASSERT_NE(it, devices.end());
    EXPECT_EQ(it->displayName, "IPS-5000シリーズ");
    registry::Key clsidKey;
    ASSERT_EQ(registry::openKey(registry::HKEY_CLASSES_ROOT, "CLSID\\" + CLSID_PositioningDevSonyGps.toString(),
                                registry::KEY_READ, clsidKey),
              registry::ERROR_SUCCESS);
    std::string text;
    EXPECT_EQ(clsidKey.getString("", text), registry::ERROR_SUCCESS);
    EXPECT_EQ(text, "qRC SonyGps Class");

    com::Ptr<com::IUnknown> object;
    // Creation goes through the registered class, unlike the device tests, which build the object
    // directly with com::make. It asks for IUnknown first and then queries the two interfaces from
    // it.
    ASSERT_EQ(com::CoCreateInstance(CLSID_PositioningDevSonyGps, nullptr, com::CLSCTX_ALL, com::IUnknown::iid,
                                    object.putVoid()),
              com::S_OK);
    EXPECT_TRUE(object.query<IPositioningDevice>());
    EXPECT_TRUE(object.query<IDeviceDetect>());
    com::Ptr<com::IUnknown> info;
    // The satellite information object has a CLSID but is not registered, so clients cannot create
    // it on its own; the attempt must fail with exactly this code.
    EXPECT_EQ(com::CoCreateInstance(CLSID_SonyGpsDevGpsInfo, nullptr, com::CLSCTX_ALL, com::IUnknown::iid,
                                    info.putVoid()),
              com::REGDB_E_CLASSNOTREG);
}
