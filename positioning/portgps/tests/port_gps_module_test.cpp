// The built PortGps server library as clients find and create it through the registry store
// (each test's data root is seeded with the build's registrations), driven in the contract's
// client order against a pseudo-terminal that plays the card's receiver.
#include "geostore/coord_unit.h"
#include "platform/com/categories.h"
#include "platform/com/class_registry.h"
#include "platform/com/com.h"
#include "platform/registry/registry.h"
#include "platform/serial/pty_pair.h"
#include "positioning/common/device_catalog.h"
#include "positioning/common/epson_init_packet.h"
#include "positioning/common/tests/nmea_test_support.h"
#include "positioning/portgps/pcgps_preset.h"
#include "positioning/portgps/port_gps_device.h"
#include "positioning/portgps/tests/port_gps_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <dlfcn.h>
#include <mutex>

using namespace positioning;
using namespace positioning_testing;
using namespace portgps_testing;

namespace {

// Collects the device's two event streams so the test thread can wait on them. The device fires
// from its own thread, so the lists are touched only under the mutex, and each callback that adds
// an entry wakes the waiter.
class ClientSink : public com::Object<ClientSink, IPositioningEvents, IGpsInfoEvents> {
public:
    com::HRESULT MeasureComplete(int32_t result) override {
        std::lock_guard lock(mutex_);
        results_.push_back(result);
        changed_.notify_all();
        return com::S_OK;
    }
    com::HRESULT DeviceTrace(int32_t, int32_t, int32_t) override { return com::S_OK; }
    com::HRESULT GpsInfoReceived(tagComGPSINFO* info) override {
        std::lock_guard lock(mutex_);
        // Copies the structure, so the stored entry doesn't depend on the caller's memory after
        // the callback returns.
        infos_.push_back(*info);
        changed_.notify_all();
        return com::S_OK;
    }
    // Succeeds once both lists are at least this long; the counts are totals since the sink was
    // made, not new arrivals. It returns false if ten seconds pass first, so a silent device fails
    // the test rather than hanging it.
    bool waitFor(size_t results, size_t infos) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10),
                                 [&] { return results_.size() >= results && infos_.size() >= infos; });
    }
    std::vector<int32_t> results() {
        std::lock_guard lock(mutex_);
        return results_;
    }
    tagComGPSINFO info(size_t i) {
        std::lock_guard lock(mutex_);
        return infos_.at(i);
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<int32_t> results_;
    std::vector<tagComGPSINFO> infos_;
};

// One second of receiver output. For n = 1 the time is 091501 and the latitude 3537401, that is 35
// degrees 37 minutes 40.1 seconds. The first satellite's level rises with n, so a stale reading
// shows up, and the third has level 0.
EpsonFields second(int n) {
    EpsonFields f;
    f.time = "0915" + twoDigits(n);
    f.latitude = "35374" + twoDigits(n);
    f.satellites = {{5, 40 + n, 61, 120}, {12, 30, 15, 300}, {24, 0, 40, 45}};
    return f;
}

}  // namespace

