/*
 * Exercises the wait cursor against Qt's real override stack, counting its entries while scopes
 * are open and after they end. Each test calls app() first, because a scope sets nothing without a
 * GUI application. The stack is shared by the whole process, so each test must leave it empty or
 * the counts in the next one are off.
 */
#include "platform/ui/wait_cursor.h"
#include "ui_app.h"

#include <QCursor>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

namespace {

using ui_testing::app;

// The number of override cursors on Qt's stack: each restore pops one.
int overrideDepth() {
    // Counting empties the stack, so it is rebuilt before returning. Each cursor is copied before
    // its restore removes the entry the pointer refers to, and the copies go back last popped
    // first, which puts the original top on top again.
    int depth = 0;
    std::vector<QCursor> popped;
    while (QGuiApplication::overrideCursor()) {
        popped.push_back(*QGuiApplication::overrideCursor());
        QGuiApplication::restoreOverrideCursor();
        ++depth;
    }
    for (auto it = popped.rbegin(); it != popped.rend(); ++it) QGuiApplication::setOverrideCursor(*it);
    return depth;
}

bool waiting() {
    return QGuiApplication::overrideCursor() && QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor;
}

TEST(WaitCursor, GoneAfterAScopeLeftNormallyOrByAnException) {
    app();
    {
        ui::WaitCursor wait;
        EXPECT_TRUE(waiting());
        EXPECT_EQ(overrideDepth(), 1);
    }
    EXPECT_EQ(overrideDepth(), 0);

    EXPECT_THROW(
        {
            ui::WaitCursor wait;
            EXPECT_TRUE(waiting());
            throw std::runtime_error("cancelled");
        },
        std::runtime_error);
    EXPECT_EQ(overrideDepth(), 0);
}

TEST(WaitCursor, NestedScopesRestoreOnceEach) {
    app();
    QGuiApplication::setOverrideCursor(QCursor(Qt::CrossCursor));  // someone else's cursor
    {
        ui::WaitCursor outer;
        {
            ui::WaitCursor inner;
            // Three entries: the cross cursor, the outer scope's and the inner scope's.
            EXPECT_EQ(overrideDepth(), 3);
        }
        EXPECT_EQ(overrideDepth(), 2);
        EXPECT_TRUE(waiting());
    }
    EXPECT_EQ(overrideDepth(), 1);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::CrossCursor);
    QGuiApplication::restoreOverrideCursor();
}

TEST(WaitCursor, AWorkerThreadChangesNothing) {
    app();
    // The worker stores only 0 or 1, so a remaining -1 would show that it never got that far.
    int depthInside = -1;
    std::thread worker([&] {
        ui::WaitCursor wait;
        ui::showWaitCursor(true);
        depthInside = QGuiApplication::overrideCursor() ? 1 : 0;
        ui::showWaitCursor(false);
    });
    worker.join();
    EXPECT_EQ(depthInside, 0);
    EXPECT_EQ(overrideDepth(), 0);
}

TEST(WaitCursor, OnAndOffAnnouncementsPairUp) {
    app();
    ui::showWaitCursor(false);  // an end without a start does nothing
    EXPECT_EQ(overrideDepth(), 0);
    ui::showWaitCursor(true);
    ui::showWaitCursor(true);
    EXPECT_EQ(overrideDepth(), 2);
    ui::showWaitCursor(false);
    EXPECT_TRUE(waiting());
    ui::showWaitCursor(false);
    // One end more than there were starts: the thread's list is empty by now, so nothing is
    // popped.
    ui::showWaitCursor(false);
    EXPECT_EQ(overrideDepth(), 0);
}

}  // namespace
