// The built ChartSetupCE as a child process on a copy of the sample home, offscreen, reporting
// through its test report: the picture of its window with the sample map drawn, a second start
// handing its map link to the first, and scripts in other processes driving its automation
// objects.
#include "installers/chartsetupce/app/automation.h"
#include "platform/com/dispatch.h"
#include "platform/com/exceptions.h"
#include "platform/com/remote/running_objects.h"
#include "programkit/tk_url.h"
#include "testing/data_root.h"
#include "testing/pixel_count.h"
#include "testing/program/program_checks.h"
#include "testing/scoped_env.h"

#include <gtest/gtest.h>

#include <QImage>

#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using torvek_testing::darkPixels;
using torvek_testing::ProgramRun;

// Tokyo Station, on the sample map.
constexpr int32_t kStationLongitude = 128810982;
constexpr int32_t kStationLatitude = 32883827;

ProgramRun::Options chartSetupCE(int32_t longitude, int scale) {
    return torvek_testing::onSampleHome("ChartSetupCE", {tklink::MapPositionLink(longitude, kStationLatitude, scale)});
}

TEST(ChartSetupCEProgram, ShowsTheToolbarTheStatusPanesAndTheSampleMapAtTheLink) {
    ProgramRun run(chartSetupCE(kStationLongitude, 12500));
    ASSERT_TRUE(run.start()) << run.error();
    ASSERT_TRUE(run.waitForPicture("drawn")) << run.error();
    const QImage image = torvek_testing::pictureOf(run.line("drawn"));
    ASSERT_FALSE(image.isNull());
    const int w = image.width(), h = image.height();
    ASSERT_GE(h, 300);
    // The menu bar and the toolbar's texts along the top, the status panes' texts along the bottom.
    EXPECT_GT(darkPixels(image, QRect(0, 0, w, 60)), 300);
    EXPECT_GT(darkPixels(image, QRect(w / 3, h - 24, w - w / 3, 24)), 60) << "scale and coordinates";
    // The map in the middle: many colours of the map's areas and roads, not one blank fill.
    std::map<QRgb, int> colours;
    const QRect map(w / 6, h / 5, w * 2 / 3, h * 3 / 5);
    for (int y = map.top(); y <= map.bottom(); y += 2)
        for (int x = map.left(); x <= map.right(); x += 2) ++colours[image.pixel(x, y)];
    int distinct = 0, largest = 0, total = 0;
    for (const auto& [rgb, n] : colours) {
        total += n;
        largest = std::max(largest, n);
        if (n * 200 > total / 4) ++distinct;
    }
    EXPECT_GE(distinct, 3) << "land, water and roads";
    EXPECT_LT(largest, total * 9 / 10) << "not a blank view";
    EXPECT_EQ(run.line("message-box"), nullptr) << "no message at start";
    EXPECT_TRUE(run.running());
}

TEST(ChartSetupCEProgram, ASecondStartHandsItsLinkToTheFirstAndOpensNoWindow) {
    ProgramRun first(chartSetupCE(kStationLongitude, 50000));
    ASSERT_TRUE(first.start()) << first.error();
    ASSERT_TRUE(first.waitFor("shown")) << first.error();
    ProgramRun second(torvek_testing::sharingHome(
        first, "ChartSetupCE", {tklink::MapPositionLink(kStationLongitude + 2000, kStationLatitude, 12500)}));
    EXPECT_TRUE(torvek_testing::startsAndEndsQuietly(second)) << "no window, no message";
    const auto raised = first.waitForPrefix("raised");
    ASSERT_TRUE(raised) << first.error();
    const auto link = first.waitForPrefix("link");
    ASSERT_TRUE(link) << first.error();
    EXPECT_EQ(link->event, "link:12500") << "the active view at the link's scale";
    EXPECT_TRUE(first.running());
}

com::Ptr<com::IDispatch> activeObject(const com::CLSID& clsid) {
    com::IUnknown* found = nullptr;
    if (com::FAILED(com::remote::GetActiveObject(clsid, &found))) return {};
    return com::Ptr<com::IUnknown>::adopt(found).query<com::IDispatch>();
}

com::Variant get(const com::Ptr<com::IDispatch>& object, const char* name) {
    return com::getProperty(object.get(), com::dispidOf(object.get(), name));
}

bool listed(pid_t process, const com::CLSID& clsid) {
    for (const com::remote::RunningObject& r : com::remote::RunningObjects())
        if (r.process == process && r.clsid == clsid) return true;
    return false;
}

