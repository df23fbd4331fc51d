// The import engine into a real database in each test's data root: delimited and Torvek texts
// written by the exchange's writers (empty lines between spot lines), the checked-in older
// database made by PoiEngine's own writer, source databases from the spot database builder, and
// geocoding through the address search control searching the test directory. Results are read
// back from the target file with SQL.
#include "recgrid/import/import_engine.h"

#include "recgrid/engine/dbm_engine.h"
#include "recgrid/export/export_engine.h"
#include "recgrid/exchange/spot_text_writer.h"
#include "recgrid/exchange/tests/spot_record_fixture.h"
#include "recgrid/spf/spf_reader.h"
#include "recgrid/exchange/tests/cancel_at.h"

#include "platform/com/safearray.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/framework/clock.h"
#include "platform/text/cp932.h"
#include "platform/ui/message_box.h"
#include "reclib/mwdb_interface.h"
#include "reclib/mwdb_spot_object.h"
#include "testing/data_root.h"
#include "testing/scoped_env.h"
#include "testing/small_disk.h"
#include "testing/spotdb/spot_db.h"
#include "testing/spotdir/test_spot_directory.h"
#include "uicontrols/placepick/placepick_ids.h"

#include <QString>
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>

namespace recgrid {
namespace {

namespace fs = std::filesystem;
using torvek_testing::dataRoot;

constexpr com::CLSID kTestStreetClsid = com::guid("{7A41C0D2-9E35-4B8F-A16C-3D52E08B9F51}");
constexpr const char* kHomeKind = "ﾎｰﾑﾎﾟｼﾞｼｮﾝ2001/02/03 4:05:06";
constexpr const char* kGeocodeFailed = "緯度経度変換に失敗しました\nコンテンツセットアップで再設定して下さい";
constexpr int32_t kHomeLongitude = 921600 * 139;
constexpr int32_t kHomeLatitude = 921600 * 35;

std::string sjis(const std::string& utf8) {
    const QString q = QString::fromStdString(utf8);
    return text::utf16ToCp932(std::u16string_view(reinterpret_cast<const char16_t*>(q.utf16()), q.size())).value();
}

std::string bytesOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// A delimited file of UTF-8 lines, written as Shift-JIS with CR LF.
fs::path delimitedFile(const std::string& name, const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& line : lines) bytes += sjis(line) + "\r\n";
    const fs::path path = dataRoot() / name;
    writeFile(path, bytes);
    return path;
}

struct Spot {
    int32_t id;
    std::string name;
    int32_t longitude, latitude, kind;
    bool locked;
    bool operator==(const Spot&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Spot& s) {
    return os << "{" << s.id << " " << s.name << " " << s.longitude << "," << s.latitude << " kind " << s.kind
              << (s.locked ? " locked" : "") << "}";
}

struct Kind {
    int32_t id, icon;
    std::string name, comment;
    bool selected, isDefault;
};

// A name-and-position map for delimited lines "name,latitude,longitude,lock,address,zip".
DelimitedColumnMap simpleMap() {
    DelimitedColumnMap map{};
    map[0] = 1;   // name
    map[2] = 2;   // latitude
    map[3] = 3;   // longitude
    map[10] = 4;  // lock flag
    map[5] = 5;   // address
    map[9] = 6;   // zip code
    return map;
}

// Lines "name,lock,address,zip,latitude,longitude" for spots placed by the import: an empty
// coordinate column counts as given (position 0), so those lines end before them.
DelimitedColumnMap placingMap() {
    DelimitedColumnMap map{};
    map[0] = 1;   // name
    map[10] = 2;  // lock flag
    map[5] = 3;   // address
    map[9] = 4;   // zip code
    map[2] = 5;   // latitude
    map[3] = 6;   // longitude
    return map;
}

class ImportEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        ui::setBeepHook([](ui::Icon) {});
        ui::setMessageBoxHook([this](const ui::MessageBoxRequest& r) {
            messages.push_back(r.text);
            return ui::IDOK;
        });
        ASSERT_TRUE(engine.CreateDB((dataRoot() / "target.dbm").string()));
        engine.SetHomePosition(kHomeLongitude, kHomeLatitude);
        engine.connection().GetAttribTable().GetAttrib(0u, targetKind);
        importer.onProgressText = [this](const std::string& text) { texts.push_back(text); };
    }
    void TearDown() override {
        engine.CloseDB();
        ui::setBeepHook({});
        ui::setMessageBoxHook({});
    }

    dao::Database& db() {
        dao::Database* database = nullptr;
        engine.connection().GetDaoDatabase(database);
        return *database;
    }
    std::vector<Spot> spots() {
        std::vector<Spot> out;
        auto rs = db().openRecordset(
            "SELECT spot_id, name, longitude, latitude, attrib_id, lock_flag FROM spot ORDER BY spot_id");
        for (; !rs->eof(); rs->moveNext()) {
            out.push_back({rs->value(0).toInt32(), rs->value(1).toString(), rs->value(2).toInt32(),
                           rs->value(3).toInt32(), rs->value(4).toInt32(), rs->value(5).toBool()});
        }
        return out;
    }
    std::vector<Kind> kinds() {
        std::vector<Kind> out;
        auto rs = db().openRecordset(
            "SELECT attrib_id, icon_id, attrib_name, attrib_comment, select_flag, default_flag FROM attrib ORDER BY "
            "attrib_id");
        for (; !rs->eof(); rs->moveNext()) {
            out.push_back({rs->value(0).toInt32(), rs->value(1).toInt32(), rs->value(2).toString(),
                           rs->value(3).isNull() ? "" : rs->value(3).toString(), rs->value(4).toBool(),
                           rs->value(5).toBool()});
        }
        return out;
    }
    int64_t count(const std::string& sql) {
        auto rs = db().openRecordset(sql);
        return rs->value(0).toInt64();
    }

    void importDelimited(const fs::path& path, const std::vector<int32_t>& chosen, bool unit256 = false,
                         bool byAddress = false, bool byZip = false, const DelimitedColumnMap& map = simpleMap(),
                         bool titleRow = false) {
        ImportRequest request;
        request.sourceKind = kImportSourceText;
        request.textFormat = kTextCommaSeparated;
        request.sourcePath = path.string();
        request.titleRow = titleRow;
        request.unit256 = unit256;
        request.geocodeByAddress = byAddress;
        request.geocodeByZipCode = byZip;
        request.chosenItems = chosen;
        request.columnMap.assign(map.begin(), map.end());
        request.targetKindId = targetKind;
        madeKinds = importer.RunImport(request);
    }

    torvek_testing::ScopedEnv zone{"TZ", "UTC"};
    framework::TestClock clock{framework::timeFromUtc({2001, 2, 3, 4, 5, 6})};
    CDBMEngine engine;
    CImportEngine importer{engine, nullptr};
    int32_t targetKind = 0;
    bool madeKinds = false;
    std::vector<std::string> messages;
    std::vector<std::string> texts;
};

// ---- delimited text

TEST_F(ImportEngineTest, TitleRowAndChosenLinesZeroAndTwoImportExactlyThoseAfterTheTitle) {
    const fs::path file = delimitedFile("chosen.csv", {"名称,緯度,経度", "一,10,20", "", "二,10,20", "", "三,10,20"});
    importDelimited(file, {0, 2}, false, false, false, simpleMap(), true);
    const std::vector<Spot> got = spots();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].name, "一");
    EXPECT_EQ(got[1].name, "三");
    EXPECT_TRUE(messages.empty());
    EXPECT_FALSE(madeKinds);
    EXPECT_EQ(texts, std::vector<std::string>{"スポット変換中..."});
}

