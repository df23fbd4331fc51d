// The map drawn from a map folder: what lands where, tiles that meet without seams, the layer
// switches and flag blocks, colours, zoom, the cursor and an abandoned drawing.
#include "chartview/control/colour_sets.h"
#include "chartview/control/draw/map_renderer.h"
#include "chartview/control/draw/note_images.h"
#include "chartview/control/draw/overlay.h"
#include "geostore/drawing/canvas.h"
#include "geostore/drawing/mom_graphic.h"
#include "geostore/gdi/gdi_objects.h"
#include "geostore/geometry/mom_point.h"
#include "geostore/model/global_sync.h"
#include "geostore/model/mom_object.h"
#include "geostore/model/mom_set.h"
#include "map_fixture.h"

#include <QtGui/QPainter>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <string>

using namespace chartview::draw;
using namespace chartview_draw_testing;

namespace {

bool isPaper(QRgb c) { return (c & 0xFFFFFF) == 0xFFFFFF; }

// Pixels that are not paper inside the rectangle.
int inkIn(const QImage& image, const QRect& r) {
    int n = 0;
    const QRect area = r.intersected(image.rect());
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) n += !isPaper(image.pixel(x, y));
    return n;
}

// The rows the road covers, found from the drawing itself: the road is the only ink at the
// unit's west and east quarter.
class RendererTest : public ::testing::Test {
protected:
    QImage draw(const MapDrawView& v) {
        QImage picture;
        EXPECT_TRUE(renderer.drawMap(v, picture));
        return picture;
    }
    // The pixel of the note's own anchor point, as the map object gives it.
    QPoint notePixel(const MapDrawView& v) {
        std::lock_guard lock(*GetGlobalSyncObject());
        CMomSet* set = map.sources->Load(CMomIO::NoteData, CMomIO::NoRaster, map.centre.x, map.centre.y, kScale);
        EXPECT_TRUE(set && set->GetCount() == 1);
        if (!set) return {};
        const CMomPoint256 middle(map.centre.x, map.centre.y);
        CMomPoint* p = set->GetAt(0)->GetNearestPoint(kScale, &middle);
        const QPoint pixel = PixelFrame(v).pixelOfPosition(p->Get256X(kScale), p->Get256Y(kScale));
        p->Release();
        set->Release();
        return pixel;
    }

    MapFixture map;
    MapRenderer renderer{map.sources};
};

TEST_F(RendererTest, TheRoadAndTheNoteLieWhereTheMapPutsThem) {
    ASSERT_TRUE(map.sources);
    const MapDrawView v = map.view();
    const QImage picture = draw(v);
    const PixelFrame frame(v);
    const QPoint west = frame.pixelOfPosition(map.roadWest.x, map.roadWest.y);
    const QPoint east = frame.pixelOfPosition(map.roadEast.x, map.roadEast.y);
    ASSERT_EQ(west.y(), east.y());
    ASSERT_LT(west.x() + 40, east.x());
    // Along the road, away from the note: ink on the road's row (within a pixel), paper 8 pixels
    // above and below it.
    for (int x = west.x() + 4; x < west.x() + 60; x += 7) {
        EXPECT_GT(inkIn(picture, QRect(x, west.y() - 1, 1, 3)), 0) << x;
        EXPECT_EQ(inkIn(picture, QRect(x, west.y() - 8, 1, 1)), 0) << x;
        EXPECT_EQ(inkIn(picture, QRect(x, west.y() + 8, 1, 1)), 0) << x;
    }
    // Nothing beyond the road's ends.
    EXPECT_EQ(inkIn(picture, QRect(0, 0, west.x() - 2, picture.height())), 0);
    EXPECT_EQ(inkIn(picture, QRect(east.x() + 2, 0, picture.width(), picture.height())), 0);

    // The note's text at its anchor: ink near it, none elsewhere off the road's row.
    const QPoint note = notePixel(v);
    const QRect nearNote(note.x() - 40, note.y() - 30, 80, 60);
    const int noteInk = inkIn(picture, nearNote) - inkIn(picture, QRect(nearNote.left(), west.y() - 1, 80, 3));
    EXPECT_GT(noteInk, 20);
    QImage masked = picture;
    for (int y = 0; y < masked.height(); ++y)
        for (int x = 0; x < masked.width(); ++x)
            if (nearNote.contains(x, y) || std::abs(y - west.y()) <= 1) masked.setPixel(x, y, 0xFFFFFFFF);
    EXPECT_EQ(inkIn(masked, masked.rect()), 0);

    // Without text notes only the road remains.
    MapDrawView noNotes = v;
    noNotes.showNotes = false;
    const QImage bare = draw(noNotes);
    EXPECT_EQ(inkIn(bare, nearNote) - inkIn(bare, QRect(nearNote.left(), west.y() - 1, 80, 3)), 0);
    EXPECT_GT(inkIn(bare, QRect(west.x() + 4, west.y() - 1, 20, 3)), 0);
}

