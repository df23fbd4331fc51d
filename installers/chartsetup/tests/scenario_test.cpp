// ChartSetup used as a person would: the built program on a copy of the sample home in an X server
// of its own, driven with real keys; what it did is read from its probe lines and from the
// registry store of the home it runs on.
#include "testing/desktop/scenario.h"
#include "geofetch/tkcontrol/control_tables.h"
#include "installers/chartsetup/tests/map_set_fixture.h"
#include "platform/paths/stored_path.h"
#include "platform/registry/registry.h"
#include "sample/sample_home.h"
#include "testing/data_root.h"
#include "testing/desktop/shared_session.h"
#include "testing/pixel_count.h"
#include "testing/scoped_env.h"
#include "testing/small_disk.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using torvek_testing::ProbeSeen;
using torvek_testing::Scenario;
using torvek_testing::XSession;

XSession& session() { return torvek_testing::sharedXSession(); }

// The paths of the used slots of the installed-map list in the home's store, in slot order.
std::vector<std::string> installedPaths(const fs::path& home) {
    torvek_testing::ScopedEnv env("TORVEK_HOME", home.string());
    std::vector<std::string> paths;
    for (int i = 0; i < 16; ++i) {
        registry::Key key;
        const std::string name = "Software\\Quarrow Corporation\\CHARTVIEW32\\Map_" + std::to_string(i);
        if (registry::openKey(registry::HKEY_LOCAL_MACHINE, name, registry::KEY_READ, key) != registry::ERROR_SUCCESS)
            continue;
        uint32_t type = 0;
        std::string path;
        key.getDword("Type", type);
        key.getString("Path", path);
        if (type != 0 && !path.empty()) paths.push_back(paths::resolveStoredPath(path));
    }
    return paths;
}

bool focusOn(const std::vector<ProbeSeen>& moves, const std::string& name) {
    return !moves.empty() && moves.back().name == name;
}

