/*
 * Drives the serial receiver through its COM interfaces without the registry. Most tests use a
 * device on its default core and check identity, properties, errors and connection points. The
 * last one passes in a LineDevice core, feeds it NMEA sentences and follows them to the advised
 * sinks and the property getters. Its order is the one a client keeps: advise, Load, Start,
 * receive, Stop, Unload.
 */
#include "platform/com/com.h"
#include "geostore/coord_unit.h"
#include "positioning/common/datum.h"
#include "positioning/common/tests/device_test_support.h"
#include "positioning/common/tests/nmea_test_support.h"
#include "positioning/serialgps/serial_gps_device.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>

using namespace positioning;
using namespace positioning_testing;

namespace {

// A client's sink for both outgoing interfaces; it reads the device's position inside the
// event, as the navigation program's sink may.
class ClientSink : public com::Object<ClientSink, IPositioningEvents, IGpsInfoEvents> {
public:
    com::HRESULT MeasureComplete(int32_t result) override {
        int32_t latitude = 0;
        // Calls the device before taking the sink's own mutex, so that lock is never held across a
        // call out. A device that fired the event while holding a non-recursive lock needed by
        // get_Latitude would hang here.
        if (device) device->get_Latitude(&latitude);
        std::lock_guard lock(mutex_);
        results_.push_back(result);
        // Added under the same lock as the result, so one index in both lists means the same
        // event.
        latitudes_.push_back(latitude);
        changed_.notify_all();
        return com::S_OK;
    }
    com::HRESULT DeviceTrace(int32_t, int32_t, int32_t) override { return com::S_OK; }
    com::HRESULT GpsInfoReceived(tagComGPSINFO* info) override {
        std::lock_guard lock(mutex_);
        infos_.push_back(*info);
        changed_.notify_all();
        return com::S_OK;
    }
    // Waits for totals, not new arrivals, and returns false after ten seconds.
    bool waitFor(size_t results, size_t infos) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10),
                                 [&] { return results_.size() >= results && infos_.size() >= infos; });
    }
    int32_t result(size_t i) {
        std::lock_guard lock(mutex_);
        return results_.at(i);
    }
    int32_t latitudeInEvent(size_t i) {
        std::lock_guard lock(mutex_);
        return latitudes_.at(i);
    }
    tagComGPSINFO info(size_t i) {
        std::lock_guard lock(mutex_);
        return infos_.at(i);
    }

    // A plain pointer on purpose: the device holds its advised sinks, so a counted reference back
    // would form a cycle and keep both alive. Set it before advising; while it is null, latitude 0
    // is recorded.
    IPositioningDevice* device = nullptr;

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<int32_t> results_;
    std::vector<int32_t> latitudes_;
    std::vector<tagComGPSINFO> infos_;
};

// A genuine COM object that implements neither event interface, for the refused Advise.
class NotASink : public com::Object<NotASink, IDeviceDetect> {
public:
    com::HRESULT Detect(int32_t* status) override {
        *status = -1;
        return com::S_OK;
    }
};

com::Ptr<IPositioningDevice> newDevice() {
    com::Ptr<PositioningDevSerialGps> object = com::make<PositioningDevSerialGps>();
    // The returned interface pointer carries its own reference, which keeps the device alive once
    // the local one is gone.
    return com::Ptr<com::IUnknown>(object->identity()).query<IPositioningDevice>();
}

// Three sentences for one fix at 35 degrees 40 minutes north, 139 degrees 45 minutes east. RMC
// adds the date and the speed, GGA the count of 5 satellites in use, and GSV details for only two,
// so the two counts can be told apart.
const std::string kBurst = nmea("GPRMC,225308,A,3540.000,N,13945.000,E,010.0,094.5,060601,,") +
                           nmea("GPGGA,225308,3540.000,N,13945.000,E,1,05,2.1,14.7,M,1.1,M,,") +
                           nmea("GPGSV,1,1,02,01,78,221,47,13,37,235,48");

}  // namespace

TEST(SerialGpsDevice, AnswersTheContractsInterfacesAndNoOthers) {
    com::Ptr<IPositioningDevice> device = newDevice();
    ASSERT_TRUE(device);
    EXPECT_TRUE(device.query<com::IDispatch>());
    EXPECT_TRUE(device.query<IGpsInfoDevice>());
    EXPECT_TRUE(device.query<ISourceGeodeticSystem>());
    EXPECT_TRUE(device.query<com::IConnectionPointContainer>());
    auto errors = device.query<com::ISupportErrorInfo>();
    ASSERT_TRUE(errors);
    EXPECT_EQ(errors->InterfaceSupportsErrorInfo(IPositioningDevice::iid), com::S_OK);
    // Rich error details are promised for the main interface only.
    EXPECT_EQ(errors->InterfaceSupportsErrorInfo(IGpsInfoDevice::iid), com::S_FALSE);
    com::Ptr<IDeviceDetect> detect;
    EXPECT_EQ(device->QueryInterface(IDeviceDetect::iid, detect.putVoid()), com::E_NOINTERFACE);
    // Interface pointers to one object may differ in address, so the check compares object
    // identity.
    EXPECT_TRUE(com::sameObject(device.get(), device.query<IGpsInfoDevice>().get()));
}

