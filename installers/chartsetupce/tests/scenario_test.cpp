// ChartSetupCE used as a person would: the built program on a copy of the sample home in an X
// server of its own, driven with real keys; what it did is read from its report lines, the screen
// and the package file it wrote.
#include "testing/desktop/scenario.h"
#include "devsync/camera/dcf_map_set.h"
#include "installers/chartsetupce/app/automation.h"
#include "installers/chartsetupce/map_image.h"
#include "installers/chartsetupce/map_package.h"
#include "platform/com/dispatch.h"
#include "platform/com/remote/running_objects.h"
#include "platform/framework/byte_stream.h"
#include "programkit/tk_url.h"
#include "testing/data_root.h"
#include "testing/desktop/shared_session.h"
#include "testing/program/program_run.h"
#include "testing/scoped_env.h"
#include "testing/small_disk.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <sys/wait.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using torvek_testing::Scenario;

// Tokyo Station, on the sample map.
constexpr int32_t kStationLongitude = 128810982;
constexpr int32_t kStationLatitude = 32883827;

// Pixels of the range rectangle's colour (0x8080FF as the control takes colours: red 0xFF).
int rangePixels(const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = QColor::fromRgb(image.pixel(x, y));
            if (c.red() > 230 && std::abs(c.green() - 128) < 24 && std::abs(c.blue() - 128) < 24) ++n;
        }
    return n;
}

// ChartSetupCE on a copy of the sample home, its map opened on the station.
torvek_testing::ProgramRun::Options onTheStation() {
    return {.program = "ChartSetupCE",
            .arguments = {tklink::MapPositionLink(kStationLongitude, kStationLatitude, 12500)},
            .home = TORVEK_SAMPLE_HOME};
}

// The program started, its map drawn and its frame holding the keyboard.
void startDrawn(Scenario& s) {
    ASSERT_TRUE(s.start()) << s.error();
    ASSERT_TRUE(s.run().waitFor("drawn")) << s.error();
    ASSERT_TRUE(s.focusFrame()) << s.error();
}

// 範囲(R) → 選択(S): one tile of the selected level around the view's centre, drawn at once.
void selectRange(Scenario& s) {
    ASSERT_TRUE(s.x().key("alt+r"));
    ASSERT_TRUE(s.settle()) << s.error();
    ASSERT_TRUE(s.x().key("s"));
    ASSERT_TRUE(s.settle()) << s.error();
}

TEST(ChartSetupCEScenario, SelectingARangeWithTheMenuKeysAndSavingItAsAPackage) {
    Scenario s(torvek_testing::sharedXSession(), onTheStation());
    ASSERT_NO_FATAL_FAILURE(startDrawn(s));
    const QRect frame = s.frame().rect;
    EXPECT_EQ(rangePixels(s.x().grab(frame)), 0) << "no range before Select";

    ASSERT_NO_FATAL_FAILURE(selectRange(s));
    EXPECT_GT(rangePixels(s.x().grab(frame)), 200) << "the range rectangle";
    EXPECT_EQ(s.run().line("message-box"), nullptr);

    // Ctrl+S asks for the name, the package is written behind the progress dialog.
    ASSERT_TRUE(s.x().key("ctrl+s"));
    const auto dialog = s.next("window ");
    ASSERT_TRUE(dialog) << s.error();
    ASSERT_TRUE(s.settle()) << s.error();
    const fs::path file = s.run().home() / "station.mmp";
    ASSERT_TRUE(s.x().type(file.string())) << s.x().error();
    ASSERT_TRUE(s.x().key("Return"));
    ASSERT_TRUE(s.run().waitForPrefix("saved")) << s.error();
    chartsetupce::CMapPackage package;
    ASSERT_EQ(package.Open(file), chartsetupce::kPackageOk);
    EXPECT_NE(package.LevelMask(), 0);
    EXPECT_GT(package.Header().tileCount, 0);
    EXPECT_TRUE(s.run().running());
}