TEST_F(ImportEngineTest, CoordinatesInTenthsAreScaledWithoutSignAndIn256thsKeptAsTheyAre) {
    const struct {
        const char* line;
        bool unit256;
        int32_t longitude, latitude;
    } cases[] = {
        {"a,10,20", false, 512, 256},
        {"b,-10,20", false, 512, 256},
        {"c,10,20", true, 20, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        db().execute("DELETE FROM spot");
        importDelimited(delimitedFile("units.csv", {c.line}), {0}, c.unit256);
        const std::vector<Spot> got = spots();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].longitude, c.longitude);
        EXPECT_EQ(got[0].latitude, c.latitude);
        EXPECT_EQ(got[0].kind, targetKind);
    }
}

TEST_F(ImportEngineTest, LinesWithoutPositionGoToTheHomePositionInOneKindMadeOnce) {
    const size_t kindsBefore = kinds().size();
    importDelimited(delimitedFile("home.csv", {"一,0,", "二"}), {0, 1}, false, false, false, placingMap());
    const std::vector<Kind> after = kinds();
    ASSERT_EQ(after.size(), kindsBefore + 1);
    const Kind& home = after.back();
    EXPECT_EQ(home.name, kHomeKind);
    EXPECT_EQ(home.icon, 1);  // the first icon of the table
    EXPECT_TRUE(home.selected);
    EXPECT_FALSE(home.isDefault);
    for (const Spot& s : spots()) {
        EXPECT_EQ(s.kind, home.id) << s;
        EXPECT_EQ(s.longitude, kHomeLongitude);
        EXPECT_EQ(s.latitude, kHomeLatitude);
    }
    EXPECT_EQ(spots().size(), 2u);
    EXPECT_TRUE(madeKinds);
    EXPECT_TRUE(messages.empty()) << "no geocoding was asked for";
}

TEST_F(ImportEngineTest, AShortLineAfterALockedOneIsStoredUnlocked) {
    importDelimited(delimitedFile("lock.csv", {"一,10,20,1", "二,10,20"}), {0, 1});
    const std::vector<Spot> got = spots();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_TRUE(got[0].locked);
    EXPECT_FALSE(got[1].locked);
}

TEST_F(ImportEngineTest, ARecordThatCannotBeStoredIsCountedAndTheOthersStay) {
    const std::string tooLong(300, 'x');
    importDelimited(delimitedFile("refused.csv", {"一,10,20", tooLong + ",10,20", "三,10,20", ""}), {0, 1, 2, 7});
    const std::vector<Spot> got = spots();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].name, "一");
    EXPECT_EQ(got[1].name, "三");
    // The refused record and the chosen line the file does not have.
    EXPECT_EQ(messages, std::vector<std::string>{"インポート出来なかったスポット: 2件、図形: 0件"});
}

// Records the database refuses for want of room are told after their count with its file and why:
// the source is not to blame.
TEST_F(ImportEngineTest, RecordsAFullDiskRefusesAreToldWithTheDatabaseAndWhy) {
    torvek_testing::SmallDisk disk("full-import-disk", {.size = "1m"});
    if (!disk.mounted()) GTEST_SKIP() << "a small filesystem is mounted only as root";
    const fs::path source = delimitedFile("full.csv", {"一,10,20", "二,10,20", "三,10,20"});
    engine.CloseDB();
    const fs::path target = disk.dir() / "target.dbm";
    ASSERT_TRUE(engine.CreateDB(target.string()));
    engine.connection().GetAttribTable().GetAttrib(0u, targetKind);
    ASSERT_TRUE(disk.fill());
    importDelimited(source, {0, 1, 2});
    EXPECT_EQ(messages, std::vector<std::string>{"インポート出来なかったスポット: 3件、図形: 0件\n" + target.string() +
                                                 "\nディスクに空きがありません。"});
    EXPECT_EQ(spots().size(), 0u);
}

// A position beyond 180 degrees of longitude or 90 of latitude (a number too long for its column,
// which the reader saturates) is no place the map can show or open, and a line whose quote never
// closes is a value broken off, not a spot: neither is stored, both are counted with the spots not
// imported and each reason is named with its count. A position on the bounds themselves is a
// place; a name too long for its column stays counted without a reason of its own.
TEST_F(ImportEngineTest, PositionsBeyondTheMapAndLinesWithAnOpenQuoteAreNotImportedAndSaySo) {
    const std::string tooLong(400, 'x');
    const std::vector<std::string> lines = {
        "東端,82944000,165888000",
        "西端,-82944000,-165888000",
        "桁あふれ,99999999999999999999,-99999999999999999999",
        "北の外,82944001,0",
        "西の外,0,-165888001",
        "\"閉じない,10,20",
        "\"閉じない名前,10,20,\"住所",
        "普通,10,20",
        tooLong + ",10,20",
    };
    std::vector<int32_t> chosen;
    for (size_t i = 0; i < lines.size(); ++i) chosen.push_back(static_cast<int32_t>(i));
    const std::string told =
        "インポート出来なかったスポット: 6件、図形: 0件\n"
        "緯度経度が地図の範囲(経度±180度、緯度±90度)の外: 3件\n"
        "引用符(\")が閉じていない行: 2件";
    importDelimited(delimitedFile("bounds.csv", lines), chosen, true);
    std::vector<std::string> names;
    for (const Spot& spot : spots()) names.push_back(spot.name);
    EXPECT_EQ(names, (std::vector<std::string>{"東端", "西端", "普通"}));
    EXPECT_EQ(messages, std::vector<std::string>{told});
    EXPECT_EQ(importer.spotsBeyondTheMap(), 3);
    EXPECT_EQ(importer.linesWithAnOpenQuote(), 2);

    // In tenths of a second the overlong numbers saturate as well; the file's unit decides nothing.
    db().execute("DELETE FROM spot");
    messages.clear();
    importDelimited(delimitedFile("tenths.csv", {"桁あふれ,99999999999999999999,-99999999999999999999",
                                                 "北の外,3240001,0", "北端,3240000,6480000"}),
                    {0, 1, 2}, false);
    ASSERT_EQ(spots().size(), 1u);
    EXPECT_EQ(spots()[0].name, "北端");
    EXPECT_EQ(spots()[0].latitude, 82944000);
    EXPECT_EQ(messages, std::vector<std::string>{"インポート出来なかったスポット: 2件、図形: 0件\n"
                                                 "緯度経度が地図の範囲(経度±180度、緯度±90度)の外: 2件"});
}

// A quote inside a value, as another program writes a name with an inch mark or a quotation without
// doubling it, may close the value early: the columns after it are pieces of that value, and the
// line is told as one whose quote is broken, whatever its shifted columns hold (a position beyond
// the map, or a place that is not the spot's). A doubled quote and a quote inside an unquoted
// value are characters, and such lines are stored.
TEST_F(ImportEngineTest, ALineWithAQuoteInsideAValueIsToldAsABrokenQuote) {
    const std::vector<std::string> lines = {
        "\"名前 \"x\", 99999999999\",10,20",          // the early close leaves the number as the latitude
        "\"住所 \"1-2\", 東京\",35000000,139000000",  // the latitude would be the text's rest
        "\"二重 \"\"引用\"\"\",10,20",
        "27\"テレビ,10,20",
    };
    importDelimited(delimitedFile("quote_inside.csv", lines), {0, 1, 2, 3}, true);
    std::vector<std::string> names;
    for (const Spot& spot : spots()) names.push_back(spot.name);
    EXPECT_EQ(names, (std::vector<std::string>{"二重 \"引用\"", "27\"テレビ"}));
    EXPECT_EQ(messages, std::vector<std::string>{"インポート出来なかったスポット: 2件、図形: 0件\n"
                                                 "引用符(\")が閉じていない行: 2件"});
    EXPECT_EQ(importer.linesWithAnOpenQuote(), 2);
    EXPECT_EQ(importer.spotsBeyondTheMap(), 0);
}

