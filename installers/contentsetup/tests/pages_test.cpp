// The main window and its two pages offscreen, over spot databases from the generator: folder
// browsers answered through the modal-dialog runner's hook, boxes through the message box hook,
// the directories (StreetDir, VenueDir) holding the installed files through their own modules.
#include "appservices/spot_container.h"
#include "installers/contentsetup/address_page.h"
#include "installers/contentsetup/contentsetup_ids.h"
#include "installers/contentsetup/contentsetup_pictures.h"
#include "installers/contentsetup/data_locations.h"
#include "installers/contentsetup/guide_page.h"
#include "installers/contentsetup/install_progress.h"
#include "installers/contentsetup/main_window.h"
#include "installers/contentsetup/tests/spot_fixtures.h"
#include "platform/com/class_registry.h"
#include "platform/docview/document.h"
#include "platform/registry/registry.h"
#include "platform/ui/message_box.h"
#include "platform/ui/runners.h"
#include "spotdirs/common/object_path.h"
#include "testing/ordinary_user.h"
#include "testing/picture_compare.h"
#include "testing/small_disk.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTreeWidget>

#include <deque>
#include <fstream>

namespace {

using namespace contentsetup;
using namespace contentsetup_testing;

// Scripts the user for the tests below: the hooks take queued answers and folders and record every
// text or title they are given, so a test clicks buttons and then compares the recorded boxes in
// order. The records build up over a whole test; one that wants only the boxes of its next step
// clears messages first.
class PagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Only a Yes/No box uses up an answer, and an empty queue means Yes. With answers {true,
        // false} the first question gets Yes, the second No and a third Yes again; boxes with
        // other buttons get OK and leave the queue alone.
        ui::setMessageBoxHook([this](const ui::MessageBoxRequest& r) {
            messages.push_back(r.text);
            if (r.buttons == ui::Buttons::YesNo) {
                const bool yes = answers.empty() || answers.front();
                if (!answers.empty()) answers.pop_front();
                return yes ? ui::IDYES : ui::IDNO;
            }
            return ui::IDOK;
        });
        ui::setDialogHook([this](QDialog& d) {
            titles.push_back(d.windowTitle().toStdString());
            return int(QDialog::Rejected);
        });
        // Each browse takes one folder from the front of the queue; with none left the empty
        // result stands for a chooser closed without a choice. The check on r.choice fails a page
        // that asks for a file instead of a folder.
        ui::setFileChooserHook([this](const ui::FileChooserRequest& r) -> std::vector<std::string> {
            titles.push_back(r.title);
            EXPECT_EQ(r.choice, ui::FileChoice::Folder);
            if (folders.empty()) return {};
            std::vector<std::string> chosen{folders.front()};
            folders.pop_front();
            return chosen;
        });
    }
    // The hooks are global and hold this fixture's address, so they must go before the fixture
    // does; one left behind would write into a destroyed object when a later test shows a box.
    void TearDown() override {
        ui::setMessageBoxHook({});
        ui::setDialogHook({});
        ui::setFileChooserHook({});
    }

    // Replaces the selection rather than adding to it, matching the text of column 0 exactly. A
    // name the list lacks is passed over without a failure, so a misspelt genre shows only in what
    // a test expects afterwards.
    static void select(QTreeWidget* list, const std::vector<std::string>& names) {
        list->clearSelection();
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            for (const auto& n : names)
                if (list->topLevelItem(i)->text(0).toStdString() == n) list->topLevelItem(i)->setSelected(true);
    }
    // Keeps the order of the rows, so comparing the result checks the sorting of a list as well as
    // its content.
    static std::vector<std::string> items(QTreeWidget* list) {
        std::vector<std::string> out;
        for (int i = 0; i < list->topLevelItemCount(); ++i) out.push_back(list->topLevelItem(i)->text(0).toStdString());
        return out;
    }

    std::vector<std::string> messages, titles;
    // Tests assign a new queue instead of appending, which also drops an answer an earlier step
    // left unused; otherwise it would go to the next question asked.
    std::deque<bool> answers;
    std::deque<std::string> folders;
};

// ---- main window

TEST_F(PagesTest, TheWindowOpensOnTheFacilityTabAndKeepsNoInstalledPathWhenNothingWasInstalled) {
    registry::Key key;
    ASSERT_EQ(registry::createKey(registry::HKEY_LOCAL_MACHINE, kStreetDirectoryKey, registry::KEY_ALL_ACCESS, key), 0);
    // The 120 appears in the standard edition's label below. No size is stored here for the
    // detailed edition, whose label still has to show 195.
    key.setDword(kSFileSizeValue, 120);
    CContentSetupDialog window;
    window.OnInitDialog();
    EXPECT_EQ(window.windowTitle().toStdString(), "コンテンツセットアップ");
    ASSERT_EQ(window.Tabs()->count(), 2);
    EXPECT_EQ(window.Tabs()->tabText(0).toStdString(), "施設データ");
    EXPECT_EQ(window.Tabs()->tabText(1).toStdString(), "住所データ");
    EXPECT_EQ(window.Tabs()->currentIndex(), 0);
    EXPECT_EQ(window.AddressPage()->DetailedRadio()->text().toStdString(), "詳細データ [約195MB] ：");
    EXPECT_EQ(window.AddressPage()->StandardRadio()->text().toStdString(), "標準データ [約120MB] ：");
    // No installed path stored: both default to the local data folder.
    const std::string local = window.AddressPage()->Destination();
    ASSERT_FALSE(local.empty());
    EXPECT_EQ(local.back(), '/');
    // The two pages keep their destination in different forms: the address page a folder ending in
    // a slash, this page the whole path of the file. Tests that join names to them depend on that.
    EXPECT_EQ(window.GuidePage()->Destination(), local + "Guide.dbs");
    EXPECT_TRUE(window.GuidePage()->InstalledList()->topLevelItemCount() == 0);
    EXPECT_TRUE(messages.empty()) << "a first start without data says nothing";

    window.Close();
    // No data there: the directories are not sent to open missing files.
    EXPECT_EQ(ReadMachineString(kStreetDirectoryKey, kDataPath1), "");
    EXPECT_EQ(ReadMachineString(kVenueDirectoryKey, kDataPath1), "");
    // No source yet: the values are there, empty, and the directories skip them.
    for (const char* k : {kStreetDirectoryKey, kVenueDirectoryKey}) {
        // Reads the key directly to tell an empty value from a missing one: the result 0 shows the
        // value exists, and the text would still be "unset" if nothing had been read into it.
        registry::Key read;
        ASSERT_EQ(registry::openKey(registry::HKEY_LOCAL_MACHINE, k, registry::KEY_READ, read), 0);
        std::string text = "unset";
        EXPECT_EQ(read.getString(kDataPath0, text), 0) << k;
        EXPECT_EQ(text, "");
    }
    EXPECT_TRUE(messages.empty()) << "nothing changed: no compaction question";
}

