// The page-setup dialogs driven directly: the printer's fields with and without a printer, the
// margins, the texts and options exchanged on OK, and the placeholder menus.
#include "torvek/app/dialogs/page_setup_dialogs.h"
#include "torvek/app/dialogs/qt_printer_codes.h"

#include "platform/docview/print.h"
#include "platform/ui/runners.h"
#include "app_testing.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QPageSize>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace torvek {
namespace {

// Yields a printer that needs no device, owned by the caller. The PDF format goes first so that
// size and orientation are set on Qt's PDF engine, not on whatever native engine the machine
// offered, which might refuse a paper it doesn't know.
std::unique_ptr<QPrinter> pdfPrinter(QPageSize::PageSizeId size, QPageLayout::Orientation orientation) {
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setPageSize(QPageSize(size));
    printer->setPageOrientation(orientation);
    return printer;
}

// Replaces three process-wide hooks: the default printer, the modal run and the popup menu. The
// dialogs can then be driven from a callback with no event loop and no real printer.
class PageSetupTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Qt needs its application object before the first widget is built, so this comes ahead of
        // everything else.
        torvek_testing::app();
        // A5 landscape (codes 11 and 2) differs from the A4 portrait (9 and 1) used without a
        // printer, so a test can tell which of the two a dialog started from.
        docview::setDefaultPrinterHook([] { return pdfPrinter(QPageSize::A5, QPageLayout::Landscape); });
    }
    // The dialog and menu hooks hold references and pointers to locals of the test that has just
    // ended. Left in place, they would dangle for the next one.
    void TearDown() override {
        docview::setDefaultPrinterHook({});
        ui::setDialogHook({});
        ui::setMenuHook({});
    }
    // Runs the dialog with `user` in place of the modal run.
    int run(CPageSetupDialogEx& dialog, std::function<void(QDialog&)> user) {
        // The answer is whatever accept(), reject() or a clicked button left in the dialog, so
        // every callback has to end with one of them. The hook keeps its own copy of `user`, but
        // what that captured by reference must still be alive when DoModal runs.
        ui::setDialogHook([user](QDialog& d) {
            if (user) user(d);
            return d.result();
        });
        return dialog.DoModal();
    }
    // Null when no control has the id or when it is of another class. Callers dereference the
    // result unchecked, so a wrong id or type crashes the test rather than failing an expectation.
    template <class T>
    static T* item(CPageSetupDialogEx& dialog, int id) {
        return qobject_cast<T*>(dialog.GetDlgItem(id));
    }
    // Chooses the menu entry with this text.
    static void choose(const char* text, std::vector<std::string>* seen = nullptr) {
        // Stays in force for later menus until replaced or torn down. `text` is kept as a bare
        // pointer, which is fine for the literals passed here, and `seen` grows with each menu
        // opened. Without a match the answer is -1, nothing chosen.
        ui::setMenuHook([text, seen](const std::vector<ui::MenuItem>& items) {
            int found = -1;
            for (size_t i = 0; i < items.size(); ++i) {
                if (seen) seen->push_back(items[i].text);
                if (items[i].text == text) found = static_cast<int>(i);
            }
            return found;
        });
    }
};

