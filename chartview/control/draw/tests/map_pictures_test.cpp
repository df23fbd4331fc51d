// The map as a user sees it: the control hosted on maps written with testing/mapfolder, drawn
// offscreen at a fixed size and three scales and compared with the pictures kept beside this test
// (pictures/*.png, compared as testing/picture_compare.h says), the map's own marks from the stock
// sheet, plus one picture per mended fault
// (road widths by class and scale, a text spot's pixels, a restyled spot shown without Refresh, a
// label below its icon, the router's route, a road's name over a route).
//
// The pictures are made again, on purpose only, by
//
//     TORVEK_REGENERATE_PICTURES=1 ctest -R chartview_picture_tests
//
// from the build folder; look at them before committing them.
#include "chartview/chartview_ids.h"
#include "chartview/control/draw/map_drawing.h"
#include "chartview/control/lumvix_control.h"
#include "chartview/control/map_sources.h"
#include "chartview/control/spots/spot_layer.h"
#include "geofetch/source/tk2_mom_io.h"
#include "geofetch/tkcontrol/map_tag.h"
#include "geostore/byte_order.h"
#include "geostore/coord_unit.h"
#include "geostore/geometry/tk_point.h"
#include "geostore/scale_level.h"
#include "geostore/unit_code.h"
#include "platform/com/class_registry.h"
#include "platform/com/gui/ole_picture.h"
#include "platform/com/stream.h"
#include "testing/data_root.h"
#include "testing/event_pump.h"
#include "testing/mapfolder/map_folder_builder.h"
#include "testing/mapfolder/map_tables.h"
#include "testing/mapfolder/road_network.h"
#include "testing/picture_compare.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace torvek_testing;

constexpr int32_t kDegree = geostore::kUnitsPerDegree;
constexpr uint32_t kLevel7 = 0x02000000;  // 1:50,000
constexpr uint32_t kLevel9 = 0x08000000;  // 1:12,500
constexpr QSize kPictureSize(320, 240);

QApplication& app() {
    if (auto* a = qobject_cast<QApplication*>(QCoreApplication::instance())) return *a;
    static int argc = 1;
    static char name[] = "chartview_picture_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* a = new QApplication(argc, argv);
    return *a;
}

using torvek_testing::pumpUntil;

class Sources : public chartview::MapSources {
public:
    explicit Sources(CMomIO* source) { wrap_.AddSource(source); }
    CMomIOWrap* wrap() override { return &wrap_; }
    bool isOpen() override { return true; }
    bool reset() override { return true; }
    uint64_t generation() const override { return 1; }

private:
    CMomIOWrap wrap_;
};

// The middle of a level-9 unit near Tokyo: every map here is drawn around it.
CTKPoint256 middle() {
    const CTKUnitCode unit(CTKPoint256(139 * kDegree + 700 * 256, 35 * kDegree + 600 * 256), kLevel9);
    const CTKPoint256 corner = unit.opGetCorner(), far = unit.opGetMovedCode(1, 1).opGetCorner();
    return CTKPoint256(corner.x + (far.x - corner.x) / 2, corner.y + (far.y - corner.y) / 2);
}

CTKPoint256 offset(int32_t x, int32_t y) { return CTKPoint256(middle().x + x, middle().y + y); }

// The route tests' two crossing roads, on the drawing levels 1:12,500 and 1:50,000.
void writeCrossingRoads(MapFolderBuilder& builder) {
    RoadNetworkDescription d = crossRoads(offset(-5000, -4000), kLevel9);
    d.levels = {kLevel9, kLevel7};
    for (RoadDescription& r : d.roads) r.topLevel = 1;
    writeRoadNetwork(builder, d);
}

// A note position at an offset from the middle, on its unit's note extent of 320 x 240.
std::pair<int16_t, int16_t> notePosition(int32_t x, int32_t y) {
    const CTKUnitCode unit(middle(), kLevel9);
    const CTKPoint256 corner = unit.opGetCorner(), far = unit.opGetMovedCode(1, 1).opGetCorner();
    const CTKPoint256 p = offset(x, y);
    return {int16_t(int64_t{p.x - corner.x} * 320 / (far.x - corner.x)),
            int16_t(int64_t{p.y - corner.y} * 240 / (far.y - corner.y))};
}

