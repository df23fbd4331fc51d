// The host answers of the program's page surfaces: the handler's answers over its three set-ups,
// the site with and without a handler, and the context menus a surface shows.
#include "torvek/app/viewhost/custom_ui_handler.h"
#include "torvek/app/infochip/info_chip_pane.h"

#include "app_testing.h"
#include "platform/com/dispatch.h"
#include "platform/com/members.h"
#include "platform/com/object.h"
#include "uicontrols/spotpick/context_menu.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMainWindow>
#include <QMenu>
#include <QTest>
#include <QTextBrowser>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using torvek::CustomControlSite;
using torvek::CustomUIHandler;
using torvek::DocHostUIInfo;
using torvek::HostQuestion;

// One row per set-up: a maker that builds a fresh handler, and the answers a site must give with
// it. The answers test walks the rows, so a new set-up needs only a new row.
struct HandlerSetUp {
    const char* owner;
    std::function<std::unique_ptr<CustomUIHandler>()> make;
    com::HRESULT contextMenu;  // at a point
    uint32_t flags;
    com::HRESULT dropTarget;
};

// For the context menu S_OK means the handler has dealt with the click, with a menu of its own or
// with none, and S_FALSE leaves the click to the surface. That is why the web view and the pane
// share S_OK although only the first shows a menu.
const HandlerSetUp kSetUps[] = {
    {"base web view",
     [] {
         auto handler = std::make_unique<CustomUIHandler>();
         CustomUIHandler::SetUpBaseWebView(*handler);
         return handler;
     },
     com::S_FALSE, 0, com::E_NOTIMPL},
    {"application web view",
     [] {
         auto handler = std::make_unique<CustomUIHandler>();
         CustomUIHandler::SetUpApplicationWebView(*handler);
         return handler;
     },
     com::S_OK, 0, com::E_NOTIMPL},
    {"info-chip pane",
     [] {
         std::unique_ptr<CustomUIHandler> handler = std::make_unique<torvek::CInfoChipHostUIHandler>();
         CustomUIHandler::SetUpInfoChipPane(*handler);
         return handler;
     },
     com::S_OK, torvek::DOCHOSTUIFLAG_NO3DBORDER | torvek::DOCHOSTUIFLAG_SCROLL_NO, com::S_FALSE},
};

// Popups can stack, a submenu over its menu, so they are closed from the top until none is left.
// The events are then run so that the closing is finished before the next step.
void closePopups() {
    while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    QApplication::processEvents();
}

// A small dispatch object for the external test, which compares its address and reference
// handling; nothing here calls Ping.
class Counter : public com::Object<Counter, com::IDispatch> {
public:
    int32_t ping() { return 1; }
    static constexpr auto members = com::members(com::method(1, "Ping", &Counter::ping));
};

// Mode 1 is the one default here that is not zero or null.
TEST(CustomUIHandler, StartsAsTheSurfacesOwnBehaviour) {
    const CustomUIHandler handler;
    EXPECT_EQ(handler.contextMenuMode, 1);
    EXPECT_EQ(handler.menuId, 0);
    EXPECT_EQ(handler.subMenu, 0);
    EXPECT_EQ(handler.hostFlags, 0u);
    EXPECT_EQ(handler.doubleClick, 0u);
    EXPECT_EQ(handler.external, nullptr);
}

TEST(CustomUIHandler, AnswersOfTheThreeSetUps) {
    torvek_testing::app();
    QMainWindow main;
    main.show();
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    for (const HandlerSetUp& setUp : kSetUps) {
        SCOPED_TRACE(setUp.owner);
        const std::unique_ptr<CustomUIHandler> handler = setUp.make();
        QTextBrowser surface;
        CustomControlSite site(&surface);
        // The site gets a bare pointer. The handler and the surface are declared before the site,
        // so both are still alive when the site is destroyed.
        site.SetHandler(handler.get());
        for (HostQuestion question : torvek::kHostQuestions) {
            // The questions asked without their out-arguments.
            com::HRESULT expected = com::E_NOTIMPL;
            if (question == HostQuestion::ShowContextMenu || question == HostQuestion::GetHostInfo ||
                question == HostQuestion::GetExternal)
                expected = com::E_POINTER;
            else if (question == HostQuestion::GetDropTarget)
                expected = setUp.dropTarget;
            // A question that needs an out-argument answers E_POINTER when asked bare.
            // GetDropTarget gives the row's own answer even so: S_FALSE for the pane, E_NOTIMPL
            // for the two web views.
            EXPECT_EQ(site.Ask(question), expected) << static_cast<int>(question);
        }
        const QPoint point(30, 40);
        EXPECT_EQ(site.ShowContextMenu(0, &point), setUp.contextMenu);
        // An S_OK answer may have left a menu open, which would still be up when the next set-up
        // is asked.
        closePopups();
        // The fields start with values no row expects, so the checks below prove that the call
        // writes them. The size is three fields of four bytes: 3 x 4 = 12.
        DocHostUIInfo info{0, 0xFFFF, 0xFFFF};
        EXPECT_EQ(site.GetHostInfo(&info), com::S_OK);
        EXPECT_EQ(info.cbSize, 12u);
        EXPECT_EQ(info.dwFlags, setUp.flags);
        EXPECT_EQ(info.dwDoubleClick, 0u);
        // Just a non-null value to pass in; it is not a real object and must not be called
        // through.
        com::IDispatch* external = reinterpret_cast<com::IDispatch*>(&info);
        EXPECT_EQ(site.GetExternal(&external), com::E_NOTIMPL);
        // The look the host information asks for.
        const bool plain = (setUp.flags & torvek::DOCHOSTUIFLAG_NO3DBORDER) != 0;
        // The flag for the border stands for the scroll bars as well, which works because each row
        // sets both flags or neither. A row with one of them would need its own checks.
        EXPECT_EQ(surface.frameShape() == QFrame::NoFrame, plain);
        EXPECT_EQ(surface.verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff, plain);
        EXPECT_EQ(surface.horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff, plain);
    }
}

