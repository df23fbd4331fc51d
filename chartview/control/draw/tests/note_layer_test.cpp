// Notes laid from their units' layers: the same picture as notes drawn afresh by every tile, each
// unit's notes worked out once per look however many tiles and passes show them, and what a zoom
// step keeps.
#include "chartview/control/draw/note_layer.h"
#include "chartview/control/draw/map_renderer.h"
#include "chartview/control/draw/note_images.h"
#include "map_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

using namespace chartview::draw;
using namespace chartview_draw_testing;

namespace {

struct LayerCase {
    const char* name;
    bool field;  // a dense field of notes crossing tile edges, else a grid of units of one note
    bool textEdges;
    int threads;
};

class NoteLayers : public ::testing::TestWithParam<LayerCase> {};

TEST_P(NoteLayers, LayTheSamePictureAsTilesDrawingTheirNotes) {
    const LayerCase& c = GetParam();
    const MapFixture map = c.field ? MapFixture{NoteField{1, 6}} : MapFixture{UnitGrid{2}};
    const std::shared_ptr<DrawSources> sources = map.sources;
    ASSERT_TRUE(sources);
    MapDrawView v = map.view(1500, 1100);
    v.textEdges = c.textEdges;

    MapRenderer laid(sources), drawn(sources), noNotes(sources);
    laid.setDrawThreads(c.threads);
    drawn.setDrawThreads(c.threads);
    drawn.setNoteLayers(false);
    QImage fromLayers, fromTiles, withoutNotes;
    ASSERT_TRUE(laid.drawMap(v, fromLayers));
    ASSERT_TRUE(drawn.drawMap(v, fromTiles));
    MapDrawView plain = v;
    plain.showNotes = false;
    ASSERT_TRUE(noNotes.drawMap(plain, withoutNotes));

    EXPECT_NE(fromTiles, withoutNotes) << "the view shows notes";
    EXPECT_EQ(fromLayers, fromTiles);
    EXPECT_GT(laid.counters().noteLayersMade, 0u);
    EXPECT_EQ(drawn.counters().noteLayersMade, 0u);
}

INSTANTIATE_TEST_SUITE_P(Maps, NoteLayers,
                         ::testing::Values(LayerCase{"GridHalos", false, true, 1},
                                           LayerCase{"GridHalosFourThreads", false, true, 4},
                                           LayerCase{"GridPlain", false, false, 4},
                                           LayerCase{"FieldHalos", true, true, 4},
                                           LayerCase{"FieldPlain", true, false, 1},
                                           LayerCase{"FieldPlainFourThreads", true, false, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

// However many tiles show a unit and however often the view is drawn again or scrolled, the
// unit's notes are worked out once for a look; another look works them out anew.
TEST(NoteLayersKept, EachUnitsNotesAreWorkedOutOncePerLook) {
    MapFixture field{NoteField{1, 6}};
    ASSERT_TRUE(field.sources);
    MapDrawView v = field.view(1500, 1100);
    v.textEdges = true;
    MapRenderer renderer(field.sources);
    renderer.setDrawThreads(4);
    QImage picture;
    ASSERT_TRUE(renderer.drawMap(v, picture));
    const MapRenderer::Counters first = renderer.counters();
    const uint64_t pictures = renderer.noteImages().made();
    // Nine units of notes, most shown by several tiles.
    ASSERT_GT(first.tilesDrawn, 4u);
    EXPECT_EQ(first.noteLayersMade, 9u);

    renderer.tileCache().clear();
    ASSERT_TRUE(renderer.drawMap(v, picture));
    MapDrawView scrolled = v;
    scrolled.longitude += field.size.x / 50;
    ASSERT_TRUE(renderer.drawMap(scrolled, picture));
    EXPECT_GE(renderer.counters().tilesDrawn, 2 * first.tilesDrawn);
    EXPECT_EQ(renderer.counters().noteLayersMade, first.noteLayersMade);
    EXPECT_EQ(renderer.noteImages().made(), pictures);

    MapDrawView plain = v;
    plain.textEdges = false;
    ASSERT_TRUE(renderer.drawMap(plain, picture));
    EXPECT_EQ(renderer.counters().noteLayersMade, 2 * first.noteLayersMade);
}

// A plain text is laid out once per layer and drawing thread, not by each tile that lays it: a
// pass drawing every tile again, or a scroll, lays out none.
TEST(NoteLayersKept, PlainTextsAreLaidOutOncePerLayerAndThread) {
    MapFixture field{NoteField{1, 6}};
    ASSERT_TRUE(field.sources);
    MapDrawView v = field.view(1500, 1100);
    v.textEdges = false;
    for (const int threads : {1, 4}) {
        MapRenderer renderer(field.sources);
        renderer.setDrawThreads(threads);
        QImage picture;
        ASSERT_TRUE(renderer.drawMap(v, picture));
        const MapRenderer::Counters first = renderer.counters();
        // Nine units in view of 36 notes each, a note's two characters drawn as a text each; units
        // are shown by several tiles each. One thread lays each text out once.
        constexpr uint64_t kTexts = 9 * 36 * 2;
        ASSERT_GT(first.tilesDrawn, 9u);
        if (threads == 1) {
            EXPECT_EQ(first.noteTextsShaped, kTexts);
        }
        EXPECT_GE(first.noteTextsShaped, kTexts) << threads;
        EXPECT_LE(first.noteTextsShaped, kTexts * static_cast<uint64_t>(threads)) << threads;

        uint64_t shaped = first.noteTextsShaped;
        if (threads > 1) {
            // Until every thread has drawn a tile of each unit, a thread may still lay texts out.
            for (int pass = 0; pass < 8; ++pass) {
                renderer.tileCache().clear();
                ASSERT_TRUE(renderer.drawMap(v, picture));
            }
            shaped = renderer.counters().noteTextsShaped;
            EXPECT_LE(shaped, kTexts * 4);
        } else {
            renderer.tileCache().clear();
            ASSERT_TRUE(renderer.drawMap(v, picture));
            MapDrawView scrolled = v;
            scrolled.longitude += field.size.x / 50;
            ASSERT_TRUE(renderer.drawMap(scrolled, picture));
            EXPECT_GE(renderer.counters().tilesDrawn, 2 * first.tilesDrawn);
            EXPECT_EQ(renderer.counters().noteTextsShaped, shaped);
        }
        EXPECT_EQ(renderer.counters().noteLayersMade, first.noteLayersMade);
    }
}

// A zoom step back finds the units and note layers of the scale before: with its tiles gone, the
// step back draws every tile again but loads and works out nothing. Only the scale just before is
// kept.
TEST(ZoomSteps, AStepBackReusesTheUnitsAndNoteLayersOfTheScaleBefore) {
    MapFixture map{NoteField{1, 6}};
    ASSERT_TRUE(map.sources);
    const auto look = [&](int32_t scale) {
        MapDrawView v = map.view(1920, 1080);
        v.realScale = scale;
        v.textEdges = true;
        return v;
    };
    QImage picture;
    MapRenderer renderer(map.sources);
    renderer.setDrawThreads(4);
    QImage first;
    ASSERT_TRUE(renderer.drawMap(look(12500), first));
    const MapRenderer::Counters atFirst = renderer.counters();
    ASSERT_GT(atFirst.noteLayersMade, 0u);

    ASSERT_TRUE(renderer.drawMap(look(6250), picture));
    const MapRenderer::Counters zoomedIn = renderer.counters();
    EXPECT_GT(zoomedIn.noteLayersMade, atFirst.noteLayersMade);

    renderer.tileCache().clear();
    ASSERT_TRUE(renderer.drawMap(look(12500), picture));
    EXPECT_EQ(picture, first);
    EXPECT_EQ(renderer.counters().tilesDrawn, zoomedIn.tilesDrawn + atFirst.tilesDrawn);
    EXPECT_EQ(renderer.counters().unitsLoaded, zoomedIn.unitsLoaded);
    EXPECT_EQ(renderer.counters().noteLayersMade, zoomedIn.noteLayersMade);

    // On to 25,000, then 6,250 again: its units, two scales back by then, were let go, and its
    // note layers are made afresh.
    ASSERT_TRUE(renderer.drawMap(look(25000), picture));
    const uint64_t before = renderer.counters().noteLayersMade;
    renderer.tileCache().clear();
    ASSERT_TRUE(renderer.drawMap(look(6250), picture));
    EXPECT_GT(renderer.counters().noteLayersMade, before);
}

}  // namespace

namespace {

// Texts laid out on a pool thread belong to that thread's fonts, whose glyph data goes when the
// thread ends; the C library then often hands a new thread the ended one's id. Drawing goes on
// over rounds whose pool threads have all expired (and whose calling thread is new too): each
// round's threads lay their own texts out, and the picture stays the first one.
TEST(NoteLayersKept, DrawingGoesOnWithNewThreadsAfterThePoolsThreadsExpire) {
    MapFixture field{NoteField{1, 6}};
    ASSERT_TRUE(field.sources);
    MapDrawView v = field.view(1500, 1100);
    v.textEdges = false;  // plain texts: laid out once per thread and kept
    MapRenderer renderer(field.sources);
    renderer.setIdleThreadExpiry(10);
    renderer.setDrawThreads(4);
    QImage first;
    ASSERT_TRUE(renderer.drawMap(v, first));
    const uint64_t layers = renderer.counters().noteLayersMade;
    ASSERT_GT(renderer.counters().noteTextsShaped, 0u);
    for (int round = 0; round < 12; ++round) {
        // Long enough for every idle pool thread to end.
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        renderer.tileCache().clear();
        const uint64_t shapedBefore = renderer.counters().noteTextsShaped;
        QImage picture;
        bool drawn = false;
        std::thread([&] { drawn = renderer.drawMap(v, picture); }).join();
        ASSERT_TRUE(drawn) << round;
        ASSERT_EQ(picture, first) << round;
        // The layers are kept; the new threads laid the texts out afresh for themselves.
        EXPECT_EQ(renderer.counters().noteLayersMade, layers) << round;
        EXPECT_GT(renderer.counters().noteTextsShaped, shapedBefore) << round;
    }
}

// A thread keeps the texts of the layers it has drawn, and lets those of layers that have gone go
// as new layers come: a long-lived drawing thread does not grow with every map it has shown.
TEST(NoteLayersKept, AThreadLetsGoOfTheTextsOfLayersThatHaveGone) {
    MapFixture field{NoteField{1, 6}};
    ASSERT_TRUE(field.sources);
    MapDrawView v = field.view(1500, 1100);
    v.textEdges = false;
    constexpr int kRenderers = 30;
    uint64_t perRenderer = 0;
    std::thread([&] {
        const size_t before = NoteLayer::textsKeptByThisThread();
        for (int i = 0; i < kRenderers; ++i) {
            MapRenderer renderer(field.sources);
            renderer.setDrawThreads(1);
            QImage picture;
            if (!renderer.drawMap(v, picture)) {
                ADD_FAILURE() << "renderer " << i << " did not draw";
                return;
            }
            perRenderer = renderer.counters().noteTextsShaped;
            if (i == 0) {
                EXPECT_EQ(NoteLayer::textsKeptByThisThread(), before + perRenderer);
            }
        }
        EXPECT_LT(NoteLayer::textsKeptByThisThread(), kRenderers * perRenderer / 3);
    }).join();
    EXPECT_GT(perRenderer, 0u);
}

}  // namespace