// The note's halo in each colour set: white on a light paper, the paper itself on the night set's
// dark one, where the text is light. A white halo there smeared the names it should lift.
TEST_F(RendererTest, ANotesHaloReadsOnEveryColourSet) {
    const auto changedBy = [&](const MapDrawView& with) {
        MapDrawView without = with;
        without.showNotes = false;
        const QImage a = draw(with), b = draw(without);
        std::vector<QRgb> changed;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                if (a.pixel(x, y) != b.pixel(x, y)) changed.push_back(a.pixel(x, y));
        return changed;
    };
    const auto inSet = [&](int number) {
        MapDrawView v = map.view();
        v.textEdges = true;
        const QList<QRgb> set = chartview::builtInColourSet(number);
        v.colours.assign(set.begin(), set.end());
        v.paper = set.back() | 0xFF000000u;
        return v;
    };
    const std::vector<QRgb> day = changedBy(inSet(6));
    ASSERT_GT(day.size(), 40u);
    for (int number = 0; number < chartview::kBuiltInColourSets; ++number) {
        const MapDrawView v = inSet(number);
        const std::vector<QRgb> changed = changedBy(v);
        ASSERT_GT(changed.size(), 20u) << "set " << number;
        if (number == 7) {
            size_t readable = 0;
            for (QRgb c : changed) readable += chartview::contrastRatio(c, v.paper) >= 3.0 ? 1 : 0;
            // The halo is the paper: only the text (and where it crosses the road) changes, light.
            EXPECT_LT(changed.size(), day.size() * 3 / 4) << "a halo unlike the dark paper";
            EXPECT_GE(readable * 2, changed.size()) << "the text does not read on the night map";
        }
    }
}

TEST_F(RendererTest, TilesMeetWithoutSeamsAndAreDrawnOnce) {
    const QImage small = draw(map.view(640, 480));
    const auto afterFirst = renderer.counters();
    EXPECT_GT(afterFirst.tilesDrawn, 0u);
    EXPECT_GT(afterFirst.unitsLoaded, 0u);

    // Drawn again: every tile from the cache, the same picture.
    EXPECT_EQ(draw(map.view(640, 480)), small);
    EXPECT_EQ(renderer.counters().tilesDrawn, afterFirst.tilesDrawn);
    EXPECT_GT(renderer.counters().tilesReused, afterFirst.tilesReused);

    // A larger view around the same centre shows the smaller one in its middle, and the same
    // from a fresh renderer with nothing kept.
    const QImage large = draw(map.view(1280, 960));
    EXPECT_EQ(large.copy(320, 240, 640, 480), small);
    MapRenderer fresh(map.sources);
    QImage again;
    ASSERT_TRUE(fresh.drawMap(map.view(1280, 960), again));
    EXPECT_EQ(again, large);
}

// The tiles (column, row) that a view's global rectangle touches.
std::set<std::pair<int, int>> tilesOf(const QRect& r) {
    const auto floorDiv = [](int a) { return a >= 0 ? a / TileCache::kTileSize : -((-a + TileCache::kTileSize - 1) / TileCache::kTileSize); };
    std::set<std::pair<int, int>> out;
    for (int row = floorDiv(r.top()); row <= floorDiv(r.bottom()); ++row)
        for (int column = floorDiv(r.left()); column <= floorDiv(r.right()); ++column) out.insert({column, row});
    return out;
}

// Scrolls by a few pixels, in the default look: each draws only the tiles that came into view
// for the first time, and shows what a renderer with nothing kept draws there.
TEST_F(RendererTest, AScrollByAFewPixelsDrawsOnlyTheTilesThatCameIntoView) {
    MapDrawView v = map.view(1100, 700);
    v.textEdges = true;
    draw(v);
    std::set<std::pair<int, int>> drawn = tilesOf(PixelFrame(v).viewRect());
    ASSERT_EQ(renderer.counters().tilesDrawn, drawn.size());
    for (const QPoint by : {QPoint(3, 0), QPoint(0, -5), QPoint(-7, 4), QPoint(300, 0), QPoint(0, 0)}) {
        SCOPED_TRACE(testing::Message() << by.x() << ", " << by.y());
        const PixelFrame before(v);
        before.positionOfPixel(QPoint(v.size.width() / 2, v.size.height() / 2) + by, v.longitude, v.latitude);
        const QRect now = PixelFrame(v).viewRect();
        EXPECT_LE((now.topLeft() - before.viewRect().topLeft() - by).manhattanLength(), 1);
        size_t entered = 0;
        for (const auto& tile : tilesOf(now)) entered += drawn.insert(tile).second;
        const uint64_t tilesBefore = renderer.counters().tilesDrawn;
        const QImage scrolled = draw(v);
        EXPECT_EQ(renderer.counters().tilesDrawn - tilesBefore, entered);
        MapRenderer fresh(map.sources);
        QImage expected;
        ASSERT_TRUE(fresh.drawMap(v, expected));
        EXPECT_EQ(scrolled, expected);
    }
}