std::string fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A package of the test data, copied where the program may write.
std::filesystem::path packageCopy() {
    const std::filesystem::path copy = torvek_testing::dataRoot() / "tiny_8bit.mmp";
    std::filesystem::copy_file(std::filesystem::path(CHARTSETUPCE_TEST_DATA) / "tiny_8bit.mmp", copy,
                               std::filesystem::copy_options::overwrite_existing);
    return copy;
}

TEST(ChartSetupCEProgram, AScriptInAnotherProcessDrivesTheOpenPackage) {
    const std::filesystem::path package = packageCopy();
    ProgramRun withPackage(torvek_testing::onSampleHome("ChartSetupCE", {package.string()}));
    ASSERT_TRUE(withPackage.start()) << withPackage.error();
    ASSERT_TRUE(withPackage.waitFor("shown")) << withPackage.error();
    const std::string written = fileBytes(package);
    const torvek_testing::ScopedEnv home("TORVEK_HOME", withPackage.home().string());

    const com::Ptr<com::IDispatch> app = activeObject(chartsetupce::CLSID_ChartSetCEApplication);
    ASSERT_TRUE(app) << "the running program's application object";
    EXPECT_EQ(com::remote::processOf(app.get()), withPackage.pid());
    EXPECT_EQ(get(app, "Name").toString(), "ChartSetupCE");
    EXPECT_TRUE(get(app, "Visible").toBool());
    const com::Ptr<com::IDispatch> doc = get(app, "ActiveDocument").toDispatch();
    ASSERT_TRUE(doc);
    EXPECT_EQ(get(doc, "FullName").toString(), package.string());
    EXPECT_EQ(get(doc, "Name").toString(), "tiny_8bit") << "the title";
    EXPECT_TRUE(listed(withPackage.pid(), chartsetupce::CLSID_CEMapDocument)) << "the open document is in the table";

    // Its position, by property and by out arguments; moved and set to another level.
    const int32_t longitude = get(doc, "Longitude").toInt32();
    const int32_t latitude = get(doc, "Latitude").toInt32();
    int32_t outLongitude = 0, outLatitude = 0;
    EXPECT_TRUE(com::call(doc.get(), com::dispidOf(doc.get(), "GetCenter"), com::Variant::ref(&outLongitude),
                          com::Variant::ref(&outLatitude))
                    .toBool());
    EXPECT_EQ(outLongitude, longitude);
    EXPECT_EQ(outLatitude, latitude);
    // (The package's own range lies off the map, at 0, 0: the script moves it onto the map.)
    EXPECT_TRUE(com::call(doc.get(), com::dispidOf(doc.get(), "SetCenter"), kStationLongitude + 3000, kStationLatitude + 2000).toBool());
    EXPECT_EQ(get(doc, "Longitude").toInt32(), kStationLongitude + 3000);
    EXPECT_EQ(get(doc, "Latitude").toInt32(), kStationLatitude + 2000);
    com::putProperty(doc.get(), com::dispidOf(doc.get(), "RealScale"), int32_t{25000});
    EXPECT_EQ(get(doc, "RealScale").toInt32(), 25000);

    // Bad calls answer their results; the program goes on answering.
    const struct {
        const char* what;
        std::function<com::HRESULT()> call;
        com::HRESULT expected;
    } bad[] = {
        {"unknown name",
         [&] {
             com::DISPID id = 0;
             const char* names[] = {"Zoom"};
             return doc->GetIDsOfNames(com::GUID_NULL, names, 1, 0, &id);
         },
         com::DISP_E_UNKNOWNNAME},
        {"text for the scale",
         [&] {
             com::Variant value("large");
             com::DISPID named = com::DISPID_PROPERTYPUT;
             com::DISPPARAMS params{&value, &named, 1, 1};
             return doc->Invoke(com::dispidOf(doc.get(), "RealScale"), com::GUID_NULL, 0, com::DISPATCH_PROPERTYPUT, &params,
                                nullptr, nullptr, nullptr);
         },
         com::DISP_E_TYPEMISMATCH},
        {"GetCenter given values, not places for them",
         [&] {
             com::Variant args[2] = {com::Variant(int32_t{1}), com::Variant(int32_t{2})};
             com::DISPPARAMS params{args, nullptr, 2, 0};
             return doc->Invoke(com::dispidOf(doc.get(), "GetCenter"), com::GUID_NULL, 0, com::DISPATCH_METHOD, &params,
                                nullptr, nullptr, nullptr);
         },
         com::DISP_E_TYPEMISMATCH},
    };
    for (const auto& c : bad) EXPECT_EQ(c.call(), c.expected) << c.what;
    // A caller that dies holding the document, half way through its calls.
    const pid_t caller = ::fork();
    ASSERT_GE(caller, 0);
    if (caller == 0) {
        const com::Ptr<com::IDispatch> held = activeObject(chartsetupce::CLSID_CEMapDocument);
        ::_exit(held ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(caller, &status, 0), caller);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the dying caller reached the document";
    EXPECT_EQ(get(doc, "RealScale").toInt32(), 25000) << "still answering";
    EXPECT_TRUE(withPackage.running());
    for (const torvek_testing::ReportLine& line : withPackage.lines())
        EXPECT_NE(line.event.rfind("message-box", 0), 0u) << "no message on any call: " << line.event;
    EXPECT_EQ(fileBytes(package), written) << "the package on disk is left as it was written";
}

TEST(ChartSetupCEProgram, AScriptStartsTheProgramByItsProgIdWhenNoneRuns) {
    // A start of the program records where it is; then none runs.
    ProgramRun first(torvek_testing::onSampleHome("ChartSetupCE"));
    ASSERT_TRUE(first.start()) << first.error();
    ASSERT_TRUE(first.waitFor("shown")) << first.error();
    first.end();
    const torvek_testing::ScopedEnv home("TORVEK_HOME", first.home().string());
    com::IDispatch* made = nullptr;
    ASSERT_EQ(com::remote::GetOrStartObject(chartsetupce::kApplicationProgId, std::chrono::seconds(60), &made), com::S_OK);
    com::Ptr<com::IDispatch> app = com::Ptr<com::IDispatch>::adopt(made);
    const pid_t started = com::remote::processOf(app.get());
    ASSERT_GT(started, 0);
    EXPECT_NE(started, first.pid());
    EXPECT_EQ(get(app, "Name").toString(), "ChartSetupCE");
    EXPECT_FALSE(get(app, "ActiveDocument").toDispatch()) << "started for automation: no document";
    EXPECT_FALSE(get(app, "Visible").toBool()) << "and no window until the script asks";
    EXPECT_TRUE(listed(started, chartsetupce::CLSID_ChartSetCEApplication));
    // The next request attaches to the same program.
    com::IDispatch* again = nullptr;
    ASSERT_EQ(com::remote::GetOrStartObject(chartsetupce::kApplicationProgId, std::chrono::seconds(60), &again), com::S_OK);
    EXPECT_EQ(com::remote::processOf(again), started);
    again->Release();
    app = nullptr;
    ::kill(started, SIGTERM);
    ::waitpid(started, nullptr, 0);
    EXPECT_FALSE(activeObject(chartsetupce::CLSID_ChartSetCEApplication)) << "nothing answers once it ended";
}

// What the command-line client says (standard output and error) as a script runs it, on the home
// TORVEK_HOME names; `code` is its exit status. Read from a file once it has ended: a program it
// starts shares its output, and a pipe would stay open as long as that program runs.
std::string output(const std::string& arguments, int* code) {
    const std::string tool = (torvek_testing::programDir() / "torvek-automate").string();
    const std::filesystem::path said = torvek_testing::dataRoot() / "automate-output.txt";
    const int status = std::system((tool + " " + arguments + " >'" + said.string() + "' 2>&1").c_str());
    *code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return fileBytes(said);
}

// The command-line client as a script uses it.
TEST(ChartSetupCEProgram, TheCommandLineClientDrivesTheRunningProgram) {
    ProgramRun run(chartSetupCE(kStationLongitude, 12500));
    ASSERT_TRUE(run.start()) << run.error();
    ASSERT_TRUE(run.waitFor("shown")) << run.error();
    const torvek_testing::ScopedEnv home("TORVEK_HOME", run.home().string());
    int code = -1;
    EXPECT_EQ(output("--attach Torvek3CE.Application Name ActiveDocument.Name ActiveDocument.RealScale=25000 "
                     "ActiveDocument.RealScale",
                     &code),
              "ChartSetupCE\nVevOra1\n25000\n");
    EXPECT_EQ(code, 0);
    // The centre by properties, then by the method's out arguments: the same two numbers.
    const std::string center =
        output("--attach Torvek3CE.Application ActiveDocument.Longitude ActiveDocument.Latitude 'ActiveDocument.GetCenter(&,&)'", &code);
    EXPECT_EQ(code, 0);
    const size_t first = center.find('\n'), second = center.find('\n', first + 1);
    ASSERT_NE(second, std::string::npos) << center;
    const std::string longitude = center.substr(0, first), latitude = center.substr(first + 1, second - first - 1);
    EXPECT_NEAR(std::stod(longitude), kStationLongitude, 2000) << "the link's position";
    EXPECT_EQ(center.substr(second + 1), "true\n" + longitude + "\n" + latitude + "\n");
    const std::string listing = output("--list", &code);
    EXPECT_NE(listing.find(std::to_string(run.pid()) + " {41AD2112-61F5-11D1-8A1A-0020AF6ED932}"), std::string::npos) << listing;
    // Each failure named in words beside its code.
    const struct {
        const char* arguments;
        const char* words;
    } failures[] = {
        {"--attach Torvek3CE.Application ActiveDocument.Zoom", "0x80020006 (unknown member)"},
        {"--attach Torvek3CE.Application Name.Foo", "0x80020005 (Name is not an object)"},
        {"--attach Torvek3CE.Application ActiveDocument.RealScale=1", "0x8002000A (out of range)"},
        {"--attach Torvek3CE.Application 'ActiveDocument.SetCenter(0,0)'", "0x8002000A (out of range)"},
        {"--attach Torvek3CE.Application ActiveDocument.RealScale=-5", "0x80070057 (invalid value)"},
        {"--attach Torvek3CE.Application 'ActiveDocument.Save()'", "0x80004001 (not implemented)"},
        {"Torvek3CE.Nothing Name", "0x80040154 (class not registered)"},
    };
    for (const auto& f : failures) {
        const std::string said = output(f.arguments, &code);
        EXPECT_NE(said.find(f.words), std::string::npos) << f.arguments << ": " << said;
        EXPECT_EQ(code, 1) << f.arguments;
    }
    EXPECT_TRUE(run.running());
}

// A program a script started, until it has ended by itself; false when it still runs after `bound`
// (a guard against a hang, not a measure).
bool endsWithin(pid_t process, std::chrono::seconds bound, int* status = nullptr) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
        int s = 0;
        if (::waitpid(process, &s, WNOHANG) == process) {
            if (status) *status = s;
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) return false;
        ::usleep(20000);
    }
}

