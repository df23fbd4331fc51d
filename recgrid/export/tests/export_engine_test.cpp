// The export engine over real databases: text targets against the exchange's golden files, empty
// kinds, the database target read back through RecLib (kinds, shared and system icons, figures by
// type), the progress texts, the busy engine, and targets that cannot be made or replaced.
#include "recgrid/export/export_engine.h"

#include "recgrid/engine/dbm_engine.h"
#include "recgrid/exchange/spot_text_writer.h"
#include "recgrid/exchange/tests/spot_record_fixture.h"
#include "recgrid/exchange/tests/cancel_at.h"

#include "platform/com/dispatch.h"
#include "platform/com/safearray.h"
#include "platform/dao/database.h"
#include "reclib/mwdb_interface.h"
#include "testing/data_root.h"
#include "testing/ordinary_user.h"
#include "testing/prompt_recorder.h"
#include "testing/small_disk.h"
#include "testing/spotdb/spot_db.h"

#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace recgrid {
namespace {

namespace fs = std::filesystem;

fs::path pathOf(const std::string& name) { return torvek_testing::dataRoot() / name; }

std::string bytesOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// An empty list becomes an empty variant, not an array of length 0, which is also how the wizard's
// tree reports that nothing is ticked.
com::Variant positions(const std::vector<int32_t>& values) {
    if (values.empty()) return {};
    return com::Variant(com::SafeArray::fromInt32s(values));
}

// Anything but an array of VT_I4 reads as an empty list, so a test that must tell an empty variant
// from an empty array has to check the type as well.
std::vector<int32_t> int32s(const com::Variant& value) {
    std::vector<int32_t> out;
    if (value.type() != (com::VT_ARRAY | com::VT_I4)) return out;
    const com::SafeArray array = com::SafeArray::copyOf(value.parray);
    for (uint32_t i = 0; i < array.size(); ++i) out.push_back(array.at(static_cast<int32_t>(i)).toInt32());
    return out;
}

// Gives each test an engine of its own and a recorder that counts beeps and collects messages, so
// that a test can check what the user would have been told.
class ExportEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
    }
    // gtest runs this after a failed ASSERT in the test body too, so the database is closed either
    // way.
    void TearDown() override {
        engine.CloseDB();
    }

    // A database whose first kind holds the fixture spots of the golden files and whose second
    // kind ("空") holds none.
    void openGoldenDatabase() {
        // An ASSERT that fails in this helper leaves only the helper; the calling test goes on
        // with what was built so far.
        ASSERT_TRUE(engine.CreateDB(pathOf("golden.dbm").string()));
        reclib::CAttribTable& kinds = engine.connection().GetAttribTable();
        // The new database already has a kind at position 0, so "空" lands at position 1. The tests
        // count on this order when they pass positions 0 and 1.
        ASSERT_EQ(kinds.CreateAttrib(1, "空", "", 1, 0), reclib::kOk);
        int32_t kind = 0;
        kinds.GetAttrib(0u, kind);
        for (auto& spot : recgrid_test::fixtureSpots()) {
            spot->SetSpotObjType(1);
            spot->SetAttribID(kind);
            const com::Ptr<com::IDispatch> object = spot->GetSpotObject(reclib::kFullDetail);
            ASSERT_TRUE(object);
            int32_t id = 0;
            // The id of the new row comes back in the first argument and picks the row for the
            // UPDATE below.
            ASSERT_EQ(engine.connection().GetSpotTable().CreateRecord(id, reclib::kFullDetail, object.get()),
                      reclib::kOk);
            // A new row is stamped with today; the golden rows carry their own dates, and their
            // unset option values are Null as a row the card never filled holds them.
            std::string sql = "UPDATE spot SET create_date = ?, update_date = ?";
            // The option index counts from 0 and the column names from 1: an unset date at k = 0
            // adds "date_time1 = NULL".
            for (int k = 0; k < 5; ++k) {
                if (!spot->IsOptDateTime(k)) sql += ", date_time" + std::to_string(k + 1) + " = NULL";
                if (!spot->IsOptCurrency(k)) sql += ", currency" + std::to_string(k + 1) + " = NULL";
            }
            dao::Database* database = nullptr;
            engine.connection().GetDaoDatabase(database);
            ASSERT_NE(database, nullptr);
            // The three values fill the question marks in order: created, updated, id. The NULL
            // assignments put between them take no value, so their number does not matter.
            database->execute(sql + " WHERE spot_id = ?", dao::kFailOnError,
                              {dao::Value::real(spot->GetCreateDate()), dao::Value::real(spot->GetUpdateDate()),
                               dao::Value::integer(id)});
        }
    }

    CDBMEngine engine;
    torvek_testing::PromptRecorder prompts;
    // Refers into prompts, so it has to be declared after it: members are initialized in the order
    // of their declaration.
    int& beeps = prompts.beeps;
    std::vector<std::string>& messages = prompts.messages;
};