// Views of odd sizes cut tiles anywhere: each shows the pixels of the part of a larger view it
// covers, whether its tiles were kept from that view or drawn afresh.
TEST_F(RendererTest, OddViewsShowThePartOfALargerViewTheyCover) {
    const QSize big(1801, 1501);
    const QImage large = draw(map.view(big.width(), big.height()));
    for (const QSize size : {QSize(701, 333), QSize(513, 511), QSize(257, 1029), QSize(1, 1)}) {
        SCOPED_TRACE(testing::Message() << size.width() << " x " << size.height());
        const QRect part(big.width() / 2 - size.width() / 2, big.height() / 2 - size.height() / 2, size.width(),
                         size.height());
        EXPECT_EQ(draw(map.view(size.width(), size.height())), large.copy(part)) << "from kept tiles";
        MapRenderer fresh(map.sources);
        fresh.setDrawThreads(3);
        QImage picture;
        ASSERT_TRUE(fresh.drawMap(map.view(size.width(), size.height()), picture));
        EXPECT_EQ(picture, large.copy(part)) << "drawn afresh";
    }
    EXPECT_GT(inkIn(large, QRect(big.width() / 2 - 350, big.height() / 2 - 166, 701, 333)), 0);
}

TEST_F(RendererTest, FlagBlocksChooseObjectCodesAndAllZerosHidesTheKind) {
    const MapDrawView v = map.view();
    const QPoint west = PixelFrame(v).pixelOfPosition(map.roadWest.x, map.roadWest.y);
    const QRect roadPiece(west.x() + 4, west.y() - 1, 40, 3);
    uint32_t roadCode = 0;
    {
        std::lock_guard lock(*GetGlobalSyncObject());
        CMomSet* set = map.sources->Load(CMomIO::FigureData, CMomIO::NoRaster, map.centre.x, map.centre.y, kScale);
        ASSERT_TRUE(set && set->GetCount() == 1);
        roadCode = set->GetAt(0)->GetCode();
        set->Release();
    }
    ASSERT_LT(roadCode, 256u);
    LayerFlags onlyRoad{};
    onlyRoad[roadCode / 16] = uint16_t(1u << (roadCode % 16));
    LayerFlags allButRoad = kAllLayerFlags;
    allButRoad[roadCode / 16] &= uint16_t(~(1u << (roadCode % 16)));

    struct Case {
        const char* name;
        LayerFlags vector;
        bool roadShown;
    } cases[] = {{"all", kAllLayerFlags, true}, {"zeros", LayerFlags{}, false},
                 {"only the road's code", onlyRoad, true}, {"all but the road's code", allButRoad, false}};
    for (const Case& c : cases) {
        MapDrawView flagged = v;
        flagged.vectorFlags = c.vector;
        EXPECT_EQ(inkIn(draw(flagged), roadPiece) > 0, c.roadShown) << c.name;
    }
    MapDrawView noText = v;
    noText.charFlags = LayerFlags{};
    MapDrawView noNotes = v;
    noNotes.showNotes = false;
    EXPECT_EQ(draw(noText), draw(noNotes));
}

TEST_F(RendererTest, InvertedAndMonochromeColours) {
    const MapDrawView v = map.view();
    QImage normal = draw(v);
    MapDrawView inverted = v;
    inverted.invertColors = true;
    normal.invertPixels();
    EXPECT_EQ(draw(inverted), normal);

    MapDrawView mono = v;
    mono.monochrome = true;
    const QImage grey = draw(mono);
    int ink = 0;
    for (int y = 0; y < grey.height(); ++y)
        for (int x = 0; x < grey.width(); ++x) {
            const QRgb c = grey.pixel(x, y);
            ASSERT_TRUE(qRed(c) == qGreen(c) && qGreen(c) == qBlue(c)) << x << "," << y;
            ink += !isPaper(c);
        }
    EXPECT_GT(ink, 50);
}

