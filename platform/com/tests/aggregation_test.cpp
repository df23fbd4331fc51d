// Aggregation over the build's servers: each class that may live inside an outer object, created
// there by its ProgID, and the classes that may not.
#include "platform/com/class_factory.h"
#include "platform/com/class_registry.h"
#include "platform/com/com.h"
#include "platform/com/object_with_site.h"
#include "platform/com/tests/server/test_server.h"
#include "testing/com_references.h"

#include <gtest/gtest.h>

namespace {

using namespace com;
using torvek_testing::referencesOf;

// An interface only the outer object answers.
struct IOuterSide : IUnknown {
    static constexpr IID iid = guid("{5E7A4C20-3333-4D2B-9A50-0000000000A1}");
};

// A blind outer object: whatever it does not answer itself it asks the inner object for. It owns
// the inner through the inner's own IUnknown and reports what that Release left.
class Outer : public Object<Outer, IOuterSide> {
public:
    explicit Outer(int64_t* innerLeft) : innerLeft_(innerLeft) {}
    ~Outer() override {
        if (inner) *innerLeft_ = inner->Release();
    }
    HRESULT queryRoot(REFIID riid, void** out) override {
        HRESULT hr = Object::queryRoot(riid, out);
        if (hr == E_NOINTERFACE && inner) hr = inner->QueryInterface(riid, out);
        return hr;
    }
    IUnknown* inner = nullptr;

private:
    int64_t* innerLeft_;
};

struct Row {
    const char* progId;
    IID probe;  // an interface the class answers
};

constexpr IID kLockObject = guid("{81BC0476-2540-11D3-9655-0090CCA04B0E}");
constexpr IID kRouteSearch = guid("{F80115F4-5AE1-11D3-9968-00105A6B6736}");
constexpr IID kPositioningDevice = guid("{C3A7B88D-2FE9-11D2-9B5C-70AE52C10000}");
constexpr IID kProductInfo2 = guid("{39B77B89-E5BF-11D3-BC2D-0090274E68C4}");

constexpr Row kAggregatable[] = {
    {"qRC.Torvek.ProductInfoObject.5", kProductInfo2},
    {"qRC.Torvek.SpecialFolderObject.5", IDispatch::iid},
    {"qRC.Torvek.SharedFolderObject.5", IDispatch::iid},
    {"qRC.Torvek.TorvekFolderObject.5", IDispatch::iid},
    {"qRC.Torvek.QuickLaunchObject.5", IDispatch::iid},
    {"qRC.Torvek.ApplicationInfoObject.5", IDispatch::iid},
    {"qRC.Torvek.AboutDialogObject.5", IDispatch::iid},
    {"qRC.Torvek.CommonSettingsObject.5", IDispatch::iid},
    {"qRC.Torvek.HistoryHelper.5", IDispatch::iid},
    {"qRC.Torvek.BHOs.AppCommand.5", IObjectWithSite::iid},
    {"qRC.Cartix.Core.CoreBagObject.5", kLockObject},
    {"qRC.Cartix.Core.ObjectCollection.5", kLockObject},
    {"qRC.Cartix.Core.VariantCollection.5", kLockObject},
    {"qRC.Cartix.Core.StringCollection.5", kLockObject},
    {"qRC.Cartix.Route.TripObject.5", kLockObject},
    {"qRC.Cartix.Route.RouteSection.5", kLockObject},
    {"qRC.Cartix.Route.PathFinderEngine.5", kRouteSearch},
    {"PositioningDevice.SerialGps.1", kPositioningDevice},
    {"PositioningDevice.PortGps.1", kPositioningDevice},
    {"PositioningDevice.SonyGps.1", kPositioningDevice},
};

TEST(Aggregation, EveryAggregatableClassLivesInsideAnOuterObject) {
    for (const Row& row : kAggregatable) {
        SCOPED_TRACE(row.progId);
        CLSID clsid;
        ASSERT_EQ(CLSIDFromProgID(row.progId, &clsid), S_OK);
        int64_t innerLeft = -1;
        {
            Ptr<Outer> outer = make<Outer>(&innerLeft);
            IUnknown* controlling = outer->identity();
            const uint32_t outerRefs = referencesOf(controlling);

            // Only the inner object's own IUnknown may be asked for with an outer object.
            Ptr<IUnknown> refused;
            EXPECT_EQ(CoCreateInstance(clsid, controlling, CLSCTX_INPROC_SERVER, row.probe, refused.putVoid()),
                      CLASS_E_NOAGGREGATION);
            EXPECT_FALSE(refused);

            ASSERT_EQ(CoCreateInstance(clsid, controlling, CLSCTX_INPROC_SERVER, IUnknown::iid,
                                       reinterpret_cast<void**>(&outer->inner)),
                      S_OK);
            IUnknown* inner = outer->inner;
            ASSERT_NE(inner, nullptr);
            EXPECT_EQ(referencesOf(controlling), outerRefs);  // the inner holds no reference on the outer
            EXPECT_EQ(referencesOf(inner), 1u);

            // The inner's IUnknown answers itself, not the outer.
            {
                Ptr<IUnknown> self;
                ASSERT_EQ(inner->QueryInterface(IUnknown::iid, self.putVoid()), S_OK);
                EXPECT_EQ(self.get(), inner);
                EXPECT_NE(self.get(), controlling);
            }
            EXPECT_EQ(referencesOf(inner), 1u);

            // Outer to inner: the inner's interface, counted against the outer.
            Ptr<IUnknown> probe;
            ASSERT_EQ(controlling->QueryInterface(row.probe, probe.putVoid()), S_OK);
            EXPECT_EQ(referencesOf(controlling), outerRefs + 1);
            EXPECT_EQ(referencesOf(inner), 1u);
            Ptr<IUnknown> direct;
            ASSERT_EQ(inner->QueryInterface(row.probe, direct.putVoid()), S_OK);
            EXPECT_EQ(direct.get(), probe.get());
            EXPECT_EQ(referencesOf(controlling), outerRefs + 2);
            EXPECT_EQ(referencesOf(inner), 1u);
            direct = nullptr;

            // Inner to outer: the inner's interfaces ask the outer, whose identity they share.
            Ptr<IUnknown> side;
            EXPECT_EQ(probe->QueryInterface(IOuterSide::iid, side.putVoid()), S_OK);
            EXPECT_EQ(static_cast<void*>(side.get()), static_cast<void*>(outer->as<IOuterSide>()));
            Ptr<IUnknown> identity;
            ASSERT_EQ(probe->QueryInterface(IUnknown::iid, identity.putVoid()), S_OK);
            EXPECT_EQ(identity.get(), controlling);
            EXPECT_TRUE(sameObject(probe.get(), controlling));
            side = nullptr;
            identity = nullptr;

            // AddRef and Release through the inner's interface move the outer's count only.
            EXPECT_EQ(probe->AddRef(), outerRefs + 2);
            EXPECT_EQ(probe->Release(), outerRefs + 1);
            EXPECT_EQ(referencesOf(inner), 1u);
            probe = nullptr;
            EXPECT_EQ(referencesOf(controlling), outerRefs);
        }
        // The outer's last release took the inner with it.
        EXPECT_EQ(innerLeft, 0);
    }
}

TEST(Aggregation, ClassesNotListedAsAggregatableRefuseEveryOuterObject) {
    Ptr<Outer> outer = make<Outer>(nullptr);
    for (const char* progId : {comtest::kSpotProgId, comtest::kPointProgId}) {
        SCOPED_TRACE(progId);
        CLSID clsid;
        ASSERT_EQ(CLSIDFromProgID(progId, &clsid), S_OK);
        for (const IID& iid : {IUnknown::iid, IDispatch::iid}) {
            Ptr<IUnknown> p;
            EXPECT_EQ(CoCreateInstance(clsid, outer->identity(), CLSCTX_INPROC_SERVER, iid, p.putVoid()),
                      CLASS_E_NOAGGREGATION);
            EXPECT_FALSE(p);
        }
    }
}

// The inner's IDispatch serves the inner's own members while it is inside an outer object.
struct IGauge : IDispatch {
    static constexpr IID iid = guid("{5E7A4C20-3333-4D2B-9A50-0000000000A2}");
};
class Gauge : public Object<Gauge, IGauge> {
public:
    int32_t level = 7;
    static constexpr auto members = com::members(field(1, "Level", &Gauge::level));
};

TEST(Aggregation, TheInnersDispatchServesItsOwnMembers) {
    int64_t innerLeft = -1;
    {
        Ptr<Outer> outer = make<Outer>(&innerLeft);
        Ptr<IClassFactory> factory = makeClassFactory<Gauge, true>();
        ASSERT_EQ(factory->CreateInstance(outer->identity(), IUnknown::iid, reinterpret_cast<void**>(&outer->inner)),
                  S_OK);
        Ptr<IDispatch> d = Ptr<IUnknown>(outer->identity()).query<IDispatch>();
        ASSERT_TRUE(d);
        EXPECT_EQ(getProperty(d.get(), 1).toInt32(), 7);
        putProperty(d.get(), 1, int32_t(12));
        EXPECT_EQ(getProperty(d.get(), dispidOf(d.get(), "Level")).toInt32(), 12);
        // A factory that is not told the class may be aggregated refuses, whatever is asked.
        Ptr<IUnknown> p;
        EXPECT_EQ(makeClassFactory<Gauge>()->CreateInstance(outer->identity(), IUnknown::iid, p.putVoid()),
                  CLASS_E_NOAGGREGATION);
    }
    EXPECT_EQ(innerLeft, 0);
}

}  // namespace
