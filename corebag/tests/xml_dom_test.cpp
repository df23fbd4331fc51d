// The DOM adapter: loading, attributes as variants, live child lists, nodes moved between
// documents, saving through a temporary file.
#include "corebag/dom/variant_text.h"
#include "corebag/dom/xml_dom.h"
#include "platform/com/safearray.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace xmldomcom;

namespace {

// Drives the DOM adapter through its COM interfaces: parsing strings, files and bytes, reading and
// writing attributes as variants, and moving elements from one document to another. Small helpers
// create a document, fetch its root and give a node's XML; they record a failure without stopping
// the test. Documents and nodes are held by counted pointers, and several tests drop the documents
// first to see that a remaining element still keeps its tree. XML is compared with its exact
// layout, CRLF and tabs included.
com::Ptr<IXMLDOMDocument> newDocument() {
    com::Ptr<IXMLDOMDocument> doc;
    EXPECT_EQ(createDocument(doc.put()), com::S_OK);
    return doc;
}

// Expects a document that has a root. An empty one answers S_FALSE, which would be recorded as a
// failure here, so the test of refused text calls get_documentElement itself.
com::Ptr<IXMLDOMElement> rootOf(IXMLDOMDocument* doc) {
    com::Ptr<IXMLDOMElement> root;
    EXPECT_EQ(doc->get_documentElement(root.put()), com::S_OK);
    return root;
}

// Gives the node and what is below it, not the tree around it: an element inside a root still
// yields just its own tag.
std::string xmlOf(IXMLDOMNode* node) {
    com::Bstr text;
    EXPECT_EQ(node->get_xml(text.put()), com::S_OK);
    return text.str();
}

TEST(XmlDom, LoadsTextAndReadsAttributesAndChildren) {
    auto doc = newDocument();
    com::VARIANT_BOOL ok = 0;
    ASSERT_EQ(doc->loadXML("<list a=\"1\"><x/>text<y b=\"&lt;\"/></list>", &ok), com::S_OK);
    EXPECT_EQ(ok, com::VARIANT_TRUE);
    auto root = rootOf(doc.get());
    ASSERT_TRUE(root);
    com::Variant a, missing;
    EXPECT_EQ(root->getAttribute("a", &a), com::S_OK);
    EXPECT_EQ(a.vt, com::VT_BSTR);
    EXPECT_EQ(a.toString(), "1");
    // A missing attribute is a success code with a VT_NULL value, so a caller that checks only for
    // FAILED has to look at the type as well.
    EXPECT_EQ(root->getAttribute("nope", &missing), com::S_FALSE);
    EXPECT_EQ(missing.vt, com::VT_NULL);
    com::Ptr<IXMLDOMNodeList> list;
    ASSERT_EQ(root->get_childNodes(list.put()), com::S_OK);
    int32_t n = 0;
    ASSERT_EQ(list->get_length(&n), com::S_OK);
    // Text counts as a child: the three are x, the text and y, at indexes 0, 1 and 2. These lists
    // count from 0, unlike the object collections.
    EXPECT_EQ(n, 3);
    com::Ptr<IXMLDOMNode> node;
    ASSERT_EQ(list->get_item(1, node.put()), com::S_OK);
    DOMNodeType type{};
    node->get_nodeType(&type);
    EXPECT_EQ(type, NODE_TEXT);
    EXPECT_FALSE(node.query<IXMLDOMElement>());
    ASSERT_EQ(list->get_item(2, node.put()), com::S_OK);
    auto y = node.query<IXMLDOMElement>();
    ASSERT_TRUE(y);
    com::Variant b;
    y->getAttribute("b", &b);
    EXPECT_EQ(b.toString(), "<");
    // Index 3 is one past the end. That is no error, but the pointer, which still held y, has to
    // be cleared.
    EXPECT_EQ(list->get_item(3, node.put()), com::S_FALSE);
    EXPECT_FALSE(node);
    // The list is live.
    com::Ptr<IXMLDOMElement> z;
    ASSERT_EQ(doc->createElement("z", z.put()), com::S_OK);
    ASSERT_EQ(root->appendChild(z.get(), nullptr), com::S_OK);
    ASSERT_EQ(list->get_length(&n), com::S_OK);
    EXPECT_EQ(n, 4);
}

TEST(XmlDom, RefusesWhatIsNotWellFormedAndStaysEmpty) {
    auto doc = newDocument();
    // Starts as VARIANT_TRUE so that the VARIANT_FALSE expected below must have been written by
    // the call. S_FALSE is itself a success code, so callers have to compare with S_OK or look at
    // ok.
    com::VARIANT_BOOL ok = com::VARIANT_TRUE;
    EXPECT_EQ(doc->loadXML("<a><b></a>", &ok), com::S_FALSE);
    EXPECT_EQ(ok, com::VARIANT_FALSE);
    com::Ptr<IXMLDOMElement> root;
    EXPECT_EQ(doc->get_documentElement(root.put()), com::S_FALSE);
    EXPECT_EQ(doc->load(com::Variant("/no/such/file.xml"), &ok), com::S_FALSE);
    EXPECT_EQ(ok, com::VARIANT_FALSE);
    // An element name cannot contain spaces, and the name is checked when the element is created,
    // not first when it is saved.
    com::Ptr<IXMLDOMElement> e;
    EXPECT_EQ(doc->createElement("not a name", e.put()), com::E_INVALIDARG);
}

TEST(XmlDom, ValidationOnParseCanBeSwitchedOff) {
    // Well-formed, but not what its own document type allows.
    const char* text = "<!DOCTYPE a [<!ELEMENT a EMPTY>]><a><b/></a>";
    auto doc = newDocument();
    com::VARIANT_BOOL on = com::VARIANT_FALSE;
    EXPECT_EQ(doc->get_validateOnParse(&on), com::S_OK);
    EXPECT_EQ(on, com::VARIANT_TRUE);
    com::VARIANT_BOOL ok = com::VARIANT_TRUE;
    // A document that breaks its own document type is refused in the same way as one that is not
    // well formed: S_FALSE, with ok set to VARIANT_FALSE.
    EXPECT_EQ(doc->loadXML(text, &ok), com::S_FALSE);
    EXPECT_EQ(ok, com::VARIANT_FALSE);

    // The setting applies to the next load, and a refused load leaves the document usable, so the
    // same object now takes the same text.
    EXPECT_EQ(doc->put_validateOnParse(com::VARIANT_FALSE), com::S_OK);
    EXPECT_EQ(doc->loadXML(text, &ok), com::S_OK);
    EXPECT_EQ(ok, com::VARIANT_TRUE);
    auto root = rootOf(doc.get());
    ASSERT_TRUE(root);
    EXPECT_EQ(xmlOf(root.get()), "<a>\r\n\t<b/>\r\n</a>");
}

TEST(XmlDom, SetAttributeWritesTheFixedTextForms) {
    auto doc = newDocument();
    com::Ptr<IXMLDOMElement> e;
    ASSERT_EQ(doc->createElement("property", e.put()), com::S_OK);
    // True is written as -1, the number of VARIANT_TRUE. CY{125000} is 12.5, in ten-thousandths.
    // Date 36526.5 is noon on 1 January 2000, as whole days count from 30 December 1899 and .5 is
    // half a day. Empty and null both become empty text, so the attribute alone cannot tell them
    // apart.
    struct Case {
        com::Variant value;
        const char* text;
    } cases[] = {{com::Variant(int32_t{-7}), "-7"},
                 {com::Variant(2.5), "2.5"},
                 {com::Variant(true), "-1"},
                 {com::Variant(com::CY{125000}), "12.5"},
                 {com::Variant(com::Date{36526.5}), "2000/01/01 12:00:00"},
                 {com::Variant(), ""},
                 {com::Variant::null(), ""},
                 {com::Variant("東京"), "東京"}};
    // Every case overwrites the same attribute of one element. The last leaves 東京 there, and the
    // check of the refused value below relies on that, so a case added at the end changes what it
    // must expect.
    for (const Case& k : cases) {
        ASSERT_EQ(e->setAttribute("value", k.value), com::S_OK) << k.text;
        com::Variant back;
        e->getAttribute("value", &back);
        EXPECT_EQ(back.toString(), k.text);
    }
    // No text form: refused, the attribute unchanged.
    auto other = newDocument();
    EXPECT_EQ(e->setAttribute("value", com::Variant(static_cast<com::IUnknown*>(other.get()))),
              com::DISP_E_TYPEMISMATCH);
    com::Variant back;
    e->getAttribute("value", &back);
    EXPECT_EQ(back.toString(), "東京");
}

TEST(XmlDom, TextReadsBackAsTheTypeWritten) {
    // The values sit where a text form easily loses something: the largest 32-bit integer, a
    // number beyond 32 bits, 0.1, which binary cannot hold exactly, and CY{-5}, which is -0.0005.
    com::Variant values[] = {com::Variant(int16_t{-3}),         com::Variant(int32_t{2147483647}),
                             com::Variant(int64_t{-9000000000}), com::Variant(0.1),
                             com::Variant(1.5f),                 com::Variant(false),
                             com::Variant(uint8_t{200}),         com::Variant(com::CY{-5}),
                             com::Variant(com::Date{45000.25}),  com::Variant("text with \"quotes\""),
                             com::Variant(),                     com::Variant::null()};
    for (const com::Variant& v : values) {
        std::string text;
        ASSERT_EQ(variantToText(v, text), com::S_OK) << v.vt;
        com::Variant back;
        // The type has to travel beside the text, as vtype does in objectstore XML: "200" alone
        // would not say that it was a single byte.
        ASSERT_EQ(variantFromText(com::Variant(text), v.vt, back), com::S_OK) << text;
        EXPECT_EQ(back.vt, v.vt);
        EXPECT_TRUE(back == v) << text;
    }
    // The 5 is there to be kept: a conversion that fails must leave the output as it was.
    com::Variant out(int32_t{5});
    EXPECT_EQ(variantFromText(com::Variant("abc"), com::VT_I4, out), com::DISP_E_TYPEMISMATCH);
    EXPECT_EQ(out.toInt32(), 5);
}

TEST(XmlDom, ElementsOfOneDocumentGoIntoAnother) {
    auto target = newDocument();
    com::VARIANT_BOOL ok = 0;
    ASSERT_EQ(target->loadXML("<root/>", &ok), com::S_OK);
    auto root = rootOf(target.get());
    {
        auto maker = newDocument();
        com::Ptr<IXMLDOMElement> outer, inner;
        ASSERT_EQ(maker->createElement("outer", outer.put()), com::S_OK);
        ASSERT_EQ(maker->createElement("inner", inner.put()), com::S_OK);
        ASSERT_EQ(outer->appendChild(inner.get(), nullptr), com::S_OK);
        // appendChild takes a node made by another document without a separate import, and moves
        // the whole branch: inner comes along below outer.
        ASSERT_EQ(root->appendChild(outer.get(), nullptr), com::S_OK);
        // The maker and its wrappers go; the moved nodes live on in the target.
    }
    target = nullptr;  // the element wrapper alone keeps the tree
    EXPECT_EQ(xmlOf(root.get()), "<root>\r\n\t<outer>\r\n\t\t<inner/>\r\n\t</outer>\r\n</root>");
}

TEST(XmlDom, WrappersOutliveTheirDocuments) {
    // Declared outside the block so that they outlive both documents. "loose" never enters a tree
    // and depends on its maker alone, while "moved" changes documents and depends on the target.
    com::Ptr<IXMLDOMElement> loose, moved;
    com::Ptr<IXMLDOMElement> root;
    {
        auto maker = newDocument();
        auto target = newDocument();
        com::VARIANT_BOOL ok = 0;
        ASSERT_EQ(target->loadXML("<root/>", &ok), com::S_OK);
        root = rootOf(target.get());
        ASSERT_EQ(maker->createElement("loose", loose.put()), com::S_OK);
        ASSERT_EQ(maker->createElement("moved", moved.put()), com::S_OK);
        ASSERT_EQ(root->appendChild(moved.get(), nullptr), com::S_OK);
    }
    // With root released, the wrapper of "moved" is the only one left on the target's tree, yet
    // its parent must still be reachable below.
    root = nullptr;
    // Both still reachable: the moved one through the tree it went to.
    EXPECT_EQ(xmlOf(loose.get()), "<loose/>");
    EXPECT_EQ(xmlOf(moved.get()), "<moved/>");
    com::Ptr<IXMLDOMNode> parent;
    ASSERT_EQ(moved->get_parentNode(parent.put()), com::S_OK);
    com::Bstr name;
    parent->get_nodeName(name.put());
    EXPECT_EQ(name.str(), "root");
}

TEST(XmlDom, SavesInTheDocumentsEncodingAndLoadsTheFileBack) {
    auto doc = newDocument();
    com::Ptr<IXMLDOMElement> root;
    ASSERT_EQ(doc->createElement("objectstore", root.put()), com::S_OK);
    ASSERT_EQ(root->setAttribute("name", com::Variant("全国")), com::S_OK);
    ASSERT_EQ(doc->putref_documentElement(root.get()), com::S_OK);
    ASSERT_EQ(doc->put_encoding("Shift_JIS"), com::S_OK);
    // A refused encoding must not disturb the one already set: the save below still writes
    // Shift_JIS.
    EXPECT_EQ(doc->put_encoding("no-such-encoding"), com::E_INVALIDARG);
    // The process id keeps test processes running at the same time from writing to the same file.
    auto path = std::filesystem::temp_directory_path() / ("corebag_dom_" + std::to_string(::getpid()) + ".xml");
    ASSERT_EQ(doc->save(path.c_str()), com::S_OK);
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(bytes.find("encoding=\"Shift_JIS\""), std::string::npos);
    EXPECT_NE(bytes.find("\x91\x53\x8D\x91"), std::string::npos);  // 全国 in Shift_JIS
    auto again = newDocument();
    com::VARIANT_BOOL ok = 0;
    ASSERT_EQ(again->load(com::Variant(path.string()), &ok), com::S_OK);
    com::Variant name;
    rootOf(again.get())->getAttribute("name", &name);
    EXPECT_EQ(name.toString(), "全国");
    com::Bstr encoding;
    again->get_encoding(encoding.put());
    EXPECT_EQ(encoding.str(), "Shift_JIS");
    // From bytes too.
    auto fromBytes = newDocument();
    // Bytes carry no encoding of their own, so the declaration inside them has to be followed, as
    // it is for the file. The cast is needed because the stream gave char while the array takes
    // uint8_t.
    com::Variant array(com::SafeArray::fromBytes(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())));
    ASSERT_EQ(fromBytes->load(array, &ok), com::S_OK);
    EXPECT_EQ(ok, com::VARIANT_TRUE);
    std::filesystem::remove(path);
}

}  // namespace

