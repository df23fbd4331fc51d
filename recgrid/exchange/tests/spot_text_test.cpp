// The spot text formats through their own writers and readers: coordinates in both units, the
// values that need escaping or quoting, keywords and hyperlinks, recognition, line numbering, the
// value texts, and input no writer makes.
#include "recgrid/exchange/spot_text_reader.h"
#include "recgrid/exchange/spot_text_values.h"
#include "recgrid/exchange/spot_text_writer.h"
#include "recgrid/exchange/tests/spot_record_fixture.h"

#include "platform/text/cp932.h"

#include <gtest/gtest.h>

#include <limits>
#include <sstream>

namespace recgrid {
namespace {

using recgrid_test::dateOf;
using recgrid_test::linkArray;
using recgrid_test::linksOf;
using reclib::CMwdbSpotObject;

// One way of writing a spot into a file and reading it back.
struct Route {
    const char* name;
    TextFormat format;
    bool unit256;  // for the delimited formats
};

// The versioned formats fall through to TAB, which is what separates their fields too. The
// coordinate test relies on that for its search text.
char separatorFor(TextFormat f) { return f == kTextCommaSeparated ? ',' : '\t'; }
bool isVersioned(TextFormat f) { return f == kTextVersion10 || f == kTextVersion20; }

// The file's bytes holding one spot line for record.
std::string writeFile(const Route& route, const CMwdbSpotObject& record) {
    std::ostringstream file;
    if (isVersioned(route.format)) {
        // The header states the number of spots, so the 1 must match the single line written
        // below.
        WriteVersionedHeader(file, route.format, 1);
        WriteVersionedSpotLine(file, route.format, 0, record);
    } else {
        WriteDelimitedTitle(file, separatorFor(route.format));
        WriteDelimitedSpotLine(file, route.unit256, record, separatorFor(route.format));
    }
    return file.str();
}

// The first spot line of the file read into a fresh record, as an import of this suite's own
// files would map it.
std::unique_ptr<CMwdbSpotObject> readBack(const Route& route, const std::string& bytes) {
    // The checks in here are EXPECT and not ASSERT, since an ASSERT returns without a value and
    // can't stand in a function that returns one. After a failure the code therefore runs on, and
    // the test for an empty list is what keeps spots[0] valid.
    auto record = std::make_unique<CMwdbSpotObject>();
    const std::vector<std::string> lines = SplitTextLines(bytes);
    if (isVersioned(route.format)) {
        EXPECT_EQ(RecognizeVersionedText(lines), route.format);
        const auto spots = VersionedSpotLines(lines);
        EXPECT_EQ(spots.size(), 1u);
        if (!spots.empty()) ReadVersionedSpotLine(spots[0], route.format, VersionedTextColumnMap(false), *record);
    } else {
        EXPECT_TRUE(IsDelimitedText(lines, separatorFor(route.format)));
        const auto spots = DelimitedSpotLines(lines, true);
        EXPECT_EQ(spots.size(), 1u);
        if (!spots.empty())
            ReadDelimitedSpotLine(spots[0], separatorFor(route.format), route.unit256, DelimitedTextColumnMap(),
                                  *record);
    }
    return record;
}

// The UTF-8 text of the file's last line.
std::string lastLine(const std::string& bytes) { return SplitTextLines(bytes).back(); }

// For the two versioned routes unit256 states the unit but is not passed to a reader or writer.
const Route kV10{"version 1.0", kTextVersion10, false};
const Route kV20{"version 2.0", kTextVersion20, true};
const Route kTab10{"tab, 1/10", kTextTabSeparated, false};
const Route kTab256{"tab, 1/256", kTextTabSeparated, true};
const Route kComma10{"comma, 1/10", kTextCommaSeparated, false};
const Route kComma256{"comma, 1/256", kTextCommaSeparated, true};
const Route kAllRoutes[] = {kV10, kV20, kTab10, kTab256, kComma10, kComma256};

// In tenths, 1000 / 256 is 3.906 seconds, written as 39, and 39 * 25.6 = 998.4 comes back as 998.
// In 1/256 the 32 bits are written as an unsigned number, so -1 is 4294967295 and the reader turns
// it into -1 again.
TEST(SpotTextRoundTrip, CoordinatesInBothUnits) {
    struct Case {
        Route route;
        // In 1/256 arc second, whatever unit the file uses.
        int32_t held;
        const char* written;
        int32_t readBack;
    } cases[] = {
        {kV10, 921600, "36000", 921600},
        {kV10, 1000, "39", 998},
        {kV10, -921600, "36000", 921600},  // the sign is lost
        {kV20, -1, "4294967295", -1},
        {kV20, 921600 * 35, "32256000", 921600 * 35},
        {kV20, std::numeric_limits<int32_t>::min(), "2147483648", std::numeric_limits<int32_t>::min()},
        {kTab10, 1000, "39", 998},
        {kComma10, -10 * 256, "100", 2560},
        {kTab256, -1, "4294967295", -1},
        {kComma256, 123456789, "123456789", 123456789},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.route.name) + " " + std::to_string(c.held));
        CMwdbSpotObject record;
        record.SetName("x");
        record.SetLatitude(c.held);
        record.SetLongitude(c.held);
        const std::string bytes = writeFile(c.route, record);
        const std::string line = lastLine(bytes);
        // Latitude and longitude are neighbouring columns, so one search finds both. The
        // separators at both ends keep "39" from matching inside a longer number such as "139".
        const std::string sep(1, separatorFor(c.route.format));
        EXPECT_NE(line.find(sep + c.written + sep + c.written + sep), std::string::npos) << line;
        const auto back = readBack(c.route, bytes);
        EXPECT_EQ(back->GetLatitude(), c.readBack);
        EXPECT_EQ(back->GetLongitude(), c.readBack);
    }
}