TEST(ChartSetupScenario, AddingAMapMovingItUpAndTheKeysOfTheWindow) {
    const fs::path extra = chartsetup_testing::makeMapSet(torvek_testing::dataRoot() / "maps" / "extra",
                                                          {.prefCode = "13,14"});
    Scenario s(session(), {.program = "ChartSetup", .home = TORVEK_SAMPLE_HOME});
    ASSERT_TRUE(s.start()) << s.error();
    EXPECT_EQ(s.frame().name, "チャートセットアップ");
    const auto first = s.next("focus ");
    ASSERT_TRUE(first) << s.error();
    EXPECT_EQ(Scenario::seenIn(first->event).name, "MapList");
    const std::string front = *s.sync();

    // Esc does not close the window; Tab and Shift+Tab go between the two panes.
    ASSERT_TRUE(s.x().key("Escape"));
    EXPECT_EQ(s.settle(), front);
    auto moves = s.pressForFocus("Tab");
    ASSERT_TRUE(moves) << s.error();
    EXPECT_TRUE(focusOn(*moves, "PrefList"));
    moves = s.pressForFocus("shift+Tab");
    ASSERT_TRUE(moves) << s.error();
    EXPECT_TRUE(focusOn(*moves, "MapList"));

    // The context menu from the keyboard: with one map set and none selected, only add, help and
    // refresh can be chosen.
    ASSERT_TRUE(s.x().key("Menu"));
    const auto menu = s.next("menu ");
    ASSERT_TRUE(menu) << s.error();
    EXPECT_EQ(menu->event, "menu 3 参照先を追加(A)|ヘルプ(H)|最新の情報に更新(R)");
    // Add: the folder dialog, the folder typed, Return.
    ASSERT_TRUE(s.x().key("a"));
    const auto dialog = s.next("window ");
    ASSERT_TRUE(dialog) << s.error();
    EXPECT_NE(dialog->event.find("地図データの存在するフォルダを指定して下さい。"), std::string::npos) << dialog->event;
    ASSERT_TRUE(s.settle()) << s.error();
    ASSERT_TRUE(s.x().type(extra.string())) << s.x().error();
    ASSERT_TRUE(s.x().key("Return"));
    EXPECT_EQ(s.settle(), front);
    const fs::path home = s.run().home();
    const std::string sample = (home / "maps" / "tokyo-station").string();
    EXPECT_EQ(installedPaths(home), (std::vector<std::string>{sample, extra.string()}));

    // The new set is selected: moving it up puts it first in the list every map program reads.
    ASSERT_TRUE(s.x().key("Menu"));
    const auto second = s.next("menu ");
    ASSERT_TRUE(second) << s.error();
    EXPECT_EQ(second->event, "menu 5 上へ(U)|参照先を追加(A)|参照先を削除(D)|ヘルプ(H)|最新の情報に更新(R)");
    ASSERT_TRUE(s.x().key("u"));
    EXPECT_EQ(s.settle(), front);
    EXPECT_EQ(installedPaths(home), (std::vector<std::string>{extra.string(), sample}));

    // Adding the same folder again is refused with a message.
    ASSERT_TRUE(s.x().key("Menu"));
    ASSERT_TRUE(s.next("menu ")) << s.error();
    ASSERT_TRUE(s.x().key("a"));
    ASSERT_TRUE(s.next("window ")) << s.error();
    ASSERT_TRUE(s.settle()) << s.error();
    ASSERT_TRUE(s.x().type(extra.string() + "/")) << s.x().error();
    ASSERT_TRUE(s.x().key("Return"));
    ASSERT_TRUE(s.run().waitForPrefix("message-box 同じ地図がすでに登録されています。")) << s.error();
    ASSERT_TRUE(s.settle()) << s.error();
    ASSERT_TRUE(s.x().key("Return"));
    EXPECT_EQ(s.settle(), front);
    EXPECT_EQ(installedPaths(home).size(), 2u);
    EXPECT_TRUE(s.run().running());
}

// The pixels of one colour inside an image, and their centre.
struct ColourSpot {
    int count = 0;
    QPoint centre;
};
ColourSpot spotOf(const QImage& image, QRgb colour) {
    ColourSpot spot;
    qint64 x = 0, y = 0;
    for (int j = 0; j < image.height(); ++j)
        for (int i = 0; i < image.width(); ++i)
            if ((image.pixel(i, j) & 0xFFFFFF) == (colour & 0xFFFFFF)) {
                ++spot.count;
                x += i;
                y += j;
            }
    if (spot.count > 0) spot.centre = QPoint(int(x / spot.count), int(y / spot.count));
    return spot;
}

// The pixels of the welcome picture's sky, dark to middle blue from its top to its bottom (a
// selection's lighter blue is not among them).
int skyPixels(const QImage& image) {
    int n = 0;
    for (int j = 0; j < image.height(); ++j)
        for (int i = 0; i < image.width(); ++i) {
            const QRgb p = image.pixel(i, j);
            n += qRed(p) < 56 && qGreen(p) >= 54 && qGreen(p) <= 125 && qBlue(p) >= 104 && qBlue(p) <= 190;
        }
    return n;
}

// The bands of rows across which one strong colour (not a grey nor a pale tint) covers more than
// half the width: the selected rows of a list that selects whole rows.
struct RowBand {
    int top = 0;
    int bottom = -1;  // inclusive
    int height() const { return bottom - top + 1; }
};
std::vector<RowBand> selectedRows(const QImage& image) {
    std::vector<RowBand> bands;
    bool in = false;
    for (int y = 0; y < image.height(); ++y) {
        std::map<QRgb, int> counts;
        for (int x = 0; x < image.width(); ++x) ++counts[image.pixel(x, y)];
        const auto most = std::max_element(counts.begin(), counts.end(),
                                           [](const auto& a, const auto& b) { return a.second < b.second; });
        const bool strong = most->second * 2 > image.width() && QColor(most->first).hsvSaturation() > 120;
        if (strong && !in) bands.push_back({y, y});
        if (strong) bands.back().bottom = y;
        in = strong;
    }
    return bands;
}

