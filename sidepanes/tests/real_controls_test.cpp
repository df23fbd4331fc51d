// Both bands over the real controls they host, made by ProgID from the registered modules: the
// folder band over the local root directory and the directory tree, the database band over the
// kind tree and the spot list of a database made by the spot database builder.
#include "band_fixture.h"

#include "programkit/object_model.h"
#include "sidepanes/sidepanes_ids.h"
#include "testing/data_root.h"
#include "testing/spotdb/spot_db.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTreeWidget>

namespace {

using namespace sidepanes;
using namespace sp_band_testing;

// The topmost tree view inside a band (the database band's list below may be one too).
QTreeWidget* treeViewIn(QWidget* w) {
    QTreeWidget* top = nullptr;
    for (QTreeWidget* view : w->findChildren<QTreeWidget*>())
        if (!top || view->mapTo(w, QPoint(0, 0)).y() < top->mapTo(w, QPoint(0, 0)).y()) top = view;
    return top;
}

std::vector<std::string> topTexts(QTreeWidget* view) {
    std::vector<std::string> texts;
    for (int i = 0; i < view->topLevelItemCount(); ++i) texts.push_back(view->topLevelItem(i)->text(0).toStdString());
    return texts;
}

TEST(RealControls, TheFolderBandShowsTheLocalRootInTheDirectoryTree) {
    Host host;
    MessageBoxes boxes;
    auto application = com::make<FakeApplication>();
    SitedBand band(kFolderBandProgId, &host.window, application);
    drainEvents();
    EXPECT_TRUE(boxes.texts.empty());
    QTreeWidget* view = treeViewIn(band.widget());
    ASSERT_NE(view, nullptr);
    EXPECT_GE(view->topLevelItemCount(), 1);
    EXPECT_EQ(view->font().family().toStdString(), "ＭＳ Ｐゴシック");
    auto explorer = band.as<torvek::ITKExplorerBand>();
    int32_t count = -1;
    ASSERT_EQ(explorer->get_SelectedSpotObjectCount(&count), com::S_OK);
    EXPECT_GE(count, 0);
    EXPECT_EQ(explorer->Refresh(), com::S_OK);
    // A grab of the band shows the root's row drawn: its label's dark text pixels.
    const QImage image = band.widget()->grab().toImage();
    EXPECT_EQ(image.size(), QSize(300, 500));
    const QRect row(view->viewport()->mapTo(band.widget(), view->visualItemRect(view->topLevelItem(0)).topLeft()),
                    view->visualItemRect(view->topLevelItem(0)).size());
    int dark = 0;
    for (int y = row.top(); y <= row.bottom(); ++y)
        for (int x = row.left(); x <= row.right(); ++x)
            if (image.rect().contains(x, y) && image.pixelColor(x, y).lightness() < 100) ++dark;
    EXPECT_GT(dark, 10);
}

TEST(RealControls, TheDatabaseBandShowsTheKindsAndSpotsOfAnOpenDatabase) {
    Host host;
    MessageBoxes boxes;
    const auto db = torvek_testing::makeSpotDb((torvek_testing::dataRoot() / "spots.dbm").string());
    auto engine = com::createInstance<com::IDispatch>("RecGrid.DBMEngineCtrl.1");
    auto application = com::make<FakeApplication>();
    application->realEngine = Ptr<com::IUnknown>(engine.get());
    {
        // As the main application does: the band first, then the database opens.
        SitedBand band(kDatabaseBandProgId, &host.window, application);
        ASSERT_EQ(com::call(engine.get(), com::dispidOf(engine.get(), "OpenDB"), db.path).toInt32(), 0);
        drainEvents();
        EXPECT_TRUE(boxes.texts.empty());
        QTreeWidget* kinds = treeViewIn(band.widget());
        ASSERT_NE(kinds, nullptr);
        const auto roots = topTexts(kinds);
        ASSERT_FALSE(roots.empty());
        EXPECT_EQ(roots.front(), "スポット");
        EXPECT_EQ(kinds->topLevelItem(0)->childCount(), 3);  // 一般, お店, 景勝地

        auto explorer = band.as<torvek::ITKExplorerBand>();
        int32_t n = -1;
        EXPECT_EQ(explorer->get_SpotObjectCount(&n), com::S_OK);
        EXPECT_EQ(n, 0);  // no kind chosen yet
        // Choosing the spot root in the tree fills the list below with every spot.
        QTreeWidgetItem* root = kinds->topLevelItem(0);
        QTest::mouseClick(
            kinds->viewport(), Qt::LeftButton, {},
            QPoint(kinds->visualItemRect(root).left() + 8, kinds->visualItemRect(root).center().y()));  // on its image
        drainEvents();
        EXPECT_EQ(explorer->get_SpotObjectCount(&n), com::S_OK);
        EXPECT_EQ(n, static_cast<int32_t>(db.spots.size()));
        EXPECT_EQ(explorer->get_SelectedSpotObjectCount(&n), com::S_OK);
        EXPECT_EQ(n, 0);
        // Nothing done yet: Undo is disabled through the engine; the bridge still takes it.
        auto target = band.as<com::IOleCommandTarget>();
        com::OLECMD undo{com::OLECMDID_UNDO, 0};
        EXPECT_EQ(target->QueryStatus(nullptr, 1, &undo, nullptr), com::S_OK);
        EXPECT_EQ(undo.cmdf, 3u);
        EXPECT_EQ(target->Exec(nullptr, com::OLECMDID_UNDO, 0, nullptr, nullptr), com::S_OK);
        EXPECT_EQ(target->Exec(nullptr, cmd::OpenDatabase, 0, nullptr, nullptr), com::S_OK);
        ASSERT_EQ(application->execs.size(), 1u);
        EXPECT_EQ(application->execs[0].command, 1001u);
    }
    com::call(engine.get(), com::dispidOf(engine.get(), "CloseDB"));
}

}  // namespace
