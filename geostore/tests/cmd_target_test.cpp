/*
 * Exercises the COM side of the command-target base classes through a small persistent object,
 * Sample, and a Bare one that has no class information. Most tests start from the object's
 * IDispatch, query the interface under test and check both the HRESULT and what was written to the
 * out parameters. The same class description feeds the event interface id, the type information
 * and the persistent class id. Storing and loading run through Serialize, whose exceptions must
 * come out as failure codes. Notification tests connect recording sinks and depend on the order in
 * which they were connected.
 */
#include "geostore/model/cmd_target.h"

#include "platform/com/com.h"
#include "platform/com/stream.h"
#include "platform/framework/byte_stream.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace com;

constexpr CLSID kSampleClsid = guid("{0D4B1C52-3E7A-4F0B-9C11-5A6B7C8D9E01}");
constexpr IID kSampleDispIid = guid("{0D4B1C52-3E7A-4F0B-9C11-5A6B7C8D9E02}");
constexpr IID kSampleEvents = guid("{0D4B1C52-3E7A-4F0B-9C11-5A6B7C8D9E03}");

// A persistent object with two fields; it can be told to fail while storing.
class Sample : public Derive<Sample, CAnalyzableCmdTarget> {
public:
    // The tests find these values again from outside: the clsid in GetClassID and the type
    // attributes, the event interface in GetGUID.
    static constexpr ClassInfo classInfo{.clsid = kSampleClsid, .name = "Sample", .eventInterface = kSampleEvents};
    int32_t value = 0;
    // Publishes the field under dispatch id 1, the id the property test writes to.
    static constexpr auto members = com::members(com::field(1, "Value", &Sample::value));
    std::string name;
    bool failStore = false;

    const IID& GetDispatchIID() const override { return kSampleDispIid; }
    // Loading must read the fields in the order they were stored, since the stream carries no
    // field names or tags.
    void Serialize(framework::Archive& ar) override {
        if (ar.isStoring()) {
            // Thrown before anything is written; Save is expected to turn it into E_FAIL.
            if (failStore) throw framework::ArchiveException(framework::ArchiveError::Generic);
            ar << value;
            ar.writeText(name);
        } else {
            ar >> value;
            name = ar.readText();
        }
    }
};

// No class information at all.
class Bare : public Derive<Bare, CPersistStreamCmdTarget> {};

TEST(SafeCmdTarget, AnswersItsInterfacesAndItsDispinterfaceWithIDispatch) {
    auto s = make<Sample>();
    Ptr<IUnknown> unk(static_cast<IDispatch*>(s.get()));
    EXPECT_TRUE(unk.query<IObjectSafety>());
    EXPECT_TRUE(unk.query<IProvideClassInfo>());
    // The class does implement IProvideClassInfo2, as the cast in the class information test
    // shows, but QueryInterface does not hand it out.
    EXPECT_FALSE(unk.query<IProvideClassInfo2>()) << "only IProvideClassInfo is answered";
    EXPECT_TRUE(unk.query<IConnectionPointContainer>());
    EXPECT_TRUE(unk.query<IPersistStream>());

    Ptr<IUnknown> viaDispIid;
    ASSERT_EQ(unk->QueryInterface(kSampleDispIid, viaDispIid.putVoid()), S_OK);
    Ptr<IDispatch> disp = unk.query<IDispatch>();
    // The object's own dispinterface id leads to the very same pointer as IDispatch, not to a
    // separate object.
    EXPECT_EQ(static_cast<void*>(viaDispIid.get()), static_cast<void*>(disp.get()));

    putProperty(disp.get(), 1, int32_t(42));
    EXPECT_EQ(s->value, 42);
}

// One call of SetInterfaceSafetyOptions: mask selects the option bits to change, enabled gives
// their wanted values.
struct SafetyCase {
    const char* what;
    // False makes the test ask about IStream, which Sample does not answer.
    bool knownInterface;
    uint32_t mask;
    uint32_t enabled;
    HRESULT expected;
};

class SetSafety : public ::testing::TestWithParam<SafetyCase> {};

TEST_P(SetSafety, FollowsTheTable) {
    const SafetyCase& c = GetParam();
    auto s = make<Sample>();
    Ptr<IObjectSafety> safety = Ptr<IDispatch>(static_cast<IDispatch*>(s.get())).query<IObjectSafety>();
    const IID& iid = c.knownInterface ? IDispatch::iid : IStream::iid;
    EXPECT_EQ(safety->SetInterfaceSafetyOptions(iid, c.mask, c.enabled), c.expected) << c.what;
}

