// The engine's spot objects over the fixture's database: storing, deleting and reloading rows
// with the undo step and the lists' notifications, the search with its restriction sets and
// saved queries, the info record, and the clipboard and drags of spot objects.
#include "appservices/coordinate_text_core.h"
#include "recgrid/engine/dbm_engine.h"
#include "recgrid/engine/dbm_engine_ctrl.h"
#include "recgrid/engine/spot_obj_info.h"

#include "chartview/chartview_ids.h"
#include "chartview/shared/spot_clipboard.h"
#include "chartview/shared/spot_data_object.h"
#include "platform/com/dispatch.h"
#include "platform/com/handle_table.h"
#include "platform/com/safearray.h"
#include "platform/dao/database.h"
#include "platform/dao/querydef.h"
#include "platform/framework/little_endian.h"
#include "platform/ui/message_box.h"
#include "platform/ui/runners.h"
#include "reclib/mwdb_spot_object.h"
#include "spotdirs/common/restriction_copy.h"
#include "testing/data_root.h"
#include "testing/spotdb/spot_db.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QCheckBox>
#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDrag>
#include <QApplication>
#include <QFormLayout>
#include <QInputMethodEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace recgrid;
using spotdirs::nestedRestriction;
using spotdirs::propertyRestriction;
using spotdirs::Restriction;

// The spot object property that carries the name of its row.
constexpr com::DISPID kLabel = 31;

// A list control as the engine sees it: what it is told, and the search results it is handed.
struct RecordingList : DbmView {
    // The window number identifies the list to the engine: the fixture hands the same number to
    // setAttachList, and this list is then the one shown the search results.
    explicit RecordingList(int32_t id) : window(id) {}
    void enableView(bool) override {}
    void rebuildView() override {}
    // Keeps the flags in order of arrival. The tests expect 0 after rows were stored or deleted
    // and 1 after an undo.
    void refreshView(int flag) override { refreshes.push_back(flag); }
    int32_t viewWindow() const override { return window; }
    void showSearchResults(const com::Variant& spots) override {
        ++shown;
        results = spots;
    }
    int32_t window;
    std::vector<int> refreshes;
    int shown = 0;
    com::Variant results;
};

// Anything other than an array of objects gives no elements, which also covers the Empty variant
// that a search without results leaves.
std::vector<com::Ptr<com::IDispatch>> elements(const com::Variant& v) {
    std::vector<com::Ptr<com::IDispatch>> out;
    if (v.type() != (com::VT_ARRAY | com::VT_DISPATCH)) return out;
    const com::SafeArray a = com::SafeArray::copyOf(v.parray);
    for (uint32_t i = 0; i < a.size(); ++i) out.push_back(a.at(static_cast<int32_t>(i)).toDispatch());
    return out;
}

// The reverse of elements: packs spots into the array form that the control's create, update and
// delete members take. Indexes start at 0.
com::Variant arrayOf(const std::vector<com::Ptr<com::IDispatch>>& spots) {
    com::SafeArray a(com::VT_DISPATCH, static_cast<uint32_t>(spots.size()));
    for (size_t i = 0; i < spots.size(); ++i) a.set(static_cast<int32_t>(i), com::Variant(spots[i]));
    return com::Variant(std::move(a));
}

std::string labelOf(com::IDispatch* spot) { return com::getProperty(spot, kLabel).toString(); }

// A multiset, because the order of the results does not matter to the tests while a row found
// twice has to show.
std::multiset<std::string> labels(const com::Variant& v) {
    std::multiset<std::string> out;
    for (const auto& s : elements(v)) out.insert(labelOf(s.get()));
    return out;
}

// A restriction set registered in the handle table as hosts pass it; removed with this object.
class HeldSet {
public:
    // Ownership passes from the builder's pointer to a shared_ptr that keeps the matching
    // RestrictionSetFree. The pointer has to be of type RESTRICTIONSET, since a search refuses an
    // id under which another type is held.
    explicit HeldSet(spotdirs::RestrictionList list) {
        auto built = spotdirs::buildRestrictionSet(list);
        id_ = com::handles().add(
            std::shared_ptr<spotdir::RESTRICTIONSET>(built.release(), spotdirs::RestrictionSetFree{}));
    }
    // From here on the id names nothing, and a search given it answers false.
    ~HeldSet() { com::handles().remove(id_); }
    // A copy would remove the same id a second time.
    HeldSet(const HeldSet&) = delete;
    HeldSet& operator=(const HeldSet&) = delete;
    int32_t id() const { return static_cast<int32_t>(id_); }

private:
    uint32_t id_ = 0;
};

// The leading 0 joins the members without OR, so a text condition and a prefecture set must both
// hold.
spotdirs::RestrictionList setOf(std::vector<Restriction> items) { return {0, std::move(items)}; }
Restriction text(const char* name, spotdir::IS sign, const std::string& value) {
    return propertyRestriction(name, sign, com::Variant(value));
}
// Builds the nested set of prefectures. With the defaults the members are joined by OR (-1) and
// the set itself is not (0), so prefs({13, 47}) means prefecture 13 or 47. Other values are passed
// to build sets that the engine refuses.
Restriction prefs(std::vector<int32_t> codes, int32_t memberOr = -1, int32_t setOr = 0) {
    std::vector<Restriction> members;
    for (int32_t c : codes) members.push_back(propertyRestriction("PrefCode", spotdir::IS_EQ, com::Variant(c), memberOr));
    return nestedRestriction(std::move(members), setOr);
}

class EngineSpotsTest : public ::testing::Test {
protected:
    // Each test gets a fresh fixture file. The list is registered after the file is opened, so its
    // records start out empty and a test can compare them exactly.
    void SetUp() override {
        db = torvek_testing::makeSpotDb((torvek_testing::dataRoot() / "spots.dbm").string());
        ASSERT_EQ(ctrl->openDB(db.path), 0);
        engine().RegisterList(true, &list);
        engine().setAttachList(list.window);
    }
    // The engine outlives the fixture and holds a plain pointer to the list, so the list has to be
    // withdrawn before it is destroyed. The drag hook goes too, because a test's hook refers to
    // that test's local variables.
    void TearDown() override {
        engine().RegisterList(false, &list);
        engine().setAttachList(0);
        engine().CloseDB();
        ui::setDragHook({});
    }
    static CDBMEngine& engine() { return CDBMEngine::instance(); }
    reclib::CMWDBInterface& connection() { return engine().connection(); }

    // A spot object of the long form, as a host fills one for a new row.
    com::Ptr<com::IDispatch> newSpot(const std::string& name, const std::string& keyword = {}) {
        // The record only serves to fill a spot object; nothing is stored here. The result has no
        // card reference, which is why tests also use it as the spot without a row.
        reclib::CMwdbSpotObject record;
        record.SetSpotObjType(reclib::kSpotRecord);
        record.SetAttribID(db.kindIds[0]);
        record.SetName(name);
        if (!keyword.empty()) record.SetKeyword(keyword);
        record.SetLongitude(503'000'000);
        record.SetLatitude(128'000'000);
        return record.GetSpotObject(reclib::kFullDetail);
    }
    // Reads the row anew and builds a new spot object for it, so changes made to an object
    // obtained earlier do not show here.
    com::Ptr<com::IDispatch> spotRow(int32_t id) { return engine().GetCardSpotObject(kKindSpot, id); }
    std::string nameOfRow(int32_t id) {
        const auto spot = spotRow(id);
        // A missing row gets a text of its own, so that it cannot be mistaken for a row with an
        // empty name.
        return spot ? labelOf(spot.get()) : std::string("(gone)");
    }
    // The SQL text of a query stored in the open file. A search leaves its condition in
    // spot_search and object_search, so comparing these texts shows whether a refused search
    // touched them. A file must be open, or there is no database to ask.
    std::string storedSql(const std::string& name) {
        dao::Database* database = nullptr;
        connection().GetDaoDatabase(database);
        return database->queryDef(name)->sql();
    }
    // The set is in the handle table only for the length of the call; results fetched later do not
    // need it.
    bool search(const spotdirs::RestrictionList& list) {
        HeldSet set(list);
        return ctrl->search(set.id());
    }

