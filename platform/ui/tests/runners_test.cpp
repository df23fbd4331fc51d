#include "platform/ui/runners.h"
#include "ui_app.h"

#include <QAction>
#include <QDialog>
#include <QDrag>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ui_testing::app;

class Runners : public ::testing::Test {
protected:
    void SetUp() override { app(); }
    void TearDown() override {
        ui::setDialogHook({});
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
