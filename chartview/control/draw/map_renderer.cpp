#include "chartview/control/draw/map_renderer.h"
#include "chartview/control/colour_sets.h"
#include "chartview/control/draw/note_images.h"
#include "chartview/control/draw/note_layer.h"

#include "geostore/drawing/canvas.h"
#include "geostore/drawing/mom_graphic.h"
#include "geostore/gdi/gdi_objects.h"
#include "geostore/geometry/mom_point.h"
#include "geostore/geometry/mom_rectangle.h"
#include "geostore/model/global_sync.h"
#include "geostore/model/model_frame.h"
#include "geostore/model/mom_set.h"
#include "geostore/scale_level.h"
#include "platform/framework/exceptions.h"

#include <QtCore/QThread>
#include <QtCore/QThreadPool>
#include <QtGui/QPainter>
#include <QtGui/QRegion>

#include <algorithm>
#include <bit>
#include <cstring>
#include <exception>
#include <latch>
#include <mutex>
#include <unordered_set>
#include <utility>

namespace chartview::draw {
namespace {

constexpr int kTile = TileCache::kTileSize;
// A view never asks for more units per kind and tile than this (a guard against a source that
// answers absurdly small units).
constexpr int kMaxUnitsPerSide = 64;
// Units whose coarser level is remembered before the memory starts again (a long drive).
constexpr size_t kMaxUnitsRemembered = 1 << 16;

int64_t floorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// The continue callback as the map objects take it.
int32_t askProceed(intptr_t, intptr_t user) {
    const auto* proceed = reinterpret_cast<const Proceed*>(user);
    return (*proceed)() ? 1 : 0;
}

void appendBytes(std::string& out, const void* data, size_t size) {
    out.append(static_cast<const char*>(data), size);
}
template <class T>
void appendValue(std::string& out, const T& value) {
    appendBytes(out, &value, sizeof value);
}

}  // namespace

const std::vector<QRgb>& defaultMapColours() {
    static const std::vector<QRgb> colours = [] {
        std::vector<QRgb> c(256);
        // The sixteen basic colours, a 6 x 6 x 6 cube, then greys up to white.
        static constexpr QRgb basic[16] = {0xFF000000, 0xFF800000, 0xFF008000, 0xFF808000, 0xFF000080, 0xFF800080,
                                           0xFF008080, 0xFFC0C0C0, 0xFF808080, 0xFFFF0000, 0xFF00FF00, 0xFFFFFF00,
                                           0xFF0000FF, 0xFFFF00FF, 0xFF00FFFF, 0xFFFFFFFF};
        for (int i = 0; i < 16; ++i) c[i] = basic[i];
        for (int i = 0; i < 216; ++i) {
            const int r = i / 36, g = (i / 6) % 6, b = i % 6;
            c[16 + i] = qRgb(r * 51, g * 51, b * 51);
        }
        for (int i = 0; i < 24; ++i) {
            const int v = 8 + i * 247 / 23;
            c[232 + i] = qRgb(v, v, v);
        }
        return c;
    }();
    return colours;
}

MapRenderer::MapRenderer(std::shared_ptr<DrawSources> sources)
    : sources_(std::move(sources)), notes_(std::make_unique<NoteImages>()) {
    for (auto& list : sets_) list = std::make_unique<CMomSetCacheList>();
    // The library's bound (4 MB a list) holds fewer units than one full-screen picture of a dense
    // map needs, and the lists would then load the same units again within one picture. A bound
    // set on purpose (anything but the library's own) is left as it is.
    constexpr int32_t kLibraryDefault = 4 << 20, kScreenful = 48 << 20;
    if (CMomSetCacheList::GetCacheBytes() == kLibraryDefault) CMomSetCacheList::SetCacheBytes(kScreenful);
    setDrawThreads(QThread::idealThreadCount());
}

MapRenderer::~MapRenderer() {
    std::lock_guard lock(*GetGlobalSyncObject());
    held_.clear();
    for (auto& list : sets_) list.reset();
    sources_.reset();
}

void MapRenderer::setSources(std::shared_ptr<DrawSources> sources) {
    std::lock_guard lock(*GetGlobalSyncObject());
    sources_ = std::move(sources);
    monochrome_ = -1;
    sourceMonochrome_ = false;
    dropLoaded();
}

std::shared_ptr<DrawSources> MapRenderer::sources() const {
    std::lock_guard lock(*GetGlobalSyncObject());
    return sources_;
}

void MapRenderer::dropLoaded() {
    {
        std::lock_guard lock(*GetGlobalSyncObject());
        for (auto& list : sets_) list->RemoveAll();
        empty_.clear();
        coarserAt_.clear();
        held_.clear();
        // Tiles drawn from the old data no longer match any look.
        ++generation_;
    }
    tiles_.clear();
}

int MapRenderer::heldUnits() const {
    std::lock_guard lock(*GetGlobalSyncObject());
    return static_cast<int>(held_.size());
}

void MapRenderer::keepOnlyNear(int32_t scale, int32_t left, int32_t bottom, int32_t right, int32_t top) {
    if (scale != heldScale_) scaleBefore_ = std::exchange(heldScale_, scale);
    // The rectangle at the scale of every coarser level held (drawn where the view's level has no
    // unit), each worked out once.
    using Rectangle = std::array<int32_t, 4>;  // left, bottom, right, top
    std::map<int32_t, Rectangle> coarser;
    const auto rectangleAt = [&](int32_t unitScale) -> const Rectangle& {
        auto [it, added] = coarser.try_emplace(unitScale);
        if (added) {
            const CMomLometricPoint a(left, bottom), b(right, top);
            const CMomPoint256 low(a.Get256X(scale), a.Get256Y(scale)), high(b.Get256X(scale), b.Get256Y(scale));
            it->second = {low.GetLometricX(unitScale), low.GetLometricY(unitScale), high.GetLometricX(unitScale),
                          high.GetLometricY(unitScale)};
        }
        return it->second;
    };
    const Rectangle own{left, bottom, right, top};
    for (auto it = held_.begin(); it != held_.end();) {
        const auto& [kind, raster, unitScale, x, y] = it->first;
        const HeldUnit& unit = it->second;
        if (unitScale == scaleBefore_) {
            ++it;
            continue;
        }
        if (unitScale < scale) {  // a finer level is never drawn at this scale
            it = held_.erase(it);
            continue;
        }
        const auto& [l, b, r, t] = unitScale == scale ? own : rectangleAt(unitScale);
        // One unit's size beyond the rectangle on every side is the ring.
        const bool near = int64_t{x} + unit.width > int64_t{l} - unit.width && int64_t{x} < int64_t{r} + unit.width &&
                          int64_t{y} + unit.height > int64_t{b} - unit.height && int64_t{y} < int64_t{t} + unit.height;
        it = near ? std::next(it) : held_.erase(it);
    }
}

MapRenderer::Counters MapRenderer::counters() const {
    return {unitsLoaded_.load(), tilesDrawn_.load(), tilesReused_.load(), noteLayersMade_.load(),
            noteTextsShaped_.load()};
}

void MapRenderer::applyMonochrome(bool on) {
    if (monochrome_ == int(on) || !sources_) return;
    monochrome_ = on;
    sourceMonochrome_ = sources_->SetMonocrome(on);
    // Sets loaded before the switch carry the other colours.
    if (sourceMonochrome_) {
        for (auto& list : sets_) list->RemoveAll();
        empty_.clear();
        held_.clear();
    }
}

std::string MapRenderer::lookOf(const MapDrawView& v, const PixelFrame& f) const {
    std::string look;
    appendValue(look, generation_.load());
    appendValue(look, f.realScale());
    appendValue(look, f.resolutionX());
    appendValue(look, f.resolutionY());
    appendValue(look, f.scaling());
    const int32_t frame[5] = {GetDefaultBaseLongitude(), GetDefaultBaseLatitude(), GetDefaultBaseWidth(),
                              GetDefaultBaseHeight(), GetDefaultBaseScale()};
    appendValue(look, frame);
    const uint8_t switches[10] = {v.showRaster, v.showFigures,  v.showMarks, v.showNotes, v.shadedRaster,
                                  v.monochrome, v.invertColors, v.textEdges, v.printing,  v.notesOnly};
    appendValue(look, switches);
    appendValue(look, v.ditherPattern);
    appendValue(look, v.vectorFlags);
    appendValue(look, v.markFlags);
    appendValue(look, v.charFlags);
    appendValue(look, v.paper);
    const auto& colours = v.colours.empty() ? defaultMapColours() : v.colours;
    appendBytes(look, colours.data(), colours.size() * sizeof(QRgb));
    return look;
}

struct MapRenderer::PassSettings {
    bool shown[4] = {};
    const LayerFlags* tables[4] = {};
    int existRaster = 0;
    CMomIO::RasterDataType raster = CMomIO::DefaultRaster;
    NoteImages* notes = nullptr;
    // Notes are laid from their units' layers of this look (none: drawn tile by tile).
    const std::string* noteLook = nullptr;
    std::atomic<uint64_t>* noteLayersMade = nullptr;
    std::atomic<uint64_t>* noteTextsShaped = nullptr;
};

namespace {

// The pass's picture as drawing threads write into it: each tile goes to a part of its own, so
// the threads copy their tiles in at once, with no painter on the picture.
struct PictureRoom {
    uchar* bits = nullptr;
    qsizetype bytesPerLine = 0;
    QRect area;  // the picture's rectangle in global pixels
    QImage::Format format = QImage::Format_RGB32;
};

// Colours turned over on a clear picture: what is clear stays clear.
void invertPremultiplied(QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int a = qAlpha(row[x]);
            row[x] = qRgba(a - qRed(row[x]), a - qGreen(row[x]), a - qBlue(row[x]), a);
        }
    }
}

