/*
 * Checks the XML writers at three levels: the bytes WriteEncoded gives for a range of encoding
 * numbers, the markup and line layout that ToString returns, and files written through
 * FileOutputStream. Expected results are spelled out in full, so one changed space or line break
 * in the writers shows up here. The file tests close or destroy the stream before they read the
 * file back, because the content is put in place only then. The failure tests compare the code
 * carried by UDOXStreamException, and one of them fills a small disk of its own.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

#include "platform/text/utf.h"
#include "testing/data_root.h"
#include "testing/small_disk.h"
#include "xmldom/tests/model_builder.h"
#include "xmldom/writer.h"

using namespace uDOX;
using namespace xmldom_testing;
using namespace std::string_literals;

namespace {

// Each call uses a fresh stream, so the shift state of encoding 12 starts anew and no case depends
// on the one before it.
std::string Encoded(int32_t encoding, const std::u16string& text, bool escape) {
    MemoryOutputStream out(encoding);
    out.WriteEncoded(text, escape);
    return out.GetBytes();
}

// Low byte first, so "<" becomes 3C 00. Surrogate units are copied as they stand, without the '?'
// replacement the writer makes.
std::string Utf16Le(const std::u16string& text) {
    std::string bytes;
    for (char16_t c : text) bytes += static_cast<char>(c & 0xFF), bytes += static_cast<char>(c >> 8);
    return bytes;
}

// One row: text written in the given encoding, escaped or not, must give exactly these bytes. The
// std::string can hold zero bytes, which the UTF-16 rows need.
struct EncodeCase {
    int32_t encoding;
    std::u16string text;
    bool escape;
    std::string bytes;
};

class WriteEncodedTest : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(WriteEncodedTest, TextToBytes) {
    const EncodeCase& c = GetParam();
    EXPECT_EQ(Encoded(c.encoding, c.text, c.escape), c.bytes);
}

// The numbers select the branches of Writer::EncodeChar. Literals with a zero byte inside carry
// the s suffix, because a plain literal would end at the zero. Some literals are split in two
// because a hex escape swallows the hex digits after it: "\xA2" "A" is two characters, "\xA2A"
// would be one escape. With escaping on, a character that has no code becomes a reference in
// encodings 12, 13 and 14, but '?' in encoding 3.
INSTANTIATE_TEST_SUITE_P(
    Encodings, WriteEncodedTest,
    ::testing::Values(
        EncodeCase{2, u"a<b & 'c'\"x\">", true, "a&lt;b &amp; &apos;c&apos;&quot;x&quot;&gt;"},
        EncodeCase{2, u"a<b & 'c'", false, "a<b & 'c'"},
        EncodeCase{1, u"<", true, Utf16Le(u"&lt;")},
        EncodeCase{1, u"a\nb", false, Utf16Le(u"a\r\nb")},
        EncodeCase{0, u"\u3042", false, "\x42\x30"},
        EncodeCase{2, u"a\nb", false, "a\r\nb"}, EncodeCase{13, u"a\nb", false, "a\r\nb"},
        EncodeCase{3, u"a\nb", false, "a\r\nb"}, EncodeCase{14, u"a\nb", false, "a\r\nb"},
        EncodeCase{2, u"\u00E9\u3042", false, "\xC3\xA9\xE3\x81\x82"},
        // proper four-byte UTF-8 and surrogate pairs above U+FFFF; an unpaired surrogate is '?'
        EncodeCase{2, u"\U0001F600", false, "\xF0\x9F\x98\x80"},
        EncodeCase{1, u"\U0001F600", false, "\x3D\xD8\x00\xDE"s},
        EncodeCase{2, std::u16string(u"a\xD800" u"b"), true, "a?b"},
        EncodeCase{1, std::u16string(u"\xDC00"), false, "?\0"s},
        EncodeCase{13, u"\u3042\uFF71\u221A", false, "\x82\xA0\xB1\x87\x95"},
        // a character without a Shift_JIS code: a reference where escaping, else '?'
        EncodeCase{13, u"a\u00E9b", true, "a&#xE9;b"}, EncodeCase{13, u"a\u00E9b", false, "a?b"},
        EncodeCase{13, u"\U0001F600", true, "&#x1F600;"}, EncodeCase{13, std::u16string(1, 0), false, "\0"s},
        EncodeCase{14, u"\uFF71\u3042A", false, "\x8E\xB1\xA4\xA2" "A"},
        EncodeCase{14, u"\u2170", true, "&#x2170;"},
        EncodeCase{12, u"A\u3042B", false, "A\x1B$B$\"\x1B(BB"},
        EncodeCase{12, u"\u3042\n", false, "\x1B$B$\"\x1B(B\r\n"},
        EncodeCase{12, u"\uFF71", true, "&#xFF71;"}, EncodeCase{12, u"\u3042<", true, "\x1B$B$\"\x1B(B&lt;"},
        EncodeCase{8, u"5\u0665", false, "?5"}, EncodeCase{3, u"\u00E9\u3042", true, "\xE9?"},
        EncodeCase{9, u"\u02BD\u20AC", false, "\xA1?"}, EncodeCase{10, u"\u203E", false, "\xAF"},
        EncodeCase{3, u"\U0001F600", false, "?"}));

// The first call writes the escape ESC $ B and then the two bytes $" for U+3042. The second finds
// state 2 already set and adds only $$ for U+3044, so the state has to live in the stream and not
// in the call.
TEST(WriteEncodedTest2, Iso2022JpStateCarriesOverBetweenCalls) {
    MemoryOutputStream out(12);
    out.WriteEncoded(u"\u3042", false);
    out.WriteEncoded(u"\u3044", false);
    EXPECT_EQ(out.GetBytes(), "\x1B$B$\"$$");
    EXPECT_EQ(out.GetShiftState(), 2);
    // A line has to end in ASCII, so NewLine writes ESC ( B before the CR LF and sets the state
    // back to 0.
    out.NewLine();
    EXPECT_EQ(out.GetBytes(), "\x1B$B$\"$$\x1B(B\r\n");
    EXPECT_EQ(out.GetShiftState(), 0);
}

// The second call adds to the target and does not replace it. The character above U+FFFF arrives
// as its two units, and a line feed becomes CR LF even while escaping.
TEST(WriteEncodedTest2, StringWriterEscapesOnlyWhenAsked) {
    DOMString target;
    StringWriter w(target);
    w.WriteEncoded(u"<a>&\n", true);
    w.WriteEncoded(u"<\U0001F600", false);
    EXPECT_EQ(target, u"&lt;a&gt;&amp;\r\n<\U0001F600");
    EXPECT_EQ(w.GetEncoding(), 1);
    DOMString name;
    // There is no path behind a string, so the call answers false. FileOutputStream answers true.
    EXPECT_FALSE(w.GetTargetName(name));
}

class ToStringTest : public ::testing::Test {
protected:
    // Detached nodes made by this document still follow its options, as ElementForms shows. A
    // fixture member is destroyed after the locals of the test body, so the document outlives
    // them.
    std::unique_ptr<Document> doc{DOMImplementation().CreateDocument()};
};

// Opening <a> leaves a break pending, so <b/> goes on a new line with one tab for depth 1, and
// </a> on a new line at depth 0. In the second element the text clears the pending break, and the
// end tag stays on the same line.
TEST_F(ToStringTest, WorkedLayout) {
    Element* a = doc->CreateElement(u"a");
    doc->AppendChild(a);
    a->AppendChild(doc->CreateElement(u"b"));
    EXPECT_EQ(doc->ToString(true), u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<a>\r\n\t<b/>\r\n</a>");
    std::unique_ptr<Element> x(doc->CreateElement(u"a"));
    x->SetText(u"x");
    EXPECT_EQ(x->ToString(true), u"<a>x</a>");
}

TEST_F(ToStringTest, ElementForms) {
    std::unique_ptr<Element> a(doc->CreateElement(u"a"));
    a->SetAttribute(u"k", u"1\"2");
    a->AppendChild(doc->CreateElement(u"c"));
    // With false the child is left out, but the element is still not written as empty. The end tag
    // gets its own line because the start tag left a break pending and no text cleared it.
    EXPECT_EQ(a->ToString(false), u"<a k=\"1&quot;2\">\r\n</a>");
    std::unique_ptr<Element> e(doc->CreateElement(u"e"));
    EXPECT_EQ(e->ToString(true), u"<e/>");
    // The option is looked up at each ToString call: the same element gave <e/> one line earlier.
    doc->GetOptions().fullEndTags = 1;
    EXPECT_EQ(e->ToString(true), u"<e>\r\n</e>");
    doc->GetOptions().fullEndTags = 0;

    // Mixed content must not gain white space. The text before <i/> cancels the break in front of
    // it, and the text after it cancels the one in front of </m>.
    std::unique_ptr<Element> mixed(doc->CreateElement(u"m"));
    mixed->AppendChild(doc->CreateTextNode(u"t<"));
    mixed->AppendChild(doc->CreateElement(u"i"));
    mixed->AppendChild(doc->CreateTextNode(u"u"));
    EXPECT_EQ(mixed->ToString(true), u"<m>t&lt;<i/>u</m>");
}

// XML has no escapes inside these constructs, so <&> comes out as it is. The entity reference
// follows the instruction without a break and also keeps </a> on its line.
TEST_F(ToStringTest, CommentsCdataAndPisAreNotEscaped) {
    std::unique_ptr<Element> a(doc->CreateElement(u"a"));
    a->AppendChild(doc->CreateComment(u"<&>"));
    a->AppendChild(doc->CreateCDATASection(u"<&>"));
    a->AppendChild(doc->CreateProcessingInstruction(u"pi", u"x<&"));
    a->AppendChild(doc->CreateEntityReference(u"ent"));
    EXPECT_EQ(a->ToString(true), u"<a>\r\n\t<!--<&>-->\r\n\t<![CDATA[<&>]]>\r\n\t<?pi x<&?>&ent;</a>");
    // The sequence ]]> would end the section early, so it is cut after ]] and the rest goes into a
    // second section. The two follow each other without a line break, as one would become part of
    // the content.
    std::unique_ptr<CDATASection> tricky(doc->CreateCDATASection(u"a]]>b"));
    EXPECT_EQ(tricky->ToString(true), u"<![CDATA[a]]]]><![CDATA[>b]]>");
}

TEST_F(ToStringTest, DeclarationFlags) {
    doc->AppendChild(doc->CreateElement(u"r"));
    // The default options leave the standalone attribute out altogether; they do not write "no".
    EXPECT_EQ(doc->ToString(true).find(u"standalone"), DOMString::npos);
    doc->GetOptions().standalone = 1;
    doc->GetOptions().version = u"1.0";
    EXPECT_NE(doc->ToString(true).find(u"<?xml version=\"1.0\" encoding=\"UTF-16\" standalone=\"yes\"?>"),
              DOMString::npos);
}

// The space before the closing > belongs to the expected text: DoctypeOpen writes one after the
// name, and WriteSystemId writes one after the quoted identifier.
TEST_F(ToStringTest, DocumentTypeForms) {
    std::unique_ptr<Document> d(MakeDocumentWithDtd(u"r"));
    d->GetOptions().validate = 0;
    d->AppendChild(d->CreateElement(u"r"));
    EXPECT_EQ(d->ToString(true), u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<!DOCTYPE r >\r\n<r/>");
    d->GetOptions().dtdSystemId = u"r.dtd";
    EXPECT_EQ(d->ToString(true),
              u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<!DOCTYPE r SYSTEM \"r.dtd\" >\r\n<r/>");
}

TEST_F(ToStringTest, InternalSubsetDeclarations) {
    // Marks the node and hands the same pointer back, so the call can wrap a creation or stand
    // inside AppendChild.
    auto internal = [](Declaration* n) {
        n->SetInternalSubset(true);
        return n;
    };
    std::unique_ptr<Document> e(MakeDocumentWithDtd(u"r"));
    DocumentType* t = e->GetDocumentType();
    internal(Declare(*e, u"r", "(a, b?)*"));
    internal(Declare(*e, u"m", "(#PCDATA)"));
    // Mixed content that lists element names gets a closing * in the output, while (#PCDATA) alone
    // gets none. The spaces around | are dropped.
    internal(Declare(*e, u"n", "(#PCDATA | a)"));
    internal(Declare(*e, u"x", "EMPTY"));
    internal(Declare(*e, u"c", "((a | b), c)+"));
    internal(DeclareAttribute(*e, u"r", u"id", "ID", DEFAULT_REQUIRED));
    // The expected line has two spaces before "red": each piece writes its own separator, and they
    // are not merged when no default keyword stands between them.
    internal(DeclareAttribute(*e, u"r", u"color", "(red|blue)", DEFAULT_NONE, u"red"));
    internal(DeclareAttribute(*e, u"r", u"v", "CDATA", DEFAULT_FIXED, u"1&2"));
    internal(DeclareAttribute(*e, u"r", u"f", "NOTATION", DEFAULT_NONE, u"gif"));
    // A reference in the text stays one; a lone "&" is escaped.
    Entity* text = e->CreateInternalEntity(u"t", u"a<b&n; & c", false);
    Entity* param = e->CreateInternalEntity(u"p", u"x", true);
    // Here too two separators meet: WriteSystemId ends with a space and WriteNData begins with
    // one.
    Entity* pic = e->CreateExternalEntity(u"pic", ENTITY_SYSTEM, u"", u"pic.gif", u"gif", false);
    Entity* pub = e->CreateExternalEntity(u"pub", ENTITY_PUBLIC, u"-//X//EN", u"p.xml", u"", false);
    Notation* gif = e->CreateNotation(u"gif", NOTATION_SYSTEM, u"", u"viewer");
    Notation* png = e->CreateNotation(u"png", NOTATION_PUBLIC, u"-//PNG//EN", u"v2");
    // The element type is spelled out because the list mixes Entity and Notation pointers, from
    // which no common type would be deduced.
    for (Declaration* n : std::initializer_list<Declaration*>{text, param, pic, pub, gif, png}) t->AppendChild(internal(n));
    // This entity is appended but not marked as part of the internal subset, so it must be absent
    // from the output.
    Entity* external = e->CreateInternalEntity(u"ext", u"not written", false);
    t->AppendChild(external);
    e->GetOptions().validate = 0;
    e->AppendChild(e->CreateElement(u"r"));
    EXPECT_EQ(e->ToString(true),
              u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n"
              u"<!DOCTYPE r [\r\n"
              u"<!ELEMENT r (a,b?)*>\r\n"
              u"<!ELEMENT m (#PCDATA)>\r\n"
              u"<!ELEMENT n (#PCDATA|a)*>\r\n"
              u"<!ELEMENT x EMPTY>\r\n"
              u"<!ELEMENT c ((a|b),c)+>\r\n"
              u"<!ATTLIST r id ID #REQUIRED>\r\n"
              u"<!ATTLIST r color (red|blue)  \"red\">\r\n"
              u"<!ATTLIST r v CDATA #FIXED \"1&amp;2\">\r\n"
              u"<!ATTLIST r f NOTATION (gif)   \"gif\">\r\n"
              u"<!ENTITY t \"a&lt;b&n; &amp; c\">\r\n"
              u"<!ENTITY % p \"x\">\r\n"
              u"<!ENTITY pic SYSTEM \"pic.gif\"  NDATA gif>\r\n"
              u"<!ENTITY pub PUBLIC \"-//X//EN\" \"p.xml\">\r\n"
              u"<!NOTATION gif SYSTEM \"viewer\" >\r\n"
              u"<!NOTATION png PUBLIC \"-//PNG//EN\" \"v2\">\r\n"
              u"]>\r\n"
              u"<r/>");
}

// Binary mode keeps CR LF pairs as they are on every platform. A file that cannot be opened gives
// an empty string, just as an empty file does.
std::string ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// U+00E9 stands both in text and in a comment on purpose: Shift_JIS has no code for it here, so
// the text gets &#xE9; while the unescaped comment gets '?'.
std::unique_ptr<Document> HistoryLikeDocument() {
    std::unique_ptr<Document> doc(DOMImplementation().CreateDocument());
    doc->AppendChild(doc->CreateProcessingInstruction(u"xml-stylesheet", u"type=\"text/xsl\" href=\"default.xsl\""));
    Element* r = doc->CreateElement(u"r");
    doc->AppendChild(r);
    r->SetAttribute(u"a", u"x&y");
    Element* name = doc->CreateElement(u"name");
    r->AppendChild(name);
    name->SetText(u"\u3042\u00E9");
    r->AppendChild(doc->CreateElement(u"e"));
    r->AppendChild(doc->CreateComment(u"c\u00E9"));
    return doc;
}

TEST(FileOutputStreamTest, GoldenShiftJisDocument) {
    auto doc = HistoryLikeDocument();
    std::filesystem::path path = torvek_testing::dataRoot() / "h.xml";
    {
        // The inner block matters: the stream is not closed by hand, so its destructor puts the
        // file in place before ReadBytes runs.
        FileOutputStream out(text::toUtf16(path.string()), 13);
        out.SetIndent(true);
        WriterHandle handle(out);
        EXPECT_TRUE(doc->Write(handle, true));
    }
    EXPECT_EQ(ReadBytes(path),
              "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\r\n"
              "<?xml-stylesheet type=\"text/xsl\" href=\"default.xsl\"?>\r\n"
              "<r a=\"x&amp;y\">\r\n"
              "\t<name>\x82\xA0&#xE9;</name>\r\n"
              "\t<e/>\r\n"
              "\t<!--c?-->\r\n"
              "</r>");
}

TEST(FileOutputStreamTest, GoldenUtf16DocumentStartsWithMark) {
    auto doc = HistoryLikeDocument();
    std::filesystem::path path = torvek_testing::dataRoot() / "h16.xml";
    {
        FileOutputStream out(text::toUtf16(path.string()), 1);
        out.SetIndent(true);
        WriterHandle handle(out);
        doc->Write(handle, true);
        // An explicit Close lets a failed commit raise an exception. The destructor would swallow
        // it.
        out.Close();
    }
    // FF FE is the byte order mark that WriteDeclarationOpen puts first for encoding 1.
    std::string expected = "\xFF\xFE" + Utf16Le(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n"
                                                u"<?xml-stylesheet type=\"text/xsl\" href=\"default.xsl\"?>\r\n"
                                                u"<r a=\"x&amp;y\">\r\n"
                                                u"\t<name>\u3042\u00E9</name>\r\n"
                                                u"\t<e/>\r\n"
                                                u"\t<!--c\u00E9-->\r\n"
                                                u"</r>");
    EXPECT_EQ(ReadBytes(path), expected);
}

// Gives 0 when nothing is thrown. An exception of another type passes through and fails the test.
int32_t StreamCode(const std::function<void()>& f) {
    try {
        f();
    } catch (const UDOXStreamException& e) {
        return e.code;
    }
    return 0;
}

TEST(FileOutputStreamTest, FailuresRaise) {
    std::u16string missingDir = text::toUtf16((torvek_testing::dataRoot() / "no/such/x.xml").string());
    EXPECT_EQ(StreamCode([&] { FileOutputStream out(missingDir, 2); }), 2);
    // An unpaired surrogate cannot be turned into a file system path, which is code 1. Failures of
    // the file itself are code 2.
    EXPECT_EQ(StreamCode([&] { FileOutputStream out(std::u16string(u"/tmp/\xDC00"), 2); }), 1);
    FileOutputStream closed;
    EXPECT_FALSE(closed.IsOpen());
    EXPECT_EQ(StreamCode([&] { closed.WriteEncoded(u"x", false); }), 2);

    auto doc = HistoryLikeDocument();
    // The destructor swallows failures, so the expected code has to come out of the constructor or
    // out of Write itself.
    EXPECT_EQ(StreamCode([&] {
                  FileOutputStream full(u"/dev/full", 2);
                  WriterHandle handle(full);
                  doc->Write(handle, true);
              }),
              2);
}

TEST(FileOutputStreamTest, AppendModeKeepsContentAndOpenTwiceFails) {
    std::filesystem::path path = torvek_testing::dataRoot() / "a.txt";
    std::u16string wide = text::toUtf16(path.string());
    {
        FileOutputStream out(wide, 2);
        out.WriteEncoded(u"one", false);
        // The refused second Open must leave the first file usable: "one" is still committed when
        // the block ends.
        EXPECT_EQ(StreamCode([&] { out.Open(wide, 2); }), 2);
    }
    {
        FileOutputStream out(wide, 2, 1);
        out.WriteEncoded(u"two", false);
        DOMString name;
        EXPECT_TRUE(out.GetTargetName(name));
        EXPECT_EQ(name, wide);
    }
    EXPECT_EQ(ReadBytes(path), "onetwo");
    {
        // Opening without append mode and writing nothing still replaces the file, here with an
        // empty one.
        FileOutputStream out(wide, 2);
    }
    EXPECT_EQ(ReadBytes(path), "");
}

// A document the disk does not take leaves the file as it was, in either mode.
TEST(FileOutputStreamTest, ADocumentTheDiskDoesNotTakeLeavesTheOldFile) {
    torvek_testing::SmallDisk disk("full", {.size = "64k"});
    if (!disk.mounted()) GTEST_SKIP() << "needs root for a disk of its own";
    const std::filesystem::path path = disk.dir() / "kept.xml";
    const std::u16string wide = text::toUtf16(path.string());
    {
        FileOutputStream out(wide, 2);
        out.WriteEncoded(u"old", false);
    }
    // Each write is 32 KiB in UTF-8, so four of them make 128 KiB and cannot fit on the 64k disk.
    const std::u16string big(32 * 1024, u'x');
    for (int32_t mode : {0, 1}) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(StreamCode([&] {
                      FileOutputStream out(wide, 2, mode);
                      for (int i = 0; i < 4; ++i) out.WriteEncoded(big, false);
                      out.Close();
                  }),
                  2);
        EXPECT_EQ(ReadBytes(path), "old");
        // One entry means that no half-written replacement file is left beside kept.xml.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(disk.dir()), std::filesystem::directory_iterator()),
                  1);
    }
}

}  // namespace
