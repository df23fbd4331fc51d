// Torvek on a large screen (3840 x 2160 pixels), started as a person starts it: the window fills
// the screen, and the start page it opens on is loaded, named in the address box and drawn.
#include "program_homes.h"
#include "testing/data_root.h"
#include "testing/desktop/scenario.h"
#include "testing/desktop/x_session.h"
#include "torvek/app/webview/web_view.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace torvek_large_screen_scenarios {

namespace fs = std::filesystem;
using torvek_testing::ProgramRun;
using torvek_testing::Scenario;
using torvek_testing::XSession;

const fs::path kSampleHome = TORVEK_SAMPLE_HOME;

// Pixels of the start page's blue band (#1f6fb4) in a picture of the screen.
int bandPixels(const QImage& screen) {
    int band = 0;
    for (int y = 0; y < screen.height(); ++y)
        for (int x = 0; x < screen.width(); ++x) {
            const QRgb p = screen.pixel(x, y);
            band += std::abs(qRed(p) - 0x1f) < 12 && std::abs(qGreen(p) - 0x6f) < 12 && std::abs(qBlue(p) - 0xb4) < 12;
        }
    return band;
}

// The address box, reached by Tab from the frame.
std::optional<torvek_testing::ProbeSeen> addressBox(Scenario& s) {
    if (!s.focusFrame()) return std::nullopt;
    for (int press = 0; press < 30; ++press) {
        const auto moves = s.pressForFocus("Tab");
        if (!moves) return std::nullopt;
        for (const auto& seen : *moves)
            if (seen.name == "AddressBox") return seen;
    }
    return std::nullopt;
}

TEST(TorvekLargeScreenScenario, TheStartPageShowsOnA3840By2160Screen) {
    XSession x;
    ASSERT_TRUE(x.start(QSize(3840, 2160))) << x.error();
    // Two starts: the first on the sample home as it comes, the second on the placement the first
    // kept at its end.
    fs::path home = torvek_program_homes::homeShowingStartPage(kSampleHome, 1);
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        Scenario s(x, {.program = "Torvek", .home = home});
        ASSERT_TRUE(s.start()) << s.error();
        const auto loaded = s.run().waitForPrefix(std::string(torvek::kEventWebPageLoaded) + " ");
        ASSERT_TRUE(loaded) << "the start page was not loaded: " << s.error();
        EXPECT_NE(loaded->event.find("start.html"), std::string::npos) << loaded->event;
        ASSERT_TRUE(s.run().waitFor(torvek::kEventWebPageDrawn)) << s.error();
        // The frame fills most of the screen, and the page's band spans the web view across it.
        const QRect frame = s.frame().rect;
        EXPECT_GT(frame.width(), 3000) << frame.width();
        const QImage screen = x.grabStill(frame);
        ASSERT_FALSE(screen.isNull());
        EXPECT_GT(bandPixels(screen), frame.width() * 60) << "the start page is not drawn";
        // The address box names the page.
        const auto address = addressBox(s);
        ASSERT_TRUE(address) << s.error();
        const auto shown = s.under(address->rect.center());
        ASSERT_TRUE(shown) << s.error();
        EXPECT_NE(shown->text.find("start.html"), std::string::npos) << shown->text;
        s.run().end();
        home = torvek_testing::dataRoot() / ("large-screen-home-" + std::to_string(start));
        fs::copy(s.run().home(), home, fs::copy_options::recursive);
    }
}

}  // namespace torvek_large_screen_scenarios