// A start of the program records where it is (its LocalServer32 record); then none runs, and a
// script starts it by a ProgID.
class ScriptStartedProgram : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(first_.start()) << first_.error();
        ASSERT_TRUE(first_.waitFor("shown")) << first_.error();
        first_.end();
        home_ = std::make_unique<torvek_testing::ScopedEnv>("TORVEK_HOME", first_.home().string());
    }
    void TearDown() override {
        if (started_ > 0 && !endsWithin(started_, std::chrono::seconds(0))) {
            ::kill(started_, SIGKILL);
            ::waitpid(started_, nullptr, 0);
        }
    }
    // The document of a program started for it.
    com::Ptr<com::IDispatch> startForDocument() {
        com::IDispatch* made = nullptr;
        EXPECT_EQ(com::remote::GetOrStartObject(chartsetupce::kDocumentProgId, std::chrono::seconds(60), &made), com::S_OK);
        com::Ptr<com::IDispatch> doc = com::Ptr<com::IDispatch>::adopt(made);
        started_ = doc ? com::remote::processOf(doc.get()) : 0;
        return doc;
    }
    int references(const com::CLSID& clsid) {
        for (const com::remote::RunningObject& r : com::remote::RunningObjects())
            if (r.process == started_ && r.clsid == clsid) return static_cast<int>(r.references);
        return -1;
    }

    ProgramRun first_{torvek_testing::onSampleHome("ChartSetupCE")};
    std::unique_ptr<torvek_testing::ScopedEnv> home_;
    pid_t started_ = 0;
};