// The part of the tile (top-left corner at the global pixel `origin`) that falls on the picture.
void placeTile(const PictureRoom& room, QPoint origin, const QImage& tile) {
    const QRect target = QRect(origin, tile.size()).intersected(room.area);
    if (target.isEmpty() || !room.bits) return;
    const QImage rgb = tile.format() == room.format ? tile : tile.convertToFormat(room.format);
    const int fromX = target.left() - origin.x(), fromY = target.top() - origin.y();
    const int toX = target.left() - room.area.left(), toY = target.top() - room.area.top();
    for (int y = 0; y < target.height(); ++y)
        std::memcpy(room.bits + (toY + y) * room.bytesPerLine + toX * 4, rgb.constScanLine(fromY + y) + fromX * 4,
                    static_cast<size_t>(target.width()) * 4);
}

}  // namespace

struct MapRenderer::TileJob {
    QPoint origin;
    TileCache::Key key;
    std::array<std::vector<com::Ptr<CMomSet>>, 4> sets;  // per kind, in drawing order
    std::vector<std::shared_ptr<NoteSlot>> noteSlots;    // of the notes' sets, one a set
    // A coarser level drawn where the view's level has no unit, within its part of the tile only.
    struct Coarser {
        int32_t realScale = 0;
        QRegion area;  // tile pixels
        std::array<std::vector<com::Ptr<CMomSet>>, 4> sets;
        std::vector<std::shared_ptr<NoteSlot>> noteSlots;
    };
    std::vector<Coarser> coarser;
    QImage tile;
    bool kept = false;  // drawn by an earlier pass: only copied in
    bool complete = false;
    const PictureRoom* room = nullptr;  // where the drawn tile goes
};