// One text format with the unit flag its golden file was written with.
struct Golden {
    const char* file;
    int format;
    int unitFlag;
};
// The versioned formats carry the flag the wizard fixes for them, 0 and 1. The two delimited
// formats leave the unit to the user, and between them they cover both values.
const Golden kGoldens[] = {
    {"spots_v10.txt", kTextVersion10, 0},
    {"spots_v20.txt", kTextVersion20, 1},
    {"spots_tab.txt", kTextTabSeparated, 0},
    {"spots_comma.csv", kTextCommaSeparated, 1},
};

std::string goldenText(const Golden& g) {
    return bytesOf(torvek_testing::sourcePath(std::string("recgrid/exchange/tests/data/") + g.file));
}

// Exports the fixture spots once for each text format and compares the whole file with the stored
// one.
TEST_F(ExportEngineTest, TextExportsGiveTheGoldenFiles) {
    openGoldenDatabase();
    for (const Golden& g : kGoldens) {
        SCOPED_TRACE(g.file);
        const fs::path target = pathOf(std::string("out_") + g.file);
        // The empty kind and object positions add nothing to a text file.
        CExportEngine run(engine, nullptr);
        // With two kinds, positions 0 and 1 are the kinds and 2 + 0 and 2 + 9 the first and the
        // last object type.
        ASSERT_TRUE(run.RunExport(g.format, g.unitFlag, target.string(), positions({0, 1, 2 + 0, 2 + 9})));
        // Byte for byte: an option date or currency the spot never had stays an empty column.
        EXPECT_EQ(bytesOf(target), goldenText(g));
        // Checked beside the bytes, so that the run's own count of failures has to agree with the
        // complete file.
        EXPECT_EQ(run.spotsNotExported(), 0);
    }
    EXPECT_EQ(beeps, 0);
    EXPECT_TRUE(messages.empty());
}

// Covers the two ways to export no spots, a kind that holds none and an empty selection. Both must
// give a well-formed file with only its opening lines.
TEST_F(ExportEngineTest, KindsWithoutSpotsGiveOnlyTheHeaderOrTitle) {
    openGoldenDatabase();
    for (const Golden& g : kGoldens) {
        SCOPED_TRACE(g.file);
        const fs::path target = pathOf(std::string("empty_") + g.file);
        {
            // The temporary stream closes at the end of this statement, so the old bytes are on
            // disk before the run starts. Any of them left over would break the comparison below.
            std::ofstream(target) << "old content";
        }
        std::ostringstream expected;
        if (g.format == kTextVersion10 || g.format == kTextVersion20) {
            // The versioned header is given the number of spots, here 0; the delimited title needs
            // only its separator.
            WriteVersionedHeader(expected, static_cast<TextFormat>(g.format), 0);
        } else {
            WriteDelimitedTitle(expected, g.format == kTextCommaSeparated ? ',' : '\t');
        }
        // Position 1 is the kind "空", which openGoldenDatabase() leaves without spots.
        ASSERT_TRUE(CExportEngine(engine, nullptr).RunExport(g.format, g.unitFlag, target.string(), positions({1})));
        EXPECT_EQ(bytesOf(target), expected.str());
        // Nothing chosen selects no spot, not the last run's kinds.
        ASSERT_TRUE(CExportEngine(engine, nullptr).RunExport(g.format, g.unitFlag, target.string(), {}));
        EXPECT_EQ(bytesOf(target), expected.str());
    }
}

