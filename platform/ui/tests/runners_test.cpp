#include "platform/ui/runners.h"
#include "testing/data_root.h"
#include "ui_app.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QDrag>
#include <QEventLoop>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using ui_testing::app;

class Runners : public ::testing::Test {
protected:
    void SetUp() override { app(); }
    void TearDown() override {
        ui::setDialogHook({});
        ui::setFileChooserHook({});
        ui::setDragHook({});
        ui::setMenuHook({});
    }
};

// A dialog whose OK and Cancel buttons the hook presses, as a user would.
struct TwoButtonDialog : QDialog {
    TwoButtonDialog() : ok(new QPushButton("OK", this)), cancel(new QPushButton("Cancel", this)) {
        connect(ok, &QPushButton::clicked, this, &QDialog::accept);
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    }
    QPushButton* ok;
    QPushButton* cancel;
};

TEST_F(Runners, TheDialogHookDrivesTheDialogAndItsResultIsTheAnswer) {
    for (const bool accept : {true, false}) {
        SCOPED_TRACE(accept);
        TwoButtonDialog dialog;
        QDialog* seen = nullptr;
        ui::setDialogHook([&](QDialog& d) {
            seen = &d;
            auto& two = dynamic_cast<TwoButtonDialog&>(d);
            (accept ? two.ok : two.cancel)->click();
            return d.result();
        });
        EXPECT_EQ(ui::runDialog(dialog), accept ? QDialog::Accepted : QDialog::Rejected);
        EXPECT_EQ(seen, &dialog);
    }
}

TEST_F(Runners, AnEmptyDialogHookRestoresTheModalRun) {
    ui::setDialogHook([](QDialog&) { return 99; });
    ui::setDialogHook({});
    QDialog dialog;
    // Only a real modal run gets here: it ends the dialog from inside its own loop.
    QTimer::singleShot(0, &dialog, [&] {
        EXPECT_TRUE(dialog.isVisible());
        dialog.done(5);
    });
    EXPECT_EQ(ui::runDialog(dialog), 5);
    EXPECT_FALSE(dialog.isVisible());
}

// The real file dialog, as each choice sets it up, answered by a user who types the names given.
// (The dialog's own checks of what was typed, with their message boxes, are Qt's.)
TEST_F(Runners, TheFileDialogIsSetUpForTheChoiceAndAnswersWhatTheUserPicked) {
    const fs::path folder = torvek_testing::dataRoot() / "files";
    fs::create_directories(folder / "sub");
    for (const char* name : {"a.txt", "b.txt"}) std::ofstream(folder / name) << name;
    const std::string a = (folder / "a.txt").string(), b = (folder / "b.txt").string();
    struct Case {
        ui::FileChoice choice;
        QFileDialog::FileMode mode;
        QFileDialog::AcceptMode accept;
        bool dirsOnly;
        QString typed;  // into the file name field; "" cancels
        std::vector<std::string> answer;
    };
    const Case cases[] = {
        {ui::FileChoice::Open, QFileDialog::ExistingFile, QFileDialog::AcceptOpen, false, "a.txt", {a}},
        {ui::FileChoice::Open, QFileDialog::ExistingFile, QFileDialog::AcceptOpen, false, "", {}},
        {ui::FileChoice::OpenMany, QFileDialog::ExistingFiles, QFileDialog::AcceptOpen, false,
         "\"a.txt\" \"b.txt\"", {a, b}},
        {ui::FileChoice::Save, QFileDialog::AnyFile, QFileDialog::AcceptSave, false, "new",
         {(folder / "new.txt").string()}},
        {ui::FileChoice::Folder, QFileDialog::Directory, QFileDialog::AcceptOpen, true, "sub",
         {(folder / "sub").string()}},
    };
    QWidget owner;
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.choice));
        SCOPED_TRACE(c.typed.toStdString());
        int shown = 0;
        ui::setDialogHook([&](QDialog& d) {
            ++shown;
            auto* files = qobject_cast<QFileDialog*>(&d);
            if (!files) {
                ADD_FAILURE() << "not a file dialog";
                return int(QDialog::Rejected);
            }
            EXPECT_EQ(files->fileMode(), c.mode);
            EXPECT_EQ(files->acceptMode(), c.accept);
            EXPECT_EQ(files->testOption(QFileDialog::ShowDirsOnly), c.dirsOnly);
            EXPECT_EQ(files->windowTitle(), QString::fromUtf8("選ぶ"));
            EXPECT_EQ(files->parentWidget(), &owner);
            EXPECT_EQ(fs::path(files->directory().absolutePath().toStdString()), folder);
            EXPECT_EQ(files->nameFilters(), (QStringList{"テキスト (*.txt)", "全て (*.*)"}));
            EXPECT_EQ(files->defaultSuffix(), c.choice == ui::FileChoice::Folder ? "" : "txt");
            if (c.typed.isEmpty()) return int(QDialog::Rejected);
            auto* name = files->findChild<QLineEdit*>("fileNameEdit");
            if (!name) {
                ADD_FAILURE() << "no file name field";
                return int(QDialog::Rejected);
            }
            name->setText(c.typed);
            return int(QDialog::Accepted);
        });
        const ui::FileChooserRequest request{.choice = c.choice,
                                             .title = "選ぶ",
                                             .folder = folder.string(),
                                             .filter = "テキスト|*.txt|全て|*.*||",
                                             .defaultSuffix = "TXT",
                                             .owner = &owner};
        EXPECT_EQ(ui::chooseFiles(request), c.answer);
        EXPECT_EQ(shown, 1);
    }
}

