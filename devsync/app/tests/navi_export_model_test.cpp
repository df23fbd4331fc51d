// The navigation export's rules without widgets: the kind and model page, the wizard buttons, the
// selection page's refusals, the route editor, the track taken from a spot object, and the
// destination and Finish on a card in a temporary folder, the written files read back by the codec.
#include "devsync/app/navi_export_model.h"
#include "devsync/app/navi_import_model.h"
#include "devsync/app/tests/navi_import_test_support.h"
#include "devsync/camera/camera_pictures.h"
#include "devsync/exchange/navi_text_code.h"
#include "testing/beep_counter.h"
#include "testing/small_disk.h"

#include <array>
#include <fstream>

namespace {

using namespace devsync;
using namespace navi_import_testing;
using Texts = std::vector<std::string>;

using Beeps = torvek_testing::BeepCounter;

// Brings a model past the first page in the order the wizard does: the kind first, because it
// decides which buttons are offered, then the button, then leaving the page, which turns the
// checked button into the model. The model writes the chosen drive back to the caller's string, so
// that string must outlive it.
NaviExportModel routesModel(std::string& drive, int button) {
    NaviExportModel m(drive);
    m.ChooseKind(kNaviRoutes);
    m.CheckModelButton(button);
    m.LeaveKindPage();
    return m;
}

TEST(NaviExportModel, TheKindChoosesTheModelButtons) {
    // Buttons 1011, 1012 and 1013 give models 1, 2 and 3. Routes and tracks do not offer 1012, so
    // a check on it falls back to 1011: 1012 with routes ends as button 1011 and model 1, while
    // 1011 and 1013 keep their check.
    const struct {
        int checkedBefore;
        NaviDataKind kind;
        const char* label;
        bool show1012;
        int checked;
        int model;
    } cases[] = {
        {1013, kNaviPoints, "ロードディスク Vol.1", true, 1013, 3},
        {1012, kNaviPoints, "ロードディスク Vol.1", true, 1012, 2},
        {1011, kNaviPoints, "ロードディスク Vol.1", true, 1011, 1},
        {1013, kNaviRoutes, "ロードディスク Vol.1/2/3", false, 1013, 3},
        {1012, kNaviRoutes, "ロードディスク Vol.1/2/3", false, 1011, 1},
        {1011, kNaviTracks, "ロードディスク Vol.1/2/3", false, 1011, 1},
        {1012, kNaviTracks, "ロードディスク Vol.1/2/3", false, 1011, 1},
    };
    for (const auto& c : cases) {
        std::string drive;
        NaviExportModel m(drive);
        EXPECT_EQ(m.modelButtons().checked, 1013);  // TypeII first
        m.CheckModelButton(c.checkedBefore);
        const auto b = m.ChooseKind(c.kind);
        EXPECT_EQ(b.label1011, c.label) << c.kind << "/" << c.checkedBefore;
        EXPECT_EQ(b.show1012, c.show1012) << c.kind << "/" << c.checkedBefore;
        EXPECT_EQ(b.checked, c.checked) << c.kind << "/" << c.checkedBefore;
        // The model number is read only after the page has been left, since that step is what
        // settles it.
        m.LeaveKindPage();
        EXPECT_EQ(m.model(), c.model) << c.kind << "/" << c.checkedBefore;
    }
    // Back to points after a route: 1012 is offered again.
    std::string drive;
    NaviExportModel m(drive);
    m.ChooseKind(kNaviTracks);
    EXPECT_TRUE(m.ChooseKind(kNaviPoints).show1012);
    EXPECT_EQ(NaviExportModel::KindNames(), (Texts{"地点", "ルート", "軌跡"}));
}

TEST(NaviExportModel, WizardButtonsAndPagePicturesFollowTheKind) {
    using B = NaviExportModel::WizardButtons;
    // The first flag is off only on the first page, the second is off only on the last, and the
    // third is on only there.
    const B next{false, true, false}, middle{true, true, false}, finish{true, false, true};
    std::string drive;
    NaviExportModel m(drive);
    const struct {
        NaviDataKind kind;
        std::vector<B> pages;
        int bitmap;
    } cases[] = {
        {kNaviPoints, {next, middle, middle, middle, finish}, 606},
        {kNaviRoutes, {next, middle, middle, finish}, 610},
        {kNaviTracks, {next, middle, middle, finish}, 613},
    };
    // One model goes through all three kinds, so the number of pages has to follow each change:
    // five for points, which have a page of their own for the point details, and four for the
    // others.
    for (const auto& c : cases) {
        m.ChooseKind(c.kind);
        EXPECT_EQ(m.LastPage(), static_cast<int>(c.pages.size()));
        // Pages are numbered from 1, so entry 0 of the list belongs to page 1.
        for (std::size_t p = 0; p < c.pages.size(); ++p)
            EXPECT_EQ(m.ButtonsOf(static_cast<int>(p + 1)), c.pages[p]) << c.kind << " page " << p + 1;
        EXPECT_EQ(m.DatabaseBitmap(), c.bitmap);
    }
}

TEST(NaviExportModel, TheSpotListsColumnsAndCaptionFollowKindAndModel) {
    std::string drive;
    NaviExportModel m(drive);
    m.ChooseKind(kNaviPoints);
    m.LeaveKindPage();
    // The model starts on button 1013, the one whose format takes pictures, so the picture column
    // is there. Button 1012 takes it away below.
    EXPECT_EQ(m.SpotColumns(), (Texts{"名称", "名称ヨミ", "電話番号", "画像"}));
    EXPECT_EQ(m.ListCaption(), "Torvekのスポット");
    m.CheckModelButton(1012);
    // Without leaving the kind page again the newly checked button would not yet count. A change
    // of kind, by contrast, shows in the columns at once, as the calls below rely on.
    m.LeaveKindPage();
    EXPECT_EQ(m.SpotColumns(), (Texts{"名称", "名称ヨミ", "電話番号"}));
    m.ChooseKind(kNaviRoutes);
    EXPECT_EQ(m.SpotColumns(), Texts{"名称"});
    EXPECT_EQ(m.ListCaption(), "Torvekのスポット");
    m.ChooseKind(kNaviTracks);
    EXPECT_EQ(m.ListCaption(), "Torvekの軌跡");
}

TEST(NaviExportModel, AtMostAHundredSpotsPassTheSelectionPage) {
    std::string drive;
    NaviExportModel m(drive);
    m.ChooseKind(kNaviPoints);
    m.CheckModelButton(1011);
    m.LeaveKindPage();
    Messages messages;
    EXPECT_FALSE(m.LeaveSpotPage({}));
    // One more than the page accepts. Dropping the last entry later leaves exactly 100, so both
    // sides of the limit are tried with the same spots.
    std::vector<NaviExportSpot> spots(101);
    for (std::size_t i = 0; i < spots.size(); ++i) {
        spots[i].name = "S" + std::to_string(i);
        spots[i].hasPicture = true;
    }
    EXPECT_FALSE(m.LeaveSpotPage(spots));
    EXPECT_EQ(messages.texts(), (Texts{kNoSpotToExportText, kTooManySpotsText}));
    // A refused selection stores nothing, not even the first hundred.
    EXPECT_TRUE(m.spots().empty());
    spots.pop_back();
    EXPECT_TRUE(m.LeaveSpotPage(spots));
    // Still the two messages of the refusals: an accepted selection says nothing.
    EXPECT_EQ(messages.shown.size(), 2u);
    ASSERT_EQ(m.spots().size(), 100u);
    EXPECT_EQ(m.spots()[99].name, "S99");   // selection order kept
    EXPECT_FALSE(m.spots()[0].hasPicture);  // pictures matter for the container model only
}

// The route editor: from a state, one action gives the route's points, their kinds, the complete
// flag, the commands then enabled and whether the action beeped.
TEST(NaviExportModel, RouteEditingRules) {
    // The first two run the same AddPoint call. Whether the point goes to the end or before
    // another depends only on whether a point is selected.
    enum class Act { AddEnd, AddBeforeSelected, Up, Down, DeletePoint, DeleteRoute, NewRoute, AddFromMapUnnamed };
    using C = NaviExportModel::Commands;
    struct Case {
        const char* what;
        std::size_t points;                 // points added first ("P0".."Pn")
        std::optional<std::size_t> select;  // the selected point
        Act action;
        // Used only for the question which commands are enabled. Adding from a spot needs exactly
        // one selected spot and a route with fewer than seven points, so a full route switches it
        // off even when this is 1.
        std::size_t selectedSpots;
        Texts names;
        // The icon follows the position: 703 for the first point, 704 for the last and 705 for
        // those between. A lone point counts as the first.
        std::vector<int> icons;
        // Becomes 1 as soon as the route has two points, and picks the route's icon: 707 when
        // complete, 708 when not.
        int complete;
        C enabled;
        // True for the actions that are refused; each gives one beep and leaves the points as they
        // were.
        bool beep;
    };
    // newRoute, addFromMap, addFromSpot, rename, deleteRoute, up, down, deletePoint
    const Case cases[] = {
        {"first point",
         0,
         {},
         Act::AddEnd,
         1,
         {"X"},
         {703},
         0,
         {true, true, true, true, true, false, false, false},
         false},
        {"second point completes",
         1,
         {},
         Act::AddEnd,
         1,
         {"P0", "X"},
         {703, 704},
         1,
         {true, true, true, true, true, false, false, false},
         false},
        {"insert before the selected",
         3,
         1,
         Act::AddBeforeSelected,
         1,
         {"P0", "X", "P1", "P2"},
         {703, 705, 705, 704},
         1,
         {true, true, true, true, true, true, true, true},
         false},
        {"no spot add without exactly one spot",
         3,
         {},
         Act::AddEnd,
         2,
         {"P0", "P1", "P2", "X"},
         {703, 705, 705, 704},
         1,
         {true, true, false, true, true, false, false, false},
         false},
        {"the eighth point is refused",
         7,
         {},
         Act::AddEnd,
         1,
         {"P0", "P1", "P2", "P3", "P4", "P5", "P6"},
         {703, 705, 705, 705, 705, 705, 704},
         1,
         {true, false, false, true, true, false, false, false},
         true},
        {"up",
         3,
         2,
         Act::Up,
         0,
         {"P0", "P2", "P1"},
         {703, 705, 704},
         1,
         {true, true, false, true, true, true, true, true},
         false},
        {"up from the first beeps",
         3,
         0,
         Act::Up,
         0,
         {"P0", "P1", "P2"},
         {703, 705, 704},
         1,
         {true, true, false, true, true, false, true, true},
         true},
        {"down",
         3,
         0,
         Act::Down,
         0,
         {"P1", "P0", "P2"},
         {703, 705, 704},
         1,
         {true, true, false, true, true, true, true, true},
         false},
        {"down from the last beeps",
         3,
         2,
         Act::Down,
         0,
         {"P0", "P1", "P2"},
         {703, 705, 704},
         1,
         {true, true, false, true, true, true, false, true},
         true},
        {"delete a point",
         3,
         1,
         Act::DeletePoint,
         0,
         {"P0", "P2"},
         {703, 704},
         1,
         {true, true, false, true, true, true, false, false},
         false},
        {"two points stay two",
         2,
         0,
         Act::DeletePoint,
         0,
         {"P0", "P1"},
         {703, 704},
         1,
         {true, true, false, true, true, false, true, false},
         true},
        {"delete without a selected point beeps",
         2,
         {},
         Act::DeletePoint,
         0,
         {"P0", "P1"},
         {703, 704},
         1,
         {true, true, false, true, true, false, false, false},
         true},
        {"from the map without a land name",
         1,
         {},
         Act::AddFromMapUnnamed,
         0,
         {"P0", "地点"},
         {703, 704},
         1,
         {true, true, false, true, true, false, false, false},
         false},
    };
    for (const Case& c : cases) {
        std::string drive;
        // Button 1011 allows ten routes, so the command for a new route stays enabled in every
        // case. With 1013 the one route made here would already use up the limit.
        NaviExportModel m = routesModel(drive, 1011);
        ASSERT_TRUE(m.NewRoute());
        // The points go in one after another as kNaviVia, whatever their place. The icons expected
        // below show that the route itself sets the first and the last apart and does so again
        // after each change.
        for (std::size_t i = 0; i < c.points; ++i)
            ASSERT_TRUE(m.AddPoint({"P" + std::to_string(i), int32_t(i), int32_t(i), kNaviVia}));
        // Comes after the points are added, because a selected point would change where the next
        // one goes. An empty value clears the selection.
        m.SelectPoint(c.select);
        // Made after the setup, so that only the action under test is counted.
        Beeps beeps;
        switch (c.action) {
        case Act::AddEnd:
        case Act::AddBeforeSelected: m.AddPoint({"X", 100, 100, kNaviVia}); break;
        // The selection travels with the point. P2 moved up from the end stands in the middle, so
        // both up and down are enabled afterwards; had the selection stayed on the last place,
        // down would be off.
        case Act::Up: m.MoveUp(); break;
        case Act::Down: m.MoveDown(); break;
        // With P1 of three deleted, P2 moves into its place and is selected, so up is enabled and
        // down is not. Only two points remain, and the command to delete is off because a route
        // never goes below two this way.
        case Act::DeletePoint: m.DeletePoint(); break;
        case Act::DeleteRoute: m.DeleteRoute(); break;
        case Act::NewRoute: m.NewRoute(); break;
        // An empty name from the map is replaced by 地点, so the point does not end up without one.
        case Act::AddFromMapUnnamed: m.AddFromMap(5, 6, ""); break;
        }
        const NaviRoute& r = m.routes().at(0);
        Texts names;
        std::vector<int> icons;
        for (const auto& p : r.points()) {
            names.push_back(p.name);
            icons.push_back(NaviExportModel::PointIcon(p));
        }
        EXPECT_EQ(names, c.names) << c.what;
        EXPECT_EQ(icons, c.icons) << c.what;
        EXPECT_EQ(r.complete, c.complete) << c.what;
        EXPECT_EQ(NaviExportModel::RouteIcon(r), c.complete ? 707 : 708) << c.what;
        EXPECT_EQ(m.Enabled(c.selectedSpots), c.enabled) << c.what;
        EXPECT_EQ(beeps.count, c.beep ? 1 : 0) << c.what;
    }
}

TEST(NaviExportModel, RoutesAreNamedRenamedAndDeleted) {
    std::string drive;
    NaviExportModel m = routesModel(drive, 1011);
    Beeps beeps;
    // Commands that need a route are refused with a beep when there is none, instead of reaching
    // into an empty list.
    EXPECT_FALSE(m.DeleteRoute());  // DEL with no route
    EXPECT_FALSE(m.MoveUp());
    EXPECT_EQ(beeps.count, 2);
    // The fields left out of the braces are false, so a new route is the only command offered. The
    // one selected spot passed in does not help, as there is no route to add it to.
    EXPECT_EQ(m.Enabled(1), (NaviExportModel::Commands{true}));
    ASSERT_TRUE(m.NewRoute());
    ASSERT_TRUE(m.NewRoute());
    EXPECT_EQ(m.routes()[0].name, "ルート001");
    EXPECT_EQ(m.routes()[1].name, "ルート002");
    // A new route becomes the selected one, so the points added next go to it.
    EXPECT_EQ(m.selectedRoute(), 1u);
    EXPECT_FALSE(m.RenameRoute(1, "捨てる名前", false));
    EXPECT_EQ(m.routes()[1].name, "ルート002");  // a cancelled edit keeps the name
    EXPECT_TRUE(m.RenameRoute(1, "海へ", true));
    EXPECT_EQ(m.routes()[1].name, "海へ");
    m.SelectRoute(0);
    EXPECT_TRUE(m.DeleteRoute());
    ASSERT_EQ(m.routes().size(), 1u);
    EXPECT_EQ(m.routes()[0].name, "海へ");
    // The second route moves up into the place of the deleted one and is selected, so the
    // selection never points past the end of the list.
    EXPECT_EQ(m.selectedRoute(), 0u);
    // One route is left, so the new one becomes number two, although that number was given out
    // before and its owner has been renamed since.
    ASSERT_TRUE(m.NewRoute());
    EXPECT_EQ(m.routes()[1].name, "ルート002");  // numbered by the count
}

TEST(NaviExportModel, TheRouteLimitDependsOnTheModel) {
    // Button 1013 allows a single route and 1011 allows ten.
    for (const auto& [button, limit] : {std::pair{1013, 1u}, std::pair{1011, 10u}}) {
        std::string drive;
        NaviExportModel m = routesModel(drive, button);
        EXPECT_EQ(m.RouteLimit(), limit);
        for (std::size_t i = 0; i < limit; ++i) { ASSERT_TRUE(m.NewRoute()); }
        // The limit is kept twice: the command is switched off, and a call made all the same is
        // refused with a beep and adds nothing.
        EXPECT_FALSE(m.Enabled(0).newRoute) << button;
        Beeps beeps;
        EXPECT_FALSE(m.NewRoute()) << button;  // the one past the limit
        EXPECT_EQ(beeps.count, 1);
        EXPECT_EQ(m.routes().size(), limit);
    }
}

TEST(NaviExportModel, AOnePointRouteIsRefusedUntilItsSecondPoint) {
    std::string drive;
    NaviExportModel m = routesModel(drive, 1011);
    Messages messages;
    // Two different refusals in turn: no route at all, then a route with a single point. The
    // second is kept for later correction, since adding one more point is enough to pass.
    EXPECT_FALSE(m.LeaveRoutePage());
    ASSERT_TRUE(m.NewRoute());
    ASSERT_TRUE(m.AddPoint({"東京駅", 1, 2, kNaviVia}));
    EXPECT_FALSE(m.LeaveRoutePage());
    EXPECT_EQ(messages.texts(), (Texts{kNoRouteToExportText, kIncompleteRouteText}));
    // Fifteen characters go in, more than the device's field holds, and the name is cut without a
    // message.
    ASSERT_TRUE(m.AddFromMap(3, 4, "とても長い名前の交差点ですよね"));
    EXPECT_TRUE(m.LeaveRoutePage());
    ASSERT_EQ(m.routeFile().routes.size(), 1u);
    const NaviRoute& r = m.routeFile().routes[0];
    const CNaviTextCode code;
    // The file holds device text, so the expected name goes through the same converter instead of
    // being spelled out here.
    EXPECT_EQ(r.name, code.ToDeviceText("ルート001"));
    ASSERT_EQ(r.points().size(), 2u);
    EXPECT_EQ(r.points()[0].name, "東京駅");
    EXPECT_EQ(r.points()[1].name, "とても長い名前の交差");  // ten double-byte characters, twenty bytes
    // The point was added without a kind; being the last of the route makes it the goal.
    EXPECT_EQ(r.points()[1].kind, kNaviGoal);
}

TEST(NaviExportModel, TheTrackKeepsSixHundredPointsOfOneObject) {
    std::string drive;
    NaviExportModel m(drive);
    m.ChooseKind(kNaviTracks);
    m.LeaveKindPage();
    Messages messages;
    // The object's points as the map's spot object gives them.
    NaviTrackFile source;
    source.name = "散歩";
    // One point more than a track file takes. Longitude rises by 100 and latitude falls by 50 at
    // each step, so swapped axes or a changed order would show: point 600 is at 128,000,000 +
    // 60,000 and 32,400,000 - 30,000.
    for (int32_t i = 0; i < 601; ++i) {
        source.longitudes.push_back(128'000'000 + i * 100);
        source.latitudes.push_back(32'400'000 - i * 50);
    }
    const com::Ptr<com::IDispatch> object = MakeTrackSpot(source);
    ASSERT_TRUE(object);
    const auto points = TrackCoordinates(object.get());
    ASSERT_EQ(points.size(), 601u);
    EXPECT_EQ(points[600], std::make_pair(128'060'000, 32'370'000));

    // Exactly one track with at least one point is needed, and each way of missing that has its
    // own message: none selected, two selected, one that is empty.
    EXPECT_FALSE(m.LeaveTrackPage({}));
    EXPECT_FALSE(m.LeaveTrackPage({{"a", points}, {"b", points}}));
    EXPECT_FALSE(m.LeaveTrackPage({{"空", {}}}));
    EXPECT_EQ(messages.texts(), (Texts{kNoTrackToExportText, kOneTrackOnlyText, kTrackWithoutPointsText}));
    // None of the three refusals may leave points behind from its selection.
    EXPECT_TRUE(m.trackFile().longitudes.empty());
    // Too many points are no refusal: the page is left, but the user is told that the track was
    // cut. The first 600 are kept, so the last one is index 599 and only point 600 is lost.
    EXPECT_TRUE(m.LeaveTrackPage({{"散歩", points}}));
    EXPECT_EQ(messages.texts().back(), kTrackCutText);
    ASSERT_EQ(m.trackFile().longitudes.size(), 600u);
    EXPECT_EQ(m.trackFile().longitudes[599], 128'000'000 + 599 * 100);
    EXPECT_EQ(m.trackFile().name, "散歩");

    // Written to the card and read back.
    const fs::path cardRoot = torvek_testing::dataRoot() / "trackcard";
    // Only the card's root is made here, so the trace folder in the destination has to be made by
    // the export itself.
    fs::create_directories(cardRoot);
    m.DriveChosen(cardRoot.string() + "/");
    // The trailing slash is dropped before the drive is stored, and the caller's string sees the
    // change.
    EXPECT_EQ(drive, cardRoot.string());
    EXPECT_EQ(m.destination(), (cardRoot / "trace" / "TK000001.V01").string());
    ASSERT_TRUE(m.Finish());
    NaviTrackFile back;
    ASSERT_EQ(back.Read(m.destination()), NaviRead::Ok);
    EXPECT_EQ(back.longitudes, m.trackFile().longitudes);
    EXPECT_EQ(back.latitudes, m.trackFile().latitudes);
    EXPECT_EQ(messages.shown.back().text, kNaviExportDoneText);
    EXPECT_EQ(messages.shown.back().icon, ui::Icon::Information);
}

TEST(NaviExportModel, TheDestinationFollowsTheCardDrive) {
    const fs::path root = card();
    std::string drive;
    NaviExportModel m = routesModel(drive, 1011);
    m.ComputeDestination();
    EXPECT_EQ(m.destination(), "");  // no card drive chosen yet
    m.DriveChosen(root.string() + "/");
    EXPECT_EQ(drive, root.string());
    EXPECT_EQ(m.destination(), (root / "route" / "TK000001.ROT").string());
    // The stream is a temporary and closes at the end of the statement, so the file exists before
    // the next line looks for a free name. TK000001 is then taken and the number goes up to 2.
    std::ofstream(root / "route" / "TK000001.ROT") << "x";
    m.ComputeDestination();
    EXPECT_EQ(m.destination(), (root / "route" / "TK000002.ROT").string());
}

TEST(NaviExportModel, FinishWritesTheRoutesOrSaysItFailed) {
    const fs::path root = card();
    std::string drive;
    NaviExportModel m = routesModel(drive, 1011);
    ASSERT_TRUE(m.NewRoute());
    ASSERT_TRUE(m.AddPoint({"A", 10, 20, kNaviVia}));
    ASSERT_TRUE(m.AddPoint({"B", 30, 40, kNaviVia}));
    ASSERT_TRUE(m.LeaveRoutePage());
    Messages messages;
    int closed = 0;
    // No drive was chosen, so there is no destination and Finish stops before it writes anything
    // or runs the callback.
    EXPECT_FALSE(m.Finish([&] { ++closed; }));  // no destination
    EXPECT_EQ(messages.texts(), Texts{kNoFileNameText});

    // A destination whose folder is a regular file fails for any user.
    std::ofstream(root / "blocked") << "file";
    m.SetDestination((root / "blocked" / "TK000001.ROT").string());
    EXPECT_FALSE(m.Finish([&] { ++closed; }));
    EXPECT_EQ(messages.texts(), (Texts{kNoFileNameText, std::string(kNaviWriteFailedText) + "\n" +
                                                            (root / "blocked" / "TK000001.ROT").string() +
                                                            "\n途中がフォルダではありません。"}));
    EXPECT_EQ(messages.shown.back().icon, ui::Icon::Warning);
    // The callback closes the database, so after a failure it must not have run: the wizard stays
    // open and still needs its data.
    EXPECT_EQ(closed, 0);

    // Choosing a drive computes a new destination and so replaces the blocked one set by hand.
    m.DriveChosen(root.string());
    ASSERT_TRUE(m.Finish([&] {
        ++closed;
        EXPECT_EQ(messages.shown.size(), 2u);  // the database closes before the completion
    }));
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(messages.texts().back(), kNaviExportDoneText);
    NaviRouteFile back;
    ASSERT_EQ(back.Read(m.destination()), NaviRead::Ok);
    ASSERT_EQ(back.routes.size(), 1u);
    EXPECT_EQ(back.routes[0].name, CNaviTextCode().ToDeviceText("ルート001"));
    ASSERT_EQ(back.routes[0].points().size(), 2u);
    // The braces of a point give the name, then longitude, then latitude, so 30 is the longitude
    // of B.
    EXPECT_EQ(back.routes[0].points()[1].longitude, 30);
    EXPECT_EQ(back.routes[0].points()[1].kind, kNaviGoal);
}

// A name typed without the ending of the format written, or with the other one, gets it; the file
// then reads back through the import by the name it got.
TEST(NaviExportModel, ATypedNameGetsTheEndingOfItsFormatAndReadsBack) {
    // Button 1011 writes .ROT and 1013 writes .V01. The ending is compared without regard to case,
    // so "plain.rot" stays as typed. An ending of the other format is not replaced but followed by
    // the right one: "other.V01" becomes "other.V01.ROT".
    const fs::path root = card();
    const struct {
        int button;
        const char* typed;
        const char* written;
    } cases[] = {
        {1011, "mine", "mine.ROT"},        {1011, "plain.rot", "plain.rot"}, {1011, "other.V01", "other.V01.ROT"},
        {1013, "mine", "mine.V01"},        {1013, "box.v01", "box.v01"},     {1013, "box.ROT", "box.ROT.V01"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.button) + " " + c.typed);
        std::string drive;
        NaviExportModel m = routesModel(drive, c.button);
        ASSERT_TRUE(m.NewRoute());
        ASSERT_TRUE(m.AddPoint({"A", 10, 20, kNaviVia}));
        ASSERT_TRUE(m.AddPoint({"B", 30, 40, kNaviVia}));
        ASSERT_TRUE(m.LeaveRoutePage());
        Messages messages;
        m.SetDestination((root / c.typed).string());
        ASSERT_TRUE(m.Finish());
        // By the time Finish returns, the destination holds the name really written and not the
        // one typed, which lets the import below use it directly.
        EXPECT_EQ(m.destination(), (root / c.written).string());
        EXPECT_TRUE(fs::exists(root / c.written));
        std::string importDrive;
        NaviImportModel in(importDrive);
        in.SetKind(kNaviRoutes);
        in.FileChosen(m.destination());
        ASSERT_TRUE(in.ReadFile());
        EXPECT_EQ(in.RowCount(), 1u);
        // One message in all: the import reads the file without showing one of its own.
        EXPECT_EQ(messages.texts(), Texts{kNaviExportDoneText});
    }
}