// Both installs on a fresh home, whose local data folder is not made yet: the folder is made,
// owner-only like the suite's other folders of the user's data, and only the data installed gets
// its path kept (a path kept before whose file is gone is dropped).
TEST_F(PagesTest, AFreshHomeGetsItsLocalDataFolderOwnerOnlyFromEitherInstall) {
    const std::string cd = folder("cd").string() + "/";
    writeAddress(cd + "Adr_L.dbs", 4);
    WriteMachineString(kStreetDirectoryKey, kDataPath0, cd + "Adr_L.dbs");
    WriteMachineString(kVenueDirectoryKey, kDataPath0, writeGuide(folder("cd") / "Guide.dbs"));
    // The passes share one registry. The facility pass therefore starts with the address path
    // stored by the first pass, and then deletes that address file along with the folder, which is
    // how the dropping of a stale path gets checked at its end.
    for (const bool address : {true, false}) {
        SCOPED_TRACE(address ? "address" : "facility");
        messages.clear();
        CContentSetupDialog window;
        window.OnInitDialog();
        const std::string local = window.AddressPage()->Destination();
        // Removed only after the page has opened, so the install itself has to make the folder
        // again and cannot rely on one made at the start.
        std::filesystem::remove_all(local);
        if (address) {
            window.AddressPage()->DetailedRadio()->click();
            window.AddressPage()->ApplyButton()->click();
            EXPECT_EQ(messages, std::vector<std::string>{kAddressInstallQuestion});
        } else {
            select(window.GuidePage()->InstallableList(), {"駅"});
            window.GuidePage()->InstallButton()->click();
            // Unlike the address install, this one asks nothing before it copies, so even a single
            // question would fail the comparison.
            EXPECT_EQ(messages, std::vector<std::string>{});
        }
        ASSERT_TRUE(std::filesystem::is_directory(local));
        // The mask leaves the nine permission bits and drops set-user-id, set-group-id and sticky.
        // What remains must be exactly 0700, so any right for the group or for others fails the
        // check.
        EXPECT_EQ(std::filesystem::status(local).permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_all);
        const std::string file = local + (address ? "Address.dbs" : "Guide.dbs");
        EXPECT_TRUE(FileExists(file));
        answers = {false};  // no compaction
        window.Close();
        // ReadDataPath gives back the whole path, while ReadMachineString gives the stored text,
        // which for a file in the home is relative. Comparing the raw text with the file's path
        // would fail here.
        EXPECT_EQ(ReadDataPath(address ? kStreetDirectoryKey : kVenueDirectoryKey, kDataPath1), file);
        EXPECT_EQ(ReadMachineString(address ? kVenueDirectoryKey : kStreetDirectoryKey, kDataPath1), "")
            << "the data not installed (the address file went with the folder)";
    }
}

// An install that worked, then one into a full disk that failed (and was said to): the directories
// are still sent to the data installed first, which is there and in use, not left naming none.
TEST_F(PagesTest, AFailedInstallElsewhereLeavesTheLastGoodDataInUse) {
    torvek_testing::SmallDisk disk("small-disk", {.size = "1m"});
    if (!disk.mounted()) GTEST_SKIP() << "a small disk needs root to mount it";
    const std::string cd = folder("cd").string() + "/";
    writeAddress(cd + "Adr_L.dbs", 4);
    writeAddress(cd + "Adr_S.dbs", 3);
    WriteMachineString(kStreetDirectoryKey, kDataPath0, cd + "Adr_L.dbs");
    WriteMachineString(kVenueDirectoryKey, kDataPath0, writeGuide(folder("cd") / "Guide.dbs"));
    // Filled once, before the loop: both passes aim their second install at the same full disk, so
    // neither may depend on room the other leaves.
    ASSERT_TRUE(disk.fill());
    for (const bool address : {true, false}) {
        SCOPED_TRACE(address ? "address" : "facility");
        CContentSetupDialog window;
        window.OnInitDialog();
        const std::string local = window.AddressPage()->Destination();
        const std::string file = local + (address ? "Address.dbs" : "Guide.dbs");
        messages.clear();
        if (address) {
            window.AddressPage()->DetailedRadio()->click();
            window.AddressPage()->ApplyButton()->click();
            // Stops the test unless the first install worked, as without good data already in
            // place the final check on the kept path would mean nothing.
            ASSERT_EQ(SpotDataStore::GetDataLevel(file), 4);
            folders = {disk.dir().string()};
            window.AddressPage()->OnBrowseDestination();
            window.AddressPage()->StandardRadio()->click();
            // One Yes for the install question and one for the question about the disk's room, so
            // that the copy is really tried and fails while writing instead of being declined
            // beforehand.
            answers = {true, true};
            window.AddressPage()->ApplyButton()->click();
            EXPECT_EQ(messages.back(), DiskFullText("Adr_S.dbs", (disk.dir() / "Address.dbs").string()));
        } else {
            select(window.GuidePage()->InstallableList(), {"駅"});
            window.GuidePage()->InstallButton()->click();
            ASSERT_TRUE(FileExists(file));
            folders = {disk.dir().string()};
            window.GuidePage()->OnBrowseDestination();
            // The first install moved this genre to the installed list. It can be chosen again
            // because the page now looks at the other disk, where no facility file exists and
            // nothing counts as installed.
            select(window.GuidePage()->InstallableList(), {"駅"});
            answers = {true};
            window.GuidePage()->InstallButton()->click();
            EXPECT_FALSE(messages.empty()) << "the failure is told";
        }
        // The failed copy may not leave a partial file under the final name, or a later start
        // would take it for installed data.
        EXPECT_FALSE(FileExists((disk.dir() / (address ? "Address.dbs" : "Guide.dbs")).string()));
        answers = {false};  // no compaction
        window.Close();
        // The page's destination is now the full disk, so saving that destination as it stands
        // would store a path with no file behind it. The path expected is the one the first
        // install wrote to.
        EXPECT_EQ(ReadDataPath(address ? kStreetDirectoryKey : kVenueDirectoryKey, kDataPath1), file);
        fs::remove(file);
    }
}

