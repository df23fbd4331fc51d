// The record wizard's file transfers inside the page manager, over the map pane on the map control
// double: the location pages with the folder object of the AppServices module and the file dialogs
// answered through the dialog runner's hook, the export and import runs over files the project's
// writers make in the test's data root, the outcome pages and the imported route's confirmation.
#include "navpilot/pages/record/record_transfer.h"
#include "navpilot/pages/record/record_location_pages.h"
#include "navpilot/pages/record/record_run_pages.h"

#include "appservices/appservices_interfaces.h"
#include "geostore/coord_unit.h"
#include "geostore/geometry/tk_point.h"
#include "geostore/unit_code.h"
#include "navpilot/core/guide_route.h"
#include "navpilot/core/navi_file_exchange.h"
#include "navpilot/core/route_bag_access.h"
#include "navpilot/core/route_file.h"
#include "navpilot/core/route_guide.h"
#include "navpilot/core/route_holder.h"
#include "navpilot/core/route_point_bags.h"
#include "navpilot/core/track_log.h"
#include "navpilot/pages/navigation/navigation_common.h"
#include "navpilot/pages/record/tests/record_test_points.h"
#include "navpilot/pages/testing/page_frame.h"
#include "navpilot/shell/map/map_overlay.h"
#include "navpilot/shell/map/spot_conversions.h"
#include "navpilot/shell/page_keys.h"
#include "pathfinder/pathfinder_interfaces.h"
#include "platform/com/bstr.h"
#include "platform/com/class_factory.h"
#include "platform/com/class_registry.h"
#include "platform/com/object.h"
#include "platform/registry/registry.h"
#include "platform/ui/file_filter.h"
#include "platform/ui/runners.h"
#include "testing/installed_maps.h"
#include "testing/mapfolder/map_folder_builder.h"
#include "testing/mapfolder/road_network.h"
#include "testing/small_disk.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace keys = navpilot::keys;
using navpilot::CNaviPoint;
using navpilot::CPageTransitionData;
using navpilot::CPageView;
using navpilot::PageItemKind;
using navpilot::PageTemplate;
using navpilot::RecordTask;
using navpilot_test::PageFrame;
using Strings = std::vector<std::string>;

using navpilot_test::kBaseX;
using navpilot_test::kBaseY;
using navpilot_test::kSecond;

// A named position in the form the tests compare. Equality takes the name and both coordinates, so
// a vector of these fails to match when a point is renamed, shifted or out of order.
struct Point {
    std::string name;
    CNaviPoint at;
    friend bool operator==(const Point& a, const Point& b) {
        return a.name == b.name && a.at.x == b.at.x && a.at.y == b.at.y;
    }
};

// gtest picks this up when a comparison of Point vectors fails. Without it the failure message
// would show raw bytes instead of names and coordinates.
std::ostream& operator<<(std::ostream& out, const Point& p) {
    return out << p.name << " (" << p.at.x << ", " << p.at.y << ")";
}

// The default route, in travel order. Offsets are in seconds of arc from the base point
// 139°45'00", 35°40'00": the second point is at 139°45'40", 35°40'20" and the third at 139°46'30",
// 35°39'30". The third turns back south, so the two legs run in different directions. The base
// values are constexpr, so this list doesn't depend on the order of static initialisation.
const std::vector<Point> kPoints = {{"出発地", CNaviPoint(kBaseX, kBaseY)},
                                    {"経由地", CNaviPoint(kBaseX + 40 * kSecond, kBaseY + 20 * kSecond)},
                                    {"目的地", CNaviPoint(kBaseX + 90 * kSecond, kBaseY - 30 * kSecond)}};

// Makes the route-point list a holder is attached to: one node bag per point, added at the tail so
// the list keeps the vector's order. The checks are EXPECT because ASSERT needs a function that
// returns void.
com::Ptr<corebag::IObjectCollection2> pointList(const std::vector<Point>& points) {
    auto list = navpilot::CreateObjectCollection().query<corebag::IObjectCollection2>();
    EXPECT_TRUE(list);
    for (const Point& p : points)
        EXPECT_EQ(list->AddTail(navpilot::CreateNodeBag(p.name, p.at, false).get()), com::S_OK);
    return list;
}

// The sections of a route object: each one's name and first position.
std::vector<Point> sectionsOf(com::IUnknown* route) {
    navpilot::CGuideRoute guide;
    guide.SetRoute(route);
    std::vector<Point> sections;
    // A straight route has one section per point, the destination included, so a route built from
    // kPoints gives three entries here and can be compared with kPoints directly.
    for (int32_t s = 0; s < guide.GetSectionCount(); ++s) {
        const navpilot::CNaviPointEx at = guide.GetItemPoint(s);
        sections.push_back({guide.GetSectionName(s), CNaviPoint(at.x, at.y)});
    }
    return sections;
}

// The positions of a log, with the oldest first. Only x and y are taken, so anything else a track
// point holds has no part in the comparisons made with the result.
std::vector<CNaviPoint> pointsOf(const navpilot::CTrackLog& log) {
    std::vector<CNaviPoint> points;
    for (int32_t i = 0; i < log.GetCount(); ++i) {
        navpilot::CTrackPoint p;
        log.GetPointFromOldest(p, i);
        points.emplace_back(p.x, p.y);
    }
    return points;
}

// The sizes are compared first, which also keeps the index into b in range. Order counts: the same
// points reversed are a different track.
bool samePoints(const std::vector<CNaviPoint>& a, const std::vector<CNaviPoint>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].x != b[i].x || a[i].y != b[i].y) return false;
    return true;
}

// A page the transfers lead to that is written elsewhere, or where a test starts: it keeps the
// data it was entered with.
class TargetPage : public CPageView {
public:
    TargetPage(const char* id, QObject* owner)
        : CPageView(id, PageTemplate{240, 300, {{1019, PageItemKind::Static, id, 0, 0, 240, 28}}}, owner) {}
    // Keeps a copy of the data, replaced on each entry, so entered describes the latest visit
    // only. Null data, as in GoTo("START", nullptr), becomes empty data. Returning true accepts
    // the entry.
    bool OnEnterPage(CPageTransitionData* incoming) override {
        entered = incoming ? *incoming : CPageTransitionData{};
        ++entries;
        return true;
    }
    CPageTransitionData entered;
    // Lets a test tell a page that was entered once from one that was entered again or not at all.
    int entries = 0;
};

// What the file dialog was opened with.
struct DialogSeen {
    // True for a save dialog, false for one that opens an existing file.
    bool save = false;
    // The filter text split at ";;", one string per entry, so the size is the number of formats
    // offered.
    QStringList filters;
    int filterIndex = 0;  // the filter shown first, from 1 (0: the first)
    // Stored in lower case by AnswerDialog, so expected values must be written in lower case.
    QString suffix;
};

