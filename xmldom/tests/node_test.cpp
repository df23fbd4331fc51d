/*
 * Exercises the node tree: child lists and their links, moves between parents, owner documents,
 * fragments, cloning, depths, the shared name table and the compact child list. Most tests build a
 * small tree from the fixture's document, edit it, and compare the result with a second way of
 * getting the same answer, such as a walk over the links or a plain vector. Detached nodes are
 * held by smart pointers or deleted by the test, while attached ones are left to their parent.
 * Refused operations are checked by exception code and then by looking for an unchanged tree.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "xmldom/document.h"
#include "xmldom/element.h"
#include "xmldom/string_table.h"
#include "xmldom/tests/model_builder.h"

using namespace uDOX;
using xmldom_testing::CodeOf;

namespace {

// Gives the child names joined in order, so a test can compare a whole list with one string such
// as "BAC". On the way it reads the list by forward links, by index and by backward links; a
// broken link therefore fails here even when the test only asked for the order.
std::u16string Names(const Node* parent) {
    std::u16string out;
    for (Node* c = parent->GetFirstChild(); c; c = c->GetNextSibling()) out += c->GetNodeName();
    // the vector and the sibling links must agree
    std::u16string byIndex;
    for (int32_t i = 0; i < parent->GetChildCount(); ++i) byIndex += parent->GetChild(i)->GetNodeName();
    EXPECT_EQ(out, byIndex);
    std::u16string backwards;
    // Each name is put in front of the earlier ones, so the walk from the last child yields the
    // forward order again.
    for (Node* c = parent->GetLastChild(); c; c = c->GetPreviousSibling()) backwards.insert(0, c->GetNodeName());
    EXPECT_EQ(out, backwards);
    return out;
}

// Each test gets a fresh document. It is a fixture member, so it outlives the nodes a test body
// holds in local smart pointers. E returns a raw pointer that the test has to attach or own.
class NodeTest : public ::testing::Test {
protected:
    std::unique_ptr<Document> doc{DOMImplementation().CreateDocument()};
    Element* E(const char16_t* name) { return doc->CreateElement(name); }
};

TEST_F(NodeTest, ChildQueriesByType) {
    std::unique_ptr<Element> p(E(u"p"));
    EXPECT_EQ(p->GetChild(0), nullptr);
    p->AppendChild(doc->CreateComment(u"c"));
    p->AppendChild(E(u"a"));
    p->AppendChild(doc->CreateTextNode(u"t1"));
    p->AppendChild(E(u"b"));
    p->AppendChild(doc->CreateTextNode(u"t2"));
    EXPECT_EQ(p->GetChildCount(), 5);
    EXPECT_EQ(p->GetChildCount(ELEMENT_NODE), 2);
    // With a type given, the index counts only children of that type. The list is c, a, t1, b, t2,
    // so element 1 is b, at plain index 3, and element 2 does not exist.
    EXPECT_EQ(p->GetChild(1, ELEMENT_NODE)->GetNodeName(), u"b");
    EXPECT_EQ(p->GetChild(2, ELEMENT_NODE), nullptr);
    EXPECT_EQ(p->GetChild(5), nullptr);
    // Only the first text child is answered; t2 is not joined to it.
    EXPECT_EQ(p->GetText(), u"t1");
    EXPECT_EQ(p->GetChild(1)->GetDepth(), 1);
}

// Lookups by kind resume where the last one ended; every change to the list must send the next
// lookup back to a count it can trust. Each step's answers are checked against a count from the
// first child.
TEST_F(NodeTest, ChildrenByTypeFollowEveryChangeOfTheList) {
    std::unique_ptr<Element> p(E(u"p"));
    // Counts afresh from the first child each time, so it shares no state with the lookup being
    // tested. The index goes down only on elements, because the type test comes first in the
    // condition.
    auto expected = [&](int32_t index) -> Node* {
        for (Node* c = p->GetFirstChild(); c; c = c->GetNextSibling())
            if (c->GetNodeType() == ELEMENT_NODE && index-- == 0) return c;
        return nullptr;
    };
    auto checkWalk = [&](const char* step) {
        int32_t count = p->GetChildCount(ELEMENT_NODE);
        // Goes one past the last element on purpose: both sides must answer null there. Rising
        // indexes let each lookup continue from the one before.
        for (int32_t i = 0; i <= count; ++i) EXPECT_EQ(p->GetChild(i, ELEMENT_NODE), expected(i)) << step << " " << i;
        // and a lookup behind the last one
        if (count > 1) {
            // The walk has left the position at the end, so index 0 makes the lookup go back.
            EXPECT_EQ(p->GetChild(0, ELEMENT_NODE), expected(0)) << step;
        }
    };
    for (int i = 0; i < 6; ++i) {
        p->AppendChild(E(std::u16string(1, char16_t(u'a' + i)).c_str()));
        p->AppendChild(doc->CreateTextNode(u"t"));
    }
    checkWalk("built");
    p->GetChild(2, ELEMENT_NODE);  // the cursor now stands on "c"
    p->InsertBefore(E(u"x"), p->GetFirstChild());
    checkWalk("inserted in front");
    p->GetChild(3, ELEMENT_NODE);
    // The elements are x a b c d e f here, so index 1 is a. RemoveChild hands the node back, and
    // the test deletes it.
    delete p->RemoveChild(p->GetChild(1, ELEMENT_NODE));
    checkWalk("removed");
    p->GetChild(4, ELEMENT_NODE);
    // The first element, x, gives way to a text node: the number of children stays the same while
    // the number of elements drops by one, so a check of the list length alone would miss this
    // change.
    delete p->ReplaceChild(doc->CreateTextNode(u"r"), p->GetChild(0, ELEMENT_NODE));
    checkWalk("replaced by a text");
    p->GetChild(2, ELEMENT_NODE);
    p->AppendChild(E(u"z"));
    checkWalk("appended");
    Node* moved = p->GetChild(0, ELEMENT_NODE);
    // Puts the lookup position in the middle before the move. The elements go from b c d e f z to
    // c d e f z b, so every index up to the old end now means another node.
    p->GetChild(3, ELEMENT_NODE);
    p->AppendChild(moved);  // moves from the front to the end
    checkWalk("moved to the end");
    EXPECT_EQ(p->GetChild(p->GetChildCount(ELEMENT_NODE) - 1, ELEMENT_NODE), moved);
}

// A parent that goes away may have its address taken by the next one made.
TEST_F(NodeTest, ChildrenByTypeOfANewParentAtAnOldAddress) {
    for (int round = 0; round < 50; ++round) {
        std::unique_ptr<Element> p(E(u"p"));
        // Rounds differ in both count and layout, so an answer left over from the previous parent
        // would be wrong: there are 4, 5 or 6 elements in turn, and odd rounds put a comment
        // before each one.
        for (int i = 0; i < 4 + round % 3; ++i) {
            if (round % 2) p->AppendChild(doc->CreateComment(u"c"));
            p->AppendChild(E(u"e"));
        }
        int32_t count = p->GetChildCount(ELEMENT_NODE);
        EXPECT_EQ(count, 4 + round % 3);
        EXPECT_NE(p->GetChild(count - 1, ELEMENT_NODE), nullptr);
        EXPECT_EQ(p->GetChild(count, ELEMENT_NODE), nullptr);
        // In odd rounds a comment comes first, so the first element is at plain index 1.
        EXPECT_EQ(p->GetChild(0, ELEMENT_NODE), p->GetChild(round % 2 ? 1 : 0));
        // the lookup left standing for the next parent
        EXPECT_EQ(p->GetChild(count - 1, ELEMENT_NODE), p->GetLastChild());
    }
}

// Neither a CDATA section nor the text of a child element counts as the element's own text, so the
// answer is empty although both are there.
TEST_F(NodeTest, GetTextIgnoresCdataAndDeeperText) {
    std::unique_ptr<Element> p(E(u"p"));
    p->AppendChild(doc->CreateCDATASection(u"cd"));
    Element* inner = E(u"i");
    p->AppendChild(inner);
    inner->AppendChild(doc->CreateTextNode(u"deep"));
    EXPECT_EQ(p->GetText(), u"");
}

TEST_F(NodeTest, InsertBeforeMovesWithinParent) {
    std::unique_ptr<Element> p(E(u"p"));
    Element* a = E(u"A");
    Element* b = E(u"B");
    Element* c = E(u"C");
    p->AppendChild(a);
    p->AppendChild(b);
    p->AppendChild(c);
    // Taking A out shifts C from index 2 to index 1, so the target place has to be right for the
    // list without A. The result is B A C, with A directly before C.
    p->InsertBefore(a, c);
    EXPECT_EQ(Names(p.get()), u"BAC");
    p->InsertBefore(c, b);
    EXPECT_EQ(Names(p.get()), u"CBA");
    // A null reference child means the end of the list, for a node that is already a child as
    // well.
    p->InsertBefore(b, nullptr);
    EXPECT_EQ(Names(p.get()), u"CAB");
}

TEST_F(NodeTest, AppendMovesFromAnotherParent) {
    std::unique_ptr<Element> p(E(u"p"));
    std::unique_ptr<Element> q(E(u"q"));
    Element* a = E(u"a");
    p->AppendChild(a);
    // Appending detaches the node from its old parent first, so no node is ever listed under two
    // parents.
    q->AppendChild(a);
    EXPECT_EQ(p->GetChildCount(), 0);
    EXPECT_EQ(a->GetParentNode(), q.get());
}

// The numbers are the DOM exception codes: 3 for a forbidden place in the tree, 4 for a node of
// another document, 7 for a read-only node, 8 for a reference node that is not a child, and 11 for
// a null argument.
TEST_F(NodeTest, InsertionErrors) {
    std::unique_ptr<Element> p(E(u"p"));
    Element* child = E(u"c");
    p->AppendChild(child);
    std::unique_ptr<Attr> attr(doc->CreateAttribute(u"x"));
    std::unique_ptr<Element> e(E(u"e"));
    // Declared before the element made from it, so that the document is destroyed after that
    // element.
    std::unique_ptr<Document> other(DOMImplementation().CreateDocument());
    std::unique_ptr<Element> foreign(other->CreateElement(u"f"));
    std::unique_ptr<Element> loose(E(u"loose"));

    EXPECT_EQ(CodeOf([&] { attr->AppendChild(e.get()); }), 3);
    EXPECT_EQ(CodeOf([&] { p->AppendChild(p.get()); }), 3);
    // The parent would become a child of its own child, so ancestors have to be checked as well as
    // the node itself.
    EXPECT_EQ(CodeOf([&] { child->AppendChild(p.get()); }), 3);
    EXPECT_EQ(CodeOf([&] { p->AppendChild(foreign.get()); }), 4);
    EXPECT_EQ(CodeOf([&] { p->AppendChild(nullptr); }), 11);
    EXPECT_EQ(CodeOf([&] { p->RemoveChild(nullptr); }), 11);
    EXPECT_EQ(CodeOf([&] { p->RemoveChild(loose.get()); }), 8);
    EXPECT_EQ(CodeOf([&] { p->InsertBefore(e.get(), loose.get()); }), 8);
    EXPECT_EQ(CodeOf([&] { p->ReplaceChild(e.get(), loose.get()); }), 8);
    EXPECT_EQ(CodeOf([&] { p->ReplaceChild(nullptr, child); }), 11);
    // The second argument keeps the flag off the descendants; the parent's own flag is enough to
    // block both adding and removing.
    p->SetReadOnly(true, false);
    EXPECT_EQ(CodeOf([&] { p->AppendChild(e.get()); }), 7);
    EXPECT_EQ(CodeOf([&] { p->RemoveChild(child); }), 7);
    p->SetReadOnly(false, false);
    // None of the refused calls may leave a trace: the list is as before, and e is still detached
    // and owned by its smart pointer.
    EXPECT_EQ(Names(p.get()), u"c");
    EXPECT_EQ(e->GetParentNode(), nullptr);
}

TEST_F(NodeTest, NodeWithoutOwnerIsAccepted) {
    std::unique_ptr<Element> p(E(u"p"));
    // Made with new instead of through the document, so it has no owner. Appending accepts it and
    // leaves the owner null rather than filling it in.
    Element* bare = new Element(u"bare");
    p->AppendChild(bare);
    EXPECT_EQ(bare->GetOwnerDocument(), nullptr);
}

TEST_F(NodeTest, OwnerThatDiffersFromTheParentsSurvivesMoves) {
    // Most nodes answer their parent's owner; these do not, and must keep their own.
    std::unique_ptr<Document> other(DOMImplementation().CreateDocument());
    std::unique_ptr<Element> p(E(u"p"));
    Element* bare = new Element(u"bare");
    p->AppendChild(bare);
    Text* leaf = new Text(u"t");
    bare->AppendChild(leaf);
    EXPECT_EQ(bare->GetOwnerDocument(), nullptr);
    EXPECT_EQ(leaf->GetOwnerDocument(), nullptr);
    std::unique_ptr<Element> owned(E(u"owned"));
    // The rule is not symmetric: a node without owner may go under an owned parent, but an owned
    // node may not go under a parent without owner.
    EXPECT_EQ(CodeOf([&] { bare->AppendChild(owned.get()); }), 4);

    std::unique_ptr<Node> out(p->RemoveChild(bare));
    EXPECT_EQ(bare->GetOwnerDocument(), nullptr);
    EXPECT_EQ(leaf->GetOwnerDocument(), nullptr);
    // The new owner reaches the child too, and from then on the node counts as foreign to p, so
    // appending it is refused.
    bare->SetOwnerDocument(other.get());
    EXPECT_EQ(leaf->GetOwnerDocument(), other.get());
    EXPECT_EQ(CodeOf([&] { p->AppendChild(bare); }), 4);

    // A node moved under another parent while attached keeps the owner it was given.
    std::unique_ptr<Element> q(E(u"q"));
    Element* moved = E(u"m");
    q->AppendChild(moved);
    moved->SetOwnerDocument(other.get());
    EXPECT_EQ(moved->GetOwnerDocument(), other.get());
    EXPECT_EQ(q->GetOwnerDocument(), doc.get());
    std::unique_ptr<Node> back(q->RemoveChild(moved));
    EXPECT_EQ(moved->GetOwnerDocument(), other.get());
    // The owner has to match again before the append below; with the other document still set, it
    // would be refused with code 4.
    moved->SetOwnerDocument(doc.get());
    // Releasing passes ownership to q without deleting the node, so the raw pointer stays usable
    // in the checks that follow.
    q->AppendChild(back.release());
    EXPECT_EQ(moved->GetOwnerDocument(), doc.get());
    std::unique_ptr<Node> copy(q->CloneNode(true));
    EXPECT_EQ(copy->GetChild(0)->GetOwnerDocument(), doc.get());
}

TEST_F(NodeTest, ReplaceChildRelinksAndHandsBackOld) {
    std::unique_ptr<Element> p(E(u"p"));
    p->AppendChild(E(u"A"));
    Element* b = E(u"B");
    p->AppendChild(b);
    p->AppendChild(E(u"C"));
    // The replaced node comes back fully detached and belongs to the caller, so it is held in a
    // smart pointer here.
    std::unique_ptr<Node> old(p->ReplaceChild(E(u"X"), b));
    EXPECT_EQ(old.get(), b);
    EXPECT_EQ(old->GetParentNode(), nullptr);
    EXPECT_EQ(old->GetNextSibling(), nullptr);
    EXPECT_EQ(Names(p.get()), u"AXC");
}

TEST_F(NodeTest, FragmentAppendAndInsert) {
    std::unique_ptr<Element> p(E(u"p"));
    p->AppendChild(E(u"A"));
    Element* z = E(u"Z");
    p->AppendChild(z);
    std::unique_ptr<DocumentFragment> f(doc->CreateDocumentFragment());
    f->AppendChild(E(u"B"));
    f->AppendChild(E(u"C"));
    // The call answers the fragment itself, not the inserted children. These move out of it, which
    // leaves it empty and ready to be filled again, as the second half does.
    EXPECT_EQ(p->InsertBefore(f.get(), z), f.get());
    EXPECT_EQ(Names(p.get()), u"ABCZ");
    EXPECT_EQ(f->GetChildCount(), 0);
    f->AppendChild(E(u"D"));
    p->AppendChild(f.get());
    EXPECT_EQ(Names(p.get()), u"ABCZD");
    EXPECT_EQ(p->GetChild(4)->GetParentNode(), p.get());
}

TEST_F(NodeTest, RefusedFragmentIsRolledBack) {
    std::unique_ptr<Attr> attr(doc->CreateAttribute(u"at"));
    attr->AppendChild(doc->CreateTextNode(u"v"));
    std::unique_ptr<DocumentFragment> f(doc->CreateDocumentFragment());
    f->AppendChild(doc->CreateTextNode(u"1"));
    // Placed between two texts that would be accepted, so the refusal comes when the first text
    // may already have moved. Only a real rollback brings back all three children in order.
    f->AppendChild(E(u"E"));  // an attribute cannot hold an element
    f->AppendChild(doc->CreateTextNode(u"3"));

    // Append: no exception, the fragment is answered and keeps its children.
    EXPECT_EQ(attr->AppendChild(f.get()), f.get());
    EXPECT_EQ(attr->GetChildCount(), 1);
    EXPECT_EQ(f->GetChildCount(), 3);
    EXPECT_EQ(Names(f.get()), u"#text" u"E" u"#text");
    for (int32_t i = 0; i < 3; ++i) { EXPECT_EQ(f->GetChild(i)->GetParentNode(), f.get()); }

    // Insert: the same refusal raises.
    EXPECT_EQ(CodeOf([&] { attr->InsertBefore(f.get(), attr->GetChild(0)); }), 3);
    EXPECT_EQ(attr->GetChildCount(), 1);
    EXPECT_EQ(f->GetChildCount(), 3);

    // Replace: old goes back to its place.
    Node* old = attr->GetChild(0);
    // Replacing must also keep the old child: it has to be the same node, at the same index, with
    // its parent set.
    EXPECT_EQ(CodeOf([&] { attr->ReplaceChild(f.get(), old); }), 3);
    EXPECT_EQ(attr->GetChild(0), old);
    EXPECT_EQ(old->GetParentNode(), attr.get());
    EXPECT_EQ(f->GetChildCount(), 3);
}

TEST_F(NodeTest, ReplaceWithFragment) {
    std::unique_ptr<Element> p(E(u"p"));
    p->AppendChild(E(u"A"));
    Element* b = E(u"B");
    p->AppendChild(b);
    p->AppendChild(E(u"C"));
    std::unique_ptr<DocumentFragment> f(doc->CreateDocumentFragment());
    f->AppendChild(E(u"X"));
    f->AppendChild(E(u"Y"));
    // The fragment's children take the place of the one old child in their own order, so the list
    // grows from three to four.
    std::unique_ptr<Node> old(p->ReplaceChild(f.get(), b));
    EXPECT_EQ(old.get(), b);
    EXPECT_EQ(Names(p.get()), u"AXYC");
}

TEST_F(NodeTest, DeepAndShallowClone) {
    std::unique_ptr<Element> p(E(u"p"));
    p->SetLine(4);
    p->SetAttribute(u"k", u"v");
    Element* c = E(u"c");
    p->AppendChild(c);
    c->AppendChild(doc->CreateTextNode(u"text"));
    // Set on the source just before copying, to show that these two flags stay behind while the
    // line number and attributes go along.
    p->SetReadOnly(true, false);
    p->SetMarked(true, false);

    std::unique_ptr<Element> deep(static_cast<Element*>(p->CloneNode(true)));
    EXPECT_EQ(deep->GetParentNode(), nullptr);
    EXPECT_EQ(deep->GetLine(), 4);
    EXPECT_FALSE(deep->IsReadOnly());
    EXPECT_FALSE(deep->IsMarked());
    EXPECT_EQ(deep->GetAttribute(u"k"), u"v");
    ASSERT_EQ(deep->GetChildCount(), 1);
    EXPECT_NE(deep->GetChild(0), c);
    EXPECT_EQ(deep->GetChild(0)->GetText(), u"text");
    EXPECT_EQ(deep->GetOwnerDocument(), doc.get());

    // Attributes are part of the element itself, so even a shallow copy has them; only the
    // children are left out.
    std::unique_ptr<Element> shallow(static_cast<Element*>(p->CloneNode(false)));
    EXPECT_EQ(shallow->GetChildCount(), 0);
    EXPECT_EQ(shallow->GetAttribute(u"k"), u"v");

    std::unique_ptr<Document> other(DOMImplementation().CreateDocument());
    // The target document has to reach every level of the copy, so the child's text and the
    // attribute are checked besides the top node.
    std::unique_ptr<Node> moved(p->CloneNode(true, other.get()));
    EXPECT_EQ(moved->GetOwnerDocument(), other.get());
    EXPECT_EQ(moved->GetChild(0)->GetChild(0)->GetOwnerDocument(), other.get());
    EXPECT_EQ(static_cast<Element*>(moved.get())->GetAttributeAt(0)->GetOwnerDocument(), other.get());
}

TEST_F(NodeTest, MarkedAndReadOnlyRecurse) {
    std::unique_ptr<Element> p(E(u"p"));
    Element* c = E(u"c");
    p->AppendChild(c);
    // The expected answers are the mark as it was before the call: false the first time, true the
    // second. The second argument decides whether descendants change too, which is why c stays
    // marked when only p is cleared.
    EXPECT_FALSE(p->SetMarked(true, true));
    EXPECT_TRUE(c->IsMarked());
    EXPECT_TRUE(p->SetMarked(false, false));
    EXPECT_TRUE(c->IsMarked());
    p->SetReadOnly(true, true);
    EXPECT_EQ(CodeOf([&] { c->SetNodeValue(u"x"); }), 7);
}

TEST_F(NodeTest, NodeListAndDefaultNamedMap) {
    std::unique_ptr<Element> p(E(u"p"));
    p->AppendChild(E(u"a"));
    p->AppendChild(E(u"b"));
    NodeList list(p.get());
    EXPECT_EQ(list.GetLength(), 2);
    EXPECT_EQ(list.Item(1)->GetNodeName(), u"b");
    EXPECT_EQ(NodeList(nullptr).GetLength(), 0);

    // Built on a plain element, the map works on its children: looking up, setting and removing by
    // name act on the list of p.
    NamedNodeMap map(p.get());
    EXPECT_EQ(map.GetNamedItem(u"b"), p->GetChild(1));
    EXPECT_EQ(map.GetNamedItem(u"z"), nullptr);
    // Code 10 is the DOM's answer for an item already in use; here the node is a child of p
    // already.
    EXPECT_EQ(CodeOf([&] { map.SetNamedItem(p->GetChild(0)); }), 10);
    std::unique_ptr<Node> removed(map.RemoveNamedItem(u"a"));
    EXPECT_EQ(removed->GetNodeName(), u"a");
    EXPECT_EQ(CodeOf([&] { map.RemoveNamedItem(u"a"); }), 8);
    Element* bare = new Element(u"n");
    map.SetNamedItem(bare);
    // Unlike AppendChild, which leaves a node without owner as it is, setting it through the map
    // gives it the document.
    EXPECT_EQ(bare->GetOwnerDocument(), doc.get());
    EXPECT_EQ(map.GetLength(), 2);
}

TEST_F(NodeTest, NamesAreSharedButComparedByContent) {
    std::unique_ptr<Element> a(E(u"same"));
    std::unique_ptr<Element> b(E(u"same"));
    // Compares addresses, not text: equal names must be one shared string.
    EXPECT_EQ(&a->GetNodeName(), &b->GetNodeName());
    EXPECT_EQ(CodeOf([&] { a->SetNodeName(u"1bad"); }), 5);
    std::unique_ptr<Text> t(doc->CreateTextNode(u""));
    // An element refuses a malformed name with code 5, but a text node takes any string.
    t->SetNodeName(u"any name at all");
    EXPECT_EQ(t->GetNodeName(), u"any name at all");
}

// Character data takes its kind's name until renamed; the new name stays with the node, goes
// with its copies, and a return to the kind's name sticks too.
TEST_F(NodeTest, CharacterDataNamesFollowTheirKindUntilRenamed) {
    std::unique_ptr<Text> text(doc->CreateTextNode(u"t"));
    std::unique_ptr<Comment> comment(doc->CreateComment(u"c"));
    std::unique_ptr<CDATASection> section(doc->CreateCDATASection(u"s"));
    EXPECT_EQ(text->GetNodeName(), u"#text");
    EXPECT_EQ(comment->GetNodeName(), u"#comment");
    EXPECT_EQ(section->GetNodeName(), u"#cdata-section");
    comment->SetNodeName(u"renamed");
    // A section that takes the name of another kind changes neither its own kind's default nor the
    // names of text nodes.
    section->SetNodeName(u"#text");
    std::unique_ptr<Node> copy(comment->CloneNode(false));
    EXPECT_EQ(copy->GetNodeName(), u"renamed");
    EXPECT_EQ(section->GetNodeName(), u"#text");
    EXPECT_EQ(text->GetNodeName(), u"#text");
    // The copy was made while the new name was in force, so renaming the original back must not
    // reach it.
    comment->SetNodeName(u"#comment");
    EXPECT_EQ(comment->GetNodeName(), u"#comment");
    EXPECT_EQ(copy->GetNodeName(), u"renamed");
}

// A node keeps its place in a long list only in part: siblings, indexes and edits must still
// come out right past that part's range, for children and for an attribute of the parent.
TEST_F(NodeTest, LongListsKeepTheirSiblings) {
    // Longer than 65536, so that positions no longer fit in 16 bits.
    constexpr int32_t kCount = 70000;
    Element* p = E(u"p");
    doc->AppendChild(p);
    for (int32_t i = 0; i < kCount; ++i) p->AppendChild(doc->CreateTextNode(u"t"));
    p->SetAttribute(u"a", u"v");
    EXPECT_EQ(p->FindAttribute(u"a")->GetNextSibling(), nullptr);
    auto expectLinked = [&](int32_t count) {
        // Looks on both sides of 32768 and 65536, where a stored position of 15 or 16 bits would
        // wrap, and near the two ends. The last index is count - 2 because every tested child
        // needs a next sibling.
        for (int32_t i : {1, 32767, 32768, 32769, 65535, 65536, 65537, count - 2}) {
            Node* child = p->GetChild(i);
            EXPECT_EQ(child->GetPreviousSibling(), p->GetChild(i - 1)) << i;
            EXPECT_EQ(child->GetNextSibling(), p->GetChild(i + 1)) << i;
        }
        EXPECT_EQ(p->GetLastChild()->GetNextSibling(), nullptr);
    };
    expectLinked(kCount);
    // Removing near the front moves every later node down by one, so the positions around each
    // limit all change.
    delete p->RemoveChild(p->GetChild(5));
    expectLinked(kCount - 1);
    p->InsertBefore(E(u"front"), p->GetFirstChild());
    // Inserted before the node at 40000, it takes that index and pushes the old one to 40001. One
    // removal and two insertions make the count 70001.
    p->InsertBefore(E(u"far"), p->GetChild(40000));
    expectLinked(kCount + 1);
    EXPECT_EQ(p->GetChild(40000)->GetNodeName(), u"far");
    EXPECT_EQ(p->GetChild(40001)->GetPreviousSibling()->GetNodeName(), u"far");
    std::unique_ptr<Node> far(p->RemoveChild(p->GetChild(40000)));
    EXPECT_EQ(far->GetNextSibling(), nullptr);
    EXPECT_EQ(p->GetChild(40000)->GetPreviousSibling(), p->GetChild(39999));
}

// Nodes keep their names as numbers into the shared table. Threads that number the same new
// names at once, each in its own order and past the end of a page of numbers, must agree on one
// number per name, and a number must stand for the same shared copy on every thread.
TEST(StringTableTest, ThreadsAgreeOnNumbers) {
    constexpr int kThreads = 4;
    constexpr int kNames = 5000;
    std::vector<std::u16string> names;
    for (int i = 0; i < kNames; ++i) {
        std::string text = "numbered-name-" + std::to_string(i);
        names.emplace_back(text.begin(), text.end());
    }
    // One row per thread, sized in advance: each thread writes only to its own row, so the results
    // need no lock.
    std::vector<std::vector<uint32_t>> numbers(kThreads, std::vector<uint32_t>(kNames));
    std::vector<std::vector<const std::u16string*>> copies(kThreads, std::vector<const std::u16string*>(kNames));
    std::vector<std::thread> threads;
    // The thread number is captured by value, as the loop goes on changing the variable while the
    // threads run.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            constexpr int kSteps[kThreads] = {1, 3, 7, kNames - 1};  // each prime to kNames: every name once
            for (int k = 0; k < kNames; ++k) {
                // The step and the start differ per thread, so they meet the names in different
                // orders. Thread 3 steps by 4999, which is one back modulo 5000: it starts at 2931
                // and goes on with 2930. The largest product stays near 25 million and fits in an
                // int.
                int i = (k * kSteps[t] + t * 977) % kNames;
                numbers[t][i] = StringTable::Number(names[i]);
                copies[t][i] = &StringTable::Name(numbers[t][i]);
            }
        });
    for (std::thread& thread : threads) thread.join();
    // Sorting puts equal numbers side by side, so finding no equal neighbours proves that no two
    // names share a number.
    std::vector<uint32_t> sorted = numbers[0];
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(numbers[t], numbers[0]);
        EXPECT_EQ(copies[t], copies[0]);
    }
    for (int i = 0; i < kNames; ++i) {
        EXPECT_EQ(*copies[0][i], names[i]);
        // Interning must lead to the same copy as the number does, not just to an equal string.
        EXPECT_EQ(copies[0][i], StringTable::Intern(names[i]));
    }
}

// A name the thread interned or met before keeps being judged as an XML name: the remembered
// answer must be the name's own, whichever way it was met first.
TEST(StringTableTest, XmlNamesAreToldFromOtherNamesMetBefore) {
    struct Case {
        std::u16string name;
        bool xmlName;
    };
    const Case cases[] = {{u"spot", true},   {u"a:b-c.d_e", true}, {u"\u5730\u70b9", true}, {u"1spot", false},
                          {u"sp ot", false}, {u"", false},         {u"-x", false}};
    for (bool internedFirst : {true, false})
        for (const Case& c : cases) {
            // Adding the underscore would turn the empty name into "_", which is a valid name, and
            // the expected answer would no longer hold.
            if (!internedFirst && c.name.empty()) continue;
            // A trailing "_" keeps each name what it was, and makes one this thread never met.
            std::u16string name = internedFirst ? c.name : c.name + u"_";
            if (internedFirst) StringTable::Number(name);
            // The first round may have to work the answer out; the second meets a name this thread
            // has already asked about, so a remembered answer is tested as well.
            for (int round = 0; round < 2; ++round) {
                uint32_t number = 0;
                bool xmlName = StringTable::XmlNameNumber(name, number);
                EXPECT_EQ(xmlName, c.xmlName) << round << internedFirst;
                // The number is looked at only when the name was accepted, as nothing here relies
                // on it after a refusal.
                if (xmlName) { EXPECT_EQ(&StringTable::Name(number), StringTable::Intern(name)); }
            }
        }
}

}  // namespace

namespace {

// Every node below `node` (attributes included) must sit one deeper than its parent.
void ExpectDepths(const Node* node, int expected) {
    EXPECT_EQ(node->GetDepth(), expected) << std::string(node->GetNodeName().begin(), node->GetNodeName().end());
    for (const Node* c = node->GetFirstChild(); c; c = c->GetNextSibling()) ExpectDepths(c, expected + 1);
    if (node->GetNodeType() == ELEMENT_NODE) {
        auto* e = static_cast<const Element*>(node);
        for (int32_t i = 0; i < e->GetAttributeCount(); ++i) ExpectDepths(e->GetAttributeAt(i), expected + 1);
    }
}

}  // namespace

// Depths follow subtrees wherever they move: appended deeper or shallower, taken out, replaced,
// brought in through a fragment, copied.
TEST_F(NodeTest, DepthsFollowMovedSubtrees) {
    Element* root = E(u"r");
    doc->AppendChild(root);
    Element* a = E(u"a");
    Element* b = E(u"b");
    a->AppendChild(b);
    b->AppendChild(doc->CreateTextNode(u"t"));
    b->SetAttribute(u"k", u"v");
    Element* deep = E(u"d");
    root->AppendChild(deep);
    // A detached subtree counts from its own top: a is 0, b is 1, and the text and attribute of b
    // are 2.
    ExpectDepths(a, 0);

    deep->AppendChild(a);
    ExpectDepths(doc.get(), 0);
    // The levels are document 0, r 1, d 2, a 3 and b 4. Only a was moved, so the depth of b shows
    // that the change went down the subtree.
    EXPECT_EQ(b->GetDepth(), 4);
    root->AppendChild(a);  // up one level
    ExpectDepths(doc.get(), 0);
    EXPECT_EQ(b->GetDepth(), 3);

    // The returned pointer can be ignored because a still refers to the node, which is attached
    // again below.
    root->RemoveChild(a);
    ExpectDepths(a, 0);
    DocumentFragment* fragment = doc->CreateDocumentFragment();
    fragment->AppendChild(a);
    deep->InsertBefore(fragment, nullptr);
    // The fragment is empty after the insertion, so deleting it does not touch a, which now
    // belongs to d.
    delete fragment;
    ExpectDepths(doc.get(), 0);
    EXPECT_EQ(b->GetDepth(), 4);

    Element* c = E(u"c");
    std::unique_ptr<Node> old(root->ReplaceChild(c, deep));
    ExpectDepths(doc.get(), 0);
    ExpectDepths(old.get(), 0);
    // The replaced d becomes a top of its own at depth 0, with a at 1 and b at 2.
    EXPECT_EQ(b->GetDepth(), 2);
    // Takes a out of the detached d and puts it back into the document; the copy made next must
    // get the same depths from its new place, not from its source.
    c->AppendChild(a);
    c->AppendChild(a->CloneNode(true));
    ExpectDepths(doc.get(), 0);
    EXPECT_EQ(static_cast<Element*>(c->GetLastChild())->GetFirstChild()->GetDepth(), 4);
}

// The list keeps one node in place and moves to an array from the second on; every edit must
// agree with a plain vector on both sides of that change, and back down to nothing.
TEST(CompactNodeListTest, AgreesWithAVectorAcrossItsStorageChange) {
    std::unique_ptr<Document> doc(DOMImplementation().CreateDocument());
    // Owns the nodes throughout, as the lists under test hold plain pointers. Declared after the
    // document, so the nodes are destroyed before it.
    std::vector<std::unique_ptr<Node>> pool;
    for (int i = 0; i < 12; ++i) pool.emplace_back(doc->CreateElement(u"n"));
    auto node = [&](int i) { return pool[static_cast<std::size_t>(i)].get(); };

    struct Step {
        char op;  // p: push_back, i: Insert at `at`, e: Erase at `at`, r: Remove node, s: Set at `at`
        int at;
        int node;
    };
    // Each script crosses between no node, one node and several. The second grows to 1 2 0, then
    // shrinks through 2 0 and 2 to nothing. The fourth holds node 0 twice, and the last removes
    // node 9, which is not in the list.
    const std::vector<std::vector<Step>> scripts = {
        {{'p', 0, 0}, {'e', 0, 0}, {'p', 0, 1}},
        {{'i', 0, 0}, {'i', 0, 1}, {'i', 1, 2}, {'e', 0, 0}, {'e', 1, 0}, {'e', 0, 0}},
        {{'p', 0, 0}, {'p', 0, 1}, {'p', 0, 2}, {'p', 0, 3}, {'p', 0, 4}, {'p', 0, 5}, {'i', 3, 6}, {'s', 0, 7},
         {'r', 0, 3}, {'e', 5, 0}, {'e', 0, 0}},
        {{'p', 0, 0}, {'p', 0, 1}, {'p', 0, 0}, {'r', 0, 0}, {'r', 0, 1}, {'p', 0, 2}},
        {{'p', 0, 0}, {'s', 0, 1}, {'i', 1, 2}, {'i', 0, 3}, {'r', 0, 9}},
    };
    for (std::size_t n = 0; n < scripts.size(); ++n) {
        CompactNodeList list;
        std::vector<Node*> model;
        for (const Step& step : scripts[n]) {
            switch (step.op) {
            case 'p':
                list.push_back(node(step.node));
                model.push_back(node(step.node));
                break;
            case 'i':
                list.Insert(static_cast<std::size_t>(step.at), node(step.node));
                model.insert(model.begin() + step.at, node(step.node));
                break;
            case 'e':
                list.Erase(static_cast<std::size_t>(step.at));
                model.erase(model.begin() + step.at);
                break;
            case 'r':
                list.Remove(node(step.node));
                // Drops every occurrence, which sets the rule for the list: in the fourth script
                // one removal of node 0 turns 0 1 0 into 1.
                model.erase(std::remove(model.begin(), model.end(), node(step.node)), model.end());
                break;
            case 's':
                list.Set(static_cast<std::size_t>(step.at), node(step.node));
                model[static_cast<std::size_t>(step.at)] = node(step.node);
                break;
            }
            // Stops the test at the first difference, since later steps use positions that make
            // sense only while both lists agree.
            ASSERT_EQ(std::vector<Node*>(list.begin(), list.end()), model) << "script " << n;
            ASSERT_EQ(list.size(), model.size());
            ASSERT_EQ(list.empty(), model.empty());
            if (!model.empty()) {
                EXPECT_EQ(list.front(), model.front());
                EXPECT_EQ(list.back(), model.back());
            }
        }
        // Replaces the contents as a whole, starting from whatever storage the script left behind.
        list.Assign(model);
        EXPECT_EQ(std::vector<Node*>(list.begin(), list.end()), model);
    }
}

// A child held in place and one held in the array: removing, replacing and inserting around the
// first child keeps links, indexes and depths straight.
TEST_F(NodeTest, SingleChildEditsKeepTheLinks) {
    Element* p = E(u"p");
    doc->AppendChild(p);
    Element* a = E(u"a");
    p->AppendChild(a);
    EXPECT_EQ(Names(p), u"a");
    Element* b = E(u"b");
    // The result is not kept; a still points to the replaced node and is used to delete it.
    p->ReplaceChild(b, a);
    EXPECT_EQ(Names(p), u"b");
    delete a;
    // From here the list holds more than one child; the two removals below bring it back to b
    // alone, and the last one to nothing.
    p->InsertBefore(E(u"c"), b);
    p->InsertBefore(E(u"d"), nullptr);
    EXPECT_EQ(Names(p), u"cbd");
    delete p->RemoveChild(p->GetFirstChild());
    delete p->RemoveChild(p->GetLastChild());
    EXPECT_EQ(Names(p), u"b");
    EXPECT_EQ(b->GetDepth(), 2);
    delete p->RemoveChild(b);
    EXPECT_FALSE(p->HasChildNodes());
    EXPECT_EQ(p->GetFirstChild(), nullptr);
    EXPECT_EQ(Names(p), u"");
}

// Nodes that left a list, attributes, and a node whose parent was set from outside the list
// report no siblings; the ones that stay keep theirs after edits at the front and the middle.
TEST_F(NodeTest, OnlyNodesInAListHaveSiblings) {
    Element* p = E(u"p");
    doc->AppendChild(p);
    for (const char16_t* name : {u"a", u"b", u"c", u"d", u"e"}) p->AppendChild(E(name));
    Node* a = p->GetChild(0);
    Node* c = p->GetChild(2);
    Node* e = p->GetChild(4);
    std::unique_ptr<Node> removed(p->RemoveChild(a));
    std::unique_ptr<Node> replaced(p->ReplaceChild(E(u"x"), c));
    // Taking out a from the front gives b c d e, and x then takes the place of c.
    EXPECT_EQ(Names(p), u"bxde");
    for (Node* gone : {removed.get(), replaced.get()}) {
        EXPECT_EQ(gone->GetPreviousSibling(), nullptr);
        EXPECT_EQ(gone->GetNextSibling(), nullptr);
    }
    // A node that had left the list must get working links again when it returns, and e must now
    // see it as its previous sibling.
    p->InsertBefore(removed.release(), e);
    EXPECT_EQ(Names(p), u"bxdae");
    EXPECT_EQ(e->GetPreviousSibling()->GetNodeName(), u"a");

    p->SetAttribute(u"k", u"v");
    p->SetAttribute(u"l", u"w");
    // The element has two attributes here, yet neither reports the other as a sibling.
    Node* k = p->FindAttribute(u"k");
    EXPECT_EQ(k->GetNextSibling(), nullptr);
    EXPECT_EQ(p->FindAttribute(u"l")->GetPreviousSibling(), nullptr);

    std::unique_ptr<Element> loose(E(u"z"));
    // Sets the parent without adding the node to the child list, so having a parent must not be
    // taken as proof of having a place in it.
    loose->SetParent(p);
    EXPECT_EQ(loose->GetPreviousSibling(), nullptr);
    EXPECT_EQ(loose->GetNextSibling(), nullptr);
    // Clears the parent again before the smart pointer destroys the node, because p never listed
    // it as a child.
    loose->SetParent(nullptr);
}