// The dark pixels (text) of an image.
int darkPixels(const QImage& image) { return torvek_testing::darkPixels(image, image.rect()); }

std::string allLines(Scenario& s) {
    std::string text;
    for (const auto& l : s.run().lines()) text += "\n  " + l.event;
    return text;
}

// Clicks the toolbar's install button (the light blue arrow of its picture, between the window's
// top and the list, whose place the probe gave) and answers the wizard's window line.
std::optional<torvek_testing::ReportLine> openInstallWizard(Scenario& s, const ProbeSeen& list) {
    const QRect frame = s.frame().rect;
    const QRect toolbar(frame.left(), frame.top(), frame.width(), list.rect.top() - frame.top());
    const ColourSpot button = spotOf(s.x().grab(toolbar), qRgb(0x1A, 0x8F, 0xD0));
    EXPECT_GT(button.count, 20) << "no install button seen";
    if (button.count <= 20 || !s.x().click(toolbar.topLeft() + button.centre)) return std::nullopt;
    auto wizard = s.next("window ");
    if (wizard) {
        EXPECT_EQ(Scenario::seenIn(wizard->event).name, "地図のインストール");
    }
    return wizard;
}

// Tab until the widget of `className` and `name` has the focus.
bool tabTo(Scenario& s, const std::string& className, const std::string& name) {
    for (int press = 0; press < 16; ++press) {
        const auto moves = s.pressForFocus("Tab");
        if (!moves) return false;
        for (const ProbeSeen& seen : *moves)
            if (seen.className == className && seen.name == name) return true;
    }
    return false;
}

// The install wizard opened and filled in with the keyboard up to finish: past the welcome
// picture; on フォルダ... the folder dialog (its window line goes to `chooser`) given the disc's
// folder; of the disc's prefectures 千葉県, 東京都 and 神奈川県 the second one checked; then
// `destination` and the title "Tokyo".
void fillInstallWizard(Scenario& s, const ProbeSeen& list, const fs::path& disc, const fs::path& destination,
                       std::string& chooser) {
    ASSERT_TRUE(openInstallWizard(s, list)) << s.error();
    ASSERT_TRUE(s.settle()) << s.error();
    ASSERT_TRUE(s.x().key("Return"));  // past the welcome picture
    ASSERT_TRUE(s.settle()) << s.error();

    ASSERT_TRUE(tabTo(s, "QPushButton", "SourceFolder")) << s.error();
    ASSERT_TRUE(s.x().key("space"));
    const auto window = s.next("window ");
    ASSERT_TRUE(window) << s.error();
    chooser = window->event;
    ASSERT_TRUE(s.settle()) << s.error();
    ASSERT_TRUE(s.x().type(disc.string())) << s.x().error();
    ASSERT_TRUE(s.x().key("Return"));
    ASSERT_TRUE(s.settle()) << s.error();

    ASSERT_TRUE(tabTo(s, "QListWidget", "PrefectureList")) << s.error();
    ASSERT_TRUE(s.x().key({"Home", "Down", "space"}));
    ASSERT_TRUE(s.settle()) << s.error();
    ASSERT_TRUE(s.x().key("alt+n"));
    ASSERT_TRUE(s.settle()) << s.error();

    ASSERT_TRUE(tabTo(s, "QLineEdit", "DestinationEdit")) << s.error();
    ASSERT_TRUE(s.x().key("ctrl+a"));
    ASSERT_TRUE(s.x().type(destination.string())) << s.x().error();
    ASSERT_TRUE(s.settle()) << s.error();
    ASSERT_TRUE(s.x().key("alt+n"));
    ASSERT_TRUE(s.settle()) << s.error();

    ASSERT_TRUE(tabTo(s, "QLineEdit", "TitleEdit")) << s.error();
    ASSERT_TRUE(s.x().key("ctrl+a"));
    ASSERT_TRUE(s.x().type("Tokyo")) << s.x().error();
    ASSERT_TRUE(s.settle()) << s.error();
}