TEST_F(RendererTest, ZoomStretchesTheMapAroundTheCentre) {
    MapDrawView v = map.view();
    v.zoomX = 200;
    v.zoomY = 100;
    const QImage picture = draw(v);
    const PixelFrame frame(v);
    const QPoint west = frame.pixelOfPosition(map.roadWest.x, map.roadWest.y);
    const QPoint plainWest = PixelFrame(map.view()).pixelOfPosition(map.roadWest.x, map.roadWest.y);
    EXPECT_NEAR(320 - west.x(), 2 * (320 - plainWest.x()), 2);
    EXPECT_EQ(west.y(), plainWest.y());
    EXPECT_GT(inkIn(picture, QRect(west.x() + 2, west.y() - 1, 4, 3)), 0);
    EXPECT_EQ(inkIn(picture, QRect(0, 0, std::max(0, west.x() - 2), picture.height())), 0);
}

TEST_F(RendererTest, TheCursorSitsOnTheCentreAndSpotsLieBetween) {
    MapDrawView v = map.view();
    v.cursor = true;
    v.cursorWidth = v.cursorHeight = 1000;  // 10 mm: 38 pixels at 96 dots per inch
    bool spotsPainted = false;
    QImage picture;
    ASSERT_TRUE(drawPicture(
        renderer, v,
        [&](QPainter& painter, const PixelFrame& frame, const Proceed&) {
            // A spot painted across the centre lies under the cursor.
            painter.fillRect(QRect(300, 225, 40, 10), Qt::red);
            spotsPainted = frame.viewRect().size() == v.size;
        },
        picture));
    EXPECT_TRUE(spotsPainted);
    EXPECT_EQ(picture.pixel(330, 230), qRgb(255, 0, 0));
    EXPECT_NE(picture.pixel(320, 230), qRgb(255, 0, 0));  // the cursor's line over the spot
    EXPECT_FALSE(isPaper(picture.pixel(320, 240 - 15)));
    EXPECT_TRUE(isPaper(picture.pixel(320, 240 - 30)));
    v.cursor = false;
    ASSERT_TRUE(drawPicture(renderer, v, {}, picture));
    EXPECT_TRUE(isPaper(picture.pixel(320, 240 - 15)));
}

TEST_F(RendererTest, AStoppedDrawingKeepsNoTile) {
    int asked = 0;
    QImage picture;
    EXPECT_FALSE(renderer.drawMap(map.view(), picture, [&] { return ++asked < 3; }));
    EXPECT_EQ(renderer.tileCache().count(), 0);
    EXPECT_TRUE(renderer.drawMap(map.view(), picture));
    EXPECT_GT(renderer.tileCache().count(), 0);
    // Dropping what was loaded forgets the tiles too.
    renderer.dropLoaded();
    EXPECT_EQ(renderer.tileCache().count(), 0);
}

// The caller's picture of the view's size is drawn over while nobody else holds it; one still
// held elsewhere is left alone. A stopped drawing leaves paper, not a part of the map.
TEST_F(RendererTest, APictureOfTheSameSizeIsDrawnOverAndAStoppedOneIsPaper) {
    const MapDrawView v = map.view();
    QImage picture;
    ASSERT_TRUE(renderer.drawMap(v, picture));
    const QImage first = picture.copy();
    const uchar* bits = picture.constBits();
    renderer.tileCache().clear();
    ASSERT_TRUE(renderer.drawMap(v, picture));
    EXPECT_EQ(picture.constBits(), bits);
    EXPECT_EQ(picture, first);

    const QImage held = picture;
    renderer.tileCache().clear();
    ASSERT_TRUE(renderer.drawMap(v, picture));
    EXPECT_NE(picture.constBits(), held.constBits());
    EXPECT_EQ(held, first);

    renderer.tileCache().clear();
    int asked = 0;
    EXPECT_FALSE(renderer.drawMap(v, picture, [&] { return ++asked < 3; }));
    EXPECT_EQ(inkIn(picture, picture.rect()), 0);
    EXPECT_GT(inkIn(first, first.rect()), 0);
}

// The set cache lists are bounded by bytes; a view of more units than that bound holds must still
// draw again without loading any unit twice.
class UnitsOfTheView : public ::testing::Test {
protected:
    void SetUp() override { previousBound = CMomSetCacheList::SetCacheBytes(kTinyBound); }
    void TearDown() override { CMomSetCacheList::SetCacheBytes(previousBound); }

    // Little more than one unit's bytes: the lists alone would keep one set each.
    static constexpr int32_t kTinyBound = 10241;
    int32_t previousBound = 0;
    MapFixture map{UnitGrid{3}};
};