// The paths of the home's data are kept relative to the home, so that a copy of the home (its
// directories, this program) reads the copy's own data; paths elsewhere are kept whole, and a
// path an older build kept whole is still read.
TEST_F(PagesTest, PathsInTheHomeAreKeptRelativeToItAndWholePathsAreStillRead) {
    const std::string cd = folder("cd").string() + "/";
    writeAddress(cd + "Adr_L.dbs", 4);
    // A sibling of the data root whose name starts with the root's own name: for a root "/x/run"
    // it is "/x/run-elsewhere". A check that only compares leading characters, without a
    // separator, would wrongly take it for a folder inside and shorten its path.
    const fs::path elsewhere = fs::path(torvek_testing::dataRoot()).parent_path() /
                               (fs::path(torvek_testing::dataRoot()).filename().string() + "-elsewhere");
    fs::create_directories(elsewhere);
    const std::string disc = writeGuide(elsewhere / "Guide.dbs");
    // Written whole, as an older build did.
    WriteMachineString(kStreetDirectoryKey, kDataPath0, cd + "Adr_L.dbs");
    WriteMachineString(kVenueDirectoryKey, kDataPath0, disc);
    CContentSetupDialog window;
    window.OnInitDialog();
    // The address page reports the folder of the stored file, the facility page the file itself;
    // both come from the whole paths written above.
    EXPECT_EQ(window.AddressPage()->Source(), cd);
    EXPECT_EQ(window.GuidePage()->Source(), disc);
    window.AddressPage()->DetailedRadio()->click();
    window.AddressPage()->ApplyButton()->click();
    select(window.GuidePage()->InstallableList(), {"駅"});
    window.GuidePage()->InstallButton()->click();
    answers = {false};
    window.Close();
    const auto stored = [](const char* key, const char* name) { return ReadMachineString(key, name); };
    // Closing rewrites the source too: the whole path written at the start comes back as the part
    // below the home.
    EXPECT_EQ(stored(kStreetDirectoryKey, kDataPath0), "cd/Adr_L.dbs");
    EXPECT_EQ(stored(kStreetDirectoryKey, kDataPath1), "data/LocalData/Address.dbs");
    EXPECT_EQ(stored(kVenueDirectoryKey, kDataPath1), "data/LocalData/Guide.dbs");
    EXPECT_EQ(stored(kVenueDirectoryKey, kDataPath0), disc) << "a disc outside the home is kept whole";
    // The address directory reads the installed file's relative path against its home.
    WriteMachineString(kStreetDirectoryKey, kDataPath0, "");
    // The disc's path was emptied just above so that the objects counted can come only from the
    // installed file; with the disc still named, a directory unable to resolve the relative path
    // could pass.
    auto root = com::createInstance<spotdir::ISpotContainer>("SpotDirectoryService.StreetDirectory.1");
    spotdir::OBJECTPATH** array = nullptr;
    int32_t count = 0;
    ASSERT_EQ(root->EnumObjectPath(&array, &count), com::S_OK);
    // The array belongs to the caller and is released with the count it came with. The count is a
    // plain number and stays valid for the check that follows.
    spotdirs::freeObjectPathArray(array, count);
    EXPECT_GT(count, 0) << "the address directory reads the installed file";
    // This folder lies outside the data root, so the test removes it itself.
    fs::remove_all(elsewhere);
}

// A destination folder that cannot be made (a file stands in its path): one message naming it, no
// copy, and no path kept for data that is not there.
TEST_F(PagesTest, ADestinationFolderThatCannotBeMadeIsNamedAndKeepsNoPath) {
    const std::string cd = folder("cd").string() + "/";
    writeAddress(cd + "Adr_L.dbs", 4);
    WriteMachineString(kStreetDirectoryKey, kDataPath0, cd + "Adr_L.dbs");
    WriteMachineString(kVenueDirectoryKey, kDataPath0, writeGuide(folder("cd") / "Guide.dbs"));
    // A regular file where a folder is needed makes creation fail for every user, root included,
    // which taking away write permission would not do.
    std::ofstream(torvek_testing::dataRoot() / "blocked") << "a file";
    const std::string blocked = (torvek_testing::dataRoot() / "blocked" / "LocalData").string();
    WriteMachineString(kStreetDirectoryKey, kDataPath1, blocked + "/Address.dbs");
    WriteMachineString(kVenueDirectoryKey, kDataPath1, blocked + "/Guide.dbs");
    CContentSetupDialog window;
    window.OnInitDialog();
    window.AddressPage()->DetailedRadio()->click();
    window.AddressPage()->ApplyButton()->click();
    // The install question comes first, so the folder is tried only after the Yes. This page names
    // the folder with its closing slash, the facility page below without it.
    EXPECT_EQ(messages, (std::vector<std::string>{kAddressInstallQuestion, FormatMessage(kFolderFailedMessage, blocked + "/")}));
    messages.clear();
    select(window.GuidePage()->InstallableList(), {"駅"});
    window.GuidePage()->InstallButton()->click();
    EXPECT_EQ(messages, std::vector<std::string>{FormatMessage(kFolderFailedMessage, blocked)}) << "one box";
    // The failure path has to give the window back; left disabled, it would take no further input
    // from the user.
    EXPECT_TRUE(window.isEnabled());
    window.Close();
    EXPECT_EQ(ReadMachineString(kStreetDirectoryKey, kDataPath1), "");
    EXPECT_EQ(ReadMachineString(kVenueDirectoryKey, kDataPath1), "");
}