TEST(CustomUIHandler, AnExternalObjectIsHandedOutWithAReference) {
    CustomUIHandler handler;
    const com::Ptr<Counter> object = com::make<Counter>();
    handler.external = object.get();
    com::IDispatch* out = nullptr;
    ASSERT_EQ(handler.GetExternal(&out), com::S_OK);
    EXPECT_EQ(out, object.get());
    // adopt takes over the reference GetExternal added without adding another, so the count
    // balances when taken goes out of scope.
    const com::Ptr<com::IDispatch> taken = com::Ptr<com::IDispatch>::adopt(out);
    EXPECT_EQ(handler.GetExternal(nullptr), com::E_POINTER);
}

TEST(CustomControlSite, WithoutAHandlerEveryQuestionIsLeftToTheSurface) {
    torvek_testing::app();
    QTextBrowser surface;
    // Noted before the site exists, to show later that neither the site nor the unanswered
    // GetHostInfo changed the frame.
    const QFrame::Shape shape = surface.frameShape();
    CustomControlSite site(&surface);
    site.SetHandler(nullptr);
    for (HostQuestion question : torvek::kHostQuestions) { EXPECT_EQ(site.Ask(question), com::E_NOTIMPL); }
    const QPoint point(1, 1);
    EXPECT_EQ(site.ShowContextMenu(0, &point), com::E_NOTIMPL);
    DocHostUIInfo info;
    EXPECT_EQ(site.GetHostInfo(&info), com::E_NOTIMPL);
    EXPECT_EQ(surface.frameShape(), shape);
    EXPECT_EQ(surface.verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
}

// A right click on each surface: its own menu, menu 170, or none at all; the menu key opens menu 170
// beside the main window's client corner.
TEST(CustomControlSite, ContextMenusOfTheSurfaces) {
    torvek_testing::app();
    torvek::RegisterWebContextMenu();
    QMainWindow main;
    main.setGeometry(50, 60, 500, 400);
    auto* surface = new QTextBrowser;
    surface->setPlainText("text");
    main.setCentralWidget(surface);
    main.show();
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));

    // sendEvent delivers the click at once, and the popup is read straight after it, so this suits
    // menus that are shown without blocking. Null means that no menu came up. The keyboard reason
    // carries the same point as the mouse.
    auto rightClick = [&](QContextMenuEvent::Reason reason) {
        const QPoint local(20, 20);
        QContextMenuEvent event(reason, local, surface->viewport()->mapToGlobal(local));
        QApplication::sendEvent(surface->viewport(), &event);
        QApplication::processEvents();
        return qobject_cast<QMenu*>(QApplication::activePopupWidget());
    };

    // No site at all, and a site without a handler: the surface's own menu.
    QMenu* own = rightClick(QContextMenuEvent::Mouse);
    ASSERT_NE(own, nullptr);
    // The texts are copied while the menu is open; it may be gone once closed, so own is not used
    // after that.
    const QStringList ownItems = [&] {
        QStringList texts;
        for (QAction* action : own->actions()) texts << action->text();
        return texts;
    }();
    closePopups();
    torvek::CustomControlContainer container;
    CustomControlSite* site = container.CreateSite(surface);
    EXPECT_EQ(container.SiteOf(surface), site);
    ASSERT_NE(rightClick(QContextMenuEvent::Mouse), nullptr);
    closePopups();

    CustomUIHandler base;
    CustomUIHandler::SetUpBaseWebView(base);
    site->SetHandler(&base);
    QMenu* again = rightClick(QContextMenuEvent::Mouse);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->actions().size(), ownItems.size());
    closePopups();

    CustomUIHandler web;
    CustomUIHandler::SetUpApplicationWebView(web);
    site->SetHandler(&web);
    QMenu* menu = rightClick(QContextMenuEvent::Mouse);
    ASSERT_NE(menu, nullptr);
    std::vector<int> commands;
    // Flattens the menu into numbers: 0 for a separator, the first entry's command for a submenu,
    // the entry's own command otherwise.
    for (QAction* action : menu->actions()) {
        if (action->isSeparator())
            commands.push_back(0);
        else if (action->menu())
            commands.push_back(action->menu()->actions().value(0)->data().toInt());
        else
            commands.push_back(action->data().toInt());
    }
    EXPECT_EQ(commands, (std::vector<int>{32825, 32826, 0, 32956, 32849, 0, 57634, 57642, 0, 57607, 0, 32814}));
    EXPECT_EQ(menu->pos(), surface->viewport()->mapToGlobal(QPoint(20, 20)));
    closePopups();
    QMenu* keyed = rightClick(QContextMenuEvent::Keyboard);
    ASSERT_NE(keyed, nullptr);
    // The event still carried (20, 20), yet the menu opens at (5, 5) of the main window: for the
    // menu key the point in the event does not count.
    EXPECT_EQ(keyed->pos(), dirclient::contextMenuPosition(&main, dirclient::kKeyboardMenuPoint));
    EXPECT_EQ(keyed->pos(), main.mapToGlobal(QPoint(5, 5)));
    closePopups();

    torvek::CInfoChipHostUIHandler pane;
    CustomUIHandler::SetUpInfoChipPane(pane);
    site->SetHandler(&pane);
    EXPECT_EQ(rightClick(QContextMenuEvent::Mouse), nullptr);
    EXPECT_EQ(rightClick(QContextMenuEvent::Keyboard), nullptr);
    closePopups();
}

}  // namespace
