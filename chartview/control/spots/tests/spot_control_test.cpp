// The spot members as hosts reach them: the map control created by ProgID from the registered module,
// called by dispatch id, its events sunk through its connection point.
#include "chartview/chartview_ids.h"
#include "geostore/coord_unit.h"
#include "platform/com/class_registry.h"
#include "platform/com/com.h"
#include "platform/com/connection.h"
#include "platform/com/gui/ole_picture.h"
#include "platform/com/stream.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <vector>

using namespace chartview;

namespace {

// Qt allows one application object per process, so all tests share this one. argc and argv are
// static because QApplication refers to them for as long as it lives.
QApplication& app() {
    static int argc = 1;
    static char name[] = "spot_control_test";
    static char* argv[] = {name, nullptr};
    static QApplication* a = new QApplication(argc, argv);
    return *a;
}

// Adds no methods; it ties the event interface's IID to plain IDispatch, through which the events
// arrive.
struct DLumvixEventsSink : com::IDispatch {
    static constexpr com::IID iid = DIID__DLumvixEvents;
};

// Records the spot events; refuses made spots when asked, as a host without a database does.
class SpotEvents : public com::Object<SpotEvents, DLumvixEventsSink> {
public:
    // Ids in the order the events came, which lets a test check sequence as well as presence.
    std::vector<com::DISPID> fired;
    bool refuseMade = false;
    void afterCreate(com::Variant* spots) {
        fired.push_back(lumvix_events::AfterCreateSpotObject);
        // Emptying the by-reference variant is how a host turns a new spot down; the control looks
        // at it after the handler returns.
        if (refuseMade && spots) spots->clear();
    }
    void afterSelect(com::Variant*) { fired.push_back(lumvix_events::AfterSelect); }
    void selectionChanged() { fired.push_back(lumvix_events::AfterSelectionChanged); }
    void beforeDelete(com::Variant*) { fired.push_back(lumvix_events::BeforeDeleteSpotObject); }
    // Maps dispatch ids to the handlers above. Events without an entry leave no trace in `fired`,
    // so an empty list speaks for these four events alone.
    static constexpr auto members =
        com::members(com::method(lumvix_events::AfterCreateSpotObject, "AfterCreateSpotObject", &SpotEvents::afterCreate),
                     com::method(lumvix_events::BeforeDeleteSpotObject, "BeforeDeleteSpotObject", &SpotEvents::beforeDelete),
                     com::method(lumvix_events::AfterSelect, "AfterSelect", &SpotEvents::afterSelect),
                     com::method(lumvix_events::AfterSelectionChanged, "AfterSelectionChanged",
                                 &SpotEvents::selectionChanged));
};

// Returns a value, so it can't use ASSERT: a failed creation is recorded and the test runs on.
// Callers that need the object check it themselves, as SetUp() does.
com::Ptr<com::IDispatch> create(const com::CLSID& clsid, const com::IID& iid) {
    com::Ptr<com::IDispatch> object;
    EXPECT_EQ(com::CoCreateInstance(clsid, nullptr, com::CLSCTX_INPROC_SERVER, iid, object.putVoid()), com::S_OK);
    return object;
}

class SpotControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Comes first because Qt needs its application object before any widget is made.
        app();
        control = create(CLSID_Lumvix, com::IDispatch::iid);
        ASSERT_TRUE(control);
        events = com::make<SpotEvents>();
        ASSERT_EQ(sink.advise(control.get(), DIID__DLumvixEvents, static_cast<DLumvixEventsSink*>(events.get())),
                  com::S_OK);
        // Tests start in normal edit mode, where the user's editing members work; the one on
        // browsing switches back itself.
        com::putProperty(control.get(), lumvix::EditMode, int32_t{lumvixEditNormal});
    }
    void TearDown() override { sink.unadvise(); }

    // Makes a free-standing spot with a position; it is on no map until a test passes it to
    // AddSpotObject.
    com::Ptr<com::IDispatch> spotAt(int32_t lon, int32_t lat) {
        auto spot = create(CLSID_SpotObject, DIID_ISpotObject);
        com::putProperty(spot.get(), spot::Longitude, lon);
        com::putProperty(spot.get(), spot::Latitude, lat);
        return spot;
    }
    // Invoke with no argument at all (an optional argument left out by the caller).
    com::Variant callBare(com::DISPID id) {
        // Zeroed, so the call carries no arguments and the member has to apply its own default for
        // the one left out.
        com::DISPPARAMS none{};
        com::Variant result;
        EXPECT_EQ(control->Invoke(id, com::GUID_NULL, 0, com::DISPATCH_METHOD, &none, &result, nullptr, nullptr),
                  com::S_OK);
        return result;
    }

    com::Ptr<com::IDispatch> control;
    com::Ptr<SpotEvents> events;
    com::Advised sink;
};

}  // namespace