// ---- address page

class AddressPageTest : public PagesTest {
protected:
    // The base set-up comes first because it installs the hooks. The stored destination names a
    // file that is not written here, so a test starts with no edition installed unless it writes
    // one to hd itself.
    void SetUp() override {
        PagesTest::SetUp();
        cd = folder("cd").string() + "/";
        hd = folder("hd").string() + "/";
        writeAddress(cd + "Adr_L.dbs", 4);
        writeAddress(cd + "Adr_S.dbs", 3);
        WriteMachineString(kStreetDirectoryKey, kDataPath0, cd + "Adr_L.dbs");
        WriteMachineString(kStreetDirectoryKey, kDataPath1, hd + "Address.dbs");
    }
    // Both end in a slash, so file names are appended directly and the values compare equal to the
    // page's Source and Destination.
    std::string cd, hd;
};

// Three browses, three refusals: the destination chosen as source, the same folder through a link,
// then the source chosen as destination. After each the page must keep the folders it had.
TEST_F(AddressPageTest, TheSameFolderIsRefusedBothWaysAndALinkIsNoWayRound) {
    QWidget main;
    CAddressDataDialog page(&main, &main);
    page.OnInitDialog();
    // The link has a different path text but leads to the same folder, so the page has to compare
    // what the paths resolve to and not their spelling.
    std::filesystem::create_directory_symlink(folder("hd"), torvek_testing::dataRoot() / "hd-link");
    folders = {hd, (torvek_testing::dataRoot() / "hd-link").string()};
    page.OnBrowseSource();
    page.OnBrowseSource();
    folders = {cd};
    page.OnBrowseDestination();
    EXPECT_EQ(messages, std::vector<std::string>(3, kSameFolderMessage));
    EXPECT_EQ(page.Source(), cd);
    EXPECT_EQ(page.Destination(), hd);
    EXPECT_EQ(titles.front(), kSourceBrowseTitle);
    EXPECT_EQ(titles.back(), kDestinationBrowseTitle);
}

// A folder chosen as the source that holds neither edition is refused with a message naming it;
// the disc taken out before Apply is said to be missing.
TEST_F(AddressPageTest, ASourceWithoutAddressDataIsRefusedAndAMissingDiscIsSaidToBeMissing) {
    QWidget main;
    CAddressDataDialog page(&main, &main);
    page.OnInitDialog();
    const std::string empty = folder("empty").string() + "/";
    folders = {empty};
    page.OnBrowseSource();
    EXPECT_EQ(messages, std::vector<std::string>{FormatMessage(kNoAddressDataMessage, empty)});
    EXPECT_EQ(page.Source(), cd);
    EXPECT_TRUE(page.DetailedRadio()->isEnabled());

    messages.clear();
    page.DetailedRadio()->click();
    // Taken away only after the page has read the folder and enabled the choice, so the loss is
    // first noticed when Apply tries to copy. The failure must then grey the choice as well, which
    // is checked below.
    std::filesystem::remove_all(folder("cd"));
    page.ApplyButton()->click();
    EXPECT_EQ(messages, (std::vector<std::string>{kAddressInstallQuestion, FormatMessage(kFileNotFoundMessage, cd + "Adr_L.dbs")}));
    EXPECT_FALSE(std::filesystem::exists(hd + "Address.dbs"));
    EXPECT_FALSE(page.DetailedRadio()->isEnabled());
    EXPECT_TRUE(main.isEnabled());
}

// Follows the state of Apply: disabled while nothing is chosen, enabled by a choice, disabled
// again once the chosen edition is the installed one, and enabled when the other edition is
// picked. The second install goes over the first, taking the file from level 4 to level 3.
TEST_F(AddressPageTest, InstallingAnEditionChecksItAndApplyWaitsForTheOther) {
    QWidget main;
    CAddressDataDialog page(&main, &main);
    page.OnInitDialog();
    EXPECT_TRUE(page.DetailedRadio()->isEnabled());
    EXPECT_FALSE(page.DetailedRadio()->isChecked());
    EXPECT_FALSE(page.ApplyButton()->isEnabled());
    page.DetailedRadio()->click();
    ASSERT_TRUE(page.ApplyButton()->isEnabled());
    page.ApplyButton()->click();
    EXPECT_EQ(messages, std::vector<std::string>{kAddressInstallQuestion});
    // The level is read from the installed file itself: 4 is the detailed edition from Adr_L.dbs,
    // 3 the standard one from Adr_S.dbs. This proves which file was copied, apart from what the
    // page shows.
    EXPECT_EQ(SpotDataStore::GetDataLevel(hd + "Address.dbs"), 4);
    EXPECT_TRUE(page.DetailedRadio()->isChecked());
    EXPECT_FALSE(page.ApplyButton()->isEnabled());
    EXPECT_TRUE(main.isEnabled());
    page.StandardRadio()->click();
    EXPECT_TRUE(page.ApplyButton()->isEnabled());
    page.ApplyButton()->click();
    EXPECT_EQ(SpotDataStore::GetDataLevel(hd + "Address.dbs"), 3);
    EXPECT_TRUE(page.StandardRadio()->isChecked());
}

TEST_F(AddressPageTest, AnInstalledFileOfAnotherVersionCountsAsTheStandardEdition) {
    // The file really is of level 4 and only its version differs, so a page that trusted the level
    // alone would report 4 and check the detailed choice.
    writeAddress(hd + "Address.dbs", 4, "4.2");
    QWidget main;
    CAddressDataDialog page(&main, &main);
    page.OnInitDialog();
    EXPECT_EQ(page.LevelOf(hd, "Address.dbs"), 3);
    EXPECT_TRUE(page.StandardRadio()->isChecked());
    EXPECT_FALSE(page.DetailedRadio()->isChecked());
}

