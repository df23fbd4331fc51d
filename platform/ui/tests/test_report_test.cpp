/*
 * Drives ui::reportTestEvent through two environment variables, one naming a text file for events
 * and the other an image file for window grabs, then reads back what reached the disk. Each test
 * sets the variables it needs before the call, and the fixture clears both afterwards, since the
 * environment is shared by the whole process. The tests reuse file names under dataRoot(), so
 * their checks on absent files and exact lines need a root without leftovers.
 */
#include "platform/ui/test_report.h"
#include "testing/data_root.h"
#include "ui_app.h"

#include <QImage>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using ui_testing::app;

// A file that can't be opened gives an empty list, and a final newline adds no empty entry.
std::vector<std::string> linesOf(const fs::path& file) {
    std::vector<std::string> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class TestReport : public ::testing::Test {
protected:
    void SetUp() override { app(); }
    // Runs after a failed ASSERT too, so an aborted test leaves neither variable set for the next.
    void TearDown() override {
        unsetenv("TORVEK_TEST_REPORT");
        unsetenv("TORVEK_TEST_GRAB");
    }
};

TEST_F(TestReport, EventsAreLinesAndAWindowsGrabIsWrittenBeforeItsLine) {
    const fs::path report = torvek_testing::dataRoot() / "report.txt";
    const fs::path grab = torvek_testing::dataRoot() / "shot.png";
    setenv("TORVEK_TEST_REPORT", report.c_str(), 1);
    setenv("TORVEK_TEST_GRAB", grab.c_str(), 1);
    QWidget window;
    window.resize(64, 48);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, QColor(0, 128, 255));
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    window.show();

    EXPECT_TRUE(ui::reportTestEvent("started"));
    EXPECT_TRUE(ui::reportTestEvent("shown", &window));
    // A tab separates the event from the grab's path in a line, so the one inside this event must
    // come out as a space.
    EXPECT_TRUE(ui::reportTestEvent("again\tshown", &window));

    const std::vector<std::string> lines = linesOf(report);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "started");
    ASSERT_EQ(lines[1], "shown\t" + grab.string());
    // A second grab never overwrites the first, which a reader may not have taken yet.
    const fs::path second = torvek_testing::dataRoot() / "shot-2.png";
    EXPECT_EQ(lines[2], "again shown\t" + second.string());
    for (const fs::path& file : {grab, second}) {
        const QImage picture(QString::fromStdString(file.string()));
        ASSERT_FALSE(picture.isNull()) << file;
        // The grab is in device pixels: at a ratio of 2 the 64 by 48 window gives a 128 by 96
        // picture.
        EXPECT_EQ(picture.size(), QSize(64, 48) * window.devicePixelRatio());
        EXPECT_EQ(picture.pixelColor(10, 10), QColor(0, 128, 255));
    }
}

TEST_F(TestReport, AHiddenWindowIsReportedWithoutAGrabAndKeepsItsPlacementToCome) {
    const fs::path report = torvek_testing::dataRoot() / "hidden.txt";
    const fs::path grab = torvek_testing::dataRoot() / "hidden.png";
    setenv("TORVEK_TEST_REPORT", report.c_str(), 1);
    setenv("TORVEK_TEST_GRAB", grab.c_str(), 1);
    // A window with a scroll area inside: grabbing it while hidden made its native window at the
    // size it had then.
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QScrollArea);
    window.resize(120, 80);
    EXPECT_TRUE(ui::reportTestEvent("early", &window));
    // Qt sets this attribute when it creates the widget's window, so false shows that reporting
    // did not create it early at 120 by 80.
    EXPECT_FALSE(window.testAttribute(Qt::WA_WState_Created));
    EXPECT_FALSE(fs::exists(grab));

    // Placed and maximised afterwards, it comes back to the placed rectangle.
    window.setGeometry(40, 50, 300, 200);
    window.showMaximized();
    window.showNormal();
    // Only the size is compared, not the position.
    EXPECT_EQ(window.normalGeometry().size(), QSize(300, 200));
    EXPECT_EQ(linesOf(report), std::vector<std::string>{"early"});
}

TEST_F(TestReport, NothingWithoutTheVariables) {
    const fs::path grab = torvek_testing::dataRoot() / "shot.png";
    QWidget window;
    window.resize(10, 10);
    // Neither variable is set here; next, the grab variable alone must not be enough either.
    EXPECT_FALSE(ui::reportTestEvent("shown", &window));
    setenv("TORVEK_TEST_GRAB", grab.c_str(), 1);
    EXPECT_FALSE(ui::reportTestEvent("shown", &window));
    EXPECT_FALSE(fs::exists(grab));

    // A report without grabs takes the event alone, even with a window.
    const fs::path report = torvek_testing::dataRoot() / "report.txt";
    unsetenv("TORVEK_TEST_GRAB");
    setenv("TORVEK_TEST_REPORT", report.c_str(), 1);
    EXPECT_TRUE(ui::reportTestEvent("shown", &window));
    EXPECT_EQ(linesOf(report), std::vector<std::string>{"shown"});
}

TEST_F(TestReport, AReportThatCannotBeOpenedIsNoError) {
    // Opening a file for writing creates no folders, so the missing parents make it fail. The
    // temporary path lives until the end of this statement, and setenv copies the text.
    setenv("TORVEK_TEST_REPORT", (torvek_testing::dataRoot() / "no" / "such" / "folder" / "r.txt").c_str(), 1);
    EXPECT_FALSE(ui::reportTestEvent("shown"));
}

}  // namespace