TEST_F(SpotControlTest, TheSpotListByDispatchId) {
    auto spot = spotAt(1000, 2000);
    const int32_t handle = com::call(control.get(), lumvix::AddSpotObject, spot).toInt32();
    EXPECT_NE(handle, 0);
    // Adding a spot twice gives back the first handle and leaves the count at 1; an argument that
    // is no spot gives handle 0.
    EXPECT_EQ(com::call(control.get(), lumvix::AddSpotObject, spot).toInt32(), handle);
    EXPECT_EQ(com::call(control.get(), lumvix::AddSpotObject, int32_t{5}).toInt32(), 0);
    EXPECT_EQ(com::call(control.get(), lumvix::GetSpotObjectCount).toInt32(), 1);
    EXPECT_EQ(com::call(control.get(), lumvix::GetSpotObjectFromHandle, handle).toDispatch().get(), spot.get());

    // Without an argument the member returns an array of all the spots, here of one element.
    com::Variant all = callBare(lumvix::GetSpotObject);
    ASSERT_EQ(all.vt, com::VT_ARRAY | com::VT_DISPATCH);
    EXPECT_EQ(com::SafeArray::copyOf(all.parray).size(), 1u);

    EXPECT_TRUE(com::call(control.get(), lumvix::DeleteSpotAt, handle).toBool());
    // The handle died with the first deletion, so the second finds nothing and says so without
    // raising an error.
    EXPECT_FALSE(com::call(control.get(), lumvix::DeleteSpotAt, handle).toBool());
    const com::Variant stale = com::call(control.get(), lumvix::GetSpotObjectFromHandle, handle);
    // Both an empty variant and a null object are accepted as the answer for a dead handle.
    EXPECT_TRUE(stale.vt == com::VT_EMPTY || (stale.vt == com::VT_DISPATCH && !stale.pdispVal));
    com::call(control.get(), lumvix::AddSpotObject, spot);
    EXPECT_TRUE(com::call(control.get(), lumvix::DeleteSpotAll).toBool());
    EXPECT_EQ(com::call(control.get(), lumvix::GetSpotObjectCount).toInt32(), 0);
    // Adding and deleting from the program is silent: none of the recorded events may come from
    // these calls.
    EXPECT_TRUE(events->fired.empty());
}

