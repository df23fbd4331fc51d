#include "uicontrols/spotpick/context_menu.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QWidget>

#include <vector>

namespace {

using namespace dirclient;

// A window that owns context menus and records what it was asked.
class OwnerWindow : public QWidget, public ContextMenuOwner {
public:
    void initMenuPopup(QMenu* popup, int popupIndex) override {
        inits.push_back(popupIndex);
        wasVisibleAtInit = popup->isVisible();
        // What an update handler does: grey out an item before the user sees it.
        if (!popup->actions().isEmpty()) popup->actions().back()->setEnabled(false);
    }
    void onMenuCommand(int commandId) override { commands.push_back(commandId); }

    std::vector<int> inits;
    std::vector<int> commands;
    bool wasVisibleAtInit = true;
};

// Menu resource: popup 0 with two commands, popup 1 with three.
std::unique_ptr<ContextMenuTable> makeMenu(QPointer<QMenu>* second = nullptr) {
    auto table = std::make_unique<ContextMenuTable>();
    QMenu* first = table->addPopup("一覧");
    addMenuCommand(first, "開く", 100);
    addMenuCommand(first, "削除", 101);
    QMenu* other = table->addPopup("ツリー");
    addMenuCommand(other, "展開", 200);
    addMenuCommand(other, "更新", 201);
    addMenuCommand(other, "プロパティ", 202);
    if (second) *second = other;
    return table;
}

struct Windows {
    Windows() {
        owner.setGeometry(120, 90, 400, 300);
        child = new QWidget(&owner);
        child->setGeometry(30, 40, 200, 100);
        owner.show();
        QApplication::processEvents();
    }
    OwnerWindow owner;
    QWidget* child;
};

// Chooses the item at `index` the way a user does: makes it current and presses Return.
void choose(QMenu* popup, int index) {
    popup->setActiveAction(popup->actions().at(index));
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(popup, &press);
}

TEST(TrackContextMenu, PlacesThePopupByThePointRules) {
    Windows w;
    const QPoint childOrigin = w.child->mapToGlobal(QPoint(0, 0));
    QCursor::setPos(QPoint(260, 210));
    const QPoint cursor = QCursor::pos();
    struct Case {
        const char* what;
        std::optional<QPoint> point;
        QPoint expected;
    };
    const Case cases[] = {
        {"a screen point", QPoint(300, 250), QPoint(300, 250)},
        {"no point: the cursor", std::nullopt, cursor},
        {"keyboard: the client origin moved 5 and 5", kKeyboardMenuPoint, childOrigin + QPoint(5, 5)},
    };
    for (const Case& c : cases) {
        QPointer<QMenu> popup;
        TrackContextMenu(w.child, makeMenu(&popup), 1, c.point, &w.owner);
        // Back at once: no nested loop ran, the popup is open at its place.
        ASSERT_TRUE(popup) << c.what;
        EXPECT_TRUE(popup->isVisible()) << c.what;
        EXPECT_EQ(popup->geometry().topLeft(), c.expected) << c.what;
        EXPECT_EQ(contextMenuPosition(w.child, c.point), c.expected) << c.what;
        popup->close();
        QApplication::processEvents();
        EXPECT_FALSE(popup) << c.what << ": the menu is destroyed once closed";
    }
    EXPECT_TRUE(w.owner.commands.empty());  // closing chose nothing
}

TEST(TrackContextMenu, TheOwnerPreparesThePopupAndReceivesTheCommand) {
    Windows w;
    QPointer<QMenu> popup;
    TrackContextMenu(w.child, makeMenu(&popup), 1, QPoint(200, 200), &w.owner);
    ASSERT_TRUE(popup);
    EXPECT_EQ(w.owner.inits, (std::vector<int>{1}));
    EXPECT_FALSE(w.owner.wasVisibleAtInit);  // asked before it showed
    EXPECT_FALSE(popup->actions().back()->isEnabled());
    EXPECT_TRUE(w.owner.commands.empty());

    choose(popup, 1);
    EXPECT_TRUE(w.owner.commands.empty());  // not from inside the menu's own handling
    QApplication::processEvents();
    EXPECT_EQ(w.owner.commands, (std::vector<int>{201}));
    EXPECT_FALSE(popup);
}

// An owner whose command asks a modal question, as an exit command does: a nested event loop.
class ModalOwner : public OwnerWindow {
public:
    void initMenuPopup(QMenu*, int) override {}  // every item stays enabled
    void onMenuCommand(int commandId) override {
        OwnerWindow::onMenuCommand(commandId);
        menuGoneAtCommand = !watched;
        chooseReturnedAtCommand = chooseReturned;
        QEventLoop loop;
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        loop.exec();
    }
    QPointer<QMenu> watched;
    bool chooseReturned = false;
    bool menuGoneAtCommand = false;
    bool chooseReturnedAtCommand = false;
};

TEST(TrackContextMenu, ACommandThatRunsAModalLoopRunsAfterTheMenuHasClosedAndReturned) {
    // Main path (the popup itself) and a command of a sub-menu, which its top popup delivers.
    for (const bool fromSubMenu : {false, true}) {
        ModalOwner owner;
        owner.setGeometry(120, 90, 400, 300);
        owner.show();
        QApplication::processEvents();
        auto table = std::make_unique<ContextMenuTable>();
        QMenu* top = table->addPopup();
        QMenu* sub = top->addMenu("設定(&S)");
        addMenuCommand(sub, "検索の設定", 300);
        addMenuCommand(top, "終了(&X)", 301);
        owner.watched = top;
        TrackContextMenu(&owner, std::move(table), 0, QPoint(200, 200), &owner);
        ASSERT_TRUE(owner.watched);
        if (fromSubMenu) {
            // Opened from its item with the arrow key, as the user does.
            top->setActiveAction(top->actions().at(0));
            QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
            QApplication::sendEvent(top, &right);
            ASSERT_EQ(QApplication::activePopupWidget(), sub);
            choose(sub, 0);
        } else {
            choose(top, 1);
        }
        owner.chooseReturned = true;
        QApplication::processEvents();
        EXPECT_EQ(owner.commands, (std::vector<int>{fromSubMenu ? 300 : 301})) << fromSubMenu;
        EXPECT_TRUE(owner.chooseReturnedAtCommand) << fromSubMenu;
        EXPECT_TRUE(owner.menuGoneAtCommand) << fromSubMenu;
        EXPECT_FALSE(owner.watched) << fromSubMenu;
    }
}

TEST(TrackContextMenu, WithoutAnOwnerTheTopLevelWindowOwnsTheMenu) {
    Windows w;
    QPointer<QMenu> popup;
    TrackContextMenu(w.child, makeMenu(), 0, QPoint(150, 150));
    popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_TRUE(popup);
    EXPECT_EQ(w.owner.inits, (std::vector<int>{0}));
    choose(popup, 0);
    QApplication::processEvents();
    EXPECT_EQ(w.owner.commands, (std::vector<int>{100}));
    EXPECT_FALSE(popup);
}

TEST(TrackContextMenu, AMissingPopupOrAnOwnerThatIsNoneShowNothingHarmful) {
    Windows w;
    // No popup at that index: nothing shows, the table is freed at once.
    TrackContextMenu(w.child, makeMenu(), 5, QPoint(10, 10), &w.owner);
    TrackContextMenu(w.child, makeMenu(), -1, QPoint(10, 10), &w.owner);
    TrackContextMenu(w.child, nullptr, 0, QPoint(10, 10), &w.owner);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_TRUE(w.owner.inits.empty());

    // An owner widget that is no ContextMenuOwner: the popup works, the command goes nowhere.
    QWidget plain;
    QPointer<QMenu> popup;
    TrackContextMenu(w.child, makeMenu(&popup), 1, QPoint(10, 10), &plain);
    ASSERT_TRUE(popup);
    choose(popup, 0);
    QApplication::processEvents();
    EXPECT_FALSE(popup);
    EXPECT_TRUE(w.owner.commands.empty());

    // An owner that goes while its popup is open receives nothing and nothing crashes.
    auto* gone = new OwnerWindow;
    TrackContextMenu(w.child, makeMenu(&popup), 1, QPoint(10, 10), gone);
    ASSERT_TRUE(popup);
    delete gone;
    choose(popup, 0);
    QApplication::processEvents();
    EXPECT_FALSE(popup);

    // One that goes after the choice, before the command's turn comes, is not called either.
    auto* late = new OwnerWindow;
    TrackContextMenu(w.child, makeMenu(&popup), 1, QPoint(10, 10), late);
    ASSERT_TRUE(popup);
    choose(popup, 0);
    delete late;
    QApplication::processEvents();
    EXPECT_FALSE(popup);
}

}  // namespace
