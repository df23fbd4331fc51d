// The map view base over a recording map control served under the control's class id.
#include "torvek/app/tk_map_view.h"

#include "chartview/chartview_ids.h"
#include "platform/com/class_factory.h"
#include "platform/com/class_registry.h"
#include "platform/com/control/control_site.h"
#include "platform/com/exceptions.h"
#include "platform/com/members.h"
#include "platform/com/object.h"
#include "platform/com/safearray.h"
#include "platform/com/variant.h"
#include "platform/ui/message_box.h"
#include "app_testing.h"

#include <QKeyEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <string>
#include <vector>

namespace torvek {
namespace {

namespace L = chartview::lumvix;

class Spot : public com::Object<Spot, com::IDispatch> {
public:
    static constexpr auto members = com::members();
};

// Records every call that changes something; answers queries from its fields.
class FakeMap : public com::Object<FakeMap, com::IDispatch> {
public:
    int32_t getScaleMask() { return scaleMask; }
    int32_t getScale() { return chartview::lumvixScaleMask(level); }
    int16_t scale() { return static_cast<int16_t>(level); }
    void setScale(int16_t value) {
        calls.push_back("nScale " + std::to_string(value));
        level = value;
    }
    bool pixelScroll(int32_t x, int32_t y, bool redraw) {
        calls.push_back("PixelScroll " + std::to_string(x) + " " + std::to_string(y) + (redraw ? " redraw" : ""));
        return true;
    }
    int16_t drawTool() { return tool; }
    void setDrawTool(int16_t value) {
        calls.push_back("DrawTool " + std::to_string(value));
        tool = value;
    }
    bool deSelect(com::Variant* which) {
        calls.push_back(which && which->isEmpty() ? "DeSelectSpotObject all" : "DeSelectSpotObject some");
        return true;
    }
    void refresh() { calls.push_back("Refresh"); }
    int32_t selectedCount() { return static_cast<int32_t>(selected.size()); }
    com::Variant selectedSpots() {
        com::SafeArray array(com::VT_DISPATCH, static_cast<uint32_t>(selected.size()));
        for (size_t i = 0; i < selected.size(); ++i)
            array.set(static_cast<int32_t>(i), com::Variant(selected[i].get()));
        return com::Variant(std::move(array));
    }
    bool getCenter(int32_t* longitude, int32_t* latitude) {
        *longitude = 128812288;
        *latitude = 32880512;
        return true;
    }
    std::string landName() { return land; }
    void editUndo() { calls.push_back("EditUndo"); }
    void editCopy() { calls.push_back("EditCopy"); }
    void editCut() { calls.push_back("EditCut"); }
    void editPaste() { calls.push_back("EditPaste"); }
    void editDelete() { calls.push_back("EditDelete"); }
    int32_t queryUndo() { return undoSteps; }
    bool queryCopy() { return editable; }
    bool queryCut() { return editable; }
    bool queryPaste() { return editable; }
    bool queryDelete() { return editable; }
    bool select(com::Variant* which) {
        calls.push_back(which && which->isEmpty() ? "SelectSpotObject all" : "SelectSpotObject some");
        return true;
    }
    int32_t spotCount() { return spots; }