// The name and the filter the dialog starts with: accepted as they stand, the proposed name is the
// choice; a filter number out of range shows the first.
TEST_F(Runners, TheFileDialogStartsWithTheProposedNameAndFilter) {
    const fs::path folder = torvek_testing::dataRoot() / "proposed";
    fs::create_directories(folder);
    std::ofstream(folder / "a.txt") << "a";
    struct Case {
        ui::FileChoice choice;
        std::string fileName;
        int filterIndex;
        QString shownFilter;
        std::vector<std::string> answer;
    };
    const Case cases[] = {
        {ui::FileChoice::Open, "a.txt", 2, "全て (*.*)", {(folder / "a.txt").string()}},
        {ui::FileChoice::Save, "b.txt", 1, "テキスト (*.txt)", {(folder / "b.txt").string()}},
        {ui::FileChoice::Save, "c.txt", 3, "テキスト (*.txt)", {(folder / "c.txt").string()}},
        {ui::FileChoice::Open, "", 0, "テキスト (*.txt)", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileName);
        ui::setDialogHook([&](QDialog& d) {
            auto& files = dynamic_cast<QFileDialog&>(d);
            EXPECT_EQ(files.selectedNameFilter(), c.shownFilter);
            auto* name = files.findChild<QLineEdit*>("fileNameEdit");
            EXPECT_TRUE(name && name->text() == QString::fromStdString(c.fileName));
            return int(QDialog::Accepted);
        });
        const ui::FileChooserRequest request{.choice = c.choice,
                                             .folder = folder.string(),
                                             .filter = "テキスト|*.txt|全て|*.*||",
                                             .fileName = c.fileName,
                                             .filterIndex = c.filterIndex};
        EXPECT_EQ(ui::chooseFiles(request), c.answer);
    }
}

TEST_F(Runners, AFolderNotMadeYetOpensTheDialogOnItsNearestExistingParent) {
    const fs::path home = torvek_testing::dataRoot() / "home";
    fs::create_directories(home / "data");
    const fs::path data = fs::canonical(home / "data");
    const struct {
        std::string asked;
        fs::path shown;
    } cases[] = {
        {(home / "data").string(), data},
        {(home / "data/LocalData/").string(), data},
        {(home / "data/LocalData/deeper/still").string(), data},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked);
        QString shown;
        ui::setDialogHook([&](QDialog& d) {
            shown = dynamic_cast<QFileDialog&>(d).directory().absolutePath();
            return int(QDialog::Rejected);
        });
        ui::chooseFile({.choice = ui::FileChoice::Folder, .folder = c.asked});
        EXPECT_EQ(fs::canonical(shown.toStdString()), c.shown);
    }
}