// A route engine whose search always fails.
class FailingEngine : public com::Object<FailingEngine, pathfinder::IRouteSearch> {
public:
    static constexpr com::ClassInfo classInfo{.clsid = pathfinder::CLSID_PathFinderEngine,
                                              .name = "FailingEngine",
                                              .progId = pathfinder::kPathFinderEngineProgId};
    // Ignores the request, counts the call and fails with a null route and error code 1. The
    // counter lets a test tell a search that failed from one that was not asked for.
    com::HRESULT Search(com::IUnknown*, pathfinder::IRouteSearchStatusCallback*, com::IUnknown** out,
                        int32_t* errorCode) override {
        ++*searches;
        if (out) *out = nullptr;
        if (errorCode) *errorCode = 1;
        return com::E_FAIL;
    }
    // Must be set before the first search, which dereferences it unchecked; the factory in
    // ServeFailingEngine does so. It points to the fixture's counter because a new engine is made
    // for each request.
    int* searches = nullptr;
};

// Runs the location, run and outcome pages in one page frame and gives them route and track
// objects the tests can inspect. A typical test calls Open to place a task on a page, acts through
// Click, TypeTitle or AnswerDialog, and lets FinishJob bring the worker's outcome to the screen;
// Export and Import bundle those steps. What a test changes process-wide, the dialog hooks and the
// class registration, is undone in TearDown.
class RecordTransferTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(frame.mapReady);
        // The pages reach the overlay, guide, holder, guided route and driven track through the
        // frame's system and data. They are the fixture's own objects, so a test sees directly
        // what a page did to them.
        frame.system.routeOverlay = &routeOverlay;
        frame.system.routeGuide = &guide;
        frame.mapPane.AddOverlay(&routeOverlay);
        frame.data.routeHolder = &holder;
        frame.data.guideRoute = &guided;
        frame.data.drivenTrackLog = &driven;
        start = new TargetPage("START", &frame);
        // The two database targets take the places the database page leads to: RECORD02111 for an
        // export, RECORD02211 for an import. They only record the task handed to them.
        databaseTarget = new TargetPage("RECORD02111", &frame);
        databasePick = new TargetPage("RECORD02211", &frame);
        trackPreview = new TargetPage(navpilot::kRecordTrackPreviewPageId, &frame);
        // The four target pages and the nine real ones. A page has to be registered before a
        // switch can reach it, so a new step in the wizard needs its page added here.
        for (CPageView* page : std::vector<CPageView*>{
                 start, databaseTarget, databasePick, trackPreview, new navpilot::CRecord0211(&frame.site, &frame),
                 new navpilot::CRecord0212(&frame.site, &frame), new navpilot::CRecord02C1(&frame.site, &frame),
                 new navpilot::CRecord02C2(&frame.site, &frame), new navpilot::CRecord02C3(&frame.site, &frame),
                 new navpilot::CRecord02C4(&frame.site, &frame), new navpilot::CRecord02C0(&frame.site, &frame),
                 new navpilot::CRecord02C01(&frame.site, &frame), new navpilot::CRecord02C011(&frame.site, &frame)})
            ASSERT_TRUE(frame.manager->RegisterPage(page));
        frame.pane.show();

        // The holder comes first because the guided route is built from its collection. Both then
        // describe kPoints, which the export tests rely on when they compare a file with the
        // guided route.
        holder.Attach(pointList(kPoints).get());
        guided.SetRoute(navpilot::BuildStraightRoute(holder.GetCollection()).get());
        guide.SetPositioningState(navpilot::kPositioningFix);
        // Five points, each 10 seconds of arc further in x and 3 in y, so the last lies 40 and 12
        // seconds from the base. The format test expects exactly these positions back from each
        // track format.
        for (int i = 0; i < 5; ++i) {
            navpilot::CTrackPoint p;
            p.x = kBaseX + i * 10 * kSecond;
            p.y = kBaseY + i * 3 * kSecond;
            driven.AddPoint(p);
        }
        folder = torvek_testing::dataRoot() / "files";
        std::filesystem::create_directories(folder);
        ReadFolders();
    }
    // The hooks and the engine's factory belong to the process and hold this fixture's address, so
    // they must go before the fixture does, or a later test could call into a dead object. A test
    // that expects a message box has to clear boxes itself. The streamed front() is evaluated only
    // when the check fails, so it isn't called on an empty list.
    void TearDown() override {
        ui::setDialogHook({});
        ui::setFileChooserHook({});
        if (cookie_) com::CoRevokeClassObject(cookie_);
        EXPECT_TRUE(frame.boxes.empty()) << frame.boxes.front();
    }

    // Takes the expected default folders from the folder object itself, so the tests don't depend
    // on where the data root lies. It needs the object's prog id to be registered still.
    void ReadFolders() {
        auto folders = com::tryCreateInstance<appservices::ITorvekFolder>(appservices::kTorvekFolderProgId);
        ASSERT_TRUE(folders);
        // Takes a pointer to one of the getters, so the three folders share the same reading and
        // checking.
        auto read = [&](auto get) {
            com::Bstr text;
            EXPECT_EQ(((*folders).*get)(text.put()), com::S_OK);
            std::string f = text.str();
            // The pages show a folder with its closing slash, so "/data/files" becomes
            // "/data/files/". An empty answer stays empty, since adding a slash would turn it into
            // the root folder.
            if (!f.empty() && f.back() != '/') f += '/';
            return f;
        };
        databases = read(&appservices::ITorvekFolder::get_DatabasesFolder);
        routes = read(&appservices::ITorvekFolder::get_RouteFolder);
        tracks = read(&appservices::ITorvekFolder::get_TrackFolder);
    }

    // Written by RecordTask itself, so the keys and value types are the ones its From reads on the
    // page.
    static CPageTransitionData TaskData(const RecordTask& task) {
        CPageTransitionData data;
        task.WriteTo(data);
        return data;
    }
    // From the start page to the page with the data, as the choice pages go there.
    void Open(const char* page, const CPageTransitionData& data) {
        // Starting from START each time means the page is entered afresh even when it is already
        // the current one. GoToPage only posts the switch, so the page isn't current until Pump
        // has delivered it.
        frame.manager->GoTo("START", nullptr);
        start->GoToPage(page, data);
        frame.Pump();
        ASSERT_EQ(frame.CurrentId(), page);
    }
    // Lets the current page's job end and its outcome be shown.
    void FinishJob() {
        // One round waits for the worker, lets Qt deliver its queued results and then delivers the
        // page switch they post. It stops as soon as the page changes. If the outcome is already
        // on screen, the rounds pass without effect. After four rounds it gives up silently, so
        // the caller has to check which page it is on.
        for (int round = 0; round < 4; ++round) {
            CPageView* page = frame.Current();
            if (!page) return;
            page->WaitForWork();
            QApplication::processEvents();
            frame.Pump();
            if (frame.Current() == page) return;
        }
    }
    QWidget* Item(int32_t id) const { return frame.Current()->GetItem(id); }
    std::string Text(int32_t id) const { return frame.Current()->GetItemText(id); }
    bool NextEnabled() const { return Item(navpilot::kNextButtonId)->isEnabled(); }
    void Click(int32_t id) {
        auto* button = qobject_cast<QAbstractButton*>(Item(id));
        ASSERT_NE(button, nullptr) << id;
        // The two answers are radio buttons, which react on their mark and text only, so the click
        // goes 6 pixels from the left at half height. An empty QPoint means the centre of the
        // widget. A further radio button on these pages would need its id added here.
        const bool radio = id == navpilot::kAdoptYesId || id == navpilot::kAdoptNoId;
        QTest::mouseClick(button, Qt::LeftButton, {}, radio ? QPoint(6, button->height() / 2) : QPoint());
        frame.Pump();
    }
    // Types with key events, so the page sees the edit as it would a user's. The selected old text
    // is deleted by a key of its own because an empty text sends no further keys; TypeTitle("")
    // would otherwise leave the old title in place.
    void TypeTitle(const std::string& text) {
        auto* edit = qobject_cast<QLineEdit*>(Item(navpilot::kFileTitleEditId));
        ASSERT_NE(edit, nullptr);
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, QString::fromStdString(text));
    }
    // The next file dialog chooses the path (none: cancelled).
    void AnswerDialog(std::optional<std::string> path) {
        // The hook stays until the next AnswerDialog or TearDown, so any further dialog gets the
        // same answer. The path is captured by value because the hook outlives this call.
        ui::setFileChooserHook([this, path](const ui::FileChooserRequest& r) -> std::vector<std::string> {
            // The location pages pick exactly one file, so a dialog for several files or for a
            // folder is an error here.
            EXPECT_NE(r.choice, ui::FileChoice::OpenMany);
            EXPECT_NE(r.choice, ui::FileChoice::Folder);
            // Recorded before the answer is given, so a cancelled dialog is counted and can be
            // examined too.
            dialogs.push_back({r.choice == ui::FileChoice::Save,
                               QString::fromStdString(ui::nameFiltersOf(r.filter)).split(QStringLiteral(";;")),
                               r.filterIndex, QString::fromStdString(r.defaultSuffix).toLower()});
            if (!path) return {};
            return {*path};
        });
    }
    // Exports through the file page: the task's location typed in, then the run.
    void Export(int32_t dataType, const std::string& title, const std::string& extension) {
        Open(navpilot::kRecordFilePageId,
             TaskData(RecordTask{navpilot::kRecordExport, dataType, title, folder.string() + "/", extension}));
        // Cleared after Open, so that Visited sees only the switches this run causes.
        frame.posted.clear();
        Click(navpilot::kNextButtonId);
        FinishJob();
        ASSERT_TRUE(Visited(navpilot::kRecordExportRunPageId));
    }
    void Import(int32_t dataType, const std::string& title, const std::string& extension) {
        Open(navpilot::kRecordFilePageId,
             TaskData(RecordTask{navpilot::kRecordImport, dataType, title, folder.string() + "/", extension}));
        // An import offers Next only when its file exists. Checking here reports a wrong name or
        // an export that wrote nothing at its source, rather than as a later failure on some page.
        ASSERT_TRUE(NextEnabled()) << title << "." << extension;
        frame.posted.clear();
        Click(navpilot::kNextButtonId);
        FinishJob();
        ASSERT_TRUE(Visited(navpilot::kRecordImportRunPageId));
    }
    // Whether a page switch since the last clear went to the page (the run may end before the test
    // looks).
    bool Visited(const char* page) const {
        for (const auto& m : frame.posted)
            if (m.kind == navpilot::kPageGoTo && m.target == page) return true;
        return false;
    }
    // The imported object is found in a different place for each data type: a track in the data
    // handed to the preview target, a route in the real preview page. On another page, such as the
    // error page, the result is null.
    com::IUnknown* ImportedObject() const {
        if (frame.CurrentId() == navpilot::kRecordTrackPreviewPageId)
            return trackPreview->entered.GetObject(keys::kObject);
        auto* preview = dynamic_cast<navpilot::CRecord02C0*>(frame.Current());
        return preview ? preview->GetPreviewRoute().GetRoute() : nullptr;
    }
    // Reads the track back out of the object handed to the preview. An object without a dispatch
    // interface is reported and gives an empty list, which can't match the five driven points.
    std::vector<CNaviPoint> ImportedTrack() const {
        navpilot::CTrackLog log;
        auto spot = com::Ptr<com::IUnknown>(trackPreview->entered.GetObject(keys::kObject)).query<com::IDispatch>();
        EXPECT_TRUE(spot);
        if (spot) {
            EXPECT_TRUE(navpilot::LoadTrackFromSpot(spot.get(), &log));
        }
        return pointsOf(log);
    }
    // Serves a route engine that fails every search under the engine's class.
    void ServeFailingEngine() {
        using Make = std::function<com::Ptr<com::IUnknown>()>;
        // Makes a new engine for each request, all sharing the fixture's counter. The factory
        // captures this, so the registration must be revoked before the fixture is gone; the
        // cookie is kept for TearDown to do that.
        auto factory = com::make<com::FunctionFactory<Make>>(Make([this]() -> com::Ptr<com::IUnknown> {
            auto engine = com::make<FailingEngine>();
            engine->searches = &failedSearches;
            return com::Ptr<com::IUnknown>(engine->identity());
        }));
        ASSERT_EQ(com::CoRegisterClassObject(pathfinder::CLSID_PathFinderEngine, factory->identity(),
                                             com::CLSCTX_INPROC_SERVER, 0, &cookie_),
                  com::S_OK);
    }
    // Follows folder, so a test that points folder at another place moves the exports and the
    // paths it expects together.
    std::string File(const std::string& name) const { return (folder / name).string(); }

    // Destroyed after the frame, which lets go of its overlays first.
    navpilot::CRouteOverlay routeOverlay;
    navpilot::CRouteGuide guide;
    navpilot::CRouteHolder holder;
    navpilot::CGuideRoute guided;
    navpilot::CTrackLog driven;
    PageFrame frame;
    // These pages are created with the frame as their owner; the fixture only points at them and
    // must not delete them.
    TargetPage* start = nullptr;
    TargetPage* databaseTarget = nullptr;
    TargetPage* databasePick = nullptr;
    TargetPage* trackPreview = nullptr;
    std::filesystem::path folder;
    // The default folders as the folder object gives them, each ending in a slash unless it is
    // empty.
    std::string databases, routes, tracks;
    std::vector<DialogSeen> dialogs;
    // The total over all failing engines made during one test.
    int failedSearches = 0;

