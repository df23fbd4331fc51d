// The band framework: the command bridge, the update handlers of a popup, the context menu and its
// status texts, the spot rules and the opening of an object, the focus answer, and the split window.
#include "band_fixture.h"

#include "platform/ui/event_guard.h"
#include "sidepanes/band_splitter.h"
#include "sidepanes/explorer_band.h"
#include "uicontrols/spotpick/context_menu.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>

#include <stdexcept>
#include <vector>

namespace {

using namespace sidepanes;
using namespace sp_band_testing;

// A band whose command map records what runs.
class TestBand : public ExplorerBand<TestBand> {
public:
    static constexpr com::ClassInfo classInfo{.clsid = com::guid("{3C7D5E10-2A4B-4C6D-8E9F-0A1B2C3D4E30}"),
                                              .name = "TestBand"};
    static constexpr control::ControlInfo controlInfo = bandControlInfo(1);
    static constexpr BandInfo bandInfo{};

    TestBand() {
        for (int id : {cmd::OpenMap, cmd::EditCut, cmd::EditCopy, cmd::EditPaste, cmd::EditUndo, cmd::EditSelectAll,
                       cmd::EditClear, 11})
            commands().add(id, [this, id] { ran.push_back(id); });
        commands().add(cmd::Lock, [] { throw std::runtime_error("refused"); });
    }
    std::vector<int> ran;
    QLineEdit* edit = nullptr;

    com::HRESULT Refresh() override { return com::S_OK; }
    com::HRESULT get_SpotObjectCount(int32_t*) override { return com::E_NOTIMPL; }
    com::HRESULT get_SpotObjectArray(com::VARIANT*) override { return com::E_NOTIMPL; }
    com::HRESULT get_SelectedSpotObjectCount(int32_t*) override { return com::E_NOTIMPL; }
    com::HRESULT get_SelectedSpotObjectArray(com::VARIANT*) override { return com::E_NOTIMPL; }
    com::HRESULT OnOpenDatabase(com::BSTR) override { return com::S_OK; }
    com::HRESULT OnCloseDatabase() override { return com::S_OK; }

protected:
    void createChildren(BandWindow& window) override {
        edit = new QLineEdit(&window);
        edit->show();
    }
};

Ptr<com::IOleCommandTarget> targetOf(const Ptr<TestBand>& b) {
    return Ptr<com::IOleCommandTarget>(static_cast<com::IOleCommandTarget*>(b.get()));
}

const com::GUID kSomeGroup = com::guid("{3C7D5E10-2A4B-4C6D-8E9F-0A1B2C3D4E31}");

TEST(CommandBridge, QueryStatusAnswersFromTheHandlersAndTranslatesTheFramesEditCommands) {
    auto band = com::make<TestBand>();
    auto target = targetOf(band);
    struct Row {
        const com::GUID* group;
        uint32_t id;
        uint32_t preset;
        uint32_t expected;
    };
    const Row rows[] = {
        {nullptr, cmd::OpenMap, 0, 3},       // supported and enabled, nothing selected or not
        {nullptr, 99999, 3, 0},              // no handler: both flags cleared
        {nullptr, 11, 0, 3},                 // Cut
        {nullptr, 12, 0, 3},                 // Copy
        {nullptr, 13, 0, 3},                 // Paste
        {nullptr, 15, 0, 3},                 // Undo
        {nullptr, 17, 0, 3},                 // Select all
        {nullptr, 18, 0, 3},                 // Clear selection (delete)
        {&kSomeGroup, 12, 3, 0},             // with a group, 12 is a band command id: none
        {&kSomeGroup, cmd::EditCopy, 0, 3},  // as it comes
        {&kSomeGroup, cmd::OpenMap, 4, 7},   // other flags stay
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.id);
        com::OLECMD command{r.id, r.preset};
        ASSERT_EQ(target->QueryStatus(r.group, 1, &command, nullptr), com::S_OK);
        EXPECT_EQ(command.cmdf, r.expected);
    }
    EXPECT_EQ(target->QueryStatus(nullptr, 1, nullptr, nullptr), com::E_POINTER);
    // The text asked for comes back empty.
    struct {
        com::OLECMDTEXT text;
        char16_t more[15];
    } buffer{};
    buffer.text.cmdtextf = com::OLECMDTEXTF_STATUS;
    buffer.text.cwBuf = 16;
    buffer.text.cwActual = 9;
    buffer.text.rgwz[0] = u'x';
    com::OLECMD command{cmd::OpenMap, 0};
    ASSERT_EQ(target->QueryStatus(nullptr, 1, &command, &buffer.text), com::S_OK);
    EXPECT_EQ(buffer.text.cwActual, 0u);
    EXPECT_EQ(buffer.text.rgwz[0], u'\0');
}

