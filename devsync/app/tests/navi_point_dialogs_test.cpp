// The points page's dialogs offscreen: the 3-D mark art, the two pickers (their entries, their
// choice, the art on screen) and the point information dialog following its model as the user
// types, checks and clicks, with the pickers answered by the dialog hook.
#include "devsync/app/navi_mark_icons.h"
#include "devsync/app/navi_point_dialogs.h"

#include "platform/ui/message_box.h"
#include "platform/ui/runners.h"
#include "testing/beep_counter.h"
#include "testing/pixel_count.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QKeyEvent>
#include <QPushButton>
#include <QTest>

#include <set>

namespace {

using namespace devsync;
using Texts = std::vector<std::string>;

int near(const QImage& image, const QRect& area, QColor colour) {
    return torvek_testing::countPixels(image, area,
                                       [&](QColor c) { return torvek_testing::colourDistance(c, colour) < 30; });
}

// The most frequent colour of the art that is not white: the mark's own colour.
QColor mainColour(const QImage& art) {
    std::map<QRgb, int> counts;
    for (int y = 0; y < art.height(); ++y)
        for (int x = 0; x < art.width(); ++x)
            if (const QRgb c = art.pixel(x, y) | 0xFF000000u; c != 0xFFFFFFFFu) ++counts[c];
    QRgb best = 0;
    int most = 0;
    for (const auto& [c, n] : counts)
        if (n > most) best = c, most = n;
    return QColor::fromRgb(best);
}

// Typed as a keyboard gives it, one character's key press at a time (any script).
void type(QLineEdit* edit, const QString& text) {
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(edit, &press);
    }
}

using Beeps = torvek_testing::BeepCounter;

// Dialogs run through the hook: each one seen is recorded and answered by `answer`.
struct Dialogs {
    std::vector<QString> titles;
    std::function<int(QDialog&)> answer = [](QDialog&) { return int(QDialog::Rejected); };
    Dialogs() {
        ui::setDialogHook([this](QDialog& d) {
            titles.push_back(d.windowTitle());
            return answer(d);
        });
    }
    ~Dialogs() { ui::setDialogHook({}); }
};

TEST(NaviMarkArt, EveryThreeDMarkIsAPictureOfItsOwn) {
    std::set<QByteArray> seen;
    for (int m = 0; m < kNavi3dMarkCount; ++m) {
        const QImage art = Navi3dMarkImage(m, kNavi3dMarkPickerSize);
        ASSERT_EQ(art.size(), QSize(80, 80));
        // Drawn on white, with enough of a figure to be seen.
        EXPECT_EQ(art.pixelColor(0, 0), QColor(Qt::white)) << m;
        int drawn = 0;
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 80; ++x) drawn += art.pixel(x, y) != 0xFFFFFFFFu;
        EXPECT_GT(drawn, m == 0 ? 150 : 600) << m;
        const QByteArray bytes(reinterpret_cast<const char*>(art.constBits()), art.sizeInBytes());
        EXPECT_TRUE(seen.insert(bytes).second) << "3-D mark " << m << " repeats another";
    }
    // Out of range draws as "none".
    EXPECT_EQ(Navi3dMarkImage(35, 20), Navi3dMarkImage(0, 20));
    EXPECT_EQ(Navi3dMarkImage(-1, 20), Navi3dMarkImage(0, 20));

    // The pickers draw white as transparent and keep every other pixel.
    const QImage art = Navi3dMarkImage(5, 80);
    const QImage clear = WhiteToTransparent(art);
    EXPECT_EQ(qAlpha(clear.pixel(0, 0)), 0);
    int kept = 0, differ = 0;
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 80; ++x)
            if (art.pixel(x, y) != 0xFFFFFFFFu) {
                ++kept;
                differ += clear.pixel(x, y) != art.pixel(x, y);
            }
    EXPECT_GT(kept, 0);
    EXPECT_EQ(differ, 0);
}

