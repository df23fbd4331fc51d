#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "xmldom/dom_exception.h"
#include "xmldom/element.h"
#include "xmldom/id_map.h"
#include "xmldom/tests/model_builder.h"

using namespace uDOX;
using namespace xmldom_testing;

namespace {

std::u16string Value(const char* prefix, int i) {
    std::string text = prefix + std::to_string(i);
    return std::u16string(text.begin(), text.end());
}

// Enough values to grow the table many times, and enough removals to have the key buffer made
// again: every value must still be found under its own node, and removed ones not at all.
TEST(IdMapTest, ValuesStayFoundThroughGrowthRemovalAndReuse) {
    constexpr int kCount = 6000;
    std::vector<std::unique_ptr<Element>> nodes;
    for (int i = 0; i < kCount; ++i) nodes.push_back(std::make_unique<Element>(u"e"));
    IdMap map;
    for (int i = 0; i < kCount; ++i) ASSERT_TRUE(map.Add(Value("v", i), nodes[i].get()));
    EXPECT_FALSE(map.Add(u"v17", nodes[0].get()));
    for (int i = 0; i < kCount; i += 2) map.Remove(Value("v", i));
    for (int i = 0; i < kCount; ++i)
        ASSERT_EQ(map.Find(Value("v", i)), i % 2 ? nodes[i].get() : nullptr) << i;
    for (int i = 0; i < kCount; i += 2) ASSERT_TRUE(map.Add(Value("w", i), nodes[i].get()));
    int seen = 0;
    map.ForEach([&](std::u16string_view value, const CompactNodeList& held) {
        ++seen;
        ASSERT_EQ(held.size(), 1u);
        int i = std::stoi(std::string(value.begin() + 1, value.end()));
        EXPECT_EQ(value[0], i % 2 ? u'v' : u'w');
        EXPECT_EQ(held.front(), nodes[i].get());
    });
    EXPECT_EQ(seen, kCount);
    for (int i = 0; i < kCount; ++i) map.Remove(Value(i % 2 ? "v" : "w", i));
    EXPECT_TRUE(map.Empty());
    EXPECT_EQ(map.Find(u"v1"), nullptr);
}

// Values beyond one byte a unit, and the empty value, are values like any other.
TEST(IdMapTest, WideAndEmptyValues) {
    Element a(u"a"), b(u"b"), c(u"c");
    IdMap map;
    EXPECT_TRUE(map.Add(u"\u6771\u4eac", &a));
    EXPECT_TRUE(map.Add(u"\u6771", &b));
    EXPECT_TRUE(map.Add(u"", &c));
    EXPECT_EQ(map.Find(u"\u6771\u4eac"), &a);
    EXPECT_EQ(map.Find(u"\u6771"), &b);
    EXPECT_EQ(map.Find(u""), &c);
    EXPECT_EQ(map.Find(u"\u4eac"), nullptr);
}

// Attributes the document enters under their own values, enough to grow both tables many times:
// each value is found under its first attribute through new values and deleted holders.
TEST(IdMapTest, AttributesStayFoundThroughGrowthNewValuesAndDeletion) {
    constexpr int kCount = 400;
    std::unique_ptr<Document> doc(MakeDocumentWithDtd(u"x"));
    Declare(*doc, u"x", "ANY");
    DeclareAttribute(*doc, u"x", u"id", "ID");
    DeclareAttribute(*doc, u"x", u"ref", "IDREF");
    std::unique_ptr<Element> root(doc->CreateElement(u"x"));
    std::vector<Element*> elements;
    for (int i = 0; i < kCount; ++i) {
        Element* e = doc->CreateElement(u"x");
        root->AppendChild(e);
        e->SetAttribute(u"id", Value("v", i));
        // Element i names i / 2: the first to name a value is the even one.
        e->SetAttribute(u"ref", Value("v", i / 2));
        elements.push_back(e);
    }
    IdMap& ids = doc->GetIdMap();
    IdMap& refs = doc->GetIdRefMap();
    for (int i = 0; i < kCount; ++i) {
        ASSERT_EQ(ids.Find(Value("v", i)), elements[i]->FindAttribute(u"id")) << i;
        Node* first = i < kCount / 2 ? elements[2 * i]->FindAttribute(u"ref") : nullptr;
        ASSERT_EQ(refs.Find(Value("v", i)), first) << i;
    }
    for (int i = 0; i < kCount; i += 3) elements[i]->SetAttribute(u"id", Value("w", i));
    for (int i = 1; i < kCount; i += 3) delete root->RemoveChild(elements[i]);
    for (int i = 0; i < kCount; ++i) {
        Node* held = i % 3 == 2 ? elements[i]->FindAttribute(u"id") : nullptr;
        ASSERT_EQ(ids.Find(Value("v", i)), held) << i;
        ASSERT_EQ(ids.Find(Value("w", i)), i % 3 == 0 ? elements[i]->FindAttribute(u"id") : nullptr) << i;
    }
    // Value 7 was named by elements 14 and 15, both kept: the first still answers.
    EXPECT_EQ(refs.Find(Value("v", 7)), elements[14]->FindAttribute(u"ref"));
    // Value 8 was named by 16 (deleted) and 17: the second takes its place.
    EXPECT_EQ(refs.Find(Value("v", 8)), elements[17]->FindAttribute(u"ref"));
}

// The map keeps an attribute's entry in the attribute itself: while a new value is checked, the
// entry of the old one compares through the new. These two values share their hash, so the old
// entry is met first on the way to the one that holds the new value.
TEST(IdMapTest, AValueChangingToAnotherOfTheSameHashStillMeetsItsHolder) {
    const std::u16string first = u"k32728", second = u"k261234";
    std::unique_ptr<Document> doc(MakeDocumentWithDtd(u"x"));
    Declare(*doc, u"x", "ANY");
    DeclareAttribute(*doc, u"x", u"id", "ID");
    DeclareAttribute(*doc, u"x", u"ref", "IDREF");
    std::unique_ptr<Element> x(doc->CreateElement(u"x"));
    Element* a = doc->CreateElement(u"x");
    Element* b = doc->CreateElement(u"x");
    x->AppendChild(a);
    x->AppendChild(b);
    a->SetAttribute(u"id", first);
    b->SetAttribute(u"id", second);
    try {
        a->SetAttribute(u"id", second);
        ADD_FAILURE() << "a second holder of one ID was let in";
    } catch (const DOMException& e) {
        EXPECT_EQ(e.code, DUPLICATE_ID_ERR);
    }
    EXPECT_EQ(doc->GetIdMap().Find(first), a->FindAttribute(u"id"));
    EXPECT_EQ(doc->GetIdMap().Find(second), b->FindAttribute(u"id"));
    // References that move between the two values leave the entry they were in.
    x->SetAttribute(u"ref", first);
    x->SetAttribute(u"ref", second);
    EXPECT_EQ(doc->GetIdRefMap().Find(first), nullptr);
    EXPECT_EQ(doc->GetIdRefMap().Find(second), x->FindAttribute(u"ref"));
    delete x->RemoveChild(b);
    a->SetAttribute(u"id", second);
    EXPECT_EQ(doc->GetIdMap().Find(first), nullptr);
    EXPECT_EQ(doc->GetIdMap().Find(second), a->FindAttribute(u"id"));
}

}  // namespace
