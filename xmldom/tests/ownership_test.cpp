// Ownership and life-time cases. They assert results here and are run a second time in the
// sanitized test executable, where a freed map entry or a leak fails the run.
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "xmldom/input_source.h"
#include "xmldom/node_arena.h"
#include "xmldom/tests/model_builder.h"

using namespace uDOX;
using namespace xmldom_testing;

namespace {

std::unique_ptr<Document> DocumentWithIds() {
    std::unique_ptr<Document> doc(MakeDocumentWithDtd(u"r"));
    Declare(*doc, u"r", "ANY");
    Declare(*doc, u"e", "ANY");
    DeclareAttribute(*doc, u"e", u"id", "ID");
    DeclareAttribute(*doc, u"e", u"ref", "IDREF");
    doc->AppendChild(doc->CreateElement(u"r"));
    return doc;
}

Element* Root(Document& doc) { return static_cast<Element*>(doc.GetChild(0, ELEMENT_NODE)); }

TEST(OwnershipTest, DestroyedIdAttributeFreesItsValue) {
    auto doc = DocumentWithIds();
    Element* first = doc->CreateElement(u"e");
    Root(*doc)->AppendChild(first);
    first->SetAttribute(u"id", u"spot1");
    delete Root(*doc)->RemoveChild(first);
    EXPECT_EQ(doc->GetIdMap().Find(u"spot1"), nullptr);

    Element* second = doc->CreateElement(u"e");
    Root(*doc)->AppendChild(second);
    EXPECT_EQ(CodeOf([&] { second->SetAttribute(u"id", u"spot1"); }), 0);
    EXPECT_EQ(doc->GetIdMap().Find(u"spot1"), second->FindAttribute(u"id"));
}

TEST(OwnershipTest, DestroyedSubtreeLeavesNoIdrefEntry) {
    auto doc = DocumentWithIds();
    RecordingSink sink;
    doc->SetValidationSink(&sink);
    Element* holder = doc->CreateElement(u"e");
    Element* referrer = doc->CreateElement(u"e");
    Root(*doc)->AppendChild(holder);
    holder->AppendChild(referrer);
    referrer->SetAttribute(u"ref", u"ghost");
    EXPECT_FALSE(doc->CheckIdReferences());
    sink.reports.clear();

    delete Root(*doc)->RemoveChild(holder);
    EXPECT_TRUE(doc->CheckIdReferences());
    EXPECT_TRUE(sink.reports.empty());
}

TEST(OwnershipTest, SecondReferrerStaysCheckedWhenTheFirstIsDestroyed) {
    auto doc = DocumentWithIds();
    RecordingSink sink;
    doc->SetValidationSink(&sink);
    Element* a = doc->CreateElement(u"e");
    Element* b = doc->CreateElement(u"e");
    Root(*doc)->AppendChild(a);
    Root(*doc)->AppendChild(b);
    a->SetAttribute(u"ref", u"ghost");
    b->SetAttribute(u"ref", u"ghost");
    delete Root(*doc)->RemoveChild(a);
    EXPECT_FALSE(doc->CheckIdReferences());
    ASSERT_EQ(sink.reports.size(), 1u);
    EXPECT_EQ(sink.node, b);
}

TEST(OwnershipTest, AttributeOutlivingItsDocument) {
    Element* loose;
    {
        auto doc = DocumentWithIds();
        Element* e = doc->CreateElement(u"e");
        Root(*doc)->AppendChild(e);
        e->SetAttribute(u"id", u"kept");
        loose = static_cast<Element*>(Root(*doc)->RemoveChild(e));
    }
    // The map that held the attribute is gone; destroying the attribute must not reach it.
    delete loose;
}

TEST(OwnershipTest, ChangedValueLeavesNoStaleEntry) {
    auto doc = DocumentWithIds();
    Element* e = doc->CreateElement(u"e");
    Root(*doc)->AppendChild(e);
    e->SetAttribute(u"ref", u"old");
    e->SetAttribute(u"ref", u"new");
    EXPECT_EQ(doc->GetIdRefMap().Find(u"old"), nullptr);
    doc->GetOptions().validate = 0;
    e->SetAttribute(u"ref", u"unchecked");
    EXPECT_EQ(doc->GetIdRefMap().Find(u"new"), nullptr);
    delete Root(*doc)->RemoveChild(e);
    EXPECT_TRUE(doc->GetIdRefMap().Empty());
}

TEST(OwnershipTest, IdFollowsItsValue) {
    auto doc = DocumentWithIds();
    Element* e = doc->CreateElement(u"e");
    Root(*doc)->AppendChild(e);
    e->SetAttribute(u"id", u"first");
    e->SetAttribute(u"id", u"first");  // the same value again keeps the one entry
    Attr* id = e->FindAttribute(u"id");
    EXPECT_EQ(doc->GetIdMap().Find(u"first"), id);
    e->SetAttribute(u"id", u"second");
    EXPECT_EQ(doc->GetIdMap().Find(u"first"), nullptr);
    EXPECT_EQ(doc->GetIdMap().Find(u"second"), id);
    // Another element may now take the old value, and the moved one keeps its new one.
    Element* f = doc->CreateElement(u"e");
    Root(*doc)->AppendChild(f);
    EXPECT_EQ(CodeOf([&] { f->SetAttribute(u"id", u"first"); }), 0);
    EXPECT_EQ(CodeOf([&] { f->SetAttribute(u"id", u"second"); }), 21);
    EXPECT_EQ(doc->GetIdMap().Find(u"first"), f->FindAttribute(u"id"));
    delete Root(*doc)->RemoveChild(e);
    EXPECT_EQ(doc->GetIdMap().Find(u"second"), nullptr);
    delete Root(*doc)->RemoveChild(f);
    EXPECT_TRUE(doc->GetIdMap().Empty());
}

// An attribute entered in one document's maps leaves them when it, or a subtree holding it,
// moves to another owner: freed later, it must not be left behind there. Its copies are entered
// nowhere until their own value is set.
TEST(OwnershipTest, IdsLeaveTheMapsOfTheOwnerTheyLeave) {
    auto doc = DocumentWithIds();
    auto other = DocumentWithIds();
    Element* outer = doc->CreateElement(u"e");
    Element* inner = doc->CreateElement(u"e");
    outer->AppendChild(inner);
    Root(*doc)->AppendChild(outer);
    outer->SetAttribute(u"id", u"outer");
    inner->SetAttribute(u"id", u"inner");
    inner->SetAttribute(u"ref", u"outer");
    std::unique_ptr<Node> copy(inner->FindAttribute(u"id")->CloneNode(true));
    EXPECT_EQ(static_cast<Attr*>(copy.get())->GetDeclaredType(), ATTR_ID);
    copy.reset();
    EXPECT_EQ(doc->GetIdMap().Find(u"inner"), inner->FindAttribute(u"id"));
    std::unique_ptr<Node> moved(Root(*doc)->RemoveChild(outer));
    EXPECT_EQ(doc->GetIdMap().Find(u"outer"), outer->FindAttribute(u"id"));  // removed, still owned
    moved->SetOwnerDocument(other.get());
    EXPECT_TRUE(doc->GetIdMap().Empty());
    EXPECT_TRUE(doc->GetIdRefMap().Empty());
    moved.reset();
    Element* kept = doc->CreateElement(u"e");
    Root(*doc)->AppendChild(kept);
    kept->SetAttribute(u"id", u"kept");
    std::unique_ptr<NamedNodeMap> attributes(kept->GetAttributes());
    Node* loose = attributes->RemoveNamedItem(u"id");
    EXPECT_EQ(doc->GetIdMap().Find(u"kept"), loose);
    loose->SetOwnerDocument(other.get());
    EXPECT_EQ(doc->GetIdMap().Find(u"kept"), nullptr);
    delete loose;
}

TEST(OwnershipTest, RefusedCloneFreesWhatItBuilt) {
    auto doc = DocumentWithIds();
    Element* e = doc->CreateElement(u"e");
    Root(*doc)->AppendChild(e);
    e->AppendChild(doc->CreateElement(u"e"));
    EXPECT_EQ(CodeOf([&] { e->SetAttribute(u"undeclared", u"v"); }), 19);
    // Copies attach their attributes through the same check, which refuses the copy.
    EXPECT_EQ(CodeOf([&] { delete e->CloneNode(true); }), 19);
}

TEST(OwnershipTest, RefusedValueIsNotStored) {
    auto doc = DocumentWithIds();
    Element* a = doc->CreateElement(u"e");
    Element* b = doc->CreateElement(u"e");
    Root(*doc)->AppendChild(a);
    Root(*doc)->AppendChild(b);
    a->SetAttribute(u"id", u"one");
    b->SetAttribute(u"id", u"two");
    EXPECT_EQ(CodeOf([&] { b->SetAttribute(u"id", u"one"); }), 21);
    EXPECT_EQ(b->GetAttribute(u"id"), u"two");
    EXPECT_EQ(doc->GetIdMap().Find(u"two"), b->FindAttribute(u"id"));
    EXPECT_EQ(CodeOf([&] { b->SetAttribute(u"id", u"2two"); }), 18);
    EXPECT_EQ(doc->GetIdMap().Find(u"two"), b->FindAttribute(u"id"));
}

TEST(OwnershipTest, DocumentsBuiltOnTwoThreads) {
    auto build = [](int seed, int* elements) {
        for (int round = 0; round < 20; ++round) {
            auto doc = DocumentWithIds();
            Element* root = Root(*doc);
            for (int i = 0; i < 200; ++i) {
                Element* e = doc->CreateElement(u"e");
                root->AppendChild(e);
                std::u16string id = u"n" + std::u16string(1, static_cast<char16_t>(u'A' + seed)) +
                                    std::u16string(1, static_cast<char16_t>(0x4E00 + i));
                e->SetAttribute(u"id", id);
                e->SetAttribute(u"ref", id);
                e->SetText(u"t");
            }
            if (!doc->CheckIdReferences()) return;
            *elements = root->GetChildCount(ELEMENT_NODE);
            delete root->RemoveChild(root->GetChild(0));
        }
    };
    int left = 0, right = 0;
    std::thread a(build, 0, &left);
    std::thread b(build, 1, &right);
    a.join();
    b.join();
    EXPECT_EQ(left, 200);
    EXPECT_EQ(right, 200);
}

}  // namespace