TEST(NaviMarkPickers, TheMarkPickerOffersFortyNineMarksAndAnswersTheOneChosen) {
    CNaviMarkDlg dialog(7);
    QListWidget* list = dialog.List();
    ASSERT_EQ(list->count(), 49);
    EXPECT_EQ(dialog.windowTitle().toStdString(), "マーク選択");
    EXPECT_EQ(list->item(0)->text().toStdString(), "00");
    EXPECT_EQ(list->item(9)->text().toStdString(), "09");
    EXPECT_EQ(list->item(48)->text().toStdString(), "48");
    EXPECT_EQ(list->viewMode(), QListView::IconMode);
    EXPECT_TRUE(list->item(7)->isSelected());
    EXPECT_EQ(dialog.Mark(), 7);

    // On screen: the home mark's house and mark 30's own colour, each in its own cell.
    dialog.show();
    QApplication::processEvents();
    const QImage shot = list->viewport()->grab().toImage();
    const QRect home = list->visualItemRect(list->item(1));
    const QRect thirty = list->visualItemRect(list->item(30));
    const QColor colour30 = mainColour(NaviMarkImage(30, kNaviMarkPickerSize));
    EXPECT_GT(near(shot, home, QColor(0, 120, 60)), 100);
    EXPECT_GT(near(shot, thirty, colour30), 100);
    EXPECT_EQ(near(shot, thirty, QColor(0, 120, 60)), 0);

    list->setCurrentRow(30);
    EXPECT_EQ(dialog.Mark(), 30);

    Dialogs dialogs;
    dialogs.answer = [](QDialog& d) {
        static_cast<CNaviMarkDlg&>(d).List()->setCurrentRow(12);
        return int(QDialog::Accepted);
    };
    EXPECT_EQ(ChooseNaviMark(nullptr, 3), std::optional<int32_t>(12));
    dialogs.answer = [](QDialog&) { return int(QDialog::Rejected); };
    EXPECT_EQ(ChooseNaviMark(nullptr, 3), std::nullopt);
    EXPECT_EQ(dialogs.titles.size(), 2u);
}

TEST(NaviMarkPickers, TheThreeDMarkPickerNamesItsPicturesForTheModel) {
    for (int model : {2, 3}) {
        CNavi3dMarkDlg dialog(4, model);
        QListWidget* list = dialog.List();
        ASSERT_EQ(list->count(), 35);
        EXPECT_EQ(dialog.windowTitle().toStdString(), "立体マーク選択");
        EXPECT_EQ(list->item(0)->text().toStdString(), "登録なし");
        EXPECT_EQ(list->item(1)->text().toStdString(), "スタジアム");
        EXPECT_EQ(list->item(2)->text().toStdString(), model == 3 ? "テレビ塔" : "タワー１");
        EXPECT_EQ(list->item(34)->text().toStdString(), model == 3 ? "シャトル" : "建物９");
        EXPECT_EQ(list->iconSize(), QSize(80, 80));
        EXPECT_EQ(dialog.Mark3d(), 4);
    }
    const Texts names3 = Navi3dMarkNames(3);
    EXPECT_EQ(std::set<std::string>(names3.begin(), names3.end()).size(), 35u);

    CNavi3dMarkDlg dialog(0, 3);
    dialog.show();
    QApplication::processEvents();
    const QImage shot = dialog.List()->viewport()->grab().toImage();
    for (int m : {7, 16}) {
        const QRect cell = dialog.List()->visualItemRect(dialog.List()->item(m));
        EXPECT_GT(near(shot, cell, mainColour(Navi3dMarkImage(m, 80))), 200) << m;
    }
    const QRect none = dialog.List()->visualItemRect(dialog.List()->item(0));
    EXPECT_EQ(near(shot, none, mainColour(Navi3dMarkImage(7, 80))), 0);

    Dialogs dialogs;
    dialogs.answer = [](QDialog& d) {
        static_cast<CNavi3dMarkDlg&>(d).List()->setCurrentRow(34);
        return int(QDialog::Accepted);
    };
    EXPECT_EQ(ChooseNavi3dMark(nullptr, 0, 3), std::optional<int32_t>(34));
}

