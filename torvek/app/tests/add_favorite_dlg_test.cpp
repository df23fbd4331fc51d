// The add-to-favourites dialog driven directly: the scale offered for a given real scale, the scale
// chosen coming back, the names refused and accepted, and what the dialog shows.
#include "torvek/app/dialogs/add_favorite_dlg.h"

#include "app_testing.h"
#include "platform/ui/runners.h"
#include "testing/pixel_count.h"
#include "testing/prompt_recorder.h"
#include "torvek/app/dialogs/scale_names.h"

#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace torvek {
namespace {

using Texts = std::vector<std::string>;

// The tests drive the dialog in two ways: one runs DoModal with a dialog hook in the user's place,
// the others call OnInitDialog themselves and then work on the widgets. The recorder collects what
// the dialog says, so a refusal is checked by its exact text and an acceptance by an empty list.
class AddFavoriteDlgTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Qt widgets cannot be built before the application exists, so it is made here ahead of
        // the test body.
        torvek_testing::app();
    }
    void TearDown() override {
        // The hook captures a test's local dialog by reference, so it must not outlive that test.
        ui::setDialogHook({});
    }
    static Texts entries(const QComboBox& box) {
        Texts out;
        for (int i = 0; i < box.count(); ++i) out.push_back(box.itemText(i).toStdString());
        return out;
    }
    // Buttons are found by their "controlId" property, not by their text: the tests use 1 for OK
    // and 2 for cancel. Null when no button carries the id.
    static QPushButton* button(QDialog& dialog, int id) {
        for (QPushButton* b : dialog.findChildren<QPushButton*>())
            if (b->property("controlId").toInt() == id) return b;
        return nullptr;
    }
    torvek_testing::PromptRecorder prompts;
    // Another name for the recorder's own list, not a copy: prompts.clear() empties what messages
    // shows. Keep it declared after prompts, which it refers to.
    std::vector<std::string>& messages = prompts.messages;
};

TEST_F(AddFavoriteDlgTest, TheGivenRealScaleIsSelectedOrAddedAsAThirteenthEntry) {
    Texts table;
    for (const ScaleLevelEntry& e : ShortcutScaleLevels()) table.emplace_back(e.name);
    ASSERT_EQ(table.size(), 12u);
    struct Case {
        int32_t realScale;
        std::string selected;
        size_t count;
    };
    // 25000 is a table scale, so the list stays at 12. 30000 is not, so "1/30000" joins as the
    // 13th. 6400000 and 3125 are table scales shown under a name instead of a ratio.
    const Case cases[] = {{25000, "1/25000", 12}, {30000, "1/30000", 13}, {6400000, "全国図", 12}, {3125, "詳細図", 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.realScale);
        CAddFavoriteDlg dialog;
        dialog.name = "皇居";
        dialog.realScale = c.realScale;
        dialog.OnInitDialog();
        const Texts shown = entries(*dialog.ScaleBox());
        ASSERT_EQ(shown.size(), c.count);
        // The first twelve entries must be the table in its own order, so an added scale can stand
        // only at index 12.
        EXPECT_EQ(Texts(shown.begin(), shown.begin() + 12), table);
        EXPECT_EQ(dialog.ScaleBox()->currentText().toStdString(), c.selected);
        EXPECT_EQ(dialog.NameEdit()->text().toStdString(), "皇居");
    }
}