namespace {

std::unique_ptr<Document> LoadedSpots() {
    std::unique_ptr<Document> doc(DOMImplementation().CreateDocument());
    StringInputSource source(
        u"<!DOCTYPE list [<!ELEMENT list (spot*)><!ELEMENT spot (#PCDATA)>"
        u"<!ATTLIST spot id ID #REQUIRED near IDREF #IMPLIED>]>"
        u"<list><spot id='a'>one</spot><spot id='b' near='a'>two</spot><!--c--></list>");
    EXPECT_TRUE(doc->Load(source));
    return doc;
}

}  // namespace

// The nodes of a load share an arena whose memory is given back only when the last of them is
// deleted, wherever and whenever that happens.
TEST(OwnershipTest, LoadedNodesKeepTheirArenaUntilTheLastIsDeleted) {
    if (!NodeArena::kEnabled) GTEST_SKIP() << "nodes use the heap in sanitized builds";
    const int64_t before = NodeArena::LiveArenas();
    {
        auto doc = LoadedSpots();
        EXPECT_EQ(NodeArena::LiveArenas(), before + 1);
    }
    EXPECT_EQ(NodeArena::LiveArenas(), before);

    auto doc = LoadedSpots();
    Element* list = Root(*doc);
    Node* second = list->RemoveChild(list->GetChild(1));
    Node* copy = list->CloneNode(true);  // made after the load: not in the arena
    doc.reset();
    EXPECT_EQ(NodeArena::LiveArenas(), before + 1);  // `second` still holds it
    ASSERT_EQ(second->GetNodeName(), u"spot");
    EXPECT_EQ(static_cast<Element*>(second)->GetAttribute(u"near"), u"a");
    EXPECT_EQ(second->GetText(), u"two");
    std::thread([second] { delete second; }).join();
    EXPECT_EQ(NodeArena::LiveArenas(), before);
    EXPECT_EQ(copy->GetChildCount(ELEMENT_NODE), 1);
    EXPECT_EQ(copy->GetChild(0)->GetText(), u"one");
    delete copy;
}