// The status line of a selection: 62 characters at most before the "...", counted as characters
// whatever their length in bytes, and never a character cut in two.
TEST(SelectionStatus, LongPathsAreCutAfterSixtyTwoCharacters) {
    const std::string kanji = "地";                // 3 bytes
    const std::string wide = "\xF0\xA0\xAE\xB7";    // one character of 4 bytes
    auto times = [](const std::string& s, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += s;
        return out;
    };
    const std::string ascii100 = "/" + times("abcdefghij", 10).substr(1);
    const struct {
        std::string path;
        std::string shown;
    } cases[] = {
        {"", ""},
        {ascii100.substr(0, 61), ascii100.substr(0, 61)},
        {ascii100.substr(0, 62), ascii100.substr(0, 62)},
        {ascii100.substr(0, 63), ascii100.substr(0, 62) + "..."},
        {ascii100, ascii100.substr(0, 62) + "..."},
        {times(kanji, 62), times(kanji, 62)},
        {times(kanji, 63), times(kanji, 62) + "..."},
        {times(kanji, 100), times(kanji, 62) + "..."},
        {times("a", 61) + wide + "b", times("a", 61) + wide + "..."},
        {times("a", 62) + wide, times("a", 62) + "..."},
        {times(kanji, 30) + times("/x", 16), times(kanji, 30) + times("/x", 16)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ui::selectionStatusText(c.path), c.shown) << c.path.size() << " bytes";
}

// A folder dialog asked for a status line shows the folder it opens on there, then what is picked
// and, once nothing is, the folder shown again.
TEST_F(Runners, TheFolderDialogsStatusLineFollowsTheSelection) {
    const fs::path start = torvek_testing::dataRoot() / "status";
    fs::create_directories(start);
    const std::string longName(80, 'm');
    std::vector<std::string> shown;
    bool askedAgain = false;
    ui::setDialogHook([&](QDialog& d) {
        auto& dialog = dynamic_cast<QFileDialog&>(d);
        auto* status = dialog.findChild<QLabel*>("SelectionStatus");
        if (!status) return int(QDialog::Rejected);
        shown.push_back(status->text().toStdString());
        Q_EMIT dialog.currentChanged(QString::fromStdString("/maps/" + longName));
        shown.push_back(status->text().toStdString());
        Q_EMIT dialog.currentChanged(QString());
        shown.push_back(status->text().toStdString());
        Q_EMIT dialog.currentChanged(QStringLiteral("/maps/kanto"));
        Q_EMIT dialog.directoryEntered(QString::fromStdString(start.string()));
        shown.push_back(status->text().toStdString());
        askedAgain = true;
        return int(QDialog::Rejected);
    });
    ui::chooseFile({.choice = ui::FileChoice::Folder, .folder = start.string(), .selectionStatus = true});
    ASSERT_TRUE(askedAgain) << "no status line";
    const std::string folder = QDir(QString::fromStdString(start.string())).absolutePath().toStdString();
    EXPECT_EQ(shown, (std::vector<std::string>{ui::selectionStatusText(folder),
                                               "/maps/" + longName.substr(0, 56) + "...",
                                               ui::selectionStatusText(folder), ui::selectionStatusText(folder)}));

    // Without asking, no line.
    bool found = true;
    ui::setDialogHook([&](QDialog& d) {
        found = d.findChild<QLabel*>("SelectionStatus") != nullptr;
        return int(QDialog::Rejected);
    });
    ui::chooseFile({.choice = ui::FileChoice::Folder, .folder = start.string()});
    EXPECT_FALSE(found);
}

// The type chosen in a save dialog gives its extension to a name typed without one; a type of any
// extension keeps the extension the dialog opened with.
TEST_F(Runners, TheTypeChosenInASaveDialogGivesTheNameItsExtension) {
    const fs::path folder = torvek_testing::dataRoot() / "typed";
    fs::create_directories(folder);
    struct Case {
        int chosenType;  // the row chosen in the dialog's type list
        std::string answer;
    };
    const Case cases[] = {{1, "new.trk"}, {0, "new.v01"}, {2, "new.v01"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        ui::setDialogHook([&](QDialog& d) {
            auto* types = d.findChild<QComboBox*>("fileTypeCombo");
            auto* name = d.findChild<QLineEdit*>("fileNameEdit");
            if (!types || !name) {
                ADD_FAILURE() << "no type list or name field";
                return int(QDialog::Rejected);
            }
            // As the user's pick in the list: the row shown, then its activation, by number and text.
            types->setCurrentIndex(c.chosenType);
            Q_EMIT types->activated(c.chosenType);
            Q_EMIT types->textActivated(types->itemText(c.chosenType));
            name->setText("new");
            return int(QDialog::Accepted);
        });
        const ui::FileChooserRequest request{.choice = ui::FileChoice::Save,
                                             .folder = folder.string(),
                                             .filter = "TypeII|*.v01|軌跡テキスト|*.trk|全て|*.*||",
                                             .defaultSuffix = "v01",
                                             .filterIndex = 1};
        EXPECT_EQ(ui::chooseFiles(request), std::vector<std::string>{(folder / c.answer).string()});
    }
}

TEST_F(Runners, TheFileChooserHookAnswersAsAUserCould) {
    struct Case {
        ui::FileChoice choice;
        std::vector<std::string> answered;
        std::vector<std::string> chosen;
    };
    // An empty path is no choice; a choice of one path keeps the first.
    const Case cases[] = {
        {ui::FileChoice::Open, {"/data/a.txt"}, {"/data/a.txt"}},
        {ui::FileChoice::Open, {""}, {}},
        {ui::FileChoice::Save, {"/data/a.txt", "/data/b.txt"}, {"/data/a.txt"}},
        {ui::FileChoice::Folder, {"", "/data"}, {"/data"}},
        {ui::FileChoice::OpenMany, {"/data/a.txt", "", "/data/b.txt"}, {"/data/a.txt", "/data/b.txt"}},
        {ui::FileChoice::OpenMany, {}, {}},
    };
    int dialogs = 0;
    ui::setDialogHook([&](QDialog&) {
        ++dialogs;
        return int(QDialog::Rejected);
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.choice));
        std::vector<ui::FileChooserRequest> seen;
        ui::setFileChooserHook([&](const ui::FileChooserRequest& r) {
            seen.push_back(r);
            return c.answered;
        });
        QWidget owner;
        const ui::FileChooserRequest request{
            .choice = c.choice, .title = "開く", .folder = "/data", .filter = "*.txt", .defaultSuffix = "txt", .owner = &owner};
        EXPECT_EQ(ui::chooseFiles(request), c.chosen);
        EXPECT_EQ(ui::chooseFile(request), c.chosen.empty() ? std::string() : c.chosen.front());
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[0].choice, c.choice);
        EXPECT_EQ(seen[0].title, "開く");
        EXPECT_EQ(seen[0].folder, "/data");
        EXPECT_EQ(seen[0].filter, "*.txt");
        EXPECT_EQ(seen[0].defaultSuffix, "txt");
        EXPECT_EQ(seen[0].owner, &owner);
    }
    EXPECT_EQ(dialogs, 0);  // the hook answers in place of the dialog
}