// Without a printer the jobs write PDF files: the dialog starts from A4 portrait and its paper is
// chosen all the same.
TEST_F(PageSetupTest, WithoutAPrinterThePaperOfThePdfFileIsChosen) {
    // Must precede the dialog's construction: the printer values are checked right after it,
    // before any run.
    docview::setDefaultPrinterHook([] { return std::unique_ptr<QPrinter>(); });
    CMapPageSetupDialog dialog;
    EXPECT_FALSE(dialog.HasPrinter());
    EXPECT_EQ(dialog.GetPaperSize(), 9);
    EXPECT_EQ(dialog.GetOrientation(), 1);
    EXPECT_EQ(dialog.GetDefaultSource(), 4);
    dialog.SetPaperSize(11);
    const int result = run(dialog, [&](QDialog&) {
        auto* size = item<QComboBox>(dialog, CPageSetupDialogEx::kIdSize);
        EXPECT_TRUE(size->isEnabled());
        EXPECT_EQ(size->currentData().toInt(), 11);  // A5, as set
        EXPECT_GE(size->findData(8), 0);              // A3 among the common sizes
        // Entries are found by paper code, not by position. For a missing code findData gives -1,
        // which would clear the selection, hence the check just above.
        size->setCurrentIndex(size->findData(8));
        item<QRadioButton>(dialog, CPageSetupDialogEx::kIdLandscape)->setChecked(true);
        // Clicking the button instead of calling accept() also covers the button's own connection.
        item<QPushButton>(dialog, CPageSetupDialogEx::kIdOk)->click();
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(dialog.GetPaperSize(), 8);
    EXPECT_EQ(dialog.GetOrientation(), 2);
}

TEST_F(PageSetupTest, PrinterFieldsStartFromTheDefaultPrinterAndComeBackOnOk) {
    CCardPageSetupDialog dialog;
    ASSERT_TRUE(dialog.HasPrinter());
    EXPECT_EQ(dialog.GetPaperSize(), 11);  // A5
    EXPECT_EQ(dialog.GetOrientation(), 2);
    // Moves all three fields off the values the dialog started with, so the checks inside the run
    // show that set values win over the printer's. The source is not touched again and must come
    // back as 7.
    dialog.SetPaperSize(9);
    dialog.SetOrientation(1);
    dialog.SetDefaultSource(7);
    const int result = run(dialog, [&](QDialog&) {
        auto* size = item<QComboBox>(dialog, CPageSetupDialogEx::kIdSize);
        auto* source = item<QComboBox>(dialog, CPageSetupDialogEx::kIdSource);
        EXPECT_EQ(size->currentData().toInt(), 9);
        EXPECT_EQ(source->currentData().toInt(), 7);
        EXPECT_TRUE(item<QRadioButton>(dialog, CPageSetupDialogEx::kIdPortrait)->isChecked());
        size->setCurrentIndex(size->findData(8));  // A3
        item<QRadioButton>(dialog, CPageSetupDialogEx::kIdLandscape)->setChecked(true);
        item<QPushButton>(dialog, CPageSetupDialogEx::kIdOk)->click();
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(dialog.GetPaperSize(), 8);
    EXPECT_EQ(dialog.GetOrientation(), 2);
    EXPECT_EQ(dialog.GetDefaultSource(), 7);
}

TEST_F(PageSetupTest, MarginsGoInAndComeBackInHundredthsOfAMillimetre) {
    CMapPageSetupDialog dialog;
    // Order is left, top, right, bottom. The boxes show millimetres, so 1000 appears as 10.0. The
    // 2005 becomes 20.05, which needs two decimals: a box with one would lose the final 5 on the
    // way back.
    dialog.SetMarginRect({1000, 1500, 2005, 2540});
    run(dialog, [&](QDialog& d) {
        EXPECT_DOUBLE_EQ(item<QDoubleSpinBox>(dialog, CPageSetupDialogEx::kIdLeft)->value(), 10.0);
        EXPECT_DOUBLE_EQ(item<QDoubleSpinBox>(dialog, CPageSetupDialogEx::kIdTop)->value(), 15.0);
        EXPECT_DOUBLE_EQ(item<QDoubleSpinBox>(dialog, CPageSetupDialogEx::kIdRight)->value(), 20.05);
        EXPECT_DOUBLE_EQ(item<QDoubleSpinBox>(dialog, CPageSetupDialogEx::kIdBottom)->value(), 25.4);
        d.accept();
    });
    MarginRect back;
    dialog.GetMarginRect(back);
    EXPECT_EQ(back, (MarginRect{1000, 1500, 2005, 2540}));

    // A second run of the same dialog starts from the stored margins. Only the bottom is edited,
    // 7.5 mm giving 750, and the other three must survive another round trip unchanged.
    run(dialog, [&](QDialog& d) {
        item<QDoubleSpinBox>(dialog, CPageSetupDialogEx::kIdBottom)->setValue(7.5);
        d.accept();
    });
    dialog.GetMarginRect(back);
    EXPECT_EQ(back, (MarginRect{1000, 1500, 2005, 750}));

    // A cancelled run changes nothing.
    run(dialog, [&](QDialog& d) {
        // Had this been taken over, the left margin would read 100 instead of 1000.
        item<QDoubleSpinBox>(dialog, CPageSetupDialogEx::kIdLeft)->setValue(1);
        item<QPushButton>(dialog, CPageSetupDialogEx::kIdCancel)->click();
    });
    dialog.GetMarginRect(back);
    EXPECT_EQ(back.left, 1000);
}

TEST_F(PageSetupTest, CardOptionsAndTextsAreExchanged) {
    CCardPageSetupDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("ページ設定(カード)"));
    EXPECT_EQ(dialog.m_noBackground, 1);
    EXPECT_EQ(dialog.m_noFill, 1);
    // Members are set before the run, since the controls are filled from them when it starts and
    // written back when it is accepted.
    dialog.m_headerRight = "%d %t";
    dialog.m_footerLeft = "%n";
    run(dialog, [&](QDialog& d) {
        auto* noBackground = item<QCheckBox>(dialog, CCardPageSetupDialog::kIdNoBackground);
        auto* noFill = item<QCheckBox>(dialog, CCardPageSetupDialog::kIdNoFill);
        EXPECT_EQ(noBackground->text(), QStringLiteral("背景画像なし"));
        EXPECT_EQ(noFill->text(), QStringLiteral("塗りつぶしなし"));
        EXPECT_TRUE(noBackground->isChecked());
        // The edits' ids are not consecutive: 30, 31 and 34 are the header's left, centre and
        // right, while 35, 36 and 37 are the footer's.
        EXPECT_EQ(item<QLineEdit>(dialog, 34)->text(), QStringLiteral("%d %t"));
        EXPECT_EQ(item<QLineEdit>(dialog, 35)->text(), QStringLiteral("%n"));
        // Clearing just one of the two boxes shows that the options are exchanged separately:
        // noFill drops to 0 while noBackground stays 1.
        noFill->setChecked(false);
        item<QLineEdit>(dialog, 31)->setText(QStringLiteral("カード"));
        d.accept();
    });
    EXPECT_EQ(dialog.m_noBackground, 1);
    EXPECT_EQ(dialog.m_noFill, 0);
    EXPECT_EQ(dialog.m_headerCenter, "カード");
    EXPECT_EQ(dialog.m_headerRight, "%d %t");
}

TEST_F(PageSetupTest, MapQualityIsTheCheckedRadio) {
    CMapPageSetupDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("ページ設定(地図)"));
    EXPECT_EQ(dialog.m_printQuality, 1);
    run(dialog, [&](QDialog& d) {
        // The stored quality counts from radio 1006: the initial 1 checks 1007, and checking 1006
        // comes back as 0.
        EXPECT_TRUE(item<QRadioButton>(dialog, 1007)->isChecked());
        EXPECT_EQ(item<QRadioButton>(dialog, 1008)->text(), QStringLiteral("簡易印刷"));
        item<QRadioButton>(dialog, 1006)->setChecked(true);
        d.accept();
    });
    EXPECT_EQ(dialog.m_printQuality, 0);
}

TEST_F(PageSetupTest, FooterCentreButtonInsertsThePagePlaceholder) {
    CCardPageSetupDialog dialog;
    std::vector<std::string> seen;
    run(dialog, [&](QDialog& d) {
        auto* button = item<QPushButton>(dialog, 1004);
        EXPECT_EQ(button->text(), QStringLiteral("▼"));
        EXPECT_EQ(button->font().family(), QStringLiteral("MS UI Gothic"));
        EXPECT_EQ(button->font().pointSize(), 7);
        // The menu opens inside click(), so the answer has to be in place beforehand.
        choose("ページ %p", &seen);
        button->click();
        d.accept();
    });
    // Only the placeholder is inserted, not the label that precedes it in the menu entry.
    EXPECT_EQ(dialog.m_footerCenter, "%p");
    // Fixes the card menu's entries and their order. As `seen` is never cleared, equality also
    // shows that the menu was opened just once.
    EXPECT_EQ(seen, (std::vector<std::string>{"名称 %n", "日付 %d", "時間 %t", "ファイル名 %f", "ページ %p",
                                              "中心緯度経度 %c"}));
    EXPECT_EQ(dialog.placeholderTarget(), dialog.GetDlgItem(36));
}

TEST_F(PageSetupTest, PlaceholderReplacesTheSelectionWithoutUndoAndKeepsTheTarget) {
    CMapPageSetupDialog dialog;
    dialog.m_headerLeft = "縮尺 XX 地図";
    run(dialog, [&](QDialog& d) {
        // In "縮尺 XX 地図" the two X stand at positions 3 and 4. Replacing them with the two
        // characters of "%s" leaves the caret at 3 + 2 = 5, where the following "%l" goes in.
        auto* edit = item<QLineEdit>(dialog, 30);
        edit->setSelection(3, 2);  // "XX"
        choose("スケール %s");
        item<QPushButton>(dialog, 1000)->click();
        EXPECT_EQ(edit->text(), QStringLiteral("縮尺 %s 地図"));
        EXPECT_FALSE(edit->isUndoAvailable());
        EXPECT_EQ(edit->cursorPosition(), 5);
        // The next command goes to the same edit, at the caret.
        dialog.OnPlaceholder(32984);
        // No button was clicked for this command: the edit is the one remembered from the click on
        // 1000.
        EXPECT_EQ(edit->text(), QStringLiteral("縮尺 %s%l 地図"));
        // A command of the other dialog's menu inserts nothing.
        dialog.OnPlaceholder(32979);
        EXPECT_EQ(edit->text(), QStringLiteral("縮尺 %s%l 地図"));
        d.accept();
    });
    EXPECT_EQ(dialog.m_headerLeft, "縮尺 %s%l 地図");
}

TEST(PrinterCodes, PaperAndSourceCodesAsTheProfilesKeepThem) {
    struct Paper {
        int16_t code;
        QPageSize::PageSizeId id;
    };
    for (const Paper& p : {Paper{9, QPageSize::A4}, Paper{8, QPageSize::A3}, Paper{11, QPageSize::A5},
                           Paper{13, QPageSize::JisB5}, Paper{12, QPageSize::JisB4}, Paper{1, QPageSize::Letter}}) {
        // Checked in both directions, because a profile's code is turned into a page size and a
        // page size back into a code.
        EXPECT_EQ(PageSizeOfPaperCode(p.code).id(), p.id) << p.code;
        EXPECT_EQ(PaperCodeOf(QPageSize(p.id)), p.code) << p.code;
    }
    // Zero and negative codes give an invalid page size rather than a default paper.
    EXPECT_FALSE(PageSizeOfPaperCode(0).isValid());
    EXPECT_FALSE(PageSizeOfPaperCode(-3).isValid());
    struct Bin {
        int16_t code;
        std::optional<int> source;
    };
    for (const Bin& b : {Bin{1, QPrinter::Upper}, Bin{4, QPrinter::Manual}, Bin{7, QPrinter::Auto},
                         Bin{14, QPrinter::Cassette}, Bin{15, QPrinter::FormSource}, Bin{12, std::nullopt},
                         Bin{0, std::nullopt}}) {
        EXPECT_EQ(PaperSourceOfCode(b.code), b.source) << b.code;
        // Codes 12 and 0 have no Qt source, so there is nothing to convert back.
        if (b.source) {
            EXPECT_EQ(PaperSourceCodeOf(*b.source), b.code);
        }
    }
    // One job's printer takes the settings; a code without a size or bin leaves the printer's own.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    ApplyPageSettings(printer, 8, 2, 7);
    EXPECT_EQ(printer.pageLayout().pageSize().id(), QPageSize::A3);
    EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Landscape);
    // Relies on the call before it: paper 0 must leave the A3 set there, while orientation 1 still
    // turns the page to portrait.
    ApplyPageSettings(printer, 0, 1, std::nullopt);
    EXPECT_EQ(printer.pageLayout().pageSize().id(), QPageSize::A3);
    EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Portrait);
}

