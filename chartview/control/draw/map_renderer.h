#pragma once
// Draws the map of a view into a picture: the four kinds of the installed sources in order
// (raster, figures, marks and road numbers, text notes), through GeoStore's drawing context and
// the map objects' own drawing, tile by tile through the tile cache.
//
// Where the view's level has no unit but a coarser level of the map has one, that coarser level is
// drawn there, clipped to the missing unit, so that the picture shows paper only where the map has
// no data at all (a large screen reaches past a map's detailed level).
//
// Units are loaded from the sources and kept in four set cache lists, one per kind; loading and
// every change to the sets happen under GeoStore's global lock, taken per round of tiles so that
// other users of map objects (the spots on the GUI thread) wait one round at most.
//
// The tiles of a pass are drawn in rounds, one tile per drawing thread at once (each tile its own
// picture, painter and drawing context), each copied into the pass's picture by the thread that
// drew it. The units a round draws are loaded and held before the round starts; the drawing
// threads only read them. Tiles whose units are all held already join the round, so a pass over
// loaded units (a scroll, a redraw) is one round. The sets belong to
// this renderer alone, so nothing else changes them while a round draws. One pass at a time runs
// on a renderer.
//
// The continue callback is asked between rounds and, through the map objects, between objects
// (from one thread at a time); a false answer abandons the drawing (drawMap answers false and the
// picture is incomplete).
#include "chartview/control/draw/draw_view.h"
#include "chartview/control/draw/draw_sources.h"
#include "chartview/control/draw/pixel_frame.h"
#include "chartview/control/draw/tile_cache.h"
#include "platform/com/unknown.h"

#include <QtGui/QImage>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <tuple>
#include <vector>

class CMomSet;
class CMomSetCacheList;
class QThreadPool;

namespace chartview::draw {

class NoteImages;
struct NoteSlot;

using Proceed = std::function<bool()>;

class MapRenderer {
public:
    explicit MapRenderer(std::shared_ptr<DrawSources> sources = nullptr);
    ~MapRenderer();
    MapRenderer(const MapRenderer&) = delete;
    MapRenderer& operator=(const MapRenderer&) = delete;

    // Replaces the sources (null: none) and drops everything loaded or drawn from the old ones.
    void setSources(std::shared_ptr<DrawSources> sources);
    std::shared_ptr<DrawSources> sources() const;
    // Drops the loaded units and the drawn tiles (the sources stay).
    void dropLoaded();

    // A picture of the view's size with the map drawn in it (the given picture is drawn over when
    // it has that size and nobody shares it); false when `proceed` stopped it (the picture is then
    // paper). Tiles of a printing view are drawn but not kept.
    bool drawMap(const MapDrawView& view, QImage& picture, const Proceed& proceed = {});

    TileCache& tileCache() { return tiles_; }
    // The pictures of the notes' halo texts, kept across tiles and passes (note_images.h).
    NoteImages& noteImages() { return *notes_; }

    // Notes laid from their units' layers (on, the default; note_layer.h) or drawn afresh by every
    // tile that shows them (the same picture, more work).
    void setNoteLayers(bool on) { noteLayers_ = on; }

    // Tiles drawn at once: the machine's cores unless set (1: on the calling thread alone).
    void setDrawThreads(int threads);
    int drawThreads() const { return threads_; }
    // How long a drawing thread of the pool idles before it ends (Qt's default unless set; tests
    // shorten it to see drawing go on with new threads).
    void setIdleThreadExpiry(int milliseconds);