    static constexpr auto members = com::members(
        com::method(L::GetScaleMask, "GetScaleMask", &FakeMap::getScaleMask),
        com::method(L::GetScale, "GetScale", &FakeMap::getScale),
        com::property(L::nScale, "nScale", &FakeMap::scale, &FakeMap::setScale),
        com::method(L::PixelScroll, "PixelScroll", &FakeMap::pixelScroll),
        com::property(L::DrawTool, "DrawTool", &FakeMap::drawTool, &FakeMap::setDrawTool),
        com::method(L::DeSelectSpotObject, "DeSelectSpotObject", &FakeMap::deSelect),
        com::method(L::Refresh, "Refresh", &FakeMap::refresh),
        com::method(L::GetSelectedSpotObjectCount, "GetSelectedSpotObjectCount", &FakeMap::selectedCount),
        com::method(L::GetSelectedSpotObject, "GetSelectedSpotObject", &FakeMap::selectedSpots),
        com::method(L::GetCenter, "GetCenter", &FakeMap::getCenter),
        com::method(L::GetLandName, "GetLandName", &FakeMap::landName),
        com::method(L::EditUndo, "EditUndo", &FakeMap::editUndo), com::method(L::EditCopy, "EditCopy", &FakeMap::editCopy),
        com::method(L::EditCut, "EditCut", &FakeMap::editCut), com::method(L::EditPaste, "EditPaste", &FakeMap::editPaste),
        com::method(L::EditDelete, "EditDelete", &FakeMap::editDelete),
        com::method(L::QueryEditUndo, "QueryEditUndo", &FakeMap::queryUndo),
        com::method(L::QueryEditCopy, "QueryEditCopy", &FakeMap::queryCopy),
        com::method(L::QueryEditCut, "QueryEditCut", &FakeMap::queryCut),
        com::method(L::QueryEditPaste, "QueryEditPaste", &FakeMap::queryPaste),
        com::method(L::QueryEditDelete, "QueryEditDelete", &FakeMap::queryDelete),
        com::method(L::SelectSpotObject, "SelectSpotObject", &FakeMap::select),
        com::method(L::GetSpotObjectCount, "GetSpotObjectCount", &FakeMap::spotCount));

    int32_t scaleMask = -1;  // every level
    int32_t level = 8;
    int16_t tool = 0;
    std::string land;
    int32_t undoSteps = 0;
    bool editable = false;
    int32_t spots = 0;
    std::vector<com::Ptr<com::IDispatch>> selected;
    std::vector<std::string> calls;
};

class MapViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        torvek_testing::app();
        ui::setMessageBoxHook([this](const ui::MessageBoxRequest& r) {
            messages.push_back(r.text);
            return 1;
        });
    }
    void TearDown() override {
        view.reset();
        parent.reset();
        ui::setMessageBoxHook({});
        if (cookie) com::CoRevokeClassObject(cookie);
    }
    // Serves the fake (or nothing, when serve is false) and creates a view over it.
    void createView(bool serve = true) {
        using Make = std::function<com::Ptr<com::IUnknown>()>;
        auto factory = com::make<com::FunctionFactory<Make>>(Make([this, serve]() -> com::Ptr<com::IUnknown> {
            if (!serve) return {};
            map = com::make<FakeMap>();
            return com::Ptr<com::IUnknown>(map->identity());
        }));
        ASSERT_EQ(com::CoRegisterClassObject(chartview::CLSID_Lumvix, factory->identity(), com::CLSCTX_INPROC_SERVER, 0,
                                             &cookie),
                  com::S_OK);
        parent = std::make_unique<QWidget>();
        parent->resize(400, 300);
        view = std::make_unique<CTKMapView>();
        ASSERT_TRUE(view->Create(parent.get(), docview::kFirstPaneId, {}));
        view->resize(320, 240);
    }
    void press(int key, Qt::KeyboardModifiers modifiers = {}) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        QCoreApplication::sendEvent(view.get(), &event);
    }

    std::unique_ptr<QWidget> parent;
    std::unique_ptr<CTKMapView> view;
    com::Ptr<FakeMap> map;
    uint32_t cookie = 0;
    std::vector<std::string> messages;
};

TEST_F(MapViewTest, ControlFillsTheView) {
    createView();
    ASSERT_TRUE(messages.empty()) << messages.front();
    ASSERT_TRUE(view->GetControlSite());
    ASSERT_TRUE(view->GetControl());
    EXPECT_EQ(view->GetControlSite()->id(), CTKMapView::kControlId);
    EXPECT_TRUE(messages.empty());
    if (QWidget* w = view->GetControlSite()->widget()) {
        EXPECT_EQ(w->geometry(), QRect(0, 0, 320, 240));
    }
}