TEST(ChartSetupScenario, TheInstallWizardOpensOnItsPictureAndWithoutADiscOffersNoPrefecture) {
    Scenario s(session(), {.program = "ChartSetup", .home = TORVEK_SAMPLE_HOME});
    ASSERT_TRUE(s.start()) << s.error();
    const auto first = s.next("focus ");
    ASSERT_TRUE(first) << s.error();
    const ProbeSeen list = Scenario::seenIn(first->event);
    const std::string front = *s.sync();
    const fs::path home = s.run().home();
    const std::vector<std::string> before = installedPaths(home);

    const auto wizard = openInstallWizard(s, list);
    ASSERT_TRUE(wizard) << s.error();
    ASSERT_FALSE(wizard->grab.empty());
    // Most of the welcome page is its picture's sky.
    const QImage welcome(QString::fromStdString(wizard->grab.string()));
    EXPECT_GT(skyPixels(welcome), welcome.width() * welcome.height() / 4);

    // Next: the machine has no CD-ROM drive, so no prefecture is offered and the page stays.
    ASSERT_TRUE(s.settle()) << s.error();
    const QRect shown = Scenario::seenIn(wizard->event).rect;
    ASSERT_TRUE(s.x().key("Return"));
    ASSERT_TRUE(s.settle()) << s.error();
    const QImage step1 = s.x().grabStill(shown);
    EXPECT_LT(skyPixels(step1), 100) << "still on the picture";
    ASSERT_TRUE(s.x().key("Return"));
    ASSERT_TRUE(s.settle()) << s.error();
    EXPECT_EQ(s.x().grabStill(shown), step1) << "next went on without a prefecture";

    // Esc ends the wizard; nothing was installed.
    ASSERT_TRUE(s.x().key("Escape"));
    EXPECT_EQ(s.settle(), front);
    EXPECT_EQ(installedPaths(home), before);
    EXPECT_TRUE(s.run().running());
}