// Only bits inside the mask count. Mask 1 with enabled 0 asks to clear an option and fails; mask 1
// with enabled 3 passes because bit 2 lies outside the mask; mask 0 selects nothing and succeeds.
// Bit 4 is not among the supported options, which are 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, SetSafety,
    ::testing::Values(SafetyCase{"switch caller safety off", true, 1, 0, E_FAIL},
                      SafetyCase{"switch both on", true, 3, 3, S_OK},
                      SafetyCase{"switch one on, other enabled bit ignored", true, 1, 3, S_OK},
                      SafetyCase{"unknown option bit", true, 4, 4, E_FAIL},
                      SafetyCase{"nothing asked", true, 0, 0, S_OK},
                      SafetyCase{"interface the object lacks", false, 3, 3, E_NOINTERFACE}));

TEST(SafeCmdTarget, GetSafetyAnswersOnlyForInterfacesTheObjectHas) {
    auto s = make<Sample>();
    Ptr<IObjectSafety> safety = Ptr<IDispatch>(static_cast<IDispatch*>(s.get())).query<IObjectSafety>();
    // Starting at 99 shows that both calls really write, including the zeros that go with the
    // failure.
    uint32_t supported = 99, enabled = 99;
    EXPECT_EQ(safety->GetInterfaceSafetyOptions(IPersistStream::iid, &supported, &enabled), S_OK);
    EXPECT_EQ(supported, 3u);
    EXPECT_EQ(enabled, 3u);
    EXPECT_EQ(safety->GetInterfaceSafetyOptions(IStream::iid, &supported, &enabled), E_NOINTERFACE);
    EXPECT_EQ(supported, 0u);
    EXPECT_EQ(enabled, 0u);
}

TEST(SafeCmdTarget, ClassInformationAndGuidKinds) {
    auto s = make<Sample>();
    // Reached by casts, because querying for IProvideClassInfo2 is refused.
    auto* info = static_cast<IProvideClassInfo2*>(static_cast<XProvideClassInfo*>(s.get()));
    GUID g;
    // Kind 1 yields the event interface of the class description; kind 2 is rejected.
    EXPECT_EQ(info->GetGUID(1, &g), S_OK);
    EXPECT_EQ(g, kSampleEvents);
    EXPECT_EQ(info->GetGUID(2, &g), E_INVALIDARG);

    Ptr<ITypeInfo> type;
    ASSERT_EQ(info->GetClassInfo(type.put()), S_OK);
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(type->GetTypeAttr(&attr), S_OK);
    EXPECT_EQ(attr->guid, kSampleClsid);
    EXPECT_EQ(attr->typekind, TKIND_COCLASS);
    // The attributes belong to the type information and have to be given back through it.
    type->ReleaseTypeAttr(attr);

    // Without a class description these calls answer E_NOTIMPL, and the id handed back is the null
    // GUID.
    auto bare = make<Bare>();
    auto* bareInfo = static_cast<IProvideClassInfo2*>(static_cast<XProvideClassInfo*>(bare.get()));
    EXPECT_EQ(bareInfo->GetClassInfo(type.put()), E_NOTIMPL);
    EXPECT_EQ(bareInfo->GetGUID(1, &g), E_NOTIMPL);
    EXPECT_EQ(g, GUID_NULL);
    EXPECT_EQ(bare->GetClassID(&g), E_NOTIMPL);
    EXPECT_EQ(g, GUID_NULL);
}

// A property-notify sink that answers a fixed result and counts its calls.
class Sink : public Object<Sink, IPropertyNotifySink> {
public:
    // The given answer applies to edit requests only; change notifications fail whatever it is.
    explicit Sink(HRESULT answer) : answer_(answer) {}
    HRESULT OnChanged(DISPID id) override {
        changed.push_back(id);
        return E_FAIL;  // ignored by the firing object
    }
    HRESULT OnRequestEdit(DISPID id) override {
        asked.push_back(id);
        return answer_;
    }
    std::vector<DISPID> changed;
    std::vector<DISPID> asked;

private:
    HRESULT answer_;
};

