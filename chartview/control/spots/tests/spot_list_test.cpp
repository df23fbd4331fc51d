// The spot list on its own: handles, the host calls that fire nothing, the made spots' in/out
// event with re-entrant handlers, selection forms, drawing order, display switches and defaults.
#include "chartview/control/spots/tests/spot_fixture.h"

#include "chartview/spot_object.h"
#include "geostore/geometry/mom_point.h"
#include "geostore/geometry/mom_point_array.h"
#include "geostore/geometry/mom_rectangle.h"
#include "geostore/geometry/mom_size.h"
#include "geostore/model/global_sync.h"
#include "geostore/shapes/mom_string.h"
#include "platform/com/exceptions.h"
#include "platform/com/safearray.h"

using namespace chartview;
using namespace chartview::testing;

namespace {

// Builds a zero-based array with one element for each spot. VT_VARIANT as the element type gives
// the other array form the list has to accept, where the objects sit inside variants.
com::Variant arrayOf(const std::vector<com::Ptr<com::IDispatch>>& spots, com::VARTYPE element = com::VT_DISPATCH) {
    com::SafeArray a(element, static_cast<uint32_t>(spots.size()));
    for (std::size_t i = 0; i < spots.size(); ++i) a.set(static_cast<int32_t>(i), com::Variant(spots[i]));
    return com::Variant(std::move(a));
}

}  // namespace

TEST_F(SpotListTest, HandlesAreIdsOfTheListKeptWhileTheSpotStaysOnTheMap) {
    auto a = newSpot("a"), b = newSpot("b");
    const int32_t ha = list.addSpotObject(a.get());
    const int32_t hb = list.addSpotObject(b.get());
    EXPECT_NE(ha, 0);
    EXPECT_NE(hb, 0);
    EXPECT_NE(ha, hb);
    // The same spot twice keeps its one place and handle, also through another interface pointer.
    EXPECT_EQ(list.addSpotObject(a.get()), ha);
    // COM promises a stable pointer for IUnknown alone, so a dispatch pointer reached by way of
    // another interface need not equal the one first added. The list still has to recognise the
    // object.
    auto sameAsA = a.query<com::IPersistStream>().query<com::IDispatch>();
    EXPECT_EQ(list.addSpotObject(sameAsA.get()), ha);
    EXPECT_EQ(list.count(), 2);
    EXPECT_EQ(list.spotFromHandle(hb).get(), b.get());
    EXPECT_EQ(list.handleOf(a.get()), ha);

    // Not a spot object of this module: a font, or nothing.
    com::Ptr<com::IDispatch> font = com::createFont({});
    EXPECT_EQ(list.addSpotObject(font.get()), 0);
    EXPECT_EQ(list.addSpotObject(nullptr), 0);
    EXPECT_EQ(list.count(), 2);

    // A stale handle names nothing; the spot coming back gets a new handle.
    EXPECT_TRUE(list.deleteSpotAt(ha));
    // The second deletion answers false, which lets a caller tell a real removal from a handle
    // that has gone stale.
    EXPECT_FALSE(list.deleteSpotAt(ha));
    EXPECT_EQ(list.spotFromHandle(ha), nullptr);
    // Zero is what a refused addSpotObject answers, so it must never name a spot.
    EXPECT_FALSE(list.deleteSpotAt(0));
    const int32_t again = list.addSpotObject(a.get());
    EXPECT_NE(again, 0);
    EXPECT_NE(again, ha);
    EXPECT_NE(again, hb);
    // A spot that comes back goes to the end of the order instead of its former place: a, b
    // becomes b, a.
    EXPECT_EQ(labels(), (std::vector<std::string>{"b", "a"}));
}

// Silence matters here because host handlers make these same calls while an event is being
// handled; an event from them would enter the handler again.
TEST_F(SpotListTest, HostCallsThatChangeTheListFireNoEvent) {
    auto a = newSpot("a"), b = newSpot("b");
    list.addSpotObject(a.get());
    const int32_t hb = list.addSpotObject(b.get());
    EXPECT_TRUE(list.deleteSpotAt(hb));
    EXPECT_TRUE(list.deleteSpotAll());
    EXPECT_EQ(list.count(), 0);
    EXPECT_TRUE(list.deleteSpotAll());  // on an empty map too
    EXPECT_TRUE(host.events.empty());
    EXPECT_GT(host.changes, 0);  // but the spots are drawn anew
}

