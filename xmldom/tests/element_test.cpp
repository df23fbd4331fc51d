/*
 * Checks how elements, attributes, character data and the other node kinds behave when built,
 * changed, cloned and destroyed, both in plain documents and in ones with a DTD, where attribute
 * values are checked against their declarations. Refusals are read through CodeOf, which gives the
 * raised error as a number the tests compare, with 0 for a call that went through. The numbers 1,
 * 4, 5, 7, 8 and 10 are those of the W3C DOM exceptions. Each test declares its document before
 * the smart pointers to its nodes, so the nodes are destroyed first.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "xmldom/tests/model_builder.h"

using namespace uDOX;
using namespace xmldom_testing;

namespace {

TEST(ElementTest, SetAttributeTwiceKeepsOneWithSecondValue) {
    std::unique_ptr<Document> doc(DOMImplementation().CreateDocument());
    std::unique_ptr<Element> e(doc->CreateElement(u"e"));
    e->SetAttribute(u"a", u"1");
    e->SetAttribute(u"a", u"2");
    EXPECT_EQ(e->GetAttributeCount(), 1);
    EXPECT_EQ(e->GetAttribute(u"a"), u"2");
    // An absent attribute reads as the empty string, just like one whose value is empty;
    // FindAttribute is the call that tells the two apart, since it answers null.
    EXPECT_EQ(e->GetAttribute(u"missing"), u"");
    EXPECT_EQ(e->GetChildCount(), 0);  // attributes are not children
    EXPECT_EQ(e->FindAttribute(u"a")->GetParentNode(), e.get());
    EXPECT_EQ(e->FindAttribute(u"a")->GetOwnerElement(), e.get());
    // An XML name may not start with a digit, so the name is refused with 5, the DOM's invalid
    // character error.
    EXPECT_EQ(CodeOf([&] { e->SetAttribute(u"1a", u"x"); }), 5);
}

TEST(ElementTest, AttributeNodeErrors) {
    std::unique_ptr<Document> doc(DOMImplementation().CreateDocument());
    std::unique_ptr<Document> other(DOMImplementation().CreateDocument());
    std::unique_ptr<Element> e(doc->CreateElement(u"e"));
    e->SetAttribute(u"a", u"1");
    // The attribute stays in a unique_ptr because a refused SetAttributeNode leaves it with the
    // caller, who still has to delete it.
    std::unique_ptr<Attr> dup(doc->CreateAttribute(u"a"));
    // A second node of a name already present is refused, not swapped in for the first;
    // SetAttribute is the way to change a value in place.
    EXPECT_EQ(CodeOf([&] { e->SetAttributeNode(dup.get()); }), 10);
    EXPECT_EQ(e->GetAttributeCount(), 1);
    std::unique_ptr<Attr> foreign(other->CreateAttribute(u"b"));
    // The name b is free on this element, so only the foreign owner document can be the reason for
    // the refusal.
    EXPECT_EQ(CodeOf([&] { e->SetAttributeNode(foreign.get()); }), 4);
    // An attribute attached to one element cannot be attached to another.
    std::unique_ptr<Element> f(doc->CreateElement(u"f"));
    EXPECT_EQ(CodeOf([&] { f->SetAttributeNode(e->FindAttribute(u"a")); }), 10);
    e->SetReadOnly(true, false);
    // The name c is new here, so the read-only state blocks adding an attribute as well as
    // changing one.
    EXPECT_EQ(CodeOf([&] { e->SetAttribute(u"c", u"x"); }), 7);
}

TEST(ElementTest, ManyAttributesStayFoundThroughAddRemoveAndRename) {
    // Past a handful, attributes are found through a name index: it must follow every change.
    std::unique_ptr<Document> doc(DOMImplementation().CreateDocument());
    std::unique_ptr<Element> e(doc->CreateElement(u"e"));
    // Together the two loops make 26 + 14 = 40 names, aA to aZ and aa to an. Pairs such as aB and
    // ab differ only in case, so an index that folded case would lose some of them and the count
    // would fall short.
    for (char16_t c = u'A'; c < u'A' + 26; ++c) e->SetAttribute(u"a" + std::u16string(1, c), u"v");
    for (char16_t c = u'a'; c < u'a' + 14; ++c) e->SetAttribute(u"a" + std::u16string(1, c), u"v");
    EXPECT_EQ(e->GetAttributeCount(), 40);
    EXPECT_NE(e->FindAttribute(u"aB"), nullptr);
    std::unique_ptr<Attr> dup(doc->CreateAttribute(u"aC"));
    // With this many attributes the duplicate check has to give the same answer as it does for a
    // single one.
    EXPECT_EQ(CodeOf([&] { e->SetAttributeNode(dup.get()); }), 10);
    std::unique_ptr<NamedNodeMap> map(e->GetAttributes());
    // RemoveNamedItem hands the detached node back to the caller, so it is held here to be deleted
    // at the end of the test.
    std::unique_ptr<Node> removed(map->RemoveNamedItem(u"aD"));
    EXPECT_EQ(e->FindAttribute(u"aD"), nullptr);
    // Adding the name again after its removal shows that no stale entry for it blocks or shadows
    // the new attribute.
    e->SetAttribute(u"aD", u"again");
    EXPECT_EQ(e->GetAttribute(u"aD"), u"again");
    // The rename goes through the attribute itself, not the element, yet the element's lookup must
    // drop the old name and learn the new one.
    e->FindAttribute(u"aE")->SetNodeName(u"renamed");
    EXPECT_EQ(e->FindAttribute(u"aE"), nullptr);
    EXPECT_EQ(e->GetAttribute(u"renamed"), u"v");
    // One removal, one addition and one rename leave the total at 40 - 1 + 1 = 40.
    EXPECT_EQ(e->GetAttributeCount(), 40);
}

TEST(ElementTest, CopyOfManyAttributesHasItsOwnIndex) {
    std::unique_ptr<Document> doc(DOMImplementation().CreateDocument());
    std::unique_ptr<Element> e(doc->CreateElement(u"e"));
    for (char16_t c = u'A'; c < u'A' + 20; ++c) e->SetAttribute(u"a" + std::u16string(1, c), u"v");
    // The argument false leaves out the children, but attributes are copied all the same.
    // CloneNode returns a Node, hence the cast.
    std::unique_ptr<Element> copy(static_cast<Element*>(e->CloneNode(false)));
    std::unique_ptr<NamedNodeMap> map(copy->GetAttributes());
    std::unique_ptr<Node> removed(map->RemoveNamedItem(u"aB"));
    EXPECT_EQ(copy->FindAttribute(u"aB"), nullptr);
    // ASSERT stops the test here, because the next line would otherwise call through a null
    // pointer.
    ASSERT_NE(e->FindAttribute(u"aB"), nullptr);
    EXPECT_EQ(e->FindAttribute(u"aB")->GetParentNode(), e.get());
    // Destroying the original first proves that the copy's lookup leads to attributes of its own;
    // an index shared with the original would now point at freed nodes.
    e.reset();
    EXPECT_EQ(copy->GetAttribute(u"aC"), u"v");
    EXPECT_EQ(copy->FindAttribute(u"aC")->GetParentNode(), copy.get());
}

TEST(ElementTest, HoldsNoValueAndKeepsItsMatchedParticle) {
    std::unique_ptr<Document> doc(DOMImplementation().CreateDocument());
    std::unique_ptr<Element> e(doc->CreateElement(u"e"));
    std::unique_ptr<Element> particle(doc->CreateElement(u"p"));
    e->SetMatchedParticle(particle.get());
    // Setting a value on an element is accepted without effect as long as the element is writable;
    // once it is read-only the same call raises 7, as checked below.
    e->SetNodeValue(u"ignored");
    EXPECT_EQ(e->GetNodeValue(), u"");
    EXPECT_EQ(e->GetMatchedParticle(), particle.get());
    std::unique_ptr<Node> copy(e->CloneNode(true));
    EXPECT_EQ(copy->GetNodeValue(), u"");
    // The particle belongs to the one element that was matched, so a clone starts without it, even
    // a deep one.
    EXPECT_EQ(copy->GetMatchedParticle(), nullptr);
    e->SetReadOnly(true, false);
    EXPECT_EQ(CodeOf([&] { e->SetNodeValue(u"x"); }), 7);
    EXPECT_EQ(e->GetMatchedParticle(), particle.get());
}

// Elements keep their particle by a number the particle gives back when it goes: an element
// that outlived its particle answers null, also after other particles were matched since, and
// the elements matched to one particle all answer it.
TEST(ElementTest, MatchedParticleThatWentIsNull) {
    std::unique_ptr<Document> doc(DOMImplementation().CreateDocument());
    std::unique_ptr<Element> e(doc->CreateElement(u"e"));
    std::unique_ptr<Element> f(doc->CreateElement(u"f"));
    std::unique_ptr<Element> g(doc->CreateElement(u"g"));
    // Held by a plain pointer because the test deletes this particle itself, halfway through,
    // while two elements still refer to it.
    auto* first = doc->CreateElement(u"p");
    e->SetMatchedParticle(first);
    f->SetMatchedParticle(first);
    EXPECT_EQ(f->GetMatchedParticle(), first);
    delete first;
    EXPECT_EQ(e->GetMatchedParticle(), nullptr);
    std::vector<std::unique_ptr<Element>> later;
    // The new particles may reuse the memory or the number of the deleted one. If either were
    // taken for the old particle, e or f would answer one of these instead of null.
    for (int i = 0; i < 20; ++i) {
        later.emplace_back(doc->CreateElement(u"q"));
        g->SetMatchedParticle(later.back().get());
        EXPECT_EQ(g->GetMatchedParticle(), later.back().get());
    }
    EXPECT_EQ(e->GetMatchedParticle(), nullptr);
    EXPECT_EQ(f->GetMatchedParticle(), nullptr);
    // Matching to null clears an earlier match.
    g->SetMatchedParticle(nullptr);
    EXPECT_EQ(g->GetMatchedParticle(), nullptr);
}

// A thread remembers the numbers of the particles it matched last, a few per set: particles
// matched in turn, more of them than it remembers and in changing orders, keep their own.
TEST(ElementTest, ParticlesMatchedInTurnKeepTheirOwn) {
    std::unique_ptr<Document> doc(DOMImplementation().CreateDocument());
    constexpr std::size_t kParticles = 48;
    std::vector<std::unique_ptr<Element>> particles;
    for (std::size_t i = 0; i < kParticles; ++i) particles.emplace_back(doc->CreateElement(u"p"));
    // The particle of the k-th element: forwards, backwards, then even ones before odd ones.
    auto particleOf = [](std::size_t k) {
        // i is the position within a round of 48 and k / 48 picks the round. For k = 50, i is 2 in
        // the backward round, which gives 47 - 2 = 45. In the last round i = 23 gives 46 + 0 = 46
        // and i = 24 gives 0 + 1 = 1, so the even particles come first and each particle is still
        // met exactly once.
        std::size_t i = k % kParticles;
        switch (k / kParticles) {
        case 0: return i;
        case 1: return kParticles - 1 - i;
        default: return (i * 2) % kParticles + i * 2 / kParticles;
        }
    };
    std::vector<std::unique_ptr<Element>> matched;
    for (std::size_t k = 0; k < 3 * kParticles; ++k) {
        matched.emplace_back(doc->CreateElement(u"e"));
        matched.back()->SetMatchedParticle(particles[particleOf(k)].get());
        ASSERT_EQ(matched.back()->GetMatchedParticle(), particles[particleOf(k)].get()) << k;
    }
    // The check inside the loop above sees each match while it is fresh; this pass asks all 144
    // elements again after every later match has been made, when a number given to the wrong
    // particle would show.
    for (std::size_t k = 0; k < matched.size(); ++k)
        EXPECT_EQ(matched[k]->GetMatchedParticle(), particles[particleOf(k)].get()) << k;
}

TEST(ElementTest, AttributeMap) {
    std::unique_ptr<Document> doc(DOMImplementation().CreateDocument());
    std::unique_ptr<Element> e(doc->CreateElement(u"e"));
    e->SetAttribute(u"a", u"1");
    e->SetAttribute(u"b", u"2");
    // The map is a view of the element's attributes, not a copy: the removal made through it below
    // lowers the element's own count. The caller deletes the map object.
    std::unique_ptr<NamedNodeMap> map(e->GetAttributes());
    EXPECT_EQ(map->GetLength(), 2);
    // Items keep the order in which they were set, so index 1 is b.
    EXPECT_EQ(map->Item(1)->GetNodeValue(), u"2");
    EXPECT_EQ(map->GetNamedItem(u"a")->GetNodeValue(), u"1");
    std::unique_ptr<Node> removed(map->RemoveNamedItem(u"a"));
    EXPECT_EQ(removed->GetParentNode(), nullptr);
    EXPECT_EQ(e->GetAttributeCount(), 1);
    EXPECT_EQ(CodeOf([&] { map->RemoveNamedItem(u"a"); }), 8);
}

TEST(ElementTest, SetTextReplacesOrAppends) {
    std::unique_ptr<Document> doc(DOMImplementation().CreateDocument());
    std::unique_ptr<Element> e(doc->CreateElement(u"e"));
    // Even an empty text makes a text node, so the next call finds one to replace and the count
    // stays at 1.
    EXPECT_TRUE(e->SetText(u""));
    EXPECT_EQ(e->GetChildCount(TEXT_NODE), 1);
    EXPECT_TRUE(e->SetText(u"second"));
    EXPECT_EQ(e->GetChildCount(TEXT_NODE), 1);
    EXPECT_EQ(e->GetText(), u"second");

    std::unique_ptr<Document> dtd(MakeDocumentWithDtd(u"r"));
    // Content declared EMPTY allows no text. SetText reports that by returning false, not by
    // raising, and leaves no child behind.
    Declare(*dtd, u"r", "EMPTY");
    std::unique_ptr<Element> r(dtd->CreateElement(u"r"));
    EXPECT_FALSE(r->SetText(u"x"));
    EXPECT_EQ(r->GetChildCount(), 0);
}

// Attribute values against the DTD, in a validating document.
struct ValueCase {
    const char* type;
    // Passed on as the default kind of the declaration. The rows use 1 together with the default
    // "fixed", where no other value is accepted, and 3 with an empty default.
    int32_t kind;
    const char16_t* defaultValue;
    const char16_t* value;
    // The error number the new value should raise, or 0 when it should be stored.
    int32_t expected;
};

class AttributeValueTest : public ::testing::TestWithParam<ValueCase> {};

TEST_P(AttributeValueTest, ChecksAndKeepsPreviousValueOnRefusal) {
    const ValueCase& c = GetParam();
    std::unique_ptr<Document> doc(MakeDocumentWithDtd(u"e"));
    Declare(*doc, u"e", "ANY");
    DeclareAttribute(*doc, u"e", u"known", "ID");
    DeclareAttribute(*doc, u"e", u"a", c.type, c.kind, c.defaultValue);
    std::unique_ptr<Element> holder(doc->CreateElement(u"e"));
    // Puts the ID k1 into the document, on another element, so that the rows can reuse it as a
    // duplicate ID or as a reference that resolves.
    holder->SetAttribute(u"known", u"k1");
    std::unique_ptr<Element> e(doc->CreateElement(u"e"));
    Attr* attr = doc->CreateAttribute(u"a");
    // The attribute is attached while still empty, which raises nothing even for types that refuse
    // an empty value later. From here the element owns it, so the test does not delete it.
    e->SetAttributeNode(attr);
    int32_t code = CodeOf([&] { attr->SetNodeValue(c.value); });
    EXPECT_EQ(code, c.expected) << c.type;
    if (code == 0) {
        EXPECT_EQ(attr->GetNodeValue(), c.value);
        EXPECT_TRUE(attr->GetSpecified());
    } else {
        // A refused value leaves the attribute as it was before the call: empty and not marked as
        // specified.
        EXPECT_EQ(attr->GetNodeValue(), u"");
        EXPECT_FALSE(attr->GetSpecified());
    }
}

// In these rows 18 marks a value that does not fit its type, 21 an ID already held by another
// element, and 22 an IDREFS list with a well-formed name no ID has. A lone IDREF to an unknown ID
// passes, as do undeclared entity names. In "k1 2k" the malformed name decides, giving 18. Name
// tokens may start with a digit or a hyphen, while IDs and entity names may not.
INSTANTIATE_TEST_SUITE_P(
    Table, AttributeValueTest,
    ::testing::Values(ValueCase{"CDATA", 3, u"", u"any < text", 0}, ValueCase{"ID", 3, u"", u"x1", 0},
                      ValueCase{"ID", 3, u"", u"1x", 18}, ValueCase{"ID", 3, u"", u"k1", 21},
                      ValueCase{"IDREF", 3, u"", u"nowhere", 0}, ValueCase{"IDREF", 3, u"", u"a b", 18},
                      ValueCase{"IDREFS", 3, u"", u"k1", 0}, ValueCase{"IDREFS", 3, u"", u" \t\n ", 18},
                      ValueCase{"IDREFS", 3, u"", u"k1 k2", 22}, ValueCase{"IDREFS", 3, u"", u"k1 2k", 18},
                      ValueCase{"ENTITY", 3, u"", u"pic", 0}, ValueCase{"ENTITY", 3, u"", u"-pic", 18},
                      ValueCase{"ENTITIES", 3, u"", u"a b", 0}, ValueCase{"ENTITIES", 3, u"", u"", 18},
                      ValueCase{"NMTOKEN", 3, u"", u"-12", 0}, ValueCase{"NMTOKEN", 3, u"", u"a b", 18},
                      ValueCase{"NMTOKENS", 3, u"", u"1 -2", 0}, ValueCase{"NMTOKENS", 3, u"", u"  ", 18},
                      ValueCase{"(red|green)", 3, u"", u"green", 0}, ValueCase{"(red|green)", 3, u"", u"blue", 18},
                      ValueCase{"CDATA", 1, u"fixed", u"fixed", 0}, ValueCase{"CDATA", 1, u"fixed", u"other", 18},
                      ValueCase{"NOTATION", 3, u"", u"whatever", 0}));

TEST(AttributeValueTest2, UndeclaredAttributeRaises19AndKeepsValue) {
    std::unique_ptr<Document> doc(MakeDocumentWithDtd(u"e"));
    Declare(*doc, u"e", "ANY");
    std::unique_ptr<Element> e(doc->CreateElement(u"e"));
    // Unlike the refusals in the table above, this error does not undo the change: the attribute
    // is there with its value after the call has raised.
    EXPECT_EQ(CodeOf([&] { e->SetAttribute(u"free", u"v"); }), 19);
    EXPECT_EQ(e->GetAttribute(u"free"), u"v");
    EXPECT_TRUE(e->FindAttribute(u"free")->GetSpecified());
}

TEST(AttributeValueTest2, SameIdOnTwoElements) {
    std::unique_ptr<Document> doc(MakeDocumentWithDtd(u"e"));
    Declare(*doc, u"e", "ANY");
    DeclareAttribute(*doc, u"e", u"id", "ID");
    std::unique_ptr<Element> a(doc->CreateElement(u"e"));
    std::unique_ptr<Element> b(doc->CreateElement(u"e"));
    a->SetAttribute(u"id", u"n1");
    EXPECT_EQ(CodeOf([&] { b->SetAttribute(u"id", u"n1"); }), 21);
    // setting an ID attribute again to its own value is no duplicate
    EXPECT_EQ(CodeOf([&] { a->SetAttribute(u"id", u"n1"); }), 0);
    // a changed ID frees the old value
    a->SetAttribute(u"id", u"n2");
    EXPECT_EQ(doc->GetIdMap().Find(u"n1"), nullptr);
    EXPECT_EQ(CodeOf([&] { b->SetAttribute(u"id", u"n1"); }), 0);
    // The map answers the attribute that holds the ID, not the element it sits on.
    EXPECT_EQ(doc->GetIdMap().Find(u"n1"), b->FindAttribute(u"id"));
    EXPECT_EQ(a->FindAttribute(u"id")->GetDeclaredType(), ATTR_ID);
}

TEST(AttributeDefaultTest, FixedEnumeratedAndRequired) {
    std::unique_ptr<Document> doc(MakeDocumentWithDtd(u"e"));
    Declare(*doc, u"e", "ANY");
    AttributeDefinition* fixed = DeclareAttribute(*doc, u"e", u"f", "CDATA", DEFAULT_FIXED, u"v1");
    AttributeDefinition* color = DeclareAttribute(*doc, u"e", u"c", "(red|blue)", DEFAULT_NONE, u"blue");
    AttributeDefinition* plain = DeclareAttribute(*doc, u"e", u"p", "CDATA", DEFAULT_NONE, u"dflt");
    AttributeDefinition* needed = DeclareAttribute(*doc, u"e", u"r", "CDATA", DEFAULT_REQUIRED);
    std::unique_ptr<Element> e(doc->CreateElement(u"e"));
    // The result is false only for the required attribute that is missing; a default that was
    // added, or one that was skipped, both count as true.
    EXPECT_TRUE(e->ApplyAttributeDefault(fixed));
    EXPECT_EQ(e->GetAttribute(u"f"), u"v1");
    // A value that came from the DTD is not marked as specified, which tells it from one that was
    // set explicitly.
    EXPECT_FALSE(e->FindAttribute(u"f")->GetSpecified());
    EXPECT_TRUE(e->ApplyAttributeDefault(color));
    EXPECT_EQ(e->GetAttribute(u"c"), u"blue");
    // a plain default of a non-enumerated type is not added
    EXPECT_TRUE(e->ApplyAttributeDefault(plain));
    EXPECT_EQ(e->FindAttribute(u"p"), nullptr);
    EXPECT_FALSE(e->ApplyAttributeDefault(needed));
    e->SetAttribute(u"r", u"x");
    EXPECT_TRUE(e->ApplyAttributeDefault(needed));
}

TEST(CharacterDataTest, OffsetsAndCounts) {
    std::unique_ptr<Document> doc(DOMImplementation().CreateDocument());
    std::unique_ptr<Text> t(doc->CreateTextNode(u"abcde"));
    EXPECT_EQ(t->GetLength(), 5);
    // An offset equal to the length is still valid and gives an empty string; only one beyond it,
    // such as 6 for five characters, raises 1.
    EXPECT_EQ(t->SubstringData(5, 10), u"");
    EXPECT_EQ(t->SubstringData(1, 2), u"bc");
    // A count that runs past the end is cut to what is left.
    EXPECT_EQ(t->SubstringData(3, 10), u"de");
    EXPECT_EQ(CodeOf([&] { t->SubstringData(6, 1); }), 1);
    t->InsertData(5, u"f");
    EXPECT_EQ(t->GetData(), u"abcdef");
    // Replaces the two characters at offset 1, "bc", so the inserted text may be longer than what
    // it displaces.
    t->ReplaceData(1, 2, u"XYZ");
    EXPECT_EQ(t->GetData(), u"aXYZdef");
    t->DeleteData(2, 100);
    EXPECT_EQ(t->GetData(), u"aX");
    t->AppendData(u"!");
    EXPECT_EQ(t->GetData(), u"aX!");
    // The text is three characters long by now, so offset 4 lies just past the last valid one.
    EXPECT_EQ(CodeOf([&] { t->DeleteData(4, 1); }), 1);
    EXPECT_EQ(CodeOf([&] { t->InsertData(9, u"q"); }), 1);
    t->SetReadOnly(true, false);
    EXPECT_EQ(CodeOf([&] { t->AppendData(u"x"); }), 7);
    EXPECT_EQ(t->GetData(), u"aX!");
}

TEST(NodeKindsTest, NamesAndTypes) {
    std::unique_ptr<Document> doc(DOMImplementation().CreateDocument());
    std::unique_ptr<Node> nodes[] = {
        std::unique_ptr<Node>(doc->CreateTextNode(u"t")), std::unique_ptr<Node>(doc->CreateComment(u"c")),
        std::unique_ptr<Node>(doc->CreateCDATASection(u"d")),
        std::unique_ptr<Node>(doc->CreateProcessingInstruction(u"pi", u"data")),
        std::unique_ptr<Node>(doc->CreateEntityReference(u"ent")),
        std::unique_ptr<Node>(doc->CreateDocumentFragment())};
    // The numbers are the DOM node types. The rows follow the order of the nodes above, since the
    // loop pairs them by index.
    const std::pair<uint16_t, const char16_t*> expected[] = {{3, u"#text"},           {8, u"#comment"},
                                                             {4, u"#cdata-section"},  {7, u"pi"},
                                                             {5, u"ent"},             {11, u"#document-fragment"}};
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(nodes[i]->GetNodeType(), expected[i].first);
        EXPECT_EQ(nodes[i]->GetNodeName(), expected[i].second);
        std::unique_ptr<Node> copy(nodes[i]->CloneNode(false));
        EXPECT_EQ(copy->GetNodeType(), expected[i].first);
        EXPECT_EQ(copy->GetNodeValue(), nodes[i]->GetNodeValue());
    }
    EXPECT_EQ(nodes[3]->GetNodeValue(), u"data");
    // Index 3 is the processing instruction, whose target has to be an XML name, so a leading
    // digit is refused.
    EXPECT_EQ(CodeOf([&] { nodes[3]->SetNodeName(u"9"); }), 5);
}

}  // namespace
