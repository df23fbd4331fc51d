// The editor dialog over the fixture's database, driven offscreen: its fields and panels, rows and
// buttons, saving with its questions, loading, deleting, switching the mode, and a grab of the
// editor and its two name dialogs run through the engine.
#include "query_test_fixture.h"

#include "recgrid/queryedit/query_edit_dialog.h"
#include "recgrid/queryedit/query_editor.h"

#include "chartview/chartview_ids.h"
#include "platform/com/dispatch.h"
#include "platform/com/handle_table.h"
#include "platform/com/safearray.h"
#include "platform/framework/clock.h"
#include "platform/ui/message_box.h"
#include "platform/ui/runners.h"
#include "spotdirs/common/restriction_copy.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QImage>
#include <QLineEdit>
#include <QRadioButton>
#include <QTreeWidget>

#include <deque>
#include <set>

namespace {

using namespace recgrid;
using namespace queryedit_testing;
namespace id = queryedit_id;

// Plays the user for the dialogs: hooks answer message boxes from replies and run the name dialogs
// without a modal loop, while asked, beeps, offered and stayedOpen record what happened. The
// records grow over a whole test, so a test that runs several dialogs clears them or counts on.
class QueryEditDialogTest : public OpenDatabaseTest {
protected:
    void SetUp() override {
        OpenDatabaseTest::SetUp();
        ui::setMessageBoxHook([this](const ui::MessageBoxRequest& r) {
            asked.push_back(r);
            // With no reply queued a question is answered Cancel, so a test has to queue each OK
            // it wants.
            if (replies.empty()) return ui::IDCANCEL;
            const int reply = replies.front();
            replies.pop_front();
            return reply;
        });
        ui::setBeepHook([this](ui::Icon) { ++beeps; });
    }
    // The hooks capture the fixture, so they are taken out before it goes; a later dialog would
    // otherwise call into a dead object.
    void TearDown() override {
        ui::setMessageBoxHook({});
        ui::setBeepHook({});
        ui::setDialogHook({});
        OpenDatabaseTest::TearDown();
    }

    // The cast is unchecked: W must be the control's real class. An unknown id gives null.
    template <class W> static W* at(CQueryEditDialog& d, int controlId) { return static_cast<W*>(d.control(controlId)); }
    static void chooseField(CQueryEditDialog& d, const char* caption) {
        auto* list = at<QComboBox>(d, id::FieldList);
        const int index = list->findText(QString::fromUtf8(caption));
        // A failed assertion leaves only this helper; the calling test runs on with the field
        // chosen before.
        ASSERT_GE(index, 0) << caption;
        list->setCurrentIndex(index);
    }
    // op is the operator's code, counted from 1, while the combo box counts from 0: 1 begins with,
    // 2 contains, 3 equals.
    static void addTextRow(CQueryEditDialog& d, const char* caption, int op, const char* value) {
        chooseField(d, caption);
        at<QComboBox>(d, id::TextOperator)->setCurrentIndex(op - 1);
        at<QLineEdit>(d, id::TextEdit)->setText(QString::fromUtf8(value));
        d.addRow();
    }
    static void selectRow(CQueryEditDialog& d, int index) {
        auto* list = at<QTreeWidget>(d, id::ConditionList);
        list->clearSelection();
        // A negative index leaves nothing selected.
        if (index >= 0) list->topLevelItem(index)->setSelected(true);
    }
    static bool enabled(CQueryEditDialog& d, int controlId) { return d.control(controlId)->isEnabled(); }
    static std::string title(QWidget& w) { return w.windowTitle().toStdString(); }