// Four north-south roads of width classes 0 to 3 side by side (west to east, 1,500 apart), an
// expressway and a national road east-west, a railway and a river, and two coloured notes.
constexpr int32_t kWidthRoadX[4] = {-2250, -750, 750, 2250};

void writeOwnMap(MapFolderBuilder& builder) {
    RoadNetworkDescription d;
    d.levels = {kLevel9, kLevel7};
    for (int w = 0; w < 4; ++w) {
        RoadDescription r;
        r.points = {offset(kWidthRoadX[w], -6000), offset(kWidthRoadX[w], 6000)};
        r.roadClass = 3;
        r.widthClass = w;
        r.topLevel = 1;
        d.roads.push_back(r);
    }
    RoadDescription expressway;
    expressway.points = {offset(-9000, 3000), offset(9000, 3000)};
    expressway.roadClass = 8;
    expressway.widthClass = 3;
    expressway.topLevel = 1;
    RoadDescription national;
    national.points = {offset(-9000, -3000), offset(9000, -3000)};
    national.roadClass = 2;
    national.widthClass = 2;
    national.topLevel = 1;
    d.roads.push_back(expressway);
    d.roads.push_back(national);
    writeRoadNetwork(builder, d);
    for (uint32_t level : {kLevel9, kLevel7}) {
        // A railway of the first railway class (code 50) and a river (code 80).
        addPolylines(builder, level, geostore::tagBE("DRLW"),
                     {{50, {offset(-9000, -5000), offset(0, -1000), offset(9000, 5000)}}});
        addPolylines(builder, level, geostore::tagBE("DRVR"),
                     {{80, {offset(-9000, 5500), offset(-3000, 4500), offset(3000, 5500), offset(9000, 4500)}}});
    }
    // Two notes in the middle unit, in the text colours of codes 0x10 and 0x20 (positions on an
    // extent of 320 x 240).
    Note blue, red;
    blue.name = red.name = "\x93\x8c\x8b\x9e";  // two characters, Shift-JIS
    blue.fontSize = red.fontSize = 12;
    blue.colour = 0x10;
    red.colour = 0x20;
    const CTKUnitCode unit(middle(), kLevel9);
    blue.positions = {notePosition(-1500, 1500), notePosition(-1100, 1500)};
    red.positions = {notePosition(1500, -1500), notePosition(1900, -1500)};
    builder.unit(unit).objects.push_back({geostore::tagBE("DFNM"), noteBlock(640, 480, {{blue, red}, {}, {}})});
}

// A road east-west through the middle, its name (two characters, text code 0x10) written on it.
void writeNamedRoad(MapFolderBuilder& builder) {
    RoadNetworkDescription d;
    d.levels = {kLevel9, kLevel7};
    RoadDescription road;
    road.points = {offset(-9000, 0), offset(9000, 0)};
    road.roadClass = 3;
    road.widthClass = 2;
    road.topLevel = 1;
    d.roads.push_back(road);
    writeRoadNetwork(builder, d);
    Note name;
    name.name = "\x93\x8c\x8b\x9e";
    name.fontSize = 12;
    name.colour = 0x10;
    const CTKUnitCode unit(middle(), kLevel9);
    name.positions = {notePosition(-200, 0), notePosition(200, 0)};
    builder.unit(unit).objects.push_back({geostore::tagBE("DFNM"), noteBlock(640, 480, {{name}, {}, {}})});
}

::testing::AssertionResult matchesReference(const QImage& drawn, const std::string& name) {
    return matchesReferencePicture(drawn, "chartview/control/draw/tests/pictures", name);
}

