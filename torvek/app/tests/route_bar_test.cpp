// The route list bar: its layout over the registered route list, its toolbar and tooltips, and the
// list's events passed on, over a recording route list served under the list's class id.
#include "torvek/app/mapview/route_bar.h"

#include "map_view_fixture.h"
#include "platform/docview/command.h"
#include "programkit/tk_url.h"

#include <QApplication>
#include <QDockWidget>
#include <QKeyEvent>
#include <QMainWindow>
#include <QPointer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace torvek {
namespace {

using namespace map_testing;
using V = std::vector<std::string>;

// Adds nothing to IDispatch but the IID, which gives the list's event interface a C++ type that
// can be passed to ConnectionPoints.
struct RouteListEvents : com::IDispatch {
    static constexpr com::IID iid = chartview::DIID__DRouteListEvents;
};

// Stands in for the list control: property reads and writes land in the store, where a test can
// look at them, and events go out through the connection points when a test fires them.
class FakeRouteList
    : public com::Object<FakeRouteList, com::IDispatch, com::ConnectionPoints<RouteListEvents>, com::ProvideClassInfo> {
public:
    // The event interface named here has to match RouteListEvents::iid, since that is the one the
    // object offers a connection point for.
    static constexpr com::ClassInfo classInfo{.clsid = chartview::CLSID_RouteList,
                                              .name = "FakeRouteList",
                                              .eventInterface = chartview::DIID__DRouteListEvents};
    static constexpr auto members = com::members();
    PropertyStore store;
    // Appearance starts at 0 so that the 1 a test later finds can only have been written from
    // outside.
    FakeRouteList() { store.define(chartview::route_list::Appearance, "Appearance", com::Variant(int16_t{0})); }
    com::HRESULT Invoke(com::DISPID id, com::REFIID riid, com::LCID lcid, uint16_t flags, com::DISPPARAMS* params,
                        com::VARIANT* result, com::EXCEPINFO* info, uint32_t* argErr) override {
        // The store is asked first; an id or access it does not handle goes on to the base class,
        // whose member table is empty here.
        if (store.handle(id, flags, params, result)) return com::S_OK;
        return Object::Invoke(id, riid, lcid, flags, params, result, info, argErr);
    }
};

// A test calls createView, then serveList if it wants the recording list, then createBar. The
// order matters because the bar needs the parent and creates its list while it is itself being
// created.
class RouteBarTest : public MapViewTest {
protected:
    void TearDown() override {
        // The bar goes first because its links reach into this fixture and its view. It is also a
        // Qt child of the parent widget, which would delete it while the unique_ptr still held it.
        bar.reset();
        // The factory captures this fixture, so its registration must not outlive the test. A
        // cookie of 0 means serveList was not used.
        if (listCookie) com::CoRevokeClassObject(listCookie);
        MapViewTest::TearDown();
    }
    // Serves the recording list (or nothing) instead of the registered one.
    void serveList(bool serve) {
        using Make = std::function<com::Ptr<com::IUnknown>()>;
        // Each object made is also kept in the list member, so a test fires events on the very
        // object the bar received. With serve false the factory hands back null and the bar gets
        // no list.
        auto factory = com::make<com::FunctionFactory<Make>>(Make([this, serve]() -> com::Ptr<com::IUnknown> {
            if (!serve) return {};
            list = com::make<FakeRouteList>();
            return com::Ptr<com::IUnknown>(list->identity());
        }));
        // Call this once per test: listCookie has room for one registration, and TearDown revokes
        // only that one.
        ASSERT_EQ(com::CoRegisterClassObject(chartview::CLSID_RouteList, factory->identity(), com::CLSCTX_INPROC_SERVER,
                                             0, &listCookie),
                  com::S_OK);
    }
    void createBar() {
        bar = std::make_unique<CRouteBar>();
        CRouteBar::Links links;
        // The chain holds just the target, so a command without a handler there has none at all.
        links.chain = [this] { return docview::RouteChain{&target}; };
        links.navigate = [this](const CTKUrl& url, int addHistory) {
            // The history flag is recorded as a word after the link, so one string comparison
            // checks both.
            navigations.push_back(url.GetUrl() + (addHistory ? " history" : " no history"));
            return true;
        };
        links.mapView = [this]() -> CTKMapView* { return view.get(); };
        ASSERT_TRUE(bar->Create(parent.get(), links));
    }
    // Needs serveList(true) and createBar first, as the list pointer is null until the factory has
    // run.
    template <class... A>
    int fire(com::DISPID id, A&&... args) {
        return list->fire(id, std::forward<A>(args)...);
    }