TEST(PortGpsModule, ClientOrderAgainstThePseudoTerminal) {
    // Declared first and so destroyed last: the terminal outlives the device that has it open.
    serial_testing::PtyPair receiver;
    noOpenWait();
    // The card entry names port 3 and the port table maps COM3 to the pseudo-terminal's path. Both
    // must be in place before the device looks for its receiver.
    addCard("SEIKO_EPSON-GPS_Card", 3, "PCGPS in slot 1");
    mapPort(3, receiver.path());

    com::CLSID clsid;
    ASSERT_EQ(com::CLSIDFromProgID("PositioningDevice.PortGps", &clsid), com::S_OK);
    ASSERT_EQ(clsid, CLSID_PositioningDevPortGps);
    com::Ptr<com::IUnknown> object;
    ASSERT_EQ(com::CoCreateInstance(clsid, nullptr, com::CLSCTX_ALL, com::IUnknown::iid, object.putVoid()), com::S_OK);
    auto device = object.query<IPositioningDevice>();
    ASSERT_TRUE(device);
    ASSERT_TRUE(object.query<IGpsInfoDevice>());
    auto detect = object.query<IDeviceDetect>();
    ASSERT_TRUE(detect);
    // The reverse of the serial receiver, which answers ISourceGeodeticSystem but not
    // IDeviceDetect.
    EXPECT_FALSE(object.query<ISourceGeodeticSystem>());
    int32_t value = 0;
    // The 3 comes from the card entry's Port value; the test never sets a device number.
    EXPECT_EQ(detect->Detect(&value), com::S_OK);
    EXPECT_EQ(value, 3);
    device->get_DeviceNum(&value);
    EXPECT_EQ(value, 3);
    com::Bstr name;
    device->get_DeviceName(name.put());
    EXPECT_EQ(name.str(), "PCGPS in slot 1");

    auto sink = com::make<ClientSink>();
    // One sink object is advised on both connection points, so a single waitFor can cover both
    // kinds of event.
    com::Advised measurements, satellites;
    ASSERT_EQ(measurements.advise(device.get(), IPositioningEvents::iid, sink->identity()), com::S_OK);
    ASSERT_EQ(satellites.advise(device.get(), IGpsInfoEvents::iid, sink->identity()), com::S_OK);
    ASSERT_EQ(device->put_MeasureInterval(1), com::S_OK);
    // Gives only a latitude, 36 degrees 1 minute 2 seconds. It has to be set before Start, which
    // sends the preset.
    ASSERT_EQ(device->put_MeasureHint(com::Bstr("preset:lat=36.1.2").get()), com::S_OK);

    const std::string init(kEpsonInitPacket.begin(), kEpsonInitPacket.end());
    ASSERT_EQ(device->Load(), com::S_OK);
    // Taking exactly the init packet's length leaves the preset at the head of the stream for the
    // next read.
    EXPECT_EQ(receiver.read(init.size()), init);
    ASSERT_EQ(device->Start(), com::S_OK);
    // The hint's latitude in seconds is 36 * 3600 + 62 = 129662. The longitude and the 'B' aren't
    // in the hint, so these are the values sent when it leaves them out.
    const auto preset = MakePresetPacket(36 * 3600 + 62, 502973, 'B');
    EXPECT_EQ(receiver.read(preset.size()), std::string(preset.begin(), preset.end()));
    device->get_DeviceStatus(&value);
    // Started but without a fix yet; the status turns to ready with the first burst.
    EXPECT_EQ(value, PDDEVSTATUS_BUSY);
    device->get_DeviceCaps(&value);
    EXPECT_EQ(value, 4223);

    for (int n = 0; n < 3; ++n) {
        ASSERT_TRUE(receiver.writeBurst(pcgpsBurst(second(n))));
        ASSERT_TRUE(sink->waitFor(n + 1, n + 1)) << n;
        device->get_DeviceStatus(&value);
        EXPECT_EQ(value, PDDEVSTATUS_READY);
        // A minute is 15360 units and a second 256. For n = 1 the seconds part is 401 * 256 / 10 =
        // 10265, the fraction dropped by integer division.
        device->get_Latitude(&value);
        // The burst's GGA comes after its "$GPEPSON" and wins: the tenths truncated.
        EXPECT_EQ(value, 35 * geostore::kUnitsPerDegree + 37 * 15360 + (400 + n) * 256 / 10) << n;
        device->get_Level(&value);
        // The mean of the two nonzero levels, in integers: 70 / 2 = 35, 71 / 2 = 35, 72 / 2 = 36.
        // Counting the satellite at level 0 would lower it.
        EXPECT_EQ(value, (40 + n + 30) / 2) << n;
        com::DATE time = 0;
        device->get_Time(&time);
        // Whole days plus the time of day as a fraction; the tolerance of 1e-9 day is under a
        // tenth of a millisecond.
        EXPECT_NEAR(time, 46369 + (9 * 3600 + 15 * 60 + n) / 86400.0, 1e-9) << n;
        EXPECT_EQ(sink->info(static_cast<size_t>(n)).GPSINFODetail[0].m_lLevel, 40 + n);
        EXPECT_EQ(device->Measure(), com::S_OK);
    }
    // waitFor accepts extra events, but this exact comparison doesn't: three bursts and three
    // Measure calls must have given three results.
    EXPECT_EQ(sink->results(), (std::vector<int32_t>{127, 127, 127}));
    auto gps = object.query<IGpsInfoDevice>();
    gps->get_GpsCatch(&value);
    // Three satellites are listed, but the one at level 0 isn't counted.
    EXPECT_EQ(value, 2);

    EXPECT_EQ(device->Stop(), com::S_OK);
    EXPECT_EQ(device->Unload(), com::S_OK);
    device->get_DeviceCaps(&value);
    EXPECT_EQ(value, 0);
}