TEST_F(SpotListTest, AddRectangleKeepsTheSpotAndAnswersItsHandle) {
    // Set before the call, since the defaults are written into the spot while it is being made.
    list.defaults().lineWidth = 3;
    list.defaults().lineColor = 0x0000FF;
    list.defaults().textColor = 0x00FF00;
    list.defaults().textAlign = lumvixAlignCenter;
    const int32_t handle = list.addRectangle(1000, 5000, 3000, 2000);
    ASSERT_NE(handle, 0);
    // Must stop the test on failure: the lines below index the first event and its first argument.
    ASSERT_EQ(host.ids(), std::vector<com::DISPID>{lumvix_events::AfterCreateSpotObject});
    // The event carried a one-element array with the spot that is now on the map.
    com::SafeArray carried = com::SafeArray::copyOf(host.events[0].args[0].parray);
    ASSERT_EQ(carried.size(), 1u);
    auto spot = list.spotFromHandle(handle);
    // Compares pointers: the event hands out the very object that is on the map, not a copy of it.
    EXPECT_EQ(carried.at(0).pdispVal, spot.get());

    EXPECT_EQ(com::getProperty(spot.get(), spot::Type).toInt32(), lumvixObjectRectangle);
    int32_t west = 0, north = 0, east = 0, south = 0;
    // The four corners come back through by-reference integers, in the order west, north, east,
    // south in which addRectangle took them.
    ASSERT_TRUE(com::call(spot.get(), spot::GetWholeRect, com::Variant::ref(&west), com::Variant::ref(&north),
                          com::Variant::ref(&east), com::Variant::ref(&south))
                    .toBool());
    EXPECT_EQ(std::vector<int32_t>({west, north, east, south}), std::vector<int32_t>({1000, 5000, 3000, 2000}));

    // The control's defaults, the line width as HIMETRIC at 96 dots per inch (3 px = 79.375).
    const std::vector<std::pair<com::DISPID, int32_t>> expected = {
        {spot::DrawWidth, 79},        {spot::LineColor, 0x0000FF},        {spot::TextColor, 0x00FF00},
        {spot::TextAlign, lumvixAlignCenter}, {spot::ForeColor, 0x00112233}, {spot::BackColor, 0x00445566},
        {spot::DrawStyle, lumvixDrawStyleDash}, {spot::FillStyle, lumvixFillStyle050}, {spot::PrefCode, 13101},
        {spot::Longitude, 2000},      {spot::Latitude, 3500},
    };
    // Line width, line colour, text colour and alignment come from defaults(); the fore and back
    // colours, both styles and the pref code are the host's fixed answers. The position is the
    // middle of the rectangle: longitude (1000 + 3000) / 2 = 2000 and latitude (5000 + 2000) / 2 =
    // 3500.
    for (const auto& [id, value] : expected) EXPECT_EQ(com::getProperty(spot.get(), id).toInt32(), value) << id;
    // Asked once, and for the centre instead of a corner, so the position has to be known before
    // the host is asked.
    EXPECT_EQ(host.prefAsked, (std::vector<std::pair<int32_t, int32_t>>{{2000, 3500}}));
}

TEST_F(SpotListTest, AddRectangleAnswersZeroWhenTheHandlerEmptiesTheArray) {
    host.handler = [](com::DISPID id, com::VARIANT* inout) {
        // Clearing leaves VT_EMPTY in the control's own variant. The list reads that variant again
        // after the handler returns, finds no spot to keep and answers handle 0.
        if (id == lumvix_events::AfterCreateSpotObject) com::VariantClear(inout);
    };
    EXPECT_EQ(list.addRectangle(0, 10, 10, 0), 0);
    EXPECT_EQ(list.count(), 0);
    // Anything but an array of objects refuses them too.
    host.handler = [](com::DISPID id, com::VARIANT* inout) {
        if (id == lumvix_events::AfterCreateSpotObject) {
            // Has to come before the type is overwritten: it releases the array, which would
            // otherwise leak once vt no longer says that there is one.
            com::VariantClear(inout);
            inout->vt = com::VT_I4;
            inout->lVal = 1;
        }
    };
    EXPECT_EQ(list.addRectangle(0, 10, 10, 0), 0);
    EXPECT_EQ(list.count(), 0);
    // A refused spot must not leave an undo step behind.
    EXPECT_EQ(list.queryEditUndo(), 0);
}