// ---- the points page

std::vector<NaviExportSpot> spotsNamed(std::vector<std::array<const char*, 3>> rows) {
    std::vector<NaviExportSpot> out;
    int32_t n = 0;
    for (const auto& r : rows) {
        NaviExportSpot s;
        s.name = r[0];
        s.reading = r[1];
        s.phone = r[2];
        s.longitude = 128'000'000 + 1000 * n;
        // The counter goes up here and not in the line before, so both coordinates of a spot use
        // the same number: the second spot gets 128,001,000 and 32,401,000.
        s.latitude = 32'400'000 + 1000 * n++;
        out.push_back(std::move(s));
    }
    return out;
}

// Takes a model to the points page in the wizard's order. The model has to be settled before the
// spots are handed over, because the selection page drops the picture flags for models that take
// no pictures. FillPointFile then turns the accepted spots into the device's fields.
NaviExportModel pointsModel(std::string& drive, int button, std::vector<NaviExportSpot> spots) {
    NaviExportModel m(drive);
    m.ChooseKind(kNaviPoints);
    m.CheckModelButton(button);
    m.LeaveKindPage();
    EXPECT_TRUE(m.LeaveSpotPage(std::move(spots)));
    m.FillPointFile();
    return m;
}

TEST(NaviExportPoints, TheHomePointReadingsAndPhonesAreMadeForTheDevice) {
    std::string drive;
    NaviExportModel m = pointsModel(drive, 1012,
                                    spotsNamed({{"駅前", "エキマエ", "03-1234-5678-9"},
                                                {"自宅", "じたく", ""},
                                                {"自宅", "じたく", "0120"},
                                                {"実家", "じたく", ""},
                                                {"Cafe", "かふぇ", "０３（１１）２２"}}));
    const NaviPointFile& f = m.pointFile();
    EXPECT_EQ(f.groupName, "Ｔｏｒｖｅｋ");
    // Names are written in full-width characters, so Cafe becomes Ｃａｆｅ.
    EXPECT_EQ(f.names, (Texts{"駅前", "自宅", "自宅", "実家", "Ｃａｆｅ"}));
    // Katakana readings become hiragana. The reading じたく is kept for one home point: the first
    // spot with it keeps the reading and gets mark 1, and the two later ones lose the reading and
    // stay at mark 0.
    EXPECT_EQ(f.readings, (Texts{"えきまえ", "じたく", "", "", "かふぇ"}));
    // The first two hyphens stay and the third is dropped, with its digits joined to the last
    // group.
    EXPECT_EQ(f.phones[0], "03-1234-56789");
    EXPECT_EQ(f.marks, (std::vector<int32_t>{0, 1, 0, 0, 0}));
    EXPECT_EQ(f.marks3d, (std::vector<int32_t>(5, 0)));
    EXPECT_EQ(f.sounds, (std::vector<uint8_t>(5, kNaviNoSound)));
    EXPECT_TRUE(m.homeFlag());
    EXPECT_TRUE(m.AvoidNumbersTaken().empty());
}

