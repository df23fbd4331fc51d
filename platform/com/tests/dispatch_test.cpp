/*
 * Drives small automation objects through their COM interfaces and checks the values, error codes
 * and reference counts a client sees. SpotTest describes itself with a static class description
 * and a member table; dispatchOf turns the concrete pointer into an IDispatch, and the tests then
 * use raw Invoke or the helpers call, getProperty and putProperty. Ids written as literals in the
 * tests must match the table entries, so the two change together. No object is shared between
 * tests. The last class offers the same functions twice, through its own interface slots and
 * through its table.
 */
#include "platform/com/boundary.h"
#include "platform/com/dispatch.h"
#include "platform/com/exceptions.h"
#include "platform/com/object.h"
#include "platform/com/type_info.h"
#include "platform/com/variant_arrays.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using namespace com;

struct ISpotTest : IDispatch {
    static constexpr IID iid = guid("{6A1C0E10-1111-4D2B-9A50-0000000000A1}");
};
struct ISpotEventsTest : IDispatch {
    static constexpr IID iid = guid("{6A1C0E10-1111-4D2B-9A50-0000000000A2}");
};
// Derives from IUnknown alone, so it forms a second branch beside the IDispatch one and lets the
// tests compare identity across both.
struct ICounter : IUnknown {
    static constexpr IID iid = guid("{6A1C0E10-1111-4D2B-9A50-0000000000A3}");
    virtual int32_t Count() = 0;
};
constexpr CLSID CLSID_SpotTest = guid("{6A1C0E10-1111-4D2B-9A50-0000000000A0}");

enum class Kind : int32_t { Point = 1, Line = 2 };

class SpotTest : public Object<SpotTest, ISpotTest, ICounter, ProvideClassInfo> {
public:
    int32_t lon = 0, lat = 0;
    std::string name;
    Bstr note;
    Kind kind = Kind::Point;
    // Counts runs of add that got past argument conversion, which is how ErrorsOfTheCall shows
    // that refused calls never reached the method.
    int32_t calls = 0;

    int32_t Count() override { return calls; }

    int32_t longitude() const { return lon; }
    void setLongitude(int32_t v) { lon = v; }
    std::string getName() const { return name; }
    void setName(const std::string& v) { name = v; }
    void getCenter(int32_t& outLon, int32_t& outLat) {
        outLon = lon;
        outLat = lat;
    }
    // bold is read and then inverted, so it is an in/out parameter, while face is only written.
    // The return value travels separately as the result of the call.
    bool getCharFlags(bool& bold, Bstr& face) {
        bold = !bold;
        face = Bstr("Gothic");
        return true;
    }
    // Each omitted argument leaves its own trace in the sum: add(1) gives 1 + 100 + 1000 = 1101.
    // An omitted optional arrives empty, but the Variant parameter arrives holding the missing
    // marker and has to be asked with isMissing.
    int32_t add(int32_t a, std::optional<int32_t> b, const Variant& c) {
        ++calls;
        return a + b.value_or(100) + (c.isMissing() ? 1000 : c.toInt32());
    }
    // Covers three kinds of exception: 1 carries an HRESULT, 2 carries a code, text and source of
    // its own, and other values throw a plain standard exception.
    void fail(int32_t how) {
        if (how == 1) throw OleException(DISP_E_TYPEMISMATCH);
        if (how == 2) {
            DispatchException e("Out of map", 7);
            e.source = "SpotTest";
            throw e;
        }
        throw std::runtime_error("boom");
    }
    Variant item(int32_t index) const { return Variant(index * 2); }
    void swapText(Variant& v) { v = Variant(std::string("[") + v.toString() + "]"); }
    // ICounter is not a dispatch interface, so a client receives this result as VT_UNKNOWN and not
    // as VT_DISPATCH.
    Ptr<ICounter> self() { return Ptr<ICounter>(this); }

