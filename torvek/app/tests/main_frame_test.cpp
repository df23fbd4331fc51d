/*
 * Drives the application's main frame through creation, view switching, closing, settings and map
 * positions, with either the real service objects or recording fakes behind it. Most cases build
 * on a shared fixture that holds the frame and the texts of the message boxes shown. A ServedFakes
 * object has to exist before Create runs, because the frame makes its services and then its views
 * during that call. View checks go through the frame's view set, while engine checks read the
 * static call log of FakeEngine, which outlives a single frame and is cleared where a case must
 * see its own calls alone.
 */
#include "frame_testing.h"

#include "app_testing.h"
#include "appservices/application_info_object.h"
#include "appservices/appservices_interfaces.h"
#include "appservices/common_settings_object.h"
#include "appservices/folder_objects.h"
#include "appservices/quick_launch_object.h"
#include "chartview/chartview_ids.h"
#include "platform/com/class_factory.h"
#include "platform/com/class_registry.h"
#include "platform/com/members.h"
#include "platform/com/object.h"
#include "platform/com/object_with_site.h"
#include "platform/docview/document.h"
#include "platform/docview/view.h"
#include "platform/profile/app_profile.h"
#include "platform/registry/registry.h"
#include "platform/ui/message_box.h"
#include "programkit/splash_wnd.h"
#include "programkit/ui_barrier_wnd.h"
#include "programkit/window_class.h"
#include "programkit/window_placement.h"
#include "recgrid/engine/recgrid_ids.h"
#include "torvek/app/frame/view_set.h"
#include "torvek/app/mapview/map_control_load_text.h"
#include "torvek/app/program/torvek_resources.h"
#include "torvek/app/viewhost/view_automation.h"
#include "webconnect/inet_connect_object.h"

#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <set>

#include <dlfcn.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace frame_testing;

// ---- creation

TEST_F(FrameTest, CreatesTheRealServiceObjectsAndTheEngine) {
    // The instance pointer is set by construction, before Create has run.
    EXPECT_EQ(CMainFrame::Instance(), frame.get());
    // The check for an empty list matters: calling front() on an empty vector is undefined, and a
    // failure need not have produced a message.
    ASSERT_TRUE(frame->Create()) << (messages.empty() ? "" : messages.front());
    EXPECT_TRUE(messages.empty());
    EXPECT_NE(frame->Launcher(), nullptr);
    EXPECT_NE(frame->ApplicationInfo(), nullptr);
    EXPECT_NE(frame->Folders(), nullptr);
    EXPECT_NE(frame->Connection(), nullptr);
    EXPECT_NE(frame->CommonSettings(), nullptr);
    ASSERT_NE(frame->Engine(), nullptr);
    EXPECT_NE(frame->Barrier(), nullptr);
    EXPECT_NE(torvek::MapControlLibrary().module, nullptr);
    // The engine is hidden; its id is the one the frame gives it.
    EXPECT_EQ(com::call(frame->Engine(), recgrid::engine::IsDBOpen).toInt32(), 0);

    int32_t lon = -1, lat = -1, scale = -1;
    frame->GetHomePosition(lon, lat, scale);
    EXPECT_EQ(scale, 3125);  // the common settings' home scale when none is stored

    EXPECT_EQ(torvek::WindowClassOf(frame.get()), "Torvek");
    ASSERT_TRUE(torvek::FindWindowClass("Torvek"));
    EXPECT_EQ(torvek::FindWindowClass("Torvek")->iconId, 128);
    EXPECT_EQ(frame->ViewSet().GetCurrentKind(), torvek::kViewKindMap);

    // Destroying the frame also clears the instance pointer, so later callers see null instead of
    // a dangling frame.
    frame.reset();
    EXPECT_EQ(CMainFrame::Instance(), nullptr);
}

