// The built program bin/Torvek given map links a user cannot trust: a link whose place or scale is
// malformed, on the first start's command line and handed over by a second start, is refused with
// a message and the map stays where it was.
#include "app_testing.h"
#include "platform/ui/message_box.h"
#include "program_homes.h"
#include "programkit/coordinate_text.h"
#include "programkit/program_home.h"
#include "sample/sample_home.h"
#include "testing/program/program_checks.h"
#include "torvek/app/frame/main_frame.h"
#include "torvek/app/program/torvek_app.h"

#include <QImage>
#include <QRect>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

// Named, not anonymous: the unity build puts this file together with program_test.cpp.
namespace program_links {

namespace fs = std::filesystem;
using torvek_testing::ProgramRun;

const fs::path kSampleHome = TORVEK_SAMPLE_HOME;
// The wrapped place of the issue: E999.99.99.9 read as E99.39.39.8, the sign of N-5 dropped.
constexpr const char* kMalformedLink = "tk://torvek/map/pos?longitude=E999.99.99.9&latitude=N-5";
const std::string kMessageLine = std::string(ui::kEventMessageBox) + " " + torvek::kMalformedMapLinkMessage;

// A copy of the sample home whose program opens on the map, not on the start page.
fs::path mapFirstHome() { return torvek_program_homes::homeShowingStartPage(kSampleHome, 0); }

ProgramRun::Options torvekOn(const fs::path& home, std::vector<std::string> arguments = {}) {
    return {.program = "Torvek", .arguments = std::move(arguments), .home = home};
}

// The first line of `event` after line `after`; null when none came.
const torvek_testing::ReportLine* pictureAfter(ProgramRun& run, size_t after, const std::string& event) {
    for (;;) {
        for (size_t i = after; i < run.lines().size(); ++i)
            if (run.lines()[i].event == event && !run.lines()[i].grab.empty())
                return &run.lines()[i];
        const size_t seen = run.lines().size();
        if (!run.waitForLines(seen + 1))
            return nullptr;
    }
}

std::vector<std::string> eventsOf(const ProgramRun& run) {
    std::vector<std::string> events;
    for (const auto& line : run.lines()) events.push_back(line.event);
    return events;
}

size_t indexOf(const ProgramRun& run, const std::string& event) {
    for (size_t i = 0; i < run.lines().size(); ++i)
        if (run.lines()[i].event == event)
            return i;
    return run.lines().size();
}

// Of the map's middle (right of the explorer bar, clear of the bars above and below), the share of
// pixels in which two pictures of the window differ.
double differingShare(const QImage& a, const QImage& b) {
    if (a.size() != b.size() || a.isNull())
        return 1.0;
    const QRect middle(a.width() / 2, a.height() / 3, a.width() / 3, a.height() / 3);
    int differing = 0, all = 0;
    for (int y = middle.top(); y <= middle.bottom(); y += 2) {
        for (int x = middle.left(); x <= middle.right(); x += 2) {
            ++all;
            differing += a.pixel(x, y) != b.pixel(x, y);
        }
    }
    return static_cast<double>(differing) / all;
}

// The colours in the part of a picture that differingShare compares.
size_t coloursInMiddle(const QImage& image) {
    std::set<QRgb> colours;
    for (int y = image.height() / 3; y < image.height() * 2 / 3; y += 2)
        for (int x = image.width() / 2; x < image.width() * 5 / 6; x += 2)
            colours.insert(image.pixel(x, y));
    return colours.size();
}

TEST(TorvekProgramLinks, AMalformedMapLinkIsRefusedWithAMessageAndTheMapStays) {
    torvek_testing::app();
    const fs::path home = mapFirstHome();

    // The program as it starts without a link: the map at the last position.
    ProgramRun plain(torvekOn(home));
    ASSERT_TRUE(plain.start()) << plain.error();
    // On the first start's command line.
    ProgramRun refused(torvekOn(home, {kMalformedLink}));
    ASSERT_TRUE(refused.start()) << refused.error();

    ASSERT_TRUE(plain.waitForPicture(torvek::kEventMapDrawn)) << plain.error();
    ASSERT_TRUE(plain.waitFor(torvek::kEventEndpointOpen)) << plain.error();
    const QImage start = torvek_testing::pictureOf(plain.picturedLine(torvek::kEventMapDrawn));
    ASSERT_FALSE(start.isNull());
    ASSERT_GT(coloursInMiddle(start), 3u) << "the sample map's streets fill the part compared";
    EXPECT_EQ(plain.line(kMessageLine), nullptr);

    ASSERT_TRUE(refused.waitFor(kMessageLine)) << refused.error();
    ASSERT_TRUE(refused.waitForPicture(torvek::kEventMapDrawn)) << refused.error();
    EXPECT_LT(differingShare(torvek_testing::pictureOf(refused.picturedLine(torvek::kEventMapDrawn)), start), 0.02)
        << "the map shows the last position, as without the link";
    refused.end();

    // Handed over by a second start: answered, so that start ends at once; then the message.
    ProgramRun second(torvek_testing::sharingHome(plain, "Torvek", {kMalformedLink}));
    ASSERT_TRUE(second.start()) << second.error();
    EXPECT_FALSE(second.waitFor("no such event"));
    EXPECT_EQ(second.exitCode(), 0) << second.error();
    const std::string handedOver = std::string(torvek::kEventHandOver) + " " + kMalformedLink;
    ASSERT_TRUE(plain.waitFor(handedOver)) << plain.error();
    ASSERT_TRUE(plain.waitFor(kMessageLine)) << plain.error();
    EXPECT_GT(indexOf(plain, kMessageLine), indexOf(plain, handedOver));

    // A link handed over while the message is still open waits for it: the start that hands it over
    // is answered at once, and the map is not drawn again behind the message, not even after a later
    // turn of the program's loop (another start brings the window forward). The session's end then
    // closes the message and drops the link: it is still waiting then, and it is never followed on
    // the way out, so the scale the end keeps is not the link's.
    const CTKPoint256 crossing = torvek_sample::sampleCrossing("大手町");
    const std::string keep = "tk://torvek/map/pos?longitude=" + torvek::InternalFormatLongitude(crossing.x) +
                             "&latitude=" + torvek::InternalFormatLatitude(crossing.y) + "&realscale=25000";
    ProgramRun third(torvek_testing::sharingHome(plain, "Torvek", {keep}));
    ASSERT_TRUE(third.start()) << third.error();
    EXPECT_FALSE(third.waitFor("no such event"));
    EXPECT_EQ(third.exitCode(), 0) << third.error();
    const std::string keptOver = std::string(torvek::kEventHandOver) + " " + keep;
    ASSERT_TRUE(plain.waitFor(keptOver)) << plain.error();
    ProgramRun fourth(torvek_testing::sharingHome(plain, "Torvek", {}));
    ASSERT_TRUE(fourth.start()) << fourth.error();
    EXPECT_FALSE(fourth.waitFor("no such event"));
    EXPECT_EQ(fourth.exitCode(), 0) << fourth.error();
    ASSERT_TRUE(plain.waitForPrefix(torvek::kEventShownNormal, indexOf(plain, keptOver))) << plain.error();
    for (size_t i = indexOf(plain, keptOver); i < plain.lines().size(); ++i)
        EXPECT_NE(plain.lines()[i].event, torvek::kEventMapDrawn) << "the map moved behind the open message";
    ASSERT_EQ(::kill(plain.pid(), SIGTERM), 0);
    EXPECT_FALSE(plain.waitFor("no such event"));
    EXPECT_EQ(plain.exitCode(), 0) << plain.error();
    EXPECT_TRUE(plain.line(std::string(torvek::kEventEndDropped) + " 1"))
        << "no link waited at the end: " << ::testing::PrintToString(eventsOf(plain));
    EXPECT_EQ(pictureAfter(plain, indexOf(plain, keptOver), torvek::kEventMapDrawn), nullptr)
        << "the map was drawn again behind the open message";
    const int32_t kept = torvek_program_homes::keptRealScale(plain.home());
    EXPECT_GT(kept, 0) << "the end kept no scale";
    EXPECT_NE(kept, 25000) << "the link was followed on the way out";
}

}  // namespace program_links