    // The type information tests read these values back: clsid and name from the coclass,
    // eventInterface from GetGUID.
    static constexpr ClassInfo classInfo{.clsid = CLSID_SpotTest,
                                         .name = "SpotTest",
                                         .interfaceName = "ISpotTest",
                                         .eventInterface = ISpotEventsTest::iid};
    // The numbers are the dispids clients call with. Item has a getter only, so a put on id 4
    // finds no member; Note and Kind are bound straight to the data members without accessor
    // functions.
    static constexpr auto members = com::members(
        property(19, "Longitude", &SpotTest::longitude, &SpotTest::setLongitude),
        property(1, "Name", &SpotTest::getName, &SpotTest::setName),
        field(2, "Note", &SpotTest::note),
        field(3, "Kind", &SpotTest::kind),
        property(4, "Item", &SpotTest::item),
        method(30, "GetCenter", &SpotTest::getCenter),
        method(31, "GetCharFlags", &SpotTest::getCharFlags),
        method(32, "Add", &SpotTest::add),
        method(33, "Fail", &SpotTest::fail),
        method(34, "SwapText", &SpotTest::swapText),
        method(35, "Self", &SpotTest::self));
};

// A derived class adds a member and replaces one.
class SpotChild : public Derive<SpotChild, SpotTest> {
public:
    int32_t depth() const { return 5; }
    int32_t doubledLongitude() const { return lon * 2; }
    // Id 40 is added and id 19 takes the place of the inherited Longitude, so a longitude of 10
    // reads as 20. The other inherited entries stay reachable.
    static constexpr auto members =
        com::members(method(40, "Depth", &SpotChild::depth), property(19, "Longitude", &SpotChild::doubledLongitude));
};

// Asks for IDispatch by QueryInterface, as a client would. The returned pointer holds its own
// reference, so the argument may be a temporary that ends with the statement.
Ptr<IDispatch> dispatchOf(const Ptr<SpotTest>& s) { return Ptr<IUnknown>(s->identity()).query<IDispatch>(); }

TEST(VariantArrays, ObjectListsGoThroughArraysInOrderWithTheirNullOnes) {
    const Ptr<IDispatch> a = dispatchOf(make<SpotTest>());
    const Ptr<IDispatch> b = dispatchOf(make<SpotTest>());
    // The null in the middle must keep its place; dropping it would shift b to index 1 and the
    // comparison of the whole list would fail.
    const std::vector<Ptr<IDispatch>> objects = {a, nullptr, b};
    const Variant array = dispatchArray(objects);
    EXPECT_EQ(array.vt, VT_ARRAY | VT_DISPATCH);
    EXPECT_EQ(dispatchElements(array), objects);
    EXPECT_EQ(arrayElements(array).size(), 3u);
    EXPECT_TRUE(dispatchElements(dispatchArray({})).empty());

    // Other arrays and non-arrays give no objects; any array gives its elements from its lower bound.
    const int32_t numbers[] = {7, 8, 9};
    // With a lower bound of 5 the array's own indices run from 5 to 7, while the resulting vector
    // starts at 0, so elements[0] is 7 and elements[2] is 9.
    const Variant ints(SafeArray::fromInt32s(numbers, 5));
    EXPECT_TRUE(dispatchElements(ints).empty());
    const std::vector<Variant> elements = arrayElements(ints);
    ASSERT_EQ(elements.size(), 3u);
    EXPECT_EQ(elements[0].toInt32(), 7);
    EXPECT_EQ(elements[2].toInt32(), 9);
    EXPECT_TRUE(arrayElements(Variant(int32_t{4})).empty());
    // A single object is not treated as a list of one.
    EXPECT_TRUE(dispatchElements(Variant(a)).empty());
    // The by-reference variant points at this local pointer. An array passed that way is not
    // followed and yields no elements.
    SAFEARRAY* held = ints.parray;
    EXPECT_TRUE(arrayElements(Variant::byRef(VT_ARRAY | VT_I4 | VT_BYREF, &held)).empty());
}