// A file of such lines alone leaves the database file byte for byte as it was; a Torvek text line
// beyond the map is refused the same way.
TEST_F(ImportEngineTest, OnlyLinesNotImportedLeaveTheDatabaseFileAsItWas) {
    const fs::path target = dataRoot() / "target.dbm";
    const std::string before = bytesOf(target);
    importDelimited(delimitedFile("refused_only.csv", {"外,99999999999999999999,0", "\"開いたまま,10,20"}), {0, 1},
                    true);
    EXPECT_EQ(messages.size(), 1u);

    std::ostringstream file;
    WriteVersionedHeader(file, kTextVersion20, 1);
    file << sjis("#Spot_Data\t1\t外\t\t4294967296000\t0\t13\t\t\t\t\t\t0\t\t\t\t") << "\r\n";
    writeFile(dataRoot() / "versioned_out.txt", file.str());
    ImportRequest request;
    request.sourceKind = kImportSourceText;
    request.textFormat = kTextVersion20;
    request.sourcePath = (dataRoot() / "versioned_out.txt").string();
    request.unit256 = true;
    request.chosenItems = {0};
    const VersionedColumnMap map = VersionedTextColumnMap(false);
    request.columnMap.assign(map.begin(), map.end());
    request.targetKindId = targetKind;
    importer.RunImport(request);
    EXPECT_EQ(importer.spotsBeyondTheMap(), 1);
    EXPECT_EQ(messages.back(),
              "インポート出来なかったスポット: 1件、図形: 0件\n"
              "緯度経度が地図の範囲(経度±180度、緯度±90度)の外: 1件");
    EXPECT_TRUE(spots().empty());
    EXPECT_TRUE(bytesOf(target) == before) << "the database file changed";
}

TEST_F(ImportEngineTest, SourcesThatCannotBeReadImportNothingAndSaySoOnce) {
    writeFile(dataRoot() / "garbage.dbm", "not a database at all");
    const struct {
        int sourceKind, format;
        std::string path;
    } cases[] = {
        {kImportSourceText, kTextTabSeparated, (dataRoot() / "missing.txt").string()},
        {kImportSourceText, kTextVersion20, (dataRoot() / "missing.txt").string()},
        {kImportSourceOlderDatabase, 0, (dataRoot() / "missing.spf").string()},
        {kImportSourceSpotDatabase, 0, (dataRoot() / "missing.dbm").string()},
        {kImportSourceSpotDatabase, 0, (dataRoot() / "garbage.dbm").string()},
    };
    SpfReader reader;
    importer.setOlderDatabaseReader(&reader);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        messages.clear();
        ImportRequest request;
        request.sourceKind = c.sourceKind;
        request.textFormat = c.format;
        request.sourcePath = c.path;
        request.chosenItems = {0, 1};
        request.targetKindId = targetKind;
        importer.RunImport(request);
        EXPECT_EQ(messages, std::vector<std::string>{"インポート元のファイルを読み込めません"});
        EXPECT_TRUE(spots().empty());
    }
}

TEST_F(ImportEngineTest, ValueFieldsSetTheirRecordFieldsAndFiguresRefuseOtherNumbers) {
    reclib::CMwdbSpotObject record;
    const com::Variant picture(com::SafeArray::fromBytes(std::vector<uint8_t>{1, 2, 3}));
    importer.SetFieldFromValue(record, 1, com::Variant("名"));
    importer.SetFieldFromValue(record, 3, com::Variant(int32_t{-7}));
    importer.SetFieldFromValue(record, 11, com::Variant(true));
    importer.SetFieldFromValue(record, 12, com::Variant("甲"));
    importer.SetFieldFromValue(record, 12, com::Variant("乙"));
    importer.SetFieldFromValue(record, 31, com::Variant(int32_t{42}));
    importer.SetFieldFromValue(record, 45, picture);
    importer.SetFieldFromValue(record, 54, com::Variant(""));
    importer.SetFieldFromValue(record, 0, com::Variant("nothing"));
    EXPECT_EQ(record.GetName(), "名");
    EXPECT_EQ(record.GetLatitude(), -7);
    EXPECT_EQ(record.GetLockFlag(), 1);
    EXPECT_EQ(record.GetKeyword(), "甲,乙,");
    EXPECT_EQ(record.GetOptNum(2), 42);
    EXPECT_TRUE(record.IsOptOleObject(1));
    EXPECT_FALSE(record.IsOptOleObject(0));
    EXPECT_FALSE(record.IsHyperTextArray()) << "an empty hyperlink text sets nothing";

    // Text: 11 is the run's lock value, 44 to 53 set nothing.
    reclib::CMwdbSpotObject text;
    importer.SetFieldFromText(text, 11, "1");
    importer.SetFieldFromText(text, 44, "x");
    EXPECT_FALSE(text.IsLockFlag());
    EXPECT_FALSE(text.IsOptOleObject(0));

    reclib::CMwdbSpotObject figure;
    figure.SetSpotObjType(2);
    const struct {
        int field;
        bool accepted;
    } cases[] = {{0, true},  {1, true},  {11, true}, {12, true},  {13, true},
                 {54, true}, {2, false}, {3, false}, {44, false}, {99, false}};
    for (const auto& c : cases) {
        const com::Variant value = c.field == 11 ? com::Variant(true) : com::Variant("図");
        EXPECT_EQ(importer.SetFigureFieldFromValue(figure, c.field, value), c.accepted) << c.field;
    }
    EXPECT_FALSE(importer.SetFigureFieldFromValue(figure, 100, com::Variant("not a drawing")));
    EXPECT_FALSE(figure.IsObjDisp());
    EXPECT_EQ(figure.GetName(), "図");
    EXPECT_EQ(figure.GetLockFlag(), 1);
}

TEST_F(ImportEngineTest, TheHomePositionKindTakesTheFixedDateTextOfTheTimeItIsGiven) {
    const int32_t id = importer.CreateHomePositionKind(*com::makeDate(2010, 11, 12, 13, 14, 15));
    const std::vector<Kind> after = kinds();
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(after.back().id, id);
    EXPECT_EQ(after.back().name, "ﾎｰﾑﾎﾟｼﾞｼｮﾝ2010/11/12 13:14:15");
}

// ---- geocoding through the address search control

struct Place {
    const char* id;
    const char* address;
    const char* zipCode;
    int32_t longitude, latitude;
};
const Place kPlaces[] = {
    {"lumvix.SpotObject\t01\t13\t0101\t0\t\t\t\t\t", "東京都千代田区", "1000000", 35800000, 128000000},
    {"lumvix.SpotObject\t01\t14\t0101\t0\t\t\t\t\t", "神奈川県横浜市", "2310000", 35600000, 127900000},
};

class ImportGeocodeTest : public ImportEngineTest {
protected:
    void SetUp() override {
        ImportEngineTest::SetUp();
        auto& scenario = torvek_testing::testDirectoryScenario();
        scenario.reset();
        scenario.matchTexts = true;
        ASSERT_EQ(torvek_testing::registerTestDirectory(placepick::kStreetDirectoryProgId, kTestStreetClsid,
                                                        "TestStreetDirectory"),
                  com::S_OK);
        for (const Place& p : kPlaces) {
            torvek_testing::TestSpotNode node = torvek_testing::testSpot(p.address, p.id, p.longitude, p.latitude);
            node.texts = {{"Address", p.address}, {"AddressPronounce", ""}, {"ZipCode", p.zipCode}};
            scenario.root.children.push_back(node);
        }
    }
    void TearDown() override {
        torvek_testing::testDirectoryScenario().reset();
        ImportEngineTest::TearDown();
    }
};