TEST(NaviExportPoints, MarksSpareTheHomeAndAvoidPoints) {
    std::string drive;
    NaviExportModel m = pointsModel(drive, 1012, spotsNamed({{"自宅", "じたく", ""}, {"a", "", ""}, {"b", "", ""}}));
    // The third becomes avoid point 2 through the dialog.
    NaviPointDialogModel d(m.PointFields(2), m.model(), m.homeFlag(), m.AvoidNumbersTaken(2));
    d.ChooseAvoidNumber(2);
    d.SetAvoid(true);
    ASSERT_TRUE(d.Accept());
    m.ApplyPointDialog(2, d);
    EXPECT_EQ(m.AvoidNumbersTaken(), std::vector<int>{2});
    EXPECT_TRUE(m.homeFlag());
    m.ApplyMark({0, 1, 2}, 7);
    // All three points were passed, but only the plain one takes mark 7: the home point keeps 1
    // and the avoid point keeps 50.
    EXPECT_EQ(m.pointFile().marks, (std::vector<int32_t>{1, 7, 50}));
    m.Apply3dMark({0, 1, 2}, 9);
    // The 3D mark spares only the avoid point; the home point takes it like a plain one.
    EXPECT_EQ(m.pointFile().marks3d, (std::vector<int32_t>{9, 9, 0}));
    // The name b is gone: an avoid point is named after its number.
    EXPECT_EQ(m.pointFile().names[2], "回避地2");
    using P = NaviExportModel::PointCommands;
    // The plain point has all three commands, the avoid point lacks the first, and the home point
    // has none.
    EXPECT_EQ(m.PointEnabled(0), (P{false, false, false}));
    EXPECT_EQ(m.PointEnabled(1), (P{true, true, true}));
    EXPECT_EQ(m.PointEnabled(2), (P{false, true, true}));
}

