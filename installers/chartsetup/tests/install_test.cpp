// The install wizard, the progress dialogs and the install command offscreen in process: a
// temporary folder holding a synthetic disc stands for a CD-ROM drive (a test volume list and
// drive-type probe), the wizard and every dialog and message box are answered by hooks.
#include "installers/chartsetup/chartsetup_ids.h"
#include "installers/chartsetup/install_progress.h"
#include "installers/chartsetup/install_steps.h"
#include "installers/chartsetup/main_window.h"
#include "installers/chartsetup/map_views.h"
#include "installers/chartsetup/map_wizard.h"
#include "installers/chartsetup/partial_install.h"
#include "installers/chartsetup/tests/map_set_fixture.h"

#include "devsync/files/volume_source.h"
#include "geofetch/source/tk2_mom_io.h"
#include "geofetch/tkcontrol/control_tables.h"
#include "geofetch/tkcontrol/thread_job.h"
#include "platform/ipc/endpoint.h"
#include "platform/paths/data_root.h"
#include "platform/ui/message_box.h"
#include "platform/ui/runners.h"
#include "testing/data_root.h"
#include "testing/installed_maps.h"
#include "testing/small_disk.h"

#include <gtest/gtest.h>

#include <sys/statvfs.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <semaphore>
#include <set>

// Named: the window tests are built as one unit with the others.
namespace install_tests {

namespace fs = std::filesystem;
using namespace chartsetup;
using namespace chartsetup_testing;
using namespace std::chrono_literals;

// Asked afresh at every use, so cdrom() and the paths the tests build follow whatever dataRoot()
// gives at that moment.
fs::path root() { return torvek_testing::dataRoot(); }
fs::path cdrom() { return root() / "cdrom"; }

// Folders below root()/cdrom are CD-ROM drives, everything else a fixed disk.
class DiscDrives {
public:
    // Puts in a drive-type probe that goes by the path alone and keeps the one it replaces, which
    // SetDriveTypeProbe hands back. It has to be in place before a wizard lists its drives, so
    // tests declare a DiscDrives first.
    DiscDrives()
        : old_(CTK2MomIO::SetDriveTypeProbe([](const std::string& path) -> uint32_t {
              // rfind with position 0 can match only at the very start, so this is a prefix test.
              // The folder cdrom/other counts as a CD-ROM drive as well, while copied-disc beside
              // it is a fixed disk.
              return path.rfind(cdrom().string(), 0) == 0 ? kDriveCdRom : kDriveFixed;
          })) {}
    // Gives the former probe back, so a later test does not see this one's idea of drives.
    ~DiscDrives() { CTK2MomIO::SetDriveTypeProbe(old_); }

private:
    CTK2MomIO::DriveTypeProbe old_;
};

// A volume source with a fixed list, so the drives a wizard offers do not depend on what the
// machine has mounted. Whether a root counts as a CD-ROM drive is not settled here but by the
// probe of DiscDrives.
class Volumes final : public devsync::VolumeSource {
public:
    explicit Volumes(std::vector<std::string> roots) : roots_(std::move(roots)) {}
    std::vector<devsync::MountedVolume> volumes() const override {
        std::vector<devsync::MountedVolume> out;
        for (const std::string& r : roots_) out.push_back({r, r, true});
        return out;
    }

private:
    std::vector<std::string> roots_;
};

CMapWizardSheet::VolumeFactory volumesOf(std::vector<std::string> roots) {
    // The list is captured by value because the factory outlives this call: the Install fixture
    // hands one to its window and then runs several installs with it. Each call makes a new source
    // with its own copy.
    return [roots] { return std::make_unique<Volumes>(roots); };
}

// Records the text of each message box and answers it without showing it. The hook holds this
// object's address and the destructor clears the hook instead of restoring an earlier one, so only
// one Messages may be alive at a time.
struct Messages {
    std::vector<std::string> texts;
    int answer = ui::IDYES;
    Messages() {
        ui::setMessageBoxHook([this](const ui::MessageBoxRequest& r) {
            texts.push_back(r.text);
            // Only yes/no questions take the settable answer; every other box is closed with OK,
            // so a test can set IDNO without disturbing plain notices.
            return r.buttons == ui::Buttons::YesNo ? answer : ui::IDOK;
        });
    }
    ~Messages() { ui::setMessageBoxHook({}); }
};

// Installs a dialog hook for one scope. Its end leaves no hook at all, not the previous one, so
// these must not be nested; runInstall makes its own and is called with none in place.
struct DialogHook {
    explicit DialogHook(ui::DialogHook hook) { ui::setDialogHook(std::move(hook)); }
    ~DialogHook() { ui::setDialogHook({}); }
};

// The same scope rule as DialogHook, for file choosers: the destructor removes the hook and brings
// back no earlier one.
struct FileChooserHook {
    explicit FileChooserHook(ui::FileChooserHook hook) { ui::setFileChooserHook(std::move(hook)); }
    ~FileChooserHook() { ui::setFileChooserHook({}); }
};

// Answers the folder choosers with `answer` (cancels them while it is empty) and notes what they
// showed.
struct FolderDialogs {
    fs::path answer;
    std::vector<std::string> titles;
    std::vector<std::string> starts;
    // Declared last on purpose: the lambda uses the members above, so they must exist before the
    // hook goes in and still exist until it is taken out. Members are destroyed in reverse order,
    // which gives just that.
    FileChooserHook hook{[this](const ui::FileChooserRequest& r) -> std::vector<std::string> {
        EXPECT_EQ(r.choice, ui::FileChoice::Folder);
        titles.push_back(r.title);
        starts.push_back(r.folder);
        // An empty list of paths is how a cancelled chooser looks to its caller.
        if (answer.empty()) return {};
        return {answer.string()};
    }};
};

// A disc of the prefectures 13 and 14 (its units lie in Tokyo) in a CD-ROM drive.
InstallDisc insertDisc(InstallDiscSpec spec = {}) {
    // Only a spec that names no prefectures gets the default. A test that wants a disc without any
    // has to call makeInstallDisc itself, as the refused-folder cases do.
    if (!spec.prefCode) spec.prefCode = "13,14";
    // Clears everything below cdrom(), folders of other test drives included, so those have to be
    // made after the disc is inserted.
    fs::remove_all(cdrom());
    return makeInstallDisc(cdrom(), spec);
}

QAbstractButton* button(QWizard& w, QWizard::WizardButton which) { return w.button(which); }

// Finds rows by the prefecture code kept in their user data, not by position or name. On a disc of
// 13 and 14, the code 14 sets the second row. A code the list does not hold is passed over without
// a failure, so the caller has to check the outcome.
void check(CMapWizardSheet& sheet, std::initializer_list<int> codes, bool on = true) {
    QListWidget* list = sheet.Page2()->Prefectures();
    for (int i = 0; i < list->count(); ++i)
        for (int code : codes)
            if (list->item(i)->data(Qt::UserRole).toInt() == code) list->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

std::vector<std::string> items(QListWidget* list) {
    std::vector<std::string> out;
    for (int i = 0; i < list->count(); ++i) out.push_back(list->item(i)->text().toStdString());
    return out;
}

// ---- the steps without widgets

TEST(InstallSteps, FoldersAndNamesJoinWithOneSlash) {
    EXPECT_EQ(JoinFolder("/", "T"), "/T");
    EXPECT_EQ(JoinFolder("/data", "T"), "/data/T");
    EXPECT_EQ(JoinFolder("/data/", "T"), "/data/T");
}

TEST(InstallSteps, ATitleNamesOneFolderAndADiscTitleIsMadeFitForIt) {
    // The refused titles are those that would name no folder or a different one: nothing, the
    // folder itself, its parent, or a path of several parts. Three dots and a leading dot are
    // ordinary names and pass.
    for (const char* bad : {"", ".", "..", "a/b", "/"}) EXPECT_FALSE(IsFolderTitle(bad)) << bad;
    // The length is given because a string made from the literal alone would end at the NUL and
    // test just "a".
    EXPECT_FALSE(IsFolderTitle(std::string("a\0b", 3)));
    for (const char* good : {"T", "...", ".hidden", "地図 001"}) EXPECT_TRUE(IsFolderTitle(good)) << good;
    // Slashes become underscores one for one while the dots stay, so a disc title can no longer
    // climb out of the destination: "../../etc/x" turns into the single name ".._.._etc_x".
    EXPECT_EQ(TitleBase("../../etc/x"), ".._.._etc_x");
    EXPECT_EQ(TitleBase(std::string("a\0b", 3)), "a_b");
    // A title of dots alone is no folder name, but the proposal appends a number to the base, and
    // with that it is one.
    EXPECT_TRUE(IsFolderTitle(TitleBase("..") + "001"));
}

TEST(InstallSteps, TheProposalTakesTheFirstFreeNumberAndTheDefaultWhenAllAreTaken) {
    std::set<std::string> existing;
    // Takes the numbers 001 to 005, so the first free one is 006. The names are spelled with three
    // digits as ProposeTitle spells them.
    for (int n = 1; n <= 5; ++n) existing.insert("/maps/Disc00" + std::to_string(n));
    const auto exists = [&](const std::string& f) { return existing.count(f) > 0; };
    const TitleProposal p = ProposeTitle("/maps", "Disc", exists);
    EXPECT_EQ(p.title, "Disc006");
    EXPECT_EQ(p.folder, "/maps/Disc006");
    // With every name taken the two results part: the title falls back to the default, while the
    // folder still shows the last number tried, 999. The trailing slash of "/maps/" is not
    // doubled.
    const TitleProposal full = ProposeTitle("/maps/", "Disc", [](const std::string&) { return true; });
    EXPECT_EQ(full.title, "ローカルマップ");
    EXPECT_EQ(full.folder, "/maps/Disc999");
}

// The high nibble picks the head; the code adds its reason and names the disc or the file made.
TEST(InstallSteps, TheBuildersResultsGiveTheirMessagesWithTheirReasons) {
    const std::string disc = "/media/cdrom", made = "/maps/Tokyo/torvek.dat";
    const std::string cut = "地図の切り出しに失敗しました。\n切り出し先のディスク容量が足りないかもしれません。";
    const std::string build = "地図の作成に失敗しました。";
    struct Row {
        int code;
        std::string message;
    };
    // In hexadecimal 64 and 65 are 0x40 and 0x41 and take the cutting head; 16, 32, 48 and 144 are
    // 0x10, 0x20, 0x30 and 0x90 and take the building head. 64 and 144 have no reason of their
    // own, so the head stands alone. Only 49 names the file being made; the other reasons with a
    // path name the disc. 0 is success and gives no text.
    const Row rows[] = {
        {0, ""},
        {64, cut},
        {65, cut + "\n\nインストール元の地図のデータが壊れています。\n" + disc},
        {16, build + "\n\nメモリが足りません。"},
        {20, build + "\n\nメモリが足りません。"},
        {17, build + "\n\nインストール元の地図に、ユニットの表がありません。\n" + disc},
        {32, build + "\n\nインストール元の地図を読めませんでした。ディスクが入っているか確かめてください。\n" + disc},
        {34, build + "\n\nインストール元の地図のサイズテーブルに、地図に欠かせない色のテーブル（CCMT）か行政区画のテーブル（PLMT）が"
                     "載っていません。\n" + disc},
        {48, build + "\n\nインストール元の地図のファイルを開けませんでした。ディスクが入っているか確かめてください。\n" + disc},
        {49, build + "\n\n地図のファイルを作れませんでした。\n" + made},
        {51, build + "\n\nインストール元の地図のファイルを開けませんでした。ディスクが入っているか確かめてください。\n" + disc},
        {144, build},
    };
    for (const Row& row : rows) EXPECT_EQ(BuildResultMessage(row.code, disc, made), row.message) << row.code;
    EXPECT_EQ(FolderNotMadeMessage("/maps/T", EACCES), "ディレクトリの作成に失敗しました。\n/maps/T\n書き込む権限がありません。");
    // An error number of 0 means no reason is known, and the line for it is left out, not filled
    // with a general phrase.
    EXPECT_EQ(FolderNotMadeMessage("/maps/T", 0), "ディレクトリの作成に失敗しました。\n/maps/T");
}

TEST(InstallSteps, AWholeSetCopyReplacesTheFilesOnlyWhenAllArrived) {
    DiscDrives drives;
    insertDisc();
    const fs::path dest = root() / "dest";
    fs::create_directories(dest);
    // Makes the sources read-only, as files on a disc are. The copies are checked for owner write
    // permission below, so the copy must not carry this mode over.
    for (const char* f : {"torvek.dat", "torvek.ini", "tables.dat"}) fs::permissions(cdrom() / f, fs::perms::owner_read, fs::perm_options::replace);
    std::vector<int> percents;
    ASSERT_EQ(CopyWholeSet(cdrom().string(), dest.string(), [&](int p) { percents.push_back(p); }), CopyResult::Copied);
    ASSERT_FALSE(percents.empty());
    EXPECT_EQ(percents.back(), 100);
    // The percentages may repeat but must never fall, and the last one is 100.
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dest)) {
        names.insert(e.path().filename().string());
        EXPECT_NE(fs::status(e.path()).permissions() & fs::perms::owner_write, fs::perms::none) << e.path();
        EXPECT_EQ(fileBytes(e.path()), fileBytes(cdrom() / e.path().filename()));
    }
    // The exact set of names also catches temporary files left in the destination.
    EXPECT_EQ(names, (std::set<std::string>{"torvek.dat", "torvek.ini", "tables.dat"}));