class MapPictures : public ::testing::Test {
protected:
    void open(const std::function<void(MapFolderBuilder&)>& write, const std::string& folderName) {
        app();
        MapFolderBuilder builder;
        builder.bmlMask = 0;  // only the levels the map writes
        write(builder);
        const auto folder = dataRoot() / folderName;
        builder.write(folder);
        io = com::make<CTK2MomIO>();
        ASSERT_TRUE(io->Init(folder.c_str()));
        sources = std::make_unique<Sources>(io.get());
        control = com::make<chartview::Lumvix>();
        control->setSourcesForTests(sources.get());
        ASSERT_TRUE(control->SetCenter(middle().x, middle().y));
        control->setCursor(false);
        control->setViewSize(kPictureSize);
    }
    void TearDown() override {
        if (control) control->Close();
        control = nullptr;
    }
    QImage pictureAt(int32_t realScale) {
        control->setRealScale(realScale);
        QImage image(kPictureSize, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        static_cast<chartview::draw::MapDrawing&>(*control).drawContent(painter, image.rect(), {});
        return image;
    }
    com::Ptr<com::IDispatch> self() { return com::Ptr<com::IUnknown>(control->identity()).query<com::IDispatch>(); }

    com::Ptr<CTK2MomIO> io;
    std::unique_ptr<Sources> sources;
    com::Ptr<chartview::Lumvix> control;
};

struct MapCase {
    const char* name;
    void (*write)(MapFolderBuilder&);
};

class ThreeScales : public MapPictures, public ::testing::WithParamInterface<MapCase> {};

TEST_P(ThreeScales, EachScaleMatchesItsReference) {
    open(GetParam().write, GetParam().name);
    for (int32_t scale : {50000, 12500, 6250}) {
        SCOPED_TRACE(scale);
        const QImage drawn = pictureAt(scale);
        ASSERT_EQ(drawn.size(), kPictureSize);
        EXPECT_TRUE(matchesReference(drawn, std::string(GetParam().name) + "-" + std::to_string(scale)));
    }
}

INSTANTIATE_TEST_SUITE_P(Maps, ThreeScales,
                         ::testing::Values(MapCase{"crossing-roads", writeCrossingRoads}, MapCase{"own-map", writeOwnMap}),
                         [](const auto& info) { return std::string(info.param.name) == "own-map" ? "OwnMap" : "CrossingRoads"; });

// The run of non-paper pixels through column x on row y, widened both ways.
int runWidth(const QImage& picture, int x, int y, QRgb paper) {
    if ((picture.pixel(x, y) & 0xFFFFFF) == (paper & 0xFFFFFF)) return 0;
    int left = x, right = x;
    while (left > 0 && (picture.pixel(left - 1, y) & 0xFFFFFF) != (paper & 0xFFFFFF)) --left;
    while (right + 1 < picture.width() && (picture.pixel(right + 1, y) & 0xFFFFFF) != (paper & 0xFFFFFF)) ++right;
    return right - left + 1;
}

// A road's drawn width: the narrowest run near its column on rows away from everything else.
int drawnWidth(const QImage& picture, int column, QRgb paper) {
    int best = 0;
    for (int dx = -3; dx <= 3 && best == 0; ++dx) {
        const int x = column + dx;
        if (x < 0 || x >= picture.width()) continue;
        best = runWidth(picture, x, picture.height() / 2 + 4, paper);
    }
    return best;
}

TEST_F(MapPictures, RoadWidthsFollowTheirClassAndScaleAndNeverVanish) {
    open(writeOwnMap, "widths");
    int previousScale[4] = {0, 0, 0, 0};
    for (int32_t scale : {12500, 6250}) {
        SCOPED_TRACE(scale);
        const QImage drawn = pictureAt(scale);
        const QRgb paperHere = drawn.pixel(2, drawn.height() / 2 + 4);
        int previousClass = 0;
        for (int w = 0; w < 4; ++w) {
            SCOPED_TRACE(w);
            const CTKPoint256 at = offset(kWidthRoadX[w], 0);
            com::Variant x(at.x), y(at.y);
            ASSERT_TRUE(control->ExchangeCoordinate(&x, &y));
            const int width = drawnWidth(drawn, x.toInt32(), paperHere);
            EXPECT_GE(width, 1) << "a road is at least one pixel wide";
            EXPECT_GE(width, previousClass) << "a wider class is never drawn narrower";
            EXPECT_GE(width, previousScale[w]) << "a finer scale never draws a road narrower";
            previousClass = width;
            previousScale[w] = width;
        }
        if (scale == 6250) {
            // The widest class: 13 m is 2.1 mm on paper at 1:6,250, drawn at a quarter on the
            // screen (0.5 mm): two pixels at 96 dots per inch.
            EXPECT_EQ(previousClass, 2);
        }
    }
    EXPECT_TRUE(matchesReference(pictureAt(6250), "widths-6250"));
}

// ---- the map's own marks ----------------------------------------------------------------------

// Twelve marks of the map's notes, four by three around the middle over the crossing roads: a
// station, a fuel stand, parking, a hospital, a school, a shrine, a temple, a police box, a post
// office, a hot spring, a restaurant and a convenience store (their numbers in the stock sheet).
constexpr int16_t kMarkNumbers[12] = {16, 26, 28, 54, 49, 60, 61, 44, 46, 74, 123, 140};

void writeMarks(MapFolderBuilder& builder) {
    writeCrossingRoads(builder);
    const CTKUnitCode unit(middle(), kLevel9);
    const CTKPoint256 corner = unit.opGetCorner(), far = unit.opGetMovedCode(1, 1).opGetCorner();
    std::vector<Note> marks;
    for (int i = 0; i < 12; ++i) {
        const CTKPoint256 p = offset((i % 4 - 1) * 1400 - 700, (1 - i / 4) * 1300);
        Note mark;
        mark.kind = 2;
        mark.markCode = kMarkNumbers[i];
        mark.positions = {{int16_t(int64_t{p.x - corner.x} * 320 / (far.x - corner.x)),
                           int16_t(int64_t{p.y - corner.y} * 240 / (far.y - corner.y))}};
        marks.push_back(mark);
    }
    builder.unit(unit).objects.push_back({geostore::tagBE("DFNM"), noteBlock(640, 480, {marks, {}, {}})});
}

TEST_F(MapPictures, TheMapsMarksShowTheirPlacesFromTheStockSheet) {
    open(writeMarks, "marks");
    const QImage drawn = pictureAt(12500);
    // Each mark is a picture of its own where it stands: the middles of any two differ.
    std::vector<QImage> seen;
    for (int i = 0; i < 12; ++i) {
        const CTKPoint256 at = offset((i % 4 - 1) * 1400 - 700, (1 - i / 4) * 1300);
        com::Variant x(at.x), y(at.y);
        ASSERT_TRUE(control->ExchangeCoordinate(&x, &y));
        const QImage middleOfMark = drawn.copy(x.toInt32() - 6, y.toInt32() - 6, 12, 12);
        for (const QImage& other : seen) EXPECT_NE(middleOfMark, other) << "mark " << kMarkNumbers[i];
        seen.push_back(middleOfMark);
    }
    EXPECT_TRUE(matchesReference(drawn, "marks-12500"));
}

// ---- spots over the map ----------------------------------------------------------------------

com::Ptr<com::IDispatch> newSpot() {
    com::Ptr<com::IDispatch> spot;
    if (com::CoCreateInstance(chartview::CLSID_SpotObject, nullptr, com::CLSCTX_INPROC_SERVER, chartview::DIID_ISpotObject,
                              spot.putVoid()) != com::S_OK)
        return nullptr;
    return spot;
}

// The pixels where two pictures differ.
QRect changedArea(const QImage& a, const QImage& b, int* count = nullptr) {
    QRect changed;
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) changed |= QRect(x, y, 1, 1), ++n;
    if (count) *count = n;
    return changed;
}