// The camera export up to its summary page: a range chosen, the command from the File menu, the
// title page as it comes, the card folder chosen through the フォルダ... button.
void openCameraSummary(Scenario& s, const fs::path& card) {
    ASSERT_NO_FATAL_FAILURE(selectRange(s));
    // ファイル(F) → デジカメ用マップデータに保存(&M)...: the range is one tile already, no question;
    // the document has changes, so a temporary package is written first and the wizard opens on it.
    ASSERT_TRUE(s.x().key("alt+f"));
    ASSERT_TRUE(s.settle()) << s.error();
    // Two entries share the mnemonic M: the first is highlighted, Return takes it.
    ASSERT_TRUE(s.x().key("m"));
    ASSERT_TRUE(s.settle()) << s.error();
    ASSERT_TRUE(s.x().key("Return"));
    ASSERT_TRUE(s.next("window QWizard")) << s.error();
    ASSERT_TRUE(s.settle()) << s.error();
    EXPECT_EQ(s.run().line("message-box"), nullptr);
    ASSERT_TRUE(s.x().key("alt+n"));  // the title page as it comes
    ASSERT_TRUE(s.settle()) << s.error();
    bool onButton = false;
    for (int press = 0; press < 16 && !onButton; ++press) {
        const auto moves = s.pressForFocus("Tab");
        ASSERT_TRUE(moves) << s.error();
        for (const auto& seen : *moves) onButton = onButton || (seen.className == "QPushButton" && seen.name == "cardFolder");
    }
    ASSERT_TRUE(onButton) << "the フォルダ... button of the folder page";
    ASSERT_TRUE(s.x().key("space"));
    ASSERT_TRUE(s.next("window QFileDialog")) << s.error();
    ASSERT_TRUE(s.settle()) << s.error();
    ASSERT_TRUE(s.x().type(card.string())) << s.x().error();
    ASSERT_TRUE(s.x().key("Return"));
    ASSERT_TRUE(s.settle()) << s.error();
    ASSERT_TRUE(s.x().key("alt+n"));  // MAP/MAP00001 under the folder
    ASSERT_TRUE(s.settle()) << s.error();
}

// A package cut short, given on the command line: the message names the file and why; once it is
// answered the program ends as a start whose command could not be carried out does, with no window.
TEST(ChartSetupCEScenario, ADamagedPackageOnTheCommandLineIsSaidSoWithTheFileAndWhy) {
    const fs::path cut = torvek_testing::dataRoot() / "cut.mmp";
    {
        chartsetupce::CMapPackage package;
        package.Header().range = {kStationLongitude, kStationLatitude, kStationLongitude + (3600 << 3),
                                  kStationLatitude + (2400 << 3)};
        package.Header().bitsPerPixel = 1;
        const auto stripes = [](chartsetupce::CMapImage& picture, int, int32_t, int32_t, int32_t, int32_t, int, int,
                                void*, void*) {
            for (int y = 0; y < picture.Height(); ++y) {
                uint8_t* line = picture.Bits() + y * picture.Stride();
                for (int x = 0; x < picture.Stride(); ++x) line[x] = static_cast<uint8_t>((x * 7 + y * 13) & 0xFF);
            }
            return chartsetupce::kPackageOk;
        };
        framework::FileStream out(cut, framework::FileStream::Mode::Write);
        ASSERT_EQ(package.Write(out, 1u << 9, stripes, nullptr, nullptr), chartsetupce::kPackageOk);
    }
    const auto whole = fs::file_size(cut);
    ASSERT_GT(whole, 3000u);
    fs::resize_file(cut, 3000);

    Scenario s(torvek_testing::sharedXSession(),
               {.program = "ChartSetupCE", .arguments = {cut.string()}, .home = TORVEK_SAMPLE_HOME});
    ASSERT_TRUE(s.start()) << s.error();
    const auto box = s.run().waitForPrefix("message-box ");
    ASSERT_TRUE(box) << s.error();
    // The report gives the box's lines joined by blanks.
    EXPECT_EQ(box->event, "message-box ファイルの読み込みに失敗しました。 " + cut.string() +
                              " ファイルが壊れているか途中で切れています。");
    ASSERT_TRUE(s.settle()) << s.error();
    ASSERT_TRUE(s.x().key("Return"));  // the message's OK
    // The program's end, not a main window, follows.
    EXPECT_FALSE(s.run().waitFor("shown"));
    EXPECT_EQ(s.run().exitCode(), std::optional<int>(1)) << s.error();
}

