// The main window and its panes offscreen in process: the registered folder, About and launcher
// objects of the test's data root, every message box, dialog, menu and drag answered by hooks.
#include "installers/chartsetup/chartsetup_ids.h"
#include "installers/chartsetup/main_window.h"
#include "installers/chartsetup/map_views.h"
#include "installers/chartsetup/prefecture_areas.h"
#include "installers/chartsetup/tests/map_set_fixture.h"

#include "platform/ui/message_box.h"
#include "platform/ui/runners.h"
#include "testing/data_root.h"
#include "testing/installed_maps.h"
#include "testing/small_disk.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QAction>
#include <QDrag>
#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

namespace fs = std::filesystem;
using namespace chartsetup;
using namespace chartsetup_testing;

fs::path root() { return torvek_testing::dataRoot(); }

struct Messages {
    std::vector<std::string> texts;
    Messages() {
        ui::setMessageBoxHook([this](const ui::MessageBoxRequest& r) {
            texts.push_back(r.text);
            return ui::IDOK;
        });
    }
    ~Messages() { ui::setMessageBoxHook({}); }
};

template <class Setter, class Hook>
struct ScopedHook {
    Setter set;
    ScopedHook(Setter s, Hook hook) : set(s) { set(std::move(hook)); }
    ~ScopedHook() { set({}); }
};

struct DialogHook : ScopedHook<void (*)(ui::DialogHook), ui::DialogHook> {
    explicit DialogHook(ui::DialogHook hook) : ScopedHook(&ui::setDialogHook, std::move(hook)) {}
};
struct FileChooserHook : ScopedHook<void (*)(ui::FileChooserHook), ui::FileChooserHook> {
    explicit FileChooserHook(ui::FileChooserHook hook) : ScopedHook(&ui::setFileChooserHook, std::move(hook)) {}
};
struct DragHook : ScopedHook<void (*)(ui::DragHook), ui::DragHook> {
    explicit DragHook(ui::DragHook hook) : ScopedHook(&ui::setDragHook, std::move(hook)) {}
};
struct MenuHook : ScopedHook<void (*)(ui::MenuHook), ui::MenuHook> {
    explicit MenuHook(ui::MenuHook hook) : ScopedHook(&ui::setMenuHook, std::move(hook)) {}
};

// n map sets on a fixed disk, installed in slots 0..n-1; set i holds prefecture i + 1.
std::vector<fs::path> installSets(int n) {
    std::vector<fs::path> sets;
    for (int i = 0; i < n; ++i) {
        sets.push_back(makeMapSet(root() / ("set" + std::to_string(i)), {.prefCode = std::to_string(i + 1)}));
        torvek_testing::installMap(i, 1, sets.back().string());
    }
    return sets;
}

struct Window {
    CChartSetupWnd wnd;
    Window() {
        EXPECT_TRUE(wnd.Initialize());
        wnd.show();
    }
    CMapListView& map() { return *wnd.MapView(); }
    void select(int row) {
        map().setFocus();
        wnd.SetActivePane(&map());
        map().setCurrentIndex(map().model()->index(row, 0));
    }
    bool enabled(int id) { return wnd.Action(id)->isEnabled(); }
    std::vector<std::string> titles() {
        std::vector<std::string> out;
        for (int r = 0; r < map().model()->rowCount(); ++r)
            out.push_back(map().model()->index(r, 0).data().toString().toStdString());
        return out;
    }
};

