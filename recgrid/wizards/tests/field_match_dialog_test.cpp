// The field matching dialog over delimited files: the source fields from the title row or the
// first chosen line (shown without quotes), paging through the chosen lines, drags both ways through the
// drag runner with the lists' drop handlers, clearing and defaults, the refusals at OK, a file
// that can no longer be read, and the dialog drawn.
#include "recgrid/wizards/field_match_dialog.h"

#include "recgrid/engine/recgrid_ids.h"
#include "recgrid/exchange/spot_text_format_ids.h"
#include "recgrid/wizards/tests/wizard_files.h"

#include "platform/ui/message_box.h"
#include "platform/ui/runners.h"
#include "testing/data_root.h"

#include <QDrag>
#include <QImage>
#include <QMimeData>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace recgrid {
namespace {

using recgrid_test::textFile;

// The texts of one column from the top row down, so that a test can compare a whole list at once.
std::vector<std::string> column(const QTreeWidget* list, int col) {
    std::vector<std::string> out;
    for (int i = 0; i < list->topLevelItemCount(); ++i) out.push_back(list->topLevelItem(i)->text(col).toStdString());
    return out;
}

// Supplies a small comma separated file and replaces message boxes and beeps, so refusals are
// collected in messages and no test waits for a user.
class FieldMatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        ui::setMessageBoxHook([this](const ui::MessageBoxRequest& r) {
            messages.push_back(r.text);
            return ui::IDOK;
        });
        ui::setBeepHook([](ui::Icon) {});
        input.textFormat = kTextCommaSeparated;
        input.sourcePath = textFile("m.csv", {"\"名称\",緯度,\"住所\",郵便", "", "\"一号\",1,\"東京\",100", "二号,2,大阪,530",
                                              "三号,3"});
        input.targetPath = "/data/target.dbm";
        input.titleRow = true;
        input.chosenLines = {0, 2};
    }
    void TearDown() override {
        // The message hook captures this fixture, so it must be removed before the fixture is
        // destroyed.
        ui::setMessageBoxHook({});
        ui::setBeepHook({});
        ui::setDragHook({});
    }
    // Drags source row `from` onto target row `to`, the drop made through the target's handlers.
    void dragToTarget(CFieldMatchDialog& d, int from, int to) {
        // The hook runs inside startSourceDrag in place of the real drag loop, which is why the
        // checks on the running drag are made here and not after the call.
        ui::setDragHook([&d, to](QDrag& drag, Qt::DropActions actions) {
            EXPECT_EQ(actions, Qt::CopyAction);
            EXPECT_EQ(d.dragList(), CFieldMatchDialog::DragList::Source);
            EXPECT_EQ(d.dragOverSource(), Qt::IgnoreAction);  // not onto the list it came from
            EXPECT_EQ(d.dragOverTarget(to), Qt::CopyAction);
            // The drop is given no row: it lands on the one named in the dragOverTarget call
            // before it, so the order of these two matters.
            EXPECT_TRUE(d.dropOnTarget(*drag.mimeData()));
            return Qt::CopyAction;
        });
        d.startSourceDrag(from);
        // Once the drag is over, the dialog must no longer remember a list as its origin.
        EXPECT_EQ(d.dragList(), CFieldMatchDialog::DragList::None);
    }
    // The way back uses LinkAction where the way out uses CopyAction. The target list refuses its
    // own drag and the source list accepts it; the row to clear is the one the drag started from.
    void dragBack(CFieldMatchDialog& d, int from) {
        ui::setDragHook([&d](QDrag& drag, Qt::DropActions actions) {
            EXPECT_EQ(actions, Qt::LinkAction);
            EXPECT_EQ(d.dragOverTarget(0), Qt::IgnoreAction);
            EXPECT_EQ(d.dragOverSource(), Qt::LinkAction);
            EXPECT_TRUE(d.dropOnSource(*drag.mimeData()));
            return Qt::LinkAction;
        });
        d.startTargetDrag(from);
    }

    FieldMatchInput input;
    std::vector<std::string> messages;
};