// The sample home's map disc, copied to the disk, installed with the keyboard: the folder picked
// on the source page, Tokyo chosen from its three prefectures, the home as the destination and a
// title of our own. The progress ends on the main window listing the new set, selected; its
// control file opens with the station's units and without the other prefectures'.
TEST(ChartSetupScenario, InstallingTokyoFromTheSampleDiscFolder) {
    Scenario s(session(), {.program = "ChartSetup", .home = TORVEK_SAMPLE_HOME});
    ASSERT_TRUE(s.start()) << s.error();
    const auto first = s.next("focus ");
    ASSERT_TRUE(first) << s.error();
    const ProbeSeen list = Scenario::seenIn(first->event);
    const std::string front = *s.sync();
    const fs::path home = s.run().home();
    const fs::path disc = home / torvek_sample::kMapDiscFolder;
    ASSERT_TRUE(fs::is_regular_file(disc / "torvek.dat"));
    const QRect frame = s.frame().rect;
    // The first picture once the window has drawn what its start put on it (under load a grab
    // could catch the list between two paints: two selected rows were seen once in 30 runs).
    ASSERT_TRUE(s.settle()) << s.error();
    const QImage before = s.x().grabStill(frame);

    std::string chooser;
    ASSERT_NO_FATAL_FAILURE(fillInstallWizard(s, list, disc, home, chooser));
    EXPECT_NE(chooser.find("インストール元のフォルダを指定して下さい。"), std::string::npos) << chooser;

    // Finish: the range is worked out and the map built behind their dialogs.
    ASSERT_TRUE(s.x().key("alt+f"));
    for (int dialog = 0; dialog < 2; ++dialog) {
        const auto progress = s.next("window ");
        ASSERT_TRUE(progress) << s.error();
        EXPECT_EQ(Scenario::seenIn(progress->event).name, "インストール中...") << progress->event;
    }
    // The build ends on the main window in front again.
    std::optional<std::string> inFront;
    for (int look = 0; look < 100 && inFront != front; ++look) inFront = s.settle();
    EXPECT_EQ(inFront, front) << allLines(s);
    // The keyboard is on the list again, where the new set is selected: the second of two, it may
    // move up but not down.
    ASSERT_TRUE(s.x().key("Menu"));
    const auto menu = s.next("menu ");
    ASSERT_TRUE(menu) << s.error();
    EXPECT_EQ(menu->event, "menu 5 上へ(U)|参照先を追加(A)|参照先を削除(D)|ヘルプ(H)|最新の情報に更新(R)");
    ASSERT_TRUE(s.x().key("Escape"));
    EXPECT_EQ(s.settle(), front);

    const fs::path installed = home / "Tokyo";
    EXPECT_EQ(installedPaths(home),
              (std::vector<std::string>{(home / torvek_sample::kMapFolder).string(), installed.string()}));
    std::set<std::string> files;
    for (const auto& e : fs::directory_iterator(installed)) files.insert(e.path().filename().string());
    EXPECT_EQ(files, (std::set<std::string>{"torvek.dat", "torvek.ini"}));
    TKControl control;
    ASSERT_EQ(control.opInitialize(installed.c_str(), true), 0);
    const CTKUnitCode station(torvek_sample::homePosition(), torvek_sample::kFineLevel);
    EXPECT_GT(control.opSetCurrentToDrawing(station), 0);
    for (const CTKUnitCode& elsewhere : torvek_sample::mapDiscLandUnits()) EXPECT_EQ(control.opSetCurrentToDrawing(elsewhere), 0);

    // On the screen: at the start the sample map's row, the list's current one, is selected and its
    // prefecture shown below; now the new set's row, the second, is selected and the pane shows
    // its one prefecture.
    const QImage after = s.x().grabStill(frame);
    const QRect listArea = list.rect.translated(-frame.topLeft());
    const std::vector<RowBand> firstRow = selectedRows(before.copy(listArea));
    ASSERT_EQ(firstRow.size(), 1u);
    EXPECT_LT(firstRow[0].top, firstRow[0].height() * 3 / 2) << "the first row, under the header";
    const std::vector<RowBand> selected = selectedRows(after.copy(listArea));
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_GT(selected[0].height(), 8);
    // Below the header and the first row, each about as high as a row.
    EXPECT_GT(selected[0].top, selected[0].height() * 3 / 2);
    EXPECT_LT(selected[0].top, selected[0].height() * 3);
    const QRect prefArea(0, listArea.bottom() + 1, frame.width(), frame.height() - listArea.bottom() - 1);
    // The pane's heading and one prefecture: two lines of ink, before and after.
    const auto inkLines = [&](const QImage& image) {
        int lines = 0;
        bool in = false;
        for (int y = prefArea.top(); y <= prefArea.bottom(); ++y) {
            const bool ink = darkPixels(image.copy(QRect(prefArea.left(), y, prefArea.width(), 1))) > 0;
            if (ink && !in) ++lines;
            in = ink;
        }
        return lines;
    };
    EXPECT_GE(inkLines(before), 2);
    EXPECT_GE(inkLines(after), 2);
    EXPECT_TRUE(s.run().running());
}