TEST(MainWindow, BuildsTheToolbarThePanesAndTheListWithTheFirstRowCurrentAndSelected) {
    DriveTypeAs fixed(3);
    installSets(2);
    Window w;
    EXPECT_EQ(w.wnd.windowTitle().toStdString(), "チャートセットアップ");
    EXPECT_FALSE(w.wnd.LocalMapFolder().empty());
    std::vector<std::string> texts;
    QSize size;
    for (QAction* a : w.wnd.ToolBar()->actions()) {
        texts.push_back(a->text().toStdString());
        auto* button = qobject_cast<QToolButton*>(w.wnd.ToolBar()->widgetForAction(a));
        ASSERT_NE(button, nullptr);
        if (size.isValid()) {
            EXPECT_EQ(button->size(), size) << a->text().toStdString();
        }
        size = button->size();
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"追加", "削除", "インストール", "上へ移動", "下へ移動", "ヘルプ"}));
    EXPECT_EQ(w.wnd.Action(kIdAdd)->statusTip().toStdString(), "地図の参照先を追加します。");
    EXPECT_EQ(w.wnd.Action(kIdAdd)->toolTip().toStdString(), "追加");
    EXPECT_EQ(w.titles(), (std::vector<std::string>{"set0", "set1"}));
    EXPECT_EQ(w.map().SelectedRow(), std::optional<int>(0)) << "the row the list shows as current";
    EXPECT_EQ(w.map().model()->index(0, 2).data().toString().toStdString(),
              FormatSizeText(fs::file_size(root() / "set0/torvek.dat") + fs::file_size(root() / "set0/tables.dat")));
    EXPECT_EQ(w.map().columnWidth(1), 400);
    EXPECT_EQ(w.map().model()->headerData(0, Qt::Horizontal).toString().toStdString(), "タイトル");
    EXPECT_EQ(w.map().model()->headerData(2, Qt::Horizontal).toString().toStdString(), "サイズ");

    // Disabled with the window: the toolbar and the status bar too.
    w.wnd.setEnabled(false);
    EXPECT_FALSE(w.wnd.ToolBar()->isEnabled());
    EXPECT_FALSE(w.wnd.StatusBar()->isEnabled());
    EXPECT_FALSE(w.enabled(kIdAdd));
    w.wnd.setEnabled(true);
    EXPECT_TRUE(w.enabled(kIdAdd));
}

TEST(MainWindow, TheCommandsFollowTheEnablingRules) {
    DriveTypeAs fixed(3);
    {
        installSets(1);
        Window w;
        w.select(0);
        EXPECT_FALSE(w.enabled(kIdRemove)) << "the last map set stays";
        EXPECT_FALSE(w.enabled(kIdUp));
        EXPECT_FALSE(w.enabled(kIdDown));
        EXPECT_TRUE(w.enabled(kIdAdd));
        EXPECT_TRUE(w.enabled(kIdInstall));
    }
    installSets(2);
    Window w;
    w.map().selectionModel()->clear();
    EXPECT_FALSE(w.enabled(kIdRemove)) << "no row selected";
    w.select(0);
    EXPECT_FALSE(w.enabled(kIdUp));
    EXPECT_TRUE(w.enabled(kIdDown));
    EXPECT_TRUE(w.enabled(kIdRemove));
    w.select(1);
    EXPECT_TRUE(w.enabled(kIdUp));
    EXPECT_FALSE(w.enabled(kIdDown));
    // Up, down and remove act only while the map list is the active pane.
    w.wnd.PrefView()->setFocus();
    w.wnd.SetActivePane(w.wnd.PrefView());
    EXPECT_FALSE(w.enabled(kIdUp));
    EXPECT_FALSE(w.enabled(kIdRemove));
    w.wnd.Dispatch(kIdUp);
    EXPECT_EQ(w.titles(), (std::vector<std::string>{"set0", "set1"}));
}

TEST(MainWindow, SixteenSetsDisableAddAndInstall) {
    DriveTypeAs fixed(3);
    const fs::path set = makeMapSet(root() / "set");
    for (int i = 0; i < 16; ++i) {
        fs::create_directory_symlink(set, root() / ("s" + std::to_string(i)));
        torvek_testing::installMap(i, 1, (root() / ("s" + std::to_string(i))).string());
    }
    Window w;
    EXPECT_EQ(w.wnd.List().Count(), 16);
    EXPECT_FALSE(w.enabled(kIdAdd));
    EXPECT_FALSE(w.enabled(kIdInstall));
}

