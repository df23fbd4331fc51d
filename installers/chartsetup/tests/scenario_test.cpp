// ChartSetup used as a person would: the built program on a copy of the sample home in an X server
// of its own, driven with real keys; what it did is read from its probe lines and from the
// registry store of the home it runs on.
#include "installers/chartsetup/tests/map_set_fixture.h"
#include "platform/paths/stored_path.h"
#include "platform/registry/registry.h"
#include "testing/data_root.h"
#include "testing/desktop/scenario.h"
#include "testing/desktop/shared_session.h"
#include "testing/scoped_env.h"

#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <memory>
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

TEST(ChartSetupScenario, TheInstallWizardOpensOnItsPictureAndWithoutADiscOffersNoPrefecture) {
    Scenario s(session(), {.program = "ChartSetup", .home = TORVEK_SAMPLE_HOME});
    ASSERT_TRUE(s.start()) << s.error();
    const auto first = s.next("focus ");
    ASSERT_TRUE(first) << s.error();
    const ProbeSeen list = Scenario::seenIn(first->event);
    const std::string front = *s.sync();
    const fs::path home = s.run().home();
    const std::vector<std::string> before = installedPaths(home);

    // The toolbar's install button: its blue picture between the window's top and the list.
    const QRect frame = s.frame().rect;
    const QRect toolbar(frame.left(), frame.top(), frame.width(), list.rect.top() - frame.top());
    const ColourSpot button = spotOf(s.x().grab(toolbar), qRgb(0, 110, 180));
    ASSERT_GT(button.count, 100) << "no install button seen";
    ASSERT_TRUE(s.x().click(toolbar.topLeft() + button.centre)) << s.x().error();
    const auto wizard = s.next("window ");
    ASSERT_TRUE(wizard) << s.error();
    EXPECT_EQ(Scenario::seenIn(wizard->event).name, "地図のインストール");
    ASSERT_FALSE(wizard->grab.empty());
    // Most of the welcome page is its picture's dark blue.
    const QImage welcome(QString::fromStdString(wizard->grab.string()));
    EXPECT_GT(spotOf(welcome, qRgb(24, 60, 110)).count, welcome.width() * welcome.height() / 4);

    // Next: the machine has no CD-ROM drive, so no prefecture is offered and the page stays.
    ASSERT_TRUE(s.settle()) << s.error();
    const QRect shown = Scenario::seenIn(wizard->event).rect;
    ASSERT_TRUE(s.x().key("Return"));
    ASSERT_TRUE(s.settle()) << s.error();
    const QImage step1 = s.x().grab(shown);
    EXPECT_LT(spotOf(step1, qRgb(24, 60, 110)).count, 100) << "still on the picture";
    ASSERT_TRUE(s.x().key("Return"));
    ASSERT_TRUE(s.settle()) << s.error();
    EXPECT_EQ(s.x().grab(shown), step1) << "next went on without a prefecture";

    // Esc ends the wizard; nothing was installed.
    ASSERT_TRUE(s.x().key("Escape"));
    EXPECT_EQ(s.settle(), front);
    EXPECT_EQ(installedPaths(home), before);
    EXPECT_TRUE(s.run().running());
}

}  // namespace