TEST_F(FrameTest, CreationOrderAndEachFailure) {
    // The order counts twice: it is the expected creation order, and its index also selects the
    // matching entry of services() in the loop below. A service added to one list must be added at
    // the same place in the other.
    const std::vector<std::string> order{"QuickLaunch", "ApplicationInfo", "TorvekFolder",
                                         "INetConnect", "CommonSettings",  "DBMEngine"};
    {
        // The frame is destroyed inside this block, so the fakes are still being served while it
        // lets go of them.
        ServedFakes fakes;
        ASSERT_TRUE(frame->Create());
        EXPECT_EQ(created(), order);
        // One live object for each of the six names; the zero after the reset shows that the frame
        // kept no reference too many.
        EXPECT_EQ(liveObjects(), 6);
        frame.reset();
        EXPECT_EQ(liveObjects(), 0);
    }
    // Each pass lets one service fail. With failing = 2 the folder object fails, so three names
    // are recorded (QuickLaunch, ApplicationInfo, TorvekFolder), the one message is that of
    // services()[2], and nothing later in the order is attempted.
    for (std::size_t failing = 0; failing < order.size(); ++failing) {
        created().clear();
        messages.clear();
        frame = std::make_unique<CMainFrame>();
        ServedFakes fakes(order[failing]);
        EXPECT_FALSE(frame->Create()) << order[failing];
        EXPECT_EQ(created(), std::vector<std::string>(order.begin(), order.begin() + failing + 1));
        EXPECT_EQ(messages, std::vector<std::string>{services()[failing].failure});
        EXPECT_EQ(frame->ViewSet().size(), 0u) << "no view is made after a failure";
        frame.reset();
        // The services made before the failing one must be released too, even though Create never
        // finished.
        EXPECT_EQ(liveObjects(), 0) << order[failing];
    }
}

TEST_F(FrameTest, AMissingMapModuleFailsTheCreation) {
    com::CLSID clsid{};
    // The class id is looked up from the ProgID so that the key removed next is the one the module
    // is really registered under.
    ASSERT_EQ(com::CLSIDFromProgID(chartview::kSpotObjectProgId, &clsid), com::S_OK);
    // Without this key the class has no server path, and the module cannot be found.
    ASSERT_EQ(registry::deleteTree(registry::HKEY_CLASSES_ROOT, "CLSID\\" + clsid.toString() + "\\InprocServer32"),
              registry::ERROR_SUCCESS);
    ServedFakes fakes;
    EXPECT_FALSE(frame->Create());
    // Two messages in this order: first the loader's own text, then the one creation adds when the
    // load fails.
    EXPECT_EQ(messages, (std::vector<std::string>{"地図ＯＣＸのＬｏａｄＬｉｂｒａｒｙに失敗しました",
                                                  "ChartView32.ocxが正しくロードできません"}));
    EXPECT_EQ(torvek::MapControlLibrary().module, nullptr);
    frame.reset();
    EXPECT_EQ(liveObjects(), 0);
}

TEST_F(FrameTest, TheSplashShowsWhileTheFrameIsCreated) {
    // The picture and the enabling are set before Create, since the splash window is made during
    // that call.
    torvek::CSplashWnd::SetPicture({torvek::SplashBitmap, 750});
    torvek::CSplashWnd::Enable(true);
    ServedFakes fakes;
    ASSERT_TRUE(frame->Create());
    torvek::CSplashWnd* splash = torvek::CSplashWnd::Current();
    ASSERT_NE(splash, nullptr);
    EXPECT_EQ(splash->parentWidget(), frame.get());
    EXPECT_EQ(splash->PictureWidth(), 400);
    EXPECT_EQ(splash->PictureHeight(), 247);
    EXPECT_EQ(splash->Palette().size(), 256u);
    // The splash picture itself, not an empty window: many colours, the top unlike the middle.
    const QImage shot = splash->grab().toImage().convertToFormat(QImage::Format_RGB32);
    std::set<QRgb> colours;
    // Every third pixel is enough to count colours: a picture of 400 by 247 gives 134 columns by
    // 83 rows of samples.
    for (int y = 0; y < shot.height(); y += 3)
        for (int x = 0; x < shot.width(); x += 3) colours.insert(shot.pixel(x, y));
    EXPECT_GT(colours.size(), 20u);
    // Column 200 and row 123 are the middle of a 400 by 247 picture; row 2 lies near its top edge.
    EXPECT_NE(shot.pixel(200, 2), shot.pixel(200, 123));
    splash->Hide();
    EXPECT_EQ(torvek::CSplashWnd::Current(), nullptr);
}

