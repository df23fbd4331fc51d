// The programs' window services: the saved placement and its text, the window classes, the splash,
// and the extension test of shell paths.
#include "programkit/file_extension.h"
#include "programkit/splash_wnd.h"
#include "programkit/window_class.h"
#include "programkit/window_placement.h"

#include "platform/framework/little_endian.h"
#include "platform/profile/app_profile.h"
#include "testing/data_root.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using torvek::PlacementPoint;
using torvek::PlacementRect;
using torvek::WindowPlacementRecord;

// ---- placement text

TEST(WindowPlacement, DefaultIsZeroButLengthAndMaximisedPosition) {
    WindowPlacementRecord r;
    // Eleven 4-byte fields: length, flags, show command, two points and a rectangle. The text
    // carries eight numbers; the length and the maximised position are not among them.
    EXPECT_EQ(r.length, 44u);
    EXPECT_EQ(r.showCmd, 0);
    EXPECT_EQ(r.flags, 0u);
    EXPECT_EQ(r.ptMinPosition, (PlacementPoint{0, 0}));
    EXPECT_EQ(r.ptMaxPosition, (PlacementPoint{-1, -1}));
    EXPECT_EQ(r.rcNormalPosition, (PlacementRect{0, 0, 0, 0}));
    EXPECT_EQ(r.ToText(), "0,0,0,0,0,0,0,0");
}