TEST_F(ScriptStartedProgram, EndsOnceTheScriptLetsGoOfItsDocument) {
    com::Ptr<com::IDispatch> doc = startForDocument();
    ASSERT_TRUE(doc);
    ASSERT_GT(started_, 0);
    EXPECT_NE(started_, first_.pid());
    EXPECT_EQ(get(doc, "Name").toString(), "VevOra1") << "a new document for the script";
    EXPECT_FALSE(get(doc, "Visible").toBool()) << "hidden with the program";
    com::putProperty(doc.get(), com::dispidOf(doc.get(), "RealScale"), int32_t{25000});
    EXPECT_EQ(get(doc, "RealScale").toInt32(), 25000);
    com::Ptr<com::IDispatch> app = get(doc, "Application").toDispatch();
    ASSERT_TRUE(app);
    EXPECT_TRUE(get(app, "ActiveDocument").toDispatch());
    EXPECT_EQ(references(chartsetupce::CLSID_CEMapDocument), 1) << "the script's one reference";
    app = nullptr;
    EXPECT_FALSE(endsWithin(started_, std::chrono::seconds(0))) << "the document is still held";
    doc = nullptr;
    int status = -1;
    ASSERT_TRUE(endsWithin(started_, std::chrono::seconds(30), &status)) << "ended when the script let go";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    started_ = 0;
    EXPECT_FALSE(activeObject(chartsetupce::CLSID_CEMapDocument));
}