TEST(SpotTextRoundTrip, TextsKeywordsAndLinksComeBack) {
    for (const Route& route : kAllRoutes) {
        SCOPED_TRACE(route.name);
        CMwdbSpotObject record;
        // A versioned line turns a TAB in the name into a blank, so its name is a plain one here.
        // The delimited formats get a quote, a comma and a TAB, which quoting has to carry
        // through.
        record.SetName(isVersioned(route.format) ? "名前" : "He said \"hi\", ok\tnow");
        record.SetReading("よみ");
        record.SetAddress("住所\r\n二行目");
        record.SetMemo("一行目\r\n二行目\tタブ");
        record.SetKeyword("計画");
        record.SetKeyword("重要");
        record.SetLockFlag(1);
        record.SetPrefCode(47);
        const auto back = readBack(route, writeFile(route, record));
        EXPECT_EQ(back->GetName(), record.GetName());
        EXPECT_EQ(back->GetReading(), "よみ");
        EXPECT_EQ(back->GetAddress(), "住所\r\n二行目");
        EXPECT_EQ(back->GetMemo(), "一行目\r\n二行目\tタブ");
        // The record ends each keyword with a comma, so two keywords give two commas.
        EXPECT_EQ(back->GetKeyword(), "計画,重要,");
        EXPECT_EQ(back->GetLockFlag(), 1);
        EXPECT_EQ(back->GetPrefCode(), 47);
    }
}

TEST(SpotTextRoundTrip, TorvekLineEscapesBreaksAndBlanksTabsBeforeTheMemo) {
    CMwdbSpotObject record;
    record.SetName("東京\tタワー");
    record.SetMemo("一行目\r\n二行目\tタブ");
    record.SetKeyword("計画");
    record.SetKeyword("重要");
    const std::string bytes = writeFile(kV20, record);
    const std::string line = lastLine(bytes);
    // Unset numbers are written as 0 and unset texts as nothing. The TAB in the name becomes a
    // blank, because it would start a new field there; the memo is the last field and keeps its
    // TAB. The comma that ends the record's keyword list is not written.
    EXPECT_EQ(line, "#Spot_Data\t1\t東京 タワー\t\t0\t0\t0\t\t\t\t\t\t0\t計画,重要\t\t\t一行目<CR>二行目\tタブ");
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
    const auto back = readBack(kV20, bytes);
    EXPECT_EQ(back->GetName(), "東京 タワー");
    EXPECT_EQ(back->GetMemo(), "一行目\r\n二行目\tタブ");
}

