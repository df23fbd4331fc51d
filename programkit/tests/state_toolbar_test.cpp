/*
 * Checks a toolbar whose buttons take their texts from command strings and their state from the
 * handlers of the window's owner. Loading a command list makes the buttons and gives them one
 * common size; the idle update then asks the owner's chain for each button's state, but only while
 * the bar is visible. Clicks travel through the same chain. The last test looks at the painted
 * pixels, since a button can hold a text without showing it.
 */
#include "programkit/state_toolbar.h"

#include "platform/docview/command.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QToolButton>

#include <gtest/gtest.h>

#include <map>

namespace {

using torvek::CStateToolBar;

// In Owner kUpdate has no string and kHelp no handler, and the tests rely on both: the first gives
// a button without text, the second one that only an update with true disables.
enum : unsigned { kRoute = 32805, kNavigation = 32776, kUpdate = 1179, kHelp = 57670 };

// A string without a newline is taken whole, and one that ends in a newline gives an empty text.
TEST(StateToolBar, ButtonTextIsTheLastPartOfTheCommandString) {
    const std::pair<const char*, const char*> cases[] = {
        {"ルートを編集します\nルート", "ルート"}, {"更新", "更新"}, {"a\nb\nc", "c"}, {"", ""}, {"prompt\n", ""}};
    for (const auto& [text, button] : cases) EXPECT_EQ(CStateToolBar::ButtonTextOf(text), button) << text;
}

// Supplies a toolbar with its parent window, handlers and strings. The toolbar's callbacks point
// back here, so a test declares the bar after its owner: the bar then goes first and leaves the
// window, which would otherwise delete its child before the unique_ptr does.
struct Owner {
    Owner() {
        target.onUpdate(kRoute, [](docview::CommandUi& ui) { ui.Enable(false); });
        target.onUpdate(kNavigation, [this](docview::CommandUi& ui) { ui.SetCheck(navigating ? 1 : 0); });
        target.onCommand(kUpdate, [this] { ++updates; });
        window.resize(400, 100);
    }
    std::unique_ptr<CStateToolBar> make() {
        const std::map<unsigned, std::string> strings = {{kRoute, "ルートを編集します\nルート"},
                                                         {kNavigation, "ナビゲーション"},
                                                         {kHelp, "ヘルプを表示します\nヘルプ"}};
        return std::make_unique<CStateToolBar>(
            &window, [this] { return docview::RouteChain{&target}; },
            [strings](unsigned id) -> std::optional<std::string> {
                auto it = strings.find(id);
                if (it == strings.end()) return std::nullopt;
                return it->second;
            });
    }
    docview::CommandTarget target;
    bool navigating = true;
    int updates = 0;
    QMainWindow window;
};

TEST(StateToolBar, LoadsTextsAndGivesEveryButtonTheLargestSize) {
    Owner owner;
    auto bar = owner.make();
    EXPECT_FALSE(bar->LoadToolBar({}));
    ASSERT_TRUE(bar->LoadToolBar({{kRoute, kNavigation, 0, kUpdate, kHelp}}));
    EXPECT_EQ(bar->Commands(), (std::vector<unsigned>{kRoute, kNavigation, 0, kUpdate, kHelp}));
    EXPECT_EQ(bar->iconSize(), QSize(24, 24));
    const std::pair<unsigned, const char*> texts[] = {
        {kRoute, "ルート"}, {kNavigation, "ナビゲーション"}, {kUpdate, ""}, {kHelp, "ヘルプ"}};
    QSize largest;
    for (const auto& [command, text] : texts) {
        QToolButton* b = bar->ButtonOf(command);
        ASSERT_NE(b, nullptr) << command;
        EXPECT_EQ(b->text().toStdString(), text);
        largest = largest.expandedTo(b->size());
    }
    for (const auto& [command, text] : texts) EXPECT_EQ(bar->ButtonOf(command)->size(), bar->ButtonSize()) << command;
    EXPECT_EQ(largest, bar->ButtonSize());
    // The texts widen the common size past what the textless button would ask for itself.
    EXPECT_GT(bar->ButtonOf(kNavigation)->width(), bar->ButtonOf(kUpdate)->sizeHint().width());
    // The 0 keeps its place in Commands but has no button.
    EXPECT_EQ(bar->ButtonOf(0), nullptr);
}

TEST(StateToolBar, FollowsTheOwnersUpdateHandlersWhileVisible) {
    Owner owner;
    auto bar = owner.make();
    ASSERT_TRUE(bar->LoadToolBar({{kRoute, kNavigation, 0, kUpdate, kHelp}}));
    // Hidden: the idle update leaves the buttons alone.
    bar->OnIdleUpdateCmdUI(true);
    // The route handler would disable this button, so its staying enabled shows that the hidden
    // bar applied nothing.
    EXPECT_TRUE(bar->ButtonOf(kRoute)->isEnabled());
    owner.window.addToolBar(bar.get());
    owner.window.show();
    ASSERT_TRUE(bar->isVisible());
    bar->OnIdleUpdateCmdUI(false);
    EXPECT_FALSE(bar->ButtonOf(kRoute)->isEnabled());
    EXPECT_TRUE(bar->ButtonOf(kNavigation)->isChecked());
    EXPECT_TRUE(bar->ButtonOf(kUpdate)->isEnabled());
    EXPECT_TRUE(bar->ButtonOf(kHelp)->isEnabled());  // no handler, not asked to disable it
    // With true, a command that has no handler is disabled; the call with false left kHelp
    // enabled.
    bar->OnIdleUpdateCmdUI(true);
    EXPECT_FALSE(bar->ButtonOf(kHelp)->isEnabled());
    owner.navigating = false;
    bar->OnIdleUpdateCmdUI(true);
    EXPECT_FALSE(bar->ButtonOf(kNavigation)->isChecked());

    // A click goes through the owner's chain.
    bar->ButtonOf(kUpdate)->click();
    EXPECT_EQ(owner.updates, 1);

    // A disabled toolbar leaves no button enabled.
    bar->setEnabled(false);
    // The action is asked, not the button: a Qt widget counts as disabled as soon as its parent
    // is, which would prove nothing about the command itself.
    for (unsigned command : {kRoute, kNavigation, kUpdate, kHelp})
        EXPECT_FALSE(bar->ButtonOf(command)->defaultAction()->isEnabled()) << command;
}

TEST(StateToolBar, ButtonsShowTheirTexts) {
    Owner owner;
    auto bar = owner.make();
    ASSERT_TRUE(bar->LoadToolBar({{kUpdate, kHelp}}));
    owner.window.addToolBar(bar.get());
    owner.window.show();
    // Pending show and layout events run first, so that the picture and the button geometries
    // agree.
    QApplication::processEvents();
    const QImage shot = bar->grab().toImage();
    // Text is dark ink; the style's frames and shading (a hovered button's too) are light.
    auto inkIn = [&](QToolButton* b) {
        const QRect r = b->geometry();
        int ink = 0;
        // QRect's bottom and right are the last pixels inside it, hence the inclusive bounds.
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) ink += qGray(shot.pixel(x, y)) < 96;
        return ink;
    };
    // The textless button is the baseline: no ink here means that icon and frame do not count, so
    // the ink of the help button comes from its text.
    EXPECT_EQ(inkIn(bar->ButtonOf(kUpdate)), 0);
    EXPECT_GT(inkIn(bar->ButtonOf(kHelp)), 20);
}

}  // namespace