private:
    // Zero while no class object is registered, which is how TearDown knows whether there is one
    // to revoke.
    uint32_t cookie_ = 0;
};

// ---- the texts and the filters

TEST(RecordTransferTexts, FindFilterIndexCountsTheEntriesOfTheFilter) {
    struct Case {
        const char* filter;
        const char* extension;
        int32_t index;
    };
    // Entries count from 1, and 0 means no match. The position belongs to the filter, not to the
    // extension: v01 is second among the route formats and first among the track formats. The
    // comparison respects case, so "TRK" finds nothing. In the filter that opens with "(*.rml)"
    // that entry isn't counted either, so v01 gets 1 and not 2. An entry without its "|" pattern
    // part gives 0.
    const Case cases[] = {
        {navpilot::kRouteFileFilter, "rml", 1},
        {navpilot::kRouteFileFilter, "v01", 2},
        {navpilot::kRouteFileFilter, "rot", 3},
        {navpilot::kRouteFileFilter, "trc", 0},
        {navpilot::kTrackFileFilter, "v01", 1},
        {navpilot::kTrackFileFilter, "trc", 2},
        {navpilot::kTrackFileFilter, "trk", 3},
        {navpilot::kTrackFileFilter, "TRK", 0},
        {navpilot::kTrackFileFilter, "rml", 0},
        {navpilot::kDatabaseFilter, "dbm", 1},
        // An entry whose "(*." opens the filter is nobody's.
        {"(*.rml)|*.rml|ロードディスク(*.v01)|*.v01||", "rml", 0},
        {"(*.rml)|*.rml|ロードディスク(*.v01)|*.v01||", "v01", 1},
        {"", "rml", 0},
        {"壊れた(*.rml)", "rml", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(navpilot::FindFilterIndex(c.filter, c.extension), c.index) << c.filter << " " << c.extension;
}

// Format names ignore the case of the extension, unlike FindFilterIndex, and rot and trc share one
// name. An extension that is no route or track format, such as dbm, gives an empty name. The error
// texts take the direction first and the data type second: 0, 0 is a route export, 1, 1 a track
// import.
TEST(RecordTransferTexts, FormatNamesWordsAndChosenFiles) {
    EXPECT_EQ(navpilot::FormatNameOf("rml"), "Nav Pilotルート形式");
    EXPECT_EQ(navpilot::FormatNameOf("V01"), "ロードディスク TypeII形式");
    EXPECT_EQ(navpilot::FormatNameOf("rot"), "ロードディスク Vol.1,2,3形式");
    EXPECT_EQ(navpilot::FormatNameOf("Trc"), "ロードディスク Vol.1,2,3形式");
    EXPECT_EQ(navpilot::FormatNameOf("TRK"), "Torvek 軌跡テキスト形式");
    EXPECT_EQ(navpilot::FormatNameOf("dbm"), "");
    EXPECT_EQ(navpilot::TransferErrorTitle(0, 0), "ルートの書き出し失敗");
    EXPECT_EQ(navpilot::TransferErrorText(1, 1), "軌跡の読み込みは失敗しました。");

    struct Case {
        const char* path;
        const char* folder;
        const char* title;
        const char* extension;
    };
    // The folder ends at the last slash and keeps it; only then is the last dot of the remaining
    // name looked for. So the dot in "trip.v1/" is not taken for an extension, and "a.b.rml" gives
    // the title "a.b" with "rml". A dot that opens the name starts no extension: ".rml" is all
    // title.
    for (const Case& c :
         {Case{"/data/trip.trc", "/data/", "trip", "trc"}, Case{"/data/trip/trip", "/data/trip/", "trip", ""},
          Case{"/data/trip.v1/trip", "/data/trip.v1/", "trip", ""}, Case{"/data/a.b.rml", "/data/", "a.b", "rml"},
          Case{"/data/.rml", "/data/", ".rml", ""}}) {
        const navpilot::ChosenFile file = navpilot::SplitChosenFile(c.path);
        EXPECT_EQ(file.folder, c.folder) << c.path;
        EXPECT_EQ(file.title, c.title) << c.path;
        EXPECT_EQ(file.extension, c.extension) << c.path;
    }
}

// ---- the location pages

TEST_F(RecordTransferTest, TheFilePageStartsFromTheDataTypesDefaults) {
    // The three empty fields ask the page for its defaults. For a route these are the title "ルート",
    // the route folder and the rml format; for a track, below, "軌跡", the track folder and v01.
    Open(navpilot::kRecordFilePageId,
         TaskData(RecordTask{navpilot::kRecordExport, navpilot::kRecordRoute, "", "", ""}));
    EXPECT_EQ(Text(navpilot::kPageTitleId), "ルートの書き出し");
    EXPECT_EQ(Text(navpilot::kPageTextId), "ルートを書き出すファイル名称を設定してください。");
    EXPECT_EQ(Text(navpilot::kFileTitleEditId), "ルート");
    EXPECT_EQ(Text(navpilot::kFolderTextId), routes);
    EXPECT_EQ(Text(navpilot::kFormatNameId), "Nav Pilotルート形式");
    // An export doesn't need the file to exist, so Next is available from the start.
    EXPECT_TRUE(NextEnabled());

    Open(navpilot::kRecordFilePageId,
         TaskData(RecordTask{navpilot::kRecordImport, navpilot::kRecordTrack, "", "", ""}));
    EXPECT_EQ(Text(navpilot::kPageTitleId), "軌跡の読み込み");
    EXPECT_EQ(Text(navpilot::kFileTitleEditId), "軌跡");
    EXPECT_EQ(Text(navpilot::kFolderTextId), tracks);
    EXPECT_EQ(Text(navpilot::kFormatNameId), "ロードディスク TypeII形式");
    // Nothing to import there yet.
    EXPECT_FALSE(NextEnabled());

    // Values that came with the task stay.
    Open(navpilot::kRecordFilePageId,
         TaskData(RecordTask{navpilot::kRecordExport, navpilot::kRecordTrack, "", "/elsewhere/", "trk"}));
    // Each field is filled on its own: the empty title gets its default while the given folder and
    // extension are kept.
    EXPECT_EQ(Text(navpilot::kFileTitleEditId), "軌跡");
    EXPECT_EQ(Text(navpilot::kFolderTextId), "/elsewhere/");
    EXPECT_EQ(Text(navpilot::kFormatNameId), "Torvek 軌跡テキスト形式");
}

TEST_F(RecordTransferTest, TheDatabasePageStartsInTheDatabasesFolderAndNeedsTheFile) {
    Open(navpilot::kRecordDatabasePageId,
         TaskData(RecordTask{navpilot::kRecordImport, navpilot::kRecordTrack, "", "", ""}));
    EXPECT_EQ(Text(navpilot::kPageTextId), "軌跡を読み込むTorvek3互換データベースを選択してください。");
    EXPECT_EQ(Text(navpilot::kFileTitleTextId), navpilot::kDefaultDatabaseTitle);
    EXPECT_EQ(Text(navpilot::kFolderTextId), databases);
    // The default database is only a suggestion. Nothing exists under that name yet, and an import
    // can't go on without its file.
    EXPECT_FALSE(NextEnabled());

    // Chosen through the dialog: an open dialog for databases.
    std::ofstream(File("spots.dbm")) << "x";
    AnswerDialog(File("spots.dbm"));
    Click(navpilot::kChooseFileButtonId);
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_FALSE(dialogs[0].save);
    EXPECT_EQ(dialogs[0].suffix, "dbm");
    EXPECT_EQ(Text(navpilot::kFileTitleTextId), "spots");
    EXPECT_EQ(Text(navpilot::kFolderTextId), folder.string() + "/");
    ASSERT_TRUE(NextEnabled());
    // Next passes the task on with the location chosen in the dialog. The import page must get the
    // full path together with the unchanged direction and data type.
    Click(navpilot::kNextButtonId);
    ASSERT_EQ(frame.CurrentId(), "RECORD02211");
    const RecordTask handed = RecordTask::From(&databasePick->entered);
    EXPECT_EQ(handed.FullPath(), File("spots.dbm"));
    EXPECT_EQ(handed.readWrite, navpilot::kRecordImport);
    EXPECT_EQ(handed.dataType, navpilot::kRecordTrack);

    // An export goes to the store page.
    Open(navpilot::kRecordDatabasePageId,
         TaskData(RecordTask{navpilot::kRecordExport, navpilot::kRecordRoute, "spots", folder.string() + "/", "dbm"}));
    Click(navpilot::kNextButtonId);
    EXPECT_EQ(frame.CurrentId(), "RECORD02111");
    EXPECT_EQ(databaseTarget->entries, 1);
}

// The database chosen for one export or import is offered again by the next task's database page,
// while the file is there; once it is gone the page starts from the default database again.
TEST_F(RecordTransferTest, TheDatabasePageOffersTheDatabaseChosenBefore) {
    // The temporary stream closes at the end of the statement, so the file is on disk before the
    // page looks for it. Its content doesn't matter here, as the page only asks whether the file
    // is there.
    std::ofstream(File("spots.dbm")) << "x";
    Open(navpilot::kRecordDatabasePageId,
         TaskData(RecordTask{navpilot::kRecordExport, navpilot::kRecordTrack, "", "", ""}));
    AnswerDialog(File("spots.dbm"));
    Click(navpilot::kChooseFileButtonId);
    ASSERT_EQ(Text(navpilot::kFileTitleTextId), "spots");

    // These tasks carry no location, so what the page shows can only be the remembered choice. It
    // was made in a track export that did not go on to Next, and it has to hold for the other
    // direction and the other data type as well.
    for (const auto& [readWrite, dataType] : {std::pair{navpilot::kRecordImport, navpilot::kRecordRoute},
                                              std::pair{navpilot::kRecordExport, navpilot::kRecordRoute}}) {
        Open(navpilot::kRecordDatabasePageId, TaskData(RecordTask{readWrite, dataType, "", "", ""}));
        EXPECT_EQ(Text(navpilot::kFileTitleTextId), "spots") << readWrite << dataType;
        EXPECT_EQ(Text(navpilot::kFolderTextId), folder.string() + "/");
        EXPECT_TRUE(NextEnabled());
    }

    // Removing the file is the only thing that changes before the next task, so the return to the
    // default comes from the check that the remembered database still exists.
    std::filesystem::remove(File("spots.dbm"));
    Open(navpilot::kRecordDatabasePageId,
         TaskData(RecordTask{navpilot::kRecordImport, navpilot::kRecordTrack, "", "", ""}));
    EXPECT_EQ(Text(navpilot::kFileTitleTextId), navpilot::kDefaultDatabaseTitle);
    EXPECT_EQ(Text(navpilot::kFolderTextId), databases);
}

TEST_F(RecordTransferTest, ChoosingAFileSplitsItIntoFolderTitleAndExtension) {
    Open(navpilot::kRecordFilePageId,
         TaskData(RecordTask{navpilot::kRecordExport, navpilot::kRecordTrack, "", "", ""}));
    AnswerDialog(File("trip.trc"));
    Click(navpilot::kChooseFileButtonId);
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_TRUE(dialogs[0].save);
    EXPECT_EQ(dialogs[0].filters.size(), 3);
    // The default extension v01 is the track filter's first entry.
    EXPECT_EQ(dialogs[0].filterIndex, 1);
    // The page keeps the chosen path in three parts and shows the extension only by its format
    // name; "trip.trc" becomes the title "trip" and the format of trc.
    EXPECT_EQ(Text(navpilot::kFileTitleEditId), "trip");
    EXPECT_EQ(Text(navpilot::kFolderTextId), folder.string() + "/");
    EXPECT_EQ(Text(navpilot::kFormatNameId), "ロードディスク Vol.1,2,3形式");
    // The next dialog opens on the entry of the chosen format.
    AnswerDialog(std::nullopt);
    Click(navpilot::kChooseFileButtonId);
    ASSERT_EQ(dialogs.size(), 2u);
    // The preselected entry follows the current extension: trc is the second entry of the track
    // filter. The cancelled dialog must leave the title, and the rest of the location, as they
    // were.
    EXPECT_EQ(dialogs[1].filterIndex, 2);
    EXPECT_EQ(Text(navpilot::kFileTitleEditId), "trip");

    // A file named as its folder keeps the folder.
    std::filesystem::create_directories(folder / "trip");
    AnswerDialog(File("trip/trip"));
    Click(navpilot::kChooseFileButtonId);
    EXPECT_EQ(Text(navpilot::kFolderTextId), folder.string() + "/trip/");
    EXPECT_EQ(Text(navpilot::kFileTitleEditId), "trip");
}

// The two lookups treat case differently: FormatNameOf finds "TRK", FindFilterIndex doesn't. The
// index 0 it returns is passed to the dialog, which then shows its own first entry.
TEST_F(RecordTransferTest, AnUpperCaseExtensionShowsItsFormatButPreselectsNoEntry) {
    Open(navpilot::kRecordFilePageId,
         TaskData(RecordTask{navpilot::kRecordImport, navpilot::kRecordTrack, "trip", folder.string() + "/", "TRK"}));
    EXPECT_EQ(Text(navpilot::kFormatNameId), "Torvek 軌跡テキスト形式");
    AnswerDialog(std::nullopt);
    Click(navpilot::kChooseFileButtonId);
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_FALSE(dialogs[0].save);
    // The dialog's own first entry, not the .trk one.
    EXPECT_EQ(dialogs[0].filterIndex, 0);
}

TEST_F(RecordTransferTest, NextFollowsTheTypedTitle) {
    // The only file in place is drive.trk. The page must therefore look for the file again on
    // every edit of the title: "drive" enables Next, and dropping one letter disables it.
    std::ofstream(File("drive.trk")) << "16\n";
    Open(navpilot::kRecordFilePageId,
         TaskData(RecordTask{navpilot::kRecordImport, navpilot::kRecordTrack, "none", folder.string() + "/", "trk"}));
    EXPECT_FALSE(NextEnabled());
    TypeTitle("drive");
    EXPECT_TRUE(NextEnabled());
    TypeTitle("driv");
    EXPECT_FALSE(NextEnabled());

    Open(navpilot::kRecordFilePageId,
         TaskData(RecordTask{navpilot::kRecordExport, navpilot::kRecordTrack, "drive", folder.string() + "/", "trk"}));
    EXPECT_TRUE(NextEnabled());
    // These titles name no file or would lead out of the chosen folder, since title and folder are
    // joined into one path. An export has to turn them down by the title alone, because it doesn't
    // ask for an existing file.
    for (const char* title : {"", ".", "..", "../up", "a/b"}) {
        TypeTitle(title);
        EXPECT_FALSE(NextEnabled()) << title;
        // A disabled button ignores the click, so the page must still be the file page afterwards.
        Click(navpilot::kNextButtonId);
        EXPECT_EQ(frame.CurrentId(), navpilot::kRecordFilePageId) << title;
    }
    TypeTitle("new track");
    EXPECT_TRUE(NextEnabled());
}

TEST_F(RecordTransferTest, WithoutTheFolderObjectTheLocationPagesDoNotEnter) {
    // The folder object's name no longer leads to a class.
    ASSERT_EQ(registry::deleteTree(registry::HKEY_CLASSES_ROOT, appservices::kTorvekFolderProgId),
              registry::ERROR_SUCCESS);
    frame.manager->GoTo("START", nullptr);
    // The steps of Open are written out because Open asserts that the page is reached, and here
    // the entry has to be refused.
    start->GoToPage(navpilot::kRecordFilePageId,
                    TaskData(RecordTask{navpilot::kRecordExport, navpilot::kRecordRoute, "", "", ""}));
    frame.Pump();
    EXPECT_NE(frame.CurrentId(), navpilot::kRecordFilePageId);
    EXPECT_EQ(frame.boxes, (Strings{navpilot::kNoFolderObjectText}));
    // The box was expected; TearDown fails on any that is left.
    frame.boxes.clear();
}

// ---- the runs

TEST_F(RecordTransferTest, ARouteExportNamesTheGuidedRouteAndEndsOnTheResultPage) {
    Export(navpilot::kRecordRoute, "abc", "rml");
    ASSERT_EQ(frame.CurrentId(), navpilot::kRecordResultPageId);
    EXPECT_EQ(Text(navpilot::kPageTitleId), "ルートの書き出し完了");
    EXPECT_EQ(Text(navpilot::kPageTextId), "ルートの書き出しは完了しました。");
    auto bag = com::Ptr<com::IUnknown>(guided.GetRoute()).query<corebag::ICoreBag>();
    ASSERT_TRUE(bag);
    com::Variant name;
    ASSERT_EQ(bag->Read("Name", name.put(), nullptr), com::S_OK);
    // The export also writes to the route under guidance: its name becomes the file's name with
    // the extension, here "abc.rml".
    EXPECT_EQ(name.toString(), "abc.rml");
    com::Ptr<com::IUnknown> read;
    ASSERT_EQ(navpilot::ReadRmlFile(read.put(), File("abc.rml").c_str()), com::S_OK);
    // Names and positions are compared rather than the objects, since reading the file makes a new
    // route object.
    EXPECT_EQ(sectionsOf(read.get()), sectionsOf(guided.GetRoute()));
    frame.posted.clear();
    Click(navpilot::kNextButtonId);
    EXPECT_EQ(frame.UserMessages(), (std::vector<int32_t>{keys::kEnterNavigationMessage}));
}

// Every row of the format table, exported from the program's objects and imported again.
TEST_F(RecordTransferTest, EveryFormatIsExportedAndReadBackEqual) {
    // A rot import searches for its route again. With an engine that fails, it falls back to the
    // straight route, whose sections are the original points, so one expected value serves all the
    // route formats.
    ServeFailingEngine();
    const std::vector<Point> expectedRoute = sectionsOf(guided.GetRoute());
    // Guards the comparison below: if the straight route didn't have one section per point, every
    // route row would fail for a reason unrelated to its format.
    ASSERT_EQ(expectedRoute, kPoints);
    struct Case {
        int32_t dataType;
        const char* extension;
    };
    // The rows in upper case check that the writer and the reader are both chosen without regard
    // to case, while the file keeps the extension as it was given.
    for (const Case& c : {Case{0, "rml"}, Case{0, "v01"}, Case{0, "rot"}, Case{1, "v01"}, Case{1, "trc"},
                          Case{1, "trk"}, Case{0, "RML"}, Case{0, "V01"}, Case{1, "V01"}}) {
        SCOPED_TRACE(std::to_string(c.dataType) + " " + c.extension);
        // The data type is part of the title because v01 serves both kinds: "row_v010.v01" is the
        // route and "row_v011.v01" the track. With one name for both, the later export would
        // overwrite the earlier file.
        const std::string title = std::string("row_") + c.extension + std::to_string(c.dataType);
        Export(c.dataType, title, c.extension);
        ASSERT_EQ(frame.CurrentId(), navpilot::kRecordResultPageId);
        EXPECT_TRUE(std::filesystem::exists(File(title + "." + c.extension)));
        Import(c.dataType, title, c.extension);
        if (c.dataType == navpilot::kRecordRoute) {
            ASSERT_EQ(frame.CurrentId(), navpilot::kRecordRoutePreviewPageId);
            EXPECT_EQ(sectionsOf(ImportedObject()), expectedRoute);
        } else {
            ASSERT_EQ(frame.CurrentId(), navpilot::kRecordTrackPreviewPageId);
            EXPECT_TRUE(samePoints(ImportedTrack(), pointsOf(driven)));
            EXPECT_EQ(trackPreview->entered.GetLong(keys::kSuccess), 1);
        }
    }
}

TEST_F(RecordTransferTest, ARotWhoseSearchFailsIsTheStraightRoute) {
    ServeFailingEngine();
    // Writes the file straight from the holder's points, so that the test depends on the import
    // alone and not on the export pages.
    navpilot::CNaviFileExchange exchange;
    ASSERT_TRUE(exchange.FromTripObject(holder));
    ASSERT_TRUE(exchange.WriteRouteFile(File("trip.rot"), 0));
    Import(navpilot::kRecordRoute, "trip", "rot");
    ASSERT_EQ(frame.CurrentId(), navpilot::kRecordRoutePreviewPageId);
    // The straight route alone would not show that the engine was asked. One call proves the
    // search was tried, and that its failure was accepted without a second attempt.
    EXPECT_EQ(failedSearches, 1);
    EXPECT_EQ(sectionsOf(ImportedObject()), kPoints);
    // The overlay shows the page's own route; the guided route is untouched.
    EXPECT_EQ(routeOverlay.GetGuideRoute().GetRoute(), ImportedObject());
    EXPECT_NE(guided.GetRoute(), ImportedObject());
}

// A route file whose points lie on the roads of an installed builder map: the engine's route.
TEST_F(RecordTransferTest, ARotOnTheMapsRoadsIsSearched) {
    constexpr uint32_t kFine = 0x08000000;
    // The origin is a corner of the map unit around this point. The road network and the two route
    // points are both laid out from it, so they fit together whatever its exact value is.
    const CTKPoint256 origin =
        CTKUnitCode(CTKPoint256(139 * geostore::kUnitsPerDegree + 500000, 35 * geostore::kUnitsPerDegree + 600000),
                    0x02000000)
            .opGetCorner();
    torvek_testing::MapFolderBuilder builder;
    torvek_testing::writeRoadNetwork(builder, torvek_testing::crossRoads(origin, kFine));
    const auto maps = torvek_testing::dataRoot() / "map0";
    builder.write(maps);
    // The map must be installed before the import starts, because the search runs as part of that
    // job. No failing engine is served here, so the engine registered for the class answers.
    torvek_testing::installMap(0, 1, maps.string());

    // Both points have the same y and lie 8000 units apart in x, so the straight route between
    // them would have just two nodes.
    const std::vector<Point> ends = {{"西", CNaviPoint(origin.x + 1000, origin.y + 4000)},
                                     {"東", CNaviPoint(origin.x + 9000, origin.y + 4000)}};
    navpilot::CRouteHolder points;
    points.Attach(pointList(ends).get());
    navpilot::CNaviFileExchange exchange;
    ASSERT_TRUE(exchange.FromTripObject(points));
    ASSERT_TRUE(exchange.WriteRouteFile(File("cross.rot"), 0));
    Import(navpilot::kRecordRoute, "cross", "rot");
    ASSERT_EQ(frame.CurrentId(), navpilot::kRecordRoutePreviewPageId);
    // A searched route follows the road through the crossing; the straight one has a node per point.
    navpilot::CGuideRoute route;
    route.SetRoute(ImportedObject());
    // Arriving on the preview page proves little, as the fallback ends there too. More distance
    // entries than the two points can only come from a route that follows the roads.
    EXPECT_GT(route.DistanceTable().size(), ends.size());
}

TEST_F(RecordTransferTest, EmptyFilesEndOnTheErrorPageAndBackSkipsTheRun) {
    // The files are made by the project's own writers from objects without points. They exist, so
    // Next is offered and the run starts; what fails is the lack of content, not a file that can't
    // be found.
    navpilot::CNaviFileExchange none;
    ASSERT_TRUE(none.WriteRouteFile(File("empty.rot"), 0));
    navpilot::CTrackLog nothing;
    ASSERT_TRUE(nothing.WriteTrk(File("empty.trk")));
    struct Case {
        int32_t dataType;
        const char* extension;
        const char* title;
        const char* text;
    };
    for (const Case& c : {Case{0, "rot", "ルートの読み込み失敗", "ルートの読み込みは失敗しました。"},
                          Case{1, "trk", "軌跡の読み込み失敗", "軌跡の読み込みは失敗しました。"}}) {
        Import(c.dataType, "empty", c.extension);
        ASSERT_EQ(frame.CurrentId(), navpilot::kRecordErrorPageId);
        EXPECT_EQ(Text(navpilot::kPageTitleId), c.title);
        EXPECT_EQ(Text(navpilot::kPageTextId), c.text);
        EXPECT_FALSE(NextEnabled());
        const CPageTransitionData& left = frame.manager->GetBackStackEntry(frame.manager->GetBackStackSize() - 1);
        EXPECT_EQ(left.GetLong(keys::kSkipBack), 0);
        // The run page lies between the file page and the error page on the back stack. Returning
        // to it would start the same import again, so Back has to pass over it and land on the
        // file page with the task's title and extension restored.
        Click(navpilot::kBackButtonId);
        ASSERT_EQ(frame.CurrentId(), navpilot::kRecordFilePageId);
        EXPECT_EQ(Text(navpilot::kFileTitleEditId), "empty");
        EXPECT_EQ(dynamic_cast<navpilot::CRecord0212*>(frame.Current())->GetTask().extension, c.extension);
    }
}

TEST_F(RecordTransferTest, AFailedExportReturnsToTheTypedLocation) {
    // A folder that is not there cannot take the file.
    Open(navpilot::kRecordFilePageId,
         TaskData(RecordTask{navpilot::kRecordExport, navpilot::kRecordTrack, "x", File("missing") + "/", "trk"}));
    // The typed title differs from the "x" the task came with. Finding "typed" after Back shows
    // that the page restores what the user entered and not the data it was first opened with.
    TypeTitle("typed");
    Click(navpilot::kNextButtonId);
    FinishJob();
    ASSERT_EQ(frame.CurrentId(), navpilot::kRecordErrorPageId);
    EXPECT_EQ(Text(navpilot::kPageTitleId), "軌跡の書き出し失敗");
    // The message says which folder is missing.
    EXPECT_EQ(Text(navpilot::kPageTextId), "軌跡の書き出しは失敗しました。\nフォルダ「" + File("missing") + "」がありません。");
    Click(navpilot::kBackButtonId);
    ASSERT_EQ(frame.CurrentId(), navpilot::kRecordFilePageId);
    EXPECT_EQ(Text(navpilot::kFileTitleEditId), "typed");
    EXPECT_EQ(Text(navpilot::kFolderTextId), File("missing") + "/");
}

// A card or folder that is full or read-only: each format's export ends on the error page, whose text
// names the file and why the target refused it.
TEST_F(RecordTransferTest, AnExportTheTargetRefusesNamesTheFileAndWhy) {
    struct Target {
        const char* name;
        bool readOnly;
        const char* reason;
    };
    struct Format {
        int32_t dataType;
        const char* extension;
    };
    for (const Target& target : {Target{"full-card", false, "ディスクに空きがありません"},
                                 Target{"read-only-card", true, "読み込み専用の場所です"}}) {
        // A fresh 1 MB filesystem for each target, so the full one can't affect the read-only one.
        torvek_testing::SmallDisk disk(target.name, {.size = "1m", .readOnly = target.readOnly});
        if (!disk.mounted()) {
            // GTEST_SKIP returns from the test, so without the right to mount neither target is
            // tried.
            GTEST_SKIP() << "a small filesystem is mounted only as root";
        }
        if (!target.readOnly) {
            // Only the writable disk is filled; nothing could be written to the read-only one.
            ASSERT_TRUE(disk.fill());
        }
        // Export types this folder into its task and File builds the expected paths from it, so
        // both now refer to the small disk.
        folder = disk.dir();
        for (const Format& f : {Format{0, "rml"}, Format{0, "v01"}, Format{0, "rot"}, Format{1, "v01"},
                                Format{1, "trc"}, Format{1, "trk"}}) {
            SCOPED_TRACE(std::string(target.name) + " " + std::to_string(f.dataType) + " " + f.extension);
            Export(f.dataType, "refused", f.extension);
            ASSERT_EQ(frame.CurrentId(), navpilot::kRecordErrorPageId);
            // The expected text has three lines: the general failure message, the full path of the
            // file, and the reason closed by "。".
            EXPECT_EQ(Text(navpilot::kPageTextId), navpilot::TransferErrorText(navpilot::kRecordExport, f.dataType) +
                                                       "\n" + File(std::string("refused.") + f.extension) + "\n" +
                                                       target.reason + "。");
            // A refused export must not leave a partial file behind. On the full disk the file
            // might be created before the write fails, and an import would then accept it as
            // existing.
            EXPECT_FALSE(std::filesystem::exists(File(std::string("refused.") + f.extension)));
        }
    }
}

TEST_F(RecordTransferTest, TheExportWritesTheTrackAsItWasWhenTheRunStarted) {
    Open(navpilot::kRecordFilePageId,
         TaskData(RecordTask{navpilot::kRecordExport, navpilot::kRecordTrack, "snap", folder.string() + "/", "trk"}));
    // Taken before Next, this is the five-point track the file has to hold.
    const std::vector<CNaviPoint> before = pointsOf(driven);
    // The click also pumps the switch, so the run page has been entered and its job started when
    // the loop below begins to add points.
    Click(navpilot::kNextButtonId);
    // Fixes keep coming on the GUI thread while the worker writes.
    for (int i = 0; i < 200; ++i) {
        navpilot::CTrackPoint p;
        p.x = kBaseX - i * kSecond;
        p.y = kBaseY;
        driven.AddPoint(p);
    }
    FinishJob();
    ASSERT_EQ(frame.CurrentId(), navpilot::kRecordResultPageId);
    // Had the worker read the live log, some of the 200 later points would appear here, or the
    // five would no longer match. The log is read back without the import pages, so only the
    // export is under test.
    navpilot::CTrackLog written;
    ASSERT_TRUE(written.ReadTrk(File("snap.trk")));
    EXPECT_TRUE(samePoints(pointsOf(written), before));
}

// ---- the imported route

class ImportedRouteTest : public RecordTransferTest {
protected:
    // Leaves each test on the preview page with an imported route of kPoints, while a different
    // route of two points is the guided one. The base SetUp makes kPoints the guided route, so it
    // has to be replaced, or an adoption would look the same as no change.
    void SetUp() override {
        RecordTransferTest::SetUp();
        // The route under guidance before the import: two other points.
        previousPoints = {{"家", CNaviPoint(kBaseX - 100 * kSecond, kBaseY)},
                          {"駅", CNaviPoint(kBaseX - 50 * kSecond, kBaseY + 10 * kSecond)}};
        navpilot::CRouteHolder imported;
        imported.Attach(pointList(kPoints).get());
        auto route = navpilot::BuildStraightRoute(imported.GetCollection());
        // Route points as the route editor keeps them: every section fixed.
        {
            navpilot::CGuideRoute sections;
            sections.SetRoute(route.get());
            for (int32_t s = 0; s < sections.GetSectionCount(); ++s)
                navpilot::writeKey(*navpilot::bagOf(sections.GetSection(s)), "IsFixed", com::Variant(int32_t{1}));
        }
        // The file is written directly, without an export run, so the fixture's guided route isn't
        // renamed on the way.
        ASSERT_EQ(navpilot::WriteRmlFile(route.get(), File("imported.rml").c_str()), com::S_OK);
        holder.Attach(pointList(previousPoints).get());
        guided.SetRoute(navpilot::BuildStraightRoute(holder.GetCollection()).get());
        // Without a route the guide reports kGuideNoRoute. The tests use that state to tell
        // whether an adoption has reached the guide.
        guide.SetRoute(nullptr);
        previousRoute = guided.GetRoute();
        Import(navpilot::kRecordRoute, "imported", "rml");
        ASSERT_EQ(frame.CurrentId(), navpilot::kRecordRoutePreviewPageId);
    }
    // The holder's route points by name and position, in order. They are kept apart from the
    // guided route, so an adoption has to replace both, and the tests check both.
    std::vector<Point> holderPoints() const {
        std::vector<Point> points;
        for (int32_t i = 0; i < holder.GetCount(); ++i) {
            Point p;
            EXPECT_TRUE(holder.GetRoutePoint(i, p.name, p.at));
            points.push_back(p);
        }
        return points;
    }

    std::vector<Point> previousPoints;
    // Holds a reference, so the old route stays alive and its address can't be reused by a new
    // object. The tests compare addresses to see whether the guided route was replaced.
    com::Ptr<corebag::IObjectCollection2> previousRoute;
};

TEST_F(ImportedRouteTest, TheQuestionsBackShowsTheSameRouteAndNoLeavesEverything) {
    EXPECT_EQ(sectionsOf(routeOverlay.GetGuideRoute().GetRoute()), kPoints);
    Click(navpilot::kNextButtonId);
    ASSERT_EQ(frame.CurrentId(), navpilot::kRecordRouteQuestionPageId);
    // The preview closed: the overlay shows the guided route again.
    EXPECT_EQ(routeOverlay.GetGuideRoute().GetRoute(), previousRoute.get());
    // Yes is selected at first, so going on without touching the answers adopts the route.
    EXPECT_TRUE(qobject_cast<QAbstractButton*>(Item(navpilot::kAdoptYesId))->isChecked());
    Click(navpilot::kAdoptNoId);
    Click(navpilot::kBackButtonId);
    ASSERT_EQ(frame.CurrentId(), navpilot::kRecordRoutePreviewPageId);
    EXPECT_EQ(sectionsOf(routeOverlay.GetGuideRoute().GetRoute()), kPoints);
    Click(navpilot::kNextButtonId);
    // The answer stays with the page.
    EXPECT_TRUE(qobject_cast<QAbstractButton*>(Item(navpilot::kAdoptNoId))->isChecked());
    frame.posted.clear();
    Click(navpilot::kNextButtonId);
    EXPECT_EQ(frame.UserMessages(), (std::vector<int32_t>{keys::kEnterNavigationMessage}));
    // The same object is expected, not just an equal route: answering No must not touch the guided
    // route, the route points or the guide.
    EXPECT_EQ(guided.GetRoute(), previousRoute.get());
    EXPECT_EQ(holderPoints(), previousPoints);
    EXPECT_EQ(guide.GetGuideState(), navpilot::kGuideNoRoute);
}

TEST_F(ImportedRouteTest, YesPutsTheRouteUnderGuidance) {
    Click(navpilot::kNextButtonId);
    // The second Next leaves the question page with its preselected Yes, and entering the adoption
    // page carries out the change.
    Click(navpilot::kNextButtonId);
    ASSERT_EQ(frame.CurrentId(), navpilot::kRecordRouteAdoptionPageId);
    EXPECT_EQ(sectionsOf(guided.GetRoute()), kPoints);
    EXPECT_NE(guided.GetRoute(), previousRoute.get());
    EXPECT_EQ(holderPoints(), kPoints);
    EXPECT_NE(guide.GetGuideState(), navpilot::kGuideNoRoute);
    // The overlay must show the very object now under guidance. If it kept the preview's or the
    // old route, the map and the guidance could drift apart.
    EXPECT_EQ(routeOverlay.GetGuideRoute().GetRoute(), guided.GetRoute());
    frame.posted.clear();
    Click(navpilot::kNextButtonId);
    EXPECT_EQ(frame.UserMessages(), (std::vector<int32_t>{keys::kEnterNavigationMessage}));
}

TEST_F(ImportedRouteTest, AnAdoptionWhoseRoutePointsCannotBeRebuiltChangesNothing) {
    // No route-point list can be made: the holder's rebuild fails.
    using Make = std::function<com::Ptr<com::IUnknown>()>;
    // This factory answers with null, so creating a collection fails although the class is found.
    auto factory = com::make<com::FunctionFactory<Make>>(Make([]() -> com::Ptr<com::IUnknown> { return nullptr; }));
    com::CLSID list{};
    // The constant names the class by prog id, while a registration needs the class id, hence the
    // lookup.
    ASSERT_EQ(com::CLSIDFromProgID(navpilot::kObjectCollectionProgId, &list), com::S_OK);
    uint32_t cookie = 0;
    Click(navpilot::kNextButtonId);
    // Registered only once the question page is showing and revoked right after the next click, so
    // the adoption is the one step that runs without collections. The import before it and the
    // Back after it work as usual.
    ASSERT_EQ(com::CoRegisterClassObject(list, factory->identity(), com::CLSCTX_INPROC_SERVER, 0, &cookie), com::S_OK);
    Click(navpilot::kNextButtonId);
    com::CoRevokeClassObject(cookie);
    ASSERT_EQ(frame.CurrentId(), navpilot::kRecordErrorPageId);
    EXPECT_EQ(Text(navpilot::kPageTitleId), "ルートの読み込み失敗");
    EXPECT_EQ(Text(navpilot::kPageTextId), "ルートの読み込みは失敗しました。");
    // An adoption is all or nothing. Route, route points and guide are checked together because
    // changing only some of them would leave guidance on one route and the point list on another.
    EXPECT_EQ(guided.GetRoute(), previousRoute.get());
    EXPECT_EQ(holderPoints(), previousPoints);
    EXPECT_EQ(guide.GetGuideState(), navpilot::kGuideNoRoute);
    // Back passes over the failed adoption.
    Click(navpilot::kBackButtonId);
    EXPECT_EQ(frame.CurrentId(), navpilot::kRecordRouteQuestionPageId);
}

}  // namespace