TEST(MainWindow, UpDownAndTheContextMenu) {
    DriveTypeAs fixed(3);
    installSets(3);
    Window w;
    w.select(2);
    w.wnd.Dispatch(kIdUp);
    EXPECT_EQ(w.titles(), (std::vector<std::string>{"set0", "set2", "set1"}));
    EXPECT_EQ(w.map().SelectedRow(), 1);
    w.wnd.Dispatch(kIdDown);
    EXPECT_EQ(w.titles(), (std::vector<std::string>{"set0", "set1", "set2"}));
    EXPECT_EQ(w.map().SelectedRow(), 2);
    EXPECT_FALSE(w.wnd.List().Dirty()) << "the refresh saved the list";

    std::vector<ui::MenuItem> shown;
    MenuHook menu([&](const std::vector<ui::MenuItem>& items) {
        shown = items;
        return 0;  // "上へ"
    });
    QContextMenuEvent byKeyboard(QContextMenuEvent::Keyboard, QPoint(0, 0), w.map().mapToGlobal(QPoint(0, 0)));
    QCoreApplication::sendEvent(&w.map(), &byKeyboard);
    std::vector<std::string> texts;
    for (const ui::MenuItem& i : shown) texts.push_back(i.separator ? "-" : i.text + (i.enabled ? "" : " (off)"));
    EXPECT_EQ(texts, (std::vector<std::string>{"上へ(U)", "下へ(L) (off)", "-", "参照先を追加(A)", "参照先を削除(D)", "ヘルプ(H)",
                                               "-", "最新の情報に更新(R)"}));
    EXPECT_EQ(w.titles(), (std::vector<std::string>{"set0", "set2", "set1"}));
}

TEST(MainWindow, ThePrefecturePaneFollowsTheSelection) {
    DriveTypeAs fixed(3);
    const fs::path a = makeMapSet(root() / "a", {.prefCode = "47,13,,99,1"});
    const fs::path b = makeMapSet(root() / "b", {.prefCode = ""});
    torvek_testing::installMap(0, 1, a.string());
    torvek_testing::installMap(1, 1, b.string());
    Window w;
    w.select(1);
    EXPECT_TRUE(w.wnd.PrefView()->Codes().empty());
    w.select(0);
    EXPECT_EQ(w.wnd.PrefView()->Codes(), (std::vector<int>{1, 13, 47}));
    EXPECT_EQ(w.wnd.PrefView()->ShownPath(), a.string());
    std::vector<std::string> names;
    for (int r = 0; r < w.wnd.PrefView()->model()->rowCount(); ++r)
        names.push_back(w.wnd.PrefView()->model()->index(r, 0).data().toString().toStdString());
    EXPECT_EQ(names, (std::vector<std::string>{"北海道", "東京都", "沖縄県"}));
    EXPECT_EQ(PrefectureName(0), "不明");
    EXPECT_EQ(PrefectureName(48), "不明");
    w.select(1);
    EXPECT_TRUE(w.wnd.PrefView()->Codes().empty());
}

// The row the list shows as current is the one whose prefectures the lower pane shows: at the
// start (the list has the keyboard, its first row current) and after the arrow keys, without a
// click; a refresh without a row to select leaves none current and the pane empty.
TEST(MainWindow, ThePrefecturePaneShowsTheCurrentRowWithoutAClick) {
    DriveTypeAs fixed(3);
    torvek_testing::installMap(0, 1, makeMapSet(root() / "a", {.prefCode = "1,13"}).string());
    torvek_testing::installMap(1, 1, makeMapSet(root() / "b", {.prefCode = "14"}).string());
    Window w;
    QApplication::setActiveWindow(&w.wnd);
    w.map().setFocus(Qt::ActiveWindowFocusReason);
    QApplication::processEvents();
    ASSERT_TRUE(w.map().currentIndex().isValid());
    EXPECT_EQ(w.map().currentIndex().row(), 0);
    EXPECT_EQ(w.map().SelectedRow(), std::optional<int>(0));
    EXPECT_EQ(w.wnd.PrefView()->Codes(), (std::vector<int>{1, 13}));
    EXPECT_TRUE(w.enabled(kIdRemove));

    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QCoreApplication::sendEvent(&w.map(), &down);
    EXPECT_EQ(w.map().currentIndex().row(), 1);
    EXPECT_EQ(w.map().SelectedRow(), std::optional<int>(1));
    EXPECT_EQ(w.wnd.PrefView()->Codes(), std::vector<int>{14});

    w.map().RefreshList();
    w.wnd.ShowPrefectures(std::nullopt);
    EXPECT_FALSE(w.map().currentIndex().isValid());
    EXPECT_FALSE(w.map().SelectedRow().has_value());
    EXPECT_TRUE(w.wnd.PrefView()->Codes().empty());
}