int pixelsOf(const QImage& picture, QRgb colour, const QRect& within) {
    int n = 0;
    for (int y = within.top(); y <= within.bottom(); ++y)
        for (int x = within.left(); x <= within.right(); ++x)
            if (picture.valid(x, y)) {
                // Within a small distance: lines are drawn smoothed.
                const QRgb p = picture.pixel(x, y);
                n += std::abs(qRed(p) - qRed(colour)) <= 48 && std::abs(qGreen(p) - qGreen(colour)) <= 48 &&
                     std::abs(qBlue(p) - qBlue(colour)) <= 48;
            }
    return n;
}

std::string textOf(com::IDispatch* spot) { return com::getProperty(spot, chartview::spot::Text).toString(); }

TEST_F(MapPictures, TextSpotsDrawTheirTextAndKeepItThroughCloneAndStream) {
    open(writeCrossingRoads, "texts");
    const QImage plain = pictureAt(12500);
    com::Ptr<com::IDispatch> host = self();
    for (int32_t type : {chartview::lumvixObjectText, chartview::lumvixObjectTextWithoutArrow}) {
        SCOPED_TRACE(type);
        // As the texter tools make them, at a point north-east of the crossing.
        const CTKPoint256 at = offset(1500, 1500);
        com::Ptr<com::IDispatch> spot = control->spotList().makeSpot(type, {{at.x, at.y}});
        ASSERT_TRUE(spot);
        EXPECT_EQ(com::getProperty(spot.get(), chartview::spot::Type).toInt32(), type);
        EXPECT_FALSE(textOf(spot.get()).empty()) << "a new text shows words";
        com::putProperty(spot.get(), chartview::spot::Text, std::string("Ab"));
        EXPECT_EQ(textOf(spot.get()), "Ab");
        com::Ptr<com::IDispatch> copy = com::call(spot.get(), chartview::spot::Clone).toDispatch();
        ASSERT_TRUE(copy);
        EXPECT_EQ(textOf(copy.get()), "Ab");
        {
            auto stream = com::createMemoryStream();
            ASSERT_EQ(spot.query<com::IPersistStream>()->Save(stream.get(), true), com::S_OK);
            std::vector<uint8_t> bytes;
            ASSERT_EQ(com::readAllBytes(stream.get(), bytes), com::S_OK);
            com::Ptr<com::IDispatch> loaded = newSpot();
            ASSERT_EQ(loaded.query<com::IPersistStream>()->Load(com::createMemoryStream(std::move(bytes)).get()), com::S_OK);
            EXPECT_EQ(textOf(loaded.get()), "Ab");
        }

        const int32_t handle = com::call(host.get(), chartview::lumvix::AddSpotObject, spot).toInt32();
        ASSERT_NE(handle, 0);
        const QImage shown = pictureAt(12500);
        int count = 0;
        const QRect changed = changedArea(plain, shown, &count);
        EXPECT_GE(count, 20) << "the text's pixels";
        com::Variant x(at.x), y(at.y);
        ASSERT_TRUE(control->ExchangeCoordinate(&x, &y));
        EXPECT_TRUE(changed.adjusted(-40, -40, 40, 40).contains(QPoint(x.toInt32(), y.toInt32())))
            << "near its position";
        EXPECT_TRUE(matchesReference(shown, type == chartview::lumvixObjectText ? "text-spot" : "text-spot-without-arrow"));
        EXPECT_TRUE(com::call(host.get(), chartview::lumvix::DeleteSpotAt, handle).toBool());
    }
}

