// The sample map as a user first sees it: the map control on the sample map, centred on the home
// position, drawn offscreen at a fixed size at 1:50,000, 1:12,500 and 1:6,250, and zoomed out to
// 1:1,600,000 and 1:6,400,000, and compared with the pictures kept in pictures/ (testing/picture_compare.h; made again on purpose only with
// TORVEK_REGENERATE_PICTURES=1 ctest -R sample_picture_tests).
#include "chartview/control/draw/map_drawing.h"
#include "chartview/control/lumvix_control.h"
#include "chartview/control/map_sources.h"
#include "geofetch/source/tk2_mom_io.h"
#include "sample/sample_home.h"
#include "testing/data_root.h"
#include "testing/picture_compare.h"

#include <QtGui/QPainter>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

#include <algorithm>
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