namespace {

// The pass's continue callback as the drawing threads share it: asked by one thread at a time,
// and once it has said stop, every thread hears stop without asking again.
class SharedProceed {
public:
    explicit SharedProceed(const Proceed& proceed) : proceed_(proceed) {}
    bool operator()() {
        if (stopped_.load(std::memory_order_relaxed)) return false;
        std::lock_guard lock(mutex_);
        if (stopped_.load(std::memory_order_relaxed)) return false;
        if (proceed_()) return true;
        stopped_.store(true);
        return false;
    }

private:
    const Proceed& proceed_;
    std::mutex mutex_;
    std::atomic<bool> stopped_{false};
};

}  // namespace

void MapRenderer::setDrawThreads(int threads) {
    std::lock_guard lock(pass_);
    threads_ = std::max(1, threads);
    if (threads_ == 1) {
        pool_.reset();
        return;
    }
    if (!pool_) pool_ = std::make_unique<QThreadPool>();
    if (expiry_ >= 0) pool_->setExpiryTimeout(expiry_);
    // The calling thread draws too.
    pool_->setMaxThreadCount(threads_ - 1);
}

void MapRenderer::setIdleThreadExpiry(int milliseconds) {
    std::lock_guard lock(pass_);
    expiry_ = milliseconds;
    if (pool_) pool_->setExpiryTimeout(milliseconds);
}

