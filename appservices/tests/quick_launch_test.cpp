// The launcher starting a fake program (which records its arguments) from the system folder, the
// web and help pages through an injected opener, and the messages through the message-box hook.
#include "appservices/program_start.h"
#include "appservices/quick_launch_object.h"
#include "appservices/registry_values.h"
#include "platform/ui/message_box.h"
#include "platform/ui/url_opener.h"
#include "testing/data_root.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <thread>

namespace fs = std::filesystem;
using namespace appservices;
using Args = std::vector<std::string>;

namespace {

// Lets the launcher start real processes and watches what arrives. SetUp points SystemPath in the
// registry at a folder under the data root, install puts the fake program there under the wanted
// name, the launcher starts it, and startedWith waits for the record it leaves and returns its
// arguments. Web pages and messages go to hooks that collect them in opened_ and messages_ in the
// order of the calls. The ProgramStart test needs none of this and checks only the link texts.
class QuickLaunchTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The space in the name makes a start fail if the program path is ever split at blanks.
        system_ = torvek_testing::dataRoot() / "system folder";
        fs::create_directories(system_);
        WriteRegistryString(registry::HKEY_LOCAL_MACHINE, GetInstallRootKeyPath(), "SystemPath", system_.string());
        ui::setUrlOpener([this](const std::string& u) {
            opened_.push_back(u);
            return true;
        });
        ui::setMessageBoxHook([this](const ui::MessageBoxRequest& r) {
            messages_.push_back(r.text);
            return ui::IDOK;
        });
    }
    // Both hooks hold this fixture's address, so they must go before it is destroyed; a later call
    // would write into freed vectors. GoogleTest runs TearDown even when an ASSERT has ended the
    // test body.
    void TearDown() override {
        ui::setUrlOpener({});
        ui::setMessageBoxHook({});
    }

    // The file name decides which launcher member finds the copy, so one fake program serves for
    // all of them.
    void install(const char* program) {
        fs::copy_file(FAKE_PROGRAM, system_ / program, fs::copy_options::overwrite_existing);
    }

    // The arguments the fake program recorded when started under that name.
    std::optional<Args> startedWith(const char* program) {
        const fs::path record = torvek_testing::dataRoot() / "launched" / program;
        // The launch can return before the program has written its record, so the file is polled
        // for: at most 1000 * 20 ms, about 20 seconds.
        for (int i = 0; i < 1000 && !fs::exists(record); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // No value means that no record appeared; a program started without arguments gives an
        // empty list, which is a different answer.
        if (!fs::exists(record)) return std::nullopt;
        std::ifstream in(record, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        Args args;
        std::size_t start = 0;
        // Each argument ends with a NUL, so empty arguments and blanks survive. For the bytes "a",
        // NUL, "bc", NUL the cuts are substr(0, 1) and substr(2, 2). Bytes after the last NUL are
        // dropped, and an empty record gives no arguments.
        for (std::size_t i = 0; i < bytes.size(); ++i)
            if (bytes[i] == '\0') {
                args.push_back(bytes.substr(start, i - start));
                start = i + 1;
            }
        return args;
    }

    fs::path system_;
    std::vector<std::string> opened_;
    std::vector<std::string> messages_;
};

const std::string kLink = "tk://torvek/map/pos?longitude=E139.46.13.0&latitude=N35.40.39.5&realscale=3125";

TEST(ProgramStart, Links) {
    EXPECT_EQ(FormatMapPositionUrl(128812288, 32880512, 25000),
              "tk://torvek/map/pos?longitude=E139.46.13.0&latitude=N35.40.39.5&realscale=25000");
    // The sign goes into the letter, W or S, and the digits are those of the absolute value.
    EXPECT_EQ(FormatMapPositionUrl(-128812288, -32880512, 3125),
              "tk://torvek/map/pos?longitude=W139.46.13.0&latitude=S35.40.39.5&realscale=3125");
    registry::deleteTree(registry::HKEY_LOCAL_MACHINE, GetProductKeyPath());
    // The scale does not reach the web link: 3125 and 100000 both give ZM=11.
    for (int32_t scale : {3125, 100000})
        EXPECT_EQ(FormatWebMapUrl(128812288, 32880512, scale),
                  "https://webmap.quarrow.example/link.cgi?MAP=E139.46.13.0N35.40.39.5&ZM=11");
    WriteRegistryString(registry::HKEY_LOCAL_MACHINE, GetProductKeyPath(), "WebMapHost", "http://127.0.0.1:8080/");
    // Zero counts as east and north, and the slash that ends the configured host is not doubled.
    EXPECT_EQ(FormatWebMapUrl(0, 0, 1), "http://127.0.0.1:8080/link.cgi?MAP=E0.0.0.0N0.0.0.0&ZM=11");
}

TEST_F(QuickLaunchTest, MapProgramsGetTheMapLinkAsOneArgument) {
    auto launcher = com::make<QuickLaunchObject>();
    struct Case {
        const char* program;
        com::HRESULT (IQuickLaunch::*member)(int32_t, int32_t, int32_t, com::VARIANT_BOOL*);
    } cases[] = {
        {"Torvek", &IQuickLaunch::LaunchTorvek},
        {"NavPilot", &IQuickLaunch::LaunchNavPilot},
        {"ChartSetupCE", &IQuickLaunch::LaunchChartSetupCE},
        {"Docsmith", &IQuickLaunch::LaunchDocsmith},
    };
    for (const auto& c : cases) {
        install(c.program);
        com::VARIANT_BOOL started = com::VARIANT_FALSE;
        ASSERT_EQ((launcher.get()->*c.member)(128812288, 32880512, 3125, &started), com::S_OK);
        EXPECT_EQ(started, com::VARIANT_TRUE) << c.program;
        EXPECT_EQ(startedWith(c.program), Args{kLink}) << c.program;
    }
}

TEST_F(QuickLaunchTest, ProgramsWithoutACommandLine) {
    auto launcher = com::make<QuickLaunchObject>();
    struct Case {
        const char* program;
        com::HRESULT (IQuickLaunch::*member)(com::VARIANT_BOOL*);
    } cases[] = {
        {"Glance", &IQuickLaunch::LaunchGlance},
        {"ContentSetup", &IQuickLaunch::LaunchContentSetup},
        {"ChartSetup", &IQuickLaunch::LaunchChartSetup},
        {"DevSync", &IQuickLaunch::LaunchDevSync},
    };
    for (const auto& c : cases) {
        // Starts as VARIANT_TRUE so that VARIANT_FALSE must come from the call, which is made
        // before the program is installed. A missing program is no failure of the call: it still
        // returns S_OK.
        com::VARIANT_BOOL started = com::VARIANT_TRUE;
        ASSERT_EQ((launcher.get()->*c.member)(&started), com::S_OK);
        EXPECT_EQ(started, com::VARIANT_FALSE) << c.program << " is not installed yet";
        install(c.program);
        ASSERT_EQ((launcher.get()->*c.member)(&started), com::S_OK);
        EXPECT_EQ(started, com::VARIANT_TRUE) << c.program;
        EXPECT_EQ(startedWith(c.program), Args{}) << c.program;
        EXPECT_EQ((launcher.get()->*c.member)(nullptr), com::E_POINTER);
    }
}

TEST_F(QuickLaunchTest, AQuotedFormPathArrivesAsOneArgument) {
    install("FormCrafter");
    auto launcher = com::make<QuickLaunchObject>();
    // The quotes keep the two blanks in the path from splitting it, and they are taken off before
    // the program sees it.
    com::Bstr path("\"/home/user/My Forms/顧客 カード.crd\"");
    com::VARIANT_BOOL started = com::VARIANT_FALSE;
    ASSERT_EQ(launcher->LaunchFormCrafter(path.get(), &started), com::S_OK);
    EXPECT_EQ(started, com::VARIANT_TRUE);
    EXPECT_EQ(startedWith("FormCrafter"), Args{"/home/user/My Forms/顧客 カード.crd"});
}

TEST_F(QuickLaunchTest, ATextWithShellCharactersNeverReachesAShell) {
    install("Recorder");
    auto launcher = com::make<QuickLaunchObject>();
    const fs::path marker = torvek_testing::dataRoot() / "pwned";
    com::Bstr file((system_ / "Recorder").string());
    // Blanks outside quotes split the text, quotes group and are dropped, and a backslash before a
    // quote makes it literal, while ; $ ` and | are plain characters. That gives five arguments.
    // The first marker path stands unquoted, so the expectation relies on a data root without
    // blanks.
    com::Bstr param("a;touch " + marker.string() + " \"$(touch " + marker.string() + ")\" \\\"q\\\" `id`|x");
    com::VARIANT_BOOL started = com::VARIANT_FALSE;
    ASSERT_EQ(launcher->Launch(file.get(), param.get(), &started), com::S_OK);
    EXPECT_EQ(started, com::VARIANT_TRUE);
    EXPECT_EQ(startedWith("Recorder"),
              (Args{"a;touch", marker.string(), "$(touch " + marker.string() + ")", "\"q\"", "`id`|x"}));
    // Checked after startedWith has seen the record, since right after the launch an absent file
    // would prove nothing.
    EXPECT_FALSE(fs::exists(marker));

    com::Bstr missing((system_ / "Missing").string());
    ASSERT_EQ(launcher->Launch(missing.get(), nullptr, &started), com::S_OK);
    EXPECT_EQ(started, com::VARIANT_FALSE);
}

TEST_F(QuickLaunchTest, WithoutAKnownSystemFolderNothingStarts) {
    // Takes away the SystemPath that SetUp wrote, leaving the launcher no folder to look in. The
    // call still succeeds and only started tells.
    registry::deleteTree(registry::HKEY_LOCAL_MACHINE, GetInstallRootKeyPath());
    auto launcher = com::make<QuickLaunchObject>();
    com::VARIANT_BOOL started = com::VARIANT_TRUE;
    ASSERT_EQ(launcher->LaunchNavPilot(1, 2, 3, &started), com::S_OK);
    EXPECT_EQ(started, com::VARIANT_FALSE);
}

TEST_F(QuickLaunchTest, TheWebMapOpensInTheBrowser) {
    registry::deleteTree(registry::HKEY_LOCAL_MACHINE, GetProductKeyPath() + "\\WebMapHost");
    auto launcher = com::make<QuickLaunchObject>();
    com::VARIANT_BOOL started = com::VARIANT_FALSE;
    ASSERT_EQ(launcher->LaunchTorvekWeb(128812288, 32880512, 3125, &started), com::S_OK);
    ASSERT_EQ(launcher->LaunchTorvekWeb(128812288, 32880512, 100000, &started), com::S_OK);
    EXPECT_EQ(started, com::VARIANT_TRUE);
    ASSERT_EQ(opened_.size(), 2u);
    EXPECT_EQ(opened_[0], "https://webmap.quarrow.example/link.cgi?MAP=E139.46.13.0N35.40.39.5&ZM=11");
    EXPECT_EQ(opened_[1], opened_[0]);
}

TEST_F(QuickLaunchTest, HelpPagesOpenFromTheWebFolderEvenWhenMissing) {
    const fs::path web = torvek_testing::dataRoot() / "web";
    // LaunchHelp gets this folder through the registered TorvekFolderObject, so the class
    // registration has to be in place for this test.
    WriteRegistryString(registry::HKEY_LOCAL_MACHINE, GetInstallRootKeyPath(), "WebPath", web.string());
    auto launcher = com::make<QuickLaunchObject>();
    com::Bstr app("NavPilot"), topic("anything");
    com::VARIANT_BOOL shown = com::VARIANT_FALSE;
    ASSERT_EQ(launcher->LaunchHelp(app.get(), topic.get(), &shown), com::S_OK);
    EXPECT_EQ(shown, com::VARIANT_TRUE);
    ASSERT_EQ(opened_.size(), 1u);
    // The page is WebPath, then "help", then the application name plus ".html". The topic
    // "anything" leaves no trace in it, and a missing file does not keep the page from being
    // opened.
    EXPECT_EQ(opened_[0], (web / "help" / "NavPilot.html").string());
    EXPECT_FALSE(fs::exists(opened_[0]));
    EXPECT_EQ(launcher->LaunchHelp(app.get(), nullptr, nullptr), com::E_POINTER);
    EXPECT_TRUE(messages_.empty());
}

TEST_F(QuickLaunchTest, HelpNamesOutsideTheHelpFolderAreRefused) {
    auto launcher = com::make<QuickLaunchObject>();
    // A separator of either kind or a bare ".." is enough to refuse a name. This is a failure of
    // the call, E_INVALIDARG, unlike a program that is not installed.
    for (const char* name : {"../secret", "a/b", "a\\b", ".."}) {
        com::Bstr app(name);
        com::VARIANT_BOOL shown = com::VARIANT_TRUE;
        EXPECT_EQ(launcher->LaunchHelp(app.get(), nullptr, &shown), com::E_INVALIDARG) << name;
    }
    com::VARIANT_BOOL shown = com::VARIANT_TRUE;
    EXPECT_EQ(launcher->LaunchHelp(nullptr, nullptr, &shown), com::E_INVALIDARG);
    EXPECT_TRUE(opened_.empty());
}

TEST_F(QuickLaunchTest, HelpWithoutTheFolderObjectSaysSo) {
    // LaunchHelp creates the folder object by this ProgID. Without the key the creation fails,
    // which is reported in a message box while the call itself returns S_OK.
    registry::deleteTree(registry::HKEY_CLASSES_ROOT, "qRC.Torvek.TorvekFolderObject.5");
    auto launcher = com::make<QuickLaunchObject>();
    com::Bstr app("Torvek");
    com::VARIANT_BOOL shown = com::VARIANT_TRUE;
    ASSERT_EQ(launcher->LaunchHelp(app.get(), nullptr, &shown), com::S_OK);
    EXPECT_EQ(shown, com::VARIANT_FALSE);
    EXPECT_EQ(messages_, std::vector<std::string>{"TorvekFolderObjectの作成に失敗した"});
    EXPECT_TRUE(opened_.empty());
}

TEST_F(QuickLaunchTest, ChartSetupPZIsNotSupported) {
    // Installed first, so the VARIANT_FALSE below cannot come from a missing program.
    install("ChartSetupPZ");
    auto launcher = com::make<QuickLaunchObject>();
    com::VARIANT_BOOL started = com::VARIANT_TRUE;
    ASSERT_EQ(launcher->LaunchChartSetupPZ(128812288, 32880512, 3125, &started), com::S_OK);
    EXPECT_EQ(started, com::VARIANT_FALSE);
    EXPECT_EQ(messages_, std::vector<std::string>{"対応していません"});
    // The pointer is checked before the message is shown, which the unchanged count below
    // confirms.
    EXPECT_EQ(launcher->LaunchChartSetupPZ(0, 0, 0, nullptr), com::E_POINTER);
    EXPECT_EQ(messages_.size(), 1u);  // a null result pointer shows nothing
}

TEST_F(QuickLaunchTest, MembersByDispatchId) {
    install("NavPilot");
    auto launcher = com::make<QuickLaunchObject>();
    com::IDispatch* d = launcher.get();
    // The VARIANT_BOOL out parameter comes back as the result of the call, so three arguments are
    // passed for a member with four parameters. The record left under NavPilot shows that id 11 is
    // LaunchNavPilot.
    EXPECT_EQ(com::call(d, 11, int32_t{128812288}, int32_t{32880512}, int32_t{3125}).boolVal, com::VARIANT_TRUE);
    EXPECT_EQ(startedWith("NavPilot"), Args{kLink});
    EXPECT_EQ(com::call(d, 9, int32_t{0}, int32_t{0}, int32_t{0}).boolVal, com::VARIANT_FALSE);
    EXPECT_EQ(com::dispidOf(d, "LaunchDocsmith"), 13);
    EXPECT_EQ(com::dispidOf(d, "LaunchFormCrafter"), 12);
}

}  // namespace
