// The windowless core through the control's automation members: centre, scales, pixels, texts,
// place names, switches, layer flags, colour sets and the stored members.
#include "chartview/control/colour_sets.h"
#include "chartview/control/tests/control_fixture.h"
#include "geostore/coord_text.h"
#include "geostore/gdi/color_codes.h"
#include "geostore/scale_level.h"
#include "platform/registry/registry.h"

#include <gtest/gtest.h>

namespace {

using namespace mc_testing;
using chartview::MapViewState;
using com::Variant;
namespace L = chartview::lumvix;

// Builds the line the log is expected to hold after a move. The position goes through GeoStore's
// own formatters, so a test compares the text a host receives, not the raw integers.
std::string centreEvent(int32_t lon, int32_t lat) {
    return "CenterPosition " + geostore::InternalFormatLongitude(lon) + " " + geostore::InternalFormatLatitude(lat);
}
// The event carries the level's mask bit, not its number. Level n has bit 18 + n: level 6 is
// 0x01000000, level 13 is 0x80000000.
std::string scaleEvent(int level) { return "ScaleChanged " + std::to_string(chartview::lumvixScaleMask(level)); }

// Without any installed source every level counts as available.
class CoreTest : public ::testing::Test {
protected:
    // The control gets only a raw pointer, so the fixture keeps ownership and must outlive that
    // use.
    void SetUp() override { t.control->setSourcesForTests(&none); }
    // Also runs for the derived fixture, whose own sources are destroyed before the control in
    // this base class. Without the reset the control would go into its destructor holding a
    // dangling pointer.
    void TearDown() override { t.control->setSourcesForTests(nullptr); }
    // Calls made through this pointer take the same late-bound route as a host's, including the
    // conversion of Variant arguments. Tests use t.control directly where only the state matters.
    com::IDispatch* d() const { return t.dispatch(); }
    // Declared before the control so that it is destroyed after it.
    FixedSources none;
    TestControl t;
};

// Sources whose levels differ by area: around Tokyo 6 to 13, to the east only 3 to 8, far away nothing.
class AvailabilityTest : public CoreTest {
protected:
    // Replaces the base SetUp without calling it, so the empty sources are not installed here. The
    // inherited TearDown still detaches whatever was set.
    void SetUp() override {
        source = com::make<TableSource>();
        // With bit 18 + n for level n, 0xFF000000 is bits 24 to 31, levels 6 to 13, and 0x07E00000
        // is bits 21 to 26, levels 3 to 8. The two areas meet one degree east of Tokyo, so tests
        // go to +2 degrees for the middle of the second and to +10 for a place outside both.
        source->areas = {{kTokyoX - kDegree, kTokyoY - kDegree, kTokyoX + kDegree, kTokyoY + kDegree, 0xFF000000},
                         {kTokyoX + kDegree, kTokyoY - kDegree, kTokyoX + 3 * kDegree, kTokyoY + kDegree, 0x07E00000}};
        sources = std::make_unique<FixedSources>(source.get());
        t.control->setSourcesForTests(sources.get());
        // A fatal failure here makes gtest skip the test body, which would be meaningless with the
        // centre elsewhere.
        ASSERT_TRUE(t.control->SetCenter(kTokyoX, kTokyoY));
        // Drops the event of the move above, so that each test starts with an empty log.
        t.log->take();
    }
    com::Ptr<TableSource> source;
    std::unique_ptr<FixedSources> sources;
};

// Checks the event log and the pass counter side by side: a real move adds one to both, a repeated
// position adds to neither but still answers TRUE.
TEST_F(CoreTest, SetCenterFiresOnceForANewPositionAndNeverForTheSame) {
    const uint64_t before = t.control->passRequests();
    EXPECT_TRUE(com::call(d(), L::SetCenter, kTokyoX, kTokyoY).toBool());
    EXPECT_EQ(t.log->take(), std::vector<std::string>{centreEvent(kTokyoX, kTokyoY)});
    EXPECT_EQ(t.control->passRequests(), before + 1);
    EXPECT_NE(t.control->pendingReasons() & chartview::kPassView, 0u);

    // Setting the current position is a success, not a refusal. A host that treats FALSE as an
    // error must not see one here.
    EXPECT_TRUE(com::call(d(), L::SetCenter, kTokyoX, kTokyoY).toBool());
    EXPECT_TRUE(t.log->take().empty());
    EXPECT_EQ(t.control->passRequests(), before + 1);

    // The out-arguments are VT_I4 by reference, so the control writes straight into these two
    // variables.
    int32_t lon = 0, lat = 0;
    EXPECT_TRUE(com::call(d(), L::GetCenter, Variant::byRef(com::VT_I4, &lon), Variant::byRef(com::VT_I4, &lat)).toBool());
    EXPECT_EQ(lon, kTokyoX);
    EXPECT_EQ(lat, kTokyoY);
    // Either out-argument may be left out.
    EXPECT_TRUE(com::call(d(), L::GetCenter, Variant::byRef(com::VT_I4, &lon)).toBool());
}

TEST_F(CoreTest, SetCenterRefusesNoPositionAndPlacesOffTheGlobe) {
    struct Case {
        int32_t lon, lat;
    };
    // -1 stands for "no position" in either coordinate, although as a number it lies on the globe.
    // The other two rows are one unit past the limits: 180 * 3600 * 256 is 165888000, so 165888001
    // is refused, and so is latitude -82944001.
    const Case refused[] = {{-1, kTokyoY}, {kTokyoX, -1}, {180 * 3600 * 256 + 1, 0}, {0, -(90 * 3600 * 256) - 1}};
    for (const Case& c : refused) {
        EXPECT_FALSE(com::call(d(), L::SetCenter, c.lon, c.lat).toBool()) << c.lon << "," << c.lat;
    }
    // A refused call must not leave a half-applied move behind, so no event may have been fired by
    // any of the rows.
    EXPECT_TRUE(t.log->take().empty());
    // The limits themselves are valid: exactly 180 degrees west and 90 degrees north are accepted.
    EXPECT_TRUE(com::call(d(), L::SetCenter, -(180 * 3600 * 256), 90 * 3600 * 256).toBool());
}

TEST_F(CoreTest, CoordinateTextPropertiesMoveTheCentre) {
    // Each put changes one coordinate and keeps the other. The centre's latitude is still 0 here,
    // so the first event shows the new longitude with latitude 0 and the second shows both.
    com::putProperty(d(), L::szLongitude, "E139.41.30.5");
    com::putProperty(d(), L::szLatitude, "Ｎ３５．３８．２０．０");  // full width reads the same
    const int32_t lon = geostore::InternalConvertLongitude("E139.41.30.5");
    const int32_t lat = geostore::InternalConvertLatitude("N35.38.20.0");
    EXPECT_EQ(t.log->take(), (std::vector<std::string>{centreEvent(lon, 0), centreEvent(lon, lat)}));
    // Reading back formats the stored number again, which is why the latitude put in full-width
    // characters returns in plain ones.
    EXPECT_EQ(com::getProperty(d(), L::szLongitude).toString(), "E139.41.30.5");
    EXPECT_EQ(com::getProperty(d(), L::szLatitude).toString(), "N35.38.20.0");

    // Text that does not convert raises the invalid-value error and moves nothing; a true zero is taken.
    for (const char* bad : {"", "X35.1.1.1", "S", "N95.0.0.0", "35.38.20"}) {
        // The error code matters as well as the throw, since a host tells the errors apart by it.
        // ADD_FAILURE is reached only if the put returns normally.
        try {
            com::putProperty(d(), L::szLatitude, bad);
            ADD_FAILURE() << "accepted " << bad;
        } catch (const com::DispatchException& e) {
            EXPECT_EQ(e.scode(), com::CTL_E_INVALIDPROPERTYVALUE) << bad;
        }
    }
    EXPECT_TRUE(t.log->take().empty());
    // The longitude set at the start must survive all the refused puts, and this event shows that
    // it did.
    com::putProperty(d(), L::szLatitude, "N0.0.0.0");
    EXPECT_EQ(t.log->take(), std::vector<std::string>{centreEvent(lon, 0)});
}

TEST_F(CoreTest, CoordinateTextsAreGeoStoresOwn) {
    // Covers zero, both signs, 180 degrees (165888000), 90 degrees south (-82944000) and 921599,
    // one unit short of a full degree, where rounding could carry into the next field.
    for (int32_t v : {0, 1, 255, 128281600, -128281600, 32409600, 165888000, -82944000, 921599}) {
        EXPECT_EQ(com::call(d(), L::FormatLongitude, v).toString(), geostore::InternalFormatLongitude(v)) << v;
        EXPECT_EQ(com::call(d(), L::FormatLatitude, v).toString(), geostore::InternalFormatLatitude(v)) << v;
    }
    // Unlike the property puts, the conversion calls raise nothing for bad text: whatever GeoStore
    // returns for "garbage" or an empty string must come through unchanged.
    for (const char* text : {"E139.41.30.5", "W12.0.0.25", "N35.38.20.0", "Ｅ１３９．４１", "garbage", ""}) {
        EXPECT_EQ(com::call(d(), L::ConvertLongitude, text).toInt32(), geostore::InternalConvertLongitude(text)) << text;
        EXPECT_EQ(com::call(d(), L::ConvertLatitude, text).toInt32(), geostore::InternalConvertLatitude(text)) << text;
    }
}

TEST_F(CoreTest, RealScalePutsGoToTheNearestLevel) {
    struct Case {
        int32_t put;
        int level;
    };
    // Standard scales give their level; in-between scales the nearest one, a tie the more detailed.
    const Case cases[] = {{25000, 8},       {3125, 11}, {782, 13}, {6400000, 0}, {10000000, 0}, {1, 13},
                          {9375, 10} /* tie */, {10000, 9}, {9000, 10}, {7000, 10}, {18000, 9}, {19000, 8}, {12500, 9}};
    // Tracks the level from row to row, because an event is due only when the level changes.
    // 10000000 follows 6400000 at level 0 and must therefore be silent, as must 7000 after 9000.
    int level = t.control->level();
    for (const Case& c : cases) {
        com::putProperty(d(), L::nRealScale, c.put);
        EXPECT_EQ(com::getProperty(d(), L::nScale).toInt32(), c.level) << c.put;
        // The property reads back the standard scale of the level taken, not the number put: after
        // 10000 it gives 12500.
        EXPECT_EQ(com::getProperty(d(), L::nRealScale).toInt32(), GetMomScaleFromScaleLevel(c.level)) << c.put;
        EXPECT_EQ(com::call(d(), L::GetScale).toInt32(), chartview::lumvixScaleMask(c.level)) << c.put;
        std::vector<std::string> expected;
        if (c.level != level) expected.push_back(scaleEvent(c.level));
        EXPECT_EQ(t.log->take(), expected) << c.put;
        level = c.level;
    }
    // Zero is no scale and raises an error, whereas 1 above is merely finer than the finest level
    // and is accepted.
    EXPECT_THROW(com::putProperty(d(), L::nRealScale, 0), com::DispatchException);
}

TEST_F(CoreTest, WithoutSourcesEveryLevelIsAvailable) {
    // The mask fills the upper sixteen bits, although levels 0 to 13 use only bits 18 to 31. Bits
    // 16 and 17 are set as well and belong to no level.
    EXPECT_EQ(static_cast<uint32_t>(com::call(d(), L::GetScaleMask).toInt32()), 0xFFFF0000u);
    // SetScale takes a mask and answers with the mask it took, while nScale takes the plain level
    // number. Both end in the same event.
    EXPECT_EQ(com::call(d(), L::SetScale, chartview::lumvixScaleMask13).toInt32(), chartview::lumvixScaleMask13);
    com::putProperty(d(), L::nScale, 2);
    EXPECT_EQ(t.log->take(), (std::vector<std::string>{scaleEvent(13), scaleEvent(2)}));
    // Numbers outside 0 to 13 raise an error. This differs from a valid level that has no data,
    // which is ignored without one.
    EXPECT_THROW(com::putProperty(d(), L::nScale, 14), com::DispatchException);
    EXPECT_THROW(com::putProperty(d(), L::nScale, -1), com::DispatchException);
}

// The mask depends on the centre alone, so it changes with every move between the areas and is 0
// where no area covers the centre.
TEST_F(AvailabilityTest, ScaleMaskIsTheSourcesAtTheCentre) {
    EXPECT_EQ(static_cast<uint32_t>(com::call(d(), L::GetScaleMask).toInt32()), 0xFF000000u);
    t.control->SetCenter(kTokyoX + 2 * kDegree, kTokyoY);
    EXPECT_EQ(static_cast<uint32_t>(com::call(d(), L::GetScaleMask).toInt32()), 0x07E00000u);
    t.control->SetCenter(kTokyoX + 10 * kDegree, kTokyoY);
    EXPECT_EQ(com::call(d(), L::GetScaleMask).toInt32(), 0);
}

TEST_F(AvailabilityTest, SetScaleAndLevelPutsTakeOnlyAvailableLevels) {
    struct Case {
        // Kept unsigned so that the level 13 bit can be written plainly. It turns negative when
        // passed as the signed 32-bit argument.
        uint32_t mask;
        int32_t answer;  // 0: refused
        int level;       // afterwards
    };
    // The rows run in order on one control, so a refused row repeats the level left by the row
    // before it. 0x01400000 holds bits 22 and 24, levels 4 and 6: the lowest decides, and level 4
    // is missing here, so the call is refused even though level 6 has data. 0x09000000 holds bits
    // 24 and 27, levels 6 and 9, and gives 6.
    const Case cases[] = {
        {0x20000000, 0x20000000, 11},  // available
        {0x00200000, 0, 11},           // level 3: no data at the centre
        {0x0003FFFF, 0, 11},           // no level bit
        {0, 0, 11},
        {0x80000000, static_cast<int32_t>(0x80000000u), 13},
        {0x01400000, 0, 13},            // of several bits the least detailed (4) counts: not there
        {0x09000000, 0x01000000, 6},    // 6 and 9: 6
    };
    for (const Case& c : cases) {
        EXPECT_EQ(com::call(d(), L::SetScale, static_cast<int32_t>(c.mask)).toInt32(), c.answer) << std::hex << c.mask;
        EXPECT_EQ(t.control->level(), c.level) << std::hex << c.mask;
    }
    // Only the three accepted rows may fire. The refused ones leave neither an event nor a changed
    // level.
    EXPECT_EQ(t.log->take(), (std::vector<std::string>{scaleEvent(11), scaleEvent(13), scaleEvent(6)}));
    // nScale: an unavailable level is not taken and raises nothing.
    com::putProperty(d(), L::nScale, 3);
    EXPECT_EQ(t.control->level(), 6);
    EXPECT_TRUE(t.log->take().empty());
}

TEST_F(AvailabilityTest, RealScaleFallsBackToTheNearestAvailableLevel) {
    t.control->SetCenter(kTokyoX + 2 * kDegree, kTokyoY);  // levels 3 to 8
    t.log->take();
    // The nearest level is looked for among levels 3 to 8 only. 3125 is finer than all of them, so
    // the finest, 8, is taken.
    com::putProperty(d(), L::nRealScale, 3125);  // level 11 is not there: 8 is the nearest that is
    EXPECT_EQ(t.control->level(), 8);
    // 5000000 lies 1400000 from level 0 (6400000) and 1800000 from level 1 (3200000). With both
    // missing, the coarsest available level is the nearest.
    com::putProperty(d(), L::nRealScale, 5000000);  // level 0 (nearest) is not there: 3
    EXPECT_EQ(t.control->level(), 3);
    EXPECT_EQ(t.log->take(), (std::vector<std::string>{scaleEvent(8), scaleEvent(3)}));
    // Where no level has data the nearest level is taken as asked.
    t.control->SetCenter(kTokyoX + 10 * kDegree, kTokyoY);
    // An empty mask must not block the put, otherwise a host could not change the scale at all
    // outside the data.
    com::putProperty(d(), L::nRealScale, 3125);
    EXPECT_EQ(t.control->level(), 11);
}

TEST_F(AvailabilityTest, AutoRedirectMovesToTheNearestAvailableLevelWithTheCentre) {
    // Level 11 exists at Tokyo but not in the eastern area, so the move east is what puts it out
    // of reach.
    t.control->setLevel(11);
    t.log->take();
    // Off: the level stays where the data has none.
    t.control->SetCenter(kTokyoX + 2 * kDegree, kTokyoY);
    EXPECT_EQ(t.control->level(), 11);
    // Goes back to where level 11 has data before the switch is turned on, so that the next move
    // alone causes the redirect.
    t.control->SetCenter(kTokyoX, kTokyoY);
    t.log->take();

    com::putProperty(d(), L::bAutoRedirectScale, true);
    EXPECT_TRUE(com::getProperty(d(), L::bAutoRedirectScale).toBool());
    t.control->SetCenter(kTokyoX + 2 * kDegree, kTokyoY);
    EXPECT_EQ(t.control->level(), 8);
    // The order is part of the check: the position is reported first, then the scale that follows
    // from it.
    EXPECT_EQ(t.log->take(), (std::vector<std::string>{centreEvent(kTokyoX + 2 * kDegree, kTokyoY), scaleEvent(8)}));
    // Nowhere any data: nothing to move to.
    t.control->SetCenter(kTokyoX + 10 * kDegree, kTokyoY);
    EXPECT_EQ(t.control->level(), 8);
}

TEST_F(CoreTest, PixelScrollMovesTheCentreByPixels) {
    // Pixel results depend on the view size. With 400 by 300 the middle is (200, 150), the figures
    // used further down.
    t.control->setViewSize(QSize(400, 300));
    t.control->SetCenter(kTokyoX, kTokyoY);
    t.log->take();
    struct Case {
        // Only the sign of the move is expected here. Its size is checked through the pixel
        // position of the old centre.
        int32_t x, y;
        int dLon, dLat;  // signs of the move
    };
    // x > 0 east, y > 0 south (the arrow keys pass (24, 0) for Right and (0, -24) for Up).
    const Case cases[] = {{24, 0, 1, 0}, {-24, 0, -1, 0}, {0, -24, 0, 1}, {0, 24, 0, -1}, {10, 10, 1, -1}, {0, 0, 0, 0}};
    for (const Case& c : cases) {
        // Read anew for every row, because the rows scroll on from each other and never return to
        // the start.
        int32_t lon0, lat0;
        t.control->GetCenter(&lon0, &lat0);
        const uint64_t before = t.control->passRequests();
        EXPECT_TRUE(com::call(d(), L::PixelScroll, c.x, c.y, true).toBool());
        int32_t lon, lat;
        t.control->GetCenter(&lon, &lat);
        // Differences are taken in 64 bits, since subtracting two 32-bit coordinates could
        // overflow.
        auto sign = [](int64_t v) { return v > 0 ? 1 : v < 0 ? -1 : 0; };
        EXPECT_EQ(sign(int64_t{lon} - lon0), c.dLon) << c.x << "," << c.y;
        EXPECT_EQ(sign(int64_t{lat} - lat0), c.dLat) << c.x << "," << c.y;
        // A scroll by (0, 0) still answers TRUE but counts as no move: no event and no pass.
        const bool moved = c.x || c.y;
        EXPECT_EQ(t.log->take().size(), moved ? 1u : 0u);
        EXPECT_EQ(t.control->passRequests(), before + (moved ? 1 : 0));
        // The old centre now lies where the scroll came from.
        if (moved) {
            Variant x(lon0), y(lat0);
            com::call(d(), L::ExchangeCoordinate, Variant::byRef(com::VT_VARIANT, &x), Variant::byRef(com::VT_VARIANT, &y));
            // Scrolling by (24, 0) carries the old centre to x = 176, and (0, -24) carries it to y
            // = 174. One pixel of slack allows for rounding to whole coordinate units and back.
            EXPECT_NEAR(x.toInt32(), 200 - c.x, 1);
            EXPECT_NEAR(y.toInt32(), 150 - c.y, 1);
        }
    }
    // Without refresh the centre moves and no pass is asked for.
    const uint64_t before = t.control->passRequests();
    // The event does not depend on the refresh argument: a host hears of the move even when it
    // wants no drawing yet.
    com::call(d(), L::PixelScroll, 5, 0, false);
    EXPECT_EQ(t.log->take().size(), 1u);
    EXPECT_EQ(t.control->passRequests(), before);
}

TEST_F(CoreTest, ExchangeRoundTripsPixelsAndFollowsZoom) {
    t.control->setViewSize(QSize(640, 480));
    t.control->SetCenter(kTokyoX, kTokyoY);
    for (int level : {0, 6, 9, 13}) {
        t.control->setLevel(level);
        // The last point lies outside the 640 by 480 view. Conversion is plain arithmetic and must
        // not clip to the window.
        for (auto [px, py] : {std::pair{0, 0}, {320, 240}, {639, 479}, {17, 401}, {-50, 900}}) {
            // Both calls work in place: the pixels are overwritten by coordinates, and the same
            // variables then go into the reverse call.
            Variant x(px), y(py);
            ASSERT_TRUE(com::call(d(), L::ExchangePoint, Variant::byRef(com::VT_VARIANT, &x),
                                  Variant::byRef(com::VT_VARIANT, &y))
                            .toBool());
            EXPECT_EQ(x.vt, com::VT_I4);
            ASSERT_TRUE(com::call(d(), L::ExchangeCoordinate, Variant::byRef(com::VT_VARIANT, &x),
                                  Variant::byRef(com::VT_VARIANT, &y))
                            .toBool());
            EXPECT_NEAR(x.toInt32(), px, 1) << level;
            EXPECT_NEAR(y.toInt32(), py, 1) << level;
        }
    }
    // The centre is the view's middle; the map rectangle's corners are west, north, east, south.
    Variant cx(kTokyoX), cy(kTokyoY);
    com::call(d(), L::ExchangeCoordinate, Variant::byRef(com::VT_VARIANT, &cx), Variant::byRef(com::VT_VARIANT, &cy));
    // Exact, with no pixel of slack, because the centre is the anchor of the conversion.
    EXPECT_EQ(cx.toInt32(), 320);
    EXPECT_EQ(cy.toInt32(), 240);
    int32_t w, n, e, s;
    EXPECT_TRUE(com::call(d(), L::GetMapRect, Variant::byRef(com::VT_I4, &w), Variant::byRef(com::VT_I4, &n),
                          Variant::byRef(com::VT_I4, &e), Variant::byRef(com::VT_I4, &s))
                    .toBool());
    EXPECT_LT(w, kTokyoX);
    EXPECT_GT(e, kTokyoX);
    EXPECT_GT(n, kTokyoY);
    EXPECT_LT(s, kTokyoY);
    // The loop above ended at level 13, so both widths are measured at that level. Only the zoom
    // differs between them.
    const int64_t width100 = int64_t{e} - w;
    // Zoom 200%: the same window shows half the ground.
    com::putProperty(d(), L::nZoomX, int16_t(200));
    com::putProperty(d(), L::nZoomY, int16_t(200));
    com::call(d(), L::GetMapRect, Variant::byRef(com::VT_I4, &w), Variant::byRef(com::VT_I4, &n),
              Variant::byRef(com::VT_I4, &e), Variant::byRef(com::VT_I4, &s));
    EXPECT_NEAR(static_cast<double>(int64_t{e} - w), width100 / 2.0, width100 * 0.01);
    EXPECT_EQ(com::getProperty(d(), L::nZoomX).toInt32(), 200);
    // A zoom of 0 would leave the pixel scale undefined, so the put raises an error.
    EXPECT_THROW(com::putProperty(d(), L::nZoomY, int16_t(0)), com::DispatchException);
    // Something that is no number answers FALSE.
    Variant bad("left"), y(3);
    // One unusable argument is enough for FALSE, even though the other is a good number. The call
    // answers and does not raise.
    EXPECT_FALSE(com::call(d(), L::ExchangePoint, Variant::byRef(com::VT_VARIANT, &bad), Variant::byRef(com::VT_VARIANT, &y))
                     .toBool());
}

TEST_F(CoreTest, DisplaySwitchesAskForAPassOnlyWhenThePictureChanges) {
    struct Case {
        com::DISPID id;
        bool initial;
        bool draws;  // a change alters the picture
    };
    // The initial column also pins the defaults of a fresh control. bDrawInterrupt is the one row
    // that is stored without asking for a pass.
    const Case cases[] = {{L::bDispChar, true, true},     {L::bDispMark, true, true},      {L::bDispMono, false, true},
                          {L::bDispKunsen, false, true},  {L::bInvertColor, false, true},  {L::bHasCharEdge, true, true},
                          {L::bCursor, true, true},       {L::bLGage, false, true},        {L::bDrawInterrupt, true, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(com::getProperty(d(), c.id).toBool(), c.initial) << c.id;
        uint64_t before = t.control->passRequests();
        com::putProperty(d(), c.id, !c.initial);
        EXPECT_EQ(com::getProperty(d(), c.id).toBool(), !c.initial) << c.id;
        EXPECT_EQ(t.control->passRequests(), before + (c.draws ? 1 : 0)) << c.id;
        before = t.control->passRequests();
        // The put compares with the stored value first, so repeating it costs no redraw.
        com::putProperty(d(), c.id, !c.initial);  // the same again: nothing
        EXPECT_EQ(t.control->passRequests(), before) << c.id;
    }
    // Every switch was left reversed by the loop, so the view's copy must show the opposite of the
    // defaults. That includes drawInterrupt, which caused no pass.
    const MapViewState v = t.control->view();
    EXPECT_FALSE(v.switches.dispChar);
    EXPECT_TRUE(v.switches.dispMono);
    EXPECT_FALSE(v.switches.drawInterrupt);
}

TEST_F(AvailabilityTest, MonochromeReachesTheInstalledSources) {
    com::putProperty(d(), L::bDispMono, true);
    EXPECT_TRUE(source->monochrome);
    // The colour mode is applied by the source itself, so redrawing what is already loaded is not
    // enough and the pass must include the data.
    EXPECT_NE(t.control->takePendingReasons() & chartview::kPassData, 0u);
    com::putProperty(d(), L::bDispMono, false);
    EXPECT_FALSE(source->monochrome);
}

TEST_F(CoreTest, PrintQualityStoresCoarseResolutionsAsTheDevicesOwn) {
    // The boundary lies between 95 and 96: in these rows 4, 50 and 95 read back as -1, while 96
    // and above, and 3 and below, stay as put.
    const std::pair<int16_t, int16_t> cases[] = {{300, 300}, {150, 150}, {96, 96}, {95, -1}, {50, -1},
                                                 {4, -1},    {3, 3},     {0, 0},   {-1, -1}};
    for (auto [put, read] : cases) {
        com::putProperty(d(), L::PrintQuality, put);
        EXPECT_EQ(com::getProperty(d(), L::PrintQuality).toInt32(), read) << put;
    }
}

// Makes the array argument of the flag calls, indexed from 0. An empty list gives an array with no
// elements, which the colour set test uses as bad input.
Variant block(std::initializer_list<int> values, com::VARTYPE vt = com::VT_I2) {
    com::SafeArray a(vt, static_cast<uint32_t>(values.size()), 0);
    int32_t i = 0;
    for (int v : values) {
        // Hosts pass their 16-bit masks as signed shorts.
        a.set(i++, vt == com::VT_I2 ? Variant(static_cast<int16_t>(v)) : Variant(static_cast<int32_t>(v)));
    }
    return Variant(std::move(a));
}

TEST_F(CoreTest, LayerFlagBlocksRoundTripExactly) {
    // The index k pairs each setter with its getter, so the two lists must keep the same order.
    const com::DISPID setters[] = {L::SetCharFlags, L::SetMarkFlags, L::SetVectorFlags};
    const com::DISPID getters[] = {L::GetCharFlags, L::GetMarkFlags, L::GetVectorFlags};
    for (int k = 0; k < 3; ++k) {
        Variant current;
        com::call(d(), getters[k], Variant::byRef(com::VT_VARIANT, &current));
        ASSERT_EQ(current.vt, com::VT_ARRAY | com::VT_I2);
        com::SafeArray all = com::SafeArray::copyOf(current.parray);
        ASSERT_EQ(all.size(), 16u);
        // Every layer is on by default. The cast is needed because the element is a signed short,
        // where 0xFFFF reads as -1.
        for (int32_t i = 0; i < 16; ++i) EXPECT_EQ(static_cast<uint16_t>(all.at(i).iVal), 0xFFFF);

        // A block with single bits and the top bit set comes back unchanged; hosts' u16 fields
        // arrive as VT_I4 just as well.
        const Variant given = block({0x8001, 0, 1, 2, 4, 8, 0x10, 0x20, 0x40, 0x80, 0x100, 0x7FFF, 0xFFFF, 0x1234, 0xABCD, 3},
                                    k == 1 ? com::VT_I4 : com::VT_I2);
        // The whole block counts as one change: sixteen new masks ask for a single pass.
        uint64_t before = t.control->passRequests();
        EXPECT_TRUE(com::call(d(), setters[k], given).toBool());
        EXPECT_EQ(t.control->passRequests(), before + 1);
        Variant back;
        com::call(d(), getters[k], Variant::byRef(com::VT_VARIANT, &back));
        com::SafeArray got = com::SafeArray::copyOf(back.parray);
        com::SafeArray sent = com::SafeArray::copyOf(given.parray);
        for (int32_t i = 0; i < 16; ++i)
            EXPECT_EQ(static_cast<uint16_t>(got.at(i).toInt64()), static_cast<uint16_t>(sent.at(i).toInt64())) << i;
        // The same block again draws nothing anew.
        before = t.control->passRequests();
        com::call(d(), setters[k], given);
        EXPECT_EQ(t.control->passRequests(), before);
    }
    // The mark block was the one sent as VT_I4, so this also shows its top bit reaching the view
    // state intact.
    EXPECT_EQ(t.control->view().markFlags[0], 0x8001);
    // Unreadable blocks raise an error and change nothing.
    for (const Variant& bad : {block({1, 2, 3}), Variant(int32_t(5)), Variant("ffff")})
        EXPECT_THROW(com::call(d(), L::SetCharFlags, bad), com::DispatchException);
    // Still the first word of the block set in the loop, so none of the refused calls overwrote
    // the flags.
    EXPECT_EQ(t.control->view().charFlags[0], 0x8001);
}

// What the map's codes look like in the standard set: each code goes through GeoStore's
// colour-entry table (or, for texts, the text-colour table) to the entry it is drawn in.
TEST(StandardColours, TheCodesOfTheMapReachColoursOfTheirOwnThatShowOnLandAndPaper) {
    // The tests on lines and texts need two background colours from this set: entry 1 for land and
    // the last entry, 255, for paper.
    const QList<QRgb> set = chartview::builtInColourSet(0);
    ASSERT_EQ(set.size(), 256);
    const QRgb paper = set.back(), land = set[1];
    // Sum of the differences of the three channels, from 0 for equal colours to 765 between black
    // and white.
    auto distance = [](QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
    };
    // A plain entry of the colour cube: every channel a multiple of 51.
    auto cube = [](QRgb c) { return qRed(c) % 51 == 0 && qGreen(c) % 51 == 0 && qBlue(c) % 51 == 0; };
    struct Case {
        const char* what;
        std::vector<uint32_t> codes;
        bool mustShow;  // a line on land and on paper
    };
    const std::vector<Case> cases = {
        {"roads by type and toll", {17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31}, true},
        {"railways", {50, 51, 52, 57, 66, 73}, true},
        {"areas", {58, 81, 91, 97, 114, 149, 160, 161}, false},
    };
    for (const Case& c : cases) {
        for (uint32_t code : c.codes) {
            SCOPED_TRACE(::testing::Message() << c.what << " code " << code);
            // A map code is not a palette index. It must go through GeoStore's table first, as the
            // drawing does.
            const QRgb colour = set[geostore::gdi::GetColorEntryNumber(code)];
            EXPECT_FALSE(cube(colour)) << "a plain colour-cube entry";
            // Areas are only required to have a colour of their own. They are surfaces, so no
            // contrast with paper or land is asked of them.
            if (c.mustShow) {
                EXPECT_GT(distance(colour, paper), 120);
                EXPECT_GT(distance(colour, land), 120);
            }
        }
    }
    // The building shadow (palette index 161): darker than the buildings it falls beside.
    const QRgb shadow = set[161], building = set[geostore::gdi::GetColorEntryNumber(161)];
    EXPECT_LT(qGray(shadow), qGray(building));
    // The spread between the strongest and the weakest channel measures how coloured the entry is;
    // equal channels would be pure grey.
    EXPECT_LE(std::max({qRed(shadow), qGreen(shadow), qBlue(shadow)}) - std::min({qRed(shadow), qGreen(shadow), qBlue(shadow)}), 40)
        << "a shadow is greyish";
    // Texts of every text code but the white halo code read on paper.
    for (int nibble = 0; nibble < 16; ++nibble) {
        // Text codes carry their number in the high four bits. Code 0 uses entry 0 and the others
        // follow from 170: nibble 1 gives 170, nibble 15 gives 184. Entry 181 belongs to nibble
        // 12, code 192, the white halo, which could not stand out on paper.
        const int entry = nibble == 0 ? 0 : 169 + nibble;
        if (entry == 181) continue;
        EXPECT_GT(distance(set[entry], paper), 250) << "text code " << (nibble << 4);
    }
}

TEST_F(CoreTest, ColourSetsAsAnArrayOrAsANumber) {
    // Reads the custom set as a container would, through IViewObject. S_OK means a custom set
    // exists, S_FALSE that a built-in one is in use. The palette is allocated for the caller, so
    // it is copied into the list and then freed here.
    auto colorSet = [&](QList<QRgb>& out) {
        com::Ptr<control::IViewObject> view = com::Ptr<com::IUnknown>(t.control->identity()).query<control::IViewObject>();
        control::LOGPALETTE* palette = nullptr;
        const com::HRESULT hr = view->GetColorSet(control::DVASPECT_CONTENT, -1, &palette);
        out.clear();
        if (palette) {
            EXPECT_EQ(palette->palVersion, 0x300);
            for (uint16_t i = 0; i < palette->palNumEntries; ++i)
                out.push_back(qRgb(palette->palPalEntry[i].peRed, palette->palPalEntry[i].peGreen,
                                   palette->palPalEntry[i].peBlue));
        }
        if (palette) com::CoTaskMemFree(palette);
        return hr;
    };
    // A fresh control: the built-in set 0, no custom set.
    QList<QRgb> got;
    EXPECT_EQ(com::getProperty(d(), L::nPaletteNumber).toInt32(), 0);
    EXPECT_EQ(colorSet(got), com::S_FALSE);
    // A number selects that built-in set.
    Variant six(int16_t(6));
    EXPECT_TRUE(com::call(d(), L::SetColorSet, Variant::byRef(com::VT_VARIANT, &six)).toBool());
    EXPECT_EQ(com::getProperty(d(), L::nPaletteNumber).toInt32(), 6);
    EXPECT_EQ(colorSet(got), com::S_FALSE);
    EXPECT_EQ(t.control->view().colours, chartview::builtInColourSet(6));
    // Guards the checks on sets 6 and 7: if the two were equal, a failed switch between them would
    // go unnoticed.
    EXPECT_NE(chartview::builtInColourSet(6), chartview::builtInColourSet(7));

    // An array of palette-relative colours becomes the custom set.
    com::SafeArray colours(com::VT_I4, 256, 0);
    QList<QRgb> expected;
    for (int32_t i = 0; i < 256; ++i) {
        // The layout is 0x02bbggrr, with the high byte marking a palette-relative colour. For i =
        // 1 the value is 0x0201FE5B: red 91, green 254, blue 1. Red and blue differ in every
        // entry, so swapping them would show.
        colours.set(i, Variant(static_cast<int32_t>(0x02000000 | (i << 16) | ((255 - i) << 8) | (i ^ 0x5A))));
        expected.push_back(qRgb(i ^ 0x5A, 255 - i, i));
    }
    Variant array{com::SafeArray(colours)};
    EXPECT_TRUE(com::call(d(), L::SetColorSet, Variant::byRef(com::VT_VARIANT, &array)).toBool());
    // While a custom set is in use the number reads -1.
    EXPECT_EQ(com::getProperty(d(), L::nPaletteNumber).toInt32(), -1);
    EXPECT_EQ(colorSet(got), com::S_OK);
    EXPECT_EQ(got, expected);
    EXPECT_EQ(t.control->view().colours, expected);

    // A built-in number replaces it; -1 then has nothing to go back to.
    com::putProperty(d(), L::nPaletteNumber, 7);
    EXPECT_EQ(colorSet(got), com::S_FALSE);
    EXPECT_EQ(t.control->view().colours, chartview::builtInColourSet(7));
    EXPECT_THROW(com::putProperty(d(), L::nPaletteNumber, -1), com::DispatchException);
    // Built-in sets are numbered from 0, so the count itself is the first number out of range.
    EXPECT_THROW(com::putProperty(d(), L::nPaletteNumber, chartview::kBuiltInColourSets), com::DispatchException);
    // What is neither answers FALSE and changes nothing.
    for (Variant bad : {Variant(int16_t(99)), Variant("red"), Variant(), block({})}) {
        EXPECT_FALSE(com::call(d(), L::SetColorSet, Variant::byRef(com::VT_VARIANT, &bad)).toBool());
    }
    EXPECT_EQ(com::getProperty(d(), L::nPaletteNumber).toInt32(), 7);
}

TEST_F(CoreTest, StoredMembersReadBackWhatWasPut) {
    struct Case {
        com::DISPID id;
        Variant initial;
        Variant put;
    };
    // Values are stored as given, without a range check in these rows: a cursor height of -7 and a
    // dither pattern of -2 read back unchanged.
    const Case cases[] = {
        {L::nCursorWidth, Variant(int32_t(1000)), Variant(int32_t(2500))},
        {L::nCursorHeight, Variant(int32_t(1000)), Variant(int32_t(-7))},
        {L::nCursorType, Variant(int32_t(0)), Variant(int32_t(1))},
        {L::bLGage, Variant(false), Variant(true)},
        {L::DitherPattern, Variant(int16_t(0)), Variant(int16_t(-2))},
        {L::Enabled, Variant(true), Variant(false)},
        {L::Appearance, Variant(int16_t(1)), Variant(int16_t(0))},
        {L::ScrollBars, Variant(false), Variant(true)},
        {L::bAutoRedirectScale, Variant(false), Variant(true)},
    };
    for (const Case& c : cases) {
        // Comparing as 64-bit integers lets one loop serve the boolean, short and long members.
        EXPECT_EQ(com::getProperty(d(), c.id).toInt64(), c.initial.toInt64()) << c.id;
        com::putProperty(d(), c.id, c.put);
        EXPECT_EQ(com::getProperty(d(), c.id).toInt64(), c.put.toInt64()) << c.id;
    }
}

TEST_F(CoreTest, TheFontExistsFromCreationAndAPutAsksForAPass) {
    Variant font = com::getProperty(d(), L::Font);
    ASSERT_EQ(font.vt, com::VT_DISPATCH);
    ASSERT_NE(font.pdispVal, nullptr);
    const uint64_t before = t.control->passRequests();
    // Puts back the very object just read. Unlike the display switches, a font put asks for a pass
    // even then.
    com::putProperty(d(), L::Font, font);
    EXPECT_EQ(t.control->passRequests(), before + 1);
    // The put took a copy: the control keeps its own object.
    Variant again = com::getProperty(d(), L::Font);
    // Because of the copy, later changes to the host's font object do not reach the control
    // without another put.
    EXPECT_NE(again.pdispVal, font.pdispVal);
    com::call(d(), L::Refresh);
    EXPECT_NE(t.control->pendingReasons() & chartview::kPassRefresh, 0u);
}

TEST(PlaceNames, FromTheInstalledMapsPoliticalTable) {
    // The folder has to be in place before the sources are made from it.
    installPlacesFolder();
    auto sources = chartview::makeInstalledSources();
    TestControl t;
    t.control->setSourcesForTests(sources.get());
    com::IDispatch* d = t.dispatch();
    // The code joins prefecture and city: 13 is Tokyo and 101 the ward within it. GetPrefName and
    // GetCityName both take the whole five-digit number.
    EXPECT_EQ(com::call(d, L::GetPrefCode, kTokyoX, kTokyoY).toInt32(), 13101);
    EXPECT_EQ(com::call(d, L::GetPrefName, 13101).toString(), "東京都");
    EXPECT_EQ(com::call(d, L::GetCityName, 13101).toString(), "Chiyodaku");
    // The land name keeps the blanks inside the city's name, whereas GetCityName returns it
    // without them, so the two spellings differ on purpose.
    EXPECT_EQ(com::call(d, L::GetLandNameEx, kTokyoX, kTokyoY).toString(), "東京都 Chiyoda  ku");
    // GetLandName takes no position and uses the centre, so the centre must be moved first.
    t.control->SetCenter(kTokyoX, kTokyoY);
    EXPECT_EQ(com::call(d, L::GetLandName).toString(), "東京都 Chiyoda  ku");
    // Inside and outside the data.
    EXPECT_EQ(static_cast<uint32_t>(com::call(d, L::GetScaleMask).toInt32()) & 0x08000000u, 0x08000000u);
    // A place outside the data gives code 0 and empty texts, not an error.
    EXPECT_EQ(com::call(d, L::GetPrefCode, 130 * kDegree, 33 * kDegree).toInt32(), 0);
    EXPECT_EQ(com::call(d, L::GetLandNameEx, 130 * kDegree, 33 * kDegree).toString(), "");
    EXPECT_EQ(com::call(d, L::GetPrefName, 0).toString(), "");
    t.control->SetCenter(130 * kDegree, 33 * kDegree);
    EXPECT_EQ(com::call(d, L::GetScaleMask).toInt32(), 0);
    EXPECT_EQ(com::call(d, L::GetLandName).toString(), "");
    EXPECT_TRUE(com::call(d, L::ResetMap).toBool());
    t.control->setSourcesForTests(nullptr);
}

TEST(PlaceNames, WithoutMapsEverythingIsEmpty) {
    FixedSources none;
    TestControl t;
    t.control->setSourcesForTests(&none);
    com::IDispatch* d = t.dispatch();
    EXPECT_EQ(com::call(d, L::GetPrefCode, kTokyoX, kTokyoY).toInt32(), 0);
    EXPECT_EQ(com::call(d, L::GetPrefName, 13101).toString(), "");
    EXPECT_EQ(com::call(d, L::GetCityName, 13101).toString(), "");
    EXPECT_EQ(com::call(d, L::GetLandName).toString(), "");
    // The answer reports that there is no map to reset, yet the pass is still requested with the
    // reset reason.
    EXPECT_FALSE(com::call(d, L::ResetMap).toBool());
    EXPECT_NE(t.control->takePendingReasons() & chartview::kPassReset, 0u);
    t.control->setSourcesForTests(nullptr);
}

}  // namespace

namespace {

TEST(InstalledSources, TheRefererComesFromTheControlsSettings) {
    // Made before the setting is written, so it shows the default referer.
    auto plain = chartview::makeInstalledSources();
    plain->wrap();
    EXPECT_EQ(CMomIOWrap::GetReferer(), "ChartView32");
    registry::Key key;
    ASSERT_EQ(registry::createKey(registry::HKEY_LOCAL_MACHINE, chartview::kControlOptionsKey, registry::KEY_ALL_ACCESS, key),
              registry::ERROR_SUCCESS);
    key.setString(chartview::kRefererValue, "https://maps.example.test/viewer");
    // A second object is made after the key is written; the first is not expected to pick up the
    // change.
    auto set = chartview::makeInstalledSources();
    EXPECT_FALSE(set->isOpen());  // nothing installed
    EXPECT_EQ(CMomIOWrap::GetReferer(), "https://maps.example.test/viewer");
    // The referer sits behind static members and is shared by the whole process, so it is cleared
    // to keep this value out of later tests.
    CMomIOWrap::SetReferer(nullptr);
}

}  // namespace