bool MapRenderer::drawMap(const MapDrawView& view, QImage& picture, const Proceed& proceed) {
    std::lock_guard passLock(pass_);
    const Proceed go = proceed ? proceed : Proceed([] { return true; });
    const PixelFrame frame(view);
    const QRect area = frame.viewRect();
    const QSize pictureSize = area.size().expandedTo(QSize(1, 1));
    // The caller's picture of the same size, held by nobody else, is drawn over: a new picture
    // of a large view costs the kernel's zeroing of every page on the first touch.
    const QImage::Format format = view.notesOnly ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    if (picture.size() != pictureSize || picture.format() != format || !picture.isDetached())
        picture = QImage(pictureSize, format);
    else
        std::atomic_thread_fence(std::memory_order_acquire);  // after the last other holder let go
    const QRgb paper = view.notesOnly ? 0u : view.invertColors ? (~view.paper | 0xFF000000u) : view.paper;
    if (area.isEmpty()) {
        picture.fill(paper);
        return true;
    }
    // The tiles cover the whole picture; one that stops early shows paper where tiles are missing.
    const auto abandon = [&picture, paper] {
        picture.fill(paper);
        return false;
    };
    const int64_t firstColumn = floorDiv(area.left(), kTile), lastColumn = floorDiv(area.right(), kTile);
    const int64_t firstRow = floorDiv(area.top(), kTile), lastRow = floorDiv(area.bottom(), kTile);
    PassSettings pass;
    pass.shown[0] = view.showRaster && !view.notesOnly;
    pass.shown[1] = view.showFigures && !hidesAll(view.vectorFlags) && !view.notesOnly;
    pass.shown[2] = view.showMarks && !hidesAll(view.markFlags) && !view.notesOnly;
    pass.shown[3] = view.showNotes && !hidesAll(view.charFlags);
    pass.tables[1] = &view.vectorFlags;
    pass.tables[2] = &view.markFlags;
    pass.tables[3] = &view.charFlags;
    pass.notes = notes_.get();
    {
        std::lock_guard lock(*GetGlobalSyncObject());
        applyMonochrome(view.monochrome);
        // The units of the tiles this pass may draw stay; those of an earlier view far away go.
        int32_t left = 0, top = 0, right = 0, bottom = 0;
        frame.lometricOfGlobal(QPoint(static_cast<int>(firstColumn * kTile), static_cast<int>(firstRow * kTile)),
                               left, top);
        frame.lometricOfGlobal(
            QPoint(static_cast<int>((lastColumn + 1) * kTile), static_cast<int>((lastRow + 1) * kTile)), right,
            bottom);
        keepOnlyNear(frame.realScale(), std::min(left, right), std::min(top, bottom), std::max(left, right),
                     std::max(top, bottom));
        pass.existRaster = view.showRaster && sources_ ? sources_->GetExistRaster() : 0;
    }
    pass.raster = (view.shadedRaster && (pass.existRaster & 2)) ? CMomIO::Raster1 : CMomIO::DefaultRaster;
    const std::string look = lookOf(view, frame);
    // The notes alone lay the same layers as the whole map of the view.
    MapDrawView whole = view;
    whole.notesOnly = false;
    const std::string noteLook = view.notesOnly ? lookOf(whole, frame) : look;
    // A printed page is drawn once at its own resolution: nothing to share between its tiles.
    if (noteLayers_ && !view.printing) pass.noteLook = &noteLook;
    pass.noteLayersMade = &noteLayersMade_;
    pass.noteTextsShaped = &noteTextsShaped_;

    const PictureRoom room{picture.bits(), picture.bytesPerLine(), QRect(area.topLeft(), picture.size()), format};
    // Tiles kept from earlier passes go in with the first round (copied in by the drawing
    // threads, as drawn tiles are); the others are drawn in rounds.
    std::vector<TileJob> wanted, kept;
    for (int64_t row = firstRow; row <= lastRow; ++row) {
        for (int64_t column = firstColumn; column <= lastColumn; ++column) {
            TileJob job;
            job.origin = QPoint(static_cast<int>(column * kTile), static_cast<int>(row * kTile));
            job.key = TileCache::Key{look, static_cast<int32_t>(column), static_cast<int32_t>(row)};
            job.room = &room;
            if (auto tile = view.printing ? std::nullopt : tiles_.find(job.key)) {
                job.tile = std::move(*tile);
                job.kept = true;
                kept.push_back(std::move(job));
                ++tilesReused_;
                continue;
            }
            wanted.push_back(std::move(job));
        }
    }

    SharedProceed shared(go);
    const Proceed sharedGo = [&shared] { return shared(); };
    // The sets whose order table this pass set, each once whatever the number of rounds that draw
    // it; they get the default table back when the pass ends, however it ends. They are held till
    // then, so that no other set takes the address of one dropped between rounds.
    struct Ordered {
        std::vector<com::Ptr<CMomSet>> sets;
        std::unordered_set<CMomSet*> known;
        ~Ordered() {
            // The sets outlive this view's flags.
            if (sets.empty()) return;
            std::lock_guard lock(*GetGlobalSyncObject());
            const uint16_t* table = CMomObjectArray::GetDefaultOrderTable();
            for (const com::Ptr<CMomSet>& set : sets) set->SetOrderTable(table);
            sets.clear();
        }
    } ordered;
    // Several tiles a thread per round: tiles differ in cost, and a thread that is done waits for
    // the round's last tile before the next round starts. Rounds bound how long a load of units
    // holds the global lock; tiles whose units are all held already need no load, and they join
    // the round, so that a pass over loaded units is one round with no thread waiting between.
    const size_t roundSize = static_cast<size_t>(threads_ > 1 ? threads_ * 3 : 1);
    size_t next = 0;
    bool firstRound = true;
    while (next < wanted.size() || firstRound) {
        if (!sharedGo()) return abandon();
        std::vector<TileJob> round = std::move(kept);
        kept.clear();
        const size_t keptCount = round.size();
        firstRound = false;
        {
            std::lock_guard lock(*GetGlobalSyncObject());
            try {
                while (next < wanted.size()) {
                    const uint64_t loadedBefore = unitsLoaded_.load();
                    prepareTile(pass, frame, wanted[next]);
                    round.push_back(std::move(wanted[next++]));
                    if (round.size() - keptCount >= roundSize && unitsLoaded_.load() != loadedBefore) break;
                }
            } catch (const framework::UserException&) {
                return abandon();
            }
            for (int kind = 0; kind < 4; ++kind) {
                const uint16_t* table = pass.tables[kind] ? pass.tables[kind]->data() : nullptr;
                const auto order = [&](const std::vector<com::Ptr<CMomSet>>& sets) {
                    for (const com::Ptr<CMomSet>& set : sets) {
                        if (!ordered.known.insert(set.get()).second) continue;
                        set->SetOrderTable(table);
                        ordered.sets.push_back(set);
                    }
                };
                for (TileJob& job : round) {
                    order(job.sets[static_cast<size_t>(kind)]);
                    for (const TileJob::Coarser& level : job.coarser) order(level.sets[static_cast<size_t>(kind)]);
                }
            }
        }
        if (round.empty()) break;
        paintTiles(view, frame, pass, round, sharedGo);
        // A stop reaches the round's tiles at different points: keep none of an abandoned round.
        if (std::any_of(round.begin(), round.end(), [](const TileJob& job) { return !job.complete; }))
            return abandon();
        for (TileJob& job : round) {
            if (job.kept) continue;
            ++tilesDrawn_;
            if (!view.printing) tiles_.insert(job.key, job.tile);
        }
    }
    return true;
}