// An export reads only the columns its format writes: a spot with every column filled, each with a
// value of its own, must come out as the writer gives it from the whole row.
TEST_F(ExportEngineTest, TextExportsWriteEveryColumnOfAFullRow) {
    ASSERT_TRUE(engine.CreateDB(pathOf("full.dbm").string()));
    dao::Database* database = nullptr;
    engine.connection().GetDaoDatabase(database);
    ASSERT_NE(database, nullptr);
    int32_t kind = 0;
    engine.connection().GetAttribTable().GetAttrib(0u, kind);
    // Columns and values are built as two strings that must stay in step, entry by entry. The kind
    // id is the only bound value; its question mark stands tenth, where attrib_id stands among the
    // columns.
    std::string columns = "name, reading, zip_code, address, tel, fax, network_id, keyword, memo, attrib_id, "
                          "pref_code, longitude, latitude, lock_flag, select_flag, create_date, update_date";
    std::string values = "'名前', 'なまえ', '100-0001', '千代田区', '03-1', '03-2', 'http://a.example/', 'k1,k2,', "
                         "'メモ', ?, 13, 503316480, 128000000, True, True, 40000.5, 40001.25";
    // Adds a numbered group of columns to both strings at once. For "num" with a count of 5 it
    // appends num1 to num5 with the values 11, 22, 33, 44 and 55.
    const auto add = [&](const char* name, int count, const std::function<std::string(int)>& value) {
        for (int i = 1; i <= count; ++i) {
            columns += std::string(", ") + name + std::to_string(i);
            values += ", " + value(i);
        }
    };
    // Each value depends on its number, so a column left out or swapped with its neighbour shows
    // in the output: the dates run from 40001.75 to 40005.75, the currencies from 12345 to 61725.
    add("text", 10, [](int i) { return "'テキスト" + std::to_string(i) + "'"; });
    add("memo", 5, [](int i) { return "'メモ" + std::to_string(i) + "'"; });
    add("num", 5, [](int i) { return std::to_string(i * 11); });
    add("date_time", 5, [](int i) { return std::to_string(40000 + i) + ".75"; });
    add("currency", 5, [](int i) { return std::to_string(i * 12345); });
    database->execute("INSERT INTO spot (" + columns + ") VALUES (" + values + ")", dao::kFailOnError,
                      {dao::Value::integer(kind)});
    int32_t id = 0;
    // The database holds this one spot, so position 0 finds the id that the link needs.
    engine.connection().GetSpotTable().GetSpotID(0u, id);
    ASSERT_EQ(engine.connection().GetLinkTable().AddLink(1, id, com::Variant("http://link.example/")), reclib::kOk);

    for (const Golden& g : kGoldens) {
        SCOPED_TRACE(g.file);
        const bool versioned = g.format == kTextVersion10 || g.format == kTextVersion20;
        const char separator = g.format == kTextCommaSeparated ? ',' : '\t';
        std::ostringstream expected;
        if (versioned) WriteVersionedHeader(expected, static_cast<TextFormat>(g.format), 1);
        else WriteDelimitedTitle(expected, separator);
        // The expected text comes from the same line writers the golden formats use, but fed with
        // the record that the query visits. A difference from the export then points to the
        // columns the export read.
        reclib::CSpotConvertQuery& query = engine.connection().GetSpotConvertQuery();
        ASSERT_EQ(query.SetList(kind), reclib::kOk);
        int rows = 0;
        ASSERT_EQ(query.VisitSpotRecords([&](reclib::CMwdbSpotObject& whole) {
            ++rows;
            // The indexes count from 0, so 9 and 4 are the last of the ten texts and of the groups
            // of five. Without this check a column missing from both records would make both files
            // agree and hide the loss.
            EXPECT_TRUE(whole.IsOptText(9) && whole.IsOptMemo(4) && whole.IsOptDateTime(4) && whole.IsOptCurrency(4) &&
                        whole.IsHyperTextArray());
            if (versioned) WriteVersionedSpotLine(expected, static_cast<TextFormat>(g.format), 0, whole);
            else WriteDelimitedSpotLine(expected, g.unitFlag == 1, whole, separator);
            return true;
        }),
                  reclib::kOk);
        // With no row visited the expected text would be the header alone and would prove nothing
        // about the columns.
        ASSERT_EQ(rows, 1);

        const fs::path target = pathOf(std::string("full_") + g.file);
        ASSERT_TRUE(CExportEngine(engine, nullptr).RunExport(g.format, g.unitFlag, target.string(), positions({0})));
        EXPECT_EQ(bytesOf(target), expected.str());
    }
}

