/*
 * Tests what a document sets up and owns: default options, its node factory, its validation sink
 * and its ID map, and what a clone takes over from them. Other tests cover the argument checks of
 * the create operations, the rule that the root matches the document type, and encoding names.
 * CodeOf turns an exception into its code and gives 0 when nothing was raised.
 */
#include <gtest/gtest.h>

#include <memory>

#include "xmldom/node_factory.h"
#include "xmldom/tests/model_builder.h"

using namespace uDOX;
using namespace xmldom_testing;

namespace {

TEST(DocumentTest, NewDocumentDefaults) {
    std::unique_ptr<Document> doc(DOMImplementation().CreateDocument());
    EXPECT_EQ(doc->GetNodeType(), DOCUMENT_NODE);
    EXPECT_EQ(doc->GetNodeName(), u"#document");
    EXPECT_EQ(doc->GetOwnerDocument(), doc.get());
    const DocumentOptions& o = doc->GetOptions();
    EXPECT_EQ(o.version, u"1.0");
    EXPECT_EQ(o.encoding, 2);
    EXPECT_EQ(o.validate, 1);
    EXPECT_EQ(o.expandEntities, 1);
    EXPECT_EQ(o.standalone, 0);
    EXPECT_EQ(o.fullEndTags, 0);
    EXPECT_EQ(o.loadExternal, 0);
    EXPECT_EQ(o.document, doc.get());
    EXPECT_EQ(doc->GetImplementationInfo().feature, u"XML");
    EXPECT_EQ(doc->GetNodeFactory(), &NodeFactory::Default());
    EXPECT_NE(doc->GetValidationSink(), nullptr);
}

TEST(DocumentTest, CreateOperationsCheckTheirArguments) {
    std::unique_ptr<Document> doc(DOMImplementation().CreateDocument());
    // If the call raises, as expected, the delete is not reached; if it wrongly succeeds, the new
    // node is freed and the code 0 fails the comparison.
    EXPECT_EQ(CodeOf([&] { delete doc->CreateElement(u"1abc"); }), 5);
    EXPECT_EQ(CodeOf([&] { delete doc->CreateComment(u"a--b"); }), 5);
    EXPECT_EQ(CodeOf([&] { delete doc->CreateProcessingInstruction(u"", u"d"); }), 5);
    EXPECT_EQ(CodeOf([&] { delete doc->CreateAttribute(u"a b"); }), 5);
    EXPECT_EQ(CodeOf([&] { delete doc->CreateEntityReference(u"&x"); }), 5);
    EXPECT_EQ(CodeOf([&] { delete doc->CreateAttributeDefinition(u"-e", u"a", 1, 3); }), 5);
    std::unique_ptr<Text> empty(doc->CreateTextNode(u""));
    EXPECT_EQ(empty->GetOwnerDocument(), doc.get());
    std::unique_ptr<Element> e(doc->CreateElement(u"\u5730\u56F3"));
    EXPECT_EQ(e->GetOwnerDocument(), doc.get());
}

TEST(DocumentTest, NoDocumentTypeMeansNoValidation) {
    std::unique_ptr<Document> doc(DOMImplementation().CreateDocument());
    // The call has a side effect: a new document starts with validate at 1, and asking without a
    // document type switches it to 0. The option is therefore read after the call.
    EXPECT_FALSE(doc->IsValidating());
    EXPECT_EQ(doc->GetOptions().validate, 0);
    Element* root = doc->CreateElement(u"anything");
    doc->AppendChild(root);
    root->SetAttribute(u"free", u"x");
    EXPECT_EQ(root->GetAttribute(u"free"), u"x");
}

TEST(DocumentTest, RootNameMismatchRaises15AfterAppending) {
    std::unique_ptr<Document> doc(MakeDocumentWithDtd(u"root"));
    Element* other = doc->CreateElement(u"other");
    // The mismatch is found after the node has been linked in, so despite the exception other
    // belongs to the document and must not be deleted here, unlike a child refused by its parent's
    // content model.
    EXPECT_EQ(CodeOf([&] { doc->AppendChild(other); }), 15);
    EXPECT_EQ(other->GetParentNode(), doc.get());
    std::unique_ptr<Document> fine(MakeDocumentWithDtd(u"root"));
    EXPECT_EQ(CodeOf([&] { fine->AppendChild(fine->CreateElement(u"root")); }), 0);
    EXPECT_EQ(fine->GetDocumentType()->GetNodeName(), u"root");
    EXPECT_TRUE(fine->CheckRootName(fine->GetChild(0, ELEMENT_NODE)));
}

TEST(DocumentTest, SetEncodingNames) {
    DocumentOptions o;
    EXPECT_TRUE(o.SetEncoding(u"shift_jis"));
    EXPECT_EQ(o.encoding, 13);
    EXPECT_FALSE(o.SetEncoding(u"ISO-2022-JP"));
    EXPECT_EQ(o.encoding, 13);
    const std::pair<const char16_t*, int32_t> table[] = {
        {u"UTF-8", 2},       {u"utf-16", 1},      {u"Shift-JIS", 13}, {u"euc-jp", 14},
        {u"ISO-8859-1", 3},  {u"iso-8859-9", 11}, {u"ISO-8859-5", 7}};
    for (const auto& [name, code] : table) {
        EXPECT_TRUE(o.SetEncoding(name));
        EXPECT_EQ(o.encoding, code);
    }
    // This name begins with ISO-8859-1, which is accepted as 3, so matching a prefix is not
    // enough. latin1 shows that a common alias is refused too.
    EXPECT_FALSE(o.SetEncoding(u"ISO-8859-10"));
    EXPECT_FALSE(o.SetEncoding(u"latin1"));
}

TEST(DocumentTest, CloneCopiesOptionsButNotIdMaps) {
    std::unique_ptr<Document> doc(MakeDocumentWithDtd(u"r"));
    Declare(*doc, u"r", "ANY");
    DeclareAttribute(*doc, u"r", u"id", "ID");
    Element* root = doc->CreateElement(u"r");
    doc->AppendChild(root);
    root->SetAttribute(u"id", u"x");
    DocumentOptions& o = doc->GetOptions();
    o.version = u"1.1";
    o.encoding = 13;
    o.standalone = 1;
    o.fullEndTags = 1;
    o.documentSystemId = u"/a/b.xml";
    o.dtdSystemId = u"/a/b.dtd";

    std::unique_ptr<Document> copy(static_cast<Document*>(doc->CloneNode(true)));
    const DocumentOptions& c = copy->GetOptions();
    EXPECT_EQ(c.version, u"1.1");
    EXPECT_EQ(c.encoding, 13);
    EXPECT_EQ(c.standalone, 1);
    EXPECT_EQ(c.fullEndTags, 1);
    EXPECT_EQ(c.documentSystemId, u"/a/b.xml");
    EXPECT_EQ(c.dtdSystemId, u"/a/b.dtd");
    EXPECT_EQ(c.document, copy.get());
    // The ID map refers to elements of the source tree, so a copied map would point out of the
    // clone. The clone starts with an empty one and the source keeps its own.
    EXPECT_TRUE(copy->GetIdMap().Empty());
    EXPECT_NE(doc->GetIdMap().Find(u"x"), nullptr);
    EXPECT_EQ(copy->GetOwnerDocument(), copy.get());
    ASSERT_EQ(copy->GetChildCount(), 2);
    EXPECT_EQ(copy->GetChild(1)->GetOwnerDocument(), copy.get());
    EXPECT_NE(copy->GetValidationSink(), doc->GetValidationSink());
}

class CountingFactory : public NodeFactory {
public:
    Element* CreateElement(const DOMString& name) override {
        ++made;
        return NodeFactory::CreateElement(name);
    }
    Element* CopyElement(const Element& source) override {
        ++copied;
        return NodeFactory::CopyElement(source);
    }
    int made = 0;
    int copied = 0;
};

TEST(DocumentTest, NodesAreMadeAndCopiedThroughTheDocumentsFactory) {
    // Declared before the document, so it is destroyed after it; the document keeps a pointer to
    // this factory.
    CountingFactory factory;
    std::unique_ptr<Document> doc(DOMImplementation().CreateDocument(&factory));
    EXPECT_EQ(doc->GetNodeFactory(), &factory);
    std::unique_ptr<Element> e(doc->CreateElement(u"e"));
    e->AppendChild(doc->CreateElement(u"f"));
    std::unique_ptr<Node> copy(e->CloneNode(true));
    // e and f are the two made. The deep copy runs both through CopyElement and does not create
    // them anew, so made stays at 2 while copied reaches 2.
    EXPECT_EQ(factory.made, 2);
    EXPECT_EQ(factory.copied, 2);
}

TEST(DocumentTest, EachDocumentHasItsOwnDefaultSink) {
    std::unique_ptr<Document> a(MakeDocumentWithDtd(u"r"));
    std::unique_ptr<Document> b(MakeDocumentWithDtd(u"r"));
    EXPECT_NE(a->GetValidationSink(), b->GetValidationSink());
    std::unique_ptr<Element> x(a->CreateElement(u"x"));
    x->SetLine(3);
    x->ValidateContent();
    EXPECT_EQ(a->GetValidationSink()->code, 210);
    EXPECT_EQ(b->GetValidationSink()->code, 0);
    a->GetValidationSink()->SetState(5);
    EXPECT_EQ(a->GetValidationSink()->status, 5);
    RecordingSink own;
    a->SetValidationSink(&own);
    EXPECT_EQ(a->GetValidationSink(), &own);
    // Null is not kept as the sink: the document still has one to report to afterwards.
    a->SetValidationSink(nullptr);
    EXPECT_NE(a->GetValidationSink(), nullptr);
}

TEST(IdMapTest, AddFindRemove) {
    IdMap map;
    // These elements live on the stack, so the map may refer to them but must not delete them. A
    // second Add for a taken key returns false and leaves the first element in place.
    Element a(u"a"), b(u"b");
    EXPECT_TRUE(map.Add(u"k", &a));
    EXPECT_FALSE(map.Add(u"k", &b));
    EXPECT_EQ(map.Find(u"k"), &a);
    EXPECT_EQ(map.Find(u"z"), nullptr);
    map.Remove(u"k");
    EXPECT_EQ(map.Find(u"k"), nullptr);
    EXPECT_TRUE(map.Empty());
}

}  // namespace