// What a database-backed host does: its handlers rebuild the whole map from its record list.
class ReloadingHostTest : public SpotListTest {
protected:
    // Holds its own references, so the spots outlive the moment in reload() when the list is
    // empty.
    std::vector<com::Ptr<com::IDispatch>> records;

    // May be called from within an event handler because neither list call fires an event. The
    // spots return in record order but with new handles, so a handle taken before a reload is
    // stale afterwards.
    void reload() {
        list.deleteSpotAll();
        for (const auto& r : records) list.addSpotObject(r.get());
    }
};

// The list is emptied and refilled while addRectangle and editDelete are still at work, so neither
// may rely on positions, handles or counts it took before firing the event.
TEST_F(ReloadingHostTest, HandlersThatEmptyAndRefillTheMapLeaveNoDuplicateAndLoseNothing) {
    records = {newSpot("r1"), newSpot("r2")};
    reload();
    // Reacts to two event ids and ignores the rest, which matters because its own select and
    // deselect calls fire events that come back into this same handler.
    host.handler = [&](com::DISPID id, com::VARIANT* inout) {
        SpotRefs spots;
        if (id == lumvix_events::AfterCreateSpotObject && spotsOfEventArray(*inout, spots)) {
            // Must precede reload(), which puts back nothing but the records; a new spot missing
            // from them would drop off the map.
            for (const auto& s : spots) records.push_back(s);
            reload();
            // and then selects the new spots, as the host does
            com::Variant select(*inout);
            // Null deselects every spot, so the new one is the sole selection afterwards.
            list.deSelectSpotObject(nullptr);
            list.selectSpotObject(&select);
        } else if (id == lumvix_events::BeforeDeleteSpotObject && spotsOfEventArray(*inout, spots)) {
            for (const auto& s : spots)
                records.erase(std::remove(records.begin(), records.end(), s), records.end());
            reload();
        }
    };

    const int32_t handle = list.addRectangle(0, 100, 100, 0);
    ASSERT_NE(handle, 0);
    // Two records and the new rectangle make 3. The handler has already put the rectangle on the
    // map, so adding it again after the event would give 4.
    EXPECT_EQ(list.count(), 3);
    // The answered handle must be the one that is valid after the reload.
    EXPECT_EQ(list.spotFromHandle(handle).get(), records[2].get());
    EXPECT_EQ(list.selectedCount(), 1);
    EXPECT_TRUE(list.isSelected(records[2].get()));

    // Delete the first record through the user's deletion; the handler reloads without it.
    list.deSelectSpotObject(nullptr);
    // Keeps a reference to the spot after the handler has erased it from the records; the last
    // check of this test still needs the object.
    com::Variant first(records[0]);
    list.selectSpotObject(&first);
    list.editDelete();
    ASSERT_EQ(records.size(), 2u);
    // The handler dropped the record and refilled the list, leaving the second record and the
    // rectangle. The deletion that follows the event must cope with a spot that is already gone.
    EXPECT_EQ(list.count(), 2);
    EXPECT_NE(list.handleOf(records[0].get()), 0);
    EXPECT_NE(list.handleOf(records[1].get()), 0);
    EXPECT_EQ(list.handleOf(first.pdispVal), 0);
}

// reportCreated answers the spots it newly added. The second report finds the spot on the map
// already and so answers an empty list.
TEST_F(SpotListTest, AMadeSpotReportedTwiceIsAddedOnce) {
    auto made = newSpot("made");
    EXPECT_EQ(list.reportCreated({made}).size(), 1u);
    EXPECT_TRUE(list.reportCreated({made}).empty());
    EXPECT_EQ(list.count(), 1);
}