TEST_F(ImportGeocodeTest, EachSpotTakesItsOwnSearchAndFailuresShareOneMessageAndOneHomeKind) {
    const size_t kindsBefore = kinds().size();
    importDelimited(delimitedFile("geo.csv",
                                  {
                                      "一,0,北海道札幌市,",          // no entry
                                      "二,0,東京都千代田区,",        // found after one that was not
                                      "三,0,沖縄県那覇市,",          // no entry
                                      "四,0,,2310000",               // an empty address is not searched
                                      "五,0,東京都千代田区,,10,20",  // has a position: not searched
                                  }),
                    {0, 1, 2, 3, 4}, false, true, false, placingMap());
    const std::vector<Kind> after = kinds();
    ASSERT_EQ(after.size(), kindsBefore + 1);
    const int32_t home = after.back().id;
    const std::vector<Spot> got = spots();
    ASSERT_EQ(got.size(), 5u);
    const Spot expected[] = {
        {got[0].id, "一", kHomeLongitude, kHomeLatitude, home, false},
        {got[1].id, "二", kPlaces[0].longitude, kPlaces[0].latitude, targetKind, false},
        {got[2].id, "三", kHomeLongitude, kHomeLatitude, home, false},
        {got[3].id, "四", kHomeLongitude, kHomeLatitude, home, false},
        {got[4].id, "五", 512, 256, targetKind, false},
    };
    for (size_t i = 0; i < 5; ++i) { EXPECT_EQ(got[i], expected[i]); }
    EXPECT_EQ(messages, std::vector<std::string>{kGeocodeFailed});
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts[0], "緯度経度変換準備中...");
    EXPECT_EQ(texts[1], "スポット変換中...");
    EXPECT_TRUE(madeKinds);
}

TEST_F(ImportGeocodeTest, AZipCodeIsSearchedWhenAddressGeocodingIsOffOrTheLineHasNoAddressColumn) {
    DelimitedColumnMap map = placingMap();
    map[5] = 0;  // no address column
    importDelimited(delimitedFile("zip.csv", {"一,0,東京都千代田区,2310000", "二,0,,1000000"}), {0, 1}, false, true,
                    true, map);
    const std::vector<Spot> got = spots();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].longitude, kPlaces[1].longitude);
    EXPECT_EQ(got[1].latitude, kPlaces[0].latitude);
    EXPECT_TRUE(messages.empty());
    EXPECT_FALSE(madeKinds);
}

// ---- Torvek text

TEST_F(ImportEngineTest, VersionedTextImportsTheChosenLinesWithTheirLocksAndUnits) {
    const auto fixtures = recgrid_test::fixtureSpots();
    for (const TextFormat format : {kTextVersion10, kTextVersion20}) {
        SCOPED_TRACE(format);
        db().execute("DELETE FROM spot");
        std::ostringstream file;
        WriteVersionedHeader(file, format, static_cast<int32_t>(fixtures.size()));
        for (size_t i = 0; i < fixtures.size(); ++i) {
            WriteVersionedSpotLine(file, format, static_cast<int32_t>(i), *fixtures[i]);
            file << "\r\n";  // an empty line between spot lines takes no number
        }
        const fs::path path = dataRoot() / "versioned.txt";
        writeFile(path, file.str());

        ImportRequest request;
        request.sourceKind = kImportSourceText;
        request.textFormat = format;
        request.sourcePath = path.string();
        request.unit256 = format == kTextVersion20;
        request.chosenItems = {static_cast<int32_t>(fixtures.size()) - 1, 0};
        const VersionedColumnMap map = VersionedTextColumnMap(false);
        request.columnMap.assign(map.begin(), map.end());
        request.targetKindId = targetKind;
        importer.RunImport(request);

        const std::vector<Spot> got = spots();
        ASSERT_EQ(got.size(), 2u);
        const std::pair<Spot, reclib::CMwdbSpotObject*> pairs[] = {{got[0], fixtures.front().get()},
                                                                   {got[1], fixtures.back().get()}};
        for (const auto& [spot, fixture] : pairs) {
            // Version 1.0 holds tenths of an arc second without their sign.
            if (format == kTextVersion20) {
                EXPECT_EQ(spot.longitude, fixture->GetLongitude());
                EXPECT_EQ(spot.latitude, fixture->GetLatitude());
            } else {
                EXPECT_NEAR(spot.longitude, std::abs(fixture->GetLongitude()), 26);
                EXPECT_NEAR(spot.latitude, std::abs(fixture->GetLatitude()), 26);
            }
            EXPECT_EQ(spot.locked, fixture->GetLockFlag() != 0);
            EXPECT_EQ(spot.kind, targetKind);
        }
    }
    EXPECT_TRUE(messages.empty());
}

// ---- older spot databases

class ImportOlderDatabaseTest : public ImportEngineTest {
protected:
    void SetUp() override {
        ImportEngineTest::SetUp();
        const fs::path data = torvek_testing::sourcePath("recgrid/spf/tests/data");
        fs::create_directories(folder);
        fs::copy_file(data / "SYSTEM.SPF", folder / "SYSTEM.SPF");
        fs::copy_file(data / "old.spf", folder / "old.spf");
        ASSERT_TRUE(reader.OpenSystemDatabase(folder));
        importer.setOlderDatabaseReader(&reader);
    }
    void run(bool kindFolders, const std::vector<int32_t>& chosen) {
        ImportRequest request;
        request.sourceKind = kImportSourceOlderDatabase;
        request.sourcePath = (folder / "old.spf").string();
        request.takeOverKindFolders = kindFolders;
        request.chosenItems = chosen;
        request.targetKindId = targetKind;
        madeKinds = importer.RunImport(request);
    }
    fs::path folder = dataRoot() / "spf";
    SpfReader reader;
};

TEST_F(ImportOlderDatabaseTest, PicturesBecomeOptionObjectsAndAFigureIsLinkedBothWays) {
    run(false, {0, 1});
    const std::vector<Spot> got = spots();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].name, "東京駅");
    EXPECT_EQ(got[0].longitude, 128000000);  // positions as they are
    EXPECT_EQ(got[0].latitude, 32000000);
    EXPECT_EQ(got[1].name, "品川駅");
    EXPECT_EQ(got[2].name, "上野公園");
    for (const Spot& s : got) { EXPECT_EQ(s.kind, targetKind); }

    const struct {
        int32_t spot;
        bool ole[4];
    } pictures[] = {{got[0].id, {true, true, false, false}},
                    {got[1].id, {false, false, false, false}},
                    {got[2].id, {true, false, true, false}}};  // the empty second picture leaves its field
    for (const auto& p : pictures) {
        auto rs =
            db().openRecordset("SELECT ole_object1, ole_object2, ole_object3, ole_object4 FROM spot WHERE spot_id = " +
                               std::to_string(p.spot));
        for (int k = 0; k < 4; ++k) EXPECT_EQ(!rs->value(k).isNull(), p.ole[k]) << p.spot << " field " << k + 1;
    }

    auto figures = db().openRecordset("SELECT object_id, name FROM object");
    ASSERT_FALSE(figures->eof());
    const int32_t figure = figures->value(0).toInt32();
    EXPECT_EQ(figures->value(1).toString(), "東京駅");
    figures->moveNext();
    EXPECT_TRUE(figures->eof()) << "one figure only";
    auto links = db().openRecordset(
        "SELECT link_table_id, link_record_id, linked_table_id, linked_record_id FROM link ORDER BY link_table_id");
    std::vector<std::vector<int32_t>> rows;
    for (; !links->eof(); links->moveNext())
        rows.push_back({links->value(0).toInt32(), links->value(1).toInt32(), links->value(2).toInt32(),
                        links->value(3).toInt32()});
    EXPECT_EQ(rows, (std::vector<std::vector<int32_t>>{{1, got[0].id, 2, figure}, {2, figure, 1, got[0].id}}));
    EXPECT_EQ(texts, (std::vector<std::string>{"(1/2)スポット変換中...", "(2/2)スポット変換中..."}));
    EXPECT_TRUE(messages.empty());
    EXPECT_FALSE(madeKinds);
}