TEST(NaviExportPoints, FreeSpaceIsCheckedAgainstTheFileAndTheCompanions) {
    const fs::path root = card();
    std::string drive;
    NaviExportModel m = pointsModel(drive, 1011, spotsNamed({{"a", "", ""}, {"b", "", ""}}));
    Messages messages;
    EXPECT_FALSE(m.LeavePointPage(""));
    ASSERT_TRUE(m.LeavePointPage("週末"));
    m.DriveChosen(root.string());
    const uint64_t need = m.pointFile().EstimateSize(1);
    // Two points of 92 bytes and 112 bytes besides, 296 in all. The test then offers 295 and 296,
    // so the check is tried on both sides of its limit.
    EXPECT_EQ(need, 2u * 92 + 112);
    uint64_t free = need - 1;
    // Takes the place of the real question to the disk. The variable is captured by reference, so
    // the new value set below counts for the second Finish without another hook.
    m.freeSpace = [&](std::string_view) { return free; };
    EXPECT_FALSE(m.Finish());
    EXPECT_EQ(messages.texts(), (Texts{kNoGroupNameText, std::string(kNaviDiskFullText) + "\n" + m.destination() +
                                                             "\nディスクに空きがありません。"}));
    free = need;
    ASSERT_TRUE(m.Finish());
    NaviPointFile back;
    int model = 0;
    ASSERT_EQ(back.Read(m.destination(), model), NaviRead::Ok);
    EXPECT_EQ(model, 1);
    EXPECT_EQ(back.groupName, "週末");
    EXPECT_EQ(back.names, (Texts{"ａ", "ｂ"}));
}