TEST_F(AddressPageTest, NoToTheQuestionOrACancelledCopyLeavesEverythingAsItWas) {
    writeAddress(hd + "Address.dbs", 3);
    QWidget main;
    CAddressDataDialog page(&main, &main);
    page.OnInitDialog();
    page.DetailedRadio()->click();
    // Only the first Apply is answered No. The queue is empty by the second, whose question
    // therefore gets Yes and lets the copy begin, so that it can be cancelled.
    answers = {false};
    page.ApplyButton()->click();
    EXPECT_TRUE(main.isEnabled());
    EXPECT_EQ(SpotDataStore::GetDataLevel(hd + "Address.dbs"), 3);
    // Returning true from the observer cancels the copy. The file of level 3 must survive that,
    // and the page must go back to showing the standard edition although the detailed one was
    // chosen.
    page.setCopyObserverForTests([](uint64_t, uint64_t) { return true; });
    page.ApplyButton()->click();
    EXPECT_EQ(SpotDataStore::GetDataLevel(hd + "Address.dbs"), 3) << "the installed file as it was";
    EXPECT_TRUE(page.StandardRadio()->isChecked());
    EXPECT_TRUE(main.isEnabled());
}

// A destination on a disk with less room than the edition: the question about the disk's room
// comes before anything is copied; No leaves the disk as it was and the window usable, Yes tries and
// the disk is said to be full, the installed file as it was.
TEST_F(AddressPageTest, ADiskWithoutRoomIsAskedAboutAndSaidToBeFull) {
    torvek_testing::SmallDisk disk("small-disk", {.size = "1m"});
    if (!disk.mounted()) GTEST_SKIP() << "a small disk needs root to mount it";
    const std::string target = (disk.dir() / "Address.dbs").string();
    WriteMachineString(kStreetDirectoryKey, kDataPath1, target);
    ASSERT_TRUE(disk.fillLeaving(16 * 1024));
    // Guards the set-up: if the generated edition ever fitted into the 16 KB left free, no
    // question about room would be due and the test would be checking nothing.
    ASSERT_GT(fs::file_size(cd + "Adr_L.dbs"), 16u * 1024);
    QWidget main;
    CAddressDataDialog page(&main, &main);
    page.OnInitDialog();
    page.DetailedRadio()->click();
    // Yes to the install, No to the question about room. The exact list of boxes below shows that
    // the copy was not tried, since trying it would have added the message about the full disk.
    answers = {true, false};
    page.ApplyButton()->click();
    // The question names the folder it is about.
    EXPECT_EQ(messages,
              (std::vector<std::string>{kAddressInstallQuestion, DiskSpaceQuestionText(disk.dir().string())}));
    EXPECT_TRUE(main.isEnabled());
    EXPECT_FALSE(fs::exists(target));
    messages.clear();
    answers = {true, true};
    page.ApplyButton()->click();
    EXPECT_EQ(messages, (std::vector<std::string>{kAddressInstallQuestion, DiskSpaceQuestionText(disk.dir().string()),
                                                  DiskFullText("Adr_L.dbs", target)}));
    EXPECT_TRUE(main.isEnabled());
    // Lists everything on the disk instead of testing for the target alone, so a partial copy left
    // under any other name is found too. The filler is the file that took up the room.
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(disk.dir())) left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"filler"});
}

// The disc's database the address directory is sent to is the detailed edition, whatever this run
// installed or failed to install: after a standard install that failed on a full disk, closing
// names the disc's Adr_L.dbs as before and keeps no installed path for a file that is not there.
TEST_F(AddressPageTest, AFailedStandardInstallStillSendsTheDirectoryToTheDiscsDetailedEdition) {
    torvek_testing::SmallDisk disk("small-disk", {.size = "1m"});
    if (!disk.mounted()) GTEST_SKIP() << "a small disk needs root to mount it";
    const std::string target = (disk.dir() / "Address.dbs").string();
    WriteMachineString(kStreetDirectoryKey, kDataPath1, target);
    ASSERT_TRUE(disk.fillLeaving(16 * 1024));
    ASSERT_GT(fs::file_size(cd + "Adr_S.dbs"), 16u * 1024);
    QWidget main;
    CAddressDataDialog page(&main, &main);
    page.OnInitDialog();
    // The standard edition is chosen on purpose: the source path saved at the end must still name
    // Adr_L.dbs, so it cannot simply be the file this run last tried to copy.
    page.StandardRadio()->click();
    answers = {true, true};
    page.ApplyButton()->click();
    EXPECT_EQ(messages, (std::vector<std::string>{kAddressInstallQuestion, DiskSpaceQuestionText(disk.dir().string()),
                                                  DiskFullText("Adr_S.dbs", target)}));
    EXPECT_FALSE(fs::exists(target));
    // The page stands here without the main window, whose closing would otherwise save the paths,
    // so the test calls this itself.
    page.SaveLocations();
    EXPECT_EQ(ReadDataPath(kStreetDirectoryKey, kDataPath0), cd + "Adr_L.dbs");
    EXPECT_EQ(ReadMachineString(kStreetDirectoryKey, kDataPath1), "");
}

// Tries two holders one after the other, each in its own block so that it lets go before the next
// begins. The box about the file in use is the only one expected: the check comes before the
// install question, and the user is not asked about an install that cannot happen.
TEST_F(AddressPageTest, AFileHeldByTheAddressDirectoryOrAnotherConnectionIsNotReplaced) {
    writeAddress(hd + "Address.dbs", 3);
    QWidget main;
    CAddressDataDialog page(&main, &main);
    page.OnInitDialog();
    page.DetailedRadio()->click();
    const std::string inUse = FormatMessage(kFileInUseMessage, hd + "Address.dbs");
    {
        auto holder = dao::Database::open(hd + "Address.dbs", false, true);
        page.ApplyButton()->click();
        EXPECT_EQ(messages, std::vector<std::string>{inUse});
    }
    messages.clear();
    // With the disc's path empty, objects can come only from the installed file, so a count above
    // zero proves that the directory has really opened the file it is meant to be holding.
    WriteMachineString(kStreetDirectoryKey, kDataPath0, "");
    {
        auto root = com::createInstance<spotdir::ISpotContainer>("SpotDirectoryService.StreetDirectory.1");
        spotdir::OBJECTPATH** array = nullptr;
        int32_t count = 0;
        ASSERT_EQ(root->EnumObjectPath(&array, &count), com::S_OK);
        spotdirs::freeObjectPathArray(array, count);
        ASSERT_GT(count, 0) << "the directory reads the installed file";
        page.ApplyButton()->click();
        EXPECT_EQ(messages, std::vector<std::string>{inUse});
    }
    EXPECT_EQ(SpotDataStore::GetDataLevel(hd + "Address.dbs"), 3);
    EXPECT_TRUE(main.isEnabled());
}