    // A copy that cannot be finished (the last file cannot be written: a folder has its name)
    // leaves the folder as it was, the files before it too, and says which file and why.
    const auto namesIn = [](const fs::path& folder) {
        std::set<std::string> found;
        for (const auto& e : fs::directory_iterator(folder)) found.insert(e.path().filename().string());
        return found;
    };
    // Marks the file already there with contents the disc does not have, so it shows whether a
    // failed or cancelled copy has touched it.
    putFileBytes(dest / "torvek.dat", {'o', 'l', 'd'});
    fs::remove(dest / "tables.dat");
    // The folder has something in it, so it cannot be replaced by a file of the same name. The two
    // files before it can be copied, which makes this a failure near the end, when replacing them
    // too early would show.
    fs::create_directories(dest / "tables.dat" / "in the way");
    std::string failure;
    EXPECT_EQ(CopyWholeSet(cdrom().string(), dest.string(), {}, {}, &failure), CopyResult::Failed);
    // The failure text is the path of the file that could not be made, then the reason on a line
    // of its own.
    EXPECT_EQ(failure, (dest / "tables.dat").string() + "\n同じ名前のフォルダがあります。");
    EXPECT_EQ(fileBytes(dest / "torvek.dat"), (std::vector<uint8_t>{'o', 'l', 'd'}));
    EXPECT_EQ(namesIn(dest), (std::set<std::string>{"torvek.dat", "torvek.ini", "tables.dat"}))
        << "nothing left beside";
    // Nor does a cancelled one.
    fs::remove_all(dest / "tables.dat");
    // The cancel question says yes from the first time it is asked. The blocking folder is gone by
    // now, so cancelling is the only thing that keeps the copy from succeeding.
    EXPECT_EQ(CopyWholeSet(cdrom().string(), dest.string(), {}, [] { return true; }), CopyResult::Cancelled);
    EXPECT_EQ(fileBytes(dest / "torvek.dat"), (std::vector<uint8_t>{'o', 'l', 'd'}));
    EXPECT_EQ(namesIn(dest), (std::set<std::string>{"torvek.dat", "torvek.ini"})) << "nothing left beside";
    for (const char* f : {"torvek.dat", "torvek.ini", "tables.dat"}) fs::permissions(cdrom() / f, fs::perms::owner_all);
}

// ---- the wizard

struct Wizard {
    CMapWizardSheet sheet;
    // The sheet gets its destination and volume source at construction, so everything a test wants
    // on the drives must be there before a Wizard is made.
    explicit Wizard(std::vector<std::string> drives, std::string destination = root().string())
        : sheet(nullptr, std::move(destination), volumesOf(std::move(drives))) {
        // A QWizard has no current page until it is first shown, and next() does nothing without
        // one.
        sheet.show();
        sheet.next();  // the welcome page only goes on
    }
    // Reads the real button, not the page's own completeness, so the tests see what the user could
    // press.
    bool next() { return button(sheet, QWizard::NextButton)->isEnabled(); }
    bool finish() { return button(sheet, QWizard::FinishButton)->isEnabled(); }
};