// In a comma file the name becomes "a""b"",c": wrapped in quotes, with its own quotes doubled. The
// CR LF in the memo is written as a bare CR, because an LF would end the line, and the reader
// makes it CR LF again.
TEST(SpotTextRoundTrip, DelimitedQuotingAndLinks) {
    CMwdbSpotObject record;
    record.SetName("a\"b\",c");
    record.SetMemo("x\r\ny");
    record.SetHyperTextArray(linkArray({"a", "b"}));
    record.SetOptCurrency(0, com::CY{125000});
    record.SetOptDateTime(2, dateOf(2001, 2, 3, 4, 5, 6));
    const std::string bytes = writeFile(kComma256, record);
    const std::string line = lastLine(bytes);
    EXPECT_TRUE(line.starts_with("\"a\"\"b\"\",c\",,0,")) << line;
    EXPECT_NE(line.find(",\"x\ry\","), std::string::npos);
    EXPECT_NE(line.find(",2001/02/03 4:05:06,"), std::string::npos);
    EXPECT_NE(line.find(",12.5,"), std::string::npos);
    // The hyperlinks are the last column, joined with a comma into one quoted value. The reader
    // doesn't split that value, so the two links a and b come back as the single link "a,b".
    EXPECT_EQ(line.substr(line.size() - 6), ",\"a,b\"");
    const auto back = readBack(kComma256, bytes);
    EXPECT_EQ(back->GetName(), "a\"b\",c");
    EXPECT_EQ(back->GetMemo(), "x\r\ny");
    EXPECT_EQ(linksOf(*back), std::vector<std::string>{"a,b"});
    ASSERT_TRUE(back->IsOptCurrency(0));
    // The text 12.5 becomes 125000 again, counted in ten-thousandths.
    EXPECT_EQ(back->GetOptCurrency(0).int64, 125000);
    ASSERT_TRUE(back->IsOptDateTime(2));
    EXPECT_EQ(back->GetOptDateTime(2), dateOf(2001, 2, 3, 4, 5, 6));
    // An empty date or currency column leaves its field unset and does not make it zero.
    EXPECT_FALSE(back->IsOptDateTime(0));
    EXPECT_FALSE(back->IsOptCurrency(1));
    EXPECT_FALSE(back->IsCreateDate());
}

TEST(SpotTextRoundTrip, LoneLineFeedsBecomeLineBreaks) {
    for (const Route& route : {kV20, kTab256}) {
        SCOPED_TRACE(route.name);
        CMwdbSpotObject record;
        record.SetName("n");
        record.SetMemo("a\nb");
        const std::string bytes = writeFile(route, record);
        // The number of lines shows that the LF didn't reach the file as such, where it would cut
        // the spot in two: five header lines and one spot, or one title row and one spot.
        EXPECT_EQ(SplitTextLines(bytes).size(), isVersioned(route.format) ? 6u : 2u);
        EXPECT_EQ(readBack(route, bytes)->GetMemo(), "a\r\nb");
    }
}

// With no spots the file is the five header lines, and those alone are enough for the version to
// be recognized.
TEST(SpotTextFormat, TorvekHeaderWithoutSpots) {
    std::ostringstream file;
    WriteVersionedHeader(file, kTextVersion10, 0);
    const std::vector<std::string> lines = SplitTextLines(file.str());
    // An ASSERT, since the checks below index up to lines[4].
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "#Torvek_TextOutData_Version\t1.0");
    EXPECT_EQ(lines[1], "#Torvek_Application_Version\t1.0");
    EXPECT_EQ(lines[2], "#Torvek_Database_Version\t1.0");
    EXPECT_EQ(lines[3], "#Total_Spot_Number\t0");
    EXPECT_TRUE(lines[4].starts_with("#Spot_Data_Field\t通し番号\t名称\t"));
    EXPECT_TRUE(lines[4].ends_with("\tメモ"));  // no TAB after the last title
    EXPECT_EQ(RecognizeVersionedText(lines), kTextVersion10);
    EXPECT_TRUE(VersionedSpotLines(lines).empty());
}