TEST_F(ScriptStartedProgram, AfterActivateItStaysWithItsWindowAndTheDocumentLockedOnce) {
    com::Ptr<com::IDispatch> doc = startForDocument();
    ASSERT_TRUE(doc);
    const com::DISPID activate = com::dispidOf(doc.get(), "Activate");
    com::call(doc.get(), activate);
    EXPECT_EQ(references(chartsetupce::CLSID_CEMapDocument), 2) << "the script and the lock";
    com::call(doc.get(), activate);
    EXPECT_EQ(references(chartsetupce::CLSID_CEMapDocument), 2) << "locked once";
    EXPECT_TRUE(get(doc, "Visible").toBool());
    doc = nullptr;
    // Attached again twice over: by then an end the release had set off would have come.
    for (int round = 0; round < 2; ++round) {
        const com::Ptr<com::IDispatch> app = activeObject(chartsetupce::CLSID_ChartSetCEApplication);
        ASSERT_TRUE(app) << "still running, round " << round;
        EXPECT_EQ(com::remote::processOf(app.get()), started_);
        EXPECT_TRUE(get(app, "Visible").toBool()) << "with its window";
    }
    EXPECT_EQ(references(chartsetupce::CLSID_CEMapDocument), 1) << "the user's lock stays";
    EXPECT_FALSE(endsWithin(started_, std::chrono::seconds(0)));
}

// The document's Visible shows and hides its window together with the main window.
TEST_F(ScriptStartedProgram, TheDocumentsVisibleShowsAndHidesTheMainWindowWithIt) {
    com::Ptr<com::IDispatch> doc = startForDocument();
    ASSERT_TRUE(doc);
    com::Ptr<com::IDispatch> app = get(doc, "Application").toDispatch();
    ASSERT_TRUE(app);
    const com::DISPID visible = com::dispidOf(doc.get(), "Visible");
    for (const bool on : {true, false, true, false}) {
        com::putProperty(doc.get(), visible, on);
        EXPECT_EQ(get(doc, "Visible").toBool(), on) << "the document's window, set to " << on;
        EXPECT_EQ(get(app, "Visible").toBool(), on) << "the main window, the document set to " << on;
    }
}

TEST_F(ScriptStartedProgram, AScriptThatDiesHoldingTheDocumentLetsTheProgramEndAllTheSame) {
    com::Ptr<com::IDispatch> doc = startForDocument();
    ASSERT_TRUE(doc);
    int toChild[2], fromChild[2];
    ASSERT_EQ(::pipe(toChild), 0);
    ASSERT_EQ(::pipe(fromChild), 0);
    const pid_t script = ::fork();
    ASSERT_GE(script, 0);
    if (script == 0) {
        const com::Ptr<com::IDispatch> held = activeObject(chartsetupce::CLSID_CEMapDocument);
        const char said = held && get(held, "Name").toString() == "VevOra1" ? 'y' : 'n';
        (void)!::write(fromChild[1], &said, 1);
        char go = 0;
        (void)!::read(toChild[0], &go, 1);
        ::kill(::getpid(), SIGKILL);  // dies holding it: nothing is released
    }
    char said = 0;
    ASSERT_EQ(::read(fromChild[0], &said, 1), 1);
    EXPECT_EQ(said, 'y') << "the dying script reached the document";
    EXPECT_EQ(references(chartsetupce::CLSID_CEMapDocument), 2);
    doc = nullptr;
    EXPECT_EQ(references(chartsetupce::CLSID_CEMapDocument), 1) << "the other script still holds it";
    EXPECT_FALSE(endsWithin(started_, std::chrono::seconds(0)));
    (void)!::write(toChild[1], "g", 1);
    ASSERT_EQ(::waitpid(script, nullptr, 0), script);
    for (int fd : {toChild[0], toChild[1], fromChild[0], fromChild[1]}) ::close(fd);
    ASSERT_TRUE(endsWithin(started_, std::chrono::seconds(30))) << "ended once the dead script's hold went";
    started_ = 0;
}

