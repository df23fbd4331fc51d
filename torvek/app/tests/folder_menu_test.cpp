/*
 * Checks how a folder of files becomes a menu, using real files on disk and a real QMenu. Each
 * test lays out a tree with makeTree, and most then hand its root to BuildMenu and compare the
 * result through describe, which flattens the menu to one line of text. The entries are also
 * looked up by command number, by popup and by item, so numbering and menu order are checked
 * separately. The last test covers the small icons on their own.
 */
#include "torvek/app/bars/folder_menu.h"

#include "testing/data_root.h"
#include "app_testing.h"

#include <QAction>
#include <QMenu>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using torvek::CFolderMenu;

// Builds a folder tree from "path" entries: a name ending in "/" is a folder, anything else a file.
fs::path makeTree(const std::vector<std::string>& entries) {
    const fs::path root = torvek_testing::dataRoot() / "favorites";
    fs::create_directories(root);
    for (const std::string& e : entries) {
        // Entries must not be empty, because back() on an empty string is undefined.
        if (e.back() == '/') {
            fs::create_directories(root / e);
        } else {
            // An ofstream does not create folders, so the parents have to exist before the file is
            // opened.
            fs::create_directories((root / e).parent_path());
            // The temporary stream closes at the end of the statement, so the content is written
            // before a menu is built.
            std::ofstream(root / e) << "[InternetShortcut]\nURL=https://example.jp/\n";
        }
    }
    return root;
}

// The menu as text: items by title, popups as "name[...]", disabled items in parentheses.
std::string describe(const QMenu* menu) {
    std::string text;
    for (const QAction* item : menu->actions()) {
        if (!text.empty()) text += ' ';
        // Popups are tested first, so a disabled popup would still print as name[...] and not in
        // parentheses.
        if (item->menu()) {
            text += item->text().toStdString() + "[" + describe(item->menu()) + "]";
        } else if (!item->isEnabled()) {
            text += "(" + item->text().toStdString() + ")";
        } else {
            text += item->text().toStdString();
        }
    }
    return text;
}

class FolderMenuTest : public ::testing::Test {
protected:
    // Widgets such as QMenu need a running application object.
    void SetUp() override { torvek_testing::app(); }
};