TEST_F(SpotControlTest, AddRectangleFiresAfterCreateSpotObjectDuringTheCall) {
    // Set before the rectangle is made, because a new spot takes its colour and line width from
    // the control's current settings.
    com::putProperty(control.get(), lumvix::ForeColor, int32_t{0x123456});
    com::putProperty(control.get(), lumvix::LineWidth, int16_t{2});
    events->refuseMade = true;
    // The handler empties the variant while AddRectangle is still running, which is why the call
    // itself can already return 0 and leave no spot behind.
    EXPECT_EQ(com::call(control.get(), lumvix::AddRectangle, int32_t{0}, int32_t{100}, int32_t{100}, int32_t{0}).toInt32(), 0);
    EXPECT_EQ(events->fired, std::vector<com::DISPID>{lumvix_events::AfterCreateSpotObject});
    EXPECT_EQ(com::call(control.get(), lumvix::GetSpotObjectCount).toInt32(), 0);

    events->refuseMade = false;
    const int32_t handle =
        com::call(control.get(), lumvix::AddRectangle, int32_t{0}, int32_t{100}, int32_t{100}, int32_t{0}).toInt32();
    ASSERT_NE(handle, 0);
    auto spot = com::call(control.get(), lumvix::GetSpotObjectFromHandle, handle).toDispatch();
    ASSERT_TRUE(spot);
    EXPECT_EQ(com::getProperty(spot.get(), spot::Type).toInt32(), lumvixObjectRectangle);
    EXPECT_EQ(com::getProperty(spot.get(), spot::ForeColor).toInt32(), 0x123456);
    // The spot keeps its width in hundredths of a millimetre: 2 / 96 inch is 0.529 mm, rounded to
    // 53. The control's own LineWidth, read next, stays in pixels.
    EXPECT_EQ(com::getProperty(spot.get(), spot::DrawWidth).toInt32(), 53);  // 2 px at 96 dots per inch
    EXPECT_EQ(com::getProperty(control.get(), lumvix::LineWidth).toInt32(), 2);
}

TEST_F(SpotControlTest, SelectionAndDeletionByDispatchId) {
    com::call(control.get(), lumvix::AddSpotObject, spotAt(0, 0));
    com::call(control.get(), lumvix::AddSpotObject, spotAt(10, 10));
    EXPECT_TRUE(callBare(lumvix::SelectSpotObject).toBool());  // left out: every spot
    EXPECT_EQ(com::call(control.get(), lumvix::GetSelectedSpotObjectCount).toInt32(), 2);
    // Selecting both spots in one call fires each event once, not once per spot.
    EXPECT_EQ(events->fired,
              (std::vector<com::DISPID>{lumvix_events::AfterSelect, lumvix_events::AfterSelectionChanged}));
    // A number is no spot, so the call fails; the selection made before survives it, as the next
    // line relies on.
    EXPECT_FALSE(com::call(control.get(), lumvix::SelectSpotObject, int32_t{1}).toBool());
    EXPECT_TRUE(com::call(control.get(), lumvix::QueryEditDelete).toBool());
    // Drops the steps recorded by the two additions, so the count checked below comes from the
    // deletion alone.
    callBare(lumvix::ClearUndoBuffer);
    events->fired.clear();
    callBare(lumvix::EditDelete);
    EXPECT_EQ(events->fired.front(), lumvix_events::BeforeDeleteSpotObject);
    EXPECT_EQ(com::call(control.get(), lumvix::GetSpotObjectCount).toInt32(), 0);
    // Each deleted spot is a step of its own: two spots give two steps, and a single undo brings
    // back one of them.
    EXPECT_EQ(com::call(control.get(), lumvix::QueryEditUndo).toInt32(), 2);
    callBare(lumvix::EditUndo);
    EXPECT_EQ(com::call(control.get(), lumvix::GetSpotObjectCount).toInt32(), 1);
}

TEST_F(SpotControlTest, UndoMembersAndTheirErrors) {
    // A negative limit is stored as 0. The limit of 4 set afterwards leaves room for the step
    // recorded at the end.
    com::putProperty(control.get(), lumvix::MaxUndoBufferCount, int16_t{-5});
    EXPECT_EQ(com::getProperty(control.get(), lumvix::MaxUndoBufferCount).toInt32(), 0);
    com::putProperty(control.get(), lumvix::MaxUndoBufferCount, int16_t{4});
    auto a = spotAt(0, 0), b = spotAt(1, 1);
    // An undo source is a single spot; an array of two has to be rejected with an error.
    com::SafeArray two(com::VT_DISPATCH, 2);
    two.set(0, com::Variant(a));
    two.set(1, com::Variant(b));
    // The callee's error comes back to the client as an exception of the call.
    EXPECT_ANY_THROW(com::call(control.get(), lumvix::SetUndoSource, com::Variant(std::move(two))));

    com::call(control.get(), lumvix::AddSpotObject, a);
    // Adding `a` recorded a step of its own; it is cleared so that the count of 1 below can only
    // be the label change.
    com::call(control.get(), lumvix::ClearUndoBuffer);
    com::putProperty(a.get(), spot::Label, "before");
    // The order matters: the source call captures the spot before the change, and the destination
    // call after it completes the step. Undo then puts the captured label back.
    com::call(control.get(), lumvix::SetUndoSource, a);
    com::putProperty(a.get(), spot::Label, "after");
    com::call(control.get(), lumvix::SetUndoDestination, a, int32_t{lumvixUndoModify});
    EXPECT_EQ(com::call(control.get(), lumvix::QueryEditUndo).toInt32(), 1);
    callBare(lumvix::EditUndo);
    EXPECT_EQ(com::getProperty(a.get(), spot::Label).toString(), "before");
}

