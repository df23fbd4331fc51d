// The built LinkOpen as a child process: its settings dialog offscreen (the grab), the scheme's
// registration and removal in a copy of the sample home, a start with a link, and the dialog used
// with real input under a private X server.
#include "desktop/linkopen/link_open.h"
#include "desktop/linkopen/link_open_dialog.h"
#include "desktop/linkopen/scheme_registration.h"

#include "platform/paths/system_folders.h"
#include "platform/version/version_facts.h"
#include "programkit/program_home.h"
#include "programkit/tk_url.h"
#include "testing/classes_root.h"
#include "testing/desktop/scenario.h"
#include "testing/desktop/shared_session.h"
#include "testing/program/program_run.h"
#include "testing/scoped_env.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>

#include <QAbstractButton>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRadioButton>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using torvek_testing::ProgramRun;
using torvek_testing::Scenario;
using torvek_testing::ScopedEnv;
using torvek_testing::XSession;

const fs::path kSampleHome = TORVEK_SAMPLE_HOME;

ProgramRun::Options linkOpen(std::vector<std::string> arguments = {}, const fs::path& home = kSampleHome) {
    return {.program = "LinkOpen", .arguments = std::move(arguments), .home = home};
}

std::string fileText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// What xdg-mime answers for the tk scheme's default in the home (HOME and the XDG folders below it).
std::string defaultHandlerIn(const fs::path& home) {
    const ScopedEnv root("TORVEK_HOME", home.string());
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", QString::fromStdString(paths::homeDir().string()));
    environment.insert("XDG_DATA_HOME", QString::fromStdString(paths::dataHomeDir().string()));
    environment.insert("XDG_CONFIG_HOME", QString::fromStdString(paths::configHomeDir().string()));
    process.setProcessEnvironment(environment);
    process.start("xdg-mime", {"query", "default", "x-scheme-handler/tk"});
    if (!process.waitForFinished(30000)) return "(xdg-mime did not answer)";
    return process.readAllStandardOutput().trimmed().toStdString();
}

// A copy of the sample home (below the test's root) with the stored choice set, or removed.
fs::path homeWithChoice(const std::optional<std::string>& choice) {
    const fs::path home = fs::path(std::getenv("TORVEK_HOME")) / "linkopen-home";
    fs::remove_all(home);
    fs::copy(kSampleHome, home, fs::copy_options::recursive);
    const ScopedEnv root("TORVEK_HOME", home.string());
    if (choice) linkopen::WriteStoredChoice(*choice);
    return home;
}

// Until the child has ended by itself (a wait for a line it never writes ends when it does).
void waitForEnd(ProgramRun& run) {
    run.waitFor("(never reported)");
}

int differingPixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return a.width() * a.height() + 1;
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) ++count;
    return count;
}