TEST_F(UnitsOfTheView, AWarmPassOnALargeViewLoadsNoUnit) {
    ASSERT_TRUE(map.sources);
    MapRenderer renderer(map.sources);
    CMomSetCacheList::SetCacheBytes(kTinyBound);  // the renderer raises the library's own bound
    const MapDrawView large = map.view(3840, 2160);
    QImage first;
    ASSERT_TRUE(renderer.drawMap(large, first));
    const uint64_t loaded = renderer.counters().unitsLoaded;
    ASSERT_GT(loaded, 0u);

    renderer.tileCache().clear();
    QImage again;
    ASSERT_TRUE(renderer.drawMap(large, again));
    EXPECT_EQ(renderer.counters().unitsLoaded, loaded);
    EXPECT_EQ(again, first);

    // A scroll by less than a unit and back: the way back needs no unit.
    MapDrawView moved = large;
    moved.longitude += map.size.x / 3;
    ASSERT_TRUE(renderer.drawMap(moved, again));
    const uint64_t afterScroll = renderer.counters().unitsLoaded;
    renderer.tileCache().clear();
    ASSERT_TRUE(renderer.drawMap(large, again));
    EXPECT_EQ(renderer.counters().unitsLoaded, afterScroll);
    EXPECT_EQ(again, first);
}

TEST_F(UnitsOfTheView, UnitsFarFromTheViewAreLetGo) {
    ASSERT_TRUE(map.sources);
    MapRenderer renderer(map.sources);
    QImage picture;
    ASSERT_TRUE(renderer.drawMap(map.view(3840, 2160), picture));
    const int all = renderer.heldUnits();
    EXPECT_GT(all, 0);
    // A small view keeps its own units and their ring only.
    ASSERT_TRUE(renderer.drawMap(map.view(32, 32), picture));
    EXPECT_GT(renderer.heldUnits(), 0);
    EXPECT_LT(renderer.heldUnits(), all);
}

// A view that reaches past the map's detailed level: the coarser level is drawn where the detailed
// one has no unit, and only there, so that the picture is paper only where the map has no data.
class PastTheDetailedLevel : public ::testing::Test {
protected:
    MapFixture map{TwoLevels{}};
};

TEST_F(PastTheDetailedLevel, TheCoarserLevelFillsWhereTheDetailedOneHasNoUnit) {
    ASSERT_TRUE(map.sources);
    MapRenderer renderer(map.sources);
    const MapDrawView v = map.view(1920, 1080);
    QImage picture;
    ASSERT_TRUE(renderer.drawMap(v, picture));
    const PixelFrame frame(v);
    const auto pixelsOf = [&](CTKPoint256 a, CTKPoint256 b) {
        return QRect(frame.pixelOfPosition(a.x, a.y), frame.pixelOfPosition(b.x, b.y)).normalized();
    };
    const QRect detailed = pixelsOf(map.corner, map.unit.opGetMovedCode(1, 1).opGetCorner());
    const QRect coarse = pixelsOf(map.coarseUnit.opGetCorner(), map.coarseUnit.opGetMovedCode(1, 1).opGetCorner());
    ASSERT_TRUE(picture.rect().contains(detailed));
    ASSERT_GT(detailed.left() - coarse.left(), 100);  // the view shows the coarse unit's west edge
    ASSERT_GT(coarse.left(), 100);
    const QRgb fill = picture.pixel(coarse.left() + 20, detailed.bottom() + 20);
    ASSERT_FALSE(isPaper(fill));
    const int y = detailed.top() + detailed.height() / 4, x = detailed.left() + detailed.width() * 3 / 4;
    struct Probe {
        const char* where;
        QPoint at;
        bool filled;
    };
    const Probe probes[] = {
        {"beside the detailed unit's west edge", {detailed.left() - 3, y}, true},
        {"beside its east edge", {detailed.right() + 3, y}, true},
        {"beside its north edge", {x, detailed.top() - 3}, true},
        {"beside its south edge", {x, detailed.bottom() + 3}, true},
        {"inside its west edge", {detailed.left() + 3, y}, false},
        {"inside its north edge", {x, detailed.top() + 3}, false},
        {"inside it, off the road and the note", {x, y}, false},
        {"west of the coarse unit", {coarse.left() - 20, y}, false},
    };
    for (const Probe& p : probes)
        EXPECT_EQ(picture.pixel(p.at), p.filled ? fill : QRgb(0xFFFFFFFF))
            << p.where << " at " << p.at.x() << ", " << p.at.y();
    // The coarse level's notes too, but not the one over the detailed unit.
    const auto around = [&](CTKPoint256 at) {
        return QRect(frame.pixelOfPosition(at.x, at.y) - QPoint(40, 15), QSize(80, 30));
    };
    const auto darkIn = [&](const QRect& r) {
        int n = 0;
        for (int py = r.top(); py <= r.bottom(); ++py)
            for (int px = r.left(); px <= r.right(); ++px) n += qGray(picture.pixel(px, py)) < 96;
        return n;
    };
    ASSERT_TRUE(detailed.contains(around(map.coarseNoteOver)));
    EXPECT_GT(darkIn(around(map.coarseNoteBeside)), 20);
    EXPECT_EQ(inkIn(picture, around(map.coarseNoteOver)), 0);

    // Drawn again from the units held: nothing loaded again, no note laid out again.
    const MapRenderer::Counters before = renderer.counters();
    renderer.tileCache().clear();
    QImage again;
    ASSERT_TRUE(renderer.drawMap(v, again));
    EXPECT_EQ(again, picture);
    EXPECT_EQ(renderer.counters().unitsLoaded, before.unitsLoaded);
    EXPECT_EQ(renderer.counters().noteLayersMade, before.noteLayersMade);
}