// A hook with its own state (a mutable lambda answering one file per call) keeps it between runs.
TEST_F(Runners, AHookKeepsItsStateFromRunToRun) {
    ui::setFileChooserHook([answers = std::vector<std::string>{"/a", "/b"}, n = size_t{0}](
                               const ui::FileChooserRequest&) mutable {
        return std::vector<std::string>{n < answers.size() ? answers[n++] : std::string()};
    });
    const ui::FileChooserRequest request;
    EXPECT_EQ(ui::chooseFile(request), "/a");
    EXPECT_EQ(ui::chooseFile(request), "/b");
    EXPECT_EQ(ui::chooseFile(request), "");
}

// A tool or worker process has no windows: nothing is shown and nothing is chosen. Run in a
// process of its own, where no application has been made.
// Exits 0 when nothing is chosen with no application, then with a non-GUI one.
[[noreturn]] void chooseWithoutGui() {
    const ui::FileChooserRequest request{.title = "開く", .folder = "/"};
    const bool none = ui::chooseFiles(request).empty();
    int argc = 1;
    char name[] = "worker";
    char* argv[] = {name, nullptr};
    QCoreApplication core(argc, argv);
    const bool stillNone = ui::chooseFile(request).empty();
    std::exit(none && stillNone ? 0 : 1);
}

