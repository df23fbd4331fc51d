// The built ChartSetupCE as a child process on a copy of the sample home, offscreen, reporting
// through its test report: the picture of its window with the sample map drawn, a second start
// handing its map link to the first, and scripts in other processes driving its automation
// objects.
#include "installers/chartsetupce/app/automation.h"
#include "platform/com/dispatch.h"
#include "platform/com/exceptions.h"
#include "platform/com/remote/running_objects.h"
#include "testing/data_root.h"
#include "testing/pixel_count.h"
#include "testing/program/program_checks.h"
#include "testing/scoped_env.h"
#include "torvek/shared/tk_url.h"

#include <gtest/gtest.h>

#include <QImage>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using torvek_testing::darkPixels;
using torvek_testing::ProgramRun;

// Tokyo Station, on the sample map.
constexpr int32_t kStationLongitude = 128810982;
constexpr int32_t kStationLatitude = 32883827;

ProgramRun::Options chartSetupCE(int32_t longitude, int scale) {
    return torvek_testing::onSampleHome("ChartSetupCE",
                                        {torvek::BuildMapPositionUrl(longitude, kStationLatitude, scale)});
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
        first, "ChartSetupCE", {torvek::BuildMapPositionUrl(kStationLongitude + 2000, kStationLatitude, 12500)}));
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
    EXPECT_TRUE(com::call(doc.get(), com::dispidOf(doc.get(), "SetCenter"), longitude + 3000, latitude + 2000).toBool());
    EXPECT_EQ(get(doc, "Longitude").toInt32(), longitude + 3000);
    EXPECT_EQ(get(doc, "Latitude").toInt32(), latitude + 2000);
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

// The command-line client as a script uses it.
TEST(ChartSetupCEProgram, TheCommandLineClientDrivesTheRunningProgram) {
    ProgramRun run(chartSetupCE(kStationLongitude, 12500));
    ASSERT_TRUE(run.start()) << run.error();
    ASSERT_TRUE(run.waitFor("shown")) << run.error();
    const torvek_testing::ScopedEnv home("TORVEK_HOME", run.home().string());
    const std::string tool = (torvek_testing::programDir() / "torvek-automate").string();
    auto output = [&](const std::string& arguments, int* code) {
        std::string out;
        FILE* pipe = ::popen((tool + " " + arguments + " 2>&1").c_str(), "r");
        char buffer[512];
        while (pipe && std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
        const int status = pipe ? ::pclose(pipe) : -1;
        *code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return out;
    };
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
    EXPECT_NE(output("--attach Torvek3CE.Application ActiveDocument.Zoom", &code).find("unknown name"), std::string::npos);
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(run.running());
}

}  // namespace
