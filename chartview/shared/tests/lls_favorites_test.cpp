/*
 * Builds favourites menus from real folders of shortcut files and checks the menu, the command ids
 * and the list behind them. The fixture creates the folder, enters its path in the registry and
 * catches message boxes; each test then adds shortcuts, calls BuildMenu and compares a text
 * picture of the menu. Lookups through GetAt use the same first id that was given to BuildMenu.
 */
#include "chartview/shared/lls_favorites.h"
#include "appservices/appservices_interfaces.h"
#include "platform/registry/registry.h"
#include "platform/ui/message_box.h"
#include "testing/data_root.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>

#include <fstream>

namespace {

using chartview::CLlsFavorites;
namespace fs = std::filesystem;

QApplication& favoritesApp() {
    static int argc = 1;
    static char name[] = "favorites_test";
    static char* argv[] = {name, nullptr};
    // Created on first use and shared by the tests, since Qt allows one application object at a
    // time. Widgets such as QMenu need it to exist first.
    static QApplication* a = new QApplication(argc, argv);
    return *a;
}

struct Favorites : testing::Test {
    void SetUp() override {
        favoritesApp();
        folder = torvek_testing::dataRoot() / "fav";
        fs::create_directories(folder);
        // Where the folder object finds the favourites folder.
        registry::Key key;
        ASSERT_EQ(registry::createKey(registry::HKEY_LOCAL_MACHINE,
                                      "Software\\Quarrow Corporation\\Torvek\\5.0\\InstallRoot", registry::KEY_ALL_ACCESS,
                                      key),
                  registry::ERROR_SUCCESS);
        ASSERT_EQ(key.setString("FavoritesPath", folder.string()), registry::ERROR_SUCCESS);
        // Answers each box with OK, so no dialog waits for a user, and keeps its text for the
        // test. The hook captures this fixture, so TearDown must clear it before the fixture is
        // destroyed.
        ui::setMessageBoxHook([this](const ui::MessageBoxRequest& r) {
            messages.push_back(r.text);
            return ui::IDOK;
        });
    }
    void TearDown() override { ui::setMessageBoxHook({}); }

    // Writes latitude before longitude, the order the file format uses, and creates the
    // sub-folders named in the path.
    void shortcut(const fs::path& relative, int lat, int lon, int scale) {
        fs::create_directories((folder / relative).parent_path());
        std::ofstream(folder / relative) << "[MapShortcut]\nLLS=" << lat << "," << lon << "," << scale << "\n";
    }

    // "text#id" for commands, "text>" and its items for sub-menus, "text-" for greyed items.
    static std::vector<std::string> layout(QMenu* menu) {
        std::vector<std::string> out;
        for (QAction* a : menu->actions()) {
            std::string text = a->text().toStdString();
            if (a->menu()) {
                out.push_back(text + ">");
                // Each level of recursion puts two more blanks in front, so an item two sub-menus
                // deep starts with four.
                for (auto& inner : layout(a->menu())) out.push_back("  " + inner);
            } else if (!a->isEnabled()) {
                out.push_back(text + "-");
            } else {
                out.push_back(text + "#" + std::to_string(a->data().toInt()));
            }
        }
        return out;
    }

