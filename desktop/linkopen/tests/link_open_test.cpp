// LinkOpen in process: the command line, the check a link passes, the launch table against a
// launcher that records its calls, the settings dialog offscreen and the scheme's registration into
// the test's data root.
#include "desktop/linkopen/link_open.h"
#include "desktop/linkopen/link_open_dialog.h"
#include "desktop/linkopen/scheme_registration.h"

#include "appservices/registry_values.h"
#include "platform/paths/system_folders.h"
#include "platform/registry/registry.h"
#include "platform/ui/runners.h"
#include "programkit/registry_text.h"
#include "programkit/tk_url.h"
#include "testing/classes_root.h"
#include "testing/launcher/recording_launcher.h"
#include "testing/prompt_recorder.h"
#include "testing/small_disk.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include <sys/mount.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using linkopen::CLinkOpenCommandLineInfo;
using linkopen::LinkOutcome;
using linkopen::MapPosition;
using torvek_testing::LaunchRecord;

// 139°45'30.5" E, 35°40'12" N: whole tenths of a second, so the link's texts carry them exactly.
constexpr int32_t kLon = 139 * 921600 + 45 * 15360 + 30 * 256 + 128;
// A degree is 3600 * 256 = 921600 units and a minute 60 * 256 = 15360, so this is 32873472 and
// kLon is 128801408.
constexpr int32_t kLat = 35 * 921600 + 40 * 15360 + 12 * 256;

// Builds a well-formed link at the fixed position; tests that look for a scale in the launcher's
// record pass their own.
std::string mapLink(int32_t scale = 25000) { return tklink::MapPositionLink(kLon, kLat, scale); }

// Reads in binary so that comparisons with expected file contents are exact to the byte. A missing
// file reads as "".
std::string fileText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A flag that comes last is also kept as the link, without its mark, so "-regserver" gives the
// link "regserver" as well as the flag. The program must therefore look at the flags before the
// link.
TEST(LinkOpenCommandLine, TakesTheLastParameterAsTheLinkAndBothFlagsInAnyCaseAfterEitherMark) {
    struct Case {
        std::vector<std::string> arguments;
        std::string link;
        bool reg;
        bool unreg;
    } cases[] = {
        {{}, "", false, false},
        {{"tk://torvek/map/pos?realscale=1"}, "tk://torvek/map/pos?realscale=1", false, false},
        {{"-regserver"}, "regserver", true, false},
        {{"/RegServer"}, "RegServer", true, false},
        {{"-UNREGSERVER"}, "UNREGSERVER", false, true},
        {{"/unregserver", "-REGSERVER"}, "REGSERVER", true, true},
        {{"REGSERVER"}, "REGSERVER", false, false},  // without a mark it is a link, not a flag
        {{"a", "b", "tk:last"}, "tk:last", false, false},
        {{"-regserverx"}, "regserverx", false, false},
    };
    for (const Case& c : cases) {
        CLinkOpenCommandLineInfo info;
        info.ParseCommandLine(c.arguments);
        // back() on an empty vector is undefined, hence the check for the case without arguments.
        EXPECT_EQ(info.link, c.link) << (c.arguments.empty() ? "" : c.arguments.back());
        EXPECT_EQ(info.registerFlag, c.reg) << info.link;
        EXPECT_EQ(info.unregisterFlag, c.unreg) << info.link;
    }
}