// Answers the folder chooser with a folder.
FileChooserHook chooseFolder(const fs::path& folder, std::string* title = nullptr, std::string* start = nullptr) {
    return FileChooserHook([=](const ui::FileChooserRequest& r) -> std::vector<std::string> {
        EXPECT_EQ(r.choice, ui::FileChoice::Folder);
        EXPECT_TRUE(r.selectionStatus) << "the add command's folder dialog shows the selection";
        if (title) *title = r.title;
        if (start) *start = r.folder;
        return {folder.string()};
    });
}

TEST(AddCommand, RefusesTheSameMapAndAFolderWithoutMapDataAndAddsAndSelectsANewOne) {
    DriveTypeAs fixed(3);
    const std::vector<fs::path> sets = installSets(1);
    const fs::path empty = root() / "nothing";
    fs::create_directories(empty);
    const fs::path added = makeMapSet(root() / "added", {.prefCode = "14,13"});
    Window w;
    fs::create_directories(w.wnd.LocalMapFolder());
    Messages messages;
    {
        auto hook = chooseFolder(sets[0]);
        w.wnd.Dispatch(kIdAdd);
    }
    {
        auto hook = chooseFolder(empty);
        w.wnd.Dispatch(kIdAdd);
    }
    EXPECT_EQ(messages.texts, (std::vector<std::string>{"同じ地図がすでに登録されています。", "指定されたドライブに地図データが見つかりません。"}));
    EXPECT_EQ(w.wnd.List().Count(), 1);
    std::string title, start;
    {
        auto hook = chooseFolder(added, &title, &start);
        w.wnd.Dispatch(kIdAdd);
    }
    EXPECT_EQ(title, "地図データの存在するフォルダを指定して下さい。");
    EXPECT_EQ(fs::weakly_canonical(start), fs::weakly_canonical(w.wnd.LocalMapFolder()));
    EXPECT_EQ(w.titles(), (std::vector<std::string>{"set0", "added"}));
    EXPECT_EQ(w.map().SelectedRow(), 1);
    EXPECT_EQ(w.wnd.PrefView()->Codes(), (std::vector<int>{13, 14}));
    EXPECT_FALSE(w.wnd.List().Dirty()) << "added and saved";
    EXPECT_EQ(messages.texts.size(), 2u);
}

