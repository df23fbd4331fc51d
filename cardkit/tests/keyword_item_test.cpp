// The keyword item: splitting and joining the keyword text, its texts, its binding to the keyword
// field through the real engine, the keyword select dialog and the keyword table dialog driven
// directly.
#include "cardkit/keyword_dialogs.h"
#include "cardkit/keyword_item.h"
#include "cardkit/tests/card_test_support.h"

#include "platform/dao/database.h"
#include "platform/dao/recordset.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace cardkit;
using namespace cardkit_testing;

// Returns the texts in the order the list shows them, so comparisons made with it check the
// sorting as well as the content.
std::vector<std::string> rows(const QListWidget* list) {
    std::vector<std::string> out;
    for (int i = 0; i < list->count(); ++i) out.push_back(list->item(i)->text().toStdString());
    return out;
}

// Replaces the whole selection. Texts that are not in the list are passed over silently, and the
// list must allow several selected rows, since in single selection each match would push out the
// one before.
void selectRows(QListWidget* list, const std::vector<std::string>& texts) {
    list->clearSelection();
    for (int i = 0; i < list->count(); ++i)
        for (const auto& t : texts)
            if (list->item(i)->text().toStdString() == t) list->item(i)->setSelected(true);
}

// A comma ends a word; it does not separate two. Hence ",," holds two empty words, and text after
// the last comma is dropped. JoinKeywords() writes a comma after each word for this reason, so its
// result can be split again without loss.
TEST(KeywordTextTest, SplitAndJoin) {
    const struct {
        std::string text;
        std::vector<std::string> words;
    } cases[] = {
        {"", {}},
        {"駅,", {"駅"}},
        {"駅,公園,", {"駅", "公園"}},
        {"駅,公園", {"駅"}},  // no trailing comma: the last word is lost
        {",,", {"", ""}},
        {"a,,b,", {"a", "", "b"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The vector starts with a leftover entry to show that SplitKeywords() replaces the
        // content and does not append to it. The empty text is the sharpest case: the result must
        // be empty too.
        std::vector<std::string> words{"left over"};
        SplitKeywords(c.text, words);
        EXPECT_EQ(words, c.words);
    }
    EXPECT_EQ(JoinKeywords({}), "");
    EXPECT_EQ(JoinKeywords({"駅"}), "駅,");
    EXPECT_EQ(JoinKeywords({"駅", "公園"}), "駅,公園,");
}

class KeywordItemTest : public ::testing::Test {
protected:
    void SetUp() override {
        view.SetResolution(96);
        doc.AddView(&view);
        // The cast is unchecked and relies on CreateNew() making a CTKKeywordItemObj for this
        // kind.
        item = std::static_pointer_cast<CTKKeywordItemObj>(CTKItemObj::CreateNew(kItemKeyword, CRect(10, 10, 300, 60)));
        doc.Add(item, false);
    }
    void TearDown() override { doc.RemoveView(&view); }
    CTKCardDoc doc;
    CTKCardView view;
    std::shared_ptr<CTKKeywordItemObj> item;
};

// The text and the context menu both depend on the mode. Design mode shows the caption, data mode
// the keywords, or a placeholder when there are none. Locking the document in data mode takes the
// menu away, which is reported as id 0.
TEST_F(KeywordItemTest, DefaultsTextsAndMenus) {
    EXPECT_EQ(item->GetItemType(), kItemKeyword);
    EXPECT_EQ(item->GetProperty().caption, "ｷｰﾜｰﾄﾞ");
    EXPECT_EQ(item->GetProperty().borderStyle, kBorderSunken);
    EXPECT_FALSE(item->CanBindDataType(10));
    view.SetDesign(true);
    EXPECT_EQ(item->GetText(), "ｷｰﾜｰﾄﾞ");
    EXPECT_EQ(item->GetContextMenuId(&view), 119);
    view.SetDesign(false);
    EXPECT_EQ(item->GetText(), "<ｷｰﾜｰﾄﾞはありません>");
    item->SetKeywordText("駅,公園,");
    EXPECT_EQ(item->GetText(), "駅,公園,");
    EXPECT_EQ(item->GetContextMenuId(&view), 8003);
    doc.SetLockFlag(true);
    EXPECT_EQ(item->GetContextMenuId(&view), 0);
}

TEST_F(KeywordItemTest, BoundToTheKeywordFieldWhateverTheBinding) {
    EngineDb engine;
    doc.SetUnkDBMEngine(engine.unknown());
    const int32_t id = engine.db.spots[2].id;
    engine.database().execute("UPDATE spot SET keyword = ? WHERE spot_id = ?", 0,
                              {dao::Value::text("山,川,"), dao::Value::integer(id)});
    // No bind field was set on the item, yet loading the card fills it from the keyword column.
    // The load also leaves it clean, so saving straight afterwards would not write the field.
    ASSERT_TRUE(doc.LoadCardFromDB(kCardSpot, id));
    EXPECT_EQ(item->GetKeywordText(), "山,川,");
    EXPECT_FALSE(item->IsDirty());

    // Reads the column with a new query at each call, so the checks see what is in the database
    // and not what the item remembers.
    const auto stored = [&] {
        auto rs = engine.database().openRecordset("SELECT keyword FROM spot WHERE spot_id = ?", dao::kOpenSnapshot, 0,
                                                  {dao::Value::integer(id)});
        return rs->value("keyword");
    };
    // A clean item writes nothing, even when its text changed behind its back.
    item->SetKeywordText("海,");
    ASSERT_TRUE(doc.SaveCardToDB());
    EXPECT_EQ(stored().toString(), "山,川,");
    // SetKeywordText() does not mark the item as changed. Code that edits the text has to set the
    // dirty flag itself or the save skips it; a successful save clears the flag again.
    item->SetDirtyFlag(true);
    ASSERT_TRUE(doc.SaveCardToDB());
    EXPECT_EQ(stored().toString(), "海,");
    EXPECT_FALSE(item->IsDirty());
    // An empty text is stored as null and read back as empty.
    item->SetKeywordText("");
    item->SetDirtyFlag(true);
    ASSERT_TRUE(doc.SaveCardToDB());
    EXPECT_TRUE(stored().isNull());
    // Without a text in the item the last check would pass even if the load ignored the null. The
    // load has to replace "x," with an empty text.
    item->SetKeywordText("x,");
    ASSERT_TRUE(doc.LoadCardFromDB(kCardSpot, id));
    EXPECT_EQ(item->GetKeywordText(), "");
}

class KeywordDialogTest : public ::testing::Test {
protected:
    // The dialogs below are constructed without being passed a document but still show this one's
    // keyword table, so the engine has to be attached before any of them is made.
    void SetUp() override { doc.SetUnkDBMEngine(engine.unknown()); }
    // Sorted so that two states of the table can be compared directly, whatever order the words
    // are returned in. Duplicates stay in and would show up as a difference.
    std::vector<std::string> table() {
        std::vector<std::string> words;
        doc.GetAllKeywords(words);
        std::sort(words.begin(), words.end());
        return words;
    }
    // Declared before the document so that it is destroyed after it.
    EngineDb engine;
    CTKCardDoc doc;
};

TEST_F(KeywordDialogTest, SelectOpensWithTheTableAndTheCardsWords) {
    std::vector<std::string> words;
    ASSERT_TRUE(doc.GetAllKeywords(words));
    ASSERT_FALSE(words.empty());
    CKeywordSelectDialog dialog;
    dialog.SetKeywordText("b,,a,");
    EXPECT_EQ(dialog.TableList()->count(), static_cast<int>(words.size()));
    // Sorted, and the empty element left out.
    EXPECT_EQ(rows(dialog.SelectedList()), (std::vector<std::string>{"a", "b"}));
    EXPECT_FALSE(dialog.SelectButton()->isEnabled());
    EXPECT_FALSE(dialog.ReleaseButton()->isEnabled());
    EXPECT_FALSE(dialog.AddButton()->isEnabled());
    dialog.accept();
    // Accepting rebuilds the text from the list, so "b,,a," comes back as "a,b,": sorted and
    // without the empty word, even though the user changed nothing.
    EXPECT_EQ(dialog.GetKeywordText(), "a,b,");
}

TEST_F(KeywordDialogTest, LengthLimitReachedInTheMiddleOfASelection) {
    const std::string a(100, 'a'), b(100, 'b'), c(100, 'c');
    for (const auto& w : {a, b, c}) { ASSERT_TRUE(doc.AddKeyword(w)); }
    MessageRecorder messages;
    CKeywordSelectDialog dialog;
    dialog.SetMaxLength(255);
    dialog.SetKeywordText("");
    selectRows(dialog.TableList(), {a, b, c});
    ASSERT_TRUE(dialog.SelectButton()->isEnabled());
    // The selected words are added one by one in list order until one does not fit. Those already
    // added stay, and the refusal is reported once.
    dialog.OnSelect();
    // "a…,b…," is 202 bytes; a third word of 100 would make 303.
    EXPECT_EQ(rows(dialog.SelectedList()), (std::vector<std::string>{a, b}));
    ASSERT_EQ(messages.texts.size(), 1u);
    EXPECT_EQ(messages.texts[0], "キーワードの長さが255バイトを超えるので、\n追加できません。");

    // Adding one already selected changes nothing and says nothing.
    messages.texts.clear();
    // The text is still 202 bytes, so counting this word again would make 303 and bring up the
    // message. No message may appear, which means the check for a duplicate has to come before the
    // check of the length.
    selectRows(dialog.TableList(), {a});
    dialog.OnSelect();
    EXPECT_EQ(rows(dialog.SelectedList()), (std::vector<std::string>{a, b}));
    EXPECT_TRUE(messages.texts.empty());

    // Exactly at the limit is allowed.
    const std::string shortWord(52, 'd');
    ASSERT_TRUE(doc.AddKeyword(shortWord));
    // The word was added through the document after the dialog had filled its list, so the list
    // has to be filled again to show it.
    dialog.FillTable();
    EXPECT_TRUE(dialog.AddSelected(shortWord));  // 101 + 101 + 53 = 255
    EXPECT_EQ(dialog.SelectedList()->count(), 3);
    dialog.accept();
    EXPECT_EQ(dialog.GetKeywordText().size(), 255u);
}

TEST_F(KeywordDialogTest, TypeAheadIgnoresCaseAndDeselectsOnNoMatch) {
    for (const auto& w : {"Apple", "apricot", "Banana"}) { ASSERT_TRUE(doc.AddKeyword(w)); }
    CKeywordSelectDialog dialog;
    dialog.SetKeywordText("");
    const auto selected = [&] {
        std::vector<std::string> out;
        for (const auto* i : dialog.TableList()->selectedItems()) out.push_back(i->text().toStdString());
        return out;
    };
    // Two rows start out selected, so the typed text has to clear Apple as well as find Banana.
    selectRows(dialog.TableList(), {"Apple", "Banana"});
    dialog.Edit()->setText("BAN");
    // The handler is called directly, so the test does not depend on which signal of the edit
    // field it is connected to.
    dialog.OnTextChanged();
    EXPECT_EQ(selected(), (std::vector<std::string>{"Banana"}));
    EXPECT_TRUE(dialog.SelectButton()->isEnabled());
    EXPECT_TRUE(dialog.AddButton()->isEnabled());
    dialog.Edit()->setText("zz-none");
    dialog.OnTextChanged();
    EXPECT_TRUE(selected().empty());
    EXPECT_FALSE(dialog.SelectButton()->isEnabled());
}

TEST_F(KeywordDialogTest, ReleaseAndAddToTable) {
    CKeywordSelectDialog dialog;
    dialog.SetKeywordText("x,y,z,");
    // The rows to release are not adjacent. Removing x shifts the rows after it, and z must still
    // be found and y kept.
    selectRows(dialog.SelectedList(), {"x", "z"});
    EXPECT_TRUE(dialog.ReleaseButton()->isEnabled());
    dialog.OnRelease();
    EXPECT_EQ(rows(dialog.SelectedList()), (std::vector<std::string>{"y"}));
    dialog.Edit()->setText("新語");
    dialog.OnAddToTable();
    EXPECT_TRUE(dialog.Edit()->text().isEmpty());
    const auto words = rows(dialog.TableList());
    EXPECT_NE(std::find(words.begin(), words.end(), "新語"), words.end());
    // The new word is in the database although the dialog was never accepted: adding to the table
    // takes effect at once, unlike the choice of words for the card.
    const auto stored = table();
    EXPECT_NE(std::find(stored.begin(), stored.end(), "新語"), stored.end());
}

TEST_F(KeywordDialogTest, TableDialogDeleteThenAddAgainBeforeOk) {
    ASSERT_TRUE(doc.AddKeyword("港"));
    ASSERT_TRUE(doc.AddKeyword("橋"));
    const auto before = table();
    {
        CKeywordTableDialog dialog;
        EXPECT_EQ(dialog.List()->count(), static_cast<int>(before.size()));
        selectRows(dialog.List(), {"港", "橋"});
        EXPECT_TRUE(dialog.DeleteButton()->isEnabled());
        // Deletes two words, of which one is added again before the dialog is accepted. Only the
        // net effect may reach the table, so the two steps on the same word must not leave it
        // missing or stored twice.
        dialog.OnDelete();
        dialog.Edit()->setText("港");
        dialog.UpdateButtons();
        EXPECT_TRUE(dialog.AddButton()->isEnabled());
        dialog.OnAdd();
        // Equal to an entry: the button is off and adding does nothing.
        dialog.Edit()->setText("港");
        dialog.UpdateButtons();
        EXPECT_FALSE(dialog.AddButton()->isEnabled());
        // OnAdd() is called although its button is disabled, so it has to refuse a duplicate by
        // itself and not rely on the button.
        dialog.OnAdd();
        dialog.accept();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    auto expected = before;
    expected.erase(std::find(expected.begin(), expected.end(), "橋"));
    EXPECT_EQ(table(), expected);

    // Cancel changes nothing.
    CKeywordTableDialog cancelled;
    // The same kind of deletion as above, but ended with reject(). Deletions therefore have to
    // wait for accept(); one written straight away would already be missing from the table here.
    selectRows(cancelled.List(), {"港"});
    cancelled.OnDelete();
    cancelled.reject();
    EXPECT_EQ(table(), expected);
}

}  // namespace