TEST(PlaceholderMenuPlacement, BelowTheEditOrAboveWhenNoRoom) {
    const QRect desktop(0, 0, 800, 600);
    const QSize menu(120, 100);
    // The menu goes at the edit's left, directly under it: 200 + 20 = 220. At 480 it ends at 500 +
    // 100 = 600, exactly the desktop's height, and still fits. One pixel lower it would end at
    // 601, so it moves above: 481 - 100 = 381.
    EXPECT_EQ(HeaderFooterPageSetup::PlaceholderMenuPosition(QRect(50, 200, 80, 20), menu, desktop), QPoint(50, 220));
    EXPECT_EQ(HeaderFooterPageSetup::PlaceholderMenuPosition(QRect(50, 480, 80, 20), menu, desktop), QPoint(50, 500));
    EXPECT_EQ(HeaderFooterPageSetup::PlaceholderMenuPosition(QRect(50, 481, 80, 20), menu, desktop), QPoint(50, 381));
}

TEST_F(PageSetupTest, NearTheBottomOfTheScreenTheMenuOpensAboveTheEdit) {
    const QRect desktop = QGuiApplication::primaryScreen()->availableGeometry();
    CMapPageSetupDialog dialog;
    run(dialog, [&](QDialog& d) {
        // Shown first, so that the layout has placed the edit before its offset is measured.
        d.show();
        auto* edit = item<QLineEdit>(dialog, 37);
        // The footer's right edit ten pixels above the desktop's bottom.
        const int editTop = edit->mapTo(&d, QPoint(0, 0)).y();
        // Works back from the edit to the dialog's top. With a desktop 600 high, an edit 20 high
        // and 300 down the dialog, the top is 600 - 10 - 20 - 300 = 270, which puts the edit at
        // 570 to 590.
        d.move(desktop.left() + 10, desktop.y() + desktop.height() - 10 - edit->height() - editTop);
        const QRect onScreen(edit->mapToGlobal(QPoint(0, 0)), edit->size());
        // Allows some slack because move() places the window frame while the offset was taken
        // inside it. A fatal failure here leaves only the callback, not the whole test.
        ASSERT_GE(onScreen.bottom(), desktop.bottom() - 20);
        ASSERT_LE(onScreen.bottom(), desktop.bottom());
        // Matches no entry, so the menu is placed and then dismissed without inserting anything.
        choose("(none)");
        item<QPushButton>(dialog, 1005)->click();
        // The real menu's height depends on style and font, so the check asks only that it start
        // at least 40 pixels above the edit.
        EXPECT_LE(dialog.lastMenuPosition().y() + 40, onScreen.top());
        EXPECT_EQ(dialog.lastMenuPosition().x(), onScreen.left());
        // Higher up, the same menu opens below.
        d.move(desktop.left() + 10, desktop.top());
        const QRect high(edit->mapToGlobal(QPoint(0, 0)), edit->size());
        item<QPushButton>(dialog, 1005)->click();
        // QRect::bottom() is top + height - 1, hence the 1 added to reach the first row below the
        // edit.
        EXPECT_EQ(dialog.lastMenuPosition(), QPoint(high.left(), high.bottom() + 1));
        d.reject();
    });
    EXPECT_EQ(dialog.m_footerRight, "");
}

