#include "programkit/control_helpers.h"
#include "platform/ui/runners.h"
#include "programkit/favorites.h"
#include "programkit/file_properties.h"
#include "programkit/internet_shortcut.h"
#include "programkit/resource_menu.h"
#include "uicontrols/spotpick/context_menu.h"

#include "platform/com/control/tests/module/test_controls.h"
#include "platform/ui/url_opener.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

using ctltest::CLSID_Gauge;
using ctltest::kGaugeProgId;

QApplication& app() {
    static int argc = 1;
    static char name[] = "program_kit_ui_test";
    static char* argv[] = {name, nullptr};
    static QApplication* a = new QApplication(argc, argv);
    return *a;
}

struct TextCase {
    std::string text;
    bool made;
};

TEST(ControlHelpers, CreateControlFromTextTakesAProgIdOrABracedClassId) {
    app();
    QWidget host;
    const TextCase cases[] = {
        {kGaugeProgId, true},
        {CLSID_Gauge.toString(), true},
        {"{8C3B1A40-4444-4D2B", false},                     // begins as a class id but is none
        {"{00000000-0000-0000-0000-00000000F00D}", false},  // a class id nobody registered
        {"TorvekTest.Nothing.1", false},
        {"", false},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.text);
        auto site = torvek::CreateControlFromText(c.text, &host, {.id = 59648, .rect = QRect(0, 0, 80, 40)});
        ASSERT_EQ(site != nullptr, c.made);
        if (site) {
            EXPECT_EQ(site->id(), 59648);
            ASSERT_NE(site->widget(), nullptr);
            EXPECT_EQ(site->widget()->parentWidget(), &host);
        }
    }
    EXPECT_NE(torvek::CreateControlFromClsid(CLSID_Gauge, &host, {}), nullptr);
    EXPECT_NE(torvek::CreateControlByProgID(kGaugeProgId, &host, {}), nullptr);
}

TEST(Favorites, OrganizeOpensTheFolderAndSubscriptionsOpenNothing) {
    app();
    std::vector<std::string> opened;
    ui::setUrlOpener([&](const std::string& what) {
        opened.push_back(what);
        return true;
    });
    EXPECT_TRUE(torvek::OrganizeFavorites(nullptr, "/home/user/.local/share/torvek/Favorites"));
    torvek::OpenSubscriptionsFolder(nullptr);
    torvek::UpdateAllSubscriptions();
    EXPECT_FALSE(torvek::OrganizeFavorites(nullptr, ""));
    ui::setUrlOpener({});
    EXPECT_EQ(opened, (std::vector<std::string>{"/home/user/.local/share/torvek/Favorites"}));
}

// A main window that owns its context menus.
class MenuOwner : public QMainWindow, public dirclient::ContextMenuOwner {
public:
    void initMenuPopup(QMenu*, int popupIndex) override { prepared.push_back(popupIndex); }
    void onMenuCommand(int commandId) override { commands.push_back(commandId); }
    std::vector<int> prepared;
    std::vector<int> commands;
};

std::unique_ptr<dirclient::ContextMenuTable> twoPopups() {
    auto table = std::make_unique<dirclient::ContextMenuTable>();
    dirclient::addMenuCommand(table->addPopup("地図"), "コピー", 57634);
    dirclient::addMenuCommand(table->addPopup("ウェブ"), "戻る", 32877);
    return table;
}

TEST(ResourceMenu, ThePopupByIndexAtThePointTheCursorOrBesideTheClientOrigin) {
    app();
    torvek::registerResourceMenu(170, twoPopups);
    MenuOwner frame;
    auto* pane = new QWidget;
    frame.setCentralWidget(pane);
    frame.setGeometry(40, 30, 400, 300);
    frame.show();
    struct PlaceCase {
        std::optional<QPoint> point;
        QPoint expected;
    };
    const PlaceCase places[] = {
        {QPoint(120, 90), QPoint(120, 90)},
        {std::nullopt, QCursor::pos()},
        {dirclient::kKeyboardMenuPoint, pane->mapToGlobal(QPoint(0, 0)) + QPoint(5, 5)},
    };
    for (const PlaceCase& place : places) {
        ASSERT_TRUE(torvek::TrackResourceMenu(pane, 170, 1, place.point));
        auto* shown = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(shown, nullptr);
        ASSERT_FALSE(shown->actions().isEmpty());
        EXPECT_EQ(shown->actions().first()->text(), QString("戻る"));
        EXPECT_EQ(shown->pos(), place.expected);
        shown->actions().first()->trigger();
        shown->close();
        QApplication::processEvents();
    }
    // No owner given: the pane's main window prepared each popup and received its commands.
    EXPECT_EQ(frame.prepared, (std::vector<int>{1, 1, 1}));
    EXPECT_EQ(frame.commands, (std::vector<int>{32877, 32877, 32877}));
    EXPECT_FALSE(torvek::TrackResourceMenu(pane, 170, 2));
    EXPECT_FALSE(torvek::TrackResourceMenu(pane, 171, 0));
    torvek::registerResourceMenu(170, {});
    EXPECT_FALSE(torvek::TrackResourceMenu(pane, 170, 0));
}

