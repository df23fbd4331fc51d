#pragma once
// The program's map view over the registered map control on the cross-road map, its spots bound to
// the registered engine control: a user database made by RecLib opens in the engine, and the band
// the view reads shows all of its spots and figures. The message boxes are recorded and answered OK.
#include "cross_road_map.h"

#include "app_testing.h"
#include "chartview/chartview_ids.h"
#include "platform/com/class_registry.h"
#include "platform/com/dispatch.h"
#include "platform/com/variant_arrays.h"
#include "platform/ui/runners.h"
#include "recgrid/engine/recgrid_ids.h"
#include "testing/data_root.h"
#include "testing/prompt_recorder.h"
#include "testing/spotdb/spot_db.h"
#include "torvek/app/mapview/map_control_load_text.h"
#include "torvek/app/mapview/torvek_map_view.h"

#include <QApplication>
#include <QClipboard>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace torvek::map_testing {

// The view with the handlers the tests call in place of the control in reach.
class RealSpotsView : public CTorvekMapView {
public:
    using CTorvekMapView::OnMapBeforeOpenSpot;
    using CTorvekMapView::OnMapContextMenu;
    using CTorvekMapView::OnMapOLEStartDrag;
};

class RealMapSpotsFixture : public ::testing::Test {
protected:
    using Spots = std::vector<com::Ptr<com::IDispatch>>;
    static constexpr int32_t kSpotKind = 1;
    static constexpr int32_t kFigureKind = 2;

    void SetUp() override {
        torvek_testing::app();
        installCrossRoadMap();

        engine = com::createInstance<com::IDispatch>(recgrid::kDBMEngineProgId);
        ASSERT_TRUE(engine);
        parent = std::make_unique<QWidget>();
        view = std::make_unique<RealSpotsView>();
        view->SetSpotDatabase({[this] { return engine; }, [this] { return com::dispatchArray(band); }});
        docview::CreateContext context;
        context.document = &document;
        ASSERT_TRUE(view->Create(parent.get(), docview::kFirstPaneId, context));
        view->resize(400, 300);
        ASSERT_TRUE(messages.empty()) << messages.front();
        map = view->GetControl().get();
        ASSERT_TRUE(map);
        com::call(map, chartview::lumvix::GetCenter, com::Variant::byRef(com::VT_I4, &longitude),
                  com::Variant::byRef(com::VT_I4, &latitude));
    }
    void TearDown() override {
        ui::setDialogHook({});
        view.reset();
        parent.reset();
        band.clear();
        if (engine) com::call(engine.get(), recgrid::engine::CloseDB);
        engine = nullptr;
        UnloadMapControlLibrary();
        QApplication::clipboard()->clear();
    }
    // A new user database with these spots, open in the engine in place of the last one; the band
    // shows all of its spots and figures.
    void openDatabase(const torvek_testing::SpotDbSpec& spec) {
        namespace G = recgrid::engine;
        com::call(engine.get(), G::CloseDB);
        const std::string name = "user" + std::to_string(++databases) + ".dbm";
        db = torvek_testing::makeSpotDb((torvek_testing::dataRoot() / name).string(), spec);
        ASSERT_EQ(com::call(engine.get(), G::OpenDB, db.path).toInt32(), 0);
        band.clear();
        for (const auto& row : db.spots)
            band.push_back(com::call(engine.get(), G::GetCardSpotObject, int16_t{kSpotKind}, row.id).toDispatch());
        for (const auto& figure : db.figures)
            band.push_back(com::call(engine.get(), G::GetCardSpotObject, int16_t{kFigureKind}, figure.id).toDispatch());
        refreshDatabase();
    }
    // The band's list changed: the map follows once the event loop has turned.
    void refreshDatabase() {
        view->DatabaseRefresh();
        ASSERT_TRUE(torvek_testing::turnEventLoopWhile([this] { return view->IsReloadingSpots(); }));
    }
    // A database of spots with these names and no figures.
    void openDatabase(std::vector<std::string> names) {
        torvek_testing::SpotDbSpec spec;
        spec.spotCount = static_cast<int>(names.size());
        spec.figures = false;
        spec.names = std::move(names);
        openDatabase(spec);
    }
    Spots onMap() {
        return com::dispatchElements(
            com::call(map, chartview::lumvix::GetSpotObject, com::Variant::missing(), com::Variant::missing()));
    }

    std::unique_ptr<QWidget> parent;
    CTorvekMapDoc document;
    std::unique_ptr<RealSpotsView> view;
    com::IDispatch* map = nullptr;
    com::Ptr<com::IDispatch> engine;
    torvek_testing::SpotDb db;
    Spots band;
    torvek_testing::PromptRecorder prompts;
    std::vector<std::string>& messages = prompts.messages;
    int32_t longitude = 0, latitude = 0;
    int databases = 0;
};

}  // namespace torvek::map_testing