TEST(NaviExportPoints, ContainerPicturesGoToTheCardAndCancelTakesThemBack) {
    const fs::path root = card();
    // The drive is known from the start, so leaving the points page writes the pictures at once
    // instead of waiting for the destination page.
    std::string drive = root.string();
    auto spots = spotsNamed({{"a", "", ""}, {"b", "", ""}, {"c", "", ""}});
    spots[0].hasPicture = true;
    spots[1].hasPicture = true;  // its picture cannot be converted
    spots[2].hasPicture = false;
    NaviExportModel m = pointsModel(drive, 1013, spots);
    QImage image(800, 600, QImage::Format_RGB32);
    image.fill(QColor(30, 160, 40));
    const std::vector<uint8_t> dib = PackedDib24(image);
    // Asked with the spot as selected, so the name is still the plain "a" and not the full-width
    // form in the point file. An empty answer means that there is no picture to write.
    m.SetPictureSource([&](const NaviExportSpot& s) { return s.name == "a" ? dib : std::vector<uint8_t>(); });
    ASSERT_TRUE(m.LeavePointPage("Ｔｏｒｖｅｋ"));
    const fs::path picture = root / "NAVI_IMG" / "SRAM_IMG" / "TK000001.jpg";
    ASSERT_EQ(m.picturesWritten(), std::vector<fs::path>{picture});
    // One entry for each point, in the same order, with an empty string where no picture was
    // written.
    EXPECT_EQ(m.pointFile().pictures, (Texts{picture.string(), "", ""}));
    QImage written(QString::fromStdString(picture.string()));
    // Reduced into 640 × 480 with its proportions: nothing was cut away.
    EXPECT_LE(written.width(), 640);
    EXPECT_LE(written.height(), 480);
    // 800 × 600 and 640 × 480 are both 4 to 3, so the proportions can be checked exactly in whole
    // numbers.
    EXPECT_EQ(written.width() * 3, written.height() * 4);
    // JPEG loses a little colour, so the green is compared with some leeway.
    EXPECT_NEAR(written.pixelColor(written.width() / 2, written.height() / 2).green(), 160, 12);

    // Back or Cancel: nothing of this run stays on the card.
    m.DiscardPictures();
    EXPECT_FALSE(fs::exists(picture));
    // Leaving the page again writes the picture under the same name, because discarding freed the
    // number 1.
    ASSERT_TRUE(m.LeavePointPage("Ｔｏｒｖｅｋ"));
    ASSERT_TRUE(fs::exists(picture));

    // Finish: the file and the companion, read back.
    Messages messages;
    m.ComputeDestination();
    ASSERT_TRUE(m.Finish());
    EXPECT_TRUE(fs::exists(root / "NAVI_IMG" / "SRAM_IMG" / "TK000001.CTL"));
    NaviPointFile back;
    int model = 0;
    ASSERT_EQ(back.Read(m.destination(), model), NaviRead::Ok);
    EXPECT_EQ(model, 3);
    ASSERT_EQ(back.size(), 3u);
    EXPECT_NE(back.pictures[0], "");
    EXPECT_EQ(back.pictures[1], "");
}