TEST_F(FieldMatchTest, SourceFieldsComeFromTheTitleRowOrTheFirstChosenLine) {
    {
        CFieldMatchDialog d(input);
        ASSERT_TRUE(d.sourceRead());
        // Shown without their quotes.
        EXPECT_EQ(column(d.sourceList(), 0), (std::vector<std::string>{"名称", "緯度", "住所", "郵便"}));
        EXPECT_EQ(column(d.sourceList(), 1), (std::vector<std::string>{"一号", "1", "東京", "100"}));
    }
    input.titleRow = false;
    input.chosenLines = {2, 3};  // without the title row the first line is a spot line
    CFieldMatchDialog d(input);
    EXPECT_EQ(column(d.sourceList(), 0), (std::vector<std::string>{"二号", "2", "大阪", "530"}));
    // With no titles to show, the first chosen line serves both as field names and as values.
    EXPECT_EQ(column(d.sourceList(), 1), column(d.sourceList(), 0));
    // The rows checked below are relied on as fixed numbers by the other tests: 5 is the address
    // and 43, the last of the 44, the hyperlink text.
    ASSERT_EQ(d.targetList()->topLevelItemCount(), 44);
    EXPECT_EQ(d.targetList()->topLevelItem(5)->text(0).toStdString(), "住所");
    EXPECT_EQ(d.targetList()->topLevelItem(13)->text(0).toStdString(), "テキスト1");
    EXPECT_EQ(d.targetList()->topLevelItem(42)->text(0).toStdString(), "通貨5");
    EXPECT_EQ(d.targetList()->topLevelItem(43)->text(0).toStdString(), "ハイパーリンク文字列");
    // Shorter lines leave rows empty; paging stops at both ends.
    EXPECT_FALSE(d.previousButton()->isEnabled());
    EXPECT_TRUE(d.nextButton()->isEnabled());
    d.showNext();
    // 三号 has two columns and the list four rows, so the last two are blanked and do not keep the
    // values of the line before.
    EXPECT_EQ(column(d.sourceList(), 1), (std::vector<std::string>{"三号", "3", "", ""}));
    EXPECT_FALSE(d.nextButton()->isEnabled());
    EXPECT_TRUE(d.previousButton()->isEnabled());
    d.showNext();
    // currentLine counts within the chosen lines: 1 is the second one chosen, whatever its number
    // in the file. The extra showNext must not move past it.
    EXPECT_EQ(d.currentLine(), 1);
    d.showPrevious();
    EXPECT_EQ(d.currentLine(), 0);
    EXPECT_EQ(column(d.sourceList(), 1)[0], "二号");
    EXPECT_FALSE(d.previousButton()->isEnabled());
}

TEST_F(FieldMatchTest, DraggingAColumnOntoAFieldAndBackSetsAndClearsItsEntry) {
    CFieldMatchDialog d(input);
    // The map has one entry per target field, and 0 means that no column is matched.
    ASSERT_EQ(d.workingMap(), std::vector<int32_t>(44, 0));
    dragToTarget(d, 2, 5);
    // Entries hold the source column counted from 1, so source row 2 gives 3.
    EXPECT_EQ(d.workingMap()[5], 3);
    EXPECT_EQ(d.targetList()->topLevelItem(5)->text(1).toStdString(), "住所");
    // The data dropped is the field name in UTF-8 under the process's own format.
    ui::setDragHook([](QDrag& drag, Qt::DropActions) {
        EXPECT_EQ(drag.mimeData()->data(kCnvFieldFormat).toStdString(), "緯度");
        return Qt::IgnoreAction;
    });
    d.startSourceDrag(1);
    // Entry 5 from the first drag is the one left set: 44 entries less one make 43 zeros.
    EXPECT_EQ(std::count(d.workingMap().begin(), d.workingMap().end(), 0), 43);  // a drag dropped nowhere

    dragBack(d, 5);
    EXPECT_EQ(d.workingMap()[5], 0);
    EXPECT_TRUE(d.targetList()->topLevelItem(5)->text(1).isEmpty());
}

// Each case makes some drags and presses OK. Target row 5 is the address and row 9 the zip code,
// so the third case matches a name and an address yet is refused because the zip code was asked
// for. Matching the needed field alone is enough to be accepted.
TEST_F(FieldMatchTest, OkRefusesMapsThatMatchNothingOrLackTheGeocodingField) {
    struct Case {
        bool address, zip;
        std::vector<std::pair<int, int>> drags;  // source row, target row
        const char* refused;                     // nullptr: accepted
    } cases[] = {
        {false, false, {}, "変換先フィールドが設定されていません"},
        {true, false, {{0, 0}}, "住所地緯度経度変換を行うのに住所が設定されていません"},
        {false, true, {{0, 0}, {2, 5}}, "郵便番号緯度経度変換を行うのに郵便番号が設定されていません"},
        {false, true, {{3, 9}}, nullptr},
        {true, false, {{2, 5}}, nullptr},
        {false, false, {{0, 43}}, nullptr},  // the hyperlink alone
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refused ? c.refused : "accepted");
        input.geocodeByAddress = c.address;
        input.geocodeByZipCode = c.zip;
        // A new dialog for each case, so that no match carries over from the one before.
        CFieldMatchDialog d(input);
        for (const auto& [from, to] : c.drags) dragToTarget(d, from, to);
        messages.clear();
        d.accept();
        if (c.refused) {
            // One message exactly: OK stops at the first reason it finds.
            EXPECT_EQ(messages, std::vector<std::string>{c.refused});
            EXPECT_NE(d.result(), QDialog::Accepted);
            // columnMap stays empty on a refusal, although workingMap may already hold matches.
            EXPECT_TRUE(d.columnMap().empty());
        } else {
            EXPECT_TRUE(messages.empty());
            EXPECT_EQ(d.result(), QDialog::Accepted);
            EXPECT_EQ(d.columnMap(), d.workingMap());
            // The last drag from source row 3 to target row 9 must give 4 in entry 9, for example.
            EXPECT_EQ(d.columnMap()[c.drags.back().second], c.drags.back().first + 1);
        }
    }
}

