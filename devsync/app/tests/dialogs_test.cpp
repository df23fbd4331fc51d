// The main dialog, the drive dialog and the database page offscreen in process: the registered
// engine control and services of the test's data root, every message box and modal run answered
// by the hooks.
#include "devsync/app/devsync_settings.h"
#include "devsync/app/main_dialog.h"
#include "devsync/app/shared_pages.h"
#include "devsync/files/volume_source.h"

#include "appservices/appservices_interfaces.h"
#include "platform/com/class_registry.h"
#include "platform/ui/message_box.h"
#include "platform/ui/runners.h"
#include "reclib/mwdb_interface.h"
#include "testing/data_root.h"
#include "testing/program/program_run.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace {

using namespace devsync;
namespace fs = std::filesystem;
using Paths = std::vector<std::string>;

// Stands in for the user at message boxes while it lives: each text is kept in the order shown and
// the box is answered with OK. The hook holds this object's address, so the object must stay where
// it was made, and the destructor clears the hook before that address goes stale.
struct Messages {
    Paths texts;
    Messages() {
        ui::setMessageBoxHook([this](const ui::MessageBoxRequest& r) {
            texts.push_back(r.text);
            return ui::IDOK;
        });
    }
    ~Messages() { ui::setMessageBoxHook({}); }
};

// Answers modal runs for the length of one scope: the function is handed the dialog, and what it
// returns is taken as the result of the run. Clearing in the destructor also covers a test that
// leaves early through an ASSERT, which matters because such functions capture the test's locals
// by reference.
struct DialogHook {
    explicit DialogHook(ui::DialogHook hook) { ui::setDialogHook(std::move(hook)); }
    ~DialogHook() { ui::setDialogHook({}); }
};

// The database is closed again before the path is handed out, so that the dialog under test can be
// the one to open it. EXPECT is used because the ASSERT macros need a function that returns void.
std::string makeDatabase(const std::string& name) {
    const fs::path p = torvek_testing::dataRoot() / name;
    reclib::CMWDBInterface maker;
    EXPECT_EQ(maker.CreateDB(p.string()), reclib::kOk);
    EXPECT_EQ(maker.CloseDB(), reclib::kOk);
    return p.string();
}

// Gives the drive dialog a fixed list in place of the machine's own volumes, so the result does
// not depend on what is mounted where the test runs.
class ListedVolumes final : public VolumeSource {
public:
    explicit ListedVolumes(std::vector<MountedVolume> volumes) : volumes_(std::move(volumes)) {}
    std::vector<MountedVolume> volumes() const override { return volumes_; }

private:
    std::vector<MountedVolume> volumes_;
};

// Two temporary folders stand for a fixed disk and a card.
std::unique_ptr<VolumeSource> cards(std::string& disk, std::string& card) {
    const fs::path root = torvek_testing::dataRoot();
    fs::create_directories(root / "disk");
    fs::create_directories(root / "card");
    disk = (root / "disk").string();
    card = (root / "card").string();
    // The last field tells the two apart: false for the fixed disk, true for the card. Callers get
    // the two paths through the reference parameters, which are filled before the source is built
    // from them.
    return std::make_unique<ListedVolumes>(std::vector<MountedVolume>{{"disk", disk, false}, {"CARD", card, true}});
}

TEST(MainDialog, AnEngineControlThatCannotBeMadeEndsTheDialogWithItsMessage) {
    Messages messages;
    CDevSyncApp app;
    // The program id names a control that is not registered, so creation fails while everything
    // else in the application is as usual.
    CDevSyncDlg dialog(app, {.engineProgId = "RecGrid.NoSuchEngineCtrl.1"});
    EXPECT_FALSE(dialog.Initialize());
    EXPECT_EQ(messages.texts, (Paths{PartMissingText(kEngineMissingWhat, "DBMEngine")}));
    EXPECT_EQ(dialog.Engine(), nullptr);
    // The database itself is a good one, so the refusal can only come from the missing engine. A
    // dialog whose Initialize failed has to survive this call without using the null engine.
    EXPECT_FALSE(dialog.OpenUserDatabase(makeDatabase("a.dbm")));
}

