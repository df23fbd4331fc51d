// The undo buffer through the spot list: entries of the list calls and of the host's own pairs,
// BeforeEditUndo before an entry is applied, the bound, a size of 0, clearing.
#include "chartview/control/spots/tests/spot_fixture.h"

#include "platform/com/exceptions.h"
#include "platform/com/safearray.h"

using namespace chartview;
using namespace chartview::testing;

namespace {

struct UndoCase {
    const char* name;
    // Makes one change after spots "a" and "b" were put on the map (their entries cleared).
    std::function<void(SpotList&, const com::Ptr<com::IDispatch>& a)> change;
    int32_t type;                      // of the entry, as BeforeEditUndo reports it
    std::vector<std::string> changed;  // labels on the map after the change
    std::vector<std::string> undone;   // and after EditUndo
};

}  // namespace

TEST_F(SpotListTest, EditUndoTakesBackTheNewestChange) {
    const std::vector<UndoCase> cases = {
        {"new spot", [](SpotList& l, auto&) { l.addSpotObject(newSpot("n").get()); }, lumvixUndoNew,
         {"a", "b", "n"}, {"a", "b"}},
        {"deleted spot", [](SpotList& l, auto& a) { l.deleteSpotAt(l.handleOf(a.get())); }, lumvixUndoDelete,
         {"b"}, {"b", "a"}},
        {"modified spot (host's pair)",
         [](SpotList& l, auto& a) {
             com::Variant source(a);
             l.setUndoSource(&source);
             com::putProperty(a.get(), spot::Label, "a2");
             com::putProperty(a.get(), spot::UserData, int32_t{42});
             com::Variant type(int32_t{lumvixUndoModify});
             l.setUndoDestination(&source, &type);
         },
         lumvixUndoModify, {"a2", "b"}, {"a", "b"}},
        {"modified spot, type left out",
         [](SpotList& l, auto& a) {
             com::Variant source = com::Variant(a);
             l.setUndoSource(&source);
             com::putProperty(a.get(), spot::Label, "a3");
             l.setUndoDestination(&source, nullptr);
         },
         lumvixUndoModify, {"a3", "b"}, {"a", "b"}},
        {"made spot kept after the event", [](SpotList& l, auto&) { l.reportCreated({newSpot("m")}); },
         lumvixUndoNew, {"a", "b", "m"}, {"a", "b"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        list.deleteSpotAll();
        list.clearUndoBuffer();
        auto a = newSpot("a");
        com::putProperty(a.get(), spot::UserData, int32_t{7});
        list.addSpotObject(a.get());
        list.addSpotObject(newSpot("b").get());
        list.clearUndoBuffer();
        EXPECT_EQ(list.queryEditUndo(), 0);

        c.change(list, a);
        EXPECT_EQ(labels(), c.changed);
        ASSERT_EQ(list.queryEditUndo(), 1);

        // BeforeEditUndo comes first, with the list still as the change left it.
        std::vector<std::string> seenInEvent;
        host.events.clear();
        host.handler = [&](com::DISPID id, com::VARIANT*) {
            if (id == lumvix_events::BeforeEditUndo) seenInEvent = labels();
        };
        list.editUndo();
        host.handler = nullptr;
        ASSERT_FALSE(host.events.empty());
        EXPECT_EQ(host.events[0].id, lumvix_events::BeforeEditUndo);
        EXPECT_EQ(host.events[0].args[0].toInt32(), c.type);
        EXPECT_EQ(host.events[0].args[1].vt, com::VT_DISPATCH);
        EXPECT_EQ(seenInEvent, c.changed);
        EXPECT_EQ(labels(), c.undone);
        EXPECT_EQ(list.queryEditUndo(), 0);
        // The spot the host holds is the one restored, user data included.
        EXPECT_EQ(com::getProperty(a.get(), spot::UserData).toInt32(), 7);
    }
}

TEST_F(SpotListTest, AnUndoneDeletionBringsTheSameSpotBackWithANewHandle) {
    auto a = newSpot("a");
    const int32_t first = list.addSpotObject(a.get());
    list.deleteSpotAt(first);
    com::putProperty(a.get(), spot::Label, "changed after leaving");
    list.editUndo();
    const int32_t back = list.handleOf(a.get());
    EXPECT_NE(back, 0);
    EXPECT_NE(back, first);
    EXPECT_EQ(labelOf(a.get()), "a");  // as it was when deleted
}

TEST_F(SpotListTest, TheBufferKeepsTheNewestEntriesUpToItsSize) {
    EXPECT_EQ(list.maxUndoBufferCount(), UndoBuffer::kDefaultCapacity);
    list.setMaxUndoBufferCount(2);
    for (const char* l : {"a", "b", "c"}) list.addSpotObject(newSpot(l).get());
    EXPECT_EQ(list.queryEditUndo(), 2);
    list.editUndo();
    list.editUndo();
    list.editUndo();  // the oldest entry was dropped: "a" stays
    EXPECT_EQ(labels(), std::vector<std::string>{"a"});

    // Shrinking drops the oldest; a negative size is 0, which keeps nothing.
    list.setMaxUndoBufferCount(5);
    for (const char* l : {"d", "e", "f"}) list.addSpotObject(newSpot(l).get());
    list.setMaxUndoBufferCount(1);
    EXPECT_EQ(list.queryEditUndo(), 1);
    list.editUndo();
    EXPECT_EQ(labels(), (std::vector<std::string>{"a", "d", "e"}));
    list.setMaxUndoBufferCount(-4);
    EXPECT_EQ(list.maxUndoBufferCount(), 0);
    list.addSpotObject(newSpot("g").get());
    com::Variant source(list.all()[0]);
    list.setUndoSource(&source);
    list.setUndoDestination(&source, nullptr);
    EXPECT_EQ(list.queryEditUndo(), 0);
    host.events.clear();
    list.editUndo();  // nothing to undo: no event
    EXPECT_TRUE(host.events.empty());

    list.setMaxUndoBufferCount(3);
    list.addSpotObject(newSpot("h").get());
    EXPECT_EQ(list.queryEditUndo(), 1);
    list.clearUndoBuffer();
    EXPECT_EQ(list.queryEditUndo(), 0);
}

TEST_F(SpotListTest, UndoSourceForms) {
    auto a = newSpot("a"), b = newSpot("b");
    com::SafeArray two(com::VT_DISPATCH, 2);
    two.set(0, com::Variant(a));
    two.set(1, com::Variant(b));
    com::Variant twoSpots(std::move(two));
    EXPECT_THROW(list.setUndoSource(&twoSpots), com::OleException);
    com::Variant text("a");
    EXPECT_THROW(list.setUndoSource(&text), com::OleException);

    // A one-element array is a source; an empty variant clears it, so the destination adds nothing.
    com::SafeArray one(com::VT_DISPATCH, 1);
    one.set(0, com::Variant(a));
    com::Variant oneSpot(std::move(one));
    list.setUndoSource(&oneSpot);
    com::Variant empty;
    list.setUndoSource(&empty);
    com::Variant dest(a);
    list.setUndoDestination(&dest, nullptr);
    EXPECT_EQ(list.queryEditUndo(), 0);

    com::Variant badType(int32_t{9});
    EXPECT_THROW(list.setUndoDestination(&dest, &badType), com::OleException);

    // A host-reported new spot and deletion.
    list.addSpotObject(a.get());
    list.clearUndoBuffer();
    com::Variant newType(int32_t{lumvixUndoNew});
    list.setUndoDestination(&dest, &newType);
    EXPECT_EQ(list.queryEditUndo(), 1);
    list.editUndo();
    EXPECT_EQ(list.count(), 0);
}

TEST_F(SpotListTest, UndoIsOffWhileTheListIsReadOnly) {
    list.addSpotObject(newSpot("a").get());
    list.setEditable(false);
    EXPECT_EQ(list.queryEditUndo(), 0);
    list.editUndo();
    EXPECT_EQ(list.count(), 1);
    list.setEditable(true);
    EXPECT_EQ(list.queryEditUndo(), 1);
}

TEST_F(SpotListTest, UserDeletionsAreUndoneOneSpotAtATime) {
    auto a = newSpot("a"), b = newSpot("b");
    list.addSpotObject(a.get());
    list.addSpotObject(b.get());
    list.clearUndoBuffer();
    list.selectSpotObject(nullptr);
    list.editDelete();
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.queryEditUndo(), 2);
    list.editUndo();
    EXPECT_EQ(labels(), std::vector<std::string>{"b"});
    list.editUndo();
    EXPECT_EQ(labels(), (std::vector<std::string>{"b", "a"}));
}
