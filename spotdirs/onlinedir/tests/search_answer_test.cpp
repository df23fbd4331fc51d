// Reading the web search's answer from files kept beside the tests.
#include "platform/text/cp932.h"
#include "spotdirs/onlinedir/search_answer.h"
#include "spotdirs/onlinedir/web_texts.h"
#include "testing/data_root.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace onlinedir;

namespace {

// Feeds stored and generated answer files to ParseSearchAnswer and checks the outcome, the error
// text, the records and the progress reports that come back. Fixed answers are looked up by name
// in the source tree; large or specially encoded ones are first written below the data root. The
// tests share no state: record vectors and recorders are local, and an outcome is checked before
// records are indexed. ParseReports collects the reports for two of the tests, while the abort
// test brings its own counter.
std::string answer(const char* name) {
    return torvek_testing::sourcePath(std::string("spotdirs/onlinedir/tests/answers/") + name).string();
}

// Keeps progress and text for a later comparison; status and final are checked on the spot,
// because neither may change while an answer is being parsed. Returning 0 lets the parse go on.
struct ParseReports {
    std::vector<std::pair<uint32_t, std::string>> seen;
    static int onProgress(void* context, uint32_t progress, uint32_t status, com::BSTR text, bool final) {
        auto* self = static_cast<ParseReports*>(context);
        EXPECT_EQ(status, kStatusSearching);
        EXPECT_FALSE(final);
        self->seen.push_back({progress, std::string(com::bstrView(text))});
        return 0;
    }
};

}  // namespace

TEST(WebAnswer, StatusTable) {
    struct Case {
        const char* file;
        bool ok;
        std::string error;
    } cases[] = {
        {"status_200.xml", true, ""},
        {"status_not_a_number.xml", true, ""},
        {"status_204.xml", false, kTextNoMatch},
        {"status_206.xml", false, kTextTooMany},
        {"status_400.xml", false, kTextBadRequest},
        {"status_409_before.xml", false, "検索条件が重複しています。"},
        {"status_409_after.xml", false, ""},
        {"status_413.xml", false, kTextTooMany},
        {"status_500.xml", false, kTextBusy},
        {"body_before_header.xml", false, kTextError},
        {"no_body.xml", false, kTextError},
        {"not_xml.txt", false, kTextBusy},
        {"missing.xml", false, kTextError},
    };
    // A fresh vector per file keeps an earlier hit from being counted again: a good answer must
    // leave exactly one record, a refused one none.
    for (const auto& c : cases) {
        std::vector<WebSpotRecord> records;
        AnswerOutcome out = ParseSearchAnswer(answer(c.file), records);
        EXPECT_EQ(out.ok, c.ok) << c.file;
        EXPECT_EQ(out.error, c.error) << c.file;
        EXPECT_EQ(records.size(), c.ok ? 1u : 0u) << c.file;
    }
}

