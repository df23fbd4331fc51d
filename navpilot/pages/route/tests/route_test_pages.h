#pragma once
// What the route page tests share: a plain route page standing in for the pages a flow passes
// through, the test directory plug-in registered under the four directories the directory pages
// open (with a tree that has the favourites and history folders of the test's root), and the
// edited points as text. Header only.
#include "appservices/appservices_interfaces.h"
#include "appservices/registry_values.h"
#include "navpilot/core/route_bag_access.h"
#include "navpilot/pages/route/route_common.h"
#include "navpilot/pages/route/route_edit_state.h"
#include "navpilot/pages/testing/page_frame.h"
#include "navpilot/shell/directory_link.h"
#include "spotdirs/common/directory_classes.h"
#include "testing/data_root.h"
#include "testing/spotdir/test_spot_directory.h"
#include "uicontrols/routepanel/routepanel_ids.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace navpilot_test {

// A route page with the title and the point list only.
class PlainRoutePage : public navpilot::CRouteCommon {
public:
    PlainRoutePage(PageFrame& frame, navpilot::RouteEditState& state, const char* id)
        : CRouteCommon(
              &frame.site, &state, id,
              navpilot::PageTemplate{240,
                                     300,
                                     {{navpilot::kRouteTitleId, navpilot::PageItemKind::Static, "%CURR", 0, 0, 240, 28},
                                      {navpilot::kRoutePointListId, navpilot::PageItemKind::Control,
                                       routepanel::kRoutePanel2ProgId, 0, 40, 240, 200}}},
              &frame) {}
};

inline const spotdirs::DirectoryClass* const kRouteDirectories[] = {
    &spotdirs::kStreetDirectory, &spotdirs::kVenueDirectory, &spotdirs::kDiskDirectory, &spotdirs::kRecentDirectory};

inline std::string routeFolderId(bool (*make)(spotdir::OBJECTPATH**)) {
    spotdir::OBJECTPATH* path = nullptr;
    EXPECT_TRUE(make(&path));
    std::string id = path && path->ID.vt == com::VT_BSTR ? std::string(com::bstrView(path->ID.bstrVal)) : "";
    spotdir::FreeObjectPath(path);
    return id;
}

// The plug-in under the four directories' ProgIDs, showing: 東京都 {東京駅, 皇居}, 大阪城, and the
// favourites {自宅} and history {空港} folders.
inline void registerRouteDirectories() {
    auto& scenario = torvek_testing::testDirectoryScenario();
    scenario.reset();
    for (const spotdirs::DirectoryClass* d : kRouteDirectories)
        ASSERT_EQ(torvek_testing::registerTestDirectory(d->progId, d->clsid), com::S_OK) << d->progId;
    const std::filesystem::path favourites = torvek_testing::dataRoot() / "お気に入り";
    std::filesystem::create_directories(favourites);
    appservices::WriteRegistryString(registry::HKEY_LOCAL_MACHINE, appservices::GetInstallRootKeyPath(),
                                     "FavoritesPath", favourites.string());
    using torvek_testing::testFolder;
    using torvek_testing::testSpot;
    scenario.root.children = {
        testFolder(
            "東京都", "tokyo",
            {testSpot("東京駅", "station", 503000000, 128000000), testSpot("皇居", "palace", 503001000, 128001000)}),
        testSpot("大阪城", "castle", 487000000, 124000000),
        testFolder("お気に入り", routeFolderId(&navpilot::CDirectoryLink::MakeFavoritesPath),
                   {testSpot("自宅", "home", 502000000, 127000000)}),
        testFolder("履歴", routeFolderId(&navpilot::CDirectoryLink::MakeHistoryPath),
                   {testSpot("空港", "airport", 501000000, 126000000)}),
    };
}

// The edited points as "name@longitude,latitude".
inline std::vector<std::string> editedPoints(const navpilot::RouteEditState& state) {
    std::vector<std::string> out;
    if (!state.points) return out;
    int32_t count = 0;
    EXPECT_EQ(state.points->get_Count(&count), com::S_OK);
    for (int32_t i = 1; i <= count; ++i) {
        com::Ptr<com::IUnknown> item;
        EXPECT_EQ(state.points->get_Item(i, item.put()), com::S_OK);
        const auto bag = navpilot::bagOf(item.get());
        out.push_back(navpilot::readKey(*bag, "Name").toString() + "@" +
                      std::to_string(navpilot::readKey(*bag, "Longitude").toInt32()) + "," +
                      std::to_string(navpilot::readKey(*bag, "Latitude").toInt32()));
    }
    return out;
}

}  // namespace navpilot_test
