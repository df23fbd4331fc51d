// The map view's commands. Over the recording control: the update rules as one table, the font
// boxes, the picker pop-ups and the page-setup dialog answered in place of the user, Ctrl with the
// wheel and the zoom slider. Over the registered control on a built map: the map area dragged and
// copied. Inside the frame: the home question.
#include "torvek/app/mapview/torvek_map_view.h"
#include "cross_road_map.h"

#include "chartview/chartview_ids.h"
#include "geostore/coord_unit.h"
#include "geostore/unit_code.h"
#include "map_view_fixture.h"
#include "map_view_in_frame.h"
#include "platform/com/control/control_site.h"
#include "platform/com/members.h"
#include "platform/com/object.h"
#include "platform/docview/command.h"
#include "platform/docview/print.h"
#include "platform/ui/runners.h"
#include "recgrid/engine/recgrid_ids.h"
#include "testing/data_root.h"
#include "testing/installed_maps.h"
#include "testing/mapfolder/map_folder_builder.h"
#include "testing/mapfolder/road_network.h"
#include "testing/prompt_recorder.h"
#include "platform/ui/rebar.h"
#include "torvek/app/bars/frame_bars.h"
#include "torvek/app/mapview/map_control_load_text.h"
#include "torvek/app/mapview/map_view_commands.h"
#include "torvek/app/dialogs/page_setup_dialogs.h"
#include "torvek/app/dialogs/qt_printer_codes.h"
#include "torvek/app/dialogs/scale_names.h"
#include "torvek/app/dialogs/style_picker_popups.h"
#include "torvek/app/bars/view_bars.h"
#include "torvek/app/frame/view_set.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QImage>
#include <QLineEdit>
#include <QPageSize>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace torvek {
namespace {

using namespace map_testing;
using V = std::vector<std::string>;
namespace G = recgrid::engine;

// The engine as restyling reaches it: the spots it is told of go to the log.
class ChangeEngine : public com::Object<ChangeEngine, com::IDispatch> {
public:
    bool isDBOpen() { return true; }
    // Writes one log line per call, such as "engine.UpdateSpotObject array(2)" for two spots
    // handed over together. The "engine." prefix is what changes() filters on. Returning true
    // reports success to the caller.
    bool update(const com::Variant& spots) {
        if (log) log->push_back("engine.UpdateSpotObject " + describe(spots));
        return true;
    }
    int32_t dbFlag() { return 0; }  // writable
    // The view holds the engine only as an IDispatch, so a method is reachable only through this
    // table. A further engine call needs an entry here as well as a function above.
    static constexpr auto members =
        com::members(com::method(G::IsDBOpen, "IsDBOpen", &ChangeEngine::isDBOpen),
                     com::method(G::UpdateSpotObject, "UpdateSpotObject", &ChangeEngine::update),
                     com::property(G::DBFlag, "DBFlag", &ChangeEngine::dbFlag));
    // Borrowed from the fixture, which sets it in SetUp. While it is null, update() still succeeds
    // but records nothing.
    Log* log = nullptr;
};

// Sizes are CY values, fixed point with four decimals, so one point is 10000 units: 12 points
// become 120000. Weights 700 and 400 are the usual bold and normal.
com::FontDescription font(const char* face, int points, bool bold = false) {
    com::FontDescription d;
    d.name = face;
    d.size = com::CY{int64_t{points} * 10000};
    d.weight = bold ? 700 : 400;
    return d;
}

// The reverse of font(): reads the size back through the font's dispatch interface, so a stored
// 140000 gives 14. The integer division drops any fraction of a point.
int32_t fontPoints(FakeSpot& spot) {
    const com::Variant f = spot.store[S::TextFont];
    return static_cast<int32_t>(com::getProperty(f.pdispVal, com::DISPID_FONT_SIZE).toCurrency().int64 / 10000);
}

// Runs the real view over a recording map control. Property writes and undo steps land in log,
// some control calls in map->calls and message texts in messages, so a test can check separately
// what changed, what was called and what the user was told.
class CommandsTest : public ProgramMapViewTest<CTorvekMapView> {
protected:
    void SetUp() override {
        ProgramMapViewTest::SetUp();
        createMapView(QSize(640, 480));
        // An ASSERT that fails inside createMapView only leaves that function. Without this check
        // the lines below would go on to use a view that may not exist.
        if (HasFatalFailure()) return;
        engine->log = &log;
        // The view asks for its database through two callables. The first hands out the engine
        // each time it is asked, the second an empty Variant.
        mapView->SetSpotDatabase(
            {[this] { return com::Ptr<com::IDispatch>(engine.get()); }, [] { return com::Variant(); }});
        // The display switches read their present state before turning it over, so each needs a
        // defined start: spots and labels shown, and -1, all bits set, for every kind of figure.
        map->store.define(L::bDispSpot, "bDispSpot", com::Variant(true));
        map->store.define(L::bDispSpotLabel, "bDispSpotLabel", com::Variant(true));
        map->store.define(L::DispSpotObjectMask, "DispSpotObjectMask", com::Variant(int32_t{-1}));
        // Start-up leaves its own entries in both records. They are emptied last, so that tests
        // can compare whole lists exactly, as DisplaySwitchesAndToolsChangeTheControl does.
        startLog();
        map->calls.clear();
    }
    void TearDown() override {
        // The hooks outlive a test, while the lambdas put in them capture that test's locals by
        // reference. They must go before another dialog or printer request could call into a
        // finished test body.
        ui::setDialogHook({});
        docview::setDefaultPrinterHook({});
        ProgramMapViewTest::TearDown();
    }
    // Asks the view for a command's state as a menu or toolbar would, and expects the id to be
    // known. This is more than a read: the handlers for the font boxes and the zoom slider also
    // move those widgets, which several tests rely on.
    docview::CommandUi update(unsigned id) {
        docview::CommandUi ui(id);
        EXPECT_TRUE(mapView->OnUpdateCmdUi(ui)) << id;
        return ui;
    }
    // Expects only that the view handled the command, not that anything came of it. A command that
    // finds nothing to do still returns true.
    void run(unsigned id) { EXPECT_TRUE(mapView->OnCmdMsg(id)) << id; }
    // The log without the reads and refreshes: what the command changed.
    V changes() const {
        // Property writes are recognised by their '=', as in "map.bDispMono=true". Engine calls
        // and undo steps such as "map.SetUndoSource a" have none, so they are matched by prefix;
        // rfind with position 0 is a starts-with test.
        V out;
        for (const std::string& line : log)
            if (line.find('=') != std::string::npos || line.rfind("engine.", 0) == 0 ||
                line.rfind("map.SetUndo", 0) == 0)
                out.push_back(line);
        return out;
    }
    // Sends the event straight to the view, not to the control inside it. Delta goes in as the
    // vertical angle, where 120 is one notch of an ordinary wheel and positive means away from the
    // user.
    void wheel(int delta, Qt::KeyboardModifiers modifiers) {
        QWheelEvent e(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(mapView.get(), &e);
    }

    com::Ptr<ChangeEngine> engine = com::make<ChangeEngine>();
};

// Each row puts the map into one state, asks for one command's update and compares enabled, check
// and radio. A new rule needs only a new row.
TEST_F(CommandsTest, UpdateRules) {
    using chartview::lumvixScaleMask;
    // Levels 2, 3 and 4 are held and all others are not, which gives the rows a least detailed
    // end, a middle and a most detailed end.
    const int32_t twoToFour = lumvixScaleMask(2) | lumvixScaleMask(3) | lumvixScaleMask(4);
    auto text = [this](const char* name, com::FontDescription f, int16_t align = 32) {
        auto s = textSpot(log, name, f);
        s->store[S::TextAlign] = com::Variant(align);
        return s;
    };
    // The three text spots differ in pairs. This one and g14 share the face but not the size or
    // the bold, while this one and m12 share the size but not the face. Each "differs" row
    // therefore turns on the property it names.
    const auto gothic12 = text("g12", font("ＭＳ ゴシック", 12, true), chartview::lumvixAlignCenter);
    const auto gothic14 = text("g14", font("ＭＳ ゴシック", 14));
    const auto mincho12 = text("m12", font("ＭＳ 明朝", 12));
    const auto box = spot("box");  // a rectangle: no text
    // The two optionals work differently: an empty check demands that the handler set no check at
    // all, while an empty radio means the radio state is not compared.
    struct Row {
        const char* what;
        std::function<void()> state;
        unsigned id;
        bool enabled;
        std::optional<int> check;
        std::optional<bool> radio;
    };
    // This helper and the three after it return a function that the loop runs later. Their
    // arguments are captured by value because the parameters are gone by then.
    auto scale = [this](int32_t mask, int32_t level) {
        return [this, mask, level] {
            map->scaleMask = mask;
            map->level = level;
        };
    };
    auto property = [this](com::DISPID id, com::Variant value) {
        return [this, id, value] { map->store[id] = value; };
    };
    auto tool = [this](int16_t t) { return [this, t] { map->tool = t; }; };
    // The captured vector holds counted references, so the spots stay alive until the row has run.
    // The old selection is replaced, not added to.
    auto selecting = [this](std::vector<com::Ptr<FakeSpot>> spots) {
        return [this, spots] {
            map->selected.clear();
            for (const auto& s : spots) map->selected.push_back(com::Ptr<com::IDispatch>(s.get()));
        };
    };
    // The level commands are numbered in a row from 32793 for level 0. With levels 2 to 4 held,
    // 32795 is level 2 and enabled, 32796 is level 3 and checked as the current one, and 32798 is
    // level 5 and disabled.
    const Row rows[] = {
        {"a level held at the centre", scale(twoToFour, 3), 32795, true, 0, {}},
        {"the current level is checked", scale(twoToFour, 3), 32796, true, 1, {}},
        {"a level not held at the centre", scale(twoToFour, 3), 32798, false, 0, {}},
        {"拡大 at the most detailed level held", scale(twoToFour, 4), kCmdScaleUp, false, {}, {}},
        {"縮小 from there", scale(twoToFour, 4), kCmdScaleDown, true, {}, {}},
        {"拡大 below it", scale(twoToFour, 3), kCmdScaleUp, true, {}, {}},
        {"縮小 at level 0", scale(-1, 0), kCmdScaleDown, false, {}, {}},
        {"縮小 at the least detailed level held", scale(twoToFour, 2), kCmdScaleDown, false, {}, {}},
        {"通常 with relief shading", property(L::bDispKunsen, com::Variant(true)), kCmdDisplayPlain, true, 0, {}},
        {"立体表示 with relief shading", property(L::bDispKunsen, com::Variant(true)), kCmdDisplayRelief, true, 1, {}},
        {"通常 without it", property(L::bDispKunsen, com::Variant(false)), kCmdDisplayPlain, true, 1, {}},
        {"白黒表示", property(L::bDispMono, com::Variant(true)), kCmdDisplayMono, true, 1, {}},
        {"スポット hidden", property(L::bDispSpot, com::Variant(false)), kCmdShowSpots, true, 0, {}},
        {"スポット名称 shown", property(L::bDispSpotLabel, com::Variant(true)), kCmdShowSpotLabels, true, 1, {}},
        {"図形 with every kind shown",
         property(L::DispSpotObjectMask, com::Variant(int32_t{-1})),
         kCmdShowFigures,
         true,
         1,
         {}},
        {"図形 with some kinds only",
         property(L::DispSpotObjectMask, com::Variant(int32_t{4})),
         kCmdShowFigures,
         true,
         0,
         {}},
        {"the label size in use", [this] { mapView->SetLabelFontIndex(1); }, 32820, true, {}, true},
        {"another label size", [this] { mapView->SetLabelFontIndex(1); }, 32823, true, {}, false},
        {"the tool in use", tool(chartview::lumvixToolLiner), kCmdToolLine, true, {}, true},
        {"another tool", tool(chartview::lumvixToolLiner), kCmdToolSelect, true, {}, false},
        {"新しいルート is checked, not a radio", tool(chartview::lumvixToolRouter), kCmdToolNewRoute, true, 1, {}},
        {"地図範囲を選択 while dragging an area", tool(chartview::lumvixToolCutter), kCmdSelectMapArea, true, 1, {}},
        {"地図範囲を選択 while browsing", tool(chartview::lumvixToolBrowse), kCmdSelectMapArea, true, 0, {}},
        {"bold text selected", selecting({gothic12}), kCmdBold, true, 1, {}},
        {"italic off", selecting({gothic12}), kCmdItalic, true, 0, {}},
        {"bold on one text spot only", selecting({gothic12, gothic14}), kCmdBold, true, 0, {}},
        {"the face of one text spot", selecting({gothic12}), kCmdFontName, true, {}, {}},
        {"faces that differ", selecting({gothic12, mincho12}), kCmdFontName, false, {}, {}},
        {"sizes that differ", selecting({gothic12, gothic14}), kCmdFontSize, false, {}, {}},
        {"the size two spots share", selecting({gothic12, mincho12}), kCmdFontSize, true, {}, {}},
        {"no text spot selected: no face", selecting({box}), kCmdFontName, false, {}, {}},
        {"no text spot selected: no size", selecting({box}), kCmdFontSize, false, {}, {}},
        {"the alignment of the text spot", selecting({gothic12, box}), kCmdAlignCenter, true, {}, true},
        {"another alignment", selecting({gothic12, box}), kCmdAlignLeft, true, {}, false},
        {"alignment without a text spot", selecting({box}), kCmdAlignLeft, false, {}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Puts scale, tool and selection back before each row. Stored properties and the label
        // size are not put back, so the relief value of one row is still there in the next; a row
        // that depends on such a value has to set it itself.
        map->scaleMask = -1;
        map->level = 8;
        map->tool = 0;
        map->selected.clear();
        row.state();
        const docview::CommandUi ui = update(row.id);
        EXPECT_EQ(ui.enabled(), row.enabled);
        // Compares optionals, so a check of 0 and no check are different results. A plain button
        // that suddenly reported 0 would fail here.
        EXPECT_EQ(ui.checked(), row.check);
        if (row.radio) { EXPECT_EQ(ui.radio(), row.radio); }
    }
    EXPECT_TRUE(messages.empty()) << "updates show nothing";
}

TEST_F(CommandsTest, WithoutAControlEveryUpdateDisablesQuietly) {
    // A view whose control could not be made.
    com::CoRevokeClassObject(cookie);
    // The cookie names nothing once its registration is revoked, so it is dropped together with
    // it.
    cookie = 0;
    serveMap(false);
    CTorvekMapView bare;
    // Creating the view still succeeds without its control. That is the state under test: a live
    // view with nothing behind it.
    ASSERT_TRUE(bare.Create(parent.get(), docview::kFirstPaneId, {}));
    // Whatever was reported while the view was being made is put aside, so the checks below count
    // only messages from updates and commands.
    messages.clear();
    for (unsigned id : {32793u, kCmdScaleUp, kCmdDisplayMono, kCmdToolLine, kCmdBold, kCmdFontSize}) {
        docview::CommandUi ui(id);
        ASSERT_TRUE(bare.OnUpdateCmdUi(ui));
        EXPECT_FALSE(ui.enabled()) << id;
    }
    EXPECT_TRUE(messages.empty());
    // A command run anyway says why it did nothing.
    EXPECT_TRUE(bare.OnCmdMsg(kCmdDisplayMono));
    // Exactly one message: updates run all the time and must stay silent, but a command the user
    // chose has to answer, and only once.
    EXPECT_EQ(messages.size(), 1u);
}

TEST_F(CommandsTest, DisplaySwitchesAndToolsChangeTheControl) {
    run(kCmdDisplayRelief);
    run(kCmdDisplayMono);
    run(kCmdShowSpots);
    run(kCmdShowFigures);
    run(kCmdShowFigures);
    run(kCmdToolPolygon);
    // Polygon is tool 9 in the calls below, and choosing it a second time gives tool 0. The same
    // command therefore both enters and leaves the tool.
    run(kCmdToolPolygon);  // the same tool again: back to browsing
    run(32796);
    run(kCmdScaleUp);
    // The order matters: a tool change first drops the selection, then sets the tool, then
    // redraws. The last two entries come from 32796, which is level 3, and from one step up to 4.
    // Tool and scale changes show up here and not among changes().
    EXPECT_EQ(map->calls, (V{"Refresh", "Refresh", "Refresh", "Refresh", "DeSelectSpotObject all", "DrawTool 9",
                             "Refresh", "DeSelectSpotObject all", "DrawTool 0", "Refresh", "nScale 3", "nScale 4"}));
    // The figure switch goes between none and all: -1 becomes 0 on the first run and -1 again on
    // the second.
    EXPECT_EQ(changes(), (V{"map.bDispKunsen=true", "map.bDispMono=true", "map.bDispSpot=false",
                            "map.DispSpotObjectMask=0", "map.DispSpotObjectMask=-1"}));
}

TEST_F(CommandsTest, AFontChosenAgainLeavesTheSpotsAlone) {
    auto* sizes = new QComboBox(parent.get());
    // The test never hands the boxes to the view. The object name and the common parent are all
    // that connects them, so a different name would leave the box untouched.
    sizes->setObjectName("FontSize");
    for (const std::string& s : FontSizeTexts()) sizes->addItem(QString::fromStdString(s));
    auto* faces = new QComboBox(parent.get());
    faces->setObjectName("FontName");
    faces->addItems({"ＭＳ ゴシック", "ＭＳ 明朝"});
    // Starts on the face the spots do not have, so that the check below can pass only if the
    // update really moved the box.
    faces->setCurrentIndex(1);
    const auto a = textSpot(log, "a", font("ＭＳ ゴシック", 12));
    const auto b = textSpot(log, "b", font("ＭＳ ゴシック", 12));
    select({a, b});

    // The boxes show what the selection shares.
    EXPECT_TRUE(update(kCmdFontSize).enabled());
    EXPECT_EQ(sizes->currentText(), "12");
    EXPECT_TRUE(update(kCmdFontName).enabled());
    EXPECT_EQ(faces->currentText(), "ＭＳ ゴシック");

    // The log starts afresh after the updates, so that only what the two commands write is
    // counted.
    startLog();
    run(kCmdFontSize);
    run(kCmdFontName);
    // The streamed front() is evaluated only when the expectation fails, that is when the list has
    // an entry. It does not run on the empty list of a passing test.
    EXPECT_TRUE(changes().empty()) << changes().front();

    sizes->setCurrentIndex(sizes->findText("14"));
    run(kCmdFontSize);
    EXPECT_EQ(fontPoints(*a), 14);
    EXPECT_EQ(fontPoints(*b), 14);
    // Each spot gets its own pair of undo entries, before and after its change, but the engine
    // hears of both spots in a single call. Calling it once per spot would show here as two arrays
    // of one.
    EXPECT_EQ(changes(), (V{"map.SetUndoSource a", "map.SetUndoDestination a 2", "map.SetUndoSource b",
                            "map.SetUndoDestination b 2", "engine.UpdateSpotObject array(2)"}));

    // Mixed sizes: the box shows none and a choice applies to both.
    b->store[S::TextFont] = com::Variant(com::Ptr<com::IDispatch>(com::createFont(font("ＭＳ ゴシック", 9)).get()));
    // With 14 and 9 points selected there is no shared size, so the update reports disabled and
    // clears the box. The command itself still works: choosing 9 brings the first spot down from
    // 14.
    EXPECT_FALSE(update(kCmdFontSize).enabled());
    EXPECT_EQ(sizes->currentIndex(), -1);
    sizes->setCurrentIndex(sizes->findText("9"));
    run(kCmdFontSize);
    EXPECT_EQ(fontPoints(*a), 9);
    EXPECT_TRUE(messages.empty());
}

TEST_F(CommandsTest, AStoredWindowsFaceShowsAsTheFamilyItIsDrawnWith) {
    auto* faces = new QComboBox(parent.get());
    faces->setObjectName("FontName");
    for (const std::string& f : ScalableFontFamilies()) faces->addItem(QString::fromStdString(f));
    ASSERT_NE(faces->findText("IPAGothic"), -1) << "the IPA fonts are in the package list";
    const auto a = textSpot(log, "a", font("ＭＳ ゴシック", 12));
    select({a});
    EXPECT_TRUE(update(kCmdFontName).enabled());
    // The box lists installed families, and the stored face name is not what it shows. The update
    // has to translate the name before looking for it, or the box would be left without a choice.
    EXPECT_EQ(faces->currentText(), "IPAGothic");
    // Chosen again as shown, the face the text keeps is no change.
    startLog();
    // The box now says IPAGothic while the spot still says ＭＳ ゴシック. Comparing the two names
    // directly would count as a change and overwrite the stored face, although the user picked
    // nothing new.
    run(kCmdFontName);
    EXPECT_TRUE(changes().empty()) << changes().front();
}

TEST_F(CommandsTest, TextEffectsToggleOneBitOnTheSelection) {
    const auto a = textSpot(log, "a", font("ＭＳ ゴシック", 12, true));
    select({a});
    run(kCmdBold);
    run(kCmdUnderline);
    // Fetched after both commands, so the checks see the font the spot ends up with even if a
    // command replaced the font object. Bold started on and is now off, underline is on, and
    // italic was not touched.
    const com::Variant f = a->store[S::TextFont];
    EXPECT_FALSE(com::getProperty(f.pdispVal, com::DISPID_FONT_BOLD).toBool());
    EXPECT_TRUE(com::getProperty(f.pdispVal, com::DISPID_FONT_UNDER).toBool());
    EXPECT_FALSE(com::getProperty(f.pdispVal, com::DISPID_FONT_ITALIC).toBool());
    EXPECT_EQ(com::getProperty(f.pdispVal, com::DISPID_FONT_SIZE).toCurrency().int64, 120000) << "size untouched";
}

TEST_F(CommandsTest, APickedStyleReachesTheSelectedSpotsAndTheDefaults) {
    // The parent widget owns the bar. It is moved away from the corner so that a pop-up placed at
    // the window's origin cannot pass for one placed under its button.
    auto* bar = new CFrameToolBar("書式設定", parent.get());
    bar->move(200, 10);
    const unsigned ids[] = {kCmdLineColor, kCmdFillColor, kCmdTextColor, kCmdFillPattern, kCmdLineWidth};
    for (unsigned id : ids) bar->AddCommand(id);
    parent->show();
    const auto a = spot("a");
    const auto b = spot("b");
    // A pick goes to two places: the field of every selected spot, and the control's own value for
    // spots drawn later. The two can differ in type and unit, hence a separate onMap value.
    struct Row {
        unsigned id;
        com::DISPID spotField;
        com::DISPID mapField;
        com::Variant start;  // the first spot's value
        int32_t picked;
        com::Variant onMap;  // the control's default for new spots afterwards
    };
    // Line width is the row where the units part: the spots keep 254 in hundredths of a
    // millimetre, which is 2.54 mm, while the control gets the same width converted to pixels for
    // this view.
    const Row rows[] = {
        {kCmdLineColor, S::LineColor, L::LineColor, com::Variant(int32_t{0x0000FF}), 0x00FF00,
         com::Variant(int32_t{0x00FF00})},
        {kCmdFillColor, S::ForeColor, L::ForeColor, com::Variant(int32_t{0x112233}), 0x01000000,
         com::Variant(int32_t{0x01000000})},
        {kCmdTextColor, S::TextColor, L::TextColor, com::Variant(int32_t{0x445566}), 0x0000FF,
         com::Variant(int32_t{0x0000FF})},
        {kCmdFillPattern, S::FillStyle, L::FillStyle, com::Variant(int16_t{3}), 5, com::Variant(int16_t{5})},
        {kCmdLineWidth, S::DrawWidth, L::LineWidth, com::Variant(int32_t{50}), 254,
         com::Variant(static_cast<int16_t>(HimetricWidthToPixels(mapView.get(), 254)))},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        // Only the first spot gets the start value, so the check on shownWith also shows that a
        // mixed selection opens the pop-up with the value of its first spot.
        a->store[row.spotField] = row.start;
        select({a, b});
        // Stays empty if no pop-up was opened. The ASSERT after the run then stops the test
        // instead of comparing made-up values.
        std::optional<int32_t> shownWith;
        QPoint at;
        // Answers in place of the user: notes the value and position the pop-up opened with, puts
        // in the pick and accepts. Any other dialog is rejected and leaves shownWith empty.
        ui::setDialogHook([&](QDialog& d) {
            auto* popup = dynamic_cast<CPickerPopupBase*>(&d);
            if (!popup) return int(QDialog::Rejected);
            shownWith = popup->m_value;
            at = popup->position();
            popup->m_value = row.picked;
            return int(QDialog::Accepted);
        });
        startLog();
        run(row.id);
        ASSERT_TRUE(shownWith);
        EXPECT_EQ(*shownWith, row.start.toInt32());
        const QToolButton* button = bar->ButtonOf(row.id);
        ASSERT_TRUE(button);
        // The expected point is the button's lower left corner in screen coordinates, looked up
        // per command, so a pop-up that dropped from a neighbouring button would fail.
        EXPECT_EQ(at, button->mapToGlobal(QPoint(0, button->height()))) << "under its own button";
        EXPECT_EQ(a->store[row.spotField].toInt32(), row.picked);
        EXPECT_EQ(b->store[row.spotField].toInt32(), row.picked);
        EXPECT_EQ(describe(map->store[row.mapField]), describe(row.onMap));
        const V changed = changes();
        // Searched for and not compared as a whole list, because the property writes around it
        // differ from row to row.
        EXPECT_NE(std::find(changed.begin(), changed.end(), "engine.UpdateSpotObject array(2)"), changed.end());
    }
    // A pop-up closed without a choice changes nothing.
    ui::setDialogHook([](QDialog& d) {
        // A value is put in although the answer is Rejected. The line colour must keep the
        // 0x00FF00 of the first row, which shows that the result code decides and not the value
        // left in the pop-up.
        if (auto* popup = dynamic_cast<CPickerPopupBase*>(&d)) popup->m_value = 0x123456;
        return int(QDialog::Rejected);
    });
    startLog();
    run(kCmdLineColor);
    EXPECT_TRUE(changes().empty()) << changes().front();
    EXPECT_EQ(a->store[S::LineColor].toInt32(), 0x00FF00);
    EXPECT_TRUE(messages.empty());
}

TEST_F(CommandsTest, CtrlWithTheWheelZoomsBothWays) {
    map->level = 8;
    wheel(120, Qt::ControlModifier);
    wheel(-120, Qt::ControlModifier);
    wheel(-120, Qt::ControlModifier);
    wheel(0, Qt::ControlModifier);  // no delta counts as down
    wheel(120, Qt::NoModifier);     // the plain wheel is the control's
    // Five wheel events give four calls. From 8, one notch up is 9, two down are 8 and 7, the zero
    // delta counts as another step down to 6, and the plain wheel leaves no entry.
    EXPECT_EQ(map->calls, (V{"nScale 9", "nScale 8", "nScale 7", "nScale 6"}));
}

TEST_F(CommandsTest, TheZoomSliderFollowsTheMapUntilTheUserMovesIt) {
    auto* slider = new CToolbarSlider(parent.get());
    slider->setObjectName("ZoomSlider");
    map->level = 5;
    EXPECT_TRUE(update(kZoomSliderId).enabled());
    EXPECT_EQ(slider->value(), 5);

    // Released at another level: the map goes there.
    slider->setValue(7);
    // Moving the slider by code is not enough; the release marks it as the user's choice. The next
    // update then sends level 7 to the map and clears the mark, where it would otherwise pull the
    // slider back to 5.
    Q_EMIT slider->sliderReleased();
    update(kZoomSliderId);
    EXPECT_EQ(map->calls, V{"nScale 7"});
    EXPECT_FALSE(slider->released());

    // Released where the map already is: the slider goes on following the map.
    map->calls.clear();
    // The mark has to be cleared even when there is nothing to send. If it stayed set, the slider
    // would not follow the map to level 3 below.
    Q_EMIT slider->sliderReleased();
    update(kZoomSliderId);
    EXPECT_TRUE(map->calls.empty());
    map->level = 3;
    update(kZoomSliderId);
    EXPECT_EQ(slider->value(), 3);
}

TEST_F(CommandsTest, PageSetupRoundTripsThePrintSettings) {
    // The default printer is set to A5 while the view's settings say A4. That A4 is still there
    // after OK shows that the view's paper wins over the printer's. PDF output lets this run on a
    // machine with no printer installed.
    docview::setDefaultPrinterHook([] {
        auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setPageSize(QPageSize(QPageSize::A5));
        return printer;
    });
    // A reference into the view's own settings, so the checks after each run see what the dialog
    // wrote back without fetching it again.
    MapPageSettings& page = mapView->Printer().settings();
    page = MapPageSettings{};
    page.paperSize = kPaperA4;
    page.orientation = kOrientationPortrait;
    page.printQuality = 1;
    // Margins are kept in tenths of a millimetre and shown in millimetres: 205 appears as 20.5 and
    // 254 as 25.4.
    page.leftMargin = 100;
    page.topMargin = 150;
    page.rightMargin = 205;
    page.bottomMargin = 254;
    page.headerLeft = "左";
    page.footerRight = "%c";
    // The cast is unchecked, so the hooks that use this helper may only answer the page-setup
    // dialog.
    auto item = [](QDialog& d, int id) { return static_cast<CPageSetupDialogEx&>(d).GetDlgItem(id); };
    ui::setDialogHook([&](QDialog& d) {
        EXPECT_DOUBLE_EQ(qobject_cast<QDoubleSpinBox*>(item(d, CPageSetupDialogEx::kIdLeft))->value(), 10.0);
        EXPECT_DOUBLE_EQ(qobject_cast<QDoubleSpinBox*>(item(d, CPageSetupDialogEx::kIdRight))->value(), 20.5);
        EXPECT_DOUBLE_EQ(qobject_cast<QDoubleSpinBox*>(item(d, CPageSetupDialogEx::kIdBottom))->value(), 25.4);
        EXPECT_TRUE(qobject_cast<QRadioButton*>(item(d, CMapPageSetupDialog::kIdHighQuality + 1))->isChecked());
        EXPECT_EQ(qobject_cast<QLineEdit*>(item(d, HeaderFooterPageSetup::kEditIds[0]))->text(), "左");
        // 12.37 mm is 1237 hundredths, and dividing by ten leaves 123. Rounding would give 124, so
        // the value was picked to tell the two apart.
        qobject_cast<QDoubleSpinBox*>(item(d, CPageSetupDialogEx::kIdTop))->setValue(12.37);
        qobject_cast<QRadioButton*>(item(d, CPageSetupDialogEx::kIdLandscape))->setChecked(true);
        qobject_cast<QRadioButton*>(item(d, CMapPageSetupDialog::kIdHighQuality + 2))->setChecked(true);
        qobject_cast<QLineEdit*>(item(d, HeaderFooterPageSetup::kEditIds[5]))->setText("%l");
        // Pressing the real button makes the dialog run its own closing code, and its result is
        // then passed on. Returning Accepted directly would skip that code.
        qobject_cast<QPushButton*>(item(d, CPageSetupDialogEx::kIdOk))->click();
        return d.result();
    });
    run(kCmdPageSetup);
    EXPECT_EQ(page.topMargin, 123) << "hundredths back to tenths, truncated";
    EXPECT_EQ(page.leftMargin, 100);
    EXPECT_EQ(page.rightMargin, 205);
    EXPECT_EQ(page.bottomMargin, 254);
    EXPECT_EQ(page.orientation, kOrientationLandscape);
    EXPECT_EQ(page.paperSize, kPaperA4);
    EXPECT_TRUE(page.paperSource.has_value());
    EXPECT_EQ(page.printQuality, 2);
    EXPECT_EQ(page.headerLeft, "左");
    EXPECT_EQ(page.footerRight, "%l");

    // Cancelled: nothing comes back.
    ui::setDialogHook([&](QDialog& d) {
        // 30 mm would come back as 300. The margin must still be 100 after the cancel.
        qobject_cast<QDoubleSpinBox*>(item(d, CPageSetupDialogEx::kIdLeft))->setValue(30);
        qobject_cast<QPushButton*>(item(d, CPageSetupDialogEx::kIdCancel))->click();
        return d.result();
    });
    run(kCmdPageSetup);
    EXPECT_EQ(page.leftMargin, 100);

    // Without a printer (the job writes a PDF file) the dialog starts from the view's paper, and the
    // paper chosen comes back with the rest.
    docview::setDefaultPrinterHook([] { return std::unique_ptr<QPrinter>(); });
    constexpr int16_t kPaperA3 = 8, kPaperA5 = 11;
    page.paperSize = kPaperA3;
    ui::setDialogHook([&](QDialog& d) {
        // The box carries the paper codes as item data, so the test finds a size by its code and
        // does not depend on the displayed names.
        auto* size = qobject_cast<QComboBox*>(item(d, CPageSetupDialogEx::kIdSize));
        EXPECT_EQ(size->currentData().toInt(), kPaperA3);
        size->setCurrentIndex(size->findData(kPaperA5));
        qobject_cast<QDoubleSpinBox*>(item(d, CPageSetupDialogEx::kIdLeft))->setValue(5);
        qobject_cast<QPushButton*>(item(d, CPageSetupDialogEx::kIdOk))->click();
        return d.result();
    });
    run(kCmdPageSetup);
    EXPECT_EQ(page.paperSize, kPaperA5);
    // Landscape was chosen in the first round and not touched since, so it also shows that
    // settings carry over from one run of the dialog to the next.
    EXPECT_EQ(page.orientation, kOrientationLandscape);
    EXPECT_EQ(page.leftMargin, 50);
}

// ---- over the registered control on a built map


class RealMapCommandsTest : public ::testing::Test {
protected:
    // The order is needed: the application before any widget, the map before the view that opens
    // it, and the window shown before the control is used.
    void SetUp() override {
        torvek_testing::app();
        origin = torvek::map_testing::crossRoadOrigin();
        torvek::map_testing::installCrossRoadMap(/*twoLevels=*/true);
        parent = std::make_unique<QWidget>();
        parent->resize(400, 300);
        view = std::make_unique<CTorvekMapView>();
        docview::CreateContext context;
        context.document = &document;
        ASSERT_TRUE(view->Create(parent.get(), docview::kFirstPaneId, context));
        view->resize(400, 300);
        parent->show();
        QCoreApplication::processEvents();
        // A failure to load the map would be reported through a prompt, so an empty list is
        // checked before any test builds on the control.
        ASSERT_TRUE(prompts.messages.empty()) << prompts.messages.front();
        // A borrowed pointer with no reference of its own. It is good only until TearDown resets
        // the view.
        map = view->GetControl().get();
        ASSERT_TRUE(map);
    }
    // The view goes first, because Qt deletes the children of a widget and the unique_ptr would
    // then delete the view a second time. The library is unloaded only after the control whose
    // code it holds is gone.
    void TearDown() override {
        view.reset();
        parent.reset();
        UnloadMapControlLibrary();
        QApplication::clipboard()->clear();
    }
    // Button is the one that changed, held is what is down afterwards. A move therefore has no
    // button but the left one held, and a release names the left button with none held.
    static void mouse(QWidget* w, QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent e(type, at, w->mapToGlobal(at), button, held, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &e);
    }

    std::unique_ptr<QWidget> parent;
    // Declared before the view, so it is destroyed after it; the view is created with a pointer to
    // this document.
    CTorvekMapDoc document;
    std::unique_ptr<CTorvekMapView> view;
    com::IDispatch* map = nullptr;
    CTKPoint256 origin;
    torvek_testing::PromptRecorder prompts;
};

TEST_F(RealMapCommandsTest, TheMapAreaToolCopiesTheDraggedAreaAndReturnsToBrowsing) {
    QWidget* window = view->GetControlSite()->widget();
    ASSERT_TRUE(window);
    // 地図をコピー takes the whole control.
    QApplication::clipboard()->clear();
    ASSERT_TRUE(view->OnCmdMsg(kCmdCopyMap));
    // The clipboard was emptied just before, so the image can only come from this command. Its
    // size shows that the whole control was taken and not just a part.
    EXPECT_EQ(QApplication::clipboard()->image().size(), window->size());

    ASSERT_TRUE(view->OnCmdMsg(kCmdSelectMapArea));
    EXPECT_EQ(com::getProperty(map, L::DrawTool).toInt16(), chartview::lumvixToolCutter);
    docview::CommandUi checked(kCmdSelectMapArea);
    view->OnUpdateCmdUi(checked);
    EXPECT_EQ(checked.checked(), 1);

    // Removes the whole-control picture, so that a drag that copied nothing cannot be taken for a
    // success.
    QApplication::clipboard()->clear();
    mouse(window, QEvent::MouseButtonPress, QPointF(20, 30), Qt::LeftButton, Qt::LeftButton);
    mouse(window, QEvent::MouseMove, QPointF(60, 50), Qt::NoButton, Qt::LeftButton);
    mouse(window, QEvent::MouseMove, QPointF(120, 90), Qt::NoButton, Qt::LeftButton);
    mouse(window, QEvent::MouseButtonRelease, QPointF(120, 90), Qt::LeftButton, Qt::NoButton);

    const QImage copied = QApplication::clipboard()->image();
    // The area runs from the press at (20, 30) to the release at (120, 90), which is 100 by 60.
    // The move through (60, 50) leaves no trace in it.
    EXPECT_EQ(copied.size(), QSize(100, 60));
    // The tool works once: the release both copies the area and goes back to browsing, without a
    // further command.
    EXPECT_EQ(com::getProperty(map, L::DrawTool).toInt16(), chartview::lumvixToolBrowse);
    EXPECT_TRUE(prompts.messages.empty());
}

TEST_F(RealMapCommandsTest, CtrlWithTheWheelOverTheMapZoomsOneLevel) {
    QWidget* window = view->GetControlSite()->widget();
    ASSERT_TRUE(window);
    // The control reports its scale as a flag bit. It is turned into a level number so that one
    // step is a difference of one.
    auto level = [this] { return ScaleFlagToLevel(com::call(map, L::GetScale).toInt32()); };
    // The control zooms on the wheel itself and takes it: over the map one notch is one level, with
    // Ctrl too (the view, which zooms on Ctrl with the wheel, never sees it as well).
    auto overMap = [window](int delta, Qt::KeyboardModifiers modifiers) {
        const QPointF middle(window->width() / 2, window->height() / 2);
        QWheelEvent over(middle, window->mapToGlobal(middle), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers,
                         Qt::NoScrollPhase, false);
        // QApplication hands a wheel event that a widget ignores on to its parent. If the control
        // left it unaccepted, one notch with Ctrl would zoom in the control and again in the view.
        QApplication::sendEvent(window, &over);
        EXPECT_TRUE(over.isAccepted()) << "the control left the wheel to the view";
    };
    // A wheel that reaches the view itself (outside the control).
    auto onView = [this](int delta, Qt::KeyboardModifiers modifiers) {
        QWheelEvent e(QPointF(50, 50), view->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view.get(), &e);
    };
    // Over the crossing, at the built map's finer level.
    com::call(map, L::SetCenter, origin.x + 5000, origin.y + 4000);
    // A scale of 12500 is level 9 here, as ScaleCommandsFollowTheLevelsTheBuiltMapHolds checks
    // with the same centre and scale.
    com::putProperty(map, L::nRealScale, int32_t{12500});
    const int32_t start = level();
    ASSERT_TRUE(view->IsScaleLevelAvailable(start - 1)) << "the built map holds a less detailed level";
    overMap(-120, Qt::ControlModifier);
    EXPECT_EQ(level(), start - 1);
    overMap(120, Qt::NoModifier);
    EXPECT_EQ(level(), start);
    onView(-120, Qt::ControlModifier);
    // The same notch as over the map, but taken by the view. Here Ctrl is what decides: without it
    // the level stays, with it the level returns to the start.
    EXPECT_EQ(level(), start - 1);
    onView(120, Qt::NoModifier);
    EXPECT_EQ(level(), start - 1) << "the plain wheel on the view does not zoom";
    onView(120, Qt::ControlModifier);
    EXPECT_EQ(level(), start);
    EXPECT_TRUE(prompts.messages.empty());
}

TEST_F(RealMapCommandsTest, ScaleCommandsFollowTheLevelsTheBuiltMapHolds) {
    // Over the crossing, at the finest level built: nothing more detailed is held there.
    com::call(map, L::SetCenter, origin.x + 5000, origin.y + 4000);
    com::putProperty(map, L::nRealScale, int32_t{12500});
    const int32_t held = com::call(map, L::GetScaleMask).toInt32();
    // Finds the lowest level whose bit is set in the mask. The search stops at 9, the level in
    // use, so reaching 9 means that nothing less detailed is held and the test has no room to zoom
    // out.
    int32_t least = 0;
    while (least < 9 && (held & ScaleLevelToFlag(least)) == 0) ++least;
    // At least one level has to be missing below the held ones, because the checks further down
    // use least - 1 as a level that is not available.
    ASSERT_GT(least, 0) << "the control offers some less detailed levels, not all";
    ASSERT_LT(least, 9);
    // Returns enabled and check together. A missing check becomes -1, so it cannot be mistaken for
    // an unchecked 0.
    auto state = [this](unsigned id) {
        docview::CommandUi ui(id);
        EXPECT_TRUE(view->OnUpdateCmdUi(ui));
        return std::pair{ui.enabled(), ui.checked().value_or(-1)};
    };
    auto item = [](int32_t level) { return kCmdScaleLevelFirst + static_cast<unsigned>(level); };
    ASSERT_EQ(state(item(9)), std::pair(true, 1));
    EXPECT_EQ(state(kCmdScaleUp).first, false) << "拡大 at the most detailed level held";
    EXPECT_EQ(state(kCmdScaleDown).first, true);
    // One beyond each end: level 10 is finer than the map holds and least - 1 coarser. Both must
    // be disabled and unchecked.
    EXPECT_EQ(state(item(10)), std::pair(false, 0));
    EXPECT_EQ(state(item(least - 1)), std::pair(false, 0));

    ASSERT_TRUE(view->OnCmdMsg(item(least)));
    EXPECT_EQ(state(item(least)), std::pair(true, 1));
    EXPECT_EQ(state(kCmdScaleDown).first, false) << "縮小 at the least detailed level held";
    EXPECT_EQ(state(kCmdScaleUp).first, true);
    // A level the map does not hold is not taken.
    ASSERT_TRUE(view->OnCmdMsg(item(least - 1)));
    // The command counts as handled, yet the check mark stays on the least level, so the map has
    // not moved to a level it does not hold.
    EXPECT_EQ(state(item(least)).second, 1);
    EXPECT_TRUE(prompts.messages.empty());
}

// ---- inside the frame: the home question, the format bar's buttons and boxes

class InFrameCommandsTest : public map_testing::MapViewInFrameFixture {
protected:
    void SetUp() override {
        MapViewInFrameFixture::SetUp();
        if (HasFatalFailure()) return;
        // The start home is known to both sides: the checks after Cancel expect the frame and the
        // map library to hold this same position.
        frame->SetHomePosition(500000000, 130000000, 50000);
        frame->SyncHomePosition();
        // The list of calls is static and so shared between tests. Clearing it here drops what
        // earlier tests and this set-up left in it.
        frame_testing::FakeEngine::calls.clear();
        // The centre differs from the home in both coordinates, so taking it over, or leaving it,
        // shows in each number.
        map->centerLongitude = 503884800;
        map->centerLatitude = 128592000;
    }
    std::vector<int32_t> home() const {
        int32_t longitude = 0, latitude = 0, scale = 0;
        frame->GetHomePosition(longitude, latitude, scale);
        return {longitude, latitude, scale};
    }
    // Reads the home from the library itself through its exported functions, past the frame's own
    // copy. If a function is not found the result is an empty list, which fails the comparison
    // instead of calling a null pointer.
    static std::vector<int32_t> moduleHome() {
        auto lon = reinterpret_cast<int32_t (*)()>(dlsym(MapControlLibrary().module, "GetHomeLongitude"));
        auto lat = reinterpret_cast<int32_t (*)()>(dlsym(MapControlLibrary().module, "GetHomeLatitude"));
        if (!lon || !lat) return {};
        return {lon(), lat()};
    }
};

TEST_F(InFrameCommandsTest, CancelChangesNothingAndOkHandsTheCentreOn) {
    // Has to be set before the command runs, because the question is answered while the command is
    // still under way.
    answer = ui::IDCANCEL;
    ASSERT_TRUE(mapView->OnCmdMsg(kCmdSetHome));
    EXPECT_EQ(messages, V{kSetHomeQuestion});
    EXPECT_EQ(home(), (std::vector<int32_t>{500000000, 130000000, 50000}));
    EXPECT_EQ(moduleHome(), (std::vector<int32_t>{500000000, 130000000}));
    EXPECT_TRUE(frame_testing::FakeEngine::calls.empty());

    answer = ui::IDOK;
    messages.clear();
    ASSERT_TRUE(mapView->OnCmdMsg(kCmdSetHome));
    EXPECT_EQ(messages, V{kSetHomeQuestion});
    // The scale is taken over with the position, from 50000 to 25000. The engine call checked
    // below carries only longitude and latitude.
    EXPECT_EQ(home(), (std::vector<int32_t>{503884800, 128592000, 25000}));
    EXPECT_EQ(moduleHome(), (std::vector<int32_t>{503884800, 128592000}));
    EXPECT_EQ(frame_testing::FakeEngine::calls, V{"SetHomePosition 503884800 128592000"});
}

TEST_F(InFrameCommandsTest, StylePickersDropFromTheFormatBarAndTheBoxesFollowTheView) {
    auto* format = dynamic_cast<CFrameToolBar*>(frame->FrameBar(kFormatBarName));
    ASSERT_TRUE(format);
    // Wide enough for the whole bar: a button the bar folds away is not shown to drop from.
    frame->resize(1600, 500);
    frame->show();
    // Shown as the map-edit rebar shows its band once a database is open.
    frame->MapEditReBar()->ShowBand(frame->MapEditReBar()->FindBand(format), true);
    // Showing the window and the band posts layout work. It has to run before button positions are
    // read or a pop-up is placed by them.
    QCoreApplication::processEvents();
    for (unsigned id : {kCmdBold, kCmdAlignRight, kCmdLineColor, kCmdFillPattern, kCmdLineWidth})
        EXPECT_TRUE(format->ButtonOf(id)) << id;

    std::optional<QPoint> at;
    ui::setDialogHook([&](QDialog& d) {
        if (auto* popup = dynamic_cast<CPickerPopupBase*>(&d)) at = popup->position();
        return int(QDialog::Rejected);
    });
    // Goes in through the frame and not straight to the view, so the path of a command from the
    // frame to the map view is tested too.
    ASSERT_TRUE(frame->routeCommand(kCmdFillPattern));
    const QToolButton* button = format->ButtonOf(kCmdFillPattern);
    ASSERT_TRUE(button->isVisible());
    ASSERT_TRUE(at);
    const QPoint below = button->mapToGlobal(QPoint(0, button->height()));
    EXPECT_EQ(at->x(), below.x());
    // Which side is used depends on the height of the test screen, so both are accepted. The left
    // edge has to match in either case.
    EXPECT_TRUE(at->y() == below.y() || at->y() < button->mapToGlobal(QPoint(0, 0)).y())
        << "below, or above near the screen's foot";

    // The idle pass asks the map view about the boxes: the default text font has a face and a size.
    auto* sizes = qobject_cast<QComboBox*>(frame->FrameBar("FontSize"));
    ASSERT_TRUE(sizes);
    // Disabled by hand first, so the box can be enabled afterwards only through the idle pass.
    sizes->setEnabled(false);
    frame->OnIdleUpdateCmdUI();
    EXPECT_TRUE(sizes->isEnabled());
    // An index of -1 would mean an empty box, as with mixed sizes. Here the update has to find a
    // size to show.
    EXPECT_NE(sizes->currentIndex(), -1);
    EXPECT_TRUE(messages.empty());
}

}  // namespace
}  // namespace torvek
