// The export wizard offscreen over a real database: the pages' controls, the unit box per format,
// the refusals, what Back keeps and a forward pass clears, the object types only for a database
// target, Finish running the export through the engine, and each page drawn with its controls.
#include "recgrid/export/export_wizard.h"

#include "recgrid/engine/dbm_engine.h"
#include "recgrid/exchange/spot_text_format_ids.h"
#include "recgrid/export/export_engine.h"
#include "recgrid/export/export_kind_tree.h"

#include "platform/ui/runners.h"
#include "testing/data_root.h"
#include "testing/prompt_recorder.h"
#include "testing/spotdb/spot_db.h"

#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace recgrid {
namespace {

namespace fs = std::filesystem;

class ExportWizardTest : public ::testing::Test {
protected:
    void SetUp() override {
        db = torvek_testing::makeSpotDb((torvek_testing::dataRoot() / "wizard.dbm").string(), {.spotCount = 4});
        ASSERT_EQ(engine.OpenDB(db.path), 0);
        ui::setFileChooserHook([this](const ui::FileChooserRequest& r) {
            EXPECT_EQ(r.choice, ui::FileChoice::Save);
            asked.push_back(r.defaultSuffix + " " + r.filter);
            return std::vector<std::string>{chosen};
        });
    }
    void TearDown() override {
        ui::setFileChooserHook({});
        ui::setDialogHook({});
        engine.CloseDB();
    }
    // Starts the wizard on page 1 with the format entry chosen (-1: none).
    void toPage2(CExportWizard& w, int entry) {
        w.show();
        w.restart();
        if (entry < 0) {
            w.formatList()->clearSelection();
        } else {
            w.formatList()->setCurrentRow(entry);
        }
        w.next();
    }

    torvek_testing::SpotDb db;
    CDBMEngine engine;
    ExportRequest request;
    torvek_testing::PromptRecorder prompts;
    int& beeps = prompts.beeps;
    std::vector<std::string>& messages = prompts.messages;
    std::vector<std::string> asked;
    std::string chosen = (torvek_testing::dataRoot() / "chosen.txt").string();
};

TEST_F(ExportWizardTest, PageOneOffersFiveTargetsAndNeedsOne) {
    CExportWizard w(engine, request);
    w.show();
    w.restart();
    ASSERT_EQ(w.formatList()->count(), 5);
    EXPECT_EQ(w.formatList()->item(0)->text().toStdString(), "Torvek Ver.1.0型テキスト");
    EXPECT_EQ(w.formatList()->item(4)->text().toStdString(), "TorvekⅢ／Ⅳデータベース");
    EXPECT_EQ(w.formatList()->currentRow(), 4);
    EXPECT_EQ(w.marker(), 1);
    EXPECT_EQ(w.windowTitle().toStdString(), "エクスポートウィザード 1/4");
    w.formatList()->clearSelection();
    w.next();  // nothing chosen: stays, says nothing
    EXPECT_EQ(w.currentId(), 0);
    EXPECT_EQ(beeps + static_cast<int>(messages.size()), 0);
}

TEST_F(ExportWizardTest, UnitBoxAndFileDialogByFormat) {
    struct Case {
        int entry;
        int format;
        bool ticked;
        bool enabled;
        const char* asked;
    } cases[] = {
        {0, kTextVersion10, false, false, "TXT Torvek Ver.1.0型テキスト(*.txt)|*.txt|全てのファイル(*.*)|*.*||"},
        {1, kTextVersion20, true, false, "TXT TorvekⅡ型テキスト(*.txt)|*.txt|全てのファイル(*.*)|*.*||"},
        {2, kTextTabSeparated, true, true, "TXT タブ区切りテキスト(*.txt)|*.txt|全てのファイル(*.*)|*.*||"},
        {3, kTextCommaSeparated, true, true, "CSV カンマ区切りテキスト(*.csv)|*.csv|全てのファイル(*.*)|*.*||"},
        {4, kExportDatabase, true, false, "DBM TorvekⅢ／Ⅳデータベース(*.dbm)|*.dbm|全てのファイル(*.*)|*.*||"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        CExportWizard w(engine, request);
        toPage2(w, c.entry);
        ASSERT_EQ(w.currentId(), 1);
        EXPECT_EQ(request.format, c.format);
        EXPECT_EQ(w.unitBox()->isChecked(), c.ticked);
        EXPECT_EQ(w.unitBox()->isEnabled(), c.enabled);
        asked.clear();
        w.browse();
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0], c.asked);
        EXPECT_EQ(w.pathEdit()->text().toStdString(), chosen);
        // Filled only through the browse button, the file name looks read-only.
        EXPECT_TRUE(w.pathEdit()->isReadOnly());
        EXPECT_EQ(w.pathEdit()->palette().color(QPalette::Base), w.pathEdit()->palette().color(QPalette::Window));
    }
}

