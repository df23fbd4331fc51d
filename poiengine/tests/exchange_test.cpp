/*
 * Checks the import of text spot files and card files into a spot file, the export back to both
 * formats, and the line reader used on such files. The fixture starts a manager on a new system
 * file, attaches one spot file and makes the attributes that imports are filed under. Tests import
 * a data file or one written on the spot, then read the records back by id, which is the file id
 * combined with a number counted from 1. Export tests read the written bytes and import them into
 * a second attached file to compare. The line reader tests need no manager.
 */
#include "poiengine/exchange_file.h"
#include "geostore/byte_order.h"
#include "geostore/coord_unit.h"
#include "platform/text/cp932.h"
#include "poi_test_util.h"
#include "poiengine/record_store.h"
#include "poiengine/sd_api.h"
#include "poiengine/sd_mgr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

using namespace poiengine;
using namespace poitest;
namespace fs = std::filesystem;

namespace {

std::string dataFile(const std::string& name) {
    return torvek_testing::sourcePath("poiengine/tests/data/" + name).string();
}

std::string bytesOf(const std::string& path) {
    auto b = fileBytes(path);
    return std::string(b.begin(), b.end());
}

// A manager with its system file and one spot file at slot 1 holding an ordinary attribute and
// a guide attribute.
class ExchangeTest : public ::testing::Test {
protected:
    // The system file must exist and be initialised before a spot file can be attached, and
    // attributes are made between BeginUpdate and EndUpdate. The ordinary attribute's id is
    // returned by the manager, while the guide attribute's number is given by the caller, so its
    // full id is put together here from the file id and that number.
    void SetUp() override {
        const std::string system = tempPath("SYSTEM.SPF");
        ASSERT_EQ(kOk, mgr.MakeDBFile(system.c_str()));
        ASSERT_EQ(kOk, mgr.InitDB(system.c_str(), 5));
        file = attach("spots.spf");
        ordinary = attribute(file, "ORDINARY");
        ASSERT_EQ(kOk, mgr.BeginUpdate(file));
        ASSERT_EQ(kOk, mgr.MakeAttrib(file, "GUIDE", 1, uint32_t(0x80000002)));
        ASSERT_EQ(kOk, mgr.EndUpdate(file));
        guide = file | 0x80000002;
    }
    // Uses EXPECT because gtest's ASSERT macros need a function returning void. After a failure
    // the test therefore runs on, with an id that may still be 0.
    uint32_t attach(const std::string& name) {
        const std::string path = tempPath(name);
        EXPECT_EQ(kOk, mgr.MakeDBFile(path.c_str()));
        uint32_t id = 0;
        EXPECT_EQ(kOk, mgr.AddDBFile(path.c_str(), &id, 0));
        return id;
    }
    uint32_t attribute(uint32_t f, const char* name) {
        uint32_t id = 0;
        mgr.BeginUpdate(f);
        EXPECT_EQ(kOk, mgr.MakeAttrib(f, name, 1, &id));
        mgr.EndUpdate(f);
        return id;
    }
    // The three counters start at -1, so a test can tell a counter that was never written from a
    // real 0. Callers that don't need them still get valid pointers passed on, and the path is
    // copied because the import takes a writable buffer.
    int32_t import(const std::string& path, uint32_t attrib, int32_t* counts = nullptr) {
        int32_t local[3] = {-1, -1, -1};
        int32_t* c = counts ? counts : local;
        std::string p = path;
        return SDTextToDB(&mgr, p.data(), attrib, &nw, &se, &c[0], &c[1], &c[2]);
    }
    // A record has to be open while it is read, and it is closed again here so that a test can
    // fetch the same record repeatedly. The block belongs to the caller and stays usable after the
    // close.
    std::unique_ptr<SDRecBlk> record(uint32_t id) {
        auto blk = std::make_unique<SDRecBlk>();
        EXPECT_EQ(kOk, mgr.OpenRecord(id));
        EXPECT_EQ(kOk, mgr.GetRecord(id, *blk));
        EXPECT_EQ(kOk, mgr.CloseRecord(id));
        return blk;
    }
    // The length goes in as the buffer's capacity and comes back as the field's size. The array
    // reference admits only tags of four characters plus terminator. A terminator stored with the
    // field stays in the result, so text is compared through c_str() and binary data at full
    // length.
    std::string fieldOf(uint32_t id, const char (&tag)[5]) {
        char buffer[2048] = {};
        int32_t length = sizeof buffer;
        EXPECT_EQ(kOk, mgr.OLEGetListedField(id, geostore::tagBE(tag), buffer, &length));
        return std::string(buffer, size_t(std::max(0, length)));
    }
    int32_t count(uint32_t f) {
        int32_t n = 0;
        mgr.GetRecordNum(f, &n);
        return n;
    }