TEST(Object, ReferenceCountingAndQueryInterfaceRules) {
    Ptr<SpotTest> spot = make<SpotTest>();
    // make leaves one reference, held by spot, so AddRef reports 2. The Release on the next line
    // has to balance it, or the object would outlive the test.
    EXPECT_EQ(spot->AddRef(), 2u);
    EXPECT_EQ(spot->Release(), 1u);
    // Reaches IUnknown once through the ICounter branch and once through the dispatch branch. COM
    // requires both queries to give the same pointer, since clients compare objects that way.
    Ptr<IUnknown> unk = Ptr<ICounter>(spot->as<ICounter>()).query<IUnknown>();
    Ptr<IUnknown> unk2 = dispatchOf(spot).query<IUnknown>();
    EXPECT_EQ(unk, unk2);  // one identity from every interface
    Ptr<ICounter> counter = unk.query<ICounter>();
    ASSERT_TRUE(counter);
    Ptr<ISpotTest> disp = counter.query<ISpotTest>();
    ASSERT_TRUE(disp);
    EXPECT_EQ(disp.query<ICounter>(), counter);  // symmetric and transitive
    EXPECT_TRUE(disp.query<IProvideClassInfo>());
    EXPECT_TRUE(disp.query<IProvideClassInfo2>());
    // Starts as a non-null value so that the check below proves a failed query writes null.
    void* p = reinterpret_cast<void*>(1);
    EXPECT_EQ(unk->QueryInterface(guid("{00000000-0000-0000-0000-0000000000FF}"), &p), E_NOINTERFACE);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(unk->QueryInterface(IUnknown::iid, nullptr), E_POINTER);
}

TEST(Object, LastReleaseDestroysAndModuleCountFollows) {
    // Compared as a difference, because other objects in the process may already be counted.
    long before = moduleLockCount();
    {
        Ptr<SpotTest> spot = make<SpotTest>();
        EXPECT_EQ(moduleLockCount(), before + 1);
        Ptr<IDispatch> d = dispatchOf(spot);
        // The dispatch pointer is now the only reference, so the object and its module count must
        // last until the end of the block.
        spot = nullptr;
        EXPECT_EQ(moduleLockCount(), before + 1);
    }
    EXPECT_EQ(moduleLockCount(), before);
}