// Emoji and other characters Shift-JIS lacks go into a text file as "?", one each, and the run
// says how many when it ends, for every text format; a spot's texts without them say nothing.
TEST_F(ExportEngineTest, CharactersShiftJisLacksAreWrittenAsQuestionMarksAndCounted) {
    ASSERT_TRUE(engine.CreateDB(pathOf("emoji.dbm").string()));
    dao::Database* database = nullptr;
    engine.connection().GetDaoDatabase(database);
    ASSERT_NE(database, nullptr);
    int32_t kind = 0;
    engine.connection().GetAttribTable().GetAttrib(0u, kind);
    // 🗼 and 😀 lie beyond the 16-bit characters, 한 and 글 have no Shift-JIS code; ① and ㈱ have.
    const struct {
        // The first row has five characters to replace: one in the name and four in the memo,
        // where the space is kept. Its keywords and the whole second row have a Shift-JIS code and
        // must not be counted.
        const char* name;
        const char* memo;
        const char* keyword;
    } rows[] = {
        {"東京🗼タワー", "😀😀 한글", "①,㈱,"},
        {"普通の名前", "メモ", ""},
    };
    for (const auto& row : rows) {
        database->execute(
            "INSERT INTO spot (name, memo, keyword, attrib_id, pref_code, longitude, latitude, lock_flag, "
            "select_flag, create_date, update_date) VALUES (?, ?, ?, ?, 13, 128812288, 32880512, False, True, "
            "40000, 40000)",
            dao::kFailOnError,
            {dao::Value::text(row.name), dao::Value::text(row.memo), dao::Value::text(row.keyword),
             dao::Value::integer(kind)});
    }
    for (const Golden& g : kGoldens) {
        SCOPED_TRACE(g.file);
        // The recorder collects over the whole test, so it is emptied for each format to leave
        // only this run's message.
        messages.clear();
        const fs::path target = pathOf(std::string("emoji_") + g.file);
        CExportEngine run(engine, nullptr);
        ASSERT_TRUE(run.RunExport(g.format, g.unitFlag, target.string(), positions({0})));
        const std::string bytes = bytesOf(target);
        // No trail byte of Shift-JIS is "?": every one in the file stands for a character replaced.
        EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '?'), 5);
        // The run's count has to match the question marks found in the file, and a replaced
        // character does not make its spot count as not exported.
        EXPECT_EQ(run.charactersReplaced(), 5u);
        EXPECT_EQ(run.spotsNotExported(), 0);
        EXPECT_EQ(messages, std::vector<std::string>{"Shift-JISにない文字 5字は「?」として書き出しました"});
    }
    // Without the first spot nothing is replaced and nothing is said.
    database->execute("DELETE FROM spot WHERE name <> ?", dao::kFailOnError, {dao::Value::text("普通の名前")});
    // Drops the message of the last format, so that the list stays empty only if the plain run is
    // silent.
    messages.clear();
    CExportEngine plain(engine, nullptr);
    ASSERT_TRUE(plain.RunExport(kTextCommaSeparated, 1, pathOf("plain.csv").string(), positions({0})));
    EXPECT_EQ(plain.charactersReplaced(), 0u);
    EXPECT_TRUE(messages.empty());
}

// Checks how one list of positions splits in two: positions below the number of kinds become kind
// ids, the ones after them bits of the object mask.
TEST_F(ExportEngineTest, SelectionTurnsIntoKindIdsAndTheObjectMask) {
    openGoldenDatabase();  // two kinds
    CExportEngine run(engine, nullptr);
    int32_t first = 0, second = 0;
    engine.connection().GetAttribTable().GetAttrib(0u, first);
    engine.connection().GetAttribTable().GetAttrib(1u, second);
    // In the third case, with two kinds, the positions 2, 4 and 11 are the types 0, 2 and 9, which
    // set the bits 0, 2 and 9: 0b1000000101. In the last case 12 would be type 10, one past the
    // end, and sets nothing.
    struct Case {
        std::vector<int32_t> selection;
        std::vector<int32_t> kindIds;
        int32_t mask;
    } cases[] = {
        {{}, {}, 0},
        {{1}, {second}, 0},
        {{0, 1, 2, 4, 11}, {first, second}, 0b1000000101},
        {{2 + 3}, {}, 0b1000},
        {{0, 12, -1}, {first}, 0},  // past the ten types, and below the kinds: nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.selection));
        const com::Variant ids = run.GetSelectedKindIds(positions(c.selection));
        EXPECT_EQ(int32s(ids), c.kindIds);
        // Without a kind the result must be an empty variant, not an array of length 0; int32s()
        // alone would not tell them apart.
        EXPECT_EQ(ids.type() == com::VT_EMPTY, c.kindIds.empty());
        // The second argument is the number of chosen kinds, not of the kinds in the database: {2
        // + 3} passes 0 and still expects bit 3 although there are two kinds.
        EXPECT_EQ(run.GetSelectedObjectMask(positions(c.selection), static_cast<uint32_t>(c.kindIds.size())), c.mask);
    }
}

