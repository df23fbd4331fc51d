#pragma once
// A map folder of one unit at 1:12,500 near Tokyo with a horizontal road across the unit's middle
// and one text note, and the positions where they lie; plus the application object that text
// drawing needs.
#include "chartview/control/draw/draw_view.h"
#include "chartview/control/draw/draw_sources.h"
#include "geostore/tk_point.h"
#include "geostore/unit_code.h"

#include <filesystem>
#include <memory>

namespace chartview_draw_testing {

constexpr int32_t kDegree = 921600;
constexpr uint32_t kLevel9 = 0x08000000;
constexpr int32_t kScale = 12500;

void ensureGuiApplication();

struct MapFixture {
    // Writes the folder under the test's data root and opens it.
    MapFixture();

    CTKUnitCode unit;
    CTKPoint256 corner;  // south-west corner of the unit
    CTKPoint256 size;    // unit size in 1/256 arc-second
    // The road: from the unit's west edge to its east edge at half its height.
    CTKPoint256 roadWest, roadEast;
    // The note's position.
    CTKPoint256 note;
    CTKPoint256 centre;  // the unit's middle
    std::filesystem::path folder;
    std::shared_ptr<chartview::draw::DrawSources> sources;

    // A view of the unit's middle at 1:12,500.
    chartview::draw::MapDrawView view(int width = 640, int height = 480) const;
};

}  // namespace chartview_draw_testing