TEST(SerialGpsDevice, PropertiesThroughTheInterfaceAndByDispatch) {
    com::Ptr<IPositioningDevice> device = newDevice();
    // Starts at a value no getter here should return, so an output left unwritten is noticed.
    int32_t value = -9;
    EXPECT_EQ(device->get_DeviceNum(&value), com::S_OK);
    EXPECT_EQ(value, 1);
    com::Bstr name;
    EXPECT_EQ(device->get_DeviceName(name.put()), com::S_OK);
    EXPECT_EQ(name.str(), "NMEA GPS");
    device->get_DeviceCaps(&value);
    EXPECT_EQ(value, 0);
    device->get_DeviceClassID(&value);
    EXPECT_EQ(value, 2);
    device->get_MeasureInterval(&value);
    EXPECT_EQ(value, -1);
    EXPECT_EQ(device->get_Latitude(nullptr), com::E_POINTER);

    com::IDispatch* dispatch = device.get();
    // The lower-case spelling checks that names are looked up without regard to case.
    EXPECT_EQ(com::getProperty(dispatch, com::dispidOf(dispatch, "devicename")).toString(), "NMEA GPS");
    // Property 6 normalises what it is given: a negative value reads back as -1 and zero as 1.
    com::putProperty(dispatch, 6, int32_t{-5});
    EXPECT_EQ(com::getProperty(dispatch, 6).toInt32(), -1);
    com::putProperty(dispatch, 6, int32_t{0});
    EXPECT_EQ(com::getProperty(dispatch, 6).toInt32(), 1);
    // Written by dispatch id and read through the interface, which shows that both routes reach
    // the same stored hint.
    com::putProperty(dispatch, 5, std::string("EPSON"));
    com::Bstr hint;
    device->get_MeasureHint(hint.put());
    EXPECT_EQ(hint.str(), "EPSON");
    // Late-bound clients may keep these numbers, so they have to stay fixed.
    EXPECT_EQ(com::dispidOf(dispatch, "Measure"), 20);
    EXPECT_EQ(com::dispidOf(dispatch, "DeviceClassID"), 21);
}

TEST(SerialGpsDevice, LoadFailureSetsTheErrorObject) {
    com::Ptr<IPositioningDevice> device = newDevice();
    // Device number 0 makes Load fail without needing any hardware.
    device->put_DeviceNum(0);
    EXPECT_EQ(device->Load(), kDeviceNotLoaded);
    // Fetched straight after the failing call, since a later call on this thread could replace the
    // error object.
    auto details = com::takeError();
    ASSERT_TRUE(details);
    EXPECT_EQ(details->description, "Cannot load device.\n");
    EXPECT_EQ(details->iid, com::GUID_NULL);
    int32_t status = -1;
    device->get_DeviceStatus(&status);
    EXPECT_EQ(status, PDDEVSTATUS_NODEVICE);

    // Measure and Start both need a successful Load first and report the same code without one.
    EXPECT_EQ(device->Measure(), kDeviceNotLoaded);
    EXPECT_EQ(device->Start(), kDeviceNotLoaded);
    try {
        // Id 15 is Load. By dispatch the failure arrives as an exception, so returning normally is
        // the error case here.
        com::call(device.get(), 15);
        ADD_FAILURE() << "Load by dispatch id succeeded";
    } catch (const com::DispatchException& e) {
        EXPECT_EQ(e.scode(), kDeviceNotLoaded);
        EXPECT_EQ(e.description(), "Cannot load device.\n");
    }
}

TEST(SerialGpsDevice, HasTwoConnectionPointsWithTheUsualRules) {
    com::Ptr<IPositioningDevice> device = newDevice();
    auto container = device.query<com::IConnectionPointContainer>();
    com::Ptr<com::IEnumConnectionPoints> points;
    ASSERT_EQ(container->EnumConnectionPoints(points.put()), com::S_OK);
    std::vector<com::IID> iids;
    com::Ptr<com::IConnectionPoint> point;
    uint32_t fetched = 0;
    // Fetches one point at a time until the enumerator runs out; the order is checked below as
    // well as the count.
    while (points->Next(1, point.put(), &fetched) == com::S_OK && fetched == 1) {
        com::IID iid{};
        point->GetConnectionInterface(&iid);
        iids.push_back(iid);
    }
    ASSERT_EQ(iids.size(), 2u);
    EXPECT_EQ(iids[0], IPositioningEvents::iid);
    EXPECT_EQ(iids[1], IGpsInfoEvents::iid);

    com::Ptr<com::IConnectionPoint> events;
    ASSERT_EQ(container->FindConnectionPoint(IPositioningEvents::iid, events.put()), com::S_OK);
    auto notASink = com::make<NotASink>();
    uint32_t cookie = 0;
    // Advise needs the sink to answer the point's own event interface, which this object doesn't.
    EXPECT_EQ(events->Advise(notASink->identity(), &cookie), com::CONNECT_E_CANNOTCONNECT);
    // No Advise has succeeded on this point, so no cookie can be valid.
    EXPECT_EQ(events->Unadvise(77), com::CONNECT_E_NOCONNECTION);
}