// The dialog as this process draws it offscreen over the home's stored choice.
QImage dialogDrawnOver(const fs::path& home) {
    const ScopedEnv root("TORVEK_HOME", home.string());
    linkopen::CLinkOpenDialog dialog;
    dialog.show();
    return dialog.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Where the dialog's buttons (the three radio buttons and the three push buttons) lie in it.
std::vector<QRect> buttonAreas(const fs::path& home) {
    const ScopedEnv root("TORVEK_HOME", home.string());
    linkopen::CLinkOpenDialog dialog;
    dialog.show();
    std::vector<QRect> areas;
    for (const QAbstractButton* button : dialog.findChildren<QAbstractButton*>())
        areas.emplace_back(button->mapTo(&dialog, QPoint(0, 0)), button->size());
    return areas;
}

// The colours inside an area of a picture.
std::size_t coloursIn(const QImage& picture, const QRect& area) {
    std::set<QRgb> colours;
    const QRect inside = area.intersected(picture.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) colours.insert(picture.pixel(x, y));
    return colours.size();
}

TEST(LinkOpenProgram, WithoutALinkShowsItsDialogWithTheStoredChoiceChecked) {
    const fs::path home = homeWithChoice("TorvekWeb");
    ProgramRun run(linkOpen({}, home));
    ASSERT_TRUE(run.start()) << run.error();
    ASSERT_TRUE(run.waitForPicture("shown")) << run.error();
    const QImage grab =
        QImage(QString::fromStdString(run.picturedLine("shown")->grab.string())).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(grab.isNull());
    // The program drew the same dialog as this process does over that home: the group, the three
    // radio buttons with "Torvek Web" checked and the buttons; with another choice it would differ.
    const QImage expected = dialogDrawnOver(home);
    EXPECT_EQ(differingPixels(grab, expected), 0);
    // And what the picture shows, whatever drew it: every button is drawn with its text, not
    // left as one flat colour, so a dialog that both sides drew blank fails here.
    const std::vector<QRect> buttons = buttonAreas(home);
    ASSERT_EQ(buttons.size(), 6u);
    for (const QRect& area : buttons) {
        EXPECT_TRUE(grab.rect().contains(area)) << area.x() << "," << area.y();
        EXPECT_GE(coloursIn(grab, area), 3u) << "blank button at " << area.x() << "," << area.y();
    }
    const fs::path other = homeWithChoice(std::nullopt);
    EXPECT_GT(differingPixels(grab, dialogDrawnOver(other)), 20);
    // The start named the program as the scheme's.
    const ScopedEnv root("TORVEK_HOME", run.home().string());
    EXPECT_EQ(torvek_testing::classesRootValue("tk"), "URL Torvek Protocol");
}

// The session's end reaches a program that is busy outside its loop and never returns to it: the
// deadline runs from the request, so the program ends all the same, with 1.
TEST(LinkOpenProgram, ASessionsEndEndsAProgramHeldOutsideItsLoop) {
    ProgramRun::Options options = linkOpen({});
    options.environment.push_back({"TORVEK_TEST_HOLD_OUTSIDE_LOOP", "1"});
    ProgramRun run(options);
    ASSERT_TRUE(run.start()) << run.error();
    ASSERT_TRUE(run.waitFor(torvek::kEventHeldOutsideLoop)) << run.error();
    ASSERT_EQ(::kill(run.pid(), SIGTERM), 0);
    EXPECT_FALSE(run.waitFor("no such event"));  // returns once the program has ended
    EXPECT_EQ(run.exitCode(), std::optional<int>(1)) << run.error();
}

TEST(LinkOpenProgram, RegServerRegistersTheSchemeAndUnregServerRemovesAllOfIt) {
    const std::string program = fs::canonical(torvek_testing::programDir() / "LinkOpen").string();
    ProgramRun reg(linkOpen({"-RegServer"}));
    ASSERT_TRUE(reg.start()) << reg.error();
    ASSERT_TRUE(reg.waitFor("registered")) << reg.error() << (reg.lines().empty() ? "" : reg.lines().back().event);
    waitForEnd(reg);
    EXPECT_EQ(reg.exitCode(), 0);
    {
        const ScopedEnv root("TORVEK_HOME", reg.home().string());
        EXPECT_EQ(torvek_testing::classesRootValue("tk"), "URL Torvek Protocol");
        EXPECT_EQ(torvek_testing::classesRootValue("tk", "URL Protocol"), "");
        EXPECT_EQ(torvek_testing::classesRootValue("tk\\DefaultIcon"), program + ",2");
        EXPECT_EQ(torvek_testing::classesRootValue("tk\\shell\\open\\command"), program + " \"%1\"");
        EXPECT_EQ(fileText(linkopen::DesktopEntryPath()), linkopen::DesktopEntryText(program));
    }
    EXPECT_EQ(defaultHandlerIn(reg.home()), "torvek-linkopen.desktop");

    // Removal on that registered home.
    ProgramRun unreg(linkOpen({"/unregserver"}, reg.home()));
    ASSERT_TRUE(unreg.start()) << unreg.error();
    ASSERT_TRUE(unreg.waitFor("unregistered")) << unreg.error();
    {
        const ScopedEnv root("TORVEK_HOME", unreg.home().string());
        EXPECT_FALSE(torvek_testing::classesRootKeyExists("tk"));
        EXPECT_FALSE(fs::exists(linkopen::DesktopEntryPath()));
    }
    EXPECT_EQ(defaultHandlerIn(unreg.home()), "");
}

TEST(LinkOpenProgram, BothFlagsRegister) {
    ProgramRun run(linkOpen({"/UNREGSERVER", "-regserver"}));
    ASSERT_TRUE(run.start()) << run.error();
    ASSERT_TRUE(run.waitFor("registered")) << run.error();
    const ScopedEnv root("TORVEK_HOME", run.home().string());
    EXPECT_TRUE(torvek_testing::classesRootKeyExists("tk\\shell\\open\\command"));
}

TEST(LinkOpenProgram, AStartWithALinkWritesTheKeysAndLeavesTheDesktopEntryAlone) {
    const fs::path home = homeWithChoice("Torvek");
    ProgramRun run(linkOpen({tklink::CardLink(1, 42)}, home));
    ASSERT_TRUE(run.start()) << run.error();
    const auto box = run.waitForPrefix("message-box ");
    ASSERT_TRUE(box) << run.error();
    EXPECT_EQ(box->event, std::string("message-box ") + linkopen::kLinkRefusedText);
    ASSERT_TRUE(run.waitFor("link link-refused")) << run.error();
    const ScopedEnv root("TORVEK_HOME", run.home().string());
    EXPECT_TRUE(torvek_testing::classesRootKeyExists("tk\\shell\\open\\command"));
    EXPECT_FALSE(fs::exists(linkopen::DesktopEntryPath()));
}

// ---- with real input

// The dialog opens with the keyboard on "Torvek"; "Torvek Web" lies where the same dialog puts it
// in this process, relative to that button. The pointer checks it, which gives it the focus, and
// Enter stores it and ends LinkOpen.
void chooseTorvekWebWithThePointerAndEnter(Scenario& s) {
    const auto first = s.next("focus ");
    ASSERT_TRUE(first) << s.error();
    const torvek_testing::ProbeSeen torvek = Scenario::seenIn(first->event);
    ASSERT_EQ(torvek.name, "1000");
    QPoint offset;
    {
        linkopen::CLinkOpenDialog layout;
        layout.show();
        offset = layout.RadioButton(1001)->mapTo(&layout, QPoint(0, 0)) -
                 layout.RadioButton(1000)->mapTo(&layout, QPoint(0, 0));
    }
    // A radio button takes clicks on its mark and its text only: the click goes to the mark.
    const QPoint mark(torvek.rect.left() + torvek.rect.height() / 2, torvek.rect.center().y());
    ASSERT_TRUE(s.x().click(mark + offset)) << s.x().error();
    const auto focus = s.next("focus ");
    ASSERT_TRUE(focus) << s.error();
    ASSERT_EQ(Scenario::seenIn(focus->event).name, "1001");
    ASSERT_TRUE(s.sync()) << s.error();
    ASSERT_TRUE(s.x().key("Return")) << s.x().error();
    waitForEnd(s.run());
}

TEST(LinkOpenScenario, ChoosingTorvekWebWithThePointerAndEnterStoresIt) {
    const fs::path home = homeWithChoice(std::nullopt);
    Scenario s(torvek_testing::sharedXSession(), linkOpen({}, home));
    ASSERT_TRUE(s.start()) << s.error();
    ASSERT_NO_FATAL_FAILURE(chooseTorvekWebWithThePointerAndEnter(s));
    EXPECT_EQ(s.run().exitCode(), 0);
    const ScopedEnv root("TORVEK_HOME", s.run().home().string());
    EXPECT_EQ(linkopen::ReadStoredChoice(), "TorvekWeb");
}

// A stand-in for the desktop's opener in a folder of its own (put first on PATH): it writes down what
// it was asked, then waits until the test lets it go and writes down that it got to its end. An
// opener that its caller takes with it as it ends never writes the second file.
struct WaitingOpener {
    fs::path dir = fs::path(std::getenv("TORVEK_HOME")) / "waiting-opener";
    fs::path asked() const { return dir / "asked"; }
    fs::path go() const { return dir / "go"; }
    fs::path ran() const { return dir / "ran"; }
    WaitingOpener() {
        fs::create_directories(dir);
        // It gives up after a minute, so that a failed test leaves nothing running.
        std::ofstream(dir / "xdg-open") << "#!/bin/sh\nprintf '%s' \"$1\" > '" << asked().string() << "'\ni=0\n"
                                        << "while [ ! -e '" << go().string() << "' ] && [ $i -lt 1200 ]; do "
                                        << "sleep 0.05; i=$((i+1)); done\n"
                                        << "[ -e '" << go().string() << "' ] && printf '%s' \"$1\" > '"
                                        << ran().string() << "'\n";
        fs::permissions(dir / "xdg-open", fs::perms::owner_all);
    }
    ~WaitingOpener() { std::ofstream(go()) << "go"; }
    std::pair<std::string, std::string> path() const {
        const char* path = std::getenv("PATH");
        return {"PATH", dir.string() + ":" + (path ? path : "/usr/bin:/bin")};
    }
    // Until `file` is there (a bound against a hang only: the opener is let go before this waits).
    static bool waitForFile(const fs::path& file) {
        for (int look = 0; look < 600 && !fs::exists(file); ++look) ::usleep(50000);
        return fs::exists(file);
    }
};

// "Torvek Web" chosen in the dialog with the pointer and Enter; then a map link: LinkOpen hands the
// web map's address to the desktop's opener and ends with 0, and the opener, still running then,
// gets to its own end afterwards: nothing of LinkOpen's end takes it along.
TEST(LinkOpenScenario, ALinkOpensTheWebMapWithAnOpenerThatOutlivesLinkOpen) {
    const fs::path home = homeWithChoice(std::nullopt);
    Scenario s(torvek_testing::sharedXSession(), linkOpen({}, home));
    ASSERT_TRUE(s.start()) << s.error();
    ASSERT_NO_FATAL_FAILURE(chooseTorvekWebWithThePointerAndEnter(s));
    ASSERT_EQ(s.run().exitCode(), 0);

    const WaitingOpener opener;
    ProgramRun::Options options =
        linkOpen({"tk://torvek/map/pos?longitude=E139.46.7.9&latitude=N35.40.52.4&realscale=12500"}, s.run().home());
    options.environment.push_back(opener.path());
    ProgramRun run(options);
    ASSERT_TRUE(run.start()) << run.error();
    ASSERT_TRUE(run.waitFor("link launched")) << run.error();
    waitForEnd(run);
    EXPECT_EQ(run.exitCode(), 0);
    EXPECT_FALSE(run.endingSignal().has_value());
    ASSERT_TRUE(WaitingOpener::waitForFile(opener.asked())) << "the opener was never started";
    std::ofstream(opener.go()) << "go";
    ASSERT_TRUE(WaitingOpener::waitForFile(opener.ran())) << "the opener did not get to its end after LinkOpen's";
    const std::string address = fileText(opener.ran());
    EXPECT_NE(address.find("/link.cgi?MAP="), std::string::npos) << address;
    EXPECT_EQ(address, fileText(opener.asked()));
}

// "Torvek Web" chosen, and the desktop's opener starts but finds nothing to open the web map's
// address with, or the program it found fails: LinkOpen hears it before it ends, tells the address
// and why, and ends with a failure.
TEST(LinkOpenProgram, AWebMapAddressTheDesktopsOpenerCannotOpenIsToldBeforeLinkOpenEnds) {
    struct Case {
        int openerCode;
        const char* told;
    };
    for (const Case& c : {Case{3, "次のファイルを開くアプリケーションが見つかりませんでした。"},
                          Case{4, "次のファイルを開けませんでした。"}}) {
        SCOPED_TRACE(c.openerCode);
        const fs::path home = homeWithChoice("TorvekWeb");
        const fs::path openerDir = home.parent_path() / "failing-opener";
        fs::create_directories(openerDir);
        std::ofstream(openerDir / "xdg-open") << "#!/bin/sh\nexit " << c.openerCode << "\n";
        fs::permissions(openerDir / "xdg-open", fs::perms::owner_all);
        ProgramRun::Options options =
            linkOpen({"tk://torvek/map/pos?longitude=E139.46.7.9&latitude=N35.40.52.4&realscale=12500"}, home);
        const char* path = std::getenv("PATH");
        options.environment.push_back({"PATH", openerDir.string() + ":" + (path ? path : "/usr/bin:/bin")});
        ProgramRun run(options);
        ASSERT_TRUE(run.start()) << run.error();
        const auto box = run.waitForPrefix(std::string("message-box ") + c.told);
        ASSERT_TRUE(box) << run.error();
        EXPECT_NE(box->event.find("/link.cgi?MAP="), std::string::npos) << box->event;
        waitForEnd(run);
        EXPECT_EQ(run.exitCode(), 1);
        EXPECT_TRUE(run.line("link launch-failed")) << "told as launched";
    }
}

// A fresh home opens links in Torvek: the dialog opens with that choice checked, and Enter stores it
// and ends.
TEST(LinkOpenScenario, AFreshHomeShowsTorvekCheckedAndEnterStoresIt) {
    const fs::path home = homeWithChoice(std::nullopt);
    Scenario s(torvek_testing::sharedXSession(), linkOpen({}, home));
    ASSERT_TRUE(s.start()) << s.error();
    const auto first = s.next("focus ");
    ASSERT_TRUE(first) << s.error();
    EXPECT_EQ(Scenario::seenIn(first->event).name, "1000");
    ASSERT_TRUE(s.sync()) << s.error();
    ASSERT_TRUE(s.x().key("Return")) << s.x().error();
    waitForEnd(s.run());
    EXPECT_FALSE(s.run().running()) << "OK closed the dialog";
    EXPECT_EQ(s.run().exitCode(), 0);
    const ScopedEnv root("TORVEK_HOME", s.run().home().string());
    EXPECT_EQ(linkopen::ReadStoredChoice(), "Torvek");
}

TEST(LinkOpenScenario, AboutNamesTheProgramAndItsVersion) {
    // The program file carries its own facts, which the About box shows: its name and the suite's
    // version, not an empty box.
    const std::string program = (torvek_testing::programDir() / "LinkOpen").string();
    EXPECT_EQ(version_facts::readVersionString(program, "041104b0", "FileDescription"), "LinkOpen");
    const auto fixed = version_facts::readFixedFileVersion(program);
    ASSERT_TRUE(fixed);
    EXPECT_EQ(fixed->fileVersionMS >> 16, 5u);

    Scenario s(torvek_testing::sharedXSession(), linkOpen({}, homeWithChoice(std::nullopt)));
    ASSERT_TRUE(s.start()) << s.error();
    ASSERT_TRUE(s.next("focus ")) << s.error();
    ASSERT_TRUE(s.x().key("alt+a")) << s.x().error();
    const auto about = s.next("window ");
    ASSERT_TRUE(about) << s.error();
    EXPECT_EQ(Scenario::seenIn(about->event).name, "LinkOpenのバージョン情報") << about->event;
    ASSERT_TRUE(s.settle()) << s.error();
    ASSERT_TRUE(s.x().key("Escape")) << s.x().error();
    EXPECT_TRUE(s.run().running());
}

}  // namespace
