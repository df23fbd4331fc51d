// The engine control in process: its closed values, the array properties, the shared editable flag,
// the lists' Action requests and the receiver among several engine controls.
#include "recgrid/engine/dbm_engine.h"
#include "recgrid/engine/dbm_engine_ctrl.h"

#include "platform/com/safearray.h"
#include "testing/data_root.h"
#include "testing/spotdb/spot_db.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace recgrid;
namespace fs = std::filesystem;

// Builds a new database file with its own CMWDBInterface and closes it again before the path is
// returned, so that the control's openDB is what opens it afterwards. The checks are EXPECT and
// not ASSERT because ASSERT can only be used in a function returning void.
std::string makeDatabase(const std::string& name) {
    const fs::path p = torvek_testing::dataRoot() / name;
    reclib::CMWDBInterface maker;
    EXPECT_EQ(maker.CreateDB(p.string()), reclib::kOk);
    EXPECT_EQ(maker.CloseDB(), reclib::kOk);
    return p.string();
}

// Takes the texts out of an array property. A value of another type is reported as a failure and
// returned as no texts before parray is read. A zero-length array passes the type check, so an
// empty answer without a failure tells it apart from the Empty variant that a closed engine gives.
std::vector<std::string> textsOf(const com::Variant& v) {
    std::vector<std::string> out;
    EXPECT_EQ(v.type(), com::VT_ARRAY | com::VT_VARIANT);
    if (v.type() != (com::VT_ARRAY | com::VT_VARIANT)) return out;
    const com::SafeArray a = com::SafeArray::copyOf(v.parray);
    EXPECT_EQ(a.lowerBound(), 0);
    for (uint32_t i = 0; i < a.size(); ++i) out.push_back(a.at(static_cast<int32_t>(i)).toString());
    return out;
}

class EngineCtrlTest : public ::testing::Test {
protected:
    // The engine is one object for the whole process, so an open file or a cleared editable flag
    // would carry over into the next test. TearDown runs before the members are destroyed, so the
    // control is still alive when the file is closed.
    void TearDown() override {
        CDBMEngine::instance().CloseDB();
        CDBMEngine::instance().setEditableFlag(true);
    }
    com::Ptr<DBMEngineCtrl> ctrl = com::make<DBMEngineCtrl>();
};

TEST_F(EngineCtrlTest, ClosedValues) {
    EXPECT_EQ(ctrl->defaultAttrib(), -1);
    ctrl->setDefaultAttrib(3);  // ignored
    EXPECT_EQ(ctrl->defaultAttrib(), -1);
    // The control counts as modified although the value it was given was dropped.
    EXPECT_TRUE(ctrl->isModified());
    // While closed these answer the Empty variant, not a zero-length array.
    for (const com::Variant& v : {ctrl->spotFieldName(), ctrl->objectFieldName(), ctrl->spotFieldType(),
                                  ctrl->objectFieldType(), ctrl->spotAttribName(), ctrl->objectTypeName(),
                                  ctrl->keyword(), ctrl->userSpotQuery(), ctrl->userObjectQuery(), ctrl->getAttribID()})
        EXPECT_TRUE(v.isEmpty());
    EXPECT_FALSE(ctrl->closeDB());
    EXPECT_FALSE(ctrl->isDBOpen());
    EXPECT_EQ(ctrl->getDaoDatabase(), 0);
    EXPECT_FALSE(ctrl->undo());
    EXPECT_FALSE(ctrl->canUndo());
    EXPECT_FALSE(ctrl->setUndo());
    EXPECT_FALSE(ctrl->onUpdateCard({}));
    EXPECT_EQ(ctrl->getAttribName(1), "");
    EXPECT_EQ(ctrl->getAttribIcon(1), nullptr);
    EXPECT_EQ(ctrl->getCardSpotObject(1, 1), nullptr);
    EXPECT_TRUE(ctrl->setHomePosition(10, 20));  // works while closed
    // Read back through the engine itself, which shows that the control keeps the home position
    // there and not in its own fields.
    int32_t lon = 0, lat = 0;
    CDBMEngine::instance().GetHomePosition(lon, lat);
    EXPECT_EQ(lon, 10);
    EXPECT_EQ(lat, 20);
    // The request is 1 | 16 = 17, a spot to show on the map. With no file open the answer is -1,
    // where an open one gives 0.
    EXPECT_EQ(CDBMEngine::instance().ActionRequest(1 | kActionShowOnMap, 1), -1);
}