    struct Counters {
        uint64_t unitsLoaded = 0;
        uint64_t tilesDrawn = 0;
        uint64_t tilesReused = 0;
        // Note layers made (each once per held unit and look; note_layer.h).
        uint64_t noteLayersMade = 0;
        // Texts of note layers laid out for drawing (each once per layer and drawing thread).
        uint64_t noteTextsShaped = 0;
    };
    // Units held for the current view and its ring, and for the last view at the scale before.
    int heldUnits() const;
    Counters counters() const;

private:
    struct TileJob;
    struct PassSettings;
    // Loads and holds the units one tile draws (under the global lock).
    void prepareTile(const PassSettings& pass, const PixelFrame& frame, TileJob& job);
    // Draws one prepared tile of the plane; false when interrupted. Safe on any thread while the
    // sets of the tile are held and no other pass runs.
    static bool paintTile(const MapDrawView& view, const PixelFrame& frame, const PassSettings& pass, TileJob& job,
                          const Proceed& proceed);
    // Draws the jobs, on the pool when there are several; the first exception of a job is thrown.
    void paintTiles(const MapDrawView& view, const PixelFrame& frame, const PassSettings& pass,
                    std::vector<TileJob>& jobs, const Proceed& proceed);
    // A unit of the view's level that the map lacks, and the coarser level drawn in its place.
    struct MissingUnit {
        int32_t coarserScale = 0;
        int32_t left = 0, bottom = 0, right = 0, top = 0;  // lometric at the view's scale
        auto operator<=>(const MissingUnit&) const = default;
    };
    struct MissingUnits {
        int raster = -1;  // the raster class that tells a unit is there besides the figures (-1: none)
        std::vector<MissingUnit> units;
    };
    // The sets of one kind that serve the lometric rectangle (left, bottom, right, top), each once,
    // held while they are drawn (a load may push older sets out of the cache).
    // The note layer slots of the sets go to `slots` (one a set) for the notes; the units of the
    // rectangle that the map lacks at this scale, where a coarser level has one, to `missing`.
    std::vector<com::Ptr<CMomSet>> setsFor(int kind, CMomIO::RasterDataType raster, int32_t realScale, int32_t left,
                                           int32_t bottom, int32_t right, int32_t top,
                                           std::vector<std::shared_ptr<NoteSlot>>* slots = nullptr,
                                           MissingUnits* missing = nullptr);
    // Whether the level of `realScale` has a unit at the point: its figures (or its raster of the
    // class `raster`, unless -1) give a set, even an empty one. Notes and marks tell nothing: a
    // unit without any gives no set of them.
    bool hasUnitAt(int raster, int32_t realScale, int32_t longitude, int32_t latitude);
    // The real scale of the finest level coarser than `realScale` that has a unit at the point,
    // when the level of `realScale` has none there; 0 otherwise. Kept per unit of the level.
    int32_t coarserScaleAt(int raster, int32_t realScale, int32_t unitX, int32_t unitY, int32_t longitude,
                           int32_t latitude);
    // Adds to the tile the coarser levels' sets of its missing units, with the part of the tile each covers.
    void prepareCoarser(const PassSettings& pass, const PixelFrame& frame, TileJob& job, MissingUnits& missing);
    struct HeldUnit;
    // The unit's set of the kind; null when it has nothing of the kind, and then `absent` (when
    // given) tells whether the source gave no set at all.
    HeldUnit* setAt(int kind, CMomIO::RasterDataType raster, int32_t realScale, int32_t longitude, int32_t latitude,
                    bool* absent = nullptr);
    // What, besides the place, decides a tile's pixels.
    std::string lookOf(const MapDrawView& view, const PixelFrame& frame) const;
    void applyMonochrome(bool on);

    std::shared_ptr<DrawSources> sources_;
    std::array<std::unique_ptr<CMomSetCacheList>, 4> sets_;
    // Units that gave nothing: {kind, raster, scale, unit origin x, y} -> whether the source gave
    // no set at all (else an empty one).
    std::map<std::tuple<int, int, int32_t, int32_t, int32_t>, bool> empty_;
    // coarserScaleAt's answers: {raster, scale, unit origin x, y} -> the coarser real scale (0: none).
    std::map<std::tuple<int, int32_t, int32_t, int32_t>, int32_t> coarserAt_;
    // Every unit loaded for the current view and the ring of units around it, held whatever the
    // set cache lists' byte bound lets them keep, so that drawing the view again (after a scroll
    // by less than a unit, or with the tiles dropped) never loads a unit twice however large the
    // view. Keyed like empty_; dropped when they leave the view's ring (see keepOnlyNear), units of
    // a coarser level drawn where the view's level has none as well. Those of the scale before
    // the current one stay too: a zoom step back then finds its units, their placed notes and
    // order tables as it left them.
    struct HeldUnit {
        com::Ptr<CMomSet> set;
        int32_t width = 0, height = 0;  // the unit's lometric size
        std::shared_ptr<NoteSlot> notes;  // the notes' layer (notes only)
    };
    std::map<std::tuple<int, int, int32_t, int32_t, int32_t>, HeldUnit> held_;
    void keepOnlyNear(int32_t realScale, int32_t left, int32_t bottom, int32_t right, int32_t top);
    int32_t heldScale_ = 0, scaleBefore_ = 0;
    TileCache tiles_;
    std::unique_ptr<NoteImages> notes_;
    std::atomic<uint64_t> generation_{0};
    int monochrome_ = -1;       // what the sources were last switched to
    bool sourceMonochrome_ = false;
    std::atomic<uint64_t> unitsLoaded_{0}, tilesDrawn_{0}, tilesReused_{0}, noteLayersMade_{0}, noteTextsShaped_{0};
    int threads_ = 1;
    int expiry_ = -1;  // the pool's own
    bool noteLayers_ = true;
    std::unique_ptr<QThreadPool> pool_;
    std::mutex pass_;  // one pass at a time (the sets carry the pass's order tables)
};

// The default colour set: the palette the map's colour codes index when the control has no other.
const std::vector<QRgb>& defaultMapColours();

}  // namespace chartview::draw