// Gone, or a zombie nobody has reaped yet (the script that started it has ended).
bool ended(pid_t process) {
    std::ifstream stat("/proc/" + std::to_string(process) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    const size_t name = line.rfind(')');
    return name != std::string::npos && line.size() > name + 2 && line[name + 2] == 'Z';
}

// The processes that have the program's objects in the table.
std::set<pid_t> programsListed() {
    std::set<pid_t> out;
    for (const com::remote::RunningObject& r : com::remote::RunningObjects())
        if (r.clsid == chartsetupce::CLSID_ChartSetCEApplication || r.clsid == chartsetupce::CLSID_CEMapDocument)
            out.insert(r.process);
    return out;
}

// What a script leaves of a program it started: once no window of it is on the screen, nobody but
// the scripts can end it, and it ends with the last of them. (No ChartSetupCE runs before each.)
TEST_F(ScriptStartedProgram, AProgramItsScriptLeftWithNoWindowEndsWithTheScript) {
    const char* const scripts[] = {
        "Torvek3CE.Document Name",
        "Torvek3CE.Document Name Visible=true Visible=false",
        "Torvek3CE.Document Visible=true Visible=false Visible=true Visible=false",
        "Torvek3CE.Document Visible=true Application.Visible=false",
        "Torvek3CE.Application Visible=true Visible=false",
    };
    for (const char* script : scripts) {
        SCOPED_TRACE(script);
        ASSERT_TRUE(programsListed().empty()) << "none runs before";
        int code = -1;
        const std::string said = output(script, &code);
        EXPECT_EQ(code, 0) << said;
        // Until the program it started has left the table and ended (the bound only guards
        // against a hang).
        std::set<pid_t> seen, listed;
        auto over = [&] {
            listed = programsListed();
            seen.insert(listed.begin(), listed.end());
            return listed.empty() && std::all_of(seen.begin(), seen.end(), ended);
        };
        const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!over() && std::chrono::steady_clock::now() < bound) ::usleep(50000);
        EXPECT_TRUE(listed.empty()) << "still running with no window, held by nobody but itself";
        for (pid_t process : seen) EXPECT_TRUE(listed.count(process) || ended(process)) << "ended: " << process;
        for (pid_t process : listed) ::kill(process, SIGKILL);
        if (!listed.empty()) break;
    }
}