TEST(Dispatch, PropertiesByIdAndByNameInAnyCase) {
    Ptr<SpotTest> spot = make<SpotTest>();
    Ptr<IDispatch> d = dispatchOf(spot);
    putProperty(d.get(), 19, int32_t(139));
    EXPECT_EQ(spot->lon, 139);
    EXPECT_EQ(getProperty(d.get(), 19).toInt32(), 139);
    for (const char* n : {"longitude", "LONGITUDE", "LoNgItUdE"}) EXPECT_EQ(dispidOf(d.get(), n), 19);
    // A text argument converts to the parameter's type.
    putProperty(d.get(), dispidOf(d.get(), "longitude"), "140");
    EXPECT_EQ(spot->lon, 140);
    putProperty(d.get(), 1, "東京");
    EXPECT_EQ(getProperty(d.get(), 1).toString(), "東京");
    // A null BSTR must come back null and not as an empty string. Note can keep that difference
    // because it is stored as a Bstr, unlike Name, which goes through std::string.
    putProperty(d.get(), 2, Bstr());
    EXPECT_TRUE(getProperty(d.get(), 2).toBstr().isNull());
    // The enum travels as its underlying integer, so 2 arrives as Kind::Line.
    putProperty(d.get(), 3, int32_t(2));
    EXPECT_EQ(spot->kind, Kind::Line);
    // The extra argument is the index of the property: 21 * 2 = 42.
    EXPECT_EQ(getProperty(d.get(), 4, int32_t(21)).toInt32(), 42);

    // Zero here makes it visible that a failed lookup writes DISPID_UNKNOWN.
    DISPID id = 0;
    const char* unknown = "Latitude";
    EXPECT_EQ(d->GetIDsOfNames(GUID_NULL, &unknown, 1, 0, &id), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(id, DISPID_UNKNOWN);
}

TEST(Dispatch, ErrorsOfTheCall) {
    Ptr<SpotTest> spot = make<SpotTest>();
    Ptr<IDispatch> d = dispatchOf(spot);
    struct Case {
        DISPID id;
        uint16_t flags;
        std::vector<Variant> args;  // left to right
        HRESULT expected;
        // Position of the offending argument in the reversed array. It is compared only for
        // DISP_E_TYPEMISMATCH, so the zeros in the other rows are not checked.
        uint32_t argErr;
    };
    // The first three rows ask for an unknown id, a put on a property without a setter and a put
    // on a method. In the last row plain values are passed where references are needed; {1, 2} is
    // stored as {2, 1}, so argErr 1 names the first argument written.
    const Case cases[] = {
        {99, DISPATCH_METHOD, {}, DISP_E_MEMBERNOTFOUND, 0},
        {4, DISPATCH_PROPERTYPUT, {Variant(int32_t(1)), Variant(int32_t(2))}, DISP_E_MEMBERNOTFOUND, 0},
        {32, DISPATCH_PROPERTYPUT, {Variant(int32_t(1))}, DISP_E_MEMBERNOTFOUND, 0},
        {32, DISPATCH_METHOD, {}, DISP_E_PARAMNOTOPTIONAL, 0},
        {32, DISPATCH_METHOD, {Variant(1), Variant(2), Variant(3), Variant(4)}, DISP_E_BADPARAMCOUNT, 0},
        {32, DISPATCH_METHOD, {Variant("abc")}, DISP_E_TYPEMISMATCH, 0},
        {32, DISPATCH_METHOD, {Variant(1), Variant("x"), Variant(3)}, DISP_E_TYPEMISMATCH, 1},
        {19, DISPATCH_PROPERTYPUT, {Variant(1e12)}, DISP_E_OVERFLOW, 0},
        {30, DISPATCH_METHOD, {Variant(int32_t(1)), Variant(int32_t(2))}, DISP_E_TYPEMISMATCH, 1},
    };
    for (const Case& c : cases) {
        // DISPPARAMS holds arguments last first, so the left-to-right list of the case is turned
        // round here.
        std::vector<VARIANT> reversed(c.args.rbegin(), c.args.rend());
        DISPID putId = DISPID_PROPERTYPUT;
        DISPPARAMS params{reversed.data(), nullptr, uint32_t(reversed.size()), 0};
        // Automation expects the new value of a property put to be a named argument with the id
        // DISPID_PROPERTYPUT. Named arguments come first in the array, so this names reversed[0].
        if (c.flags == DISPATCH_PROPERTYPUT) {
            params.rgdispidNamedArgs = &putId;
            params.cNamedArgs = 1;
        }
        Variant result;
        // No row expects 77, so an argErr that was left unwritten fails the comparison.
        uint32_t argErr = 77;
        HRESULT hr = d->Invoke(c.id, GUID_NULL, 0, c.flags, &params, &result, nullptr, &argErr);
        EXPECT_EQ(hr, c.expected) << "dispid " << c.id;
        if (hr == DISP_E_TYPEMISMATCH) {
            EXPECT_EQ(argErr, c.argErr) << "dispid " << c.id;
        }
    }
    EXPECT_EQ(spot->calls, 0);
    DISPPARAMS none;
    // Invoke's interface id parameter is reserved and must be GUID_NULL; even the object's own
    // interface id is refused.
    EXPECT_EQ(d->Invoke(19, ISpotTest::iid, 0, DISPATCH_PROPERTYGET, &none, nullptr, nullptr, nullptr),
              DISP_E_UNKNOWNINTERFACE);
}

TEST(Dispatch, MissingAndOptionalArguments) {
    Ptr<SpotTest> spot = make<SpotTest>();
    Ptr<IDispatch> d = dispatchOf(spot);
    EXPECT_EQ(call(d.get(), 32, int32_t(1)).toInt32(), 1101);
    EXPECT_EQ(call(d.get(), 32, int32_t(1), int32_t(2)).toInt32(), 1003);
    // Skipping the middle argument explicitly gives the default for it alone: 1 + 100 + 5 = 106.
    EXPECT_EQ(call(d.get(), 32, int32_t(1), Variant::missing(), int32_t(5)).toInt32(), 106);
    // A trailing missing marker equals leaving the argument out: 1 + 2 + 1000 = 1003, as in the
    // call with two arguments.
    EXPECT_EQ(call(d.get(), 32, int32_t(1), int32_t(2), Variant::missing()).toInt32(), 1003);
    EXPECT_EQ(spot->calls, 4);
}

TEST(Dispatch, OutParametersByReference) {
    Ptr<SpotTest> spot = make<SpotTest>();
    spot->lon = 503;
    spot->lat = -7;
    Ptr<IDispatch> d = dispatchOf(spot);
    int32_t lon = 0, lat = 0;
    // getCenter writes to int32_t references, and the values must land in these two locals once
    // the call returns.
    call(d.get(), 30, Variant::ref(&lon), Variant::ref(&lat));
    EXPECT_EQ(lon, 503);
    EXPECT_EQ(lat, -7);
    // A by-reference variant receives the value with the parameter's type.
    Variant lonVar, latVar;
    call(d.get(), 30, Variant::byRef(VT_VARIANT, &lonVar), Variant::byRef(VT_VARIANT, &latVar));
    EXPECT_EQ(lonVar.vt, VT_I4);
    EXPECT_EQ(latVar.toInt32(), -7);
    // In/out BOOL and BSTR: the old BSTR is freed and replaced.
    VARIANT_BOOL bold = VARIANT_TRUE;
    // The caller owns this string. The call replaces the pointer in face, so the later
    // SysFreeString releases the new string and not this one.
    BSTR face = SysAllocString("Mincho");
    Variant ok = call(d.get(), 31, Variant::byRef(VT_BOOL, &bold), Variant::byRef(VT_BSTR, &face));
    EXPECT_EQ(ok.vt, VT_BOOL);
    EXPECT_EQ(ok.boolVal, VARIANT_TRUE);
    EXPECT_EQ(bold, VARIANT_FALSE);
    EXPECT_EQ(bstrView(face), "Gothic");
    SysFreeString(face);
    // A Variant& parameter works on the caller's variant in place.
    Variant text("abc");
    call(d.get(), 34, Variant::byRef(VT_VARIANT, &text));
    EXPECT_EQ(text.toString(), "[abc]");
}

TEST(Dispatch, ExceptionsReachTheCallerWithExcepInfo) {
    Ptr<SpotTest> spot = make<SpotTest>();
    Ptr<IDispatch> d = dispatchOf(spot);
    struct Case {
        int32_t how;
        uint16_t wCode;
        SCODE scode;
        const char* description;
        const char* source;
    };
    // A dispatch exception fills wCode and leaves scode at 0, while the other two do the reverse.
    // Invoke itself returns DISP_E_EXCEPTION in all three cases, so the cause is found only in the
    // EXCEPINFO.
    const Case cases[] = {{1, 0, DISP_E_TYPEMISMATCH, "Type mismatch.", ""},
                          {2, 7, 0, "Out of map", "SpotTest"},
                          {3, 0, E_FAIL, "boom", ""}};
    for (const Case& c : cases) {
        Variant arg(c.how);
        DISPPARAMS params{&arg, nullptr, 1, 0};
        EXCEPINFO info;
        HRESULT hr = d->Invoke(33, GUID_NULL, 0, DISPATCH_METHOD, &params, nullptr, &info, nullptr);
        EXPECT_EQ(hr, DISP_E_EXCEPTION);
        EXPECT_EQ(info.wCode, c.wCode);
        EXPECT_EQ(info.scode, c.scode);
        EXPECT_EQ(bstrView(info.bstrDescription), c.description);
        EXPECT_EQ(bstrView(info.bstrSource), c.source);
        // The strings in the EXCEPINFO belong to the caller and are released before the next
        // round.
        clearExcepInfo(&info);
    }
    // The client helper raises it again as a dispatch exception.
    try {
        call(d.get(), 33, int32_t(2));
        FAIL() << "no exception";
    } catch (const DispatchException& e) {
        EXPECT_EQ(e.code(), 7);
        EXPECT_EQ(e.description(), "Out of map");
    }
}

TEST(Dispatch, ObjectResultsAndDerivedTables) {
    Ptr<SpotChild> child = make<SpotChild>();
    child->lon = 10;
    Ptr<IDispatch> d = Ptr<IUnknown>(child->identity()).query<IDispatch>();
    EXPECT_EQ(call(d.get(), 40).toInt32(), 5);
    EXPECT_EQ(getProperty(d.get(), 19).toInt32(), 20);
    EXPECT_EQ(dispidOf(d.get(), "add"), 32);  // inherited
    // The inherited method runs on the derived object: 1 + 1 + 1 = 3.
    EXPECT_EQ(call(d.get(), 32, int32_t(1), int32_t(1), int32_t(1)).toInt32(), 3);
    Variant self = call(d.get(), 35);
    EXPECT_EQ(self.vt, VT_UNKNOWN);
    // The result is an ICounter pointer and d is an IDispatch pointer, so their addresses may
    // differ; sameObject is used to compare the objects themselves.
    EXPECT_TRUE(sameObject(self.punkVal, d.get()));
    // The base class still has its own table.
    Ptr<SpotTest> base = make<SpotTest>();
    // Entries added by SpotChild must not show up in SpotTest, so id 40 fails here and call raises
    // the error as an exception.
    EXPECT_THROW(call(dispatchOf(base).get(), 40), OleException);
}

TEST(TypeInfo, ClassInfoAndGuidKinds) {
    Ptr<SpotTest> spot = make<SpotTest>();
    Ptr<IProvideClassInfo2> pci = Ptr<IUnknown>(spot->identity()).query<IProvideClassInfo2>();
    ASSERT_TRUE(pci);
    GUID g;
    EXPECT_EQ(pci->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &g), S_OK);
    EXPECT_EQ(g, ISpotEventsTest::iid);
    EXPECT_EQ(pci->GetGUID(2, &g), E_INVALIDARG);

    Ptr<ITypeInfo> cls;
    ASSERT_EQ(pci->GetClassInfo(cls.put()), S_OK);
    TYPEATTR* attr = nullptr;
    // The attributes are lent by the type info and must go back through ReleaseTypeAttr on the
    // same object before attr is used for another one.
    ASSERT_EQ(cls->GetTypeAttr(&attr), S_OK);
    EXPECT_EQ(attr->guid, CLSID_SpotTest);
    EXPECT_EQ(attr->typekind, TKIND_COCLASS);
    EXPECT_EQ(attr->cImplTypes, 2);
    cls->ReleaseTypeAttr(attr);
    Bstr name;
    cls->GetDocumentation(DISPID_UNKNOWN, name.put(), nullptr, nullptr, nullptr);
    EXPECT_EQ(name, "SpotTest");
    int32_t flags = 0;
    // Index 1 is the event interface, marked as the default source; it is the second of the two
    // interfaces counted above.
    ASSERT_EQ(cls->GetImplTypeFlags(1, &flags), S_OK);
    EXPECT_EQ(flags, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE);

    // The default dispinterface lists members by name and id.
    Ptr<IDispatch> d = dispatchOf(spot);
    uint32_t count = 0;
    d->GetTypeInfoCount(&count);
    EXPECT_EQ(count, 1u);
    Ptr<ITypeInfo> iface;
    ASSERT_EQ(d->GetTypeInfo(0, 0, iface.put()), S_OK);
    iface->GetTypeAttr(&attr);
    EXPECT_EQ(attr->guid, ISpotTest::iid);
    EXPECT_EQ(attr->typekind, TKIND_DISPATCH);
    iface->ReleaseTypeAttr(attr);
    MEMBERID id = 0;
    // Lower case on purpose: the type info ignores case in names just as GetIDsOfNames on the
    // object does.
    const char* n = "getcenter";
    EXPECT_EQ(iface->GetIDsOfNames(&n, 1, &id), S_OK);
    EXPECT_EQ(id, 30);
    iface->GetDocumentation(19, name.put(), nullptr, nullptr, nullptr);
    EXPECT_EQ(name, "Longitude");
}