// ---- facility page

class GuidePageTest : public PagesTest {
protected:
    // Only the disc's file is written; the installed path is stored but its file does not exist
    // yet. Tests that need installed data call InstallGenres or use the page's own button.
    void SetUp() override {
        PagesTest::SetUp();
        disc = writeGuide(folder("cd") / "Guide.dbs");
        installed = (folder("hd") / "Guide.dbs").string();
        WriteMachineString(kVenueDirectoryKey, kDataPath0, disc);
        WriteMachineString(kVenueDirectoryKey, kDataPath1, installed);
    }
    std::string disc, installed;
};

// The genre with an apostrophe goes through both install and removal because its name would end a
// quoted SQL string early if it were put into a statement unescaped.
TEST_F(GuidePageTest, InstallAndRemoveThroughTheListsWithSizesAndTheApostropheGenre) {
    QWidget main;
    CGuideDataDialog page(&main, &main);
    page.OnInitDialog();
    EXPECT_EQ(items(page.InstallableList()), (std::vector<std::string>{"駅", "空港", "百貨店", "空き", "Bob's カフェ"}));
    EXPECT_TRUE(items(page.InstalledList()).empty());
    EXPECT_FALSE(page.InstallButton()->isEnabled());
    EXPECT_EQ(page.InstallSizeLabel()->text().toStdString(), "およそ 0MB");
    select(page.InstallableList(), {"Bob's カフェ", "駅"});
    EXPECT_TRUE(page.InstallButton()->isEnabled());
    // The size is rounded up to whole megabytes: nothing selected gives 0, and a few hundred bytes
    // already give 1.
    EXPECT_EQ(page.InstallSizeLabel()->text().toStdString(), "およそ 1MB") << "a few hundred bytes";
    page.InstallButton()->click();
    EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
    EXPECT_TRUE(main.isEnabled());
    EXPECT_FALSE(page.Progress()->isVisible());
    EXPECT_EQ(items(page.InstalledList()), (std::vector<std::string>{"駅", "Bob's カフェ"}));
    EXPECT_EQ(items(page.InstallableList()), (std::vector<std::string>{"空港", "百貨店", "空き"}));
    EXPECT_EQ(page.InstalledGenres().back().GenreCode, "TK030100");
    EXPECT_TRUE(page.Changed());

    select(page.InstalledList(), {"Bob's カフェ"});
    page.RemoveButton()->click();
    EXPECT_EQ(items(page.InstalledList()), std::vector<std::string>{"駅"});
    // Looks into the file itself, since a row missing from the list does not prove that its
    // records were deleted.
    EXPECT_EQ(SpotDataStore::CountRecords(installed, "SELECT * FROM Category WHERE L1='03'"), 0);
    EXPECT_TRUE(main.isEnabled());
}

// The disc's folder gone: choosing a genre and installing it say the file is missing, never that
// it is in use or write-protected.
// Installed data this user may not read lists its genres as not installed: the page names the file
// and why when it opens, and does not say it is in use by another program.
TEST_F(GuidePageTest, InstalledDataThisUserMayNotReadIsNamedWithWhy) {
    TORVEK_RUN_AS_ORDINARY_USER();  // root reads any file
    {
        QWidget main;
        CGuideDataDialog page(&main, &main);
        page.OnInitDialog();
        select(page.InstallableList(), {"百貨店"});
        page.InstallButton()->click();
        ASSERT_EQ(items(page.InstalledList()), std::vector<std::string>{"百貨店"});
    }
    ASSERT_EQ(messages, std::vector<std::string>{});
    // Leaves write permission for the owner and nothing else, so the file is there but cannot be
    // read. The mode is put back straight after the page has opened, before any check can end the
    // test early.
    std::filesystem::permissions(installed, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::replace);
    QWidget main;
    CGuideDataDialog page(&main, &main);
    page.OnInitDialog();
    std::filesystem::permissions(installed, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::replace);
    ASSERT_FALSE(messages.empty()) << "its genres listed as not installed without a word";
    // The number of boxes is left open, but each must give the file with the reason for the
    // refusal, and none may contain the phrase about a program that is still running.
    for (const std::string& m : messages) {
        EXPECT_NE(m.find(installed + "\nアクセスが許されていません。"), std::string::npos) << m;
        EXPECT_EQ(m.find("起動していましたら"), std::string::npos) << m;
    }
}

TEST_F(GuidePageTest, ADiscTakenOutIsSaidToBeMissing) {
    QWidget main;
    CGuideDataDialog page(&main, &main);
    page.OnInitDialog();
    ASSERT_FALSE(items(page.InstallableList()).empty());
    // The genres were listed before the folder went, so the list still offers them and the loss
    // shows only when one is chosen or installed.
    std::filesystem::remove_all(folder("cd"));
    select(page.InstallableList(), {"駅"});
    page.InstallButton()->click();
    ASSERT_FALSE(messages.empty());
    for (const std::string& m : messages) EXPECT_EQ(m, FormatMessage(kFileNotFoundMessage, disc));
    EXPECT_FALSE(std::filesystem::exists(installed));
    EXPECT_TRUE(main.isEnabled());
}

// A source folder without the facility data (no Guide.dbs, or one of other data) is refused with a
// message naming it: the source and its genres stay as they were.
TEST_F(GuidePageTest, ASourceFolderWithoutFacilityDataIsRefused) {
    QWidget main;
    CGuideDataDialog page(&main, &main);
    page.OnInitDialog();
    const std::vector<std::string> genres = items(page.InstallableList());
    ASSERT_FALSE(genres.empty());
    const std::string empty = folder("empty").string();
    const std::string other = folder("other").string();
    // An address database under the facility file's name: the page has to look at what is inside
    // and cannot accept a folder for the file name alone.
    writeAddress(other + "/Guide.dbs", 3);
    for (const std::string& chosen : {empty, other}) {
        SCOPED_TRACE(chosen);
        messages.clear();
        folders = {chosen};
        page.OnBrowseSource();
        EXPECT_EQ(messages, std::vector<std::string>{FormatMessage(kNoGuideDataMessage, chosen + "/")});
        EXPECT_EQ(page.Source(), disc);
        EXPECT_EQ(items(page.InstallableList()), genres);
    }
}