// Exports a generated database into a new one, opens the result and compares it table by table
// with the source: icons, kinds, spots, then figures.
TEST_F(ExportEngineTest, DatabaseExportCopiesKindsIconsSpotsAndFiguresByMask) {
    const torvek_testing::SpotDb db = torvek_testing::makeSpotDb(pathOf("source.dbm").string(), {.spotCount = 9});
    ASSERT_EQ(engine.OpenDB(db.path), 0);
    // The third kind shares the second's user icon.
    reclib::CAttribTable& kinds = engine.connection().GetAttribTable();
    // Two kinds with one user icon show whether the export copies that icon once or once for each
    // kind.
    ASSERT_EQ(kinds.SetAttribIcon(2u, db.userIconIds[0]), reclib::kOk);
    // The first kind is 一般, as the new file's own default kind is named; its comment is the user's.
    ASSERT_EQ(kinds.SetAttribComment(0u, "駅前の店も含む"), reclib::kOk);
    // Kept to compare with the exported first kind, which must have the same icon id. The user
    // icon's id is looked up in the new file instead.
    int32_t systemIcon = 0;
    kinds.GetAttribIcon(0u, systemIcon);
    ASSERT_LE(systemIcon, 171);
    std::vector<std::string> names(3);
    for (uint32_t i = 0; i < 3; ++i) kinds.GetAttribName(i, names[i]);
    // The number of kinds, which shifts the object types: type 0 is at position 3 and type 2 at
    // position 5.
    const uint32_t n = 3;

    const fs::path target = pathOf("target.dbm");
    {
        // The target exists and is not a database, so the run has to replace it instead of opening
        // it.
        std::ofstream(target) << "replaced when the export is complete";
    }
    std::vector<std::string> texts;
    bool busyDuringRun = false;
    CExportEngine run(engine, nullptr);
    // Called during the run for each new progress text. IsBusy() is asked first, so CloseDB() is
    // tried only on a busy engine, where it must refuse. Each call overwrites the flag, so the
    // last text decides it.
    run.onProgressText = [&](const std::string& text) {
        texts.push_back(text);
        busyDuringRun = engine.IsBusy() && !engine.CloseDB();
    };
    // Rectangles (type 0) and polylines (type 2).
    ASSERT_TRUE(run.RunExport(kExportDatabase, 1, target.string(), positions({0, 1, 2, n + 0, n + 2})));
    EXPECT_TRUE(busyDuringRun);
    // The engine has to be free again once the run returns, or the user could not close the
    // database.
    EXPECT_FALSE(engine.IsBusy());
    // One text for making the file, one for each kind with its place in the count, and one for the
    // figures, in the order of the work.
    EXPECT_EQ(texts, (std::vector<std::string>{"エクスポートファイル作成中...", names[0] + "(1/3)スポット変換中...",
                                               names[1] + "(2/3)スポット変換中...", names[2] + "(3/3)スポット変換中...",
                                               "図形変換中..."}));
    // Spelled out once, because the names above come from the source itself and would match
    // whatever they held.
    EXPECT_EQ(texts[1], "一般(1/3)スポット変換中...");
    EXPECT_EQ(beeps, 0);
    EXPECT_TRUE(messages.empty());

    // Reads the target through a connection of its own, while the source stays open in the engine
    // for the comparisons.
    reclib::CMwConvert out;
    ASSERT_EQ(out.OpenDB(target.string()), reclib::kOk);
    reclib::CIconTable& icons = out.GetIconTable();
    uint32_t iconCount = 0, sourceIcons = 0;
    icons.GetIconNum(iconCount);
    // A database made just now shows how many icons a new file has from the start; whatever the
    // target has beyond that was added by the export.
    reclib::CMwConvert fresh;
    ASSERT_EQ(fresh.CreateDB(pathOf("fresh.dbm").string()), reclib::kOk);
    fresh.GetIconTable().GetIconNum(sourceIcons);
    fresh.CloseDB();
    EXPECT_EQ(iconCount, sourceIcons + 1);  // one row for the shared user icon

    reclib::CAttribTable& outKinds = out.GetAttribTable();
    uint32_t kindCount = 0;
    // The count has to be right before the loop reads three kinds by position, which is why it is
    // an ASSERT.
    outKinds.GetAttribNum(kindCount);
    // The exported 一般 is the new file's own one (still its default), not a second kind of the name.
    ASSERT_EQ(kindCount, 3u);
    std::vector<int32_t> outIcons(3), outIds(3);
    for (uint32_t i = 0; i < 3; ++i) {
        std::string name;
        int select = 0;
        outKinds.GetAttribName(i, name);
        outKinds.GetAttribIcon(i, outIcons[i]);
        outKinds.GetAttrib(i, outIds[i]);
        outKinds.GetAttribSelectFlag(i, select);
        EXPECT_EQ(name, names[i]);
        EXPECT_NE(select, 0);
    }
    // The new file's default must be the exported first kind, which shows that this kind took over
    // the existing row.
    int32_t defaultKind = 0;
    outKinds.GetDefaultAttrib(defaultKind);
    EXPECT_EQ(defaultKind, outIds[0]);
    std::string comment;
    outKinds.GetAttribComment(0u, comment);
    EXPECT_EQ(comment, "駅前の店も含む");
    int32_t lastIcon = 0;
    // The copied icon is expected as the last row of the icon table, and both kinds that shared it
    // must point at that row.
    icons.GetIconID(iconCount - 1, lastIcon);
    EXPECT_EQ(outIcons[0], systemIcon);
    EXPECT_EQ(outIcons[1], lastIcon);
    EXPECT_EQ(outIcons[2], lastIcon);
    std::vector<uint8_t> copied, original;
    // An id alone does not show that the right picture was copied, so the bytes are compared with
    // the source's icon.
    icons.GetIconData(lastIcon, copied);
    engine.connection().GetIconTable().GetIconData(db.userIconIds[0], original);
    EXPECT_EQ(copied, original);

    // Spots kind by kind in spot id order, with their names.
    reclib::CSpotConvertQuery& query = out.GetSpotConvertQuery();
    // Names are collected in the order the target's query gives them, kind after kind, because the
    // order is part of what is checked.
    std::vector<std::string> exported;
    for (int32_t id : outIds) {
        query.SetList(id);
        int32_t count = 0;
        query.GetRecordNum(count);
        for (uint32_t i = 0; i < static_cast<uint32_t>(count); ++i) {
            reclib::CMwdbSpotObject record;
            com::Ptr<com::IDispatch> spot;
            query.GetRecordInfo(i, reclib::kFullDetail, 0, spot);
            record.SetSpotObjType(1);
            ASSERT_TRUE(record.SetSpotObject(reclib::kFullDetail, spot.get()));
            exported.push_back(record.GetName());
        }
    }
    // The outer loop over the kinds and the inner one over the source's spots give the same
    // grouping: all spots of the first kind, then those of the second, then of the third.
    std::vector<std::string> expected;
    for (int32_t kindId : db.kindIds) {
        for (const auto& row : db.spots) {
            if (row.kindId == kindId) expected.push_back(row.name);
        }
    }
    EXPECT_EQ(exported, expected);

    // Figures: only the two types asked for.
    reclib::CObjectConvertQuery& figures = out.GetObjectConvertQuery();
    // 0x3FF sets ten bits, one for each object type, so a figure of a type that was not asked for
    // would be counted too.
    figures.SetList(0x3FF);
    int32_t figureCount = 0;
    figures.GetRecordNum(figureCount);
    EXPECT_EQ(figureCount, 2);
    out.CloseDB();

    // A mask of 0 copies no figures.
    ASSERT_TRUE(CExportEngine(engine, nullptr).RunExport(kExportDatabase, 1, target.string(), positions({0})));
    ASSERT_EQ(out.OpenDB(target.string()), reclib::kOk);
    // Asks for all ten types again, so a count of 0 means that no figure of any type was copied.
    // The run also had to replace the database left by the first one.
    out.GetObjectConvertQuery().SetList(0x3FF);
    out.GetObjectConvertQuery().GetRecordNum(figureCount);
    EXPECT_EQ(figureCount, 0);
    out.CloseDB();
}

