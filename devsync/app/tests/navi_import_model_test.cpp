// The navigation import's rules without widgets: the card drive and the file dialog by kind, the
// list of what a card file holds, the refusals, the picture references a card may give, and the
// Finish that stores points, routes and tracks through the registered engine control, read back
// through the engine.
#include "devsync/app/navi_import_model.h"
#include "devsync/app/picture_date_folder.h"
#include "devsync/app/tests/navi_import_test_support.h"
#include "devsync/olepicture/picture_file_header.h"
#include "devsync/olepicture/ole_picture_field.h"

#include "chartview/chartview_ids.h"
#include "platform/framework/clock.h"
#include "testing/navi_exchange/navi_layout.h"
#include "testing/scoped_env.h"
#include "testing/small_disk.h"

#include "devsync/app/tests/area_code_map.h"

#include <fstream>
#include <optional>
#include <tuple>

namespace {

using namespace devsync;
using namespace navi_import_testing;

// True when the record's first ole_object slot decodes to a bitmap. FieldToBitmap answers 1 for a
// decoded picture; the decoded bytes are dropped, so a test that needs the pixels makes the call
// itself.
bool holdsPicture(const recgrid::SpotObjInfoSpot& s) {
    std::vector<uint8_t> dib;
    return COlePictureField().FieldToBitmap(dib, s.ole_object[0]) == 1;
}

// The day the tests import on: 14 February 2026, noon in UTC.
framework::TimePoint importDay() { return framework::timeFromUtc({.year = 2026, .month = 2, .day = 14, .hour = 12}); }

// The file's own folder is dropped when its whole name is point, route or trace in any letter
// case; the drive is then the folder above. Any other folder is itself the drive, so mypoint
// stays. Only one level goes: /media/card/point/route/TK000001.ROT gives /media/card/point. A data
// folder directly under the root gives "/", not an empty string.
TEST(NaviImportModel, TheCardDriveComesFromTheChosenFilesFolder) {
    const struct {
        const char* file;
        const char* drive;
    } cases[] = {
        {"/media/card/point/TK000001.PNT", "/media/card"},
        {"/media/card/ROUTE/TK000001.ROT", "/media/card"},
        {"/media/card/Trace/TK000002.v01", "/media/card"},
        {"/media/card/mypoint/TK000001.PNT", "/media/card/mypoint"},
        {"/media/card/point/route/TK000001.ROT", "/media/card/point"},
        {"/media/card/TK000001.PNT", "/media/card"},
        {"/point/TK000001.PNT", "/"},
    };
    for (const auto& c : cases) EXPECT_EQ(CardDriveOfFile(c.file), c.drive) << c.file;

    std::string drive;
    // The model works on the caller's string, not on a copy: FileChosen below changes drive
    // itself. The string therefore has to outlive the model.
    NaviImportModel model(drive);
    EXPECT_EQ(model.InitialFolder(), "");  // no card known yet
    model.FileChosen("/media/card/POINT/TK000003.PNT");
    EXPECT_EQ(drive, "/media/card");
    EXPECT_EQ(model.filePath(), "/media/card/POINT/TK000003.PNT");
    // The empty path must leave both the drive and the earlier choice alone. Deriving a drive from
    // it would wipe the card the user had already picked.
    model.FileChosen("");  // a cancelled dialog changes nothing
    EXPECT_EQ(drive, "/media/card");
}

// Filter, default extension and start folder all follow SetKind alone; no file is chosen here. The
// start folder is looked up on the card without regard to letter case, which is why the renamed
// ROUTE is found and returned as it is spelled on the disk.
TEST(NaviImportModel, TheFileDialogFollowsTheKind) {
    const fs::path c = card();
    fs::rename(c / "route", c / "ROUTE");  // the card's own spelling is kept
    std::string drive = c.string();
    NaviImportModel model(drive);
    const struct {
        NaviDataKind kind;
        const char* filter;
        const char* extension;
        fs::path folder;
    } cases[] = {
        {kNaviPoints, "地点情報ファイル(*.pnt *.v01)", "PNT", c / "point"},
        {kNaviRoutes, "登録ルートファイル(*.rot *.v01)", "ROT", c / "ROUTE"},
        {kNaviTracks, "軌跡ファイル(*.trc *.v01)", "TRC", c / "trace"},
    };
    for (const auto& k : cases) {
        model.SetKind(k.kind);
        EXPECT_EQ(model.FileFilter(), k.filter);
        EXPECT_EQ(model.DefaultExtension(), k.extension);
        EXPECT_EQ(model.InitialFolder(), k.folder.string());
    }
    // The loop ended on the track kind, so the model still asks for the trace folder. With the
    // folder gone there is no spelling to copy from the card, and the lower-case name is returned
    // although nothing exists there.
    fs::remove_all(c / "trace");
    EXPECT_EQ(model.InitialFolder(), (c / "trace").string());  // missing: the usual name
}

TEST(NaviImportModel, AnEmptyPathIsRefusedOnTheFirstPage) {
    Messages messages;
    std::string drive;
    NaviImportModel model(drive);
    EXPECT_FALSE(model.LeaveKindPage());
    ASSERT_EQ(messages.texts(), (Texts{"ファイル名が設定されていません"}));
    EXPECT_EQ(messages.shown[0].icon, ui::Icon::Warning);
    // No such file exists, yet the page may be left: this step tests for an empty path and nothing
    // else. A path that cannot be read is reported later, by ReadFile.
    model.SetFilePath("/x/point/TK000001.PNT");
    EXPECT_TRUE(model.LeaveKindPage());
}

// The sign becomes the letter, E or W and N or S, and the magnitude is split into degrees,
// minutes, seconds and 256ths of a second, without padding. Zero counts as east and north.
TEST(NaviImportModel, TrackRowsSpellDegreesMinutesSecondsAndTheirFraction) {
    // Coordinates count 256ths of a second: 256 to the second, 60 * 256 = 15360 to the minute,
    // 3600 * 256 = 921600 to the degree. This value is 139 degrees 41 minutes 30 seconds and
    // 128/256, or 128739968.
    const int32_t tokyo = 139 * 921600 + 41 * 15360 + 30 * 256 + 128;
    const struct {
        int32_t lon, lat;
        const char* text;
    } cases[] = {
        {0, 0, "E0.0.0.0/N0.0.0.0"},
        {tokyo, 35 * 921600 + 255, "E139.41.30.128/N35.0.0.255"},
        {-tokyo, -(921600 - 1), "W139.41.30.128/S0.59.59.255"},
        {INT32_MIN, INT32_MAX, "W2330.10.8.0/N2330.10.7.255"},
    };
    // The last case guards the negation: the magnitude of INT32_MIN, 2147483648, does not fit in
    // int32_t, so it needs a wider or unsigned type. Split up, 2330 * 921600 leaves 155648, which
    // is 10 minutes, 8 seconds and 0; INT32_MAX is one unit less and ends in 7.255.
    for (const auto& c : cases) { EXPECT_EQ(TrackPointText(c.lon, c.lat), c.text); }
}

// One set of points is written in the three file models and read back through the same model
// object, so a read must also replace what the previous file left. The models differ in what
// survives: model 1 loses the 3-D marks, and only model 3 brings the pictures and their column.
TEST(NaviImportModel, PointFilesListTheirPointsByModel) {
    Messages messages;
    const fs::path c = card();
    NaviPointFile file;
    file.groupName = "Ｔｏｒｖｅｋ";
    // After the phone number come the mark, the 3-D mark and the sound, then longitude and
    // latitude. The numbers differ from one another so that swapped fields show up in the row
    // details: 12, 5 and 3 come back as mark 12, 3-D mark 5 and the name of sound 3.
    file.add("東京駅", "とうきょう", "03-1234-5678", 12, 5, 3, kTokyoX, kTokyoY);
    file.add("自宅", "じたく", "", 1, 7, kNaviNoSound, kTokyoX + 256, kTokyoY + 256);
    writeJpeg(c / "NAVI_IMG/SRAM_IMG/TK000001.jpg", 8, 8, Qt::red);
    // The picture list runs parallel to the points, so the second point needs its empty entry to
    // say that it has none.
    file.pictures = {(c / "NAVI_IMG/SRAM_IMG/TK000001.jpg").string(), ""};
    std::string drive;
    NaviImportModel model(drive);
    const struct {
        int model;
        const char* name;
        Texts columns;
        std::vector<int32_t> marks3d;
    } cases[] = {
        {1, "TK000001.PNT", {"名称", "名称ヨミ", "電話番号"}, {0, 0}},
        {2, "TK000002.PNT", {"名称", "名称ヨミ", "電話番号"}, {5, 7}},
        {3, "TK000003.V01", {"名称", "名称ヨミ", "電話番号", "画像"}, {5, 7}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.model);
        const fs::path path = c / "point" / k.name;
        ASSERT_EQ(file.Write(k.model, path), 1);
        model.SetKind(kNaviPoints);
        model.FileChosen(path.string());
        model.ReadFile();
        EXPECT_EQ(model.model(), k.model);
        EXPECT_EQ(model.GroupCaption(), "グループ名：Ｔｏｒｖｅｋ");
        EXPECT_EQ(model.ListTitle(), "登録地点一覧");
        EXPECT_EQ(model.Columns(), k.columns);
        ASSERT_EQ(model.RowCount(), 2u);
        Texts first = {"東京駅", "とうきょう", "03-1234-5678"};
        // The picture column is present for model 3 but its text stays empty, even for the row
        // that has a picture. Whether there is one is asked through RowHasPicture.
        if (k.model == 3) first.emplace_back();
        EXPECT_EQ(model.RowTexts(0), first);
        EXPECT_EQ(model.RowMark(1), 1);
        // The 3-D marks of a model 1 file are filled with zeros, not left out, so the list keeps
        // one entry per point and can be indexed by row like the others.
        EXPECT_EQ(model.filePoints().marks3d, k.marks3d);
        EXPECT_EQ(model.RowDetails(0), "マーク 12 / 立体マーク " + std::to_string(k.marks3d[0]) + " / 効果音 鈴の音");
        EXPECT_EQ(model.RowDetails(1),
                  "マーク 1 / 立体マーク " + std::to_string(k.marks3d[1]) + " / 効果音 効果音無し");
        EXPECT_EQ(model.RowHasPicture(0), k.model == 3);
        EXPECT_FALSE(model.RowHasPicture(1));
        EXPECT_EQ(model.RowPosition(1), (std::pair{kTokyoX + 256, kTokyoY + 256}));
    }
    EXPECT_TRUE(messages.shown.empty());

    // An unreadable file lists nothing and says so, naming it: missing, or of another kind.
    for (const fs::path& unreadable : {c / "point" / "TK000009.PNT", c / "NAVI_IMG/SRAM_IMG/TK000001.jpg"}) {
        messages.clear();
        model.FileChosen(unreadable.string());
        // The model still holds the two rows of the last file it read. A failed read has to drop
        // them, or the list would show points that do not belong to the path now chosen.
        EXPECT_FALSE(model.ReadFile());
        EXPECT_EQ(model.RowCount(), 0u);
        EXPECT_EQ(messages.texts(), Texts{std::string(kUnreadableNaviFileText) + "\n" + unreadable.string()});
    }
    // A file saved under a name whose ending names no codec, or the other one, reads by its bytes.
    messages.clear();
    for (const auto& [from, to, model3] : {std::tuple{"TK000003.V01", "saved-as", 3}, {"TK000002.PNT", "saved.V01", 2}}) {
        fs::copy_file(c / "point" / from, c / "point" / to);
        model.FileChosen((c / "point" / to).string());
        EXPECT_TRUE(model.ReadFile()) << to;
        EXPECT_EQ(model.RowCount(), 2u) << to;
        // The model number comes from the content: the model 2 file copied to a .V01 name still
        // reports 2, and the model 3 file without any extension still reports 3.
        EXPECT_EQ(model.model(), model3) << to;
    }
    EXPECT_TRUE(messages.shown.empty());
    model.FileChosen((c / "point" / "TK000001.PNT").string());
    EXPECT_TRUE(model.ReadFile());
    ASSERT_EQ(model.RowCount(), 2u);
    // Clearing also resets the model number. 0 stands for no file read, as the numbers of real
    // files start at 1.
    model.ClearFile();
    EXPECT_EQ(model.RowCount(), 0u);
    EXPECT_EQ(model.model(), 0);
}

// Each kind gets a file with exactly one row, so the refusals can't come from an empty list.
// Points and routes are refused for an empty selection, the track for its length.
TEST(NaviImportModel, NothingChosenIsRefusedByKind) {
    const fs::path c = card();
    NaviPointFile points;
    points.add("A", "", "", 0, 0, kNaviNoSound, kTokyoX, kTokyoY);
    ASSERT_EQ(points.Write(1, c / "point/TK000001.PNT"), 1);
    NaviRouteFile routes;
    // The route has two points, so the route itself gives no ground for refusal and the empty
    // selection is the sole reason left.
    routes.routes.push_back(route("R", {{kTokyoX, kTokyoY}, {kTokyoX + 1, kTokyoY}}));
    ASSERT_EQ(routes.Write(1, c / "route/TK000001.ROT"), 1);
    NaviTrackFile track;
    track.name = "T";
    track.longitudes = {kTokyoX};
    track.latitudes = {kTokyoY};
    ASSERT_EQ(track.Write(1, c / "trace/TK000001.TRC"), 1);
    const struct {
        NaviDataKind kind;
        fs::path file;
        const char* refusal;
    } cases[] = {
        {kNaviPoints, c / "point/TK000001.PNT", "読み込む地点が選択されていません"},
        {kNaviRoutes, c / "route/TK000001.ROT", "読み込むルートが選択されていません"},
        // A track is taken whole: one point is refused whatever the selection.
        {kNaviTracks, c / "trace/TK000001.TRC", "軌跡は２点以上でないと作成出来ません"},
    };
    std::string drive;
    NaviImportModel model(drive);
    for (const auto& k : cases) {
        // A new recorder for each kind, so the check for exactly one message below is not upset by
        // the message of the kind before.
        Messages messages;
        model.SetKind(k.kind);
        model.FileChosen(k.file.string());
        model.ReadFile();
        ASSERT_EQ(model.RowCount(), 1u);
        EXPECT_FALSE(
            model.LeaveListPage(k.kind == kNaviTracks ? std::vector<std::size_t>{0} : std::vector<std::size_t>{}));
        ASSERT_EQ(messages.texts(), Texts{k.refusal});
        EXPECT_EQ(messages.shown[0].icon, ui::Icon::Warning);
    }
}

// Gives each test the engine control with a newly made database open, an attribute to store under
// and a model with no card known. Tests read and choose through the model, call Finish with
// request(), then read the records back through the engine by the ids of model.stored().
class NaviImportFinish : public ::testing::Test {
protected:
    // The order matters: the attribute is read from the open database, so OpenDB has to succeed
    // first, which it reports with 0. The picture store is only named here, not created, so that
    // tests can check whether an import created it.
    void SetUp() override {
        engine = engineControl();
        ASSERT_TRUE(engine);
        database = makeDatabase();
        ASSERT_EQ(com::call(engine.get(), recgrid::engine::OpenDB, database).toInt32(), 0);
        attribute = firstAttribute(engine.get());
        pictures = torvek_testing::dataRoot() / "picture-store";
    }
    // Runs after tests that have closed the database themselves as well, so CloseDB has to
    // tolerate an engine with nothing open.
    void TearDown() override { com::call(engine.get(), recgrid::engine::CloseDB); }

