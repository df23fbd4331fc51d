/*
 * Checks how COM error details are stored per thread, which interfaces a class reports them for,
 * and how an object answers questions about its safety options. Receiver names its reporting
 * interface explicitly, while Station and Tower have the answer derived from the interfaces they
 * declare. Reading the stored error also removes it, so the order of set, get and take calls is
 * part of what is tested.
 */
#include "platform/com/com.h"
#include "platform/com/declared_error_info.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace {

using namespace com;

struct IPositioning : IUnknown {
    static constexpr IID iid = guid("{7B2D0C11-2222-4D2B-9A50-0000000000D1}");
    virtual HRESULT Load(const char* port) = 0;
};
struct IOther : IUnknown {
    static constexpr IID iid = guid("{7B2D0C11-2222-4D2B-9A50-0000000000D2}");
};

// Implements two interfaces but lists only IPositioning for error details, so the two can be told
// apart in the tests.
class Receiver : public Object<Receiver, IPositioning, IOther, SupportErrorInfo<IPositioning>, ObjectSafety> {
public:
    HRESULT Load(const char* port) override {
        ErrorDetails d;
        d.iid = IPositioning::iid;
        d.source = "Receiver";
        d.description = std::string("cannot open ") + port;
        // Stores the details for the calling thread and hands back the same code, so one statement
        // both records and returns the failure.
        return setError(E_FAIL, d);
    }
};

TEST(ErrorInfo, SetOnOneThreadIsNotSeenOnAnother) {
    auto r = make<Receiver>();
    EXPECT_EQ(r->Load("ttyS0"), E_FAIL);
    // Starts as true so that the check passes only if the other thread really ran and found
    // nothing. The join makes the result ready to read.
    bool seenElsewhere = true;
    std::thread([&] {
        Ptr<IErrorInfo> e;
        seenElsewhere = GetErrorInfo(0, e.put()) == S_OK;
    }).join();
    EXPECT_FALSE(seenElsewhere);
    auto d = takeError();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->description, "cannot open ttyS0");
    EXPECT_EQ(d->source, "Receiver");
    EXPECT_EQ(d->iid, IPositioning::iid);
    EXPECT_FALSE(takeError());  // taking clears it
}

TEST(ErrorInfo, CreateSetGetAndClear) {
    Ptr<ICreateErrorInfo> c;
    ASSERT_EQ(CreateErrorInfo(c.put()), S_OK);
    c->SetDescription("記述");
    c->SetHelpContext(42);
    // The object being filled and the one being published are the same; only the interface
    // differs.
    Ptr<IErrorInfo> info = c.query<IErrorInfo>();
    ASSERT_EQ(SetErrorInfo(0, info.get()), S_OK);
    Ptr<IErrorInfo> got;
    ASSERT_EQ(GetErrorInfo(0, got.put()), S_OK);
    EXPECT_EQ(got, info);
    Bstr text;
    got->GetDescription(text.put());
    EXPECT_EQ(text, "記述");
    // The earlier read took the error away, so this one finds none and also clears the pointer
    // that got still held.
    EXPECT_EQ(GetErrorInfo(0, got.put()), S_FALSE);
    EXPECT_FALSE(got);
    SetErrorInfo(0, info.get());
    // Passing null discards the error set just before.
    SetErrorInfo(0, nullptr);
    EXPECT_EQ(GetErrorInfo(0, got.put()), S_FALSE);
}

TEST(ErrorInfo, SupportsErrorInfoOnlyForListedInterfaces) {
    auto r = make<Receiver>();
    Ptr<ISupportErrorInfo> s = Ptr<IUnknown>(r->identity()).query<ISupportErrorInfo>();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->InterfaceSupportsErrorInfo(IPositioning::iid), S_OK);
    EXPECT_EQ(s->InterfaceSupportsErrorInfo(IOther::iid), S_FALSE);
}

struct IFix : IUnknown {
    static constexpr IID iid = guid("{7B2D0C11-2222-4D2B-9A50-0000000000D3}");
};
// base_interface names the parent, so an object that lists only IFix2 is also expected to report
// errors for IFix.
struct IFix2 : IFix {
    static constexpr IID iid = guid("{7B2D0C11-2222-4D2B-9A50-0000000000D4}");
    using base_interface = IFix;
};
// No class here implements it, so it can be reported only through an exception.
struct IHidden : IUnknown {
    static constexpr IID iid = guid("{7B2D0C11-2222-4D2B-9A50-0000000000D5}");
};