// Tries a text target and a database target that cannot be written, each with its own sentence,
// the path and the reason in the message, and checks that the files in place keep their bytes.
TEST_F(ExportEngineTest, TargetsThatCannotBeMadeLeaveWhatWasThere) {
    // Root may write to a file whatever its permission bits say, so the database half of this test
    // needs a user without that right.
    TORVEK_RUN_AS_ORDINARY_USER();
    openGoldenDatabase();
    // A text target in a "folder" that is a regular file: no temporary file can be made, as root too.
    const fs::path notAFolder = pathOf("plain_file");
    {
        std::ofstream(notAFolder) << "a file";
    }
    // The parent of this path is a regular file, so the target can never be created, whatever the
    // permissions are.
    const fs::path textTarget = notAFolder / "out.txt";
    EXPECT_FALSE(CExportEngine(engine, nullptr).RunExport(kTextVersion20, 1, textTarget.string(), positions({0})));
    EXPECT_EQ(bytesOf(notAFolder), "a file");
    // Beeps and messages add up over both halves of the test: one of each here, two after the
    // database target.
    EXPECT_EQ(beeps, 1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0],
              "エクスポートファイルを作成出来ません\n" + textTarget.string() + "\n途中がフォルダではありません。");

    // A database target without write permission bits is refused before anything is written.
    const fs::path dbTarget = pathOf("kept.dbm");
    {
        std::ofstream(dbTarget) << "kept as it was";
    }
    // Takes the write bit from owner, group and others, so it does not matter which of them the
    // test's user counts as.
    fs::permissions(dbTarget, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    EXPECT_FALSE(CExportEngine(engine, nullptr).RunExport(kExportDatabase, 1, dbTarget.string(), positions({0})));
    EXPECT_EQ(bytesOf(dbTarget), "kept as it was");
    EXPECT_EQ(beeps, 2);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1],
              "データベースが作成出来ません\n" + dbTarget.string() + "\nファイルに書き込む権限がありません。");
    // No temporary file is left beside it.
    int files = 0;
    // Counts the names that begin with "kept.dbm". The target itself is one, so a temporary file
    // named after it would make two.
    for (const auto& entry : fs::directory_iterator(torvek_testing::dataRoot())) {
        if (entry.path().filename().string().rfind("kept.dbm", 0) == 0) ++files;
    }
    EXPECT_EQ(files, 1);
    // A refused run must release the engine as a completed one does.
    EXPECT_FALSE(engine.IsBusy());
}