    // The next save dialog gets these names typed in turn, OK after each; it answers its result.
    void saveTyping(std::vector<std::string> names) {
        // The names are captured by value because the hook runs after this function has returned.
        ui::setDialogHook([this, names](QDialog& dialog) {
            auto* save = dynamic_cast<CQuerySaveDialog*>(&dialog);
            if (!save) return int(QDialog::Rejected);
            for (int i = 0; i < save->nameBox()->count(); ++i) offered.push_back(save->nameBox()->itemText(i).toStdString());
            for (const auto& n : names) {
                save->nameBox()->setEditText(QString::fromStdString(n));
                // accept() is the dialog's own OK path with its checks and the store call. The
                // result shows whether it closed; each name that left it open is counted, and when
                // the names run out the dialog is cancelled.
                save->accept();
                if (save->result() == QDialog::Accepted) return int(QDialog::Accepted);
                stayedOpen++;
            }
            return int(QDialog::Rejected);
        });
    }
    void loadChoosing(int index) {
        ui::setDialogHook([this, index](QDialog& dialog) {
            auto* load = dynamic_cast<CQueryLoadDialog*>(&dialog);
            if (!load) return int(QDialog::Rejected);
            for (int i = 0; i < load->nameBox()->count(); ++i) offered.push_back(load->nameBox()->itemText(i).toStdString());
            // A negative index stands for Cancel, after the names offered have been recorded.
            if (index < 0) return int(QDialog::Rejected);
            load->nameBox()->setCurrentIndex(index);
            return int(QDialog::Accepted);
        });
    }
    // The texts in the order asked, so a test can compare the whole conversation at once.
    std::vector<std::string> askedTexts() const {
        std::vector<std::string> out;
        for (const auto& r : asked) out.push_back(r.text);
        return out;
    }