TEST_F(ImportOlderDatabaseTest, KindFoldersMakeOneKindPerSourceKindWithItsIconCopiedOnce) {
    const int64_t iconsBefore = count("SELECT COUNT(*) FROM icon");
    run(true, {0, 2});
    const std::vector<Kind> after = kinds();
    ASSERT_GE(after.size(), 3u);
    const Kind& station = after[after.size() - 2];
    const Kind& empty = after.back();
    EXPECT_EQ(station.name, "駅");
    EXPECT_EQ(empty.name, "空");
    EXPECT_EQ(count("SELECT COUNT(*) FROM icon"), iconsBefore + 1) << "the station's own icon only";
    EXPECT_GT(station.icon, 171);
    for (const Spot& s : spots()) { EXPECT_EQ(s.kind, station.id); }
    EXPECT_EQ(spots().size(), 2u);
    EXPECT_EQ(texts, (std::vector<std::string>{"駅(1/2)スポット変換中...", "空(2/2)スポット変換中..."}));
    EXPECT_TRUE(madeKinds);
}

// ---- cancel

std::string cancelledAfter(int spots) {
    return "インポートを中止しました。インポートしたスポット: " + std::to_string(spots) + "件、図形: 0件";
}

// Spots named in the order they were stored, read from the file through a connection of its own
// (so only what was committed counts).
std::vector<std::string> committedSpotNames(const fs::path& file) {
    std::vector<std::string> names;
    auto database = dao::Database::open(file.string());
    if (!database) return names;
    auto rs = database->openRecordset("SELECT name FROM spot ORDER BY spot_id");
    for (; !rs->eof(); rs->moveNext()) names.push_back(rs->value(0).toString());
    return names;
}

// Cancel in a delimited import's window ends the run at the record in hand: the spots stored until
// the press stay (the open batch is committed), none is stored after it, and the message counts them.
TEST_F(ImportEngineTest, CancelFromTheProgressWindowKeepsTheSpotsStoredUntilThePress) {
    constexpr int kLines = 2000;
    std::vector<std::string> lines;
    std::vector<int32_t> chosen;
    for (int i = 0; i < kLines; ++i) {
        lines.push_back("スポット" + std::to_string(i) + ",1260000,5004000,0");
        chosen.push_back(i);
    }
    const fs::path path = delimitedFile("many.csv", lines);
    ASSERT_TRUE(spots().empty());
    recgrid_test::CancelAt cancel{30, [this] { return importer.spotsImported(); }};
    cancel.arm();
    importDelimited(path, chosen);
    EXPECT_TRUE(importer.wasCancelled());
    ASSERT_GE(cancel.seenPercent, 30) << "the window was never seen mid-run";
    EXPECT_LT(cancel.seenPercent, 100);
    const int atClick = cancel.doneAtClick;
    EXPECT_GT(atClick, 0);
    EXPECT_LT(atClick, kLines);
    EXPECT_EQ(importer.spotsImported(), atClick) << "a spot was stored after the press";
    EXPECT_EQ(messages, std::vector<std::string>{cancelledAfter(atClick)});
    EXPECT_FALSE(madeKinds);
    EXPECT_FALSE(engine.IsBusy());

    // The file holds exactly the first lines up to the press, each once.
    engine.CloseDB();
    const std::vector<std::string> names = committedSpotNames(dataRoot() / "target.dbm");
    ASSERT_EQ(names.size(), static_cast<size_t>(atClick));
    for (int i = 0; i < atClick; ++i) EXPECT_EQ(names[static_cast<size_t>(i)], "スポット" + std::to_string(i));
    ASSERT_EQ(engine.OpenDB((dataRoot() / "target.dbm").string()), 0);
}

// ---- spot databases

class ImportSpotDatabaseTest : public ImportEngineTest {
protected:
    void SetUp() override {
        ImportEngineTest::SetUp();
        source = torvek_testing::makeSpotDb((dataRoot() / "source.dbm").string());
        // The third kind takes the second kind's icon, so that the two share it.
        reclib::CMWDBInterface edit;
        ASSERT_EQ(edit.OpenDB(source.path, 0), reclib::kOk);
        ASSERT_EQ(edit.GetAttribTable().SetAttribIcon(2u, source.userIconIds[0]), reclib::kOk);
        edit.CloseDB();
        before = bytesOf(source.path);
    }
    void run(bool kindFolders, const std::vector<int32_t>& chosen) {
        ImportRequest request;
        request.sourceKind = kImportSourceSpotDatabase;
        request.sourcePath = source.path;
        request.takeOverKindFolders = kindFolders;
        request.chosenItems = chosen;
        request.targetKindId = targetKind;
        madeKinds = importer.RunImport(request);
    }
    size_t spotsOfKind(int32_t kind) const {
        return static_cast<size_t>(
            std::count_if(source.spots.begin(), source.spots.end(), [&](const auto& s) { return s.kindId == kind; }));
    }
    torvek_testing::SpotDb source;
    std::string before;
};

TEST_F(ImportSpotDatabaseTest, KindFoldersShareACopiedUserIconKeepSystemIconsAndTheSourceStaysUnchanged) {
    const int64_t iconsBefore = count("SELECT COUNT(*) FROM icon");
    const size_t kindsBefore = kinds().size();
    // Kinds 0 to 2, then object types 0 (四角形) and 9 (ルート).
    run(true, {0, 1, 2, 3 + 0, 3 + 9});
    const std::vector<Kind> after = kinds();
    ASSERT_EQ(after.size(), kindsBefore + 3);
    EXPECT_EQ(count("SELECT COUNT(*) FROM icon"), iconsBefore + 1);
    const Kind& general = after[kindsBefore];
    const Kind& shop = after[kindsBefore + 1];
    const Kind& view = after[kindsBefore + 2];
    EXPECT_EQ(general.name, "一般");
    EXPECT_LE(general.icon, 171) << "a system icon keeps its id";
    EXPECT_EQ(shop.name, "お店");
    EXPECT_EQ(view.name, "景勝地");
    EXPECT_GT(shop.icon, 171);
    EXPECT_EQ(shop.icon, view.icon);
    const std::vector<Spot> got = spots();
    EXPECT_EQ(got.size(), source.spots.size());
    for (size_t k = 0; k < 3; ++k) {
        const int32_t newKind = after[kindsBefore + k].id;
        EXPECT_EQ(static_cast<size_t>(
                      std::count_if(got.begin(), got.end(), [&](const Spot& s) { return s.kind == newKind; })),
                  spotsOfKind(source.kindIds[k]));
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM object"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM object WHERE object_type = 1 OR object_type = 512"), 2);
    EXPECT_EQ(texts, (std::vector<std::string>{"一般(1/3)スポット変換中...", "お店(2/3)スポット変換中...",
                                               "景勝地(3/3)スポット変換中...", "図形変換中..."}));
    EXPECT_TRUE(madeKinds);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(bytesOf(source.path), before) << "the source file was written";
}

TEST_F(ImportSpotDatabaseTest, APlainImportPutsTheChosenKindsSpotsIntoTheTargetKind) {
    run(false, {1, 2});
    const std::vector<Spot> got = spots();
    EXPECT_EQ(got.size(), spotsOfKind(source.kindIds[1]) + spotsOfKind(source.kindIds[2]));
    ASSERT_FALSE(got.empty());
    for (const Spot& s : got) { EXPECT_EQ(s.kind, targetKind); }
    EXPECT_EQ(count("SELECT COUNT(*) FROM object"), 0);
    EXPECT_EQ(texts, std::vector<std::string>{"スポット変換中..."});
    EXPECT_FALSE(madeKinds);
    EXPECT_EQ(bytesOf(source.path), before);
}