// A document freed whole skips the destructors of the nodes that hold nothing to free; the nodes
// around them that do hold something (a value moved to the heap, a name or an owner noted aside,
// an attribute index, a list grown on the heap) still free it, and the arena goes with the last.
TEST(OwnershipTest, NodesThatHoldSomethingAreFreedAmongThoseThatHoldNothing) {
    if (!NodeArena::kEnabled) GTEST_SKIP() << "nodes use the heap in sanitized builds";
    const int64_t before = NodeArena::LiveArenas();
    std::unique_ptr<Document> other(DOMImplementation().CreateDocument());
    Node* kept = nullptr;
    {
        auto doc = LoadedSpots();
        doc->GetOptions().validate = 0;
        Element* list = Root(*doc);
        Element* first = static_cast<Element*>(list->GetChild(0));
        first->GetFirstChild()->SetNodeValue(std::u16string(100, u'v'));
        list->GetLastChild()->SetNodeName(u"renamed");
        for (int i = 0; i < 20; ++i) first->SetAttribute(u"a" + std::u16string(1, char16_t(u'a' + i)), u"v");
        Element* second = static_cast<Element*>(list->GetChild(1));
        second->GetFirstChild()->SetOwnerDocument(other.get());
        for (int i = 0; i < 5; ++i) second->AppendChild(doc->CreateTextNode(u"t"));
        kept = second->GetFirstChild()->CloneNode(false);
        EXPECT_EQ(NodeArena::LiveArenas(), before + 1);
    }
    EXPECT_EQ(NodeArena::LiveArenas(), before);
    EXPECT_EQ(kept->GetNodeValue(), u"two");
    delete kept;
}