TEST_F(SpotListTest, EditDeleteAsksFirstAndDeletesWhatIsStillOnTheMap) {
    auto a = newSpot("a"), b = newSpot("b"), c = newSpot("c");
    for (auto& s : {a, b, c}) list.addSpotObject(s.get());
    com::Variant ab = arrayOf({a, b});
    ASSERT_TRUE(list.selectSpotObject(&ab));
    // True because something is selected; the same query turns false below once the selection is
    // gone.
    EXPECT_TRUE(list.queryEditDelete());

    // Emptying the array cancels.
    host.events.clear();
    host.handler = [](com::DISPID id, com::VARIANT* inout) {
        if (id == lumvix_events::BeforeDeleteSpotObject) com::VariantClear(inout);
    };
    // Cancelling leaves the selection as it was, and the next editDelete relies on that: a and b
    // are not selected again in between.
    list.editDelete();
    EXPECT_EQ(list.count(), 3);
    EXPECT_EQ(host.ids(), std::vector<com::DISPID>{lumvix_events::BeforeDeleteSpotObject});

    // The handler removes one of them itself; the other is deleted by the control.
    host.events.clear();
    host.handler = [&](com::DISPID id, com::VARIANT*) {
        // Deletes a from inside the event without touching the array, which therefore still names
        // a as well as b when the handler returns.
        if (id == lumvix_events::BeforeDeleteSpotObject) list.deleteSpotAt(list.handleOf(a.get()));
    };
    list.editDelete();
    EXPECT_EQ(labels(), std::vector<std::string>{"c"});
    EXPECT_EQ(list.selectedCount(), 0);
    EXPECT_FALSE(list.queryEditDelete());
    // One question and one report of the changed selection. The handler's own deletion adds no
    // event, and no AfterDeSelect is fired for spots that leave the map.
    EXPECT_EQ(host.ids(), (std::vector<com::DISPID>{lumvix_events::BeforeDeleteSpotObject,
                                                    lumvix_events::AfterSelectionChanged}));
}

struct SelectCase {
    const char* name;
    // A function instead of a value, because the spots it refers to are created after the table.
    std::function<com::Variant(const std::vector<com::Ptr<com::IDispatch>>& spots)> argument;
    bool answer;
    // Labels in drawing order, whatever the order in the argument.
    std::vector<std::string> selected;
};

// Missing, empty, null and any error value mean all spots. An object or an array of objects
// selects those on the map: passing c, a gives a, c. A spot that is not on the map is a valid
// argument that selects nothing, so the answer is true with no event. Numbers, text and an array
// of numbers answer false and leave the selection empty.
TEST_F(SpotListTest, SelectSpotObjectTakesTheVariantForms) {
    const std::vector<SelectCase> cases = {
        {"missing", [](auto&) { return com::Variant::missing(); }, true, {"a", "b", "c"}},
        {"empty", [](auto&) { return com::Variant(); }, true, {"a", "b", "c"}},
        {"null", [](auto&) { return com::Variant::null(); }, true, {"a", "b", "c"}},
        {"error value", [](auto&) { return com::Variant::error(com::E_FAIL); }, true, {"a", "b", "c"}},
        {"one spot", [](auto& s) { return com::Variant(s[1]); }, true, {"b"}},
        {"array of objects", [](auto& s) { return arrayOf({s[2], s[0]}); }, true, {"a", "c"}},
        {"array of variants", [](auto& s) { return arrayOf({s[1]}, com::VT_VARIANT); }, true, {"b"}},
        {"spot not on the map", [](auto&) { return com::Variant(newSpot("x")); }, true, {}},
        {"number", [](auto&) { return com::Variant(int32_t{1}); }, false, {}},
        {"text", [](auto&) { return com::Variant("a"); }, false, {}},
        {"array of numbers",
         [](auto&) {
             com::SafeArray a(com::VT_I4, 1);
             return com::Variant(std::move(a));
         },
         false,
         {}},
    };
    std::vector<com::Ptr<com::IDispatch>> spots = {newSpot("a"), newSpot("b"), newSpot("c")};
    for (auto& s : spots) list.addSpotObject(s.get());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Done before the log is cleared, so the deselect events of the previous case do not count
        // towards this one.
        list.deSelectSpotObject(nullptr);
        host.events.clear();
        // Kept in a local because the by-reference variant further down points at it.
        com::Variant arg = c.argument(spots);
        EXPECT_EQ(list.selectSpotObject(&arg), c.answer);
        EXPECT_EQ(selectedLabels(), c.selected);
        EXPECT_EQ(list.selectedCount(), static_cast<int32_t>(c.selected.size()));
        if (c.selected.empty()) {
            EXPECT_TRUE(host.events.empty());
        } else {
            // However many spots are selected, there is one AfterSelect carrying all of them, then
            // one AfterSelectionChanged.
            ASSERT_EQ(host.ids(), (std::vector<com::DISPID>{lumvix_events::AfterSelect,
                                                            lumvix_events::AfterSelectionChanged}));
            EXPECT_EQ(com::SafeArray::copyOf(host.events[0].args[0].parray).size(), c.selected.size());
        }
        // The same call by reference.
        list.deSelectSpotObject(nullptr);
        // Scripting callers often pass a variable as a reference to a variant; the answer and the
        // selection must not depend on that extra level.
        com::Variant byRef = com::Variant::byRef(com::VT_VARIANT | com::VT_BYREF, &arg);
        EXPECT_EQ(list.selectSpotObject(&byRef), c.answer);
        EXPECT_EQ(selectedLabels(), c.selected);
    }
}