    CSDMgr mgr;
    uint32_t file = 0, ordinary = 0, guide = 0;
    // The area runs from 120 to 154 degrees east and from 46 down to 20 degrees north. As y grows
    // northward, the north-west corner has the smaller x but the larger y.
    CTKPoint256 nw{120 * geostore::kUnitsPerDegree, 46 * geostore::kUnitsPerDegree}, se{154 * geostore::kUnitsPerDegree, 20 * geostore::kUnitsPerDegree};
};

// ---- reading text spot files ----

TEST_F(ExchangeTest, Version2FileMakesOneRecordPerLine) {
    int32_t counts[3];
    ASSERT_EQ(kOk, import(dataFile("text_v2.txt"), ordinary, counts));
    EXPECT_EQ(2, counts[0]);
    EXPECT_EQ(0, counts[1]);
    EXPECT_EQ(0, counts[2]);
    auto first = record(file | 1);
    EXPECT_STREQ(sjis("東京駅").c_str(), first->head.base.name);
    EXPECT_EQ(CTKPoint256(128000000, 32000000), first->head.base.position);
    // The prefecture code lies above bit 24, on top of the attribute id, so 13 here and 27 for the
    // second record can be read with a shift by 24.
    EXPECT_EQ(ordinary | (13u << 24), first->head.base.attribute);
    // A line break within a value is held as CR LF in the record, but stands as <CR> in the text
    // format, where a real CR would end the line.
    EXPECT_EQ(sjis("千代田区\r\n丸の内"), std::string(first->head.address));
    EXPECT_STREQ("NET", first->head.network);
    EXPECT_STREQ("100-0001", first->head.postalCode);
    EXPECT_STREQ(sjis("駅").c_str(), first->head.keyword1);
    EXPECT_STREQ("JR", first->head.keyword2);
    EXPECT_EQ(2u, first->head.base.flags);
    EXPECT_EQ(4095u, first->head.base.viewLevel);
    EXPECT_EQ(0u, record(file | 2)->head.base.flags);  // record information "0"
    EXPECT_EQ(27u, record(file | 2)->head.base.attribute >> 24);
}

// The record count belongs to the expectation because a failed import keeps what it made before
// the bad line.
struct TextCase {
    const char* file;
    Result expected;
    int32_t records;  // made before the end or the failure
};

class TextFileRule : public ExchangeTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(TextFileRule, Result) {
    EXPECT_EQ(GetParam().expected, import(dataFile(GetParam().file), ordinary)) << GetParam().file;
    EXPECT_EQ(GetParam().records, count(file)) << GetParam().file;
}

// A bad record line or version leaves 0 records, whereas a bad guide or photo line comes after its
// record and leaves 1. The guide file fails here only because the attribute is ordinary; under the
// guide attribute the same file imports.
INSTANTIATE_TEST_SUITE_P(Files, TextFileRule,
                         ::testing::Values(TextCase{"text_no_version.txt", kOk, 1}, TextCase{"text_old_tag.txt", kOk, 1},
                                           TextCase{"text_missing_field.txt", kMalformedLine, 0},
                                           TextCase{"text_extra_tab.txt", kMalformedLine, 0},
                                           TextCase{"text_bad_version.txt", kUnknownFormatVersion, 0},
                                           TextCase{"text_bad_version_line.txt", kMalformedLine, 0},
                                           TextCase{"text_too_long.txt", kValueTooLong, 0},
                                           TextCase{"text_guide.txt", kLineKindMismatch, 1},
                                           TextCase{"text_photo_gap.txt", kMalformedLine, 1},
                                           TextCase{"text_photo_outside.txt", kReadFailed, 1},
                                           TextCase{"text_photo_absolute.txt", kReadFailed, 1},
                                           TextCase{"nothing-here.txt", kCreateFailed, 0}));

// A tenth of a second is 25.6 units, so the factor can't be shortened to 25: 5012347 * 25 is
// 125308675, about three million units short.
TEST_F(ExchangeTest, Version1PositionsAreTenthsOfASecondRoundedDown) {
    ASSERT_EQ(kOk, import(dataFile("text_v1.txt"), ordinary));
    auto r = record(file | 1);
    EXPECT_EQ(128316083, r->head.base.position.x);  // 5012347 * 256 / 10 = 128316083.2
    EXPECT_EQ(32543590, r->head.base.position.y);   // 1271234 * 256 / 10 = 32543590.4
}

TEST_F(ExchangeTest, AVersionLineWithoutMinorNumberCounts) {
    std::string text = bytesOf(dataFile("text_v1.txt"));
    // Only the first line, up to its CR LF, is exchanged. The same x as in the full version 1 file
    // then proves that the tenths conversion was still chosen.
    text.replace(0, text.find("\r\n"), "#Torvek_TextOutData_Version\t1");
    const std::string path = tempPath("v1-short.txt");
    // The temporary stream closes at the end of the statement, so the bytes are on file before the
    // import opens it. Binary mode keeps each CR LF as written.
    std::ofstream(path, std::ios::binary) << text;
    ASSERT_EQ(kOk, import(path, ordinary));
    EXPECT_EQ(128316083, record(file | 1)->head.base.position.x);
}

// The same file imports under the ordinary attribute, so it is the attribute's kind that decides
// whether a photo line is accepted.
TEST_F(ExchangeTest, PhotoLinesDoNotFitGuideRecords) {
    EXPECT_EQ(kLineKindMismatch, import(dataFile("text_photo.txt"), guide));
    EXPECT_EQ(1, count(file));  // the record made before stays
}

TEST_F(ExchangeTest, ReplacedPositionsAndPrefecturesAreCounted) {
    int32_t counts[3];
    // This result is not kOk, yet all three records were made. A caller that takes every other
    // code for a failure would wrongly discard the import.
    EXPECT_EQ(kImportReplaced, import(dataFile("text_replaced.txt"), ordinary, counts));
    EXPECT_EQ(3, counts[0]);
    EXPECT_EQ(1, counts[1]);
    EXPECT_EQ(2, counts[2]);
    EXPECT_EQ(13u, record(file | 1)->head.base.attribute >> 24);
    EXPECT_EQ(13u, record(file | 2)->head.base.attribute >> 24);
    EXPECT_EQ(CTKPoint256(128812492, 32880793), record(file | 3)->head.base.position);
}

// Opening for input must not leave an empty file behind, which is checked for both readers since
// each is called with its own path.
TEST_F(ExchangeTest, AMissingInputIsNotCreated) {
    const std::string missing = tempPath("missing.txt");
    EXPECT_EQ(kCreateFailed, import(missing, ordinary));
    EXPECT_FALSE(fs::exists(missing));
    std::string p = missing;
    EXPECT_EQ(kCreateFailed, SDCardToDB(&mgr, p.data(), ordinary));
    EXPECT_FALSE(fs::exists(missing));
}

TEST_F(ExchangeTest, GuideLinesFillTheGuideFieldsOfTheLastRecord) {
    ASSERT_EQ(kOk, import(dataFile("text_guide.txt"), guide));
    // Guide lines carry no record id of their own: they go to the record made last, here number 1.
    EXPECT_EQ(sjis("案内文\r\n二行目"), fieldOf(file | 1, "GuIF").c_str());
    EXPECT_EQ(sjis("別名"), fieldOf(file | 1, "ONAM").c_str());
    EXPECT_EQ(sjis("ﾍﾞﾂﾒｲ"), fieldOf(file | 1, "OYOM").c_str());
    EXPECT_EQ(2u, record(file | 1)->head.base.flags);
}

TEST_F(ExchangeTest, PhotoLinesReadFilesBesideTheTextFile) {
    ASSERT_EQ(kOk, import(dataFile("text_photo.txt"), ordinary));
    // Both names on the photo line feed the single field BPic, one file's bytes directly after the
    // other's, with no separator or terminator.
    EXPECT_EQ("AAAABBBBBB", fieldOf(file | 1, "BPic"));
    EXPECT_EQ(2u, record(file | 1)->head.base.flags);
}

// The name in the text is a plain one inside the folder, and only following the symbolic link
// shows that its target lies outside. A check of the name alone would let it through.
TEST_F(ExchangeTest, APhotoLinkLeadingOutOfTheFolderIsRefused) {
    const fs::path folder = torvek_testing::dataRoot() / "import";
    fs::create_directories(folder);
    const fs::path secret = torvek_testing::dataRoot() / "secret.bin";
    std::ofstream(secret) << "SECRET";
    fs::create_symlink(secret, folder / "link.bin");
    fs::copy_file(dataFile("text_photo.txt"), folder / "t.txt");
    std::string text = bytesOf((folder / "t.txt").string());
    const std::string from = "photo_a.bin\tphoto_b.bin";
    // The tab stays so that the line keeps its number of fields and the second name is merely
    // empty. Without it the import could fail for a malformed line instead of the link.
    text.replace(text.find(from), from.size(), "link.bin\t");
    std::ofstream(folder / "t.txt", std::ios::binary) << text;
    EXPECT_EQ(kReadFailed, import((folder / "t.txt").string(), ordinary));
    // The record itself was made before the photo line failed, so the question is put to that
    // record and only its photo field must be missing.
    EXPECT_EQ(kFieldAbsent, [&] {
        int32_t length = 0;
        return mgr.OLEGetListedFieldSize(file | 1, geostore::tagBE("BPic"), &length);
    }());
}

// ---- writing text spot files, and back ----

TEST_F(ExchangeTest, ExportAndImportRoundTrip) {
    ASSERT_EQ(kOk, import(dataFile("text_v2.txt"), ordinary));
    ASSERT_EQ(kOk, mgr.OpenRecord(file | 1));
    // The length 5 counts a, CR, LF, b and the terminator.
    ASSERT_EQ(kOk, mgr.ChangeField(file | 1, geostore::tagBE("MEMO"), "a\r\nb", 5));
    ASSERT_EQ(kOk, mgr.CloseRecord(file | 1));
    CSDList list;
    list.AddList(file | 1);
    list.AddList(file | 2);
    std::string out = tempPath("export.txt");
    // The last two arguments are the application version and come out as 5.1 in the second header
    // line.
    ASSERT_EQ(kOk, SDListToText(&mgr, &list, out.data(), 5, 1));
    const std::string text = bytesOf(out);
    // Position 0 means that the export starts with these lines, not just that it contains them.
    EXPECT_EQ(0u, text.find("#Torvek_TextOutData_Version\t2.0\r\n#Torvek_Application_Version\t5.1\r\n"));
    EXPECT_NE(std::string::npos, text.find("#Total_Spot_Number\t2\r\n"));
    EXPECT_NE(std::string::npos, text.find(sjis("\tメモ\r\n")));
    EXPECT_NE(std::string::npos, text.find("\ta<CR>b\r\n"));
    EXPECT_NE(std::string::npos, text.find(sjis("千代田区<CR>丸の内")));

    // The second file is attached to the same manager, so originals and copies can be read side by
    // side under different file ids.
    const uint32_t other = attach("other.spf");
    const uint32_t kind = attribute(other, "K");
    ASSERT_EQ(kOk, import(out, kind));
    for (uint32_t n : {1u, 2u}) {
        auto a = record(file | n), b = record(other | n);
        EXPECT_STREQ(a->head.base.name, b->head.base.name);
        EXPECT_EQ(a->head.base.position, b->head.base.position);
        // Only the prefecture is compared, as the lower bits hold the attribute id and the two
        // files have different attributes.
        EXPECT_EQ(a->head.base.attribute >> 24, b->head.base.attribute >> 24);
        EXPECT_STREQ(a->head.address, b->head.address);
        EXPECT_STREQ(a->head.keyword1, b->head.keyword1);
        EXPECT_STREQ(a->memo, b->memo);
        EXPECT_EQ(a->head.base.flags, b->head.base.flags);
    }
    // The comparison in the loop would also pass with two empty memos, so the restored line break
    // is checked against the literal text.
    EXPECT_STREQ("a\r\nb", record(other | 1)->memo);
}

// Each refusal must be decided before the target is replaced, so the old content has to survive
// all of the calls below.
TEST_F(ExchangeTest, RefusedExportsLeaveAnExistingFileAsItWas) {
    ASSERT_EQ(kOk, import(dataFile("text_v2.txt"), ordinary));
    std::string out = tempPath("keep.txt");
    std::ofstream(out) << "previous";
    CSDList empty;
    EXPECT_EQ(kListEmpty, SDListToText(&mgr, &empty, out.data(), 1, 0));
    EXPECT_EQ(kListEmpty, SDListToText(&mgr, nullptr, out.data(), 1, 0));
    ASSERT_EQ(kOk, mgr.BeginUpdate(file));
    // With this flag set on the file, exporting a listed record from it is answered with
    // kCopyForbidden.
    ASSERT_EQ(kOk, mgr.SetDBFileAttribFlag(file, 0x802));
    ASSERT_EQ(kOk, mgr.EndUpdate(file));
    CSDList list;
    list.AddList(file | 1);
    EXPECT_EQ(kCopyForbidden, SDListToText(&mgr, &list, out.data(), 1, 0));
    EXPECT_EQ(kListEmpty, SDListToCard(&mgr, &empty, out.data(), nullptr));
    CSDList many;
    // Only records 1 and 2 exist, yet the answer is about the list's length: 31 entries are too
    // many for a card file, whatever they point to.
    for (uint32_t i = 1; i <= 31; ++i) many.AddList(file | i);
    EXPECT_EQ(kListFull, SDListToCard(&mgr, &many, out.data(), nullptr));
    EXPECT_EQ("previous", bytesOf(out));
    // No temporary file is left behind either.
    for (const auto& entry : fs::directory_iterator(fs::path(out).parent_path())) {
        // The trailing dot keeps keep.txt itself from matching, so only names that add a suffix to
        // it count as leftovers.
        EXPECT_EQ(std::string::npos, entry.path().filename().string().find("keep.txt.")) << entry.path();
    }
}

// ---- card files ----

TEST_F(ExchangeTest, CardFilesReadUpperCasedLabelsAndPositions) {
    std::string path = dataFile("card_basic.crd");
    ASSERT_EQ(kOk, SDCardToDB(&mgr, path.data(), ordinary));
    ASSERT_EQ(3, count(file));
    auto a = record(file | 1);
    EXPECT_STREQ("ABC", a->head.base.name);
    EXPECT_EQ(CTKPoint256(128000000, 32000000), a->head.base.position);
    EXPECT_EQ(ordinary, a->head.base.attribute);
    EXPECT_EQ(2u, a->head.base.flags);
    auto b = record(file | 2);
    EXPECT_STREQ(sjis("東京ﾀﾜｰ").c_str(), b->head.base.name);
    // Card positions are not held to an area as text imports are, so even a negative coordinate is
    // stored unchanged. Nor is a prefecture added to the attribute.
    EXPECT_EQ(CTKPoint256(7, -5), b->head.base.position);
    EXPECT_EQ(CTKPoint256(0, 0), record(file | 3)->head.base.position);
}

// In CP932 the second byte of a character can equal an ASCII letter. Upper-casing byte by byte
// would turn 0x83 0x61 into 0x83 0x41, which is a different kana, so only the single-byte a may
// change.
TEST_F(ExchangeTest, CardLabelsNeverUpperCaseATrailByte) {
    const std::string label = sjis("ヂa");  // 0x83 0x61, then a
    ASSERT_EQ(0x61, uint8_t(label[1]));
    std::string path = tempPath("trail.crd");
    std::ofstream(path, std::ios::binary) << "8224\r\n189,0,1,2,\"" << label << "\" \r\n";
    ASSERT_EQ(kOk, SDCardToDB(&mgr, path.data(), ordinary));
    EXPECT_EQ(sjis("ヂA"), std::string(record(file | 1)->head.base.name));
}

class CardFileRule : public ExchangeTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(CardFileRule, IsMalformed) {
    std::string path = dataFile(GetParam());
    EXPECT_EQ(kCardMalformed, SDCardToDB(&mgr, path.data(), ordinary)) << GetParam();
}

INSTANTIATE_TEST_SUITE_P(Files, CardFileRule,
                         ::testing::Values("card_bad_magic.crd", "card_long_label.crd", "card_bad_field.crd",
                                           "card_unclosed.crd"));

TEST_F(ExchangeTest, CardExportWritesLabelsAndPositions) {
    std::string in = dataFile("card_basic.crd");
    ASSERT_EQ(kOk, SDCardToDB(&mgr, in.data(), ordinary));
    CSDList list;
    list.AddList(file | 1);
    list.AddList(file | 2);
    // Labels lie in slots of 13 bytes, one for each list entry: 12 characters and a terminator.
    // The second label fills its slot exactly, from offset 13 to its terminator at 25.
    char labels[26] = {};
    std::strcpy(labels, "first");
    std::strcpy(labels + 13, "abcdefghijkl");
    std::string out = tempPath("out.crd");
    ASSERT_EQ(kOk, SDListToCard(&mgr, &list, out.data(), labels));
    // The labels passed in take the place of the record names, and y is written before x. Lower
    // case is kept on export; it is the import below that raises it.
    EXPECT_EQ("8224\r\n189,0,32000000,128000000,\"first\" \r\n189,0,-5,7,\"abcdefghijkl\" \r\n", bytesOf(out));
    const uint32_t other = attach("cards.spf");
    const uint32_t kind = attribute(other, "K");
    ASSERT_EQ(kOk, SDCardToDB(&mgr, out.data(), kind));
    EXPECT_STREQ("ABCDEFGHIJKL", record(other | 2)->head.base.name);
}

// ---- the line reader ----

TEST(ExchangeFile, LinesEndAtCarriageReturnsAndLineFeedsAreSkipped) {
    const std::string path = tempPath("lines.txt");
    std::ofstream(path, std::ios::binary) << "ab\r\ncd\r\r\nEF\n\ngh\r\n\n";
    CSDExchangeFile in;
    ASSERT_EQ(kOk, in.openInput(path, CSDExchangeFile::kTextLineLimit));
    std::string line;
    EXPECT_EQ(3u, in.readLine(line));
    EXPECT_EQ("ab", line);
    // The LF after the first CR is taken by this read and counted though not stored: LF, c, d and
    // CR make 4.
    EXPECT_EQ(4u, in.readLine(line));
    EXPECT_EQ("cd", line);
    EXPECT_EQ(1u, in.readLine(line));  // an empty line, its CR counted
    EXPECT_EQ("", line);
    // LF, E, F, LF, LF, g, h and CR make 8. Line feeds alone don't end a line, so EF and gh are
    // joined.
    EXPECT_EQ(8u, in.readLine(line));
    EXPECT_EQ("EFgh", line);
    // Two line feeds remain, but skipped bytes with no text or CR after them count as the end,
    // which is 0.
    EXPECT_EQ(0u, in.readLine(line));
}

TEST(ExchangeFile, LongLinesEndAtTheLimit) {
    const std::string path = tempPath("long.txt");
    std::ofstream(path, std::ios::binary) << std::string(300, 'x') << "\r\n";
    CSDExchangeFile in;
    ASSERT_EQ(kOk, in.openInput(path, CSDExchangeFile::kCardLineLimit));
    std::string line;
    EXPECT_EQ(258u, in.readLine(line));
    EXPECT_EQ(258u, line.size());
    // Of the 300 characters 258 are gone, so 42 and the CR are left. A long line is split, not cut
    // off, and the next read goes on where the last one stopped.
    EXPECT_EQ(43u, in.readLine(line));
    EXPECT_EQ(42u, line.size());
    EXPECT_EQ(0u, in.readLine(line));
}

TEST(ExchangeFile, AReadFailureAnswers0xFFFF) {
    CSDExchangeFile in;
    // On POSIX systems a directory can be opened for reading but not read, which brings about a
    // read error after a successful open. The answer must differ from the 0 that marks the end.
    ASSERT_EQ(kOk, in.openInput(torvek_testing::dataRoot().string(), CSDExchangeFile::kTextLineLimit));
    std::string line;
    EXPECT_EQ(CSDExchangeFile::kReadFailure, in.readLine(line));
}

}  // namespace