// A card with room for the points but not for their pictures: the points go without them, and
// instead of the plain completion the user reads how many pictures the card did not take, the first
// one's file and why; no part of a picture is left on the card.
TEST(NaviExportPoints, PicturesTheCardDoesNotTakeAreCountedAndNamed) {
    torvek_testing::SmallDisk disk("navi-full-card", {.size = "1m"});
    if (!disk.mounted()) GTEST_SKIP() << "a small filesystem is mounted only as root";
    const fs::path root = disk.dir();
    // The folders are made while there is still room, so that later only the pictures can fail.
    for (const char* folder : {"point", "NAVI_IMG/SRAM_IMG"}) fs::create_directories(root / folder);
    std::string drive = root.string();
    auto spots = spotsNamed({{"a", "", ""}, {"b", "", ""}});
    spots[0].hasPicture = true;
    spots[1].hasPicture = true;
    NaviExportModel m = pointsModel(drive, 1013, spots);
    QImage image(640, 480, QImage::Format_RGB32);
    // Neighbouring pixels differ strongly, so the JPEG stays large. A plain picture would shrink
    // enough to fit in the space left below.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, qRgb(x * 7 % 256, y * 13 % 256, (x ^ y) % 256));
    const std::vector<uint8_t> dib = PackedDib24(image);
    m.SetPictureSource([&](const NaviExportSpot&) { return dib; });
    // Room for the point file and its companion, not for a picture of that much detail.
    ASSERT_TRUE(disk.fillLeaving(32768));
    // The page is left even though no picture could be written. The failures are kept and reported
    // by Finish, once the points themselves are on the card.
    ASSERT_TRUE(m.LeavePointPage("Ｔｏｒｖｅｋ"));
    EXPECT_TRUE(m.picturesWritten().empty());
    Messages messages;
    m.ComputeDestination();
    ASSERT_TRUE(m.Finish()) << ::testing::PrintToString(messages.texts());
    char sentence[512];
    // The format takes a long, so the count is passed as 2L; both spots had a picture.
    std::snprintf(sentence, sizeof sentence, kNaviPicturesNotWrittenFormat, 2L);
    EXPECT_EQ(messages.texts(),
              Texts{std::string(sentence) + "\n" + (root / "NAVI_IMG" / "SRAM_IMG" / "TK000001.jpg").string() +
                    "\nディスクに空きがありません。"});
    Texts left;
    // Nothing at all may stand in the folder, so the .CTL companion is missing too when no picture
    // was written.
    for (const auto& e : fs::directory_iterator(root / "NAVI_IMG" / "SRAM_IMG")) left.push_back(e.path().filename());
    EXPECT_EQ(left, Texts{}) << "a part of a picture was left on the card";
    NaviPointFile back;
    int model = 0;
    ASSERT_EQ(back.Read(m.destination(), model), NaviRead::Ok);
    EXPECT_EQ(back.pictures, (Texts{"", ""}));
}