TEST(SpotTextFormat, DelimitedTitleRowsAndShiftJis) {
    for (char sep : {'\t', ','}) {
        std::ostringstream file;
        WriteDelimitedTitle(file, sep);
        const std::string bytes = file.str();
        // Two kanji take four bytes in Shift-JIS, against six in UTF-8, so this also shows which
        // encoding was written.
        EXPECT_EQ(bytes.substr(0, 4), text::utf8ToCp932("名称").value());
        const std::vector<std::string> lines = SplitTextLines(bytes);
        ASSERT_EQ(lines.size(), 1u);
        const auto titles = SplitDelimitedSpotLine(lines[0], sep);
        // Guards the indexes below, the highest of which is 45, the last of the 46 columns.
        ASSERT_EQ(titles.size(), 46u);
        EXPECT_EQ(titles[13], "キーワード");
        EXPECT_EQ(titles[35], "オプション日付/時刻1");
        EXPECT_EQ(titles[45], "ハイパーリンク文字列");
    }
}

// A version line has to match exactly from its first character: a blank before it or after the
// number makes it unsupported. A text is delimited when it has at least one line and every line
// holds the separator. The first row answers yes to both questions, so code that picks a format
// has to ask for a version before it asks for TABs.
TEST(SpotTextFormat, Recognition) {
    struct Case {
        const char* text;
        // The expected answer of RecognizeVersionedText; kTextUnsupported is also the answer for
        // text that has no version line at all.
        TextFormat versioned;
        bool tab, comma;
    } cases[] = {
        {"#Torvek_TextOutData_Version\t2.0\r\n", kTextVersion20, true, false},
        {"#Torvek_TextOutData_Version\t1.0\n#x\n", kTextVersion10, false, false},
        {"#Torvek_TextOutData_Version\t2.0 \r\n", kTextUnsupported, true, false},
        {"#Torvek_TextOutData_Version\t3.0\r\n", kTextUnsupported, true, false},
        {"#Torvek_TextOutData_Version 2.0\r\n", kTextUnsupported, false, false},
        {" #Torvek_TextOutData_Version\t2.0\r\n", kTextUnsupported, true, false},
        {"a\tb\r\nc\td\r\n", kTextUnsupported, true, false},
        {"a,b\r\nc\td\r\n", kTextUnsupported, false, false},  // a line without the separator
        {"a,b\r\n\r\nc,d\r\n", kTextUnsupported, false, false},  // an empty line
        {"a,b\r\nc,d", kTextUnsupported, false, true},
        {"", kTextUnsupported, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(recgrid_test::visible(c.text));
        const auto lines = SplitTextLines(c.text);
        EXPECT_EQ(RecognizeVersionedText(lines), c.versioned);
        EXPECT_EQ(IsDelimitedText(lines, '\t'), c.tab);
        EXPECT_EQ(IsDelimitedText(lines, ','), c.comma);
    }
}

TEST(SpotTextFormat, LinesEndAtLineFeedWithOneCrRemoved) {
    // A lone CR must stay in its line, because it is the line break inside a quoted value. Of the
    // two CRs before the LF just the last belongs to the line end. The final line counts without
    // an LF.
    EXPECT_EQ(SplitTextLines("a\rb\r\nc\r\r\nd"), (std::vector<std::string>{"a\rb", "c\r", "d"}));
    // The second Shift-JIS byte of 表 is 0x5C, the code of a backslash, so the splitter must not
    // treat it as a character of its own. The lines come out as UTF-8.
    EXPECT_EQ(SplitTextLines(text::utf8ToCp932("表\r\n").value()), std::vector<std::string>{"表"});
}

TEST(SpotTextFormat, EmptyAndForeignLinesTakeNoNumber) {
    // The lines h2 to h5 show that the header is passed over by position and not by content. After
    // it, empty lines and lines of another kind are dropped.
    const std::string file =
        "#Torvek_TextOutData_Version\t2.0\r\nh2\r\nh3\r\nh4\r\nh5\r\n"
        "#Spot_Data\t1\tA\r\n\r\n#Spot_Data\t2\tB\r\n# note\r\n\r\n#Spot_Data\t3\tC\r\n";
    const auto spots = VersionedSpotLines(SplitTextLines(file));
    ASSERT_EQ(spots.size(), 3u);
    // Index 14 is the memo. The line has no TAB after C, so C is taken as the rest of the line and
    // not as the name.
    EXPECT_EQ(SplitVersionedSpotLine(spots[2])[14], "C");
    // The title row goes because of the true, and the empty line is dropped as well.
    const auto delimited = DelimitedSpotLines(SplitTextLines("t,t\r\na,1\r\n\r\nb,2\r\n"), true);
    EXPECT_EQ(delimited, (std::vector<std::string>{"a,1", "b,2"}));
}

// The split gives 15 fields for a line of any length. The first 14 are ended by a TAB, and what is
// left is the memo, so TABs inside a memo do no harm. The mark <CR> turns into CR LF in this step.
TEST(SpotTextReader, TorvekLinesOfAnyShape) {
    struct Case {
        const char* line;
        std::vector<std::string> fields;  // leading fields expected; the rest empty
        const char* memo;
    } cases[] = {
        // A serial number longer or shorter than its position takes nothing of the name.
        {"#Spot_Data\t123456\tName\tR\t", {"Name", "R"}, ""},
        {"#Spot_Data\t\tName\t", {"Name"}, ""},
        // A cut line: what follows the last TAB goes to the memo, which takes the rest.
        {"#Spot_Data\t1\tA\tB", {"A"}, "B"},
        {"#Spot_Data\t1\tA", {}, "A"},
        {"#Spot_Data\t1", {}, ""},
        {"#Spot_Data\t1\ta\tb\tc\td\te\tf\tg\th\ti\tj\tk\tl\tm\tn\tmemo\twith\ttabs",
         {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n"}, "memo\twith\ttabs"},
        {"#Spot_Data\t1\tx<CR>y", {}, "x\r\ny"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(recgrid_test::visible(c.line));
        const auto fields = SplitVersionedSpotLine(c.line);
        ASSERT_EQ(fields.size(), 15u);
        for (size_t i = 0; i < 14; ++i) EXPECT_EQ(fields[i], i < c.fields.size() ? c.fields[i] : "") << i;
        EXPECT_EQ(fields[14], c.memo);
    }
}

// Inside a quoted value a doubled quote stands for one, and a quote before the separator or the
// line's end closes the value. Any other quote is kept, as in "a"b",c, which gives a"b and c.
// Empty columns at the start or in the middle are kept, but a separator at the end adds none, so
// x, is one column. A bare CR comes out as CR LF.
TEST(SpotTextReader, DelimitedSplitAndQuotes) {
    struct Case {
        const char* line;
        std::vector<std::string> columns;
        bool unclosed = false;  // a quoted value ran to the line's end without its closing quote
    } cases[] = {
        {"a,b,c", {"a", "b", "c"}},
        {"\"a,b\",c", {"a,b", "c"}},
        {"\"say \"\"hi\"\"\",x", {"say \"hi\"", "x"}},
        {"\"a\"b\",c", {"a\"b", "c"}},  // a lone quote inside is a character
        {"\"open,never closed", {"open,never closed"}, true},
        {"x,\"open\"y", {"x", "open\"y"}, true},
        {"x,\"closed\"", {"x", "closed"}},
        {"a\",b", {"a", "b"}},  // a trailing quote of an unquoted value goes
        {"\"line\rbreak\",", {"line\r\nbreak"}},
        {",,x", {"", "", "x"}},
        {"\"\",y", {"", "y"}},
        {"x,", {"x"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(recgrid_test::visible(c.line));
        // Starts as the opposite of what is expected, so the check fails if the function leaves
        // the flag untouched, in the true cases as well as the false ones.
        bool unclosed = !c.unclosed;
        EXPECT_EQ(SplitDelimitedSpotLine(c.line, ',', &unclosed), c.columns);
        EXPECT_EQ(unclosed, c.unclosed);
    }
}

// A quote that is part of a value rather than its quoting: the columns stay as they are split, and
// the line is said to have such a quote, which may have closed its value early.
TEST(SpotTextReader, DelimitedStrayQuotes) {
    // In the row with He said, the quote before hi is kept as a character, but the one after hi
    // stands before a comma and so closes the value there.
    const struct {
        const char* line;
        bool stray;
    } cases[] = {
        {"a,b,c", false},
        {"\"say \"\"hi\"\"\",x", false},
        {"x,\"closed\"", false},
        {"5\"inch,x", false},                // inside an unquoted value it is only a character
        {"\"a\"b\",c", true},                // a lone quote inside a quoted value
        {"\"He said \"hi\", ok\",1", true},  // ... which closed it early
        {"a\",b", true},                     // an unquoted value ending with one: the rest of a broken value
        {"x,\"open\"y", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(recgrid_test::visible(c.line));
        // stray is preset to the wrong answer, so that the call has to write it. unclosed is
        // passed because it comes first in the argument list; its value is checked in the test
        // above.
        bool unclosed = false, stray = !c.stray;
        SplitDelimitedSpotLine(c.line, ',', &unclosed, &stray);
        EXPECT_EQ(stray, c.stray);
    }
}

// Number texts are read leniently: blanks are skipped, reading stops at the first character that
// is no digit, values too large are held at the 32-bit limits, and a text without digits sets 0.
// Dates and currencies are strict, and a text that doesn't parse leaves the field unset. Numbers
// that name no field, such as 0, 44 and 53, change nothing.
TEST(SpotTextReader, FieldNumbersAndTheirConversions) {
    struct Case {
        // Counts from 1. The option groups follow one another: text 10 is 23, memo 5 is 28, number
        // 5 is 33, date 5 is 38 and currency 5 is 43. The hyperlinks are 54.
        int field;
        const char* text;
        std::string dump;  // the record's set fields afterwards
    } cases[] = {
        {1, "名", "name: 名\n"},
        {3, "4294967295", "latitude: -1\n"},
        {4, "99999999999", "longitude: 2147483647\n"},
        {5, "  -12abc", "prefecture: -12\n"},
        {5, "-99999999999", "prefecture: -2147483648\n"},
        {5, "x", "prefecture: 0\n"},
        {6, "住所", "address: 住所\n"},
        {9, "net", "network: net\n"},
        {10, "100-0001", "zip: 100-0001\n"},
        {11, "+1", "lock: 1\n"},
        {12, "a,b", "keyword: a,b,\n"},
        {13, "m", "memo: m\n"},
        {23, "t10", "text10: t10\n"},
        {28, "m5", "memo5: m5\n"},
        {33, "7", "num5: 7\n"},
        {34, "2001/02/03 4:05:06", "date1: 2001-02-03 04:05:06\n"},
        {38, "12:30:00", "date5: 1899-12-30 12:30:00\n"},
        {35, "2001/13/01", ""},
        {35, "yesterday", ""},
        {39, "12.5", "currency1: 12.5\n"},
        {43, "-1234.5678", "currency5: -1234.5678\n"},
        {40, "twelve", ""},
        {44, "x", ""},
        {53, "x", ""},
        {0, "x", ""},
        {54, "a,b", "link: a,b\n"},
        {54, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.field) + " " + c.text);
        CMwdbSpotObject record;
        SetFieldFromText(record, c.field, c.text);
        // Comparing the whole dump also shows that no other field it prints was set by the call.
        EXPECT_EQ(recgrid_test::dumpRecord(record), c.dump);
    }
}

TEST(SpotTextReader, KeywordColumnsAppend) {
    CMwdbSpotObject record;
    // Two neighbouring columns feed the keywords. The second must add to what the first set; if it
    // replaced it, just 追加 would be left.
    ReadVersionedSpotLine("#Spot_Data\t1\tn\t\t0\t0\t0\t\t\t\t\t\t0\t計画,重要\t追加\t\tm", kTextVersion20,
                          VersionedTextColumnMap(false), record);
    EXPECT_EQ(record.GetKeyword(), "計画,重要,追加,");
}

// The argument of VersionedTextColumnMap decides where the network column goes: false sets the
// network ID, true makes it a hyperlink and leaves the network ID unset. The comma in the address
// does not split it into two links.
TEST(SpotTextReader, NetworkIdAsHyperlink) {
    const char* line = "#Spot_Data\t1\tn\t\t0\t0\t0\t\t\t\thttp://x/a,b\t\t0\t\t\t\t";
    CMwdbSpotObject plain, linked;
    ReadVersionedSpotLine(line, kTextVersion20, VersionedTextColumnMap(false), plain);
    ReadVersionedSpotLine(line, kTextVersion20, VersionedTextColumnMap(true), linked);
    EXPECT_EQ(plain.GetNetworkID(), "http://x/a,b");
    EXPECT_FALSE(plain.IsHyperTextArray());
    EXPECT_FALSE(linked.IsNetworkID());
    EXPECT_EQ(linksOf(linked), std::vector<std::string>{"http://x/a,b"});
}

TEST(SpotTextReader, DelimitedMapFeedsEveryFieldNamingAColumn) {
    // The braces set all entries to 0, which means that no column feeds the field. Column numbers
    // therefore count from 1.
    DelimitedColumnMap map{};
    map[0] = 2;   // name from column 2
    map[12] = 2;  // memo from column 2 too
    // The text 10 is in tenths, as unit256 is false below: one arc second, held as 256.
    map[2] = 1;   // latitude
    // The hyperlinks are entry 43 here but field 54 for SetFieldFromText. The entries above are
    // the field number less one: name 0, latitude 2, memo 12.
    map[43] = 3;  // hyperlinks
    CMwdbSpotObject record;
    // Column 4 is named by no entry, so its text goes nowhere.
    ReadDelimitedSpotLine("10\tname\tlink\tignored", '\t', false, map, record);
    EXPECT_EQ(recgrid_test::dumpRecord(record), "name: name\nlatitude: 256\nmemo: name\nlink: link\n");
}

// Midnight leaves the time out and day zero, 1899-12-30, leaves the date out. The hour has no
// leading zero, unlike minutes and seconds. The 1850 row is a negative DATE, in which the time of
// day still counts forward from midnight.
TEST(SpotTextValues, DateTexts) {
    struct Case {
        com::DATE date;
        const char* text;
    } cases[] = {
        {dateOf(2001, 2, 3, 4, 5, 6), "2001/02/03 4:05:06"},
        {dateOf(2001, 2, 3), "2001/02/03"},
        {dateOf(1899, 12, 30, 4, 5, 6), "4:05:06"},
        {dateOf(1899, 12, 30, 23, 59, 59), "23:59:59"},
        {dateOf(1850, 6, 1, 12, 0, 0), "1850/06/01 12:00:00"},
        {dateOf(9999, 12, 31), "9999/12/31"},
        {dateOf(1000, 1, 1, 0, 0, 1), "1000/01/01 0:00:01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FormatDateText(c.date), c.text);
        ASSERT_TRUE(ParseDateText(c.text).has_value());
        // Compared with a small tolerance, because the time of day is a fraction held in a double.
        EXPECT_DOUBLE_EQ(*ParseDateText(c.text), c.date);
    }
    // Reading is looser than writing: blanks around the text, months and days of one digit, a
    // padded hour and missing seconds are all accepted.
    EXPECT_EQ(ParseDateText(" 2001/2/3 04:05 "), dateOf(2001, 2, 3, 4, 5, 0));
    // Refused are days that aren't in the calendar, hours and minutes out of range, other
    // separators, text after the value and dates that are cut short.
    for (const char* bad : {"", "2001/02/30", "2001-02-03", "25:00:00", "2001/02/03 x", "4", "2001/02", "12:60"}) {
        EXPECT_FALSE(ParseDateText(bad).has_value()) << bad;
    }
}

TEST(SpotTextValues, CurrencyTexts) {
    struct Case {
        int64_t cy;
        const char* text;
    } cases[] = {{125000, "12.5"}, {-12345678, "-1234.5678"}, {0, "0"}, {10000000, "1000"}};
    // The text has no trailing zeros, so 10000000 is 1000 and not 1000.0000, and the same text has
    // to parse back to the same count.
    for (const Case& c : cases) {
        EXPECT_EQ(com::currencyText(com::CY{c.cy}), c.text);
        EXPECT_EQ(com::parseCurrencyText(c.text)->int64, c.cy);
    }
    // A thousands separator is refused and not skipped, so the text can't be misread as 1.
    EXPECT_FALSE(com::parseCurrencyText("1,000").has_value());
}

TEST(SpotTextValues, DecimalsAndUnits) {
    EXPECT_EQ(ParseDecimal("\t 42x"), 42);
    // The sign must stand directly before a digit; with a blank between them no number is found,
    // which gives 0.
    EXPECT_EQ(ParseDecimal("- 1"), 0);
    EXPECT_EQ(ParseDecimal("2147483648"), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(ParseDecimal("-2147483649"), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(ParseDecimal("123456789012345678901234567890"), std::numeric_limits<int32_t>::max());
    // One more than the largest unsigned 32-bit value. It is held at the upper limit and does not
    // wrap round to 0, while 4294967295 still reads as -1.
    EXPECT_EQ(ParseCoordinate256("4294967296"), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(ParseCoordinate256("-5"), -5);
    // The magnitude 2147483648 does not fit an int32_t, so negating in that type would overflow.
    // 2147483648 * 10 / 256 = 83886080 exactly.
    EXPECT_EQ(ToTenthArcSecond(std::numeric_limits<int32_t>::min()), 83886080u);
    // Going from tenths to 1/256 multiplies by 25.6, so large inputs leave the 32-bit range and
    // are held at its limit.
    EXPECT_EQ(FromTenthArcSecond(std::numeric_limits<int32_t>::max()), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(FromTenthArcSecond(-10), 256);
}

TEST(SpotTextEscapes, LineBreaksAndQuotes) {
    EXPECT_EQ(EscapeLineBreaks(""), "");
    // The pair CR LF becomes the mark, while a lone CR is left as it is.
    EXPECT_EQ(EscapeLineBreaks("a\r\nb\rc\r\n"), "a<CR>b\rc<CR>");
    // A mark without its closing bracket is ordinary text.
    EXPECT_EQ(RestoreLineBreaks("a<CR>b<CR"), "a\r\nb<CR");
    EXPECT_EQ(QuoteText(""), "");
    // An empty text gets no quotes, but this one is wrapped, its quote doubled and its CR LF cut
    // to CR.
    EXPECT_EQ(QuoteText("a\r\nb\"c"), "\"a\rb\"\"c\"");
    // The closing quote may be missing: the opening one is removed all the same, and the CR
    // becomes CR LF.
    EXPECT_EQ(UnquoteText("\"a\rb"), "a\r\nb");
    EXPECT_EQ(UnquoteText("a\""), "a");
    // A single quote is taken as quoting and not as text, so nothing is left.
    EXPECT_EQ(UnquoteText("\""), "");
}

}  // namespace
}  // namespace recgrid
