// The sample map as a user first sees it: the map control on the sample map, centred on the home
// position, drawn offscreen at a fixed size at 1:50,000, 1:12,500 and 1:6,250, and zoomed out to
// 1:1,600,000 and 1:6,400,000, and compared with the pictures kept in pictures/ (testing/picture_compare.h; made again on purpose only with
// TORVEK_REGENERATE_PICTURES=1 ctest -R sample_picture_tests). The road names at the detailed
// scales are checked against the roads themselves.
#include "chartview/control/draw/draw_sources.h"
#include "chartview/control/draw/map_drawing.h"
#include "chartview/control/draw/pixel_frame.h"
#include "chartview/control/lumvix_control.h"
#include "chartview/control/map_sources.h"
#include "geofetch/source/tk2_mom_io.h"
#include "geostore/coord_text.h"
#include "sample/sample_home.h"
#include "testing/data_root.h"
#include "testing/picture_compare.h"

#include <QtGui/QPainter>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

QApplication& app() {
    if (auto* a = qobject_cast<QApplication*>(QCoreApplication::instance())) return *a;
    static int argc = 1;
    static char name[] = "sample_picture_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* a = new QApplication(argc, argv);
    return *a;
}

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

// The map control on the sample map, centred on the home position, drawing offscreen.
class SampleView : public ::testing::Test {
protected:
    void SetUp() override {
        app();
        const auto folder = torvek_testing::dataRoot() / "sample-map";
        torvek_sample::writeSampleMap(folder);
        io_ = com::make<CTK2MomIO>();
        ASSERT_TRUE(io_->Init(folder.c_str()));
        sources_ = std::make_unique<Sources>(io_.get());
        control_ = com::make<chartview::Lumvix>();
        control_->setSourcesForTests(sources_.get());
        const CTKPoint256 home = torvek_sample::homePosition();
        ASSERT_TRUE(control_->SetCenter(home.x, home.y));
        control_->setCursor(false);
    }
    void TearDown() override {
        if (control_) control_->Close();
    }

    QImage draw(QSize size, int32_t scale) {
        control_->setViewSize(size);
        control_->setRealScale(scale);
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(Qt::white);
        QPainter painter(&picture);
        static_cast<chartview::draw::MapDrawing&>(*control_).drawContent(painter, picture.rect(), {});
        return picture;
    }

    // The view's text notes alone, on a clear picture, as the control's renderer lays them over
    // the map; `view` is what they were drawn for.
    QImage drawNotes(QSize size, int32_t scale, chartview::draw::MapDrawView& view) {
        control_->setViewSize(size);
        control_->setRealScale(scale);
        const chartview::MapViewState state = control_->mapCore().view();
        view = chartview::draw::MapDrawView();
        view.longitude = state.longitude;
        view.latitude = state.latitude;
        view.realScale = state.realScale;
        view.size = size;
        view.notesOnly = true;
        QImage notes;
        EXPECT_TRUE(static_cast<chartview::draw::MapDrawing&>(*control_).renderer().drawMap(view, notes));
        return notes;
    }

    com::Ptr<CTK2MomIO> io_;
    std::unique_ptr<Sources> sources_;
    com::Ptr<chartview::Lumvix> control_;
};

// Pixels of each colour, most first.
std::vector<std::pair<int, QRgb>> colourCounts(const QImage& picture) {
    std::map<QRgb, int> counts;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) ++counts[picture.pixel(x, y) & 0xFFFFFF];
    std::vector<std::pair<int, QRgb>> out;
    for (const auto& [colour, count] : counts) out.push_back({count, colour});
    std::sort(out.rbegin(), out.rend());
    return out;
}

TEST_F(SampleView, TheSampleMapAtHomeMatchesItsPicturesAtThreeScales) {
    for (int32_t scale : {50000, 12500, 6250}) {
        SCOPED_TRACE(scale);
        const QImage picture = draw(QSize(320, 240), scale);
        // The map shows something besides the paper at every scale.
        int paper = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) paper += (picture.pixel(x, y) & 0xFFFFFF) == 0xFFFFFF;
        EXPECT_LT(paper, picture.width() * picture.height() / 2);
        EXPECT_TRUE(torvek_testing::matchesReferencePicture(picture, "sample/tests/pictures",
                                                            "sample-home-" + std::to_string(scale)));
    }
}