    com::Ptr<DBMEngineCtrl> ctrl = com::make<DBMEngineCtrl>();
    torvek_testing::SpotDb db;
    RecordingList list{4711};
};

// ---- storing, undo, deleting

TEST_F(EngineSpotsTest, CreateTwoThenUndoRemovesBothAndRefreshesTheLists) {
    const auto a = newSpot("新しい店A"), b = newSpot("新しい店B");
    ASSERT_TRUE(ctrl->createSpotObject(arrayOf({a, b})));
    // One refresh for the whole array, not one for each spot.
    EXPECT_EQ(list.refreshes, std::vector<int>{0});
    std::vector<int32_t> ids;
    // Storing writes back into the caller's own spot objects: afterwards they hold the reference
    // of their new row, from which the ids are taken here.
    for (const auto& s : {a, b}) {
        EXPECT_EQ(com::getProperty(s.get(), spotobj::Code).toInt32(), 1);
        int kind = 0;
        int32_t id = 0;
        CDBMEngine::GetCardReference(s.get(), kind, id);
        EXPECT_EQ(kind, kKindSpot);
        ASSERT_TRUE(connection().GetSpotTable().IsExist(id));
        ids.push_back(id);
    }
    EXPECT_TRUE(ctrl->canUndo());
    // The two rows were one step, so a single undo removes both and leaves nothing further to
    // undo.
    ASSERT_TRUE(ctrl->undo());
    for (int32_t id : ids) { EXPECT_FALSE(connection().GetSpotTable().IsExist(id)); }
    EXPECT_FALSE(ctrl->canUndo());
    EXPECT_EQ(list.refreshes, (std::vector<int>{0, 1}));
}

TEST_F(EngineSpotsTest, CreateAnswersTrueForNoArrayAndOneAddsToTheOpenStep) {
    int32_t before = 0;
    connection().GetSpotTable().GetRecordNum(before);
    // A value that is no array means there is nothing to store, which counts as success. Deleting
    // is stricter and answers false for the same kind of argument.
    EXPECT_TRUE(ctrl->createSpotObject(com::Variant(int32_t{5})));
    EXPECT_TRUE(list.refreshes.empty()) << "nothing stored, nothing told";
    // Opens the step that the next two calls add to; createOneSpotObject does not begin one of its
    // own. In contrast to the array form, each call refreshes the lists.
    ASSERT_TRUE(ctrl->setUndo());
    ASSERT_TRUE(ctrl->createOneSpotObject(newSpot("一つ目")));
    ASSERT_TRUE(ctrl->createOneSpotObject(newSpot("二つ目")));
    EXPECT_EQ(list.refreshes, (std::vector<int>{0, 0}));
    int32_t after = 0;
    connection().GetSpotTable().GetRecordNum(after);
    EXPECT_EQ(after, before + 2);
    ASSERT_TRUE(ctrl->undo());
    connection().GetSpotTable().GetRecordNum(after);
    EXPECT_EQ(after, before) << "both in the step that was open";
}

TEST_F(EngineSpotsTest, CreatedFiguresGoToTheObjectTable) {
    const auto figure = engine().GetCardSpotObject(kKindObject, db.figures[3].id);
    ASSERT_TRUE(figure);
    // The clone starts out with the reference of the original row. Storing it must give it a new
    // row and a new reference, and the figure kind must send it to the object table.
    const auto copy = com::call(figure.get(), chartview::spot::Clone).toDispatch();
    ASSERT_TRUE(ctrl->createOneSpotObject(copy));
    int kind = 0;
    int32_t id = 0;
    CDBMEngine::GetCardReference(copy.get(), kind, id);
    EXPECT_EQ(kind, kKindObject);
    EXPECT_NE(id, db.figures[3].id);
    EXPECT_TRUE(connection().GetObjectTable().IsExist(id));
}

TEST_F(EngineSpotsTest, UpdateLeavesTheLockedCardRowAndSkipsSpotsWithoutRow) {
    const int32_t lockedId = db.spots[1].id, freeId = db.spots[2].id;
    const auto locked = spotRow(lockedId), free = spotRow(freeId);
    // From here the card holds this row, and an update of it from elsewhere has to leave it alone.
    ASSERT_TRUE(ctrl->lockCardRecord(locked));
    com::putProperty(locked.get(), kLabel, com::Variant("変えた"));
    com::putProperty(free.get(), kLabel, com::Variant("変えた"));
    const auto rowless = newSpot("行なし");
    // Of the three spots only the last is written: the first is the locked card's row and the
    // second has no row. Both are passed over without stopping the run, and the answer is still
    // true.
    EXPECT_TRUE(ctrl->updateSpotObject(arrayOf({locked, rowless, free})));
    EXPECT_EQ(nameOfRow(lockedId), db.spots[1].name);
    EXPECT_EQ(nameOfRow(freeId), "変えた");
    EXPECT_EQ(list.refreshes, std::vector<int>{0});
    // Storing a single spot is not as lenient as the array: without a row to update, it answers
    // false.
    EXPECT_FALSE(engine().StoreSpotObject(0, false, rowless.get())) << "one update without a row stops";
}

TEST_F(EngineSpotsTest, DeleteStopsAtASpotWithoutRowAndSkipsLockedOnes) {
    const auto first = spotRow(db.spots[1].id), last = spotRow(db.spots[2].id);
    const auto lockedInFile = spotRow(db.spots[0].id);  // Lock true
    ASSERT_TRUE(com::getProperty(lockedInFile.get(), spotobj::Lock).toBool());
    // Traced in order: the locked spot is skipped, first is deleted, the spot without a row ends
    // the run with false, and last is never reached. What was deleted before the stop stays
    // deleted.
    EXPECT_FALSE(ctrl->deleteSpotObject(arrayOf({lockedInFile, first, newSpot("行なし"), last})));
    EXPECT_TRUE(connection().GetSpotTable().IsExist(db.spots[0].id));
    EXPECT_FALSE(connection().GetSpotTable().IsExist(db.spots[1].id));
    EXPECT_TRUE(connection().GetSpotTable().IsExist(db.spots[2].id));
    EXPECT_EQ(list.refreshes, std::vector<int>{0}) << "the row deleted before the stop is told";

    // The card's row is skipped silently, the others deleted.
    const auto card = spotRow(db.spots[3].id), other = spotRow(db.spots[4].id);
    ASSERT_TRUE(ctrl->lockCardRecord(card));
    EXPECT_TRUE(ctrl->deleteSpotObject(arrayOf({card, other})));
    EXPECT_TRUE(connection().GetSpotTable().IsExist(db.spots[3].id));
    EXPECT_FALSE(connection().GetSpotTable().IsExist(db.spots[4].id));
    EXPECT_FALSE(ctrl->deleteSpotObject(com::Variant("no array")));
}