TEST(NaviPointWindow, TheControlsFollowTheRulesAsTheUserActs) {
    Beeps beeps;
    Dialogs dialogs;
    const NaviPointFields plain{"駅", "えき", "03-1", 5, 7, 2};
    CNaviPointDlg dialog(NaviPointDialogModel(plain, 3, false, {1, 2}));
    dialog.show();
    EXPECT_EQ(dialog.windowTitle().toStdString(), "地点情報設定");
    EXPECT_EQ(dialog.SoundList()->count(), 7);
    EXPECT_EQ(dialog.SoundList()->currentIndex(), 2);
    EXPECT_FALSE(dialog.Mark3dButton()->isHidden());
    EXPECT_EQ(dialog.AvoidNumberList()->count(), 3);  // 3, 4 and 5 are free
    EXPECT_EQ(dialog.AvoidNumberList()->itemText(0).toStdString(), "3");
    EXPECT_FALSE(dialog.AvoidNumberList()->isEnabled());

    // Typed text is converted at once: katakana readings become hiragana, names full width.
    dialog.ReadingEdit()->clear();
    type(dialog.ReadingEdit(), QString::fromUtf8("エキ"));
    EXPECT_EQ(dialog.ReadingEdit()->text().toStdString(), "えき");
    dialog.NameEdit()->clear();
    type(dialog.NameEdit(), QStringLiteral("Eki"));
    EXPECT_EQ(dialog.NameEdit()->text().toStdString(), "Ｅｋｉ");
    EXPECT_EQ(dialog.Model().fields().name, "Ｅｋｉ");
    dialog.PhoneEdit()->clear();
    type(dialog.PhoneEdit(), QStringLiteral("03-1234-5678-9"));
    EXPECT_EQ(dialog.PhoneEdit()->text().toStdString(), "03-1234-56789");

    // The mark buttons open their pickers on the current values and take the choice.
    dialogs.answer = [](QDialog& d) {
        if (auto* marks = dynamic_cast<CNaviMarkDlg*>(&d)) {
            EXPECT_EQ(marks->Mark(), 5);
            marks->List()->setCurrentRow(30);
        } else if (auto* marks3d = dynamic_cast<CNavi3dMarkDlg*>(&d)) {
            EXPECT_EQ(marks3d->Mark3d(), 7);
            EXPECT_EQ(marks3d->List()->item(2)->text().toStdString(), "テレビ塔");
            marks3d->List()->setCurrentRow(12);
        }
        return int(QDialog::Accepted);
    };
    dialog.MarkButton()->click();
    dialog.Mark3dButton()->click();
    EXPECT_EQ(dialog.Model().fields().mark, 30);
    EXPECT_EQ(dialog.Model().fields().mark3d, 12);
    ASSERT_EQ(dialogs.titles.size(), 2u);
    // The mark button shows the mark chosen.
    QApplication::processEvents();
    const QImage button = dialog.MarkButton()->grab().toImage();
    EXPECT_GT(near(button, button.rect(), mainColour(NaviMarkImage(30, 32))), 100);
    EXPECT_EQ(near(button, button.rect(), mainColour(NaviMarkImage(5, 32))), 0);

    // 回避地 takes the first free number, and the name follows the number chosen; the fields and
    // the sounds are locked.
    dialog.AvoidBox()->click();
    EXPECT_EQ(dialog.NameEdit()->text().toStdString(), "回避地3");
    QTest::keyClick(dialog.AvoidNumberList(), Qt::Key_Down);
    EXPECT_EQ(dialog.NameEdit()->text().toStdString(), "回避地4");
    EXPECT_EQ(dialog.Model().fields().mark, 52);
    EXPECT_EQ(dialog.Model().fields().mark3d, 0);
    EXPECT_TRUE(dialog.NameEdit()->isReadOnly());
    EXPECT_TRUE(dialog.ReadingEdit()->text().isEmpty());
    EXPECT_TRUE(dialog.PhoneEdit()->isReadOnly());
    EXPECT_FALSE(dialog.SoundList()->isEnabled());
    EXPECT_TRUE(dialog.AvoidNumberList()->isEnabled());
    // An avoid point's marks are fixed: both buttons beep and open nothing.
    dialog.MarkButton()->click();
    dialog.Mark3dButton()->click();
    EXPECT_EQ(beeps.count, 2);
    EXPECT_EQ(dialogs.titles.size(), 2u);

    // 自宅 takes over from 回避地.
    dialog.HomeBox()->click();
    EXPECT_TRUE(dialog.HomeBox()->isChecked());
    EXPECT_FALSE(dialog.AvoidBox()->isChecked());
    EXPECT_EQ(dialog.NameEdit()->text().toStdString(), "自宅");
    EXPECT_EQ(dialog.ReadingEdit()->text().toStdString(), "じたく");
    EXPECT_TRUE(dialog.ReadingEdit()->isReadOnly());
    EXPECT_FALSE(dialog.PhoneEdit()->isReadOnly());
    EXPECT_TRUE(dialog.SoundList()->isEnabled());
    EXPECT_FALSE(dialog.AvoidNumberList()->isEnabled());
    EXPECT_EQ(dialog.Model().fields().mark, 1);

    // Unchecked, the name is empty and OK is refused with its message.
    dialog.HomeBox()->click();
    EXPECT_TRUE(dialog.NameEdit()->text().isEmpty());
    std::vector<std::string> messages;
    ui::setMessageBoxHook([&](const ui::MessageBoxRequest& r) {
        messages.push_back(r.text);
        return ui::IDOK;
    });
    dialog.accept();
    EXPECT_EQ(messages, Texts{kNoPointNameText});
    EXPECT_TRUE(dialog.isVisible());
    type(dialog.NameEdit(), QString::fromUtf8("公園"));
    dialog.accept();
    ui::setMessageBoxHook({});
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(messages.size(), 1u);
}