// The sample disc's Tokyo into a destination that exists but is read-only (a disk mounted so): at
// finish the wizard says the folder could not be made because the disk cannot be written, and
// stays open on its last page with the user's choices.
TEST(ChartSetupScenario, AReadOnlyDestinationIsSaidToBeReadOnly) {
    torvek_testing::SmallDisk disk("read-only", {.size = "64m", .readOnly = true});
    if (!disk.mounted()) GTEST_SKIP() << "a read-only disk needs root to mount it";
    Scenario s(session(), {.program = "ChartSetup", .home = TORVEK_SAMPLE_HOME});
    ASSERT_TRUE(s.start()) << s.error();
    const auto first = s.next("focus ");
    ASSERT_TRUE(first) << s.error();
    const ProbeSeen list = Scenario::seenIn(first->event);
    const fs::path home = s.run().home();
    const fs::path disc = home / torvek_sample::kMapDiscFolder;
    ASSERT_TRUE(s.settle()) << s.error();

    // The read-only disk as the destination, a title, finish.
    std::string chooser;
    ASSERT_NO_FATAL_FAILURE(fillInstallWizard(s, list, disc, disk.dir(), chooser));
    const std::string wizard = *s.sync();
    ASSERT_TRUE(s.x().key("alt+f"));
    const auto said = s.next("message-box ");
    ASSERT_TRUE(said) << s.error();
    EXPECT_EQ(said->event, "message-box ディレクトリの作成に失敗しました。 " + (disk.dir() / "Tokyo").string() +
                               " 書き込みのできないディスクです。");
    ASSERT_TRUE(s.settle()) << s.error();
    ASSERT_TRUE(s.x().key("Return"));
    EXPECT_EQ(s.settle(), wizard) << "the wizard stays open";
    EXPECT_TRUE(fs::is_empty(disk.dir()));
    EXPECT_EQ(installedPaths(home), std::vector<std::string>{(home / torvek_sample::kMapFolder).string()});
}

// Adds `folder` to the list from the keyboard: the list's menu, 参照先を追加, the folder typed into
// the folder dialog; ends on the main window again.
void addWithKeys(Scenario& s, const fs::path& folder, const std::string& front) {
    ASSERT_TRUE(s.x().key("Menu"));
    ASSERT_TRUE(s.next("menu ")) << s.error();
    ASSERT_TRUE(s.x().key("a"));
    ASSERT_TRUE(s.next("window ")) << s.error();
    ASSERT_TRUE(s.settle()) << s.error();
    ASSERT_TRUE(s.x().type(folder.string())) << s.x().error();
    ASSERT_TRUE(s.x().key("Return"));
    ASSERT_EQ(s.settle(), front);
}

// A click with the right button on the selected row opens the list's menu there; 参照先を削除 asks
// the question of a drive that holds data (settled, its first button the keyboard's).
void askToRemoveSelected(Scenario& s, const ProbeSeen& list) {
    const auto rows = selectedRows(s.x().grabStill(list.rect));
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_TRUE(s.x().click(
        QPoint(list.rect.left() + list.rect.width() / 3, list.rect.top() + (rows[0].top + rows[0].bottom) / 2), 3))
        << s.x().error();
    const auto menu = s.next("menu ");
    ASSERT_TRUE(menu) << s.error();
    EXPECT_NE(menu->event.find("参照先を削除(D)"), std::string::npos) << menu->event;
    ASSERT_TRUE(s.x().key("d"));
    const auto question = s.next("window ");
    ASSERT_TRUE(question) << "no question for a map on a RAM disk: " << s.error();
    EXPECT_EQ(Scenario::seenIn(question->event).name, "参照先削除") << question->event;
    ASSERT_TRUE(s.settle()) << s.error();
}