TEST(CommandBridge, ExecRunsTheTranslatedHandlerAndAnswersUnknownIdsAndHelp) {
    auto band = com::make<TestBand>();
    auto target = targetOf(band);
    struct Row {
        const com::GUID* group;
        uint32_t id;
        uint32_t option;
        com::HRESULT result;
        int ran;  // the id the band ran, 0 for none
    };
    const Row rows[] = {
        {nullptr, 12345, 0, com::OLECMDERR_E_NOTSUPPORTED, 0},
        {nullptr, cmd::OpenMap, com::OLECMDEXECOPT_SHOWHELP, com::OLECMDERR_E_DISABLED, 0},
        {nullptr, cmd::OpenMap, 0, com::S_OK, cmd::OpenMap},
        {nullptr, 11, 0, com::S_OK, cmd::EditCut},
        {nullptr, 12, 0, com::S_OK, cmd::EditCopy},
        {nullptr, 13, 0, com::S_OK, cmd::EditPaste},
        {nullptr, 15, 0, com::S_OK, cmd::EditUndo},
        {nullptr, 17, 0, com::S_OK, cmd::EditSelectAll},
        {nullptr, 18, 0, com::S_OK, cmd::EditClear},
        {&kSomeGroup, 11, 0, com::S_OK, 11},
        {nullptr, cmd::Lock, 0, com::S_OK, 0},  // the handler's error stays inside the band
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.id);
        band->ran.clear();
        EXPECT_EQ(target->Exec(r.group, r.id, r.option, nullptr, nullptr), r.result);
        if (r.ran) { EXPECT_EQ(band->ran, std::vector<int>{r.ran}); }
        else { EXPECT_TRUE(band->ran.empty()); }
    }
}

QAction* actionOf(QMenu* popup, int id) {
    for (QAction* a : popup->actions())
        if (!a->isSeparator() && a->data().toInt() == id) return a;
    return nullptr;
}

TEST(BandMenu, HoldsTheFourPopupsWithTheirItemsAndStatusTexts) {
    app();
    auto menu = bandContextMenu();
    ASSERT_EQ(menu->count(), 4);
    struct Row {
        int popup;
        std::vector<int> ids;  // 0 a separator
    };
    const Row rows[] = {
        {0, {32772, 32774, 32773}},
        {1, {32772, 32773}},
        {2, {32775, 32776, 0, 57632, 0, 32779}},
        {3, {32772, 32774, 32773, 0, 32777, 32778, 0, 57643, 0, 57635, 57634, 57637, 0, 57632}},
    };
    for (const auto& r : rows) {
        std::vector<int> ids;
        for (QAction* a : menu->popup(r.popup)->actions()) ids.push_back(a->isSeparator() ? 0 : a->data().toInt());
        EXPECT_EQ(ids, r.ids) << r.popup;
    }
    EXPECT_EQ(menu->popup(2)->title().toStdString(), "データベースバンド (ツリー)");
    QAction* del = actionOf(menu->popup(3), cmd::EditClear);
    EXPECT_EQ(del->text().toStdString(), "削除(&D)\tDel");
    EXPECT_EQ(del->statusTip().toStdString(), "選択した内容を削除します。");
    EXPECT_EQ(del->toolTip().toStdString(), "削除");
    QAction* web = actionOf(menu->popup(1), cmd::OpenWeb);
    EXPECT_EQ(web->statusTip().toStdString(), "選択されているスポットのWebページを開きます。");
    EXPECT_EQ(web->toolTip().toStdString(), "Webページを開く");
    EXPECT_EQ(commandPrompt(cmd::OpenDatabase).toStdString(), "データベースを開く");
    EXPECT_EQ(commandToolTip(cmd::DatabaseProperties).toStdString(), "プロパティ");
}