    std::vector<ui::MessageBoxRequest> asked;
    // Taken from the front, one for each question.
    std::deque<int> replies;
    int beeps = 0;
    std::vector<std::string> offered;
    int stayedOpen = 0;
};

// The state after construction, before any input: field list filled, panel of the first field
// shown, no rows.
TEST_F(QueryEditDialogTest, OpensOnSpotsWithTheFirstFieldAndNoRows) {
    CQueryEditDialog d(connection());
    EXPECT_EQ(title(d), "検索条件(スポット/)");
    EXPECT_TRUE(d.spotMode());
    auto* fields = at<QComboBox>(d, id::FieldList);
    ASSERT_EQ(fields->count(), static_cast<int>(spotFields.size()));
    EXPECT_EQ(fields->currentText().toStdString(), spotFields[0].caption);
    EXPECT_TRUE(d.control(id::DateOperator)->isVisibleTo(&d)) << "the first field is a date";
    EXPECT_FALSE(d.control(id::TextOperator)->isVisibleTo(&d));
    EXPECT_TRUE(at<QRadioButton>(d, id::And)->isChecked());
    EXPECT_TRUE(enabled(d, id::Load)) << "the fixture holds a spot query";
    // Each of these needs something not there yet: a row to save or to join to, a selected row, or
    // a loaded query to delete.
    for (int b : {id::Save, id::DeleteQuery, id::Not, id::And, id::Or, id::ChangeRow, id::DeleteRow})
        EXPECT_FALSE(enabled(d, b)) << b;
    EXPECT_EQ(at<QTreeWidget>(d, id::ConditionList)->headerItem()->text(4).toStdString(), "検索内容");
}

TEST_F(QueryEditDialogTest, PanelsAndRangesFollowTheField) {
    // Numbers 100, 200, ... in num1 and amounts in currency1.
    database().execute("UPDATE spot SET num1 = spot_id * 100, currency1 = spot_id * 250");
    // The lowest and highest id give the expected ends of both ranges, as the update made each
    // value a multiple of the id.
    int32_t low = INT32_MAX, high = INT32_MIN;
    for (const auto& s : db.spots) {
        low = std::min(low, s.id);
        high = std::max(high, s.id);
    }
    CQueryEditDialog d(connection());
    chooseField(d, "名称");
    EXPECT_TRUE(d.control(id::TextEdit)->isVisibleTo(&d));
    EXPECT_FALSE(d.control(id::KeywordList)->isVisibleTo(&d));
    chooseField(d, "ｷｰﾜｰﾄﾞ");
    EXPECT_FALSE(d.control(id::TextEdit)->isVisibleTo(&d));
    auto* keywords = at<QComboBox>(d, id::KeywordList);
    ASSERT_TRUE(keywords->isVisibleTo(&d));
    int32_t keywordCount = 0;
    connection().GetKeywordTable().GetRecordNum(keywordCount);
    ASSERT_GT(keywordCount, 0);
    EXPECT_EQ(keywords->count(), keywordCount);
    EXPECT_EQ(keywords->currentIndex(), 0);
    at<QComboBox>(d, id::TextOperator)->setCurrentIndex(1);
    keywords->setCurrentIndex(keywordCount - 1);
    const std::string lastKeyword = keywords->currentText().toStdString();
    d.addRow();
    ASSERT_EQ(d.rows().size(), 1u);
    // The row's value carries a comma behind the keyword, which the list entry does not have.
    EXPECT_EQ(d.rows()[0], (QueryRow{"ｷｰﾜｰﾄﾞ", "テキスト", "", "を含む", lastKeyword + ","}));
    // Moves the list to its first entry, so that selecting the row has to bring the last one back.
    keywords->setCurrentIndex(0);
    selectRow(d, 0);
    EXPECT_EQ(keywords->currentIndex(), keywordCount - 1) << "the row's keyword without its comma";

    chooseField(d, "数値1");
    EXPECT_TRUE(d.control(id::NumberOperator)->isVisibleTo(&d));
    EXPECT_FALSE(d.control(id::TextOperator)->isVisibleTo(&d));
    auto* from = at<QComboBox>(d, id::NumberFrom);
    auto* to = at<QComboBox>(d, id::NumberTo);
    EXPECT_EQ(from->currentText().toInt(), low * 100);
    EXPECT_EQ(to->currentText().toInt(), high * 100);
    // The list steps by a hundredth of the span, at least 1. Ids 1 to 50 would give 100 to 5000, a
    // span of 4900, a step of 49 and 4900 / 49 + 1 = 101 entries.
    const int step = std::max(1, (high - low) * 100 / 100);
    EXPECT_EQ(from->count(), (high - low) * 100 / step + 1);
    EXPECT_EQ(from->itemText(1).toInt(), low * 100 + step);
    EXPECT_TRUE(enabled(d, id::NumberTo));
    // Index 1 is "=", which takes a single value.
    at<QComboBox>(d, id::NumberOperator)->setCurrentIndex(1);
    EXPECT_FALSE(enabled(d, id::NumberTo)) << "only 内 has a range";
    EXPECT_FALSE(enabled(d, id::NumberTilde));

    chooseField(d, "数値2");  // all Null: low and high 0, one entry
    EXPECT_EQ(from->count(), 1);
    EXPECT_EQ(from->currentText().toStdString(), "0");

    chooseField(d, "通貨1");
    EXPECT_EQ(at<QComboBox>(d, id::CurrencyFrom)->currentText().toInt(), low * 250);
    EXPECT_EQ(at<QComboBox>(d, id::CurrencyTo)->currentText().toInt(), high * 250);
    // Index 2 is "!="; the second amount's yen sign is switched off with its box.
    at<QComboBox>(d, id::CurrencyOperator)->setCurrentIndex(2);
    EXPECT_FALSE(enabled(d, id::CurrencyToYen));
}

TEST_F(QueryEditDialogTest, DatesOfAnEmptyTableAreToday) {
    // Without objects there is no earliest or latest date to offer.
    database().execute("DELETE FROM object");
    framework::TestClock clock(framework::timeFromUtc({2031, 7, 9, 12, 0, 0}));
    // Today is read through the same fixed clock and in local time, so the expected day is right
    // in whatever time zone the test runs.
    const auto today = framework::localDateTime();
    CQueryEditDialog d(connection());
    d.switchMode(false);
    chooseField(d, "作成日付");
    EXPECT_EQ(at<QDateEdit>(d, id::DateFrom)->date(), QDate(today.year, today.month, today.day));
    EXPECT_EQ(at<QDateEdit>(d, id::DateTo)->date(), QDate(today.year, today.month, today.day));
}

// Builds one row of each item type, selects each to see it return to the controls, then changes
// and deletes rows. The later steps rely on the rows left by the earlier ones.
TEST_F(QueryEditDialogTest, RowsConnectivesAndButtons) {
    CQueryEditDialog d(connection());
    addTextRow(d, "名称", 1, "東京");
    ASSERT_EQ(d.rows().size(), 1u);
    EXPECT_EQ(d.rows()[0], (QueryRow{"名称", "テキスト", "", "で始まる", "東京"}));
    EXPECT_TRUE(d.modified());
    EXPECT_TRUE(enabled(d, id::Save));
    EXPECT_TRUE(enabled(d, id::Or));
    selectRow(d, 0);
    EXPECT_TRUE(enabled(d, id::ChangeRow));
    EXPECT_FALSE(enabled(d, id::DeleteRow)) << "the one row can only be changed";
    // Called directly, past the disabled button, so deleteRow itself has to refuse the last row.
    d.deleteRow();
    EXPECT_EQ(d.rows().size(), 1u);

    // A number range with OR and NOT.
    at<QRadioButton>(d, id::Or)->setChecked(true);
    // OR together with the NOT box must come out as "NOR" in the expected rows.
    at<QCheckBox>(d, id::Not)->setChecked(true);
    chooseField(d, "数値1");
    at<QComboBox>(d, id::NumberOperator)->setCurrentIndex(0);
    at<QComboBox>(d, id::NumberFrom)->setEditText("5");
    at<QComboBox>(d, id::NumberTo)->setEditText("10");
    d.addRow();
    // A currency amount and a date range with AND.
    at<QRadioButton>(d, id::And)->setChecked(true);
    at<QCheckBox>(d, id::Not)->setChecked(false);
    chooseField(d, "通貨1");
    // With "=" only the first amount enters the row, and the yen mark is added to the typed
    // "5000".
    at<QComboBox>(d, id::CurrencyOperator)->setCurrentIndex(1);
    at<QComboBox>(d, id::CurrencyFrom)->setEditText("5000");
    d.addRow();
    chooseField(d, "日付/時刻2");
    at<QComboBox>(d, id::DateOperator)->setCurrentIndex(0);
    at<QDateEdit>(d, id::DateFrom)->setDate(QDate(2024, 3, 4));
    at<QDateEdit>(d, id::DateTo)->setDate(QDate(2024, 12, 31));
    d.addRow();
    // Only the first row has no connective, and the date is written month first without padding.
    const std::vector<QueryRow> expected = {
        {"名称", "テキスト", "", "で始まる", "東京"},
        {"数値1", "数値", "NOR", "内", "5～10"},
        {"通貨1", "通貨", "AND", "=", "¥5000"},
        {"日付/時刻2", "日付／時刻", "AND", "内", "3/4/2024～12/31/2024"},
    };
    EXPECT_EQ(d.rows(), expected);

    // Selecting a row puts it back into the controls.
    selectRow(d, 1);
    EXPECT_TRUE(enabled(d, id::DeleteRow));
    EXPECT_EQ(at<QComboBox>(d, id::FieldList)->currentText().toStdString(), "数値1");
    EXPECT_TRUE(at<QCheckBox>(d, id::Not)->isChecked());
    EXPECT_TRUE(at<QRadioButton>(d, id::Or)->isChecked());
    EXPECT_EQ(at<QComboBox>(d, id::NumberFrom)->currentText().toStdString(), "5");
    EXPECT_EQ(at<QComboBox>(d, id::NumberTo)->currentText().toStdString(), "10");
    selectRow(d, 2);
    // The yen mark is in the row's text only; the box gets the bare number back.
    EXPECT_EQ(at<QComboBox>(d, id::CurrencyFrom)->currentText().toStdString(), "5000");
    EXPECT_FALSE(at<QCheckBox>(d, id::Not)->isChecked());
    selectRow(d, 3);
    EXPECT_EQ(at<QDateEdit>(d, id::DateTo)->date(), QDate(2024, 12, 31));
    selectRow(d, 0);
    EXPECT_EQ(at<QLineEdit>(d, id::TextEdit)->text().toStdString(), "東京");

    // Changing the first row keeps it without connective; deleting another row.
    at<QRadioButton>(d, id::Or)->setChecked(true);
    // The Or button was set just before, yet the changed first row must still have no connective.
    at<QLineEdit>(d, id::TextEdit)->setText("大阪");
    d.changeRow();
    EXPECT_EQ(d.rows()[0], (QueryRow{"名称", "テキスト", "", "で始まる", "大阪"}));
    selectRow(d, 2);
    d.deleteRow();
    EXPECT_EQ(d.rows().size(), 3u);
    EXPECT_EQ(d.rows()[2].caption, "日付/時刻2");
    selectRow(d, -1);
    EXPECT_FALSE(enabled(d, id::ChangeRow));
    // With nothing selected the controls return to the first field.
    EXPECT_EQ(at<QComboBox>(d, id::FieldList)->currentIndex(), 0);
}

// A restriction set naming a saved query, as a host hands it to the engine's search.
bool searchSaved(DBMEngineCtrl& ctrl, const std::string& name) {
    auto built = spotdirs::buildRestrictionSet(
        {0, {spotdirs::propertyRestriction("Query", spotdir::IS_MATCH, com::Variant(name))}});
    // The search takes a plain number, so the set is put into the handle table, which shares
    // ownership. release() passes the memory to a shared_ptr with the matching deleter; without
    // that deleter it would be freed the wrong way.
    const uint32_t handle =
        com::handles().add(std::shared_ptr<spotdir::RESTRICTIONSET>(built.release(), spotdirs::RestrictionSetFree{}));
    const bool ok = ctrl.search(static_cast<int32_t>(handle));
    // The handle is needed only during the search; left in the table it would keep the set alive.
    com::handles().remove(handle);
    return ok;
}

// Follows a query from the typed rows through the save dialog into the database and on to a search
// that uses it by name.
TEST_F(QueryEditDialogTest, SaveAsksForANameAndTheSearchFindsTheQuery) {
    CQueryEditDialog d(connection());
    addTextRow(d, "名称", 1, "東京");
    // The empty name is refused with a message and a beep and the dialog stays open; the second
    // name is stored.
    saveTyping({"", "東京始まり"});
    ASSERT_TRUE(d.saveQuery());
    EXPECT_EQ(stayedOpen, 1);
    EXPECT_EQ(askedTexts(), std::vector<std::string>{"クエリー名称を入力して下さい"});
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(offered, std::vector<std::string>{"東京の店"}) << "names of the mode, without prefix";
    EXPECT_EQ(storedSql("TKSpot/東京始まり"), spotSql("((spot.name) Like \"東京*\")"));
    EXPECT_EQ(d.queryName(), "TKSpot/東京始まり");
    EXPECT_EQ(title(d), "検索条件(スポット/東京始まり)");
    EXPECT_FALSE(d.modified());
    EXPECT_TRUE(enabled(d, id::DeleteQuery));

    ASSERT_TRUE(searchSaved(*ctrl, "TKSpot/東京始まり"));
    // Multisets, because spots may share a name and the order of the results does not matter here.
    std::multiset<std::string> found, expected;
    const com::Variant results = ctrl->getSpotObject();
    // Any other result type leaves found empty, which fails the comparison below.
    if (results.type() == (com::VT_ARRAY | com::VT_DISPATCH)) {
        const com::SafeArray a = com::SafeArray::copyOf(results.parray);
        for (uint32_t i = 0; i < a.size(); ++i)
            found.insert(com::getProperty(a.at(static_cast<int32_t>(i)).toDispatch().get(), 31).toString());
    }
    for (const auto& s : db.spots) {
        if (s.name.starts_with("東京")) expected.insert(s.name);
    }
    // Without this check two empty sets would compare equal and prove nothing.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(found, expected);
}

TEST_F(QueryEditDialogTest, OverwriteIsAskedAndCancelKeepsTheStoredQuery) {
    const std::string before = storedSql("TKSpot/東京の店");
    CQueryEditDialog d(connection());
    addTextRow(d, "電話番号", 3, "06");
    // Cancelling the overwrite question leaves the save dialog open; as no further name is typed,
    // it ends without saving.
    replies = {ui::IDCANCEL};
    saveTyping({"東京の店"});
    EXPECT_FALSE(d.saveQuery());
    EXPECT_EQ(askedTexts(), std::vector<std::string>{"上書き保存しますか？"});
    EXPECT_EQ(storedSql("TKSpot/東京の店"), before);
    EXPECT_TRUE(d.modified());
    replies = {ui::IDOK};
    saveTyping({"東京の店"});
    ASSERT_TRUE(d.saveQuery());
    // Operator 3 is an exact match, so the pattern is written without a star.
    EXPECT_EQ(storedSql("TKSpot/東京の店"), spotSql("((spot.tel) Like \"06\")"));
}

TEST_F(QueryEditDialogTest, TooComplexKeepsTheSaveDialogOpenAndStoresNothing) {
    const auto names = storedNames();
    CQueryEditDialog d(connection());
    // Forty rows make a condition that is refused as too complex; each row alone would be valid.
    for (int i = 0; i < 40; ++i) addTextRow(d, "名称", 2, "東京東京");
    saveTyping({"長い"});
    EXPECT_FALSE(d.saveQuery());
    EXPECT_EQ(stayedOpen, 1);
    EXPECT_EQ(askedTexts(), std::vector<std::string>{"クエリーが複雑すぎます"});
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(storedNames(), names);
    // A failed save must not take on the typed name, or the title and the delete button would
    // refer to a query that does not exist.
    EXPECT_TRUE(d.queryName().empty());
    EXPECT_TRUE(d.modified());
}

TEST_F(QueryEditDialogTest, LoadReadsRowsBackAndLaterRowsGetAConnective) {
    {
        // The first dialog lives in its own block, so the second can learn the rows only from the
        // database.
        CQueryEditDialog d(connection());
        chooseField(d, "日付/時刻1");
        at<QComboBox>(d, id::DateOperator)->setCurrentIndex(0);
        at<QDateEdit>(d, id::DateFrom)->setDate(QDate(2020, 1, 2));
        // Both ends on one day: entered as a range, the row is expected back as "=".
        at<QDateEdit>(d, id::DateTo)->setDate(QDate(2020, 1, 2));
        d.addRow();
        // The quote inside the value has to be doubled in the SQL and single again after loading.
        addTextRow(d, "名称", 2, "a\"b");
        saveTyping({"日"});
        ASSERT_TRUE(d.saveQuery());
    }
    // Drops the names recorded by the save dialog, so that only the load dialog's are compared.
    offered.clear();
    CQueryEditDialog d(connection());
    loadChoosing(1);
    d.loadQuery();
    EXPECT_EQ(std::multiset<std::string>(offered.begin(), offered.end()), (std::multiset<std::string>{"日", "東京の店"}));
    const std::vector<QueryRow> expected = {{"日付/時刻1", "日付／時刻", "", "=", "1/2/2020"},
                                            {"名称", "テキスト", "AND", "を含む", "a\"b"}};
    // The fixture's names sort in the database's order; find which one was loaded.
    if (d.queryName() == "TKSpot/日") {
        EXPECT_EQ(d.rows(), expected);
    } else {
        loadChoosing(0);
        d.loadQuery();
        EXPECT_EQ(d.rows(), expected);
    }
    EXPECT_EQ(d.queryName(), "TKSpot/日");
    EXPECT_EQ(title(d), "検索条件(スポット/日)");
    EXPECT_FALSE(d.modified());
    EXPECT_TRUE(enabled(d, id::DeleteQuery));
    addTextRow(d, "名称", 1, "x");
    // Loaded rows count as rows, so an added one is joined with AND, and the loaded first row
    // stays without a connective.
    EXPECT_EQ(d.rows().back().connective, "AND");
    EXPECT_EQ(d.rows().front().connective, "");

    // Cancel in the load dialog changes nothing.
    const auto rows = d.rows();
    loadChoosing(-1);
    d.loadQuery();
    EXPECT_EQ(d.rows(), rows);
}

// Loading a query that no longer exists must leave the row, the empty name and the modified mark
// as they were.
TEST_F(QueryEditDialogTest, AQueryGoneBeforeLoadingChangesNothing) {
    CQueryEditDialog d(connection());
    addTextRow(d, "名称", 1, "x");
    ui::setDialogHook([](QDialog& dialog) {
        auto* load = dynamic_cast<CQueryLoadDialog*>(&dialog);
        if (!load || load->nameBox()->count() != 1) return int(QDialog::Rejected);
        // Another program deletes it while the list is shown: no SQL to read.
        database().deleteQueryDef("TKSpot/東京の店");
        load->nameBox()->setCurrentIndex(0);
        // Accepting leads loadQuery to read a query that has just gone.
        return int(QDialog::Accepted);
    });
    d.loadQuery();
    // Proves that the hook got as far as deleting. Had it left early, the dialog would have been
    // cancelled and the checks below would pass for the wrong reason.
    ASSERT_FALSE(stored("TKSpot/東京の店"));
    EXPECT_EQ(d.rows().size(), 1u);
    EXPECT_TRUE(d.queryName().empty());
    EXPECT_TRUE(d.modified());
}

TEST_F(QueryEditDialogTest, ModeSwitchAsksThenDropsTheRowsOnCancel) {
    const auto names = storedNames();
    CQueryEditDialog d(connection());
    addTextRow(d, "名称", 1, "x");
    // Cancel here declines the saving, not the switch: the mode still changes and the row is
    // dropped.
    replies = {ui::IDCANCEL};
    d.switchMode(false);
    EXPECT_EQ(askedTexts(), std::vector<std::string>{"変更を保存しますか？"});
    EXPECT_EQ(asked[0].buttons, ui::Buttons::OkCancel);
    EXPECT_FALSE(d.spotMode());
    EXPECT_TRUE(d.rows().empty());
    EXPECT_FALSE(d.modified());
    EXPECT_EQ(title(d), "検索条件(図形/)");
    EXPECT_EQ(storedNames(), names);
    EXPECT_EQ(at<QComboBox>(d, id::FieldList)->count(), static_cast<int>(objectFields.size()));
    loadChoosing(-1);
    d.loadQuery();
    EXPECT_EQ(offered, std::vector<std::string>{"全図形"}) << "spot names are never listed";

    // Without stored queries of the mode, loading is disabled.
    database().deleteQueryDef("TKObject/全図形");
    // Going to spots and back makes the dialog look at the stored names again, as the query was
    // deleted behind its back.
    d.switchMode(true);
    d.switchMode(false);
    EXPECT_FALSE(enabled(d, id::Load));
    // Still only the question from the first switch: the later ones had no changes to save.
    EXPECT_EQ(asked.size(), 1u) << "no question without changes";
}

TEST_F(QueryEditDialogTest, DeletingTheStoredQueryAsksThenResets) {
    CQueryEditDialog d(connection());
    loadChoosing(0);
    d.loadQuery();
    ASSERT_EQ(d.queryName(), "TKSpot/東京の店");
    // The first attempt is cancelled and must leave the query stored and loaded; the second
    // confirms and empties the editor.
    replies = {ui::IDCANCEL};
    d.deleteStoredQuery();
    ASSERT_EQ(asked.size(), 1u);
    // The question shows the name without its "TKSpot/" prefix.
    EXPECT_EQ(asked[0].text, "東京の店クエリーを削除してよろしいでしょうか");
    EXPECT_EQ(asked[0].caption, "クエリー削除");
    EXPECT_TRUE(stored("TKSpot/東京の店"));
    EXPECT_EQ(d.queryName(), "TKSpot/東京の店");
    replies = {ui::IDOK};
    d.deleteStoredQuery();
    EXPECT_FALSE(stored("TKSpot/東京の店"));
    EXPECT_TRUE(d.queryName().empty());
    EXPECT_TRUE(d.rows().empty());
    // That was the only spot query, so nothing is left to load.
    EXPECT_FALSE(enabled(d, id::Load));
    EXPECT_EQ(title(d), "検索条件(スポット/)");
}

TEST_F(QueryEditDialogTest, ClosingWhileModifiedOffersToSave) {
    CQueryEditDialog d(connection());
    addTextRow(d, "名称", 3, "閉");
    // OK to the question opens the save dialog, where the hook types the name. closeEditor returns
    // nothing, so the stored SQL is the evidence.
    replies = {ui::IDOK};
    saveTyping({"閉じる前"});
    d.closeEditor();
    EXPECT_EQ(askedTexts(), std::vector<std::string>{"変更を保存しますか？"});
    EXPECT_EQ(storedSql("TKSpot/閉じる前"), spotSql("((spot.name) Like \"閉\")"));
}

// Pixels clearly darker than a light background.
int darkPixels(const QImage& image, const QRect& rect) {
    int n = 0;
    // Cut to the image, so pixel() is not asked for points outside it; a rectangle wholly outside
    // counts 0.
    const QRect r = rect.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            // qGray runs from 0, black, to 255, white.
            if (qGray(image.pixel(x, y)) < 100) ++n;
        }
    }
    return n;
}