// ---- views

TEST_F(FrameTest, SwitchingViews) {
    // The loader is replaced before Create because Create itself loads the menu of the first
    // current view, seen below as 130.
    std::vector<unsigned> menus;
    frame->SetMenuLoader([&](unsigned id) { menus.push_back(id); });
    ServedFakes fakes;
    frame->resize(400, 300);
    // The frame has to be shown for the visibility checks further down: a Qt child widget does not
    // count as visible while its parent window is hidden.
    frame->show();
    ASSERT_TRUE(frame->Create());
    auto& set = frame->ViewSet();
    EXPECT_EQ(set.size(), 3u);
    EXPECT_EQ(set.GetName(1), "地図");
    EXPECT_EQ(set.GetName(2), "Web");
    EXPECT_EQ(set.GetName(0), "カード");
    EXPECT_EQ(set.GetResourceId(0), 134u);
    EXPECT_FALSE(set.GetIcon(2).isNull());
    EXPECT_EQ(set.GetCurrentKind(), 1);
    EXPECT_EQ(menus, std::vector<unsigned>{130});
    // The current view holds 59648. The other two wait under ids of their own, 59650 and 59651.
    EXPECT_EQ(view(1)->GetDlgCtrlID(), 59648);
    EXPECT_EQ(view(2)->GetDlgCtrlID(), 59650);
    EXPECT_EQ(view(0)->GetDlgCtrlID(), 59651);
    EXPECT_EQ(frame->GetActiveView(), view(1));
    EXPECT_EQ(frame->windowTitle(), "無題 - Torvek");
    EXPECT_EQ(centreColour(), viewColours().at(1));

    // The current kind: nothing happens.
    EXPECT_TRUE(set.SwitchTo(1));
    EXPECT_EQ(menus.size(), 1u);

    // A switch loads the menu of the new kind and swaps the control ids of the two views involved,
    // so no two views ever share 59648.
    ASSERT_TRUE(set.SwitchTo(2));
    EXPECT_EQ(menus, (std::vector<unsigned>{130, 133}));
    EXPECT_EQ(view(2)->GetDlgCtrlID(), 59648);
    EXPECT_EQ(view(1)->GetDlgCtrlID(), 59650);  // the id the web view had
    EXPECT_EQ(frame->GetActiveView(), view(2));
    EXPECT_TRUE(view(2)->isVisible());
    EXPECT_FALSE(view(1)->isVisible());
    EXPECT_EQ(centreColour(), viewColours().at(2));

    // The same swap again: the card view had 59651, so it takes 59648 and the web view gets 59651,
    // not the 59650 it had at the start.
    ASSERT_TRUE(set.SwitchTo(0));
    EXPECT_EQ(view(0)->GetDlgCtrlID(), 59648);
    EXPECT_EQ(view(2)->GetDlgCtrlID(), 59651);
    EXPECT_EQ(set.GetCurrentKind(), 0);
    EXPECT_EQ(centreColour(), viewColours().at(0));

    // An unknown kind is refused and the current view stays as it was.
    EXPECT_FALSE(set.SwitchTo(7));
    EXPECT_EQ(set.GetCurrentKind(), 0);

    // The view objects come from the views' automation objects.
    com::Ptr<torvek::ITKView> current = frame->GetCurrentViewObject();
    // The comparison is by COM identity, since two interface pointers to one object may differ in
    // value.
    EXPECT_TRUE(com::sameObject(current.get(), view(0)->GetAutomationObject()));
}