// A target on a full disk: the run says which file it could not make and why, and leaves nothing.
TEST_F(ExportEngineTest, ATargetOnAFullDiskIsToldWithTheFileAndWhy) {
    // The disk is small so that fill() can use it up; mounting it needs root, and without that the
    // test is skipped, not failed.
    torvek_testing::SmallDisk disk("full-export-disk", {.size = "256k"});
    if (!disk.mounted()) GTEST_SKIP() << "a small filesystem is mounted only as root";
    openGoldenDatabase();
    ASSERT_TRUE(disk.fill());
    // The reason in the message is the same for both formats, but the first sentence differs
    // between a text file and a database.
    const struct {
        int format;
        const char* sentence;
    } cases[] = {{kTextCommaSeparated, "エクスポートファイルを作成出来ません"},
                 {kExportDatabase, "データベースが作成出来ません"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sentence);
        messages.clear();
        const fs::path target = disk.dir() / "out";
        EXPECT_FALSE(CExportEngine(engine, nullptr).RunExport(c.format, 1, target.string(), positions({0})));
        EXPECT_EQ(messages, std::vector<std::string>{std::string(c.sentence) + "\n" + target.string() +
                                                     "\nディスクに空きがありません。"});
        // One entry, the file that filled the disk, may remain; a second would be a target or a
        // temporary file left by the failed run.
        EXPECT_EQ(std::distance(fs::directory_iterator(disk.dir()), fs::directory_iterator()), 1)
            << "beside the filler";
    }
}