// Two scripts started at the same moment while no program runs, each letting go as soon as it has
// its answers: one program is started, and it answers both (the later one does not find it gone
// and start another).
TEST_F(ScriptStartedProgram, TwoScriptsStartedAtOnceAreServedByOneProgram) {
    // Starts are seen: the class's record names a stand-in that notes its process and becomes the program.
    const std::filesystem::path starts = first_.home() / "starts.txt";
    const std::filesystem::path noter = first_.home() / "note-start.sh";
    std::ofstream(noter) << "#!/bin/sh\necho $$ >> '" << starts.string() << "'\nexec '"
                         << (torvek_testing::programDir() / "ChartSetupCE").string() << "' \"$@\"\n";
    std::filesystem::permissions(noter, std::filesystem::perms::owner_all);
    ASSERT_TRUE(com::remote::RegisterLocalServer(chartsetupce::CLSID_ChartSetCEApplication,
                                                 chartsetupce::kApplicationProgId, "ChartSetupCE", noter.string()));
    ASSERT_TRUE(programsListed().empty()) << "none runs before";
    const std::string tool = (torvek_testing::programDir() / "torvek-automate").string();
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    pid_t scripts[2] = {};
    std::filesystem::path said[2];
    for (int i = 0; i < 2; ++i) {
        said[i] = first_.home() / ("script-" + std::to_string(i) + ".txt");
        scripts[i] = ::fork();
        ASSERT_GE(scripts[i], 0);
        if (scripts[i] == 0) {
            ::close(go[1]);
            char nothing = 0;
            (void)!::read(go[0], &nothing, 1);  // both wait for the same moment
            // What it prints apart from what it complains of, which the program it starts shares.
            const std::string complaints = said[i].string() + ".err";
            if (!std::freopen(said[i].c_str(), "w", stdout) || !std::freopen(complaints.c_str(), "w", stderr))
                ::_exit(126);
            ::execl(tool.c_str(), tool.c_str(), "Torvek3CE.Application", "Name", "Visible",
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    ::close(go[0]);
    ::close(go[1]);
    int codes[2] = {-1, -1};
    for (int i = 0; i < 2; ++i) {
        int status = 0;
        ASSERT_EQ(::waitpid(scripts[i], &status, 0), scripts[i]);
        codes[i] = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::vector<pid_t> started;
    {
        std::ifstream in(starts);
        for (pid_t pid = 0; in >> pid;) started.push_back(pid);
    }
    // Until what was started has ended by itself (the bound only guards against a hang).
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!std::all_of(started.begin(), started.end(), ended) && std::chrono::steady_clock::now() < bound)
        ::usleep(50000);
    for (pid_t process : started) {
        EXPECT_TRUE(ended(process)) << "still running once both scripts let go: " << process;
        if (!ended(process)) ::kill(process, SIGKILL);
    }
    for (int i = 0; i < 2; ++i) {
        const std::string complaints = fileBytes(said[i].string() + ".err");
        EXPECT_EQ(codes[i], 0) << "script " << i << ": " << complaints;
        EXPECT_EQ(fileBytes(said[i]), "ChartSetupCE\nfalse\n") << "script " << i << ": " << complaints;
    }
    EXPECT_EQ(started.size(), 1u) << "one program for both";
}

// A program that is stopped (or hangs) still runs and holds its objects: a script is told it is
// busy, with or without --attach, and no second program is started beside it.
TEST(ChartSetupCEProgram, AStoppedProgramIsBusyForScriptsAndNoSecondOneStarts) {
    ProgramRun run(torvek_testing::onSampleHome("ChartSetupCE"));
    ASSERT_TRUE(run.start()) << run.error();
    ASSERT_TRUE(run.waitFor("shown")) << run.error();
    const torvek_testing::ScopedEnv home("TORVEK_HOME", run.home().string());
    // Starts are seen: the classes' records name a program that notes each start and ends.
    const std::filesystem::path starts = run.home() / "starts.txt";
    const std::filesystem::path noter = run.home() / "note-start.sh";
    std::ofstream(noter) << "#!/bin/sh\necho \"$@\" >> '" << starts.string() << "'\n";
    std::filesystem::permissions(noter, std::filesystem::perms::owner_all);
    ASSERT_TRUE(com::remote::RegisterLocalServer(chartsetupce::CLSID_ChartSetCEApplication,
                                                 chartsetupce::kApplicationProgId, "ChartSetupCE", noter.string()));
    ASSERT_TRUE(com::remote::RegisterLocalServer(chartsetupce::CLSID_CEMapDocument, chartsetupce::kDocumentProgId,
                                                 "VevOra Document", noter.string()));
    ASSERT_EQ(::kill(run.pid(), SIGSTOP), 0);
    // Woken whatever the checks below say.
    struct Woken {
        pid_t process;
        ~Woken() { ::kill(process, SIGCONT); }
    } const woken{run.pid()};
    for (const char* script : {"--attach Torvek3CE.Application Name", "Torvek3CE.Application Name",
                               "--attach Torvek3CE.Document Name", "Torvek3CE.Document Name"}) {
        int code = -1;
        const std::string said = output(script, &code);
        EXPECT_NE(said.find("0x8001011F (busy, no answer in time)"), std::string::npos) << script << ": " << said;
        EXPECT_EQ(code, 1) << script;
    }
    ASSERT_EQ(::kill(run.pid(), SIGCONT), 0);
    EXPECT_FALSE(std::filesystem::exists(starts)) << "started beside the stopped one: " << fileBytes(starts);
    int code = -1;
    EXPECT_EQ(output("--attach Torvek3CE.Application Name", &code), "ChartSetupCE\n") << "awake, it answers again";
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(run.running());
}

TEST(ChartSetupCEProgram, SaveCloseAndSaveAsAnswerAtOnceAndBadValuesAreRefusedLeavingTheDocument) {
    const std::filesystem::path package = packageCopy();
    ProgramRun run(torvek_testing::onSampleHome("ChartSetupCE", {package.string()}));
    ASSERT_TRUE(run.start()) << run.error();
    ASSERT_TRUE(run.waitFor("shown")) << run.error();
    const std::string written = fileBytes(package);
    const torvek_testing::ScopedEnv home("TORVEK_HOME", run.home().string());
    const com::Ptr<com::IDispatch> doc = activeObject(chartsetupce::CLSID_CEMapDocument);
    ASSERT_TRUE(doc);
    const bool saved = get(doc, "Saved").toBool();
    // The code of a call, its exception's own code when it raised one.
    auto codeOf = [](const std::function<void()>& call) -> com::HRESULT {
        try {
            call();
            return com::S_OK;
        } catch (const com::DispatchException& e) {
            return e.scode();
        } catch (const com::OleException& e) {
            return e.scode();
        }
    };
    auto callNamed = [&](const char* name, std::vector<com::Variant> args) {
        return [&doc, name, args] {
            com::invoke(doc.get(), com::dispidOf(doc.get(), name), com::DISPATCH_METHOD, args.data(),
                        static_cast<uint32_t>(args.size()));
        };
    };
    // The message the program shows on its screen does not hold the script: each answers while
    // the one before still stands open there.
    EXPECT_EQ(codeOf(callNamed("Save", {})), com::E_NOTIMPL);
    ASSERT_TRUE(run.waitForPrefix("message-box ICEMapDocument::Save()")) << run.error();
    EXPECT_EQ(codeOf(callNamed("Close", {com::Variant(false), com::Variant("")})), com::E_NOTIMPL);
    EXPECT_EQ(codeOf(callNamed("SaveAs", {com::Variant((run.home() / "other.mmp").string())})), com::E_NOTIMPL);
    ASSERT_TRUE(run.waitForPrefix("message-box ICEMapDocument::SaveAs()")) << run.error();
    EXPECT_EQ(get(doc, "Saved").toBool(), saved);
    EXPECT_FALSE(std::filesystem::exists(run.home() / "other.mmp"));

    // On the map first (the package's own range lies off it), so that each value alone is what is wrong.
    com::call(doc.get(), com::dispidOf(doc.get(), "SetCenter"), kStationLongitude, kStationLatitude);
    com::putProperty(doc.get(), com::dispidOf(doc.get(), "RealScale"), int32_t{12500});
    const int32_t longitude = get(doc, "Longitude").toInt32();
    const int32_t latitude = get(doc, "Latitude").toInt32();
    const int32_t scale = get(doc, "RealScale").toInt32();
    ASSERT_EQ(longitude, kStationLongitude);
    ASSERT_EQ(scale, 12500);
    auto put = [&](const char* name, int32_t value) {
        return [&doc, name, value] { com::putProperty(doc.get(), com::dispidOf(doc.get(), name), value); };
    };
    using chartsetupce::kEastLongitude;
    using chartsetupce::kNorthLatitude;
    using chartsetupce::kSouthLatitude;
    using chartsetupce::kWestLongitude;
    const struct {
        const char* what;
        std::function<void()> call;
        com::HRESULT expected;
    } bad[] = {
        {"a negative scale", put("RealScale", -5), com::E_INVALIDARG},
        {"the lowest scale", put("RealScale", INT32_MIN), com::E_INVALIDARG},
        {"no scale", put("RealScale", 0), com::E_INVALIDARG},
        {"finer than the finest level", put("RealScale", 3124), com::DISP_E_OVERFLOW},
        {"coarser than the whole country", put("RealScale", 6400001), com::DISP_E_OVERFLOW},
        {"the centre at 0, 0", callNamed("SetCenter", {com::Variant(int32_t{0}), com::Variant(int32_t{0})}), com::DISP_E_OVERFLOW},
        {"west of the map", callNamed("SetCenter", {com::Variant(kWestLongitude - 1), com::Variant(latitude)}), com::DISP_E_OVERFLOW},
        {"north of the map", callNamed("SetCenter", {com::Variant(longitude), com::Variant(kNorthLatitude + 1)}), com::DISP_E_OVERFLOW},
        {"a longitude east of the map", put("Longitude", kEastLongitude + 1), com::DISP_E_OVERFLOW},
        {"a latitude south of the map", put("Latitude", kSouthLatitude - 1), com::DISP_E_OVERFLOW},
        {"a negative longitude", put("Longitude", -longitude), com::DISP_E_OVERFLOW},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(codeOf(c.call), c.expected);
        EXPECT_EQ(get(doc, "RealScale").toInt32(), scale);
        EXPECT_EQ(get(doc, "Longitude").toInt32(), longitude);
        EXPECT_EQ(get(doc, "Latitude").toInt32(), latitude);
    }
    // The edges themselves are taken.
    EXPECT_EQ(codeOf(put("RealScale", chartsetupce::kFinestRealScale)), com::S_OK);
    EXPECT_EQ(codeOf(put("RealScale", chartsetupce::kCoarsestRealScale)), com::S_OK);
    EXPECT_EQ(get(doc, "RealScale").toInt32(), chartsetupce::kCoarsestRealScale);
    EXPECT_EQ(fileBytes(package), written) << "the package on disk is left as it was";
    EXPECT_TRUE(run.running());
}

}  // namespace