// Each view the frame makes has the frame as its host already while it is created; a view set given
// no host makes views without one.
TEST_F(FrameTest, HandsItselfToEachViewItMakesAsItsHost) {
    ServedFakes fakes;
    ASSERT_TRUE(frame->Create());
    torvek::ViewHost* host = frame.get();
    for (int kind : {torvek::kViewKindCard, torvek::kViewKindMap, torvek::kViewKindWeb}) {
        ASSERT_NE(view(kind), nullptr) << kind;
        // hostAtCreation is noted while the view is being created, and Host() is read afterwards.
        // A host handed over only after creation would satisfy the second check but not this one.
        EXPECT_EQ(view(kind)->hostAtCreation, host) << kind;
        EXPECT_EQ(view(kind)->Host(), host) << kind;
    }

    docview::Frame other;
    // The set is declared after the frame it uses, so it is destroyed first. The plain widget
    // belongs to that frame through Qt's parent ownership.
    torvek::CViewSet unhosted(&other, new QWidget(&other));
    ASSERT_TRUE(unhosted.AddView(torvek::kViewKindMap, 130, [] { return std::make_unique<ColourDocument>(); },
                                 [] { return new ColourView(Qt::green); }, "地図"));
    auto* alone = static_cast<ColourView*>(unhosted.GetView(torvek::kViewKindMap));
    EXPECT_EQ(alone->hostAtCreation, nullptr);
    EXPECT_EQ(alone->Host(), nullptr);
}

TEST_F(FrameTest, AKindWithoutAViewIsLeftOut) {
    // This has to come before Create, which is when the frame makes its views.
    torvek::UnregisterViewClass(torvek::kViewKindMap);
    ServedFakes fakes;
    ASSERT_TRUE(frame->Create());
    EXPECT_EQ(frame->ViewSet().size(), 2u);
    // The map is the kind the frame starts with, so without it no view is current, although the
    // web and card views exist. One becomes current only through SwitchTo.
    EXPECT_EQ(frame->ViewSet().GetCurrentKind(), torvek::kViewKindNone);
    EXPECT_FALSE(frame->GetCurrentViewObject());
    // Both ids are one lower than when the map view is there (59650 and 59651), and none of the
    // views holds 59648 yet.
    EXPECT_EQ(view(2)->GetDlgCtrlID(), 59649);
    EXPECT_EQ(view(0)->GetDlgCtrlID(), 59650);
    EXPECT_TRUE(frame->ViewSet().SwitchTo(torvek::kViewKindWeb));
}

TEST(ViewSet, ViewsAreSitedAndUnsited) {
    // This case does without the fixture, so it must see to the Qt application itself before it
    // makes a widget.
    torvek_testing::app();
    docview::Frame frame;
    auto* area = new QWidget(&frame);
    torvek::CViewSet set(&frame, area);
    com::Ptr<ViewObject> application = com::make<ViewObject>();
    // The site is set before a view is added, and AddView passes it on to the new view's object.
    set.SetSite(application->identity());
    ASSERT_TRUE(set.AddView(1, 130, [] { return std::make_unique<ColourDocument>(); },
                            [] { return new ColourView(Qt::red); }, "地図"));
    // A kind that is already in the set is refused, so a kind names at most one view.
    EXPECT_FALSE(set.AddView(1, 130, [] { return std::make_unique<ColourDocument>(); },
                             [] { return new ColourView(Qt::red); }, "地図"));
    auto* v = static_cast<ColourView*>(set.GetView(1));
    // This reference keeps the view's object readable after CloseAll, when the set no longer has
    // the view and v must not be used.
    com::Ptr<ViewObject> object(&v->object());
    ASSERT_EQ(object->sites.size(), 1u);
    EXPECT_EQ(object->sites[0], application->identity());
    // A view that cannot be made is not added.
    EXPECT_FALSE(set.AddView(2, 133, [] { return std::make_unique<ColourDocument>(); }, [] { return nullptr; }, "Web"));
    EXPECT_FALSE(set.Has(2));

    EXPECT_TRUE(set.CloseAll());
    EXPECT_EQ(object->sites.size(), 2u);
    // The second call on the object carries null, which is how a COM object is told to give up its
    // site.
    EXPECT_EQ(object->sites[1], nullptr);
    EXPECT_EQ(set.size(), 0u);
    EXPECT_EQ(set.GetView(1), nullptr);
}

// ---- closing

