/*
 * Checks the path of a window's placement: from text in the profile to a record, from the record
 * to a rectangle that fits the screen, onto a widget and back. Load and Save work on the profile
 * location that has to be set beforehand through the application object. A text that is missing or
 * malformed leaves the defaults, and a rectangle wholly off the screen is replaced by the default
 * one. The last test covers the naming of a frame's window class and the messages traced when that
 * fails.
 */
#include "programkit/window_placement_store.h"
#include "programkit/profile_app.h"
#include "programkit/window_class.h"

#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using torvek::CWindowPlacementStore;
using torvek::PlacementRect;

TEST(WindowPlacementStore, WithoutAStoredValueTheWindowStartsAtTheDefault) {
    torvek::CProfileApp app;
    // The store is never handed app; the two meet in the profile location set here, which is why
    // app can read what the store saved.
    app.SetProfileLocation(torvek::kProfileMaker, "NavPilot", torvek::kProfileProduct, torvek::kProfileVersion);
    CWindowPlacementStore store;
    store.SetDefaultPlacement(1024, 740);
    store.Load("Window");
    EXPECT_EQ(store.Record().showCmd, torvek::SW_SHOWNORMAL);
    // The default leaves a margin of 15 on each side: 1024 - 15 = 1009 and 740 - 15 = 725.
    EXPECT_EQ(store.Record().rcNormalPosition, (PlacementRect{15, 15, 1009, 725}));
    EXPECT_EQ(store.RestoredRect(1024, 768, 1024, 740), (PlacementRect{15, 15, 1009, 725}));

    // A malformed value leaves the defaults too; a stored one is read back under "WindowPlacement".
    app.WriteProfileString("Window", "WindowPlacement", "not numbers");
    store.Load("Window");
    EXPECT_EQ(store.Record().rcNormalPosition, (PlacementRect{15, 15, 1009, 725}));
    // The rectangle reaches 4 pixels past the screen on each side and is saved as it stands;
    // fitting it is left to the restoring.
    store.FromText("3,0,0,0,-4,-4,1028,772");
    store.Save("Window");
    EXPECT_EQ(app.GetProfileString("Window", "WindowPlacement"), "3,0,0,0,-4,-4,1028,772");
    CWindowPlacementStore read;
    read.Load("Window", "");
    EXPECT_EQ(read.ToText(), "3,0,0,0,-4,-4,1028,772");
}

TEST(WindowPlacementStore, RestoredRectangles) {
    struct Case {
        const char* text;
        PlacementRect restored;  // on a 1024 × 768 screen with a 1024 × 740 work area
    } cases[] = {
        {"3,0,0,0,-4,-4,1028,772", {0, 0, 1024, 768}},
        {"1,0,0,0,100,50,700,500", {100, 50, 700, 500}},
        // Wholly right of or below the screen: clamping alone would leave the left beyond the right.
        {"1,0,0,0,1100,100,1500,400", {15, 15, 1009, 725}},
        {"1,0,0,0,100,800,400,900", {15, 15, 1009, 725}},
        {"1,0,0,0,-500,100,-100,400", {15, 15, 1009, 725}},
        // Partly off the screen: pulled in, still a window.
        {"1,0,0,0,900,700,1200,900", {900, 700, 1024, 768}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CWindowPlacementStore store;
        // No default was set on this store, so the default rectangle in the rows comes from the
        // work area passed to RestoredRect. For the window left of the screen, clamping would give
        // a left of 0 and a right of -100.
        store.FromText(c.text);
        EXPECT_EQ(store.RestoredRect(1024, 768, 1024, 740), c.restored);
    }
}

TEST(WindowPlacementStore, ThreeNumbersChangeThreeFields) {
    CWindowPlacementStore store;
    store.SetDefaultPlacement(800, 600);
    // Numbers are taken in order: show command, flags, then the minimised x. The minimised y and
    // the rectangle, 800 - 15 by 600 - 15, stay.
    store.FromText("3,2,7");
    EXPECT_EQ(store.Record().showCmd, 3);
    EXPECT_EQ(store.Record().flags, 2u);
    EXPECT_EQ(store.Record().ptMinPosition.x, 7);
    EXPECT_EQ(store.Record().ptMinPosition.y, 0);
    EXPECT_EQ(store.Record().rcNormalPosition, (PlacementRect{15, 15, 785, 585}));
    EXPECT_EQ(store.Record().length, torvek::kWindowPlacementLength);
}

TEST(WindowPlacementStore, AMaximisedPlacementShowsMaximisedAndAHiddenWindowIsCapturedAsShown) {
    QWidget window;
    CWindowPlacementStore store;
    store.FromText("3,0,0,0,20,20,300,200");
    store.RestoreWindowPlacement(&window);
    EXPECT_TRUE(window.windowState() & Qt::WindowMaximized);
    EXPECT_TRUE(window.isVisible());
    // The frame is hidden before its placement is captured at closing: the state is still the one
    // the user saw.
    window.hide();
    // A fresh store, so that what it holds can only have come from the window.
    CWindowPlacementStore captured;
    captured.Capture(&window);
    EXPECT_EQ(captured.Record().showCmd, torvek::SW_SHOWMAXIMIZED);
    EXPECT_EQ(captured.Record().rcNormalPosition, (PlacementRect{20, 20, 300, 200}));

    // Stored wholly off the screen: the window comes up at the default rectangle instead.
    QWidget lost;
    CWindowPlacementStore offScreen;
    offScreen.FromText("1,0,0,0,5000,100,5400,400");
    offScreen.RestoreWindowPlacement(&lost);
    EXPECT_TRUE(lost.isVisible());
    // Restoring writes the rectangle it used back into the record. The right edge depends on the
    // screen of the machine, so only its order is checked.
    EXPECT_EQ(offScreen.Record().rcNormalPosition.left, torvek::kDefaultPlacementMargin);
    EXPECT_GT(offScreen.Record().rcNormalPosition.right, offScreen.Record().rcNormalPosition.left);
}

// Global because Qt takes a plain function as message handler, which cannot capture a local.
std::vector<std::string> traced;
void keepTrace(QtMsgType, const QMessageLogContext&, const QString& text) { traced.push_back(text.toStdString()); }

TEST(WindowPlacementStore, RegisterFrameClassNamesTheFrameOrTracesWhy) {
    traced.clear();
    const QtMessageHandler before = qInstallMessageHandler(keepTrace);
    EXPECT_EQ(torvek::RegisterFrameClass("NavPilot", torvek::kFrameWindowClass, 128), "NavPilot");
    EXPECT_EQ(torvek::FindWindowClass("NavPilot")->iconId, 128);
    EXPECT_FALSE(torvek::RegisterFrameClass("NavPilot2", "NoSuchClass", 128));
    EXPECT_FALSE(torvek::RegisterFrameClass("", torvek::kFrameWindowClass, 128));
    // Put back before the comparison, so that messages of later tests go where they went before.
    qInstallMessageHandler(before);
    EXPECT_EQ(traced, (std::vector<std::string>{"ウィンドクラス名(NoSuchClass)は存在しません。",
                                                "ウィンドクラス名()を変更できませんでした。"}));
}

}  // namespace
