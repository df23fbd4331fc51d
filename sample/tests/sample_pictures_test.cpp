// The sample map as a user first sees it: the map control on the sample map, centred on the home
// position, drawn offscreen at a fixed size at 1:50,000, 1:12,500 and 1:6,250 and compared with the
// pictures kept in pictures/ (testing/picture_compare.h; made again on purpose only with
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

#include <string>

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

TEST(SamplePictures, TheSampleMapAtHomeMatchesItsPicturesAtThreeScales) {
    app();
    const auto folder = torvek_testing::dataRoot() / "sample-map";
    torvek_sample::writeSampleMap(folder);
    auto io = com::make<CTK2MomIO>();
    ASSERT_TRUE(io->Init(folder.c_str()));
    Sources sources(io.get());
    auto control = com::make<chartview::Lumvix>();
    control->setSourcesForTests(&sources);
    const CTKPoint256 home = torvek_sample::homePosition();
    ASSERT_TRUE(control->SetCenter(home.x, home.y));
    control->setCursor(false);
    const QSize size(320, 240);
    control->setViewSize(size);
    for (int32_t scale : {50000, 12500, 6250}) {
        SCOPED_TRACE(scale);
        control->setRealScale(scale);
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(Qt::white);
        {
            QPainter painter(&picture);
            static_cast<chartview::draw::MapDrawing&>(*control).drawContent(painter, picture.rect(), {});
        }
        // The map shows something besides the paper at every scale.
        int paper = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) paper += (picture.pixel(x, y) & 0xFFFFFF) == 0xFFFFFF;
        EXPECT_LT(paper, picture.width() * picture.height() / 2);
        EXPECT_TRUE(torvek_testing::matchesReferencePicture(picture, "sample/tests/pictures",
                                                            "sample-home-" + std::to_string(scale)));
    }
    control->Close();
}

}  // namespace