TEST_F(FolderMenuTest, FillingRulesForFoldersAndFiles) {
    struct Case {
        const char* name;
        std::vector<std::string> tree;
        std::string menu;
    };
    // In the last case neither the root nor "outer" holds a file directly, so each level ends in
    // its own grey item, while "inner" has f and gets none.
    const Case cases[] = {
        {"sub-folders first, then files, each ignoring case", {"b.url", "A.url", "news/x.url"}, "news[x] A b"},
        {"empty sub-folders are dropped", {"c.url", "empty/", "deep/inner/"}, "c"},
        {"a folder without files shows its sub-folders and a grey none", {"sub/s.url"}, "sub[s] (なし)"},
        {"titles end at the first dot", {"a.b.url", "Z.lls"}, "a Z"},
        {"sub-folders sort among themselves", {"zeta/1.url", "Alpha/2.url", "beta/3.url", "m.url"},
         "Alpha[2] beta[3] zeta[1] m"},
        {"a sub-folder holding only sub-folders with files", {"outer/inner/f.url"}, "outer[inner[f] (なし)] (なし)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // makeTree only adds, so files of the previous case would otherwise show up in this menu.
        fs::remove_all(torvek_testing::dataRoot() / "favorites");
        const fs::path root = makeTree(c.tree);
        QMenu menu;
        QAction* placeholder = menu.addAction(QStringLiteral("placeholder"));
        CFolderMenu folders;
        ASSERT_TRUE(folders.BuildMenu(root.string(), &menu, placeholder));
        EXPECT_EQ(describe(&menu), c.menu);
    }
}

TEST_F(FolderMenuTest, EntriesCarryPathTitleAndIconByCommandAndPopup) {
    const fs::path root = makeTree({"b.url", "A.url", "news/x.url"});
    QMenu menu;
    QAction* placeholder = menu.addAction(QStringLiteral("placeholder"));
    CFolderMenu folders;
    ASSERT_TRUE(folders.BuildMenu(root.string(), &menu, placeholder));

    // The files of a folder are numbered before its sub-folders' files.
    EXPECT_EQ(folders.GetTitle(3584u), "A");
    // Numbers run from 3584: A is 3584, b is 3585 and news/x is 3586, although the news popup
    // stands first in the menu.
    EXPECT_EQ(folders.GetPath(3584u), (root / "A.url").string());
    EXPECT_EQ(folders.GetTitle(3585u), "b");
    EXPECT_EQ(folders.GetPath(3586u), (root / "news" / "x.url").string());
    EXPECT_FALSE(folders.GetIcon(3584u).isNull());
    // 3587 is the first number past the three files; an unknown number yields an empty title and a
    // null icon.
    EXPECT_EQ(folders.GetTitle(3587u), "");
    EXPECT_TRUE(folders.GetIcon(3587u).isNull());

    const QList<QAction*> items = menu.actions();
    ASSERT_EQ(items.size(), 3);
    ASSERT_NE(items[0]->menu(), nullptr);
    EXPECT_EQ(folders.GetTitle(items[0]->menu()), "news");
    EXPECT_EQ(folders.GetPath(items[0]->menu()), (root / "news").string());
    // Each item carries its own file, whatever its number.
    EXPECT_EQ(CFolderMenu::PathOf(items[1]), (root / "A.url").string());
    EXPECT_EQ(CFolderMenu::CommandOf(items[2]), 3585u);
    EXPECT_EQ(CFolderMenu::PathOf(items[0]->menu()->actions().at(0)), (root / "news" / "x.url").string());
    // Three files plus the news popup, which has an entry but no number among those checked.
    EXPECT_EQ(folders.size(), 4u);

    folders.Clear();
    EXPECT_EQ(folders.GetPath(3584u), "");
}

TEST_F(FolderMenuTest, RebuildingReplacesTheItemsFromThePlaceholderOn) {
    const fs::path root = makeTree({"one.url", "two.url"});
    QMenu menu;
    menu.addAction(QStringLiteral("お気に入りに追加"));
    QAction* placeholder = menu.addAction(QStringLiteral("placeholder"));
    CFolderMenu folders;
    ASSERT_TRUE(folders.BuildMenu(root.string(), &menu, placeholder));
    EXPECT_EQ(describe(&menu), "お気に入りに追加 one two");

    // The second build starts at a given position and forgets the first build's entries.
    std::ofstream(root / "three.url") << "";
    // Position 1 keeps the first item and replaces everything after it.
    ASSERT_TRUE(folders.BuildMenu(root.string(), &menu, nullptr, 1));
    EXPECT_EQ(describe(&menu), "お気に入りに追加 one three two");
    // Numbering starts over, so one is 3584 and three is 3585.
    EXPECT_EQ(folders.GetTitle(3585u), "three");
    EXPECT_EQ(folders.size(), 3u);

    // A popup item is not a place to build at.
    QMenu popup(QStringLiteral("sub"));
    // addMenu does not take ownership, so the popup can live on the stack.
    QAction* popupItem = menu.addMenu(&popup);
    EXPECT_FALSE(folders.BuildMenu(root.string(), &menu, popupItem));
}

TEST_F(FolderMenuTest, SmallShellIconsExistOnlyForExistingPaths) {
    const fs::path root = makeTree({"f.url"});
    const QIcon icon = torvek::GetSmallShellIcon((root / "f.url").string());
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.pixmap(16, 16).size(), QSize(16, 16));
    EXPECT_FALSE(torvek::GetSmallShellIcon(root.string()).isNull());
    EXPECT_TRUE(torvek::GetSmallShellIcon((root / "missing.url").string()).isNull());
}

}  // namespace