TEST(BandMenu, UpdateHandlersSetTheItemsOfAPopupAndLeaveTheOthers) {
    app();
    CommandMap map;
    map.add(
        cmd::Lock, [] {},
        [](CommandUi& ui) {
            ui.enable(false);
            ui.check(true);
        });
    map.add(
        cmd::Unlock, [] {}, [](CommandUi& ui) { ui.check(false); });
    map.add(
        cmd::EditCut, [] {}, [](CommandUi&) { throw std::runtime_error("no list"); });
    map.add(cmd::EditCopy, [] {});  // a handler without an update handler
    auto menu = bandContextMenu();
    QMenu* popup = menu->popup(popup::DatabaseList);
    actionOf(popup, cmd::EditCut)->setEnabled(false);
    map.updatePopup(popup);
    EXPECT_FALSE(actionOf(popup, cmd::Lock)->isEnabled());
    EXPECT_TRUE(actionOf(popup, cmd::Lock)->isChecked());
    EXPECT_TRUE(actionOf(popup, cmd::Unlock)->isEnabled());
    EXPECT_FALSE(actionOf(popup, cmd::Unlock)->isChecked());
    EXPECT_FALSE(actionOf(popup, cmd::EditCut)->isEnabled());  // the failing update left it
    EXPECT_TRUE(actionOf(popup, cmd::EditCopy)->isEnabled());
    EXPECT_FALSE(actionOf(popup, cmd::EditCopy)->isCheckable());
}

TEST(BandCommands, AFailingCommandIsLoggedAndCountsAsRun) {
    app();
    CommandMap map;
    int runs = 0;
    map.add(cmd::Lock, [] { throw std::runtime_error("the database is read-only"); });
    map.add(cmd::Unlock, [&] { ++runs; });
    std::vector<ui::FailureReport> reports;
    ui::setFailureHook([&](const ui::FailureReport& r) { reports.push_back(r); });
    EXPECT_TRUE(map.run(cmd::Lock));
    EXPECT_TRUE(map.run(cmd::Unlock));
    ui::setFailureHook({});
    EXPECT_EQ(runs, 1);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].report.mode, ui::Report::Mode::Log);
    EXPECT_EQ(reports[0].text, "the database is read-only");
}

TEST(SpotRules, EnableEachViewCommandByTheSpotsBag) {
    struct Row {
        std::map<std::string, com::Variant> values;
        std::set<std::string> failing;
        bool map, web, card;
    };
    const Row rows[] = {
        {{{"Longitude", int32_t{0}}, {"Latitude", int32_t{0}}, {"URL", ""}, {"Code", int32_t{0}}, {"ID", ""}},
         {},
         false,
         false,
         false},
        {{{"Longitude", int32_t{35000000}},
          {"Latitude", int32_t{0}},
          {"URL", "http://x/"},
          {"Code", int32_t{1}},
          {"ID", "A1"}},
         {},
         true,
         true,
         true},
        {{{"Longitude", int32_t{0}}, {"Latitude", int32_t{-5}}, {"Code", int32_t{2}}, {"ID", "A1"}},
         {},
         true,
         false,
         false},
        {{{"Longitude", int32_t{1}}, {"Latitude", int32_t{1}}, {"Code", int32_t{1}}, {"ID", ""}},
         {},
         true,
         false,
         false},
        // A failing read leaves the command disabled.
        {{{"Longitude", int32_t{1}}, {"Latitude", int32_t{1}}, {"URL", "u"}, {"Code", int32_t{1}}, {"ID", "B"}},
         {"Latitude", "URL", "ID"},
         false,
         false,
         false},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(i);
        auto s = spot(rows[i].values);
        s->failing = rows[i].failing;
        EXPECT_EQ(spotViewEnabled(unknownOf(s).get(), view::Map), rows[i].map);
        EXPECT_EQ(spotViewEnabled(unknownOf(s).get(), view::Web), rows[i].web);
        EXPECT_EQ(spotViewEnabled(unknownOf(s).get(), view::Card), rows[i].card);
    }
    EXPECT_FALSE(spotViewEnabled(nullptr, view::Map));
    auto folder = com::make<FakeFolder>();
    EXPECT_FALSE(spotViewEnabled(static_cast<spotdir::ISpotContainer*>(folder.get()), view::Map));
}

TEST(SpotRules, OpeningAFolderCallsNothingAndASpotNavigatesWithTheDefaultView) {
    auto application = com::make<FakeApplication>();
    auto folder = com::make<FakeFolder>();
    openSpot(application.get(), static_cast<spotdir::ISpotContainer*>(folder.get()));
    EXPECT_TRUE(application->navigations.empty());
    auto s = spot();
    openSpot(application.get(), unknownOf(s).get());
    ASSERT_EQ(application->navigations.size(), 1u);
    EXPECT_EQ(application->navigations[0].viewType, -1);
}