TEST_F(SampleView, ZoomedOutFromHomeTheMapShowsJapansLandAndSea) {
    // All of central Japan at the coarsest level; Kanto and its bays at 1:1,600,000.
    const std::pair<QSize, int32_t> views[] = {{QSize(640, 480), 6400000}, {QSize(320, 240), 1600000}};
    for (const auto& [size, scale] : views) {
        SCOPED_TRACE(scale);
        const QImage picture = draw(size, scale);
        const auto counts = colourCounts(picture);
        ASSERT_GE(counts.size(), 2u);
        // Land and sea cover the view between them, each a good part of it; white is only the
        // edging of the names, never paper left bare.
        const int all = picture.width() * picture.height();
        EXPECT_GT(counts[0].first + counts[1].first, all * 8 / 10);
        EXPECT_GT(counts[1].first, all / 10);
        const auto white = std::find_if(counts.begin(), counts.end(), [](const auto& c) { return c.second == 0xFFFFFFu; });
        EXPECT_LT(white == counts.end() ? 0 : white->first, all / 50);
        EXPECT_TRUE(torvek_testing::matchesReferencePicture(picture, "sample/tests/pictures",
                                                            "sample-home-" + std::to_string(scale)));
    }
}

// Pixels from `p` to the nearest point of the segment from `a` to `b`.
double distanceToSegment(QPointF p, QPointF a, QPointF b) {
    const QPointF ab = b - a;
    const double length2 = QPointF::dotProduct(ab, ab);
    const double t = length2 > 0 ? std::clamp(QPointF::dotProduct(p - a, ab) / length2, 0.0, 1.0) : 0.0;
    const QPointF d = p - (a + t * ab);
    return std::hypot(d.x(), d.y());
}

// Where the user met names far from their roads (1:782 there showed them in a heap some 200 m
// off), and the station, where the detailed scales showed none; each at the scales from 1:12,500 to
// the most detailed, over a screen's map. Every pixel of the names lies on or beside a road, and
// every name that begins inside the view is written there.
TEST_F(SampleView, RoadNamesLieOnTheirRoadsAtEveryDetailedScale) {
    struct Place {
        const char* longitude;
        const char* latitude;
    };
    const Place places[] = {{"E139.45.54.5", "N35.40.40.6"}, {"E139.46.7.9", "N35.40.52.4"}};
    // A character's box and its edging reach this far from the point it stands on.
    constexpr int kBeside = 24;
    const QSize size(1600, 1000);
    const auto roads = torvek_sample::sampleRoadLines();
    int detailNamesInView = 0;
    for (const Place& place : places) {
        const int32_t longitude = geostore::InternalConvertLongitude(place.longitude);
        const int32_t latitude = geostore::InternalConvertLatitude(place.latitude);
        ASSERT_TRUE(control_->SetCenter(longitude, latitude));
        for (int32_t scale : {12500, 6250, 3125, 1563, 782}) {
            SCOPED_TRACE(std::string(place.longitude) + " " + place.latitude + " 1/" + std::to_string(scale));
            chartview::draw::MapDrawView view;
            const QImage notes = drawNotes(size, scale, view);
            ASSERT_EQ(view.realScale, scale);
            const chartview::draw::PixelFrame frame(view);
            std::vector<std::vector<QPointF>> lines;
            for (const auto& road : roads) {
                auto& line = lines.emplace_back();
                for (const CTKPoint256& p : road.points) line.push_back(frame.pixelOfPosition(p.x, p.y));
            }
            const auto nearestRoad = [&](QPointF p) {
                double best = 1e9;
                for (const auto& line : lines)
                    for (size_t i = 0; i + 1 < line.size(); ++i)
                        best = std::min(best, distanceToSegment(p, line[i], line[i + 1]));
                return best;
            };
            int inked = 0, astray = 0;
            QPoint farthest;
            double farthestDistance = 0;
            for (int y = 0; y < notes.height(); ++y) {
                for (int x = 0; x < notes.width(); ++x) {
                    if (qAlpha(notes.pixel(x, y)) == 0) continue;
                    ++inked;
                    const double d = nearestRoad(QPointF(x, y));
                    if (d <= kBeside) continue;
                    ++astray;
                    if (d > farthestDistance) farthestDistance = d, farthest = QPoint(x, y);
                }
            }
            EXPECT_EQ(astray, 0) << "of " << inked << " pixels of names, the farthest at " << farthest.x() << ","
                                 << farthest.y() << " lies " << farthestDistance << " pixels from every road";
            // The detailed scales' second names come from the note block's finest part alone.
            const bool detailed = scale <= 3125;
            for (const auto& road : roads) {
                std::vector<CTKPoint256> starts = {road.nameStart};
                if (detailed && road.detailNameStart) starts.push_back(*road.detailNameStart);
                for (const CTKPoint256& at : starts) {
                    const QPoint start = frame.pixelOfPosition(at.x, at.y);
                    const QRect around(start - QPoint(kBeside, kBeside), start + QPoint(kBeside, kBeside));
                    if (!QRect(QPoint(0, 0), size).contains(around)) continue;
                    detailNamesInView += &at != &starts.front();
                    int near = 0;
                    for (int y = around.top(); y <= around.bottom(); ++y)
                        for (int x = around.left(); x <= around.right(); ++x) near += qAlpha(notes.pixel(x, y)) != 0;
                    EXPECT_GT(near, 20) << road.name << " begins at " << start.x() << "," << start.y()
                                        << " with no name written there";
                }
            }
        }
    }
    EXPECT_GT(detailNamesInView, 0) << "no second name of the detailed scales in any view";
}