TEST_F(QueryEditDialogTest, TheEngineShowsTheEditorAndItsDialogsDraw) {
    installQueryEditor(engine());
    std::vector<std::string> seen;
    QImage editorShot, saveShot, loadShot;
    QRect listRect, emptyRect, saveBox, loadBox;
    // One hook serves all three dialogs and is entered again from within itself: the editor branch
    // calls saveQuery and loadQuery, which run their own dialogs.
    ui::setDialogHook([&](QDialog& dialog) {
        dialog.show();
        // Layout and painting happen in the event loop, so pending events are handled before
        // positions are read or a picture is taken.
        QApplication::processEvents();
        // The dialog classes declare no Q_OBJECT, so the name is that of their base; only the
        // number of entries is used below.
        seen.push_back(dialog.metaObject()->className());
        if (auto* save = dynamic_cast<CQuerySaveDialog*>(&dialog)) {
            save->nameBox()->setEditText("描画");
            QApplication::processEvents();
            saveShot = dialog.grab().toImage();
            saveBox = save->nameBox()->geometry();
            return int(QDialog::Rejected);
        }
        if (auto* load = dynamic_cast<CQueryLoadDialog*>(&dialog)) {
            loadShot = dialog.grab().toImage();
            loadBox = load->nameBox()->geometry();
            return int(QDialog::Rejected);
        }
        auto* editor = dynamic_cast<CQueryEditDialog*>(&dialog);
        if (!editor) return int(QDialog::Rejected);
        chooseField(*editor, "名称");
        // Wide letters leave plenty of dark pixels to count.
        at<QLineEdit>(*editor, id::TextEdit)->setText("WWWWWWWW");
        editor->addRow();
        QApplication::processEvents();
        editorShot = dialog.grab().toImage();
        auto* list = at<QTreeWidget>(*editor, id::ConditionList);
        const QRect row = list->visualItemRect(list->topLevelItem(0));
        // visualItemRect answers in the viewport's coordinates, while the picture is of the whole
        // dialog, so the corner is mapped over.
        listRect = QRect(list->viewport()->mapTo(&dialog, row.topLeft()), row.size());
        // The same strip three row heights lower, where the list has to be blank; it shows that
        // the dark pixels counted come from the row.
        emptyRect = listRect.translated(0, 3 * row.height());
        editor->saveQuery();
        editor->loadQuery();
        dialog.hide();
        return int(QDialog::Rejected);
    });
    ASSERT_TRUE(engine().EditUserQuery());
    ASSERT_FALSE(editorShot.isNull());
    EXPECT_EQ(editorShot.size(), QSize(315, 350));
    EXPECT_GT(darkPixels(editorShot, listRect), 30) << "the row's texts are drawn";
    EXPECT_EQ(darkPixels(editorShot, emptyRect), 0) << "no row below it";
    EXPECT_GT(darkPixels(editorShot, QRect(5, 160, 305, 20)), 30) << "the column headers";
    ASSERT_FALSE(saveShot.isNull());
    EXPECT_GT(darkPixels(saveShot, saveBox), 20) << "the typed name";
    ASSERT_FALSE(loadShot.isNull());
    EXPECT_GT(darkPixels(loadShot, loadBox), 20) << "the first name listed";
    // The editor, the save dialog and the load dialog, each run once.
    ASSERT_EQ(seen.size(), 3u);

    engine().CloseDB();
    // With the database closed the engine has to refuse instead of showing the editor.
    EXPECT_FALSE(engine().EditUserQuery());
    engine().setQueryEditor({});
}

}  // namespace