// Cancel in a .dbm import's window ends the run at the record in hand: the spots stored until the
// press stay, the figure types chosen after them are not read, and the message counts what is in.
TEST_F(ImportSpotDatabaseTest, CancelFromTheProgressWindowKeepsTheRecordsStoredUntilThePress) {
    constexpr int kExtra = 2000;
    {
        reclib::CMWDBInterface edit;
        ASSERT_EQ(edit.OpenDB(source.path, 0), reclib::kOk);
        dao::Database* database = nullptr;
        ASSERT_EQ(edit.GetDaoDatabase(database), reclib::kOk);
        ASSERT_NE(database, nullptr);
        database->beginTrans();
        for (int i = 0; i < kExtra; ++i)
            database->execute("INSERT INTO spot (name, attrib_id, pref_code, longitude, latitude, lock_flag, "
                              "select_flag, create_date, update_date) VALUES (?, ?, 13, ?, ?, False, True, 45000, "
                              "45000)",
                              dao::kFailOnError,
                              {dao::Value::text("追加" + std::to_string(i)), dao::Value::integer(source.kindIds[0]),
                               dao::Value::integer(470000000 + i), dao::Value::integer(110000000 + i)});
        database->commitTrans();
        edit.CloseDB();
    }
    const std::string sourceBytes = bytesOf(source.path);
    const size_t all = spotsOfKind(source.kindIds[0]) + kExtra;
    recgrid_test::CancelAt cancel{30, [this] { return importer.spotsImported(); }};
    cancel.arm();
    // The first kind, then the first figure type.
    run(false, {0, static_cast<int32_t>(source.kindIds.size())});
    EXPECT_TRUE(importer.wasCancelled());
    ASSERT_GE(cancel.seenPercent, 30) << "the window was never seen mid-run";
    EXPECT_LT(cancel.seenPercent, 100);
    const int atClick = cancel.doneAtClick;
    EXPECT_GT(atClick, 0);
    EXPECT_LT(static_cast<size_t>(atClick), all);
    EXPECT_EQ(importer.spotsImported(), atClick) << "a spot was stored after the press";
    EXPECT_EQ(importer.figuresImported(), 0);
    EXPECT_EQ(texts, std::vector<std::string>{"スポット変換中..."}) << "the figures were read after the press";
    EXPECT_EQ(messages, std::vector<std::string>{cancelledAfter(atClick)});
    EXPECT_EQ(bytesOf(source.path), sourceBytes) << "the source file was written";

    engine.CloseDB();
    const std::vector<std::string> names = committedSpotNames(dataRoot() / "target.dbm");
    EXPECT_EQ(names.size(), static_cast<size_t>(atClick));
    {
        auto file = dao::Database::open((dataRoot() / "target.dbm").string());
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->openRecordset("SELECT COUNT(*) FROM object")->value(0).toInt32(), 0);
        EXPECT_EQ(file->openRecordset("SELECT COUNT(*) FROM spot WHERE attrib_id <> ?", dao::kOpenSnapshot,
                                      dao::kReadOnlyRecordset, {dao::Value::integer(targetKind)})
                      ->value(0)
                      .toInt32(),
                  0);
    }
    ASSERT_EQ(engine.OpenDB((dataRoot() / "target.dbm").string()), 0);
}