    std::unique_ptr<CRouteBar> bar;
    com::Ptr<FakeRouteList> list;
    uint32_t listCookie = 0;
    docview::CommandTarget target;
    V navigations;
};

TEST_F(RouteBarTest, TheListFillsTheBarBelowTheToolBar) {
    createView();
    createBar();
    ASSERT_TRUE(messages.empty()) << messages.front();
    ASSERT_TRUE(bar->GetRouteList());
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(bar->parentWidget(), parent.get());  // owned by the view's top-level window
    EXPECT_TRUE(bar->windowFlags() & Qt::Tool);
    EXPECT_EQ(bar->windowTitle(), QStringLiteral("ルート"));
    bar->show();
    for (const QSize size : {QSize(500, 300), QSize(260, 420)}) {
        bar->resize(size);
        // The toolbar's height is read again after each resize, as it may depend on the width.
        // Were it 30 at 500 by 300, the list would have to fill (0, 30) with 500 by 270.
        const int top = bar->GetToolBar()->geometry().height();
        EXPECT_GT(top, 0);
        EXPECT_EQ(bar->GetToolBar()->geometry(), QRect(0, 0, size.width(), top));
        ASSERT_TRUE(bar->GetRouteListWindow());
        EXPECT_EQ(bar->GetRouteListWindow()->geometry(), QRect(0, top, size.width(), size.height() - top));
    }
    EXPECT_EQ(com::getProperty(bar->GetRouteList().get(), chartview::route_list::Appearance).toInt32(), 1);
}

TEST_F(RouteBarTest, InAMainWindowTheBarDocksInsteadOfFloatingAlone) {
    createView();
    QMainWindow frame;
    frame.setCentralWidget(new QWidget);
    frame.resize(800, 600);
    // Qt counts a child as visible only while its ancestors are, so the frame must be shown for
    // the visibility checks below to mean anything.
    frame.show();
    bar = std::make_unique<CRouteBar>();
    CRouteBar::Links links;
    links.chain = [this] { return docview::RouteChain{&target}; };
    // The central widget is passed, not the frame, so the bar has to find the main window from it.
    // The navigate and mapView links stay empty, and creation must still succeed.
    ASSERT_TRUE(bar->Create(frame.centralWidget(), links));
    QDockWidget* dock = bar->GetDock();
    ASSERT_NE(dock, nullptr);
    EXPECT_EQ(bar->parentWidget(), dock);
    EXPECT_FALSE(bar->isWindow());
    EXPECT_EQ(frame.dockWidgetArea(dock), Qt::RightDockWidgetArea);
    EXPECT_FALSE(dock->isFloating());
    EXPECT_EQ(dock->windowTitle(), QStringLiteral("ルート"));
    EXPECT_FALSE(dock->isVisible());
    // The view's command shows and hides the bar; the dock follows.
    bar->setVisible(!bar->isVisible());
    EXPECT_TRUE(bar->isVisible());
    EXPECT_TRUE(dock->isVisible());
    EXPECT_GT(bar->GetToolBar()->geometry().height(), 0);
    // The dock opens the bar wide enough for all its buttons, none of them folded away.
    QApplication::processEvents();
    EXPECT_GE(bar->width(), bar->GetToolBar()->sizeHint().width());
    for (unsigned command : {kCmdRouteNew, kCmdRouteCalc, kCmdRouteConditions, kCmdRouteReset}) {
        SCOPED_TRACE(command);
        ASSERT_TRUE(bar->GetToolBar()->ButtonOf(command));
        EXPECT_TRUE(bar->GetToolBar()->ButtonOf(command)->isVisible());
    }
    // Closed from its dock's title bar: the bar counts as hidden, and the command shows it again.
    dock->close();
    EXPECT_FALSE(bar->isVisible());
    // The toggle depends on the check above: had the bar still counted as visible, this line would
    // hide it instead of bringing it back.
    bar->setVisible(!bar->isVisible());
    EXPECT_TRUE(dock->isVisible());
    // The bar goes before the frame and takes its dock with it.
    const QPointer<QDockWidget> watched = dock;
    // QPointer turns null when its object is destroyed, which proves the dock was deleted and not
    // merely hidden.
    bar.reset();
    EXPECT_TRUE(watched.isNull());
}

// The share of a rectangle's pixels that match.
double share(const QImage& image, const QRect& area, const std::function<bool(QRgb)>& match) {
    int n = 0, all = 0;
    // QRect's bottom and right are inclusive, hence the <=. An area of 10 by 4 visits 40 pixels,
    // and 3 matches give 0.075; an empty area gives 0 rather than a division by zero. The area
    // must lie inside the image.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x, ++all)
            if (match(image.pixel(x, y))) ++n;
    return all ? static_cast<double>(n) / all : 0;
}

TEST_F(RouteBarTest, TheBarShowsItsButtonsOverTheList) {
    createView();
    createBar();
    bar->show();
    const QImage shown = bar->grab().toImage();
    ASSERT_FALSE(shown.isNull());
    // Grey runs from 0 to 255. Values from 110 to 245 count as neither dark nor white, so mid-tone
    // backgrounds do not affect either share.
    const auto dark = [](QRgb p) { return qGray(p) < 110; };
    const auto white = [](QRgb p) { return qGray(p) > 245; };
    // Every button shows something: a picture, and the two labelled ones their text.
    for (unsigned command : {kCmdRouteNew, kCmdRouteCalc, kCmdRouteConditions, kCmdRouteReset}) {
        QToolButton* button = bar->GetToolBar()->ButtonOf(command);
        ASSERT_TRUE(button && button->isVisible()) << command;
        // A button's geometry is relative to the toolbar, while the image is of the whole bar, so
        // the toolbar's position is added.
        const QRect area = button->geometry().translated(bar->GetToolBar()->pos());
        // The threshold is low because icons and text are thin: a button of 24 by 24 has 576
        // pixels and passes with 3 dark ones.
        EXPECT_GT(share(shown, area, dark), 0.005) << command;
    }
    // Below the toolbar the list's white body, apart from its header row.
    const QRect list = bar->GetRouteListWindow()->geometry();
    // The inset skips the top 30 rows for the header and 2 pixels at the other edges for the
    // border.
    EXPECT_GT(share(shown, list.adjusted(2, 30, -2, -2), white), 0.95);
    EXPECT_LT(share(shown, bar->GetToolBar()->geometry(), white), 0.5);
}

TEST_F(RouteBarTest, ButtonsAndTooltips) {
    struct Case {
        const char* text;
        const char* tip;
    };
    const Case cases[] = {
        {"ルート計算の条件設定を行ないます。\n条件設定", "条件設定"},
        {"改行のない文字列", "改行のない文字列"},
        {"a\nb\nc", "b\nc"},  // only the first line feed divides
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(CRouteBar::ToolTipOf(c.text), c.tip) << c.text;
    std::string longText = "x\n";
    for (int i = 0; i < 100; ++i) longText += "あ";
    // The length is taken from a QString, so 79 counts characters and not bytes; each of these
    // takes three bytes in UTF-8. The "x" line is dropped before the cut.
    EXPECT_EQ(QString::fromStdString(CRouteBar::ToolTipOf(longText)).size(), 79);

    createView();
    createBar();
    const std::tuple<unsigned, const char*, const char*> buttons[] = {
        {kCmdRouteNew, "新規", "新しいルート"},
        {kCmdRouteCalc, "ルート計算", "ルート計算"},
        {kCmdRouteConditions, "", "条件設定"},
        {kCmdRouteReset, "", "リセット"},
    };
    for (const auto& [command, label, tip] : buttons) {
        QToolButton* button = bar->GetToolBar()->ButtonOf(command);
        ASSERT_TRUE(button) << command;
        EXPECT_EQ(button->text().toStdString(), label) << command;
        EXPECT_EQ(button->toolTip().toStdString(), tip) << command;
    }
}

TEST_F(RouteBarTest, ButtonsFollowAndReachTheRouting) {
    createView();
    createBar();
    int calculations = 0;
    // Three cases follow: an updater that enables, an updater that disables, and a command with
    // neither handler nor updater.
    target.onCommand(kCmdRouteCalc, [&] { ++calculations; });
    target.onUpdate(kCmdRouteCalc, [](docview::CommandUi& ui) { ui.Enable(true); });
    target.onUpdate(kCmdRouteReset, [](docview::CommandUi& ui) { ui.Enable(false); });
    bar->show();
    // Called by hand so that the button states are settled before the checks, without waiting for
    // the application to go idle.
    bar->OnIdleUpdateCmdUI();
    EXPECT_TRUE(bar->GetToolBar()->ButtonOf(kCmdRouteCalc)->isEnabled());
    EXPECT_FALSE(bar->GetToolBar()->ButtonOf(kCmdRouteReset)->isEnabled());
    EXPECT_FALSE(bar->GetToolBar()->ButtonOf(kCmdRouteNew)->isEnabled());  // nobody handles it
    // Qt's click() does nothing on a disabled button, so the count relies on the update above
    // having enabled this one.
    bar->GetToolBar()->ButtonOf(kCmdRouteCalc)->click();
    EXPECT_EQ(calculations, 1);
}

TEST_F(RouteBarTest, EventsOfTheListArePassedOn) {
    createView();
    serveList(true);
    createBar();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->store[chartview::route_list::Appearance].toInt32(), 1);
    namespace E = chartview::route_list_events;

    // A node chosen: the map moves there, keeps its scale and adds no history step.
    EXPECT_EQ(fire(E::SelChange, int32_t{128812288}, int32_t{32880512}), 1);
    EXPECT_EQ(navigations, V{tklink::MapPositionLink(128812288, 32880512, 0) + " no history"});

    com::Ptr<FakeSpot> route = spot("route");
    com::Variant calculated(static_cast<com::IDispatch*>(route.get()));
    log.clear();
    // The event passes a reference to the caller's variant, so the handler could alter it; the
    // checks below look at the variant afterwards for that reason.
    EXPECT_EQ(fire(E::vRouteCalcDone, com::Variant::byRef(com::VT_VARIANT, &calculated)), 1);
    // A single object reaches the view wrapped in an array of one, the same form as a list of
    // changed spots.
    EXPECT_EQ(log, V{"OnSpotsChanged array(1)"});
    EXPECT_EQ(calculated.vt, com::VT_DISPATCH);  // left as it came
    EXPECT_EQ(calculated.pdispVal, static_cast<com::IDispatch*>(route.get()));

    // The same spot fills both places, and the expected array(2) shows that duplicates are not
    // merged.
    com::SafeArray two(com::VT_DISPATCH, 2);
    two.set(0, com::Variant(static_cast<com::IDispatch*>(route.get())));
    two.set(1, com::Variant(static_cast<com::IDispatch*>(route.get())));
    com::Variant modified(std::move(two));
    log.clear();
    EXPECT_EQ(fire(E::AfterModifySpotObject, com::Variant::byRef(com::VT_VARIANT, &modified)), 1);
    EXPECT_EQ(log, V{"OnSpotsChanged array(2)"});
    // Unlike the single object above, an array is moved out of the caller's variant, so whoever
    // fires this event must not expect to use it afterwards.
    EXPECT_EQ(modified.vt, com::VT_EMPTY);  // the bar took the array over

    // Before a change the bar does nothing.
    com::Variant before(static_cast<com::IDispatch*>(route.get()));
    log.clear();
    fire(E::BeforeModifySpotObject, com::Variant::byRef(com::VT_VARIANT, &before));
    EXPECT_TRUE(log.empty());
}

TEST_F(RouteBarTest, WithoutARouteListTheBarStillOpensAndCloses) {
    createView();
    serveList(false);
    createBar();
    // The failure is reported in exactly one message, yet Create still returns true, as createBar
    // asserts.
    EXPECT_EQ(messages, V{"ルートリストの作成に失敗しました。"});
    EXPECT_FALSE(bar->GetRouteList());
    EXPECT_FALSE(bar->GetRouteListWindow());
    bar->show();
    EXPECT_TRUE(bar->isVisible());
    bar->resize(300, 200);  // no list to place
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Sent straight to the bar, so the test does not depend on which widget has the keyboard
    // focus.
    QCoreApplication::sendEvent(bar.get(), &escape);
    EXPECT_FALSE(bar->isVisible());
    bar->show();
    // Closing must only hide the bar: the unique_ptr still owns it, and it is shown again below.
    bar->close();
    EXPECT_FALSE(bar->isVisible());
    bar->show();  // closing hid it; the command shows it again
    EXPECT_TRUE(bar->isVisible());
}

}  // namespace
}  // namespace torvek
