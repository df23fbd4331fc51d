/*
 * Drives ParserEngine over documents, entities and DTD subsets with actions that record elements
 * instead of building nodes, and checks what each parse returns and reports. Where the defaults
 * do, a test calls ParseWithStubs, which joins a source, a scanner and an engine with a stack of
 * 150 and leaves the result, error codes and events in a StubParse. Tests that need raw bytes, no
 * scanner, another stack size or a changed action table put these parts together themselves. A
 * result of 0 stands for an accepted text and 1 for a failed parse.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/text/utf.h"
#include "xmldom/input_source.h"
#include "xmldom/tests/parser_stubs.h"

using namespace uDOX;
using namespace xmldom_testing;

namespace {

struct GrammarCase {
    SessionKind kind;
    const char16_t* text;
    // Judges the grammar alone. Nothing in the stub actions compares tag names, so "<a></b>"
    // counts as accepted.
    bool accepted;
};

class GrammarTest : public ::testing::TestWithParam<GrammarCase> {};

TEST_P(GrammarTest, AcceptsOrReportsOneSyntaxError) {
    const GrammarCase& c = GetParam();
    StubParse p;
    ParseWithStubs(c.text, c.kind, p);
    EXPECT_EQ(p.result, c.accepted ? 0 : 1) << text::toUtf8(c.text);
    // The whole list is compared, so a second report or a different code fails the case just as a
    // missing one does.
    EXPECT_EQ(p.errors.fatals, c.accepted ? std::vector<int32_t>{} : std::vector<int32_t>{2})
        << text::toUtf8(c.text);
}

// Several cases differ from a neighbour in one detail, so keep such pairs together when changing
// the grammar. Empty text is refused as a document, which needs a root, but accepted as an
// external subset or a general entity. A group may not mix separators, so "(a|b,c)" fails while
// "((a|b)+,c?)" passes. "(#PCDATA)" stands with or without "*", but "(#PCDATA|a)" fails for want
// of it. Attributes need white space between them, though "x = '1'" may have it around the equals
// sign.
INSTANTIATE_TEST_SUITE_P(
    Documents, GrammarTest,
    ::testing::Values(
        GrammarCase{SESSION_DOCUMENT, u"", false}, GrammarCase{SESSION_DOCUMENT, u"<a/>", true},
        GrammarCase{SESSION_DOCUMENT, u"<?xml version='1.0'?>\n<a/>\n", true},
        GrammarCase{SESSION_DOCUMENT, u"<?xml version=\"1.0\" encoding='UTF-8' standalone='yes' ?><a/>", true},
        GrammarCase{SESSION_DOCUMENT, u"<?xml encoding='UTF-8'?><a/>", false},
        GrammarCase{SESSION_DOCUMENT, u"<!DOCTYPE doc ><doc/>", true},
        GrammarCase{SESSION_DOCUMENT, u"<!DOCTYPE doc SYSTEM 'd.dtd' ><doc/>", true},
        GrammarCase{SESSION_DOCUMENT, u"<!DOCTYPE doc PUBLIC 'p' 'd.dtd'><doc/>", true},
        GrammarCase{SESSION_DOCUMENT, u"<! DOCTYPE doc><doc/>", false},
        GrammarCase{SESSION_DOCUMENT, u"<a/>x", false}, GrammarCase{SESSION_DOCUMENT, u"<a/><b/>", false},
        GrammarCase{SESSION_DOCUMENT, u"<!-- c --> <?pi x?>\n<a/> <!-- c --> <?pi?> \n", true},
        GrammarCase{SESSION_DOCUMENT, u"<a></b>", true}, GrammarCase{SESSION_DOCUMENT, u"<a>", false},
        GrammarCase{SESSION_DOCUMENT,
                    u"<a x='1' y=\"2\" ><b/>text&amp;&#65;<![CDATA[<x>]]><!--c--><?p d?>\n <c >t</c ></a>", true},
        GrammarCase{SESSION_DOCUMENT, u"<a x='1'y='2'/>", false},
        GrammarCase{SESSION_DOCUMENT, u"<a x = '1' />", true},
        GrammarCase{SESSION_DOCUMENT,
                    u"<!DOCTYPE r [\n <!ELEMENT r (a, b?)*>\n <!ELEMENT a (#PCDATA|b)*>\n <!ELEMENT b EMPTY>\n"
                    u" <!ATTLIST r id ID #REQUIRED c (x|y) 'x' n NOTATION (gif) #IMPLIED f CDATA #FIXED 'v'>\n"
                    u" <!ENTITY e 'v'>\n <!ENTITY % p 'q'>\n <!ENTITY pic SYSTEM 'p.gif' NDATA gif>\n"
                    u" <!ENTITY pub PUBLIC 'x' 'y'>\n <!NOTATION gif SYSTEM 'v'>\n <!NOTATION png PUBLIC 'p'>\n"
                    u" <!-- c --> <?pi x?>\n]>\n<r/>",
                    true},
        GrammarCase{SESSION_DOCUMENT, u"<!DOCTYPE r [<!ELEMENT r (a)>]><r/>", true},
        GrammarCase{SESSION_DOCUMENT, u"<!DOCTYPE r [<!ELEMENT r (a )>]><r/>", true},
        GrammarCase{SESSION_DOCUMENT, u"<!DOCTYPE r [<!ELEMENT r (a|b,c)>]><r/>", false},
        GrammarCase{SESSION_DOCUMENT, u"<!DOCTYPE r [<!ELEMENT r (#PCDATA|a)>]><r/>", false},
        GrammarCase{SESSION_DOCUMENT, u"<!DOCTYPE r [<!ELEMENT r (#PCDATA)>]><r/>", true},
        GrammarCase{SESSION_DOCUMENT, u"<!DOCTYPE r [<!ELEMENT r (#PCDATA)*>]><r/>", true},
        GrammarCase{SESSION_DOCUMENT, u"<!DOCTYPE r [<!ELEMENT r ((a|b)+,c?)>]><r/>", true},
        GrammarCase{SESSION_DOCUMENT, u"<!DOCTYPE r [<!ELEMENT r ANY>;]><r/>", false},
        GrammarCase{SESSION_EXTERNAL_SUBSET, u"", true}, GrammarCase{SESSION_GENERAL_ENTITY, u"", true},
        GrammarCase{SESSION_EXTERNAL_SUBSET,
                    u"<?xml version='1.0' encoding='UTF-8'?>\n<!ELEMENT a ANY>\n"
                    u"<![INCLUDE[<!ELEMENT b ANY>]]>\n<![ IGNORE [ <!ELEMENT c ANY> ]]>\n",
                    true},
        // A text declaration may leave the version out; an XML declaration may not.
        GrammarCase{SESSION_EXTERNAL_SUBSET, u"<?xml encoding='UTF-8'?><!ELEMENT a ANY>", true},
        GrammarCase{SESSION_EXTERNAL_SUBSET, u"<?xml encoding='UTF-8' ?>\n<!ELEMENT a ANY>", true},
        GrammarCase{SESSION_GENERAL_ENTITY, u"<?xml encoding='Shift_JIS'?><b/>t", true},
        GrammarCase{SESSION_EXTERNAL_SUBSET, u"<?xml version='1.0'?><!ELEMENT a ANY>", false},
        GrammarCase{SESSION_GENERAL_ENTITY, u"text <b>x</b> more&amp; ", true},
        GrammarCase{SESSION_GENERAL_ENTITY, u"<?xml version='1.0' encoding='UTF-8'?><b/>t", true},
        GrammarCase{SESSION_DOCUMENT, u"<a/>\n\n<!-- after an empty root -->\n", true},
        GrammarCase{SESSION_DOCUMENT, u"<!DOCTYPE r [\n<!ELEMENT r ANY>\n<!-- last -->\n]>\n\n<r/>", true}));

std::u16string Repeat(const std::u16string& s, int n) {
    std::u16string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// The limit comes from the 150 that ParseWithStubs gives the engine, and the numbers here move
// with it. A plain "<a>" level behaves as one stack entry, so 144 fit and 145 do not. In "<a>x"
// the text before the next child takes a second one: 72 levels need 2 * 72 = 144, and 73 need 146.
TEST(ParserEngineTest, StackOf150LimitsTheNesting) {
    struct Depth {
        const char16_t* open;
        int levels;
        bool accepted;
    };
    for (const Depth& d : {Depth{u"<a>", 144, true}, Depth{u"<a>", 145, false}, Depth{u"<a>x", 72, true},
                           Depth{u"<a>x", 73, false}}) {
        StubParse p;
        // All the open parts come before the first end tag, so the stack is at its fullest in the
        // middle of the text.
        ParseWithStubs(Repeat(d.open, d.levels) + Repeat(u"</a>", d.levels), SESSION_DOCUMENT, p);
        EXPECT_EQ(p.result, d.accepted ? 0 : 1) << d.levels;
        EXPECT_EQ(p.errors.fatals.size(), d.accepted ? 0u : 1u) << d.levels;
        if (d.accepted) {
            // Each level leaves one start and one end event, so 144 levels give 288.
            EXPECT_EQ(p.state.events.size(), 2u * static_cast<std::size_t>(d.levels));
        }
    }
}

TEST(ParserEngineTest, ActionsRunInDocumentOrderAndStopAtTheError) {
    StubParse p;
    ParseWithStubs(u"<a><b/><c></c><d></d></a>", SESSION_DOCUMENT, p);
    EXPECT_EQ(p.result, 0);
    EXPECT_EQ(p.state.events, (std::vector<std::string>{"<a", "<b/", "<c", "</c", "<d", "</d", "</a"}));
    StubParse broken;
    // The missing space before y breaks the tag of c before its action can run. The events
    // therefore stop at "<b/", and nothing after the error is recorded, not even the end of a.
    ParseWithStubs(u"<a><b/><c x='1'y='2'><d/></c></a>", SESSION_DOCUMENT, broken);
    EXPECT_EQ(broken.result, 1);
    EXPECT_EQ(broken.state.events, (std::vector<std::string>{"<a", "<b/"}));
    EXPECT_EQ(broken.errors.fatals.size(), 1u);
}

TEST(ParserEngineTest, MalformedBytesEndTheParseWithOneReport) {
    // 0xC3 opens a two-byte UTF-8 sequence, and "(" cannot continue it, so decoding fails after
    // "<b/>" has been read.
    MemoryInputSource source("<a><b/>\xC3(</a>");
    source.SetEncoding(2);
    RecordingErrorHandler errors;
    StubState state;
    Scanner scanner(SESSION_DOCUMENT, source, &errors, nullptr, nullptr);
    ParserEngine engine;
    EXPECT_EQ(engine.Parse(&scanner, StubActions(), &state), 1);
    EXPECT_EQ(errors.fatals, std::vector<int32_t>{0});
    // The single report, code 0, is for the source and not for the grammar, so the engine's own
    // count stays at 0 even though the parse returns 1.
    EXPECT_EQ(engine.GetErrorCount(), 0);
}

TEST(ParserEngineTest, NoScannerOrNoStackIsAnErrorResult) {
    ParserEngine engine;
    EXPECT_EQ(engine.Parse(nullptr, StubActions()), 1);
    StringInputSource source(u"<a/>");
    Scanner scanner(SESSION_DOCUMENT, source, nullptr, nullptr, nullptr);
    // The text is valid, so the failure can come only from the stack having no room.
    ParserEngine none(0);
    EXPECT_EQ(none.Parse(&scanner, StubActions()), 1);
}

// Values left on the stack when a parse stops are freed (checked in the sanitized run), also
// when an action throws.
void Throwing(ReduceContext&) { throw DOMException(5); }

TEST(ParserEngineTest, ValuesAreFreedWhenAnActionThrows) {
    // A copy, because StubActions hands out one table shared by all tests. Replacing an entry
    // there would make later parses throw as well.
    ActionTable table = StubActions();
    table.Set(52, Throwing);
    StringInputSource source(u"<a x='1' y='2'><b c='3'/></a>");
    Scanner scanner(SESSION_DOCUMENT, source, nullptr, nullptr, nullptr);
    StubState state;
    ParserEngine engine;
    // The exception has to pass through Parse to the caller, leaving the values already stacked,
    // such as attribute texts, for the engine to free.
    EXPECT_THROW(engine.Parse(&scanner, table, &state), DOMException);
    StubParse p;
    // The second way to stop early: the text ends inside a tag, after complete attributes have
    // been read, and the parse returns 1 without throwing.
    ParseWithStubs(u"<a x='1' y='2'><b c='3' d", SESSION_DOCUMENT, p);
    EXPECT_EQ(p.result, 1);
}

// Each parse has its own source, scanner, engine and StubParse, so the action table is what the
// two threads share on the test's side. The different sizes, 300 and 500, would show events going
// to the wrong parse.
TEST(ParserEngineTest, TwoThreadsParseAtOnce) {
    auto run = [](int n, int* events, int* result) {
        std::u16string doc = u"<r>";
        // The attribute value runs from a to z and starts again, so neighbouring elements carry
        // different values.
        for (int i = 0; i < n; ++i) doc += u"<e a='" + std::u16string(1, static_cast<char16_t>(u'a' + i % 26)) + u"'>t</e>";
        doc += u"</r>";
        for (int round = 0; round < 20; ++round) {
            StubParse p;
            // Results are gathered with "or" over the 20 rounds, so one failed round is enough to
            // show at the end, while the event count is that of the last round.
            ParseWithStubs(doc, SESSION_DOCUMENT, p);
            *result |= p.result;
            *events = static_cast<int>(p.state.events.size());
        }
    };
    int e1 = 0, e2 = 0, r1 = 0, r2 = 0;
    std::thread a(run, 300, &e1, &r1);
    std::thread b(run, 500, &e2, &r2);
    a.join();
    b.join();
    // The counters are plain ints and may be read only after both joins. Each e gives two events
    // and r gives two more: 2 * 300 + 2 = 602 and 2 * 500 + 2 = 1002.
    EXPECT_EQ(r1 | r2, 0);
    EXPECT_EQ(e1, 602);
    EXPECT_EQ(e2, 1002);
}

}  // namespace