// The source's links between records: each is made again between the new rows when both ends were
// imported (titles kept), and left out when one end was not.
TEST_F(ImportSpotDatabaseTest, LinksBetweenImportedRecordsJoinTheirNewRows) {
    ASSERT_GE(source.spots.size(), 3u);
    ASSERT_FALSE(source.figures.empty());
    std::vector<int32_t> kindSpots;  // the source spots of the first kind, in creation order
    for (const auto& row : source.spots) {
        if (row.kindId == source.kindIds[0]) kindSpots.push_back(row.id);
    }
    ASSERT_GE(kindSpots.size(), 2u);
    const int32_t other = std::find_if(source.spots.begin(), source.spots.end(), [&](const auto& row) {
                              return row.kindId != source.kindIds[0];
                          })->id;
    const int32_t figure = source.figures[0].id;
    {
        // Ids in the target would name other rows if copied: the target already holds spots.
        importDelimited(delimitedFile("first.csv", {"先,10,20", "先二,10,20", "先三,10,20"}), {0, 1, 2});
        reclib::CMWDBInterface edit;
        ASSERT_EQ(edit.OpenDB(source.path, 0), reclib::kOk);
        reclib::CLinkTable& links = edit.GetLinkTable();
        ASSERT_EQ(links.AddLink(1, kindSpots[0], 1, kindSpots[1], com::Variant(std::string("隣"))), reclib::kOk);
        ASSERT_EQ(links.AddLink(1, kindSpots[1], 2, figure), reclib::kOk);
        ASSERT_EQ(links.AddLink(2, figure, 1, kindSpots[1]), reclib::kOk);
        ASSERT_EQ(links.AddLink(1, kindSpots[0], 1, other, com::Variant(std::string("残り"))), reclib::kOk);
        ASSERT_EQ(links.AddLink(1, kindSpots[0], com::Variant(std::string("http://example.jp/"))), reclib::kOk);
        edit.CloseDB();
    }
    const int32_t firstNew = spots().back().id + 1;
    texts.clear();
    run(false, {0, 3 + 0});  // the first kind and the figures of type 0 (the source's first figure)

    // New rows in creation order: the kind's spots, then the figure.
    const std::vector<Spot> got = spots();
    std::vector<int32_t> newSpots;
    for (const Spot& s : got) {
        if (s.id >= firstNew) newSpots.push_back(s.id);
    }
    ASSERT_EQ(newSpots.size(), kindSpots.size());
    auto figures = db().openRecordset("SELECT object_id FROM object");
    ASSERT_FALSE(figures->eof());
    const int32_t newFigure = figures->value(0).toInt32();

    auto rs = db().openRecordset(
        "SELECT link_table_id, link_record_id, linked_table_id, linked_record_id, link_string FROM link");
    std::vector<std::string> rows;
    for (; !rs->eof(); rs->moveNext()) {
        const com::Variant title = rs->value(4);
        rows.push_back(std::to_string(rs->value(0).toInt32()) + ":" + std::to_string(rs->value(1).toInt32()) +
                       " -> " + std::to_string(rs->value(2).toInt32()) + ":" + std::to_string(rs->value(3).toInt32()) +
                       " " + (title.isNull() ? std::string("-") : title.toString()));
    }
    const auto row = [](int t, int32_t r, int lt, int32_t lr, const std::string& title) {
        return std::to_string(t) + ":" + std::to_string(r) + " -> " + std::to_string(lt) + ":" + std::to_string(lr) +
               " " + title;
    };
    std::vector<std::string> expected = {
        row(1, newSpots[0], 0, 0, "http://example.jp/"),  // the text link travels with the spot
        row(1, newSpots[0], 1, newSpots[1], "隣"),
        row(1, newSpots[1], 2, newFigure, "-"),
        row(2, newFigure, 1, newSpots[1], "-"),
    };
    std::sort(rows.begin(), rows.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(rows, expected) << "the link to a spot of another kind, not imported, is left out";
    EXPECT_TRUE(messages.empty());
}

// Card links a hyperlink keeps as text ("tk://torvek/card?Type=..&Record=..", the form a spot
// object's hyperlink texts carry them in) name the records' new rows, so that a card opened from the
// link shows the record it showed in the source; one to a record not imported is left out, and any
// other text stays as it stands.
TEST_F(ImportSpotDatabaseTest, CardLinksKeptAsTextNameTheImportedRecords) {
    std::vector<const torvek_testing::SpotDbRow*> kindSpots;  // the source spots of the first kind
    for (const auto& row : source.spots) {
        if (row.kindId == source.kindIds[0]) kindSpots.push_back(&row);
    }
    ASSERT_GE(kindSpots.size(), 2u);
    ASSERT_FALSE(source.figures.empty());
    const auto other = std::find_if(source.spots.begin(), source.spots.end(),
                                    [&](const auto& row) { return row.kindId != source.kindIds[0]; });
    ASSERT_NE(other, source.spots.end());
    const auto cardLink = [](int kind, int32_t id) {
        return "tk://torvek/card?Type=" + std::to_string(kind) + "&Record=" + std::to_string(id);
    };
    const std::string web = "http://example.jp/?Type=1&Record=" + std::to_string(kindSpots[1]->id);
    const std::string typed = cardLink(1, kindSpots[0]->id) + "&note=1";  // not a link the cards write
    {
        // Ids in the target would name other rows if copied: the target already holds spots.
        importDelimited(delimitedFile("first.csv", {"先,10,20", "先二,10,20", "先三,10,20"}), {0, 1, 2});
        reclib::CMWDBInterface edit;
        ASSERT_EQ(edit.OpenDB(source.path, 0), reclib::kOk);
        reclib::CLinkTable& links = edit.GetLinkTable();
        for (const std::string& text : {cardLink(1, kindSpots[1]->id), cardLink(2, source.figures[0].id),
                                        cardLink(1, other->id), web, typed})
            ASSERT_EQ(links.AddLink(1, kindSpots[0]->id, com::Variant(text)), reclib::kOk) << text;
        edit.CloseDB();
    }
    run(false, {0, 3 + 0});  // the first kind and the figures of type 0 (the source's first figure)

    // The imported rows by name: the names are unique within the source's first kind.
    const auto newId = [&](const std::string& table, const std::string& name) {
        auto rs = db().openRecordset("SELECT " + table + "_id FROM " + table + " WHERE name = ?", dao::kOpenSnapshot,
                                     dao::kReadOnlyRecordset, {dao::Value::text(name)});
        return rs->eof() ? 0 : rs->value(0).toInt32();
    };
    const int32_t from = newId("spot", kindSpots[0]->name);
    const int32_t to = newId("spot", kindSpots[1]->name);
    const int32_t figure = newId("object", source.figures[0].name);
    ASSERT_NE(from, 0);
    ASSERT_NE(to, 0);
    ASSERT_NE(figure, 0);
    ASSERT_NE(to, kindSpots[1]->id) << "the fixture must move the ids";

    auto rs = db().openRecordset(
        "SELECT link_string FROM link WHERE link_table_id = 1 AND link_record_id = ? AND linked_table_id = 0",
        dao::kOpenSnapshot, dao::kReadOnlyRecordset, {dao::Value::integer(from)});
    std::vector<std::string> texts;
    for (; !rs->eof(); rs->moveNext()) texts.push_back(rs->value(0).toString());
    std::sort(texts.begin(), texts.end());
    std::vector<std::string> expected{cardLink(1, to), cardLink(2, figure), web, typed};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(texts, expected) << "the link to a spot of another kind, not imported, is left out";
    EXPECT_TRUE(messages.empty());
}

// The link rows of a database by the names of the records they join, sorted: "from -> to title" for
// a record link, "from: text" for a text link, a card link's text shown as the name it points at
// ("card <name>"). An id naming no row shows as "?<table>:<id>".
std::vector<std::string> linksByName(dao::Database& database) {
    const auto nameOf = [&](int32_t table, int32_t id) {
        const std::string name = table == 1 ? "spot" : table == 2 ? "object" : "";
        if (!name.empty()) {
            auto rs = database.openRecordset("SELECT name FROM " + name + " WHERE " + name + "_id = ?",
                                             dao::kOpenSnapshot, dao::kReadOnlyRecordset, {dao::Value::integer(id)});
            if (!rs->eof()) return rs->value(0).toString();
        }
        return "?" + std::to_string(table) + ":" + std::to_string(id);
    };
    const std::regex card(R"(tk://torvek/card\?Type=([0-9]+)&Record=([0-9]+))");
    std::vector<std::string> out;
    auto rs = database.openRecordset(
        "SELECT link_table_id, link_record_id, linked_table_id, linked_record_id, link_string FROM link");
    for (; !rs->eof(); rs->moveNext()) {
        const std::string from = nameOf(rs->value(0).toInt32(), rs->value(1).toInt32());
        const com::Variant title = rs->value(4);
        const std::string text = title.isNull() ? "-" : title.toString();
        const int32_t linkedTable = rs->value(2).isNull() ? 0 : rs->value(2).toInt32();
        if (linkedTable != 0) {
            out.push_back(from + " -> " + nameOf(linkedTable, rs->value(3).toInt32()) + " " + text);
            continue;
        }
        std::smatch m;
        if (std::regex_match(text, m, card)) {
            out.push_back(from + ": card " + nameOf(std::stoi(m[1]), std::stoi(m[2])));
        } else {
            out.push_back(from + ": " + text);
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

// A .dbm export of some kinds and figure types, imported again into a database that already holds
// records: the links among the exported records, kept as record links or as card link texts, join
// the same records (by name) in the exported file and after the import; a link to a record not
// exported is left out, and any other text stays as it stands.
TEST_F(ImportSpotDatabaseTest, ADatabaseExportImportsBackWithTheLinksBetweenItsRecords) {
    std::vector<const torvek_testing::SpotDbRow*> kindSpots;  // the source spots of the first kind
    for (const auto& row : source.spots) {
        if (row.kindId == source.kindIds[0]) kindSpots.push_back(&row);
    }
    ASSERT_GE(kindSpots.size(), 2u);
    ASSERT_GE(source.figures.size(), 2u);
    const auto other = std::find_if(source.spots.begin(), source.spots.end(),
                                    [&](const auto& row) { return row.kindId != source.kindIds[0]; });
    ASSERT_NE(other, source.spots.end());
    const torvek_testing::SpotDbRow& a = *kindSpots[0];
    const torvek_testing::SpotDbRow& b = *kindSpots[1];
    const torvek_testing::SpotDbFigure& figure = source.figures[1];  // the second type: its id moves too
    const auto cardLink = [](int kind, int32_t id) {
        return "tk://torvek/card?Type=" + std::to_string(kind) + "&Record=" + std::to_string(id);
    };
    const std::string web = "http://example.jp/?Type=1&Record=" + std::to_string(b.id);
    const std::string typed = cardLink(1, a.id) + "&note=1";  // not a link the cards write
    {
        reclib::CMWDBInterface edit;
        ASSERT_EQ(edit.OpenDB(source.path, 0), reclib::kOk);
        reclib::CLinkTable& links = edit.GetLinkTable();
        ASSERT_EQ(links.AddLink(1, a.id, 1, b.id, com::Variant(std::string("隣"))), reclib::kOk);
        ASSERT_EQ(links.AddLink(1, a.id, 2, figure.id), reclib::kOk);
        ASSERT_EQ(links.AddLink(2, figure.id, 1, b.id), reclib::kOk);
        ASSERT_EQ(links.AddLink(1, a.id, 1, other->id, com::Variant(std::string("残り"))), reclib::kOk);
        for (const std::string& text : {cardLink(1, b.id), cardLink(2, figure.id), cardLink(1, other->id), web, typed})
            ASSERT_EQ(links.AddLink(1, a.id, com::Variant(text)), reclib::kOk) << text;
        ASSERT_EQ(links.AddLink(2, figure.id, com::Variant(cardLink(1, a.id))), reclib::kOk);
        edit.CloseDB();
    }
    const std::vector<std::string> expected = [&] {
        std::vector<std::string> rows = {
            a.name + " -> " + b.name + " 隣",
            a.name + " -> " + figure.name + " -",
            figure.name + " -> " + b.name + " -",
            a.name + ": card " + b.name,
            a.name + ": card " + figure.name,
            a.name + ": " + web,
            a.name + ": " + typed,
            figure.name + ": card " + a.name,
        };
        std::sort(rows.begin(), rows.end());
        return rows;
    }();

    // The export: the first kind and the second figure type.
    const fs::path exported = dataRoot() / "exported.dbm";
    {
        CDBMEngine sourceEngine;
        ASSERT_EQ(sourceEngine.OpenDB(source.path), 0);
        const std::vector<int32_t> chosen = {0, static_cast<int32_t>(source.kindIds.size()) + 1};
        ASSERT_TRUE(CExportEngine(sourceEngine, nullptr)
                        .RunExport(kExportDatabase, 1, exported.string(),
                                   com::Variant(com::SafeArray::fromInt32s(chosen))));
        sourceEngine.CloseDB();
    }
    ASSERT_TRUE(messages.empty()) << messages.front();
    uint32_t exportedKinds = 0;
    {
        auto file = dao::Database::open(exported.string());
        ASSERT_NE(file, nullptr);
        auto ids = file->openRecordset("SELECT spot_id FROM spot WHERE name = ?", dao::kOpenSnapshot,
                                       dao::kReadOnlyRecordset, {dao::Value::text(b.name)});
        ASSERT_FALSE(ids->eof());
        ASSERT_NE(ids->value(0).toInt32(), b.id) << "the fixture must move the ids";
        ids->close();
        EXPECT_EQ(linksByName(*file), expected) << "in the exported file";
        auto kinds = file->openRecordset("SELECT COUNT(*) FROM attrib");
        exportedKinds = static_cast<uint32_t>(kinds->value(0).toInt32());
    }

    // The import, into a database whose ids are taken already.
    importDelimited(delimitedFile("first.csv", {"先,10,20", "先二,10,20", "先三,10,20"}), {0, 1, 2});
    // The exported kind is the fixture's 一般, which fills the new file's own default kind.
    ASSERT_EQ(exportedKinds, 1u) << "the exported 一般 stands beside the new file's own";
    ImportRequest request;
    request.sourceKind = kImportSourceSpotDatabase;
    request.sourcePath = exported.string();
    request.chosenItems = {0, static_cast<int32_t>(exportedKinds) + 1};  // the exported kind, the second type
    request.targetKindId = targetKind;
    importer.RunImport(request);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(linksByName(db()), expected) << "after the import";
}

// An export to delimited text imported again gives the same records: an option date or currency
// that was never set comes back unset, not as 1899/12/30 or 0.
TEST_F(ImportEngineTest, ADelimitedExportImportsBackAsTheSameRecords) {
    CDBMEngine sourceEngine;
    ASSERT_TRUE(sourceEngine.CreateDB((dataRoot() / "exported.dbm").string()));
    int32_t sourceKind = 0;
    sourceEngine.connection().GetAttribTable().GetAttrib(0u, sourceKind);
    std::vector<std::string> before;
    std::vector<std::string> optionValues;  // the fixture's own option dates and currencies
    const auto optionLines = [](const std::string& dump) {
        std::string out;
        std::istringstream lines(dump);
        for (std::string line; std::getline(lines, line);) {
            if (line.starts_with("date") || line.starts_with("currency")) out += line + "\n";
        }
        return out;
    };
    for (auto& spot : recgrid_test::fixtureSpots()) {
        optionValues.push_back(optionLines(recgrid_test::dumpRecord(*spot)));
        spot->SetSpotObjType(1);
        spot->SetAttribID(sourceKind);
        // The delimited column holds the hyperlinks joined, which read back as one link.
        spot->SetHyperTextArray(recgrid_test::linkArray({"http://example.jp/"}));
        const com::Ptr<com::IDispatch> object = spot->GetSpotObject(reclib::kFullDetail);
        int32_t id = 0;
        ASSERT_EQ(sourceEngine.connection().GetSpotTable().CreateRecord(id, reclib::kFullDetail, object.get()),
                  reclib::kOk);
    }
    const auto records = [](CDBMEngine& e) {
        std::vector<std::string> out;
        reclib::CSpotTable& table = e.connection().GetSpotTable();
        int32_t count = 0;
        table.GetRecordNum(count);
        for (uint32_t i = 0; i < static_cast<uint32_t>(count); ++i) {
            com::Ptr<com::IDispatch> object;
            table.GetRecordInfo(i, reclib::kFullDetail, object);
            reclib::CMwdbSpotObject record;
            record.SetSpotObjType(1);
            EXPECT_TRUE(object && record.SetSpotObject(reclib::kFullDetail, object.get()));
            // Import stamps its own dates, and the kind is the import's choice.
            record.SetCreateDate(0);
            record.SetUpdateDate(0);
            out.push_back(recgrid_test::dumpRecord(record));
        }
        return out;
    };
    before = records(sourceEngine);
    const fs::path text = dataRoot() / "roundtrip.txt";
    com::SafeArray kindsChosen(com::VT_I4, 1);
    kindsChosen.set(0, com::Variant(int32_t{0}));
    ASSERT_TRUE(CExportEngine(sourceEngine, nullptr)
                    .RunExport(kTextTabSeparated, 1, text.string(), com::Variant(std::move(kindsChosen))));
    sourceEngine.CloseDB();

    const DelimitedColumnMap columns = DelimitedTextColumnMap();
    ImportRequest request;
    request.sourceKind = kImportSourceText;
    request.textFormat = kTextTabSeparated;
    request.sourcePath = text.string();
    request.titleRow = true;
    request.unit256 = true;
    request.chosenItems = {0, 1};
    request.columnMap.assign(columns.begin(), columns.end());
    request.targetKindId = targetKind;
    importer.RunImport(request);
    EXPECT_TRUE(messages.empty());
    const std::vector<std::string> after = records(engine);
    EXPECT_EQ(after, before);
    ASSERT_EQ(after.size(), optionValues.size());
    for (size_t i = 0; i < after.size(); ++i) EXPECT_EQ(optionLines(after[i]), optionValues[i]) << "spot " << i;
}

// ---- the engine's import hook

class CountingView : public DbmView {
public:
    void enableView(bool) override {}
    void rebuildView() override {}
    void refreshView(int flag) override { refreshes.push_back(flag); }
    std::vector<int> refreshes;
};

TEST_F(ImportEngineTest, TheRunRefreshesTheTreesWhenKindsWereAddedElseTheLists) {
    const fs::path withPosition = delimitedFile("plain.csv", {"一,10,20"});
    const fs::path withoutPosition = delimitedFile("home2.csv", {"一"});
    const struct {
        const char* what;
        fs::path file;
        bool kindFolders;
        bool treesRefreshed;
    } cases[] = {
        {"plain", withPosition, false, false},
        {"home position kind", withoutPosition, false, true},
        {"kind folders", withPosition, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CountingView tree, list;
        engine.RegisterTree(true, &tree);
        engine.RegisterList(true, &list);
        InstallImport(engine, [&](CDBMEngine&, ImportRequest& r) {
            r.sourceKind = kImportSourceText;
            r.textFormat = kTextCommaSeparated;
            r.sourcePath = c.file.string();
            r.chosenItems = {0};
            const DelimitedColumnMap map = simpleMap();
            r.columnMap.assign(map.begin(), map.end());
            r.takeOverKindFolders = c.kindFolders;
            r.targetKindPosition = 0;
            return true;
        });
        EXPECT_TRUE(engine.OpenImportDBWizard());
        EXPECT_EQ(engine.importRequest().targetKindId, targetKind);
        EXPECT_FALSE(engine.IsBusy());
        if (c.treesRefreshed) {
            EXPECT_FALSE(tree.refreshes.empty());
            EXPECT_TRUE(list.refreshes.empty());
        } else {
            EXPECT_TRUE(tree.refreshes.empty());
            EXPECT_EQ(list.refreshes, std::vector<int>{1});
        }
        engine.RegisterTree(false, &tree);
        engine.RegisterList(false, &list);
    }
}

}  // namespace
}  // namespace recgrid
