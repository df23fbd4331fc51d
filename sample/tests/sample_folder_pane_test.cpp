// The side panes' folder band on the sample home, made by ProgID from the registered modules: the
// local root holds the favourites and history folders, each showing the shortcuts put there.
#include "sample/sample_home.h"

#include "appservices/folders.h"
#include "chartview/shared/lls.h"
#include "platform/com/control/control_site.h"
#include "testing/data_root.h"

#include <QApplication>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

QApplication& app() {
    static int argc = 1;
    static char name[] = "sample_folder_pane_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* a = new QApplication(argc, argv);
    return *a;
}

std::vector<std::string> childTexts(const QTreeWidgetItem* item) {
    std::vector<std::string> texts;
    for (int i = 0; i < item->childCount(); ++i) texts.push_back(item->child(i)->text(0).toStdString());
    return texts;
}

TEST(SampleFolderPane, TheLocalRootShowsTheFavouritesAndTheHistoryWithTheirShortcuts) {
    app();
    const char* seed = std::getenv("TORVEK_SEED");
    ASSERT_NE(seed, nullptr);
    ASSERT_EQ(torvek_sample::makeSampleHome(seed, torvek_testing::dataRoot()), "");
    const fs::path favourites = appservices::GetFavoritesFolder(false);
    const fs::path history = appservices::GetHistoryFolder(false);
    ASSERT_TRUE(fs::is_directory(favourites));
    ASSERT_TRUE(fs::is_directory(history));
    std::ofstream(favourites / "東京駅.url") << "[InternetShortcut]\nURL=tk://torvek/map/pos\n";
    ASSERT_TRUE(chartview::CLls(128810982, 32883827, 12500, "日比谷").SaveToFile(history / "日比谷.lls"));
    // Files of no listed kind stay out.
    std::ofstream(history / "notes.txt") << "not a spot\n";

    QWidget host;
    host.resize(300, 500);
    auto band =
        control::ControlSite::create("qRC.Torvek.Bands.FolderBand.5", &host, {.id = 1, .rect = QRect(0, 0, 300, 500)});
    ASSERT_TRUE(band);
    host.show();
    QApplication::processEvents();
    QTreeWidget* tree = host.findChild<QTreeWidget*>();
    ASSERT_NE(tree, nullptr);
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    const QTreeWidgetItem* root = tree->topLevelItem(0);
    EXPECT_EQ(root->text(0).toStdString(), "ローカル");
    ASSERT_EQ(childTexts(root), (std::vector<std::string>{"お気に入り", "履歴"}));
    EXPECT_EQ(childTexts(root->child(0)), std::vector<std::string>{"東京駅"});
    EXPECT_EQ(childTexts(root->child(1)), std::vector<std::string>{"日比谷"});
    band.reset();
}

}  // namespace