    fs::path folder;
    std::vector<std::string> messages;
};

TEST_F(Favorites, CommandsInNameOrderThenSubFolders) {
    // Created out of order and in mixed case: sorting must ignore case to put "A" before "b", and
    // the extension must match in capitals too. The text file and the dot names must not appear. A
    // directory called "dir.lls" must become a sub-menu, not a command.
    shortcut("b.lls", 1, 2, 3);
    shortcut("A.lls", 4, 5, 6);
    shortcut("c.LLS", 7, 8, 9);
    shortcut("note.txt", 0, 0, 0);
    shortcut(".hidden.lls", 0, 0, 0);
    shortcut("旅/x.lls", 10, 11, 12);
    shortcut("旅/深い/y.lls", 13, 14, 15);
    shortcut(".secret/z.lls", 0, 0, 0);
    fs::create_directories(folder / "dir.lls");
    shortcut("dir.lls/w.lls", 16, 17, 18);

    QMenu menu;
    menu.addAction("stale");
    CLlsFavorites favorites;
    ASSERT_TRUE(favorites.BuildMenu(&menu, 36001, 1000));
    // Ids continue through the sub-menus in display order: 36001 to 36003 at the top, 36004 in
    // "dir.lls", 36005 in "旅" and 36006 one level deeper. The item "stale" must be gone.
    EXPECT_EQ(layout(&menu), (std::vector<std::string>{"A#36001", "b#36002", "c#36003", "dir.lls>", "  w#36004",
                                                       "旅>", "  x#36005", "  深い>", "    y#36006"}));
    ASSERT_EQ(favorites.GetCount(), 6);
    // The second argument is the first id of the menu, so 36001 with 36001 is the first shortcut.
    const chartview::CLlsn* a = favorites.GetAt(36001, 36001);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->GetName(), "A");
    EXPECT_EQ(a->GetLatitude(), 4);
    EXPECT_EQ(a->GetLongitude(), 5);
    EXPECT_EQ(a->GetRealScale(), 6);
    ASSERT_NE(favorites.GetAt(36006, 36001), nullptr);
    EXPECT_EQ(favorites.GetAt(36006, 36001)->GetName(), "y");
    // Six shortcuts cover 36001 to 36006; the ids just outside on either side give null.
    EXPECT_EQ(favorites.GetAt(36000, 36001), nullptr);
    EXPECT_EQ(favorites.GetAt(36007, 36001), nullptr);
    EXPECT_TRUE(messages.empty());

    // Built again: the list and the menu start over.
    ASSERT_TRUE(favorites.BuildMenu(&menu, 100, 1000));
    EXPECT_EQ(favorites.GetCount(), 6);
    // Three commands and two sub-menus at the top level; a second build that appended would show
    // ten.
    EXPECT_EQ(menu.actions().size(), 5);
    EXPECT_EQ(favorites.GetAt(100, 100)->GetName(), "A");
}

TEST_F(Favorites, MaximumCountHoldsAcrossSubFolders) {
    shortcut("a.lls", 1, 1, 1);
    shortcut("b.lls", 2, 2, 2);
    shortcut("sub/c.lls", 3, 3, 3);
    shortcut("sub/d.lls", 4, 4, 4);
    QMenu menu;
    CLlsFavorites favorites;
    // The limit of 3 is shared by the whole tree: "a" and "b" use two places, which leaves one for
    // "c" and none for "d".
    ASSERT_TRUE(favorites.BuildMenu(&menu, 1, 3));
    EXPECT_EQ(layout(&menu), (std::vector<std::string>{"a#1", "b#2", "sub>", "  c#3"}));
    EXPECT_EQ(favorites.GetCount(), 3);
    EXPECT_EQ(favorites.GetAt(4, 1), nullptr);
}

TEST_F(Favorites, AnEmptyFolderLeavesAGreyedPlaceholder) {
    fs::create_directories(folder / "空");
    QMenu menu;
    CLlsFavorites favorites;
    ASSERT_TRUE(favorites.BuildMenu(&menu, 36001, 1000));
    // The placeholder belongs to the menu that is empty. The top menu has none here because it
    // holds a sub-menu.
    EXPECT_EQ(layout(&menu), (std::vector<std::string>{"空>", "  (なし)-"}));
    fs::remove(folder / "空");
    ASSERT_TRUE(favorites.BuildMenu(&menu, 36001, 1000));
    EXPECT_EQ(layout(&menu), (std::vector<std::string>{"(なし)-"}));
    EXPECT_EQ(favorites.GetCount(), 0);
    EXPECT_EQ(favorites.GetAt(36001, 36001), nullptr);
}

TEST_F(Favorites, WithoutTheFolderObjectTheUserIsToldAndNothingChanges) {
    shortcut("a.lls", 1, 1, 1);
    QMenu menu;
    CLlsFavorites favorites;
    ASSERT_TRUE(favorites.BuildMenu(&menu, 1, 10));
    // Without its ProgId the folder object can't be created, which makes the next build fail.
    ASSERT_EQ(registry::deleteTree(registry::HKEY_CLASSES_ROOT, appservices::kTorvekFolderProgId),
              registry::ERROR_SUCCESS);
    EXPECT_FALSE(favorites.BuildMenu(&menu, 1, 10));
    EXPECT_EQ(messages, std::vector<std::string>{"TorvekFolderObjectの作成に失敗した"});
    // Menu and list must both still be those of the first build, so the failure has to come before
    // either is cleared.
    EXPECT_EQ(layout(&menu), std::vector<std::string>{"a#1"});
    EXPECT_EQ(favorites.GetCount(), 1);
}

}  // namespace