TEST(Wizard, TheDiscsPrefecturesAreListedAndTheirSizeEstimated) {
    DiscDrives drives;
    const InstallDisc disc = insertDisc();
    Wizard w({cdrom().string()});
    CMapWizardPage2& page = *w.sheet.Page2();
    EXPECT_EQ(w.sheet.currentPage(), &page);
    EXPECT_EQ(page.Drives()->count(), 1);
    EXPECT_EQ(w.sheet.SourceFolder, cdrom().string());
    // The names come from the codes 13 and 14 on the disc; the codes themselves are kept in the
    // items' user data, which check() relies on.
    EXPECT_EQ(items(page.Prefectures()), (std::vector<std::string>{"東京都", "神奈川県"}));
    EXPECT_EQ(page.Prefectures()->item(0)->data(Qt::UserRole).toInt(), 13);
    EXPECT_EQ(page.SizeText()->text().toStdString(), "0KB");
    // Nothing is checked yet, and an install of nothing must not go on.
    EXPECT_FALSE(w.next());

    // Every prefecture: the disc's own size, the whole set being copied.
    page.SelectAll()->click();
    EXPECT_EQ(w.sheet.EstimatedSize, w.sheet.SourceEntry.Size);
    EXPECT_EQ(page.SizeText()->text().toStdString(), FormatSizeText(w.sheet.SourceEntry.Size));
    EXPECT_TRUE(w.next());
    page.SelectNone()->click();
    EXPECT_FALSE(w.next());

    // One checked: the units of Tokyo; unchecked again: nothing.
    check(w.sheet, {13});
    // A single prefecture goes through the estimator, which leaves the units it found. The exact
    // size depends on the fixture's disc, so only a figure above zero is asked for.
    EXPECT_GT(w.sheet.EstimatedSize, 0u);
    EXPECT_FALSE(w.sheet.Estimator.Units().empty());
    EXPECT_TRUE(w.next());
    check(w.sheet, {13}, false);
    EXPECT_EQ(page.SizeText()->text().toStdString(), "0KB");
    EXPECT_FALSE(w.next());
    EXPECT_TRUE(button(w.sheet, QWizard::BackButton)->isEnabled());
}

TEST(Wizard, WithoutACdRomDriveTheListStaysEmptyAndOnlyBackWorks) {
    DiscDrives drives;
    insertDisc();
    Messages messages;
    // The folder is not below cdrom(), so the probe calls it a fixed disk and the page leaves it
    // out, although the volume source reports it.
    Wizard w({(root() / "fixed").string()});
    EXPECT_EQ(w.sheet.Page2()->Drives()->count(), 0);
    EXPECT_EQ(w.sheet.Page2()->Prefectures()->count(), 0);
    EXPECT_FALSE(w.next());
    EXPECT_TRUE(button(w.sheet, QWizard::BackButton)->isEnabled());
    // Having no drive is shown by the empty list alone; the message about an unsuitable drive
    // belongs to a choice the user makes.
    EXPECT_TRUE(messages.texts.empty());
}

TEST(Wizard, ChoosingADriveWithoutAnInstallableDiscSaysSo) {
    DiscDrives drives;
    insertDisc();
    // A map set of another data kind, and an empty drive.
    const fs::path other = root() / "cdrom" / "other";
    // It lies below cdrom(), so the probe accepts it as a drive and only its data code makes it
    // unfit. It comes after insertDisc, which would have wiped it.
    makeInstallDisc(other, {.dataCode = 'N', .prefCode = "13"});
    const fs::path empty = cdrom() / "empty";
    fs::create_directories(empty);
    Messages messages;
    Wizard w({cdrom().string(), other.string(), empty.string()});
    CMapWizardPage2& page = *w.sheet.Page2();
    ASSERT_EQ(page.Drives()->count(), 3);
    for (int i : {1, 2}) {
        // Cleared for each drive, so the comparison below proves that this choice gave exactly one
        // message.
        messages.texts.clear();
        page.OnDriveChosen(i);
        EXPECT_EQ(page.Prefectures()->count(), 0);
        EXPECT_EQ(messages.texts, (std::vector<std::string>{"選択されたドライブからはインストールできません。"}));
        EXPECT_FALSE(w.next());
    }
    // Going back to the good disc fills the list again: a refused choice leaves no lasting state
    // on the page.
    page.OnDriveChosen(0);
    EXPECT_EQ(page.Prefectures()->count(), 2);
}

// A disc's files copied to the disk: picked with フォルダ..., listed after the drives and chosen,
// kept in the list when picked again and when the user comes back to the page.
TEST(Wizard, AFolderHoldingADiscIsTakenAsASourceAndKeptInTheList) {
    DiscDrives drives;
    insertDisc();
    const fs::path copy = root() / "copied-disc";
    fs::remove_all(copy);
    // The title differs from the fixture's "Test map", which lets the test tell which source is
    // loaded even though both list the same prefectures.
    makeInstallDisc(copy, {.title = "Copied", .prefCode = "13,14"});
    Messages messages;
    FolderDialogs dialogs;
    Wizard w({cdrom().string()});
    CMapWizardPage2& page = *w.sheet.Page2();
    ASSERT_EQ(page.Drives()->count(), 1);
    EXPECT_EQ(page.Folder()->text().toStdString(), "フォルダ...");
    check(w.sheet, {13});

    // Cancelled: nothing changes.
    page.Folder()->click();
    EXPECT_EQ(dialogs.titles, (std::vector<std::string>{kChooseSourceTitle}));
    // The chooser opens at the current source, here the disc's drive.
    EXPECT_EQ(dialogs.starts, (std::vector<std::string>{cdrom().string()}));
    EXPECT_EQ(page.Drives()->count(), 1);
    // The prefecture checked before the cancelled chooser still counts, so cancelling did not
    // reload the list.
    EXPECT_TRUE(w.next());

    dialogs.answer = copy;
    page.Folder()->click();
    EXPECT_TRUE(messages.texts.empty());
    ASSERT_EQ(page.Drives()->count(), 2);
    EXPECT_EQ(page.Drives()->currentText().toStdString(), copy.string());
    EXPECT_EQ(w.sheet.SourceFolder, copy.string());
    EXPECT_EQ(w.sheet.SourceEntry.Title, "Copied");
    EXPECT_EQ(items(page.Prefectures()), (std::vector<std::string>{"東京都", "神奈川県"}));
    EXPECT_FALSE(w.next()) << "the checks start over with the new source";
    page.SelectAll()->click();
    // A whole set is estimated by its control file and its tables file. The small torvek.ini is
    // not part of the figure, though the copy takes it too.
    EXPECT_EQ(w.sheet.EstimatedSize, fs::file_size(copy / "torvek.dat") + fs::file_size(copy / "tables.dat"));

    // Picked again: still one entry; the drive and the folder chosen in turn from the list.
    page.Folder()->click();
    EXPECT_EQ(page.Drives()->count(), 2);
    // The picked folders are kept in the sheet and without duplicates. The drop-down alone would
    // not do, since the page is filled again when the user returns to it.
    EXPECT_EQ(w.sheet.PickedFolders, (std::vector<std::string>{copy.string()}));
    page.OnDriveChosen(0);
    EXPECT_EQ(w.sheet.SourceEntry.Title, "Test map");
    page.OnDriveChosen(1);
    EXPECT_EQ(w.sheet.SourceEntry.Title, "Copied");
    EXPECT_EQ(page.Prefectures()->count(), 2);
    EXPECT_TRUE(messages.texts.empty());

    // Back to the welcome page and on again: the folder is listed and still the source.
    w.sheet.back();
    // Going on from the welcome page sets page 2 up once more, so the entry and the choice checked
    // below have to come from what the sheet remembers.
    w.sheet.next();
    ASSERT_EQ(page.Drives()->count(), 2);
    EXPECT_EQ(page.Drives()->itemText(1).toStdString(), copy.string());
    EXPECT_EQ(page.Drives()->currentIndex(), 1);
    EXPECT_EQ(page.Prefectures()->count(), 2);
}

// Without any CD-ROM drive the picked folder is the only source; the dialog starts in the
// user's home then.
TEST(Wizard, WithoutACdRomDriveAPickedFolderIsTheSource) {
    DiscDrives drives;
    const fs::path copy = root() / "only-copy";
    fs::remove_all(copy);
    makeInstallDisc(copy, {.prefCode = "14"});
    FolderDialogs dialogs;
    dialogs.answer = copy;
    // No roots at all, so nothing is listed and no source is loaded until the folder is picked.
    Wizard w({});
    CMapWizardPage2& page = *w.sheet.Page2();
    EXPECT_EQ(page.Drives()->count(), 0);
    EXPECT_FALSE(w.next());
    page.Folder()->click();
    // With no source yet the folder picker opens in the home's data folder.
    EXPECT_EQ(dialogs.starts, (std::vector<std::string>{paths::dataDir().string()}));
    EXPECT_EQ(page.Drives()->count(), 1);
    // This copy holds prefecture 14 only, so the single row shows the list was read from the
    // folder.
    EXPECT_EQ(items(page.Prefectures()), (std::vector<std::string>{"神奈川県"}));
    check(w.sheet, {14});
    EXPECT_TRUE(w.next());
}