TEST(BandFocus, HasFocusWhileAWidgetInsideTheBandHoldsIt) {
    Host host;
    auto factoryCookie = [] {
        uint32_t cookie = 0;
        auto factory = com::makeClassFactory<TestBand>();
        EXPECT_EQ(
            com::CoRegisterClassObject(TestBand::classInfo.clsid, factory.get(), com::CLSCTX_INPROC_SERVER, 0, &cookie),
            com::S_OK);
        return cookie;
    }();
    auto site = control::ControlSite::create(TestBand::classInfo.clsid.toString(), &host.window,
                                             {.id = 1, .rect = QRect(0, 0, 200, 200)});
    auto input = site->object().query<com::IInputObject>();
    ASSERT_TRUE(input);
    auto* sited = static_cast<TestBand*>(site->object().query<torvek::ITKExplorerBand>().get());
    QLineEdit outside(&host.window);
    outside.move(250, 250);
    outside.show();
    outside.setFocus();
    drainEvents();
    ASSERT_EQ(QApplication::focusWidget(), &outside);
    EXPECT_EQ(input->HasFocusIO(), com::S_FALSE);
    sited->edit->setFocus();
    drainEvents();
    ASSERT_EQ(QApplication::focusWidget(), sited->edit);
    EXPECT_EQ(input->HasFocusIO(), com::S_OK);
    EXPECT_EQ(input->UIActivateIO(true, nullptr), com::S_OK);
    com::CoRevokeClassObject(factoryCookie);
}

TEST(BandSplitter, StacksTheFirstPaneAtTheSplitPositionAndTheSecondAfterTheBar) {
    Host host;
    BandSplitter splitter(&host.window, true);
    splitter.setGeometry(0, 0, 300, 500);
    splitter.show();
    QWidget first(&splitter), second(&splitter);
    splitter.SetFirstPane(&first);
    splitter.SetSplitPosition(200);  // one pane only: nothing is placed yet
    splitter.SetSecondPane(&second);
    splitter.SetSplitPosition(200);
    EXPECT_EQ(first.geometry(), QRect(0, 0, 300, 200));
    EXPECT_EQ(second.geometry(), QRect(0, 204, 300, 296));
    EXPECT_EQ(splitter.barRect(), QRect(0, 200, 300, 4));
    splitter.resize(260, 400);
    EXPECT_EQ(first.geometry(), QRect(0, 0, 260, 200));
    EXPECT_EQ(second.geometry(), QRect(0, 204, 260, 196));

    BandSplitter sideBySide(&host.window, false);
    sideBySide.setGeometry(0, 0, 300, 100);
    QWidget left(&sideBySide), right(&sideBySide);
    sideBySide.SetFirstPane(&left);
    sideBySide.SetSecondPane(&right);
    sideBySide.SetSplitPosition(120);
    EXPECT_EQ(left.geometry(), QRect(0, 0, 120, 100));
    EXPECT_EQ(right.geometry(), QRect(124, 0, 176, 100));
}

void mouse(QWidget* w, QEvent::Type type, QPoint p, Qt::MouseButtons buttons) {
    QMouseEvent e(type, QPointF(p), QPointF(w->mapToGlobal(p)),
                  type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

TEST(BandSplitter, ADragReleasedOutsideTheWindowAppliesTheLastPositionInside) {
    Host host;
    BandSplitter splitter(&host.window, true);
    splitter.setGeometry(0, 0, 300, 500);
    splitter.show();
    QWidget first(&splitter), second(&splitter);
    splitter.SetFirstPane(&first);
    splitter.SetSecondPane(&second);
    splitter.SetSplitPosition(200);
    drainEvents();
    // Over the bar the split cursor shows.
    mouse(&splitter, QEvent::MouseMove, QPoint(50, 202), Qt::NoButton);
    EXPECT_EQ(splitter.cursor().shape(), Qt::SplitVCursor);
    mouse(&splitter, QEvent::MouseMove, QPoint(50, 100), Qt::NoButton);
    EXPECT_NE(splitter.cursor().shape(), Qt::SplitVCursor);

    mouse(&splitter, QEvent::MouseButtonPress, QPoint(50, 201), Qt::LeftButton);
    ASSERT_TRUE(splitter.tracking());
    mouse(&splitter, QEvent::MouseMove, QPoint(50, 120), Qt::LeftButton);
    EXPECT_EQ(splitter.trackerRect(), QRect(0, 120, 300, 4));
    mouse(&splitter, QEvent::MouseMove, QPoint(50, 650), Qt::LeftButton);  // below the window
    EXPECT_EQ(splitter.trackerRect(), QRect(0, 120, 300, 4));
    EXPECT_EQ(first.height(), 200);  // nothing moves before the release
    mouse(&splitter, QEvent::MouseButtonRelease, QPoint(50, 650), Qt::NoButton);
    EXPECT_FALSE(splitter.tracking());
    EXPECT_EQ(first.geometry(), QRect(0, 0, 300, 120));
    EXPECT_EQ(second.geometry(), QRect(0, 124, 300, 376));
}

}  // namespace
