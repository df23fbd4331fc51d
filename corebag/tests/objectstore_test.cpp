// Objectstore XML: bags and object collections written into and read from DOM elements.
#include "corebag/dom/xml_dom.h"
#include "corebag/tests/corebag_test_support.h"
#include "platform/com/object.h"

using namespace corebag;
using namespace corebag_testing;
using xmldomcom::IXMLDOMDocument;
using xmldomcom::IXMLDOMElement;

namespace {

// Saves bags and object collections into DOM elements and loads them back, comparing the exact XML
// or the values that return. Values become property elements with a name, a numeric type and text,
// and items become child elements named after their kind. The tests hold their objects as
// com::IUnknown and query for the bag or collection interface where they need it; small helpers
// read counts and items. Each test builds its own objects, so none depends on another having run.
int32_t countOf(com::IUnknown* list) {
    // -1 is no possible count, so a get_Count that fails without setting n cannot pass for an
    // empty list.
    int32_t n = -1;
    com::Ptr<com::IUnknown>(list).query<IObjectCollection>()->get_Count(&n);
    return n;
}
// The index goes to get_Item as it is and counts from 1. EXPECT_EQ records a failure without
// stopping the test, so a caller may get an empty pointer back.
com::Ptr<com::IUnknown> itemOf(com::IUnknown* list, int32_t index) {
    com::Ptr<com::IUnknown> p;
    EXPECT_EQ(com::Ptr<com::IUnknown>(list).query<IObjectCollection>()->get_Item(index, p.put()), com::S_OK);
    return p;
}

// Persists itself but is neither a bag nor a collection.
class Marker : public com::Object<Marker, IPersistMSXMLDOMElement> {
public:
    // Succeeds with the null class id, so the marker names no class from which it could be created
    // again.
    com::HRESULT GetClassID(com::CLSID* out) override {
        *out = com::GUID_NULL;
        return com::S_OK;
    }
    com::HRESULT LoadXMLElement(com::IUnknown*) override { return com::S_OK; }
    // The element arrives as IUnknown and is queried for IXMLDOMElement. The one attribute makes
    // the marker easy to find in the saved XML.
    com::HRESULT SaveXMLElement(com::IUnknown* e) override {
        return com::Ptr<com::IUnknown>(e).query<IXMLDOMElement>()->setAttribute("kind", com::Variant("marker"));
    }
};

TEST(Objectstore, ABagIsWrittenInKeyOrderWithItsTypes) {
    auto bag = create<com::IUnknown>(CLSID_CoreBagObject);
    // "b" is written before "a", so the order expected below can only come from sorting by key,
    // not from the order of writing.
    ASSERT_EQ(writeValue(bag.get(), "b", com::Variant(int32_t{2})), com::S_OK);
    ASSERT_EQ(writeValue(bag.get(), "a", com::Variant("x")), com::S_OK);
    auto e = elementFrom("<corebag/>");
    ASSERT_EQ(saveInto(bag.get(), e.get()), com::S_OK);
    // vtype is the variant type as a decimal number: 8 is VT_BSTR and 3 is VT_I4. The comparison
    // covers the layout too, with CRLF line ends and one tab per level.
    EXPECT_EQ(xmlOf(e.get()),
              "<corebag>\r\n"
              "\t<property name=\"a\" vtype=\"8\" value=\"x\"/>\r\n"
              "\t<property name=\"b\" vtype=\"3\" value=\"2\"/>\r\n"
              "</corebag>");
}

TEST(Objectstore, PropertiesAreReadByTheirTypes) {
    // Of these eleven children six become properties, and the skipped ones do not fail the load.
    // Tag names match in any case, as CoreBag and PROPERTY show. 70000 is above 65535, the largest
    // 16-bit number; cut to 16 bits it would pass as 4464. 8195 is 8192 for VT_ARRAY plus 3 for
    // VT_I4.
    auto e = elementFrom(
        "<CoreBag>"
        "<property name=\"plain\" value=\"42\"/>"              // no vtype: text, even a number
        "<property name=\"bad\" vtype=\"3\" value=\"abc\"/>"   // does not convert: skipped
        "<PROPERTY name=\"n\" vtype=\"3\" value=\"-12\"/>"
        "<property name=\"r\" vtype=\"5\" value=\"0.25\"/>"
        "<property name=\"flag\" vtype=\"11\" value=\"-1\"/>"
        "<property name=\"when\" vtype=\"7\" value=\"2000/01/01 12:00:00\"/>"
        "<property name=\"nothing\"/>"                           // neither: VT_NULL
        "<property name=\"wide\" vtype=\"70000\" value=\"1\"/>"  // vtype beyond 16 bits: skipped
        "<property name=\"array\" vtype=\"8195\" value=\"1\"/>"  // VT_ARRAY|VT_I4 from text: skipped
        "<property vtype=\"3\" value=\"1\"/>"                     // no name: skipped
        "<other name=\"o\" value=\"1\"/>"
        "</CoreBag>");
    auto bag = create<com::IUnknown>(CLSID_CoreBagObject);
    // "old" is missing from the names expected after the load: loading replaces what the bag held
    // and does not merge into it.
    ASSERT_EQ(writeValue(bag.get(), "old", com::Variant(int32_t{1})), com::S_OK);
    ASSERT_EQ(loadFrom(bag.get(), e.get()), com::S_OK);
    EXPECT_EQ(propertyNames(bag.get()), (std::vector<std::string>{"flag", "n", "nothing", "plain", "r", "when"}));
    com::Variant plain = readValue(bag.get(), "plain");
    EXPECT_EQ(plain.vt, com::VT_BSTR);
    EXPECT_EQ(plain.toString(), "42");
    EXPECT_EQ(readValue(bag.get(), "n").vt, com::VT_I4);
    EXPECT_EQ(readValue(bag.get(), "n").toInt32(), -12);
    EXPECT_EQ(readValue(bag.get(), "r").toDouble(), 0.25);
    EXPECT_EQ(readValue(bag.get(), "flag").vt, com::VT_BOOL);
    EXPECT_EQ(readValue(bag.get(), "when").vt, com::VT_DATE);
    EXPECT_EQ(readValue(bag.get(), "nothing").vt, com::VT_NULL);
}

TEST(Objectstore, ALockedObjectRefusesLoadingAndKeepsItsValues) {
    auto bag = create<com::IUnknown>(CLSID_CoreBagObject);
    ASSERT_EQ(writeValue(bag.get(), "kept", com::Variant(int32_t{1})), com::S_OK);
    setLock(bag.get(), com::VARIANT_TRUE);
    auto e = elementFrom("<corebag><property name=\"new\" value=\"1\"/></corebag>");
    // The refusal has to come before the bag is emptied for loading, or "kept" would be lost
    // although the load failed.
    EXPECT_EQ(loadFrom(bag.get(), e.get()), com::E_FAIL);
    EXPECT_EQ(propertyNames(bag.get()), std::vector<std::string>{"kept"});
    EXPECT_EQ(saveInto(bag.get(), e.get()), com::S_OK);  // saving reads only
}

TEST(Objectstore, AValueWithoutTextFormFailsTheSaveAndAppendsNothing) {
    auto bag = create<com::IUnknown>(CLSID_CoreBagObject);
    auto inner = create<com::IUnknown>(CLSID_CoreBagObject);
    ASSERT_EQ(writeValue(bag.get(), "a", com::Variant("x")), com::S_OK);
    // "obj" sorts after "a", so the save meets a good value before the one it cannot write. The
    // element must still come out untouched, which means that nothing may be appended until every
    // value has its text.
    ASSERT_EQ(writeValue(bag.get(), "obj", com::Variant(inner.get())), com::S_OK);
    auto e = elementFrom("<corebag/>");
    EXPECT_TRUE(com::FAILED(saveInto(bag.get(), e.get())));
    EXPECT_EQ(xmlOf(e.get()), "<corebag/>");
}

// The tree is three levels deep: top holds region and bag, and region holds tokyo. It is saved,
// turned into text, parsed by a second document and loaded into another collection.
TEST(Objectstore, NestedCollectionsRoundTrip) {
    auto top = create<com::IUnknown>(CLSID_ObjectCollection);
    ASSERT_EQ(writeValue(top.get(), "Name", com::Variant("全国")), com::S_OK);
    // Count is stored here as an ordinary property beside the list's own get_Count, and has to
    // come back as one with its VT_I2 type.
    ASSERT_EQ(writeValue(top.get(), "Count", com::Variant(int16_t{2})), com::S_OK);
    auto region = create<com::IUnknown>(CLSID_ObjectCollection);
    ASSERT_EQ(writeValue(region.get(), "Name", com::Variant("関東")), com::S_OK);
    auto tokyo = create<com::IUnknown>(CLSID_CoreBagObject);
    ASSERT_EQ(writeValue(tokyo.get(), "Code", com::Variant(int32_t{13})), com::S_OK);
    ASSERT_EQ(writeValue(tokyo.get(), "Name", com::Variant("東京都")), com::S_OK);
    // CY counts ten-thousandths, so 12345 is 1.2345. All four decimals are in use, and a text form
    // that rounded would show in the comparison at the end.
    ASSERT_EQ(writeValue(tokyo.get(), "Rate", com::Variant(com::CY{12345})), com::S_OK);
    com::Ptr<IObjectCollection2>(region.query<IObjectCollection2>())->AddTail(tokyo.get());
    auto topList = top.query<IObjectCollection2>();
    ASSERT_EQ(topList->AddTail(region.get()), com::S_OK);
    auto bag = create<com::IUnknown>(CLSID_CoreBagObject);
    ASSERT_EQ(writeValue(bag.get(), "Radius", com::Variant(int32_t{500})), com::S_OK);
    ASSERT_EQ(topList->AddTail(bag.get()), com::S_OK);
    ASSERT_EQ(topList->AddTail(nullptr), com::S_OK);  // a null item is passed over

    com::Ptr<IXMLDOMDocument> doc;
    ASSERT_EQ(xmldomcom::createDocument(doc.put()), com::S_OK);
    com::Ptr<IXMLDOMElement> store, element;
    ASSERT_EQ(doc->createElement("objectstore", store.put()), com::S_OK);
    // The collection's element is put below the document's root before the save, so that get_xml
    // on the document includes what the save writes.
    ASSERT_EQ(doc->putref_documentElement(store.get()), com::S_OK);
    ASSERT_EQ(doc->createElement("objectcollection", element.put()), com::S_OK);
    ASSERT_EQ(store->appendChild(element.get(), nullptr), com::S_OK);
    ASSERT_EQ(saveInto(top.get(), element.get()), com::S_OK);

    // Through text, as a file would carry it.
    com::Bstr text;
    ASSERT_EQ(doc->get_xml(text.put()), com::S_OK);
    com::Ptr<IXMLDOMDocument> again;
    ASSERT_EQ(xmldomcom::createDocument(again.put()), com::S_OK);
    com::VARIANT_BOOL ok = 0;
    ASSERT_EQ(again->loadXML(text.get(), &ok), com::S_OK) << text.str();
    com::Ptr<IXMLDOMElement> root;
    ASSERT_EQ(again->get_documentElement(root.put()), com::S_OK);
    com::Ptr<xmldomcom::IXMLDOMNodeList> children;
    root->get_childNodes(children.put());
    com::Ptr<xmldomcom::IXMLDOMNode> first;
    int32_t i = 0;
    // The saved text is indented, so whitespace text nodes may come before the collection's
    // element; the loop passes over whatever is not an element. It cannot run on for ever: past
    // the end get_item gives S_FALSE, and the assertion leaves the test.
    for (;; ++i) {
        ASSERT_EQ(children->get_item(i, first.put()), com::S_OK);
        if (first.query<IXMLDOMElement>()) break;
    }

    auto loaded = create<com::IUnknown>(CLSID_ObjectCollection);
    auto stale = create<com::IUnknown>(CLSID_CoreBagObject);
    // The target starts with a property and an item of its own, so that both kinds of leftovers
    // would show: a third name in the list of properties, and a count of 3.
    ASSERT_EQ(writeValue(loaded.get(), "Stale", com::Variant(int32_t{1})), com::S_OK);
    loaded.query<IObjectCollection2>()->AddTail(stale.get());
    ASSERT_EQ(loadFrom(loaded.get(), first.query<IXMLDOMElement>().get()), com::S_OK);
    // What was there before is gone.
    EXPECT_EQ(propertyNames(loaded.get()), (std::vector<std::string>{"Count", "Name"}));
    EXPECT_EQ(readValue(loaded.get(), "Name").toString(), "全国");
    EXPECT_EQ(readValue(loaded.get(), "Count").vt, com::VT_I2);
    // Three items were added, one of them null, so two return, in the order in which they were
    // added.
    ASSERT_EQ(countOf(loaded.get()), 2);
    auto region2 = itemOf(loaded.get(), 1);
    ASSERT_TRUE(region2.query<IObjectCollection2>());
    EXPECT_EQ(readValue(region2.get(), "Name").toString(), "関東");
    ASSERT_EQ(countOf(region2.get()), 1);
    auto tokyo2 = itemOf(region2.get(), 1);
    // The kind survives as well: a bag comes back as a bag without the collection interface, while
    // region above answers for it.
    EXPECT_FALSE(tokyo2.query<IObjectCollection>());
    EXPECT_EQ(readValue(tokyo2.get(), "Code").vt, com::VT_I4);
    EXPECT_EQ(readValue(tokyo2.get(), "Code").toInt32(), 13);
    EXPECT_EQ(readValue(tokyo2.get(), "Name").toString(), "東京都");
    EXPECT_TRUE(readValue(tokyo2.get(), "Rate") == com::Variant(com::CY{12345}));
    EXPECT_EQ(readValue(itemOf(loaded.get(), 2).get(), "Radius").toInt32(), 500);
}

TEST(Objectstore, ItemsThatDoNotPersistAreLeftOutAndObjectsAreNotReadBack) {
    auto list = create<com::IUnknown>(CLSID_ObjectCollection);
    auto items = list.query<IObjectCollection2>();
    auto plain = create<com::IUnknown>(CLSID_VariantCollection);  // no persistence
    ASSERT_EQ(items->AddTail(plain.get()), com::S_OK);
    ASSERT_EQ(writeValue(list.get(), "Name", com::Variant("n")), com::S_OK);
    auto e = elementFrom("<objectcollection/>");
    // An item without persistence does not fail the save. It leaves no element behind, and the
    // list's own property is still written.
    ASSERT_EQ(saveInto(list.get(), e.get()), com::S_OK);
    EXPECT_EQ(xmlOf(e.get()), "<objectcollection>\r\n\t<property name=\"Name\" vtype=\"8\" value=\"n\"/>\r\n</objectcollection>");

    // RemoveAll clears the properties along with the items: Name, written above, is absent from
    // the XML expected next.
    ASSERT_EQ(items->RemoveAll(), com::S_OK);
    auto marker = com::make<Marker>();
    ASSERT_EQ(items->AddTail(create<com::IUnknown>(CLSID_CoreBagObject).get()), com::S_OK);
    ASSERT_EQ(items->AddTail(marker->identity()), com::S_OK);
    auto e2 = elementFrom("<objectcollection/>");
    ASSERT_EQ(saveInto(list.get(), e2.get()), com::S_OK);
    // An item that persists but is neither bag nor collection gets the general tag "object" and
    // fills the element itself.
    EXPECT_EQ(xmlOf(e2.get()), "<objectcollection>\r\n\t<corebag/>\r\n\t<object kind=\"marker\"/>\r\n</objectcollection>");
    auto back = create<com::IUnknown>(CLSID_ObjectCollection);
    // Two elements were written but one item is read: "object" does not tell which class to
    // create, and it is passed over without failing the load.
    ASSERT_EQ(loadFrom(back.get(), e2.get()), com::S_OK);
    EXPECT_EQ(countOf(back.get()), 1);
}

TEST(Objectstore, ASidePanesCodeListLoadsEveryItemAsABag) {
    com::Ptr<IXMLDOMDocument> doc;
    ASSERT_EQ(xmldomcom::createDocument(doc.put()), com::S_OK);
    com::VARIANT_BOOL ok = 0;
    // The path is joined from two string literals at compile time, so COREBAG_TEST_DATA has to be
    // defined as a quoted string.
    ASSERT_EQ(doc->load(com::Variant(COREBAG_TEST_DATA "/PrefCode.xml"), &ok), com::S_OK);
    com::Ptr<IXMLDOMElement> root;
    ASSERT_EQ(doc->get_documentElement(root.put()), com::S_OK);
    com::Ptr<xmldomcom::IXMLDOMNodeList> children;
    root->get_childNodes(children.put());
    com::Ptr<IXMLDOMElement> listElement;
    int32_t n = 0;
    children->get_length(&n);
    // Takes the root's first child that is an element. The query gives an empty pointer for text
    // nodes and comments, so the loop goes on past them.
    for (int32_t i = 0; i < n && !listElement; ++i) {
        com::Ptr<xmldomcom::IXMLDOMNode> node;
        children->get_item(i, node.put());
        listElement = node.query<IXMLDOMElement>();
    }
    ASSERT_TRUE(listElement);
    auto tree = create<com::IUnknown>(CLSID_ObjectCollection);
    ASSERT_EQ(loadFrom(tree.get(), listElement.get()), com::S_OK);
    EXPECT_EQ(readValue(tree.get(), "Name").toString(), "全国");
    ASSERT_EQ(countOf(tree.get()), 2);
    const char* regions[] = {"北海道・東北", "関東"};
    const char* prefectures[][2] = {{"北海道", "青森県"}, {"東京都", "神奈川県"}};
    // Items count from 1 and the arrays from 0. With r = 2 and p = 1 the names come from
    // regions[1] and prefectures[1][0], 関東 and 東京都, the item whose Code is read as "13" after the
    // loops.
    for (int32_t r = 1; r <= 2; ++r) {
        auto region = itemOf(tree.get(), r);
        // A region has to answer for both interfaces, since it holds its own name as a property
        // and its prefectures as items.
        EXPECT_TRUE(region.query<IObjectCollection>());
        EXPECT_TRUE(region.query<ICoreBag>());
        EXPECT_EQ(readValue(region.get(), "Name").toString(), regions[r - 1]);
        ASSERT_EQ(countOf(region.get()), 2);
        for (int32_t p = 1; p <= 2; ++p) {
            auto pref = itemOf(region.get(), p);
            ASSERT_TRUE(pref.query<ICoreBag>());
            EXPECT_EQ(readValue(pref.get(), "Name").toString(), prefectures[r - 1][p - 1]);
            com::Variant code = readValue(pref.get(), "Code");
            EXPECT_EQ(code.vt, com::VT_BSTR);  // shipped lists carry no vtype
        }
    }
    EXPECT_EQ(readValue(itemOf(itemOf(tree.get(), 2).get(), 1).get(), "Code").toString(), "13");
}

}  // namespace