// The store on a full disk: a map set added is told not kept, with the store's file and why, and
// the list shows and keeps what the store holds, as every map program reads it.
TEST(AddCommand, AListTheStoreRefusesIsToldWithItsFileAndNotShown) {
    torvek_testing::SmallDisk disk("store-disk", {.size = "1m"});
    if (!disk.mounted()) GTEST_SKIP() << "a small filesystem is mounted only as root";
    DriveTypeAs fixed(3);
    installSets(1);
    const fs::path added = makeMapSet(root() / "added", {.prefCode = "13"});
    disk.hold(root(), {"config"});
    const fs::path store = root() / "config" / "registry-machine.txt";
    const auto bytes = [&] {
        std::ifstream in(store, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    Window w;
    const std::string before = bytes();
    ASSERT_TRUE(disk.fill());
    Messages messages;
    {
        auto hook = chooseFolder(added);
        w.wnd.Dispatch(kIdAdd);
    }
    EXPECT_EQ(messages.texts, std::vector<std::string>{std::string(kListNotSavedText) + "\n" + store.string() +
                                                       "\nディスクに空きがありません。"});
    EXPECT_EQ(w.titles(), std::vector<std::string>{"set0"});
    EXPECT_EQ(w.wnd.List().Count(), 1);
    EXPECT_EQ(bytes(), before);
}

// The buttons of the remove dialog; answers the one with `press` (none: cancel by closing).
struct RemoveDialog {
    std::string name;
    std::vector<std::string> buttons;
};
DialogHook answerRemove(RemoveDialog& seen, const std::string& press) {
    return DialogHook([&seen, press](QDialog& d) {
        seen.name = d.objectName().toStdString();
        seen.buttons.clear();
        int answer = 0;
        for (QPushButton* b : d.findChildren<QPushButton*>()) {
            seen.buttons.push_back(b->text().toStdString());
            if (b->text().toStdString() == press) {
                b->click();
                answer = d.result();
            }
        }
        return answer;
    });
}

TEST(RemoveCommand, OffersTheDialogOfTheDriveType) {
    struct Case {
        uint32_t drive;
        std::string dialog;
        std::vector<std::string> buttons;
    };
    const Case cases[] = {
        {2, "RemoveDialog143", {"参照のみ", "データも消去", "キャンセル"}},
        {3, "RemoveDialog143", {"参照のみ", "データも消去", "キャンセル"}},
        {4, "RemoveDialog144", {"参照削除", "キャンセル"}},
        {5, "RemoveDialog144", {"参照削除", "キャンセル"}},
        {6, "RemoveDialog143", {"参照のみ", "データも消去", "キャンセル"}},  // a RAM disk holds data like a fixed one
        {0, "RemoveDialog144", {"参照削除", "キャンセル"}},  // a drive of no known kind: the reference only
    };
    installSets(2);
    for (const Case& c : cases) {
        DriveTypeAs drive(c.drive);
        Window w;
        w.select(1);
        RemoveDialog seen;
        auto hook = answerRemove(seen, "キャンセル");
        w.wnd.Dispatch(kIdRemove);
        EXPECT_EQ(seen.name, c.dialog) << c.drive;
        EXPECT_EQ(seen.buttons, c.buttons) << c.drive;
        EXPECT_EQ(w.wnd.List().Count(), 2) << c.drive;
    }
}

TEST(RemoveCommand, RemovesTheReferenceAndErasesTheDataOnlyWhenAsked) {
    DriveTypeAs fixed(3);
    const std::vector<fs::path> sets = installSets(3);
    std::ofstream(sets[2] / "notes.txt") << "keep me";
    Window w;
    RemoveDialog seen;
    {
        w.select(0);
        auto hook = answerRemove(seen, "参照のみ");
        w.wnd.Dispatch(kIdRemove);
    }
    EXPECT_EQ(w.titles(), (std::vector<std::string>{"set1", "set2"}));
    EXPECT_TRUE(fs::exists(sets[0] / "torvek.dat"));
    EXPECT_FALSE(w.map().SelectedRow().has_value());
    {
        w.select(0);
        auto hook = answerRemove(seen, "データも消去");
        w.wnd.Dispatch(kIdRemove);
    }
    EXPECT_FALSE(fs::exists(sets[1])) << "the three files and the emptied folder";
    EXPECT_EQ(w.titles(), (std::vector<std::string>{"set2"}));
    // The last set cannot be removed; put one back to remove set2 with its data.
    torvek_testing::installMap(1, 1, sets[0].string());
    w.wnd.List().Load();
    w.map().RefreshList();
    {
        w.select(0);
        auto hook = answerRemove(seen, "データも消去");
        w.wnd.Dispatch(kIdRemove);
    }
    for (const char* name : {"torvek.dat", "tables.dat", "torvek.ini"}) EXPECT_FALSE(fs::exists(sets[2] / name)) << name;
    EXPECT_TRUE(fs::exists(sets[2] / "notes.txt"));
    EXPECT_EQ(w.titles(), (std::vector<std::string>{"set0"}));
}

TEST(RemoveCommand, AnEraseNeverReachesThroughALinkOutOfTheFolder) {
    DriveTypeAs fixed(3);
    const std::vector<fs::path> sets = installSets(2);
    const fs::path outside = root() / "outside.ini";
    std::ofstream(outside) << "[MapData]\nPrefCode=1\n";
    fs::remove(sets[1] / "torvek.ini");
    fs::create_symlink(outside, sets[1] / "torvek.ini");
    Window w;
    w.select(1);
    RemoveDialog seen;
    auto hook = answerRemove(seen, "データも消去");
    w.wnd.Dispatch(kIdRemove);
    EXPECT_TRUE(fs::exists(outside));
    EXPECT_FALSE(fs::exists(sets[1]));
}

// The data the user chose to erase lies on a disk that takes no change: the message names the file
// and why, the files stay and so does their row, selected, in the list every map program reads.
TEST(RemoveCommand, DataTheDiskKeepsIsNamedAndKeepsItsReference) {
    torvek_testing::SmallDisk disk("read-only-maps", {.size = "8m"});
    if (!disk.mounted()) GTEST_SKIP() << "a read-only disk needs root to mount it";
    DriveTypeAs fixed(3);
    installSets(1);
    const fs::path kept = makeMapSet(disk.dir() / "kept", {.prefCode = "13"});
    torvek_testing::installMap(1, 1, kept.string());
    ASSERT_TRUE(disk.remountReadOnly());
    Window w;
    Messages messages;
    w.select(1);
    RemoveDialog seen;
    {
        auto hook = answerRemove(seen, "データも消去");
        w.wnd.Dispatch(kIdRemove);
    }
    EXPECT_EQ(messages.texts,
              std::vector<std::string>{std::string(kDataNotErasedText) + "\n" + (kept / "torvek.dat").string() +
                                       "\n書き込みのできないディスクです。\n" + kReferenceKeptText});
    for (const char* name : {"torvek.dat", "tables.dat", "torvek.ini"}) EXPECT_TRUE(fs::exists(kept / name)) << name;
    EXPECT_EQ(w.titles(), (std::vector<std::string>{"set0", "kept"}));
    EXPECT_EQ(w.map().SelectedRow(), 1);
    EXPECT_EQ(w.wnd.PrefView()->Codes(), std::vector<int>{13});
    MapSetList stored;
    stored.Load();
    EXPECT_EQ(stored.Find(kept.string()), 1);
}

// The store refuses the list without the set: it still names the set, so its data stays too.
TEST(RemoveCommand, AListTheStoreRefusesKeepsTheDataItNames) {
    torvek_testing::SmallDisk disk("store-disk", {.size = "1m"});
    if (!disk.mounted()) GTEST_SKIP() << "a small filesystem is mounted only as root";
    DriveTypeAs fixed(3);
    const std::vector<fs::path> sets = installSets(2);
    disk.hold(root(), {"config"});
    Window w;
    ASSERT_TRUE(disk.fill());
    Messages messages;
    w.select(1);
    RemoveDialog seen;
    {
        auto hook = answerRemove(seen, "データも消去");
        w.wnd.Dispatch(kIdRemove);
    }
    ASSERT_EQ(messages.texts.size(), 1u);
    EXPECT_EQ(messages.texts[0].rfind(kListNotSavedText, 0), 0u) << messages.texts[0];
    EXPECT_EQ(w.titles(), (std::vector<std::string>{"set0", "set1"}));
    for (const char* name : {"torvek.dat", "tables.dat", "torvek.ini"}) EXPECT_TRUE(fs::exists(sets[1] / name)) << name;
}

// Plays the user's drag over the list: enter at the dragged row, move to `to`, drop there.
DragHook dragTo(CMapListView& view, QPoint to, int* indicatorSeen, bool* topSeen) {
    return DragHook([&view, to, indicatorSeen, topSeen](QDrag& drag, Qt::DropActions actions) {
        QWidget* target = view.viewport();
        QDragEnterEvent enter(to, actions, drag.mimeData(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
        if (!enter.isAccepted()) return Qt::IgnoreAction;
        QDragMoveEvent move(to, actions, drag.mimeData(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &move);
        *indicatorSeen = view.IndicatorRow();
        *topSeen = view.IndicatorAtTop();
        QDropEvent drop(QPointF(to), actions, drag.mimeData(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &drop);
        return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
    });
}

TEST(DragAndDrop, ReordersTheListByTheRowDroppedOn) {
    DriveTypeAs fixed(3);
    installSets(5);
    struct Case {
        int from;
        int onto;  // -1: below the last row
        int indicator;
        bool top;
        std::vector<std::string> order;
    };
    const Case cases[] = {
        {3, 0, 0, true, {"set3", "set0", "set1", "set2", "set4"}},
        {1, 1, 1, true, {"set0", "set1", "set2", "set3", "set4"}},
        {0, -1, 4, false, {"set1", "set2", "set3", "set4", "set0"}},
        {1, 3, 3, false, {"set0", "set2", "set3", "set1", "set4"}},
    };
    for (const Case& c : cases) {
        registry::deleteTree(registry::HKEY_LOCAL_MACHINE, "Software\\Quarrow Corporation\\CHARTVIEW32");
        for (int i = 0; i < 5; ++i) torvek_testing::installMap(i, 1, (root() / ("set" + std::to_string(i))).string());
        Window w;
        w.wnd.resize(640, 600);
        w.select(c.from);
        const QRect last = w.map().visualRect(w.map().model()->index(4, 0));
        const QPoint at = c.onto < 0 ? QPoint(20, last.bottom() + 30)
                                     : w.map().visualRect(w.map().model()->index(c.onto, 0)).center();
        int indicator = -2;
        bool top = false;
        auto hook = dragTo(w.map(), at, &indicator, &top);
        w.map().startDrag(Qt::MoveAction);
        EXPECT_EQ(indicator, c.indicator) << c.from << "->" << c.onto;
        EXPECT_EQ(top, c.top) << c.from << "->" << c.onto;
        EXPECT_EQ(w.titles(), c.order) << c.from << "->" << c.onto;
        EXPECT_EQ(w.map().IndicatorRow(), -1);
        if (c.from != c.indicator) {
            EXPECT_EQ(w.map().SelectedRow(), c.indicator);
        }
    }
}

TEST(DragAndDrop, DataFromElsewhereIsRefused) {
    DriveTypeAs fixed(3);
    installSets(3);
    Window w;
    QMimeData foreign;
    QByteArray row(4, '\0');
    foreign.setData(CMapListView::kDragFormat, row);
    const QPoint at = w.map().visualRect(w.map().model()->index(2, 0)).center();
    QDragEnterEvent enter(at, Qt::MoveAction, &foreign, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w.map().viewport(), &enter);
    EXPECT_FALSE(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::MoveAction, &foreign, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w.map().viewport(), &drop);
    EXPECT_FALSE(drop.isAccepted());
    EXPECT_EQ(w.titles(), (std::vector<std::string>{"set0", "set1", "set2"}));
}

TEST(MainWindow, EscapeDoesNotCloseAndADisabledWindowStaysOpen) {
    DriveTypeAs fixed(3);
    installSets(1);
    Window w;
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&w.wnd, &esc);
    EXPECT_TRUE(w.wnd.isVisible());
    w.wnd.setEnabled(false);
    EXPECT_FALSE(w.wnd.close());
    EXPECT_TRUE(w.wnd.isVisible());
    w.wnd.setEnabled(true);
    EXPECT_TRUE(w.wnd.close());
}

}  // namespace