// A map set on a RAM disk (a tmpfs: a drive the wizard installs to) added to the list with the
// keyboard, then removed from the list's context menu: the question comes, its default keeps the
// data, and the row goes from the list every map program reads while the folder stays.
TEST(ChartSetupScenario, RemovingAMapOnARamDiskAsksAndTakesItFromTheList) {
    torvek_testing::SmallDisk disk("ram-disk", {.size = "8m"});
    if (!disk.mounted()) GTEST_SKIP() << "a RAM disk needs root to mount it";
    const fs::path onRam = chartsetup_testing::makeMapSet(disk.dir() / "ram-map", {.prefCode = "13"});
    Scenario s(session(), {.program = "ChartSetup", .home = TORVEK_SAMPLE_HOME});
    ASSERT_TRUE(s.start()) << s.error();
    const auto first = s.next("focus ");
    ASSERT_TRUE(first) << s.error();
    const ProbeSeen list = Scenario::seenIn(first->event);
    const std::string front = *s.sync();
    const fs::path home = s.run().home();
    const std::vector<std::string> before = installedPaths(home);

    ASSERT_NO_FATAL_FAILURE(addWithKeys(s, onRam, front));
    std::vector<std::string> added = before;
    added.push_back(onRam.string());
    ASSERT_EQ(installedPaths(home), added);

    // The new row is selected: remove it, keeping the data (the question's default).
    ASSERT_NO_FATAL_FAILURE(askToRemoveSelected(s, list));
    ASSERT_TRUE(s.x().key("Return"));  // 参照のみ
    EXPECT_EQ(s.settle(), front);
    EXPECT_EQ(installedPaths(home), before);
    EXPECT_TRUE(fs::is_regular_file(onRam / "torvek.dat")) << "the reference alone was to go";
    EXPECT_TRUE(s.run().running());
}

// A map set added with the keyboard, then its disk made read-only, and the set removed with its
// data (the question's second button): the message names the control file and why, the row stays
// in the list every map program reads, and so do the map files.
TEST(ChartSetupScenario, RemovingWithDataOnAReadOnlyDiskNamesTheFileAndKeepsTheRow) {
    torvek_testing::SmallDisk disk("read-only-maps", {.size = "8m"});
    if (!disk.mounted()) GTEST_SKIP() << "a read-only disk needs root to mount it";
    const fs::path kept = chartsetup_testing::makeMapSet(disk.dir() / "kept", {.prefCode = "13"});
    Scenario s(session(), {.program = "ChartSetup", .home = TORVEK_SAMPLE_HOME});
    ASSERT_TRUE(s.start()) << s.error();
    const auto first = s.next("focus ");
    ASSERT_TRUE(first) << s.error();
    const ProbeSeen list = Scenario::seenIn(first->event);
    const std::string front = *s.sync();
    const fs::path home = s.run().home();
    std::vector<std::string> added = installedPaths(home);
    added.push_back(kept.string());
    ASSERT_NO_FATAL_FAILURE(addWithKeys(s, kept, front));
    ASSERT_EQ(installedPaths(home), added);
    ASSERT_TRUE(disk.remountReadOnly());

    ASSERT_NO_FATAL_FAILURE(askToRemoveSelected(s, list));
    const auto moves = s.pressForFocus("Tab");
    ASSERT_TRUE(moves) << s.error();
    ASSERT_FALSE(moves->empty());
    EXPECT_EQ(moves->back().className, "QPushButton");
    ASSERT_TRUE(s.x().key("space"));  // データも消去
    const auto said = s.next("message-box ");
    ASSERT_TRUE(said) << s.error();
    EXPECT_EQ(said->event, "message-box 地図データを消去できませんでした。 " + (kept / "torvek.dat").string() +
                               " 書き込みのできないディスクです。 参照先は一覧に残しました。");
    ASSERT_TRUE(s.settle()) << s.error();
    ASSERT_TRUE(s.x().key("Return"));
    EXPECT_EQ(s.settle(), front);
    EXPECT_EQ(installedPaths(home), added);
    for (const char* name : {"torvek.dat", "tables.dat", "torvek.ini"})
        EXPECT_TRUE(fs::is_regular_file(kept / name)) << name;
    EXPECT_TRUE(s.run().running());
}

}  // namespace