namespace {

TEST(XmlDom, TextLoadedFromAStringKeepsItsCharactersWhateverTheDeclarationSays) {
    auto doc = newDocument();
    com::VARIANT_BOOL ok = 0;
    // A string given to loadXML is already decoded, so the declaration must be passed over;
    // reading these characters as Shift_JIS would garble them. For files and byte arrays the
    // declaration does count.
    ASSERT_EQ(doc->loadXML("<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\n<a b=\"全国\"/>", &ok), com::S_OK);
    com::Variant b;
    rootOf(doc.get())->getAttribute("b", &b);
    EXPECT_EQ(b.toString(), "全国");
}

}  // namespace

namespace {

TEST(XmlDom, NodesMovedAndCutLooseStayValidAndAreFreedOnce) {
    com::Ptr<IXMLDOMElement> kept;
    {
        auto a = newDocument();
        auto b = newDocument();
        com::VARIANT_BOOL ok = 0;
        ASSERT_EQ(b->loadXML("<root><old/></root>", &ok), com::S_OK);
        auto root = rootOf(b.get());
        com::Ptr<IXMLDOMElement> outer, inner, spare;
        ASSERT_EQ(a->createElement("outer", outer.put()), com::S_OK);
        ASSERT_EQ(a->createElement("inner", inner.put()), com::S_OK);
        // "spare" is never attached, so it has to be freed with the document that made it, while
        // outer and inner move away from there.
        ASSERT_EQ(a->createElement("spare", spare.put()), com::S_OK);
        ASSERT_EQ(outer->appendChild(inner.get(), nullptr), com::S_OK);  // a loose node below another
        ASSERT_EQ(root->appendChild(outer.get(), nullptr), com::S_OK);
        ASSERT_EQ(root->removeChild(outer.get(), nullptr), com::S_OK);  // cut loose in the other tree
        com::Ptr<xmldomcom::IXMLDOMNode> first;
        com::Ptr<IXMLDOMNodeList> list;
        root->get_childNodes(list.put());
        // outer has been removed by now, so index 0 is "old", the element that was parsed with the
        // document.
        ASSERT_EQ(list->get_item(0, first.put()), com::S_OK);
        ASSERT_EQ(root->removeChild(first.get(), nullptr), com::S_OK);
        EXPECT_EQ(xmlOf(root.get()), "<root/>");
        EXPECT_EQ(root->removeChild(first.get(), nullptr), com::E_INVALIDARG);  // no longer a child
        // Only inner is kept past the block. Both documents and the wrapper of outer go, so outer,
        // which is in no document's tree, has to survive through its child.
        kept = inner;
    }
    com::Ptr<xmldomcom::IXMLDOMNode> parent;
    ASSERT_EQ(kept->get_parentNode(parent.put()), com::S_OK);
    EXPECT_EQ(xmlOf(parent.get()), "<outer>\r\n\t<inner/>\r\n</outer>");
}

}  // namespace