namespace {

TEST(Objectstore, ACollectionHoldingItselfFailsToSaveInsteadOfRecursing) {
    auto outer = create<com::IUnknown>(CLSID_ObjectCollection);
    auto inner = create<com::IUnknown>(CLSID_ObjectCollection);
    ASSERT_EQ(outer.query<IObjectCollection2>()->AddTail(inner.get()), com::S_OK);
    // AddTail accepts the item that closes the ring, so it is left to the save to notice that it
    // has come back to outer.
    ASSERT_EQ(inner.query<IObjectCollection2>()->AddTail(outer.get()), com::S_OK);
    auto e = elementFrom("<objectcollection/>");
    EXPECT_EQ(saveInto(outer.get(), e.get()), com::E_UNEXPECTED);
    // Saving works again once the cycle is broken.
    ASSERT_EQ(inner.query<IObjectCollection2>()->RemoveAll(), com::S_OK);
    auto e2 = elementFrom("<objectcollection/>");
    // Whatever tells the save that outer is already being written has to be undone on the failing
    // path too; otherwise this second save would be refused although the ring is gone.
    EXPECT_EQ(saveInto(outer.get(), e2.get()), com::S_OK);
    EXPECT_EQ(xmlOf(e2.get()), "<objectcollection>\r\n\t<objectcollection/>\r\n</objectcollection>");
}

}  // namespace