TEST_F(FieldMatchTest, ClearAndDefaults) {
    // Column 1 (名称) is given to the first field and column 4 (郵便) to the last, so both ends of the
    // map are covered.
    std::vector<int32_t> given(44, 0);
    given[0] = 1;
    given[43] = 4;
    // Runs once with a given map and once without, since the defaults are whatever map the dialog
    // was opened on.
    for (const bool withMap : {true, false}) {
        SCOPED_TRACE(withMap);
        input.givenMap = withMap ? given : std::vector<int32_t>{};
        CFieldMatchDialog d(input);
        const std::vector<int32_t> opened = withMap ? given : std::vector<int32_t>(44, 0);
        EXPECT_EQ(d.workingMap(), opened);
        EXPECT_EQ(d.targetList()->topLevelItem(0)->text(1).toStdString(), withMap ? "名称" : "");
        EXPECT_EQ(d.targetList()->topLevelItem(43)->text(1).toStdString(), withMap ? "郵便" : "");
        dragToTarget(d, 2, 5);
        // This drag changes an entry the given map had set, from 1 to 2, while the one before
        // fills an empty one; restoring has to undo both.
        dragToTarget(d, 1, 0);
        d.restoreDefaults();
        EXPECT_EQ(d.workingMap(), opened);
        EXPECT_EQ(d.targetList()->topLevelItem(5)->text(1).toStdString(), "");
        EXPECT_EQ(d.targetList()->topLevelItem(0)->text(1).toStdString(), withMap ? "名称" : "");
        // Clearing goes to all zeros even when a map was given, which sets it apart from restoring
        // the defaults.
        d.clearAll();
        EXPECT_EQ(d.workingMap(), std::vector<int32_t>(44, 0));
        EXPECT_EQ(column(d.targetList(), 1), std::vector<std::string>(44, ""));
        messages.clear();
        d.accept();
        // Matches that were cleared do not count at OK, even if the dialog opened with a map.
        EXPECT_EQ(messages, std::vector<std::string>{"変換先フィールドが設定されていません"});
    }
}

// The dialog can still be constructed and used without a source: there are no source rows, paging
// and dragging do nothing, and the map keeps its 44 zeros.
TEST_F(FieldMatchTest, AFileThatCanNoLongerBeReadGivesNothing) {
    input.sourcePath = (torvek_testing::dataRoot() / "vanished.csv").string();
    CFieldMatchDialog d(input);
    EXPECT_FALSE(d.sourceRead());
    EXPECT_EQ(d.sourceList()->topLevelItemCount(), 0);
    EXPECT_FALSE(d.nextButton()->isEnabled());
    d.showNext();
    d.startSourceDrag(0);  // no row: nothing starts
    EXPECT_EQ(d.workingMap(), std::vector<int32_t>(44, 0));
}

// The raw split leaves quotes and doubled quotes in place. A separator inside quotes does not
// split, an unclosed quote takes the rest of the line, and a separator at the very end adds no
// empty column.
TEST(RawDelimitedColumns, QuotesAreKept) {
    struct Case {
        std::string line;
        char separator;
        std::vector<std::string> columns;
    } cases[] = {
        {"a,b,c", ',', {"a", "b", "c"}},
        {"\"x,y\",z", ',', {"\"x,y\"", "z"}},
        {"\"say \"\"hi\"\"\",1", ',', {"\"say \"\"hi\"\"\"", "1"}},
        {"a\t\"b\"", '\t', {"a", "\"b\""}},
        {"\"open,end", ',', {"\"open,end"}},
        {"a,", ',', {"a"}},
    };
    for (const Case& c : cases) EXPECT_EQ(RawDelimitedColumns(c.line, c.separator), c.columns) << c.line;
}