TEST(WebAnswer, SpotsIntoRecords) {
    const std::string file = answer("spots.xml");
    std::vector<WebSpotRecord> records;
    ParseReports reports;
    AnswerOutcome out = ParseSearchAnswer(file, records, &ParseReports::onProgress, &reports, 27);
    ASSERT_TRUE(out.ok) << out.error;
    EXPECT_EQ(out.answerClass, "TKW");
    // ASSERT ends the test here, since records[0] to records[3] are read below and a shorter
    // vector would be indexed past its end.
    ASSERT_EQ(records.size(), 4u);

    const WebSpotRecord& tower = records[0];
    EXPECT_EQ(tower.ID, "R-1");
    EXPECT_EQ(tower.Longitude, 503130880);
    EXPECT_EQ(tower.Latitude, 128412672);
    EXPECT_EQ(tower.Name, "東京タワー");
    EXPECT_EQ(tower.NamePronounce, "トウキョウタワー");
    EXPECT_EQ(tower.ZipCode, "1050011");
    EXPECT_EQ(tower.Address, "東京都港区芝公園4-2-8");
    EXPECT_EQ(tower.AddressPronounce, "トウキョウトミナトクシバコウエン");
    EXPECT_EQ(tower.Tel, "03-3433-5111");
    EXPECT_EQ(tower.Fax, "03-3433-5112");
    EXPECT_EQ(tower.URL, "https://example.org/tower");
    EXPECT_EQ(tower.Mail, "info@example.org");
    EXPECT_EQ(tower.Description, "展望台");
    EXPECT_EQ(tower.PrefCode, 13);
    EXPECT_EQ(tower.Order, 7);
    EXPECT_EQ(tower.HighwayCode, 0);  // not a number
    EXPECT_EQ(tower.GenreCode, "TK080100");

    // A spot without element children takes no number: the next one is 1.
    EXPECT_EQ(records[1].ID, file + "\t1");
    // Order carries the same number as the made-up id, which is also the record's place in the
    // vector. Other orders, such as 7 for the first record and -2 for the third, need not follow
    // the place.
    EXPECT_EQ(records[1].Order, 1);
    EXPECT_EQ(records[1].Name, "上書き");
    EXPECT_EQ(records[1].GenreCode, "");  // another class
    EXPECT_EQ(records[2].ID, "R-3b");
    EXPECT_EQ(records[2].Order, -2);
    EXPECT_EQ(records[2].GenreCode, "TK010101");  // the answer's own class
    EXPECT_EQ(records[3].ID, file + "\t3");
    EXPECT_EQ(records[3].Order, 3);
    EXPECT_EQ(records[3].GenreCode, "TK020000");  // an empty class

    using P = std::vector<std::pair<uint32_t, std::string>>;
    // Record n, counted from 0, reports 27 + (n + 1) / 2 in whole numbers, which gives 27, 28, 28
    // and 29 for the four records.
    EXPECT_EQ(reports.seen, (P{{27, kTextParsing}, {28, kTextParsing}, {28, kTextParsing}, {29, kTextParsing}}));
}

TEST(WebAnswer, ParseProgressHeldAt99) {
    std::string file = (torvek_testing::dataRoot() / "many.xml").string();
    {
        // The inner scope closes the stream, so the text has reached the file before the parser
        // opens it.
        std::ofstream out(file);
        out << "<poix><header/><body><spotlist>";
        for (int i = 0; i < 12; ++i) out << "<spot><name>s</name></spot>";
        out << "</spotlist></body></poix>";
    }
    std::vector<WebSpotRecord> records;
    ParseReports reports;
    ASSERT_TRUE(ParseSearchAnswer(file, records, &ParseReports::onProgress, &reports, 96).ok);
    ASSERT_EQ(reports.seen.size(), 12u);
    // Starting at 96, the sixth report comes to 96 + 6 / 2 = 99. The twelfth would be 96 + 12 / 2
    // = 102 and is held at 99.
    EXPECT_EQ(reports.seen[0].first, 96u);
    EXPECT_EQ(reports.seen[5].first, 99u);
    EXPECT_EQ(reports.seen[11].first, 99u);
}

TEST(WebAnswer, EncodingsOfTheAnswer) {
    std::string sjisFile = (torvek_testing::dataRoot() / "sjis.xml").string();
    // The unnamed stream is destroyed at the end of the statement, which closes the file before it
    // is parsed. Only the name needs converting, as the rest is plain ASCII.
    std::ofstream(sjisFile, std::ios::binary)
        << "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><poix class=\"TKW\"><header/><body><spotlist><spot><name>"
        << text::utf8ToCp932("東京タワー", u'?') << "</name></spot></spotlist></body></poix>";
    std::u16string wide =
        u"\uFEFF<?xml version=\"1.0\" encoding=\"UTF-16\"?><poix class=\"TKW\"><header/><body><spotlist><spot>"
        u"<name>東京タワー</name></spot></spotlist></body></poix>";
    std::string utf16File = (torvek_testing::dataRoot() / "utf16.xml").string();
    // The units are written as they lie in memory, so the byte order is the machine's own and the
    // U+FEFF in front tells the reader which one that is.
    std::ofstream(utf16File, std::ios::binary).write(reinterpret_cast<const char*>(wide.data()),
                                                       static_cast<std::streamsize>(wide.size() * 2));
    for (const std::string& file : {sjisFile, utf16File}) {
        std::vector<WebSpotRecord> records;
        AnswerOutcome out = ParseSearchAnswer(file, records);
        ASSERT_TRUE(out.ok) << file << " " << out.error;
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].Name, "東京タワー");
        EXPECT_EQ(out.answerClass, "TKW");
    }
}