// Tiles drawn at once on several threads make the same picture as one thread drawing them in
// turn, in every look that changes how objects draw (text halos move the note's point).
struct LookCase {
    const char* name;
    void (*change)(MapDrawView&);
};

class ParallelTiles : public ::testing::TestWithParam<LookCase> {
protected:
    MapFixture map{UnitGrid{2}};
};

TEST_P(ParallelTiles, DrawTheSamePictureAsOneThread) {
    ASSERT_TRUE(map.sources);
    MapDrawView v = map.view(1920, 1080);
    GetParam().change(v);
    MapRenderer one(map.sources), many(map.sources);
    one.setDrawThreads(1);
    many.setDrawThreads(6);
    QImage alone, together;
    ASSERT_TRUE(one.drawMap(v, alone));
    ASSERT_TRUE(many.drawMap(v, together));
    EXPECT_GT(inkIn(alone, alone.rect()), 1000);
    EXPECT_EQ(together, alone);
    EXPECT_EQ(many.counters().tilesDrawn, one.counters().tilesDrawn);
    // Warm units, drawn again: still the same, and no unit loaded twice.
    const uint64_t loaded = many.counters().unitsLoaded;
    many.tileCache().clear();
    ASSERT_TRUE(many.drawMap(v, together));
    EXPECT_EQ(together, alone);
    EXPECT_EQ(many.counters().unitsLoaded, loaded);
}

INSTANTIATE_TEST_SUITE_P(
    Looks, ParallelTiles,
    ::testing::Values(LookCase{"Plain", [](MapDrawView&) {}},
                      LookCase{"TextEdges", [](MapDrawView& v) { v.textEdges = true; }},
                      LookCase{"Inverted", [](MapDrawView& v) { v.invertColors = true; }},
                      LookCase{"Monochrome", [](MapDrawView& v) { v.monochrome = true; }},
                      LookCase{"NotesOnly", [](MapDrawView& v) { v.showFigures = false, v.showMarks = false; }}),
    [](const auto& info) { return std::string(info.param.name); });

// A stop asked for while several threads draw: the pass answers false and keeps no tile of the
// abandoned round, the continue callback is never asked by two threads at once, and the next
// pass draws the whole picture.
TEST(ParallelTilesStopped, AbandonTheRoundAndAskOneThreadAtATime) {
    MapFixture map{UnitGrid{2}};
    ASSERT_TRUE(map.sources);
    const MapDrawView v = map.view(1920, 1080);
    // How often a whole pass asks, to stop one halfway.
    MapRenderer counting(map.sources);
    counting.setDrawThreads(1);
    int all = 0;
    QImage picture;
    ASSERT_TRUE(counting.drawMap(v, picture, [&] { return ++all > 0; }));
    const uint64_t tiles = counting.counters().tilesDrawn;
    ASSERT_GT(all, 20);

    MapRenderer renderer(map.sources);
    renderer.setDrawThreads(4);
    std::atomic<int> inside{0}, overlaps{0};
    int asked = 0;
    const Proceed stopHalfway = [&] {
        if (inside.fetch_add(1) != 0) ++overlaps;
        const bool more = ++asked < all / 2;
        inside.fetch_sub(1);
        return more;
    };
    EXPECT_FALSE(renderer.drawMap(v, picture, stopHalfway));
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_EQ(asked, all / 2);  // no thread asks again once one heard stop
    EXPECT_EQ(renderer.tileCache().count(), static_cast<int>(renderer.counters().tilesDrawn));
    EXPECT_LT(renderer.counters().tilesDrawn, tiles);

    MapRenderer alone(map.sources);
    alone.setDrawThreads(1);
    QImage whole, expected;
    ASSERT_TRUE(renderer.drawMap(v, whole));
    ASSERT_TRUE(alone.drawMap(v, expected));
    EXPECT_EQ(whole, expected);
}