// The same checks as a disc in a drive: a folder the install could not read is refused, named in
// the message, and the list and the choice stay as they were.
TEST(Wizard, AFolderWithoutAnInstallableDiscIsRefusedAndNamed) {
    DiscDrives drives;
    insertDisc();
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
    };
    // Each case fails a different check: no files at all, a map set without its tables, another
    // data code, a disc naming no prefecture, and a control file with a damaged start.
    const Case cases[] = {
        {"empty", [](const fs::path& f) { fs::create_directories(f); }},
        {"no-tables", [](const fs::path& f) { makeMapSet(f, {.tables = false, .prefCode = "13"}); }},
        {"other-kind", [](const fs::path& f) { makeInstallDisc(f, {.dataCode = 'N', .prefCode = "13"}); }},
        {"no-prefectures", [](const fs::path& f) { makeInstallDisc(f); }},
        {"broken", [](const fs::path& f) {
             makeInstallDisc(f, {.prefCode = "13"});
             // Opening for both reading and writing keeps the file's length and the rest of its
             // contents; only the first eight bytes are replaced.
             std::fstream(f / "torvek.dat", std::ios::in | std::ios::out | std::ios::binary).write("garbage!", 8);
         }},
    };
    Messages messages;
    FolderDialogs dialogs;
    Wizard w({cdrom().string()});
    CMapWizardPage2& page = *w.sheet.Page2();
    // Checked once before the loop and never again, so the enabled next button at the end of each
    // case shows that the refusal left the source and its checks alone.
    check(w.sheet, {14});
    for (const Case& c : cases) {
        const fs::path folder = root() / "refused" / c.name;
        fs::remove_all(folder);
        c.make(folder);
        dialogs.answer = folder;
        messages.texts.clear();
        page.Folder()->click();
        // The folder stands on its own line under the text, because the refused folder does not
        // appear in the drop-down where the user could read it.
        EXPECT_EQ(messages.texts, (std::vector<std::string>{std::string(kNotInstallableFolderText) + "\n" + folder.string()}))
            << c.name;
        EXPECT_EQ(page.Drives()->count(), 1) << c.name;
        EXPECT_EQ(w.sheet.SourceFolder, cdrom().string()) << c.name;
        EXPECT_EQ(page.Prefectures()->count(), 2) << c.name;
        EXPECT_TRUE(w.next()) << c.name << ": the check was kept";
    }
    EXPECT_TRUE(w.sheet.PickedFolders.empty());
}

TEST(Wizard, TheDestinationNeedsMoreFreeSpaceThanTheEstimate) {
    DiscDrives drives;
    insertDisc();
    Wizard w({cdrom().string()});
    check(w.sheet, {13});
    w.sheet.next();
    CMapWizardPage3& page = *w.sheet.Page3();
    EXPECT_EQ(page.Destination()->text().toStdString(), root().string());
    EXPECT_GT(page.FreeBytes(), w.sheet.EstimatedSize);
    // The need shown is the one the free space is held against.
    EXPECT_GE(page.NeededBytes(), w.sheet.EstimatedSize);
    EXPECT_EQ(page.NeededText()->text().toStdString(), FormatSizeText(page.NeededBytes()));
    EXPECT_TRUE(w.next());
    page.Destination()->clear();
    // An empty destination has no volume to ask, so its free space counts as 0 and next goes off.
    EXPECT_EQ(page.FreeBytes(), 0u);
    EXPECT_EQ(page.FreeText()->text().toStdString(), "0KB");
    EXPECT_FALSE(w.next());

    // The folder browser, answered by the test.
    DialogHook hook([&](QDialog& d) {
        EXPECT_EQ(d.windowTitle().toStdString(), "インストール先のフォルダを指定して下さい。");
        return int(QDialog::Rejected);
    });
    // A rejected browser must leave the field as it was, here empty.
    page.OnBrowse();
    EXPECT_TRUE(page.Destination()->text().isEmpty());
}