void MapRenderer::prepareTile(const PassSettings& pass, const PixelFrame& frame, TileJob& job) {
    // The tile's lometric rectangle, one pixel wider on every side.
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    frame.lometricOfGlobal(job.origin - QPoint(1, 1), left, top);
    frame.lometricOfGlobal(job.origin + QPoint(kTile + 1, kTile + 1), right, bottom);
    MissingUnits missing;
    if (pass.existRaster) missing.raster = pass.raster;
    for (int kind = 0; kind < 4 && sources_; ++kind) {
        if (!pass.shown[kind] || (kind == 0 && !pass.existRaster)) continue;
        job.sets[static_cast<size_t>(kind)] =
            setsFor(kind, kind == 0 ? pass.raster : CMomIO::NoRaster, frame.realScale(), left, bottom, right, top,
                    kind == 3 ? &job.noteSlots : nullptr, &missing);
    }
    if (!missing.units.empty()) prepareCoarser(pass, frame, job, missing);
}

void MapRenderer::prepareCoarser(const PassSettings& pass, const PixelFrame& frame, TileJob& job,
                                 MissingUnits& missingUnits) {
    // Every kind reports the same missing units.
    std::vector<MissingUnit>& missing = missingUnits.units;
    std::sort(missing.begin(), missing.end());
    missing.erase(std::unique(missing.begin(), missing.end()), missing.end());
    const int32_t scale = frame.realScale();
    const QRect tile(job.origin, QSize(kTile, kTile));
    for (const MissingUnit& unit : missing) {
        const QPoint a = frame.globalOfLometric(unit.left, unit.top),
                     b = frame.globalOfLometric(unit.right, unit.bottom);
        const QRect pixels(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                           QPoint(std::max(a.x(), b.x()) - 1, std::max(a.y(), b.y()) - 1));
        const QRect part = pixels.intersected(tile).translated(-job.origin);
        if (part.isEmpty()) continue;
        auto level = std::find_if(job.coarser.begin(), job.coarser.end(),
                                  [&](const TileJob::Coarser& c) { return c.realScale == unit.coarserScale; });
        if (level == job.coarser.end()) level = job.coarser.insert(job.coarser.end(), {unit.coarserScale, {}, {}, {}});
        level->area += part;
        // The unit at the coarser scale, a little inside its edges so that only the coarser units
        // that cover it are asked.
        const int32_t to = unit.coarserScale;
        const CMomLometricPoint low(unit.left, unit.bottom), high(unit.right, unit.top);
        const CMomPoint256 south(low.Get256X(scale), low.Get256Y(scale)),
            north(high.Get256X(scale), high.Get256Y(scale));
        const int32_t l = south.GetLometricX(to) + 1, bottom = south.GetLometricY(to) + 1;
        const int32_t r = north.GetLometricX(to) - 1, top = north.GetLometricY(to) - 1;
        for (int kind = 0; kind < 4; ++kind) {
            if (!pass.shown[kind] || (kind == 0 && !pass.existRaster)) continue;
            std::vector<std::shared_ptr<NoteSlot>> slots;
            const auto sets = setsFor(kind, kind == 0 ? pass.raster : CMomIO::NoRaster, to, l, bottom, std::max(l, r),
                                      std::max(bottom, top), kind == 3 ? &slots : nullptr);
            auto& drawn = level->sets[static_cast<size_t>(kind)];
            for (size_t i = 0; i < sets.size(); ++i) {
                if (std::find(drawn.begin(), drawn.end(), sets[i]) != drawn.end()) continue;
                drawn.push_back(sets[i]);
                if (kind == 3 && i < slots.size()) level->noteSlots.push_back(slots[i]);
            }
        }
    }
}

bool MapRenderer::hasUnitAt(int raster, int32_t scale, int32_t longitude, int32_t latitude) {
    bool absent = false;
    if (setAt(1, CMomIO::NoRaster, scale, longitude, latitude, &absent) || !absent) return true;
    return raster >= 0 &&
           (setAt(0, static_cast<CMomIO::RasterDataType>(raster), scale, longitude, latitude, &absent) || !absent);
}

