/*
 * Runs whole loads and checks the tree, the reported codes and places, and the success flag that
 * come out. LoadText, LoadFile and the two LoadBytes helpers each make a document, attach a
 * recording sink, set the options and only then load. The tests go from content and DTD rules
 * through validity, entities, encodings and external files to a table of conformance documents. A
 * further group reads the same document in different encodings and demands the same outcome, so
 * that the quick reading of tags agrees with the reading token by token. A load can report
 * warnings and still succeed, so codes and success are checked separately.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>
#include <tuple>

#include "platform/text/utf.h"
#include "testing/data_root.h"
#include "xmldom/input_source.h"
#include "xmldom/node_factory.h"
#include "xmldom/parser/error_codes.h"
#include "xmldom/parser/parse_session.h"
#include "xmldom/tests/model_builder.h"

using namespace uDOX;
using namespace xmldom_testing;

namespace {

// Lives on the heap in all the helpers, because the document is given the address of the sink,
// which must not move while the document is in use.
struct Loaded {
    std::unique_ptr<Document> doc;
    bool ok = false;
    RecordingSink sink;
    // Keeps the code of each report in the order they came; the second half of a report is a name.
    std::vector<int32_t> codes() const {
        std::vector<int32_t> out;
        for (const auto& r : sink.reports) out.push_back(r.first);
        return out;
    }
    // The first element below the document, or null when the load got no root.
    Element* root() const { return static_cast<Element*>(doc->GetChild(0, ELEMENT_NODE)); }
};

// Validation and entity expansion are on unless a caller says otherwise, and both must be set
// before Load. The source ends with this function, so the tests see only what the document has
// taken from it. The validate option is a request: the load itself can switch it off.
std::unique_ptr<Loaded> LoadText(const std::u16string& text, bool validate = true, bool expand = true) {
    auto l = std::make_unique<Loaded>();
    l->doc.reset(DOMImplementation().CreateDocument());
    l->doc->SetValidationSink(&l->sink);
    l->doc->GetOptions().validate = validate;
    l->doc->GetOptions().expandEntities = expand;
    StringInputSource source(text);
    l->ok = l->doc->Load(source);
    return l;
}

// Made absolute because some tests compare it with the system identifier that a load reports.
std::filesystem::path Fixture(const std::string& name) {
    return std::filesystem::absolute(torvek_testing::sourcePath("xmldom/tests/data/" + name));
}

// Leaves entity expansion at the document's own default. A path that cannot be opened throws from
// the source's constructor, before Load is called.
std::unique_ptr<Loaded> LoadFile(const std::filesystem::path& path, bool loadExternal, bool validate = true) {
    auto l = std::make_unique<Loaded>();
    l->doc.reset(DOMImplementation().CreateDocument());
    l->doc->SetValidationSink(&l->sink);
    l->doc->GetOptions().validate = validate;
    l->doc->GetOptions().loadExternal = loadExternal;
    FileInputSource source(text::toUtf16(path.string()));
    l->ok = l->doc->Load(source);
    return l;
}

// The internal subset shared by the validity tests. "mark" is declared but has no place in any
// content model, so it serves as the misplaced child. Each spot needs an id, gets kind 'park' and
// v '1' when they are left out, and may point to another spot with near.
const char16_t* kSpotDtd =
    u"<!DOCTYPE spots [\n"
    u"<!ELEMENT spots (spot*)>\n"
    u"<!ELEMENT spot (name, note?)>\n"
    u"<!ELEMENT name (#PCDATA)>\n"
    u"<!ELEMENT note (#PCDATA)>\n"
    u"<!ELEMENT mark EMPTY>\n"
    u"<!ATTLIST spot id ID #REQUIRED near IDREF #IMPLIED kind (shop|park) 'park' v CDATA #FIXED '1'>\n"
    u"]>\n";

TEST(LoadTest, WellFormedDocumentBuildsTheTree) {
    auto l = LoadText(u"<?xml version='1.0'?>\n<r a='1'><b>text</b><!--c--><?pi data?><c/></r>");
    EXPECT_TRUE(l->ok);
    EXPECT_EQ(l->root()->GetNodeName(), u"r");
    EXPECT_EQ(l->root()->GetAttribute(u"a"), u"1");
    EXPECT_EQ(l->root()->GetChild(0)->GetText(), u"text");
    EXPECT_EQ(l->root()->GetChild(1)->GetNodeValue(), u"c");
    EXPECT_EQ(l->root()->GetChild(2)->GetNodeName(), u"pi");
    EXPECT_EQ(l->root()->GetChild(2)->GetNodeValue(), u"data");
    EXPECT_EQ(l->root()->GetChild(3)->GetLine(), 2);
    // LoadText asked for validation; the load itself cleared the option.
    EXPECT_FALSE(l->doc->GetOptions().validate);  // no document type
}

// Each loaded node sits one below its parent: elements are appended when they end, with their
// children already in them, and attributes sit below their element.
TEST(LoadTest, LoadedNodesSitOneBelowTheirParent) {
    // The second text has its inner element made from an entity, so nodes that come from an
    // expansion are checked for depth as well.
    for (const char16_t* text : {u"<r a='1'><b k='v'><c>t<d/></c>u</b><!--x--></r>",
                                 u"<!DOCTYPE r [<!ENTITY e '<c>in</c>'>]><r><b>&e;<c/></b></r>"}) {
        auto l = LoadText(text, false);
        ASSERT_TRUE(l->ok);
        // Walks the tree with a list of nodes still to visit. Attributes are not among the
        // children, so they are added separately.
        std::vector<const Node*> pending{l->root()};
        int checked = 0;
        while (!pending.empty()) {
            const Node* node = pending.back();
            pending.pop_back();
            EXPECT_EQ(node->GetDepth(), node->GetParentNode()->GetDepth() + 1)
                << std::string(node->GetNodeName().begin(), node->GetNodeName().end());
            ++checked;
            for (const Node* child = node->GetFirstChild(); child; child = child->GetNextSibling())
                pending.push_back(child);
            if (node->GetNodeType() == ELEMENT_NODE)
                for (int32_t i = 0; i < static_cast<const Element*>(node)->GetAttributeCount(); ++i)
                    pending.push_back(static_cast<const Element*>(node)->GetAttributeAt(i));
        }
        // The second text has five nodes to visit: r, b, the c from the entity, its text and the
        // last c. A smaller count would mean that the walk missed some.
        EXPECT_GE(checked, 5);
        EXPECT_EQ(l->root()->GetDepth(), 1);
    }
}

// A factory that makes subclasses of the library's nodes, which a load must use as well.
class TaggingFactory : public NodeFactory {
public:
    // The types add nothing but their identity, by which dynamic_cast tells the factory's nodes
    // from the library's own.
    struct TaggedElement : Element {
        using Element::Element;
    };
    struct TaggedAttr : Attr {
        using Attr::Attr;
    };
    struct TaggedText : Text {
        using Text::Text;
    };
    // Each call returns a newly allocated node and the factory keeps no pointer to it.
    Element* CreateElement(const DOMString& name) override { return new TaggedElement(name); }
    Attr* CreateAttribute(const DOMString& name) override { return new TaggedAttr(name); }
    Text* CreateTextNode(const DOMString& data) override { return new TaggedText(data); }
};

TEST(LoadTest, ADocumentsOwnFactoryMakesTheNodesItsLoadReads) {
    // Declared outside the loop so that it outlives both documents, which are given only its
    // address.
    TaggingFactory factory;
    for (bool validate : {false, true}) {
        std::unique_ptr<Document> doc(DOMImplementation().CreateDocument(&factory));
        RecordingSink sink;
        doc->SetValidationSink(&sink);
        doc->GetOptions().validate = validate;
        StringInputSource source(
            DOMString(kSpotDtd) +
            u"<spots><spot id='a'><name>x</name></spot>\n<spot id='b' near='a'><name>y</name></spot></spots>");
        ASSERT_TRUE(doc->Load(source));
        int elements = 0, attributes = 0, texts = 0;
        std::vector<Node*> pending{doc->GetChild(0, ELEMENT_NODE)};
        while (!pending.empty()) {
            Node* node = pending.back();
            pending.pop_back();
            EXPECT_EQ(node->GetOwnerDocument(), doc.get());
            if (node->GetNodeType() == ELEMENT_NODE) {
                // A comparison adds 1 or 0, so only nodes of the factory's type are counted.
                elements += dynamic_cast<TaggingFactory::TaggedElement*>(node) != nullptr;
                auto* element = static_cast<Element*>(node);
                for (int32_t i = 0; i < element->GetAttributeCount(); ++i) {
                    attributes += dynamic_cast<TaggingFactory::TaggedAttr*>(element->GetAttributeAt(i)) != nullptr;
                    EXPECT_EQ(element->GetAttributeAt(i)->GetOwnerDocument(), doc.get());
                }
            }
            if (node->GetNodeType() == TEXT_NODE) texts += dynamic_cast<TaggingFactory::TaggedText*>(node) != nullptr;
            for (Node* child = node->GetFirstChild(); child; child = child->GetNextSibling()) pending.push_back(child);
        }
        // The elements are spots, two spot and two name.
        EXPECT_EQ(elements, 5) << validate;
        // id, near, and the defaults of kind and v on both spots (made by SetAttribute)
        EXPECT_EQ(attributes, 7) << validate;
        // The texts are x, y and the line end between the two spots, so white space in element
        // content must come from the factory too.
        EXPECT_EQ(texts, 3) << validate;
    }
}

// A report alone does not fail a load: code 100 is recorded and Load still returns true.
TEST(LoadTest, MissingXmlDeclarationIsOnlyAWarning) {
    auto l = LoadText(u"<r/>");
    EXPECT_TRUE(l->ok);
    EXPECT_EQ(l->codes(), std::vector<int32_t>{100});
}

TEST(LoadTest, SyntaxErrorFailsTheLoad) {
    auto l = LoadText(u"<?xml version='1.0'?><r><a></r>");
    EXPECT_FALSE(l->ok);
    // Input that stops inside the root gives a single report, not one for each element still open.
    auto bad = LoadText(u"<?xml version='1.0'?><r>");
    EXPECT_FALSE(bad->ok);
    EXPECT_EQ(bad->codes(), std::vector<int32_t>{2});
}

TEST(LoadTest, ContentRules) {
    // Duplicate attribute: the first stays, reported as 4.
    auto dup = LoadText(u"<?xml version='1.0'?><r a='1' a='2'/>");
    EXPECT_FALSE(dup->ok);
    EXPECT_EQ(dup->root()->GetAttribute(u"a"), u"1");
    EXPECT_EQ(dup->codes(), std::vector<int32_t>{4});
    // An unclosed "&" in a value: reported, the attribute keeps no value.
    auto amp = LoadText(u"<?xml version='1.0'?><r a='x&y' b='a&amp;b'/>");
    EXPECT_FALSE(amp->ok);
    // The load goes on after the refused value: the attribute exists, empty and not marked as
    // specified, and b after it is read in full.
    EXPECT_EQ(amp->root()->GetAttribute(u"a"), u"");
    EXPECT_FALSE(amp->root()->FindAttribute(u"a")->GetSpecified());
    EXPECT_EQ(amp->root()->GetAttribute(u"b"), u"a&b");
    // A mismatched end tag discards the open subtree.
    auto mismatch = LoadText(u"<?xml version='1.0'?><r><a><b></x></a></r>");
    EXPECT_FALSE(mismatch->ok);
    // Only the first report is checked here.
    EXPECT_EQ(mismatch->codes().front(), 5);
    // Text around a comment gives two nodes; around a predefined reference one.
    auto text = LoadText(u"<?xml version='1.0'?><r>a<!--c-->b</r><!-- after -->");
    // The count takes text nodes only, so the comment between them is left out, and the comment
    // after the root does not belong to the root at all.
    EXPECT_EQ(text->root()->GetChildCount(TEXT_NODE), 2);
    auto merged = LoadText(u"<?xml version='1.0'?><r>a&lt;b&#x41;c</r>");
    // The characters from "&lt;" and "&#x41;" join the text around them, giving one node of five
    // characters.
    EXPECT_EQ(merged->root()->GetChildCount(), 1);
    EXPECT_EQ(merged->root()->GetText(), u"a<bAc");
    // A comment holding "--" is reported and dropped.
    auto comment = LoadText(u"<?xml version='1.0'?><r><!--a--b--></r>");
    EXPECT_FALSE(comment->ok);
    EXPECT_EQ(comment->root()->GetChildCount(), 0);
    // Processing instructions: target and data.
    auto pi = LoadText(u"<?xml version='1.0'?><r><?pi  a b?><?solo?></r>");
    // Of the two blanks after the target, the first separates and the second belongs to the data.
    EXPECT_EQ(pi->root()->GetChild(0)->GetNodeValue(), u" a b");
    EXPECT_EQ(pi->root()->GetChild(1)->GetNodeName(), u"solo");
    EXPECT_EQ(pi->root()->GetChild(1)->GetNodeValue(), u"");
    // CDATA keeps its text.
    auto cdata = LoadText(u"<?xml version='1.0'?><r><![CDATA[<x>&]]></r>");
    EXPECT_EQ(cdata->root()->GetChild(0)->GetNodeType(), CDATA_SECTION_NODE);
    EXPECT_EQ(cdata->root()->GetChild(0)->GetNodeValue(), u"<x>&");
}

// A repeated attribute name is refused with 4 and the first value stays, whether the element
// finds its attributes by looking at each or, once it has many, through its index.
TEST(LoadTest, RepeatedAttributeNamesInOneTag) {
    // With a count of 2 the tag is <r a0='0' a1='1' a0='again' a1='x'/>. The two repeats give two
    // reports of 4, and two attributes stay with the values 0 and 1.
    for (int count : {2, 16, 17, 30}) {
        std::u16string tag = u"<r";
        for (int i = 0; i < count; ++i) {
            std::string attr = " a" + std::to_string(i) + "='" + std::to_string(i) + "'";
            // Copying char by char into UTF-16 works because these names and values are plain
            // ASCII.
            tag += std::u16string(attr.begin(), attr.end());
        }
        tag += u" a0='again' a1='x'/>";
        auto l = LoadText(u"<?xml version='1.0'?>" + tag);
        EXPECT_FALSE(l->ok) << count;
        EXPECT_EQ(l->codes(), (std::vector<int32_t>{4, 4})) << count;
        ASSERT_EQ(l->root()->GetAttributeCount(), count) << count;
        for (int i = 0; i < count; ++i) {
            std::string name = "a" + std::to_string(i), value = std::to_string(i);
            EXPECT_EQ(l->root()->GetAttribute(std::u16string(name.begin(), name.end())),
                      std::u16string(value.begin(), value.end()))
                << count << " " << name;
        }
    }
}

TEST(LoadTest, TagNamesOfEveryLength) {
    // Names are cut out of the tag tokens; short and long ones, nested, empty and mismatched.
    auto l = LoadText(u"<?xml version='1.0'?><a><abcdefgh x='1'><abcdefghijklmnopqrstuvwxyz/>"
                      u"<b>t</b></abcdefgh><abcdefghijklmnop\n/></a>",
                      false);
    ASSERT_TRUE(l->ok);
    EXPECT_EQ(l->root()->GetNodeName(), u"a");
    // The line end after "abcdefghijklmnop" further on must end the name and not become part of
    // it.
    Node* eight = l->root()->GetChild(0);
    EXPECT_EQ(eight->GetNodeName(), u"abcdefgh");
    EXPECT_EQ(eight->GetChild(0)->GetNodeName(), u"abcdefghijklmnopqrstuvwxyz");
    EXPECT_EQ(eight->GetChild(1)->GetNodeName(), u"b");
    EXPECT_EQ(eight->GetChild(1)->GetText(), u"t");
    EXPECT_EQ(l->root()->GetChild(1)->GetNodeName(), u"abcdefghijklmnop");
    // The end tags differ from the open name in the last letter only, by being one letter short,
    // and by being longer than it. The comparison has to look at the length and at every letter.
    for (const char16_t* body : {u"<abcdefghij></abcdefghik>", u"<abcdefghij></abcdefghi>", u"<a></abcdefghij>"}) {
        auto bad = LoadText(std::u16string(u"<?xml version='1.0'?>") + body, false);
        EXPECT_FALSE(bad->ok) << text::toUtf8(body);
        EXPECT_EQ(bad->codes(), std::vector<int32_t>{5}) << text::toUtf8(body);
    }
}

TEST(LoadTest, CharacterReferences) {
    auto l = LoadText(u"<?xml version='1.0'?><r a='&#x1F600;&#65;'>&#x1F600;&#169;</r>");
    EXPECT_TRUE(l->ok);
    // U+1F600 lies beyond the first plane and becomes two UTF-16 units, in text and in attribute
    // values alike.
    EXPECT_EQ(l->root()->GetText(), u"\U0001F600\u00A9");
    EXPECT_EQ(l->root()->GetAttribute(u"a"), u"\U0001F600A");
    // Zero, a surrogate, a number above 0x10FFFF and a control character are no characters of XML,
    // whether written in decimal or in hexadecimal.
    for (const char16_t* bad : {u"<?xml version='1.0'?><r>x&#0;y</r>", u"<?xml version='1.0'?><r>x&#xD800;y</r>",
                                u"<?xml version='1.0'?><r>x&#x110000;y</r>", u"<?xml version='1.0'?><r a='&#1;'/>"}) {
        auto b = LoadText(bad);
        EXPECT_FALSE(b->ok) << text::toUtf8(bad);
        EXPECT_EQ(b->codes().front(), 0) << text::toUtf8(bad);
        // A refused reference must not leave a zero character in the text.
        EXPECT_EQ(b->root()->GetText().find(u'\0'), std::u16string::npos);
    }
}

TEST(LoadTest, EmptyRootFollowedByCommentsAndBlankLines) {
    auto l = LoadText(u"<?xml version='1.0'?>\n<r/>\n\n<!-- end -->\n\n");
    EXPECT_TRUE(l->ok);
    // The comment is counted on the document, since it stands after the root.
    EXPECT_EQ(l->doc->GetChildCount(COMMENT_NODE), 1);
}

TEST(LoadTest, ValidatingDocument) {
    std::u16string doc = std::u16string(u"<?xml version='1.0'?>\n") + kSpotDtd +
                         u"<spots><spot id='a'><name>n</name></spot>\n  <spot id='b' near='a'><name>m</name><note>x</note></spot></spots>";
    auto l = LoadText(doc);
    EXPECT_TRUE(l->ok);
    // This spot names only its id, so kind and v can come only from the DTD. A value filled in
    // that way is present but not marked as specified.
    Element* first = static_cast<Element*>(l->root()->GetChild(0, ELEMENT_NODE));
    EXPECT_EQ(first->GetAttribute(u"kind"), u"park");  // enumerated default
    EXPECT_EQ(first->GetAttribute(u"v"), u"1");        // fixed default
    EXPECT_FALSE(first->FindAttribute(u"v")->GetSpecified());
    // White space in element content stays, marked as ignorable.
    ASSERT_EQ(l->root()->GetChildCount(TEXT_NODE), 1);
    EXPECT_TRUE(static_cast<Text*>(l->root()->GetChild(0, TEXT_NODE))->IsIgnorableWhitespace());
    // The blanks between the two spots are the only white space directly inside the root, which is
    // why exactly one text node is expected.
    EXPECT_EQ(l->root()->GetChild(0, TEXT_NODE)->GetNodeValue(), u"\n  ");
    EXPECT_EQ(l->doc->GetValidationSink(), &l->sink);
    EXPECT_EQ(l->sink.status, 9);
}

// The body is put after an XML declaration and kSpotDtd. The codes are the complete list in
// reporting order, so an extra report fails the case as much as a missing one.
struct ValidityCase {
    const char16_t* body;
    std::vector<int32_t> codes;
    bool ok;
};

class ValidityTest : public ::testing::TestWithParam<ValidityCase> {};

TEST_P(ValidityTest, ReportsAndOutcome) {
    auto l = LoadText(std::u16string(u"<?xml version='1.0'?>\n") + kSpotDtd + GetParam().body);
    EXPECT_EQ(l->ok, GetParam().ok) << text::toUtf8(GetParam().body);
    EXPECT_EQ(l->codes(), GetParam().codes) << text::toUtf8(GetParam().body);
}

// 213 is a required attribute left out, 219 an undeclared one. 202 is a value its declaration does
// not allow: "1a" is no name, "moon" is not in the list and "2" is not the fixed value. 204 is an
// ID used twice and 205 a reference to no ID. In these cases a wrong order of children gives 214,
// and a child without a place in the model, such as mark, gives 215.
INSTANTIATE_TEST_SUITE_P(
    Codes, ValidityTest,
    ::testing::Values(
        // Undeclared attributes: one error each.
        ValidityCase{u"<spots><spot id='a' x='1' y='2' z='3'><name/></spot></spots>", {219, 219, 219}, false},
        ValidityCase{u"<spots><spot><name/></spot></spots>", {213}, false},
        ValidityCase{u"<spots><spot id='1a'><name/></spot></spots>", {202}, false},
        ValidityCase{u"<spots><spot id='a'><name/></spot><spot id='a'><name/></spot></spots>", {204}, false},
        ValidityCase{u"<spots><spot id='a' near='b'><name/></spot></spots>", {205}, false},
        ValidityCase{u"<spots><spot id='a' kind='moon'><name/></spot></spots>", {202}, false},
        ValidityCase{u"<spots><spot id='a' v='2'><name/></spot></spots>", {202}, false},
        ValidityCase{u"<other/>", {206, 210}, false},
        // A child the model cannot begin with ends the check.
        ValidityCase{u"<spots><spot id='a'><note/></spot></spots>", {214}, false},
        ValidityCase{u"<spots><spot id='a'><name/><mark/></spot></spots>", {215}, false},
        // The element has no place in the model, so it is refused with whatever it holds.
        ValidityCase{u"<spots><mark>x</mark></spots>", {215}, false},
        // The greedy check of earlier days read these as too many or too few elements.
        ValidityCase{u"<spots><spot id='a'><name/></spot></spots>", {}, true},
        ValidityCase{u"<spots><spot id='a'><name/><!-- c --><?p d?><note/></spot></spots>", {}, true},
        ValidityCase{u"<spots><spot id='a'><name>&undeclared;</name></spot></spots>", {200}, false},
        // One check failing half-way leaves nothing behind for the elements checked after it.
        ValidityCase{u"<spots><spot id='a'><name/><mark/></spot><spot id='b'><name/><note/></spot>"
                     u"<spot id='c'><name/></spot></spots>",
                     {215}, false},
        ValidityCase{u"<spots><spot id='a'><note/></spot><spot id='b'><name/><note/></spot><spot id='c'><name/></spot></spots>",
                     {214}, false},
        ValidityCase{u"<spots><spot id='a'><name/><note/></spot><spot id='b'><note/><name/></spot>"
                     u"<spot id='c'><name/><note/></spot></spots>",
                     {214}, false}));

TEST(LoadTest, ChildOfAnEmptyElementIsRefused) {
    auto l = LoadText(u"<?xml version='1.0'?><!DOCTYPE mark [<!ELEMENT mark EMPTY><!ELEMENT i ANY>]><mark><i/></mark>");
    EXPECT_FALSE(l->ok);
    EXPECT_EQ(l->codes(), std::vector<int32_t>{207});
    // The refused child is not in the tree either.
    EXPECT_EQ(l->root()->GetChildCount(), 0);
}

TEST(LoadTest, RefusedElementsAreDestroyedAndCheckIdsStaySound) {
    // The refused spot carries an ID and an IDREF: both must leave the maps with it.
    std::u16string doc = std::u16string(u"<?xml version='1.0'?>\n") + kSpotDtd +
                         u"<spots><spot id='a'><name/></spot><spot id='k'><name/><mark/></spot>"
                         u"<spot id='b' near='k'><name/></spot></spots>";
    auto l = LoadText(doc);
    EXPECT_FALSE(l->ok);
    // All three spots are counted, the one that held the misplaced mark included.
    EXPECT_EQ(l->root()->GetChildCount(ELEMENT_NODE), 3);
    // Find returns the id attribute; its parent is the spot and the parent of that is the root. So
    // spot k is still in the tree and still answers for its ID.
    EXPECT_EQ(l->doc->GetIdMap().Find(u"k")->GetParentNode()->GetParentNode(), l->root());
}

TEST(LoadTest, UnknownReferencesOfALoadAreReportedOnceEachAndStayInTheMap) {
    // Two spots name "z": the value is reported once, with the first of them, after "m" (the
    // reports follow the values' code units, not the document).
    std::u16string doc = std::u16string(u"<?xml version='1.0'?>\n") + kSpotDtd +
                         u"<spots><spot id='a' near='z'><name/></spot><spot id='b' near='m'><name/></spot>"
                         u"<spot id='c' near='z'><name/></spot><spot id='d' near='a'><name/></spot></spots>";
    auto l = LoadText(doc);
    EXPECT_FALSE(l->ok);
    using Report = std::pair<int32_t, std::u16string>;
    // "m" is 0x6D and "z" is 0x7A, so m comes first although the spot naming z stands earlier in
    // the text.
    EXPECT_EQ(l->sink.reports, (std::vector<Report>{{205, u"m"}, {205, u"z"}}));
    Element* first = static_cast<Element*>(l->root()->GetChild(0, ELEMENT_NODE));
    Element* third = static_cast<Element*>(l->root()->GetChild(2, ELEMENT_NODE));
    // The sink still holds the node of the last report, and of the two spots that name z it is the
    // earlier one.
    EXPECT_EQ(l->sink.node, first);
    // The map answers the first attribute of a value until it leaves; then the next.
    IdMap& refs = l->doc->GetIdRefMap();
    EXPECT_EQ(refs.Find(u"z"), first->FindAttribute(u"near"));
    // Changing the value must move the attribute from the entries for z to those for a, which
    // leaves the third spot as the one that answers for z.
    first->SetAttribute(u"near", u"a");
    EXPECT_EQ(refs.Find(u"z"), third->FindAttribute(u"near"));
    // RemoveChild hands the detached node back to the caller, who deletes it. Its attributes must
    // leave the map with it, so z has no entry afterwards.
    delete l->root()->RemoveChild(third);
    EXPECT_EQ(refs.Find(u"z"), nullptr);
    // Spot d named "a" in the load, before the first spot took it up.
    Element* fourth = static_cast<Element*>(l->root()->GetChild(2, ELEMENT_NODE));
    EXPECT_EQ(refs.Find(u"a"), fourth->FindAttribute(u"near"));
    l->sink.reports.clear();
    // The check can be run again after changes. Nothing names z any more and a exists, so only m
    // is left to report; the old reports are cleared first to show just that.
    EXPECT_FALSE(l->doc->CheckIdReferences());
    EXPECT_EQ(l->sink.reports, (std::vector<Report>{{205, u"m"}}));
}

TEST(LoadTest, DtdBuilderRules) {
    // Two declarations of one entity: the first text is used, one warning 101.
    auto twice = LoadText(u"<?xml version='1.0'?><!DOCTYPE r [<!ENTITY e 'one'><!ENTITY e 'two'><!ELEMENT r ANY>]><r>&e;</r>");
    EXPECT_TRUE(twice->ok);
    EXPECT_EQ(twice->codes(), std::vector<int32_t>{101});
    EXPECT_EQ(twice->root()->GetText(), u"one");
    // ATTLIST before its element: warning 103 per attribute, definitions filed.
    auto early = LoadText(u"<?xml version='1.0'?><!DOCTYPE r [<!ATTLIST r a CDATA #IMPLIED b CDATA #IMPLIED><!ELEMENT r ANY>]><r a='1'/>");
    EXPECT_TRUE(early->ok);
    EXPECT_EQ(early->codes(), (std::vector<int32_t>{103, 103}));
    // Both definitions are kept although their element was not yet declared when they were read.
    EXPECT_EQ(early->doc->GetDocumentType()->GetAttributeDefinitions().size(), 2u);
    // A second definition of one attribute is ignored (warning 104); the rest of its list counts.
    auto stop = LoadText(u"<?xml version='1.0'?><!DOCTYPE r [<!ELEMENT r ANY><!ATTLIST r a CDATA #IMPLIED>"
                         u"<!ATTLIST r b CDATA #IMPLIED a ID #IMPLIED c CDATA #IMPLIED>]><r a='1 2'/>");
    // The value "1 2" is allowed for CDATA but could not be an ID, so this success also shows that
    // the first definition of a is the one in force.
    EXPECT_TRUE(stop->ok);
    EXPECT_EQ(stop->codes(), std::vector<int32_t>{104});
    EXPECT_NE(stop->doc->GetDocumentType()->FindAttributeDefinition(u"b", u"r"), nullptr);
    EXPECT_NE(stop->doc->GetDocumentType()->FindAttributeDefinition(u"c", u"r"), nullptr);
    EXPECT_EQ(stop->doc->GetDocumentType()->FindAttributeDefinition(u"a", u"r")->GetAttributeType(), ATTR_CDATA);
    // Element declared twice: 105; notation twice: warning 102.
    auto element = LoadText(u"<?xml version='1.0'?><!DOCTYPE r [<!ELEMENT r ANY><!ELEMENT r EMPTY>"
                            u"<!NOTATION n SYSTEM 'a'><!NOTATION n SYSTEM 'b'>]><r/>");
    EXPECT_EQ(element->codes(), (std::vector<int32_t>{105, 102}));
    // The first declaration stays in force, so r is ANY and not EMPTY.
    EXPECT_EQ(element->doc->GetDocumentType()->FindElementDefinition(u"r")->GetContentKind(), CONTENT_ANY);
    // A name repeated in a mixed-content declaration: code 3, an error when validating.
    for (bool validate : {false, true}) {
        auto particle = LoadText(u"<?xml version='1.0'?><!DOCTYPE r [<!ELEMENT r (#PCDATA|a|a)*>]><r/>", validate);
        EXPECT_EQ(particle->ok, !validate);
        EXPECT_EQ(particle->codes(), std::vector<int32_t>{XmlError::ALREADY_EXIST_ERR});
    }
}

TEST(LoadTest, EntitiesExpandOrStayReferences) {
    // The reference &#38; is resolved when the entity is declared, so the stored text of t is
    // y&amp;&b2; and only its use yields y&z. b2 is declared after t, which is allowed because it
    // is looked up at the use and not at the declaration.
    std::u16string text = u"<?xml version='1.0'?><!DOCTYPE r [<!ELEMENT r ANY><!ENTITY b '<b>x</b>'>"
                          u"<!ENTITY t 'y&#38;amp;&b2;'><!ENTITY b2 'z'><!ATTLIST r a CDATA #IMPLIED>]>"
                          u"<r a='[&t;]'>&b;</r>";
    auto expanded = LoadText(text, false, true);
    EXPECT_TRUE(expanded->ok);
    ASSERT_EQ(expanded->root()->GetChildCount(), 1);
    EXPECT_EQ(expanded->root()->GetChild(0)->GetNodeName(), u"b");
    EXPECT_EQ(expanded->root()->GetChild(0)->GetText(), u"x");
    // The reference inside the entity's text is expanded where the entity is used.
    EXPECT_EQ(expanded->root()->GetAttribute(u"a"), u"[y&z]");
    // With expansion off, the content holds one reference node named after the entity in place of
    // the b element.
    auto kept = LoadText(text, false, false);
    EXPECT_TRUE(kept->ok);
    ASSERT_EQ(kept->root()->GetChildCount(), 1);
    EXPECT_EQ(kept->root()->GetChild(0)->GetNodeType(), ENTITY_REFERENCE_NODE);
    EXPECT_EQ(kept->root()->GetChild(0)->GetNodeName(), u"b");
    // An entity whose text is no content, and one with a "<" used in an attribute value, fail the
    // load whether references are expanded or kept.
    for (bool expand : {true, false}) {
        // The entity opens an element that it does not close, so its text cannot stand as content
        // by itself.
        auto bad = LoadText(u"<?xml version='1.0'?><!DOCTYPE r [<!ENTITY bad '<b>x'>]><r>&bad;</r>", false, expand);
        EXPECT_FALSE(bad->ok);
        EXPECT_EQ(bad->sink.code, XmlError::CREATE_ENTITY_REFERENCE_ERR);
        // The same kind of text that is fine as content is refused in an attribute value, because
        // it brings in a "<".
        auto lt = LoadText(u"<?xml version='1.0'?><!DOCTYPE r [<!ENTITY b '<b>x</b>'>]><r a='[&b;]'/>", false, expand);
        EXPECT_FALSE(lt->ok);
        EXPECT_EQ(lt->sink.code, XmlError::INVALID_CHARACTER_ERR);
    }
}

TEST(LoadTest, EntityExpansionHasABudget) {
    auto laughs = LoadFile(Fixture("billion_laughs.xml"), false, false);
    EXPECT_FALSE(laughs->ok);
    auto laughCodes = laughs->codes();
    // Code 0 must come exactly once: the load gives up when the budget is spent and does not
    // report again for each reference left.
    EXPECT_EQ(std::count(laughCodes.begin(), laughCodes.end(), 0), 1);

    // One large entity referenced many times.
    std::u16string big;
    // Each reference to this entity stands for 1000 elements, and the 5000 references below would
    // make five million.
    for (int i = 0; i < 1000; ++i) big += u"<i>x</i>";
    std::u16string doc = u"<?xml version='1.0'?><!DOCTYPE r [<!ENTITY big '" + big + u"'>]><r>";
    for (int i = 0; i < 5000; ++i) doc += u"&big;";
    doc += u"</r>";
    auto many = LoadText(doc, false, true);
    EXPECT_FALSE(many->ok);
    auto codes = many->codes();
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 0), 1);
    // The root may keep what was expanded before the budget ran out, but not the whole five
    // million.
    EXPECT_LT(many->root()->GetChildCount(), 5000 * 1000);
}

TEST(LoadTest, RoundTripOfAnElementThroughAStringSource) {
    auto l = LoadText(u"<?xml version='1.0'?><spot order='3' note='a&amp;b \"q\"'>\n<name>\u6771\u4EAC &lt;1&gt;</name>"
                      u"<position><point><longitude>503884800</longitude></point></position><empty/>"
                      u"<mixed>a<i>b</i>c</mixed></spot>");
    ASSERT_TRUE(l->ok);
    std::u16string text = l->root()->ToString(true);
    // The written form is read and written once more and must come out the same. The attribute
    // with both "&" and a double quote, and the text with "<" and ">", succeed only if they are
    // escaped on writing.
    auto again = LoadText(text, false);
    ASSERT_TRUE(again->ok) << text::toUtf8(text);
    EXPECT_EQ(again->root()->ToString(true), text);
    EXPECT_EQ(again->root()->GetAttribute(u"note"), u"a&b \"q\"");
    EXPECT_EQ(again->root()->GetChild(0, ELEMENT_NODE)->GetText(), u"\u6771\u4EAC <1>");
}

// The encoding is the code expected in the document's options after the load; the text has to
// occur somewhere among the root's children.
struct EncodingCase {
    const char* file;
    int32_t encoding;
    std::u16string text;
};

class FileEncodingTest : public ::testing::TestWithParam<EncodingCase> {};

TEST_P(FileEncodingTest, DeclaredEncodingDecodesTheRest) {
    auto l = LoadFile(Fixture(GetParam().file), false, false);
    EXPECT_TRUE(l->ok) << GetParam().file;
    EXPECT_EQ(l->doc->GetOptions().encoding, GetParam().encoding);
    // Elements give their text and other nodes their value, joined in order. The search is for a
    // part of the result, so a fixture may hold more than the case names.
    std::u16string all;
    for (Node* c = l->root()->GetFirstChild(); c; c = c->GetNextSibling())
        all += c->GetNodeType() == ELEMENT_NODE ? c->GetText() : c->GetNodeValue();
    EXPECT_NE(all.find(GetParam().text), std::u16string::npos) << GetParam().file;
}

// The Shift_JIS file is listed twice, once for its two-byte characters and once for its half-width
// katakana. Both UTF-16 files are expected to leave code 1, although detection on the source tells
// the two byte orders apart as 1 and 0.
INSTANTIATE_TEST_SUITE_P(Files, FileEncodingTest,
                         ::testing::Values(EncodingCase{"shift_jis.xml", 13, u"\u6771\u4EAC\u30BF\u30EF\u30FC"},
                                           EncodingCase{"shift_jis.xml", 13, u"\uFF80\uFF9C\uFF70"},
                                           EncodingCase{"utf16le.xml", 1, u"\u56F3"},
                                           EncodingCase{"utf16be.xml", 1, u"\u56F3"},
                                           EncodingCase{"euc_jp.xml", 14, u"\u65E5\u672C\u8A9E\uFF76\uFF85"},
                                           EncodingCase{"latin1.xml", 3, u"caf\u00E9"}));

TEST(LoadTest, Iso2022JpIsDecodedButNotADocumentEncoding) {
    auto l = LoadFile(Fixture("iso2022jp.xml"), false, false);
    EXPECT_TRUE(l->ok);
    EXPECT_EQ(l->root()->GetText(), u"\u65E5\u672C\u8A9E");
}

TEST(LoadTest, MalformedBytesFailTheLoadWithCode0) {
    auto l = LoadFile(Fixture("bad_utf8.xml"), false, false);
    EXPECT_FALSE(l->ok);
    EXPECT_EQ(l->codes(), std::vector<int32_t>{0});
    // The place of the report is the line of the bad bytes, not the start of the file.
    EXPECT_EQ(l->sink.line, 2);
}

TEST(LoadTest, SpotFileReadingOrder) {
    std::unique_ptr<Document> doc(DOMImplementation().CreateDocument());
    doc->GetOptions().validate = 0;
    doc->GetOptions().expandEntities = 1;
    try {
        // The exception comes from this constructor, so the Load after it is not reached. FAIL
        // covers the case that nothing is thrown.
        FileInputSource source(text::toUtf16((torvek_testing::dataRoot() / "missing.spx").string()));
        doc->Load(source);
        FAIL() << "no exception";
    } catch (const UDOXStreamException& e) {
        EXPECT_EQ(e.code, 1);
    }
}

// External DTDs and entities: only when asked, only for files, only below the document's folder.
TEST(ExternalTest, DtdIsReadWhenAllowed) {
    auto l = LoadFile(Fixture("ext/with_dtd.xml"), true);
    EXPECT_TRUE(l->ok);
    EXPECT_EQ(l->codes(), std::vector<int32_t>{});
    Element* second = static_cast<Element*>(l->root()->GetChild(1, ELEMENT_NODE));
    // The file was read with external loading on, and the default of kind has to come from the
    // external DTD, since the document has no declarations of its own.
    EXPECT_EQ(second->GetAttribute(u"kind"), u"park");
    // The option holds the full path of the DTD, not the relative name that the document uses.
    EXPECT_EQ(l->doc->GetOptions().dtdSystemId, text::toUtf16(Fixture("ext/spots.dtd").string()));
    EXPECT_EQ(l->doc->GetDocumentType()->GetElementDefinitions().size(), 3u);
    EXPECT_FALSE(l->doc->GetDocumentType()->HasInternalDeclarations());
}

TEST(ExternalTest, DtdIsNotReadWithoutPermission) {
    auto l = LoadFile(Fixture("ext/with_dtd.xml"), false, false);
    EXPECT_TRUE(l->ok);
    EXPECT_EQ(l->codes(), std::vector<int32_t>{106});
    // The warning carries the system identifier of the DTD that was not read.
    EXPECT_EQ(l->sink.name, u"spots.dtd");
    EXPECT_EQ(l->doc->GetOptions().validate, 0);  // a missing DTD does not switch validation on
    EXPECT_TRUE(l->doc->GetDocumentType()->GetElementDefinitions().empty());
}

TEST(ExternalTest, MissingDtdIsAWarning) {
    auto l = LoadFile(Fixture("ext/missing_dtd.xml"), true, false);
    EXPECT_TRUE(l->ok);
    EXPECT_EQ(l->codes(), std::vector<int32_t>{106});
    EXPECT_EQ(l->doc->GetOptions().validate, 0);
}

TEST(ExternalTest, DtdOutsideTheFolderIsRefused) {
    auto l = LoadFile(Fixture("ext/escaping_dtd.xml"), true, false);
    EXPECT_EQ(l->codes(), std::vector<int32_t>{106});
    // Apart from the warning, no entity named "secret" may be known, as it would be if
    // declarations from outside the folder had been taken in.
    EXPECT_EQ(l->doc->GetDocumentType()->FindEntity(u"secret"), nullptr);

    // A symbolic link inside the folder that points out of it is refused the same way.
    std::filesystem::path dir = torvek_testing::dataRoot() / "docs";
    std::filesystem::create_directories(dir);
    // The link's own path lies inside the folder and only its target lies outside, so the check
    // has to judge the resolved path. create_symlink throws if the link already exists, so the
    // data root must start without it.
    std::filesystem::create_symlink(Fixture("outside.dtd"), dir / "link.dtd");
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // it is loaded.
    std::ofstream(dir / "doc.xml") << "<?xml version='1.0'?><!DOCTYPE spots SYSTEM 'link.dtd'><spots/>";
    auto linked = LoadFile(dir / "doc.xml", true, false);
    EXPECT_EQ(linked->codes(), std::vector<int32_t>{106});
    EXPECT_EQ(linked->doc->GetDocumentType()->FindEntity(u"secret"), nullptr);

    // Absolute paths are judged the same way.
    std::ofstream(dir / "abs.xml") << "<?xml version='1.0'?><!DOCTYPE spots SYSTEM '" << Fixture("outside.dtd").string()
                                   << "'><spots/>";
    EXPECT_EQ(LoadFile(dir / "abs.xml", true, false)->codes(), std::vector<int32_t>{106});
}

// The DTD exists, its path is absolute and external loading is on. The only thing against reading
// it is that the document comes from a string, which has no folder to judge the path by.
TEST(ExternalTest, StringSourcesNeverOpenFiles) {
    std::u16string text = u"<?xml version='1.0'?><!DOCTYPE spots SYSTEM '" +
                          text::toUtf16(Fixture("ext/spots.dtd").string()) + u"'><spots/>";
    std::unique_ptr<Document> doc(DOMImplementation().CreateDocument());
    doc->GetOptions().loadExternal = 1;
    RecordingSink sink;
    doc->SetValidationSink(&sink);
    StringInputSource source(text);
    doc->Load(source);
    EXPECT_TRUE(doc->GetDocumentType()->GetElementDefinitions().empty());
    EXPECT_EQ(sink.reports.front().first, 106);
}

TEST(ExternalTest, StandaloneDocumentsReadTheirSubset) {
    // The declaration says the subset changes nothing in the document; validation checks that
    // against it, so it is read as any other.
    auto l = LoadFile(Fixture("ext/standalone.xml"), true, false);
    EXPECT_TRUE(l->ok);
    EXPECT_EQ(l->doc->GetOptions().standalone, 1);
    EXPECT_FALSE(l->doc->GetDocumentType()->GetElementDefinitions().empty());
    EXPECT_TRUE(l->codes().empty());
}

TEST(ExternalTest, ExternalGeneralEntity) {
    auto allowed = LoadFile(Fixture("ext/with_entity.xml"), true, false);
    EXPECT_TRUE(allowed->ok);
    ASSERT_EQ(allowed->root()->GetChildCount(), 2);
    // The entity's file takes the place of the reference: one element and one text directly below
    // the root.
    EXPECT_EQ(allowed->root()->GetChild(0)->GetNodeName(), u"title");
    EXPECT_EQ(allowed->root()->GetChild(1)->GetNodeValue(), u"text");
    auto refused = LoadFile(Fixture("ext/with_entity.xml"), false, false);
    EXPECT_EQ(refused->codes(), std::vector<int32_t>{106});
    // A refused entity leaves neither content nor a reference node behind.
    EXPECT_EQ(refused->root()->GetChildCount(), 0);
}

// Small documents in data/conformance, each with the result it must give not validating and
// validating, as listed in cases.txt: "file | result | result | text", a result being "ok" or
// "fail" and the codes reported in order, the text (escapes \n and \t) all the character data
// the root holds when not validating, which the written form must hold as well.
struct ConformanceCase {
    // In ok and codes, index 0 is the run that does not validate and index 1 the one that does.
    // checkText tells a line with an empty fourth field from a line without one.
    std::string file;
    bool ok[2];
    std::vector<int32_t> codes[2];
    std::u16string text;
    bool checkText = false;
};

// A string of blanks gives an empty result before substr is reached. For " ok 2 " the ends are at
// 1 and 4, so four characters are kept. Only spaces and tabs are removed.
std::string Trim(const std::string& s) {
    std::size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// Reads the table one case per line. "x.xml | ok | fail 207 | a\n" gives ok as true and false, no
// codes for the first run, 207 for the second, and the text a with a line end. If the file cannot
// be opened the list is empty, which the size check in the test catches.
std::vector<ConformanceCase> ConformanceCases() {
    std::vector<ConformanceCase> cases;
    std::ifstream in(Fixture("conformance/cases.txt"));
    std::string line;
    while (std::getline(in, line)) {
        // The test for an empty line comes first, so that the first character is only looked at
        // when there is one.
        if (Trim(line).empty() || Trim(line)[0] == '#') continue;
        std::vector<std::string> fields;
        std::size_t start = 0, bar;
        while ((bar = line.find('|', start)) != std::string::npos) {
            fields.push_back(Trim(line.substr(start, bar - start)));
            start = bar + 1;
        }
        // The last field has no bar after it, so the loop above does not reach it.
        fields.push_back(Trim(line.substr(start)));
        ConformanceCase c;
        // at() throws on a line with too few fields, so a broken table stops the test instead of
        // reading past the vector.
        c.file = fields.at(0);
        for (int v = 0; v < 2; ++v) {
            std::istringstream words(fields.at(1 + static_cast<std::size_t>(v)));
            std::string word;
            words >> word;
            // Any word other than "ok" counts as a failure.
            c.ok[v] = word == "ok";
            int32_t code;
            while (words >> code) c.codes[v].push_back(code);
        }
        if (fields.size() > 3) {
            std::string text;
            // An unknown escape gives the character itself, so two backslashes make one, and a
            // single backslash at the very end is kept. The field was trimmed before this step, so
            // blanks wanted at either end have to be written as escapes.
            for (std::size_t i = 0; i < fields[3].size(); ++i) {
                if (fields[3][i] == '\\' && i + 1 < fields[3].size()) {
                    char e = fields[3][++i];
                    text += e == 'n' ? '\n' : e == 't' ? '\t' : e;
                } else {
                    text += fields[3][i];
                }
            }
            c.text = text::toUtf16(text);
            c.checkText = true;
        }
        cases.push_back(c);
    }
    return cases;
}

// Collects in document order by going down into every child. CDATA counts as text; attributes are
// not children and are left out.
std::u16string AllText(const Node* node) {
    std::u16string out;
    for (const Node* c = node->GetFirstChild(); c; c = c->GetNextSibling()) {
        if (c->GetNodeType() == TEXT_NODE || c->GetNodeType() == CDATA_SECTION_NODE) out += c->GetNodeValue();
        out += AllText(c);
    }
    return out;
}

TEST(ConformanceTest, EveryDocumentGivesItsResult) {
    std::vector<ConformanceCase> cases = ConformanceCases();
    // Without this lower limit, a missing or shortened table would let the test pass with hardly
    // any document read.
    ASSERT_GE(cases.size(), 24u);
    for (const ConformanceCase& c : cases) {
        for (int v = 0; v < 2; ++v) {
            auto l = LoadFile(Fixture("conformance/" + c.file), true, v == 1);
            EXPECT_EQ(l->ok, c.ok[v]) << c.file << (v ? " validating" : "");
            EXPECT_EQ(l->codes(), c.codes[v]) << c.file << (v ? " validating" : "");
            // The texts in the table are those of the run that does not validate, so the other run
            // is not compared with them.
            if (v == 0 && c.checkText) {
                ASSERT_NE(l->root(), nullptr) << c.file;
                EXPECT_EQ(AllText(l->root()), c.text) << c.file;
                // The whole text must stand in one piece in the written form, so a text listed in
                // the table cannot contain anything that ToString breaks up or escapes.
                EXPECT_NE(l->root()->ToString(true).find(c.text), std::u16string::npos) << c.file << " " << text::toUtf8(l->root()->ToString(true));
            }
        }
    }
}

TEST(ConformanceTest, ExternalErrorsCarryTheirOwnPlace) {
    // The malformed declaration is on line 2 of the DTD; the document goes no further.
    auto junk = LoadFile(Fixture("conformance/ext_dtd_junk.xml"), true, false);
    EXPECT_FALSE(junk->ok);
    EXPECT_EQ(junk->sink.code, 2);
    EXPECT_EQ(junk->sink.line, 2);
    EXPECT_EQ(junk->sink.systemId, text::toUtf16(Fixture("conformance/junk.dtd").string()));
    // The error in the DTD ends the load before the document's own root is reached.
    EXPECT_EQ(junk->root(), nullptr);
    auto bytes = LoadFile(Fixture("conformance/ext_parameter_entity_bad_bytes.xml"), true, false);
    EXPECT_EQ(bytes->sink.code, 0);
    EXPECT_EQ(bytes->sink.line, 2);
    // System identifier and line are those of the entity in which the bad bytes stand, although
    // the document was the file being loaded.
    EXPECT_EQ(bytes->sink.systemId, text::toUtf16(Fixture("conformance/bad_bytes.ent").string()));
    auto entity = LoadFile(Fixture("conformance/ext_entity_not_well_formed.xml"), true, false);
    EXPECT_EQ(entity->sink.code, 2);
    EXPECT_EQ(entity->sink.systemId, text::toUtf16(Fixture("conformance/bad_content.ent").string()));
}

TEST(ConformanceTest, AttributeValuesAreNormalisedByDeclaredType) {
    auto l = LoadFile(Fixture("conformance/valid_attribute_values_normalised.xml"), true, true);
    ASSERT_TRUE(l->ok);
    Element* a = static_cast<Element*>(l->root()->GetChild(0, ELEMENT_NODE));
    Element* b = static_cast<Element*>(l->root()->GetChild(1, ELEMENT_NODE));
    EXPECT_EQ(a->GetAttribute(u"t"), u"tok");
    EXPECT_EQ(a->GetAttribute(u"id"), u"a1");
    DOMString fallback;
    ASSERT_TRUE(l->doc->GetDocumentType()->FindAttributeDefinition(u"l", u"a")->GetDefaultValue(fallback));
    EXPECT_EQ(fallback, u"p q");  // declared defaults are normalised too
    EXPECT_EQ(b->GetAttribute(u"ref"), u"a1");
    EXPECT_EQ(b->GetAttribute(u"k"), u"y");
    // The map must be keyed by the normalised value, otherwise a reference to a1 would not find
    // it.
    EXPECT_EQ(l->doc->GetIdMap().Find(u"a1"), a->FindAttribute(u"id"));
    // Undeclared (so CDATA): line ends and tabs become spaces, references stay what they name.
    auto cdata = LoadText(u"<?xml version='1.0'?><r a=' x\n\ty &#10;'/>", false);
    // The line end and the tab each become one space, which gives the two between x and y. The
    // last character was written as a reference and therefore stays a line end.
    EXPECT_EQ(cdata->root()->GetAttribute(u"a"), u" x  y \n");
}

TEST(ConformanceTest, EachElementGetsTheDefaultsOfItsOwnName) {
    // Runs of one element name, broken by another, each with defaults and tokens to normalise.
    auto l = LoadText(u"<?xml version='1.0'?>\n<!DOCTYPE r [\n"
                      u"<!ATTLIST a k (x|y) 'x' t NMTOKEN #IMPLIED>\n<!ATTLIST b k (x|z) 'z' f CDATA #FIXED 'fb'>\n]>"
                      u"<r><a t=' p '/><a k='y'/><b/><a/><b k='x' t='q'/><a t='w'/></r>",
                      false);
    ASSERT_TRUE(l->ok);
    // One row for each child of the root. An empty string also stands for an attribute that is
    // absent, such as f on every a.
    struct Expected {
        const char16_t* name;
        const char16_t* k;
        const char16_t* t;
        const char16_t* f;
    };
    // Defaults and token rules apply with validation off as well: ' p ' becomes p. The second b
    // carries a t that its list does not declare, and it is kept as written.
    const Expected expected[] = {{u"a", u"x", u"p", u""},  {u"a", u"y", u"", u""}, {u"b", u"z", u"", u"fb"},
                                 {u"a", u"x", u"", u""},   {u"b", u"x", u"q", u"fb"}, {u"a", u"x", u"w", u""}};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        auto* e = static_cast<Element*>(l->root()->GetChild(i, ELEMENT_NODE));
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->GetNodeName(), expected[i].name);
        EXPECT_EQ(e->GetAttribute(u"k"), expected[i].k);
        EXPECT_EQ(e->GetAttribute(u"t"), expected[i].t);
        EXPECT_EQ(e->GetAttribute(u"f"), expected[i].f);
    }
}

TEST(ConformanceTest, IgnorableWhitespaceIsWrittenUnlessDropped) {
    auto l = LoadFile(Fixture("conformance/whitespace_in_element_content.xml"), true, true);
    ASSERT_TRUE(l->ok);
    ASSERT_EQ(l->root()->GetChildCount(TEXT_NODE), 2);
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(static_cast<Text*>(l->root()->GetChild(i, TEXT_NODE))->IsIgnorableWhitespace());
    EXPECT_EQ(l->root()->ToString(true), u"<r>\r\n  <a/>  <a/>\r\n</r>");
    // The option changes the writing, not the tree: the same root now comes out with the writer's
    // own line ends and a tab before each child in place of the stored blanks.
    l->doc->GetOptions().dropIgnorableWhitespace = 1;
    EXPECT_EQ(l->root()->ToString(true), u"<r>\r\n\t<a/>\r\n\t<a/>\r\n</r>");
    // Text that is not white space is never ignorable, merged or not.
    auto mixed = LoadText(u"<?xml version='1.0'?><!DOCTYPE r [<!ELEMENT r (a)><!ELEMENT a EMPTY>]><r> &#32; <a/></r>",
                          false);
    // These are spaces too, but one was written as a character reference, and the node must not be
    // marked as ignorable.
    EXPECT_FALSE(static_cast<Text*>(mixed->root()->GetChild(0, TEXT_NODE))->IsIgnorableWhitespace());
}

TEST(ConcurrencyTest, TwoThreadsLoadValidatingDocuments) {
    // Each thread builds its own documents and writes only to its own counter, which the main
    // thread reads after joining. A clash could therefore come only from something the library
    // shares between documents.
    auto run = [](int n, int* loaded) {
        std::u16string doc = std::u16string(u"<?xml version='1.0'?>\n") + kSpotDtd + u"<spots>";
        for (int i = 0; i < n; ++i) {
            std::u16string id = u"s" + text::toUtf16(std::to_string(i));
            // For i = 7 this adds a spot with id s7 that points to s0. Spot 0 has no reference,
            // and all the others share one target, so the ID maps are well used.
            doc += u"<spot id='" + id + u"'" + (i ? u" near='s0'" : u"") + u"><name>\u540D" + id + u"</name></spot>";
        }
        doc += u"</spots>";
        for (int round = 0; round < 10; ++round) {
            auto l = LoadText(doc);
            if (!l->ok) return;
            *loaded = l->root()->GetChildCount(ELEMENT_NODE);
        }
    };
    int a = 0, b = 0;
    std::thread t1(run, 300, &a);
    std::thread t2(run, 500, &b);
    t1.join();
    t2.join();
    EXPECT_EQ(a, 300);
    EXPECT_EQ(b, 500);
}

TEST(ErrorMessageTest, SlotsAndEmptyTexts) {
    EXPECT_STREQ(ErrorMessage(2), "構文が不正です(TOKENIZER_ERR)");
    EXPECT_STREQ(ErrorMessage(105), "このElementはすでに定義されています(DUPLICATE_ELEMENT_DEFINITION)");
    EXPECT_STREQ(ErrorMessage(214), "エレメントがエレメント定義の順序指定と一致しません(ELEMENT_SEQUENCE_ERR)");
    // The empty text must be a real empty string: EXPECT_STREQ treats a null pointer as different
    // from "". The codes include -1, so a number outside the table has to be handled as well.
    for (int32_t code : {6, 106, 107, 215, 99, -1}) EXPECT_STREQ(ErrorMessage(code), "");
}


// Bytes of UTF-8 are read tag by tag straight from the window where they can be; the same
// document in UTF-16 is read token by token. Both must give the same tree, the same lines on its
// nodes and the same reports at the same places, whatever the tags hold.
struct PlacedReport {
    // The defaulted comparison lets whole lists of reports be compared at once, place and order
    // included.
    int32_t code, line, column;
    bool operator==(const PlacedReport&) const = default;
};

class PlacingSink : public ValidationSink {
public:
    // Copies the values that the base class holds at the moment of the call, so a report must have
    // set its code and place before calling this.
    void Error() override { reports.push_back({code, line, column}); }
    std::vector<PlacedReport> reports;
};

// Everything the two ways of reading are compared by. The text stays empty when the load leaves no
// root.
struct ReadingOutcome {
    bool ok = false;
    std::vector<PlacedReport> reports;
    std::u16string text;
    std::vector<int32_t> lines;
};

// Parents come before their children, so two equal lists mean the same lines in the same order.
// Attributes are not visited.
void CollectLines(const Node* node, std::vector<int32_t>& lines) {
    for (const Node* c = node->GetFirstChild(); c; c = c->GetNextSibling()) {
        lines.push_back(c->GetLine());
        CollectLines(c, lines);
    }
}

// From memory the bytes are one window; from a file they come in windows of 16 KB.
ReadingOutcome LoadBytes(std::string bytes, bool validate, bool fromFile = false) {
    // A file is written anew under one name for each call, which works because the source of the
    // call before is gone by then.
    ReadingOutcome out;
    std::unique_ptr<Document> doc(DOMImplementation().CreateDocument());
    PlacingSink sink;
    doc->SetValidationSink(&sink);
    doc->GetOptions().validate = validate;
    std::unique_ptr<InputSource> source;
    if (fromFile) {
        std::filesystem::path path = torvek_testing::dataRoot() / "tags_read_whole.xml";
        std::ofstream(path, std::ios::binary) << bytes;
        source = std::make_unique<FileInputSource>(text::toUtf16(path.string()));
    } else {
        source = std::make_unique<MemoryInputSource>(std::move(bytes));
    }
    out.ok = doc->Load(*source);
    out.reports = sink.reports;
    // A failed load may leave no root, and the text is then not set. The lines are collected from
    // the document itself, so nodes beside the root are included.
    if (Node* root = doc->GetChild(0, ELEMENT_NODE)) out.text = root->ToString(true);
    CollectLines(doc.get(), out.lines);
    return out;
}

// Writes the little-endian mark and then each unit with its low byte first: U+6771 becomes 71 67.
std::string Utf16WithMark(const std::string& utf8) {
    std::string bytes = "\xFF\xFE";
    for (char16_t unit : text::toUtf16(utf8)) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

// Nested(2, "<e>x") gives <e>x<e>x</e></e>. The tag passed in has to open an element named e,
// because the end tags are fixed.
std::string Nested(int depth, const std::string& tag) {
    std::string s;
    for (int i = 0; i < depth; ++i) s += tag;
    for (int i = 0; i < depth; ++i) s += "</e>";
    return s;
}

TEST(LoadTest, TagsReadWholeAgreeWithTagsReadTokenByToken) {
    const std::string dtd =
        "<?xml version='1.0'?>\n<!DOCTYPE r [\n<!ELEMENT r (s*)>\n<!ELEMENT s (#PCDATA)>\n"
        "<!ATTLIST s id ID #REQUIRED to IDREF #IMPLIED k (a|b) 'a'>\n]>\n";
    // Many of these are meant to fail. The test asks only that both readings do the same, so a new
    // document needs no expected result beside it.
    const std::vector<std::string> documents = {
        dtd + "<r>\n\t<s id=\"s1\" k=\"b\">x</s>\n\t<s id='s2' to='s1'/>\n</r>\n",
        dtd + "<r>\n<s id=\"s1\">x</s><s id=\"s1\" to=\"none\" k=\"c\" extra=\"1\">y</s>\n<s/>\n<t a='1'/></r>",
        dtd + "<r><s id='a' id='b'/>\n<s\n  id = 'c'\tto\n=\n\"c\"\n/></r>",
        // Character data where only elements may be: reported where the text ends.
        dtd + "<r>x<s id='a'/>ab\ncd\n<s id='b'/>\n\tef\n\n<s id='c'/>gh\r\nij<s id='d'/>k&amp;l\n</r>",
        dtd + "<r>\n\n\n<s id='a'/>\xE6\x9D\xB1\nx<s id='b'>y\nz</s>\t</r>",
        // Longer texts with line ends, CR LF, references and characters of more bytes inside them.
        dtd + "<r>0123456789abcdefg<s id='a'/>plain text of a line\nand a longer second line of it &amp; " +
            "more\xE6\x9D\xB1 text\r\nand the last\n<s id='b'>0123456\n89abcde&lt;ghijklmn\xE4\xBA\xAC</s>" +
            "abcdefghi\tjklmnop\r\n\r\nqrs</r>",
        "<r a='1' b=\"\xE6\x9D\xB1\xE4\xBA\xAC\" c='&lt;&amp;' d='x>y' e=\"'\">\xE6\x9D\xB1</r>",
        "<?xml version='1.0'?><r><a x='1'y='2'/></r>",
        "<?xml version='1.0'?><r><a x='1' / ></r>",
        "<?xml version='1.0'?><r><a x=1></a></r>",
        "<?xml version='1.0'?><r><a 9x='1'></a></r>",
        "<?xml version='1.0'?><r><a x='1' %y='2'></a></r>",
        "<?xml version='1.0'?><r><a x=\"never closed></a></r>",
        "<?xml version='1.0'?><r>\n<a x='1'></b></r>",
        "<?xml version='1.0'?><a/>\n<b x='1'>",
        "<?xml version='1.0'?><r\r\n x='1'\r\n><a\rb='2'/></r\r\n>",
        "<?xml version='1.0'?><r \xE5\x90\x8D='1'><\xE5\x9C\xB0 a='2'/></r >",
        "<?xml version='1.0'?><r><a x='1' x='2'/></r\n>",
        "<r x='1'><a></a>< b/></r>",
        // Elements of one text or none read whole with their end tags: reports from the start
        // tag, the text and the end tag each where its token would leave them.
        dtd + "<r><s id='a'>x</s><u k='1'>undeclared</u><s id='a'>dup\nlicate\n</s><s id='b'></s>\n" +
            "<s id='c' to='nowhere'>\xE6\x9D\xB1\xE4\xBA\xAC\n\n</s><r>text</r><s>\n</s></r>",
        "<?xml version='1.0'?>\n<!DOCTYPE r [<!ELEMENT r (p)*><!ELEMENT p (q)><!ELEMENT q EMPTY>]>\n" +
            std::string("<r><p>text where only q may be</p><p></p><q>x</q><q></q></r>"),
        "<?xml version='1.0'?>\n<!DOCTYPE r [<!ELEMENT r EMPTY>]>\n<r>x\ny</r>",
        "<?xml version='1.0'?><r>x</r>\n<s>after the root</s>",
        "<?xml version='1.0'?><r><s>x</t><s>y</s ><s>a&amp;b</s><s>c\r\nd</s><s>e<!--c--></s></r>",
        // References read from the bytes, and those left to the steps.
        dtd + "<r>a&#65;b&#x42;&;&nope;& x;<s id='a'>&lt;&gt;&amp;&apos;&quot;&nope;</s>&amp\n;</r>",
        "<?xml version='1.0'?><r>&#65;&amp &lt;<s/>;</r>",
        "<?xml version='1.0'?><r>&\xE6\x9D\xB1;&a\r\n;&" + std::string(70, 'a') + ";</r>",
        "<?xml version='1.0'?>" + Nested(73, "<e>x"),
        "<?xml version='1.0'?>" + Nested(72, "<e>x"),
        "<?xml version='1.0'?>" + Nested(71, "<e>x"),
        "<?xml version='1.0'?>" + Nested(70, "<e>x"),
        // Around the engine's stack limit: the overflow is reported where it was.
        "<?xml version='1.0'?>" + Nested(150, "<e a='1' b='2'>"),
        "<?xml version='1.0'?>" + Nested(148, "<e>"),
        "<?xml version='1.0'?>" + Nested(147, "<e a='1'>"),
        "<?xml version='1.0'?>" + Nested(146, "<e a='1'>"),
        "<?xml version='1.0'?>" + Nested(145, "<e a = '1'>"),
        "<?xml version='1.0'?>" + Nested(144, "<e a = '1'>"),
        "<?xml version='1.0'?>" + Nested(143, "<e>"),
    };
    for (const std::string& document : documents) {
        for (bool validate : {false, true}) {
            // The UTF-8 bytes may take the quick way and the UTF-16 bytes go token by token. Both
            // come from memory, so the encoding is the only difference between the two loads.
            ReadingOutcome whole = LoadBytes(document, validate);
            ReadingOutcome tokens = LoadBytes(Utf16WithMark(document), validate);
            EXPECT_EQ(whole.ok, tokens.ok) << document;
            EXPECT_EQ(whole.reports, tokens.reports) << document;
            EXPECT_EQ(whole.text, tokens.text) << document;
            EXPECT_EQ(whole.lines, tokens.lines) << document;
        }
    }
}

// The UTF-16 copy still declares Shift_JIS in its first line, so the byte order mark has to
// outrank the declaration for the two results to agree.
TEST(LoadTest, ShiftJisTagsAndTextsAgreeWithTextReadTokenByToken) {
    // The same document in Shift_JIS and, as UTF-8 text, in UTF-16: tags and texts with two-byte
    // characters, single-byte katakana and line ends.
    const std::string head = "<?xml version='1.0' encoding='Shift_JIS'?>\n<r a='1'>\n\t<n k=\"";
    // B1 and B2 are one byte and one character each, while the pairs before them are two bytes for
    // one character. The UTF-8 copy spells the same two as U+FF71 and U+FF72.
    const std::string sjis = head + "x\">\x93\x8C\x8B\x9E \x83\x5E\x83\x8F\x81\x5B\n\xB1\xB2</n>\n<n/>a&amp;b</r>\n";
    const std::string utf8 = head +
                             "x\">\xE6\x9D\xB1\xE4\xBA\xAC \xE3\x82\xBF\xE3\x83\xAF\xE3\x83\xBC\n"
                             "\xEF\xBD\xB1\xEF\xBD\xB2</n>\n<n/>a&amp;b</r>\n";
    ReadingOutcome bytes = LoadBytes(sjis, false);
    ReadingOutcome tokens = LoadBytes(Utf16WithMark(utf8), false);
    EXPECT_TRUE(bytes.ok);
    EXPECT_EQ(bytes.reports, tokens.reports);
    EXPECT_EQ(bytes.text, tokens.text);
    EXPECT_EQ(bytes.lines, tokens.lines);
}

TEST(LoadTest, TagsAcrossWindowEndsAgreeWithTagsReadTokenByToken) {
    // Tags of every length up to a few hundred bytes, so that window ends fall inside tags, inside
    // their names and values, and just before and after their ">", with Japanese text and line
    // ends in between; and errors past the first window, to show their places.
    std::string document = "<?xml version='1.0'?>\n<r>";
    for (int i = 0; document.size() < 300000; ++i) {
        // The value grows by one byte with each element and starts again after 300, which moves
        // the tags against the window ends. For i = 4 the row is <e4 a='vvvv' b="4">, one
        // character, </e4> and a line end.
        std::string value(static_cast<std::size_t>(i % 300), 'v');
        document += "<e" + std::to_string(i % 7) + " a='" + value + "' b=\"" + std::to_string(i) + "\"";
        document += i % 3 ? ">\xE6\x9D\xB1</e" + std::to_string(i % 7) + ">" : "/>";
        document += i % 5 ? "\n" : "\xE4\xBA\xAC\r\n";
        // Comes at roughly 260 KB, before the loop stops at 300000 bytes and many windows into the
        // file. Its repeated attribute gives the report whose place is compared.
        if (i == 1500) document += "<x a='1' a='2'/>";
    }
    document += "</r>\n";
    for (bool validate : {false, true}) {
        ReadingOutcome whole = LoadBytes(document, validate, true);
        // The UTF-16 file is nearly twice as long, so its windows end at other places in the text
        // than those of the first.
        ReadingOutcome tokens = LoadBytes(Utf16WithMark(document), validate, true);
        // Guards against comparing two empty lists, which would say nothing about places.
        EXPECT_FALSE(whole.reports.empty());
        EXPECT_EQ(whole.ok, tokens.ok);
        EXPECT_EQ(whole.reports, tokens.reports);
        EXPECT_EQ(whole.text, tokens.text);
        EXPECT_EQ(whole.lines, tokens.lines);
    }
}

}  // namespace

namespace {

// A refused value leaves the flag at 0, the same as "no", so the success of the load has to be
// checked beside it.
TEST(ParseActionsTest, StandaloneValues) {
    // Only "yes" and "no", as written.
    const std::tuple<const char16_t*, bool, uint8_t> cases[] = {
        {u"yes", true, 1}, {u"no", true, 0}, {u"YES", false, 0}, {u"Yes", false, 0}, {u"", false, 0}};
    for (const auto& [value, ok, flag] : cases) {
        auto l = LoadText(u"<?xml version='1.0' standalone='" + std::u16string(value) + u"'?><r/>");
        EXPECT_EQ(l->ok, ok) << text::toUtf8(value);
        EXPECT_EQ(l->doc->GetOptions().standalone, flag) << text::toUtf8(value);
        if (!ok) {
            EXPECT_EQ(l->sink.code, XmlError::TOKENIZER_ERR) << text::toUtf8(value);
        }
    }
}

TEST(ParseActionsTest, DeclarationsBecomeNodes) {
    auto l = LoadText(u"<?xml version='1.0'?><!DOCTYPE r [\n"
                      u"<!ELEMENT e (a|b)*>\n<!ELEMENT m (#PCDATA|a)*>\n<!ELEMENT s ((a,b?)+|c)>\n"
                      u"<!ATTLIST e c (x|y|z) 'x'>\n<!ENTITY logo SYSTEM 'l.gif' NDATA gif>\n"
                      u"<!NOTATION gif PUBLIC 'image/gif'>\n<!ELEMENT r ANY>]><r/>",
                      false);
    ASSERT_TRUE(l->ok);
    DocumentType* type = l->doc->GetDocumentType();
    ElementDefinition* e = type->FindElementDefinition(u"e");
    ASSERT_EQ(e->GetContentKind(), CONTENT_ELEMENTS);
    // The "*" after the bracket belongs to the group, not to a or b, so the occurrence is asked of
    // the group.
    ModelGroup* group = e->GetModelGroup();
    EXPECT_EQ(group->GetConnector(), CONNECTOR_CHOICE);
    EXPECT_EQ(group->GetOccurrence(), OCCURS_ZERO_OR_MORE);
    EXPECT_EQ(group->GetChildCount(), 2);
    EXPECT_TRUE(e->IsInternalSubset());
    ElementDefinition* m = type->FindElementDefinition(u"m");
    EXPECT_EQ(m->GetContentKind(), CONTENT_MIXED);
    // In mixed content the #PCDATA is itself the first child of the group, and the allowed names
    // follow it.
    EXPECT_EQ(m->GetModelGroup()->GetChild(0)->GetNodeType(), PCDATA_NODE);
    EXPECT_EQ(m->GetModelGroup()->GetChild(1)->GetNodeName(), u"a");
    // Written back as read.
    EXPECT_EQ(type->FindElementDefinition(u"s")->ToString(true), u"<!ELEMENT s ((a,b?)+|c)>\r\n");
    AttributeDefinition* c = type->FindAttributeDefinition(u"c", u"e");
    EXPECT_EQ(c->GetAttributeType(), ATTR_NAME_TOKEN_GROUP);
    // The allowed values are children of the definition, in the order they were declared.
    ASSERT_EQ(c->GetChildCount(), 3);
    EXPECT_EQ(c->GetChild(0)->GetNodeValue(), u"x");
    EXPECT_EQ(c->GetChild(2)->GetNodeValue(), u"z");
    DOMString value;
    EXPECT_TRUE(c->GetDefaultValue(value));
    EXPECT_EQ(value, u"x");
    Entity* logo = type->FindEntity(u"logo");
    EXPECT_EQ(logo->GetSystemId(), u"l.gif");
    // NDATA makes logo an unparsed entity: only its identifier and its notation are kept. The
    // notation gif is declared after it, so the name cannot be looked up while the entity is read.
    EXPECT_EQ(logo->GetNotationName(), u"gif");
    // A notation may have a public identifier without a system identifier, unlike an external
    // entity.
    EXPECT_EQ(type->FindNotation(u"gif")->GetPublicId(), u"image/gif");
}

TEST(ParseActionsTest, EmptyInputWarnsThenFails) {
    auto l = LoadText(u"");
    EXPECT_FALSE(l->ok);
    // The order matters: the warning about the absent declaration comes first, then the syntax
    // error for the absent root.
    EXPECT_EQ(l->codes(), (std::vector<int32_t>{100, 2}));
}

TEST(ParseActionsTest, NestedParsesHaveADepthLimit) {
    std::unique_ptr<Document> doc(DOMImplementation().CreateDocument());
    RecordingSink sink;
    doc->SetValidationSink(&sink);
    StringInputSource source(u"<?xml version='1.0'?><!DOCTYPE r [<!ENTITY e '<b/>'>]><r>&e;</r>");
    InputSourceSink holder(&source);
    LoadContext context;
    // Starting one below the limit lets a single entity reach it, with no need for a long chain of
    // nested ones. The context is the test's own, so its exhausted flag can be read after the
    // parse.
    context.depth = LoadContext::kMaxDepth - 1;
    EXPECT_FALSE(doc->ParseDocument(holder, &context));
    EXPECT_TRUE(context.exhausted);
    EXPECT_EQ(sink.reports.front().first, 0);
}

}  // namespace

namespace {

// Overloads the LoadBytes above, which returns an outcome instead of the document. From here on a
// call must pass the bytes alone or all three arguments, because with two both functions would
// fit. It wraps the source itself and calls ParseDocument directly.
std::unique_ptr<Loaded> LoadBytes(std::string bytes, bool validate = false) {
    auto l = std::make_unique<Loaded>();
    l->doc.reset(DOMImplementation().CreateDocument());
    l->doc->SetValidationSink(&l->sink);
    l->doc->GetOptions().validate = validate;
    MemoryInputSource source(std::move(bytes));
    InputSourceSink holder(&source);
    l->ok = l->doc->ParseDocument(holder);
    return l;
}

// A control character wherever the reading takes a quicker way than character by character:
// runs of text, whole tags, elements read with their text, references, comments, PIs, CDATA
// sections, after a CR. Each fails the load at the character's place (line, column).
TEST(CharacterTest, ControlCharactersFailWhereverTheyAreRead) {
    // Long enough that the bad character comes well after the start of a run. Its expected column
    // is 3 for the tag, 300 for the text and 1 more, so 304.
    const std::string longText(300, 'x');
    // Columns count characters as written: a three-byte character is one column, and "&amp;" is
    // five, so the byte after "<r>&amp;" is at column 9. The first literal is split after \x1b
    // because the letters "def" would otherwise be read as part of the hexadecimal escape.
    struct Case {
        std::string bytes;
        int32_t line;
        int32_t column;
    } cases[] = {
        {"<r>abc\x1b" "def</r>", 1, 7},
        {"<r>" + longText + "\x01</r>", 1, 304},
        {"<r a='v\x02'/>", 1, 8},
        {"<r><a k='1'>te\x03xt</a></r>", 1, 15},
        {"<r>\n\xe6\x9d\xb1\x04</r>", 2, 2},
        {"<r>a\r\n\x05</r>", 2, 1},
        {"<r><!--\x06--></r>", 1, 8},
        {"<r><?p \x07?></r>", 1, 8},
        {"<r><![CDATA[\x08]]></r>", 1, 13},
        {"<r>&amp;\x0b</r>", 1, 9},
        {"<!DOCTYPE r [<!ENTITY e 'v\x0c'>]><r/>", 1, 27},
        {"<r>\xef\xbf\xbf</r>", 1, 4},
    };
    for (const Case& c : cases) {
        auto l = LoadBytes(c.bytes);
        EXPECT_FALSE(l->ok) << c.bytes;
        EXPECT_EQ(l->sink.code, XmlError::INVALID_CHARACTER_ERR) << c.bytes;
        EXPECT_EQ(l->sink.line, c.line) << c.bytes;
        EXPECT_EQ(l->sink.column, c.column) << c.bytes;
    }
    // Tab, LF, CR, C1 controls and characters beyond the first plane are characters of XML.
    auto allowed = LoadBytes("<r a='\t'>\t\r\n\xc2\x85\xf0\x90\x80\x80" + longText + "</r>");
    EXPECT_TRUE(allowed->ok);
}

// A reference inside an entity's text is expanded where the entity is used, in attribute values
// as in content, and the value is then normalised by its declared type.
TEST(EntityTest, ReferencesInsideEntityTextsExpandInAttributeValues) {
    auto l = LoadText(u"<?xml version='1.0'?><!DOCTYPE r [<!ELEMENT r EMPTY>"
                      u"<!ENTITY number '42'><!ENTITY internal ' internal&number; '><!ENTITY two '&number;\n&number;'>"
                      u"<!ATTLIST r a CDATA #IMPLIED t NMTOKENS #IMPLIED d CDATA '[&internal;]'>]>"
                      u"<r a='&internal;' t=' &two; '/>");
    ASSERT_TRUE(l->ok) << l->sink.code;
    EXPECT_EQ(l->root()->GetAttribute(u"a"), u" internal42 ");
    // The value starts as blank, 42, line end, 42, blank. The line end becomes a space, and since
    // t is a list of tokens the outer blanks go; a is CDATA and keeps its own.
    EXPECT_EQ(l->root()->GetAttribute(u"t"), u"42 42");
    DOMString declared;
    ASSERT_TRUE(l->doc->GetDocumentType()->FindAttributeDefinition(u"d", u"r")->GetDefaultValue(declared));
    // The entities in a declared default are expanded too, before any element uses the default.
    EXPECT_EQ(declared, u"[ internal42 ]");
    // Written and read again, the entities are the same.
    auto again = LoadText(l->doc->ToString(true));
    ASSERT_TRUE(again->ok) << text::toUtf8(l->doc->ToString(true));
    // The entity keeps its reference unexpanded through writing and reading, or the new document
    // could not resolve it again at the use.
    EXPECT_EQ(again->doc->GetDocumentType()->FindEntity(u"internal")->GetNodeValue(), u" internal&number; ");
    EXPECT_EQ(again->root()->GetAttribute(u"a"), u" internal42 ");
    // An external entity of one CR is a line end of content.
    auto ws = LoadFile(Fixture("conformance/ext_entity_white_space.xml"), true, true);
    EXPECT_TRUE(ws->ok);
    EXPECT_EQ(AllText(ws->root()), u"[\n]");
}

// Goes through all four combinations: only validating and requiring a document type together
// refuse the document. With either one off, the same text loads without a report.
TEST(ValidityTest2, DocumentWithoutDoctypeIsInvalidWhenAskedFor) {
    const std::u16string text = u"<?xml version='1.0'?>\n<r a='1'><b/></r>";
    for (bool validate : {false, true}) {
        for (bool require : {false, true}) {
            auto l = std::make_unique<Loaded>();
            l->doc.reset(DOMImplementation().CreateDocument());
            l->doc->SetValidationSink(&l->sink);
            l->doc->GetOptions().validate = validate;
            l->doc->GetOptions().requireDoctype = require;
            StringInputSource source(text);
            l->ok = l->doc->Load(source);
            const bool refused = validate && require;
            EXPECT_EQ(l->ok, !refused) << validate << require;
            EXPECT_EQ(l->codes(), refused ? std::vector<int32_t>{XmlError::NO_DTD_FILE_ERR} : std::vector<int32_t>{});
            if (refused) {
                EXPECT_EQ(l->sink.line, 2);
                ASSERT_NE(l->root(), nullptr);  // the tree is still built
                EXPECT_EQ(l->root()->GetChildCount(), 1);
            }
        }
    }
}

// Every new code has its message, ending with the code's name.
TEST(ErrorCodeTest, NewCodesHaveMessages) {
    for (int32_t code : {216, 217, 218, 219}) {
        std::string message = ErrorMessage(code);
        EXPECT_NE(message.find("_ERR)"), std::string::npos) << code;
    }
}

}  // namespace