TEST(OwnershipTest, NodesMadeOutsideALoadUseTheHeap) {
    const int64_t before = NodeArena::LiveArenas();
    std::unique_ptr<Document> doc(DOMImplementation().CreateDocument());
    std::unique_ptr<Element> e(doc->CreateElement(u"e"));
    e->AppendChild(doc->CreateTextNode(u"t"));
    EXPECT_EQ(NodeArena::LiveArenas(), before);
}

// A refused load still frees what it built; a node deleted early does not free the arena.
TEST(OwnershipTest, FailedAndRepeatedLoadsGiveTheirArenasBack) {
    if (!NodeArena::kEnabled) GTEST_SKIP() << "nodes use the heap in sanitized builds";
    const int64_t before = NodeArena::LiveArenas();
    {
        std::unique_ptr<Document> doc(DOMImplementation().CreateDocument());
        StringInputSource broken(u"<r><a>text</b></r>");
        EXPECT_FALSE(doc->Load(broken));
    }
    EXPECT_EQ(NodeArena::LiveArenas(), before);
    {
        auto doc = LoadedSpots();
        Node* comment = Root(*doc)->GetLastChild();
        delete Root(*doc)->RemoveChild(comment);
        EXPECT_EQ(NodeArena::LiveArenas(), before + 1);
    }
    EXPECT_EQ(NodeArena::LiveArenas(), before);
}

// A load writes its values beside its nodes, growing a text in place as references add to it,
// and gives a text too long for that a block of its own. Each value must read back whole while
// the document lives, after edits, in copies, and in a node that outlives the document.
TEST(OwnershipTest, LoadedValuesStayWholeThroughEditsAndBeyondTheDocument) {
    const std::u16string longText(20000, u'x');
    std::u16string refs, expanded;
    for (int i = 0; i < 300; ++i) {
        refs += u"&#x41;&lt;";
        expanded += u"A<";
    }
    std::u16string xml = u"<r><a>one &amp; " + refs + u"two</a><b>" + longText +
                         u"</b><c k='v'>t</c></r>";
    std::unique_ptr<Document> doc(DOMImplementation().CreateDocument());
    doc->GetOptions().validate = 0;
    StringInputSource source(xml);
    ASSERT_TRUE(doc->Load(source));
    Element* root = Root(*doc);
    ASSERT_EQ(root->GetChildCount(ELEMENT_NODE), 3);
    Element* a = static_cast<Element*>(root->GetChild(0, ELEMENT_NODE));
    Element* b = static_cast<Element*>(root->GetChild(1, ELEMENT_NODE));
    Element* c = static_cast<Element*>(root->GetChild(2, ELEMENT_NODE));
    EXPECT_EQ(a->GetText(), u"one & " + expanded + u"two");
    EXPECT_EQ(b->GetText(), longText);
    EXPECT_EQ(c->GetAttribute(u"k"), u"v");

    auto* text = static_cast<Text*>(a->GetFirstChild());
    text->AppendData(u"!");
    text->ReplaceData(0, 3, u"ONE");
    EXPECT_EQ(text->GetLength(), static_cast<int32_t>(10 + expanded.size()));
    static_cast<Text*>(b->GetFirstChild())->AppendData(u"y");
    c->SetAttribute(u"k", u"a value longer than the one the load wrote");
    static_cast<Text*>(c->GetFirstChild())->SetData(DOMString());
    EXPECT_TRUE(c->GetFirstChild()->GetNodeValue().empty());

    std::unique_ptr<Node> copy(root->CloneNode(true));
    Node* kept = root->RemoveChild(a);
    doc.reset();
    EXPECT_EQ(kept->GetText(), u"ONE & " + expanded + u"two!");
    delete kept;
    EXPECT_EQ(copy->GetChild(1, ELEMENT_NODE)->GetText(), longText + u"y");
    EXPECT_EQ(static_cast<Element*>(copy->GetChild(2, ELEMENT_NODE))->GetAttribute(u"k"),
              u"a value longer than the one the load wrote");
}