TEST(MainDialog, TakesTheThemeColoursAndHidesTheEngineControl) {
    auto settings = com::createInstance<appservices::ICommonSettings>("qRC.Torvek.CommonSettingsObject.5");
    ASSERT_TRUE(settings);
    // The colours are stored before the dialog is made, because it takes them over during its own
    // setup. "#123456" has to arrive as red 0x12, green 0x34 and blue 0x56; six different digits
    // would show swapped channels.
    ASSERT_EQ(settings->put_ThemeColor(com::Bstr("#123456").get()), com::S_OK);
    ASSERT_EQ(settings->put_ThemeColor2(com::Bstr("#A0B0C0").get()), com::S_OK);
    CDevSyncApp app;
    CDevSyncDlg dialog(app);
    ASSERT_TRUE(dialog.Initialize());
    EXPECT_EQ(dialog.Banner()->top(), QColor(0x12, 0x34, 0x56));
    EXPECT_EQ(dialog.Banner()->bottom(), QColor(0xA0, 0xB0, 0xC0));
    EXPECT_EQ(dialog.windowTitle().toStdString(), "デバイスシンク");
    // The dialog is never shown here, so plain isVisible would be false for every child.
    // isVisibleTo asks instead whether the child would appear once the dialog is shown, which is
    // false only for one that was hidden on purpose.
    for (QWidget* child : dialog.findChildren<QWidget*>())
        if (child->objectName() == "1029") { EXPECT_FALSE(child->isVisibleTo(&dialog)); }
}

// バージョン情報 shows the program's own icon, the one its window shows, and not the desktop's
// picture of an executable file.
TEST(MainDialog, AboutShowsTheProgramsOwnIcon) {
    Messages messages;
    QApplication::setWindowIcon(ProgramIcon());  // as the program does at start
    QImage shown;
    ui::setDialogHook([&](QDialog& d) {
        // If the dialog has no such label, or is never run, the image stays null and the size
        // comparison further down fails, since the program's own icon is checked to be non-null
        // first.
        if (const QLabel* icon = d.findChild<QLabel*>(QStringLiteral("icon"))) shown = icon->pixmap().toImage();
        return static_cast<int>(QDialog::Rejected);
    });
    CDevSyncApp app;
    CDevSyncDlg dialog(app);
    ASSERT_TRUE(dialog.Initialize());
    dialog.Button(kIdAbout)->click();
    ui::setDialogHook({});
    // QWidget::windowIcon falls back to the application's icon when the widget has none. Emptying
    // that one first means the later check on the dialog's icon passes only if the dialog carries
    // its own.
    QApplication::setWindowIcon(QIcon());
    EXPECT_TRUE(messages.texts.empty());
    // Equality of QImage also compares the pixel format, and a pixmap may come back in another
    // one, so every image is brought to ARGB32 before it is compared.
    const QImage own = ProgramIcon().pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(own.isNull());
    ASSERT_EQ(shown.size(), own.size());
    EXPECT_EQ(shown.convertToFormat(QImage::Format_ARGB32), own);
    EXPECT_EQ(dialog.windowIcon().pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32), own);
    // The picture the desktop gives for the running executable. It has to differ from the
    // program's icon, or the equality above could not tell the right picture from the wrong one.
    const QImage sheet = QFileIconProvider()
                             .icon(QFileInfo(QCoreApplication::applicationFilePath()))
                             .pixmap(32, 32)
                             .toImage()
                             .convertToFormat(QImage::Format_ARGB32);
    EXPECT_NE(sheet, own);
}