// The notes of a view drawn glyph by glyph onto one picture, with neither tiles nor note pictures:
// what the tiles must put together.
QImage notesInOnePiece(const MapFixture& map, int ring, const MapDrawView& v) {
    const PixelFrame frame(v);
    QImage picture(v.size, QImage::Format_RGB32);
    picture.fill(v.paper);
    QPainter painter(&picture);
    geostore::QPainterCanvas canvas(painter, geostore::QPainterCanvas::deviceOf(picture));
    CMomGraphic graphic(&canvas, {0, 0}, {0, 0});
    frame.apply(graphic, frame.viewRect().topLeft());
    graphic.SetDrawRect({0, 0, v.size.width(), v.size.height()});
    graphic.SetCharEdge(v.textEdges);
    graphic.SetKeepPlacedPoints(true);
    const auto palette = std::make_shared<CPalette>(defaultMapColours());
    graphic.SelectPalette(palette.get(), false);
    graphic.RealizePalette();
    {
        std::lock_guard lock(*GetGlobalSyncObject());
        for (int dy = -ring; dy <= ring; ++dy) {
            for (int dx = -ring; dx <= ring; ++dx) {
                const CTKPoint256 corner = map.unit.opGetMovedCode(dx, dy).opGetCorner();
                CMomSet* set = map.sources->Load(CMomIO::NoteData, CMomIO::NoRaster, corner.x + map.size.x / 2,
                                                 corner.y + map.size.y / 2, kScale);
                if (!set) continue;
                set->Draw(kScale, &graphic, nullptr, 0, 0);
                set->Release();
            }
        }
    }
    graphic.SelectPalette(nullptr, false);
    graphic.DetachDC();
    return picture;
}

// The largest difference of two pictures in any channel of any pixel.
int largestDifference(const QImage& a, const QImage& b) {
    EXPECT_EQ(a.size(), b.size());
    int largest = 0;
    for (int y = 0; y < std::min(a.height(), b.height()); ++y) {
        for (int x = 0; x < std::min(a.width(), b.width()); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q))});
        }
    }
    return largest;
}

// A note across a tile edge is laid by both tiles from one picture of it. What the tiles put
// together is the notes drawn glyph by glyph in one piece: no seam, and no halo twice (the paper
// is grey, where a halo laid twice is a shade lighter; laying a picture rounds the blends by a
// unit or two). Later passes lay the pictures made by the first.
TEST(NotePictures, NotesAcrossTileEdgesAreTheNotesDrawnInOnePiece) {
    constexpr int kBlendRounding = 3;
    MapFixture map{NoteField{1, 5}};
    ASSERT_TRUE(map.sources);
    MapDrawView v = map.view(1500, 1100);
    v.showFigures = v.showMarks = false;
    v.textEdges = true;
    v.paper = 0xFF808080;
    const QImage whole = notesInOnePiece(map, 1, v);


    // The field crosses tile edges both ways: ink on both sides of an edge.
    const QRect area = PixelFrame(v).viewRect();
    const auto ink = [&](int x, int y) { return whole.pixel(x, y) != v.paper; };
    int acrossColumns = 0, acrossRows = 0;
    for (int x = 1; x < whole.width(); ++x)
        if ((area.left() + x) % TileCache::kTileSize == 0)
            for (int y = 0; y < whole.height(); ++y) acrossColumns += ink(x - 1, y) && ink(x, y);
    for (int y = 1; y < whole.height(); ++y)
        if ((area.top() + y) % TileCache::kTileSize == 0)
            for (int x = 0; x < whole.width(); ++x) acrossRows += ink(x, y - 1) && ink(x, y);
    ASSERT_GT(acrossColumns, 0);
    ASSERT_GT(acrossRows, 0);

    for (int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        MapRenderer renderer(map.sources);
        renderer.setDrawThreads(threads);
        QImage tiled;
        ASSERT_TRUE(renderer.drawMap(v, tiled));
        EXPECT_LE(largestDifference(tiled, whole), kBlendRounding);
        const uint64_t made = renderer.noteImages().made(), placed = renderer.noteImages().placed();
        EXPECT_GT(made, 0u);
        EXPECT_GT(placed, 10 * made) << "one picture serves every note of its text";
        renderer.tileCache().clear();
        ASSERT_TRUE(renderer.drawMap(v, tiled));
        EXPECT_LE(largestDifference(tiled, whole), kBlendRounding);
        EXPECT_EQ(renderer.noteImages().made(), made);
        EXPECT_EQ(renderer.noteImages().placed(), 2 * placed);
    }
}

TEST(RendererWithoutSources, DrawsPaperOnly) {
    ensureGuiApplication();
    MapRenderer renderer;
    MapDrawView v;
    v.size = QSize(100, 80);
    v.paper = 0xFFFFFFFF;
    QImage picture;
    ASSERT_TRUE(renderer.drawMap(v, picture));
    EXPECT_EQ(picture.size(), QSize(100, 80));
    EXPECT_EQ(inkIn(picture, picture.rect()), 0);
}