// The destination's free space is held against what the install takes in whole allocation units,
// not against the map's bytes: the control file rounded up, the size table written beside it and
// the new folder. Room for the bytes alone keeps next off; with the units free it is on.
TEST(Wizard, TheFreeSpaceMustHoldTheInstallInWholeAllocationUnits) {
    // A filesystem of its own lets the test set the free space to the exact unit, which a shared
    // disk would not allow.
    torvek_testing::SmallDisk disk("units", {.size = "8m"});
    if (!disk.mounted()) GTEST_SKIP() << "a small filesystem is mounted only as root";
    DiscDrives drives;
    insertDisc();
    Wizard w({cdrom().string()}, disk.dir().string());
    check(w.sheet, {13});
    w.sheet.next();
    CMapWizardPage3& page = *w.sheet.Page3();
    struct statvfs volume {};
    ASSERT_EQ(::statvfs(disk.dir().c_str(), &volume), 0);
    const uint64_t unit = volume.f_frsize;
    // Rounds up to whole units. With a unit of 4096 bytes, 1 and 4096 both give 4096 and 4097
    // gives 8192.
    const auto whole = [unit](uint64_t bytes) { return (bytes + unit - 1) / unit * unit; };
    const uint64_t estimate = w.sheet.EstimatedSize;
    const uint64_t table = w.sheet.Estimator.SizeTable().Table().GetBytes().size();
    // With an empty estimate or table the rounded sums would coincide and the cases below would no
    // longer differ.
    ASSERT_GT(estimate, 0u);
    ASSERT_GT(table, 0u);
    // The control file and the size table each round up separately, and one more unit stands for
    // the new folder. With a unit of 4096, an estimate of 10000 and a table of 500 make 12288 +
    // 4096 + 4096 = 20480.
    const uint64_t units = whole(estimate) + whole(table) + unit;
    EXPECT_EQ(InstallBytesOnDisk(w.sheet, unit), units);
    // The first case rounds up one byte more than the estimate, so the free space is greater than
    // the map's bytes even when the estimate is a whole number of units: 8192 with a unit of 4096
    // leaves 12288. Next must still stay off. The third case fixes the boundary: equal figures are
    // enough.
    struct Case {
        const char* what;
        uint64_t free;
        bool next;
    } cases[] = {
        {"room for the map's bytes only", whole(estimate + 1), false},
        {"one unit short", units - unit, false},
        {"room for every unit and no more (the figures equal)", units, true},
        {"room for every unit and one more", units + unit, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Emptied before each filling, so every case starts from the same disk and not from what
        // the last one left.
        disk.free();
        ASSERT_TRUE(disk.fillLeaving(c.free));
        // The free space is asked again when the destination changes.
        page.Destination()->setText(QString());
        // A line edit reports no change when it is given the text it already shows. From the
        // second case on that would be so here, hence the emptying just before.
        page.Destination()->setText(QString::fromStdString(disk.dir().string()));
        EXPECT_EQ(page.FreeBytes(), c.free);
        EXPECT_GT(page.FreeBytes(), estimate);
        // What the page shows tells why next is off: the need in whole units, against the free
        // space, and a sentence saying the free space is short.
        EXPECT_EQ(page.NeededText()->text().toStdString(), FormatSizeText(units));
        const QLabel* shortOfRoom = page.findChild<QLabel*>("NotEnoughRoom");
        ASSERT_NE(shortOfRoom, nullptr);
        // isVisibleTo asks whether the label would show on the page, whatever the state of the
        // window around it.
        EXPECT_EQ(shortOfRoom->isVisibleTo(&page), !c.next);
        EXPECT_EQ(w.next(), c.next);
    }
}

TEST(Wizard, TheTitleProposalAndTheFolderItMakes) {
    DiscDrives drives;
    insertDisc();
    const fs::path dest = root() / "maps";
    // Takes 001 to 005 on the disk, so the page must propose 006 after looking at the real
    // folders.
    for (int n = 1; n <= 5; ++n) fs::create_directories(dest / ("Test map00" + std::to_string(n)));
    Messages messages;
    Wizard w({cdrom().string()}, dest.string());
    check(w.sheet, {13});
    w.sheet.next();
    w.sheet.next();
    CMapWizardPage4& page = *w.sheet.Page4();
    EXPECT_EQ(page.Title()->text().toStdString(), "Test map006");
    EXPECT_EQ(page.FolderText()->text().toStdString(), (dest / "Test map006").string());
    EXPECT_TRUE(w.finish());
    page.Title()->clear();
    EXPECT_FALSE(w.finish());
    for (const char* bad : {"..", "a/b"}) {
        page.Title()->setText(bad);
        EXPECT_FALSE(w.finish()) << bad;
    }

    // An existing folder is asked about: "no" stays, "yes" takes it.
    page.Title()->setText("Test map002");
    // With "no" the page must not validate and the user stays on it; the same folder is then
    // accepted with "yes".
    messages.answer = ui::IDNO;
    EXPECT_FALSE(page.validatePage());
    EXPECT_EQ(messages.texts.back(), "指定されたフォルダが存在しています。\nこのフォルダに地図を作成してもよろしいですか？");
    messages.answer = ui::IDYES;
    EXPECT_TRUE(page.validatePage());
    // Validation turns the sheet's destination from the parent into the finished map folder. That
    // is why each step below sets Destination again before it tries another title.
    EXPECT_EQ(w.sheet.Destination, (dest / "Test map002").string());
    // The flag tells a folder the wizard made from one that was there before, and only the former
    // may be removed after a failed install.
    EXPECT_FALSE(w.sheet.FolderCreated);

    // A new folder is made with its parents.
    w.sheet.Destination = (root() / "new" / "deep").string();
    page.Title()->setText("T");
    messages.texts.clear();
    EXPECT_TRUE(page.validatePage());
    EXPECT_TRUE(fs::is_directory(root() / "new" / "deep" / "T"));
    EXPECT_TRUE(w.sheet.FolderCreated);
    EXPECT_TRUE(messages.texts.empty());

    // The source folder itself (a disc copied to the disk), also through a link: refused, the
    // disc untouched.
    const fs::path copy = dest / "Copied";
    makeInstallDisc(copy, {.prefCode = "13,14"});
    // Kept to show afterwards that the refused attempts did not write to the disc's own control
    // file.
    const std::vector<uint8_t> control = fileBytes(copy / "torvek.dat");
    w.sheet.SourceFolder = copy.string();
    // Through the link the source has a different path but is the same folder, so comparing the
    // path texts would not find it.
    fs::create_directory_symlink(dest, root() / "link");
    for (const fs::path& parent : {dest, root() / "link"}) {
        w.sheet.Destination = parent.string();
        page.Title()->setText("Copied");
        messages.texts.clear();
        EXPECT_FALSE(page.validatePage()) << parent;
        EXPECT_EQ(messages.texts, (std::vector<std::string>{kSourceAsDestinationText})) << parent;
        // A refusal leaves the parent in place, so the user can change the title and try again
        // without the path growing.
        EXPECT_EQ(w.sheet.Destination, parent.string());
    }
    EXPECT_EQ(fileBytes(copy / "torvek.dat"), control);

    // A file in the way: the folder cannot be made.
    w.sheet.Destination = root().string();
    putFileBytes(root() / "plain", {'x'});
    page.Title()->setText("plain");
    // The answer is yes, so that a question about an existing name, if one came, could not be what
    // stops the page; the file itself must.
    messages.answer = ui::IDYES;
    w.sheet.FolderCreated = false;
    EXPECT_FALSE(page.validatePage());
    EXPECT_EQ(messages.texts.back(),
              "ディレクトリの作成に失敗しました。\n" + (root() / "plain").string() + "\n同じ名前のファイルがあります。");
}

// A destination that exists but cannot be written: the message gives the system's reason, not that
// the folder is missing, and the wizard stays on the page.
TEST(Wizard, AReadOnlyDestinationIsSaidToBeReadOnly) {
    torvek_testing::SmallDisk disk("read-only", {.size = "64m", .readOnly = true});
    if (!disk.mounted()) GTEST_SKIP() << "a read-only disk needs root to mount it";
    DiscDrives drives;
    insertDisc();
    Messages messages;
    Wizard w({cdrom().string()}, disk.dir().string());
    check(w.sheet, {13});
    w.sheet.next();
    w.sheet.next();
    CMapWizardPage4& page = *w.sheet.Page4();
    page.Title()->setText("T");
    // The missing folder has to be made on the read-only disk, so the failure comes from the
    // system at that moment and not from a check made before.
    EXPECT_FALSE(page.validatePage());
    EXPECT_EQ(messages.texts,
              (std::vector<std::string>{"ディレクトリの作成に失敗しました。\n" + (disk.dir() / "T").string() +
                                        "\n書き込みのできないディスクです。"}));
    // As with the other refusals, the destination is still the parent.
    EXPECT_EQ(w.sheet.Destination, disk.dir().string());
    EXPECT_FALSE(w.sheet.FolderCreated);
}

// ---- the install command

// What the user does in the install: the prefectures, the folder and the title; at which post
// of the builder's dialog the user presses Cancel and what the confirmation answers.
struct Script {
    fs::path pickFolder;   // picked with フォルダ... on page 2
    int source = -1;       // the drop-down's entry chosen on page 2
    // Checked one after the other on page 2. All of the source's prefectures lead to a copy of the
    // whole set, fewer to a build.
    std::vector<int> prefectures;
    std::string destination;
    std::string title;
    // Counted from 0, and only posts above 0 count: 3 means the fourth such post.
    int cancelAtPost = -1;  // of the install dialog's posts; -1 never
    bool confirmCancel = true;
    // At the chosen post the dialog is told that the session ends instead of having its Cancel
    // button pressed, which asks no confirmation.
    bool sessionEnd = false;
    // When false, the wizard is filled in to its last page and then rejected without pressing
    // finish.
    bool wizardFinished = true;
    // Just before the finish button is pressed, and after it (the wizard still shown).
    std::function<void(CMapWizardSheet&)> beforeFinish;
    std::function<void(CMapWizardSheet&)> afterFinish;
};

// What the hooks saw during one install, for the test to compare afterwards. The dialogs are noted
// by object name in the order they came up, with folder choosers in the same list.
struct Seen {
    std::vector<std::string> dialogs;
    std::vector<std::string> sources;  // the drop-down's entries
    int confirmations = 0;
    int installPosts = 0;
    bool animated = false;
};

// Plays the user for one whole install. It sets the hooks, dispatches the install command and
// returns when that has ended. The hooks refer to locals of this function, so the command has to
// finish, its job included, before this returns; the hooks are then cleared.
Seen runInstall(CChartSetupWnd& wnd, const Script& s) {
    Seen seen;
    // Makes the cancel land at a known point: the job's thread waits on it while the dialog deals
    // with the cancel. Without it a fast job could be over before the button is pressed.
    std::binary_semaphore acted(0);
    int posted = 0;  // on the job's thread
    FileChooserHook chooser([&](const ui::FileChooserRequest& r) -> std::vector<std::string> {
        seen.dialogs.push_back("FolderChooser");
        EXPECT_EQ(r.choice, ui::FileChoice::Folder);
        return {s.pickFolder.string()};
    });
    DialogHook hook([&](QDialog& d) -> int {
        // Noted before the dialog is handled, so an outer dialog comes before those opened while
        // it is still up: the wizard stands first, then the progress dialogs.
        seen.dialogs.push_back(d.objectName().toStdString());
        if (auto* sheet = dynamic_cast<CMapWizardSheet*>(&d)) {
            sheet->show();
            sheet->next();
            CMapWizardPage2& page = *sheet->Page2();
            if (!s.pickFolder.empty()) page.Folder()->click();
            if (s.source >= 0) {
                // The drop-down is set first so it shows the entry, then the page's handler is
                // called as for a user's choice.
                page.Drives()->setCurrentIndex(s.source);
                page.OnDriveChosen(s.source);
            }
            // Read after any folder was picked, so the list includes it.
            for (int i = 0; i < page.Drives()->count(); ++i) seen.sources.push_back(page.Drives()->itemText(i).toStdString());
            for (int code : s.prefectures) check(*sheet, {code});
            sheet->next();
            // Replaces the proposed destination. It has to come before the next step, where page 4
            // takes its title proposal from the folders found there.
            sheet->Page3()->Destination()->setText(QString::fromStdString(s.destination));
            sheet->next();
            if (!s.title.empty()) sheet->Page4()->Title()->setText(QString::fromStdString(s.title));
            if (!s.wizardFinished) return QDialog::Rejected;
            if (s.beforeFinish) s.beforeFinish(*sheet);
            // The install runs inside this click, so its progress dialogs and messages reach the
            // same hooks while this call is still under way. If it fails, the wizard is still open
            // when the click returns.
            button(*sheet, QWizard::FinishButton)->click();
            if (s.afterFinish) s.afterFinish(*sheet);
            // The sheet's own result, not a fixed Accepted, so a finish that failed and left the
            // wizard open is not reported as done.
            return sheet->result();
        }
        if (dynamic_cast<CCancelConfirmDlg*>(&d)) {
            ++seen.confirmations;
            // Answered at once without showing the dialog; the tests of the progress dialogs show
            // it for real.
            return s.confirmCancel ? QDialog::Accepted : QDialog::Rejected;
        }
        if (auto* progress = dynamic_cast<CRangeProgressDlg*>(&d)) {
            // The main window has to stay disabled while any job runs, so no second command can
            // start.
            EXPECT_FALSE(wnd.isEnabled());
            if (auto* install = dynamic_cast<CInstallProgressDlg*>(progress)) {
                const std::string status = install->StatusLabel()->text().toStdString();
                EXPECT_TRUE(status == "地図を作成しています。" || status == "地図をコピーしています。") << status;
                seen.animated = install->Animating();
                // The job waits at the chosen post until the dialog has acted on it.
                install->onPost = [&](intptr_t value) {
                    // Runs on the job's thread. Values of 0 and below are passed over before
                    // counting, here and in onProgress, which keeps the two counters in step. With
                    // cancelAtPost 3, the posts numbered 0, 1 and 2 go through and the next one
                    // waits. With -1 the counter never matches and nothing waits.
                    if (value > 0 && posted++ == s.cancelAtPost) acted.acquire();
                };
                install->onProgress = [&, install](intptr_t value) {
                    if (value <= 0) return;
                    // The dialog's side of the same count. Every positive post is counted, but
                    // only the chosen one goes on to the cancel.
                    if (seen.installPosts++ != s.cancelAtPost) return;
                    if (s.sessionEnd)
                        install->OnSessionEnd();
                    else
                        install->CancelButton()->click();
                    // Let go only after the click or the session end has returned, when a
                    // confirmation has been answered and the job told. The job therefore goes on
                    // knowing the outcome. Leaving this out would block the job for good.
                    acted.release();
                };
            } else {
                EXPECT_EQ(progress->StatusLabel()->text().toStdString(), "インストールする範囲を計算しています。");
            }
            EXPECT_EQ(progress->windowTitle().toStdString(), "インストール中...");
            // Really shown: its event loop takes the job's posts and ends with the job.
            return progress->exec();
        }
        // An unknown dialog fails the test and is rejected at once, since nobody is there to close
        // it.
        ADD_FAILURE() << "unexpected dialog " << d.objectName().toStdString();
        return QDialog::Rejected;
    });
    wnd.Dispatch(kIdInstall);
    return seen;
}

// The registered refresh message as another program sees it.
class RefreshListener {
public:
    RefreshListener() {
        EXPECT_TRUE(endpoint_.open("Listener", [this](ipc::Message) -> uint32_t {
            ++seen_;
            return 1;
        }));
        // Without this the endpoint would be open but the refresh message would not be among those
        // it receives.
        endpoint_.registerMessage(kRefreshMessage);
    }
    int seen() {
        // Goes on while messages are served and stops at the first stretch of 200 ms without one.
        // The wait is what lets a test say "once": a second broadcast arriving a little late is
        // still counted.
        while (endpoint_.serveFor(200ms)) {
        }
        return seen_;
    }

private:
    ipc::Endpoint endpoint_;
    int seen_ = 0;
};

// A main window with one map set registered and a disc in the drive. The order of the members
// matters: the probe and the disc exist before the window, and the message hook is in place before
// the body initializes the window, so no box can open on screen.
struct Install {
    DiscDrives drives;
    InstallDisc disc;
    CChartSetupWnd wnd;
    Messages messages;
    fs::path dest = root() / "maps";
    explicit Install(InstallDiscSpec spec = {}) : disc(insertDisc(std::move(spec))) {
        // Registered before the window initializes, so its list starts with this one set in slot 0
        // and the next install takes slot 1.
        torvek_testing::installMap(0, 1, makeMapSet(root() / "first", {.prefCode = "1"}).string());
        EXPECT_TRUE(wnd.Initialize());
        wnd.SetVolumeSource(volumesOf({cdrom().string()}));
        wnd.show();
        fs::create_directories(dest);
    }
    std::set<std::string> files(const fs::path& folder) {
        std::set<std::string> out;
        // Iterating a missing folder would throw. As it is, a removed folder gives the empty set,
        // and the tests can compare either way.
        if (fs::exists(folder))
            for (const auto& e : fs::directory_iterator(folder)) out.insert(e.path().filename().string());
        return out;
    }
};

TEST(InstallCommand, EveryPrefectureCopiesTheDiscsThreeFilesAndRegistersTheSet) {
    Install in;
    const Seen seen = runInstall(in.wnd, {.prefectures = {13, 14}, .destination = in.dest.string(), .title = "Full"});
    // One progress dialog: copying the whole set needs no range to be calculated first. A partial
    // install shows two.
    EXPECT_EQ(seen.dialogs, (std::vector<std::string>{"MapWizard", "Progress"}));
    EXPECT_GT(seen.installPosts, 0);
    EXPECT_TRUE(in.messages.texts.empty());
    const fs::path folder = in.dest / "Full";
    EXPECT_EQ(in.files(folder), (std::set<std::string>{"torvek.dat", "torvek.ini", "tables.dat"}));
    EXPECT_EQ(fileBytes(folder / "torvek.dat"), fileBytes(cdrom() / "torvek.dat"));
    const int slot = in.wnd.List().Find(folder.string());
    ASSERT_EQ(slot, 1);
    EXPECT_EQ(in.wnd.List()[slot].Prefectures.Format(), "13,14");
    EXPECT_EQ(in.wnd.MapView()->SelectedRow(), std::optional<int>(1));
    EXPECT_EQ(in.wnd.PrefView()->ShownPath(), folder.string());
    EXPECT_TRUE(in.wnd.isEnabled());
}

TEST(InstallCommand, SomePrefecturesBuildTheControlFileRegisterTheSetAndBroadcastOnce) {
    Install in;
    // Opened before the install, as a broadcast made earlier would not reach it.
    RefreshListener listener;
    const Seen seen = runInstall(in.wnd, {.prefectures = {13}, .destination = in.dest.string(), .title = "Tokyo"});
    EXPECT_EQ(seen.dialogs, (std::vector<std::string>{"MapWizard", "Progress", "Progress"}));
    EXPECT_TRUE(seen.animated);
    EXPECT_GT(seen.installPosts, 0);
    // The streamed text is evaluated only when the check fails, that is when there is a first
    // message to take.
    EXPECT_TRUE(in.messages.texts.empty()) << in.messages.texts.front();
    const fs::path folder = in.dest / "Tokyo";
    // A built set has no tables.dat, so its control file has to serve without one; it is opened
    // alone below.
    EXPECT_EQ(in.files(folder), (std::set<std::string>{"torvek.dat", "torvek.ini"}));
    TKControl control;
    EXPECT_EQ(control.opInitialize(folder.c_str(), true), 0);
    // The first parent lies in Tokyo and must have its raster, the fourth lies outside and must
    // have been left out. Together they show that the choice of prefecture reached the built file.
    EXPECT_GT(control.opSetCurrentToRaster(in.disc.parents[0], 20, 2), 0);
    EXPECT_EQ(control.opSetCurrentToDrawing(in.disc.parents[3]), 0) << "outside Tokyo";
    const int slot = in.wnd.List().Find(folder.string());
    ASSERT_GE(slot, 0);
    EXPECT_EQ(in.wnd.List()[slot].Prefectures.Format(), "13");
    EXPECT_EQ(listener.seen(), 1);
}

// A disc copied to the disk, picked in the wizard: some prefectures built from it; the window
// offers the folder again at the next install, where all of them copy its files.
TEST(InstallCommand, AFolderPickedInTheWizardInstallsAndIsOfferedAgain) {
    Install in;
    const fs::path copy = root() / "copied";
    fs::remove_all(copy);
    const InstallDisc disc = makeInstallDisc(copy, {.title = "Copied", .prefCode = "13,14"});
    Seen seen = runInstall(in.wnd, {.pickFolder = copy, .prefectures = {13}, .destination = in.dest.string(), .title = "Part"});
    EXPECT_EQ(seen.dialogs, (std::vector<std::string>{"MapWizard", "FolderChooser", "Progress", "Progress"}));
    // The CD-ROM drive stays first and the picked folder follows it, which makes the folder entry
    // 1 in the second install.
    EXPECT_EQ(seen.sources, (std::vector<std::string>{cdrom().string(), copy.string()}));
    EXPECT_TRUE(in.messages.texts.empty()) << in.messages.texts.front();
    const fs::path part = in.dest / "Part";
    EXPECT_EQ(in.files(part), (std::set<std::string>{"torvek.dat", "torvek.ini"}));
    TKControl control;
    ASSERT_EQ(control.opInitialize(part.c_str(), true), 0);
    EXPECT_EQ(control.opGetDiscTitleUtf8(), "Copied");
    EXPECT_GT(control.opSetCurrentToRaster(disc.parents[0], 20, 2), 0);
    int slot = in.wnd.List().Find(part.string());
    ASSERT_GE(slot, 0);
    EXPECT_EQ(in.wnd.List()[slot].Prefectures.Format(), "13");
    EXPECT_EQ(in.files(copy), (std::set<std::string>{"torvek.dat", "torvek.ini", "tables.dat"})) << "the source is only read";

    // No folder is picked this time: the window has kept it from the first install, though that
    // wizard is gone.
    seen = runInstall(in.wnd, {.source = 1, .prefectures = {13, 14}, .destination = in.dest.string(), .title = "Whole"});
    EXPECT_EQ(seen.dialogs, (std::vector<std::string>{"MapWizard", "Progress"}));
    EXPECT_EQ(seen.sources, (std::vector<std::string>{cdrom().string(), copy.string()}));
    const fs::path whole = in.dest / "Whole";
    EXPECT_EQ(fileBytes(whole / "torvek.dat"), fileBytes(copy / "torvek.dat"));
    // The two discs differ in their title, so their control files differ, and this shows the copy
    // came from the chosen source and not from the drive.
    EXPECT_NE(fileBytes(whole / "torvek.dat"), fileBytes(cdrom() / "torvek.dat"));
    slot = in.wnd.List().Find(whole.string());
    ASSERT_GE(slot, 0);
    EXPECT_EQ(in.wnd.List()[slot].Prefectures.Format(), "13,14");
}

TEST(InstallCommand, CancellingTheBuildOrEndingTheSessionLeavesNothingBehind) {
    // Both ways of stopping early must end alike: the same message and no folder. Only the session
    // end does so without asking.
    for (bool sessionEnd : {false, true}) {
        SCOPED_TRACE(sessionEnd);
        Install in;
        // The fourth positive post lies in the middle of the build, when the folder exists and
        // writing has begun.
        const Seen seen = runInstall(in.wnd, {.prefectures = {13}, .destination = in.dest.string(), .title = sessionEnd ? "Ended" : "Gone",
                                              .cancelAtPost = 3, .sessionEnd = sessionEnd});
        EXPECT_EQ(seen.confirmations, sessionEnd ? 0 : 1) << seen.installPosts;
        EXPECT_EQ(in.messages.texts, (std::vector<std::string>{"地図のインストールを中断しました。"}));
        EXPECT_FALSE(fs::exists(in.dest / (sessionEnd ? "Ended" : "Gone"))) << "the wizard's folder is removed";
        EXPECT_EQ(in.files(in.dest / "Gone"), std::set<std::string>{});
        EXPECT_EQ(in.wnd.List().Find((in.dest / "Gone").string()), -1);
        EXPECT_TRUE(in.wnd.isEnabled());
    }
}

TEST(InstallCommand, ACancelledWholeSetCopyLeavesNothingBehind) {
    Install in;
    // The first positive post is used, as a copy of small files may not send many.
    const Seen seen = runInstall(in.wnd, {.prefectures = {13, 14}, .destination = in.dest.string(), .title = "Full",
                                          .cancelAtPost = 0});
    EXPECT_EQ(seen.confirmations, 1);
    EXPECT_EQ(in.messages.texts, (std::vector<std::string>{"地図のインストールを中断しました。"}));
    EXPECT_FALSE(fs::exists(in.dest / "Full"));
    EXPECT_EQ(in.wnd.List().Find((in.dest / "Full").string()), -1);
}

TEST(InstallCommand, GoingOnAfterCancelLetsTheBuildFinish) {
    Install in;
    // The job waits at its third post while the question is answered with "go on", then runs to
    // its end as if nothing had been asked.
    const Seen seen = runInstall(in.wnd, {.prefectures = {13}, .destination = in.dest.string(), .title = "Kept",
                                          .cancelAtPost = 2, .confirmCancel = false});
    EXPECT_EQ(seen.confirmations, 1);
    EXPECT_TRUE(in.messages.texts.empty());
    EXPECT_EQ(in.files(in.dest / "Kept"), (std::set<std::string>{"torvek.dat", "torvek.ini"}));
    EXPECT_GE(in.wnd.List().Find((in.dest / "Kept").string()), 0);
}

TEST(InstallCommand, AFailedReinstallKeepsTheMapSetAndItsEntry) {
    // The disc's first unit holds a raster class the size table does not list.
    Install in({.change = [](torvek_testing::MapFolderBuilder& b, const std::vector<CTKUnitCode>& p) {
        // This unit belongs to Tokyo, so the build must read it and fails while cutting, after the
        // existing folder has been accepted as destination.
        b.unit(p[0]).rasters[0].rasterClass = 9;
    }});
    const fs::path folder = makeMapSet(in.dest / "Old", {.prefCode = "13"});
    torvek_testing::installMap(1, 1, folder.string());
    // The window read its list before this set was registered, so it has to load it again to know
    // the entry.
    in.wnd.List().Load();
    const std::vector<uint8_t> before = fileBytes(folder / "torvek.dat");
    const Seen seen = runInstall(in.wnd, {.prefectures = {13}, .destination = in.dest.string(), .title = "Old"});
    // The question about the existing folder and then the failure. The second text is the one for
    // result 65: the cutting head with the damaged source as its reason.
    ASSERT_EQ(in.messages.texts.size(), 2u);
    EXPECT_EQ(in.messages.texts[0], "指定されたフォルダが存在しています。\nこのフォルダに地図を作成してもよろしいですか？");
    EXPECT_EQ(in.messages.texts[1], "地図の切り出しに失敗しました。\n切り出し先のディスク容量が足りないかもしれません。\n\n"
                                    "インストール元の地図のデータが壊れています。\n" + cdrom().string());
    EXPECT_EQ(fileBytes(folder / "torvek.dat"), before);
    // Old files only, tables.dat among them: a failed build neither removes what was there nor
    // leaves its own work behind.
    EXPECT_EQ(in.files(folder), (std::set<std::string>{"torvek.dat", "tables.dat", "torvek.ini"}));
    EXPECT_EQ(in.wnd.List().Find(folder.string()), 1);
}

TEST(InstallCommand, AFailedWholeSetCopySaysSoAndLeavesTheFolderAsItWas) {
    Install in;
    const fs::path folder = in.dest / "Full";
    // The blocked name is the set's last file, so the others could have been copied before the
    // failure.
    fs::create_directories(folder / "tables.dat" / "in the way");
    const Seen seen = runInstall(in.wnd, {.prefectures = {13, 14}, .destination = in.dest.string(), .title = "Full"});
    // The last message, because the folder exists and the question about it came first.
    EXPECT_EQ(in.messages.texts.back(),
              "地図の作成に失敗しました。\n\n" + (folder / "tables.dat").string() + "\n同じ名前のフォルダがあります。");
    EXPECT_TRUE(fs::is_directory(folder)) << "not made by the wizard, so not removed";
    EXPECT_EQ(in.files(folder), std::set<std::string>{"tables.dat"});
    EXPECT_EQ(in.wnd.List().Find(folder.string()), -1);
}

// The disc taken out while the wizard is on its last page: the finish button says why the install
// failed, takes away the folder it made and leaves the wizard open with every choice; with the
// disc back, the same finish installs.
TEST(InstallCommand, ADiscGoneAtFinishSaysWhyAndKeepsTheWizardOpen) {
    struct Case {
        std::vector<int> prefectures;
        std::string reason;  // after the head and an empty line
    };
    // A build finds that it cannot read the source, a copy that a certain file is missing, so the
    // two give different reasons under the same head.
    const Case cases[] = {
        {{13}, "インストール元の地図を読めませんでした。ディスクが入っているか確かめてください。\n" + cdrom().string()},
        {{13, 14}, (cdrom() / "torvek.dat").string() + "\nインストール元の地図が見つかりません。ディスクが入っているか確かめてください。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefectures.size());
        Install in;
        const std::string title = "Again" + std::to_string(c.prefectures.size());
        const fs::path folder = in.dest / title;
        // A failed ASSERT leaves only the callback it stands in, not the test. The flag is set at
        // the callback's end and shows that all of it ran.
        bool checked = false;
        const Seen seen = runInstall(
            in.wnd, {.prefectures = c.prefectures, .destination = in.dest.string(), .title = title,
                     .beforeFinish = [](CMapWizardSheet&) { fs::remove_all(cdrom()); },
                     .afterFinish = [&](CMapWizardSheet& sheet) {
                         ASSERT_EQ(in.messages.texts.size(), 1u);
                         EXPECT_EQ(in.messages.texts[0], "地図の作成に失敗しました。\n\n" + c.reason);
                         EXPECT_TRUE(sheet.isVisible());
                         EXPECT_EQ(sheet.currentPage(), sheet.Page4());
                         EXPECT_EQ(sheet.Page4()->Title()->text().toStdString(), title);
                         EXPECT_EQ(sheet.Chosen.Codes(), c.prefectures);
                         EXPECT_EQ(sheet.Destination, in.dest.string());
                         EXPECT_FALSE(fs::exists(folder)) << "the folder the finish made is gone again";
                         EXPECT_TRUE(in.wnd.isEnabled());
                         EXPECT_EQ(in.wnd.List().Find(folder.string()), -1);
                         // The disc comes back with the same contents, and nothing in the wizard
                         // is entered again: the second finish has only the choices that were
                         // kept.
                         insertDisc();
                         button(sheet, QWizard::FinishButton)->click();
                         EXPECT_EQ(sheet.result(), QDialog::Accepted);
                         checked = true;
                     }});
        EXPECT_TRUE(checked);
        // Still one message: the second finish had nothing to complain about.
        EXPECT_EQ(in.messages.texts.size(), 1u);
        EXPECT_TRUE(fs::exists(folder / "torvek.dat"));
        const int slot = in.wnd.List().Find(folder.string());
        ASSERT_GE(slot, 0);
        EXPECT_EQ(in.wnd.List()[slot].Prefectures.Codes(), c.prefectures);
    }
}

TEST(InstallCommand, ACancelledWizardChangesNothing) {
    Install in;
    const Seen seen = runInstall(in.wnd, {.prefectures = {13}, .destination = in.dest.string(), .title = "No",
                                          .wizardFinished = false});
    EXPECT_EQ(seen.dialogs, (std::vector<std::string>{"MapWizard"}));
    EXPECT_EQ(in.files(in.dest), std::set<std::string>{});
    // Only the set the fixture registered.
    EXPECT_EQ(in.wnd.List().Count(), 1);
}

// The store on a full disk refuses the list with the new set: after the refusal, said with the
// store's file, a folder the wizard made goes again with all the install put there; a folder the
// user chose keeps the map, and is named.
TEST(InstallCommand, AnInstallTheStoreDoesNotListLeavesNoUnnamedFiles) {
    torvek_testing::SmallDisk disk("store-disk", {.size = "1m"});
    if (!disk.mounted()) GTEST_SKIP() << "a small filesystem is mounted only as root";
    const fs::path store = root() / "config" / "registry-machine.txt";
    // The store's file lies in config, on the small disk, while the maps go to a folder outside
    // it. The map can therefore be written in full and only the list cannot be saved.
    disk.hold(root(), {"config"});
    struct Case {
        const char* title;
        std::vector<int> prefectures;
        bool chosenFolder;  // there before the install, confirmed by the user
    };
    const Case cases[] = {{"Whole", {13, 14}, false}, {"Part", {13}, false}, {"Chosen", {13}, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // Freed before the fixture is made, because that registers its first map set in the same
        // store and would fail on the disk filled by the previous case.
        disk.free();
        Install in;
        const fs::path folder = in.dest / c.title;
        if (c.chosenFolder) fs::create_directories(folder);
        // Filled only now, when all the setting up that needs the store is done.
        ASSERT_TRUE(disk.fill());
        runInstall(in.wnd, {.prefectures = c.prefectures, .destination = in.dest.string(), .title = c.title});
        std::vector<std::string> said{std::string(kListNotSavedText) + "\n" + store.string() +
                                      "\nディスクに空きがありません。"};
        // The user's own folder adds a message at each end: the question before the install and,
        // after the refusal, the name of the folder whose map is on the disk but not in the list.
        if (c.chosenFolder) {
            said.insert(said.begin(),
                        "指定されたフォルダが存在しています。\nこのフォルダに地図を作成してもよろしいですか？");
            said.push_back(std::string(kUnlistedMapText) + "\n" + folder.string());
        }
        EXPECT_EQ(in.messages.texts, said);
        EXPECT_EQ(in.wnd.List().Find(folder.string()), -1);
        if (c.chosenFolder)
            EXPECT_TRUE(fs::exists(folder / "torvek.dat"));
        else
            EXPECT_EQ(in.files(in.dest), std::set<std::string>{}) << "nothing stays beside the listed maps";
    }
}

// ---- the progress dialogs on their own

// A job that posts the given values, waiting between them until the test lets it go on.
class ScriptedJob final : public CThreadJob {
public:
    explicit ScriptedJob(std::vector<intptr_t> posts) : posts_(std::move(posts)) {}
    // The thread runs this class's Run and reads posts_, so it has to end before these are
    // destroyed; waiting in the base destructor would come too late.
    ~ScriptedJob() override { Wait(); }

protected:
    int Run() override {
        for (intptr_t p : posts_) {
            if (IsCancelled()) break;
            PostProgress(p);
        }
        // The closing post tells the dialog how the job ended: 0 when it ran through, -1 when it
        // was cancelled. It comes last, after the percentages.
        PostProgress(IsCancelled() ? -1 : 0);
        // A value no post uses, so that GetResult can be told apart from the progress.
        return 7;
    }

private:
    std::vector<intptr_t> posts_;
};

TEST(ProgressDialog, ShowsPercentagesOnlyWhenTheyChangeAndEndsWithTheJob) {
    ScriptedJob job({5, 5, 50, 120, 100});
    CRangeProgressDlg dialog(nullptr, job, 1059, "status");
    std::vector<std::string> texts;
    // Called for the closing post as well, which leaves the label as it is. That is why the list
    // ends with one more "100%" than the job posted.
    dialog.onProgress = [&](intptr_t) { texts.push_back(dialog.PercentLabel()->text().toStdString()); };
    DialogHook hook([](QDialog& d) { return d.exec(); });
    EXPECT_EQ(dialog.PercentLabel()->text().toStdString(), " 0 %");
    EXPECT_EQ(dialog.Run(), QDialog::Accepted);
    // 5 once (the job drops the repeat), 50, 120 kept at 100, 100 (the text unchanged), the end.
    EXPECT_EQ(texts, (std::vector<std::string>{"5%", "50%", "100%", "100%", "100%"}));
    // From " 0 %" the text changes to 5%, 50% and 100%. The later 100 and the closing post find
    // the same text and do not set it again.
    EXPECT_EQ(dialog.PercentTextChanges(), 3);
    EXPECT_EQ(dialog.Bar()->value(), 100);
    EXPECT_EQ(job.GetResult(), 7);
}

TEST(ProgressDialog, TheConfirmationClosesItselfWhenTheJobEndsMeanwhile) {
    // One percentage and then the end: the shortest job that leaves time to press Cancel and still
    // ends while the question is open.
    ScriptedJob job({10});
    CInstallProgressDlg dialog(nullptr, job, 1056, "");
    bool asked = false;
    DialogHook hook([&](QDialog& d) -> int {
        if (auto* confirm = dynamic_cast<CCancelConfirmDlg*>(&d)) {
            asked = true;
            EXPECT_EQ(confirm->windowTitle().toStdString(), "中止の確認");
            EXPECT_EQ(confirm->StopButton()->text().toStdString(), "中止する");
            EXPECT_EQ(confirm->ContinueButton()->text().toStdString(), "継続する");
            // The job's last post arrives while the question is open.
            return confirm->exec();
        }
        return d.exec();
    });
    dialog.onProgress = [&](intptr_t v) {
        // The click opens the confirmation inside the handling of this post, and its event loop
        // takes the closing post.
        if (v == 10) dialog.CancelButton()->click();
    };
    // Nobody answered the question, so the job was not cancelled and the dialog ends as for a
    // finished job.
    EXPECT_EQ(dialog.Run(), QDialog::Accepted);
    EXPECT_TRUE(asked);
    EXPECT_FALSE(dialog.Animating());
}

}  // namespace install_tests
