// The side panes' folder band on the sample home, made by ProgID from the registered modules: the
// local root holds the favourites and history folders, each showing the shortcuts put there.
#include "sample/sample_home.h"

#include "appservices/folders.h"
#include "chartview/shared/lls.h"
#include "platform/com/control/control_site.h"
#include "platform/registry/registry.h"
#include "testing/data_root.h"
#include "testing/scoped_env.h"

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

// The folder band's local root as it shows it: each folder's entries.
std::vector<std::vector<std::string>> localFolders() {
    QWidget host;
    host.resize(300, 500);
    auto band =
        control::ControlSite::create("qRC.Torvek.Bands.FolderBand.5", &host, {.id = 1, .rect = QRect(0, 0, 300, 500)});
    if (!band) return {};
    host.show();
    QApplication::processEvents();
    std::vector<std::vector<std::string>> folders;
    if (QTreeWidget* tree = host.findChild<QTreeWidget*>(); tree && tree->topLevelItemCount() == 1)
        for (int i = 0; i < tree->topLevelItem(0)->childCount(); ++i)
            folders.push_back(childTexts(tree->topLevelItem(0)->child(i)));
    band.reset();
    return folders;
}

// A copy of a home (each test's, a second user's, a backup put back elsewhere) lists its own
// favourites and history, whether its store keeps their folders relative to the home, as the
// sample writes them, or absolute, as an older build wrote them.
TEST(SampleFolderPane, ACopiedHomeShowsItsOwnFavouritesAndHistory) {
    app();
    const char* seed = std::getenv("TORVEK_SEED");
    ASSERT_NE(seed, nullptr);
    for (const bool absolute : {false, true}) {
        SCOPED_TRACE(absolute ? "absolute" : "relative");
        const fs::path original = torvek_testing::dataRoot() / (absolute ? "old" : "original");
        const fs::path copy = torvek_testing::dataRoot() / (absolute ? "old-copy" : "copy");
        torvek_testing::ScopedEnv home("TORVEK_HOME", torvek_testing::dataRoot().string());
        ASSERT_EQ(torvek_sample::makeSampleHome(seed, original), "");
        const fs::path favourites = appservices::GetFavoritesFolder(false);
        const fs::path history = appservices::GetHistoryFolder(false);
        ASSERT_TRUE(fs::is_directory(favourites));
        if (absolute) {
            for (const auto& [entry, folder] : {std::pair{"#0", favourites}, {"#1", history}}) {
                registry::Key key;
                ASSERT_EQ(registry::openKey(registry::HKEY_LOCAL_MACHINE,
                                            std::string("SOFTWARE\\Quarrow Corporation\\DirectoryServices\\DeskDirectory\\") +
                                                entry,
                                            registry::KEY_ALL_ACCESS, key),
                          registry::ERROR_SUCCESS);
                ASSERT_EQ(key.setString("ID", "SpotDirectoryService.DiskDirectory.1\t1\t" + folder.string()),
                          registry::ERROR_SUCCESS);
            }
        }
        std::ofstream(favourites / "元の家.url") << "[InternetShortcut]\nURL=tk://torvek/map/pos\n";
        fs::copy(original, copy, fs::copy_options::recursive);
        // What only the copy holds.
        ::setenv("TORVEK_HOME", fs::canonical(copy).c_str(), 1);
        std::ofstream(copy / "data/Favorites/写しの家.url") << "[InternetShortcut]\nURL=tk://torvek/map/pos\n";
        ASSERT_TRUE(chartview::CLls(128810982, 32883827, 12500, "日比谷").SaveToFile(copy / "data/History/日比谷.lls"));
        EXPECT_EQ(localFolders(), (std::vector<std::vector<std::string>>{{"元の家", "写しの家"}, {"日比谷"}}));
    }
}

}  // namespace