// The file name is chosen with 参照... only: keys typed into its box change nothing, and the box
// is drawn as a read-only field (the window's grey, not an input's white), before and after a
// file is chosen.
TEST_F(ExportWizardTest, TheFileBoxTakesNoTypingAndLooksReadOnly) {
    CExportWizard w(engine, request);
    w.resize(620, 420);
    toPage2(w, 2);
    ASSERT_EQ(w.currentId(), 1);
    QLineEdit* edit = w.pathEdit();
    const auto looksReadOnly = [&](const char* when) {
        SCOPED_TRACE(when);
        QCoreApplication::processEvents();
        const QImage shot = edit->grab().toImage();
        // The right-hand part of the box, its frame left out.
        const QRect inside(shot.width() * 3 / 4, 4, shot.width() / 4 - 6, shot.height() - 8);
        const QColor window = w.palette().color(QPalette::Window);
        const QColor input = w.palette().color(QPalette::Base);
        ASSERT_NE(window, input) << "the style draws inputs on the window's colour; nothing to tell";
        int asWindow = 0, asInput = 0;
        for (int y = inside.top(); y <= inside.bottom(); ++y) {
            for (int x = inside.left(); x <= inside.right(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                if (c == window) ++asWindow;
                if (c == input) ++asInput;
            }
        }
        // The chosen file's name may reach into the measured part (how far depends on where the
        // test's files live), so the text's own pixels are left out: what is not text is background.
        const int background = asWindow + asInput;
        ASSERT_GT(background, inside.width() * inside.height() / 4) << "the text covers the box; nothing to tell";
        EXPECT_GE(asWindow, background * 9 / 10) << asInput << " of " << background << " pixels of an input's colour";
    };
    looksReadOnly("empty");
    QTest::mouseClick(edit, Qt::LeftButton);
    edit->setFocus();
    QTest::keyClicks(edit, "typed.txt");
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(edit->text().toStdString(), "");
    EXPECT_EQ(request.path, "");
    // With nothing chosen Next still refuses, whatever was typed.
    w.next();
    EXPECT_EQ(w.currentId(), 1);
    EXPECT_EQ(messages, std::vector<std::string>{"ファイルを選択して下さい"});
    w.browse();
    looksReadOnly("chosen");
    edit->setFocus();
    edit->end(false);
    QTest::keyClicks(edit, "x");
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(edit->text().toStdString(), chosen);
    EXPECT_EQ(request.path, chosen);
}

TEST_F(ExportWizardTest, RefusalsKeepThePage) {
    CExportWizard w(engine, request);
    toPage2(w, 2);
    w.next();  // no file yet
    EXPECT_EQ(w.currentId(), 1);
    EXPECT_EQ(beeps, 1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "ファイルを選択して下さい");
    chosen.clear();  // a cancelled dialog changes nothing
    w.browse();
    w.next();
    EXPECT_EQ(w.currentId(), 1);
    chosen = "/tmp/x.txt";
    w.browse();
    w.unitBox()->setChecked(false);
    w.next();
    ASSERT_EQ(w.currentId(), 2);
    EXPECT_EQ(request.unitFlag, 0);
    EXPECT_EQ(w.marker(), 2);
    w.next();  // nothing ticked
    EXPECT_EQ(w.currentId(), 2);
    EXPECT_EQ(beeps, 3);
    EXPECT_EQ(messages.back(), "エクスポート元スポットが選択されていません");
}

TEST_F(ExportWizardTest, BackKeepsAndForwardStartsAfresh) {
    CExportWizard w(engine, request);
    toPage2(w, 3);
    w.browse();
    w.unitBox()->setChecked(false);
    w.next();
    ASSERT_EQ(w.currentId(), 2);
    // A text target: kinds only.
    EXPECT_EQ(w.kindTree()->objectRoot(), nullptr);
    w.kindTree()->spotRoot()->child(1)->setCheckState(0, Qt::Checked);
    w.back();  // page 3 to 2 keeps the path and the box
    EXPECT_EQ(w.marker(), 3);
    EXPECT_EQ(w.pathEdit()->text().toStdString(), chosen);
    EXPECT_FALSE(w.unitBox()->isChecked());
    w.next();  // forward again refills the tree: the tick is gone
    ASSERT_EQ(w.currentId(), 2);
    EXPECT_EQ(w.kindTree()->GetSelection().type(), com::VT_EMPTY);

    w.back();
    w.back();  // to page 1 and forward: the path is cleared
    EXPECT_EQ(w.currentId(), 0);
    w.formatList()->setCurrentRow(4);
    w.next();
    ASSERT_EQ(w.currentId(), 1);
    EXPECT_TRUE(w.pathEdit()->text().isEmpty());
    EXPECT_TRUE(request.path.empty());
    EXPECT_TRUE(w.unitBox()->isChecked());
    chosen = (torvek_testing::dataRoot() / "out.dbm").string();
    w.browse();
    w.next();
    ASSERT_EQ(w.currentId(), 2);
    // The database target shows the object types too.
    ASSERT_NE(w.kindTree()->objectRoot(), nullptr);
    EXPECT_EQ(w.kindTree()->objectRoot()->childCount(), 10);
    w.next();
    EXPECT_EQ(w.currentId(), 2);  // still nothing ticked
    w.back();
    EXPECT_EQ(w.marker(), 3);
}

TEST_F(ExportWizardTest, FinishRunsTheExportWithTheRequest) {
    InstallExport(engine, ShowExportWizard);
    chosen = (torvek_testing::dataRoot() / "finished.csv").string();
    std::vector<std::string> titles;
    ui::setDialogHook([&](QDialog& dialog) {
        auto& w = dynamic_cast<CExportWizard&>(dialog);
        w.show();
        w.restart();
        w.formatList()->setCurrentRow(3);
        w.next();
        w.browse();
        w.next();
        w.kindTree()->spotRoot()->setCheckState(0, Qt::Checked);  // as a click on it would
        titles.push_back(w.windowTitle().toStdString());
        w.next();
        titles.push_back(w.windowTitle().toStdString());
        w.back();
        EXPECT_EQ(w.marker(), 4);
        w.next();
        w.accept();
        return w.result();
    });
    ASSERT_TRUE(engine.OpenExportDBWizard());
    EXPECT_EQ(titles, (std::vector<std::string>{"エクスポートウィザード 3/4", "エクスポートウィザード 4/4"}));
    EXPECT_EQ(engine.exportRequest().format, kTextCommaSeparated);
    EXPECT_EQ(engine.exportRequest().path, chosen);
    ASSERT_TRUE(fs::exists(chosen));
    // The title row and one line per spot of the three kinds.
    std::ifstream in(chosen, std::ios::binary);
    int lines = 0;
    for (std::string line; std::getline(in, line);) ++lines;
    EXPECT_EQ(lines, 1 + 4);
    EXPECT_TRUE(messages.empty());
}

// Each page drawn offscreen once with its controls laid out: the wizard picture at the left, the
// page's own controls where the page puts them.
TEST_F(ExportWizardTest, EachPageIsDrawnWithItsControls) {
    CExportWizard w(engine, request);
    w.resize(620, 420);
    w.show();
    w.restart();
    for (int id = 0; id < 4; ++id) {
        SCOPED_TRACE(id);
        ASSERT_EQ(w.currentId(), id);
        QCoreApplication::processEvents();
        const QImage shot = w.grab().toImage();
        ASSERT_FALSE(shot.isNull());
        // The picture's dark blue top left, a colour no page control uses.
        const QRect pictureArea(0, 0, 140, 60);
        int blue = 0;
        for (int y = pictureArea.top(); y < pictureArea.bottom(); y += 2) {
            for (int x = pictureArea.left(); x < pictureArea.right(); x += 2) {
                const QColor c = shot.pixelColor(x, y);
                if (c.blue() > 120 && c.red() < 80) ++blue;
            }
        }
        EXPECT_GT(blue, 50);
        // The page's first control drawn inside the picture's right: pixels that are not the
        // page's background.
        QWidget* control = id == 0   ? static_cast<QWidget*>(w.formatList())
                           : id == 1 ? static_cast<QWidget*>(w.pathEdit())
                           : id == 2 ? static_cast<QWidget*>(w.kindTree())
                                     : nullptr;
        if (control) {
            const QRect r(control->mapTo(&w, QPoint(0, 0)), control->size());
            EXPECT_TRUE(shot.rect().contains(r)) << r.x() << "," << r.y();
            const QImage part = shot.copy(r);
            const QColor background = w.palette().color(QPalette::Window);
            int differing = 0;
            for (int y = 0; y < part.height(); y += 2) {
                for (int x = 0; x < part.width(); x += 2) {
                    if (part.pixelColor(x, y) != background) ++differing;
                }
            }
            EXPECT_GT(differing, 20);
        }
        if (id == 1) w.browse();
        if (id == 2) w.kindTree()->spotRoot()->setCheckState(0, Qt::Checked);
        w.next();
    }
}

}  // namespace
}  // namespace recgrid