// The map at 1:50,000 around the station, drawn by the control's renderer however the user came to
// it: straight there, zoomed in from 1:100,000 (whose units reach down to 1:25,000 where the map
// lacks that level), and after a round of zoom steps to the most detailed scale and out again. Each
// way ends on the picture of the first.
TEST_F(SampleView, TheMapAtOneTo50000IsTheSameHoweverItIsReached) {
    const CTKPoint256 home = torvek_sample::homePosition();
    const auto view = [&](int32_t scale) {
        chartview::draw::MapDrawView v;
        v.longitude = home.x;
        v.latitude = home.y;
        v.realScale = scale;
        v.size = QSize(1320, 800);
        return v;
    };
    const std::string folder = (torvek_testing::dataRoot() / "sample-map").string();
    const std::vector<int32_t> ways[] = {
        {100000, 50000},
        {100000, 25000, 50000},
        {50000, 100000, 50000, 25000, 12500, 6250, 3125, 1563, 782, 1563, 3125, 6250, 12500, 25000, 50000},
        {3125, 100000, 200000, 100000, 50000},
    };
    QImage straight;
    {
        chartview::draw::MapRenderer renderer(chartview::draw::openMapFolder(folder));
        ASSERT_TRUE(renderer.drawMap(view(50000), straight));
    }
    for (const auto& way : ways) {
        SCOPED_TRACE(::testing::PrintToString(way));
        chartview::draw::MapRenderer renderer(chartview::draw::openMapFolder(folder));
        QImage picture;
        for (int32_t scale : way) ASSERT_TRUE(renderer.drawMap(view(scale), picture));
        // Drawn from the wrong units, the picture keeps only the land and sea.
        EXPECT_TRUE(picture == straight) << colourCounts(picture).size() << " colours instead of "
                                         << colourCounts(straight).size();
    }
}

TEST_F(SampleView, SouthOfHomeTheSampleRiverOpensIntoTheRealBay) {
    // Some 4 km south of the station at 1:50,000: the made-up river on the shore of the
    // real land, on the real bay.
    const CTKPoint256 home = torvek_sample::homePosition();
    ASSERT_TRUE(control_->SetCenter(home.x + 4000, home.y - 36000));
    const QImage picture = draw(QSize(320, 240), 50000);
    const auto counts = colourCounts(picture);
    ASSERT_GE(counts.size(), 2u);
    EXPECT_GT(counts[1].first, picture.width() * picture.height() / 10);
    EXPECT_TRUE(torvek_testing::matchesReferencePicture(picture, "sample/tests/pictures", "sample-bay-50000"));
}

}  // namespace