// Has no dispatch interface among its bases, so a query for IDispatch must come back empty.
class Plain : public Object<Plain, ICounter> {
public:
    int32_t Count() override { return 1; }
};

// Offers the dispatch and class info interfaces but declares neither classInfo nor members, so the
// calls exist and have nothing to report.
class NoInfo : public Object<NoInfo, ISpotTest, ProvideClassInfo> {};

// Describes itself in full, but QueryInterface answers only for the first class info interface.
class FirstVersionInfo : public Object<FirstVersionInfo, ISpotTest, ProvideClassInfoOnly> {
public:
    static constexpr ClassInfo classInfo{.clsid = CLSID_SpotTest, .name = "SpotTest", .eventInterface = ISpotEventsTest::iid};
};

TEST(TypeInfo, ClassInfoWithoutTheSecondInterface) {
    auto o = make<FirstVersionInfo>();
    Ptr<IUnknown> unk(o->identity());
    EXPECT_FALSE(unk.query<IProvideClassInfo2>());
    Ptr<IProvideClassInfo> pci = unk.query<IProvideClassInfo>();
    ASSERT_TRUE(pci);
    Ptr<ITypeInfo> t;
    EXPECT_EQ(pci->GetClassInfo(t.put()), S_OK);
    GUID g;
    // The cast goes round QueryInterface and relies on this implementation keeping the GetGUID
    // slot; it would not hold for an arbitrary IProvideClassInfo.
    EXPECT_EQ(static_cast<IProvideClassInfo2*>(pci.get())->GetGUID(1, &g), S_OK);  // still in the table
    EXPECT_EQ(g, ISpotEventsTest::iid);
}

