#pragma once
// A map folder of one unit at 1:12,500 near Tokyo with a horizontal road across the unit's middle
// and one text note, and the positions where they lie; plus the application object that text
// drawing needs.
#include "chartview/control/draw/draw_sources.h"
#include "chartview/control/draw/draw_view.h"
#include "geostore/coord_unit.h"
#include "geostore/geometry/tk_point.h"
#include "geostore/unit_code.h"
#include "testing/event_pump.h"

#include <QCoreApplication>

#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>

namespace chartview_draw_testing {

constexpr int32_t kDegree = geostore::kUnitsPerDegree;
constexpr uint32_t kLevel9 = 0x08000000;
constexpr uint32_t kLevel7 = 0x02000000;  // 1:50,000, drawn down to 1:25,000
constexpr int32_t kScale = 12500;
// The palette indexes of the raster fixture's two classes.
constexpr uint8_t kPlainRasterIndex = 7;
constexpr uint8_t kShadedRasterIndex = 1;

void ensureGuiApplication();

using torvek_testing::pumpUntil;

// Holds the drawing worker at the start of one chosen pass (numbered from 1) until the test lets
// it go; passes are held at a hook, never by timing.
class PassGate {
public:
    explicit PassGate(int held = 1) : held_(held) {}
    void holdPass(int pass) {
        std::lock_guard lock(mutex_);
        held_ = pass;
    }
    void arrive(int pass) {
        std::unique_lock lock(mutex_);
        if (pass != held_) return;
        arrived_ = true;
        changed_.notify_all();
        changed_.wait(lock, [&] { return released_; });
    }
    void waitArrived() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return arrived_; });
    }
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int held_;
    bool arrived_ = false;
    bool released_ = false;
};

// What a raster fixture holds under its figures.
struct RasterLayout {
    bool shadedClass = true;  // a shaded raster class besides the default one
};

// A map of many units: the fixture's unit and `ring` rings of units around it, each with the same
// road and note.
struct UnitGrid {
    int ring = 1;
};

// Instead of the one note, a field of `perSide` x `perSide` notes in each unit, apart enough that
// no two halos touch.
struct NoteField {
    int ring = 1;
    int perSide = 8;
};

// A map whose detailed level (1:12,500) has one unit only, the second from the south-west corner
// of a coarse level's unit (1:50,000) in both directions: the coarse unit filled with one area
// (code 7) and two notes, one beside the detailed unit (`coarseNoteBeside`) and one over it
// (`coarseNoteOver`); the detailed unit holds the road and the note only.
struct TwoLevels {};

struct MapFixture {
    // Writes the folder under the test's data root and opens it.
    MapFixture();
    // The same map over a raster: one tile of the default class (palette index 7) covering the
    // unit and, when asked, one of the shaded class 1 (palette index 1); written to its own folder.
    explicit MapFixture(const RasterLayout& raster);
    explicit MapFixture(const UnitGrid& grid);
    explicit MapFixture(const NoteField& field);
    explicit MapFixture(const TwoLevels& levels);

    CTKUnitCode unit;
    CTKPoint256 corner;  // south-west corner of the unit
    CTKPoint256 size;    // unit size in 1/256 arc-second
    // The road: from the unit's west edge to its east edge at half its height.
    CTKPoint256 roadWest, roadEast;
    // The note's position.
    CTKPoint256 note;
    CTKPoint256 centre;  // the unit's middle
    // TwoLevels only: the coarse unit and its notes' positions.
    CTKUnitCode coarseUnit;
    CTKPoint256 coarseNoteBeside, coarseNoteOver;
    std::filesystem::path folder;
    std::shared_ptr<chartview::draw::DrawSources> sources;

    // A view of the unit's middle at 1:12,500.
    chartview::draw::MapDrawView view(int width = 640, int height = 480) const;

private:
    MapFixture(const RasterLayout* raster, int ring, int notesPerSide = 1);
    // The unit, its corner, size, middle, road and note.
    void placeOn(const CTKUnitCode& code);
};

}  // namespace chartview_draw_testing