// Quotes come off only as an enclosing pair. A lone quote or an unclosed one is shown as it
// stands, while a pair with nothing between gives an empty text.
TEST(ShownColumnText, QuotesComeOffAndDoubledOnesBecomeOne) {
    const std::pair<const char*, const char*> cases[] = {
        {"\"名称\"", "名称"}, {"plain", "plain"}, {"\"a\"\"b\"", "a\"b"}, {"\"\"", ""}, {"\"", "\""}, {"", ""},
        {"\"open", "\"open"},
    };
    for (const auto& [raw, shown] : cases) EXPECT_EQ(ShownColumnText(raw), shown) << raw;
}

// The title row the delimited export writes names every field the import takes.
TEST(ColumnMapByTitles, TheExportsTitlesMatchTheirFields) {
    const std::vector<std::string> exported = {
        "名称", "名称ヨミ", "緯度", "経度", "都道府県コード", "作成日付", "更新日付", "ロックフラグ", "郵便番号", "住所",
        "電話番号", "FAX番号", "URL", "キーワード", "メモ", "オプションテキスト1", "オプションテキスト2",
        "オプションテキスト3", "オプションテキスト4", "オプションテキスト5", "オプションテキスト6", "オプションテキスト7",
        "オプションテキスト8", "オプションテキスト9", "オプションテキスト10", "オプションメモ1", "オプションメモ2",
        "オプションメモ3", "オプションメモ4", "オプションメモ5", "オプション数値1", "オプション数値2", "オプション数値3",
        "オプション数値4", "オプション数値5", "オプション日付/時刻1", "オプション日付/時刻2", "オプション日付/時刻3",
        "オプション日付/時刻4", "オプション日付/時刻5", "オプション通貨1", "オプション通貨2", "オプション通貨3",
        "オプション通貨4", "オプション通貨5", "ハイパーリンク文字列"};
    // Written in target field order, with each number the title's place counted from 1. Address,
    // the sixth field, is title 10, and the zip code, the tenth, is title 9. Titles 6 and 7, the
    // creation and update dates, are left out because no field takes them.
    std::vector<int32_t> expected = {1, 2, 3, 4, 5, 10, 11, 12, 13, 9, 8, 14, 15};
    // From title 16 on both orders agree, which adds 31 entries to the 13 above and makes the 44
    // fields.
    for (int32_t column = 16; column <= 46; ++column) expected.push_back(column);
    EXPECT_EQ(ColumnMapByTitles(exported), expected);
    // Names of no field match nothing; the first of two equal names wins.
    EXPECT_EQ(ColumnMapByTitles({"A", "B"}), std::vector<int32_t>(44, 0));
    std::vector<int32_t> twice(44, 0);
    // 住所 stands in columns 2 and 3, and entry 5 must keep the 2.
    twice[5] = 2;
    EXPECT_EQ(ColumnMapByTitles({"x", "住所", "住所"}), twice);
}

TEST_F(FieldMatchTest, TheDialogIsDrawnWithBothLists) {
    CFieldMatchDialog d(input);
    d.resize(600, 420);
    d.show();
    // Lets the pending show and layout events run before the dialog is grabbed and its lists are
    // measured.
    QCoreApplication::processEvents();
    const QImage shot = d.grab().toImage();
    ASSERT_FALSE(shot.isNull());
    for (QWidget* list : {static_cast<QWidget*>(d.sourceList()), static_cast<QWidget*>(d.targetList())}) {
        // The list's rectangle in the dialog's coordinates, needed to cut its part out of the
        // picture.
        const QRect r(list->mapTo(&d, QPoint(0, 0)), list->size());
        ASSERT_TRUE(shot.rect().contains(r));
        const QImage part = shot.copy(r);
        // Text drawn in the list: dark pixels on its light base.
        int dark = 0;
        for (int y = 0; y < part.height(); ++y) {
            for (int x = 0; x < part.width(); ++x) {
                if (part.pixelColor(x, y).lightness() < 100) ++dark;
            }
        }
        // The limit is low on purpose of being independent of the font: it asks that some text was
        // drawn, not which.
        EXPECT_GT(dark, 30);
    }
    // The source list must stand to the left of the target list.
    EXPECT_LT(d.sourceList()->mapTo(&d, QPoint(0, 0)).x(), d.targetList()->mapTo(&d, QPoint(0, 0)).x());
}

}  // namespace
}  // namespace recgrid
