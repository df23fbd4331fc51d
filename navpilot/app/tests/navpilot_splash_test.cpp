/*
 * Tests the start-up splash in three layers: the decision taken from the command line, the packed
 * bitmap resource, and the live window over a main window. The window tests share a fixture that
 * supplies the owner, a button that counts its clicks, and the cleanup. Each of them passes a
 * decision to EnableSplashScreen, calls ShowSplashScreen and then looks at CSplashWnd::Current().
 * That state is reached through static calls and outlives a test, so the fixture must clear it
 * each time.
 */
#include "navpilot/app/navpilot_splash.h"
#include "navpilot/app/navpilot_resources.h"

#include "programkit/dib.h"
#include "programkit/splash_wnd.h"

#include <QApplication>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using namespace navpilot;

TEST(NavPilotSplash, AServerStartShowsNoSplash) {
    const std::pair<QStringList, bool> cases[] = {
        {{"NavPilot"}, true},
        {{"NavPilot", "tk://torvek/map/pos?longitude=1"}, true},
        {{"NavPilot", "-Embedding"}, false},
        {{"NavPilot", "/embedding"}, false},
        {{"NavPilot", "-AUTOMATION"}, false},
        {{"NavPilot", "/Automation", "x"}, false},
        {{"NavPilot", "Embedding"}, true},
        {{"NavPilot", "--Embedding"}, true},
    };
    // The cases fix the match: one leading dash or slash, then the whole word in either letter
    // case. "--Embedding" and the bare "Embedding" are ordinary arguments, so the splash stays
    // wanted.
    for (const auto& [arguments, wanted] : cases)
        EXPECT_EQ(SplashWanted(arguments), wanted) << arguments.join(' ').toStdString();
}

TEST(NavPilotSplash, ThePictureIsA256ColourPackedBitmap) {
    const std::vector<uint8_t> dib = NavPilotPackedBitmap(IDB_SPLASH);
    ASSERT_FALSE(dib.empty());
    EXPECT_EQ(torvek::DibWidth(dib), kSplashWidth);
    EXPECT_EQ(torvek::DibHeight(dib), kSplashHeight);
    EXPECT_EQ(torvek::DIBNumColors(dib), 256u);
    EXPECT_EQ(torvek::DIBPaletteSize(dib), 1024u);
    // The pixels follow the header and the colour table: a 40-byte BITMAPINFOHEADER plus 256
    // entries of 4 bytes gives 40 + 1024 = 1064.
    EXPECT_EQ(torvek::DibBits(dib) - dib.data(), 1064);
    // An ID without a bitmap gives an empty vector, which is why the test asserts on emptiness
    // before it measures the picture.
    EXPECT_TRUE(NavPilotPackedBitmap(1).empty());
}

struct SplashFixture : testing::Test {
    SplashFixture() {
        owner.resize(600, 400);
        button = new QPushButton("x", &owner);
        button->setGeometry(10, 10, 80, 30);
        QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
        owner.show();
    }
    ~SplashFixture() override {
        HideSplashScreen();
        // No event loop runs between tests, so a pending deleteLater() has to be flushed by hand.
        // This happens in the destructor's body, while the owner still exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        torvek::CSplashWnd::Enable(false);
    }
    QMainWindow owner;
    QPushButton* button = nullptr;
    int clicks = 0;
};

TEST_F(SplashFixture, ShowsThePictureAndHidesOnItsTimer) {
    EnableSplashScreen(SplashWanted({"NavPilot"}));
    ShowSplashScreen(&owner);
    QPointer<torvek::CSplashWnd> splash = torvek::CSplashWnd::Current();
    ASSERT_TRUE(splash);
    EXPECT_EQ(splash->size(), QSize(kSplashWidth, kSplashHeight));
    EXPECT_EQ(splash->Palette().size(), 256u);
    EXPECT_EQ(splash->HideTimer()->interval(), kSplashTimeoutMs);
    const QImage shot = splash->grab().toImage();
    // The evening sky above, the fields below, the vehicle's red arrow on the road between them
    // (the 256 colours dither the drawing, so each is told by its main channel).
    const QColor sky = shot.pixelColor(5, 5), field = shot.pixelColor(5, 200), arrow = shot.pixelColor(200, 215);
    EXPECT_TRUE(sky.blue() > sky.red() + 30 && sky.value() < 120) << sky.name().toStdString();
    EXPECT_TRUE(field.green() > field.red() + 30 && field.green() > field.blue() + 30) << field.name().toStdString();
    EXPECT_TRUE(arrow.red() > arrow.green() + 80 && arrow.red() > arrow.blue() + 80) << arrow.name().toStdString();
    // Fires the timer's signal directly instead of waiting out the interval. The direct connection
    // runs the slots before the call returns, so the next line can already expect no splash.
    ASSERT_TRUE(QMetaObject::invokeMethod(splash->HideTimer(), "timeout", Qt::DirectConnection));
    EXPECT_EQ(torvek::CSplashWnd::Current(), nullptr);
}

TEST_F(SplashFixture, AClickWhileItShowsHidesItAndGoesNoFurther) {
    EnableSplashScreen(true);
    ShowSplashScreen(&owner);
    ASSERT_TRUE(torvek::CSplashWnd::Current());
    const QPoint at(20, 10);
    QMouseEvent press(QEvent::MouseButtonPress, at, button->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, button->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(button, &press);
    // A button that never received the press emits no clicked() on a lone release, so swallowing
    // the press is enough to keep the count at 0.
    QApplication::sendEvent(button, &release);
    EXPECT_EQ(torvek::CSplashWnd::Current(), nullptr);
    EXPECT_EQ(clicks, 0);
    // Without a splash the next click reaches the button.
    QApplication::sendEvent(button, &press);
    QApplication::sendEvent(button, &release);
    EXPECT_EQ(clicks, 1);
}

TEST_F(SplashFixture, AnEmbeddingStartShowsNone) {
    EnableSplashScreen(SplashWanted({"NavPilot", "-Embedding"}));
    ShowSplashScreen(&owner);
    EXPECT_EQ(torvek::CSplashWnd::Current(), nullptr);
    // With no splash up, a null message must be accepted and reported as not consumed.
    EXPECT_FALSE(PreTranslateAppMessage(nullptr));
}

}  // namespace