TEST(TypeInfo, ClassWithoutMembersOrInfo) {
    Ptr<NoInfo> o = make<NoInfo>();
    Ptr<IDispatch> d = Ptr<IUnknown>(o->identity()).query<IDispatch>();
    uint32_t count = 9;
    d->GetTypeInfoCount(&count);
    EXPECT_EQ(count, 0u);
    Ptr<IProvideClassInfo2> pci = d.query<IProvideClassInfo2>();
    // Filled with a real id first, so the null check proves that GetGUID clears the output when it
    // fails.
    GUID g = ISpotTest::iid;
    EXPECT_EQ(pci->GetGUID(1, &g), E_NOTIMPL);
    EXPECT_TRUE(g.isNull());
    Ptr<ITypeInfo> t;
    EXPECT_EQ(pci->GetClassInfo(t.put()), E_NOTIMPL);
    Ptr<Plain> plain = make<Plain>();
    EXPECT_FALSE(Ptr<IUnknown>(plain->identity()).query<IDispatch>());
}

}  // namespace

namespace {

// A dual interface: clients may call these slots directly or go through the Invoke it inherits
// from IDispatch.
struct IDualName : com::IDispatch {
    static constexpr com::IID iid = com::guid("{6A1C0E10-1111-4D2B-9A50-0000000000A9}");
    virtual com::HRESULT get_Name(com::BSTR* out) = 0;
    virtual com::HRESULT put_Name(com::BSTR value) = 0;
    virtual com::HRESULT get_Visible(com::VARIANT_BOOL* out) = 0;
};

// The slots and the table both end in name and setName, so the rules of those functions hold for
// either route. Exceptions must not cross a COM slot, so answer and perform turn them into an
// HRESULT.
class DualName : public com::Object<DualName, IDualName> {
public:
    std::string name_ = "x";
    std::string name() const { return name_; }
    void setName(const std::string& v) {
        // put_Name reports this as E_INVALIDARG. The check comes before the assignment, so a
        // refused value leaves the old name in place.
        if (v.empty()) throw com::OleException(com::E_INVALIDARG);
        name_ = v;
    }
    com::HRESULT get_Name(com::BSTR* out) override { return com::answer(out, [&] { return name(); }); }
    com::HRESULT put_Name(com::BSTR v) override {
        return com::perform([&] { setName(std::string(com::bstrView(v))); });
    }
    // The lambda returns a C++ bool, and answer stores it as VARIANT_TRUE, the form the caller
    // expects.
    com::HRESULT get_Visible(com::VARIANT_BOOL* out) override { return com::answer(out, [] { return true; }); }
    static constexpr auto members = com::members(com::property(1, "Name", &DualName::name, &DualName::setName));
};

TEST(Boundary, DualInterfaceSlotsInOneLine) {
    auto o = com::make<DualName>();
    IDualName* d = o->as<IDualName>();
    com::Bstr s;
    EXPECT_EQ(d->get_Name(s.put()), com::S_OK);
    EXPECT_EQ(s, "x");
    // A null output pointer is answered with E_POINTER, a check that get_Name leaves to answer.
    EXPECT_EQ(d->get_Name(nullptr), com::E_POINTER);
    EXPECT_EQ(d->put_Name(com::Bstr("").get()), com::E_INVALIDARG);
    EXPECT_EQ(d->put_Name(com::Bstr("y").get()), com::S_OK);
    com::VARIANT_BOOL visible = 0;
    EXPECT_EQ(d->get_Visible(&visible), com::S_OK);
    EXPECT_EQ(visible, com::VARIANT_TRUE);
    EXPECT_EQ(com::getProperty(d, 1).toString(), "y");  // the table serves the same function
}

}  // namespace
