// The spot overlay and its genre pictures: the look-up by the longest key, the three kinds of spot
// set (an object collection, a container of the test directory plug-in, one spot) shown on the
// recording map control, the label flags as they follow the set, and route points held as
// property bags.
#include "chartview/chartview_ids.h"
#include "corebag/corebag_interfaces.h"
#include "navpilot/core/route_point_bags.h"
#include "navpilot/shell/map/map_icons.h"
#include "navpilot/shell/map/spot_overlay.h"
#include "platform/com/class_registry.h"
#include "platform/com/gui/ole_picture.h"
#include "platform/com/object.h"
#include "testing/mapcontrol/map_control_double.h"
#include "testing/spotdir/test_spot_directory.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace navpilot {
namespace {

namespace L = chartview::lumvix;
namespace S = chartview::spot;
using torvek_testing::MapControlDouble;

// Pictures are compared by their pixels, so an icon number is first turned into the image the map
// layer loads for it.
QImage iconImage(int id) { return LoadMapIcon(id).image(); }

// An empty genre leaves the genre property unset rather than setting an empty string, which is how
// the tests get a spot with no genre code at all.
com::Ptr<com::IDispatch> spot(const std::string& label, const std::string& genre, int32_t longitude = 0) {
    com::Ptr<com::IDispatch> s = NewSpotObject();
    EXPECT_TRUE(s) << "no spot object class";
    com::putProperty(s.get(), S::Label, label);
    com::putProperty(s.get(), S::Longitude, longitude);
    if (!genre.empty()) com::putProperty(s.get(), S::GenreCode, genre);
    return s;
}

// AddTail keeps the order of the items, so item i here is also flag i of the overlay.
com::Ptr<corebag::IObjectCollection2> collectionOf(const std::vector<com::Ptr<com::IUnknown>>& items) {
    auto list = com::createInstance<corebag::IObjectCollection2>(kObjectCollectionProgId);
    for (const auto& item : items) EXPECT_EQ(list->AddTail(item.get()), com::S_OK);
    return list;
}

// Gives spots s0, s1 and so on, with genre TK01 and longitude i. The pointer returned by spot()
// ends with the statement, so the one stored in the vector is what keeps each object alive.
std::vector<com::Ptr<com::IUnknown>> spots(int n) {
    std::vector<com::Ptr<com::IUnknown>> out;
    for (int i = 0; i < n; ++i) out.push_back(com::Ptr<com::IUnknown>(spot("s" + std::to_string(i), "TK01", i).get()));
    return out;
}

// ---- genre pictures

TEST(GenreIconTable, TheLongestKeyThenTheDefault) {
    CGenreIconTable table;
    // The second bound is one past the last icon: the test below loads a single icon with
    // IDI_GENRE_FIRST and IDI_GENRE_FIRST + 1.
    ASSERT_TRUE(table.Load(IDI_GENRE_FIRST, IDI_GENRE_END));
    EXPECT_EQ(table.GetCount(), 18);
    // A code takes the longest key it starts with. TK00020105 falls to TK000201, icon 546, while
    // TK000 and TK0003 find nothing but the default 530. Case counts, so tk01 gets the default
    // too, and text after the key does not matter, as in the code that begins with TK0A.
    const std::pair<const char*, int> cases[] = {
        {"TKFF", 544},      {"ZZ", 530},       {"TK01", 531},       {"TK010203", 531}, {"TK000201", 546},
        {"TK00020105", 546}, {"TK000202", 547}, {"TK0001", 545},     {"TK0003", 530},   {"TK000", 530},
        {"", 530},          {"TK0D", 543},     {"TK0A日本語", 540}, {"tk01", 530},     {"TK000000", 530},
    };
    for (auto [code, id] : cases) {
        com::Ptr<com::IDispatch> picture;
        ASSERT_TRUE(table.Lookup(code, picture)) << code;
        EXPECT_EQ(com::pictureImage(picture.get()), iconImage(id)) << code << " should show icon " << id;
    }
    // Loading again replaces, never adds.
    ASSERT_TRUE(table.Load(IDI_GENRE_FIRST, IDI_GENRE_END));
    EXPECT_EQ(table.GetCount(), 18);
}

TEST(GenreIconTable, NothingToFallBackOn) {
    CGenreIconTable table;
    com::Ptr<com::IDispatch> kept = spot("kept", "");
    // The picture starts out non-null so that the failed look-up can be seen to leave its output
    // alone; a null start would not tell clearing from keeping.
    com::Ptr<com::IDispatch> picture = kept;
    EXPECT_FALSE(table.Lookup("TK01", picture));
    EXPECT_EQ(picture, kept) << "left as it was";
    // Only the first icon: every code falls back on it.
    EXPECT_TRUE(table.Load(IDI_GENRE_FIRST, IDI_GENRE_FIRST + 1));
    // TK01 has a key of its own, but only icon 530 is loaded, so the default is all that is left.
    ASSERT_TRUE(table.Lookup("TK01", picture));
    EXPECT_EQ(com::pictureImage(picture.get()), iconImage(530));
    // Icons beyond the eighteen keys have no key and are not asked for; numbers the layer lacks
    // are reported.
    EXPECT_TRUE(table.Load(IDI_GENRE_FIRST, IDI_GENRE_END + 5));
    EXPECT_EQ(table.GetCount(), 18);
    EXPECT_FALSE(table.Load(600, 602));
    // A load that finds none of its icons still drops what the table held: the eighteen entries of
    // the load before are gone.
    EXPECT_EQ(table.GetCount(), 0);
}

// ---- the overlay

// An object collection whose count cannot be read.
struct BrokenCollection : com::Object<BrokenCollection, corebag::IObjectCollection> {
    static constexpr com::ClassInfo classInfo{.clsid = com::guid("{4B1C7E2A-9D3F-4E51-8A60-2F7B9C1D3E01}"),
                                              .name = "BrokenCollection"};
    com::HRESULT get__NewEnum(com::IUnknown**) override { return com::E_NOTIMPL; }
    com::HRESULT get_Item(int32_t, com::IUnknown**) override { return com::E_FAIL; }
    com::HRESULT put_Item(int32_t, com::IUnknown*) override { return com::E_NOTIMPL; }
    com::HRESULT get_Count(int32_t*) override { return com::E_ACCESSDENIED; }
};

// An overlay with its genre pictures over a fresh recording map control.
struct Shown {
    // The members below are built before this body runs, so the overlay exists when its pictures
    // load.
    Shown() { EXPECT_TRUE(overlay.LoadGenreIcons()); }
    // Remove goes first because it works from the handles kept in the placement, where Update then
    // records the new ones. A hidden overlay is only removed.
    void rebuild() {
        overlay.Remove(map.get(), placement.get());
        if (overlay.visible) overlay.Update(map.get(), placement.get());
    }
    // The map holds pairs of handle and spot object. at() throws on a bad index, so a spot that is
    // not there fails the test instead of reading past the end.
    com::IDispatch* shown(size_t i) { return map->spots.at(i).second.get(); }
    bool label(size_t i) { return com::getProperty(shown(i), S::LabelVisible).toBool(); }
    std::vector<bool> labels() {
        std::vector<bool> out;
        for (size_t i = 0; i < map->spots.size(); ++i) out.push_back(label(i));
        return out;
    }
    QImage picture(size_t i) {
        return com::pictureImage(com::getProperty(shown(i), S::Picture).toDispatch().get());
    }
    // The cast is unchecked and relies on this overlay's CreatePlacement() making a
    // CHandleListPlacement.
    CHandleListPlacement& list() { return static_cast<CHandleListPlacement&>(*placement); }