TEST_F(SpotListTest, DeselectingFiresForTheSpotsThatChangedOnly) {
    auto a = newSpot("a"), b = newSpot("b");
    list.addSpotObject(a.get());
    list.addSpotObject(b.get());
    com::Variant justA(a);
    list.selectSpotObject(&justA);
    host.events.clear();
    list.selectSpotObject(&justA);  // already selected: nothing changes
    EXPECT_TRUE(host.events.empty());
    // Null asks for all spots, but a alone was selected, so the event's array holds one element
    // and b is not reported.
    EXPECT_TRUE(list.deSelectSpotObject(nullptr));
    ASSERT_EQ(host.ids(), (std::vector<com::DISPID>{lumvix_events::AfterDeSelect,
                                                    lumvix_events::AfterSelectionChanged}));
    com::SafeArray changed = com::SafeArray::copyOf(host.events[0].args[0].parray);
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed.at(0).pdispVal, a.get());
    com::Variant number(int16_t{3});
    // An argument that names no object is refused here just as it is when selecting.
    EXPECT_FALSE(list.deSelectSpotObject(&number));
}

struct ZOrderCase {
    int16_t how;
    // Must not be empty: the trace message reads the first entry.
    std::vector<std::string> selected;
    std::vector<std::string> order;
};