TEST_F(SpotControlTest, SetSpotObjectCenterMovesTheMapToTheSpot) {
    // The odd amounts beyond whole degrees would show up rounding, as the centre must come back
    // exactly equal.
    const int32_t lon = 139 * geostore::kUnitsPerDegree + 5000, lat = 35 * geostore::kUnitsPerDegree + 7000;
    auto spot = spotAt(lon, lat);
    EXPECT_TRUE(com::call(control.get(), lumvix::SetSpotObjectCenter, spot, true).toBool());
    int32_t x = 0, y = 0;
    com::call(control.get(), lumvix::GetCenter, com::Variant::ref(&x), com::Variant::ref(&y));
    EXPECT_EQ(x, lon);
    EXPECT_EQ(y, lat);
    // Neither a number nor a null object is a spot, and both give false instead of an error.
    EXPECT_FALSE(com::call(control.get(), lumvix::SetSpotObjectCenter, int32_t{3}).toBool());
    com::Ptr<com::IDispatch> none;
    EXPECT_FALSE(com::call(control.get(), lumvix::SetSpotObjectCenter, none).toBool());
}

TEST_F(SpotControlTest, DisplaySwitchesAndDefaultsReadBack) {
    const std::vector<std::pair<com::DISPID, com::Variant>> puts = {
        {lumvix::bDispSpot, com::Variant(false)},          {lumvix::bDispSpotLabel, com::Variant(false)},
        {lumvix::DispSpotObjectMask, com::Variant(int32_t{5})}, {lumvix::LineColor, com::Variant(int32_t{0x0000FF})},
        {lumvix::TextColor, com::Variant(int32_t{0x00FF00})},   {lumvix::TextAlign, com::Variant(int16_t{17})},
    };
    // Values are compared as 32-bit integers, so booleans and 16-bit numbers share one loop; the
    // id is printed to tell which property failed.
    for (const auto& [id, value] : puts) {
        com::putProperty(control.get(), id, value);
        EXPECT_EQ(com::getProperty(control.get(), id).toInt32(), value.toInt32()) << id;
    }
}

TEST_F(SpotControlTest, ThePictureShowsTheSpotsOverTheMap) {
    int32_t lon = 0, lat = 0;
    com::call(control.get(), lumvix::GetCenter, com::Variant::ref(&lon), com::Variant::ref(&lat));
    // Corners go in as west, north, east, south, 3000 units each way from the centre, so the
    // rectangle has to cover the pixel sampled below.
    const int32_t handle = com::call(control.get(), lumvix::AddRectangle, lon - 3000, lat + 3000, lon + 3000,
                                     lat - 3000)
                               .toInt32();
    auto spot = com::call(control.get(), lumvix::GetSpotObjectFromHandle, handle).toDispatch();
    ASSERT_TRUE(spot);
    // OLE colours have red in the lowest byte, so 0x0000FF is the qRgb(255, 0, 0) expected in the
    // picture. The solid fill matters, as the sampled pixel lies inside the outline.
    com::putProperty(spot.get(), spot::ForeColor, int32_t{0x0000FF});
    com::putProperty(spot.get(), spot::FillStyle, int16_t{lumvixFillStyleSolid});
    QImage image = com::pictureImage(com::getProperty(control.get(), lumvix::Picture).toDispatch().get());
    ASSERT_FALSE(image.isNull());
    // Off the centre cursor.
    EXPECT_EQ(image.pixel(image.width() / 4, image.height() / 4), qRgb(255, 0, 0));

    // With no type left in the mask the rectangle disappears from the picture, which shows that
    // the red came from the spot and not from the map.
    com::putProperty(control.get(), lumvix::DispSpotObjectMask, int32_t{0});
    image = com::pictureImage(com::getProperty(control.get(), lumvix::Picture).toDispatch().get());
    EXPECT_NE(image.pixel(image.width() / 4, image.height() / 4), qRgb(255, 0, 0));
}