// Lets the passes asked for so far finish and answers the picture the control shows.
bool settle(chartview::draw::MapDrawing& drawing) {
    return pumpUntil([&] {
        auto* s = drawing.scheduler();
        return s && s->passesStarted() > 0 && !s->isPassRunning() && !s->isDrawing() && !drawing.shownPicture().isNull();
    });
}

TEST_F(MapPictures, ARestyledSpotShowsAtTheNextTurnWithoutRefreshOrAPass) {
    open(writeCrossingRoads, "restyle");
    auto& drawing = static_cast<chartview::draw::MapDrawing&>(*control);
    control->setRealScale(12500);
    control->refreshMap();
    ASSERT_TRUE(settle(drawing));
    const CTKPoint256 a = offset(-3000, 2000), b = offset(3000, 2000);
    com::Ptr<com::IDispatch> spot = control->spotList().makeSpot(chartview::lumvixObjectPolyline, {{a.x, a.y}, {b.x, b.y}});
    ASSERT_TRUE(spot);
    ASSERT_NE(com::call(self().get(), chartview::lumvix::AddSpotObject, spot).toInt32(), 0);
    auto* scheduler = drawing.scheduler();
    ASSERT_TRUE(pumpUntil([&] { return scheduler->recompositions() > 0 && !scheduler->isDrawing(); }));
    const int passes = scheduler->passesStarted();

    struct Change {
        const char* name;
        com::DISPID property;
        com::Variant value;
        bool red;  // the line shows red afterwards
    };
    // Pixels where red outweighs the rest (a smoothed one-pixel line is pink, not pure red).
    auto reddish = [](const QImage& picture) {
        int n = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                const QRgb p = picture.pixel(x, y);
                n += qRed(p) - std::max(qGreen(p), qBlue(p)) > 100;
            }
        return n;
    };
    const std::vector<Change> changes = {
        {"LineColor", chartview::spot::LineColor, com::Variant(int32_t{0x000000FF}), true},
        {"DrawWidth", chartview::spot::DrawWidth, com::Variant(int32_t{200}), true},
        {"DrawStyle", chartview::spot::DrawStyle, com::Variant(int16_t{chartview::lumvixDrawStyleInvisible}), false},
    };
    QImage before = drawing.shownPicture();
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        const int recomposed = scheduler->recompositions();
        com::putProperty(spot.get(), c.property, c.value);
        // Nothing is shown inside the put; the next turns of the event loop show it.
        EXPECT_EQ(drawing.shownPicture(), before);
        ASSERT_TRUE(pumpUntil([&] { return scheduler->recompositions() > recomposed; }));
        const QImage after = drawing.shownPicture();
        EXPECT_NE(after, before);
        EXPECT_EQ(reddish(after) > 0, c.red);
        if (c.property == chartview::spot::DrawWidth) { EXPECT_TRUE(matchesReference(after, "restyled-spot")); }
        before = after;
    }
    EXPECT_EQ(scheduler->passesStarted(), passes) << "the map itself is not drawn again";
    // Off the map, a spot's changes ask for nothing.
    ASSERT_TRUE(com::call(self().get(), chartview::lumvix::DeleteSpotAll).toBool());
    ASSERT_TRUE(pumpUntil([&] { return !scheduler->isDrawing(); }));
    QCoreApplication::processEvents();
    const int afterDelete = scheduler->recompositions();
    com::putProperty(spot.get(), chartview::spot::LineColor, int32_t{0x0000FF00});
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(scheduler->recompositions(), afterDelete);
}

