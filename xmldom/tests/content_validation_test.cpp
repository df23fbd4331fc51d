/*
 * Tests element content against declared models in three ways: ValidateContent walks a finished
 * element, Load checks while it parses, and AppendChild checks one insertion. The first two give a
 * verdict and send numbered reports to a RecordingSink, and both are compared; a refused insertion
 * raises a DOMException. One table of cases feeds the walk and, filtered, the load, so the two
 * must agree. A last test covers ID references.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "xmldom/input_source.h"
#include "xmldom/tests/model_builder.h"

using namespace uDOX;
using namespace xmldom_testing;

namespace {

// One model with the children to test it on. children holds one-letter names parted by spaces; the
// load tests rely on this, taking each character but a space as a name.
struct ContentCase {
    const char* model;
    const char* children;
    bool valid;
    // Reports in order, as "code:name" joined by spaces.
    const char* reports;
};

// Joins the reports into one string, so a single comparison covers their number, order, codes and
// names. Names are narrowed unit by unit from UTF-16, which suits ASCII names.
std::string Describe(const RecordingSink& sink) {
    std::string out;
    for (const auto& [code, name] : sink.reports) {
        if (!out.empty()) out += ' ';
        out += std::to_string(code) + ':' + std::string(name.begin(), name.end());
    }
    return out;
}

class ContentValidation : public ::testing::TestWithParam<ContentCase> {};

TEST_P(ContentValidation, ModelDecidesAndReports) {
    const ContentCase& c = GetParam();
    std::unique_ptr<Document> doc(MakeDocumentWithDtd(u"x"));
    Declare(*doc, u"x", c.model);
    RecordingSink sink;
    doc->SetValidationSink(&sink);
    // x is not appended to the document, so this pointer owns it. Some cases need children that
    // AppendChild would refuse: an element inside EMPTY gets 25 there, but here it must be in
    // place for ValidateContent to report 207.
    std::unique_ptr<Element> x(ElementWithChildren(*doc, u"x", c.children));
    EXPECT_EQ(x->ValidateContent(), c.valid) << c.model << " / " << c.children;
    EXPECT_EQ(Describe(sink), c.reports) << c.model << " / " << c.children;
}

// 214 names a first child the model cannot start with, 211 a later child that does not fit, and
// 212 a child still missing at the end. With (a, b) and "a b b" the third child has no position
// left, so 211:b. An empty sequence lists both missing members, an empty choice its first
// alternative. Mixed content goes on after a misfit, so "a c a d" gives 209 for c and for d. The
// 207 of EMPTY names the parent x, not the child.
const ContentCase kContentCases[] = {
        ContentCase{"(a, b)", "a b", true, ""},
        // A child the model cannot begin with ends the check at once.
        ContentCase{"(a, b)", "b", false, "214:b"},
        ContentCase{"(a, b)", "a b b", false, "211:b"},
        ContentCase{"(a, b)", "a", false, "212:b"},
        ContentCase{"(a, b)", "", false, "212:a 212:b"},
        ContentCase{"(a | b)", "b", true, ""},
        ContentCase{"(a | b)", "a", true, ""},
        ContentCase{"(a | b)", "a b", false, "211:b"},
        ContentCase{"(a | b)", "", false, "212:a"},
        ContentCase{"(a*)", "", true, ""},
        ContentCase{"(a*)", "a a a", true, ""},
        ContentCase{"(a+, b?)", "a a", true, ""},
        ContentCase{"(a+, b?)", "a a b", true, ""},
        ContentCase{"(a+, b?)", "", false, "212:a"},
        ContentCase{"(a+, b?)", "b", false, "214:b"},
        ContentCase{"(a, b?, c)", "a c", true, ""},
        ContentCase{"(a, b?, c)", "a b c", true, ""},
        ContentCase{"(a, (b | c), d)", "a c d", true, ""},
        ContentCase{"(a, (b | c), d)", "a d", false, "211:d"},
        ContentCase{"((a | b)*, c)", "b a b c", true, ""},
        ContentCase{"((a | b)*, c)", "c", true, ""},
        ContentCase{"(a, b)*", "a b a b", true, ""},
        ContentCase{"(a)", "z", false, "214:z"},
        // Nested groups and occurrence marks, as sequences, choices and marks combine.
        ContentCase{"(e, (f, g)?)", "e", true, ""},
        ContentCase{"(e, (f, g)?)", "e f g", true, ""},
        ContentCase{"(e, (f, g)?)", "e f", false, "212:g"},
        ContentCase{"(e, (f, g)?)", "e g", false, "211:g"},
        ContentCase{"(e, (e)?)", "e", true, ""},
        ContentCase{"(e, (e)?)", "e e", true, ""},
        ContentCase{"(e, (e)?)", "e e e", false, "211:e"},
        ContentCase{"(a?, b?)", "", true, ""},
        ContentCase{"(a?, b?)", "b", true, ""},
        ContentCase{"(a?, b?)", "b a", false, "211:a"},
        ContentCase{"((a, b) | (a, c))", "a c", true, ""},
        // A child matched at several positions at once, then at one again, or at none.
        ContentCase{"((a, b) | (a, c))", "a b", true, ""},
        ContentCase{"((a, b) | (a, c))", "a d", false, "211:d"},
        ContentCase{"((a, b, c) | (a, b, d))", "a b d", true, ""},
        ContentCase{"((a, b, c) | (a, b, d))", "a b", false, "212:c"},
        ContentCase{"(a, b)+", "a b a", false, "212:b"},
        ContentCase{"((a | b), c)*", "a c b c", true, ""},
        ContentCase{"(a*, b, a*)", "a a b a", true, ""},
        ContentCase{"((a?, b?)+, c)", "c", true, ""},
        ContentCase{"((a?, b?)+, c)", "b a b c", true, ""},
        ContentCase{"(a, (b, c)*, d)", "a b c b c d", true, ""},
        ContentCase{"(a, (b, c)*, d)", "a b d", false, "211:d"},
        ContentCase{"(a, (b, c)*, d)", "a", false, "212:d"},
        ContentCase{"(a | b)+", "", false, "212:a"},
        ContentCase{"(a, (b | (c, d)), e)", "a c d e", true, ""},
        ContentCase{"(a, (b | (c, d)), e)", "a c e", false, "211:e"},
        ContentCase{"(#PCDATA | a)*", "a a", true, ""},
        ContentCase{"(#PCDATA | a)*", "a c a d", false, "209:c 209:d"},
        ContentCase{"EMPTY", "", true, ""},
        ContentCase{"EMPTY", "a", false, "207:x"},
        ContentCase{"ANY", "q r", true, ""}};

INSTANTIATE_TEST_SUITE_P(Models, ContentValidation, ::testing::ValuesIn(kContentCases));

// A load follows the model child by child as the children arrive, and walks them at the end
// only when that did not settle it: its reports must be those of the walk, whatever stands
// between the children. Cases whose children all have a place in the model (others are refused
// before the model is asked) and are declared, so that nothing else is reported.
class LoadedContentValidation : public ::testing::TestWithParam<std::tuple<ContentCase, const char*>> {};

TEST_P(LoadedContentValidation, LoadReportsAsTheWalk) {
    const auto& [c, between] = GetParam();
    std::string model = c.model;
    std::string children = c.children;
    std::string text = "<?xml version='1.0'?><!DOCTYPE x [<!ELEMENT x " + model + ">";
    for (char name : std::string("abcdefg")) text += std::string("<!ELEMENT ") + name + " EMPTY>";
    text += "]><x>";
    // The filler goes before each child and once more before the end tag, so it is also tested
    // after the last child and in an x that has no children.
    for (char name : children)
        if (name != ' ') text += std::string(between) + "<" + name + "/>";
    text += std::string(between) + "</x>";
    std::unique_ptr<Document> doc(DOMImplementation().CreateDocument());
    RecordingSink sink;
    doc->SetValidationSink(&sink);
    doc->GetOptions().validate = 1;
    StringInputSource source(std::u16string(text.begin(), text.end()));
    EXPECT_EQ(doc->Load(source), c.valid) << text;
    EXPECT_EQ(Describe(sink), c.reports) << text;
}

// EMPTY and ANY drop out because they do not start with a bracket, mixed models because of
// #PCDATA. The row "(a)" with z goes too, while "(a, b)" with b stays: b is in the model and
// merely out of place.
std::vector<ContentCase> ElementContentCases() {
    std::vector<ContentCase> out;
    for (const ContentCase& c : kContentCases) {
        std::string model = c.model;
        if (model[0] != '(' || model.find("#PCDATA") != std::string::npos) continue;
        std::string children = c.children;
        // A plain search for the character in the model text, which works while names are single
        // letters. all_of is true for an empty string, so rows without children are kept.
        if (std::all_of(children.begin(), children.end(),
                        [&](char name) { return name == ' ' || model.find(name) != std::string::npos; }))
            out.push_back(c);
    }
    return out;
}

INSTANTIATE_TEST_SUITE_P(Models, LoadedContentValidation,
                         ::testing::Combine(::testing::ValuesIn(ElementContentCases()),
                                            // white space, text written as a reference, comments and
                                            // instructions are passed over; CDATA is a child like any
                                            ::testing::Values("", "\n  ", "&#32;", "<!--c--><?p d?>")));

// Children the steps of a load do not follow send the element to the walk at its end, which
// reports them as the DOM check does.
struct LoadedChildrenCase {
    const char* content;  // of <x>, whose model is (a, b)
    bool valid;
    const char* reports;
};

class LoadedChildrenValidation : public ::testing::TestWithParam<LoadedChildrenCase> {};

TEST_P(LoadedChildrenValidation, WalkedAtTheEnd) {
    const LoadedChildrenCase& c = GetParam();
    // ea and eb hold one element each, so a reference must count as an a or b child. Declaring a
    // and b keeps reports about them out of the result.
    std::string text = std::string("<?xml version='1.0'?><!DOCTYPE x [<!ELEMENT x (a, b)><!ELEMENT a EMPTY>") +
                       "<!ELEMENT b EMPTY><!ENTITY ea '<a/>'><!ENTITY eb '<b/>'>]><x>" + c.content + "</x>";
    std::unique_ptr<Document> doc(DOMImplementation().CreateDocument());
    RecordingSink sink;
    doc->SetValidationSink(&sink);
    doc->GetOptions().validate = 1;
    StringInputSource source(std::u16string(text.begin(), text.end()));
    EXPECT_EQ(doc->Load(source), c.valid) << c.content;
    EXPECT_EQ(Describe(sink), c.reports) << c.content;
}

// Text and CDATA are reported under their node names. The code depends on position: text before a
// cannot begin the model, hence 214, while the same text after a gives 211. With two references to
// ea, the second a stands where b is due, so 211:a.
INSTANTIATE_TEST_SUITE_P(
    Children, LoadedChildrenValidation,
    ::testing::Values(LoadedChildrenCase{"<a/><b/>", true, ""},
                      LoadedChildrenCase{"<a/>t<b/>", false, "211:#text"},
                      LoadedChildrenCase{"t<a/><b/>", false, "214:#text"},
                      LoadedChildrenCase{"<a/><![CDATA[c]]><b/>", false, "211:#cdata-section"},
                      // An entity's content is copied in as children of its own.
                      LoadedChildrenCase{"&ea;<b/>", true, ""},
                      LoadedChildrenCase{"&ea;&ea;", false, "211:a"},
                      LoadedChildrenCase{"<a/>&eb;<b/>", false, "211:b"},
                      // A comment and an instruction between children are passed over.
                      LoadedChildrenCase{"<a/><!--c--><?p d?><b/>", true, ""},
                      LoadedChildrenCase{"<a/>", false, "212:b"},
                      LoadedChildrenCase{"<b/><a/>", false, "214:b"}));

TEST(ContentValidationTest, MixedContentAcceptsTextAndDeclaredElements) {
    std::unique_ptr<Document> doc(MakeDocumentWithDtd(u"x"));
    Declare(*doc, u"x", "(#PCDATA | a)*");
    Declare(*doc, u"a", "EMPTY");
    RecordingSink sink;
    doc->SetValidationSink(&sink);
    std::unique_ptr<Element> x(doc->CreateElement(u"x"));
    x->AppendChild(doc->CreateTextNode(u"t"));
    x->AppendChild(doc->CreateElement(u"a"));
    EXPECT_TRUE(x->ValidateContent());
    EXPECT_TRUE(sink.reports.empty());
}

TEST(ContentValidationTest, UndeclaredElementIsReported) {
    std::unique_ptr<Document> doc(MakeDocumentWithDtd(u"x"));
    RecordingSink sink;
    doc->SetValidationSink(&sink);
    std::unique_ptr<Element> y(doc->CreateElement(u"y"));
    y->SetLine(7);
    EXPECT_FALSE(y->ValidateContent());
    ASSERT_EQ(sink.reports.size(), 1u);
    EXPECT_EQ(sink.code, 210);
    EXPECT_EQ(sink.name, u"y");
    EXPECT_EQ(sink.line, 7);
    EXPECT_EQ(sink.column, 0);
}

TEST(ContentValidationTest, ReportCarriesDocumentSystemIdAndParent) {
    std::unique_ptr<Document> doc(MakeDocumentWithDtd(u"x"));
    doc->GetOptions().documentSystemId = u"/data/a.xml";
    Declare(*doc, u"x", "(a, b)");
    RecordingSink sink;
    doc->SetValidationSink(&sink);
    std::unique_ptr<Element> x(ElementWithChildren(*doc, u"x", "a b b"));
    x->GetChild(2)->SetLine(12);
    EXPECT_FALSE(x->ValidateContent());
    EXPECT_EQ(sink.systemId, u"/data/a.xml");
    EXPECT_EQ(sink.line, 12);
    EXPECT_EQ(sink.node, x.get());
}

TEST(ContentValidationTest, MatchedParticleIsRecordedOnChildren) {
    std::unique_ptr<Document> doc(MakeDocumentWithDtd(u"x"));
    ElementDefinition* def = Declare(*doc, u"x", "(a, b)");
    std::unique_ptr<Element> x(ElementWithChildren(*doc, u"x", "a b"));
    ASSERT_TRUE(x->ValidateContent());
    // ValidateContent leaves on a child the particle it matched. The comparison is by address, so
    // the children must point at the declared group's own members, not at copies.
    Node* group = def->GetModelGroup();
    EXPECT_EQ(x->GetChild(0)->GetMatchedParticle(), group->GetChild(0));
    EXPECT_EQ(x->GetChild(1)->GetMatchedParticle(), group->GetChild(1));
}

TEST(ContentValidationTest, ModelWithoutGroupRaises26) {
    std::unique_ptr<Document> doc(MakeDocumentWithDtd(u"x"));
    // Made directly and not through Declare, so the definition promises element content but has no
    // model group. ValidateContent then raises 26 instead of returning false with a report.
    doc->GetDocumentType()->AppendChild(doc->CreateElementDefinition(u"x", CONTENT_ELEMENTS));
    std::unique_ptr<Element> x(ElementWithChildren(*doc, u"x", "a"));
    try {
        x->ValidateContent();
        FAIL() << "no exception";
    } catch (const DOMException& e) {
        EXPECT_EQ(e.code, 26);
    }
}

struct InsertCase {
    const char* model;
    bool textChild;
    const char* childName;
    int32_t expected;  // 0: accepted
};

class CheckChildAllowedTest : public ::testing::TestWithParam<InsertCase> {};

// Insertion asks whether the child may occur in x at all, not whether it fits at that point. So
// "(a, (b | c))" accepts c as first child although a must come first; ValidateContent is what
// checks the order.
TEST_P(CheckChildAllowedTest, ProgramInsertionIsCheckedAgainstTheDeclaration) {
    const InsertCase& c = GetParam();
    std::unique_ptr<Document> doc(MakeDocumentWithDtd(u"x"));
    if (std::string(c.model) == "NONE")
        doc->GetDocumentType()->AppendChild(doc->CreateElementDefinition(u"x", CONTENT_MIXED));
    else
        Declare(*doc, u"x", c.model);
    std::unique_ptr<Element> x(doc->CreateElement(u"x"));
    Node* child = c.textChild ? static_cast<Node*>(doc->CreateTextNode(u"t"))
                              : doc->CreateElement(std::u16string(c.childName, c.childName + strlen(c.childName)));
    int32_t code = 0;
    try {
        x->AppendChild(child);
    } catch (const DOMException& e) {
        code = e.code;
        // A refused child was not taken over by x, so it is freed here. An accepted one belongs to
        // x and goes with it.
        delete child;
    }
    EXPECT_EQ(code, c.expected) << c.model;
    EXPECT_EQ(x->GetChildCount(), code == 0 ? 1 : 0);
}

// 25 is for a child of EMPTY, 26 for a declaration with no model, 27 for an element that mixed
// content does not list, 28 for text in element content and 29 for an element missing from an
// element model.
INSTANTIATE_TEST_SUITE_P(Cases, CheckChildAllowedTest,
                         ::testing::Values(InsertCase{"EMPTY", true, "", 25}, InsertCase{"EMPTY", false, "a", 25},
                                           InsertCase{"ANY", false, "z", 0},
                                           InsertCase{"(#PCDATA | a)*", true, "", 0},
                                           InsertCase{"(#PCDATA | a)*", false, "a", 0},
                                           InsertCase{"(#PCDATA | a)*", false, "b", 27},
                                           InsertCase{"NONE", false, "a", 26}, InsertCase{"(a, b)", true, "", 28},
                                           InsertCase{"(a, (b | c))", false, "c", 0},
                                           InsertCase{"(a, b)", false, "c", 29}));

TEST(CheckIdReferencesTest, UnknownIdrefIsReportedInValueOrder) {
    std::unique_ptr<Document> doc(MakeDocumentWithDtd(u"x"));
    Declare(*doc, u"x", "ANY");
    DeclareAttribute(*doc, u"x", u"id", "ID");
    DeclareAttribute(*doc, u"x", u"ref", "IDREF");
    RecordingSink sink;
    doc->SetValidationSink(&sink);
    std::unique_ptr<Element> x(doc->CreateElement(u"x"));
    Element* a = doc->CreateElement(u"x");
    Element* b = doc->CreateElement(u"x");
    Element* c = doc->CreateElement(u"x");
    x->AppendChild(a);
    x->AppendChild(b);
    x->AppendChild(c);
    a->SetAttribute(u"id", u"one");
    b->SetAttribute(u"ref", u"zeta");
    c->SetAttribute(u"ref", u"beta");
    x->SetAttribute(u"ref", u"one");
    EXPECT_FALSE(doc->CheckIdReferences());
    ASSERT_EQ(sink.reports.size(), 2u);
    // beta comes first although zeta was set earlier and on an earlier element, so reports follow
    // the value, not the tree. sink.node keeps the node of the latest report, here b with zeta.
    EXPECT_EQ(sink.reports[0], std::make_pair(205, std::u16string(u"beta")));
    EXPECT_EQ(sink.reports[1], std::make_pair(205, std::u16string(u"zeta")));
    EXPECT_EQ(sink.node, b);

    // Changing the attributes must also make the document forget beta and zeta, or they would be
    // reported again. The sink adds to its list, so it is cleared in between.
    c->SetAttribute(u"ref", u"one");
    b->SetAttribute(u"ref", u"one");
    sink.reports.clear();
    EXPECT_TRUE(doc->CheckIdReferences());
    EXPECT_TRUE(sink.reports.empty());
}

}  // namespace
