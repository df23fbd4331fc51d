// The engine control over rows of a real database with the map control's spot objects: the card
// reference, the card lock, the card's spot object and the lists' Action requests.
#include "recgrid/engine/dbm_engine.h"
#include "recgrid/engine/dbm_engine_ctrl.h"

#include "chartview/chartview_ids.h"
#include "platform/com/class_registry.h"
#include "platform/com/dispatch.h"
#include "platform/com/gui/ole_picture.h"
#include "testing/data_root.h"
#include "testing/spotdb/spot_db.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace recgrid;

// Where a sink reports to. A sink is called through COM and holds no link to the fixture, so SetUp
// points this at the running test's vector and TearDown clears it before that vector is destroyed.
// While it is null, events are dropped.
std::vector<std::pair<int32_t, std::string>>* gActions = nullptr;

// Receives the engine control's events as a host would. The members table ties dispatch id
// engine::Action to action(), so an event fired by number ends up there once the sink is advised
// on DIID__DDBMEngineEvents.
class ActionSink : public com::Object<ActionSink, DDBMEngineEvents> {
public:
    static constexpr com::ClassInfo classInfo{.clsid = com::guid("{6A0E51C2-8F3B-4C1D-9E27-3B5F4A6D7C80}"),
                                              .name = "ActionSink"};
    void action(int32_t type, const com::Ptr<com::IDispatch>& spot) {
        // Keeps the spot's reference text instead of the object, so that a case can be compared
        // with plain values such as {16, "Type=1&Record=5"}. An event without a spot is recorded
        // with an empty reference.
        std::string reference;
        if (spot) reference = com::getProperty(spot.get(), spotobj::ID).toString();
        if (gActions) gActions->emplace_back(type, reference);
    }
    static constexpr auto members = com::members(com::method(engine::Action, "Action", &ActionSink::action));
};

// Makes a spot object that has a label in property 31 and no row yet; its ID holds no card
// reference until one is set.
com::Ptr<com::IDispatch> newSpot(const std::string& label) {
    auto spot = com::createInstance<com::IDispatch>(chartview::kSpotObjectProgId);
    com::putProperty(spot.get(), 31, com::Variant(label));
    return spot;
}

class EngineRecordsTest : public ::testing::Test {
protected:
    // Creates the file through the control, which leaves it open, and puts two rows straight into
    // the spot table. ids[0] is 東京 and ids[1] is 大阪; the object table gets no row.
    void SetUp() override {
        const std::filesystem::path file = torvek_testing::dataRoot() / "records.dbm";
        ASSERT_TRUE(ctrl->createDB(file.string()));
        for (const char* label : {"東京", "大阪"}) {
            int32_t id = 0;
            ASSERT_EQ(engine().connection().GetSpotTable().CreateRecord(id, 0, newSpot(label).get()), reclib::kOk);
            ids.push_back(id);
        }
        gActions = &actions;
    }
    // The pointer goes first, so that an event fired while the file closes cannot reach the vector
    // of a finished test.
    void TearDown() override {
        gActions = nullptr;
        engine().CloseDB();
    }
    static CDBMEngine& engine() { return CDBMEngine::instance(); }

    com::Ptr<DBMEngineCtrl> ctrl = com::make<DBMEngineCtrl>();
    std::vector<int32_t> ids;
    std::vector<std::pair<int32_t, std::string>> actions;
};

TEST_F(EngineRecordsTest, CardReferenceRoundTrip) {
    auto spot = newSpot("x");
    // Both start at -1, so the zeros expected below show that the call wrote them.
    int kind = -1;
    int32_t id = -1;
    CDBMEngine::GetCardReference(spot.get(), kind, id);  // ID holds no text
    EXPECT_EQ(kind, 0);
    EXPECT_EQ(id, 0);
    // A number in ID is not taken for a record id: 7 still reads as 0, because only the text form
    // counts as a reference.
    com::putProperty(spot.get(), spotobj::ID, com::Variant(int32_t{7}));
    CDBMEngine::GetCardReference(spot.get(), kind, id);
    EXPECT_EQ(id, 0);
    // Kind 2 and record 41 become one text in the spot's ID property and are parsed back out of
    // it. The same text is what an Action event's spot carries.
    CDBMEngine::SetCardReference(spot.get(), 2, 41);
    EXPECT_EQ(com::getProperty(spot.get(), spotobj::ID).toString(), "Type=2&Record=41");
    CDBMEngine::GetCardReference(spot.get(), kind, id);
    EXPECT_EQ(kind, 2);
    EXPECT_EQ(id, 41);
}