// Covers the check and the parser together: a refusal in the table may come from either. The
// control characters need the separate part below, because there the refusal must come from the
// check alone.
TEST(LinkOpenCheck, ActsOnlyOnMapLinksOfAtMost255CharactersWithoutControlCharacters) {
    // The 5 is the length of "&pad=", so the filler brings the link to exactly 255 characters, the
    // longest accepted. The table then adds one "x" to reach 256, the first length refused.
    const std::string padded = mapLink() + "&pad=" + std::string(255 - mapLink().size() - 5, 'x');
    ASSERT_EQ(padded.size(), 255u);
    struct Case {
        std::string link;
        std::optional<MapPosition> expected;
    } cases[] = {
        {mapLink(), MapPosition{kLon, kLat, 25000}},
        {padded, MapPosition{kLon, kLat, 25000}},
        {padded + "x", std::nullopt},  // 256 characters
        {"tk://torvek/map/pos?longitude=E139.45.30.5&realscale=12500", MapPosition{0, 0, 12500}},
        {tklink::CardLink(1, 42), std::nullopt},
        {"garbage", std::nullopt},
        {"", std::nullopt},
        {"http://torvek/map/pos?realscale=5", std::nullopt},
        {"TK://torvek/map/pos?realscale=5", std::nullopt},  // passes the check, not the parser
        {mapLink() + "\n", std::nullopt},
        {mapLink() + "\r\ncalc", std::nullopt},
        {"tk://torvek/map/pos?longitude=\"E139.45.30.5\"", std::nullopt},
        {"tk://torvek/map/pos?realscale=5 ;rm -rf", std::nullopt},
        {"tk://torvek/map/pos?realscale=5;x", std::nullopt},
        {"tk://torvek/map/pos?longitude=E139.45.30.5&latitude=N35.40.12.0&realscale=99999999999", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<MapPosition> got = linkopen::CheckMapLink(c.link);
        EXPECT_EQ(got, c.expected) << c.link;
    }
    // Every control character, DEL and NUL included, refuses the link. Each stands where the
    // parser alone would still take the link (in an unknown key's value, or making the scale's key
    // unknown), so only the check refuses it.
    std::vector<char> controls;
    // 0x00 to 0x1F are 32 characters, and DEL makes 33; each is tried in two places, so 66 links
    // must be refused.
    for (int byte = 0x00; byte < 0x20; ++byte) controls.push_back(static_cast<char>(byte));
    controls.push_back('\x7F');
    const std::string link = mapLink();
    const std::size_t scaleKey = link.find("realscale");
    // Guards the insert below, which would throw if the link had no "realscale".
    ASSERT_NE(scaleKey, std::string::npos);
    // The counterpart without a control character must pass; otherwise the refusals below could be
    // caused by the unknown key "note" itself.
    ASSERT_TRUE(linkopen::CheckMapLink(link + "&note=x"));
    for (char control : controls) {
        std::string inKey = link;
        // The overload with a count inserts a NUL as an ordinary character, where a C string would
        // end at it. The key becomes the control character followed by "realscale", which the
        // parser does not know.
        inKey.insert(scaleKey, 1, control);
        for (const std::string& bad : {inKey, link + "&note=" + control}) {
            // The byte is printed as a number, since the character itself would be invisible in
            // the output. The cast through unsigned char keeps it from being negative.
            EXPECT_EQ(linkopen::CheckMapLink(bad), std::nullopt) << "byte " << int(static_cast<unsigned char>(control));
        }
    }
}

// The stored value is compared whole: other letter case, a trailing space or a value that only the
// dialog knows, like "INetTorvek", has no row.
TEST(LinkOpenTable, FindsRowsByExactValueAndEmptyAsTorvek) {
    struct Case {
        const char* stored;
        std::optional<linkopen::LaunchMethod> method;
    } cases[] = {
        {"", linkopen::LaunchMethod::Torvek},
        {"Torvek", linkopen::LaunchMethod::Torvek},
        {"ChartSetupCE", linkopen::LaunchMethod::ChartSetupCE},
        {"NavPilot", linkopen::LaunchMethod::NavPilot},
        {"Docsmith", linkopen::LaunchMethod::Docsmith},
        {"TorvekWeb", linkopen::LaunchMethod::TorvekWeb},
        {"torvek", std::nullopt},
        {"INetTorvek", std::nullopt},
        {"Torvek ", std::nullopt},
    };
    for (const Case& c : cases) {
        const linkopen::LaunchRow* row = linkopen::FindLaunchRow(c.stored);
        // Must be an ASSERT: it ends the test on a mismatch, so the row and the expected method
        // below are both present when they are dereferenced.
        ASSERT_EQ(row != nullptr, c.method.has_value()) << c.stored;
        if (row) {
            EXPECT_EQ(row->method, *c.method) << c.stored;
        }
    }
}

// Gives each test a launcher that records its calls and a recorder for message boxes. googletest
// builds a new fixture for every test, so calls and prompts start anew, while a choice written
// with store() goes to the registry store and outlives the fixture.
class LinkOpenLaunch : public ::testing::Test {
protected:
    torvek_testing::ServedLauncher served;
    torvek_testing::PromptRecorder prompts;

    // Passing nothing leaves the store as it is; it does not delete an earlier value. The helper
    // returns void because ASSERT_TRUE needs a void function.
    void store(const std::optional<std::string>& value) {
        if (value) {
            ASSERT_TRUE(linkopen::WriteStoredChoice(*value));
        }
    }
};

// The case with no stored value has to come first, as each later case writes one and none deletes
// it. It expects that no choice is stored when the test begins.
TEST_F(LinkOpenLaunch, CallsTheStoredChoicesMethodWithTheLinksPosition) {
    // Without the registration each case would end in NoLauncher, so the test stops here with the
    // real cause.
    ASSERT_TRUE(served.IsRegistered());
    struct Case {
        std::optional<std::string> stored;  // nothing: no value at all
        std::string call;                   // "" for none
    } cases[] = {
        {std::nullopt, "LaunchTorvek"},
        {"Torvek", "LaunchTorvek"},
        {"", "LaunchTorvek"},
        {"TorvekWeb", "LaunchTorvekWeb"},
        {"ChartSetupCE", "LaunchChartSetupCE"},
        {"NavPilot", "LaunchNavPilot"},
        {"Docsmith", "LaunchDocsmith"},
        {"torvek", ""},
        {"INetTorvek", ""},
    };
    for (const Case& c : cases) {
        // The record and the prompts last for the whole loop; cleared here, they show only what
        // this case did.
        served.record->calls.clear();
        prompts.clear();
        store(c.stored);
        // A scale other than mapLink's default shows that the launcher gets the scale from the
        // link.
        const LinkOutcome outcome = linkopen::OpenLink(mapLink(12500));
        if (c.call.empty()) {
            // Dereferencing `stored` is fine in this branch because the cases without a call both
            // have a value.
            EXPECT_EQ(outcome, LinkOutcome::NoRow) << *c.stored;
            EXPECT_TRUE(served.record->calls.empty()) << *c.stored;
        } else {
            EXPECT_EQ(outcome, LinkOutcome::Launched) << c.call;
            // Comparing the whole list proves one call and no second one, with longitude, latitude
            // and scale in that order.
            EXPECT_EQ(served.record->calls,
                      std::vector<std::string>{torvek_testing::RecordingLauncher::at(c.call.c_str(), kLon, kLat, 12500)});
        }
        // Neither a launch nor a value without a row may show a message.
        EXPECT_TRUE(prompts.texts().empty()) << c.call;
    }
}

// The longitude alone is not used: without a latitude both coordinates become 0 and only the
// scale, 5000, survives. The expected method is Torvek's, so the stored choice must be missing,
// empty or "Torvek" here.
TEST_F(LinkOpenLaunch, ALinkWithoutLatitudeStartsAtZeroWithItsScale) {
    EXPECT_EQ(linkopen::OpenLink("tk://torvek/map/pos?longitude=E139.45.30.5&realscale=5000"), LinkOutcome::Launched);
    EXPECT_EQ(served.record->calls, std::vector<std::string>{"LaunchTorvek 0 0 5000"});
}

// The third link is 34 characters plus 240, so 274, and is refused for its length; the others are
// short and fail for what they contain or for what they name.
TEST_F(LinkOpenLaunch, RefusedLinksLaunchNothingAndSaySo) {
    const std::string links[] = {
        tklink::CardLink(1, 7),
        "garbage",
        "tk://torvek/map/pos?realscale=1&x=" + std::string(240, 'a'),
        "tk://torvek/map/pos?longitude=E139.45.30.5\"&realscale=1",
        "tk://torvek/map/pos?longitude=E139.45.30.5 &realscale=1",
        "tk://torvek/map/pos?realscale=1;ls",
        "tk://torvek/map/pos?realscale=1\n",
        "TK://torvek/map/pos?realscale=1",
    };
    for (const std::string& link : links) {
        prompts.clear();
        EXPECT_EQ(linkopen::OpenLink(link), LinkOutcome::LinkRefused) << link;
        // Exactly one message for each link: a silent refusal and a repeated message both fail.
        EXPECT_EQ(prompts.texts(), std::vector<std::string>{linkopen::kLinkRefusedText}) << link;
    }
    // Checked once after the loop, as the record is not cleared in between: no link in the list
    // reached the launcher.
    EXPECT_TRUE(served.record->calls.empty());
}

// Separates the two failing outcomes: a plain false gives LaunchAnsweredFalse, while an error
// result and a raised exception both give LaunchFailed. The user sees the same table message in
// either case.
TEST_F(LinkOpenLaunch, AFalseAnswerOrAnErrorShowsTheTablesMessageAndLaunchesNothingMore) {
    struct Case {
        LaunchRecord::Answer answer;
        const char* stored;
        LinkOutcome outcome;
        const char* message;
    } cases[] = {
        {LaunchRecord::Answer::False, "Torvek", LinkOutcome::LaunchAnsweredFalse, "Torvekの起動に失敗しました"},
        {LaunchRecord::Answer::False, "TorvekWeb", LinkOutcome::LaunchAnsweredFalse, "TorvekWebの起動に失敗しました"},
        {LaunchRecord::Answer::ErrorResult, "NavPilot", LinkOutcome::LaunchFailed, "NavPilotの起動に失敗しました"},
        {LaunchRecord::Answer::Raise, "Docsmith", LinkOutcome::LaunchFailed, "Docsmithの起動に失敗しました"},
        {LaunchRecord::Answer::Raise, "ChartSetupCE", LinkOutcome::LaunchFailed, "ChartSetupCEの起動に失敗しました"},
    };
    for (const Case& c : cases) {
        served.record->calls.clear();
        prompts.clear();
        // The answer stays set on the record until it is changed, so every case sets its own
        // before opening the link.
        served.record->answer = c.answer;
        store(std::string(c.stored));
        EXPECT_EQ(linkopen::OpenLink(mapLink()), c.outcome) << c.stored;
        // One call and no more: after a failure no other program is tried in place of the chosen
        // one.
        EXPECT_EQ(served.record->calls.size(), 1u) << c.stored;
        EXPECT_EQ(prompts.texts(), std::vector<std::string>{c.message});
    }
}

// A plain TEST and not the fixture, whose ServedLauncher would provide the very launcher that has
// to be missing here.
TEST(LinkOpenLauncherMissing, SaysSoAndChecksNothing) {
    // The test's root has a machine store without the launcher's registration.
    registry::deleteTree(registry::HKEY_CLASSES_ROOT, "qRC.Torvek.QuickLaunchObject.5");
    torvek_testing::PromptRecorder prompts;
    // The link is a good one, so the outcome can only come from the missing launcher.
    EXPECT_EQ(linkopen::OpenLink(mapLink()), LinkOutcome::NoLauncher);
    EXPECT_EQ(prompts.texts(), std::vector<std::string>{linkopen::kNoLauncherText});
}

// Nothing stored (a fresh home) links open Torvek, and the dialog shows Torvek checked; OK, with
// nothing else chosen, stores that choice.
TEST(LinkOpenDialog, ChecksTheStoredChoiceStoresTheCheckedOneAndStaysOpenWithNone) {
    // The first two rows check Torvek by way of the launch table's row for an empty value.
    // "NavPilot" has a launch row but no button, and "torvek" has neither, so nothing is checked
    // for them.
    struct Case {
        std::optional<std::string> stored;
        int checked;  // 0: none
    } cases[] = {
        {std::nullopt, 1000}, {"", 1000},    {"Torvek", 1000}, {"TorvekWeb", 1001},
        {"INetTorvek", 1002}, {"torvek", 0}, {"NavPilot", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.value_or("<missing>"));
        // Deletes the whole Common key, so the first case really has no value and no case sees the
        // one before it. The result is ignored because the key may not exist yet.
        registry::deleteTree(registry::HKEY_CURRENT_USER, torvek::BuildProductSubkeyPath("Common"));
        if (c.stored) {
            ASSERT_TRUE(linkopen::WriteStoredChoice(*c.stored));
        }
        // Built only after the choice is stored, since the constructor is where the dialog reads
        // it.
        linkopen::CLinkOpenDialog dialog;
        for (int id : {1000, 1001, 1002})
            EXPECT_EQ(dialog.RadioButton(id)->isChecked(), id == c.checked) << id;
        // For "INetTorvek" OK is enabled although its button is disabled: a disabled button can
        // still be checked by the program, and only having a checked button counts.
        EXPECT_EQ(dialog.OkButton()->isEnabled(), c.checked != 0) << "OK only with something to store";
        EXPECT_FALSE(dialog.RadioButton(1002)->isEnabled());
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("LinkOpen"));
    }

    // A fresh home: OK as the dialog opens stores Torvek, the program links already open.
    registry::deleteTree(registry::HKEY_CURRENT_USER, torvek::BuildProductSubkeyPath("Common"));
    {
        linkopen::CLinkOpenDialog dialog;
        dialog.show();
        // click() runs the connected slots before it returns, so the result can be looked at right
        // away without an event loop.
        dialog.OkButton()->click();
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(linkopen::ReadStoredChoice(), "Torvek");
    }
    // Nothing checked (a value with no button): OK cannot be pressed until a choice is, and then stores it.
    ASSERT_TRUE(linkopen::WriteStoredChoice("NavPilot"));
    {
        linkopen::CLinkOpenDialog dialog;
        dialog.show();
        // click() on a disabled button does nothing, so OnOK is not reached and the dialog stays.
        dialog.OkButton()->click();
        EXPECT_TRUE(dialog.isVisible());
        // Rejected is 0, the value a QDialog starts with; here it means that the dialog has not
        // been accepted, not that it was cancelled.
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_EQ(linkopen::ReadStoredChoice(), "NavPilot");
        // Checking a button fires idToggled, and the handler then enables OK.
        dialog.RadioButton(1000)->click();
        EXPECT_TRUE(dialog.OkButton()->isEnabled());
        dialog.OkButton()->click();
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(linkopen::ReadStoredChoice(), "Torvek");
    }
    // "Torvek Web" and OK: stored, closed; the next link starts the web map.
    {
        linkopen::CLinkOpenDialog dialog;
        dialog.show();
        dialog.RadioButton(1001)->click();
        dialog.OkButton()->click();
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(linkopen::ReadStoredChoice(), "TorvekWeb");
    }
    {
        // Made only for this block: the link must go to the launcher method that belongs to the
        // choice the dialog has just stored.
        torvek_testing::ServedLauncher served;
        EXPECT_EQ(linkopen::OpenLink(mapLink()), LinkOutcome::Launched);
        EXPECT_EQ(served.record->calls,
                  std::vector<std::string>{torvek_testing::RecordingLauncher::at("LaunchTorvekWeb", kLon, kLat, 25000)});
    }
    // Cancel writes nothing.
    {
        // Follows on from the block above, which left "TorvekWeb" stored. Checking another button
        // alone must not write; only OK does.
        linkopen::CLinkOpenDialog dialog;
        dialog.show();
        dialog.RadioButton(1000)->click();
        dialog.CancelButton()->click();
        EXPECT_EQ(linkopen::ReadStoredChoice(), "TorvekWeb");
    }
}

