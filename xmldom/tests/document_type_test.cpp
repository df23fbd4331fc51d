/*
 * Tests the document type as the holder of declarations. Entities, notations, element definitions
 * and attribute definitions go into lists of their own, apart from the child nodes, and are found
 * by name, attributes by element and name together. The tests change these lists by appending,
 * replacing, removing and renaming, then look the names up again, since a stale index would show
 * there. The rest covers default values, model groups, attribute definition maps and what copies
 * leave out.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "xmldom/tests/model_builder.h"

using namespace uDOX;
using namespace xmldom_testing;

namespace {

class DocumentTypeTest : public ::testing::Test {
protected:
    std::unique_ptr<Document> doc{MakeDocumentWithDtd(u"r")};
    DocumentType* type() { return doc->GetDocumentType(); }
};

TEST_F(DocumentTypeTest, DeclarationsGoToTheirListsNotTheChildList) {
    Entity* e = doc->CreateInternalEntity(u"ent", u"text", false);
    type()->AppendChild(e);
    type()->AppendChild(doc->CreateNotation(u"gif", NOTATION_SYSTEM, u"", u"viewer"));
    type()->AppendChild(doc->CreateComment(u"note"));
    // Three nodes were appended but just the comment counts as a child. The entity has no parent
    // either, though the document type now holds it.
    EXPECT_EQ(type()->GetChildCount(), 1);
    EXPECT_EQ(type()->GetEntities().size(), 1u);
    EXPECT_EQ(e->GetParentNode(), nullptr);
    EXPECT_EQ(type()->FindEntity(u"ent")->GetNodeValue(), u"text");
    EXPECT_NE(type()->FindNotation(u"gif"), nullptr);
    EXPECT_EQ(type()->FindNotation(u"png"), nullptr);
}

TEST_F(DocumentTypeTest, DuplicateDeclarationsRaise13) {
    type()->AppendChild(doc->CreateInternalEntity(u"ent", u"one", false));
    std::unique_ptr<Entity> second(doc->CreateInternalEntity(u"ent", u"two", false));
    // A refused declaration stays with the caller, which is why it is passed with get() and freed
    // by its own pointer. The first declaration remains in force with its value one.
    EXPECT_EQ(CodeOf([&] { type()->AppendChild(second.get()); }), 13);
    EXPECT_EQ(type()->FindEntity(u"ent")->GetNodeValue(), u"one");
    // one attribute name for two elements: both kept
    DeclareAttribute(*doc, u"a", u"id", "ID");
    DeclareAttribute(*doc, u"b", u"id", "CDATA");
    EXPECT_EQ(type()->GetAttributeDefinitions().size(), 2u);
    std::unique_ptr<AttributeDefinition> again(doc->CreateAttributeDefinition(u"a", u"id", ATTR_CDATA, 3));
    // The element and attribute names alone make the duplicate: the pair a and id is taken, and
    // declaring it as CDATA instead of ID does not help.
    EXPECT_EQ(CodeOf([&] { type()->AppendChild(again.get()); }), 13);
    Declare(*doc, u"a", "EMPTY");
    std::unique_ptr<ElementDefinition> a2(doc->CreateElementDefinition(u"a", CONTENT_ANY));
    EXPECT_EQ(CodeOf([&] { type()->AppendChild(a2.get()); }), 13);
}

TEST_F(DocumentTypeTest, FindAttributeDefinitionByElement) {
    AttributeDefinition* first = DeclareAttribute(*doc, u"a", u"id", "ID");
    AttributeDefinition* second = DeclareAttribute(*doc, u"b", u"id", "CDATA");
    // The star stands for any element, and the definition declared first wins, here the one for a.
    EXPECT_EQ(type()->FindAttributeDefinition(u"id", u"*"), first);
    EXPECT_EQ(type()->FindAttributeDefinition(u"id", u"b"), second);
    EXPECT_EQ(type()->FindAttributeDefinition(u"id", u"c"), nullptr);
}

TEST_F(DocumentTypeTest, LookupsFollowRemovalReplacementAndRenames) {
    // Declarations are found through name indexes, which must follow every change of the lists.
    for (char16_t c = u'A'; c <= u'Z'; ++c)
        type()->AppendChild(doc->CreateInternalEntity(u"e" + std::u16string(1, c), u"v", false));
    Entity* b = type()->FindEntity(u"eB");
    ASSERT_NE(b, nullptr);
    std::unique_ptr<Node> taken(type()->RemoveChild(b));
    EXPECT_EQ(type()->FindEntity(u"eB"), nullptr);
    // The name is free again after the removal, so this does not raise 13 as a duplicate would.
    type()->AppendChild(doc->CreateInternalEntity(u"eB", u"new", false));
    EXPECT_EQ(type()->FindEntity(u"eB")->GetNodeValue(), u"new");
    // The rename happens on the entity itself, not through the document type, and still has to
    // reach the index: the old name must stop matching and the new one start.
    type()->FindEntity(u"eC")->SetNodeName(u"renamed");
    EXPECT_EQ(type()->FindEntity(u"eC"), nullptr);
    EXPECT_NE(type()->FindEntity(u"renamed"), nullptr);
    ElementDefinition* a = Declare(*doc, u"a", "EMPTY");
    // The new node comes first and the old one second. They differ in name, so the index has to
    // lose a and gain b in one step.
    std::unique_ptr<Node> old(type()->ReplaceChild(doc->CreateElementDefinition(u"b", CONTENT_ANY), a));
    EXPECT_EQ(type()->FindElementDefinition(u"a"), nullptr);
    EXPECT_EQ(type()->FindElementDefinition(u"b")->GetContentKind(), CONTENT_ANY);
    DeclareAttribute(*doc, u"x", u"k", "CDATA");
    DeclareAttribute(*doc, u"x", u"l", "ID");
    DeclareAttribute(*doc, u"y", u"k", "ID");
    ASSERT_EQ(type()->AttributeDefinitionsOf(u"x").size(), 2u);
    EXPECT_EQ(type()->AttributeDefinitionsOf(u"x")[1]->GetNodeName(), u"l");
    EXPECT_TRUE(type()->AttributeDefinitionsOf(u"z").empty());
}

TEST_F(DocumentTypeTest, LookupsByANodesOwnNameFollowTheLists) {
    // A node's name is the name table's shared copy, which the indexes find by address; a string
    // of the same characters elsewhere must find the same declarations, and a change of the lists
    // must reach both ways.
    ElementDefinition* a = Declare(*doc, u"item", "ANY");
    AttributeDefinition* k = DeclareAttribute(*doc, u"item", u"key", "ID");
    std::unique_ptr<Element> item(doc->CreateElement(u"item"));
    std::unique_ptr<Attr> key(doc->CreateAttribute(u"key"));
    std::unique_ptr<Element> other(doc->CreateElement(u"other"));
    // Held by reference on purpose: a copied string has another address and would not test the
    // lookup by address. The copy made below tests the other way, by characters.
    const DOMString& itemName = item->GetNodeName();
    const DOMString& keyName = key->GetNodeName();
    const DOMString copy(itemName);
    EXPECT_EQ(type()->FindElementDefinition(itemName), a);
    EXPECT_EQ(type()->FindElementDefinition(copy), a);
    EXPECT_EQ(type()->FindElementDefinition(other->GetNodeName()), nullptr);
    EXPECT_EQ(type()->FindAttributeDefinition(keyName, itemName), k);
    EXPECT_EQ(type()->FindAttributeDefinition(keyName, other->GetNodeName()), nullptr);
    // Filled with two nulls beforehand to show that the call replaces the contents and does not
    // append. With no match it must leave the vector empty.
    std::vector<AttributeDefinition*> found{nullptr, nullptr};
    type()->AttributeDefinitionsOf(itemName, found);
    EXPECT_EQ(found, std::vector<AttributeDefinition*>{k});
    type()->AttributeDefinitionsOf(other->GetNodeName(), found);
    EXPECT_TRUE(found.empty());

    std::unique_ptr<Node> taken(type()->RemoveChild(a));
    EXPECT_EQ(type()->FindElementDefinition(itemName), nullptr);
    ElementDefinition* again = Declare(*doc, u"item", "EMPTY");
    EXPECT_EQ(type()->FindElementDefinition(itemName), again);
    again->SetNodeName(u"renamed");
    EXPECT_EQ(type()->FindElementDefinition(itemName), nullptr);
    EXPECT_EQ(type()->FindElementDefinition(u"renamed"), again);
    k->SetNodeName(u"other");
    EXPECT_EQ(type()->FindAttributeDefinition(keyName, itemName), nullptr);
}

TEST_F(DocumentTypeTest, PredefinedEntitiesAreDeclared) {
    for (const char16_t* name : {u"lt", u"gt", u"amp", u"apos", u"quot"}) EXPECT_TRUE(type()->IsEntityDeclared(name));
    EXPECT_FALSE(type()->IsEntityDeclared(u"nbsp"));
}

TEST_F(DocumentTypeTest, RemoveAndReplace) {
    Comment* note = doc->CreateComment(u"c");
    type()->AppendChild(note);
    // The document type hands back declarations but not ordinary children: the comment is left
    // where it is and the result is null.
    EXPECT_EQ(type()->RemoveChild(note), nullptr);
    EXPECT_EQ(type()->GetChildCount(), 1);

    type()->AppendChild(doc->CreateInternalEntity(u"e1", u"one", false));
    std::unique_ptr<Notation> notation(doc->CreateNotation(u"n", 1, u"", u"s"));
    // probe is not in the list itself. Replace and remove look for a declaration of the same kind
    // and name, so probe stands in for the listed e1. A notation cannot take an entity's place, so
    // the first attempt returns null and changes nothing; an entity can, and the old e1 with the
    // value one comes back.
    std::unique_ptr<Entity> probe(doc->CreateInternalEntity(u"e1", u"", false));
    EXPECT_EQ(type()->ReplaceChild(notation.get(), probe.get()), nullptr);

    // The replaced declaration comes back to the caller.
    Entity* fresh = doc->CreateInternalEntity(u"e1", u"new", false);
    std::unique_ptr<Node> old(type()->ReplaceChild(fresh, probe.get()));
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(old->GetNodeValue(), u"one");
    EXPECT_EQ(type()->FindEntity(u"e1"), fresh);

    std::unique_ptr<Node> removed(type()->RemoveChild(probe.get()));
    EXPECT_EQ(removed.get(), fresh);
    EXPECT_EQ(type()->FindEntity(u"e1"), nullptr);
    EXPECT_EQ(CodeOf([&] { type()->InsertBefore(notation.get(), nullptr); }), 9);
}

TEST_F(DocumentTypeTest, InternalSubsetFlag) {
    EXPECT_FALSE(type()->HasInternalDeclarations());
    Notation* n = doc->CreateNotation(u"n", 1, u"", u"s");
    n->SetInternalSubset(true);
    type()->AppendChild(n);
    EXPECT_TRUE(type()->HasInternalDeclarations());

    // A document type of an external document takes declarations as external ones.
    std::unique_ptr<ExternalDocument> ext(doc->CreateExternalDocument());
    EXPECT_EQ(ext->GetNodeType(), EXTERNAL_DOCUMENT_NODE);
    EXPECT_EQ(ext->GetNodeName(), u"#external-document");
    DocumentType* extType = ext->CreateDocumentType(u"r");
    ext->AppendChild(extType);
    Entity* e = ext->CreateInternalEntity(u"x", u"y", false);
    // The flag is set and then lost: appending to the document type of an external document clears
    // it, whatever the caller chose.
    e->SetInternalSubset(true);
    extType->AppendChild(e);
    EXPECT_FALSE(e->IsInternalSubset());
}

TEST_F(DocumentTypeTest, AllowedValuesAndDefault) {
    AttributeDefinition* d = doc->CreateAttributeDefinition(u"e", u"c", ATTR_NAME_TOKEN_GROUP, DEFAULT_FIXED);
    type()->AppendChild(d);
    DOMString text;
    EXPECT_FALSE(d->GetDefaultValue(text));
    d->AddAllowedValue(u"red");
    d->AddAllowedValue(u"blue");
    // red is already allowed, so this adds nothing and the count stays at 2. A default must be one
    // of the allowed values: green is refused, blue is taken.
    d->AddAllowedValue(u"red");
    EXPECT_EQ(d->GetChildCount(ATTRIBUTE_NODE), 2);
    EXPECT_FALSE(d->SetDefaultValue(u"green"));
    EXPECT_TRUE(d->SetDefaultValue(u"blue"));
    EXPECT_TRUE(d->GetDefaultValue(text));
    EXPECT_EQ(text, u"blue");

    std::unique_ptr<AttributeDefinition> deep(static_cast<AttributeDefinition*>(d->CloneNode(true)));
    EXPECT_TRUE(deep->GetDefaultValue(text));
    EXPECT_EQ(text, u"blue");
    EXPECT_EQ(deep->GetElementName(), u"e");
    EXPECT_EQ(deep->GetDefaultKind(), DEFAULT_FIXED);
    // The default goes along with a deep copy but not with a shallow one, so a shallow copy has to
    // be given its default again.
    std::unique_ptr<AttributeDefinition> shallow(static_cast<AttributeDefinition*>(d->CloneNode(false)));
    EXPECT_FALSE(shallow->HasDefaultValue());

    // A refused value is dropped without leaking.
    d->SetReadOnly(true, false);
    // On a read-only definition the value is ignored without an exception, so the count is what
    // shows the refusal.
    d->AddAllowedValue(u"green");
    EXPECT_EQ(d->GetChildCount(), 2);
}

TEST_F(DocumentTypeTest, ModelGroupNavigation) {
    ElementDefinition* def = Declare(*doc, u"e", "((a | (b, c)), d?)");
    ModelGroup* group = def->GetModelGroup();
    ASSERT_NE(group, nullptr);
    // FirstParticle goes down through nested groups: the outer group starts with the choice, and
    // the choice starts with a. FindParticle also searches below the top level, as c sits two
    // groups further in.
    EXPECT_EQ(group->FirstParticle()->GetNodeName(), u"a");
    EXPECT_EQ(group->FindParticle(u"c")->GetNodeType(), ELEMENT_PARTICLE_NODE);
    EXPECT_EQ(group->FindParticle(u"z"), nullptr);
    EXPECT_EQ(Declare(*doc, u"m", "(#PCDATA)")->GetModelGroup()->FirstParticle()->GetNodeName(), u"#PCDATA");
    EXPECT_EQ(Declare(*doc, u"x", "EMPTY")->GetModelGroup(), nullptr);
    // A group with no members has no first particle, so callers must be ready for null.
    std::unique_ptr<ModelGroup> empty(doc->CreateModelGroup(0, 1));
    EXPECT_EQ(empty->FirstParticle(), nullptr);
}

TEST_F(DocumentTypeTest, AttributeDefinitionMap) {
    DeclareAttribute(*doc, u"e", u"a", "CDATA");
    DeclareAttribute(*doc, u"f", u"a", "CDATA");
    DeclareAttribute(*doc, u"e", u"b", "CDATA");
    std::unique_ptr<Element> node(doc->CreateElement(u"e"));
    // The star selects the attributes of e regardless of name. The result holds a and b in the
    // order declared and leaves out the a of f. The map is the caller's to free.
    std::unique_ptr<AttributeDefinitionMap> all(GetAttributeDefinitions(node.get(), u"*", u"e"));
    EXPECT_EQ(all->GetLength(), 2);
    EXPECT_EQ(all->Item(1)->GetNodeName(), u"b");
    EXPECT_EQ(all->Item(2), nullptr);
    EXPECT_EQ(all->GetNamedItem(u"b"), all->Item(1));
    std::unique_ptr<AttributeDefinitionMap> one(GetAttributeDefinitions(node.get(), u"a", u"e"));
    EXPECT_EQ(one->GetLength(), 1);
    // The map is a view for reading: setting and removing give null.
    EXPECT_EQ(one->SetNamedItem(node.get()), nullptr);
    EXPECT_EQ(one->RemoveNamedItem(u"a"), nullptr);
}

TEST_F(DocumentTypeTest, EntityCopiesLeaveTheParsedContentBehind) {
    Entity* entity = doc->CreateExternalEntity(u"ch", ENTITY_SYSTEM, u"", u"ch.xml", u"", false);
    type()->AppendChild(entity);
    entity->SetParsedContent(doc->CreateExternalDocument());
    std::unique_ptr<Entity> copy(static_cast<Entity*>(entity->CloneNode(true)));
    // Even a deep copy starts without the parsed content, though it keeps the system identifier.
    // The source entity still has its content afterwards.
    EXPECT_EQ(copy->GetParsedContent(), nullptr);
    EXPECT_EQ(copy->GetSystemId(), u"ch.xml");
    EXPECT_NE(entity->GetParsedContent(), nullptr);
}

TEST_F(DocumentTypeTest, CopyStartsWithEmptyLists) {
    Declare(*doc, u"e", "ANY");
    type()->AppendChild(doc->CreateComment(u"kept"));
    std::unique_ptr<DocumentType> copy(static_cast<DocumentType*>(type()->CloneNode(true)));
    // A deep copy takes the name and the child nodes, here the comment, but not the declaration of
    // e. Code that needs declarations in the copy has to append them itself.
    EXPECT_TRUE(copy->GetElementDefinitions().empty());
    EXPECT_EQ(copy->GetChildCount(), 1);
    EXPECT_EQ(copy->GetNodeName(), u"r");
}

}  // namespace
