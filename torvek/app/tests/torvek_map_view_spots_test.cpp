// The map view's spots over the registered map control on a built map folder and the registered
// engine control on a user database made by RecLib: spots drawn, registered, pasted, deleted,
// restyled and dragged, and what reaches the records.
#include "torvek/app/mapview/torvek_map_view.h"
#include "real_map_spots.h"

#include "app_testing.h"
#include "chartview/chartview_ids.h"
#include "chartview/shared/spot_data_object.h"
#include "geostore/coord_unit.h"
#include "geostore/mul_div.h"
#include "geostore/unit_code.h"
#include "platform/com/class_registry.h"
#include "platform/com/dispatch.h"
#include "platform/com/gui/ole_font.h"
#include "platform/com/gui/ole_picture.h"
#include "platform/com/safearray.h"
#include "platform/com/variant_arrays.h"
#include "platform/profile/app_profile.h"
#include "programkit/object_model.h"
#include "recgrid/engine/recgrid_ids.h"
#include "reclib/mwdb_spot_object.h"
#include "testing/data_root.h"
#include "testing/event_pump.h"
#include "testing/installed_maps.h"
#include "testing/mapfolder/map_folder_builder.h"
#include "testing/mapfolder/road_network.h"
#include "testing/pixel_count.h"
#include "testing/prompt_recorder.h"
#include "testing/spotdb/spot_db.h"
#include "torvek/app/mapview/map_control_load_text.h"
#include "torvek/app/viewhost/edit_commands.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace torvek {
namespace {

namespace L = chartview::lumvix;
namespace S = chartview::spot;
namespace G = recgrid::engine;
using Spots = std::vector<com::Ptr<com::IDispatch>>;
using Texts = std::vector<std::string>;

Spots spotsOf(const com::Variant& v) { return com::dispatchElements(v); }

com::Variant arrayOf(const Spots& spots) { return com::dispatchArray(spots); }

std::string labelOf(com::IDispatch* spot) { return com::getProperty(spot, S::Label).toString(); }

// Counts the elements of the UserData array. A value that is no array, or a null array pointer,
// gives 0, so the result tells the brief form (1) from the whole record (51) and from a plain
// number.
uint32_t userDataSize(com::IDispatch* spot) {
    const com::Variant data = com::getProperty(spot, S::UserData);
    return (data.vt & com::VT_ARRAY) && data.parray ? com::SafeArray::copyOf(data.parray).size() : 0;
}

// Reads the map control and the engine directly through dispatch calls, past the view, so that a
// test can compare three places that must agree: the spots on the map, the view's SpotList and the
// records in the database.
class MapSpotsTest : public map_testing::RealMapSpotsFixture {
protected:
    // Keeps the order in which the map lists its spots, so the comparisons below also check where
    // a new spot is put.
    Texts labelsOnMap() {
        Texts out;
        for (const auto& s : onMap()) out.push_back(labelOf(s.get()));
        return out;
    }
    Spots selected() { return spotsOf(com::call(map, L::GetSelectedSpotObject)); }
    // The record a spot object stands for, read back from the database; null when there is none.
    com::Ptr<com::IDispatch> recordOf(com::IDispatch* spot) {
        int kind = 0;
        int32_t id = 0;
        reclib::CMwdbSpotObject::ParseCardReference(com::getProperty(spot, S::ID).toString(), &kind, &id);
        // An id of 0 stands for no record, and the engine is then not asked.
        if (id == 0) return {};
        return com::call(engine.get(), G::GetCardSpotObject, static_cast<int16_t>(kind), id).toDispatch();
    }
    // The old selection is dropped first, so that the outcome does not depend on what an earlier
    // step, such as a registration, left selected.
    void select(const Spots& spots) {
        com::call(map, L::DeSelectSpotObject, com::Variant());
        com::call(map, L::SelectSpotObject, arrayOf(spots));
    }
    // Draws a square of 4000 by 4000 units around the fixture's position, north-west corner first.
    // The answer is 0 when the rectangle did not stay.
    int32_t addRectangle() {
        return com::call(map, L::AddRectangle, longitude - 2000, latitude + 2000, longitude + 2000, latitude - 2000)
            .toInt32();
    }
};

// openDatabase is not called, so the rectangle has nowhere to be stored. It must be gone by the
// time the add call returns: neither the map nor the list holds a spot.
TEST_F(MapSpotsTest, ARectangleDrawnWithoutADatabaseDoesNotStay) {
    EXPECT_EQ(addRectangle(), 0);
    EXPECT_EQ(com::call(map, L::GetSpotObjectCount).toInt32(), 0);
    EXPECT_TRUE(view->SpotList().empty());
    EXPECT_TRUE(messages.empty()) << "refused without a word";
}

// A new spot takes the bare label when that is free, else the next free number from (2) on. With
// only (2) taken, the first registration gets the bare label and the second skips to (3).
TEST_F(MapSpotsTest, RegisteredSpotsGetUniqueLabelsAndRecords) {
    struct Case {
        const char* what;
        Texts onMap;       // labels of the database's spots
        Texts registered;  // labels the next registrations get
    };
    const Case cases[] = {
        {"two in a row", {"東京タワー"}, {"新しいスポット", "新しいスポット(2)"}},
        {"only the second label taken", {"新しいスポット(2)"}, {"新しいスポット", "新しいスポット(3)"}},
        {"base and (2) taken", {"新しいスポット", "新しいスポット(2)"}, {"新しいスポット(3)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Opened anew for each case, as the spots of the previous case would take labels and shift
        // the numbers.
        openDatabase(c.onMap);
        ASSERT_EQ(labelsOnMap(), c.onMap);
        for (const std::string& expected : c.registered) {
            view->CreateSpotAt(longitude, latitude);
            const Spots chosen = selected();
            ASSERT_EQ(chosen.size(), 1u);
            EXPECT_EQ(labelOf(chosen[0].get()), expected);
            EXPECT_EQ(com::getProperty(chosen[0].get(), S::Code).toInt32(), 1);
            const com::Ptr<com::IDispatch> record = recordOf(chosen[0].get());
            ASSERT_TRUE(record) << "stored in the database";
            // A label numbered on the map but stored without its number would pass the check above
            // and fail here.
            EXPECT_EQ(labelOf(record.get()), expected);
            EXPECT_EQ(com::getProperty(record.get(), S::Longitude).toInt32(), longitude);
        }
        EXPECT_EQ(view->SpotList().size(), c.onMap.size() + c.registered.size());
        EXPECT_EQ(com::call(map, L::GetSpotObjectCount).toInt32(), static_cast<int32_t>(view->SpotList().size()));
        // The streamed text is evaluated only when the check fails, so front() is reached only
        // when there is a message.
        EXPECT_TRUE(messages.empty()) << messages.front();
    }
}

TEST_F(MapSpotsTest, NewPointSpotsShowTheDefaultIconWithTheLabelBelowAndRectanglesNeither) {
    openDatabase(Texts{"東京タワー"});
    // The tool is switched first so that the return to browsing after the drawing can be seen.
    view->ChangeDrawTool(chartview::lumvixToolRectangler);
    ASSERT_NE(addRectangle(), 0) << "kept with a database open";
    EXPECT_EQ(view->GetDrawTool(), chartview::lumvixToolBrowse) << "back to browsing";
    const Spots drawn = selected();
    ASSERT_EQ(drawn.size(), 1u);
    com::IDispatch* box = drawn[0].get();
    EXPECT_EQ(labelOf(box), "新しいスポット");
    // A figure gets a label text as a point does, but shows neither label nor icon and carries no
    // picture.
    EXPECT_FALSE(com::getProperty(box, S::Picture).toDispatch());
    EXPECT_FALSE(com::getProperty(box, S::IconVisible).toBool());
    EXPECT_FALSE(com::getProperty(box, S::LabelVisible).toBool());
    ASSERT_TRUE(recordOf(box)) << "a figure record";

    view->CreateSpotAt(longitude, latitude);
    const Spots made = selected();
    ASSERT_EQ(made.size(), 1u);
    com::IDispatch* point = made[0].get();
    const int32_t kind = com::getProperty(engine.get(), G::DefaultAttrib).toInt32();
    const com::Ptr<com::IDispatch> icon = com::call(engine.get(), G::GetAttribIcon, kind).toDispatch();
    ASSERT_TRUE(icon);
    const com::Ptr<com::IDispatch> picture = com::getProperty(point, S::Picture).toDispatch();
    ASSERT_TRUE(picture) << "the default kind's icon";
    const int32_t height = com::getProperty(picture.get(), com::DISPID_PICT_HEIGHT).toInt32();
    EXPECT_EQ(height, com::getProperty(icon.get(), com::DISPID_PICT_HEIGHT).toInt32());
    EXPECT_TRUE(com::getProperty(point, S::IconVisible).toBool());
    EXPECT_TRUE(com::getProperty(point, S::LabelVisible).toBool());
    // Half the icon's height plus five pixels at 96 dots per inch, in HIMETRIC.
    const int32_t halfPixels = height / 2 * 96 / 2540;
    // The integer divisions drop fractions. A picture 423 high, for example, gives 211, then 211 *
    // 96 / 2540 = 7 pixels; with the 5 added, 12 pixels are turned back into HIMETRIC.
    EXPECT_EQ(com::getProperty(point, S::OffsetY).toInt32(), geostore::mulDivOrMinusOne(halfPixels + 5, 2540, 96));
    EXPECT_GT(halfPixels, 0);
    // The label takes the view's label font.
    const com::FontDescription font = com::fontDescriptionOf(com::getProperty(point, S::Font).toDispatch().get());
    // Font sizes are in ten-thousandths of a point, so 12 points read as 120000.
    EXPECT_EQ(font.size.int64, 12 * 10000);
    EXPECT_TRUE(messages.empty()) << messages.front();
}

TEST_F(MapSpotsTest, ARegisteredSpotShowsItsKindsIconOnTheMap) {
    openDatabase(Texts{"東京タワー"});  // far from the map's centre
    // The third kind's icon is solid 0x2080C0; it becomes the kind of new spots.
    ASSERT_EQ(db.kindIds.size(), 3u);
    // Has to come before CreateSpotAt, which takes the icon of the kind that is the default at
    // that moment.
    com::putProperty(engine.get(), G::DefaultAttrib, db.kindIds[2]);
    parent->resize(400, 300);
    parent->show();
    auto blue = [](QColor c) { return torvek_testing::colourDistance(c, QColor(0x20, 0x80, 0xC0)) < 30; };
    // Grabs the view anew at each call, so the wait below sees the current picture and not an old
    // one.
    auto bluePixels = [&] {
        const QImage shot = view->grab().toImage();
        return torvek_testing::countPixels(shot, shot.rect(), blue);
    };
    // Without this wait the low count below could come from a map that is not drawn yet.
    ASSERT_TRUE(torvek_testing::pumpUntil([&] { return !view->IsDrawing(); }));
    EXPECT_LT(bluePixels(), 20) << "the map itself is not of the icon's colour";
    view->CreateSpotAt(longitude, latitude);
    // The 16 x 16 icon at the centre (the selection mark and the label cover part of it).
    EXPECT_TRUE(torvek_testing::pumpUntil([&] { return bluePixels() >= 120; })) << bluePixels();
    const QImage shot = view->grab().toImage();
    const QRect centre(shot.width() / 2 - 20, shot.height() / 2 - 20, 40, 40);
    // Equal counts mean that no pixel of that colour lies outside the 40 x 40 square. The right
    // side is a second grab, so the check relies on the drawing having settled.
    EXPECT_EQ(torvek_testing::countPixels(shot, centre, blue), bluePixels()) << "all of it at the spot's position";
    EXPECT_TRUE(messages.empty()) << messages.front();
}

TEST_F(MapSpotsTest, APastedSpotWhoseLabelExistsIsNumbered) {
    openDatabase(Texts{"東京タワー", "皇居"});
    const Spots before = onMap();
    ASSERT_EQ(before.size(), 2u);
    select({before[0]});
    view->CopySelectedSpots(false);
    const QMimeData* data = QApplication::clipboard()->mimeData();
    ASSERT_TRUE(data && chartview::offersFormat(*data, chartview::kSpotObjectFormat));
    // The paste is asked of the control, not of the view, and the pasted spot must still end up
    // with a label of its own and a record.
    com::call(map, L::EditPaste);
    const Spots pasted = selected();
    ASSERT_EQ(pasted.size(), 1u);
    EXPECT_NE(pasted[0].get(), before[0].get());
    EXPECT_EQ(labelOf(pasted[0].get()), "東京タワー(2)");
    const com::Ptr<com::IDispatch> record = recordOf(pasted[0].get());
    ASSERT_TRUE(record);
    EXPECT_EQ(labelOf(record.get()), "東京タワー(2)");
    EXPECT_EQ(labelsOnMap(), (Texts{"東京タワー", "皇居", "東京タワー(2)"}));
    EXPECT_TRUE(messages.empty()) << messages.front();
}

// The record's fields have to be fetched while the command runs: the spot on the map carries 1
// element of user data, the one on the clipboard 51.
TEST_F(MapSpotsTest, CutAndCopyCarryTheWholeRecord) {
    for (bool cut : {false, true}) {
        SCOPED_TRACE(cut ? "cut" : "copy");
        openDatabase(Texts{"東京タワー", "皇居"});
        const Spots spots = onMap();
        // The second spot is used because the first is locked and could not be cut.
        ASSERT_EQ(userDataSize(spots[1].get()), 1u) << "the band shows the brief form";
        select({spots[1]});
        // Goes through the command routing, which must report the command as handled, instead of
        // calling the view's method directly.
        ASSERT_TRUE(view->OnCmdMsg(cut ? kCmdEditCut : kCmdEditCopy));
        const QMimeData* data = QApplication::clipboard()->mimeData();
        ASSERT_TRUE(data);
        const Spots carried = spotsOf(chartview::spotsOfData(*data));
        ASSERT_EQ(carried.size(), 1u);
        EXPECT_EQ(labelOf(carried[0].get()), "皇居");
        EXPECT_EQ(userDataSize(carried[0].get()), 51u) << "every field of the record";
        // A cut takes the spot off the map and out of the database.
        EXPECT_EQ(labelsOnMap(), cut ? Texts{"東京タワー"} : (Texts{"東京タワー", "皇居"}));
        // The object held in spots keeps its ID after leaving the map, so its record can still be
        // looked for: null after a cut, found after a copy.
        EXPECT_EQ(static_cast<bool>(recordOf(spots[1].get())), !cut);
        EXPECT_TRUE(messages.empty()) << messages.front();
    }
}

// With A for the first spot and B, B' for the two objects of the second record: the list A, B, B'
// loses its first entry of that record and becomes A, B', while the map, asked to delete B', ends
// with A alone.
TEST_F(MapSpotsTest, DeletingOneOfTwoSpotsOfOneRecordRemovesTheFirstListEntryOnly) {
    openDatabase(Texts{"東京タワー", "皇居"});
    // The band shows the second record twice, as two objects (the first is locked: it cannot go).
    const com::Ptr<com::IDispatch> twin = recordOf(band[1].get());
    ASSERT_TRUE(twin);
    band.push_back(twin);
    refreshDatabase();
    ASSERT_EQ(onMap().size(), 3u);
    // The later of the two objects is chosen, so that removing this very object and removing the
    // first entry of its identity would give different lists.
    select({twin});
    com::call(map, L::EditDelete);
    ASSERT_EQ(view->SpotList().size(), 2u);
    EXPECT_EQ(view->SpotList()[0].get(), band[0].get());
    EXPECT_EQ(view->SpotList()[1].get(), twin.get()) << "the first entry of that identity went";
    EXPECT_FALSE(recordOf(twin.get())) << "the record is deleted";
    // The control still takes the spot the user deleted off the map.
    EXPECT_EQ(labelsOnMap(), Texts{"東京タワー"});
    EXPECT_TRUE(messages.empty()) << messages.front();
}

// A spot registered while a change of the list is still to reach the map is labelled against the
// spots the list shows now, not those the map showed before.
TEST_F(MapSpotsTest, ASpotRegisteredWhileTheListChangeIsDueIsLabelledAgainstTheNewList) {
    // Labelled against the old map the new spot would become (3); against the changed list, where
    // (2) is free again, it becomes (2).
    openDatabase(Texts{"新しいスポット", "新しいスポット(2)"});
    ASSERT_EQ(labelsOnMap(), (Texts{"新しいスポット", "新しいスポット(2)"}));
    band.pop_back();  // the list no longer shows the second spot
    view->DatabaseRefresh();
    // The event loop has not turned since the refresh, so the registration itself has to finish
    // the due reload before it picks a label.
    view->CreateSpotAt(longitude, latitude);
    EXPECT_FALSE(view->IsReloadingSpots());
    EXPECT_EQ(labelsOnMap(), (Texts{"新しいスポット", "新しいスポット(2)"}))
        << "the new spot takes the label the list set free";
    EXPECT_TRUE(messages.empty()) << messages.front();
}

// An object model client that told the view of a change reads the spots of the changed list.
TEST_F(MapSpotsTest, TheViewsObjectAnswersTheSpotsOfTheChangedList) {
    openDatabase(Texts{"東京タワー", "皇居"});
    com::Ptr<ITKView> object;
    ASSERT_EQ(view->GetAutomationObject()->QueryInterface(ITKView::iid, object.putVoid()), com::S_OK);
    band.pop_back();
    // The event loop is not turned before the next question, so the object has to answer for the
    // changed list by itself.
    ASSERT_EQ(object->DatabaseRefresh(), com::S_OK);
    int32_t count = 0;
    ASSERT_EQ(object->get_SpotObjectCount(&count), com::S_OK);
    EXPECT_EQ(count, 1);
    band.clear();
    ASSERT_EQ(object->DatabaseRefresh(), com::S_OK);
    com::Variant spots;
    ASSERT_EQ(object->get_SpotObjectArray(spots.put()), com::S_OK);
    // No spots give an empty variant, not an array of length 0.
    EXPECT_EQ(spots.vt, com::VT_EMPTY);
    EXPECT_TRUE(messages.empty()) << messages.front();
}

TEST_F(MapSpotsTest, ANewLabelSizeLaysOutEverySpotAndKeepsTheLocks) {
    torvek_testing::SpotDbSpec spec;  // the first spot is locked
    spec.spotCount = 3;
    spec.figures = true;
    openDatabase(spec);
    const Spots spots = onMap();
    // A spot count of 3 alone would not pass this, so it shows that figures were added and that
    // the branch on Type below has something to check.
    ASSERT_GT(spots.size(), 4u);
    std::vector<bool> locks;
    for (const auto& s : spots) locks.push_back(com::getProperty(s.get(), S::Lock).toBool());
    // With no lock set at the start, keeping the locks would prove nothing.
    ASSERT_TRUE(locks[0]);
    view->SetLabelFontIndex(0);
    EXPECT_EQ(view->GetLabelFontIndex(), 0);
    const Spots after = onMap();
    ASSERT_EQ(after.size(), spots.size());
    for (size_t i = 0; i < after.size(); ++i) {
        SCOPED_TRACE(labelOf(after[i].get()));
        EXPECT_EQ(com::getProperty(after[i].get(), S::Lock).toBool(), locks[i]);
        const com::FontDescription font = com::fontDescriptionOf(com::getProperty(after[i].get(), S::Font).toDispatch().get());
        // Index 0 is the 18 point font; figures get it too, although their labels stay hidden.
        EXPECT_EQ(font.size.int64, 18 * 10000);
        if (com::getProperty(after[i].get(), S::Type).toInt32() != 0) {
            EXPECT_FALSE(com::getProperty(after[i].get(), S::LabelVisible).toBool());
            EXPECT_FALSE(com::getProperty(after[i].get(), S::Picture).toDispatch());
        }
    }
    EXPECT_TRUE(messages.empty()) << messages.front();
}

TEST_F(MapSpotsTest, ADragRefreshesTheUserDataUnlessItCarriesTheIgnoreMark) {
    openDatabase(Texts{"東京タワー"});
    // The temporary vector drops its references at the end of this line; the raw pointer stays
    // usable because the spot is still on the map.
    com::IDispatch* spot = onMap()[0].get();
    for (bool ignore : {true, false}) {
        SCOPED_TRACE(ignore ? "with the ignore mark" : "plain");
        // A marker that is no array, set again in each round: 77 still there means the drag left
        // the spot alone, 51 elements mean the whole record replaced it.
        com::putProperty(spot, S::UserData, com::Variant(int32_t{77}));
        QMimeData data;
        ASSERT_TRUE(chartview::putSpots(data, arrayOf({com::Ptr<com::IDispatch>(spot)})));
        if (ignore) chartview::putIgnore(data);
        // Declared after data and so destroyed before it, which matters because the data object is
        // made over a pointer to data.
        com::Variant object(com::Ptr<com::IDispatch>(chartview::makeSpotDataObject(&data).get()));
        view->OnMapOLEStartDrag(&object, 1);
        if (ignore)
            EXPECT_EQ(com::getProperty(spot, S::UserData).toInt32(), 77);
        else
            EXPECT_EQ(userDataSize(spot), 51u);
    }
    EXPECT_TRUE(messages.empty()) << messages.front();
}

TEST_F(MapSpotsTest, ARestyleThroughTheHooksIsStoredInTheRecord) {
    openDatabase(Texts{"東京タワー"});
    ASSERT_NE(addRectangle(), 0);
    const Spots drawn = selected();
    ASSERT_EQ(drawn.size(), 1u);
    SpotStyle style;
    // The mask names the two members that are filled in below.
    style.mask = SpotStyle::kForeColor | SpotStyle::kLineColor;
    style.foreColor = 0x00336699;
    style.lineColor = 0x000000FF;
    view->SetSpotStyle(style);
    // Read from the engine, as the drawn object alone would not show that the colours were stored.
    const com::Ptr<com::IDispatch> record = recordOf(drawn[0].get());
    ASSERT_TRUE(record);
    EXPECT_EQ(com::getProperty(record.get(), S::ForeColor).toInt32(), 0x00336699);
    EXPECT_EQ(com::getProperty(record.get(), S::LineColor).toInt32(), 0x000000FF);
    // The control's own undo stays off: the engine's undo takes back changes.
    EXPECT_EQ(com::getProperty(map, L::MaxUndoBufferCount).toInt16(), 0);
    EXPECT_EQ(com::call(map, L::QueryEditUndo).toInt32(), 0);
    EXPECT_TRUE(messages.empty()) << messages.front();
}

}  // namespace
}  // namespace torvek
