// Every window of the three installers as a user first sees it, offscreen in process with Qt's
// translation loaded as the programs load it: each button a user can see speaks Japanese (Qt's own
// 戻る/次へ/キャンセル/はい among them), no label shows a mnemonic's "&" as it stands, and the folder
// browsers carry a one-line title and open in the home's data folders.
#include "devsync/files/volume_source.h"
#include "installers/chartsetup/install_progress.h"
#include "installers/chartsetup/main_window.h"
#include "installers/chartsetup/map_wizard.h"
#include "installers/chartsetupce/app/dsc_map_wizard.h"
#include "installers/chartsetupce/app/properties_dialog.h"
#include "installers/chartsetupce/send_dialogs.h"
#include "installers/contentsetup/address_page.h"
#include "installers/contentsetup/data_locations.h"
#include "installers/contentsetup/guide_page.h"
#include "installers/contentsetup/install_progress.h"
#include "installers/contentsetup/main_window.h"
#include "platform/paths/data_root.h"
#include "platform/ui/message_box.h"
#include "platform/ui/qt_translations.h"
#include "platform/ui/runners.h"
#include "testing/data_root.h"
#include "testing/japanese_text.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QWizard>

#include <filesystem>
#include <functional>

namespace {

namespace fs = std::filesystem;
using torvek_testing::isJapaneseText;

// What a window shows: its visible buttons' texts (a wizard's 戻る/次へ/完了/キャンセル whether or not
// the page shows them yet) and its labels that show an "&".
struct Words {
    QStringList buttons;
    QStringList literalMnemonics;
    // The words of a window's second look (another page or tab) joined to the first.
    Words& operator<<(const Words& more) {
        buttons << more.buttons;
        literalMnemonics << more.literalMnemonics;
        return *this;
    }
};

Words look(QWidget& window) {
    window.show();
    QApplication::processEvents();
    Words words{torvek_testing::visibleButtonTexts(window), torvek_testing::literalMnemonicLabels(window)};
    if (auto* wizard = qobject_cast<QWizard*>(&window))
        for (auto which : {QWizard::BackButton, QWizard::NextButton, QWizard::FinishButton, QWizard::CancelButton})
            words.buttons << wizard->button(which)->text();
    return words;
}

class NoVolumes final : public devsync::VolumeSource {
public:
    std::vector<devsync::MountedVolume> volumes() const override { return {}; }
};

// The folder browser a click opens, as the dialog runner gets it.
struct FolderDialogSeen {
    QString title;
    fs::path folder;
    Words words;
};

// No one answers a modal window the case does not look at: it is closed at once.
void closeOtherDialogs() {
    ui::setDialogHook([](QDialog&) { return int(QDialog::Rejected); });
    ui::setMessageBoxHook([](const ui::MessageBoxRequest& r) { return ui::defaultAnswer(r.buttons); });
}

FolderDialogSeen clickForFolderDialog(QPushButton* browse) {
    FolderDialogSeen seen;
    ui::setDialogHook([&](QDialog& d) {
        auto& files = dynamic_cast<QFileDialog&>(d);
        seen.title = files.windowTitle();
        seen.folder = files.directory().absolutePath().toStdString();
        seen.words = look(files);
        return int(QDialog::Rejected);
    });
    browse->click();
    closeOtherDialogs();
    return seen;
}

class DialogWords : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(ui::loadQtTranslations());
        closeOtherDialogs();
    }
    void TearDown() override {
        ui::setDialogHook({});
        ui::setMessageBoxHook({});
    }
};