TEST_F(EngineSpotsTest, ResetUserDataInTheLongAndTheShortForm) {
    const auto spot = spotRow(db.spots[1].id);
    // Counts the elements of the spot's UserData, or gives 0 when it holds no array. The count
    // tells the short form, with one element, from the long form, with more.
    const auto sizeOf = [&] {
        const com::Variant data = com::getProperty(spot.get(), spotobj::UserData);
        return data.type() & com::VT_ARRAY ? com::SafeArray::copyOf(data.parray).size() : 0u;
    };
    EXPECT_EQ(sizeOf(), 1u);
    ASSERT_TRUE(ctrl->resetUserData(true, spot));
    EXPECT_GT(sizeOf(), 1u);
    const com::Variant full = com::getProperty(spot.get(), spotobj::UserData);
    // In the long form element 0 is the id of the spot's kind.
    EXPECT_EQ(com::SafeArray::copyOf(full.parray).at(0).toInt32(), db.spots[1].kindId);
    ASSERT_TRUE(ctrl->resetUserData(false, spot));
    EXPECT_EQ(sizeOf(), 1u);
    // Reloading needs the row that the reference names, so a spot that was never stored cannot be
    // reloaded.
    EXPECT_FALSE(ctrl->resetUserData(true, newSpot("行なし")));
    const auto figure = engine().GetCardSpotObject(kKindObject, db.figures[0].id);
    EXPECT_TRUE(ctrl->resetUserData(true, figure));
}

TEST_F(EngineSpotsTest, WhileClosedEveryMemberAnswersItsClosedValue) {
    // The spot and the set are made while the file is open. Their content is therefore good, and
    // the closed database alone accounts for the refusals below.
    const auto spot = spotRow(db.spots[1].id);
    HeldSet set(setOf({text("Name", spotdir::IS_CONTAIN, "店")}));
    ASSERT_TRUE(ctrl->closeDB());
    EXPECT_FALSE(ctrl->createSpotObject(arrayOf({newSpot("閉")})));
    EXPECT_FALSE(ctrl->createOneSpotObject(spot));
    EXPECT_FALSE(ctrl->updateSpotObject(arrayOf({spot})));
    EXPECT_FALSE(ctrl->deleteSpotObject(arrayOf({spot})));
    EXPECT_FALSE(ctrl->resetUserData(true, spot));
    EXPECT_FALSE(ctrl->search(set.id()));
    EXPECT_TRUE(ctrl->getSpotObject().isEmpty());
    EXPECT_FALSE(ctrl->canUndo());
    // Neither closing the file nor the refused calls told the list to refresh.
    EXPECT_TRUE(list.refreshes.empty());
    EXPECT_EQ(list.shown, 0);
}

// ---- search

TEST_F(EngineSpotsTest, KeywordSearchFindsTheKeywordWithItsCommaOnly) {
    // The caller gives the keyword without a comma, and the search compares it as the column
    // stores it, with the comma behind it. That is why 食事 finds "買物,食事," but not "食事処,".
    ASSERT_TRUE(search(setOf({text("Keyword", spotdir::IS_MATCH, "食事")})));
    // Spots 0 and 4 hold "食事,", 1 and 5 "買物,食事,"; 2 only "食事処,". Figures 0, 2 and 8 hold it.
    const std::multiset<std::string> expected = {db.spots[0].name, db.spots[1].name, db.spots[4].name,
                                                 db.spots[5].name, "図形0",           "図形2",
                                                 "図形8"};
    EXPECT_EQ(labels(ctrl->getSpotObject()), expected);
    // A search covers spots and figures with two queries, yet hands the attached list one combined
    // result, the same one that getSpotObject answers.
    EXPECT_EQ(list.shown, 1);
    EXPECT_EQ(labels(list.results), expected);
}

TEST_F(EngineSpotsTest, NameSearchWithinPrefectures) {
    ASSERT_TRUE(search(setOf({text("Name", spotdir::IS_CONTAIN, "の店"), prefs({13, 47})})));
    std::multiset<std::string> expected;
    for (const auto& s : db.spots) {
        // The expected names are worked out from the fixture's rows, by the same two codes as the
        // nested set.
        if (s.prefCode == 13 || s.prefCode == 47) expected.insert(s.name);
    }
    EXPECT_EQ(labels(ctrl->getSpotObject()), expected) << "figures have no prefecture, but none is named so";
    ASSERT_TRUE(search(setOf({text("Name", spotdir::IS_CONTAIN, "図形")})));
    EXPECT_EQ(labels(ctrl->getSpotObject()).size(), db.figures.size());
    ASSERT_TRUE(search(setOf({text("NamePronounce", spotdir::IS_CONTAIN, "みせ3")})));
    EXPECT_EQ(labels(ctrl->getSpotObject()), std::multiset<std::string>{db.spots[3].name});
    ASSERT_TRUE(search(setOf({text("Tel", spotdir::IS_MATCH, "03-*")})));
    // A search that finds nothing has still succeeded; its result is the Empty variant.
    EXPECT_TRUE(ctrl->getSpotObject().isEmpty());
}