// Errors reported for what the class declares, as QueryInterface hands it out; a class derived
// from it adds its own interfaces; exceptions named per object.
class Station : public Object<Station, IFix2, ProvideClassInfo, DeclaredErrorInfo<Station>> {
public:
    ErrorInfoExceptions errorInfoExceptions() const { return exceptions; }
    ErrorInfoExceptions exceptions;
};
// Adds IPositioning to what Station declares and inherits the error reporting, which must then
// cover the added interface too.
class Tower : public Derive<Tower, Station, IPositioning> {
public:
    HRESULT Load(const char*) override { return S_OK; }
};

TEST(ErrorInfo, DeclaredAnswersFollowTheClassesInterfacesAndTheirExceptions) {
    // One list for each direction: IHidden is reported although the object lacks it, and IFix is
    // not reported although the object has it.
    constexpr IID kReported[] = {IHidden::iid};
    constexpr IID kUnreported[] = {IFix::iid};
    struct Case {
        const char* what;
        bool derived, exceptions;
        std::vector<IID> reported;
    } cases[] = {
        {"the base class: its interface and that interface's base", false, false, {IFix2::iid, IFix::iid}},
        {"the derived class adds its own", true, false, {IFix2::iid, IFix::iid, IPositioning::iid}},
        {"exceptions turn answers either way", true, true, {IFix2::iid, IPositioning::iid, IHidden::iid}},
    };
    // Includes interfaces that no case lists as reported, such as IUnknown and the class info
    // pair, so the test also catches answers that are too generous.
    const IID probed[] = {IUnknown::iid,         IDispatch::iid,         IFix::iid,
                          IFix2::iid,            IPositioning::iid,      IHidden::iid,
                          ISupportErrorInfo::iid, IProvideClassInfo::iid, IProvideClassInfo2::iid};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both kinds are handled as Station, and the pointer takes its own reference before the
        // temporary from make is gone.
        Ptr<Station> object = c.derived ? Ptr<Station>(make<Tower>().get()) : make<Station>();
        if (c.exceptions) object->exceptions = {kReported, kUnreported};
        Ptr<ISupportErrorInfo> s = Ptr<IUnknown>(object->identity()).query<ISupportErrorInfo>();
        ASSERT_TRUE(s);
        for (const IID& iid : probed) {
            const bool reported = std::find(c.reported.begin(), c.reported.end(), iid) != c.reported.end();
            EXPECT_EQ(s->InterfaceSupportsErrorInfo(iid), reported ? S_OK : S_FALSE) << iid.toString();
        }
        // Asking takes no reference for good.
        s->AddRef();
        // The two references are object and s. A higher count would mean that one of the questions
        // above kept a reference.
        EXPECT_EQ(s->Release(), 2u);
    }
}

TEST(ObjectSafety, AnswersForInterfacesTheObjectHas) {
    auto r = make<Receiver>();
    Ptr<IObjectSafety> s = Ptr<IUnknown>(r->identity()).query<IObjectSafety>();
    ASSERT_TRUE(s);
    uint32_t supported = 0, enabled = 0;
    EXPECT_EQ(s->GetInterfaceSafetyOptions(IPositioning::iid, &supported, &enabled), S_OK);
    EXPECT_EQ(supported, 3u);
    EXPECT_EQ(enabled, 3u);
    // Cleared so that the checks below show the outputs are filled in even when the interface is
    // refused.
    supported = enabled = 0;
    EXPECT_EQ(s->GetInterfaceSafetyOptions(IDispatch::iid, &supported, &enabled), E_NOINTERFACE);
    EXPECT_EQ(supported, 3u);
    EXPECT_EQ(enabled, 3u);

    struct Case {
        uint32_t mask, enabled;
        HRESULT expected;
    };
    // A request passes if the mask stays within bits 1 and 2 and every masked bit is set in
    // enabled. {1, 3} passes because bit 2 lies outside the mask, {3, 1} fails because it would
    // turn bit 2 off, and {4, 4} fails because that bit is not supported.
    const Case cases[] = {{0, 0, S_OK}, {0, 7, S_OK}, {3, 3, S_OK}, {1, 1, S_OK}, {1, 3, S_OK}, {2, 2, S_OK},
                          {2, 3, S_OK}, {1, 0, E_FAIL}, {3, 1, E_FAIL}, {4, 4, E_FAIL}, {7, 7, E_FAIL}};
    for (const Case& c : cases)
        EXPECT_EQ(s->SetInterfaceSafetyOptions(IOther::iid, c.mask, c.enabled), c.expected)
            << c.mask << "/" << c.enabled;
    // The interface is checked even when the mask is empty and nothing would change.
    EXPECT_EQ(s->SetInterfaceSafetyOptions(IDispatch::iid, 0, 0), E_NOINTERFACE);
    // Nothing is recorded.
    s->GetInterfaceSafetyOptions(IOther::iid, &supported, &enabled);
    EXPECT_EQ(enabled, 3u);
}

}  // namespace