TEST_F(FrameTest, ARefusingDocumentKeepsEveryView) {
    ServedFakes fakes;
    ASSERT_TRUE(frame->Create());
    frame->show();
    // Closing asks the documents one after another and stops at the first refusal. The web
    // document is second, so the card document is not asked, and all three views stay because none
    // is removed before every document has agreed.
    static_cast<ColourDocument*>(frame->ViewSet().GetDocument(2))->refuse = true;
    EXPECT_FALSE(frame->close());
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(frame->ViewSet().size(), 3u);
    EXPECT_EQ(ColourDocument::asked.size(), 2u);  // map, then the refusing web document
    // The one call comes from creation. A CloseDB here would mean the database was closed although
    // the frame stays open.
    EXPECT_TRUE(FakeEngine::calls.size() == 1u) << "nothing else reached the engine";

    static_cast<ColourDocument*>(frame->ViewSet().GetDocument(2))->refuse = false;
    EXPECT_TRUE(frame->close());
    EXPECT_EQ(frame->ViewSet().size(), 0u);
}

TEST_F(FrameTest, CloseWhileTheUserInterfaceIsLocked) {
    ServedFakes fakes;
    ASSERT_TRUE(frame->Create());
    frame->show();
    frame->SetUILock(true);
    EXPECT_TRUE(frame->IsUILocked());
    EXPECT_TRUE(frame->Barrier()->isVisible());
    // The lock is checked before the documents: none of them has been asked when the close is
    // refused.
    EXPECT_FALSE(frame->close());
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(frame->ViewSet().size(), 3u);
    EXPECT_TRUE(ColourDocument::asked.empty());

    frame->SetUILock(false);
    EXPECT_FALSE(frame->Barrier()->isVisible());
    EXPECT_TRUE(frame->close());
}

TEST_F(FrameTest, TheConnectionQuestion) {
    // One row holds the connection's confirm setting, the answer given to the box, and the numbers
    // of questions and disconnections expected from them.
    struct Case {
        bool confirm;
        int answer;
        std::size_t questions;
        int unlinked;
    };
    // Yes disconnects and No leaves the connection up, after one question each. With confirm off
    // there is no question and no disconnection either, although the prepared answer is Yes.
    const Case cases[] = {{true, ui::IDYES, 1, 1}, {true, ui::IDNO, 1, 0}, {false, ui::IDYES, 0, 0}};
    for (const Case& c : cases) {
        // The new frame is built first and the previous one destroyed by the assignment, so the
        // messages and the counter are reset only after this line.
        frame = std::make_unique<CMainFrame>();
        messages.clear();
        AskingConnection::confirm = c.confirm;
        AskingConnection::unlinked = 0;
        answer = c.answer;
        ServedFakes fakes;
        ASSERT_TRUE(frame->Create());
        frame->show();
        // The frame closes whatever the answer is; the question decides only about the connection.
        EXPECT_TRUE(frame->close());
        ASSERT_EQ(messages.size(), c.questions);
        if (c.questions) {
            EXPECT_EQ(messages[0], "インターネットへの接続を終了しますか？");
        }
        EXPECT_EQ(AskingConnection::unlinked, c.unlinked);
    }
}

TEST_F(FrameTest, DestroyingClosesAnOpenDatabaseAndSavesTheSettings) {
    for (bool open : {true, false}) {
        frame = std::make_unique<CMainFrame>();
        ServedFakes fakes;
        ASSERT_TRUE(frame->Create());
        // Creation makes engine calls of its own, so the log is emptied to leave just those made
        // by the destructor.
        FakeEngine::calls.clear();
        FakeEngine::open = open;
        // The default is 2 and the read below falls back to -1, so a 1 in the profile must have
        // been saved.
        frame->SetButtonTextMode(1);
        frame.reset();
        EXPECT_EQ(FakeEngine::calls, open ? std::vector<std::string>{"CloseDB"} : std::vector<std::string>{});
        EXPECT_EQ(profile::GetProfileInt("General", "ButtonText", -1), 1);
    }
}

// ---- settings and positions

