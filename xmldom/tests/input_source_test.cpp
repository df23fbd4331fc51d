/*
 * Checks that a source delivers the right characters and positions, whichever way it is read and
 * whatever encoding its bytes are in. Small inputs are written to files or held in memory, read
 * through ReadAll and compared with fixed texts, lines and columns. The largest test records the
 * state after each ReadChar and holds a second source, read by the quicker calls, against that
 * record step by step. The rest covers encoding detection, failures to open a file, and the
 * joining and splitting of paths.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <memory>

#include "testing/data_root.h"
#include "xmldom/input_source.h"
#include "xmldom/path.h"
#include "platform/text/utf.h"

using namespace uDOX;

namespace {

// Binary mode keeps CR LF as given on every platform. The temporary stream closes at the end of
// its statement, so the bytes are on disk before the path is returned and opened. A name used
// again replaces the earlier file.
std::u16string WriteFile(const std::string& name, const std::string& bytes) {
    std::filesystem::path path = torvek_testing::dataRoot() / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return text::toUtf16(path.string());
}

// One character with the source's position just after reading it; lines and columns count from 1.
struct Delivered {
    char16_t c;
    int32_t line;
    int32_t column;
};

// Rewinds first, so the same source can be read again. The read that reaches the end brings no new
// character, which is why AtEnd is asked before recording. The guard stops a source that never
// ends, and also means that inputs must stay below 100 characters.
std::vector<Delivered> ReadAll(InputSource& source) {
    source.Rewind();
    std::vector<Delivered> out;
    char16_t c;
    for (int guard = 0; guard < 100; ++guard) {
        source.ReadChar(c);
        if (source.AtEnd()) break;
        out.push_back({c, source.GetLine(), source.GetColumn()});
    }
    return out;
}

std::u16string Chars(const std::vector<Delivered>& d) {
    std::u16string s;
    for (const auto& x : d) s += x.c;
    return s;
}

TEST(ReadCharTest, FileFoldsCrLfAndLoneCrIntoLf) {
    FileInputSource source(WriteFile("a.xml", "a\r\nb\rc"));
    source.SetEncoding(source.DetectEncoding());
    auto d = ReadAll(source);
    EXPECT_EQ(Chars(d), u"a\nb\nc");
    std::vector<int32_t> lines, columns;
    for (const auto& x : d) lines.push_back(x.line), columns.push_back(x.column);
    EXPECT_EQ(lines, (std::vector<int32_t>{1, 1, 2, 2, 3}));
    EXPECT_EQ(columns, (std::vector<int32_t>{1, 2, 1, 2, 1}));
    EXPECT_TRUE(source.AtEnd());
    char16_t c;
    source.ReadChar(c);  // further reads keep delivering the last character
    EXPECT_TRUE(source.AtEnd());
}

// Each CR LF pair becomes one LF, so two pairs in a row must leave two and not collapse into one.
TEST(ReadCharTest, EmptyLinesSurvive) {
    FileInputSource source(WriteFile("b.xml", "a\r\n\r\nb"));
    source.SetEncoding(2);
    EXPECT_EQ(Chars(ReadAll(source)), u"a\n\nb");
}

// Unlike a file, a string source drops a CR that has no LF after it: a, CR, b gives "ab", where
// the file test gives a line end between them. An empty string is at its end after the first read.
TEST(ReadCharTest, StringSourceDropsLoneCr) {
    StringInputSource source(u"a\rb\r\nc");
    EXPECT_EQ(source.DetectEncoding(), 1);
    EXPECT_EQ(Chars(ReadAll(source)), u"ab\nc");
    StringInputSource empty(u"");
    EXPECT_TRUE(ReadAll(empty).empty());
    DOMString id = u"untouched";
    // A source without a place of its own answers false and must leave the caller's string as it
    // was.
    EXPECT_FALSE(empty.GetSystemId(id));
    EXPECT_FALSE(empty.GetBaseDirectory(id));
    EXPECT_EQ(id, u"untouched");
}

TEST(ReadCharTest, RewindStartsAgain) {
    StringInputSource source(u"xy");
    EXPECT_EQ(Chars(ReadAll(source)), u"xy");
    EXPECT_EQ(Chars(ReadAll(source)), u"xy");
    EXPECT_EQ(source.GetLine(), 1);
}

// The quick ways of reading (runs decoded straight from the window, the inline step) must leave
// a source exactly where the same number of ReadChar calls would: same characters, lines,
// columns and error places, across CR LF folding, multi-byte characters, malformed bytes and the
// end of a file's 16 KB window.
struct QuickReadCase {
    // Serves both as the name of the written file and as the name of the test, so it must be
    // unique in the table and made of letters, digits and underscores.
    const char* name;
    std::string bytes;
    int32_t encoding;
};

// GoogleTest finds this by argument-dependent lookup and shows the case's name in place of a dump
// of the object's raw bytes.
void PrintTo(const QuickReadCase& c, std::ostream* os) { *os << c.name; }

// All that a source shows of its position and errors, so that one comparison finds a difference in
// any of it.
struct SourceState {
    char16_t current;
    char16_t lookahead;
    int32_t line;
    int32_t column;
    bool atEnd;
    bool error;
    int32_t errorLine;
    int32_t errorColumn;
    bool operator==(const SourceState&) const = default;
};

// The values fill the struct by position, so their order must follow the order of its fields.
SourceState StateOf(const InputSource& s) {
    return {s.GetCurrent(), s.GetLookahead(), s.GetLine(),       s.GetColumn(),
            s.AtEnd(),      s.HasError(),     s.GetErrorLine(), s.GetErrorColumn()};
}

// At least 70000 bytes, which is more than four windows of 16384, so several window ends fall
// inside the rows. The text ends in a CR with nothing after it.
std::string LongDocument() {
    std::string s = "<list>\r\n";
    for (int i = 0; s.size() < 70000; ++i)
        s += "\t<spot id=\"s" + std::to_string(i) + "\">\xE6\x9D\xB1\xE4\xBA\xAC &amp; text</spot>\r\n";
    return s + "</list>\r";
}

// The same in Shift_JIS, each window end falling between the two bytes of a character: after the
// odd first line every line is 34 bytes, so characters start at odd offsets, and the ends of the
// windows land inside the twelve characters of a line.
std::string LongShiftJisDocument() {
    const std::string six = "\x93\x8C\x8B\x9E\x83\x5E\x83\x8F\x81\x5B\x8D\x60";  // 東京タワー港
    // The first line is 7 bytes and characters start 4 bytes into each later line. Offset 16384 is
    // 7 + 481 * 34 + 4 + 19, so it is byte 19 of the 24, the second half of the tenth character;
    // the next three multiples land on bytes 15, 11 and 7.
    std::string s = "<list>\n";
    while (s.size() < 70000) s += "\t<s>" + six + six + "</s>\r\n";
    return s + "</list>\r";
}

class QuickReadTest : public ::testing::TestWithParam<QuickReadCase> {};

// The reference source is read with ReadChar alone and its state kept after each call. The quick
// source then takes a different way of reading each round, and "at" counts the steps it has made.
// After every round its state must equal states[at].
TEST_P(QuickReadTest, MatchesReadingOneCharacterAtATime) {
    const QuickReadCase& c = GetParam();
    for (bool fromFile : {false, true}) {
        SCOPED_TRACE(fromFile ? "file" : "memory");
        // Each call opens a separate source. The second call writes the same file again, which is
        // harmless because the reference has been read to its end by then.
        auto open = [&]() -> std::unique_ptr<InputSource> {
            if (fromFile) return std::make_unique<FileInputSource>(WriteFile(std::string("quick_") + c.name, c.bytes));
            return std::make_unique<MemoryInputSource>(c.bytes);
        };
        std::unique_ptr<InputSource> reference = open();
        reference->SetEncoding(c.encoding);
        reference->Rewind();
        char16_t ch;
        reference->ReadChar(ch);
        // Entry 0 is the state after the first read, so states[i] holds character i as its current
        // one. The last entry is normally the one at the end.
        std::vector<SourceState> states{StateOf(*reference)};
        while (!reference->AtEnd() && states.size() < 200000) {
            reference->ReadChar(ch);
            states.push_back(StateOf(*reference));
        }

        std::unique_ptr<InputSource> quick = open();
        quick->SetEncoding(c.encoding);
        quick->Rewind();
        quick->ReadChar(ch);
        const AsciiSet notTagOpen = AsciiSet::Of([](char16_t x) { return x != u'<'; }, true);
        // Setting bit 0x20 folds the cases: "A" 0x41 becomes 0x61. The neighbours stay outside,
        // "@" turning into 0x60 and "[" into 0x7B.
        const AsciiSet letters = AsciiSet::Of([](char16_t x) { return (x | 0x20) >= u'a' && (x | 0x20) <= u'z'; });
        std::size_t at = 0;
        // Counts the rounds in which a run or the taken-back steps moved, so that the test cannot
        // pass on plain ReadChar calls alone.
        int runs = 0;
        for (int round = 0; !quick->AtEnd() && round < 400000; ++round) {
            // While the source is not at its end, the record must hold at least one more state.
            ASSERT_LT(at + 1, states.size());
            DOMString passed;
            int32_t line = -1, column = -1;
            std::size_t steps;
            switch (round % 6) {
            case 0:
            case 1:
                steps = quick->ReadRun(round % 6 ? letters : notTagOpen, passed, line, column);
                if (steps) {
                    ++runs;
                    ASSERT_LE(at + steps, states.size() - 1);
                    // The run reports the place of the last character it passed, not of the one
                    // now current.
                    EXPECT_EQ(line, states[at + steps - 1].line) << round;
                    EXPECT_EQ(column, states[at + steps - 1].column) << round;
                }
                break;
            case 2:
                // A step leaves the current character behind, so it is noted before stepping and
                // cleared again when the step is refused.
                passed += quick->GetCurrent();
                steps = quick->StepAscii() ? 1 : 0;
                if (!steps) passed.clear();
                break;
            case 4:
                passed += quick->GetCurrent();
                steps = quick->StepInWindow() ? 1 : 0;
                if (!steps) passed.clear();
                break;
            case 5: {
                // Steps taken from the window and taken back leave the reading where it was.
                const InputSource::Mark mark = quick->MarkReading();
                DOMString ignored;
                int32_t l, col;
                bool moved = quick->ReadRun(notTagOpen, ignored, l, col) > 0;
                // The call stands before the "||" so that it is made even when an earlier way has
                // already moved.
                moved = quick->StepInWindow() || moved;
                moved = quick->StepAscii() || moved;
                quick->ReturnTo(mark);
                ASSERT_EQ(StateOf(*quick), states[at]) << "taken back, round " << round;
                // With no steps counted, the checks after the switch compare against the same
                // recorded state again.
                steps = 0;
                if (moved) ++runs;
                break;
            }
            default:
                passed += quick->GetCurrent();
                quick->ReadChar(ch);
                steps = 1;
                break;
            }
            ASSERT_EQ(passed.size(), steps);
            for (std::size_t i = 0; i < steps; ++i) ASSERT_EQ(passed[i], states[at + i].current) << round;
            at += steps;
            ASSERT_EQ(StateOf(*quick), states[at]) << "after " << at << " steps, round " << round;
        }
        EXPECT_TRUE(quick->AtEnd());
        // All recorded steps were taken, none skipped at the end.
        EXPECT_EQ(at + 1, states.size());
        EXPECT_GT(runs, 0);
    }
}

// The malformed UTF-8 case holds cut-off sequences (C3 before "(", E3 81 before a space), an
// encoded surrogate, an overlong form and the byte FF. The last argument names each test after its
// case.
INSTANTIATE_TEST_SUITE_P(
    Table, QuickReadTest,
    ::testing::Values(QuickReadCase{"lines", "<a>text\r\nline two\rthree\n\r\n</a>\r\n", 2},
                      QuickReadCase{"utf8", "<\xE5\x90\x8D>\xE6\x9D\xB1\xE4\xBA\xAC s1 \xF0\x9F\x97\xBC</\xE5\x90\x8D>\n", 2},
                      QuickReadCase{"sjis", "<n>\x93\x8C\x8B\x9E a\\b~c \x83\x5E\x83\x8F</n>\r\n", 13},
                      QuickReadCase{"cr_last", "abc def\r\r\nxyz\r", 2}, QuickReadCase{"window", LongDocument(), 2},
                      QuickReadCase{"window_sjis", LongShiftJisDocument(), 13},
                      QuickReadCase{"two_bytes", "caf\xC3\xA9 na\xC3\xAFve \xC2\xA0x\n\xC3\xA9t\xC3\xA9\n", 2},
                      QuickReadCase{"bad_utf8", "ab cd\nef\xC3(gh \xE3\x81 ij\xED\xA0\x80kl\xE0\x80\x80mn\xFFop", 2},
                      QuickReadCase{"bad_sjis", "ab cd\nef \x81\x20gh \xA0 ij\xB1kl\n", 13},
                      // ASCII lines longer than a run gathers at once, and line ends inside them.
                      QuickReadCase{"long_lines", std::string(700, 'x') + " y\r\n" + std::string(300, 'z') + "\n\n<a>", 2},
                      QuickReadCase{"long_lines_sjis", std::string(600, 'q') + "\\~\x93\x8C" + std::string(400, 'r') + "\r<a>", 13}),
    [](const ::testing::TestParamInfo<QuickReadCase>& info) { return std::string(info.param.name); });

struct SniffCase {
    std::string bytes;
    int32_t code;
    bool bom;
    std::u16string text;
};

class DetectEncodingTest : public ::testing::TestWithParam<SniffCase> {};

// No SetEncoding is called: attaching the source to the sink is enough to have its encoding
// detected. ReadAll rewinds, so the rewind must go back to just after the mark, not to byte 0.
TEST_P(DetectEncodingTest, SniffsAndSkipsTheMark) {
    const SniffCase& c = GetParam();
    FileInputSource source(WriteFile("s.xml", c.bytes));
    InputSourceSink sink;
    sink.Attach(&source);
    EXPECT_EQ(source.GetEncoding(), c.code);
    EXPECT_EQ(source.HasByteOrderMark(), c.bom);
    EXPECT_EQ(Chars(ReadAll(source)), c.text);
    EXPECT_EQ(sink.GetSource(), &source);
}

// The lengths are given because the strings hold zero bytes, at which a plain literal would end.
// Without a mark, "<" followed by zero gives 1 and zero followed by "<" gives 0. EF BB without BF
// is no mark and is expected to read as a single U+FFFD.
INSTANTIATE_TEST_SUITE_P(Table, DetectEncodingTest,
                         ::testing::Values(SniffCase{std::string("\xFF\xFE<\0a\0", 6), 1, true, u"<a"},
                                           SniffCase{std::string("\xFE\xFF\0<", 4), 0, true, u"<"},
                                           SniffCase{std::string("<\0?\0", 4), 1, false, u"<?"},
                                           SniffCase{std::string("\0<\0?", 4), 0, false, u"<?"},
                                           SniffCase{"<?xm", 2, false, u"<?xm"}, SniffCase{"<a", 2, false, u"<a"},
                                           SniffCase{"", 2, false, u""},
                                           SniffCase{"\xEF\xBB\xBFx", 2, true, u"x"},
                                           SniffCase{"\xEF\xBBx", 2, false, u"\uFFFD"}));

TEST(FileInputSourceTest, OpenFailuresRaiseCode1) {
    // Returns the exception's code, or 0 if nothing was thrown. An exception of another type
    // passes through and fails the test.
    auto codeOf = [](auto f) {
        try {
            f();
        } catch (const UDOXStreamException& e) {
            return e.code;
        }
        return 0;
    };
    std::u16string missing = text::toUtf16((torvek_testing::dataRoot() / "nothing.xml").string());
    EXPECT_EQ(codeOf([&] { FileInputSource s(missing); }), 1);
    EXPECT_EQ(codeOf([&] { FileInputSource s(text::toUtf16(torvek_testing::dataRoot().string())); }), 1);
    // A lone surrogate has no UTF-8 form, so no file name can be made from it.
    EXPECT_EQ(codeOf([&] { FileInputSource s(std::u16string(u"/tmp/\xD800.xml")); }), 1);
    std::u16string good = WriteFile("g.xml", "<a/>");
    FileInputSource later;
    later.Open(good);
    // A second Open on an open source is refused even for a good path, and the identifiers of the
    // first one must survive it.
    EXPECT_EQ(codeOf([&] { later.Open(good); }), 1);
    DOMString id, dir;
    EXPECT_TRUE(later.GetSystemId(id));
    EXPECT_EQ(id, good);
    EXPECT_TRUE(later.GetBaseDirectory(dir));
    EXPECT_EQ(dir, text::toUtf16(torvek_testing::dataRoot().string()) + u"/");
}

TEST(FileInputSourceTest, BackslashesInAPathReadAsSlashes) {
    // The directory must exist first, since an output stream does not create one.
    std::filesystem::create_directories(torvek_testing::dataRoot() / "sub");
    WriteFile("sub/x.xml", "z");
    std::u16string root = text::toUtf16(torvek_testing::dataRoot().string());
    FileInputSource source(root + u"\\sub\\x.xml");
    DOMString id;
    source.GetSystemId(id);
    EXPECT_EQ(id, root + u"/sub/x.xml");
    source.SetEncoding(2);
    EXPECT_EQ(Chars(ReadAll(source)), u"z");
}

struct PathCase {
    const char16_t* base;
    const char16_t* relative;
    const char16_t* joined;
};

class JoinPathTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(JoinPathTest, Joins) {
    EXPECT_EQ(JoinPath(GetParam().base, GetParam().relative), GetParam().joined);
}

// A ".." that would climb above the root is dropped, so "/" with "../e.dtd" gives "/e.dtd". As the
// last segment it is left alone: "/x/" with ".." gives "/x/..".
INSTANTIATE_TEST_SUITE_P(Table, JoinPathTest,
                         ::testing::Values(PathCase{u"/x/", u"../d/e.dtd", u"/d/e.dtd"},
                                           PathCase{u"/x/", u"./e.dtd", u"/x/e.dtd"},
                                           PathCase{u"/x/y/", u"../../e.dtd", u"/e.dtd"},
                                           PathCase{u"/", u"../e.dtd", u"/e.dtd"},
                                           PathCase{u"/x/", u"a/./b/../c", u"/x/a/c"},
                                           PathCase{u"/x/", u"..", u"/x/.."},
                                           PathCase{u"/x/", u"x\\y.dtd", u"/x/x/y.dtd"},
                                           PathCase{u"", u"e.dtd", u"e.dtd"}));

// A directory keeps its final slash, and a bare name has the empty directory, so directory and
// name can be joined by plain concatenation.
TEST(PathTest, DirectoriesAndAbsolutePaths) {
    EXPECT_EQ(DirectoryOf(u"/x/y.xml"), u"/x/");
    EXPECT_EQ(DirectoryOf(u"y.xml"), u"");
    EXPECT_EQ(DirectoryOf(u"x\\y.xml"), u"x/");
    EXPECT_TRUE(IsAbsolutePath(u"/e.dtd"));
    EXPECT_FALSE(IsAbsolutePath(u"e.dtd"));
    EXPECT_FALSE(IsAbsolutePath(u"d:e.dtd"));
    EXPECT_FALSE(IsAbsolutePath(u""));
    EXPECT_EQ(NormalizeSeparators(u"x\\y.dtd"), u"x/y.dtd");
    EXPECT_EQ(ResolvePath(u"/a/b.xml"), u"/a/b.xml");
    std::u16string cwd = CurrentDirectory();
    ASSERT_FALSE(cwd.empty());
    EXPECT_EQ(cwd.back(), u'/');
    EXPECT_EQ(ResolvePath(u"b.xml"), cwd + u"b.xml");
    EXPECT_EQ(ResolvePath(u"./b.xml"), cwd + u"b.xml");
}

}  // namespace
