/*
 * Connects event sinks to a device and checks what reaches them. A test obtains a connection point
 * through the device's container interface, passes a sink to Advise and keeps the cookie that
 * Unadvise needs later; firing on the device then calls each connected sink, which records what it
 * got. The sinks cover the three styles of event: direct interface calls, dispatch calls by member
 * id, and property notifications that may be refused. The last test fires from two threads while
 * connections change.
 */
#include "platform/com/com.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using namespace com;

struct IDeviceEvents : IUnknown {
    static constexpr IID iid = guid("{7B2D0C11-2222-4D2B-9A50-0000000000B1}");
    virtual HRESULT MeasureComplete(int32_t result) = 0;
};
struct IDevice : IDispatch {
    static constexpr IID iid = guid("{7B2D0C11-2222-4D2B-9A50-0000000000B2}");
};
struct IDeviceDispEvents : IDispatch {
    static constexpr IID iid = guid("{7B2D0C11-2222-4D2B-9A50-0000000000B3}");
};

// The order of the listed interfaces is the order in which the points are enumerated; a test below
// expects IDeviceEvents second.
class Device : public Object<Device, IDevice,
                             ConnectionPoints<IDeviceDispEvents, IDeviceEvents, IPropertyNotifySink>> {
public:
    // Returns how many sinks were called, so 2 with two connected. What a sink's MeasureComplete
    // returns is ignored.
    int measure(int32_t r) {
        return forEachSink<IDeviceEvents>([&](IDeviceEvents* s) { s->MeasureComplete(r); });
    }
};

class CountingSink : public Object<CountingSink, IDeviceEvents> {
public:
    // Atomic because two threads may fire into the same sink at once.
    std::atomic<int> count{0};
    std::atomic<int32_t> last{0};
    std::function<void()> onEvent;
    HRESULT MeasureComplete(int32_t result) override {
        ++count;
        last = result;
        // Runs after the counters are updated, so a handler that disconnects the sink still leaves
        // this event counted.
        if (onEvent) onEvent();
        return S_OK;
    }
};

// Receives the dispinterface events through its own member table.
class DispSink : public Object<DispSink, IDeviceDispEvents> {
public:
    int clicks = 0;
    void click() { ++clicks; }
    // The references are out-arguments: what is assigned here travels back to the variables the
    // caller passed by reference. Number 5 gives "handled 5".
    void error(int16_t number, Bstr& description, bool& cancel) {
        description = Bstr("handled " + std::to_string(number));
        cancel = true;
    }
    static constexpr auto members =
        com::members(method(-600, "Click", &DispSink::click), method(-608, "Error", &DispSink::error));
};

class NotifySink : public Object<NotifySink, IPropertyNotifySink> {
public:
    // The reply to each edit request; a test sets S_FALSE to refuse.
    HRESULT answer = S_OK;
    std::vector<DISPID> changed;
    int requests = 0;
    HRESULT OnChanged(DISPID id) override {
        changed.push_back(id);
        return S_OK;
    }
    HRESULT OnRequestEdit(DISPID) override {
        ++requests;
        return answer;
    }
};

// Starts from the device's identity and queries for the container, as a client holding just an
// IUnknown would.
Ptr<IConnectionPoint> pointOf(const Ptr<Device>& d, const IID& iid) {
    Ptr<IConnectionPointContainer> c = Ptr<IUnknown>(d->identity()).query<IConnectionPointContainer>();
    Ptr<IConnectionPoint> p;
    EXPECT_EQ(c->FindConnectionPoint(iid, p.put()), S_OK);
    return p;
}