    // Takes the fixture's values at the moment of the call: a test that wants another picture
    // folder must change pictures before it calls this. The engine goes in as a plain pointer and
    // the progress callback captures the fixture, so the request must not outlive either.
    NaviImportModel::FinishRequest request() {
        NaviImportModel::FinishRequest r;
        r.engine = engine.get();
        r.attribute = attribute;
        r.picturesFolder = pictures.string();
        r.progress = [this](int p) { progress.push_back(p); };
        return r;
    }

    com::Ptr<com::IDispatch> engine;
    std::string database;
    int32_t attribute = 0;
    fs::path pictures;
    std::vector<int> progress;
    // Declared before model because members are constructed in this order and the model is bound
    // to this string. Swapped, the model would be given a string that does not exist yet.
    std::string drive;
    NaviImportModel model{drive};
};

// Imported points are stored with the prefecture of their position, as the spots made in Torvek at
// the same places: the area code's prefecture (13101 -> 13), 0 where no map names one. It runs
// before any other test here that imports points (see area_code_map.h).
TEST_F(NaviImportFinish, PointsTakeThePrefectureOfTheirPosition) {
    // Held in an optional so that the test can end the map's service at a chosen moment, straight
    // after Finish, instead of at the end of the scope.
    std::optional<devsync_testing::ServedAreaCodeMap> map;
    map.emplace(devsync_testing::AreaCodes{{{kTokyoX, kTokyoY}, 13101}, {{kTokyoX + 10, kTokyoY + 10}, 14100}});
    ASSERT_TRUE(map->served());
    const fs::path c = card();
    NaviPointFile file;
    file.groupName = "Ｔｏｒｖｅｋ";
    file.add("東京駅", "とうきょうえき", "", 0, 0, kNaviNoSound, kTokyoX, kTokyoY);
    file.add("横浜駅", "よこはまえき", "", 0, 0, kNaviNoSound, kTokyoX + 10, kTokyoY + 10);
    // The map has no entry for this position. The point must still be stored, with prefecture 0,
    // and must not take over the 14 of the point before it.
    file.add("海の上", "", "", 0, 0, kNaviNoSound, kTokyoX + 20, kTokyoY + 20);
    ASSERT_EQ(file.Write(3, c / "point/TK000001.V01"), 1);
    model.SetKind(kNaviPoints);
    model.FileChosen((c / "point/TK000001.V01").string());
    model.ReadFile();
    ASSERT_EQ(model.RowCount(), 3u);
    ASSERT_TRUE(model.LeaveListPage({0, 1, 2}));
    // The result is kept and checked after the map is gone. The prefectures read back below
    // therefore have to be in the stored records; they can't be looked up while reading.
    const bool finished = model.Finish(request());
    map.reset();
    ASSERT_TRUE(finished);
    ASSERT_EQ(model.stored().size(), 3u);
    const int32_t expected[] = {13, 14, 0};
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(readSpot(engine.get(), recordOf(model.stored()[i].get()).id).pref_code, expected[i]) << i;
}

// Four routes of equal shape, each shifted 1000 units east of the one before, so that name and
// coordinates both tell which one was stored. Rows 1 and 2, the second and third routes, are
// chosen.
TEST_F(NaviImportFinish, TheSecondAndThirdOfFourRoutesAreStoredExactly) {
    const fs::path c = card();
    NaviRouteFile file;
    for (int i = 0; i < 4; ++i) {
        file.routes.push_back(route("ルート" + std::to_string(i + 1), {{kTokyoX + i * 1000, kTokyoY},
                                                                       {kTokyoX + i * 1000, kTokyoY + 500},
                                                                       {kTokyoX + i * 1000 + 700, kTokyoY + 900}}));
    }
    ASSERT_EQ(file.Write(3, c / "route/TK000001.V01"), 1);
    model.SetKind(kNaviRoutes);
    model.FileChosen((c / "route/TK000001.V01").string());
    model.ReadFile();
    EXPECT_EQ(model.ListTitle(), "ルート一覧");
    EXPECT_EQ(model.Columns(), Texts{"名称"});
    ASSERT_EQ(model.RowCount(), 4u);
    // A route's position in the list is its first point: row 2 starts at kTokyoX + 2 * 1000.
    EXPECT_EQ(model.RowPosition(2), (std::pair{kTokyoX + 2000, kTokyoY}));
    ASSERT_TRUE(model.LeaveListPage({2, 1}));  // in any order of choosing: list order
    ASSERT_TRUE(model.Finish(request()));
    EXPECT_TRUE(progress.empty());  // only points show progress
    ASSERT_EQ(model.stored().size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const StoredRecord record = recordOf(model.stored()[i].get());
        // The record kind tells the two sorts of stored objects apart: 2 for an object such as a
        // route, 1 for a point, as the point import checks.
        EXPECT_EQ(record.kind, 2);
        const com::Ptr<com::IDispatch> stored = readObject(engine.get(), record.id);
        ASSERT_TRUE(stored);
        // The index of the route within the file. The first stored object, i = 0, is row 1: it is
        // labelled with number 2 and starts at kTokyoX + 1000, although row 2 was named first in
        // the selection.
        const int n = static_cast<int>(i) + 1;
        EXPECT_EQ(com::getProperty(stored.get(), chartview::spot::Label).toString(), "ルート" + std::to_string(n + 1));
        EXPECT_EQ(com::getProperty(stored.get(), chartview::spot::Type).toInt32(), chartview::lumvixObjectRoute);
        // GetObject gives the shape as one flat list, longitude then latitude for each point, so
        // three points make six values.
        EXPECT_EQ(valuesOf(com::call(stored.get(), chartview::spot::GetObject)),
                  (std::vector<int32_t>{kTokyoX + n * 1000, kTokyoY, kTokyoX + n * 1000, kTokyoY + 500,
                                        kTokyoX + n * 1000 + 700, kTokyoY + 900}));
    }
    // Nothing else went in: the ids of the two are the only object rows.
    EXPECT_FALSE(readObject(engine.get(), recordOf(model.stored()[1].get()).id + 1));
}

TEST_F(NaviImportFinish, ATrackBecomesOnePolypointsObjectWithTheWizardsStyle) {
    const fs::path c = card();
    NaviTrackFile file;
    file.name = "朝の軌跡";
    // A track keeps its longitudes and latitudes in two parallel lists, where a route holds pairs.
    // The steps are uneven and differ between the axes, so a mixed-up pairing would show in the
    // stored shape.
    file.longitudes = {kTokyoX, kTokyoX + 2048, kTokyoX + 4096};
    file.latitudes = {kTokyoY, kTokyoY + 1024, kTokyoY + 8};
    ASSERT_EQ(file.Write(1, c / "trace/TK000001.TRC"), 1);
    model.SetKind(kNaviTracks);
    model.FileChosen((c / "trace/TK000001.TRC").string());
    model.ReadFile();
    EXPECT_EQ(model.ListTitle(), "ポイント一覧");
    ASSERT_EQ(model.RowCount(), 3u);
    EXPECT_EQ(model.RowTexts(1), Texts{TrackPointText(kTokyoX + 2048, kTokyoY + 1024)});
    ASSERT_TRUE(model.LeaveListPage({1}));  // the whole track, whatever row is chosen
    // The style is checked on an object built from the track before anything is stored. After
    // Finish the test compares the label, the type and the coordinates of the stored object. The
    // object's own position is the first point of the track.
    const com::Ptr<com::IDispatch> shown = MakeTrackSpot(model.track());
    ASSERT_TRUE(shown);
    const struct {
        com::DISPID id;
        int32_t value;
    } styles[] = {
        {chartview::spot::EdgeBegin, 2},          {chartview::spot::EdgeEnd, 0},
        {chartview::spot::EdgeBeginWidth, 200},   {chartview::spot::EdgeBeginHeight, 200},
        {chartview::spot::ForeColor, 0x000080FF}, {chartview::spot::LineColor, 0x00FFFF00},
        {chartview::spot::FillStyle, 0},          {chartview::spot::Longitude, kTokyoX},
        {chartview::spot::Latitude, kTokyoY},
    };
    for (const auto& s : styles) EXPECT_EQ(com::getProperty(shown.get(), s.id).toInt32(), s.value) << s.id;

    ASSERT_TRUE(model.Finish(request()));
    // Three list rows give a single stored object, since the rows of a track are the points of one
    // line and not records of their own.
    ASSERT_EQ(model.stored().size(), 1u);
    const com::Ptr<com::IDispatch> stored = readObject(engine.get(), recordOf(model.stored()[0].get()).id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(com::getProperty(stored.get(), chartview::spot::Label).toString(), "朝の軌跡");
    EXPECT_EQ(com::getProperty(stored.get(), chartview::spot::Type).toInt32(), chartview::lumvixObjectPolypoints);
    EXPECT_EQ(valuesOf(com::call(stored.get(), chartview::spot::GetObject)),
              (std::vector<int32_t>{kTokyoX, kTokyoY, kTokyoX + 2048, kTokyoY + 1024, kTokyoX + 4096, kTokyoY + 8}));
}

// Builds the object directly from a route, without a file or a store. Its longitude and latitude
// are those of the first point, which is also why a route needs at least one point to become an
// object.
TEST_F(NaviImportFinish, RouteObjectsCarryTheWizardsStyle) {
    const com::Ptr<com::IDispatch> spot = MakeRouteSpot(route("R", {{kTokyoX, kTokyoY}, {kTokyoX + 9, kTokyoY + 9}}));
    ASSERT_TRUE(spot);
    const struct {
        com::DISPID id;
        int32_t value;
    } styles[] = {
        {chartview::spot::ForeColor, 0x000080FF}, {chartview::spot::LineColor, 0x00FFFFFF},
        {chartview::spot::DrawWidth, 100},        {chartview::spot::FillStyle, 0},
        {chartview::spot::DrawStyle, 0},          {chartview::spot::Longitude, kTokyoX},
        {chartview::spot::Latitude, kTokyoY},
    };
    for (const auto& s : styles) EXPECT_EQ(com::getProperty(spot.get(), s.id).toInt32(), s.value) << s.id;
    EXPECT_EQ(com::getProperty(spot.get(), chartview::spot::Label).toString(), "R");
    // A route without points has no position to take, so the result is null rather than an empty
    // object. Callers have to check it.
    EXPECT_FALSE(MakeRouteSpot(NaviRoute{}));
}

// Three points cover the three outcomes: a picture that is copied, embedded and linked; a
// reference whose file is missing, which costs the picture but not the point; and no reference at
// all. The name clash in the day folder shows that an existing file is neither overwritten nor
// linked by mistake.
TEST_F(NaviImportFinish, ContainerPointsBringTheirPicturesIntoTheDayFolder) {
    // The day folder is named after the date, so both the zone and the clock are fixed. Noon on 14
    // February 2026 in UTC gives 20260214 wherever the test runs.
    torvek_testing::ScopedEnv zone("TZ", "UTC");
    framework::TestClock clock(importDay());
    Messages messages;
    const fs::path c = card();
    // Larger than 640 by 480, so the picture has to be reduced on its way into the record. The
    // plain colour lets one pixel in the middle stand for the whole image afterwards.
    writeJpeg(c / "NAVI_IMG/SRAM_IMG/TK000001.jpg", 800, 600, QColor(20, 200, 40));
    writeJpeg(c / "NAVI_IMG/SRAM_IMG/TK000002.jpg", 16, 16, Qt::blue);
    // The day folder already holds a picture of the first name.
    writeJpeg(pictures / "20260214" / "TK000001.jpg", 4, 4, Qt::black);
    NaviPointFile file;
    file.groupName = "Ｔｏｒｖｅｋ";
    file.add("写真の店", "みせ", "03-0000-1111", 12, 3, 2, kTokyoX, kTokyoY,
             (c / "NAVI_IMG/SRAM_IMG/TK000001.jpg").string());
    file.add("消えた写真", "きえた", "", 0, 0, kNaviNoSound, kTokyoX + 10, kTokyoY + 10,
             (c / "NAVI_IMG/SRAM_IMG/TK000002.jpg").string());
    file.add("写真なし", "", "045", 5, 0, kNaviNoSound, kTokyoX + 20, kTokyoY + 20);
    ASSERT_EQ(file.Write(3, c / "point/TK000001.V01"), 1);
    fs::remove(c / "NAVI_IMG/SRAM_IMG/TK000002.jpg");  // referred to, but gone from the card

    model.SetKind(kNaviPoints);
    model.FileChosen((c / "point/TK000001.V01").string());
    model.ReadFile();
    ASSERT_EQ(model.RowCount(), 3u);
    ASSERT_TRUE(model.LeaveListPage({0, 1, 2}));
    ASSERT_TRUE(model.Finish(request()));
    EXPECT_TRUE(messages.shown.empty());
    // One call at the start and one after each point, in whole percent rounded down: 0, 100 / 3 =
    // 33, 200 / 3 = 66, 300 / 3 = 100.
    EXPECT_EQ(progress, (std::vector<int>{0, 33, 66, 100}));
    ASSERT_EQ(model.stored().size(), 3u);

    // The name was taken, so the number 1 is put behind the stem: TK000001 becomes TK0000011.
    const fs::path copy = pictures / "20260214" / "TK0000011.jpg";
    EXPECT_TRUE(fs::is_regular_file(copy));
    // The copy in the folder keeps the size in bytes of the card's file. The reduction to 640 by
    // 480 applies to the picture inside the record alone.
    EXPECT_EQ(fs::file_size(copy), fs::file_size(c / "NAVI_IMG/SRAM_IMG/TK000001.jpg"));
    EXPECT_EQ(QImage(QString::fromStdString((pictures / "20260214" / "TK000001.jpg").string())).width(), 4)
        << "the file that was there is kept";
    EXPECT_FALSE(fs::exists(pictures / "20260214" / "TK000002.jpg"));

    const struct {
        const char* name;
        const char* reading;
        const char* tel;
        int32_t lon, lat;
        bool picture;
    } expected[] = {
        {"写真の店", "みせ", "03-0000-1111", kTokyoX, kTokyoY, true},
        {"消えた写真", "きえた", "", kTokyoX + 10, kTokyoY + 10, false},
        {"写真なし", "", "045", kTokyoX + 20, kTokyoY + 20, false},
    };
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const StoredRecord record = recordOf(model.stored()[i].get());
        EXPECT_EQ(record.kind, 1);
        const recgrid::SpotObjInfoSpot s = readSpot(engine.get(), record.id);
        EXPECT_EQ(s.name, expected[i].name);
        EXPECT_EQ(s.reading, expected[i].reading);
        EXPECT_EQ(s.tel, expected[i].tel);
        EXPECT_EQ(s.longitude, expected[i].lon);
        EXPECT_EQ(s.latitude, expected[i].lat);
        EXPECT_EQ(s.attrib_id, attribute);
        std::vector<uint8_t> dib;
        COlePictureField field;
        EXPECT_EQ(field.FieldToBitmap(dib, s.ole_object[0]) == 1, expected[i].picture);
        if (expected[i].picture) {
            // The field gives a bare DIB, which an image reader can't open as a file. The 14 bytes
            // of a bitmap file header go in front, and the total size written into it counts them
            // too.
            const uint32_t size = static_cast<uint32_t>(dib.size() + 14);
            const auto header = MakeBitmapFileHeader(dib, size);
            QByteArray bmp(reinterpret_cast<const char*>(header.data()), 14);
            bmp.append(reinterpret_cast<const char*>(dib.data()), static_cast<qsizetype>(dib.size()));
            QImage image;
            ASSERT_TRUE(image.loadFromData(bmp, "BMP"));
            EXPECT_LE(image.width(), 640);
            EXPECT_LE(image.height(), 480);
            const QColor middle = image.pixelColor(image.width() / 2, image.height() / 2);
            // JPEG is lossy, so the colour is compared with a tolerance: green may lie between 176
            // and 224, red between 0 and 44.
            EXPECT_NEAR(middle.green(), 200, 24);
            EXPECT_NEAR(middle.red(), 20, 24);
            // The link leads to the copy in the day folder, not to the card, so it still works
            // once the card is taken out.
            EXPECT_EQ(linksOf(s.hyper_text), Texts{copy.string()});
        } else {
            EXPECT_TRUE(linksOf(s.hyper_text).empty());
        }
    }
}

TEST_F(NaviImportFinish, APlainFileOfVersion101IsImportedWithoutThreeDMarks) {
    const fs::path c = card();
    NaviPointFile file;
    // Mark 20, 3-D mark 9 and sound 4 go in. The 3-D mark is lost when the file is written as
    // model 1, so 0 is what the reader must deliver, not 9.
    file.add("港", "みなと", "", 20, 9, 4, kTokyoX, kTokyoY);
    ASSERT_EQ(file.Write(1, c / "point/TK000001.PNT"), 1);
    model.SetKind(kNaviPoints);
    model.FileChosen((c / "point/TK000001.PNT").string());
    model.ReadFile();
    ASSERT_EQ(model.model(), 1);
    EXPECT_EQ(model.filePoints().marks3d, std::vector<int32_t>{0});
    ASSERT_TRUE(model.LeaveListPage({0}));
    // filePoints() is everything the file held, points() is what was chosen on the list page. The
    // choice has to carry the parallel lists along, here the marks and the 3-D marks.
    EXPECT_EQ(model.points().marks3d, std::vector<int32_t>{0});
    EXPECT_EQ(model.points().marks, std::vector<int32_t>{20});
    ASSERT_TRUE(model.Finish(request()));
    ASSERT_EQ(model.stored().size(), 1u);
    const recgrid::SpotObjInfoSpot s = readSpot(engine.get(), recordOf(model.stored()[0].get()).id);
    EXPECT_EQ(s.name, "港");
    EXPECT_EQ(s.reading, "みなと");
    // Marks, 3-D marks and sounds have no field of the record: nothing but the usual fields is set.
    EXPECT_TRUE(s.keyword.empty());
    EXPECT_TRUE(s.memo.empty());
    for (const std::string& t : s.text) { EXPECT_TRUE(t.empty()); }
    for (int32_t n : s.num) { EXPECT_EQ(n, 0); }
}

TEST_F(NaviImportFinish, SlotsWithPicturesOnTheMainMediaAreToldOnceAndComeWithoutPictures) {
    const fs::path c = card();
    writeJpeg(c / "NAVI_IMG/SRAM_IMG/TK000001.jpg", 8, 8, Qt::red);
    NaviPointFile file;
    // The three points share one picture that exists on the card. A point that ends up without one
    // has therefore lost it through the patched kind and not through a missing file.
    for (int i = 0; i < 3; ++i)
        file.add("P" + std::to_string(i), "", "", 0, 0, kNaviNoSound, kTokyoX + i, kTokyoY,
                 (c / "NAVI_IMG/SRAM_IMG/TK000001.jpg").string());
    const fs::path path = c / "point/TK000001.V01";
    ASSERT_EQ(file.Write(3, path), 1);
    // Slots 0 and 2 say their pictures lie on the device's main media (picture kind 1).
    {
        // Opened for reading and writing so that the file is patched in place; output alone would
        // truncate it. The enclosing block closes the stream, which puts the bytes on disk before
        // ReadFile opens the file.
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        for (int slot : {0, 2}) {
            torvek_testing::navi::Layout kind(4, false);
            kind.u32(0, 1);
            // The picture kind lies 172 bytes into a slot, slots are 216 bytes long and 76 bytes
            // come before the first. Slot 0 is patched at 76 + 172 = 248, slot 2 at 76 + 432 + 172
            // = 680; slot 1 stays as written.
            f.seekp(32 + 44 + slot * 216 + 172);
            f.write(reinterpret_cast<const char*>(kind.bytes().data()), 4);
        }
    }
    Messages messages;
    model.SetKind(kNaviPoints);
    model.FileChosen(path.string());
    model.ReadFile();
    // Two slots are affected but one message appears, and it comes while reading, before the user
    // chooses any points.
    ASSERT_EQ(messages.texts(),
              Texts{"画像がメインメディアにリンクされています。\nPCカード内に画像が無いので取り込めませんでした。"});
    EXPECT_EQ(messages.shown[0].icon, ui::Icon::Warning);
    ASSERT_EQ(model.RowCount(), 3u);
    EXPECT_EQ((std::vector<bool>{model.RowHasPicture(0), model.RowHasPicture(1), model.RowHasPicture(2)}),
              (std::vector<bool>{false, true, false}));
    // Exactly the two patched points are taken. They are stored like others, just without picture
    // or link, and the message count below shows that Finish does not repeat the warning.
    ASSERT_TRUE(model.LeaveListPage({0, 2}));
    ASSERT_TRUE(model.Finish(request()));
    EXPECT_EQ(messages.shown.size(), 1u);
    for (const auto& spot : model.stored()) {
        const recgrid::SpotObjInfoSpot s = readSpot(engine.get(), recordOf(spot.get()).id);
        EXPECT_FALSE(holdsPicture(s)) << s.name;
        EXPECT_TRUE(linksOf(s.hyper_text).empty());
    }
    // With nothing to copy, the day folder is not created either.
    EXPECT_FALSE(fs::exists(PictureDateFolder(pictures)));
}

TEST_F(NaviImportFinish, AReferenceLeadingOffTheCardGivesASpotWithoutPicture) {
    const fs::path c = card();
    const fs::path outside = torvek_testing::dataRoot() / "private" / "secret.jpg";
    writeJpeg(outside, 8, 8, Qt::red);
    fs::create_symlink(outside, c / "NAVI_IMG/SRAM_IMG/TK000001.jpg");
    NaviPointFile file;
    file.add("罠", "", "", 0, 0, kNaviNoSound, kTokyoX, kTokyoY, (c / "NAVI_IMG/SRAM_IMG/TK000001.jpg").string());
    ASSERT_EQ(file.Write(3, c / "point/TK000001.V01"), 1);
    model.SetKind(kNaviPoints);
    model.FileChosen((c / "point/TK000001.V01").string());
    model.ReadFile();
    // The list goes by the reference in the file and does not check where it leads, so the row
    // still shows a picture. The link is followed and turned down in Finish.
    ASSERT_TRUE(model.RowHasPicture(0));
    ASSERT_TRUE(model.LeaveListPage({0}));
    ASSERT_TRUE(model.Finish(request()));
    const recgrid::SpotObjInfoSpot s = readSpot(engine.get(), recordOf(model.stored()[0].get()).id);
    EXPECT_EQ(s.name, "罠");
    EXPECT_FALSE(holdsPicture(s));
    // The reference is turned down before any copying starts: not even the top picture folder has
    // been created.
    EXPECT_FALSE(fs::exists(pictures));
}

TEST_F(NaviImportFinish, PicturesComeFromTheCardOfTheFileEvenWhenItsPathWasTyped) {
    const fs::path c = card();
    writeJpeg(c / "NAVI_IMG/SRAM_IMG/TK000001.jpg", 8, 8, Qt::red);
    NaviPointFile file;
    file.add("店", "", "", 0, 0, kNaviNoSound, kTokyoX, kTokyoY, (c / "NAVI_IMG/SRAM_IMG/TK000001.jpg").string());
    ASSERT_EQ(file.Write(3, c / "point/TK000001.V01"), 1);
    // A drive that does not match the file's card. Resolving the picture against it would find
    // nothing, so the picture checked at the end proves that Finish derives the card from the
    // file's path.
    drive = (torvek_testing::dataRoot() / "other-card").string();
    model.SetKind(kNaviPoints);
    // SetFilePath stands for a typed path and leaves the drive alone; FileChosen stands for the
    // dialog and would have set it to this card.
    model.SetFilePath((c / "point/TK000001.V01").string());
    model.ReadFile();
    ASSERT_TRUE(model.LeaveListPage({0}));
    ASSERT_TRUE(model.Finish(request()));
    EXPECT_EQ(drive, (torvek_testing::dataRoot() / "other-card").string());  // only a choice changes it
    EXPECT_TRUE(holdsPicture(readSpot(engine.get(), recordOf(model.stored()[0].get()).id)));
}

TEST_F(NaviImportFinish, ARefusedStoreRemovesTheCopiesAndSaysSo) {
    torvek_testing::ScopedEnv zone("TZ", "UTC");
    framework::TestClock clock(importDay());
    const fs::path c = card();
    writeJpeg(c / "NAVI_IMG/SRAM_IMG/TK000001.jpg", 8, 8, Qt::red);
    NaviPointFile file;
    file.add("店", "", "", 0, 0, kNaviNoSound, kTokyoX, kTokyoY, (c / "NAVI_IMG/SRAM_IMG/TK000001.jpg").string());
    ASSERT_EQ(file.Write(3, c / "point/TK000001.V01"), 1);
    model.SetKind(kNaviPoints);
    model.FileChosen((c / "point/TK000001.V01").string());
    model.ReadFile();
    ASSERT_TRUE(model.LeaveListPage({0}));
    // Closed only after reading and choosing have succeeded, so Finish is the first step to meet
    // the closed database. TearDown calls CloseDB once more.
    com::call(engine.get(), recgrid::engine::CloseDB);  // the engine takes nothing now
    Messages messages;
    EXPECT_FALSE(model.Finish(request()));
    EXPECT_EQ(messages.texts(), Texts{"インポートに失敗しました"});
    // Besides the message, a failed import leaves no trace: no stored objects to show on the map
    // and, as checked next, no picture in the day folder that no record refers to.
    EXPECT_TRUE(model.stored().empty());
    EXPECT_FALSE(fs::exists(PictureDateFolder(pictures) / "TK000001.jpg"));
}

// Points imported into a database on a full disk: nothing is stored and the user learns which
// file and why, as for a database that cannot be written.
TEST_F(NaviImportFinish, ADatabaseOnAFullDiskIsNamedWithWhy) {
    // The disk must have room for a new database before it is filled.
    torvek_testing::SmallDisk disk("navi-full-database", {.size = "16m"});
    if (!disk.mounted()) GTEST_SKIP() << "a small filesystem is mounted only as root";
    // The fixture's database is open at this point. It is closed first, so that the engine works
    // on the one that lies on the small disk.
    com::call(engine.get(), recgrid::engine::CloseDB);
    const std::string full = makeDatabase("navi-full-database/user.dbm");
    ASSERT_EQ(com::call(engine.get(), recgrid::engine::OpenDB, full).toInt32(), 0);
    const fs::path c = card();
    NaviPointFile file;
    file.add("東京駅", "とうきょうえき", "", 0, 0, kNaviNoSound, kTokyoX, kTokyoY);
    file.add("横浜駅", "よこはまえき", "", 0, 0, kNaviNoSound, kTokyoX + 10, kTokyoY + 10);
    ASSERT_EQ(file.Write(3, c / "point/TK000001.V01"), 1);
    model.SetKind(kNaviPoints);
    model.FileChosen((c / "point/TK000001.V01").string());
    model.ReadFile();
    ASSERT_TRUE(model.LeaveListPage({0, 1}));
    const uintmax_t before = fs::file_size(full);
    // Filled as the last step before Finish. Creating and opening the database need free space,
    // and a failure there would end the test before the import is tried.
    ASSERT_TRUE(disk.fill());
    Messages messages;
    EXPECT_FALSE(model.Finish(request()));
    EXPECT_EQ(messages.texts(), Texts{std::string(kImportFailedText) + "\n" + full + "\nディスクに空きがありません。"});
    EXPECT_TRUE(model.stored().empty());
    // The failed write must not have cut the database short; growing is allowed.
    EXPECT_GE(fs::file_size(full), before);
    // The small disk goes away at the end of this body, before TearDown runs. The database on it
    // has to be closed by then, because a filesystem with open files can't be unmounted.
    com::call(engine.get(), recgrid::engine::CloseDB);
}

// Points with pictures imported while the pictures folder is on a full disk: the points are
// stored with their pictures, the end says how many pictures were not copied, naming the first and
// why, and the day folder holds no empty or partial copy.
TEST_F(NaviImportFinish, PicturesThatCannotBeCopiedAreCountedAndNamed) {
    torvek_testing::SmallDisk disk("navi-full-pictures", {.size = "1m"});
    if (!disk.mounted()) GTEST_SKIP() << "a small filesystem is mounted only as root";
    torvek_testing::ScopedEnv zone("TZ", "UTC");
    framework::TestClock clock(importDay());
    const fs::path c = card();
    writeJpeg(c / "NAVI_IMG/SRAM_IMG/TK000001.jpg", 320, 240, Qt::red);
    writeJpeg(c / "NAVI_IMG/SRAM_IMG/TK000002.jpg", 320, 240, Qt::green);
    NaviPointFile file;
    file.add("赤", "", "", 0, 0, kNaviNoSound, kTokyoX, kTokyoY, (c / "NAVI_IMG/SRAM_IMG/TK000001.jpg").string());
    file.add("緑", "", "", 0, 0, kNaviNoSound, kTokyoX + 9, kTokyoY, (c / "NAVI_IMG/SRAM_IMG/TK000002.jpg").string());
    ASSERT_EQ(file.Write(3, c / "point/TK000001.V01"), 1);
    model.SetKind(kNaviPoints);
    model.FileChosen((c / "point/TK000001.V01").string());
    model.ReadFile();
    ASSERT_TRUE(model.LeaveListPage({0, 1}));
    // Changed before request() is called, since that copies the path. The database stays where the
    // fixture put it, so storing works while copying fails.
    pictures = disk.dir() / "Pictures";
    // The day folder exists before the disk is filled, so the refusal falls on the picture file
    // itself and the message names that file instead of the folder.
    fs::create_directories(PictureDateFolder(pictures));
    ASSERT_TRUE(disk.fill());

    Messages messages;
    ASSERT_TRUE(model.Finish(request()));
    ASSERT_EQ(model.stored().size(), 2u);
    for (const auto& spot : model.stored()) {
        const recgrid::SpotObjInfoSpot s = readSpot(engine.get(), recordOf(spot.get()).id);
        // The picture in the record is read from the card and does not depend on the copy. Only
        // the link does, and without a copy there must be none, or it would lead nowhere.
        EXPECT_TRUE(holdsPicture(s)) << s.name;
        EXPECT_TRUE(linksOf(s.hyper_text).empty()) << s.name;
    }
    // Finish succeeds silently although two copies failed. The count is kept in the model and told
    // by TellDone, once the import is over.
    EXPECT_TRUE(messages.texts().empty());
    model.TellDone();
    const fs::path first = PictureDateFolder(pictures) / "TK000001.jpg";
    char sentence[512];
    // The format expects a long, hence 2L; a plain int would not match the conversion. The file
    // named below is the first in list order, given by its intended place in the day folder.
    std::snprintf(sentence, sizeof sentence, kPicturesNotCopiedFormat, 2L);
    EXPECT_EQ(messages.texts(),
              Texts{std::string(sentence) + "\n" + first.string() + "\nディスクに空きがありません。"});
    EXPECT_EQ(messages.shown.back().icon, ui::Icon::Warning);
    EXPECT_TRUE(fs::is_empty(PictureDateFolder(pictures))) << "a partial copy was left";
}

// Points with pictures imported when the folder object gave no pictures folder: the points are
// stored with their pictures and without links, and the end counts both pictures as not copied,
// naming the first on the card and why there is no folder, never the plain completion.
TEST_F(NaviImportFinish, WithoutAPicturesFolderThePicturesAreToldAsNotCopied) {
    const fs::path c = card();
    writeJpeg(c / "NAVI_IMG/SRAM_IMG/TK000001.jpg", 64, 48, Qt::red);
    writeJpeg(c / "NAVI_IMG/SRAM_IMG/TK000002.jpg", 64, 48, Qt::green);
    NaviPointFile file;
    file.add("赤", "", "", 0, 0, kNaviNoSound, kTokyoX, kTokyoY, (c / "NAVI_IMG/SRAM_IMG/TK000001.jpg").string());
    file.add("緑", "", "", 0, 0, kNaviNoSound, kTokyoX + 9, kTokyoY, (c / "NAVI_IMG/SRAM_IMG/TK000002.jpg").string());
    // A third point without a picture: the count at the end must say 2, as this one had nothing to
    // copy.
    file.add("無", "", "", 0, 0, kNaviNoSound, kTokyoX + 18, kTokyoY);
    ASSERT_EQ(file.Write(3, c / "point/TK000001.V01"), 1);
    model.SetKind(kNaviPoints);
    model.FileChosen((c / "point/TK000001.V01").string());
    model.ReadFile();
    ASSERT_TRUE(model.LeaveListPage({0, 1, 2}));
    NaviImportModel::FinishRequest r = request();
    // An empty folder together with the reason it is unknown. The reason travels with the request
    // and comes back at the end of the message.
    r.picturesFolder = PicturesFolder({}, "Torvekの部品（TorvekFolderObject）が見つかりません");

    Messages messages;
    ASSERT_TRUE(model.Finish(r));
    ASSERT_EQ(model.stored().size(), 3u);
    for (std::size_t i = 0; i < 2; ++i) {
        const recgrid::SpotObjInfoSpot s = readSpot(engine.get(), recordOf(model.stored()[i].get()).id);
        EXPECT_TRUE(holdsPicture(s)) << s.name;
        EXPECT_TRUE(linksOf(s.hyper_text).empty()) << s.name;
    }
    model.TellDone();
    char sentence[512];
    std::snprintf(sentence, sizeof sentence, kPicturesNotCopiedFormat, 2L);
    // There is no target path to name here, so the picture is named by its place on the card,
    // unlike a copy refused by the disk. The reason was passed without a full stop and is closed
    // with one.
    EXPECT_EQ(messages.texts(),
              Texts{std::string(sentence) + "\n" + (c / "NAVI_IMG/SRAM_IMG/TK000001.jpg").string() +
                    "\n画像フォルダが分かりません。Torvekの部品（TorvekFolderObject）が見つかりません。"});
    EXPECT_EQ(messages.shown.back().icon, ui::Icon::Warning);
}

// A copy that cannot be made names what refused it and why, and leaves nothing behind.
TEST(NaviImportPictures, ACopyThatCannotBeMadeLeavesNothingAndSaysWhatAndWhy) {
    torvek_testing::ScopedEnv zone("TZ", "UTC");
    framework::TestClock clock(importDay());
    const fs::path source = torvek_testing::dataRoot() / "card/TK000001.jpg";
    writeJpeg(source, 64, 64, Qt::red);
    // The cases separate the two steps that can fail, making the day folder and writing the file.
    // Where the folder can't be made, the folder is named as refused; where it already exists, the
    // target file is.
    const struct {
        const char* what;
        bool readOnly;
        bool dayFolderFirst;  // made before the disk is filled or closed
        bool dayFolderRefused;
        int error;
    } cases[] = {
        {"a full disk", false, true, false, ENOSPC},
        {"a read-only disk", true, false, true, EROFS},
        {"a read-only disk with the day's folder", true, true, false, EROFS},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        // A new disk for each case, since one that has been filled or made read-only can't serve
        // the next. It is released at the end of the loop body, before the name is used again.
        torvek_testing::SmallDisk disk("copy-refused", {.size = "1m"});
        if (!disk.mounted()) GTEST_SKIP() << "a small filesystem is mounted only as root";
        const fs::path pictures = disk.dir() / "Pictures";
        const fs::path day = PictureDateFolder(pictures);
        if (k.dayFolderFirst) fs::create_directories(day);
        // The source image and any day folder have to exist by now; after this nothing more can be
        // written to the small disk.
        ASSERT_TRUE(k.readOnly ? disk.remountReadOnly() : disk.fill());
        const PictureCopy copy = CopyIntoDateFolder(source, pictures);
        EXPECT_FALSE(copy);
        // On failure the copy's path stays empty, and refused and error say what was turned down
        // and with which errno value.
        EXPECT_TRUE(copy.copy.empty());
        EXPECT_EQ(copy.refused, k.dayFolderRefused ? day : day / "TK000001.jpg");
        EXPECT_EQ(copy.error, k.error);
        if (k.dayFolderFirst) {
            EXPECT_TRUE(fs::is_empty(day)) << "a partial copy was left";
        }
    }
}

// A reference counts only if it starts with a separator, names the card's picture folder in any
// letter case and leads to a regular file that is still on the card after links are followed. Both
// kinds of slash are accepted.
TEST(NaviImportPictures, ReferencesMustStayInTheCardsPictureFolder) {
    const fs::path c = card();
    const fs::path folder = c / "NAVI_IMG/SRAM_IMG";
    writeJpeg(folder / "TK000001.jpg", 4, 4, Qt::red);
    writeJpeg(c / "other/TK000001.jpg", 4, 4, Qt::red);
    // Present so that the two references through inner fail by rule: one names a folder instead of
    // a file, the other uses a ".." that would lead back to an existing picture.
    fs::create_directories(folder / "inner");
    writeJpeg(torvek_testing::dataRoot() / "home/secret.jpg", 4, 4, Qt::red);
    fs::create_symlink(torvek_testing::dataRoot() / "home/secret.jpg", folder / "away.jpg");
    fs::create_symlink(c / "other/TK000001.jpg", folder / "near.jpg");
    // A link in the middle of a path, not at its end. Checking just the last component for links
    // would let homelink\secret.jpg through.
    fs::create_symlink(torvek_testing::dataRoot() / "home", folder / "homelink");
    // No file means refused. Steps of "." and ".." are turned down as such, even where the path
    // would end inside the picture folder, as inner\..\TK000001.jpg does.
    const struct {
        const char* reference;
        std::optional<fs::path> file;
    } cases[] = {
        {"\\NAVI_IMG\\SRAM_IMG\\TK000001.jpg", folder / "TK000001.jpg"},
        {"/NAVI_IMG/SRAM_IMG/TK000001.jpg", folder / "TK000001.jpg"},
        {"\\navi_img\\Sram_Img\\tk000001.JPG", folder / "TK000001.jpg"},  // any case, the card's spelling
        {"\\NAVI_IMG\\SRAM_IMG\\near.jpg", c / "other/TK000001.jpg"},     // a link that stays on the card
        {"\\NAVI_IMG\\SRAM_IMG\\away.jpg", std::nullopt},                 // a link off the card
        {"\\NAVI_IMG\\SRAM_IMG\\homelink\\secret.jpg", std::nullopt},
        {"\\NAVI_IMG\\SRAM_IMG\\..\\..\\other\\TK000001.jpg", std::nullopt},
        {"\\NAVI_IMG\\SRAM_IMG\\inner\\..\\TK000001.jpg", std::nullopt},
        {"\\NAVI_IMG\\SRAM_IMG\\.\\TK000001.jpg", std::nullopt},
        {"\\other\\TK000001.jpg", std::nullopt},
        {"NAVI_IMG\\SRAM_IMG\\TK000001.jpg", std::nullopt},
        {"\\NAVI_IMG\\SRAM_IMG\\TK000009.jpg", std::nullopt},  // missing
        {"\\NAVI_IMG\\SRAM_IMG\\inner", std::nullopt},         // a folder
        {"\\NAVI_IMG\\SRAM_IMG\\", std::nullopt},
        {"", std::nullopt},
    };
    EXPECT_FALSE(CardPictureFile("", "\\NAVI_IMG\\SRAM_IMG\\TK000001.jpg"));  // no card: nothing
    for (const auto& k : cases) {
        SCOPED_TRACE(k.reference);
        const auto file = CardPictureFile(c, k.reference);
        ASSERT_EQ(file.has_value(), k.file.has_value());
        // The answer is the resolved path, not the one referred to: near.jpg yields the file in
        // other that it points to. The expected path is resolved as well, since the test folder
        // may itself lie behind a link.
        if (file) { EXPECT_EQ(*file, fs::canonical(*k.file)); }
    }
}

TEST(NaviImportPictures, CopiesKeepTheirNameOrTakeTheFirstFreeNumber) {
    torvek_testing::ScopedEnv zone("TZ", "UTC");
    framework::TestClock clock(importDay());
    const fs::path source = torvek_testing::dataRoot() / "card/TK000001.jpg";
    writeJpeg(source, 4, 4, Qt::red);
    const fs::path pictures = torvek_testing::dataRoot() / "picture-store";
    EXPECT_EQ(PictureDateFolder(pictures), pictures / "20260214");
    // Three copies of one source on the same day: the first keeps its name, the second gets 1 and
    // the third 2 behind the stem. The number is not added to the previous copy's name, which
    // would give TK00000111.
    const Texts names = {"TK000001.jpg", "TK0000011.jpg", "TK0000012.jpg"};
    for (const std::string& name : names) {
        EXPECT_EQ(CopyIntoDateFolder(source, pictures).copy, pictures / "20260214" / name);
    }
    // The next day has a folder of its own.
    clock.advance(std::chrono::hours(24));
    // The clock now says 15 February, so the copy goes into a new folder where the plain name is
    // free again and numbering starts over.
    EXPECT_EQ(CopyIntoDateFolder(source, pictures).copy, pictures / "20260215" / "TK000001.jpg");
    // A source that does not exist is named itself as refused, where a full or read-only disk
    // names the target. The day folder already exists here, so an empty target file left by the
    // attempt would show in the listing below.
    const PictureCopy missing = CopyIntoDateFolder(torvek_testing::dataRoot() / "card/none.jpg", pictures);
    EXPECT_TRUE(missing.copy.empty());
    EXPECT_EQ(missing.refused, torvek_testing::dataRoot() / "card/none.jpg");
    EXPECT_EQ(missing.error, ENOENT);
    Texts left;
    for (const auto& entry : fs::directory_iterator(pictures / "20260215")) left.push_back(entry.path().filename());
    EXPECT_EQ(left, Texts{"TK000001.jpg"}) << "the missing picture left a file";
}

}  // namespace