// Every spot's picture a plain 320 x 240 one of `colour`.
void givePlainPictures(NaviExportModel& m, QColor colour) {
    QImage image(320, 240, QImage::Format_RGB32);
    image.fill(colour);
    // The model calls the source later, when the image of this function is gone, so the function
    // object owns the bytes.
    m.SetPictureSource([dib = PackedDib24(image)](const NaviExportSpot&) { return dib; });
}

// A card whose picture folder cannot be made (a file stands where its NAVI_IMG folder goes): the
// card gives no picture file name, the points go without their pictures, and instead of the plain
// completion the user reads how many pictures were not written, the folder and why.
TEST(NaviExportPoints, PicturesWithoutANameOnTheCardAreCountedAndNamed) {
    const fs::path root = torvek_testing::dataRoot() / "card-without-picture-folder";
    fs::create_directories(root / "point");
    // A plain file with the folder's name blocks its creation for any user, which a folder without
    // write permission would not do for root.
    std::ofstream(root / "NAVI_IMG").put('x');
    std::string drive = root.string();
    auto spots = spotsNamed({{"a", "", ""}, {"b", "", ""}, {"c", "", ""}});
    // The spot between the two has no picture, so the count in the message must be two and not
    // three.
    spots[0].hasPicture = true;
    spots[2].hasPicture = true;
    NaviExportModel m = pointsModel(drive, 1013, spots);
    givePlainPictures(m, QColor(40, 40, 200));
    ASSERT_TRUE(m.LeavePointPage("Ｔｏｒｖｅｋ"));
    EXPECT_TRUE(m.picturesWritten().empty());
    Messages messages;
    m.ComputeDestination();
    ASSERT_TRUE(m.Finish()) << ::testing::PrintToString(messages.texts());
    char sentence[512];
    std::snprintf(sentence, sizeof sentence, kNaviPicturesNotWrittenFormat, 2L);
    // No picture file ever got a name, so the message names the folder where the full card's
    // message names the first file.
    EXPECT_EQ(messages.texts(), Texts{std::string(sentence) + "\n" + (root / "NAVI_IMG" / "SRAM_IMG").string() +
                                      "\n途中がフォルダではありません。"});
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].icon, ui::Icon::Warning);
    NaviPointFile back;
    int model = 0;
    ASSERT_EQ(back.Read(m.destination(), model), NaviRead::Ok);
    EXPECT_EQ(back.pictures, (Texts{"", "", ""}));
}