int32_t MapRenderer::coarserScaleAt(int raster, int32_t scale, int32_t unitX, int32_t unitY, int32_t longitude,
                                    int32_t latitude) {
    const auto key = std::make_tuple(raster, scale, unitX, unitY);
    if (auto known = coarserAt_.find(key); known != coarserAt_.end()) return known->second;
    if (coarserAt_.size() >= kMaxUnitsRemembered) coarserAt_.clear();
    int32_t answer = 0;
    if (!hasUnitAt(raster, scale, longitude, latitude)) {
        // The levels the sources have here (where they tell it by the whole of a larger area, a
        // level may still lack the unit); level bits only: those below level 0 name no scale.
        const uint32_t level = GetTorvekScale(scale);
        for (uint32_t coarser =
                 sources_->GetExistScale(longitude, latitude) & (level - 1) & ~(geostore::scaleMaskOfLevel(0) - 1);
             coarser; coarser &= ~std::bit_floor(coarser)) {
            const int32_t candidate = GetMomScale(std::bit_floor(coarser));
            if (hasUnitAt(raster, candidate, longitude, latitude)) {
                answer = candidate;
                break;
            }
        }
    }
    coarserAt_.emplace(key, answer);
    return answer;
}

void MapRenderer::paintTiles(const MapDrawView& view, const PixelFrame& frame, const PassSettings& pass,
                             std::vector<TileJob>& jobs, const Proceed& proceed) {
    std::atomic<size_t> next{0};
    std::mutex failedMutex;
    std::exception_ptr failed;
    auto work = [&] {
        for (size_t i = next++; i < jobs.size(); i = next++) {
            try {
                if (jobs[i].kept) {
                    placeTile(*jobs[i].room, jobs[i].origin, jobs[i].tile);
                    jobs[i].complete = true;
                    continue;
                }
                jobs[i].complete = paintTile(view, frame, pass, jobs[i], proceed);
            } catch (...) {
                std::lock_guard lock(failedMutex);
                if (!failed) failed = std::current_exception();
            }
        }
    };
    const int helpers = pool_ ? static_cast<int>(std::min<size_t>(jobs.size(), size_t(threads_)) - 1) : 0;
    // The pool hands a job to its thread through locks of its own, which a race checker does not
    // see into: the helpers also take the round over through `open`, where it sees them.
    struct Handover {
        std::atomic<bool> open{false};
        std::latch done;
    } handover{{}, std::latch(helpers)};
    handover.open.store(true, std::memory_order_release);
    for (int h = 0; h < helpers; ++h) {
        pool_->start([&work, &handover] {
            if (handover.open.load(std::memory_order_acquire)) work();
            handover.done.count_down();
        });
    }
    work();
    handover.done.wait();
    if (failed) std::rethrow_exception(failed);
}

namespace {

// Settings every drawing of a view's map shares, on a tile or a note layer.
void prepareGraphic(CMomGraphic& graphic, const MapDrawView& view, const std::shared_ptr<CPalette>& palette) {
    graphic.SetCharEdge(view.textEdges);
    // Map units are only read: their points stay placed on the view's plane for the other
    // tiles and the next passes at this scale.
    graphic.SetKeepPlacedPoints(true);
    graphic.SetDitherPattern(std::clamp(view.ditherPattern, 0, 3));
    graphic.SelectPalette(palette.get(), false);
    graphic.RealizePalette();
}

geostore::Canvas::Device deviceOf(const MapDrawView& view) {
    geostore::Canvas::Device device;
    device.dpiX = view.dpiX > 0 ? view.dpiX : 96;
    device.dpiY = view.dpiY > 0 ? view.dpiY : 96;
    device.colorDepth = view.monochrome ? 1 : 24;
    device.printing = view.printing;
    return device;
}

// The colour set's halo for the texts (a dark set's own paper), as the canvas takes colours.
COLORREF haloOf(const MapDrawView& view) {
    const auto& colours = view.colours.empty() ? defaultMapColours() : view.colours;
    const QRgb halo = textHaloColour(QList<QRgb>(colours.begin(), colours.end()));
    return static_cast<COLORREF>(qRed(halo)) | static_cast<COLORREF>(qGreen(halo)) << 8 |
           static_cast<COLORREF>(qBlue(halo)) << 16;
}

std::shared_ptr<CPalette> paletteOf(const MapDrawView& view) {
    return std::make_shared<CPalette>(view.colours.empty() ? defaultMapColours() : view.colours);
}

// The set's notes drawn on the plane of global pixels into a layer; null when they draw something
// a layer does not keep.
std::shared_ptr<const NoteLayer> recordNotes(const MapDrawView& view, const PixelFrame& frame, NoteImages& notes,
                                             CMomSet* set, const Proceed& proceed) {
    const CMomRectangle* area = set->GetRect();
    if (!area) return nullptr;
    QImage scratch(1, 1, QImage::Format_RGB32);
    QPainter painter(&scratch);
    NoteRecorder recorder(painter, deviceOf(view), notes);
    recorder.setWhiteHalo(haloOf(view));
    const auto palette = paletteOf(view);
    std::shared_ptr<const NoteLayer> layer;
    {
        CMomGraphic graphic(&recorder, {0, 0}, {0, 0});
        frame.apply(graphic, QPoint(0, 0));
        const int32_t s = frame.realScale();
        MomRect unit{area->GetLometricLeft(s), area->GetLometricTop(s), area->GetLometricRight(s),
                     area->GetLometricBottom(s)};
        graphic.LPtoDP(&unit);
        unit = unit.normalised();
        // Every tile that meets the unit lies within a tile's size of it.
        graphic.SetDrawRect({unit.left - kTile, unit.top - kTile, unit.right + kTile, unit.bottom + kTile});
        prepareGraphic(graphic, view, palette);
        set->Draw(s, &graphic, &askProceed, 0, reinterpret_cast<intptr_t>(&proceed));
        graphic.SelectPalette(nullptr, false);
        graphic.DetachDC();
        layer = recorder.finish(unit.toQRect());
    }
    return layer;
}

// The slot's layer for the look, made now unless kept.
std::shared_ptr<const NoteLayer> noteLayerOf(const MapDrawView& view, const PixelFrame& frame, NoteImages& notes,
                                             const std::string& look, std::atomic<uint64_t>& made, CMomSet* set,
                                             NoteSlot& slot, const Proceed& proceed) {
    std::lock_guard lock(slot.mutex);
    if (slot.made && slot.look == look) return slot.layer;
    std::shared_ptr<const NoteLayer> layer = recordNotes(view, frame, notes, set, proceed);
    slot.layer = std::move(layer);
    slot.look = look;
    slot.made = true;
    ++made;
    return slot.layer;
}

}  // namespace