// The camera map set: the wizard's three pages, the set written to the chosen folder.
TEST(ChartSetupCEScenario, ExportingTheRangeAsACameraMapSetOntoAChosenFolder) {
    Scenario s(torvek_testing::sharedXSession(), onTheStation());
    ASSERT_NO_FATAL_FAILURE(startDrawn(s));
    const fs::path card = s.run().home() / "camera-card";
    fs::create_directories(card);

    openCameraSummary(s, card);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(s.x().key("alt+f"));
    ASSERT_TRUE(s.run().waitForPrefix("camera-ended")) << s.error();
    EXPECT_EQ(s.run().line("message-box"), nullptr);

    const fs::path set = card / "MAP" / "MAP00001";
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(set)) names.insert(entry.path().filename().string());
    EXPECT_TRUE(names.count("MAPTITLE.JPG"));
    EXPECT_TRUE(names.count("M0100000.JPG"));
    devsync::DcfMapSet opened;
    EXPECT_EQ(opened.Open(set.string(), devsync::kMapSetNeedDirectoryPicture), devsync::kMapSetOk);
    const auto area = devsync::ParseMapSetArea(opened.AreaText());
    ASSERT_TRUE(area);
    const int64_t stationLon = int64_t{kStationLongitude} * 100 / 256, stationLat = int64_t{kStationLatitude} * 100 / 256;
    EXPECT_LT(area->west, stationLon);
    EXPECT_GT(area->east, stationLon);
    EXPECT_LT(area->south, stationLat);
    EXPECT_GT(area->north, stationLat);
    EXPECT_TRUE(s.run().running());
}

// A full card: Finish is refused before anything is written, the message giving the set's size and
// the card's free space; the wizard stays with the choices made, and once room is made on the card
// the same Finish writes the set.
TEST(ChartSetupCEScenario, ACameraExportToAFullCardSaysSoAndKeepsTheWizard) {
    torvek_testing::SmallDisk disk("camera-disk", {.size = "1m"});
    if (!disk.mounted()) GTEST_SKIP() << "a small disk needs root";
    const fs::path card = disk.dir() / "card";
    fs::create_directories(card);
    ASSERT_TRUE(disk.fill());
    Scenario s(torvek_testing::sharedXSession(), onTheStation());
    ASSERT_NO_FATAL_FAILURE(startDrawn(s));

    openCameraSummary(s, card);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(s.x().key("alt+f"));
    const auto refused = s.next("message-box");
    ASSERT_TRUE(refused) << s.error();
    const std::string& text = refused->event;
    EXPECT_NE(text.find("カードの空き容量が足りません。"), std::string::npos) << text;
    EXPECT_NE(text.find("地図サイズ： 約 "), std::string::npos) << text;
    EXPECT_NE(text.find(" 枚)"), std::string::npos) << text;
    EXPECT_NE(text.find("カードの空き容量： 0 KB"), std::string::npos) << text;
    EXPECT_TRUE(fs::is_empty(card)) << "nothing written on the full card";
    ASSERT_TRUE(s.settle()) << s.error();
    ASSERT_TRUE(s.x().key("Return"));  // the message's OK
    const auto front = s.settle();
    ASSERT_TRUE(front) << s.error();
    EXPECT_EQ(front->rfind("QWizard ", 0), 0u) << *front;
    EXPECT_EQ(s.run().line("camera-ended"), nullptr) << "the wizard ended";

    disk.free();
    ASSERT_TRUE(s.x().key("alt+f"));
    ASSERT_TRUE(s.run().waitForPrefix("camera-ended")) << s.error();
    const fs::path set = card / "MAP" / "MAP00001";
    EXPECT_TRUE(fs::is_regular_file(set / "MAPTITLE.JPG"));
    EXPECT_TRUE(fs::is_regular_file(set / "M0100000.JPG"));
    EXPECT_TRUE(s.run().running());
}

// torvek-automate run as a script runs it, on the home TORVEK_HOME names: its exit status and
// what it printed. Read from a file once it has ended.
std::pair<int, std::string> automate(const std::string& arguments, const fs::path& said) {
    const std::string tool = (torvek_testing::programDir() / "torvek-automate").string();
    const int status = std::system((tool + " " + arguments + " >'" + said.string() + "' 2>&1").c_str());
    std::ifstream in(said, std::ios::binary);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, std::string(std::istreambuf_iterator<char>(in), {})};
}