TEST_F(EngineSpotsTest, RestrictionSetsAcceptedAndRefused) {
    ASSERT_TRUE(search(setOf({text("Name", spotdir::IS_CONTAIN, "東京")})));
    // The texts as an accepted search left them. Each refused set below must leave both exactly
    // like this.
    const std::string spotSql = storedSql("spot_search"), objectSql = storedSql("object_search");
    const int shown = list.shown;
    struct Case {
        const char* what;
        spotdirs::RestrictionList set;
        bool accepted;
    };
    // What passes is one text condition, alone or followed by one nested set of prefectures. Name
    // goes with IS_CONTAIN and Tel with IS_MATCH, and swapping the two is refused. Prefecture
    // codes end at 47, so 0 and 48 are out; they must be numbers, compared under the name PrefCode
    // and joined by OR inside a set that is not itself an OR.
    const Case cases[] = {
        {"name contained", setOf({text("Name", spotdir::IS_CONTAIN, "大阪")}), true},
        {"telephone matched", setOf({text("Tel", spotdir::IS_MATCH, "06")}), true},
        {"one prefecture", setOf({text("Name", spotdir::IS_CONTAIN, "店"), prefs({27})}), true},
        {"name matched", setOf({text("Name", spotdir::IS_MATCH, "大阪")}), false},
        {"telephone contained", setOf({text("Tel", spotdir::IS_CONTAIN, "06")}), false},
        {"another property", setOf({text("Address", spotdir::IS_CONTAIN, "大阪")}), false},
        {"a number to search", setOf({propertyRestriction("Name", spotdir::IS_CONTAIN, com::Variant(int32_t{3}))}), false},
        {"nested set first", setOf({prefs({13})}), false},
        {"three members", setOf({text("Name", spotdir::IS_CONTAIN, "店"), prefs({13}), prefs({27})}), false},
        {"prefecture 0", setOf({text("Name", spotdir::IS_CONTAIN, "店"), prefs({13, 0})}), false},
        {"prefecture 48", setOf({text("Name", spotdir::IS_CONTAIN, "店"), prefs({48})}), false},
        {"member OR 0", setOf({text("Name", spotdir::IS_CONTAIN, "店"), prefs({13}, 0)}), false},
        {"nested OR set", setOf({text("Name", spotdir::IS_CONTAIN, "店"), prefs({13}, -1, -1)}), false},
        {"empty nested set", setOf({text("Name", spotdir::IS_CONTAIN, "店"), prefs({})}), false},
        {"prefecture by text",
         setOf({text("Name", spotdir::IS_CONTAIN, "店"),
                nestedRestriction({propertyRestriction("PrefCode", spotdir::IS_EQ, com::Variant("13"), -1)})}),
         false},
        {"other name in the nested set",
         setOf({text("Name", spotdir::IS_CONTAIN, "店"),
                nestedRestriction({propertyRestriction("Pref", spotdir::IS_EQ, com::Variant(int32_t{13}), -1)})}),
         false},
        {"a saved query without prefix", setOf({text("Query", spotdir::IS_MATCH, "東京の店")}), false},
        {"a saved query that is not there", setOf({text("Query", spotdir::IS_MATCH, "TKSpot/なし")}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.accepted) {
            EXPECT_TRUE(search(c.set));
            // An accepted set has rewritten the stored queries, so the first search is run again
            // to bring back the texts that later refusals are compared with.
            ASSERT_TRUE(search(setOf({text("Name", spotdir::IS_CONTAIN, "東京")})));
            continue;
        }
        EXPECT_FALSE(search(c.set));
        EXPECT_EQ(storedSql("spot_search"), spotSql);
        EXPECT_EQ(storedSql("object_search"), objectSql);
    }
    EXPECT_EQ(list.shown, shown + 6) << "three accepted sets and their three resets, nothing for a refused one";

    // Ids that name no restriction set.
    auto info = std::make_shared<SpotObjInfo>();
    // The id is live in the handle table but belongs to an info record. The search has to check
    // the type behind an id and not merely that the id exists.
    const uint32_t otherKind = com::handles().add(info);
    EXPECT_FALSE(ctrl->search(static_cast<int32_t>(otherKind)));
    com::handles().remove(otherKind);
    int32_t stale = 0;
    {
        HeldSet gone(setOf({text("Name", spotdir::IS_CONTAIN, "大阪")}));
        // Only the number is kept. The set is removed at the end of the block, so the search below
        // gets an id that was valid a moment ago.
        stale = gone.id();
    }
    EXPECT_FALSE(ctrl->search(stale));
    EXPECT_FALSE(ctrl->search(0));
    EXPECT_EQ(storedSql("spot_search"), spotSql);
}

TEST_F(EngineSpotsTest, SavedQueriesSearchByTheirConditionAlone) {
    ASSERT_TRUE(search(setOf({text("Query", spotdir::IS_MATCH, "TKSpot/東京の店")})));
    std::multiset<std::string> tokyo;
    for (const auto& s : db.spots) {
        if (s.name.starts_with("東京")) tokyo.insert(s.name);
    }
    EXPECT_EQ(labels(ctrl->getSpotObject()), tokyo);
    // A saved query of spots empties the figure search, so that figures of an earlier search do
    // not mix into the results. The query of figures below does the same to the spots.
    EXPECT_TRUE(connection().GetObjectSearchQuery().IsEmptyList());
    ASSERT_TRUE(search(setOf({text("Query", spotdir::IS_MATCH, "TKObject/全図形")})));
    EXPECT_EQ(labels(ctrl->getSpotObject()).size(), db.figures.size());
    EXPECT_TRUE(connection().GetSpotSearchQuery().IsEmptyList());
    // A name without a prefix keeps the results of the search before.
    EXPECT_FALSE(search(setOf({text("Query", spotdir::IS_MATCH, "全図形")})));
    // The refused name left the stored searches alone, so the figures of the search before are
    // still the result.
    EXPECT_EQ(labels(ctrl->getSpotObject()).size(), db.figures.size());
}

TEST_F(EngineSpotsTest, QuotesAndSqlInSearchTextAreMatchedAsText) {
    // The second name is itself a piece of SQL condition. It is stored and read back as an
    // ordinary name.
    ASSERT_TRUE(ctrl->createSpotObject(arrayOf({newSpot("say \"hi\""), newSpot("x\" OR \"1\"=\"1")})));
    ASSERT_TRUE(search(setOf({text("Name", spotdir::IS_CONTAIN, "\"")})));
    EXPECT_EQ(labels(ctrl->getSpotObject()), (std::multiset<std::string>{"say \"hi\"", "x\" OR \"1\"=\"1"}));
    // The text matches just the row that contains it. Were its quotes to end the literal, the
    // condition 1=1 would hold for all rows and the first name would appear as well.
    ASSERT_TRUE(search(setOf({text("Name", spotdir::IS_CONTAIN, "\" OR \"1\"=\"1")})));
    EXPECT_EQ(labels(ctrl->getSpotObject()), std::multiset<std::string>{"x\" OR \"1\"=\"1"});
    // The same for a text that tries to close the bracket around the keyword condition: no keyword
    // contains it, so nothing is found.
    ASSERT_TRUE(search(setOf({text("Keyword", spotdir::IS_MATCH, "\") OR (1=1")})));
    EXPECT_TRUE(ctrl->getSpotObject().isEmpty());
    // The stored searches are still one condition each that the database runs.
    int32_t count = -1;
    // The stored query still runs, so the quotes in the text did not break its SQL. The count
    // started at -1, so the 0 below was written by the query.
    EXPECT_EQ(connection().GetSpotSearchQuery().GetRecordNum(count), reclib::kOk);
    EXPECT_EQ(count, 0);
}

TEST_F(EngineSpotsTest, ASavedConditionThatIsNoSingleWhereRunsNothing) {
    ASSERT_TRUE(search(setOf({text("Name", spotdir::IS_CONTAIN, "東京")})));
    // The number of spots before, to be compared at the end: the first planted text carries a
    // DELETE.
    int32_t spots = 0;
    connection().GetSpotTable().GetRecordNum(spots);
    ASSERT_TRUE(ctrl->closeDB());
    // Texts planted straight into the file's stored queries, as a .dbm made elsewhere may carry
    // them: the database layer would refuse to store them itself.
    const std::string head = "SELECT spot.*\r\nFROM attrib INNER JOIN spot ON attrib.attrib_id = spot.attrib_id\r\nWHERE (";
    // Each text departs from a single condition in its own way: a second statement after a closed
    // bracket, a UNION with another table, a column that does not exist, and a condition that runs
    // straight into a bare ORDER.
    const std::vector<std::pair<std::string, std::string>> carried = {
        {"TKSpot/消す", head + "1=1); DELETE FROM spot; --)\r\nORDER BY spot.name"},
        {"TKSpot/二つ", head + "1=1) UNION SELECT * FROM icon WHERE (1=1)\r\nORDER BY spot.name"},
        {"TKSpot/ない列", head + "((spot.no_such_column)=1))\r\nORDER BY spot.name"},
        {"TKObject/閉じない", "SELECT object.*\r\nFROM object\r\nWHERE ((object.name) Like \"*\")ORDER"},
    };
    {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(db.path.c_str(), &raw), SQLITE_OK);
        for (const auto& [name, sql] : carried) {
            sqlite3_stmt* st = nullptr;
            // Name and text are bound as parameters, so the quotes and semicolons in them reach
            // the table unchanged.
            ASSERT_EQ(sqlite3_prepare_v2(raw, "INSERT INTO _dao_queries(name, sql) VALUES(?, ?)", -1, &st, nullptr),
                      SQLITE_OK);
            sqlite3_bind_text(st, 1, name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 2, sql.c_str(), -1, SQLITE_TRANSIENT);
            EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
            sqlite3_finalize(st);
        }
        sqlite3_close(raw);
    }
    ASSERT_EQ(ctrl->openDB(db.path), 0);
    // A valid search comes first, so that there are known texts and results for the refused
    // queries to leave in place.
    ASSERT_TRUE(search(setOf({text("Name", spotdir::IS_CONTAIN, "東京")})));
    const std::string spotSql = storedSql("spot_search"), objectSql = storedSql("object_search");
    for (const auto& [name, sql] : carried) {
        SCOPED_TRACE(name);
        // The name has its prefix and the query exists, so the refusal comes from the condition it
        // carries. Both stored searches keep their text.
        EXPECT_FALSE(search(setOf({text("Query", spotdir::IS_MATCH, name)})));
        EXPECT_EQ(storedSql("spot_search"), spotSql);
        EXPECT_EQ(storedSql("object_search"), objectSql);
    }
    int32_t after = 0;
    connection().GetSpotTable().GetRecordNum(after);
    // As many spots as before: the DELETE behind the first condition never ran.
    EXPECT_EQ(after, spots);
    EXPECT_EQ(labels(ctrl->getSpotObject()).size(), 2u) << "the Tokyo spots of the search before";
}

// ---- the info record