TEST(RunnersWithoutGui, NoFileIsChosen) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(chooseWithoutGui(), ::testing::ExitedWithCode(0), "");
}

TEST_F(Runners, TheDragHookAnswersTheActionDone) {
    for (const Qt::DropAction answer : {Qt::CopyAction, Qt::IgnoreAction}) {
        SCOPED_TRACE(answer);
        QWidget source;
        QDrag drag(&source);
        auto* data = new QMimeData;
        data->setText("spots");
        drag.setMimeData(data);
        Qt::DropActions offered;
        std::string carried;
        ui::setDragHook([&](QDrag& d, Qt::DropActions actions) {
            offered = actions;
            carried = d.mimeData()->text().toStdString();
            return answer;
        });
        EXPECT_EQ(ui::runDrag(drag, Qt::CopyAction | Qt::MoveAction, Qt::CopyAction), answer);
        EXPECT_EQ(offered, Qt::CopyAction | Qt::MoveAction);
        EXPECT_EQ(carried, "spots");
    }
}

// 表示 (checkable, checked) / 削除 (disabled) / separator / その他 > 名前 (checkable) / 閉じる
struct SampleMenu {
    SampleMenu() {
        show = menu.addAction("表示(&V)");
        show->setCheckable(true);
        show->setChecked(true);
        remove = menu.addAction("削除");
        remove->setEnabled(false);
        menu.addSeparator();
        QMenu* more = menu.addMenu("その他");
        name = more->addAction("名前");
        name->setCheckable(true);
        close = menu.addAction("閉じる");
        hidden = menu.addAction("隠し");
        hidden->setVisible(false);
    }
    QMenu menu;
    QAction* show;
    QAction* remove;
    QAction* name;
    QAction* close;
    QAction* hidden;
};

TEST_F(Runners, TheMenuHookSeesTheItemsAndChoosesOne) {
    SampleMenu sample;
    std::vector<ui::MenuItem> seen;
    ui::setMenuHook([&](const std::vector<ui::MenuItem>& items) {
        seen = items;
        // The first enabled, unchecked action a user could pick.
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i].enabled && !items[i].separator && !items[i].submenu && !items[i].checked)
                return static_cast<int>(i);
        return -1;
    });
    int triggered = 0;
    QObject::connect(sample.name, &QAction::triggered, [&] { ++triggered; });
    EXPECT_EQ(ui::runMenu(sample.menu, QPoint(10, 20)), sample.name);
    EXPECT_EQ(triggered, 1);
    EXPECT_TRUE(sample.name->isChecked());  // chosen as a user would: a checkable entry toggles

    struct Row {
        std::string text;
        bool enabled, checked, separator, submenu;
        int depth;
    };
    const std::vector<Row> expected = {
        {"表示(V)", true, true, false, false, 0}, {"削除", false, false, false, false, 0},
        {"", true, false, true, false, 0},       {"その他", true, false, false, true, 0},
        {"名前", true, false, false, false, 1},  {"閉じる", true, false, false, false, 0},
    };
    ASSERT_EQ(seen.size(), expected.size());
    for (size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen[i].text, expected[i].text);
        EXPECT_EQ(seen[i].enabled, expected[i].enabled);
        EXPECT_EQ(seen[i].checked, expected[i].checked);
        EXPECT_EQ(seen[i].separator, expected[i].separator);
        EXPECT_EQ(seen[i].submenu, expected[i].submenu);
        EXPECT_EQ(seen[i].depth, expected[i].depth);
    }
    EXPECT_EQ(seen[0].action, sample.show);
    EXPECT_TRUE(seen[0].checkable);
}

TEST_F(Runners, AMenuAnswerNoUserCouldGiveChoosesNothing) {
    // -1, a disabled entry, the separator, a submenu's own entry, past the end.
    for (const int answer : {-1, 1, 2, 3, 6, 100}) {
        SCOPED_TRACE(answer);
        SampleMenu sample;
        int triggered = 0;
        QObject::connect(&sample.menu, &QMenu::triggered, [&] { ++triggered; });
        QObject::connect(sample.remove, &QAction::triggered, [&] { ++triggered; });
        ui::setMenuHook([&](const std::vector<ui::MenuItem>&) { return answer; });
        EXPECT_EQ(ui::runMenu(sample.menu, QPoint()), nullptr);
        EXPECT_EQ(triggered, 0);
    }
}