// A load keeps most texts in the node's last word, running on into the memory cut right behind
// the node, and grows them there as references add to them; a text meets the end of the arena's
// chunk, passes 255 units, or is widened by a reference, and moves to a block of its own. Texts
// of every length and width around those edges, at every place in the chunks, must read back
// whole, stay whole while their neighbours change, and outlive the document.
TEST(OwnershipTest, LoadedTextsOfEveryLengthReadBackWhole) {
    // Each tail is the text's end as written, then as read.
    const std::pair<std::u16string, std::u16string> tails[] = {
        {u"", u""}, {u"&amp;b", u"&b"}, {u"&#x6771;", u"\u6771"}, {u"&#xE9;&lt;", u"\u00e9<"}, {u"&#x41;", u"A"}};
    std::vector<std::pair<std::u16string, std::u16string>> texts;  // as written, as read
    for (int length : {1, 3, 4, 7, 8, 9, 100, 252, 253, 254, 255, 256, 300})
        for (int kind = 0; kind < 3; ++kind)
            for (const auto& [written, read] : tails) {
                std::u16string body = kind == 2 ? u"\n  " : u"";  // white space first, then more
                for (int i = 0; i < length; ++i)
                    body += kind == 1 ? static_cast<char16_t>(u'\u3042' + i % 80) : static_cast<char16_t>(u'a' + i % 26);
                texts.emplace_back(body + written, body + read);
            }
    std::u16string xml = u"<r>";
    const int rounds = 12;
    for (int round = 0; round < rounds; ++round)
        for (const auto& text : texts) xml += u"<t>" + text.first + u"</t><e/>";
    xml += u"</r>";

    std::unique_ptr<Document> doc(DOMImplementation().CreateDocument());
    doc->GetOptions().validate = 0;
    StringInputSource source(xml);
    ASSERT_TRUE(doc->Load(source));
    Element* root = Root(*doc);
    ASSERT_EQ(root->GetChildCount(), static_cast<int32_t>(2 * rounds * texts.size()));
    auto textOf = [&](std::size_t at) { return static_cast<Text*>(root->GetChild(static_cast<int32_t>(2 * at))->GetFirstChild()); };
    auto expected = [&](std::size_t at) { return texts[at % texts.size()].second; };
    for (std::size_t at = 0; at < rounds * texts.size(); ++at) {
        ASSERT_EQ(root->GetChild(static_cast<int32_t>(2 * at))->GetChildCount(), 1) << at;
        ASSERT_EQ(textOf(at)->GetData(), expected(at)) << at;
        ASSERT_EQ(textOf(at)->GetLength(), static_cast<int32_t>(expected(at).size())) << at;
    }

    // Every third text grows and every fifth is cut short; the others must not change.
    for (std::size_t at = 0; at < rounds * texts.size(); ++at) {
        if (at % 3 == 0) textOf(at)->AppendData(u"+\u3044");
        if (at % 5 == 0) textOf(at)->DeleteData(0, 1);
    }
    auto edited = [&](std::size_t at) {
        std::u16string value = expected(at);
        if (at % 3 == 0) value += u"+\u3044";
        if (at % 5 == 0) value.erase(0, 1);
        return value;
    };
    for (std::size_t at = 0; at < rounds * texts.size(); ++at) ASSERT_EQ(textOf(at)->GetData(), edited(at)) << at;

    std::unique_ptr<Node> copy(root->CloneNode(true));
    Node* kept = root->RemoveChild(root->GetChild(2));
    doc.reset();
    EXPECT_EQ(kept->GetFirstChild()->GetNodeValue(), edited(1));
    delete kept;
    for (std::size_t at = 0; at < rounds * texts.size(); ++at)
        ASSERT_EQ(copy->GetChild(static_cast<int32_t>(2 * at))->GetFirstChild()->GetNodeValue(), edited(at)) << at;
}