// An info record filled from a spot object, written back into it, and read again.
class InfoRecordTest : public EngineSpotsTest {
protected:
    // The handle table and the fixture share the two records. The control fills a record through
    // its id, and the test reads the fields directly from the same object.
    void SetUp() override {
        EngineSpotsTest::SetUp();
        id = static_cast<int32_t>(com::handles().add(info));
        backId = static_cast<int32_t>(com::handles().add(back));
    }
    // The ids are given up first, then the base closes the file and withdraws the list.
    void TearDown() override {
        com::handles().remove(static_cast<uint32_t>(id));
        com::handles().remove(static_cast<uint32_t>(backId));
        EngineSpotsTest::TearDown();
    }
    std::shared_ptr<SpotObjInfo> info = std::make_shared<SpotObjInfo>(), back = std::make_shared<SpotObjInfo>();
    int32_t id = 0, backId = 0;
};

TEST_F(InfoRecordTest, RoundTripOfASpotFieldByField) {
    const torvek_testing::SpotDbRow& row = db.spots[2];
    const auto spot = spotRow(row.id);
    // spotRow gives the short form. The fields of the record are carried by the long form, so it
    // is loaded before the record is read or written.
    ASSERT_TRUE(ctrl->resetUserData(true, spot));
    ASSERT_TRUE(ctrl->getSpotObjectInfo(spot, id));
    EXPECT_EQ(info->kind, kKindSpot);
    EXPECT_EQ(info->spot.spot_id, row.id);
    EXPECT_EQ(info->spot.name, row.name);
    EXPECT_EQ(info->spot.keyword, row.keyword);
    EXPECT_EQ(info->spot.pref_code, row.prefCode);
    EXPECT_EQ(info->spot.attrib_id, row.kindId);
    EXPECT_EQ(info->spot.reading, "みせ2");

    SpotObjInfoSpot& s = info->spot;
    s.spot_id = 999;  // never written back
    s.longitude += 256;
    s.latitude -= 256;
    s.attrib_id = db.kindIds[2];
    s.pref_code = 14;
    // Dates count days, with the time of day as the fraction: 44000.25 is six in the morning and
    // 44001.75 six in the evening. Fractions show that the time survives as well.
    s.create_date = 44000.25;
    s.update_date = 44001.75;
    s.name = "書き換えた店";
    s.reading = "かきかえ";
    s.zip_code = "2310023";
    s.address = "横浜市中区";
    s.tel = "045-000-0000";
    s.fax = "045-000-0001";
    s.network_id = "net";
    s.keyword = "観光,";
    s.memo = "メモ";
    // Every element gets a value of its own, so two columns exchanged on the way would show in the
    // comparison below.
    for (size_t i = 0; i < 10; ++i) s.text[i] = "文" + std::to_string(i);
    for (size_t i = 0; i < 5; ++i) {
        s.memos[i] = "メモ" + std::to_string(i);
        s.num[i] = static_cast<int32_t>(40 + i);
        s.date_time[i] = 45000.5 + static_cast<double>(i);
        s.currency[i] = 125000 + static_cast<int64_t>(i);  // 12.5 and a little
    }
    // One slot in the middle is enough to show that the object columns keep their positions. A
    // number serves, since a slot is a variant.
    s.ole_object[3] = com::Variant(int32_t{77});
    ASSERT_TRUE(ctrl->setSpotObjectInfo(spot, id));
    EXPECT_EQ(labelOf(spot.get()), "書き換えた店");
    // Property 19 is the spot's longitude, so the record reaches the object's own position and not
    // only its user data.
    EXPECT_EQ(com::getProperty(spot.get(), 19).toInt32(), s.longitude);
    EXPECT_EQ(nameOfRow(row.id), row.name) << "the database is not written";

    // Reads into the second record, so that the comparison is with values that went through the
    // spot object and not with the fields set above.
    ASSERT_TRUE(ctrl->getSpotObjectInfo(spot, backId));
    const SpotObjInfoSpot& r = back->spot;
    EXPECT_EQ(back->kind, kKindSpot);
    // The id is still that of the row, not the 999 put into the record.
    EXPECT_EQ(r.spot_id, row.id);
    EXPECT_EQ(r.longitude, s.longitude);
    EXPECT_EQ(r.latitude, s.latitude);
    EXPECT_EQ(r.attrib_id, s.attrib_id);
    EXPECT_EQ(r.pref_code, 14);
    EXPECT_EQ(r.create_date, s.create_date);
    EXPECT_EQ(r.update_date, s.update_date);
    EXPECT_EQ(r.name, s.name);
    EXPECT_EQ(r.reading, s.reading);
    EXPECT_EQ(r.zip_code, s.zip_code);
    EXPECT_EQ(r.address, s.address);
    EXPECT_EQ(r.tel, s.tel);
    EXPECT_EQ(r.fax, s.fax);
    EXPECT_EQ(r.network_id, s.network_id);
    EXPECT_EQ(r.keyword, "観光,") << "replaced, not appended";
    EXPECT_EQ(r.memo, s.memo);
    EXPECT_EQ(r.text, s.text);
    EXPECT_EQ(r.memos, s.memos);
    EXPECT_EQ(r.num, s.num);
    EXPECT_EQ(r.date_time, s.date_time);
    EXPECT_EQ(r.currency, s.currency);
    EXPECT_EQ(r.ole_object[3].toInt32(), 77);
}

TEST_F(InfoRecordTest, RoundTripOfAFigure) {
    const torvek_testing::SpotDbFigure& f = db.figures[9];  // the route
    const auto figure = engine().GetCardSpotObject(kKindObject, f.id);
    // A figure too needs its long form before the record can be filled.
    ASSERT_TRUE(ctrl->resetUserData(true, figure));
    ASSERT_TRUE(ctrl->getSpotObjectInfo(figure, id));
    EXPECT_EQ(info->kind, kKindObject);
    EXPECT_EQ(info->object.object_id, f.id);
    EXPECT_EQ(info->object.object_type, f.type);
    EXPECT_EQ(info->object.name, f.name);
    info->object.name = "新しいルート";
    info->object.keyword = "観光,";
    info->object.memo = "道順";
    info->object.view_level = 3;
    info->object.update_date = 45100.5;
    info->object.object_id = 5;  // never written back
    ASSERT_TRUE(ctrl->setSpotObjectInfo(figure, id));
    EXPECT_EQ(labelOf(figure.get()), "新しいルート");
    ASSERT_TRUE(ctrl->getSpotObjectInfo(figure, backId));
    EXPECT_EQ(back->kind, kKindObject);
    EXPECT_EQ(back->object.object_id, f.id);
    // The type was not changed in the record and has to come back as it was, since it decides what
    // figure the object is.
    EXPECT_EQ(back->object.object_type, f.type);
    EXPECT_EQ(back->object.name, "新しいルート");
    EXPECT_EQ(back->object.keyword, "観光,");
    EXPECT_EQ(back->object.memo, "道順");
    EXPECT_EQ(back->object.view_level, 3);
    EXPECT_EQ(back->object.update_date, 45100.5);
    EXPECT_EQ(com::getProperty(figure.get(), spotobj::Type).toInt32(), f.type) << "still the same figure";
    // The row is fetched again and still has its old name: setSpotObjectInfo changes the object in
    // memory, and storing it is a separate step.
    EXPECT_EQ(engine().GetCardSpotObject(kKindObject, f.id) ? labelOf(engine().GetCardSpotObject(kKindObject, f.id).get())
                                                            : std::string(),
              f.name)
        << "the database is not written";
}

