/*
 * Checks how a command and its update state travel from view to document, frame and application,
 * how bound actions mirror that state, when an idle pass runs and what views hear when the active
 * one changes. Handlers record their runs in local strings and counters, which the expectations
 * read afterwards. Each test calls app() before it builds a frame, because the frame's constructor
 * installs its input watcher only when an application object exists.
 */
#include "platform/docview/document.h"
#include "platform/docview/frame.h"
#include "platform/docview/view.h"
#include "docview_app.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QStyleOptionMenuItem>
#include <QTest>

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>

namespace {

using docview_testing::app;

constexpr unsigned kCommand = 32903;

enum Level { View, Doc, Frame, App, None };
// In route order: the position is the level number that also indexes handlers, updates and
// levels[].
constexpr const char* kLevelNames[] = {"view", "document", "frame", "application"};

// Update handlers: what the handler at a level does, if there is one.
enum class Update { Absent, SetsNothing, Enables, Disables };

struct RouteCase {
    std::array<bool, 4> handlers;    // which levels handle the command
    std::array<Update, 4> updates;   // which levels have an update handler
    bool hasUpdateHandler;
    bool enabled;
    bool handled;
    const char* ranAt;  // "" when no handler ran
};

constexpr Update A = Update::Absent, N = Update::SetsNothing, E = Update::Enables, D = Update::Disables;

// With no update handler on the route, enabled follows whether a command handler exists. The two
// can part: in the seventh row the frame's update handler leaves the command enabled though
// nothing handles it, so enabled is true and handled is false.
const RouteCase kRouteCases[] = {
    {{false, false, false, false}, {A, A, A, A}, false, false, false, ""},
    {{true, false, false, false}, {A, A, A, A}, false, true, true, "view"},
    {{false, true, false, false}, {A, A, A, A}, false, true, true, "document"},
    {{false, false, true, true}, {A, A, A, A}, false, true, true, "frame"},
    {{false, false, false, true}, {A, A, A, A}, false, true, true, "application"},
    {{true, true, true, true}, {A, A, A, A}, false, true, true, "view"},
    // An update handler that sets nothing leaves the command enabled, with or without a handler.
    {{false, false, false, false}, {A, A, N, A}, true, true, false, ""},
    {{false, false, false, true}, {N, A, A, A}, true, true, true, "application"},
    // A disabling update handler stops the command wherever its handler is.
    {{true, false, false, true}, {A, D, A, A}, true, false, false, ""},
    // The first update handler on the route answers.
    {{false, true, false, false}, {A, D, E, A}, true, false, false, ""},
    {{false, true, false, false}, {A, A, E, D}, true, true, true, "document"},
};

TEST(CommandRouting, ViewThenDocumentThenFrameThenApplication) {
    app();
    for (const RouteCase& c : kRouteCases) {
        // Built anew for each row, so that handlers registered for one row cannot answer in the
        // next.
        docview::Document document;
        docview::View view;
        docview::Frame frame;
        docview::CommandTarget application;
        // The route finds the document by asking the active view for it, so this link is what puts
        // the document level on the route.
        document.AddView(&view);
        frame.SetActiveView(&view);
        frame.setApplicationTarget(&application);
        docview::CommandTarget* levels[] = {&view, &document, &frame, &application};

        std::string ran;
        for (int level = 0; level < 4; ++level) {
            // level is captured by value because the loop has moved on by the time the handler
            // runs.
            if (c.handlers[level])
                levels[level]->onCommand(kCommand, [&ran, level] { ran += kLevelNames[level]; });
            switch (c.updates[level]) {
            case Update::Absent: break;
            // An empty handler still counts as an update handler, which is what sets this case
            // apart from Absent.
            case Update::SetsNothing: levels[level]->onUpdate(kCommand, [](docview::CommandUi&) {}); break;
            case Update::Enables: levels[level]->onUpdate(kCommand, [](docview::CommandUi& ui) { ui.Enable(true); }); break;
            case Update::Disables: levels[level]->onUpdate(kCommand, [](docview::CommandUi& ui) { ui.Enable(false); }); break;
            }
        }
        SCOPED_TRACE(testing::Message() << "case ran at '" << c.ranAt << "'");

        docview::CommandUi ui(kCommand);
        const docview::UpdateAnswer answer = frame.updateCommand(ui);
        EXPECT_EQ(answer.hasUpdateHandler, c.hasUpdateHandler);
        EXPECT_EQ(answer.enabled, c.enabled);
        EXPECT_EQ(frame.routeCommand(kCommand), c.handled);
        // Handlers append, so this also catches extra runs: a view handler run by both calls above
        // would leave "viewview".
        EXPECT_EQ(ran, c.ranAt);
    }
}

// The document hangs on the active view, so its handler is out of reach here although the view is
// attached to it. The second half sets the view and clears it again: only the view handles
// kCommand + 1, so false shows that it has left the route.
TEST(CommandRouting, WithoutAnActiveViewTheRouteStartsAtTheFrame) {
    app();
    docview::Document document;
    docview::View view;
    docview::Frame frame;
    document.AddView(&view);
    std::string ran;
    view.onCommand(kCommand, [&] { ran += "view"; });
    document.onCommand(kCommand, [&] { ran += "document"; });
    frame.onCommand(kCommand, [&] { ran += "frame"; });
    EXPECT_TRUE(frame.routeCommand(kCommand));
    EXPECT_EQ(ran, "frame");
    frame.SetActiveView(&view);
    view.onCommand(kCommand + 1, [] {});
    frame.SetActiveView(nullptr);
    EXPECT_FALSE(frame.routeCommand(kCommand + 1));
}

// The mark a menu draws for an item: a tick, a radio mark or none.
struct MenuLook : QMenu {
    // initStyleOption is protected in QMenu, hence the derived class.
    QStyleOptionMenuItem::CheckType checkOf(QAction* action) {
        QStyleOptionMenuItem option;
        initStyleOption(&option, action);
        return option.checkType;
    }
};

TEST(CommandRouting, BoundActionsTakeStateFromUpdateHandlersAndRunCommands) {
    app();
    docview::Frame frame;
    docview::View view;
    frame.SetActiveView(&view);
    // Declared after the frame, so they are destroyed first, and their destroyed signal takes
    // their bindings out of the frame.
    QAction bold("太字"), grid("グリッド表示"), plain("plain"), orphan("orphan");
    int ran = 0;
    view.onCommand(1, [&] { ++ran; });
    view.onUpdate(1, [](docview::CommandUi& ui) {
        ui.SetCheck(1);
        ui.SetText("太字(&B)");
    });
    frame.onUpdate(2, [](docview::CommandUi& ui) { ui.SetRadio(true); ui.Enable(false); });
    frame.onUpdate(3, [](docview::CommandUi&) {});
    frame.bindAction(&bold, 1);
    frame.bindAction(&grid, 2);
    frame.bindAction(&plain, 3);
    // Command 4 has neither kind of handler, so its action ends up disabled, while command 3's
    // empty update handler keeps plain enabled.
    frame.bindAction(&orphan, 4);

    frame.updateActions();

    EXPECT_TRUE(bold.isEnabled());
    EXPECT_TRUE(bold.isChecked());
    EXPECT_EQ(bold.text(), QString("太字(&B)"));
    EXPECT_FALSE(grid.isEnabled());
    EXPECT_TRUE(grid.isChecked());
    EXPECT_TRUE(plain.isEnabled());
    EXPECT_FALSE(plain.isCheckable());
    EXPECT_FALSE(orphan.isEnabled());
    // In a menu the check is drawn as a tick, the radio as a radio mark, each off again as told.
    MenuLook menu;
    menu.addActions({&bold, &grid});
    // updateAction gives an action with a radio state an exclusive group of its own, which makes
    // the menu report Exclusive; bold is in no group.
    EXPECT_EQ(menu.checkOf(&bold), QStyleOptionMenuItem::NonExclusive);
    EXPECT_EQ(menu.checkOf(&grid), QStyleOptionMenuItem::Exclusive);
    // Takes the place of the earlier handler for command 2. It no longer calls Enable, so grid
    // goes back to enabled.
    frame.onUpdate(2, [](docview::CommandUi& ui) { ui.SetRadio(false); });
    frame.updateActions();
    EXPECT_FALSE(grid.isChecked());
    EXPECT_TRUE(grid.isEnabled());
    EXPECT_EQ(menu.checkOf(&grid), QStyleOptionMenuItem::Exclusive);
    // Qt ignores a trigger on a disabled action, so this relies on the update having left bold
    // enabled.
    bold.trigger();
    EXPECT_EQ(ran, 1);
}

// A click or key anywhere, a command and a view change each bring one idle pass, however many came
// before it ran; nothing else does.
TEST(CommandRouting, BoundActionsFollowTheirStateOnceIdleAfterInputCommandsAndViewChanges) {
    app();
    docview::Frame frame;
    auto* button = new QPushButton("button", &frame);
    frame.setCentralWidget(button);
    frame.show();
    docview::View view;
    QAction save("save");
    bool canSave = false;
    int asked = 0;
    view.onCommand(1, [] {});
    view.onUpdate(1, [&](docview::CommandUi& ui) {
        ++asked;
        ui.Enable(canSave);
    });
    frame.onCommand(2, [] {});
    frame.bindAction(&save, 1);
    // Runs the passes that showing the window may have asked for, so the steps start with none
    // pending.
    QCoreApplication::processEvents();

    // One action is bound to command 1, so each idle pass calls its update handler once and asked
    // counts passes. A pass waits on a zero timer, so resetting asked here loses none that the
    // step requested.
    const auto settle = [&] {
        asked = 0;
        QCoreApplication::processEvents();
        return asked;
    };
    struct Step {
        const char* what;
        std::function<void()> act;
    };
    // The view change has to come first: until then nothing on the route answers for command 1 and
    // asked would stay 0. Typing "abc" makes three presses and three releases, which still share
    // one pass.
    const Step steps[] = {
        {"view change", [&] { frame.SetActiveView(&view); }},
        {"click", [&] { QTest::mouseClick(button, Qt::LeftButton); }},
        {"keys", [&] { QTest::keyClicks(button, "abc"); }},
        {"command", [&] { frame.routeCommand(2); }},
    };
    for (const Step& step : steps) {
        // Flipped on every step (true, false, true, false), so an action still holding the
        // previous step's state fails the second check.
        canSave = !canSave;
        step.act();
        EXPECT_EQ(settle(), 1) << step.what;
        EXPECT_EQ(save.isEnabled(), canSave) << step.what;
    }
    // The state changes but nothing asks for a pass: canSave becomes true while save stays
    // disabled from the last step.
    canSave = !canSave;
    EXPECT_EQ(settle(), 0);
    EXPECT_NE(save.isEnabled(), canSave);
}

// Logs "+" when activated and "-" when deactivated. The expected views must be set before
// SetActiveView, which calls this override before it returns.
class ActivationView : public docview::View {
public:
    void OnActivateView(bool activate, docview::View* activated, docview::View* deactivated) override {
        log += activate ? "+" : "-";
        EXPECT_EQ(activated, expectedActivated);
        EXPECT_EQ(deactivated, expectedDeactivated);
    }
    std::string log;
    docview::View* expectedActivated = nullptr;
    docview::View* expectedDeactivated = nullptr;
};

TEST(CommandRouting, SwitchingViewsTellsBoth) {
    app();
    docview::Frame frame;
    ActivationView first, second;
    first.expectedActivated = &first;
    frame.SetActiveView(&first);
    // Both views are told the same pair, second activated and first deactivated, whichever side of
    // the change they are on. In the first switch the deactivated view was null.
    first.expectedActivated = second.expectedActivated = &second;
    first.expectedDeactivated = second.expectedDeactivated = &first;
    frame.SetActiveView(&second);
    EXPECT_EQ(first.log, "+-");
    EXPECT_EQ(second.log, "+");
    EXPECT_EQ(frame.GetActiveView(), &second);
}

}  // namespace
