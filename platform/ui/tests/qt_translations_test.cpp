#include "platform/ui/qt_translations.h"
#include "platform/ui/runners.h"
#include "testing/data_root.h"
#include "testing/japanese_text.h"
#include "ui_app.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QProgressDialog>
#include <QVBoxLayout>
#include <QTest>
#include <QTreeView>
#include <QWizard>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

namespace {

using torvek_testing::isJapaneseText;
using torvek_testing::visibleButtonTexts;

TEST(JapaneseText, TellsQtsEnglishWordsFromJapanese) {
    for (const char* japanese : {"はい(&Y)", "< 戻る(&B)", "キャンセル", "OK", ">>", "参照（&R)...", "ＣＤ－ＲＯＭ"})
        EXPECT_TRUE(isJapaneseText(QString::fromUtf8(japanese))) << japanese;
    for (const char* english : {"&Yes", "&Next >", "Cancel", "Choose", "&Open"})
        EXPECT_FALSE(isJapaneseText(QString::fromUtf8(english))) << english;
}

QStringList notJapanese(const QStringList& texts) {
    QStringList out;
    for (const QString& t : texts)
        if (!isJapaneseText(t)) out << t;
    return out;
}

// Every button and label the dialog shows once opened.
QStringList shownTexts(QWidget& dialog) {
    dialog.show();
    QStringList texts = visibleButtonTexts(dialog);
    for (const QLabel* label : dialog.findChildren<QLabel*>())
        if (label->isVisibleTo(&dialog) && !label->text().isEmpty()) texts << label->text();
    dialog.hide();
    return texts;
}

// The dialog's detail list of a folder holding a folder and a file (`rows` of them listed): its
// headers and what each row shows of its size, kind and date.
QStringList listTexts(QFileDialog& dialog, int rows) {
    QStringList texts;
    auto* list = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!list || !list->model()) return {QStringLiteral("no detail list")};
    QAbstractItemModel* model = list->model();
    dialog.setViewMode(QFileDialog::Detail);
    dialog.show();
    const bool filled = QTest::qWaitFor([&] { return model->rowCount(list->rootIndex()) >= rows; }, 5000);
    if (!filled) texts << QStringLiteral("the list was not filled");
    for (int column = 0; column < model->columnCount(list->rootIndex()); ++column)
        texts << model->headerData(column, Qt::Horizontal).toString();
    for (int row = 0; row < model->rowCount(list->rootIndex()); ++row)
        for (int column = 1; column < model->columnCount(list->rootIndex()); ++column) {
            const QString text = model->index(row, column, list->rootIndex()).data().toString();
            if (!text.isEmpty()) texts << text;
        }
    dialog.hide();
    return texts;
}

QStringList fileDialogTexts(ui::FileChoice choice) {
    const std::filesystem::path folder = torvek_testing::dataRoot() / "listed";
    std::filesystem::create_directories(folder / "フォルダ");
    std::ofstream(folder / "メモ.txt") << "0123456789";
    QStringList texts;
    ui::setDialogHook([&](QDialog& d) {
        texts = shownTexts(d);
        if (auto* files = qobject_cast<QFileDialog*>(&d)) texts << listTexts(*files, choice == ui::FileChoice::Folder ? 1 : 2);
        return int(QDialog::Rejected);
    });
    ui::chooseFiles({.choice = choice, .folder = folder.string(), .filter = "テキスト|*.txt||"});
    ui::setDialogHook({});
    return texts;
}

TEST(QtTranslations, QtsOwnButtonsAndFileDialogsSpeakJapaneseOnceLoaded) {
    ui_testing::app();
    {
        // Without the translation Qt speaks English: the check below can fail.
        QMessageBox box;
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        ASSERT_FALSE(notJapanese(shownTexts(box)).isEmpty());
    }
    ASSERT_TRUE(ui::loadQtTranslations()) << "the distribution's Qt translations are not installed";
    EXPECT_TRUE(ui::loadQtTranslations()) << "a second call only answers";

    const struct {
        const char* what;
        std::function<QStringList()> texts;
    } cases[] = {
        {"message box",
         [] {
             QMessageBox box;
             box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel | QMessageBox::Yes | QMessageBox::No);
             return shownTexts(box);
         }},
        {"button row",
         [] {
             QDialog dialog;
             auto* layout = new QVBoxLayout(&dialog);
             layout->addWidget(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply |
                                                    QDialogButtonBox::Close | QDialogButtonBox::Help, &dialog));
             return shownTexts(dialog);
         }},
        {"wizard, first and last page",
         [] {
             QWizard wizard;
             wizard.setWizardStyle(QWizard::ClassicStyle);
             wizard.addPage(new QWizardPage);
             wizard.addPage(new QWizardPage);
             QStringList texts = shownTexts(wizard);
             wizard.show();
             wizard.next();
             texts << visibleButtonTexts(wizard);
             return texts;
         }},
        {"progress", [] {
             QProgressDialog progress;
             return shownTexts(progress);
         }},
        {"input", [] {
             QInputDialog input;
             return shownTexts(input);
         }},
        {"file to open", [] { return fileDialogTexts(ui::FileChoice::Open); }},
        {"file to save", [] { return fileDialogTexts(ui::FileChoice::Save); }},
        {"folder", [] { return fileDialogTexts(ui::FileChoice::Folder); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QStringList texts = c.texts();
        EXPECT_FALSE(texts.isEmpty());
        EXPECT_EQ(notJapanese(texts), QStringList()) << texts.join(" | ").toStdString();
    }
}

}  // namespace