// A script holding the program's application object hides the main window while the user has a
// dialog of the File menu open (名前を付けて保存, or the camera wizard) or only the menu itself.
// The call waits while the dialog stands over the program, which stays on the screen under it; a
// script started behind it finds the program and its call waits too (not told busy). Once the
// user has closed the dialog the calls are answered in the order they came and the window goes.
TEST(ChartSetupCEScenario, AScriptsCallWaitsUntilTheOpenDialogHasReturnedAndThenActs) {
    const struct {
        const char* dialog;
        std::vector<std::string> keys;  // ファイル(F) and the command
        std::string window;             // the dialog's class; none for the menu, the frame staying in front
        const char* script;             // how the new script asks for the program
    } dialogs[] = {
        {"名前を付けて保存", {"alt+f", "a"}, "QFileDialog", "--attach Torvek3CE.Application"},
        // Two entries share the mnemonic M: the first is highlighted, Return takes it.
        {"デジカメ用マップデータに保存", {"alt+f", "m", "Return"}, "QWizard", "Torvek3CE.Application"},
        {"ファイル(F)", {"alt+f"}, "", "--attach Torvek3CE.Application"},
    };
    for (const auto& d : dialogs) {
        SCOPED_TRACE(d.dialog);
        Scenario s(torvek_testing::sharedXSession(), onTheStation());
        ASSERT_NO_FATAL_FAILURE(startDrawn(s));
        ASSERT_NO_FATAL_FAILURE(selectRange(s));
        // The script reaches the program, and its member's number, before the user opens the dialog.
        const torvek_testing::ScopedEnv home("TORVEK_HOME", s.run().home().string());
        com::IUnknown* found = nullptr;
        ASSERT_EQ(com::remote::GetActiveObject(chartsetupce::CLSID_ChartSetCEApplication, &found), com::S_OK);
        const com::Ptr<com::IDispatch> app = com::Ptr<com::IUnknown>::adopt(found).query<com::IDispatch>();
        ASSERT_TRUE(app);
        const com::DISPID visible = com::dispidOf(app.get(), "Visible");

        for (size_t k = 0; k < d.keys.size(); ++k) {
            ASSERT_TRUE(s.x().key(d.keys[k]));
            if (k + 1 < d.keys.size()) {
                ASSERT_TRUE(s.settle()) << s.error();
            }
        }
        const bool menu = d.window.empty();
        const auto opened = s.next(menu ? "menu " : "window " + d.window);
        ASSERT_TRUE(opened) << s.error();
        const auto front = s.settle();
        ASSERT_TRUE(front) << s.error();
        const std::string inFront = menu ? s.frame().className : d.window;
        ASSERT_EQ(front->rfind(inFront, 0), 0u) << *front;
        // The frame's rows above the dialog (or below it), which show the program while it is
        // shown; the whole frame under the menu, which drops into it.
        const QRect frame = s.frame().rect, dialog = menu ? QRect() : Scenario::seenIn(opened->event).rect;
        const QRect strip =
            menu ? frame
            : dialog.top() - frame.top() >= 16
                ? QRect(frame.left(), frame.top(), frame.width(), dialog.top() - frame.top())
                : QRect(frame.left(), dialog.bottom() + 1, frame.width(), frame.bottom() - dialog.bottom());
        ASSERT_GE(strip.height(), 16) << "the dialog covers the frame";
        const QImage shown = s.x().grabStill(strip);

        std::atomic<bool> answered{false};
        auto hide = std::async(std::launch::async, [&] {
            com::Variant value(false);
            com::DISPID named = com::DISPID_PROPERTYPUT;
            com::DISPPARAMS params{&value, &named, 1, 1};
            const com::HRESULT hr =
                app->Invoke(visible, com::GUID_NULL, 0, com::DISPATCH_PROPERTYPUT, &params, nullptr, nullptr, nullptr);
            answered = true;
            return hr;
        });
        EXPECT_TRUE(s.next("script-call-waits")) << "the call was made under the dialog: " << s.error();
        // A new script, behind the dialog: its look-up is answered and its first call waits too.
        auto script = std::async(std::launch::async, [&] {
            return automate(std::string(d.script) + " Visible", s.run().home() / "script.txt");
        });
        EXPECT_TRUE(s.next("script-call-waits")) << "the new script's call never came: " << s.error();
        // One that asks for a member the program lacks makes no call: it is told so, and ends, at once.
        const auto [code, said] = automate(std::string(d.script) + " Nothing", s.run().home() / "unknown.txt");
        EXPECT_EQ(code, 1) << said;
        EXPECT_NE(said.find("0x80020006 (unknown member)"), std::string::npos) << said;
        const auto still = s.settle();
        ASSERT_TRUE(still) << s.error();
        EXPECT_EQ(still->rfind(inFront, 0), 0u) << *still;
        EXPECT_FALSE(answered) << "answered while the dialog is open";
        EXPECT_EQ(script.wait_for(std::chrono::seconds(0)), std::future_status::timeout)
            << "the new script was answered while the dialog is open";
        EXPECT_EQ(s.x().grabStill(strip), shown) << "the program left the screen under its dialog";

        ASSERT_TRUE(s.x().key("Escape"));  // the user closes the dialog
        EXPECT_EQ(hide.get(), com::S_OK);
        EXPECT_FALSE(com::getProperty(app.get(), visible).toBool()) << "the call acted once the dialog had returned";
        // Served after the call that came first.
        EXPECT_EQ(script.get(), std::make_pair(0, std::string("false\n")));
        EXPECT_TRUE(s.run().running());
    }
}

