// Record binding through RecGrid's engine control over a RecLib database: loading, saving, the
// save question, read-only databases, the lock, keywords, and the engine's failure paths.
#include "cardkit/tests/card_test_support.h"

#include "platform/com/exceptions.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/framework/clock.h"
#include "platform/ui/message_box.h"
#include "recgrid/engine/dbm_engine.h"
#include "testing/data_root.h"
#include "testing/scoped_env.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>

namespace {

using namespace cardkit;
using namespace cardkit_testing;

// 139°46'13.0" east and 35°40'20.5" north in 1/256 arc-second.
constexpr int32_t kRecordLongitude = ((139 * 3600 + 46 * 60 + 13) * 256);
constexpr int32_t kRecordLatitude = ((35 * 3600 + 40 * 60 + 20) * 256 + 128);

// Fixture that joins a card document to an engine with an open database. The helpers open their
// own recordsets on that database, so a test compares what the row really holds with what the
// document believes. The engine is declared before the document, so the document is destroyed
// first, while its engine still exists.
class RecordTest : public ::testing::Test {
protected:
    void SetUp() override {
        doc.SetUnkDBMEngine(engine.unknown());
        // The title becomes part of the save question, so the expected texts below begin with this
        // word.
        doc.SetTitle("カード");
    }
    dao::Database& db() { return engine.database(); }
    // Opens a new snapshot on each call, so it shows the row as last written. It does not check
    // that a row was found, so the id must exist.
    com::Variant field(int32_t spotId, const std::string& name) {
        auto rs = db().openRecordset("SELECT * FROM spot WHERE spot_id = ?", dao::kOpenSnapshot, 0,
                                     {dao::Value::integer(spotId)});
        return rs->value(name);
    }
    // Writes one column past the document. The order matters: edit() opens the row for change,
    // setValue() fills the pending row, and only update() writes it.
    void setField(int32_t spotId, const std::string& name, const com::Variant& value) {
        auto rs = db().openRecordset("SELECT * FROM spot WHERE spot_id = ?", dao::kOpenDynaset, 0,
                                     {dao::Value::integer(spotId)});
        rs->edit();
        rs->setValue(name, value);
        rs->update();
    }
    // Id of the third spot, which loads unlocked. The saving tests need it because a locked card
    // never counts as dirty, so a save question on the first spot would not appear.
    int32_t unlocked() const { return engine.db.spots[2].id; }
    // A statement run on the file through a connection of its own.
    void runOnFile(const std::string& sql) {
        // A second SQLite connection is used so that the change comes from outside the database
        // layer. No transaction is opened here, so the statement is committed when sqlite3_exec
        // returns and the engine's connection meets it on its next statement. A failing ASSERT
        // leaves only this helper, and the calling test goes on.
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open(db().path().c_str(), &other), SQLITE_OK);
        char* error = nullptr;
        EXPECT_EQ(sqlite3_exec(other, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
        // The message stays null when the statement succeeds, and sqlite3_free accepts null.
        sqlite3_free(error);
        sqlite3_close(other);
    }

    EngineDb engine;
    CTKCardDoc doc;
};

// The position is put into the row first and then read back through the document, which checks the
// conversion from stored units to degree, minute and second text.
TEST_F(RecordTest, LoadASpot) {
    const int32_t id = engine.db.spots[0].id;
    db().execute(
        "UPDATE spot SET longitude = ?, latitude = ? WHERE spot_id = ?", 0,
        {dao::Value::integer(kRecordLongitude), dao::Value::integer(kRecordLatitude), dao::Value::integer(id)});
    ASSERT_TRUE(doc.LoadCardFromDB(kCardSpot, id));
    EXPECT_EQ(doc.GetLongitudeString(), "E139.46.13.0");
    EXPECT_EQ(doc.GetLatitudeString(), "N35.40.20.5");
    EXPECT_EQ(doc.GetSpotType(), kCardSpot);
    EXPECT_EQ(doc.GetCardID(), id);
    EXPECT_EQ(doc.GetCardName(), engine.db.spots[0].name);
    EXPECT_TRUE(doc.IsLock());  // the first spot is locked
    // Guards the next comparison: a kind without a name is reported with a substitute text, so an
    // empty name here could not match.
    EXPECT_FALSE(engine.kindName.empty());
    EXPECT_EQ(doc.GetAttribName(), engine.kindName);
}

// A spot whose kind has no name gets a fixed substitute text, while an object card has an empty
// attribute name. Both loads use one document, so the second must also replace the type and name
// left by the first.
TEST_F(RecordTest, KindWithoutANameAndObjectCards) {
    ASSERT_TRUE(doc.LoadCardFromDB(kCardSpot, engine.namelessKindSpot));
    EXPECT_EQ(doc.GetAttribName(), "種別なし");
    EXPECT_FALSE(doc.IsLock());
    ASSERT_TRUE(doc.LoadCardFromDB(kCardObject, engine.objectId));
    EXPECT_EQ(doc.GetAttribName(), "");
    EXPECT_EQ(doc.GetCardName(), "図形の一");
    EXPECT_EQ(doc.GetSpotType(), kCardObject);
}

TEST_F(RecordTest, BoundItemsLoadAndSave) {
    const int32_t id = unlocked();
    // A leap day with a time that is not midnight, so that losing either the day or the time part
    // would show.
    const double when = *com::makeDate(2024, 2, 29, 13, 45, 10);
    setField(id, "text1", com::Variant("テキスト"));
    setField(id, "num1", com::Variant(int32_t{-42}));
    setField(id, "date_time1", com::Variant(com::Date{when}));
    // A memo of 3000 characters shows that a long text is loaded whole.
    setField(id, "memo1", com::Variant(std::string(3000, 'm')));
    auto text = boundItem("text1");
    auto number = boundItem("num1");
    auto date = boundItem("date_time1");
    auto memo = boundItem("memo1");
    // An item with no field name. The load must pass over it, which its load counter shows by
    // staying at 0.
    auto unbound = boundItem("");
    for (const auto& item : {text, number, date, memo, unbound}) doc.Add(item, false);
    ASSERT_TRUE(doc.LoadCardFromDB(kCardSpot, id));
    EXPECT_EQ(text->value.toString(), "テキスト");
    // The type is checked as well as the value, since -42 delivered as text could convert to the
    // same number.
    EXPECT_EQ(number->value.type(), com::VT_I4);
    EXPECT_EQ(number->value.toInt32(), -42);
    EXPECT_EQ(date->value.type(), com::VT_DATE);
    EXPECT_DOUBLE_EQ(date->value.toDate(), when);
    EXPECT_EQ(memo->value.toString().size(), 3000u);
    EXPECT_EQ(unbound->loads, 0);
    // Filling the items from the record must not mark them as changed, or each card would ask to
    // be saved as soon as it was opened.
    EXPECT_FALSE(doc.IsCardDirty());

    torvek_testing::ScopedEnv zone("TZ", "UTC");
    // The save stamps update_date from the framework clock. Fixing the clock at 2025-03-04
    // 05:06:07 and the time zone at UTC makes the stamp predictable. Both objects must live until
    // SaveCardToDB has run.
    framework::TestClock clock(std::chrono::sys_days(std::chrono::year(2025) / 3 / 4) + std::chrono::hours(5) +
                               std::chrono::minutes(6) + std::chrono::seconds(7));
    text->value = com::Variant("新しい");
    number->value = com::Variant(int32_t{7});
    // A null value has to reach the row as null and not as a zero date.
    date->value = com::Variant::null();
    memo->value = com::Variant("短い");
    // Assigning to value does not mark an item, so the flag is set by hand. Without it the save
    // would leave the columns as they were.
    for (const auto& item : {text, number, date, memo}) item->SetDirtyFlag(true);
    EXPECT_TRUE(doc.IsCardDirty());
    ASSERT_TRUE(doc.SaveCardToDB());
    EXPECT_EQ(field(id, "text1").toString(), "新しい");
    EXPECT_EQ(field(id, "num1").toInt32(), 7);
    EXPECT_TRUE(field(id, "date_time1").isNull());
    EXPECT_EQ(field(id, "memo1").toString(), "短い");
    // No item is bound to this column: the save itself writes it, with the time of the test clock.
    EXPECT_DOUBLE_EQ(field(id, "update_date").toDate(), *com::makeDate(2025, 3, 4, 5, 6, 7));
    EXPECT_FALSE(doc.IsCardDirty());
}

// Calls UpdateBindData directly inside an open edit, without the document's save around it, to
// show what each item does by itself. The clean item holds a new value but no dirty flag, and the
// other is dirty but has no field. Neither may change the row.
TEST_F(RecordTest, ItemsThatAreNotDirtyOrNotBoundWriteNothing) {
    const int32_t id = unlocked();
    setField(id, "text1", com::Variant("元の値"));
    auto clean = boundItem("text1");
    auto emptyField = boundItem("");
    emptyField->GetProperty().bound = 1;  // bound with no field: counts as unbound
    doc.Add(clean, false);
    doc.Add(emptyField, false);
    ASSERT_TRUE(doc.LoadCardFromDB(kCardSpot, id));
    EXPECT_EQ(emptyField->loads, 0);
    clean->value = com::Variant("書かれない");
    emptyField->SetDirtyFlag(true);
    auto rs = db().openRecordset("SELECT * FROM spot WHERE spot_id = ?", dao::kOpenDynaset, 0, {dao::Value::integer(id)});
    rs->edit();
    clean->UpdateBindData(true, rs.get());
    emptyField->UpdateBindData(true, rs.get());
    rs->update();
    // The flag is cleared even though there was no field to write. Otherwise an item without a
    // field could keep its card dirty for good.
    EXPECT_FALSE(emptyField->IsDirty());
    EXPECT_EQ(field(id, "text1").toString(), "元の値");
}

// Goes through the three answers to the save question. Cancel returns false, so the caller must
// stay on the card. No returns true and writes nothing, and the edits stay dirty. Yes saves and
// clears the flags.
TEST_F(RecordTest, SaveCardModifiedAnswers) {
    const int32_t id = unlocked();
    auto text = boundItem("text1");
    doc.Add(text, false);
    ASSERT_TRUE(doc.LoadCardFromDB(kCardSpot, id));
    text->value = com::Variant("保存");
    text->SetDirtyFlag(true);
    {
        // The answers are used in order: Cancel for the first call, No for the second.
        MessageRecorder messages({ui::IDCANCEL, ui::IDNO});
        EXPECT_FALSE(doc.SaveCardModified(true));
        EXPECT_TRUE(doc.SaveCardModified(true));
        EXPECT_EQ(messages.texts, std::vector<std::string>(2, "カードの変更を更新しますか？"));
        EXPECT_TRUE(doc.IsCardDirty());
    }
    {
        // A title the view marked as changed is named without the mark.
        const std::string title = doc.GetTitle();
        // The trailing " * " must be cut off before the title goes into the question, which
        // therefore names only 銀座.
        doc.SetTitle("銀座 * ");
        MessageRecorder messages({ui::IDNO});
        EXPECT_TRUE(doc.SaveCardModified(true));
        EXPECT_EQ(messages.texts, std::vector<std::string>{"銀座の変更を更新しますか？"});
        doc.SetTitle(title);
        const com::Variant stored = field(id, "text1");
        // The column may have been null from the start, so the check accepts null or any text
        // other than the one typed in.
        EXPECT_TRUE(stored.isNull() || stored.toString() != "保存");
    }
    // This recorder lives to the end of the test, so the final count of 1 also proves that the
    // last call, on a clean card, showed nothing.
    MessageRecorder messages({ui::IDYES});
    EXPECT_TRUE(doc.SaveCardModified(true));
    EXPECT_EQ(field(id, "text1").toString(), "保存");
    EXPECT_FALSE(doc.IsCardDirty());
    // Nothing dirty: no question.
    EXPECT_TRUE(doc.SaveCardModified(true));
    EXPECT_EQ(messages.texts.size(), 1u);
}

// The card id is changed after loading to one that has no row, as if the record had gone in the
// meantime. The save must return false and leave the item dirty.
TEST_F(RecordTest, AMissingRecordRefusesTheSaveAndKeepsTheEdits) {
    auto text = boundItem("text1");
    doc.Add(text, false);
    ASSERT_TRUE(doc.LoadCardFromDB(kCardSpot, unlocked()));
    doc.SetCardID(987654);
    text->value = com::Variant("x");
    text->SetDirtyFlag(true);
    MessageRecorder messages({ui::IDYES});
    EXPECT_FALSE(doc.SaveCardToDB());
    EXPECT_TRUE(doc.IsCardDirty());
    EXPECT_FALSE(doc.SaveCardModified(true));
    EXPECT_TRUE(doc.IsCardDirty());
    // The first text comes from the direct SaveCardToDB call. The other two come from
    // SaveCardModified: it asks, is told Yes, tries the save and meets the same missing row.
    EXPECT_EQ(messages.texts, (std::vector<std::string>{"データレコードがみつかりません。", "カードの変更を更新しますか？",
                                                        "データレコードがみつかりません。"}));
}

// The item is bound to a column that the table does not have. Loading still succeeds, but a save
// must report the error once, return false and keep the edit.
TEST_F(RecordTest, ADatabaseErrorRefusesTheSave) {
    auto text = boundItem("no_such_field");
    doc.Add(text, false);
    ASSERT_TRUE(doc.LoadCardFromDB(kCardSpot, unlocked()));  // the error is swallowed on loading
    text->SetDirtyFlag(true);
    text->value = com::Variant("x");
    MessageRecorder messages;
    EXPECT_FALSE(doc.SaveCardToDB());
    EXPECT_TRUE(doc.IsCardDirty());
    EXPECT_EQ(messages.texts.size(), 1u);
}

// The database refuses the row's write itself (a full disk, a read-only file, another writer):
// the user reads why in Japanese, and every item typed into stays changed, so the save command
// stays enabled and leaving the card asks again. The row keeps what it held.
TEST_F(RecordTest, ARefusedWriteKeepsEveryEditAndSaysWhy) {
    // Pairs a database error number with the exact text the user must see for it.
    struct Case {
        int32_t number;
        std::string message;
    };
    // A fault of the file names the file (and the system's reason, which a refusal made by a
    // trigger does not have).
    const std::string notWritten = std::string(kMsgCardNotWritten) + "\n" + engine.db.path + "\n" + kMsgCardEditsKept;
    // Three of the errors have a text of their own. The duplicate key gets the general text,
    // without the path or a specific reason.
    for (const Case& c : {Case{dao::kDiskIo, notWritten}, Case{dao::kReadOnly, kMsgCardNotSavedReadOnly},
                          Case{dao::kLocked, kMsgCardNotSavedLocked}, Case{dao::kDuplicateKey, kMsgCardNotSaved}}) {
        SCOPED_TRACE(c.number);
        // A new card for each error, so no dirty flag or value is carried over from the case
        // before.
        CTKCardDoc card;
        card.SetUnkDBMEngine(engine.unknown());
        card.SetTitle("カード");
        // Two items are used so that a save which cleared the flags one by one before the row was
        // accepted would be caught: after the refusal both must still be dirty.
        auto first = boundItem("text1"), second = boundItem("text2");
        card.Add(first, false);
        card.Add(second, false);
        ASSERT_TRUE(card.LoadCardFromDB(kCardSpot, unlocked()));
        // Kept for two uses: to prove that the refused write left the row alone, and to put the
        // row back at the end of the case.
        const com::Variant before = field(unlocked(), "text1");
        // Another program makes the file refuse the row's write; the database layer reads a
        // trigger's "jet-error:<n>" as that error of its own.
        runOnFile("CREATE TRIGGER refuse BEFORE UPDATE ON spot BEGIN SELECT RAISE(ABORT, 'jet-error:" +
                  std::to_string(c.number) + "'); END");
        first->value = com::Variant("入力した住所");
        first->SetDirtyFlag(true);
        second->value = com::Variant("入力したメモ");
        second->SetDirtyFlag(true);
        {
            MessageRecorder messages;
            // With false the card is saved without asking, so the one message recorded is the
            // reason for the refusal.
            EXPECT_FALSE(card.SaveCardModified(false));
            EXPECT_EQ(messages.texts, std::vector<std::string>{c.message});
        }
        EXPECT_TRUE(first->IsDirty());
        EXPECT_TRUE(second->IsDirty());
        EXPECT_TRUE(card.IsCardDirty());
        EXPECT_EQ(first->value.toString(), "入力した住所");
        EXPECT_EQ(field(unlocked(), "text1"), before);
        {
            // Leaving the card asks, and Cancel keeps it.
            MessageRecorder messages({ui::IDCANCEL});
            EXPECT_FALSE(card.SaveCardModified(true));
            EXPECT_EQ(messages.texts, std::vector<std::string>{"カードの変更を更新しますか？"});
        }
        // Once the database takes writes again, the same edits are saved.
        runOnFile("DROP TRIGGER refuse");
        {
            MessageRecorder messages;
            // Neither the values nor the flags are set again here, so this save works only if the
            // refused one kept them all.
            EXPECT_TRUE(card.SaveCardModified(false));
            EXPECT_TRUE(messages.texts.empty());
        }
        EXPECT_FALSE(card.IsCardDirty());
        EXPECT_EQ(field(unlocked(), "text1").toString(), "入力した住所");
        // Every case uses the same spot, so its text is put back. The trigger has to be gone by
        // now, because it would refuse this update too.
        setField(unlocked(), "text1", before);
    }
}

// Type 3 is neither a spot nor an object. The save reports success although an item is dirty, so a
// caller is not held on a card that has no row to write.
TEST_F(RecordTest, OtherRecordTypesHaveNothingToSave) {
    auto text = boundItem("text1");
    doc.Add(text, false);
    doc.SetSpotType(3);
    text->SetDirtyFlag(true);
    EXPECT_TRUE(doc.SaveCardToDB());
}

// The read-only mark takes effect when the database is opened. The test closes the database, sets
// the mark, opens the same file again and then checks that the document reports read-only.
TEST_F(RecordTest, ReadOnlyMark) {
    EXPECT_FALSE(doc.IsReadOnly());
    // The path is copied before CloseDB, because it is needed again for the reopening.
    const std::string path = engine.db.path;
    recgrid::CDBMEngine& e = recgrid::CDBMEngine::instance();
    ASSERT_TRUE(e.CloseDB());
    recgrid::CDBMEngine::setReadOnlyMarkForTest(1);
    ASSERT_EQ(e.OpenDB(path), 0);
    // Put back at once so that databases opened by later tests are not marked. The open one keeps
    // the mark it was opened with, as the next check shows.
    recgrid::CDBMEngine::setReadOnlyMarkForTest(0);
    EXPECT_TRUE(doc.IsReadOnly());
    // SetLockFlag sets the flag directly. LockSpot(false) asks for an unlock, which a read-only
    // database does not allow, so the card stays locked.
    doc.SetLockFlag(true);
    doc.LockSpot(false);
    EXPECT_TRUE(doc.IsLock());
}

// LockSpot follows the request when there is a writable database and locks when there is none. The
// document is left locked halfway through, and the dirty checks at the end depend on that.
TEST_F(RecordTest, LockRules) {
    doc.SetLockFlag(true);
    doc.LockSpot(false);
    EXPECT_FALSE(doc.IsLock());
    doc.LockSpot(true);
    EXPECT_TRUE(doc.IsLock());
    // Without a database the card locks whatever was asked.
    CTKCardDoc loose;
    loose.SetLockFlag(true);
    loose.LockSpot(false);
    EXPECT_TRUE(loose.IsLock());
    // A locked card is never dirty.
    auto text = boundItem("text1");
    doc.Add(text, false);
    text->SetDirtyFlag(true);
    EXPECT_FALSE(doc.IsCardDirty());
    MessageRecorder messages;
    // A locked card answers true without a message, so leaving it is never held up even though one
    // of its items carries a dirty flag.
    EXPECT_TRUE(doc.SaveCardModified(true));
    EXPECT_TRUE(messages.texts.empty());
}

// Covers adding, refusing duplicates, removing and listing. The words include quote and wildcard
// characters, which would change the result if they were pasted into the SQL or compared as
// patterns.
TEST_F(RecordTest, Keywords) {
    std::vector<std::string> words;
    ASSERT_TRUE(doc.GetAllKeywords(words));
    EXPECT_EQ(words, (std::vector<std::string>{"食事", "O'Brien", "食*"}));
    EXPECT_TRUE(doc.AddKeyword("観光"));
    EXPECT_FALSE(doc.AddKeyword("観光"));
    // A quote and a wildcard match only themselves.
    EXPECT_FALSE(doc.AddKeyword("O'Brien"));
    // Accepted although "食*" is in the list: the stored star does not make it equal to 食堂.
    EXPECT_TRUE(doc.AddKeyword("食堂"));
    EXPECT_FALSE(doc.AddKeyword("食*"));
    // Only the word with the star goes. As a pattern it would also have taken 食事 and 食堂, and both
    // are still in the list checked below.
    EXPECT_TRUE(doc.RemoveKeyword("食*"));
    // Removing a word that is not in the list counts as success.
    EXPECT_TRUE(doc.RemoveKeyword("知らない"));
    // The whole text is one word to look for. If its quotes ended the SQL string, the condition
    // would be true for every row and the list below would be empty.
    EXPECT_TRUE(doc.RemoveKeyword("x' OR '1'='1"));
    // Emptied so that the comparison sees only the second reading.
    words.clear();
    ASSERT_TRUE(doc.GetAllKeywords(words));
    EXPECT_EQ(words, (std::vector<std::string>{"食事", "O'Brien", "観光", "食堂"}));
    CTKCardDoc loose;
    EXPECT_FALSE(loose.AddKeyword("x"));
    EXPECT_FALSE(loose.RemoveKeyword("x"));
    EXPECT_FALSE(loose.GetAllKeywords(words));
}

// ---- the engine's failure paths, through engines of the test's making

class FakeEngineTest : public ::testing::Test {
protected:
    // Builds a spot database, opens it, and gives its handle to a fake engine through state. The
    // document finds its database through that handle. The engine follows later changes to state,
    // so a test can alter an answer without connecting the document again.
    void SetUp() override {
        const std::string path = (torvek_testing::dataRoot() / "fake.dbm").string();
        spots = torvek_testing::makeSpotDb(path);
        database = dao::Database::open(path);
        state.databaseHandle = database->handle();
        state.longitude = kRecordLongitude;
        state.latitude = kRecordLatitude;
        engine = makeFakeEngine(state);
        doc.SetUnkDBMEngine(engine.get());
    }
    torvek_testing::SpotDb spots;
    std::unique_ptr<dao::Database> database;
    // Declared before the engine and the document, so it outlives both of them.
    FakeEngineState state;
    com::Ptr<com::IUnknown> engine;
    CTKCardDoc doc;
};

// The load takes the position, type and id from its input before it finds that type 3 has no
// record to read. A false result therefore does not mean that the document is unchanged.
TEST_F(FakeEngineTest, AnotherRecordTypeStoresThePositionThenFails) {
    EXPECT_FALSE(doc.LoadCardFromDB(3, 17));
    EXPECT_EQ(doc.GetLongitudeString(), "E139.46.13.0");
    EXPECT_EQ(doc.GetLatitudeString(), "N35.40.20.5");
    EXPECT_EQ(doc.GetSpotType(), 3);
    EXPECT_EQ(doc.GetCardID(), 17);
}

TEST_F(FakeEngineTest, AMissingRowIsTold) {
    MessageRecorder messages;
    EXPECT_FALSE(doc.LoadCardFromDB(kCardSpot, 987654));
    EXPECT_EQ(messages.texts, std::vector<std::string>{"データレコードがみつかりません。"});
}

// The name comes from the engine on every load, and an empty one is replaced by the substitute
// text. Loading the same spot twice shows that the earlier name is not kept.
TEST_F(FakeEngineTest, AttribNameFromTheEngine) {
    state.attribName = "";
    ASSERT_TRUE(doc.LoadCardFromDB(kCardSpot, spots.spots[0].id));
    EXPECT_EQ(doc.GetAttribName(), "種別なし");
    state.attribName = "お店";
    ASSERT_TRUE(doc.LoadCardFromDB(kCardSpot, spots.spots[0].id));
    EXPECT_EQ(doc.GetAttribName(), "お店");
}

TEST_F(FakeEngineTest, NoSpotObject) {
    state.spotForAnyType = false;
    EXPECT_FALSE(doc.LoadCardFromDB(kCardSpot, spots.spots[0].id));
    // The id is still the -1 of a document that has loaded nothing, so this failure comes before
    // the id is stored.
    EXPECT_EQ(doc.GetCardID(), -1);
}

// The engine answers, but its handle matches no open database. Loading and reading keywords fail,
// while IsReadOnly is false and SaveCardToDB returns true because there is nothing to write to.
TEST_F(FakeEngineTest, AnIdThatNamesNoOpenDatabase) {
    state.databaseHandle = 0x7FFF1234;
    EXPECT_EQ(doc.GetDaoDatabase(), nullptr);
    EXPECT_FALSE(doc.LoadCardFromDB(kCardSpot, spots.spots[0].id));
    EXPECT_FALSE(doc.IsReadOnly());
    EXPECT_TRUE(doc.SaveCardToDB());
    std::vector<std::string> words;
    EXPECT_FALSE(doc.GetAllKeywords(words));
}

TEST_F(FakeEngineTest, ADatabaseWithoutUpdateRightsIsReadOnly) {
    // A second connection to the same file, opened without update rights. The next line makes sure
    // of that before the test relies on it.
    auto readOnly = dao::Database::open(spots.path, false, true);
    ASSERT_FALSE(readOnly->updatable());
    state.databaseHandle = readOnly->handle();
    EXPECT_TRUE(doc.IsReadOnly());
    doc.SetLockFlag(false);
    doc.LockSpot(false);  // unchanged: nothing happens
    EXPECT_FALSE(doc.IsLock());
    doc.SetLockFlag(true);
    doc.LockSpot(false);
    EXPECT_TRUE(doc.IsLock());
    // Back to the writable connection: the same unlock request that was refused above now
    // succeeds, so the document asks about the rights at each call.
    state.databaseHandle = database->handle();
    doc.LockSpot(false);
    EXPECT_FALSE(doc.IsLock());
}

// A card loaded from a database opened for reading is locked: what is typed into it counts as no
// change, so there is nothing to save and nothing to ask on leaving it. Whether the engine marks the
// database read-only or the database has no update rights, the answer is the same.
TEST_F(FakeEngineTest, ACardOfAReadOnlyDatabaseIsLockedAndAsksNothing) {
    auto readOnly = dao::Database::open(spots.path, false, true);
    struct Case {
        const char* what;
        int32_t dbFlag;
        dao::Database* db;
    };
    // Each row sets just one of the two conditions and leaves the other in its writable state, so
    // each must be enough to lock the card.
    const Case cases[] = {{"the engine's mark", 1, database.get()}, {"no update rights", 0, readOnly.get()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CTKCardDoc card;
        card.SetUnkDBMEngine(engine.get());
        state.dbFlag = c.dbFlag;
        state.databaseHandle = c.db->handle();
        auto text = boundItem("text1");
        card.Add(text, false);
        // The same spot loads unlocked at the end of the test, so the lock seen here comes from
        // the database and not from the record.
        ASSERT_TRUE(card.LoadCardFromDB(kCardSpot, spots.spots[2].id));
        EXPECT_TRUE(card.IsLock());
        text->value = com::Variant("入力");
        text->SetDirtyFlag(true);
        EXPECT_FALSE(card.IsCardDirty());
        // Yes is waiting as the answer, so a question asked by mistake would lead to a save and
        // show in both the texts and the engine's call count.
        MessageRecorder messages({ui::IDYES});
        EXPECT_TRUE(card.SaveCardModified(true));
        EXPECT_EQ(messages.texts, std::vector<std::string>{});
        EXPECT_EQ(state.updateCardCalls, 0);
    }
    // Writable again: the same card loads unlocked.
    state.dbFlag = 0;
    state.databaseHandle = database->handle();
    CTKCardDoc card;
    card.SetUnkDBMEngine(engine.get());
    ASSERT_TRUE(card.LoadCardFromDB(kCardSpot, spots.spots[2].id));
    EXPECT_FALSE(card.IsLock());
}

// Checks the engine's read-only flag in both states, then makes one save and counts what the
// engine is told: one card update and one undo reset.
TEST_F(FakeEngineTest, DbFlagAndTheSaveNotifications) {
    EXPECT_EQ(doc.GetDaoDatabase(), database.get());
    EXPECT_FALSE(doc.IsReadOnly());
    state.dbFlag = 1;
    EXPECT_TRUE(doc.IsReadOnly());
    state.dbFlag = 0;
    auto text = boundItem("text1");
    doc.Add(text, false);
    ASSERT_TRUE(doc.LoadCardFromDB(kCardSpot, spots.spots[2].id));
    text->value = com::Variant("通知");
    text->SetDirtyFlag(true);
    EXPECT_TRUE(doc.SaveCardModified(false));
    EXPECT_EQ(state.updateCardCalls, 1);
    EXPECT_EQ(state.resetUndoCalls, 1);
}

// Separates an engine that lacks the interface from one that breaks. E_NOINTERFACE is treated like
// having no engine: no database, a failed load and nothing to save. E_FAIL is raised to the caller
// as an OleException.
TEST(EngineReachTest, NoDispatchAndOtherFailures) {
    CTKCardDoc doc;
    EXPECT_EQ(doc.GetDaoDatabase(), nullptr);  // no engine at all
    EXPECT_FALSE(doc.LoadCardFromDB(kCardSpot, 1));
    auto noDispatch = makeBareUnknown(com::E_NOINTERFACE);
    doc.SetUnkDBMEngine(noDispatch.get());
    EXPECT_EQ(doc.GetDaoDatabase(), nullptr);
    EXPECT_FALSE(doc.LoadCardFromDB(kCardSpot, 1));
    EXPECT_TRUE(doc.SaveCardToDB());
    EXPECT_FALSE(doc.IsReadOnly());
    auto failing = makeBareUnknown(com::E_FAIL);
    doc.SetUnkDBMEngine(failing.get());
    // A try block is used instead of EXPECT_THROW because the error code in the exception has to
    // be checked too.
    try {
        doc.GetDaoDatabase();
        FAIL() << "an engine that fails must raise";
    } catch (const com::OleException& e) {
        EXPECT_EQ(e.scode(), com::E_FAIL);
    }
    EXPECT_THROW(doc.LoadCardFromDB(kCardSpot, 1), com::OleException);
    // The document is declared first and outlives both engines, so it is detached before they are
    // released.
    doc.SetUnkDBMEngine(nullptr);
}

}  // namespace