TEST_F(InfoRecordTest, IdsOfAnotherRecordOrNoneAnswerFalse) {
    const auto spot = spotRow(db.spots[1].id);
    HeldSet set(setOf({text("Name", spotdir::IS_CONTAIN, "x")}));
    // The id is in the table but names a restriction set, so both directions refuse it instead of
    // reading it as an info record.
    EXPECT_FALSE(ctrl->getSpotObjectInfo(spot, set.id()));
    EXPECT_FALSE(ctrl->setSpotObjectInfo(spot, set.id()));
    EXPECT_FALSE(ctrl->getSpotObjectInfo(spot, 0));
    EXPECT_FALSE(ctrl->getSpotObjectInfo(nullptr, id));
    ASSERT_TRUE(ctrl->closeDB());
    // The spot and the id are the ones that would work with an open file; with the file closed the
    // answer is false.
    EXPECT_FALSE(ctrl->getSpotObjectInfo(spot, id));
}

// ---- the property sheet and the file

// A column of a spot row as another program reads it from the file, as text.
std::string columnInFile(const std::string& path, const char* column, int32_t id) {
    sqlite3* c = nullptr;
    // The start value also stands when the file cannot be read. A NULL column is given as
    // "(null)", so missing row, NULL and empty text stay three different answers.
    std::string value = "(no row)";
    // A connection of its own, for reading only. SQLite shows it what other connections have
    // committed, so a value seen here has really been written by the engine and is not waiting in
    // an open transaction.
    if (sqlite3_open_v2(path.c_str(), &c, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        // A column name cannot be bound as a parameter and is joined into the text; the id is
        // bound.
        const std::string sql = std::string("SELECT \"") + column + "\" FROM spot WHERE spot_id = ?";
        if (sqlite3_prepare_v2(c, sql.c_str(), -1, &st, nullptr) == SQLITE_OK) {
            sqlite3_bind_int(st, 1, id);
            if (sqlite3_step(st) == SQLITE_ROW)
                value = sqlite3_column_type(st, 0) == SQLITE_NULL
                            ? "(null)"
                            : reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        }
        // Does nothing for a null statement, so it also fits the case where preparing failed.
        sqlite3_finalize(st);
    }
    // SQLite hands out a connection object even when opening fails, and it has to be closed as
    // well.
    sqlite3_close(c);
    return value;
}

// The field of the sheet shown under the caption: the widget beside its label, or the check box
// of that text.
QWidget* sheetField(QDialog& sheet, const QString& caption) {
    // A sheet may spread its fields over several form layouts, so all of them are searched until a
    // caption matches exactly.
    for (QFormLayout* form : sheet.findChildren<QFormLayout*>()) {
        for (int row = 0; row < form->rowCount(); ++row) {
            QLayoutItem* label = form->itemAt(row, QFormLayout::LabelRole);
            QLayoutItem* field = form->itemAt(row, QFormLayout::FieldRole);
            if (label && field && qobject_cast<QLabel*>(label->widget()) &&
                qobject_cast<QLabel*>(label->widget())->text() == caption)
                return field->widget();
            // A check box carries its own caption and fills the whole row, so it is not found as a
            // label with a field beside it.
            QLayoutItem* spanning = form->itemAt(row, QFormLayout::SpanningRole);
            if (auto* check = spanning ? qobject_cast<QCheckBox*>(spanning->widget()) : nullptr;
                check && check->text() == caption)
                return check;
        }
    }
    return nullptr;
}

// Types the text into the field as a user does (everything selected first, so the text replaces
// it), or clicks the check box; false when there is no such field.
bool typeInto(QWidget* field, const QString& text) {
    // The casts give null for a null field, so a caption that was not found runs through to the
    // false below and is listed as missing.
    if (auto* check = qobject_cast<QCheckBox*>(field)) {
        // Clicks near the left edge, on the box itself, because the widget can be wider than its
        // caption.
        QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(4, check->height() / 2));
        return true;
    }
    QLineEdit* edit = qobject_cast<QLineEdit*>(field);
    // A spin box is typed into through the line edit that it contains.
    if (auto* box = qobject_cast<QSpinBox*>(field)) edit = box->findChild<QLineEdit*>();
    if (!edit) return false;
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    bool ascii = true;
    for (QChar c : text) ascii = ascii && c.unicode() < 0x80;
    // Asked first, because an empty text also counts as ASCII: typing no keys would leave the old
    // text standing, so the selection is deleted instead.
    if (text.isEmpty()) {
        QTest::keyClick(edit, Qt::Key_Delete);
    } else if (ascii) {
        QTest::keyClicks(edit, text);
    } else {
        // Japanese arrives as the input method commits it.
        QInputMethodEvent commit;
        // The committed text replaces the selection, just as typed keys do.
        commit.setCommitString(text);
        QApplication::sendEvent(edit, &commit);
    }
    // Makes the spin box turn the typed text into its value now, without waiting for the focus to
    // leave it.
    if (auto* box = qobject_cast<QSpinBox*>(field)) box->interpretText();
    return true;
}

TEST_F(EngineSpotsTest, EveryFieldTypedInThePropertySheetReachesTheRow) {
    // Positions are typed as the sheet shows them; the row holds them in map units.
    const auto units = [](const char* text, coordtext::Axis axis) {
        // Works out the stored number with the application's own reader, so the table below does
        // not repeat its arithmetic. A text that cannot be read gives a word that no column would
        // contain.
        const std::optional<int32_t> value = coordtext::readCoordinate(text, axis, coordtext::FractionUnit::Tenths);
        return value ? std::to_string(*value) : std::string("unreadable");
    };
    // Both strings must outlive the table below, which keeps only pointers to their characters.
    const std::string kTypedLongitude = units("E139.45.30.5", coordtext::Axis::Longitude);
    const std::string kTypedLatitude = units("N35.40.30.5", coordtext::Axis::Latitude);
    ASSERT_NE(kTypedLongitude, "unreadable");
    struct Typed {
        const char* caption;
        const char* typed;   // for a check box: clicked
        const char* column;
        const char* stored;  // as another program reads the column
    };
    // Typed and stored text are mostly equal. The exceptions are the positions, the administrative
    // code, where 14000 is stored as prefecture 14, and the lock, which a click turns into -1 for
    // true.
    const std::vector<Typed> firstSheet = {
        {"名称", "港の見える店", "name", "港の見える店"},
        {"よみ", "みなとのみえるみせ", "reading", "みなとのみえるみせ"},
        {"メモ", "二階が喫茶", "memo", "二階が喫茶"},
        {"郵便番号", "231-0023", "zip_code", "231-0023"},
        {"住所", "横浜市中区山下町1", "address", "横浜市中区山下町1"},
        {"電話", "045-000-1111", "tel", "045-000-1111"},
        {"FAX", "045-000-2222", "fax", "045-000-2222"},
        {"URL", "https://minato.example.jp/", "network_id", "https://minato.example.jp/"},
        {"経度 (度.分.秒.1/10秒)", "E139.45.30.5", "longitude", kTypedLongitude.c_str()},
        {"緯度 (度.分.秒.1/10秒)", "N35.40.30.5", "latitude", kTypedLatitude.c_str()},
        {"行政コード", "14000", "pref_code", "14"},
        {"ロックする", "", "lock_flag", "-1"},
    };
    // Emptied fields are stored empty, not left as they were.
    const std::vector<Typed> secondSheet = {
        {"よみ", "", "reading", ""},
        {"住所", "", "address", ""},
        {"ロックする", "", "lock_flag", "0"},
    };
    const int32_t id = db.spots[1].id;
    // The lock box is clicked, not set, so the row has to start unlocked: the first sheet's click
    // locks it and the second's unlocks it again.
    ASSERT_FALSE(db.spots[1].locked);
    for (const auto* sheet : {&firstSheet, &secondSheet}) {
        // The spot as the map holds it: the short form of its row.
        const auto spot = spotRow(id);
        std::vector<std::string> missing;
        // The hook runs in place of the modal loop: it shows the sheet, types every field, presses
        // OK and returns the result that the sheet gave itself. A missing button leaves the sheet
        // unconfirmed and fails the check below.
        ui::setDialogHook([&](QDialog& dialog) {
            dialog.show();
            for (const Typed& t : *sheet)
                if (!typeInto(sheetField(dialog, QString::fromUtf8(t.caption)), QString::fromUtf8(t.typed)))
                    missing.push_back(t.caption);
            auto* buttons = dialog.findChild<QDialogButtonBox*>();
            if (buttons) QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
            return dialog.result();
        });
        // Confirming changes only the spot object. The row is written by the updateSpotObject call
        // that follows.
        const bool confirmed = com::call(spot.get(), spotobj::DoPropertySheet, int32_t{0}).toBool();
        // Cleared before anything else can open a dialog, since the hook refers to variables of
        // this round.
        ui::setDialogHook({});
        EXPECT_TRUE(missing.empty()) << missing.front();
        ASSERT_TRUE(confirmed);
        // What the map view does on OK.
        ASSERT_TRUE(ctrl->updateSpotObject(arrayOf({spot})));
        ASSERT_TRUE(ctrl->setUndo());
        for (const Typed& t : *sheet) EXPECT_EQ(columnInFile(db.path, t.column, id), t.stored) << t.caption;
    }
    EXPECT_EQ(columnInFile(db.path, "zip_code", id), "231-0023") << "what the second sheet left alone stays";
}