TEST_F(PageSetupTest, PageSampleDrawsThePaperWithItsMargins) {
    CMapPageSetupDialog dialog;
    dialog.SetPaperSize(9);
    dialog.SetOrientation(1);
    dialog.SetMarginRect({2000, 2000, 2000, 2000});
    QImage shot;
    QWidget* sample = nullptr;
    run(dialog, [&](QDialog& d) {
        d.show();
        sample = dialog.GetDlgItem(CPageSetupDialogEx::kIdSample);
        // Taken as an image of its own, so the pixels can be examined after the run has ended.
        shot = sample->grab().toImage();
        d.reject();
    });
    ASSERT_FALSE(shot.isNull());
    // Portrait A4: white paper taller than wide, outlined in black, the margins dotted inside.
    int whiteRows = 0, whiteColumns = 0;
    // One column and one row through the middle are enough: white pixels along each measure the
    // paper's height and width.
    const int cx = shot.width() / 2, cy = shot.height() / 2;
    for (int y = 0; y < shot.height(); ++y) whiteRows += shot.pixel(cx, y) == qRgb(255, 255, 255);
    for (int x = 0; x < shot.width(); ++x) whiteColumns += shot.pixel(x, cy) == qRgb(255, 255, 255);
    EXPECT_GT(whiteRows, whiteColumns);
    EXPECT_GT(whiteColumns, 20);
    int grey = 0;
    // The open range 60 to 200 leaves out both the black outline and the white paper, so the
    // dotted margin lines crossing the middle row are counted.
    for (int x = 0; x < shot.width(); ++x) grey += qGray(shot.pixel(x, cy)) > 60 && qGray(shot.pixel(x, cy)) < 200;
    EXPECT_GE(grey, 2);  // the left and right margin lines
}

}  // namespace
}  // namespace torvek