TEST(SafeCmdTarget, PropertyNotifySinks) {
    auto s = make<Sample>();
    // With nobody connected there is nobody to refuse, so the request is granted.
    EXPECT_TRUE(s->FireOnRequestEdit(7)) << "no sink allows the edit";

    Ptr<IUnknown> source(static_cast<IDispatch*>(s.get()));
    auto refuses = make<Sink>(S_FALSE);
    auto allows = make<Sink>(S_OK);
    Advised first, second;
    // The refusing sink is connected first on purpose: it is asked first, and its S_FALSE ends the
    // round before the second sink is reached.
    ASSERT_EQ(first.advise(source.get(), IPropertyNotifySink::iid, static_cast<IPropertyNotifySink*>(refuses.get())),
              S_OK);
    ASSERT_EQ(second.advise(source.get(), IPropertyNotifySink::iid, static_cast<IPropertyNotifySink*>(allows.get())),
              S_OK);

    EXPECT_FALSE(s->FireOnRequestEdit(7));
    EXPECT_EQ(refuses->asked, std::vector<DISPID>{7});
    EXPECT_TRUE(allows->asked.empty()) << "the sink after a refusal is not asked";

    // Unlike an edit request, a change is reported to both sinks although each returns E_FAIL.
    s->FireOnChanged(9);
    EXPECT_EQ(refuses->changed, std::vector<DISPID>{9});
    EXPECT_EQ(allows->changed, std::vector<DISPID>{9}) << "a failing sink does not stop the others";

    // With the refusing sink disconnected, the allowing one is finally asked and the edit goes
    // through.
    first.unadvise();
    EXPECT_TRUE(s->FireOnRequestEdit(8));
    EXPECT_EQ(allows->asked, std::vector<DISPID>{8});
}

TEST(PersistStreamCmdTarget, RoundTripThroughAStream) {
    auto s = make<Sample>();
    s->value = -5;
    s->name = "東京";
    // The fields were assigned directly, which sets no flag, so the object has to be marked
    // modified by hand.
    s->SetModified(true);
    Ptr<IPersistStream> persist = Ptr<IDispatch>(static_cast<IDispatch*>(s.get())).query<IPersistStream>();
    EXPECT_EQ(persist->IsDirty(), S_OK);

    auto stream = make<MemoryStream>();
    // The true argument asks Save to clear the modified flag, which is why IsDirty then answers
    // S_FALSE.
    ASSERT_EQ(persist->Save(stream.get(), true), S_OK);
    EXPECT_EQ(persist->IsDirty(), S_FALSE);
    // The stream holds exactly what Serialize writes: the value, then the name in Shift-JIS.
    const std::vector<uint8_t> expected{0xFB, 0xFF, 0xFF, 0xFF, 0x04, 0x93, 0x8C, 0x8B, 0x9E};
    // -5 is stored as a little-endian 32-bit number, FB FF FF FF; 04 is the name's length in
    // bytes, not characters, followed by two double-byte characters. No class id precedes them.
    EXPECT_EQ(stream->bytes(), expected);

    auto back = make<Sample>();
    Ptr<IPersistStream> loader = Ptr<IDispatch>(static_cast<IDispatch*>(back.get())).query<IPersistStream>();
    // Saving left the position at the end, where a load would find nothing to read.
    stream->Seek(0, STREAM_SEEK_SET, nullptr);
    ASSERT_EQ(loader->Load(stream.get()), S_OK);
    EXPECT_EQ(back->value, -5);
    EXPECT_EQ(back->name, "東京");

    CLSID id;
    EXPECT_EQ(loader->GetClassID(&id), S_OK);
    EXPECT_EQ(id, kSampleClsid);
}

TEST(PersistStreamCmdTarget, FailuresAndTheModifiedFlag) {
    auto s = make<Sample>();
    Ptr<IPersistStream> persist = Ptr<IDispatch>(static_cast<IDispatch*>(s.get())).query<IPersistStream>();
    EXPECT_EQ(persist->Load(nullptr), E_INVALIDARG);
    EXPECT_EQ(persist->Save(nullptr, false), E_INVALIDARG);
    EXPECT_EQ(persist->GetSizeMax(nullptr), E_INVALIDARG);
    // A nonzero start shows that the unimplemented call still sets the size to zero.
    uint64_t size = 77;
    EXPECT_EQ(persist->GetSizeMax(&size), E_NOTIMPL);
    EXPECT_EQ(size, 0u);

    // A failed save keeps the object dirty even when asked to clear the flag.
    s->SetModified(true);
    s->failStore = true;
    auto stream = make<MemoryStream>();
    // The flag may be cleared only after Serialize has succeeded, or unsaved changes would pass
    // for saved.
    EXPECT_EQ(persist->Save(stream.get(), true), E_FAIL);
    EXPECT_EQ(persist->IsDirty(), S_OK);

    // A stream that ends early is an archive failure.
    auto shortStream = make<MemoryStream>(std::vector<uint8_t>{1, 2});
    // The value alone needs four bytes and the stream has two.
    EXPECT_EQ(persist->Load(shortStream.get()), E_FAIL);
}

// Sessions are refused, yet the session class id is still answered, with the object's own clsid.
TEST(AnalyzableCmdTarget, OpensNoSession) {
    auto s = make<Sample>();
    EXPECT_FALSE(s->BeginSession());
    GUID g;
    EXPECT_EQ(s->GetVSASessionClassID(&g), S_OK);
    EXPECT_EQ(g, kSampleClsid);
}

}  // namespace