// A child process makes an edit and is killed right after it, before any other command: the
// edit is in the file when it is opened again.
TEST_F(EngineSpotsTest, AnEditSurvivesAKillRightAfterIt) {
    const int32_t moved = db.spots[1].id, deleted = db.spots[2].id;
    const auto before = spotRow(moved);
    const int32_t longitude = com::getProperty(before.get(), spotobj::Longitude).toInt32();
    // Closed before the fork, because an SQLite connection must not be carried into a child
    // process.
    ASSERT_TRUE(engine().CloseDB());
    // The child reports through this pipe that its edits are done, so the parent knows when to
    // look at the file and kill it.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        // Stays 'n' unless the file opened, both spots were found and both edits were taken.
        char answer = 'n';
        {
            // The child works with an engine object of its own on its own connection, not with the
            // one it inherited.
            CDBMEngine editor;
            if (editor.OpenDB(db.path) == 0) {
                const auto spot = editor.GetCardSpotObject(kKindSpot, moved);
                const auto gone = editor.GetCardSpotObject(kKindSpot, deleted);
                if (spot && gone) {
                    com::putProperty(spot.get(), spotobj::Longitude, longitude + 25600);
                    if (editor.UpdateSpotObject(arrayOf({spot})) && editor.DeleteSpotObject(arrayOf({gone})))
                        answer = 'y';
                }
            }
            // Written after the edits have returned. _exit leaves without running the exit
            // handlers copied from the parent, the test program's own among them.
            if (::write(ready[1], &answer, 1) != 1) ::_exit(2);
            // Waits here until it is killed, so the engine never gets to close the file or be
            // destroyed, which could finish an unfinished write.
            for (;;) ::pause();
        }
    }
    ::close(ready[1]);
    char answer = 0;
    // The parent has closed its own writing end, so a child that dies early ends the read with 0
    // bytes instead of leaving it waiting.
    const bool told = ::read(ready[0], &answer, 1) == 1;
    ::close(ready[0]);
    // Seen by another reader while the editor still runs.
    const std::string seen = columnInFile(db.path, "longitude", moved);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    // The checks come after the kill and the wait, so that a failed ASSERT cannot leave the child
    // running.
    ASSERT_TRUE(told);
    ASSERT_EQ(answer, 'y');
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(seen, std::to_string(longitude + 25600));
    // SQLite keeps the rollback journal beside the file for as long as a write transaction is
    // open.
    EXPECT_FALSE(std::filesystem::exists(db.path + "-journal")) << "no transaction was left open";

    ASSERT_EQ(ctrl->openDB(db.path), 0);
    const auto after = spotRow(moved);
    ASSERT_TRUE(after);
    EXPECT_EQ(com::getProperty(after.get(), spotobj::Longitude).toInt32(), longitude + 25600);
    EXPECT_FALSE(connection().GetSpotTable().IsExist(deleted));
}

TEST_F(EngineSpotsTest, UndoTakesBackAMoveAndADeleteThatWereAlreadyInTheFile) {
    const int32_t moved = db.spots[1].id, deleted = db.spots[2].id;
    const auto spot = spotRow(moved), gone = spotRow(deleted);
    // Both values are taken from the file before the edits, to be compared with what the undo
    // restores.
    const std::string longitude = columnInFile(db.path, "longitude", moved);
    const std::string name = columnInFile(db.path, "name", deleted);
    com::putProperty(spot.get(), spotobj::Longitude, std::stoi(longitude) + 256);
    // The move is a step of its own, which the setUndo below closes off from the delete.
    ASSERT_TRUE(ctrl->updateSpotObject(arrayOf({spot})));
    ASSERT_TRUE(ctrl->setUndo());  // as after the property sheet: this step holds the delete only
    ASSERT_TRUE(ctrl->deleteSpotObject(arrayOf({gone})));
    // The delete is in the file before the undo, so the undo has to write the row back and cannot
    // merely drop a pending change.
    EXPECT_EQ(columnInFile(db.path, "name", deleted), "(no row)");
    ASSERT_TRUE(ctrl->undo());
    EXPECT_EQ(columnInFile(db.path, "name", deleted), name) << "back under its own id";
    EXPECT_EQ(columnInFile(db.path, "longitude", moved), std::to_string(std::stoi(longitude) + 256))
        << "the step before stays";
    // Undo goes back one step only; the move before it can no longer be taken back.
    EXPECT_FALSE(ctrl->canUndo());
}

// ---- clipboard and drag

TEST_F(EngineSpotsTest, ClipboardHoldsThisProcessesSpotsOnly) {
    const auto a = spotRow(db.spots[1].id), b = spotRow(db.spots[2].id);
    ASSERT_TRUE(engine().CopyToClipboard(arrayOf({a, b})));
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    const auto back = elements(chartview::spotsOfData(*data));
    ASSERT_EQ(back.size(), 2u);
    // The very same objects come back, not copies: the clipboard data refers to spot objects
    // living in this process, so it has a meaning only here.
    EXPECT_EQ(back[0].get(), a.get());
    EXPECT_EQ(back[1].get(), b.get());

    // The same payload under another process's tag reads as nothing.
    QByteArray bytes = data->data(chartview::kSpotObjectFormat);
    ASSERT_EQ(static_cast<size_t>(bytes.size()), chartview::kSpotPayloadBytes);
    // The process tag is the 64-bit little-endian number at offset 8 of the payload. One more than
    // our own tag makes it another process's, while the rest of the bytes stay as they were.
    framework::writeU64LE(reinterpret_cast<uint8_t*>(bytes.data()) + 8,
                          chartview::SpotPayloadProcess(bytes.constData(), static_cast<size_t>(bytes.size())) + 1);
    QMimeData foreign;
    foreign.setData(chartview::kSpotObjectFormat, bytes);
    EXPECT_TRUE(chartview::spotsOfData(foreign).isEmpty());

    // An engine control going away takes this process's spots off the clipboard.
    com::Ptr<DBMEngineCtrl> other = com::make<DBMEngineCtrl>();
    // Drops the last reference and so destroys the control, although the fixture's own control is
    // still living.
    other = nullptr;
    // Asked for again, because the data obtained earlier may have been replaced. A null answer
    // counts as a clipboard without spots.
    const QMimeData* after = QGuiApplication::clipboard()->mimeData();
    EXPECT_TRUE(!after || !after->hasFormat(chartview::kSpotObjectFormat));
    EXPECT_FALSE(engine().CopyToClipboard(com::Variant("no spots")));
}