TEST(Favorites, AddWritesAShortcutIntoTheChosenSubFolder) {
    app();
    namespace fs = std::filesystem;
    const fs::path favorites = fs::temp_directory_path() / "Favorites";
    fs::remove_all(favorites);
    fs::create_directories(favorites / "地図");
    fs::create_directories(favorites / "旅行");
    struct AddCase {
        const char* typed;  // null: cancel
        int folderIndex;
        bool added;
        fs::path file;
    };
    const AddCase cases[] = {
        {"東京駅", 2, true, favorites / "旅行" / "東京駅.url"},
        {"本社", 0, true, favorites / "本社.url"},
        {nullptr, 1, false, {}},
        {"../外", 0, false, {}},  // a title that would leave the folder
    };
    for (const AddCase& c : cases) {
        std::vector<std::string> offered;
        ui::setDialogHook([&](QDialog& dialog) {
            auto* list = dialog.findChild<QComboBox*>("folder");
            for (int i = 0; i < list->count(); ++i) offered.push_back(list->itemText(i).toStdString());
            if (!c.typed) return int(QDialog::Rejected);
            EXPECT_EQ(dialog.findChild<QLineEdit*>("title")->text(), QString("ページ"));
            dialog.findChild<QLineEdit*>("title")->setText(c.typed);
            list->setCurrentIndex(c.folderIndex);
            return int(QDialog::Accepted);
        });
        std::string title = "ページ";
        std::string folder = favorites.string();
        EXPECT_EQ(torvek::AddToFavorites(nullptr, "tk://torvek/start/", title, folder), c.added);
        ui::setDialogHook({});
        EXPECT_EQ(offered, (std::vector<std::string>{"お気に入り", "地図", "旅行"}));
        if (c.added) {
            EXPECT_EQ(folder, c.file.string());
            EXPECT_EQ(title, c.typed);
            std::string url;
            EXPECT_EQ(torvek::ReadInternetShortcutUrl(c.file, url), com::S_OK);
            EXPECT_EQ(url, "tk://torvek/start/");
        } else {
            EXPECT_EQ(folder, favorites.string());
        }
    }
    EXPECT_FALSE(fs::exists(favorites.parent_path() / "外.url"));
    fs::remove_all(favorites);
}

TEST(FileProperties, TheDialogShowsNameFolderSizeTimeAndReadOnly) {
    app();
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "props";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / "東京.lls";
    std::ofstream(file) << std::string(1234, 'x');
    std::map<std::string, std::string> shown;
    ui::setDialogHook([&](QDialog& dialog) {
        for (QLabel* label : dialog.findChildren<QLabel*>())
            if (!label->objectName().isEmpty()) shown[label->objectName().toStdString()] = label->text().toStdString();
        return int(QDialog::Accepted);
    });
    ASSERT_TRUE(torvek::ShowFileProperties(nullptr, file));
    EXPECT_EQ(shown["name"], "東京.lls");
    EXPECT_EQ(shown["folder"], std::filesystem::canonical(folder).string());
    EXPECT_EQ(shown["size"], "1234 バイト");
    EXPECT_EQ(shown["modified"].size(), 19u) << shown["modified"];
    EXPECT_EQ(shown["readOnly"], "いいえ");
    EXPECT_EQ(shown.count("readOnlyReason"), 0u);
    // Read-only, and why: the file's own permissions, or its folder's (a database cannot be written
    // there either), judged by the bits also for an administrator.
    constexpr auto kWrite = std::filesystem::perms::owner_write | std::filesystem::perms::group_write |
                            std::filesystem::perms::others_write;
    const std::filesystem::path inClosed = folder / "closed" / "大阪.dbm";
    std::filesystem::create_directories(inClosed.parent_path());
    std::ofstream(inClosed) << "x";
    std::filesystem::permissions(file, kWrite, std::filesystem::perm_options::remove);
    std::filesystem::permissions(inClosed.parent_path(), kWrite, std::filesystem::perm_options::remove);
    const std::pair<std::filesystem::path, const char*> cases[] = {
        {file, "ファイルに書き込む権限がありません。"},
        {inClosed, "ファイルのあるフォルダーに書き込む権限がありません。"},
    };
    for (const auto& [path, reason] : cases) {
        SCOPED_TRACE(path.string());
        shown.clear();
        ASSERT_TRUE(torvek::ShowFileProperties(nullptr, path));
        EXPECT_EQ(shown["readOnly"], "はい");
        EXPECT_EQ(shown["readOnlyReason"], reason);
    }
    std::filesystem::permissions(inClosed.parent_path(), kWrite, std::filesystem::perm_options::add);
    shown.clear();
    EXPECT_FALSE(torvek::ShowFileProperties(nullptr, folder / "missing.lls"));
    EXPECT_TRUE(shown.empty());
    ui::setDialogHook({});
    std::filesystem::remove_all(folder);
}

}  // namespace