TEST_F(FrameTest, GeneralSettingsDefaultsAndRoundTrip) {
    // Nothing has been stored yet, so these are the defaults.
    frame->LoadSettings();
    EXPECT_EQ(frame->Databases().DatabaseFileName(), "");
    EXPECT_EQ(frame->ButtonTextMode(), 2);
    EXPECT_EQ(frame->VisibleBand(), "qRC.Torvek.Bands.SearchBand.5");
    EXPECT_TRUE(frame->ShowStartPage());
    EXPECT_TRUE(frame->Navigation().IsFirstNavigation());

    torvek::WindowPlacementRecord placement;
    // The frame works on the test's own record through this pointer, and SaveSettings fills it in.
    frame->SetPlacementRecord(&placement);
    frame->setGeometry(40, 30, 500, 400);
    frame->Databases().SetDatabaseFileName("/home/user/地点.dbm");
    frame->SetButtonTextMode(0);
    frame->SetVisibleBand("qRC.Torvek.Bands.NoSuchBand.5");
    frame->SetShowStartPage(false);
    frame->SaveSettings();
    // The last four numbers are left, top, right and bottom, not a size: 40 + 500 = 540 and 30 +
    // 400 = 430.
    EXPECT_EQ(placement.ToText(), "1,0,0,0,40,30,540,430");
    EXPECT_EQ(profile::GetProfileString("General", "DBmFileName"), "/home/user/地点.dbm");
    EXPECT_EQ(profile::GetProfileInt("General", "ShowStartPage", -1), 0);

    // A second frame has only the profile to learn these values from.
    CMainFrame other;
    other.LoadSettings();
    EXPECT_EQ(other.Databases().DatabaseFileName(), "/home/user/地点.dbm");
    EXPECT_EQ(other.ButtonTextMode(), 0);
    EXPECT_EQ(other.VisibleBand(), "qRC.Torvek.Bands.NoSuchBand.5");
    EXPECT_FALSE(other.ShowStartPage());
    // A band that no explorer bar carries shows none.
    EXPECT_FALSE(other.GetCurrentBand());
}

TEST_F(FrameTest, PositionsGoThroughTheCommonSettingsAndHomeReachesTheModuleAndEngine) {
    ServedFakes fakes;
    ASSERT_TRUE(frame->Create());
    frame->SetHomePosition(503884800, 128592000, 25000);
    // The last position differs from home in every value, negative longitude included, so a mix-up
    // of the two would show.
    frame->SetLastPosition(-5, 7, 12500);
    int32_t lon = 0, lat = 0, scale = 0;
    frame->GetHomePosition(lon, lat, scale);
    EXPECT_EQ(std::vector<int32_t>({lon, lat, scale}), std::vector<int32_t>({503884800, 128592000, 25000}));
    frame->GetLastPosition(lon, lat, scale);
    EXPECT_EQ(std::vector<int32_t>({lon, lat, scale}), std::vector<int32_t>({-5, 7, 12500}));

    FakeEngine::calls.clear();
    // One call passes the stored home to both the map module and the engine; the scale goes to
    // neither call checked here.
    frame->SyncHomePosition();
    EXPECT_EQ(FakeEngine::calls, std::vector<std::string>{"SetHomePosition 503884800 128592000"});
    // The getters are looked up in the loaded module itself, so the values read are the module's
    // and not a copy kept by the frame.
    auto getLon = reinterpret_cast<int32_t (*)()>(dlsym(torvek::MapControlLibrary().module, "GetHomeLongitude"));
    auto getLat = reinterpret_cast<int32_t (*)()>(dlsym(torvek::MapControlLibrary().module, "GetHomeLatitude"));
    ASSERT_TRUE(getLon && getLat);
    EXPECT_EQ(getLon(), 503884800);
    EXPECT_EQ(getLat(), 128592000);
}

TEST_F(FrameTest, StatusTextAndBusyIndicator) {
    // Create is not called here: the message text and the busy state work on a frame that has no
    // services or views.
    frame->SetMessageText("レディ");
    EXPECT_EQ(frame->GetMessageText(), "レディ");
    frame->StartBusy();
    EXPECT_TRUE(frame->IsBusy());
    frame->StopBusy();
    EXPECT_FALSE(frame->IsBusy());
    // Without a current document the title is the bare application name; with the map view current
    // it reads "無題 - Torvek".
    EXPECT_EQ(frame->windowTitle(), "Torvek");
}

}  // namespace