// Checks the icon of every row first and then the drawn list as a whole, so a wrong picture is
// told apart from a change in how the list is painted.
TEST_F(GuidePageTest, EveryGenreOfTheListsShowsTheGenrePicture) {
    QWidget main;
    CGuideDataDialog page(&main, &main);
    page.OnInitDialog();
    QTreeWidget* list = page.InstallableList();
    ASSERT_EQ(list->topLevelItemCount(), 5);
    // QPixmap has no comparison by content, so both sides are turned into QImage, which compares
    // pixels.
    const QImage genre = GenreImage().pixmap(16, 16).toImage();
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        EXPECT_EQ(list->topLevelItem(i)->icon(0).pixmap(16, 16).toImage(), genre) << i;
    main.show();
    list->resize(180, 110);
    const QImage shown = list->grab().toImage();
    // The grabbed picture is measured in device pixels, so this also stops the test when a screen
    // scale other than 1 would make the comparison with the stored picture meaningless.
    ASSERT_EQ(shown.size(), QSize(180, 110));
    EXPECT_TRUE(torvek_testing::matchesReferencePicture(shown, "installers/contentsetup/tests/pictures", "genre_list"));
}

// The second disc carries the first genre under a new name but with its old code. The page must
// match installed genres by code; matched by name, the renamed one would be offered as if it were
// new.
TEST_F(GuidePageTest, AGenreOfAnInstalledGenreCodeIsNotOfferedUnderAnotherName) {
    ASSERT_TRUE(InstallGenres(disc, installed, {"駅"}, {}));
    spotdata::SpotData renamed = discGuide();
    renamed.groups[0].children[0].name = "鉄道駅";
    WriteMachineString(kVenueDirectoryKey, kDataPath0, writeGuide(folder("cd2") / "Guide.dbs", renamed));
    QWidget main;
    CGuideDataDialog page(&main, &main);
    page.OnInitDialog();
    EXPECT_EQ(items(page.InstalledList()), std::vector<std::string>{"駅"});
    EXPECT_EQ(items(page.InstallableList()), (std::vector<std::string>{"空港", "百貨店", "空き", "Bob's カフェ"}));
}

// Removing the last genre deletes the whole file and also takes back the changed state, as there
// is nothing left to compact. The second half removes a genre whose file has vanished since the
// list was read.
TEST_F(GuidePageTest, RemovingEveryGenreDeletesTheFileAndCloseAsksNothing) {
    ASSERT_TRUE(InstallGenres(disc, installed, {"駅", "空港"}, {}));
    CContentSetupDialog window;
    window.OnInitDialog();
    CGuideDataDialog& page = *window.GuidePage();
    select(page.InstalledList(), {"駅", "空港"});
    page.RemoveButton()->click();
    EXPECT_FALSE(FileExists(installed));
    EXPECT_TRUE(items(page.InstalledList()).empty());
    EXPECT_FALSE(page.Changed());
    window.Close();
    EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
    EXPECT_EQ(ReadMachineString(kVenueDirectoryKey, kDataPath1), "") << "no path kept for data that is gone";
    // A missing file on removal: the message, the window enabled.
    ASSERT_TRUE(InstallGenres(disc, installed, {"駅"}, {}));
    // The close above emptied the stored path, so it has to be written again before a new window
    // can find the file.
    WriteMachineString(kVenueDirectoryKey, kDataPath1, installed);
    CContentSetupDialog again;
    again.OnInitDialog();
    select(again.GuidePage()->InstalledList(), {"駅"});
    std::filesystem::remove(installed);
    again.GuidePage()->RemoveButton()->click();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], FormatMessage(kFileNotFoundMessage, installed));
    EXPECT_TRUE(again.isEnabled());
}

// The registry is changed twice: the disc's path is emptied while the directory enumerates, so
// that it must open the installed file, and then restored so that the page has a source to offer
// genres from.
TEST_F(GuidePageTest, TheInstallIsRefusedWhileTheFacilityDirectoryHoldsTheFile) {
    ASSERT_TRUE(InstallGenres(disc, installed, {"駅"}, {}));
    WriteMachineString(kVenueDirectoryKey, kDataPath0, "");
    auto root = com::createInstance<spotdir::ISpotContainer>("SpotDirectoryService.VenueDirectory.1");
    spotdir::OBJECTPATH** array = nullptr;
    int32_t count = 0;
    ASSERT_EQ(root->EnumObjectPath(&array, &count), com::S_OK);
    spotdirs::freeObjectPathArray(array, count);
    ASSERT_GT(count, 0);
    WriteMachineString(kVenueDirectoryKey, kDataPath0, disc);
    QWidget main;
    CGuideDataDialog page(&main, &main);
    page.OnInitDialog();
    messages.clear();
    select(page.InstallableList(), {"空港"});
    page.InstallButton()->click();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages[0], FormatMessage(kFileInUseMessage, installed));
    EXPECT_TRUE(main.isEnabled());
    // Lets go of the file before the records are counted. Until here the object had to stay alive,
    // as it is what holds the file during the click.
    root = {};
    EXPECT_EQ(SpotDataStore::CountRecords(installed, "SELECT * FROM Point WHERE L1='01' AND L2='02'"), 0);
}