// Reading stops at the first part that is no number, and what was read up to there is kept:
// "3,x,1" changes the show command and leaves the minimised position at 7,8. Blanks after a comma
// are accepted, and a ninth number is ignored.
TEST(WindowPlacement, TextReadsUpToEightNumbersAndKeepsTheRest) {
    struct Case {
        const char* text;
        int32_t showCmd;
        uint32_t flags;
        PlacementPoint min;
        PlacementRect normal;
    };
    // Each case starts from 1,0,7,8,10,20,30,40.
    const Case cases[] = {
        {"3,2,-32000,-32000,100,50,900,700", 3, 2, {-32000, -32000}, {100, 50, 900, 700}},
        {"2,0,5", 2, 0, {5, 8}, {10, 20, 30, 40}},
        {"", 1, 0, {7, 8}, {10, 20, 30, 40}},
        {"abc", 1, 0, {7, 8}, {10, 20, 30, 40}},
        {"3, 0, 1, 2, 3, 4, 5, 6", 3, 0, {1, 2}, {3, 4, 5, 6}},
        {"3,x,1", 3, 0, {7, 8}, {10, 20, 30, 40}},
        {"1,0,0,0,1,2,3,4,99", 1, 0, {0, 0}, {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        WindowPlacementRecord r;
        // The start values differ from one another, so a field that was skipped can be told from
        // one that was set to 0.
        r.FromText("1,0,7,8,10,20,30,40");
        // Cleared to show that FromText sets the length itself, even for a text that gives no
        // number at all.
        r.length = 0;
        r.FromText(c.text);
        EXPECT_EQ(r.length, 44u) << c.text;
        EXPECT_EQ(r.showCmd, c.showCmd) << c.text;
        EXPECT_EQ(r.flags, c.flags) << c.text;
        EXPECT_EQ(r.ptMinPosition, c.min) << c.text;
        EXPECT_EQ(r.rcNormalPosition, c.normal) << c.text;
        EXPECT_EQ(r.ptMaxPosition, (PlacementPoint{-1, -1})) << c.text;
    }
}

TEST(WindowPlacement, ClampingToTheScreen) {
    struct Case {
        PlacementRect in;
        PlacementRect out;
    };
    // Each edge is limited on its own: in the last row -1 becomes 0, 1025 becomes 1024 and 769
    // becomes 768, while the top of 10 stays.
    const Case cases[] = {
        {{-20, -5, 5000, 5000}, {0, 0, 1024, 768}},
        {{100, 50, 900, 700}, {100, 50, 900, 700}},
        {{0, 0, 1024, 768}, {0, 0, 1024, 768}},
        {{-1, 10, 1025, 769}, {0, 10, 1024, 768}},
    };
    for (const Case& c : cases) {
        WindowPlacementRecord r;
        r.rcNormalPosition = c.in;
        EXPECT_EQ(r.ClampedNormalPosition(1024, 768), c.out);
    }
}

class ProfileTest : public ::testing::Test {
protected:
    // Sets the registry key under which the profile calls of these tests read and write; it has to
    // be in place before the first of them.
    void SetUp() override { profile::SetProductRegistryKey("Quarrow Corporation", "Torvek", "Torvek", "5.0"); }
};

TEST_F(ProfileTest, LoadAndSaveUseTheEntryOrWindowPlacement) {
    WindowPlacementRecord r;
    // A rectangle that is not the default, so that a load which reset the record would be noticed.
    r.FromText("1,0,0,0,15,15,800,600");
    // Nothing stored: the record stays as it was.
    r.LoadWindowPlacement("General", "MainWindow");
    EXPECT_EQ(r.ToText(), "1,0,0,0,15,15,800,600");

    ASSERT_TRUE(profile::WriteProfileString("General", "MainWindow", "3,2,-32000,-32000,100,50,900,700"));
    r.LoadWindowPlacement("General", "MainWindow");
    EXPECT_EQ(r.ToText(), "3,2,-32000,-32000,100,50,900,700");

    // An empty entry name means "WindowPlacement", for reading and for writing.
    ASSERT_TRUE(profile::WriteProfileString("General", "WindowPlacement", "2,0,1,1,5,6,7,8"));
    r.LoadWindowPlacement("General", "");
    EXPECT_EQ(r.ToText(), "2,0,1,1,5,6,7,8");
    r.FromText("1,0,0,0,11,12,13,14");
    ASSERT_TRUE(r.SaveWindowPlacement("Window", ""));
    EXPECT_EQ(profile::GetProfileString("Window", "WindowPlacement", "none"), "1,0,0,0,11,12,13,14");
    // The fallback text comes back, so nothing was written under the other entry name in this
    // section.
    EXPECT_EQ(profile::GetProfileString("Window", "MainWindow", "none"), "none");
    EXPECT_EQ(profile::profileKeyPath(), "Software\\Quarrow Corporation\\Torvek\\5.0\\Torvek");
}

// ---- applying to a window

struct ApplicationFirst {
    // QApplication keeps references to argc and argv for as long as it lives, so they are static.
    // There can be one application in a process: an existing one is used, and one made here is not
    // deleted between tests.
    ApplicationFirst() {
        static int argc = 1;
        static char name[] = "window_services_test";
        static char* argv[] = {name, nullptr};
        if (!QApplication::instance()) new QApplication(argc, argv);
    }
};

// Base classes are constructed before members, so the application exists by the time the window
// member is made; Qt aborts when a widget comes first.
class PlacementWindowTest : public ::testing::Test, private ApplicationFirst {
protected:
    QMainWindow window;
};

TEST_F(PlacementWindowTest, AMaximisedPlacementKeepsItsRestoredRectangleAndMinimisedPosition) {
    // The test screen may be smaller than the restored rectangle: it is clamped as well.
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    // On a screen of 800 x 600, for example, the expected rectangle is 100,50,800,600.
    const PlacementRect restored{100, 50, std::min(900, screen.width()), std::min(700, screen.height())};
    WindowPlacementRecord r;
    r.FromText("3,2,-32000,-32000,100,50,900,700");
    r.Apply(&window);
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.isMaximized());
    // The record's right and bottom lie just outside the window, while QRect takes its corner
    // points as inside it, hence the 1 taken off: 900 becomes 899.
    EXPECT_EQ(window.normalGeometry(),
              QRect(QPoint(restored.left, restored.top), QPoint(restored.right - 1, restored.bottom - 1)));

    // Starts from a copy because Capture leaves the minimised position as the record had it; an
    // empty record would give 0,0 here.
    WindowPlacementRecord captured = r;
    captured.Capture(&window);
    EXPECT_EQ(captured.showCmd, torvek::SW_SHOWMAXIMIZED);
    EXPECT_EQ(captured.rcNormalPosition, restored);
    EXPECT_EQ(captured.ptMinPosition, (PlacementPoint{-32000, -32000}));
}

TEST_F(PlacementWindowTest, ANormalPlacementOffTheScreenIsPulledBackOntoIt) {
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    WindowPlacementRecord r;
    r.showCmd = torvek::SW_SHOWNORMAL;
    r.rcNormalPosition = {-20, -5, 5000, 5000};
    r.Apply(&window);
    EXPECT_FALSE(window.isMaximized());
    EXPECT_TRUE(window.isVisible());
    // The window system may keep the frame on the screen; the size is the screen's.
    EXPECT_EQ(window.geometry().size(), screen);
    // Apply puts the clamped rectangle back into the record, so the record no longer holds the
    // values it was given.
    EXPECT_EQ(r.rcNormalPosition, (PlacementRect{0, 0, screen.width(), screen.height()}));

    window.setGeometry(30, 40, 300, 200);
    r.Capture(&window);
    // Size becomes edges: 30 + 300 = 330 and 40 + 200 = 240.
    EXPECT_EQ(r.ToText(), "1,0,0,0,30,40,330,240");
}

// ---- window classes

TEST(WindowClass, ASimilarClassCopiesAnExistingOne) {
    // The new class is made from the one named second, with its own icon. The answer is the new
    // name, or nothing when the class could not be made.
    EXPECT_EQ(torvek::RegisterSimilarClass("TestProgram", torvek::kFrameWindowClass, 128), "TestProgram");
    const auto made = torvek::FindWindowClass("TestProgram");
    ASSERT_TRUE(made);
    EXPECT_EQ(made->iconId, 128);
    // Once more with the same icon is the same class; another icon under the name is refused.
    EXPECT_EQ(torvek::RegisterSimilarClass("TestProgram", torvek::kFrameWindowClass, 128), "TestProgram");
    // A name already taken is not overwritten: whoever registered it first keeps its icon.
    EXPECT_FALSE(torvek::RegisterSimilarClass("TestProgram", torvek::kFrameWindowClass, 129));
    EXPECT_FALSE(torvek::RegisterSimilarClass("Other", "NoSuchClass", 128));
    // The failure above must not leave an entry under the new name.
    EXPECT_FALSE(torvek::FindWindowClass("Other"));
    EXPECT_FALSE(torvek::RegisterSimilarClass("", torvek::kFrameWindowClass, 128));
}

TEST_F(PlacementWindowTest, AWindowCarriesItsClassName) {
    ASSERT_TRUE(torvek::RegisterSimilarClass("ClassOfWindow", torvek::kFrameWindowClass, 128));
    // A class has to be registered before a window can carry it, and a refused name leaves the
    // window without one.
    EXPECT_FALSE(torvek::SetWindowClass(&window, "Unregistered"));
    EXPECT_EQ(torvek::WindowClassOf(&window), "");
    EXPECT_TRUE(torvek::SetWindowClass(&window, "ClassOfWindow"));
    EXPECT_EQ(torvek::WindowClassOf(&window), "ClassOfWindow");
}

// ---- the splash

// A packed 8-bit bitmap of 40 x 20 pixels: the left half colour index 1 (red), the right index 2
// (blue); the table holds three entries.
std::vector<uint8_t> twoColourBitmap() {
    const int w = 40, h = 20;
    // The 40-byte header, three table entries of 4 bytes and one byte for each pixel, 852 bytes in
    // all. A row of 40 pixels is already a multiple of 4, so the rows need no padding.
    std::vector<uint8_t> dib(40 + 3 * 4 + w * h, 0);
    auto u32 = [&](std::size_t at, uint32_t v) { framework::writeU32LE(dib.data() + at, v); };
    u32(0, 40);
    u32(4, w);
    u32(8, h);
    dib[12] = 1;
    dib[14] = 8;
    // The number of colours in use. Left at 0 it would mean a full table of 256 entries for 8-bit
    // pixels, and the reader would look for the pixels too far on.
    u32(32, 3);
    const uint8_t table[12] = {0, 0, 0, 0, 0, 0, 255, 0, 255, 0, 0, 0};  // black, red, blue (BGR0)
    std::copy(std::begin(table), std::end(table), dib.begin() + 40);
    // Pixels begin at 52, after header and table. Bitmaps with a positive height are stored bottom
    // row first, which does not matter here because the rows are alike.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) dib[52 + y * w + x] = x < w / 2 ? 1 : 2;
    return dib;
}

class SplashTest : public ::testing::Test, private ApplicationFirst {
protected:
    void SetUp() override {
        // Picture and switch are static and outlast a test, so each test sets them anew; some
        // tests below change them.
        torvek::CSplashWnd::SetPicture({twoColourBitmap, 750});
        torvek::CSplashWnd::Enable(true);
        owner.resize(300, 200);
        owner.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
        owner.setCentralWidget(edit = new QLineEdit);
        edit->setFocus();
    }
    void TearDown() override {
        if (auto* s = torvek::CSplashWnd::Current()) s->Hide();
        // Deleting is only requested when the splash hides, and no event loop runs here to carry
        // it out. The splash must be gone before the next test starts.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        torvek::CSplashWnd::Enable(false);
    }
    // Carries out pending deletions, so that a test can see the splash object itself go and not
    // merely stop being the current one.
    void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    QMainWindow owner;
    QLineEdit* edit = nullptr;
};

TEST_F(SplashTest, ShowsThePictureWithItsPalette) {
    torvek::CSplashWnd::Show(&owner);
    torvek::CSplashWnd* splash = torvek::CSplashWnd::Current();
    ASSERT_NE(splash, nullptr);
    EXPECT_EQ(splash->PictureWidth(), 40);
    EXPECT_EQ(splash->PictureHeight(), 20);
    EXPECT_EQ(splash->size(), QSize(40, 20));
    // The table stores blue first; the palette is expected in the usual order, with index 1 red
    // and index 2 blue, and with three entries rather than 256.
    EXPECT_EQ(splash->Palette(), (std::vector<QRgb>{qRgb(0, 0, 0), qRgb(255, 0, 0), qRgb(0, 0, 255)}));
    EXPECT_EQ(splash->HideTimer()->interval(), 750);
    EXPECT_TRUE(splash->HideTimer()->isActive());
    // Centred over its owner.
    EXPECT_LE((splash->geometry().center() - owner.frameGeometry().center()).manhattanLength(), 2);

    const QImage shot = splash->grab().toImage();
    // x = 5 lies in the left half and x = 35 in the right one, both well away from the border at
    // 20.
    EXPECT_EQ(shot.pixelColor(5, 10), QColor(255, 0, 0));
    EXPECT_EQ(shot.pixelColor(35, 10), QColor(0, 0, 255));

    // A second Show makes no second splash.
    torvek::CSplashWnd::Show(&owner);
    EXPECT_EQ(torvek::CSplashWnd::Current(), splash);
}

TEST_F(SplashTest, AKeyPressHidesItAndIsNotDelivered) {
    torvek::CSplashWnd::Show(&owner);
    // QPointer turns null when its object is deleted, which a plain pointer would not show.
    QPointer<torvek::CSplashWnd> splash = torvek::CSplashWnd::Current();
    ASSERT_TRUE(splash);
    QTest::keyClick(edit, Qt::Key_A);
    EXPECT_EQ(edit->text(), "");
    // The splash stops being current at once, but the object lives until the deferred deletion
    // runs in settle().
    EXPECT_EQ(torvek::CSplashWnd::Current(), nullptr);
    settle();
    EXPECT_TRUE(splash.isNull());
    // Gone, the splash lets keys through again.
    QTest::keyClick(edit, Qt::Key_B);
    EXPECT_EQ(edit->text(), "b");
}

TEST_F(SplashTest, AMouseButtonPressHidesIt) {
    torvek::CSplashWnd::Show(&owner);
    ASSERT_TRUE(torvek::CSplashWnd::Current());
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    // Handed over directly to see the answer: true would mean the event is consumed. A release
    // neither hides the splash nor is kept from its receiver.
    EXPECT_FALSE(torvek::CSplashWnd::PreTranslate(&release));
    EXPECT_TRUE(torvek::CSplashWnd::Current());
    QTest::mouseClick(edit, Qt::RightButton);
    EXPECT_EQ(torvek::CSplashWnd::Current(), nullptr);
    // Without a splash nothing is consumed.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    EXPECT_FALSE(torvek::CSplashWnd::PreTranslate(&press));
}

TEST_F(SplashTest, ItsTimerHidesIt) {
    torvek::CSplashWnd::Show(&owner);
    QPointer<torvek::CSplashWnd> splash = torvek::CSplashWnd::Current();
    ASSERT_TRUE(splash);
    // Raises the timer's signal by name, so the test does not wait the 750 milliseconds.
    ASSERT_TRUE(QMetaObject::invokeMethod(splash->HideTimer(), "timeout", Qt::DirectConnection));
    EXPECT_EQ(torvek::CSplashWnd::Current(), nullptr);
    settle();
    EXPECT_TRUE(splash.isNull());
}

// A program whose event loop is never idle holds back the splash's timer: past its time, the first
// event that comes takes the splash away, and a key or a click then reaches where it was sent.
TEST_F(SplashTest, PastItsTimeTheFirstEventTakesItAwayAndAPressGoesThrough) {
    // Long enough that showing the splash on a loaded machine stays within its time.
    constexpr int kTimeoutMs = 400;
    // Replaces the picture set in SetUp, with the same bitmap and a shorter time.
    torvek::CSplashWnd::SetPicture({twoColourBitmap, kTimeoutMs});
    struct Case {
        const char* what;
        std::function<void()> send;
        // Asks whether the receiver got what was sent. Each row runs once, so exact values such as
        // one click are enough; the plain event leaves no trace to check.
        std::function<bool()> delivered;
    };
    QPushButton* button = new QPushButton("b", &owner);
    button->setGeometry(0, 0, 60, 30);
    button->show();
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    const Case cases[] = {
        {"a key", [&] { QTest::keyClick(edit, Qt::Key_A); }, [&] { return edit->text() == "a"; }},
        {"a click", [&] { QTest::mouseClick(button, Qt::LeftButton); }, [&] { return clicks == 1; }},
        {"any other event",
         [&] {
             QEvent user(QEvent::User);
             QCoreApplication::sendEvent(edit, &user);
         },
         [] { return true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        torvek::CSplashWnd::Show(&owner);
        QPointer<torvek::CSplashWnd> splash = torvek::CSplashWnd::Current();
        ASSERT_TRUE(splash);
        // Shows that the timer was running before the wait, so what follows is a splash past its
        // time and not one that never had a timer.
        ASSERT_TRUE(splash->HideTimer()->isActive());
        QTest::qSleep(kTimeoutMs + 100);  // its timer due, not served: nothing ran the event loop
        c.send();
        // The same key within the time is swallowed, as the test above shows. Here the splash goes
        // and the key still arrives.
        EXPECT_EQ(torvek::CSplashWnd::Current(), nullptr);
        EXPECT_TRUE(c.delivered());
        settle();
        EXPECT_TRUE(splash.isNull());
    }
}

TEST_F(SplashTest, NoSplashWhenDisabledOrThePictureIsDamaged) {
    torvek::CSplashWnd::Enable(false);
    torvek::CSplashWnd::Show(&owner);
    EXPECT_EQ(torvek::CSplashWnd::Current(), nullptr);

    torvek::CSplashWnd::Enable(true);
    // The first byte announces a header of 40 bytes but only three are there. The damaged picture
    // has to mean no splash, even though splashes are enabled.
    torvek::CSplashWnd::SetPicture({[] { return std::vector<uint8_t>{40, 0, 0}; }, 750});
    torvek::CSplashWnd::Show(&owner);
    EXPECT_EQ(torvek::CSplashWnd::Current(), nullptr);
}

// ---- extensions of shell paths

TEST(FileExtension, Table) {
    const std::filesystem::path root = torvek_testing::dataRoot();
    const std::filesystem::path map = root / "tokyo.LLS";
    // The temporary stream is closed at the end of the statement, so the file exists before the
    // links to it are made.
    std::ofstream(map) << "[MapShortcut]\n";
    // The link's name has no extension, so a match can only come from the file it leads to; the
    // next one even carries another extension of its own.
    std::filesystem::create_symlink(map, root / "shortcut");
    std::filesystem::create_symlink(root / "shortcut", root / "chain.txt");
    // Its target is named like a match but does not exist, and that name alone is not enough.
    std::filesystem::create_symlink(root / "missing.lls", root / "dangling");
    std::filesystem::create_directory(root / "dir.lls");
    const std::string m = map.string();
    // This file is never created, nor is the relative one in the table: for a path that is no
    // link, the name decides.
    const std::string quotedName = (root / "a\"b.lls").string();
    struct Case {
        std::string path;
        const char* extension;
        bool expected;
    };
    // A leading quote is dropped, and what follows the closing one, such as " -extra", is ignored.
    // Letter case does not count on either side. In the last row the cut falls among the 300
    // letters, so the extension is lost and nothing matches.
    const Case cases[] = {
        {m, ".lls", true},
        {m, ".LLS", true},
        {m, ".url", false},
        {"\"" + m + "\"", ".lls", true},
        {"\"" + m + "\" -extra", ".lls", true},
        {"\"\"" + m, ".lls", false},  // only one quote is dropped
        {quotedName, ".lls", true},   // a quote inside an unquoted name is the name's
        {"\"" + quotedName + "\"", ".lls", true},
        {(root / "shortcut").string(), ".lls", true},   // a link to the file
        {(root / "chain.txt").string(), ".lls", true},  // a link to a link
        {(root / "dangling").string(), ".lls", false},
        {(root / "dir.lls" / "plain").string(), ".lls", false},
        {"relative.Lls", ".lls", true},
        {"noextension", ".lls", false},
        {"", ".lls", false},
        {"\"", ".lls", false},
        {std::string(300, 'a') + ".lls", ".lls", false},  // cut at 259 characters
    };
    for (const Case& c : cases)
        EXPECT_EQ(torvek::IsFileOfExtension(c.path, c.extension), c.expected) << c.path << " " << c.extension;
}

}  // namespace