// Presses cancel in the middle of a run for three targets and checks that each path holds
// afterwards what it held before: nothing, or the earlier file.
TEST_F(ExportEngineTest, CancelFromTheProgressWindowLeavesNoTarget) {
    ASSERT_TRUE(engine.CreateDB(pathOf("many.dbm").string()));
    dao::Database* database = nullptr;
    engine.connection().GetDaoDatabase(database);
    ASSERT_NE(database, nullptr);
    int32_t kind = 0;
    engine.connection().GetAttribTable().GetAttrib(0u, kind);
    // Enough spots for the progress window to be seen between 30 and 100 percent.
    constexpr int kSpots = 2000;
    // One transaction around all the inserts spares a commit for each of the 2000 rows.
    database->beginTrans();
    for (int i = 0; i < kSpots; ++i)
        database->execute("INSERT INTO spot (name, attrib_id, pref_code, longitude, latitude, lock_flag, select_flag, "
                          "create_date, update_date) VALUES (?, ?, 13, ?, ?, False, True, 45000, 45000)",
                          dao::kFailOnError,
                          {dao::Value::text("スポット" + std::to_string(i)), dao::Value::integer(kind),
                           dao::Value::integer(470000000 + i), dao::Value::integer(110000000 + i)});
    database->commitTrans();

    struct Case {
        const char* target;
        int format;
        const char* before;  // what the path held before the run; null for nothing
    } cases[] = {
        {"cancelled.txt", kTextVersion20, nullptr},
        {"kept.csv", kTextCommaSeparated, "an earlier export"},
        {"cancelled.dbm", kExportDatabase, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        const fs::path target = pathOf(c.target);
        // Only the second case has an earlier file. It shows that a cancelled run does not touch a
        // target that is already there.
        if (c.before) std::ofstream(target) << c.before;
        CExportEngine run(engine, nullptr);
        // Armed before the run because RunExport() returns only when the run is over. The function
        // it is given lets it note how many spots were written at the moment of the press.
        recgrid_test::CancelAt cancel{30, [&] { return run.spotsWritten(); }};
        cancel.arm();
        // The messages are not cleared between the cases, so each run is checked to add exactly
        // one.
        const size_t messagesBefore = messages.size();
        EXPECT_FALSE(run.RunExport(c.format, 1, target.string(), positions({0})));
        EXPECT_TRUE(run.wasCancelled());
        // If the window was never seen at 30 percent, the checks after this would say nothing
        // about a cancel in mid-run, so the test stops here.
        ASSERT_GE(cancel.seenPercent, 30) << "the window was never seen mid-run";
        EXPECT_LT(cancel.seenPercent, 100);
        // The exact count is asked of the text formats only; the database case is checked by its
        // result and its message.
        if (c.format != kExportDatabase) {
            // Nothing is written after the press: the run ends with the spot in hand.
            EXPECT_GT(cancel.doneAtClick, 0);
            EXPECT_LT(cancel.doneAtClick, kSpots);
            EXPECT_EQ(run.spotsWritten(), cancel.doneAtClick);
        }
        if (c.before) {
            EXPECT_EQ(bytesOf(target), c.before);
        } else {
            EXPECT_FALSE(fs::exists(target));
        }
        // Looks for the target's name followed by a dot, as a temporary file beside it might be
        // called. The target "kept.csv" has no dot after its name and so does not match.
        for (const auto& entry : fs::directory_iterator(torvek_testing::dataRoot()))
            EXPECT_EQ(entry.path().filename().string().find(std::string(c.target) + "."), std::string::npos)
                << "left beside the target: " << entry.path();
        ASSERT_EQ(messages.size(), messagesBefore + 1);
        EXPECT_EQ(messages.back(), "エクスポートを中止しました。ファイルは作成されていません");
        EXPECT_FALSE(engine.IsBusy());
    }
    // A cancel is the user's own wish: it is told in a message but without the warning sound of a
    // failure.
    EXPECT_EQ(beeps, 0);
}

// Puts a function in the wizard's place to test the way from the engine's command to the finished
// file without showing a window.
TEST_F(ExportEngineTest, TheEnginesExportRunsTheRequestTheWizardLeft) {
    openGoldenDatabase();
    const fs::path target = pathOf("wizard.txt");
    int shown = 0;
    // The function fills the same four fields the wizard's pages fill, and its true stands for
    // Finish.
    InstallExport(engine, [&](CDBMEngine&, ExportRequest& request) {
        ++shown;
        request.format = kTextVersion10;
        request.path = target.string();
        request.unitFlag = 0;
        request.selection = positions({0});
        return true;
    });
    // Gives the engine something to undo, so that the check after the export shows the export has
    // dropped it.
    ASSERT_TRUE(engine.SetUndo());
    ASSERT_TRUE(engine.OpenExportDBWizard());
    EXPECT_EQ(shown, 1);
    EXPECT_FALSE(engine.CanUndo());
    // The golden file proves that format, path, unit and selection all reached the run: a wrong
    // one would change the bytes or the place.
    EXPECT_EQ(bytesOf(target), bytesOf(torvek_testing::sourcePath("recgrid/exchange/tests/data/spots_v10.txt")));
    // The request stays in the engine for the next run.
    EXPECT_EQ(engine.exportRequest().path, target.string());
}

}  // namespace
}  // namespace recgrid