TEST_F(SpotListTest, ZOrderMovesTheSelectedSpots) {
    // Each case starts from a, b, c, d, e. Front and back move the selected spots as a group that
    // keeps its inner order. Forward and backward move each by one place past an unselected
    // neighbour: with b and c selected, forward carries both over d, giving a, d, b, c, e. A spot
    // already at the end stays there, and the unknown value 7 changes nothing.
    const std::vector<ZOrderCase> cases = {
        {lumvixZOrderFront, {"b", "c"}, {"a", "d", "e", "b", "c"}},
        {lumvixZOrderBack, {"c", "e"}, {"c", "e", "a", "b", "d"}},
        {lumvixZOrderForward, {"b", "c"}, {"a", "d", "b", "c", "e"}},
        {lumvixZOrderForward, {"e"}, {"a", "b", "c", "d", "e"}},
        {lumvixZOrderForward, {"a", "d"}, {"b", "a", "c", "e", "d"}},
        {lumvixZOrderBackward, {"b", "d"}, {"b", "a", "d", "c", "e"}},
        {lumvixZOrderBackward, {"a"}, {"a", "b", "c", "d", "e"}},
        {7, {"c"}, {"a", "b", "c", "d", "e"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "how " << c.how << ", first selected " << c.selected[0]);
        list.deleteSpotAll();
        // The temporary pointer is gone after each statement, so the list has to hold its own
        // reference to the spot.
        for (const char* l : {"a", "b", "c", "d", "e"}) list.addSpotObject(newSpot(l).get());
        for (const auto& s : list.all())
            if (std::find(c.selected.begin(), c.selected.end(), labelOf(s.get())) != c.selected.end()) {
                com::Variant v(s);
                // Adds to the selection instead of replacing it, which is how cases with two spots
                // are built up one call at a time.
                list.selectSpotObject(&v);
            }
        list.zOrder(c.how);
        EXPECT_EQ(labels(), c.order);
    }
}

TEST_F(SpotListTest, GetSpotObjectAnswersTheSpotsInDrawingOrderOrASlice) {
    com::Variant missing = com::Variant::missing();
    // With no spots the answer is an empty variant, not an array of length zero, so a caller has
    // to check the type before reading parray.
    EXPECT_EQ(list.spotObjects(missing, missing).vt, com::VT_EMPTY);
    for (const char* l : {"a", "b", "c"}) list.addSpotObject(newSpot(l).get());
    com::Variant all = list.spotObjects(missing, missing);
    ASSERT_EQ(all.vt, com::VT_ARRAY | com::VT_DISPATCH);
    com::SafeArray array = com::SafeArray::copyOf(all.parray);
    EXPECT_EQ(array.lowerBound(), 0);
    ASSERT_EQ(array.size(), 3u);
    EXPECT_EQ(labelOf(array.at(2).pdispVal), "c");

    // The arguments are a zero-based start and an end that is not included: from 1 with no end
    // gives b and c, from 0 to 1 gives a alone. Short and long integers are both accepted.
    com::SafeArray slice = com::SafeArray::copyOf(list.spotObjects(com::Variant(int32_t{1}), missing).parray);
    ASSERT_EQ(slice.size(), 2u);
    EXPECT_EQ(labelOf(slice.at(0).pdispVal), "b");
    slice = com::SafeArray::copyOf(list.spotObjects(com::Variant(int16_t{0}), com::Variant(int32_t{1})).parray);
    ASSERT_EQ(slice.size(), 1u);
    EXPECT_EQ(labelOf(slice.at(0).pdispVal), "a");
    // A start equal to the count is still in range and yields nothing, while a negative start
    // throws.
    EXPECT_EQ(list.spotObjects(com::Variant(int32_t{3}), missing).vt, com::VT_EMPTY);
    EXPECT_THROW(list.spotObjects(com::Variant(int32_t{-1}), missing), com::OleException);
}

TEST_F(SpotListTest, DisplaySwitchesPickTheSpotsDrawn) {
    auto point = newSpot("point");
    auto hidden = newSpot("hidden");
    com::putProperty(hidden.get(), spot::Visible, false);
    list.addSpotObject(point.get());
    list.addSpotObject(hidden.get());
    list.addRectangle(0, 10, 10, 0);
    // Collects the type numbers, not the labels, of the spots to be drawn. The plain spot shows up
    // as lumvixObjectNone, and the hidden one would add a second such entry if it were let
    // through.
    auto labelsShown = [&] {
        std::vector<int32_t> types;
        for (const auto& s : list.shownSpots()) types.push_back(com::getProperty(s.spot.get(), spot::Type).toInt32());
        return types;
    };
    EXPECT_EQ(labelsShown(), (std::vector<int32_t>{lumvixObjectNone, lumvixObjectRectangle}));
    // A mask without the rectangle's bit drops the rectangle; the plain spot has no figure type
    // and is not affected by the mask.
    list.setDispSpotObjectMask(lumvixObjectEllipse | lumvixObjectPolyline);
    EXPECT_EQ(labelsShown(), (std::vector<int32_t>{lumvixObjectNone}));
    list.setDispSpotObjectMask(0);
    list.setDispSpot(false);
    EXPECT_TRUE(labelsShown().empty());
    // Spots are still switched off here, yet the rectangle returns: setDispSpot governs plain
    // spots and the mask governs figures, each independently of the other.
    list.setDispSpotObjectMask(lumvixObjectAll);
    EXPECT_EQ(labelsShown(), (std::vector<int32_t>{lumvixObjectRectangle}));
    const int before = host.changes;
    list.setDispSpotObjectMask(lumvixObjectAll);  // no change, nothing to draw
    EXPECT_EQ(host.changes, before);
    list.setDispSpotLabel(false);
    // A switch that really changes tells the host exactly once.
    EXPECT_EQ(host.changes, before + 1);
}

TEST_F(SpotListTest, NewTextSpotsTakeACopyOfTheModuleTextFont) {
    // A text spot as the text tools make it: a text object put in through the in-process access.
    auto text = newSpot();
    {
        // Held while the geostore objects are built and handed to the spot; the enclosing braces
        // release it before the list is called.
        std::lock_guard<std::recursive_mutex> lock(*GetGlobalSyncObject());
        auto reference = com::Ptr<CMomRectangle>::adopt(
            new CMomRectangle(new CMomLometricPoint(0, 0), new CMomLometricSize(20, 20), 0x11));
        auto box = com::Ptr<CMomRectangle>::adopt(
            new CMomRectangle(new CMomLometricPoint(0, 0), new CMomLometricSize(60, 30), 0));
        auto* line = new CMomPointArray();
        line->AutoDelete(true);
        line->Add(new CMomPoint256(20, 20));
        line->Add(new CMomPoint256(60, 60));
        auto* object = new CMomString(reference.get(), line, box.get(), "text", 0, 0x11);
        object->Relink();
        object->SetArrowed(true);
        // Gives the spot its text type. That is the difference from the plain spot below, which
        // goes through the same applyDefaults call without receiving the font.
        ASSERT_EQ(text.query<ISpotObjectAccess>()->setMapObject(lumvixObjectText, object), com::S_OK);
    }
    auto point = newSpot();
    list.applyDefaults(text.get());
    list.applyDefaults(point.get());
    auto fontOf = [](com::IDispatch* spot) {
        return com::fontDescriptionOf(com::getProperty(spot, spot::TextFont).toDispatch().get()).name;
    };
    EXPECT_EQ(fontOf(text.get()), "Text face");
    EXPECT_NE(fontOf(point.get()), "Text face");
    // A copy: changing the module's font later leaves the spot's as it was.
    com::putProperty(host.textFont.get(), com::DISPID_FONT_NAME, "Other face");
    EXPECT_EQ(fontOf(text.get()), "Text face");
}

TEST_F(SpotListTest, MadeSpotsAreNotOnTheMapUntilReported) {
    // Builds the spot and its figure without adding it to the list or firing an event; putting it
    // on the map is left to reportCreated. A figure that cannot be built, such as a polyline from
    // one point, comes back as null.
    auto made = list.makeSpot(lumvixObjectEllipse, {{0, 0}, {100, 100}});
    ASSERT_TRUE(made);
    EXPECT_EQ(com::getProperty(made.get(), spot::Type).toInt32(), lumvixObjectEllipse);
    EXPECT_EQ(list.count(), 0);
    EXPECT_FALSE(list.makeSpot(lumvixObjectPolyline, {{0, 0}}));  // too few points
    EXPECT_TRUE(host.events.empty());
}

TEST_F(SpotListTest, ExtentsOfPointsAndFigures) {
    // Reused for both spots, so extentOf has to write the point flag in either case: true for the
    // first, then false for the figure.
    SpotExtent e;
    auto point = newSpot();
    com::putProperty(point.get(), spot::Longitude, 500);
    com::putProperty(point.get(), spot::Latitude, -700);
    ASSERT_TRUE(SpotList::extentOf(point.get(), e));
    EXPECT_TRUE(e.point);
    // A plain spot has no size: west equals east and north equals south.
    EXPECT_EQ(std::vector<int32_t>({e.west, e.north, e.east, e.south}), std::vector<int32_t>({500, -700, 500, -700}));
    // The corners are longitude, latitude pairs, so 100, 900 gives west and north, and 300, 200
    // gives east and south.
    auto figure = list.makeSpot(lumvixObjectRectangle, {{100, 900}, {300, 200}});
    ASSERT_TRUE(SpotList::extentOf(figure.get(), e));
    EXPECT_FALSE(e.point);
    EXPECT_EQ(std::vector<int32_t>({e.west, e.north, e.east, e.south}), std::vector<int32_t>({100, 900, 300, 200}));
    // Null and objects that are not spots answer false, so the result has to be checked before the
    // extent is used.
    EXPECT_FALSE(SpotList::extentOf(nullptr, e));
    com::Ptr<com::IDispatch> font = com::createFont({});
    EXPECT_FALSE(SpotList::extentOf(font.get(), e));
}