TEST_F(EngineRecordsTest, CardSpotObjectOfRowsThatAreAndAreNotThere) {
    const auto spot = ctrl->getCardSpotObject(1, ids[0]);
    ASSERT_TRUE(spot);
    EXPECT_EQ(com::getProperty(spot.get(), spotobj::ID).toString(), "Type=1&Record=" + std::to_string(ids[0]));
    // The row is removed through the table, behind the control's back. The next request answers
    // null because the row is looked up again for each card.
    ASSERT_EQ(engine().connection().GetSpotTable().DeleteRecord(ids[0]), reclib::kOk);
    EXPECT_FALSE(ctrl->getCardSpotObject(1, ids[0]));
    // Kind 3 is neither spots nor figures, so the answer is null although ids[1] is a row that
    // exists in the spot table.
    EXPECT_FALSE(ctrl->getCardSpotObject(3, ids[1]));
    EXPECT_FALSE(ctrl->getCardSpotObject(2, 999));
}

TEST_F(EngineRecordsTest, CardLockUntilUnlockedAndGoneAfterClose) {
    const auto first = ctrl->getCardSpotObject(1, ids[0]);
    const auto second = ctrl->getCardSpotObject(1, ids[1]);
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(ctrl->canEdit(first));
    // The lock belongs to one record: the first spot can no longer be edited, while the second
    // still can.
    ASSERT_TRUE(ctrl->lockCardRecord(first));
    EXPECT_FALSE(ctrl->canEdit(first));
    EXPECT_TRUE(ctrl->canEdit(second));
    // One card lock is held at a time, and unlocking gives it up without comparing records.
    // Passing the second spot therefore frees the first.
    EXPECT_TRUE(ctrl->unlockCardRecord(second));  // whatever the argument
    EXPECT_TRUE(ctrl->canEdit(first));

    ASSERT_TRUE(ctrl->lockCardRecord(first));
    std::string file;
    // The path is read while the file is open, as it is needed again after the close.
    engine().connection().GetDBFileName(file);
    ASSERT_TRUE(ctrl->closeDB());
    ASSERT_EQ(ctrl->openDB(file), 0);
    // The lock was never given back, yet the reopened file has none: the card lock is state of the
    // open engine and is not written to the row.
    EXPECT_TRUE(ctrl->canEdit(ctrl->getCardSpotObject(1, ids[0])));
}

TEST_F(EngineRecordsTest, ListRequestsBecomeActionEvents) {
    auto sink = com::make<ActionSink>();
    com::Advised advised;
    ASSERT_EQ(advised.advise(ctrl->controlUnknown(), DIID__DDBMEngineEvents, static_cast<DDBMEngineEvents*>(sink.get())),
              com::S_OK);
    const std::string first = "Type=1&Record=" + std::to_string(ids[0]);
    // The event carries the request without its kind bit: 1 | 16 = 17 fires 16, 1 | 32 = 33 fires
    // 32, and a bare 1 fires 0. Without a kind bit there is no table to look in, so nothing is
    // fired and the answer is still 0.
    struct Case {
        int32_t request;
        int32_t answer;
        std::vector<std::pair<int32_t, std::string>> fired;
    } cases[] = {
        {1 | kActionShowOnMap, 0, {{16, first}}},
        {1 | kActionOpenCard, 0, {{32, first}}},
        {1, 0, {{0, first}}},
        {kActionShowOnMap, 0, {}},  // neither kind bit: nothing fired
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        // The sink appends, so events of the case before would otherwise be counted again.
        actions.clear();
        EXPECT_EQ(engine().ActionRequest(c.request, ids[0]), c.answer);
        EXPECT_EQ(actions, c.fired);
    }
    actions.clear();
    // A missing row is not reported to the caller: the answer is 0 as for a found one, and only
    // the absent event shows it. A closed database, below, answers -1.
    EXPECT_EQ(engine().ActionRequest(1 | kActionShowOnMap, 9999), 0);  // a row that is not there
    EXPECT_TRUE(actions.empty());
    ASSERT_TRUE(ctrl->closeDB());
    EXPECT_EQ(engine().ActionRequest(1 | kActionShowOnMap, ids[0]), -1);
    EXPECT_TRUE(actions.empty());
}