TEST(NaviPointWindow, OpeningStatesShowTheHomeAndFullAvoidTable) {
    // A model-1 point beside a home point elsewhere, with every avoid number taken by others.
    const NaviPointFields plain{"駅", "えき", "", 0, 0, 0xFF};
    CNaviPointDlg dialog(NaviPointDialogModel(plain, 1, true, {1, 2, 3, 4, 5}));
    EXPECT_TRUE(dialog.Mark3dButton()->isHidden());
    EXPECT_EQ(dialog.SoundList()->count(), 6);
    EXPECT_EQ(dialog.SoundList()->currentIndex(), 0);
    EXPECT_TRUE(dialog.HomeBox()->isChecked());
    EXPECT_FALSE(dialog.HomeBox()->isEnabled());
    EXPECT_TRUE(dialog.AvoidBox()->isChecked());
    EXPECT_FALSE(dialog.AvoidBox()->isEnabled());
    EXPECT_FALSE(dialog.AvoidNumberList()->isEnabled());
    EXPECT_FALSE(dialog.NameEdit()->isReadOnly());

    // The home point itself: name and reading locked, phone free.
    CNaviPointDlg home(NaviPointDialogModel({"自宅", "じたく", "03", 1, 0, 0xFF}, 3, true, {}));
    EXPECT_TRUE(home.HomeBox()->isChecked());
    EXPECT_TRUE(home.HomeBox()->isEnabled());
    EXPECT_TRUE(home.NameEdit()->isReadOnly());
    EXPECT_TRUE(home.ReadingEdit()->isReadOnly());
    EXPECT_FALSE(home.PhoneEdit()->isReadOnly());
}

}  // namespace