TEST(NaviExportPoints, PicturesFollowTheDriveChosenAfterThePointsPage) {
    const fs::path first = card();
    const fs::path second = torvek_testing::dataRoot() / "card2";
    std::string drive;  // no card drive chosen yet
    auto spots = spotsNamed({{"a", "", ""}, {"b", "", ""}});
    spots[1].hasPicture = true;
    NaviExportModel m = pointsModel(drive, 1013, spots);
    givePlainPictures(m, QColor(200, 40, 40));
    // Having no drive is no error on this page: it is left without a message and the pictures wait
    // for a drive.
    ASSERT_TRUE(m.LeavePointPage("Ｔｏｒｖｅｋ"));
    EXPECT_TRUE(m.picturesWritten().empty());

    // The destination page's drive gets the picture, and takes it along to another card.
    m.DriveChosen(first.string());
    const fs::path onFirst = first / "NAVI_IMG" / "SRAM_IMG" / "TK000001.jpg";
    ASSERT_TRUE(fs::exists(onFirst));
    EXPECT_EQ(m.pointFile().pictures, (Texts{"", onFirst.string()}));
    // Nothing was made on the second card, so the export has to create its folders too. The
    // picture is removed from the first card, so a change of mind leaves no stray file there.
    m.DriveChosen(second.string() + "/");
    const fs::path onSecond = second / "NAVI_IMG" / "SRAM_IMG" / "TK000001.jpg";
    EXPECT_FALSE(fs::exists(onFirst));
    ASSERT_TRUE(fs::exists(onSecond));
    EXPECT_EQ(m.pointFile().pictures[1], onSecond.string());

    // Back from the destination page: a drive chosen afterwards writes nothing.
    m.DiscardPictures();
    EXPECT_FALSE(fs::exists(onSecond));
    // After a discard the choice of a drive alone writes no pictures; they are written again only
    // when the points page is left once more.
    m.DriveChosen(first.string());
    EXPECT_FALSE(fs::exists(onFirst));
    EXPECT_TRUE(m.picturesWritten().empty());
}

}  // namespace