TEST_F(DialogWords, EveryVisibleButtonIsJapaneseAndNoLabelShowsItsAmpersand) {
    const struct {
        const char* what;
        std::function<Words()> open;
    } cases[] = {
        {"ChartSetup main window",
         [] {
             chartsetup::CChartSetupWnd window;
             window.Initialize();
             return look(window);
         }},
        {"ChartSetup install wizard, both first pages",
         [] {
             chartsetup::CMapWizardSheet sheet(nullptr, torvek_testing::dataRoot().string(),
                                               [] { return std::make_unique<NoVolumes>(); });
             Words words = look(sheet);
             sheet.next();
             const Words second = look(sheet);
             words << second;
             return words;
         }},
        {"ChartSetup cancel question",
         [] {
             chartsetup::CCancelConfirmDlg dialog(nullptr);
             return look(dialog);
         }},
        {"ContentSetup facility and address pages",
         [] {
             contentsetup::CContentSetupDialog window;
             window.OnInitDialog();
             Words words = look(window);
             window.Tabs()->setCurrentIndex(1);
             const Words address = look(window);
             words << address;
             return words;
         }},
        {"ContentSetup progress",
         [] {
             contentsetup::CInstallProgressDialog dialog;
             return look(dialog);
         }},
        {"ContentSetup question box",
         [] {
             // The real box, looked at from inside its own modal run.
             ui::setMessageBoxHook({});
             Words words;
             QTimer::singleShot(0, [&words] {
                 auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
                 if (!box) return;
                 words = look(*box);
                 box->done(QDialog::Rejected);
             });
             contentsetup::AskYesNo(contentsetup::kAddressInstallQuestion);
             closeOtherDialogs();
             return words;
         }},
        {"ContentSetup folder browser",
         [] {
             contentsetup::CContentSetupDialog window;
             window.OnInitDialog();
             window.show();
             return clickForFolderDialog(window.GuidePage()->findChild<QPushButton*>("browseSource")).words;
         }},
        {"ChartSetupCE camera wizard, both pages",
         [] {
             chartsetupce::CDSCMapWizard wizard(nullptr, std::make_unique<NoVolumes>());
             wizard.restart();
             Words words = look(wizard);
             wizard.next();
             const Words second = look(wizard);
             words << second;
             return words;
         }},
        {"ChartSetupCE map properties",
         [] {
             chartsetupce::CMapPropertiesDialog dialog;
             return look(dialog);
         }},
        {"ChartSetupCE same name",
         [] {
             chartsetupce::CSameNameDialog dialog("地図");
             return look(dialog);
         }},
        {"ChartSetupCE send progress",
         [] {
             chartsetupce::CSendProgressDialog dialog(nullptr);
             return look(dialog);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Words words = c.open();
        EXPECT_FALSE(words.buttons.isEmpty());
        QStringList english;
        for (const QString& text : words.buttons)
            if (!isJapaneseText(text)) english << text;
        EXPECT_EQ(english, QStringList()) << words.buttons.join(" | ").toStdString();
        EXPECT_EQ(words.literalMnemonics, QStringList());
    }
}

// The folder browsers of ContentSetup's pages, on a fresh home: no drive letters or second line in
// the title, and the home's data folder to start in (the local data folder is not made yet).
TEST_F(DialogWords, ContentSetupsFolderBrowsersOpenInTheHomesDataFolder) {
    fs::create_directories(paths::dataDir());
    const fs::path data = fs::canonical(paths::dataDir());
    ASSERT_FALSE(fs::exists(data / "LocalData")) << "a fresh home";
    contentsetup::CContentSetupDialog window;
    window.OnInitDialog();
    window.show();
    const struct {
        QWidget* page;
        const char* button;
        const char* title;
    } cases[] = {
        {window.GuidePage(), "browseSource", contentsetup::kSourceBrowseTitle},
        {window.GuidePage(), "browseDestination", contentsetup::kDestinationBrowseTitle},
        {window.AddressPage(), "browseSource", contentsetup::kSourceBrowseTitle},
        {window.AddressPage(), "browseDestination", contentsetup::kDestinationBrowseTitle},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        auto* button = c.page->findChild<QPushButton*>(c.button);
        ASSERT_TRUE(button);
        const FolderDialogSeen seen = clickForFolderDialog(button);
        EXPECT_EQ(seen.title.toStdString(), c.title);
        EXPECT_FALSE(seen.title.contains('\n') || seen.title.contains(QStringLiteral("例")) || seen.title.contains(':'));
        EXPECT_EQ(fs::canonical(seen.folder), data);
    }
}

}  // namespace
