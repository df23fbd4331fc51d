// Documents built to make a careless parser slow: one element with very many attributes, a DTD with
// very many entities, a long chain of entities each naming the one before. Each must load, with
// and without validation, into the tree it describes; the test's time limit catches a parser
// that turns quadratic on them again.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "xmldom/document.h"
#include "xmldom/document_type.h"
#include "xmldom/input_source.h"

using namespace uDOX;

namespace {

// Large enough that a parser quadratic in any of them takes minutes, small enough for a second.
constexpr int kAttributes = 50000;
constexpr int kEntities = 25000;
constexpr int kChain = 10000;

std::string manyAttributes() {
    std::string xml = "<?xml version=\"1.0\"?>\n<r";
    for (int i = 0; i < kAttributes; ++i) xml += " a" + std::to_string(i) + "=\"v\"";
    return xml + "/>\n";
}

std::string manyEntities() {
    std::string xml = "<?xml version=\"1.0\"?>\n<!DOCTYPE r [\n<!ELEMENT r (#PCDATA)>\n";
    for (int i = 0; i < kEntities; ++i) xml += "<!ENTITY e" + std::to_string(i) + " \"v\">\n";
    return xml + "]>\n<r>&e" + std::to_string(kEntities - 1) + ";</r>\n";
}

std::string entityChain() {
    std::string xml = "<?xml version=\"1.0\"?>\n<!DOCTYPE r [\n<!ELEMENT r (#PCDATA)>\n<!ENTITY e0 \"x\">\n";
    for (int i = 1; i < kChain; ++i)
        xml += "<!ENTITY e" + std::to_string(i) + " \"&e" + std::to_string(i - 1) + ";\">\n";
    return xml + "]>\n<r>&e" + std::to_string(kChain - 1) + ";</r>\n";
}

std::unique_ptr<Document> load(const std::string& xml, bool validate) {
    std::unique_ptr<Document> doc(DOMImplementation().CreateDocument());
    doc->GetOptions().validate = validate;
    MemoryInputSource source(xml);
    if (!doc->Load(source)) return nullptr;
    return doc;
}

Node* root(Document& doc) {
    Node* found = nullptr;
    ForEachChildElement(&doc, [&](Node* child) { found = child; });
    return found;
}

class HostileInput : public ::testing::TestWithParam<bool> {};

TEST_P(HostileInput, ManyAttributesAllReachTheElement) {
    auto doc = load(manyAttributes(), GetParam());
    ASSERT_TRUE(doc);
    std::unique_ptr<NamedNodeMap> attributes(root(*doc)->GetAttributes());
    EXPECT_EQ(attributes->GetLength(), kAttributes);
}

TEST_P(HostileInput, ManyEntitiesAreAllDeclared) {
    auto doc = load(manyEntities(), GetParam());
    ASSERT_TRUE(doc);
    ASSERT_TRUE(doc->GetDocumentType());
    EXPECT_EQ(doc->GetDocumentType()->GetEntities().size(), std::size_t{kEntities});
    EXPECT_NE(doc->ToString(true).find(u"<r>"), std::u16string::npos);
}

TEST_P(HostileInput, LongEntityChainLoads) {
    auto doc = load(entityChain(), GetParam());
    ASSERT_TRUE(doc);
    ASSERT_TRUE(doc->GetDocumentType());
    EXPECT_EQ(doc->GetDocumentType()->GetEntities().size(), std::size_t{kChain});
    EXPECT_TRUE(root(*doc));
}

INSTANTIATE_TEST_SUITE_P(ValidatedOrNot, HostileInput, ::testing::Bool());

}  // namespace