TEST_F(MapViewTest, FailedCreationLeavesAViewWithoutControl) {
    createView(false);
    EXPECT_EQ(messages, std::vector<std::string>{"地図ＯＣＸの作成に失敗しました。"});
    EXPECT_FALSE(view->GetControl());
    const std::vector<std::pair<const char*, std::function<void()>>> operations = {
        {"ScaleUp", [this] { view->ScaleUp(); }},
        {"SetScaleLevel", [this] { view->SetScaleLevel(3); }},
        {"ScrollByDirection", [this] { view->ScrollByDirection(2); }},
        {"ChangeDrawTool", [this] { view->ChangeDrawTool(1); }},
        {"GetFirstSelectedSpot", [this] { view->GetFirstSelectedSpot(); }},
        {"ExpandPrintTemplate", [this] { view->ExpandPrintTemplate("%s"); }},
    };
    for (const auto& [name, operation] : operations) {
        try {
            operation();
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
    press(Qt::Key_3, Qt::KeypadModifier);
    press(Qt::Key_Left);
    press(Qt::Key_3);  // the digit row types, it does not scroll
    press(Qt::Key_A);
    press(Qt::Key_Plus, Qt::KeypadModifier);
    press(Qt::Key_Minus, Qt::KeypadModifier);
    press(Qt::Key_Minus, Qt::KeypadModifier);
    EXPECT_EQ(map->calls, (std::vector<std::string>{"PixelScroll 0 -24 redraw", "PixelScroll 24 24 redraw",
                                                     "PixelScroll -24 0 redraw", "nScale 9", "nScale 8", "nScale 7"}));
}

TEST_F(MapViewTest, ScaleStepsStopAtBothEndsAndAtMissingLevels) {
    createView();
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
    view->ScaleUp();
    view->SetScaleLevel(4);
    EXPECT_EQ(map->calls, std::vector<std::string>{"nScale 4"});
}

TEST_F(MapViewTest, ChoosingTheCurrentToolAgainReturnsToBrowsing) {
    createView();
    view->ChangeDrawTool(3);
    view->ChangeDrawTool(3);
    EXPECT_EQ(map->calls, (std::vector<std::string>{"DeSelectSpotObject all", "DrawTool 3", "Refresh",
                                                     "DeSelectSpotObject all", "DrawTool 0", "Refresh"}));
    EXPECT_EQ(view->GetDrawTool(), 0);
}

TEST_F(MapViewTest, FirstSelectedSpot) {
    createView();
    EXPECT_FALSE(view->GetFirstSelectedSpot());
    com::Ptr<Spot> a = com::make<Spot>();
    com::Ptr<Spot> b = com::make<Spot>();
    map->selected = {com::Ptr<com::IDispatch>(a.get()), com::Ptr<com::IDispatch>(b.get())};
    com::Ptr<com::IDispatch> first = view->GetFirstSelectedSpot();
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
    auto enabled = [this](unsigned id) {
        docview::CommandUi ui(id);
        EXPECT_TRUE(view->OnUpdateCmdUi(ui)) << id;
        return ui.enabled();
    };
    for (const Case& c : cases)
        EXPECT_FALSE(enabled(c.id)) << c.call;
    map->undoSteps = 2;
    map->editable = true;
    map->spots = 1;
    for (const Case& c : cases) {
        EXPECT_TRUE(enabled(c.id)) << c.call;
        map->calls.clear();
        ASSERT_TRUE(view->OnCmdMsg(c.id));
        ASSERT_FALSE(map->calls.empty()) << c.call;
        EXPECT_EQ(map->calls.front(), c.call);
    }
    EXPECT_EQ(map->calls, (std::vector<std::string>{"SelectSpotObject all", "Refresh"}));
}

TEST_F(MapViewTest, TemplateFromTheControl) {
    createView();
    EXPECT_EQ(view->ExpandPrintTemplate("%c  %s  :  %l"), "E139.46.13.0 N35.40.39.5  1/25000  :  ");
    map->land = "東京都千代田区";
    EXPECT_EQ(view->ExpandPrintTemplate("[%l]"), "[東京都千代田区]");
    EXPECT_EQ(view->ExpandPrintTemplate(""), "");
    EXPECT_TRUE(std::regex_match(view->ExpandPrintTemplate("%d %t"),
                                 std::regex(R"(\d{4}/\d{2}/\d{2}  \d{2}:\d{2}:\d{2} )")));
}

}  // namespace
}  // namespace torvek