    com::Ptr<MapControlDouble> map = MapControlDouble::create();
    CSpotOverlay overlay;
    // Has to stand after overlay: its initialiser calls the overlay, and members are built in the
    // order of declaration.
    std::unique_ptr<COverlayPlacement> placement = overlay.CreatePlacement();
};

// Each case runs on a Shown of its own, so flags, handles and recorded calls start from nothing.
// An ASSERT inside a case leaves only that lambda, and the loop goes on with the next one.
TEST(SpotOverlay, TheEdgeCases) {
    struct Case {
        const char* what;
        std::function<void(Shown&)> run;
    };
    const Case cases[] = {
        {"a single spot: one flag, shown with its genre picture, unlocked, visible, no label",
         [](Shown& t) {
             com::Ptr<com::IDispatch> one = spot("one", "TKFF", 1234);
             // Lock and Visible start as the opposite of what is expected later, so the checks
             // prove that the rebuild writes both.
             com::putProperty(one.get(), S::Lock, true);
             com::putProperty(one.get(), S::Visible, false);
             t.overlay.SetCollection(one.get());
             EXPECT_EQ(t.overlay.GetItemFlags(), std::vector<uint8_t>{0});
             EXPECT_EQ(t.overlay.redrawMode, kRedrawOnce);
             t.rebuild();
             ASSERT_EQ(t.map->spots.size(), 1u);
             // The spot object itself goes to the map, not a copy, so what the overlay sets is
             // also seen in the caller's object.
             EXPECT_EQ(t.shown(0), one.get());
             EXPECT_FALSE(com::getProperty(one.get(), S::Lock).toBool());
             EXPECT_TRUE(com::getProperty(one.get(), S::Visible).toBool());
             EXPECT_FALSE(t.label(0));
             EXPECT_EQ(t.picture(0), iconImage(544));
             // The recorded handle must be the one the map gave out, since Remove has nothing else
             // to delete the spot by.
             EXPECT_EQ(t.list().handles, std::vector<int32_t>{t.map->spots[0].first});
             EXPECT_TRUE(t.list().placed);
         }},
        {"null after five items: emptied at the next refresh, the five flags kept",
         [](Shown& t) {
             auto five = collectionOf(spots(5));
             t.overlay.SetCollection(five.get());
             // One flag is set so that kept flags can be told from five fresh zeros.
             t.overlay.SetItemFlag(4, 1);
             t.rebuild();
             EXPECT_EQ(t.map->spots.size(), 5u);
             t.overlay.SetCollection(nullptr);
             EXPECT_EQ(t.overlay.redrawMode, kRedrawOnce);
             EXPECT_EQ(t.overlay.GetItemFlags(), (std::vector<uint8_t>{0, 0, 0, 0, 1}));
             t.rebuild();
             EXPECT_TRUE(t.map->spots.empty());
             EXPECT_FALSE(t.list().placed);
             // Only the second rebuild deletes; the first found no handles recorded, so the count
             // is five and not more.
             EXPECT_EQ(t.map->callsOf(L::DeleteSpotAt).size(), 5u);
         }},
        {"three, then five: the three flags kept, two zero flags added; a shorter set cuts the end",
         [](Shown& t) {
             t.overlay.SetCollection(collectionOf(spots(3)).get());
             t.overlay.SetItemFlag(0, 1);
             // The byte is kept as given, and a value other than 1 shows the label too.
             t.overlay.SetItemFlag(2, 7);
             // The temporary pointer to the collection is gone after this statement, yet the
             // rebuild reads the set later, so the overlay has to hold a reference of its own.
             t.overlay.SetCollection(collectionOf(spots(5)).get());
             EXPECT_EQ(t.overlay.GetItemFlags(), (std::vector<uint8_t>{1, 0, 7, 0, 0}));
             t.rebuild();
             EXPECT_EQ(t.labels(), (std::vector<bool>{true, false, true, false, false}));
             t.overlay.SetCollection(collectionOf(spots(2)).get());
             // The cut is made at the end: index 0 keeps its 1, and the 7 at index 2 is lost.
             EXPECT_EQ(t.overlay.GetItemFlags(), (std::vector<uint8_t>{1, 0}));
         }},
        {"a flag shows at the next rebuild only; an index beyond the flags is ignored",
         [](Shown& t) {
             t.overlay.SetCollection(collectionOf(spots(3)).get());
             t.rebuild();
             // Put back by hand, because SetCollection asks for a redraw and would hide whether
             // SetItemFlag asks for one as well.
             t.overlay.redrawMode = kUpToDate;
             t.overlay.SetItemFlag(1, 1);
             // Three flags have the indices 0 to 2, so 3 is the first past the end and -1 the
             // first before the start.
             t.overlay.SetItemFlag(3, 1);
             t.overlay.SetItemFlag(-1, 1);
             EXPECT_EQ(t.overlay.redrawMode, kUpToDate);
             EXPECT_EQ(t.overlay.GetItemFlags(), (std::vector<uint8_t>{0, 1, 0}));
             EXPECT_EQ(t.labels(), (std::vector<bool>{false, false, false}));
             t.rebuild();
             EXPECT_EQ(t.labels(), (std::vector<bool>{false, true, false}));
         }},
        {"a set that grew after SetCollection: every item shown, the new ones without a label",
         [](Shown& t) {
             auto set = collectionOf(spots(2));
             t.overlay.SetCollection(set.get());
             t.overlay.SetItemFlag(0, 1);
             t.overlay.SetItemFlag(1, 1);
             // Added straight to the collection, without telling the overlay. The set grows to
             // four while the flags stay at two, so items 2 and 3 have no flag and are shown
             // unlabelled.
             for (auto& more : spots(2)) set->AddTail(more.get());
             t.rebuild();
             EXPECT_EQ(t.labels(), (std::vector<bool>{true, true, false, false}));
             EXPECT_EQ(t.overlay.GetItemFlags().size(), 2u);
         }},
        {"a route point held as a property bag shows as a new spot of its name and position",
         [](Shown& t) {
             auto bag = CreateNodeBag("自宅", CNaviPoint(460800, 128000), false);
             ASSERT_TRUE(bag);
             ASSERT_FALSE(bag.query<com::IDispatch>()) << "a bag that answered IDispatch would be taken for a spot";
             t.overlay.SetCollection(collectionOf({com::Ptr<com::IUnknown>(spot("a", "TK02").get()), bag}).get());
             // Flag 1 belongs to the bag, and label(1) below shows that it carries over to the
             // spot made in the bag's place.
             t.overlay.SetItemFlag(1, 1);
             t.rebuild();
             ASSERT_EQ(t.map->spots.size(), 2u);
             com::IDispatch* point = t.shown(1);
             EXPECT_FALSE(com::sameObject(point, bag.get()));
             EXPECT_EQ(com::getProperty(point, S::Label).toString(), "自宅");
             // The x of the route point becomes the longitude and its y the latitude.
             EXPECT_EQ(com::getProperty(point, S::Longitude).toInt32(), 460800);
             EXPECT_EQ(com::getProperty(point, S::Latitude).toInt32(), 128000);
             EXPECT_TRUE(t.label(1));
             // No genre is given for the bag, so its spot gets the default picture.
             EXPECT_EQ(t.picture(1), iconImage(530));
         }},
        {"genre codes pick the pictures; no genre code shows the default",
         [](Shown& t) {
             t.overlay.SetCollection(collectionOf({com::Ptr<com::IUnknown>(spot("a", "ZZ").get()),
                                                   com::Ptr<com::IUnknown>(spot("b", "TK000201").get()),
                                                   com::Ptr<com::IUnknown>(spot("c", "").get())})
                                         .get());
             t.rebuild();
             ASSERT_EQ(t.map->spots.size(), 3u);
             const int expected[] = {530, 546, 530};
             for (size_t i = 0; i < 3; ++i) EXPECT_EQ(t.picture(i), iconImage(expected[i])) << i;
         }},
        {"spots the map refuses are not recorded, so Remove never deletes handle 0",
         [](Shown& t) {
             // The map refuses from the second add on, so of three spots only the first gets a
             // handle.
             t.map->addFailsFrom = 2;
             t.overlay.SetCollection(collectionOf(spots(3)).get());
             t.rebuild();
             EXPECT_EQ(t.list().handles.size(), 1u);
             t.overlay.Remove(t.map.get(), t.placement.get());
             const auto deletes = t.map->callsOf(L::DeleteSpotAt);
             ASSERT_EQ(deletes.size(), 1u);
             EXPECT_NE(deletes[0].args[0].toInt32(), 0);
             EXPECT_TRUE(t.list().handles.empty());
         }},
        {"an object that is no spot set: flags kept, nothing shown",
         [](Shown& t) {
             t.overlay.SetCollection(collectionOf(spots(2)).get());
             // The bag is an object, but neither a collection, a container nor a spot. It still
             // replaces the earlier set, so the rebuild shows nothing, while the two flags stay as
             // they do for null.
             t.overlay.SetCollection(CreateNodeBag("x", CNaviPoint(1, 2), false).get());
             EXPECT_EQ(t.overlay.GetItemFlags().size(), 2u);
             t.rebuild();
             EXPECT_TRUE(t.map->spots.empty());
         }},
        {"a failing count raises the component error",
         [](Shown& t) {
             auto broken = com::make<BrokenCollection>();
             // SetCollection reads the count at once to size the flags, so the error comes out of
             // it and not out of a later Update.
             EXPECT_THROW(t.overlay.SetCollection(broken.get()), com::OleException);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Shown shown;
        c.run(shown);
    }
}

TEST(SpotOverlay, NoGenrePicturesLeaveTheSpotsOwn) {
    auto map = MapControlDouble::create();
    CSpotOverlay overlay;  // LoadGenreIcons never called
    auto placement = overlay.CreatePlacement();
    com::Ptr<com::IDispatch> one = spot("one", "TK01");
    overlay.SetCollection(one.get());
    overlay.Update(map.get(), placement.get());
    ASSERT_EQ(map->spots.size(), 1u);
    // With no pictures loaded the look-up fails even for a known code, and the property stays as
    // the spot had it, here unset.
    EXPECT_FALSE(com::getProperty(one.get(), S::Picture).toDispatch());
}

TEST(SpotOverlay, ShowsADirectoryContainerAndFreesItsRecords) {
    using torvek_testing::testFolder;
    using torvek_testing::testSpot;
    // The scenario is reached by reference and outlives this test, so reset() clears whatever was
    // set in it before.
    auto& scenario = torvek_testing::testDirectoryScenario();
    scenario.reset();
    constexpr const char* kProgId = "NavPilotMapTest.Directory.1";
    ASSERT_EQ(torvek_testing::registerTestDirectory(kProgId, com::guid("{4B1C7E2A-9D3F-4E51-8A60-2F7B9C1D3E02}")),
              com::S_OK);
    // Listed by ID: palace, stations (a folder), tokyo, x.
    scenario.root.children = {
        testSpot("東京駅", "tokyo", 100, 200, "TK0A01"),
        testFolder("駅", "stations", {testSpot("品川", "shinagawa", 1, 2)}),
        testSpot("皇居", "palace", 300, 400, "TKFF"),
        testSpot("無名", "x", 5, 6),
    };
    {
        // The inner block ends the overlay and the map before the live objects are counted;
        // references they held would otherwise be included.
        Shown t;
        t.overlay.SetCollection(com::createInstance<com::IUnknown>(kProgId).get());
        EXPECT_EQ(t.overlay.GetItemFlags().size(), 4u) << "the folder counts as an item";
        // Flags go by the place in the container, not by the place on the map. The items are
        // palace 0, stations 1, tokyo 2 and x 3, so flag 2 is tokyo, which becomes spot 1 because
        // the folder is skipped.
        t.overlay.SetItemFlag(2, 1);
        t.rebuild();
        ASSERT_EQ(t.map->spots.size(), 3u) << "the folder is no spot";
        // The spot inside the folder is not among them: only the container's own level is shown.
        const std::pair<const char*, int32_t> expected[] = {{"皇居", 300}, {"東京駅", 100}, {"無名", 5}};
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(com::getProperty(t.shown(i), S::Label).toString(), expected[i].first);
            EXPECT_EQ(com::getProperty(t.shown(i), S::Longitude).toInt32(), expected[i].second);
        }
        EXPECT_EQ(t.picture(0), iconImage(544));
        // TK0A01 falls to the shorter key TK0A, icon 540.
        EXPECT_EQ(t.picture(1), iconImage(540));
        EXPECT_EQ(t.picture(2), iconImage(530));
        EXPECT_EQ(t.labels(), (std::vector<bool>{false, true, false}));
        // Each rebuild walks the container afresh.
        t.rebuild();
        EXPECT_EQ(t.map->spots.size(), 3u);
        t.overlay.SetCollection(nullptr);
        t.rebuild();
        EXPECT_TRUE(t.map->spots.empty());
    }
    // Reaches 0 only if the container and the objects handed out during the walks above have been
    // released.
    EXPECT_EQ(scenario.liveObjects.load(), 0);
}

}  // namespace
}  // namespace navpilot