TEST(ConnectionPoints, EventsReachEverySinkAndTheErrorCodes) {
    auto device = make<Device>();
    auto a = make<CountingSink>(), b = make<CountingSink>();
    Ptr<IConnectionPoint> point = pointOf(device, IDeviceEvents::iid);
    uint32_t ca = 0, cb = 0;
    ASSERT_EQ(point->Advise(a->identity(), &ca), S_OK);
    ASSERT_EQ(point->Advise(b->identity(), &cb), S_OK);
    EXPECT_NE(ca, cb);
    EXPECT_EQ(device->measure(7), 2);
    EXPECT_EQ(a->last, 7);
    EXPECT_EQ(b->count, 1);

    // A sink without the interface cannot connect; an unknown cookie is no connection.
    auto wrong = make<NotifySink>();
    // Preset to 99 so that the 0 expected below proves that a failed Advise clears the cookie.
    uint32_t cw = 99;
    EXPECT_EQ(point->Advise(wrong->identity(), &cw), CONNECT_E_CANNOTCONNECT);
    EXPECT_EQ(cw, 0u);
    EXPECT_EQ(point->Unadvise(12345), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(point->Unadvise(ca), S_OK);
    EXPECT_EQ(point->Unadvise(ca), CONNECT_E_NOCONNECTION);
    device->measure(8);
    EXPECT_EQ(a->count, 1);
    EXPECT_EQ(b->count, 2);

    Ptr<IConnectionPointContainer> c = Ptr<IUnknown>(device->identity()).query<IConnectionPointContainer>();
    Ptr<IConnectionPoint> none;
    // The device implements IDevice itself but does not list it as an event interface, so there is
    // no point for it.
    EXPECT_EQ(c->FindConnectionPoint(IDevice::iid, none.put()), CONNECT_E_NOCONNECTION);
    IID iid;
    point->GetConnectionInterface(&iid);
    EXPECT_EQ(iid, IDeviceEvents::iid);
}

TEST(ConnectionPoints, ASinkMayUnadviseInsideItsHandler) {
    auto device = make<Device>();
    auto a = make<CountingSink>(), b = make<CountingSink>();
    Ptr<IConnectionPoint> point = pointOf(device, IDeviceEvents::iid);
    uint32_t ca = 0, cb = 0;
    point->Advise(a->identity(), &ca);
    point->Advise(b->identity(), &cb);
    // Disconnects a in the middle of a round. That round must still reach b, and the next must
    // skip a: the counts end at 1 and 2.
    a->onEvent = [&] { EXPECT_EQ(point->Unadvise(ca), S_OK); };
    device->measure(1);
    device->measure(2);
    EXPECT_EQ(a->count, 1);
    EXPECT_EQ(b->count, 2);
    // Releasing the client's last reference while advised is safe: the point holds one.
    point->Unadvise(cb);
    b = nullptr;
}

TEST(ConnectionPoints, EnumeratesPointsAndConnections) {
    auto device = make<Device>();
    Ptr<IConnectionPointContainer> c = Ptr<IUnknown>(device->identity()).query<IConnectionPointContainer>();
    Ptr<IEnumConnectionPoints> points;
    ASSERT_EQ(c->EnumConnectionPoints(points.put()), S_OK);
    IConnectionPoint* got[4] = {};
    uint32_t fetched = 0;
    // Asking for four when three exist gives S_FALSE with fetched at 3: a short answer, not an
    // error.
    EXPECT_EQ(points->Next(4, got, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 3u);
    IID second;
    got[1]->GetConnectionInterface(&second);
    EXPECT_EQ(second, IDeviceEvents::iid);
    // Next hands out a reference with each pointer, and the caller has to release it.
    for (uint32_t i = 0; i < fetched; ++i) got[i]->Release();

    Ptr<IConnectionPoint> point = pointOf(device, IDeviceEvents::iid);
    auto a = make<CountingSink>(), b = make<CountingSink>();
    uint32_t ca = 0, cb = 0;
    point->Advise(a->identity(), &ca);
    point->Advise(b->identity(), &cb);
    Ptr<IEnumConnections> conns;
    ASSERT_EQ(point->EnumConnections(conns.put()), S_OK);
    CONNECTDATA data[3] = {};
    EXPECT_EQ(conns->Next(3, data, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 2u);
    // Connections are listed in the order in which they were made.
    EXPECT_EQ(data[0].dwCookie, ca);
    EXPECT_EQ(data[1].dwCookie, cb);
    EXPECT_TRUE(sameObject(data[1].pUnk, b->identity()));
    data[0].pUnk->Release();
    data[1].pUnk->Release();
}

TEST(ConnectionPoints, DispatchEventsWithOutArguments) {
    auto device = make<Device>();
    auto sink = make<DispSink>();
    Advised link;
    ASSERT_EQ(link.advise(device->identity(), IDeviceDispEvents::iid, sink->identity()), S_OK);
    EXPECT_EQ(device->fire(-600), 1);
    EXPECT_EQ(sink->clicks, 1);
    // The stock error event: short number, BSTR* description, VARIANT_BOOL* cancel display.
    BSTR description = SysAllocString("original");
    VARIANT_BOOL cancel = VARIANT_FALSE;
    // The two by-reference arguments point at the locals above, so the handler's results can be
    // read once fire returns.
    device->fire(-608, int16_t(5), Variant::byRef(VT_BSTR, &description), Variant::byRef(VT_BOOL, &cancel));
    EXPECT_EQ(bstrView(description), "handled 5");
    EXPECT_EQ(cancel, VARIANT_TRUE);
    // Frees the string the handler put there, as description no longer holds "original".
    SysFreeString(description);
    link.unadvise();
    EXPECT_EQ(device->fire(-600), 0);
}

TEST(ConnectionPoints, PropertyNotifications) {
    auto device = make<Device>();
    EXPECT_TRUE(device->firePropertyRequestEdit(5));  // no sink
    auto first = make<NotifySink>(), second = make<NotifySink>();
    Advised l1, l2;
    l1.advise(device->identity(), IPropertyNotifySink::iid, first->identity());
    l2.advise(device->identity(), IPropertyNotifySink::iid, second->identity());
    device->firePropertyChanged(-501);
    EXPECT_EQ(second->changed, std::vector<DISPID>{-501});
    first->answer = S_FALSE;
    // The sinks are asked in the order they connected, so the refusal comes before second has been
    // asked.
    EXPECT_FALSE(device->firePropertyRequestEdit(5));
    EXPECT_EQ(second->requests, 0);  // the first refusal ends the round
}

TEST(ConnectionPoints, FiringFromTwoThreadsWhileAThirdAdvises) {
    auto device = make<Device>();
    Ptr<IConnectionPoint> point = pointOf(device, IDeviceEvents::iid);
    auto steady = make<CountingSink>();
    uint32_t steadyCookie = 0;
    point->Advise(steady->identity(), &steadyCookie);
    auto churn = make<CountingSink>();
    constexpr int kFires = 20000;
    std::atomic<bool> firing{true};
    auto fire = [&] {
        for (int i = 0; i < kFires; ++i) device->measure(i);
    };
    std::thread t1(fire), t2(fire);
    std::thread t3([&] {
        int rounds = 0;
        // Goes on for as long as either thread fires, and for at least 100 rounds should they
        // finish early.
        while (firing || rounds < 100) {
            uint32_t c = 0;
            ASSERT_EQ(point->Advise(churn->identity(), &c), S_OK);
            ASSERT_EQ(point->Unadvise(c), S_OK);
            ++rounds;
        }
    });
    t1.join();
    t2.join();
    // Cleared only after both firing threads are joined, so connections keep changing during all
    // of the firing.
    firing = false;
    t3.join();
    // No event may be lost to the steady sink: 2 * 20000 = 40000 calls. The other sink's count
    // depends on timing and is not checked.
    EXPECT_EQ(steady->count, 2 * kFires);
    Ptr<IEnumConnections> conns;
    point->EnumConnections(conns.put());
    CONNECTDATA d[2] = {};
    uint32_t fetched = 0;
    conns->Next(2, d, &fetched);
    EXPECT_EQ(fetched, 1u);  // only the steady sink is left
    for (uint32_t i = 0; i < fetched; ++i) d[i].pUnk->Release();
}

}  // namespace
