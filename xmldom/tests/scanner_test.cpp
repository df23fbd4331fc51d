/*
 * Checks the scanner by itself, with no grammar behind it. Two helpers pull tokens in a loop and
 * write them out as one line of words, which the tests compare with the expected line. Tokens
 * reads UTF-16 text and sees tags in pieces, while TokensFromBytes reads UTF-8 and also tells the
 * scanner that there is stack room, which lets simple tags come as one token. The first token of
 * each scanner is a start token and is thrown away before anything is compared. The remaining
 * tests call the scanner directly to look at errors and line numbers.
 */
#include <gtest/gtest.h>

#include "platform/text/utf.h"
#include "xmldom/input_source.h"
#include "xmldom/parser/parse_records.h"
#include "xmldom/tests/parser_stubs.h"

using namespace uDOX;
using namespace xmldom_testing;

namespace {

// The token stream as "NAME(text)" words joined by spaces; tokens without text by name only.
std::string Tokens(const std::u16string& text, SessionKind kind, EntityResolver* resolver = nullptr,
                   std::vector<std::pair<int, ScanMode>> modeAfter = {}) {
    StringInputSource source(text);
    RecordingErrorHandler errors;
    Scanner scanner(kind, source, &errors, resolver, nullptr);
    std::string out;
    std::unique_ptr<SemanticValue> value;
    // The cap keeps the loop finite should a scanner fault keep 0 from ever coming. Streams in
    // these tests are far shorter.
    for (int i = 0; i < 200; ++i) {
        int token = scanner.NextToken(value);
        if (i == 0) continue;  // the start token
        if (token == 0) break;
        if (!out.empty()) out += ' ';
        out += TokenName(token);
        // The cast gives null both for a token without a value and for a value of another type,
        // and then the name stands alone.
        if (auto* t = dynamic_cast<TokenText*>(value.get())) out += "(" + text::toUtf8(t->text) + ")";
        // Indexes count the start token as 0, so 1 is the first token written out. The switch
        // comes after that token and before the next is read. Index 0 has no effect, since the
        // loop has already moved on.
        for (const auto& [index, mode] : modeAfter)
            if (index == i) scanner.SetMode(mode);
    }
    return out;
}

struct TokenCase {
    SessionKind kind;
    const char16_t* text;
    const char* tokens;
};

class ScannerTest : public ::testing::TestWithParam<TokenCase> {};

TEST_P(ScannerTest, TokenStream) {
    EXPECT_EQ(Tokens(GetParam().text, GetParam().kind), GetParam().tokens) << text::toUtf8(GetParam().text);
}

// Words count as keywords only where they fit: "ELEMENT" in content is plain text, "element" in
// lower case is a NAME, and ENTITY as an attribute type becomes ENTITY_TYPE. "1x" cannot start a
// name and so is a NAME_TOKEN. In "<!-->x-->" the opening hyphens do not also close the comment.
// An ignored section, nested ones included, is a single token. Unterminated literals and comments
// still come out as tokens holding the rest of the text, which leaves their refusal to later
// steps.
INSTANTIATE_TEST_SUITE_P(
    Streams, ScannerTest,
    ::testing::Values(
        TokenCase{SESSION_DOCUMENT, u"<a  b='1'>", "STAG_OPEN(<a) S NAME(b) \"=\" LITERAL('1') \">\""},
        TokenCase{SESSION_GENERAL_ENTITY, u"x &amp; y", "CHAR_DATA(x ) ENTITY_REF(&amp;) CHAR_DATA( y)"},
        TokenCase{SESSION_GENERAL_ENTITY, u"&#x41;", "CHAR_REF(&#x41;)"},
        TokenCase{SESSION_GENERAL_ENTITY, u"a]]>b ELEMENT", "CHAR_DATA(a]]>b ELEMENT)"},
        TokenCase{SESSION_DOCUMENT, u"<!--a-->", "COMMENT(<!--a-->)"},
        TokenCase{SESSION_DOCUMENT, u"<!-->x-->", "COMMENT(<!-->x-->)"},
        TokenCase{SESSION_DOCUMENT, u"<?xml version='1.0'?><a",
                  "\"<?xml\" S VERSION \"=\" LITERAL('1.0') \"?>\" STAG_OPEN(<a)"},
        TokenCase{SESSION_DOCUMENT, u"<?xml-stylesheet href='x'?>", "PI(<?xml-stylesheet href='x'?>)"},
        TokenCase{SESSION_DOCUMENT, u"<?pi?>", "PI(<?pi?>)"},
        TokenCase{SESSION_DOCUMENT, u"<a/></a >", "STAG_OPEN(<a) \"/\" \">\" ETAG_OPEN(</a) S \">\""},
        TokenCase{SESSION_DOCUMENT, u"<![CDATA[x<]]>", "CDATA_SECTION(<![CDATA[x<]]>)"},
        TokenCase{SESSION_DOCUMENT, u"<![CDATX[", "BAD_MARKUP(<![CDATX[)"},
        TokenCase{SESSION_DOCUMENT, u"<!-x", "BAD_MARKUP(<!-x)"},
        TokenCase{SESSION_EXTERNAL_SUBSET, u"<!ENTITY % p 'x'>",
                  "\"<!\" ENTITY S \"%\" S NAME(p) S LITERAL('x') \">\""},
        TokenCase{SESSION_EXTERNAL_SUBSET, u"<!ENTITY e SYSTEM 'f' NDATA g>",
                  "\"<!\" ENTITY S NAME(e) S SYSTEM S LITERAL('f') S NDATA S NAME(g) \">\""},
        TokenCase{SESSION_EXTERNAL_SUBSET, u"<!element x>", "\"<!\" NAME(element) S NAME(x) \">\""},
        TokenCase{SESSION_EXTERNAL_SUBSET, u"<!ELEMENT e (a|b)*>",
                  "\"<!\" ELEMENT S NAME(e) S \"(\" NAME(a) \"|\" NAME(b) \")\" \"*\" \">\""},
        TokenCase{SESSION_EXTERNAL_SUBSET, u"<!ELEMENT e (#PCDATA)?>",
                  "\"<!\" ELEMENT S NAME(e) S \"(\" PCDATA \")\" \"?\" \">\""},
        TokenCase{SESSION_EXTERNAL_SUBSET, u"<!ELEMENT e EMPTY><!ELEMENT f ANY>",
                  "\"<!\" ELEMENT S NAME(e) S EMPTY \">\" \"<!\" ELEMENT S NAME(f) S ANY \">\""},
        TokenCase{SESSION_EXTERNAL_SUBSET, u"<!ATTLIST e a ID #REQUIRED b ENTITY #IMPLIED c (1x|y) #FIXED 'y'>",
                  "\"<!\" ATTLIST S NAME(e) S NAME(a) S ID S REQUIRED S NAME(b) S ENTITY_TYPE S IMPLIED S "
                  "NAME(c) S \"(\" NAME_TOKEN(1x) \"|\" NAME(y) \")\" S FIXED S LITERAL('y') \">\""},
        TokenCase{SESSION_EXTERNAL_SUBSET, u"<!NOTATION n PUBLIC 'p'>",
                  "\"<!\" NOTATION S NAME(n) S PUBLIC S LITERAL('p') \">\""},
        TokenCase{SESSION_EXTERNAL_SUBSET, u"<![ IGNORE [ <![ INCLUDE [ <!ELEMENT a EMPTY> ]]> ]]><!ELEMENT b ANY>",
                  "\"<![\"(<![) S IGNORE_SECTION \"<!\" ELEMENT S NAME(b) S ANY \">\""},
        TokenCase{SESSION_EXTERNAL_SUBSET, u"<![INCLUDE[<!ELEMENT a ANY>]]>",
                  "\"<![\"(<![) INCLUDE \"[\" \"<!\" ELEMENT S NAME(a) S ANY \">\" \"]]>\""},
        TokenCase{SESSION_EXTERNAL_SUBSET, u"#PCDATA #REQUIRED #IMPLIED #FIXED #OTHER",
                  "PCDATA S REQUIRED S IMPLIED S FIXED S NAME_TOKEN(#OTHER)"},
        TokenCase{SESSION_DOCUMENT, u"<a b=\"unterminated", "STAG_OPEN(<a) S NAME(b) \"=\" LITERAL(\"unterminated)"},
        TokenCase{SESSION_DOCUMENT, u"<!--open", "COMMENT(<!--open)"},
        TokenCase{SESSION_DOCUMENT, u"<\u5730\u56F3 \u540D='\u5024'>",
                  "STAG_OPEN(<\xE5\x9C\xB0\xE5\x9B\xB3) S NAME(\xE5\x90\x8D) \"=\" LITERAL('\xE5\x80\xA4') \">\""},
        TokenCase{SESSION_DOCUMENT, u"<a ;", "STAG_OPEN(<a) S \";\""}));

TEST(ScannerTest2, ParameterEntityReferenceReadsAsItsTextWithSpaces) {
    TableResolver resolver;
    resolver.entities[u"p"] = u"a b";
    // The replacement "a b" has one space of its own. The S before NAME(a) and the one after
    // NAME(b) are the added ones, which keep the text from joining with what stands around it.
    EXPECT_EQ(Tokens(u"<!ELEMENT x ANY>%p;<!ELEMENT y ANY>", SESSION_EXTERNAL_SUBSET, &resolver),
              "\"<!\" ELEMENT S NAME(x) S ANY \">\" S NAME(a) S NAME(b) S \"<!\" ELEMENT S NAME(y) S ANY \">\"");
    // Undefined: the reference is dropped and only its "%" remains.
    EXPECT_EQ(Tokens(u"<!ELEMENT x ANY>%q;<!ELEMENT y ANY>", SESSION_EXTERNAL_SUBSET, &resolver),
              "\"<!\" ELEMENT S NAME(x) S ANY \">\" \"%\" \"<!\" ELEMENT S NAME(y) S ANY \">\"");
    // Not inside literals, and not in content.
    EXPECT_EQ(Tokens(u"<!ENTITY e '%p;'>", SESSION_EXTERNAL_SUBSET, &resolver),
              "\"<!\" ENTITY S NAME(e) S LITERAL('%p;') \">\"");
    // The same resolver knows p, so it is the session kind that leaves "%p;" as character data.
    EXPECT_EQ(Tokens(u"%p;", SESSION_GENERAL_ENTITY, &resolver), "CHAR_DATA(%p;)");
}

TEST(ScannerTest2, SourceErrorIsReportedOnceAndAborts) {
    // 0xFF cannot occur anywhere in UTF-8, so the tag before it is read normally and the failure
    // comes after it.
    MemoryInputSource source("<a>\xFF</a>");
    source.SetEncoding(2);
    RecordingErrorHandler errors;
    Locator locator;
    Scanner scanner(SESSION_DOCUMENT, source, &errors, nullptr, &locator);
    std::unique_ptr<SemanticValue> value;
    int token = 0;
    // The number of tokens before the failure is left open; at most 10 calls are made, the start
    // token among them.
    for (int i = 0; i < 10 && token != Scanner::kAbort; ++i) token = scanner.NextToken(value);
    EXPECT_EQ(token, Scanner::kAbort);
    // Abort is a lasting state: a further call gives it again. The check on the error list comes
    // after this call, so it also proves that the repeat adds no second report.
    EXPECT_EQ(scanner.NextToken(value), Scanner::kAbort);
    EXPECT_EQ(errors.fatals, std::vector<int32_t>{0});
    // No line end comes before the bad byte, so the position is still on the first line.
    EXPECT_EQ(locator.line, 1);
}

// Bytes of UTF-8 read by a scanner whose engine has room: tags come whole where they can, each
// "START_TAG(name a=v ...)", "EMPTY_TAG(...)" or "END_TAG(name)"; texts as CHAR_DATA.
std::string TokensFromBytes(const std::string& bytes) {
    MemoryInputSource source(bytes);
    source.SetEncoding(2);
    Scanner scanner(SESSION_DOCUMENT, source, nullptr, nullptr, nullptr);
    // No engine is here to tell the scanner how much stack is free, so the test does it by hand.
    scanner.SetStackRoom(150);
    std::string out;
    std::unique_ptr<SemanticValue> value;
    scanner.NextToken(value);  // the start token
    for (int i = 0; i < 50; ++i) {
        int token = scanner.NextToken(value);
        // Stops at the end of input and at any negative result alike. With no error handler
        // attached, broken bytes would show only as a shorter line.
        if (token <= 0) break;
        if (!out.empty()) out += ' ';
        out += TokenName(token);
        if (auto* t = dynamic_cast<TokenText*>(value.get())) out += "(" + text::toUtf8(t->text) + ")";
        // A whole start tag carries its name and attributes in a value of its own, not in a
        // TokenText, so the two casts never both add text for a token. The name comes without the
        // "<" that STAG_OPEN keeps.
        if (auto* tag = dynamic_cast<StartTagValue*>(value.get())) {
            out += "(" + text::toUtf8(tag->name);
            for (const AttributePair& pair : tag->attributes.pairs)
                out += " " + text::toUtf8(pair.name) + "=" + text::toUtf8(pair.value);
            out += ")";
        }
    }
    return out;
}

TEST(ScannerTest2, PlainTagsAreReadWhole) {
    struct Case {
        const char* bytes;
        const char* tokens;
    };
    // The closing "<!---->" is there to put more bytes behind the end tag. With it "</r>" is read
    // whole, but in "<r></r>" nothing follows and the same tag falls back to ETAG_OPEN, while
    // "<r>", with four bytes behind it, is still whole. The last three cases show that the
    // fallback loses nothing: pieces already looked at, such as the first attribute before the
    // missing space, come again as separate tokens.
    const Case cases[] = {
        {"<r a='1' b = \"x y\">t\n<e/></r><!---->", "START_TAG(r a=1 b=x y) CHAR_DATA(t\n) EMPTY_TAG(e) END_TAG(r) COMMENT(<!---->)"},
        // A line end inside a tag, and Japanese in a value: still whole, by steps.
        {"<r\n a='\xE6\x9D\xB1'>\xE6\x9D\xB1</r><!---->",
         "START_TAG(r a=\xE6\x9D\xB1) CHAR_DATA(\xE6\x9D\xB1) END_TAG(r) COMMENT(<!---->)"},
        // Too near the end for the window alone, and white space before ">": token by token.
        {"<r></r >", "START_TAG(r) ETAG_OPEN(</r) S \">\""},
        {"<r></r>", "START_TAG(r) ETAG_OPEN(</r) \">\""},
        // What the grammar refuses is read token by token, from the name on.
        {"<r a='1'b='2'>", "STAG_OPEN(<r) S NAME(a) \"=\" LITERAL('1') NAME(b) \"=\" LITERAL('2') \">\""},
        {"<r %a='1'>", "STAG_OPEN(<r) S \"%\" NAME(a) \"=\" LITERAL('1') \">\""},
        {"<r / >", "STAG_OPEN(<r) S \"/\" S \">\""},
    };
    // The bytes are printed on failure, since the loop gives the cases no names.
    for (const Case& c : cases) EXPECT_EQ(TokensFromBytes(c.bytes), c.tokens) << c.bytes;
}

TEST(ScannerTest2, LocatorFollowsTheSource) {
    StringInputSource source(u"<a>\n\n<b/>");
    Locator locator;
    Scanner scanner(SESSION_DOCUMENT, source, nullptr, nullptr, &locator);
    std::unique_ptr<SemanticValue> value;
    scanner.NextToken(value);  // start
    while (scanner.NextToken(value) != 0) {
        // Stops right after the tag's opening, while the locator still belongs to it. The "<" is
        // part of the token's text.
        if (auto* t = dynamic_cast<TokenText*>(value.get()); t && t->text == u"<b") break;
        // Sets the mode the scanner is already in, between tokens. The line count must come out
        // right in spite of it.
        if (scanner.GetMode() == ScanMode::Content) scanner.SetMode(ScanMode::Content);
    }
    EXPECT_EQ(locator.line, 3);
}

}  // namespace