bool MapRenderer::paintTile(const MapDrawView& view, const PixelFrame& frame, const PassSettings& pass, TileJob& job,
                            const Proceed& proceed) {
    const auto blank = [&view] {
        QImage picture(kTile, kTile, view.notesOnly ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
        picture.fill(view.notesOnly ? QRgb(0) : view.paper);
        return picture;
    };
    // Draws the sets of every kind into the picture; false when interrupted.
    const auto drawSets = [&](QImage& picture, const std::array<std::vector<com::Ptr<CMomSet>>, 4>& setsOfKinds,
                              const std::vector<std::shared_ptr<NoteSlot>>& noteSlots) {
        bool complete = true;
        QPainter painter(&picture);
        NoteCanvas canvas(painter, deviceOf(view), *pass.notes);
        canvas.setSolePainter(true);
        canvas.setWhiteHalo(haloOf(view));

        CMomGraphic graphic(&canvas, {0, 0}, {0, 0});
        frame.apply(graphic, job.origin);
        graphic.SetDrawRect({0, 0, kTile, kTile});
        const auto palette = paletteOf(view);
        prepareGraphic(graphic, view, palette);
        const QRect tileRect(job.origin, QSize(kTile, kTile));
        try {
            for (int kind = 0; kind < 4; ++kind) {
                if (!pass.shown[kind]) continue;
                const auto& sets = setsOfKinds[static_cast<size_t>(kind)];
                for (size_t i = 0; i < sets.size(); ++i) {
                    if (kind == 3 && pass.noteLook && i < noteSlots.size()) {
                        const std::shared_ptr<const NoteLayer> layer =
                            noteLayerOf(view, frame, *pass.notes, *pass.noteLook, *pass.noteLayersMade, sets[i].get(),
                                        *noteSlots[i], proceed);
                        if (layer) {
                            if (!proceed()) ThrowDrawInterrupt(19);
                            if (layer->unit().intersects(tileRect))
                                if (const size_t shaped = layer->lay(canvas, tileRect))
                                    pass.noteTextsShaped->fetch_add(shaped, std::memory_order_relaxed);
                            continue;
                        }
                    }
                    sets[i]->Draw(frame.realScale(), &graphic, &askProceed, 0, reinterpret_cast<intptr_t>(&proceed));
                }
            }
        } catch (const framework::UserException&) {
            complete = false;
        }
        graphic.SelectPalette(nullptr, false);
        graphic.DetachDC();
        return complete;
    };
    QImage& tile = job.tile;
    tile = blank();
    bool complete = true;
    // The coarser levels first, each only where the view's level lacks the unit; the view's own
    // level then draws over the whole tile, its objects at a unit's edge included.
    for (const TileJob::Coarser& level : job.coarser) {
        QImage part = blank();
        complete = drawSets(part, level.sets, level.noteSlots);
        if (!complete) break;
        QPainter painter(&tile);
        painter.setClipRegion(level.area);
        painter.drawImage(0, 0, part);
    }
    if (complete) complete = drawSets(tile, job.sets, job.noteSlots);
    if (complete && view.invertColors) {
        if (view.notesOnly)
            invertPremultiplied(tile);
        else
            tile.invertPixels();
    }
    if (complete && job.room) placeTile(*job.room, job.origin, tile);
    return complete;
}

std::vector<com::Ptr<CMomSet>> MapRenderer::setsFor(int kind, CMomIO::RasterDataType raster, int32_t scale,
                                                    int32_t left, int32_t bottom, int32_t right, int32_t top,
                                                    std::vector<std::shared_ptr<NoteSlot>>* slots,
                                                    MissingUnits* missing) {
    std::vector<com::Ptr<CMomSet>> out;
    if (slots) slots->clear();
    const CMomLometricPoint corner(left, bottom);
    const int32_t lon = corner.Get256X(scale), lat = corner.Get256Y(scale);
    const CMomLometricPoint org = sources_->GetMapUnitOrg(lon, lat, scale);
    const CMomLometricSize size = sources_->GetMapUnitSize(lon, lat, scale);
    if (size.width <= 0 || size.height <= 0) return out;
    const int64_t columns = std::min<int64_t>(kMaxUnitsPerSide, (int64_t{right} - org.GetX()) / size.width + 1);
    const int64_t rows = std::min<int64_t>(kMaxUnitsPerSide, (int64_t{top} - org.GetY()) / size.height + 1);
    for (int64_t r = 0; r < rows; ++r) {
        for (int64_t c = 0; c < columns; ++c) {
            const int32_t x = static_cast<int32_t>(org.GetX() + c * size.width);
            const int32_t y = static_cast<int32_t>(org.GetY() + r * size.height);
            const CMomLometricPoint middle(x + size.width / 2, y + size.height / 2);
            const int32_t longitude = middle.Get256X(scale), latitude = middle.Get256Y(scale);
            HeldUnit* unit = setAt(kind, raster, scale, longitude, latitude);
            // Nothing of this kind here: a unit the level lacks, or one without this kind.
            if (!unit) {
                if (missing)
                    if (const int32_t coarser = coarserScaleAt(missing->raster, scale, x, y, longitude, latitude))
                        missing->units.push_back({coarser, x, y, x + size.width, y + size.height});
                continue;
            }
            if (std::find(out.begin(), out.end(), unit->set) != out.end()) continue;
            out.push_back(unit->set);
            if (!slots) continue;
            if (!unit->notes) unit->notes = std::make_shared<NoteSlot>();
            slots->push_back(unit->notes);
        }
    }
    return out;
}

MapRenderer::HeldUnit* MapRenderer::setAt(int kind, CMomIO::RasterDataType raster, int32_t scale, int32_t lon,
                                          int32_t lat, bool* absent) {
    bool unused = false;
    bool& none = absent ? *absent : unused;
    none = false;
    CMomSetCacheList& cache = *sets_[static_cast<size_t>(kind)];
    const CMomPoint256 point(lon, lat);
    const int32_t rasterType = kind == 0 ? raster : 0;
    const CMomLometricPoint org = sources_->GetMapUnitOrg(lon, lat, scale);
    const auto missKey = std::make_tuple(kind, int(raster), scale, org.GetX(), org.GetY());
    if (auto held = held_.find(missKey); held != held_.end()) return &held->second;
    if (CMomSet* hit = cache.FindPoint(scale, &point, rasterType)) {
        const CMomLometricSize size = sources_->GetMapUnitSize(lon, lat, scale);
        return &(held_[missKey] = {com::Ptr<CMomSet>(hit), size.width, size.height, nullptr});
    }
    if (auto empty = empty_.find(missKey); empty != empty_.end()) {
        none = empty->second;
        return nullptr;
    }

    com::Ptr<CMomSet> set;
    try {
        set = com::Ptr<CMomSet>::adopt(sources_->Load(static_cast<CMomIO::MapDataType>(kind), raster, lon, lat, scale));
    } catch (const framework::UserException&) {
        throw;
    } catch (const std::exception&) {
        // A unit that cannot be read is left out of this drawing; the next one tries again.
        return nullptr;
    }
    ++unitsLoaded_;
    if (!set || set->GetCount() == 0) {
        none = !set;
        empty_.emplace(missKey, none);
        return nullptr;
    }
    CMomSet* loaded = set.get();
    const CMomLometricSize size = sources_->GetMapUnitSize(lon, lat, scale);
    // A set of another raster class (the unit had no shaded raster) or of a coarser unit already
    // held is found by its own rectangle next time; keep it drawable for this pass either way.
    if (CMomSet* same = cache.HasSameUnit(loaded))
        return &(held_[missKey] = {com::Ptr<CMomSet>(same), size.width, size.height, nullptr});
    HeldUnit& unit = held_[missKey] = {com::Ptr<CMomSet>(loaded), size.width, size.height, nullptr};
    cache.AddHead(loaded);
    return &unit;  // held (and usually in the cache); ours is released below
}

}  // namespace chartview::draw