// The child and attribute lists of loaded elements sit beside them in the load's memory; edits
// that grow, shrink or move them must work on them as on any other, and outlive the document.
TEST(OwnershipTest, LoadedListsStayWholeThroughEditsAndBeyondTheDocument) {
    std::unique_ptr<Document> doc(DOMImplementation().CreateDocument());
    doc->GetOptions().validate = 0;
    StringInputSource source(u"<r><p><a/><b/><c/></p><q x='1' y='2' z='3'/><s><t/><u/></s></r>");
    ASSERT_TRUE(doc->Load(source));
    Element* root = Root(*doc);
    auto* p = static_cast<Element*>(root->GetChild(0));
    auto* q = static_cast<Element*>(root->GetChild(1));
    auto* s = static_cast<Element*>(root->GetChild(2));
    for (int i = 0; i < 5; ++i) p->AppendChild(doc->CreateElement(u"n"));
    p->InsertBefore(doc->CreateElement(u"first"), p->GetFirstChild());
    ASSERT_EQ(p->GetChildCount(), 9);
    EXPECT_EQ(p->GetChild(0)->GetNodeName(), u"first");
    EXPECT_EQ(p->GetChild(3)->GetNodeName(), u"c");
    EXPECT_EQ(p->GetChild(3)->GetPreviousSibling()->GetNodeName(), u"b");
    std::unique_ptr<NamedNodeMap> map(q->GetAttributes());
    std::unique_ptr<Node> y(map->RemoveNamedItem(u"y"));
    q->SetAttribute(u"w", u"4");
    EXPECT_EQ(q->GetAttributeCount(), 3);
    EXPECT_EQ(q->GetAttributeAt(1)->GetNodeName(), u"z");
    EXPECT_EQ(q->GetAttribute(u"w"), u"4");
    delete s->RemoveChild(s->GetFirstChild());
    EXPECT_EQ(s->GetChildCount(), 1);
    EXPECT_EQ(s->GetFirstChild()->GetNodeName(), u"u");

    Node* kept = root->RemoveChild(p);
    Node* keptQ = root->RemoveChild(q);
    doc.reset();
    EXPECT_EQ(kept->GetChildCount(), 9);
    EXPECT_EQ(kept->GetLastChild()->GetNodeName(), u"n");
    EXPECT_EQ(static_cast<Element*>(keptQ)->GetAttribute(u"x"), u"1");
    delete kept;
    delete keptQ;
}

