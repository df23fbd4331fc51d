#pragma once
// The program's map view inside the frame, over the recording control: the frame's fakes served,
// the map view class registered and the frame made, so that the view the frame shows is over the
// recording control at a scale of 1:25,000.
#include "fake_map_control.h"
#include "frame_testing.h"

#include "platform/ui/runners.h"
#include "torvek/app/mapview/torvek_map_view.h"
#include "torvek/app/frame/view_set.h"

#include <gtest/gtest.h>

#include <optional>

namespace torvek::map_testing {

class MapViewInFrameFixture : public frame_testing::FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        CTorvekMapView::Register();
        fakes.emplace();
        ASSERT_EQ(serveFakeMap(map, cookie), com::S_OK);
        ASSERT_TRUE(frame->Create());
        ASSERT_TRUE(messages.empty()) << messages.front();
        mapView = dynamic_cast<CTorvekMapView*>(frame->ViewSet().GetView(kViewKindMap));
        ASSERT_TRUE(mapView);
        ASSERT_TRUE(map);
        map->store[L::nRealScale] = com::Variant(int32_t{25000});
    }
    void TearDown() override {
        ui::setDialogHook({});
        FrameTest::TearDown();
        map = nullptr;
        if (cookie) com::CoRevokeClassObject(cookie);
        fakes.reset();
    }

    std::optional<frame_testing::ServedFakes> fakes;
    com::Ptr<FakeMap> map;
    uint32_t cookie = 0;
    CTorvekMapView* mapView = nullptr;
};

}  // namespace torvek::map_testing