// Installing three genres and removing one leaves two category rows and a file marked as changed.
// The answer queue is empty, so the compaction question at closing gets Yes.
TEST_F(GuidePageTest, AChangedDatabaseIsCompactedInPlaceAtCloseWhenTheUserAgrees) {
    CContentSetupDialog window;
    window.OnInitDialog();
    CGuideDataDialog& page = *window.GuidePage();
    select(page.InstallableList(), {"駅", "空港", "百貨店"});
    page.InstallButton()->click();
    select(page.InstalledList(), {"空港"});
    page.RemoveButton()->click();
    ASSERT_TRUE(page.Changed());
    messages.clear();
    window.Close();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], FormatMessage(kOptimizeQuestion, "施設"));
    EXPECT_EQ(messages[1], "施設データの最適化が終了しました。");
    EXPECT_EQ(SpotDataStore::CountRecords(installed, "SELECT * FROM Category WHERE L3='0' ORDER BY L1,L2"), 2);
    // The compaction must leave no working file beside the installed one.
    EXPECT_FALSE(FileExists((folder("hd") / "db1.dbs").string()));
    // The facility directory reads the compacted file.
    auto root = com::createInstance<spotdir::ISpotContainer>("SpotDirectoryService.VenueDirectory.1");
    WriteMachineString(kVenueDirectoryKey, kDataPath0, "");
    spotdir::OBJECTPATH** array = nullptr;
    int32_t count = 0;
    ASSERT_EQ(root->EnumObjectPath(&array, &count), com::S_OK);
    spotdirs::freeObjectPathArray(array, count);
    EXPECT_GT(count, 0);
}

// The session's end closes the window: the data's place is kept and nothing is asked or compacted.
TEST_F(GuidePageTest, AtTheSessionsEndTheCompactionIsNotOffered) {
    CContentSetupDialog window;
    window.OnInitDialog();
    CGuideDataDialog& page = *window.GuidePage();
    select(page.InstallableList(), {"駅"});
    page.InstallButton()->click();
    ASSERT_TRUE(page.Changed());
    messages.clear();
    // The flag is global, so it is set only around the close and cleared before the first check;
    // left on, it would suppress the compaction question in tests that run later.
    docview::setSessionEnding(true);
    window.Close();
    docview::setSessionEnding(false);
    EXPECT_EQ(messages, std::vector<std::string>{});
    EXPECT_EQ(ReadDataPath(kVenueDirectoryKey, kDataPath1), installed);
    EXPECT_EQ(SpotDataStore::CountRecords(installed, "SELECT * FROM Category WHERE L3='0' ORDER BY L1,L2"), 1);
}

TEST_F(GuidePageTest, AFailedCompactionKeepsTheInstalledFile) {
    CContentSetupDialog window;
    window.OnInitDialog();
    CGuideDataDialog& page = *window.GuidePage();
    select(page.InstallableList(), {"駅"});
    page.InstallButton()->click();
    ASSERT_TRUE(page.Changed());
    messages.clear();
    // An open connection to the installed file makes the compaction fail after the user has agreed
    // to it. It is released before the records are counted, so the count is taken with no other
    // holder.
    auto holder = dao::Database::open(installed, false, true);
    window.Close();
    holder.reset();
    // The question comes first and the failure text last; the box between them is counted but its
    // text is not compared.
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[2], "施設データの最適化に失敗しました。");
    EXPECT_EQ(SpotDataStore::CountRecords(installed, "SELECT * FROM Category WHERE L3='0' ORDER BY L1,L2"), 1);
    EXPECT_FALSE(FileExists((folder("hd") / "db1.dbs").string()));
}

}  // namespace

namespace {

// Runs the same checks on both animations. Each frame is compared only with the one before it; the
// first meets an empty image, which differs from any real frame.
TEST(InstallProgressDialog, EachAnimationMovesItsSheetFrameByFrameAndComesRound) {
    for (auto frameOf : {&contentsetup::CopyAnimationFrame, &contentsetup::RemoveAnimationFrame}) {
        QImage previous;
        for (int i = 0; i < contentsetup::kAnimationFrames; ++i) {
            const QImage frame = frameOf(i).toImage();
            ASSERT_EQ(frame.size(), QSize(160, 48)) << i;
            EXPECT_NE(frame, previous) << "frame " << i << " repeats the one before";
            previous = frame;
        }
        // The index one past the last frame must give the first frame again, so a caller can keep
        // counting up without wrapping the number itself.
        EXPECT_EQ(frameOf(contentsetup::kAnimationFrames).toImage(), frameOf(0).toImage());
    }
    // Copying and removing are told apart at a glance.
    EXPECT_NE(contentsetup::CopyAnimationFrame(3).toImage(), contentsetup::RemoveAnimationFrame(3).toImage());
}

// Cancelling only sets a flag: the dialog neither hides nor stops anything itself, and the copying
// code learns of it from the result of RowDone. The flag lasts until a copy animation, a new
// position or a new genre clears it, so a cancel meant for one job does not stop the next.
TEST(InstallProgressDialog, CancelStaysUntilAPositionOrACopyStartsAndRemovalGreysTheBar) {
    contentsetup::CInstallProgressDialog progress;
    progress.Create();
    EXPECT_FALSE(progress.isVisible());
    progress.SetTitle("データを削除しています...");
    EXPECT_EQ(progress.windowTitle().toStdString(), "データを削除しています...");
    progress.show();
    progress.StartRemoveAnimation();
    EXPECT_FALSE(progress.Bar()->isEnabled());
    progress.CancelButton()->click();
    EXPECT_TRUE(progress.CancelRequested());
    EXPECT_TRUE(progress.isVisible()) << "the owner hides it";
    progress.close();
    EXPECT_TRUE(progress.isVisible()) << "closing the window is a cancel too, not a close";
    progress.StartCopyAnimation();
    EXPECT_FALSE(progress.CancelRequested());
    EXPECT_TRUE(progress.Bar()->isEnabled());

    progress.SetRange(10);
    progress.SetPosition(0);
    progress.SetStep(1);
    // False means carry on. Four rows of step 1 stay well inside the range of 10, so the true that
    // follows can only come from the cancel.
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(progress.RowDone());
    progress.CancelButton()->click();
    EXPECT_TRUE(progress.RowDone()) << "the copy hears the cancel after its next row";
    progress.SetPosition(0);
    EXPECT_FALSE(progress.CancelRequested());
    // A genre started from the worker clears the flag at once, before its first row.
    progress.CancelButton()->click();
    progress.StartGenreQueued(7);
    // No events are processed between the queued start and this call, so the start must clear the
    // flag itself. If it left that to the queued part, the old cancel would stop the new genre at
    // its first row.
    EXPECT_FALSE(progress.RowDone());
    progress.StopAnimation();
    progress.hide();
}

}  // namespace