// Values whose units all fit a byte are kept a byte a unit; every answer must stay the UTF-16 one,
// through edits that widen them, and in documents loaded or built.
TEST(OwnershipTest, ValuesKeptNarrowAnswerAsWritten) {
    const std::u16string cases[] = {u"503884800", u"caf\u00e9 \u00ff!", u"\u0100", u"\u6771\u4eac s1",
                                    u"a\u00e9\u3042", u"x",   u"shop",   u"s219999", u"s2199999", u"\u00e9"};
    std::unique_ptr<Document> doc(DOMImplementation().CreateDocument());
    for (const std::u16string& value : cases) {
        std::unique_ptr<Text> text(doc->CreateTextNode(value));
        EXPECT_EQ(text->GetData(), value);
        EXPECT_EQ(text->GetLength(), static_cast<int32_t>(value.size()));
        EXPECT_EQ(text->SubstringData(1, 2), value.substr(1, 2));
        std::unique_ptr<Node> copy(text->CloneNode(false));
        EXPECT_EQ(copy->GetNodeValue(), value);
        text->AppendData(u"\u3042");
        EXPECT_EQ(text->GetData(), value + u"\u3042");
        text->AppendData(u"z");
        text->ReplaceData(0, 1, u"\u00e9");
        EXPECT_EQ(text->GetData(), u"\u00e9" + value.substr(1) + u"\u3042z");
        EXPECT_EQ(copy->GetNodeValue(), value);
    }

    // Long white space is not shared, so it is kept narrow: element content still skips it.
    const std::u16string blank(40, u' ');
    std::u16string xml = u"<?xml version='1.0'?><!DOCTYPE r [<!ELEMENT r (a, b)><!ELEMENT a EMPTY>"
                         u"<!ELEMENT b (#PCDATA)><!ATTLIST a k (caf\u00e9|t\u00e9) #REQUIRED>]><r>" +
                         blank + u"<a k='t\u00e9'/>\n\t<b>caf\u00e9 503884800 \u6771\u4eac</b>" + blank + u"</r>";
    std::unique_ptr<Document> loaded(DOMImplementation().CreateDocument());
    StringInputSource source(xml);
    ASSERT_TRUE(loaded->Load(source));
    Element* root = Root(*loaded);
    EXPECT_EQ(root->GetFirstChild()->GetNodeValue(), blank);
    auto* a = static_cast<Element*>(root->GetChild(0, ELEMENT_NODE));
    EXPECT_EQ(a->GetAttribute(u"k"), u"t\u00e9");
    EXPECT_EQ(CodeOf([&] { a->FindAttribute(u"k")->SetNodeValue(u"nope"); }), 18);
    a->FindAttribute(u"k")->SetNodeValue(u"caf\u00e9");
    EXPECT_EQ(a->GetAttribute(u"k"), u"caf\u00e9");
    EXPECT_EQ(root->GetChild(1, ELEMENT_NODE)->GetText(), u"caf\u00e9 503884800 \u6771\u4eac");

    // Short IDs sit in the attribute itself; the ID map must still find them by value, and
    // follow a change.
    std::unique_ptr<Document> ids(DOMImplementation().CreateDocument());
    StringInputSource idSource(u"<?xml version='1.0'?><!DOCTYPE r [<!ELEMENT r (e*)><!ELEMENT e EMPTY>"
                               u"<!ATTLIST e id ID #REQUIRED ref IDREF #IMPLIED>]>"
                               u"<r><e id='s1'/><e id='s2199999' ref='s1'/><e id='s12' ref='s2199999'/></r>");
    ASSERT_TRUE(ids->Load(idSource));
    Element* first = static_cast<Element*>(Root(*ids)->GetChild(0));
    EXPECT_EQ(ids->GetIdMap().Find(u"s1"), first->FindAttribute(u"id"));
    EXPECT_NE(ids->GetIdMap().Find(u"s2199999"), nullptr);
    first->SetAttribute(u"id", u"s3");
    EXPECT_EQ(ids->GetIdMap().Find(u"s1"), nullptr);
    EXPECT_EQ(ids->GetIdMap().Find(u"s3"), first->FindAttribute(u"id"));
    EXPECT_EQ(first->GetAttribute(u"id"), u"s3");
}

// The white space between tags of one load may share its memory; an edit of one such text must
// leave every other text, and copies, as they were.
TEST(OwnershipTest, EditedWhiteSpaceLeavesItsTwinsAlone) {
    std::unique_ptr<Document> doc(DOMImplementation().CreateDocument());
    doc->GetOptions().validate = 0;
    StringInputSource source(u"<r>\n  <a/>\n  <b/>\n  <c/>\n  <d>\n  </d>\n  &#x41;<e/>\n  <f/></r>");
    ASSERT_TRUE(doc->Load(source));
    Element* root = Root(*doc);
    ASSERT_EQ(root->GetChildCount(TEXT_NODE), 6);
    EXPECT_EQ(root->GetChild(4, TEXT_NODE)->GetNodeValue(), u"\n  A");
    EXPECT_EQ(root->GetChild(5, TEXT_NODE)->GetNodeValue(), u"\n  ");
    auto text = [&](int i) { return static_cast<Text*>(root->GetChild(i, TEXT_NODE)); };
    std::unique_ptr<Node> copy(root->CloneNode(true));
    text(0)->AppendData(u"x");
    text(1)->ReplaceData(0, 1, u"y");
    text(2)->InsertData(3, u"z");
    EXPECT_EQ(text(0)->GetData(), u"\n  x");
    EXPECT_EQ(text(1)->GetData(), u"y  ");
    EXPECT_EQ(text(2)->GetData(), u"\n  z");
    EXPECT_EQ(text(3)->GetData(), u"\n  ");
    EXPECT_EQ(root->GetChild(3, ELEMENT_NODE)->GetText(), u"\n  ");
    for (int i = 0; i < 4; ++i) EXPECT_EQ(copy->GetChild(i, TEXT_NODE)->GetNodeValue(), u"\n  ") << i;
}