TEST(SerialGpsDevice, MeasurementsReachTheAdvisedSinks) {
    auto lineCore = std::make_unique<LineDevice>();
    // Taken before the move below. The device then owns the core, so this pointer is good only
    // while the device lives.
    LineDevice* line = lineCore.get();
    com::Ptr<PositioningDevSerialGps> object = com::make<PositioningDevSerialGps>(std::move(lineCore));
    com::Ptr<IPositioningDevice> device = com::Ptr<com::IUnknown>(object->identity()).query<IPositioningDevice>();
    object = nullptr;  // the client holds the device by its interfaces only
    auto sink = com::make<ClientSink>();
    sink->device = device.get();
    com::Advised measurements, satellites;
    ASSERT_EQ(measurements.advise(device.get(), IPositioningEvents::iid, sink->identity()), com::S_OK);
    ASSERT_EQ(satellites.advise(device.get(), IGpsInfoEvents::iid, sink->identity()), com::S_OK);

    device->put_MeasureInterval(1);
    ASSERT_EQ(device->Load(), com::S_OK);
    ASSERT_EQ(device->Start(), com::S_OK);
    int32_t caps = 0;
    device->get_DeviceCaps(&caps);
    EXPECT_EQ(caps, 4223);
    ASSERT_TRUE(line->receive(kBurst));
    ASSERT_TRUE(sink->waitFor(1, 1));
    EXPECT_EQ(sink->result(0), 127);
    // 40.000 minutes at 15360 units each: the position was already updated when the event fired.
    EXPECT_EQ(sink->latitudeInEvent(0), 35 * geostore::kUnitsPerDegree + 40 * 15360);
    EXPECT_EQ(sink->info(0).m_lUseGpsCount, 2);
    // The second GSV satellite reports 48 and the level is three times that, 144.
    EXPECT_EQ(sink->info(0).GPSINFODetail[1].m_lLevel, 144);

    int32_t value = 0;
    device->get_Velocity(&value);
    // 10.0 knots is 18.52 km/h, and the fraction is dropped; rounding would give 19.
    EXPECT_EQ(value, 18);
    com::DATE time = 0;
    device->get_Time(&time);
    // The RMC date field 060601 is day 37048, and 22:53:08 is the fraction of that day.
    EXPECT_NEAR(time, 37048 + (22 * 3600 + 53 * 60 + 8) / 86400.0, 1e-9);
    auto gps = device.query<IGpsInfoDevice>();
    tagComGPSINFO info;
    ASSERT_EQ(gps->get_GpsInfo(&info), com::S_OK);
    EXPECT_EQ(info, sink->info(0));
    gps->get_GpsCatch(&value);
    // This is GGA's count of 5, not the two satellites described by GSV.
    EXPECT_EQ(value, 5);

    auto datum = device.query<ISourceGeodeticSystem>();
    datum->get_GeodeticSystem(&value);
    EXPECT_EQ(value, DATUM_TOKYO);
    // No new burst follows, so the fix already held is reinterpreted: read as WGS84, it is
    // converted to Tokyo when the latitude is fetched.
    datum->put_GeodeticSystem(DATUM_WGS84);
    device->get_Latitude(&value);
    int32_t tokyoLon = 0, tokyoLat = 0;
    ConvertWgs84ToTokyo(139 * geostore::kUnitsPerDegree + 45 * 15360, 35 * geostore::kUnitsPerDegree + 40 * 15360, tokyoLon, tokyoLat);
    EXPECT_EQ(value, tokyoLat);
    // Makes sure the conversion really moves the value; otherwise the check above would pass with
    // the datum ignored.
    EXPECT_NE(value, 35 * geostore::kUnitsPerDegree + 40 * 15360);

    EXPECT_EQ(device->Stop(), com::S_OK);
    EXPECT_EQ(device->Unload(), com::S_OK);
    device->get_DeviceCaps(&caps);
    // Capabilities are reported only while loaded, so Unload brings them back to 0.
    EXPECT_EQ(caps, 0);
}