TEST_F(SpotControlTest, TheUsersEditsWaitForEditMode1) {
    com::putProperty(control.get(), lumvix::EditMode, int32_t{lumvixEditBrowse});
    // In browse mode the program can still add and select spots; the user's commands are what is
    // held back.
    com::call(control.get(), lumvix::AddSpotObject, spotAt(0, 0));
    EXPECT_TRUE(callBare(lumvix::SelectSpotObject).toBool());
    EXPECT_FALSE(com::call(control.get(), lumvix::QueryEditDelete).toBool());
    // The addition was recorded but is reported as not undoable for now; the last check finds that
    // same step once edit mode is normal.
    EXPECT_EQ(com::call(control.get(), lumvix::QueryEditUndo).toInt32(), 0);
    // Does nothing here even though a spot is selected, so the count stays at 1.
    callBare(lumvix::EditDelete);
    EXPECT_EQ(com::call(control.get(), lumvix::GetSpotObjectCount).toInt32(), 1);
    com::putProperty(control.get(), lumvix::EditMode, int32_t{lumvixEditNormal});
    EXPECT_TRUE(com::call(control.get(), lumvix::QueryEditDelete).toBool());
    EXPECT_EQ(com::call(control.get(), lumvix::QueryEditUndo).toInt32(), 1);
}

TEST_F(SpotControlTest, TheSpotSettingsAreKeptWithTheControl) {
    com::putProperty(control.get(), lumvix::LineWidth, int16_t{4});
    com::putProperty(control.get(), lumvix::TextColor, int32_t{0x00FF00});
    com::putProperty(control.get(), lumvix::DispSpotObjectMask, int32_t{lumvixObjectRectangle});
    com::putProperty(control.get(), lumvix::bDispSpotLabel, false);
    com::putProperty(control.get(), lumvix::MaxUndoBufferCount, int16_t{3});
    auto saved = control.query<com::IPersistStream>();
    ASSERT_TRUE(saved);
    com::Ptr<com::IStream> stream = com::createMemoryStream();
    ASSERT_EQ(saved->Save(stream.get(), true), com::S_OK);
    // Saving leaves the stream at its end; without going back to the start the load would find no
    // data.
    stream->Seek(0, com::STREAM_SEEK_SET, nullptr);

    // A fresh control, so the values read below can only have come through the stream.
    auto copy = create(CLSID_Lumvix, com::IDispatch::iid);
    ASSERT_EQ(copy.query<com::IPersistStream>()->Load(stream.get()), com::S_OK);
    EXPECT_EQ(com::getProperty(copy.get(), lumvix::LineWidth).toInt32(), 4);
    EXPECT_EQ(com::getProperty(copy.get(), lumvix::TextColor).toInt32(), 0x00FF00);
    EXPECT_EQ(com::getProperty(copy.get(), lumvix::DispSpotObjectMask).toInt32(), lumvixObjectRectangle);
    EXPECT_FALSE(com::getProperty(copy.get(), lumvix::bDispSpotLabel).toBool());
    EXPECT_EQ(com::getProperty(copy.get(), lumvix::MaxUndoBufferCount).toInt32(), 3);
}