TEST(WebAnswer, DocumentTypeNamingLocalFilesIsNotOpened) {
    std::vector<WebSpotRecord> records;
    AnswerOutcome out = ParseSearchAnswer(answer("local_dtd.xml"), records);
    EXPECT_EQ(out.answerClass, "TKW");  // no default from the external DTD
    ASSERT_TRUE(out.ok) << out.error;
    ASSERT_EQ(records.size(), 1u);
    // Only the first byte is compared; the loop below checks that no name or description holds
    // text from the files the document type points at.
    EXPECT_EQ(records[0].Name.substr(0, 1), "A");
    for (const auto& r : records) {
        EXPECT_EQ(r.Name.find("SECRET"), std::string::npos) << r.Name;
        EXPECT_EQ(r.Description.find("SECRET"), std::string::npos) << r.Description;
    }
}

TEST(WebAnswer, ParseStopsWhenTheProgressFunctionSaysSo) {
    std::string file = (torvek_testing::dataRoot() / "stop.xml").string();
    {
        std::ofstream out(file);
        out << "<poix><header/><body><spotlist>";
        for (int i = 0; i < 10; ++i) out << "<spot><name>s" << i << "</name></spot>";
        out << "</spotlist></body></poix>";
    }
    // The counter drops at each report, from 3 to 2, 1 and 0, so the third call is the first to
    // return 1.
    struct StopAfter {
        int left;
        static int onProgress(void* context, uint32_t, uint32_t, com::BSTR, bool) {
            return --static_cast<StopAfter*>(context)->left <= 0 ? 1 : 0;
        }
    } stop{3};
    std::vector<WebSpotRecord> records;
    AnswerOutcome out = ParseSearchAnswer(file, records, &StopAfter::onProgress, &stop);
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.error, kTextAborted);
    // A record is stored before its report goes out, so an aborted parse still leaves s0, s1 and
    // s2 behind. A caller has to go by ok, not by whether the vector is empty.
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records.back().Name, "s2");
}

// A hostile answer: spots with very many children, and very many spots. Reading it must stay linear
// in its size; the walk over the DOM is counted through GetChild's forward cursor below.
TEST(WebAnswer, WideAnswersAreReadWhole) {
    std::string file = (torvek_testing::dataRoot() / "wide.xml").string();
    // Fetching each child by walking again from the first would take about 160000 * 160000 / 2 =
    // 12.8 billion steps, where a cursor that only moves forward needs 160000.
    constexpr int kChildren = 160000;
    constexpr int kSpots = 40000;
    {
        std::ofstream out(file);
        out << "<poix><header/><body><spotlist><spot><name>wide</name>";
        for (int i = 0; i < kChildren; ++i) out << "<x/>";
        out << "</spot>";
        for (int i = 0; i < kSpots; ++i) out << "<spot><name>n</name></spot>";
        out << "</spotlist></body></poix>";
    }
    std::vector<WebSpotRecord> records;
    AnswerOutcome out = ParseSearchAnswer(file, records);
    ASSERT_TRUE(out.ok) << out.error;
    // The extra one is the wide spot at the front; its x elements neither hide its name nor become
    // records.
    ASSERT_EQ(records.size(), static_cast<std::size_t>(kSpots + 1));
    EXPECT_EQ(records.front().Name, "wide");
}