// Runs SQL on the file as another program would, beside the engine's connection.
void runOnFile(const std::string& path, const std::string& sql) {
    // A second connection to the same file while the engine has it open, which is how a trigger
    // can be put in the engine's way between two of its commands.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(other, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    // The message is released after the check above has printed it; releasing null does nothing.
    sqlite3_free(error);
    sqlite3_close(other);
}

TEST_F(EngineSpotsTest, DragsThatCopyMoveOrDropNowhere) {
    // The sentence for a failed deletion, followed on the next line by the database file.
    const std::string notDeleted = "レコードをデータベースから削除できませんでした。\n" + db.path;
    // One drag: what the source allows, what the drop answers, and what must follow from them.
    // copied decides together with answer whether the source rows may go; a move is allowed to
    // delete them only once a copy has been stored.
    struct Case {
        bool moveAllowed;
        Qt::DropAction answer;
        bool copied;  // the drop target stored a copy of the spot, as a paste does
        Qt::DropActions offered;
        bool rowsKept;
        bool deletionsRefused = false;
        std::vector<std::string> told = {};
    } cases[] = {
        {false, Qt::CopyAction, true, Qt::CopyAction, true},
        {true, Qt::CopyAction, true, Qt::CopyAction | Qt::MoveAction, true},
        {true, Qt::MoveAction, true, Qt::CopyAction | Qt::MoveAction, false},
        // A move reported without a copy stored (refused, or rolled back with the drop's unit).
        {true, Qt::MoveAction, false, Qt::CopyAction | Qt::MoveAction, true},
        {true, Qt::MoveAction, true, Qt::CopyAction | Qt::MoveAction, true, true, {notDeleted}},
        {true, Qt::IgnoreAction, false, Qt::CopyAction | Qt::MoveAction, true},
    };
    // The unlocked spots in turn; the first is dragged again by the last case, which keeps it.
    size_t next = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.moveAllowed) + " " + std::to_string(c.answer) + " " + std::to_string(c.copied));
        // Spot 0 is locked in the file and is left out: the index runs from 1 to size - 1 and then
        // starts at 1 again.
        const size_t at = 1 + next++ % (db.spots.size() - 1);
        const int32_t id = db.spots[at].id;
        const std::string name = db.spots[at].name;
        const auto spot = spotRow(id);
        Qt::DropActions offered;
        std::vector<std::string> carried;
        // Plays the drop target in place of a real drag. It notes the actions offered and the
        // labels carried, treats the spots as the case says, and returns the answer that
        // DragSpotObjects then acts on.
        ui::setDragHook([&](QDrag& drag, Qt::DropActions actions) {
            offered = actions;
            // The labels are collected before the loop below alters the objects.
            for (const auto& s : elements(chartview::spotsOfData(*drag.mimeData()))) carried.push_back(labelOf(s.get()));
            // The drop target changes what it was given (a copy stored names its new row); the
            // clones still name the original row.
            for (const auto& s : elements(chartview::spotsOfData(*drag.mimeData()))) {
                if (c.copied) {
                    // Inserts the carried spot as a new row, which also changes the object's
                    // reference. To delete the right row afterwards, the engine cannot go by the
                    // object it gave away.
                    EXPECT_TRUE(engine().StoreSpotObject(1, true, s.get()));
                } else {
                    // Wipes the reference without storing anything, so the source row must survive
                    // even if the drop then reports a move.
                    com::putProperty(s.get(), spotobj::ID, com::Variant(""));
                }
            }
            return c.answer;
        });
        std::vector<std::string> told;
        ui::setMessageBoxHook([&](const ui::MessageBoxRequest& r) {
            told.push_back(r.text);
            return ui::IDOK;
        });
        // A trigger makes the database refuse deletions on spot, so the copy is stored but the
        // original cannot be removed. The user has to be told once, and the row stays.
        if (c.deletionsRefused)
            runOnFile(db.path, "CREATE TRIGGER kept BEFORE DELETE ON spot BEGIN SELECT RAISE(ABORT, 'kept'); END");
        engine().setDragWindow(77);
        // Starts each case without an undo step, so canUndo below speaks of this drag only.
        ctrl->resetUndo();
        EXPECT_EQ(engine().DragSpotObjects(c.moveAllowed, arrayOf({spot})), c.answer);
        // Removed before the next case, whose deletions must not be refused.
        if (c.deletionsRefused) runOnFile(db.path, "DROP TRIGGER kept");
        ui::setMessageBoxHook({});
        EXPECT_EQ(offered, c.offered);
        EXPECT_EQ(carried, std::vector<std::string>{name});
        // In the refused case the row is there as well, because the trigger stopped its deletion.
        EXPECT_EQ(connection().GetSpotTable().IsExist(id), c.rowsKept);
        EXPECT_EQ(ctrl->canUndo(), c.answer == Qt::MoveAction && c.copied) << "a move deletes in its own undo step";
        EXPECT_EQ(told, c.told);
        // The drag clears its source window when it ends, whatever the drop answered, so the 77
        // set above is gone.
        EXPECT_EQ(engine().dragWindow(), 0);
    }
}

// A drop moving the drag's spots onto a kind of their own file moves them there by key, and the
// drag then deletes nothing; one undo puts them back. A drop of anything else is left to a paste.
TEST_F(EngineSpotsTest, ADropMovingTheDragsSpotsWithinTheirFileMovesThemByKey) {
    const int32_t a = db.spots[1].id, b = db.spots[4].id, into = db.kindIds[2];
    const std::string from = columnInFile(db.path, "attrib_id", a);
    // Both spots start in the same kind, so one remembered value is enough to check the undo for
    // both.
    ASSERT_EQ(columnInFile(db.path, "attrib_id", b), from);
    QMimeData other;
    // Data made apart from the drag for the same two rows. It names the same records but is not
    // what the running drag carries.
    ASSERT_TRUE(chartview::putSpots(other, arrayOf({spotRow(a), spotRow(b)})));
    std::optional<CDBMEngine::UnitOutcome> foreign, moved;
    std::string failure;
    // Both drops are tried while the drag is running, since a move by key is possible only then.
    // The hook answers MoveAction, which would normally lead the drag to delete its source rows.
    ui::setDragHook([&](QDrag& drag, Qt::DropActions) {
        // Spot objects of the same rows that this drag does not carry are pasted, not moved.
        foreign = engine().MoveDraggedSpots(other, into, nullptr, failure);
        moved = engine().MoveDraggedSpots(*drag.mimeData(), into, nullptr, failure);
        return Qt::MoveAction;
    });
    ctrl->resetUndo();
    EXPECT_EQ(engine().DragSpotObjects(true, arrayOf({spotRow(a), spotRow(b)})), Qt::MoveAction);
    // No value means that the drop was not handled and is left to a paste; a move that was tried
    // gives an outcome instead.
    EXPECT_FALSE(foreign);
    ASSERT_TRUE(moved);
    EXPECT_EQ(*moved, CDBMEngine::UnitOutcome::Done);
    for (int32_t id : {a, b}) {
        // The rows are found under their old ids, which also shows that the drag deleted nothing
        // after the reported move.
        EXPECT_EQ(columnInFile(db.path, "attrib_id", id), std::to_string(into)) << "the same row, in the kind";
    }
    EXPECT_FALSE(engine().MoveDraggedSpots(other, into, nullptr, failure)) << "no drag runs";
    // One undo returns both rows to their old kind, and the check below finds no second step.
    ASSERT_TRUE(ctrl->undo());
    for (int32_t id : {a, b}) EXPECT_EQ(columnInFile(db.path, "attrib_id", id), from);
    EXPECT_FALSE(ctrl->canUndo()) << "one step";
}

}  // namespace
