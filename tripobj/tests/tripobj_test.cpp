// The route object model: sections of nodes, routes of sections, their route XML and the server.
#include "corebag/dom/xml_dom.h"
#include "corebag/tests/corebag_test_support.h"
#include "platform/com/categories.h"
#include "platform/com/record.h"
#include "platform/registry/registry.h"
#include "tripobj/tripobj_interfaces.h"

#include <algorithm>
#include <dlfcn.h>

using namespace tripobj;
using namespace corebag_testing;
using corebag::ICoreBag;
using corebag::IObjectCollection;
using corebag::IObjectCollection2;
using corebag::IPersistMSXMLDOMElement;
using xmldomcom::IXMLDOMDocument;
using xmldomcom::IXMLDOMElement;

namespace {

// Reads a whole section through the vtable: get_Count sizes the vector and item i, counted from 1,
// fills slot i - 1. Neither call looks at the lock, so this also works on a locked section.
std::vector<ROUTENODE> nodesOf(com::IUnknown* section) {
    auto nodes = com::Ptr<com::IUnknown>(section).query<INodeCollection2>();
    int32_t n = 0;
    EXPECT_EQ(nodes->get_Count(&n), com::S_OK);
    std::vector<ROUTENODE> result(static_cast<std::size_t>(n));
    for (int32_t i = 1; i <= n; ++i) EXPECT_EQ(nodes->get_Item(i, &result[i - 1]), com::S_OK);
    return result;
}

// VARIANT_TRUE is -1, so a plain 1 in a node is neither T nor F.
constexpr com::VARIANT_BOOL T = com::VARIANT_TRUE, F = com::VARIANT_FALSE;

TEST(RouteSection, NodesAreReadFromEveryNodeListInOrder) {
    auto e = elementFrom(
        "<section>"
        "<property name=\"Name\" value=\"start\"/>"
        "<nodelist>"
        "<node longitude=\"100\" latitude=\"200\" junction=\"1\"/>"
        "<node longitude=\"101\" latitude=\"201\" junction=\"0\"/>"
        "<node longitude=\"102\" latitude=\"202\" junction=\"7\"/>"
        "<node longitude=\"103\" latitude=\"203\"/>"
        "<node longitude=\"abc\" latitude=\"204\"/>"
        "<node longitude=\"105\" latitude=\"205\" junction=\"\"/>"
        "<node latitude=\"206\"/>"
        "<other longitude=\"1\" latitude=\"1\"/>"
        "<node longitude=\"-107\" latitude=\"207\"/>"
        "</nodelist>"
        "<NodeList><NODE longitude=\"300\" latitude=\"400\" junction=\"1\"/></NodeList>"
        "</section>");
    auto section = create<com::IUnknown>(CLSID_RouteSection);
    auto nodes = section.query<INodeCollection2>();
    ASSERT_EQ(nodes->Add({9, 9, F}), com::S_OK);  // replaced by the load
    ASSERT_EQ(loadFrom(section.get(), e.get()), com::S_OK);
    // Six nodes remain. Longitude "abc", the empty junction beside 105 and the node without a
    // longitude fail to convert, and "other" is not a node. A missing junction (103) reads as
    // false and 7 as true. The 300 node comes last because its list, found despite the different
    // case, follows the first.
    std::vector<ROUTENODE> expected = {{100, 200, T}, {101, 201, F}, {102, 202, T},
                                       {103, 203, F}, {-107, 207, F}, {300, 400, T}};
    EXPECT_EQ(nodesOf(section.get()), expected);
    EXPECT_EQ(readValue(section.get(), "Name").toString(), "start");
}

// Walks the index rules of reading and writing on three nodes, then repeats the changing calls
// under the lock to show which check answers first.
TEST(RouteSection, ListChecksAndTheLock) {
    auto section = create<com::IUnknown>(CLSID_RouteSection);
    auto nodes = section.query<INodeCollection2>();
    ROUTENODE got;
    EXPECT_EQ(nodes->get_Item(1, &got), com::E_FAIL);  // empty
    for (int32_t i = 1; i <= 3; ++i) ASSERT_EQ(nodes->Add({i, i * 10, F}), com::S_OK);
    // Reading treats 0 and negative indexes as the first node; only an index past the end, here 4
    // of 3, fails.
    ASSERT_EQ(nodes->get_Item(0, &got), com::S_OK);
    EXPECT_EQ(got, (ROUTENODE{1, 10, F}));
    ASSERT_EQ(nodes->get_Item(-3, &got), com::S_OK);
    EXPECT_EQ(got.Longitude, 1);
    EXPECT_EQ(nodes->get_Item(4, &got), com::E_FAIL);
    EXPECT_EQ(nodes->get_Item(1, nullptr), com::E_POINTER);
    // Writing accepts 1 to 3 only, so the 0 that could be read is refused here.
    EXPECT_EQ(nodes->put_Item(0, got), com::E_INVALIDARG);
    EXPECT_EQ(nodes->put_Item(4, got), com::E_INVALIDARG);
    ASSERT_EQ(nodes->put_Item(2, {5, 6, T}), com::S_OK);
    EXPECT_EQ(nodesOf(section.get())[1], (ROUTENODE{5, 6, T}));
    EXPECT_EQ(nodes->Remove(got), com::E_NOTIMPL);
    // Written before the lock is set, so that the last line can show RemoveAll leaving named
    // values alone.
    ASSERT_EQ(writeValue(section.get(), "Name", com::Variant("kept")), com::S_OK);
    setLock(section.get(), T);
    EXPECT_EQ(nodes->Add(got), com::E_FAIL);
    EXPECT_EQ(nodes->put_Item(0, got), com::E_INVALIDARG);  // index before the lock
    EXPECT_EQ(nodes->put_Item(1, got), com::E_FAIL);
    EXPECT_EQ(nodes->RemoveAll(), com::E_FAIL);
    // Remove answers E_NOTIMPL without asking for the lock, unlike the three refusals above.
    EXPECT_EQ(nodes->Remove(got), com::E_NOTIMPL);
    EXPECT_EQ(nodesOf(section.get()).size(), 3u);
    setLock(section.get(), F);
    ASSERT_EQ(nodes->RemoveAll(), com::S_OK);
    EXPECT_TRUE(nodesOf(section.get()).empty());
    EXPECT_EQ(readValue(section.get(), "Name").toString(), "kept");
}

// The failure a dispatch call ends with (S_OK when it succeeds).
template <class F>
com::SCODE dispatchFailure(F&& f) {
    // Both exception types carry an scode, and returning it lets a call through Invoke be compared
    // with the same codes the vtable returns. Other exceptions are not caught here.
    try {
        f();
    } catch (const com::DispatchException& e) {
        return e.scode();
    } catch (const com::OleException& e) {
        return e.scode();
    }
    return com::S_OK;
}

TEST(RouteSection, NodesTravelThroughInvokeAsRecords) {
    auto section = create<com::IUnknown>(CLSID_RouteSection);
    auto nodes = section.query<INodeCollection2>();
    auto d = section.query<com::IDispatch>();
    ASSERT_TRUE(d);
    EXPECT_EQ(com::dispidOf(d.get(), "Item"), DISPID_NodeItem);
    // The lower-case "add" must find Add, because Automation names are looked up without regard to
    // case.
    EXPECT_EQ(com::dispidOf(d.get(), "add"), DISPID_NodeAdd);
    auto record = [](ROUTENODE n) { return com::recordVariant(GUID_ROUTENODE, n); };

    // Added by dispatch, read by vtable; added by vtable, read by dispatch.
    com::call(d.get(), DISPID_NodeAdd, record({100, -200, T}));
    ASSERT_EQ(nodes->Add({7, 8, F}), com::S_OK);
    EXPECT_EQ(nodesOf(section.get()), (std::vector<ROUTENODE>{{100, -200, T}, {7, 8, F}}));
    // On two nodes, -1, 0 and 1 all give the first and 2 gives the second. Both ways of reading
    // must agree, the fallback to the first node included.
    for (int32_t index : {-1, 0, 1, 2}) {
        SCOPED_TRACE(index);
        ROUTENODE byVtable;
        ASSERT_EQ(nodes->get_Item(index, &byVtable), com::S_OK);
        com::Variant byDispatch = com::getProperty(d.get(), DISPID_NodeItem, index);
        ASSERT_EQ(byDispatch.vt, com::VT_RECORD);
        EXPECT_EQ(com::recordFrom<ROUTENODE>(byDispatch, GUID_ROUTENODE), byVtable);
    }
    // A record taken out is a copy: changing the section later does not change it.
    com::Variant first = com::getProperty(d.get(), DISPID_NodeItem, 1);
    // The later comparison uses this second variant, so copying a record variant is covered along
    // with taking one out.
    com::Variant copy = first;
    com::putProperty(d.get(), DISPID_NodeItem, int32_t(1), record({5, 6, F}));
    ROUTENODE got;
    ASSERT_EQ(nodes->get_Item(1, &got), com::S_OK);
    EXPECT_EQ(got, (ROUTENODE{5, 6, F}));
    EXPECT_EQ(com::recordFrom<ROUTENODE>(copy, GUID_ROUTENODE), (ROUTENODE{100, -200, T}));

    // The vtable's checks and results, through Invoke.
    EXPECT_EQ(dispatchFailure([&] { com::getProperty(d.get(), DISPID_NodeItem, int32_t(3)); }), com::E_FAIL);
    EXPECT_EQ(dispatchFailure([&] { com::putProperty(d.get(), DISPID_NodeItem, int32_t(0), record({1, 1, F})); }),
              com::E_INVALIDARG);
    // The argument is a proper ROUTENODE record, so it passes the type check and the answer comes
    // from Remove itself.
    EXPECT_EQ(dispatchFailure([&] { com::call(d.get(), DISPID_NodeRemove, record({5, 6, F})); }), com::E_NOTIMPL);
    setLock(section.get(), T);
    EXPECT_EQ(dispatchFailure([&] { com::call(d.get(), DISPID_NodeAdd, record({1, 1, F})); }), com::E_FAIL);
    setLock(section.get(), F);
    // Only a ROUTENODE record is a node.
    EXPECT_EQ(dispatchFailure([&] { com::call(d.get(), DISPID_NodeAdd, int32_t(5)); }), com::DISP_E_TYPEMISMATCH);
    // Has the same member types as a node, two 32-bit integers and a VARIANT_BOOL, but is sent
    // under another GUID. The refusal must therefore rest on the record's GUID and not on its
    // shape.
    struct Other {
        int32_t a = 1, b = 2;
        com::VARIANT_BOOL c = 0;
    };
    EXPECT_EQ(dispatchFailure([&] {
                  com::call(d.get(), DISPID_NodeAdd, com::recordVariant(corebag::IObjectCollection::iid, Other{}));
              }),
              com::DISP_E_TYPEMISMATCH);
    // Two nodes were added and one was replaced in place; none of the refused calls may have
    // changed the count.
    EXPECT_EQ(nodesOf(section.get()).size(), 2u);
}

// Follows one enumerator while nodes are added and removed under it. Its position is an index into
// the live list, so each result below depends on the position the earlier calls left.
TEST(RouteSection, EnumeratorWalksTheLiveNodes) {
    auto section = create<com::IUnknown>(CLSID_RouteSection);
    auto nodes = section.query<INodeCollection2>();
    ASSERT_EQ(nodes->Add({1, 1, F}), com::S_OK);
    com::Ptr<com::IUnknown> e;
    ASSERT_EQ(nodes->get__NewEnum(e.put()), com::S_OK);
    auto walk = e.query<IEnumROUTENODE>();
    ASSERT_TRUE(walk);
    // Added after the enumerator was made; one working on a snapshot would miss it.
    ASSERT_EQ(nodes->Add({2, 2, T}), com::S_OK);
    ROUTENODE got[3];
    uint32_t fetched = 0;
    // Three are asked for and two exist, so the call hands over both, reports S_FALSE and leaves
    // the position at 2.
    EXPECT_EQ(walk->Next(3, got, &fetched), com::S_FALSE);
    ASSERT_EQ(fetched, 2u);
    EXPECT_EQ(got[1], (ROUTENODE{2, 2, T}));
    // Having reached the end does not finish the walk: the position is still 2, so this third node
    // is now next in line.
    ASSERT_EQ(nodes->Add({3, 3, F}), com::S_OK);
    com::Ptr<IEnumROUTENODE> clone;
    // The clone takes over position 2 and from then on moves by itself.
    ASSERT_EQ(walk->Clone(clone.put()), com::S_OK);
    // The fetched count may be null when exactly one item is asked for, since S_OK already tells
    // that it arrived.
    ASSERT_EQ(clone->Next(1, got, nullptr), com::S_OK);
    EXPECT_EQ(got[0].Longitude, 3);
    // The clone's step did not move this walk. From position 2 only one node is left, so skipping
    // two falls short.
    EXPECT_EQ(walk->Skip(2), com::S_FALSE);
    ASSERT_EQ(walk->Reset(), com::S_OK);
    // Skipping exactly as many nodes as there are still counts as success.
    EXPECT_EQ(walk->Skip(3), com::S_OK);
    // With more than one item asked for, the caller could not learn how many arrived, so a null
    // count is refused.
    EXPECT_EQ(walk->Next(2, got, nullptr), com::E_POINTER);
    EXPECT_EQ(walk->Next(1, nullptr, &fetched), com::E_POINTER);
    ASSERT_EQ(nodes->RemoveAll(), com::S_OK);
    // Position 0 of a list that is now empty: the next call finds nothing and gives S_FALSE, not
    // an error.
    ASSERT_EQ(walk->Reset(), com::S_OK);
    EXPECT_EQ(walk->Next(1, got, &fetched), com::S_FALSE);
    EXPECT_EQ(nodes->get__NewEnum(nullptr), com::E_POINTER);
}

TEST(RouteSection, WritesJunctionOnlyForVariantTrue) {
    auto section = create<com::IUnknown>(CLSID_RouteSection);
    auto nodes = section.query<INodeCollection2>();
    ASSERT_EQ(nodes->Add({1, 2, T}), com::S_OK);
    ASSERT_EQ(nodes->Add({3, 4, F}), com::S_OK);
    ASSERT_EQ(nodes->Add({5, 6, 1}), com::S_OK);  // not VARIANT_TRUE exactly
    ASSERT_EQ(writeValue(section.get(), "Name", com::Variant("a")), com::S_OK);
    auto e = elementFrom("<section/>");
    ASSERT_EQ(saveInto(section.get(), e.get()), com::S_OK);
    // The named values come before the nodelist, and vtype 8 is VT_BSTR. Only the first node has a
    // junction: the third holds 1, which is not equal to VARIANT_TRUE (-1).
    EXPECT_EQ(xmlOf(e.get()),
              "<section>\r\n"
              "\t<property name=\"Name\" vtype=\"8\" value=\"a\"/>\r\n"
              "\t<nodelist>\r\n"
              "\t\t<node longitude=\"1\" latitude=\"2\" junction=\"1\"/>\r\n"
              "\t\t<node longitude=\"3\" latitude=\"4\"/>\r\n"
              "\t\t<node longitude=\"5\" latitude=\"6\"/>\r\n"
              "\t</nodelist>\r\n"
              "</section>");
    // A section without values or nodes still writes its nodelist, as an empty element.
    auto empty = create<com::IUnknown>(CLSID_RouteSection);
    auto e2 = elementFrom("<section/>");
    ASSERT_EQ(saveInto(empty.get(), e2.get()), com::S_OK);
    EXPECT_EQ(xmlOf(e2.get()), "<section>\r\n\t<nodelist/>\r\n</section>");
}

TEST(TripObject, RemoveAllKeepsTheRouteValues) {
    auto route = create<com::IUnknown>(CLSID_TripObject);
    auto sections = route.query<IObjectCollection2>();
    ASSERT_EQ(writeValue(route.get(), "Public", com::Variant(int32_t{2})), com::S_OK);
    ASSERT_EQ(writeValue(route.get(), "Highway", com::Variant(int32_t{1})), com::S_OK);
    ASSERT_EQ(sections->AddTail(create<com::IUnknown>(CLSID_RouteSection).get()), com::S_OK);
    ASSERT_EQ(sections->RemoveAll(), com::S_OK);
    int32_t n = -1;
    sections->get_Count(&n);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(readValue(route.get(), "Public").toInt32(), 2);
    // The names come back sorted, not in the order they were written.
    EXPECT_EQ(propertyNames(route.get()), (std::vector<std::string>{"Highway", "Public"}));
    // The route is already empty here, yet RemoveAll must still be refused while it is locked.
    setLock(route.get(), T);
    EXPECT_EQ(sections->RemoveAll(), com::E_FAIL);
    EXPECT_EQ(sections->AddTail(nullptr), com::E_FAIL);
}

TEST(TripObject, ListContractOfTheObjectCollection) {
    auto route = create<com::IUnknown>(CLSID_TripObject);
    auto sections = route.query<IObjectCollection2>();
    auto a = create<com::IUnknown>(CLSID_RouteSection), b = create<com::IUnknown>(CLSID_RouteSection);
    ASSERT_EQ(sections->AddTail(a.get()), com::S_OK);
    // Positions count from 1, so adding at 1 puts b in front of a.
    ASSERT_EQ(sections->Add(1, b.get()), com::S_OK);  // [b, a]
    com::Ptr<com::IUnknown> got;
    // As with nodes in a section, reading index 0 gives the first item, while the changing calls
    // below refuse it.
    ASSERT_EQ(sections->get_Item(0, got.put()), com::S_OK);
    EXPECT_EQ(got.get(), b.get());
    EXPECT_EQ(sections->get_Item(3, got.put()), com::E_FAIL);
    EXPECT_EQ(sections->Add(0, a.get()), com::E_INVALIDARG);
    // Two items are held, so 3 is past the end; for Remove that is E_INVALIDARG, where get_Item
    // answers E_FAIL.
    EXPECT_EQ(sections->Remove(3), com::E_INVALIDARG);
    EXPECT_EQ(sections->put_Item(0, a.get()), com::E_INVALIDARG);
    com::Ptr<com::IUnknown> e;
    ASSERT_EQ(sections->get__NewEnum(e.put()), com::S_OK);
    auto walk = e.query<com::IEnumUnknown>();
    // Next hands out a counted reference in a raw pointer, so each item received must be released
    // by hand.
    com::IUnknown* item = nullptr;
    ASSERT_EQ(walk->Next(1, &item, nullptr), com::S_OK);
    item->Release();
    ASSERT_EQ(walk->Next(1, &item, nullptr), com::S_OK);
    item->Release();
    auto c = create<com::IUnknown>(CLSID_RouteSection);
    ASSERT_EQ(sections->AddTail(c.get()), com::S_OK);  // seen by the walk already under way
    // The two calls before took b and a, so this one must return the section appended during the
    // walk.
    ASSERT_EQ(walk->Next(1, &item, nullptr), com::S_OK);
    EXPECT_EQ(item, c.get());
    item->Release();
    auto disp = route.query<com::IDispatch>();
    ASSERT_TRUE(disp);
    EXPECT_EQ(com::getProperty(disp.get(), corebag::DISPID_CollectionCount).toInt32(), 3);
}

TEST(TripObject, AnswersNoIPersistOfItsOwn) {
    for (const com::CLSID& clsid : {CLSID_TripObject, CLSID_RouteSection}) {
        auto object = create<com::IUnknown>(clsid);
        // IPersist is refused by itself, though its GetClassID works through
        // IPersistMSXMLDOMElement below.
        EXPECT_FALSE(object.query<com::IPersist>());
        EXPECT_FALSE(object.query<corebag::IPropertyNameCollection>() == nullptr);
        auto persist = object.query<IPersistMSXMLDOMElement>();
        ASSERT_TRUE(persist);
        // A null pointer gives E_FAIL here, not the E_POINTER of the list calls.
        EXPECT_EQ(persist->GetClassID(nullptr), com::E_FAIL);
        com::CLSID id;
        ASSERT_EQ(persist->GetClassID(&id), com::S_OK);
        EXPECT_EQ(id, clsid);
        EXPECT_EQ(persist->LoadXMLElement(nullptr), com::E_INVALIDARG);
        // The argument is a live COM object but no DOM element, so it is refused just as null is.
        EXPECT_EQ(persist->SaveXMLElement(object.get()), com::E_INVALIDARG);
    }
}

// Saves a route with three sections and one foreign item, loads the text into a second route and
// compares values, section order and nodes.
TEST(TripObject, ARouteRoundTripsThroughItsXml) {
    auto route = create<com::IUnknown>(CLSID_TripObject);
    for (const char* name : {"Public", "Highway", "Ferry", "Hier", "Rest"})
        ASSERT_EQ(writeValue(route.get(), name, com::Variant(int32_t{2})), com::S_OK);
    auto sections = route.query<IObjectCollection2>();
    // Three cases in one route: large coordinates with both junction states, a section without
    // nodes, and negative coordinates.
    std::vector<std::vector<ROUTENODE>> nodeLists = {{{128812288, 32880512, T}, {128812300, 32880600, F}},
                                                     {},
                                                     {{-1, -1, F}, {5, 6, T}, {7, 8, F}}};
    for (std::size_t s = 0; s < nodeLists.size(); ++s) {
        auto section = create<com::IUnknown>(CLSID_RouteSection);
        // The name holds non-ASCII text, so the round trip also covers its encoding.
        ASSERT_EQ(writeValue(section.get(), "Name", com::Variant("地点" + std::to_string(s))), com::S_OK);
        ASSERT_EQ(writeValue(section.get(), "Longitude", com::Variant(int32_t(1000 + s))), com::S_OK);
        ASSERT_EQ(writeValue(section.get(), "IsFixed", com::Variant(int32_t{1})), com::S_OK);
        for (const ROUTENODE& r : nodeLists[s]) ASSERT_EQ(section.query<INodeCollection2>()->Add(r), com::S_OK);
        ASSERT_EQ(sections->AddTail(section.get()), com::S_OK);
    }
    // A persisting item that is not a section is written as "object" and not read back.
    ASSERT_EQ(sections->AddTail(create<com::IUnknown>(corebag::CLSID_CoreBagObject).get()), com::S_OK);

    com::Ptr<IXMLDOMDocument> doc;
    ASSERT_EQ(xmldomcom::createDocument(doc.put()), com::S_OK);
    com::Ptr<IXMLDOMElement> root;
    ASSERT_EQ(doc->createElement("route", root.put()), com::S_OK);
    // Makes the element the root of its document, so the route is saved into a complete tree.
    ASSERT_EQ(doc->putref_documentElement(root.get()), com::S_OK);
    ASSERT_EQ(saveInto(route.get(), root.get()), com::S_OK);
    std::string text = xmlOf(root.get());
    // The bag object holds no values, so its element is empty.
    EXPECT_NE(text.find("<object/>"), std::string::npos) << text;

    auto loaded = create<com::IUnknown>(CLSID_TripObject);
    // Loading replaces the values instead of merging them, so this name must be missing from the
    // list checked below.
    ASSERT_EQ(writeValue(loaded.get(), "Stale", com::Variant(int32_t{1})), com::S_OK);
    ASSERT_EQ(loadFrom(loaded.get(), elementFrom(text).get()), com::S_OK);
    EXPECT_EQ(propertyNames(loaded.get()), (std::vector<std::string>{"Ferry", "Hier", "Highway", "Public", "Rest"}));
    // The value's type travels with it through the XML: it comes back as an integer, not as text.
    EXPECT_EQ(readValue(loaded.get(), "Hier").vt, com::VT_I4);
    auto loadedSections = loaded.query<IObjectCollection2>();
    int32_t n = 0;
    loadedSections->get_Count(&n);
    // Four items were saved, but the "object" element is skipped, which leaves the three sections.
    ASSERT_EQ(n, 3);
    for (int32_t s = 1; s <= n; ++s) {
        com::Ptr<com::IUnknown> section;
        ASSERT_EQ(loadedSections->get_Item(s, section.put()), com::S_OK);
        ASSERT_TRUE(section.query<INodeCollection2>());
        // Items count from 1 and the names were numbered from 0, so item 1 is expected to hold
        // name 0, longitude 1000 and nodeLists[0].
        EXPECT_EQ(readValue(section.get(), "Name").toString(), "地点" + std::to_string(s - 1));
        EXPECT_EQ(readValue(section.get(), "Longitude").toInt32(), 1000 + s - 1);
        EXPECT_EQ(nodesOf(section.get()), nodeLists[s - 1]);
    }
}

TEST(TripObject, SectionsOfOtherNamesAreSkipped) {
    auto route = create<com::IUnknown>(CLSID_TripObject);
    auto e = elementFrom(
        "<route><property name=\"Rest\" vtype=\"3\" value=\"1\"/>"
        "<SECTION><nodelist><node longitude=\"1\" latitude=\"2\"/></nodelist></SECTION>"
        "<object/><corebag/><section/></route>");
    ASSERT_EQ(loadFrom(route.get(), e.get()), com::S_OK);
    int32_t n = 0;
    route.query<IObjectCollection>()->get_Count(&n);
    // "SECTION" and "section" both count, since case is ignored; "object" and "corebag" do not.
    EXPECT_EQ(n, 2);
    EXPECT_EQ(readValue(route.get(), "Rest").toInt32(), 1);
}

TEST(TripObject, ARouteHoldingItselfFailsToSaveInsteadOfRecursing) {
    auto route = create<com::IUnknown>(CLSID_TripObject);
    auto sections = route.query<IObjectCollection2>();
    // The route now holds a counted reference to itself, and saving it would reach the same route
    // again without end.
    ASSERT_EQ(sections->AddTail(route.get()), com::S_OK);
    auto e = elementFrom("<route/>");
    EXPECT_EQ(saveInto(route.get(), e.get()), com::E_UNEXPECTED);
    // Breaks the cycle; otherwise the route's reference to itself would keep it alive after the
    // test.
    ASSERT_EQ(sections->RemoveAll(), com::S_OK);
}

// ---- the server ------------------------------------------------------------------------------------

TEST(TripObjModule, RegisteredWithoutAVersionValueAndInBothCategories) {
    // The table holds the ProgIDs without a version; the loop adds ".5" for the versioned form,
    // and CurVer must lead from the first to the second.
    struct Class {
        com::CLSID clsid;
        const char* progId;
        const char* description;
    } classes[] = {{CLSID_TripObject, "qRC.Cartix.Route.TripObject", "qRC TripObject Class"},
                   {CLSID_RouteSection, "qRC.Cartix.Route.RouteSection", "qRC RouteSection Class"}};
    for (const Class& c : classes) {
        const std::string versioned = std::string(c.progId) + ".5";
        com::CLSID clsid;
        ASSERT_EQ(com::CLSIDFromProgID(versioned, &clsid), com::S_OK);
        EXPECT_EQ(clsid, c.clsid);
        ASSERT_EQ(com::CLSIDFromProgID(c.progId, &clsid), com::S_OK);
        EXPECT_EQ(classesRootString(std::string(c.progId) + "\\CurVer"), versioned);
        const std::string key = "CLSID\\" + c.clsid.toString();
        EXPECT_EQ(classesRootString(key), c.description);
        EXPECT_EQ(classesRootString(key + "\\ProgID"), versioned);
        EXPECT_EQ(classesRootString(key + "\\VersionIndependentProgID"), c.progId);
        EXPECT_EQ(classesRootString(key + "\\InprocServer32", "ThreadingModel"), "Apartment");
        EXPECT_EQ(classesRootString(key + "\\TypeLib"), LIBID_TRIPOBJLib.toString());
        // "<no key>" is the helper's answer for a key that does not exist. Version must be absent,
        // while Programmable need only exist, whatever its value.
        EXPECT_EQ(classesRootString(key + "\\Version"), "<no key>");
        EXPECT_NE(classesRootString(key + "\\Programmable"), "<no key>");
        for (const com::CATID& cat : {corebag::CATID_SafeForScripting, corebag::CATID_SafeForInitializing}) {
            auto members = com::classesOfCategory(cat);
            EXPECT_NE(std::find(members.begin(), members.end(), c.clsid), members.end());
        }
        com::Ptr<ICoreBag> bag;
        // clsid was last filled from the ProgID without a version, so this shows that the
        // registration leads to an object that can be created.
        EXPECT_EQ(com::CoCreateInstance(clsid, nullptr, com::CLSCTX_ALL, ICoreBag::iid, bag.putVoid()), com::S_OK);
    }
    EXPECT_EQ(classesRootString("TypeLib\\" + LIBID_TRIPOBJLib.toString() + "\\1.0"), "TRIPOBJLib");
}

// Calls the server's own entry points, checks that the ProgID, class and type library entries are
// gone, then puts them back.
TEST(TripObjModule, UnregisteringRemovesTheClassesAndTheTypeLibrary) {
    // Read before unregistering, which removes the very key that holds the module's path.
    std::string path = classesRootString("CLSID\\" + CLSID_TripObject.toString() + "\\InprocServer32");
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << ::dlerror();
    // DllRegisterServer and DllUnregisterServer share one signature, so the same function type
    // serves for both.
    auto unregister = reinterpret_cast<com::DllRegisterServerFn>(::dlsym(module, "DllUnregisterServer"));
    ASSERT_EQ(unregister(), com::S_OK);
    com::CLSID clsid;
    EXPECT_EQ(com::CLSIDFromProgID("qRC.Cartix.Route.TripObject.5", &clsid), com::CO_E_CLASSSTRING);
    // The path came from the other class's key, so this shows that one call unregisters both
    // classes of the module.
    EXPECT_EQ(classesRootString("CLSID\\" + CLSID_RouteSection.toString()), "<no key>");
    EXPECT_EQ(classesRootString("TypeLib\\" + LIBID_TRIPOBJLib.toString()), "<no key>");
    // Registers again so that tests running later against the same registry still find the
    // classes.
    auto reg = reinterpret_cast<com::DllRegisterServerFn>(::dlsym(module, "DllRegisterServer"));
    ASSERT_EQ(reg(), com::S_OK);
    EXPECT_EQ(com::CLSIDFromProgID("qRC.Cartix.Route.RouteSection", &clsid), com::S_OK);
    EXPECT_EQ(classesRootString("TypeLib\\" + LIBID_TRIPOBJLib.toString() + "\\1.0"), "TRIPOBJLib");
    ::dlclose(module);
}

}  // namespace