TEST_F(AddFavoriteDlgTest, OkReturnsTheChosenScaleAndCancelChangesNothing) {
    struct Case {
        const char* what;
        int32_t given;
        std::string choose;  // empty: leave the selection
        bool ok;
        int32_t returned;
    };
    const Case cases[] = {
        {"a table entry chosen", 30000, "1/6250", true, 6250},
        {"the added entry kept", 30000, "", true, 30000},
        {"a table scale kept", 400000, "", true, 400000},
        {"cancel", 25000, "詳細図", false, 25000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CAddFavoriteDlg dialog;
        dialog.name = "旧名";
        dialog.realScale = c.given;
        // Runs in place of the modal loop. The name is typed in every case, cancel included, so
        // the cancel case shows that both the typed name and the chosen scale are dropped. The
        // click sets the dialog's result, which the hook hands back as DoModal's answer.
        ui::setDialogHook([&](QDialog&) {
            if (!c.choose.empty()) dialog.ScaleBox()->setCurrentText(QString::fromStdString(c.choose));
            dialog.NameEdit()->setText(QStringLiteral("新宿御苑"));
            button(dialog, c.ok ? 1 : 2)->click();
            return dialog.result();
        });
        EXPECT_EQ(dialog.DoModal(), c.ok ? QDialog::Accepted : QDialog::Rejected);
        EXPECT_EQ(dialog.realScale, c.returned);
        EXPECT_EQ(dialog.name, c.ok ? "新宿御苑" : "旧名");
        EXPECT_TRUE(messages.empty());
    }
}

TEST_F(AddFavoriteDlgTest, NamesAreCheckedOnOk) {
    // The message lists the refused characters themselves: "C:" fails on the colon, "a|b" on the
    // bar at the end of the list.
    const std::string forbidden = std::string("名前には次の文字は使えません。\n") + "\\/:,;*?\"<>|";
    struct Case {
        std::string name;
        Texts messages;  // empty: accepted
    };
    const Case cases[] = {
        {"", {"名前を入力してください。"}},
        {"東京/大阪", {forbidden}},
        {"a|b", {forbidden}},
        {"C:", {forbidden}},
        {"   ", {}},  // blanks alone are a name
        {"東京タワー 展望台", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The recorder lives through the whole loop, so the last case's message would otherwise
        // count for this one.
        prompts.clear();
        CAddFavoriteDlg dialog;
        dialog.name = "前の名前";
        dialog.realScale = 25000;
        dialog.OnInitDialog();
        // Without show() isVisible() would be false from the start, and a refused name could not
        // be told from an accepted one.
        dialog.show();
        dialog.NameEdit()->setText(QString::fromStdString(c.name));
        button(dialog, 1)->click();
        EXPECT_EQ(messages, c.messages);
        const bool accepted = c.messages.empty();
        EXPECT_EQ(dialog.isVisible(), !accepted) << "a refused name keeps the dialog open";
        // A dialog that was not finished still has the result 0, which is QDialog::Rejected; the
        // visibility check above is what tells "still open" from "cancelled".
        EXPECT_EQ(dialog.result(), accepted ? QDialog::Accepted : QDialog::Rejected);
        EXPECT_EQ(dialog.name, accepted ? c.name : "前の名前");
        EXPECT_EQ(dialog.NameEdit()->text().toStdString(), c.name) << "the text stays as typed";
    }
}

TEST_F(AddFavoriteDlgTest, TheDialogShowsItsTitleNoteAndIcon) {
    CAddFavoriteDlg dialog;
    dialog.name = "皇居";
    dialog.realScale = 25000;
    dialog.OnInitDialog();
    dialog.show();
    EXPECT_EQ(dialog.windowTitle().toStdString(), "お気に入りに追加");
    Texts labels;
    for (QLabel* l : dialog.findChildren<QLabel*>()) labels.push_back(l->text().toStdString());
    EXPECT_NE(std::find(labels.begin(), labels.end(), "この場所へのショートカットが[お気に入り]メニューに作成されます。"),
              labels.end());
    EXPECT_NE(std::find(labels.begin(), labels.end(), "名前(&N):"), labels.end());
    EXPECT_NE(std::find(labels.begin(), labels.end(), "縮尺(&S):"), labels.end());
    ASSERT_TRUE(button(dialog, 1));
    ASSERT_TRUE(button(dialog, 2));
    EXPECT_EQ(button(dialog, 2)->text().toStdString(), "キャンセル");

    // The picture: the icon's gold star in its corner, the name typed in the edit.
    const QImage shot = dialog.grab().toImage();
    ASSERT_FALSE(shot.isNull());
    // A child's geometry is in its parent's coordinates, so it fits the picture of the dialog as
    // long as the label sits directly in the dialog. The same holds for the edit below.
    const QRect iconArea = dialog.IconLabel()->geometry();
    auto gold = [](QColor c) { return torvek_testing::colourDistance(c, QColor(0xF0, 0xC0, 0x00)) < 60; };
    const int inIcon = torvek_testing::countPixels(shot, iconArea, gold);
    EXPECT_GT(inIcon, 100) << "the star fills a good part of its 32 x 32 square";
    EXPECT_EQ(torvek_testing::countPixels(shot, shot.rect(), gold), inIcon) << "and nothing else is gold";
    const QRect editArea = dialog.NameEdit()->geometry();
    auto dark = [](QColor c) { return c.lightness() < 100; };
    EXPECT_GT(torvek_testing::countPixels(shot, editArea, dark), 10) << "the name is drawn";
}

// The note stays one whole line inside the dialog at any face size: a wrapped line broke before
// "す。" and looked cut at the dialog's edge.
TEST_F(AddFavoriteDlgTest, TheNoteIsOneWholeLineInsideTheDialogAtAnySize) {
    for (int points : {9, 12, 16, 24}) {
        SCOPED_TRACE(points);
        CAddFavoriteDlg dialog;
        // The face is set before OnInitDialog, so whatever is measured there already uses the size
        // under test.
        QFont face = dialog.font();
        face.setPointSize(points);
        dialog.setFont(face);
        dialog.OnInitDialog();
        dialog.show();
        dialog.resize(dialog.sizeHint());
        // Lets the pending resize and layout events run; the label's geometry is read right after.
        QApplication::processEvents();
        QLabel* note = nullptr;
        for (QLabel* l : dialog.findChildren<QLabel*>())
            if (l->text().startsWith(QStringLiteral("この場所へ"))) note = l;
        ASSERT_TRUE(note);
        const QFontMetrics metrics(note->font());
        const int textWidth = metrics.horizontalAdvance(note->text());
        // As wide as the whole sentence: one line, not wrapped.
        EXPECT_GE(note->contentsRect().width(), textWidth) << "the note is wider than its label";
        // mapTo gives the note's corner in the dialog's coordinates, however deep the label is
        // nested.
        const QRect inDialog(note->mapTo(&dialog, QPoint(0, 0)), note->size());
        EXPECT_TRUE(dialog.rect().contains(inDialog)) << "the note crosses the dialog's edge";
    }
}

}  // namespace
}  // namespace torvek