TEST(PortGpsModule, RegisteredAsTheReceiverListShowsIt) {
    com::CLSID clsid;
    ASSERT_EQ(com::CLSIDFromProgID("PositioningDevice.PortGps.1", &clsid), com::S_OK);
    EXPECT_EQ(clsid, CLSID_PositioningDevPortGps);
    EXPECT_EQ(com::categoryDescription(CATID_PositioningDevice), "qRC PositioningDevice");
    auto devices = InstalledPositioningDevices();
    // Searches by class id because the list may hold other receivers too.
    auto it = std::find_if(devices.begin(), devices.end(),
                           [](const InstalledDevice& d) { return d.clsid == CLSID_PositioningDevPortGps; });
    ASSERT_NE(it, devices.end());
    EXPECT_EQ(it->displayName, "I/O DATA PCGPS");

    registry::Key progId;
    ASSERT_EQ(registry::openKey(registry::HKEY_CLASSES_ROOT, "PositioningDevice.PortGps.1", registry::KEY_READ, progId),
              registry::ERROR_SUCCESS);
    std::string text;
    EXPECT_EQ(progId.getString("Description", text), registry::ERROR_SUCCESS);
    EXPECT_EQ(text, "I/O DATA PCGPS");
    registry::Key clsidKey;
    ASSERT_EQ(registry::openKey(registry::HKEY_CLASSES_ROOT, "CLSID\\" + CLSID_PositioningDevPortGps.toString(),
                                registry::KEY_READ, clsidKey),
              registry::ERROR_SUCCESS);
    EXPECT_EQ(clsidKey.getString("", text), registry::ERROR_SUCCESS);
    // The class key has its own description, distinct from the name shown in the receiver list.
    EXPECT_EQ(text, "qRC PortGps Class");
    registry::Key inproc;
    ASSERT_EQ(registry::openKey(clsidKey, "InprocServer32", registry::KEY_READ, inproc), registry::ERROR_SUCCESS);
    EXPECT_EQ(inproc.getString("ThreadingModel", text), registry::ERROR_SUCCESS);
    EXPECT_EQ(text, "Apartment");
    registry::Key category;
    EXPECT_EQ(registry::openKey(clsidKey, "Implemented Categories\\" + CATID_PositioningDevice.toString(),
                                registry::KEY_READ, category),
              registry::ERROR_SUCCESS);
    registry::Key typeLib;
    EXPECT_EQ(registry::openKey(registry::HKEY_CLASSES_ROOT, "TypeLib\\" + LIBID_PORTGPSLib.toString(),
                                registry::KEY_READ, typeLib),
              registry::ERROR_SUCCESS);

    com::Ptr<com::IUnknown> object;
    // This class id has no registration, so creation fails; the device object itself answers
    // IGpsInfoDevice.
    EXPECT_EQ(com::CoCreateInstance(CLSID_PortGpsDevGpsInfo, nullptr, com::CLSCTX_ALL, com::IUnknown::iid,
                                    object.putVoid()),
              com::REGDB_E_CLASSNOTREG);
}

TEST(PortGpsModule, UnregisteringRemovesTheClassAndKeepsTheCategory) {
    // Resolving every symbol at load makes a missing one fail here, with its name in the dlerror
    // text.
    void* module = ::dlopen(PORTGPS_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << ::dlerror();
    auto unregister = reinterpret_cast<com::DllRegisterServerFn>(::dlsym(module, "DllUnregisterServer"));
    ASSERT_NE(unregister, nullptr);
    ASSERT_EQ(unregister(), com::S_OK);
    com::CLSID clsid;
    EXPECT_EQ(com::CLSIDFromProgID("PositioningDevice.PortGps.1", &clsid), com::CO_E_CLASSSTRING);
    EXPECT_EQ(com::CLSIDFromProgID("PositioningDevice.PortGps", &clsid), com::CO_E_CLASSSTRING);
    // The category is shared by the receivers, so removing one class must leave it in place.
    EXPECT_EQ(com::categoryDescription(CATID_PositioningDevice), "qRC PositioningDevice");
    auto devices = InstalledPositioningDevices();
    EXPECT_TRUE(std::none_of(devices.begin(), devices.end(),
                             [](const InstalledDevice& d) { return d.clsid == CLSID_PositioningDevPortGps; }));
    ::dlclose(module);
}