// The packages a session's end kept below a home.
std::vector<fs::path> keptPackages(const fs::path& home) {
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(home / "data" / "Recovered" / "ChartSetupCE", ec))
        if (entry.path().extension() == ".mmp") files.push_back(entry.path());
    return files;
}

// The desktop session ends (SIGTERM, as a logout sends it) with a range chosen and not saved: with
// nothing else open, and with 名前を付けて保存's file dialog open; the terminal that started the
// program closes (SIGHUP) or a Ctrl+C in it ends it (SIGINT). The program ends with 0 without
// asking; the range is kept as a package in the home, and the next start says where, until the
// user answers: a logout that closes the question leaves it to the start after.
TEST(ChartSetupCEScenario, ASessionsEndKeepsTheRangeNotSavedAndTheNextStartSaysWhere) {
    struct Case {
        bool saving;
        int ending;           // the signal that ends the program
        bool questionClosed;  // the next start's question is closed by a logout, unanswered
    };
    const Case cases[] = {
        {false, SIGTERM, false}, {true, SIGTERM, true}, {false, SIGHUP, false}, {true, SIGINT, false}};
    for (const auto& [saving, ending, questionClosed] : cases) {
        SCOPED_TRACE(std::string(saving ? "名前を付けて保存 open" : "nothing open") + ", signal " +
                     std::to_string(ending));
        Scenario s(torvek_testing::sharedXSession(), onTheStation());
        ASSERT_NO_FATAL_FAILURE(startDrawn(s));
        ASSERT_NO_FATAL_FAILURE(selectRange(s));
        if (saving) {
            ASSERT_TRUE(s.x().key("ctrl+s"));
            ASSERT_TRUE(s.next("window ")) << s.error();
            const auto front = s.settle();
            ASSERT_TRUE(front) << s.error();
            ASSERT_EQ(front->rfind("QFileDialog", 0), 0u) << *front;
        }
        ASSERT_EQ(::kill(s.run().pid(), ending), 0);
        EXPECT_FALSE(s.run().waitFor("no such event"));
        EXPECT_EQ(s.run().endingSignal(), std::nullopt) << "the program crashed";
        EXPECT_EQ(s.run().exitCode(), std::optional<int>(0)) << "not ended as closed: " << s.error();
        const std::vector<fs::path> kept = keptPackages(s.run().home());
        ASSERT_EQ(kept.size(), 1u) << "the range was not kept";
        chartsetupce::CMapPackage package;
        ASSERT_EQ(package.Open(kept[0]), chartsetupce::kPackageOk);
        EXPECT_GT(package.Header().tileCount, 0);

        const int asking = questionClosed ? 2 : 1;  // the starts that ask
        for (int start = 0; start < asking + 1; ++start) {
            Scenario next(torvek_testing::sharedXSession(),
                          {.program = "ChartSetupCE", .environment = {{"TORVEK_HOME", s.run().home().string()}}});
            ASSERT_TRUE(next.start()) << next.error();
            ASSERT_TRUE(next.run().waitFor("shown")) << next.error();
            if (start < asking) {
                const auto told = next.run().waitForPrefix("message-box 前回、保存されないまま終了したときの変更を");
                ASSERT_TRUE(told) << "the kept range was not told: " << next.error();
                EXPECT_NE(told->event.find(kept[0].string()), std::string::npos) << told->event;
                ASSERT_TRUE(next.settle()) << next.error();
                // No: answered. The question a logout closes stays open until then.
                if (start == asking - 1) {
                    ASSERT_TRUE(next.x().key("Escape"));
                }
            }
            ASSERT_TRUE(next.settle()) << next.error();
            size_t boxes = 0;
            for (const auto& line : next.run().lines()) boxes += line.event.rfind("message-box ", 0) == 0 ? 1 : 0;
            EXPECT_EQ(boxes, start < asking ? 1u : 0u) << "told again, or not once";
            ASSERT_EQ(::kill(next.run().pid(), SIGTERM), 0);
            EXPECT_FALSE(next.run().waitFor("no such event"));
            EXPECT_EQ(next.run().exitCode(), std::optional<int>(0)) << next.error();
        }
    }
}

}  // namespace