TEST_F(MapPictures, APointLabelSitsBelowItsIconAndAFiguresLabelOnItsMiddle) {
    open(writeCrossingRoads, "labels");
    // A pin: a 15 x 21 icon whose tip is its bottom row.
    constexpr QRgb kPin = qRgb(200, 30, 160);
    QImage icon(15, 21, QImage::Format_ARGB32);
    icon.fill(QColor::fromRgb(kPin));
    com::Ptr<com::IDispatch> point = newSpot();
    ASSERT_TRUE(point);
    com::putProperty(point.get(), chartview::spot::Longitude, middle().x);
    com::putProperty(point.get(), chartview::spot::Latitude, middle().y);
    com::putProperty(point.get(), chartview::spot::Picture, com::Variant(com::createPicture(icon)));
    com::putProperty(point.get(), chartview::spot::Label, std::string("Station"));
    com::putProperty(point.get(), chartview::spot::TextColor, int32_t{0x00FF0000});  // blue
    ASSERT_NE(com::call(self().get(), chartview::lumvix::AddSpotObject, point).toInt32(), 0);
    ASSERT_TRUE(com::call(self().get(), chartview::lumvix::SelectSpotObject, point).toBool());
    const QImage shown = pictureAt(12500);
    com::Variant x(middle().x), y(middle().y);
    ASSERT_TRUE(control->ExchangeCoordinate(&x, &y));
    const QRect iconBox(QPoint(x.toInt32() - 7, y.toInt32() - 10), QSize(15, 21));
    // Every pixel of the icon but the selection handles at its two top corners shows, the tip too.
    EXPECT_GE(pixelsOf(shown, kPin, iconBox), 15 * 21 - 2 * 16);
    EXPECT_EQ(pixelsOf(shown, kPin, QRect(iconBox.left(), iconBox.bottom(), 15, 1)), 15) << "the pin's tip";
    // The label's blue text lies wholly below the icon.
    QRect label;
    for (int py = 0; py < shown.height(); ++py)
        for (int px = 0; px < shown.width(); ++px)
            if (qBlue(shown.pixel(px, py)) > 150 && qRed(shown.pixel(px, py)) < 100 && qGreen(shown.pixel(px, py)) < 100)
                label |= QRect(px, py, 1, 1);
    ASSERT_FALSE(label.isEmpty());
    EXPECT_GT(label.top(), iconBox.bottom());
    EXPECT_LE(std::abs(label.center().x() - iconBox.center().x()), 2) << "centred under the icon";
    EXPECT_TRUE(matchesReference(shown, "point-label"));

    // A rectangle's label: on the middle of the figure.
    ASSERT_TRUE(com::call(self().get(), chartview::lumvix::DeleteSpotAll).toBool());
    const CTKPoint256 a = offset(-4000, -3000), b = offset(2000, 1000);
    com::Ptr<com::IDispatch> box =
        control->spotList().makeSpot(chartview::lumvixObjectRectangle, {{a.x, a.y}, {b.x, b.y}});
    ASSERT_TRUE(box);
    com::putProperty(box.get(), chartview::spot::FillStyle, int16_t{chartview::lumvixFillStyleTransparent});
    com::putProperty(box.get(), chartview::spot::Label, std::string("Park"));
    com::putProperty(box.get(), chartview::spot::TextColor, int32_t{0x00FF0000});
    ASSERT_NE(com::call(self().get(), chartview::lumvix::AddSpotObject, box).toInt32(), 0);
    const QImage boxed = pictureAt(12500);
    com::Variant ax(a.x), ay(a.y), bx(b.x), by(b.y);
    ASSERT_TRUE(control->ExchangeCoordinate(&ax, &ay));
    ASSERT_TRUE(control->ExchangeCoordinate(&bx, &by));
    const QPoint centre((ax.toInt32() + bx.toInt32()) / 2, (ay.toInt32() + by.toInt32()) / 2);
    QRect words;
    for (int py = 0; py < boxed.height(); ++py)
        for (int px = 0; px < boxed.width(); ++px)
            if (qBlue(boxed.pixel(px, py)) > 150 && qRed(boxed.pixel(px, py)) < 100 && qGreen(boxed.pixel(px, py)) < 100)
                words |= QRect(px, py, 1, 1);
    ASSERT_FALSE(words.isEmpty());
    EXPECT_LE((words.center() - centre).manhattanLength(), 6);
}