// The fixture's database: figures of every object type and kinds with icons of their own.
class FilledDatabaseTest : public ::testing::Test {
protected:
    // Opens the prepared file instead of creating an empty one, so figures, kinds and icons are
    // there to be read.
    void SetUp() override {
        db = torvek_testing::makeSpotDb((torvek_testing::dataRoot() / "filled.dbm").string());
        ASSERT_EQ(ctrl->openDB(db.path), 0);
        gActions = &actions;
    }
    void TearDown() override {
        gActions = nullptr;
        CDBMEngine::instance().CloseDB();
    }
    com::Ptr<DBMEngineCtrl> ctrl = com::make<DBMEngineCtrl>();
    torvek_testing::SpotDb db;
    std::vector<std::pair<int32_t, std::string>> actions;
};

TEST_F(FilledDatabaseTest, FiguresOfEveryTypeComeBackAsTheirCardsAndActions) {
    ASSERT_EQ(db.figures.size(), 10u);
    auto sink = com::make<ActionSink>();
    com::Advised advised;
    ASSERT_EQ(advised.advise(ctrl->controlUnknown(), DIID__DDBMEngineEvents, static_cast<DDBMEngineEvents*>(sink.get())),
              com::S_OK);
    for (const torvek_testing::SpotDbFigure& figure : db.figures) {
        SCOPED_TRACE(figure.name);
        const auto card = ctrl->getCardSpotObject(2, figure.id);
        ASSERT_TRUE(card);
        EXPECT_EQ(com::getProperty(card.get(), spotobj::Type).toInt32(), figure.type);
        EXPECT_EQ(com::getProperty(card.get(), 31).toString(), figure.name);
        actions.clear();
        // The request is 2 | 32 = 34. The kind bit 2 sends the lookup to the object table and
        // shows up again as Type=2 in the reference.
        EXPECT_EQ(CDBMEngine::instance().ActionRequest(2 | kActionOpenCard, figure.id), 0);
        EXPECT_EQ(actions, (std::vector<std::pair<int32_t, std::string>>{
                               {kActionOpenCard, "Type=2&Record=" + std::to_string(figure.id)}}));
    }
}

TEST_F(FilledDatabaseTest, KindsWithIconsOfTheirOwnAnswerThosePictures) {
    ASSERT_EQ(db.userIconIds.size(), 2u);
    const QRgb colours[] = {qRgb(0xC0, 0x40, 0x20), qRgb(0x20, 0x80, 0xC0)};
    for (size_t i = 0; i < 2; ++i) {
        // kindIds[0] is the default kind, which has no icon of its own, so colour i belongs to
        // kind i + 1.
        const auto picture = ctrl->getAttribIcon(db.kindIds[i + 1]);
        ASSERT_TRUE(picture);
        const QImage image = com::pictureImage(picture.get());
        // The size is asserted before the pixel is read, since (8, 8) has to lie inside the
        // picture.
        ASSERT_EQ(image.size(), QSize(16, 16));
        EXPECT_EQ(image.pixel(8, 8), colours[i]);
    }
    // The default kind keeps its system icon, which is neither of them.
    const QImage system = com::pictureImage(ctrl->getAttribIcon(db.kindIds[0]).get());
    EXPECT_FALSE(system.isNull());
    EXPECT_NE(system.pixel(8, 8), colours[0]);
}

TEST_F(FilledDatabaseTest, TheFirstSpotIsLockedInTheFile) {
    const auto locked = ctrl->getCardSpotObject(1, db.spots.front().id);
    const auto unlocked = ctrl->getCardSpotObject(1, db.spots.back().id);
    ASSERT_TRUE(locked && unlocked);
    // Lock comes from the row as stored in the file. It is a different thing from the card lock
    // that lockCardRecord sets for one session.
    EXPECT_TRUE(com::getProperty(locked.get(), spotobj::Lock).toBool());
    EXPECT_FALSE(com::getProperty(unlocked.get(), spotobj::Lock).toBool());
}

}  // namespace