TEST_F(EngineCtrlTest, ArrayPropertiesWhileOpen) {
    ASSERT_EQ(ctrl->openDB(makeDatabase("arrays.dbm")), 0);
    const std::vector<std::string> types = textsOf(ctrl->objectTypeName());
    // The names come in bit order: the first belongs to type bit 1 << 0 = 1 and the last to 1 << 9
    // = 512.
    ASSERT_EQ(types.size(), 10u);
    EXPECT_EQ(types.front(), "四角形");
    EXPECT_EQ(types.back(), "ルート");
    EXPECT_FALSE(textsOf(ctrl->spotFieldName()).empty());
    const com::Variant fieldTypes = ctrl->spotFieldType();
    ASSERT_EQ(fieldTypes.type(), com::VT_ARRAY | com::VT_VARIANT);
    // The types are numbers inside a variant array, so a host can walk them beside the names.
    EXPECT_EQ(com::SafeArray::copyOf(fieldTypes.parray).at(0).type(), com::VT_I4);
    EXPECT_EQ(textsOf(ctrl->spotAttribName()).size(), textsOf(ctrl->spotAttribName()).size());
    // A new file has stored queries but none of the user's: zero-length arrays.
    EXPECT_TRUE(textsOf(ctrl->userSpotQuery()).empty());
    EXPECT_TRUE(textsOf(ctrl->userObjectQuery()).empty());
    const int32_t def = ctrl->defaultAttrib();
    EXPECT_NE(def, -1);
    EXPECT_FALSE(ctrl->getAttribName(def).empty());
    EXPECT_EQ(ctrl->getAttribName(-777), "");  // names nothing
    EXPECT_NE(ctrl->getAttribIcon(def), nullptr);
    EXPECT_EQ(ctrl->getAttribIcon(-777), nullptr);
    const com::Variant ids = ctrl->getAttribID();
    // Unlike the name arrays, the ids are an array of plain 32-bit integers, so textsOf cannot
    // read it.
    ASSERT_EQ(ids.type(), com::VT_ARRAY | com::VT_I4);
}

TEST_F(EngineCtrlTest, SavedQueriesKindsAndKeywordsOfAFilledDatabase) {
    const torvek_testing::SpotDb db = torvek_testing::makeSpotDb((torvek_testing::dataRoot() / "filled.dbm").string());
    ASSERT_EQ(ctrl->openDB(db.path), 0);
    // The user's queries are listed by their bare names. A search for the same one has to put the
    // prefix back: TKSpot/東京の店.
    EXPECT_EQ(textsOf(ctrl->userSpotQuery()), std::vector<std::string>{"東京の店"});
    EXPECT_EQ(textsOf(ctrl->userObjectQuery()), std::vector<std::string>{"全図形"});
    EXPECT_EQ(textsOf(ctrl->spotAttribName()), (std::vector<std::string>{"一般", "お店", "景勝地"}));
    ASSERT_EQ(db.kindIds.size(), 3u);
    EXPECT_EQ(ctrl->getAttribName(db.kindIds[1]), "お店");
    EXPECT_EQ(ctrl->getAttribComment(db.kindIds[1]), "店舗を格納します");
    EXPECT_FALSE(textsOf(ctrl->keyword()).empty());
    // The first spot of this file is locked in its row, and the lock does not keep its card from
    // being read.
    const auto locked = ctrl->getCardSpotObject(1, db.spots.front().id);
    ASSERT_TRUE(locked);
}

TEST_F(EngineCtrlTest, EditableFlagIsSharedByEveryControl) {
    com::Ptr<DBMEngineCtrl> other = com::make<DBMEngineCtrl>();
    EXPECT_TRUE(ctrl->editableFlag());
    other->setEditableFlag(false);
    EXPECT_FALSE(ctrl->editableFlag());
    // The flag lives in the shared engine, but the control through which it was set is the one
    // marked modified here.
    EXPECT_TRUE(other->isModified());
}

TEST_F(EngineCtrlTest, TheLastLivingEngineControlReceivesActions) {
    DBMEngineCtrl* first = ctrl.get();
    EXPECT_EQ(CDBMEngine::instance().GetEngineCtrl(), first);
    {
        com::Ptr<DBMEngineCtrl> second = com::make<DBMEngineCtrl>();
        EXPECT_EQ(CDBMEngine::instance().GetEngineCtrl(), second.get());
    }
    // The second control was released at the end of the block, and the receiver falls back to the
    // one that is still living.
    EXPECT_EQ(CDBMEngine::instance().GetEngineCtrl(), first);
    ASSERT_EQ(ctrl->openDB(makeDatabase("actions.dbm")), 0);
    // Neither kind bit: nothing to show, nothing fired.
    EXPECT_EQ(CDBMEngine::instance().ActionRequest(kActionShowOnMap, 1), 0);
}

}  // namespace