TEST_F(MapPictures, TheRoutersRouteShowsInItsRouteStyleWithStartAndGoal) {
    open(writeCrossingRoads, "route");
    const CTKPoint256 start = offset(-4000, 0), goal = offset(0, 3000);
    com::Ptr<com::IDispatch> route =
        control->spotList().makeSpot(chartview::lumvixObjectRoute, {{start.x, start.y}, {goal.x, goal.y}});
    ASSERT_TRUE(route);
    EXPECT_EQ(com::getProperty(route.get(), chartview::spot::DrawWidth).toInt32(), 100);
    ASSERT_NE(com::call(self().get(), chartview::lumvix::AddSpotObject, route).toInt32(), 0);
    const QImage shown = pictureAt(12500);
    constexpr QRgb kOrange = qRgb(255, 128, 0);
    com::Variant sx(start.x), sy(start.y), gx(goal.x), gy(goal.y);
    ASSERT_TRUE(control->ExchangeCoordinate(&sx, &sy));
    ASSERT_TRUE(control->ExchangeCoordinate(&gx, &gy));
    // The marks: 3 mm rings of orange round both ends (11 pixels at 96 dots per inch).
    for (const QPoint end : {QPoint(sx.toInt32(), sy.toInt32()), QPoint(gx.toInt32(), gy.toInt32())}) {
        EXPECT_GE(pixelsOf(shown, kOrange, QRect(end - QPoint(5, 5), QSize(11, 11))), 60) << end.x() << "," << end.y();
    }
    // The line between them: orange along its middle.
    const QPoint half((sx.toInt32() + gx.toInt32()) / 2, (sy.toInt32() + gy.toInt32()) / 2);
    EXPECT_GT(pixelsOf(shown, kOrange, QRect(half - QPoint(2, 2), QSize(5, 5))), 0);
    EXPECT_TRUE(matchesReference(shown, "route-spot"));
}