TEST_F(Runners, EntriesOfADisabledSubmenuAreDisabled) {
    QMenu menu;
    QMenu* sub = menu.addMenu("その他");
    QAction* inner = sub->addAction("名前");
    sub->setEnabled(false);
    ui::setMenuHook([](const std::vector<ui::MenuItem>& items) {
        EXPECT_EQ(items.size(), 2u);
        return 1;
    });
    EXPECT_EQ(ui::runMenu(menu, QPoint()), nullptr);
    const auto items = ui::menuItems(menu);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[1].action, inner);
    EXPECT_FALSE(items[1].enabled);
}

}  // namespace

namespace {

// A link or command handed over while the user has a dialog open waits until the dialog's own loop
// has returned, and then runs in the order it came; one whose object went meanwhile is dropped. With
// nothing open it runs at once.
TEST_F(Runners, WhatArrivesBehindADialogWaitsUntilTheDialogHasReturned) {
    std::vector<std::string> done;
    ui::runOutsideDialogs(nullptr, [&] { done.push_back("at once"); });
    ASSERT_EQ(done, std::vector<std::string>{"at once"});

    QDialog dialog;
    bool returned = false;
    size_t doneWhileOpen = 99;
    auto* gone = new QObject;
    // The dialog runs inside the program's own loop, as QApplication::exec runs it; what arrives
    // comes once the dialog's loop runs.
    QEventLoop program;
    QTimer::singleShot(0, &program, [&] {
        QTimer::singleShot(0, &dialog, [&] {
            ui::runOutsideDialogs(&dialog, [&] { done.push_back(returned ? "first" : "first, dialog open"); });
            ui::runOutsideDialogs(gone, [&] { done.push_back("its object gone"); });
            ui::runOutsideDialogs(nullptr, [&] { done.push_back("second"); });
            delete gone;
            // Many turns of the dialog's loop pass while it stays open.
            QTimer::singleShot(300, &dialog, [&] {
                doneWhileOpen = done.size();
                dialog.accept();
            });
        });
        EXPECT_EQ(dialog.exec(), QDialog::Accepted);
        returned = true;
    });
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &program, [&] {
        if (returned && done.size() >= 3) program.quit();
    });
    watch.start(10);
    QTimer::singleShot(20000, &program, &QEventLoop::quit);  // only against a hang
    program.exec();
    EXPECT_EQ(doneWhileOpen, 1u) << "an act ran inside the dialog's loop";
    ASSERT_EQ(done.size(), 3u);
    EXPECT_EQ(done, (std::vector<std::string>{"at once", "first", "second"}));
    // Behind nothing left waiting, the next runs at once again.
    ui::runOutsideDialogs(nullptr, [&] { done.push_back("after"); });
    EXPECT_EQ(done.back(), "after");
}

// The session's end drops what waits behind a dialog: once the dialog has closed on the way out it
// does not run; what is handed over after the end still runs, in its turn.
TEST_F(Runners, WhatWaitsWhenTheSessionEndsIsDroppedAndNeverRuns) {
    std::vector<std::string> done;
    size_t dropped = 0;
    QDialog dialog;
    QEventLoop program;
    QTimer::singleShot(0, &program, [&] {
        QTimer::singleShot(0, &dialog, [&] {
            ui::runOutsideDialogs(nullptr, [&] { done.push_back("waiting at the end"); });
            dropped = ui::dropWaitingActs();
            ui::runOutsideDialogs(nullptr, [&] { done.push_back("after the end"); });
            dialog.accept();
        });
        dialog.exec();
    });
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &program, [&] {
        if (!done.empty()) program.quit();
    });
    watch.start(10);
    QTimer::singleShot(20000, &program, &QEventLoop::quit);  // only against a hang
    program.exec();
    EXPECT_EQ(dropped, 1u);
    EXPECT_EQ(done, std::vector<std::string>{"after the end"});
}

}  // namespace