TEST(TileCacheBound, LeastRecentlyUsedGoFirst) {
    TileCache cache(3 * 64 * 64 * 4);
    QImage tile(64, 64, QImage::Format_RGB32);
    for (int i = 0; i < 3; ++i) cache.insert({"a", i, 0}, tile);
    ASSERT_TRUE(cache.find({"a", 0, 0}));  // 0 is now the most recent
    cache.insert({"a", 3, 0}, tile);
    EXPECT_TRUE(cache.find({"a", 0, 0}));
    EXPECT_FALSE(cache.find({"a", 1, 0}));
    EXPECT_FALSE(cache.find({"b", 0, 0}));
    EXPECT_EQ(cache.count(), 3);
    cache.setByteLimit(0);
    EXPECT_EQ(cache.count(), 1);  // the newest stays
}

}  // namespace

// ---- the raster under the figures

namespace {

struct RasterCase {
    const char* name;
    bool dataHasShadedClass;
    bool shaded;           // the view asks for the shaded class
    uint8_t expectedIndex;  // the palette index the raster shows
};

class RasterLayer : public ::testing::TestWithParam<RasterCase> {
protected:
    RasterLayer() : map(RasterLayout{GetParam().dataHasShadedClass}), renderer(map.sources) {}
    QImage draw(const MapDrawView& v) {
        QImage picture;
        EXPECT_TRUE(renderer.drawMap(v, picture));
        return picture;
    }
    MapFixture map;
    MapRenderer renderer;
};

}  // namespace

TEST_P(RasterLayer, LiesUnderTheFiguresInItsClassAndHidesWithItsSwitch) {
    const RasterCase& c = GetParam();
    ASSERT_TRUE(map.sources);
    MapDrawView v = map.view();
    v.shadedRaster = c.shaded;
    const PixelFrame frame(v);
    const QRgb rasterColour = defaultMapColours()[c.expectedIndex] & 0xFFFFFF;
    const QRgb otherColour = defaultMapColours()[c.expectedIndex == kPlainRasterIndex ? kShadedRasterIndex
                                                                                        : kPlainRasterIndex] &
                             0xFFFFFF;
    // Inside the unit, away from the road and the note; outside the unit, beyond its west edge.
    const QPoint inside = frame.pixelOfPosition(map.corner.x + map.size.x * 3 / 4, map.corner.y + map.size.y * 3 / 4);
    const QPoint outside = frame.pixelOfPosition(map.corner.x, map.centre.y) - QPoint(10, 20);
    const QPoint road = frame.pixelOfPosition(map.corner.x + map.size.x * 3 / 4, map.centre.y);
    ASSERT_TRUE(v.size.width() > inside.x() && inside.y() >= 0 && outside.x() >= 0);

    const QImage picture = draw(v);
    EXPECT_EQ(picture.pixel(inside) & 0xFFFFFF, rasterColour);
    EXPECT_NE(picture.pixel(inside) & 0xFFFFFF, otherColour);
    EXPECT_TRUE(isPaper(picture.pixel(outside)));

    // The road is drawn over the raster: its middle is the road's own colour, as without the raster.
    MapDrawView bare = v;
    bare.showRaster = false;
    const QImage withoutRaster = draw(bare);
    EXPECT_TRUE(isPaper(withoutRaster.pixel(inside)));
    EXPECT_FALSE(isPaper(withoutRaster.pixel(road)));
    EXPECT_EQ(picture.pixel(road), withoutRaster.pixel(road));
    EXPECT_NE(picture.pixel(road) & 0xFFFFFF, rasterColour);

    // The figures' flag block hides the figures only: the raster stays, the road is gone.
    MapDrawView noFigures = v;
    noFigures.vectorFlags.fill(0);
    const QImage rasterOnly = draw(noFigures);
    EXPECT_EQ(rasterOnly.pixel(road) & 0xFFFFFF, rasterColour);
    EXPECT_EQ(rasterOnly.pixel(inside) & 0xFFFFFF, rasterColour);
}

// The shaded class is drawn only when asked for and the data has it; otherwise the default class.
INSTANTIATE_TEST_SUITE_P(Classes, RasterLayer,
                         ::testing::Values(RasterCase{"Plain", true, false, kPlainRasterIndex},
                                           RasterCase{"Shaded", true, true, kShadedRasterIndex},
                                           RasterCase{"ShadedAskedButAbsent", false, true, kPlainRasterIndex},
                                           RasterCase{"PlainWithoutShadedClass", false, false, kPlainRasterIndex}),
                         [](const auto& info) { return std::string(info.param.name); });