TEST(MainDialog, WizardButtonsRunTheirCommandOrSayTheyAreNotAvailable) {
    Messages messages;
    CDevSyncApp app;
    CDevSyncDlg dialog(app);
    ASSERT_TRUE(dialog.Initialize());
    // Two captions, 書き出す and 読み込む, each stand on two buttons, so a button is identified by its id
    // and the caption is only checked against it.
    const std::pair<int, const char*> buttons[] = {{4009, "書き出す"}, {4010, "読み込む"}, {4011, "オープニング作成"},
                                                   {4012, "書き出す"}, {4013, "読み込む"}, {4015, "マップデータ削除"},
                                                   {4014, "ヘルプ"},  {1, "終了"},       {16, "バージョン情報(&A)..."}};
    for (const auto& [id, text] : buttons) {
        ASSERT_NE(dialog.Button(id), nullptr) << id;
        EXPECT_EQ(dialog.Button(id)->text().toStdString(), text) << id;
    }
    int runs = 0;
    // Only this button is given a command. The click must run it once and show no message, while
    // the camera import button below has none and must show the text for unavailable functions.
    dialog.SetCommand(kIdNaviExport, [&] { ++runs; });
    dialog.Button(kIdNaviExport)->click();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(messages.texts.empty());
    dialog.Button(kIdCameraImport)->click();
    EXPECT_EQ(messages.texts, (Paths{"この機能はまだ使用できません"}));
    dialog.show();
    dialog.Button(kIdClose)->click();
    // QDialog's result starts as Rejected, so Accepted here can only come from the click on the
    // close button.
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST(MainDialog, OpensRealDatabasesAndKeepsTheRecentListInStep) {
    Messages messages;
    CDevSyncApp app;
    CDevSyncDlg dialog(app);
    ASSERT_TRUE(dialog.Initialize());
    const std::string first = makeDatabase("first.dbm");
    const std::string second = makeDatabase("second.dbm");
    EXPECT_TRUE(dialog.OpenUserDatabase(first));
    EXPECT_TRUE(dialog.OpenUserDatabase(second));  // the first is closed on the way
    EXPECT_TRUE(dialog.Engine()->IsDBOpen());
    // The list runs from the newest to the oldest, so the database opened last stands first.
    EXPECT_EQ(app.recent.entries(), (Paths{second, first}));

    const fs::path text = torvek_testing::dataRoot() / "notes.dbm";
    std::ofstream(text) << "not a database\n";
    // Entered by hand so that its removal can be seen: the list is notes, second, first before the
    // failed open and second, first after it.
    app.recent.Add(text.string());
    EXPECT_FALSE(dialog.OpenUserDatabase(text.string()));
    EXPECT_EQ(messages.texts, (Paths{"データベースではありません\n" + text.string()}));
    EXPECT_EQ(app.recent.entries(), (Paths{second, first}));
    // The open one was closed before the failed open.
    EXPECT_FALSE(dialog.Engine()->IsDBOpen());
    // With nothing open, closing reports false; the same call returns true further down, once a
    // database is open again.
    EXPECT_FALSE(dialog.CloseUserDatabase());

    EXPECT_TRUE(dialog.OpenUserDatabase(first));
    // Opening a listed database moves its entry to the front instead of adding another: second,
    // first becomes first, second.
    EXPECT_EQ(app.recent.entries(), (Paths{first, second}));
    EXPECT_TRUE(dialog.CloseUserDatabase());
    EXPECT_FALSE(dialog.Engine()->IsDBOpen());
}

TEST(MainDialog, ADatabaseHeldByAnotherProcessShowsItsTextAndLeavesTheRecentList) {
    Messages messages;
    CDevSyncApp app;
    CDevSyncDlg dialog(app);
    ASSERT_TRUE(dialog.Initialize());
    const std::string held = makeDatabase("held.dbm");
    app.recent.Add(held);
    // Another process takes the database's lock the way a program that opened it holds it.
    struct stat info {};
    // The lock's name is built from the file's device and inode numbers, so it belongs to the file
    // itself and not to the spelling of its path. It must match the name the engine builds, digit
    // for digit, or the two processes would not meet.
    ASSERT_EQ(::stat(held.c_str(), &info), 0);
    // The prefix takes 21 characters, the two numbers at most 16 hexadecimal digits each, and the
    // hyphen and the final zero two more: 55 at the longest. The casts give %llx the type it needs
    // whatever the platform uses for the two fields.
    char lock[80];
    std::snprintf(lock, sizeof lock, "RecLib.ExclusiveCtrl.%llx-%llx", static_cast<unsigned long long>(info.st_dev),
                  static_cast<unsigned long long>(info.st_ino));
    torvek_testing::ProgramRun holder({.program = "ipc_peer",
                                       .arguments = {"first", "--lock", lock, "--no-endpoint"},
                                       .environment = {{"TORVEK_HOME", torvek_testing::dataRoot().string()}}});
    ASSERT_TRUE(holder.start()) << holder.error();
    // The open below must not start before the other process has the lock, or it would succeed;
    // starting the process alone does not promise that.
    ASSERT_TRUE(holder.waitFor("locked")) << holder.error();

    EXPECT_FALSE(dialog.OpenUserDatabase(held));
    EXPECT_EQ(messages.texts, (Paths{"データベースが排他オープン出来ません\n" + held}));
    // The entry added above is gone: an open refused for the lock drops the path from the list,
    // just as an open of a file that is no database does.
    EXPECT_TRUE(app.recent.entries().empty());
    EXPECT_FALSE(dialog.Engine()->IsDBOpen());

    holder.end();
    // The same file opens once the holder has ended, which shows that the lock alone caused the
    // refusal. Success also puts the path back on the list.
    EXPECT_TRUE(dialog.OpenUserDatabase(held));
    EXPECT_EQ(app.recent.entries(), (Paths{held}));
}

TEST(SelectDrive, StartsOnTheStoredCardElseTheFirstAndAnswersTheChosenOne) {
    const fs::path copy = torvek_testing::dataRoot() / "copy of a card";
    fs::create_directories(copy);
    struct Case {
        std::string stored;  // "card", "disk" and "copy" stand for the folders
        int expectedIndex;
        const char* chosen;
    };
    // The fixed disk is never offered, not even when the profile names it; a folder the profile
    // names is offered after the cards.
    const Case cases[] = {{"card", 0, "card"}, {"card/", 0, "card"}, {"disk", 0, "card"}, {"E:", 0, "card"},
                          {"", 0, "card"},     {"/nowhere", 0, "card"}, {"/", 0, "card"}, {"copy", 1, "copy"}};
    for (const Case& c : cases) {
        std::string disk, card;
        auto source = cards(disk, card);
        // Must follow the call to cards, which fills in the real paths. Whatever comes after
        // "card" is kept, so "card/" becomes the card's path with a trailing slash and tests that
        // both spellings find the same entry.
        const std::string stored = c.stored.starts_with("card") ? card + c.stored.substr(4)
                                   : c.stored == "disk"          ? disk
                                   : c.stored == "copy"          ? copy.string()
                                                                 : c.stored;
        // -2 means the hook never ran and -3 that the dialog had no such combo box. Neither can be
        // mistaken for -1, which QComboBox uses when nothing is selected.
        int seen = -2;
        int count = -2;
        std::string title;
        DialogHook hook([&](QDialog& d) {
            title = d.windowTitle().toStdString();
            auto* combo = d.findChild<QComboBox*>("4008");
            seen = combo ? combo->currentIndex() : -3;
            count = combo ? combo->count() : -3;
            return int(QDialog::Accepted);
        });
        const std::optional<std::string> chosen = SelectDrive(nullptr, stored, std::move(source));
        EXPECT_EQ(title, "ドライブ選択");
        EXPECT_EQ(seen, c.expectedIndex) << c.stored;
        EXPECT_EQ(count, c.stored == "copy" ? 2 : 1) << c.stored;
        ASSERT_TRUE(chosen.has_value());
        // The answer ends in exactly one slash, whether or not the stored name had one.
        EXPECT_EQ(*chosen, (std::string(c.chosen) == "card" ? card : copy.string()) + "/") << c.stored;
    }
    std::string disk, card;
    DialogHook cancel([](QDialog&) { return int(QDialog::Rejected); });
    EXPECT_FALSE(SelectDrive(nullptr, "", cards(disk, card)).has_value());
}

// The フォルダ... button: the folder chosen is listed and selected; the root is refused by name.
TEST(SelectDrive, AFolderChosenStandsForTheCard) {
    Messages messages;
    const fs::path copy = torvek_testing::dataRoot() / "card folder";
    fs::create_directories(copy);
    // One answer for each click, taken from the front: first the root, which is refused, then the
    // folder that is accepted.
    std::vector<std::string> answers = {"/", copy.string()};
    std::vector<std::string> starts;
    ui::setFileChooserHook([&](const ui::FileChooserRequest& r) {
        EXPECT_EQ(r.choice, ui::FileChoice::Folder);
        EXPECT_EQ(r.title, kChooseCardFolderTitle);
        starts.push_back(r.folder);
        const std::string next = answers.front();
        answers.erase(answers.begin());
        return std::vector<std::string>{next};
    });
    std::string disk, card;
    DialogHook hook([&](QDialog& d) {
        auto* button = d.findChild<QPushButton*>(kIdCardFolderButton);
        EXPECT_NE(button, nullptr);
        // EXPECT does not stop the function, so a missing button is caught here before it is used;
        // the Rejected result then fails the test at the check on the answer.
        if (!button) return int(QDialog::Rejected);
        button->click();  // the root: refused, the card stays chosen
        button->click();
        return int(QDialog::Accepted);
    });
    const std::optional<std::string> chosen = SelectDrive(nullptr, "", cards(disk, card));
    ui::setFileChooserHook({});
    ASSERT_TRUE(chosen);
    EXPECT_EQ(*chosen, copy.string() + "/");
    // Both choosers start in the card's folder: the refused root left the selection where it was.
    EXPECT_EQ(starts, (Paths{card + "/", card + "/"}));
    EXPECT_EQ(messages.texts, (Paths{std::string(kNotCardFolderText) + "\n/\n" + kCardFolderDiskTopText}));
}

// An engine that fails every open with the code given.
struct FailingEngine final : UserDatabaseEngine {
    // Zero counts as success: the browse test passes it, and its page then validates.
    int32_t result;
    explicit FailingEngine(int32_t r) : result(r) {}
    bool IsDBOpen() override { return false; }
    bool CloseDB() override { return false; }
    int32_t OpenDB(const std::string&) override { return result; }
};

TEST(DatabasePage, ClearsThePathOnEntryRefusesItEmptyAndAfterAFailedOpen) {
    Messages messages;
    FailingEngine engine(0x10000001);
    RecentDatabaseList recent;
    recent.Add("/d/older.dbm");
    recent.Add("/home/user/documents/torvek/databases/spots.dbm");
    CDatabasePage page(engine, recent);
    ASSERT_EQ(page.RecentList()->count(), 2);
    // The newest entry is the first row. A long path is shortened in the middle for display: the
    // first folder and the last two parts stay, with dots between them.
    EXPECT_EQ(page.RecentList()->item(0)->text().toStdString(), "/home.../databases/spots.dbm");

    page.PathEdit()->setText("/left/over.dbm");
    // QWizard calls this when the page is entered, and the test calls it directly. Text left from
    // an earlier visit must not pass as a choice.
    page.initializePage();
    EXPECT_EQ(page.PathEdit()->text(), "");
    EXPECT_FALSE(page.validatePage());
    EXPECT_EQ(messages.texts, (Paths{"ファイル名が設定されていません"}));

    // Selecting a row copies its path into the edit field, which is what validatePage reads.
    page.RecentList()->setCurrentRow(1);
    EXPECT_EQ(page.PathEdit()->text().toStdString(), "/d/older.dbm");
    EXPECT_FALSE(page.validatePage());
    // The file is not there: the message names it rather than calling it no database.
    EXPECT_EQ(messages.texts.back(), std::string(kDatabaseMissingText) + "\n/d/older.dbm");
    EXPECT_EQ(page.PathEdit()->text(), "");
    // The failed path leaves both places, the edit field and the list, so two rows become one.
    EXPECT_EQ(page.RecentList()->count(), 1);
}

TEST(DatabasePage, BrowseStartsInTheDatabasesFolderAndCopiesTheChoice) {
    FailingEngine engine(0);
    RecentDatabaseList recent;
    CDatabasePage page(engine, recent);
    std::string asked;
    ui::setFileChooserHook([&](const ui::FileChooserRequest& r) {
        EXPECT_EQ(r.choice, ui::FileChoice::Open);
        asked = r.title + "|" + r.filter;
        EXPECT_FALSE(r.folder.empty());
        // No file is made at this path. The engine answers with success, so the page accepts the
        // choice and enters it in the recent list.
        return std::vector<std::string>{r.folder + "/chosen.dbm"};
    });
    page.OnBrowse();
    ui::setFileChooserHook({});
    EXPECT_EQ(asked, "データベースを開く|データベースファイル (*.dbm)");
    EXPECT_TRUE(page.PathEdit()->text().endsWith("/chosen.dbm"));
    EXPECT_TRUE(page.validatePage());
    EXPECT_EQ(recent.entries().size(), 1u);
}

}  // namespace
