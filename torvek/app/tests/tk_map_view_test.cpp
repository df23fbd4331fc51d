// The map view base over a recording map control served under the control's class id.
#include "torvek/app/mapview/tk_map_view.h"

#include "map_view_fixture.h"
#include "platform/com/control/control_site.h"
#include "platform/com/exceptions.h"
#include "platform/docview/command.h"

#include <QKeyEvent>
#include <QWheelEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <string>
#include <vector>

namespace torvek {
namespace {

using namespace map_testing;

TEST_F(MapViewTest, ControlFillsTheView) {
    createView();
    // Stops here if creation reported anything, since the checks below need the control. The
    // streamed front() is evaluated only on failure, so it is not reached with an empty list.
    ASSERT_TRUE(messages.empty()) << messages.front();
    ASSERT_TRUE(view->GetControlSite());
    ASSERT_TRUE(view->GetControl());
    EXPECT_EQ(view->GetControlSite()->id(), CTKMapView::kControlId);
    EXPECT_TRUE(messages.empty());
    // The site may have no widget, so the geometry is compared only if there is one; it then has
    // to cover the whole 320 by 240 area.
    if (QWidget* w = view->GetControlSite()->widget()) {
        EXPECT_EQ(w->geometry(), QRect(0, 0, 320, 240));
    }
}

// A view whose control could not be created reports this once and stays alive. Each operation in
// the table then has to throw E_POINTER, while key presses have to pass quietly.
TEST_F(MapViewTest, FailedCreationLeavesAViewWithoutControl) {
    createView(false);
    EXPECT_EQ(messages, std::vector<std::string>{"地図ＯＣＸの作成に失敗しました。"});
    EXPECT_FALSE(view->GetControl());
    // Each call carries its name, because a failure inside the loop could not otherwise say which
    // operation it came from.
    const std::vector<std::pair<const char*, std::function<void()>>> operations = {
        {"ScaleUp", [this] { view->ScaleUp(); }},
        {"SetScaleLevel", [this] { view->SetScaleLevel(3); }},
        {"ScrollByDirection", [this] { view->ScrollByDirection(2); }},
        {"ChangeDrawTool", [this] { view->ChangeDrawTool(1); }},
        {"GetFirstSelectedSpot", [this] { view->GetFirstSelectedSpot(); }},
        {"ExpandPrintTemplate", [this] { view->ExpandPrintTemplate("%s"); }},
        {"ShowDisplaySettings", [this] { view->ShowDisplaySettings(); }},
        {"GetSpotStyle", [this] { SpotStyle s; view->GetSpotStyle(s); }},
        {"SetSpotStyle", [this] { view->SetSpotStyle(SpotStyle{}); }},
        {"GetTextStyle", [this] { TextFormat f; view->GetTextStyle(f); }},
        {"SetTextStyle", [this] { view->SetTextStyle(TextFormat{}); }},
        {"SetTextAlign", [this] { view->SetTextAlign(17); }},
        {"UpdateTextAlign", [this] { docview::CommandUi ui(1); view->UpdateTextAlign(17, ui); }},
        {"LoadSettings", [this] { view->LoadSettings(); }},
        {"SaveSettings", [this] { view->SaveSettings(); }},
    };
    for (const auto& [name, operation] : operations) {
        try {
            operation();
            // Reached only when the operation returned normally. The failure is recorded without
            // leaving the loop, so the remaining operations are still tried.
            ADD_FAILURE() << name << " ran without a control";
        } catch (const com::OleException& e) {
            EXPECT_EQ(e.scode(), com::E_POINTER) << name;
        }
    }
    // Keys still reach the view without a map and do nothing there.
    press(Qt::Key_Up);
    press(Qt::Key_Plus, Qt::KeypadModifier);
}

TEST_F(MapViewTest, KeysScrollAndZoomTheControl) {
    createView();
    press(Qt::Key_Up);
    // The keypad modifier turns the digit 3 into the diagonal step down and to the right; the same
    // key without it is ignored below.
    press(Qt::Key_3, Qt::KeypadModifier);
    press(Qt::Key_Left);
    press(Qt::Key_3);  // the digit row types, it does not scroll
    press(Qt::Key_A);
    press(Qt::Key_Plus, Qt::KeypadModifier);
    press(Qt::Key_Minus, Qt::KeypadModifier);
    press(Qt::Key_Minus, Qt::KeypadModifier);
    // Each scroll key moves by 24 pixels, with y growing downwards. The two keys without a meaning
    // here leave no entry, and the zoom keys step from level 8 to 9 and back through 8 to 7.
    EXPECT_EQ(map->calls, (std::vector<std::string>{"PixelScroll 0 -24 redraw", "PixelScroll 24 24 redraw",
                                                     "PixelScroll -24 0 redraw", "nScale 9", "nScale 8", "nScale 7"}));
}

TEST_F(MapViewTest, APlainWheelTakesItsDefaultCourse) {
    createView();
    // Both directions are tried, one notch each, since a handler might take only one sign.
    for (int delta : {120, -120}) {
        QWheelEvent wheel(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        // sendEvent delivers at once and on this thread, so the accepted flag can be read directly
        // afterwards.
        QCoreApplication::sendEvent(view.get(), &wheel);
        EXPECT_FALSE(wheel.isAccepted()) << delta;  // left to the widgets around the view
    }
    EXPECT_TRUE(map->calls.empty());
}

TEST_F(MapViewTest, ScaleStepsStopAtBothEndsAndAtMissingLevels) {
    createView();
    // Level 13 is the upper end and 0 the lower. The level is set on the fake directly, which
    // records no call, so the list stays empty unless a step goes through.
    map->level = 13;
    view->ScaleUp();
    map->level = 0;
    view->ScaleDown();
    EXPECT_TRUE(map->calls.empty());
    // Only levels 2 and 4 are in the mask: level 3 is skipped, not jumped over.
    map->scaleMask = chartview::lumvixScaleMask2 | chartview::lumvixScaleMask4;
    map->level = 2;
    EXPECT_FALSE(view->IsScaleLevelAvailable(3));
    EXPECT_TRUE(view->IsScaleLevelAvailable(4));
    // From level 2 the step leads to 3, which is not available, so nothing is called. The only
    // entry expected comes from the direct choice of level 4 that follows.
    view->ScaleUp();
    view->SetScaleLevel(4);
    EXPECT_EQ(map->calls, std::vector<std::string>{"nScale 4"});
}

TEST_F(MapViewTest, ChoosingTheCurrentToolAgainReturnsToBrowsing) {
    createView();
    // The first call switches to tool 3, the second finds it already active and switches to 0.
    // Both times the selection is dropped before the tool changes, and the redraw comes last.
    view->ChangeDrawTool(3);
    view->ChangeDrawTool(3);
    EXPECT_EQ(map->calls, (std::vector<std::string>{"DeSelectSpotObject all", "DrawTool 3", "Refresh",
                                                     "DeSelectSpotObject all", "DrawTool 0", "Refresh"}));
    EXPECT_EQ(view->GetDrawTool(), 0);
}

TEST_F(MapViewTest, FirstSelectedSpot) {
    createView();
    // An empty selection gives a null pointer, not an exception.
    EXPECT_FALSE(view->GetFirstSelectedSpot());
    com::Ptr<FakeSpot> a = com::make<FakeSpot>();
    com::Ptr<FakeSpot> b = com::make<FakeSpot>();
    map->selected = {com::Ptr<com::IDispatch>(a.get()), com::Ptr<com::IDispatch>(b.get())};
    com::Ptr<com::IDispatch> first = view->GetFirstSelectedSpot();
    // The cast yields the address of the spot's IDispatch part, so two pointers to the same
    // interface are compared.
    EXPECT_EQ(first.get(), static_cast<com::IDispatch*>(a.get()));
}

TEST_F(MapViewTest, EditCommandsFollowTheControl) {
    createView();
    struct Case {
        unsigned id;
        const char* call;
    };
    const Case cases[] = {
        {kCmdEditUndo, "EditUndo"},     {kCmdEditCopy, "EditCopy"},           {kCmdEditCut, "EditCut"},
        {kCmdEditPaste, "EditPaste"},   {kCmdEditDelete, "EditDelete"},       {kCmdEditSelectAll, "SelectSpotObject all"},
    };
    // The view has to claim the command even when it leaves it disabled, so the return value and
    // the enabled state are checked separately.
    auto enabled = [this](unsigned id) {
        docview::CommandUi ui(id);
        EXPECT_TRUE(view->OnUpdateCmdUi(ui)) << id;
        return ui.enabled();
    };
    for (const Case& c : cases)
        EXPECT_FALSE(enabled(c.id)) << c.call;
    // The fake starts without undo steps, editing rights or spots, and all six commands are
    // disabled. These three values together enable them.
    map->undoSteps = 2;
    map->editable = true;
    map->spots = 1;
    for (const Case& c : cases) {
        EXPECT_TRUE(enabled(c.id)) << c.call;
        // Cleared for each command, so that front() is the first call of this command and not a
        // leftover.
        map->calls.clear();
        ASSERT_TRUE(view->OnCmdMsg(c.id));
        ASSERT_FALSE(map->calls.empty()) << c.call;
        // Only the first call is compared because a command may add others, as select all does
        // with its refresh.
        EXPECT_EQ(map->calls.front(), c.call);
    }
    // The list was last cleared before select all, the final case, so it holds the calls of that
    // command alone.
    EXPECT_EQ(map->calls, (std::vector<std::string>{"SelectSpotObject all", "Refresh"}));
}

TEST_F(MapViewTest, TemplateFromTheControl) {
    createView();
    // No place name is set yet, so %l expands to nothing and the text ends in the two spaces after
    // the colon. Characters outside the placeholders are copied as they stand.
    EXPECT_EQ(view->ExpandPrintTemplate("%c  %s  :  %l"), "E139.46.13.0 N35.40.39.5  1/25000  :  ");
    map->land = "東京都千代田区";
    EXPECT_EQ(view->ExpandPrintTemplate("[%l]"), "[東京都千代田区]");
    EXPECT_EQ(view->ExpandPrintTemplate(""), "");
    // The clock decides the digits, so only the form is checked. The template has one space
    // between its placeholders, yet two are expected there and one more at the end; the extra ones
    // come from the expansion.
    EXPECT_TRUE(std::regex_match(view->ExpandPrintTemplate("%d %t"),
                                 std::regex(R"(\d{4}/\d{2}/\d{2}  \d{2}:\d{2}:\d{2} )")));
}

}  // namespace
}  // namespace torvek