// A route along a named road, its line and its goal mark across the name: the name's glyphs stay in
// the text colour (the route used to cover them in orange).
TEST_F(MapPictures, ARoutesLineAndGoalLeaveTheRoadsNameReadable) {
    open(writeNamedRoad, "named-road");
    const QImage bare = pictureAt(12500);
    // The name's pixels: those in its text colour (code 0x10, dark blue on the standard set).
    const auto isText = [](QRgb c) {
        return std::abs(qRed(c) - 0x1E) <= 30 && std::abs(qGreen(c) - 0x3C) <= 30 && std::abs(qBlue(c) - 0x8C) <= 30;
    };
    QRect name;
    int bareText = 0;
    for (int y = 0; y < bare.height(); ++y)
        for (int x = 0; x < bare.width(); ++x)
            if (isText(bare.pixel(x, y))) {
                name |= QRect(x, y, 1, 1);
                ++bareText;
            }
    ASSERT_GT(bareText, 30);
    ASSERT_LT(name.width(), 80) << "only the name is in its colour";
    // Where the name's middle lies on the map, from the pixels of two known places.
    com::Variant ax(offset(0, 0).x), ay(offset(0, 0).y), bx(offset(4000, 4000).x), by(offset(4000, 4000).y);
    ASSERT_TRUE(control->ExchangeCoordinate(&ax, &ay));
    ASSERT_TRUE(control->ExchangeCoordinate(&bx, &by));
    ASSERT_NE(bx.toInt32(), ax.toInt32());
    ASSERT_NE(by.toInt32(), ay.toInt32());
    const QPoint centre = name.center();
    const int32_t east = int32_t(int64_t{centre.x() - ax.toInt32()} * 4000 / (bx.toInt32() - ax.toInt32()));
    const int32_t north = int32_t(int64_t{centre.y() - ay.toInt32()} * 4000 / (by.toInt32() - ay.toInt32()));
    // The route from the west, along the name's middle, to a goal on the name.
    const CTKPoint256 start = offset(-6000, north), goal = offset(east, north);
    com::Ptr<com::IDispatch> route =
        control->spotList().makeSpot(chartview::lumvixObjectRoute, {{start.x, start.y}, {goal.x, goal.y}});
    ASSERT_TRUE(route);
    ASSERT_NE(com::call(self().get(), chartview::lumvix::AddSpotObject, route).toInt32(), 0);
    const QImage shown = pictureAt(12500);
    constexpr QRgb kOrange = qRgb(255, 128, 0);
    // The route and its goal mark lie across the name's box (seen with the names switched off) ...
    control->setDispChar(false);
    EXPECT_GT(pixelsOf(pictureAt(12500), kOrange, name), 20);
    control->setDispChar(true);
    EXPECT_GT(pixelsOf(shown, kOrange, name.adjusted(-6, -6, 6, 6)), 0);
    // ... and every glyph pixel is still the text's.
    int shownText = 0;
    for (int y = name.top(); y <= name.bottom(); ++y)
        for (int x = name.left(); x <= name.right(); ++x)
            if (isText(bare.pixel(x, y)) && isText(shown.pixel(x, y))) ++shownText;
    EXPECT_GE(shownText * 100, bareText * 95) << shownText << " of " << bareText << " glyph pixels left";
}

}  // namespace