// A choice the user settings file does not take: OK says so, with the file and why, and the dialog
// stays open with nothing stored over what was there; once the file takes it, OK stores and closes.
TEST(LinkOpenDialog, AChoiceThatCannotBeStoredIsToldWithTheFileAndWhyAndTheDialogStays) {
    // The file itself is spoiled, so the test needs its real path and the folder that holds it.
    const fs::path store = registry::storePath(registry::HKEY_CURRENT_USER);
    const fs::path config = store.parent_path();
    // Makes sure that the file exists and holds something other than the "Torvek" chosen below, so
    // a write that slipped through would show.
    ASSERT_TRUE(linkopen::WriteStoredChoice("TorvekWeb"));
    std::unique_ptr<torvek_testing::SmallDisk> disk;
    // The settings folder moved onto a disk of the test's own (root only), behind a link.
    const auto onDisk = [&](const torvek_testing::SmallDiskOptions& options) {
        disk = std::make_unique<torvek_testing::SmallDisk>("linkopen-settings", options);
        // Leaves before the settings folder is touched, so a run that may not mount loses nothing.
        if (!disk->mounted()) return false;
        // Copy, then remove, then link: the contents are on the disk before the original goes, and
        // the link can take the name only once it is free. `store` stays valid as a path, as it
        // now leads through the link.
        fs::copy(config, disk->dir(), fs::copy_options::recursive);
        fs::remove_all(config);
        fs::create_directory_symlink(disk->dir(), config);
        return true;
    };
    // Undoes onDisk, and does nothing to the folder if it was never replaced. It can thus be
    // called after every case, including one whose spoil stopped halfway.
    const auto restore = [&] {
        if (fs::is_symlink(config)) {
            // remove() takes away the link and not the folder it points to, which is still needed
            // as the source of the copy.
            fs::remove(config);
            fs::create_directories(config);
            fs::copy(disk->dir(), config, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        }
        // Last, because the copy above reads from this disk.
        disk.reset();
    };
    // `spoil` makes the file refuse the write and `mend` takes that back while the dialog is still
    // open; `reason` is the part of the message that differs between cases.
    struct Case {
        const char* what;
        std::function<bool()> spoil;  // false: not here (needs root)
        std::string reason;
        std::function<void()> mend;
    };
    const Case cases[] = {
        {"a folder where the file should be",
         [&] {
             // The real file is kept under another name in the same folder, and a folder in its
             // place makes the write fail without needing root.
             fs::rename(store, config / "kept-store");
             fs::create_directories(store);
             return true;
         },
         "ファイルを読めません",
         [&] {
             fs::remove_all(store);
             fs::rename(config / "kept-store", store);
         }},
        {"a full disk", [&] { return onDisk({.size = "8m"}) && disk->fill(); }, "ディスクに空きがありません",
         [&] { disk->free(); }},
        {"a read-only disk", [&] { return onDisk({.size = "8m"}) && disk->remountReadOnly(); },
         "読み込み専用の場所です",
         [&] { ASSERT_EQ(::mount(nullptr, disk->dir().c_str(), nullptr, MS_REMOUNT, nullptr), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // False can also mean that the disk was mounted but could not be filled or made read-only,
        // so the folder is restored before going on.
        if (!c.spoil()) {
            restore();
            std::cout << "skipped (needs root): " << c.what << "\n";
            continue;
        }
        // In the first case a folder stands where the file was; it has no size to compare, hence
        // the 0.
        const std::uintmax_t before = fs::is_regular_file(store) ? fs::file_size(store) : 0;
        torvek_testing::PromptRecorder prompts;
        linkopen::CLinkOpenDialog dialog;
        dialog.show();
        // Checks Torvek explicitly, so each case tries to store the same value whatever the dialog
        // read from the spoiled file.
        dialog.RadioButton(1000)->click();
        dialog.OkButton()->click();
        // Three lines are expected: the sentence, the settings file's path and the reason with its
        // full stop.
        EXPECT_EQ(prompts.texts(), std::vector<std::string>{std::string(linkopen::kChoiceNotStoredText) + "\n" +
                                                            store.string() + "\n" + c.reason + "。"});
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        // Skipped where a folder stands in the file's place. On the full and the read-only disk
        // the old file must have kept its size.
        if (fs::is_regular_file(store)) {
            EXPECT_EQ(fs::file_size(store), before) << "the file was not replaced";
        }
        // Room made (or the file back): the same OK stores the choice and closes.
        c.mend();
        prompts.clear();
        // The same dialog and the same checked button: the user does not have to choose again
        // after making room.
        dialog.OkButton()->click();
        // front() is evaluated only when the check fails, and then the list is not empty.
        EXPECT_TRUE(prompts.texts().empty()) << prompts.texts().front();
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(linkopen::ReadStoredChoice(), "Torvek");
        // Puts back the value that the next case starts from; restore() then copies it along with
        // the folder.
        ASSERT_TRUE(linkopen::WriteStoredChoice("TorvekWeb"));
        restore();
    }
}

TEST(LinkOpenDialog, AboutShowsTheSuitesBoxOrSaysItCannotBeMade) {
    torvek_testing::PromptRecorder prompts;
    // With the registration gone no About object can be made, so OnAbout shows its message and
    // returns before it calls Show.
    registry::deleteTree(registry::HKEY_CLASSES_ROOT, "qRC.Torvek.AboutDialogObject.5");
    linkopen::CLinkOpenDialog dialog;
    dialog.AboutButton()->click();
    EXPECT_EQ(prompts.texts(), std::vector<std::string>{linkopen::kNoAboutText});
}

// The share of pixels two pictures of one size have alike (each channel within a few steps).
double alike(const QImage& a, const QImage& b) {
    // Pictures of different sizes have nothing in common by this measure. The null check also
    // keeps the division below from dividing by zero.
    if (a.size() != b.size() || a.isNull()) return 0;
    const QImage x = a.convertToFormat(QImage::Format_ARGB32), y = b.convertToFormat(QImage::Format_ARGB32);
    int same = 0;
    for (int r = 0; r < x.height(); ++r)
        for (int c = 0; c < x.width(); ++c) {
            const QRgb p = x.pixel(c, r), q = y.pixel(c, r);
            // Each comparison that holds adds 1. Differences up to 7 count as alike in every
            // channel, alpha included; 8 in a single channel makes the pixel different.
            same += std::abs(qRed(p) - qRed(q)) < 8 && std::abs(qGreen(p) - qGreen(q)) < 8 &&
                    std::abs(qBlue(p) - qBlue(q)) < 8 && std::abs(qAlpha(p) - qAlpha(q)) < 8;
        }
    // For 32 by 32 pixels, 1024 in all, a share above 0.95 needs at least 973 alike, and one below
    // 0.9 allows at most 921.
    return static_cast<double>(same) / (x.width() * x.height());
}

TEST(LinkOpenDialog, AboutShowsTheProgramsOwnIconNotTheDesktopsFileSheet) {
    // As the program sets it at start.
    QApplication::setWindowIcon(linkopen::ProgramIcon());
    QImage shown;
    // The hook is handed the dialog and copies the picture from its label named "icon". If there
    // is no such label `shown` stays null, which the assertion below reports.
    ui::setDialogHook([&](QDialog& d) {
        if (const QLabel* icon = d.findChild<QLabel*>(QStringLiteral("icon"))) shown = icon->pixmap().toImage();
        return static_cast<int>(QDialog::Rejected);
    });
    torvek_testing::PromptRecorder prompts;
    linkopen::CLinkOpenDialog dialog;
    dialog.AboutButton()->click();
    // The hook and the application icon are shared by the whole process, so both are reset before
    // the first ASSERT that could leave the test early. The hook also refers to the local `shown`.
    ui::setDialogHook({});
    QApplication::setWindowIcon(QIcon());
    EXPECT_TRUE(prompts.texts().empty());
    // Taken directly from ProgramIcon, so it does not depend on the application icon having just
    // been cleared.
    const QImage own = linkopen::ProgramIcon().pixmap(32, 32).toImage();
    ASSERT_FALSE(shown.isNull()) << "no icon in the box";
    EXPECT_GT(alike(shown, own), 0.95);
    // The desktop's picture of an executable file is not it.
    const QImage sheet = QFileIconProvider()
                             .icon(QFileInfo(QCoreApplication::applicationFilePath()))
                             .pixmap(32, 32)
                             .toImage();
    // Shows that the measure can tell the two pictures apart; without it the match above would
    // prove little.
    EXPECT_LT(alike(sheet, own), 0.9);
    // The program's window shows it too.
    EXPECT_GT(alike(dialog.windowIcon().pixmap(32, 32).toImage(), own), 0.95);
}

TEST(LinkOpenScheme, EveryStartWritesTheKeysAndOnlyThoseThatDiffer) {
    const std::string program = "/opt/suite dir/bin/LinkOpen";
    // `anew` is false, as on an ordinary start, and that alone has to create any of the four
    // values that are missing.
    ASSERT_TRUE(linkopen::WriteSchemeKeys(program, false));
    EXPECT_EQ(torvek_testing::classesRootValue("tk"), "URL Torvek Protocol");
    EXPECT_EQ(torvek_testing::classesRootValue("tk", "URL Protocol"), "");
    EXPECT_EQ(torvek_testing::classesRootValue("tk\\DefaultIcon"), program + ",2");
    EXPECT_EQ(torvek_testing::classesRootValue("tk\\shell\\open\\command"), program + " \"%1\"");

    // An unchanged store is not written again; a changed value is put back.
    const fs::path store = registry::storePath(registry::HKEY_CLASSES_ROOT);
    // Both the time and the bytes are compared: rewriting the same content would leave the bytes
    // equal but could move the time.
    const auto before = fs::last_write_time(store);
    const std::string bytes = fileText(store);
    ASSERT_TRUE(linkopen::WriteSchemeKeys(program, false));
    EXPECT_EQ(fileText(store), bytes);
    EXPECT_EQ(fs::last_write_time(store), before);
    {
        registry::Key key;
        ASSERT_EQ(registry::createKey(registry::HKEY_CLASSES_ROOT, "tk\\shell\\open\\command", registry::KEY_WRITE, key),
                  registry::ERROR_SUCCESS);
        // One value from the list is changed and one that is not in it is added. The next start
        // must repair the first and leave the second, since it only goes through its own list.
        ASSERT_EQ(key.setString("", "/elsewhere \"%1\""), registry::ERROR_SUCCESS);
        ASSERT_EQ(key.setString("Extra", "kept"), registry::ERROR_SUCCESS);
    }
    ASSERT_TRUE(linkopen::WriteSchemeKeys(program, false));
    EXPECT_EQ(torvek_testing::classesRootValue("tk\\shell\\open\\command"), program + " \"%1\"");
    EXPECT_EQ(torvek_testing::classesRootValue("tk\\shell\\open\\command", "Extra"), "kept");
    // A registration makes the key anew.
    ASSERT_TRUE(linkopen::WriteSchemeKeys(program, true));
    // The extra value is gone because a registration deletes the tree before it writes.
    EXPECT_FALSE(torvek_testing::classesRootValue("tk\\shell\\open\\command", "Extra"));
    // Removes the keys for the check that follows and so that they are not left in the store.
    linkopen::RemoveSchemeKeys();
    EXPECT_FALSE(torvek_testing::classesRootKeyExists("tk"));
}

TEST(LinkOpenScheme, TheDesktopEntryQuotesThePathForTheExecKey) {
    // The path holds one of each awkward character. In the expected text the space is covered by
    // the quotes, the quote and the dollar sign get a backslash, and "%" is doubled, as a single
    // one starts a field code. The real code, %u, stays outside the quotes.
    const std::string text = linkopen::DesktopEntryText("/a b/\"q\"/$HOME/100%/LinkOpen");
    EXPECT_NE(text.find("\nExec=\"/a b/\\\"q\\\"/\\$HOME/100%%/LinkOpen\" %u\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nMimeType=x-scheme-handler/tk;\n"), std::string::npos);
    EXPECT_NE(text.find("\nNoDisplay=true\n"), std::string::npos);
    // rfind with position 0 matches only at the very start, so the group header must be the first
    // line.
    EXPECT_EQ(text.rfind("[Desktop Entry]\n", 0), 0u);
}

TEST(LinkOpenScheme, UnregisteringRemovesOnlyItsOwnDefault) {
    const fs::path list = paths::configHomeDir() / "mimeapps.list";
    fs::create_directories(list.parent_path());
    // The temporary stream closes at the end of the statement, so the text is in the file before
    // the handler reads it. The same tk line stands in two groups, to show that only the one under
    // [Default Applications] is edited.
    std::ofstream(list) << "[Added Associations]\nx-scheme-handler/tk=torvek-linkopen.desktop;\n"
                           "[Default Applications]\ntext/plain=editor.desktop\n"
                           "x-scheme-handler/tk=other.desktop;torvek-linkopen.desktop;\n";
    linkopen::RemoveSchemeHandler();
    EXPECT_EQ(fileText(list), "[Added Associations]\nx-scheme-handler/tk=torvek-linkopen.desktop;\n"
                              "[Default Applications]\ntext/plain=editor.desktop\n"
                              "x-scheme-handler/tk=other.desktop;\n");
    // This time ours is the only entry and has no closing ";". Nothing is left after removing it,
    // so the whole line must go and the group header stay.
    std::ofstream(list) << "[Default Applications]\nx-scheme-handler/tk=torvek-linkopen.desktop\n";
    linkopen::RemoveSchemeHandler();
    EXPECT_EQ(fileText(list), "[Default Applications]\n");
}

// A removal the disk refuses is no removal: false, with the file it could not rewrite and why, and
// the list keeps what it held.
TEST(LinkOpenScheme, ARemovalTheDiskRefusesIsToldWithTheFileAndWhy) {
    torvek_testing::SmallDisk disk("linkopen-mimeapps", {.size = "8m"});
    // Skipping comes before any change to the config folder, so a run without root leaves it
    // alone.
    if (!disk.mounted()) GTEST_SKIP() << "a small filesystem is mounted only as root";
    const fs::path config = paths::configHomeDir();
    fs::create_directories(config);
    disk.hold(config.parent_path(), {config.filename()});
    const fs::path list = config / "mimeapps.list";
    const std::string held = "[Default Applications]\nx-scheme-handler/tk=other.desktop;torvek-linkopen.desktop;\n";
    // Written before the disk is filled, since a full disk would not take it.
    std::ofstream(list) << held;
    ASSERT_TRUE(disk.fill());
    std::string failure;
    EXPECT_FALSE(linkopen::UnregisterScheme(&failure));
    // Only the first refusal is kept, so this text also shows that removing the keys and the
    // desktop entry reported no failure before the list was reached.
    EXPECT_EQ(failure,
              std::string(linkopen::kSchemeNotRemovedText) + "\n" + list.string() + "\nディスクに空きがありません。");
    // A refused rewrite must leave the old list whole, not cut short or empty.
    EXPECT_EQ(fileText(list), held);
    // The folder back where it was, with what it holds.
    disk.free();
    // The path has to be free again before a real folder can be made there; the contents are then
    // copied back from the disk.
    fs::remove(config);
    fs::create_directories(config);
    fs::copy(disk.dir() / config.filename(), config, fs::copy_options::recursive);
}

}  // namespace
