#include "navpilot/shell/map/spot_overlay.h"

#include "appservices/spot_container.h"
#include "chartview/chartview_ids.h"
#include "corebag/corebag_interfaces.h"
#include "navpilot/core/route_point_bags.h"
#include "navpilot/shell/map/map_icons.h"
#include "platform/com/exceptions.h"

#include <optional>

namespace navpilot {

namespace {

namespace L = chartview::lumvix;
namespace S = chartview::spot;

// The three kinds of spot set, asked in this order.
struct SpotSet {
    com::Ptr<corebag::IObjectCollection> list;
    com::Ptr<spotdir::ISpotContainer> container;
    com::Ptr<com::IDispatch> spot;
};

SpotSet spotSetOf(com::IUnknown* object) {
    SpotSet set;
    com::Ptr<com::IUnknown> p(object);
    if ((set.list = p.query<corebag::IObjectCollection>())) return set;
    if ((set.container = p.query<spotdir::ISpotContainer>())) return set;
    set.spot = p.query<com::IDispatch>();
    return set;
}

// How many items a set has; none for an object that is no set.
std::optional<int32_t> countOf(const SpotSet& set) {
    int32_t count = 0;
    if (set.list) com::check(set.list->get_Count(&count));
    else if (set.container) com::check(set.container->get_Count(&count));
    else if (set.spot) count = 1;
    else return std::nullopt;
    return count;
}

// The spot an item shows as: the item itself, or a new spot made from a property bag (a route
// point) with its name, position and icon.
com::Ptr<com::IDispatch> spotOfItem(com::IUnknown* item) {
    if (!item) return nullptr;
    com::Ptr<com::IUnknown> p(item);
    if (auto spot = p.query<com::IDispatch>()) return spot;
    // A folder of a directory answers the bag interface too, but has no place to be shown at.
    if (p.query<spotdir::ISpotContainer>() || !p.query<corebag::ICoreBag>()) return nullptr;
    try {
        return CopyNodeBag(item, true).query<com::IDispatch>();
    } catch (const com::OleException&) {
        return nullptr;  // no spot object to be had: the point is left out like any other non-spot
    }
}

}  // namespace

bool CSpotOverlay::LoadGenreIcons() { return genreIcons.Load(IDI_GENRE_FIRST, IDI_GENRE_END); }

void CSpotOverlay::SetCollection(com::IUnknown* object) {
    collection = object;
    redrawMode = kRedrawOnce;
    if (!object) return;
    if (const std::optional<int32_t> count = countOf(spotSetOf(object)))
        itemFlags.resize(static_cast<size_t>(*count > 0 ? *count : 0), 0);
}

void CSpotOverlay::SetItemFlag(int32_t index, uint8_t flag) {
    if (index < 0 || static_cast<size_t>(index) >= itemFlags.size()) return;
    itemFlags[static_cast<size_t>(index)] = flag;
}

void CSpotOverlay::Update(com::IDispatch* map, COverlayPlacement* placement) {
    auto* list = static_cast<CHandleListPlacement*>(placement);
    if (!collection || !list) return;
    const SpotSet set = spotSetOf(collection.get());
    // The container's records are ours to free, however the walk ends.
    spotdir::ObjectPathArray paths;
    int32_t count = 0;
    if (set.list) {
        com::check(set.list->get_Count(&count));
    } else if (set.container) {
        com::check(set.container->EnumObjectPath(paths.array(), paths.count()));
        count = paths.size();
    } else if (set.spot) {
        count = 1;
    }

    for (int32_t i = 0; i < count; ++i) {
        com::Ptr<com::IUnknown> item;
        if (set.list) set.list->get_Item(i + 1, item.put());
        else if (set.container) set.container->GetObject(paths[i], item.put());
        else item = set.spot;
        const com::Ptr<com::IDispatch> spot = spotOfItem(item.get());
        if (!spot) continue;

        com::putProperty(spot.get(), S::Lock, false);
        com::putProperty(spot.get(), S::Visible, true);
        const std::string genre = com::getProperty(spot.get(), S::GenreCode).toString();
        // No picture at all (no default loaded): the spot keeps its own.
        com::Ptr<com::IDispatch> picture;
        if (genreIcons.Lookup(genre, picture)) com::putProperty(spot.get(), S::Picture, picture);
        // A collection that grew since SetCollection: its new items have no flag and no label.
        const bool label = static_cast<size_t>(i) < itemFlags.size() && itemFlags[static_cast<size_t>(i)] != 0;
        com::putProperty(spot.get(), S::LabelVisible, label);

        const int32_t handle = com::call(map, L::AddSpotObject, spot.get()).toInt32();
        if (handle == 0) continue;
        list->handles.push_back(handle);
        // Placed as soon as one spot is, so that a failure later in the walk still lets Remove
        // take back what is on the map.
        list->placed = true;
    }
    list->placed = true;
}

void CSpotOverlay::Remove(com::IDispatch* map, COverlayPlacement* placement) {
    auto* list = static_cast<CHandleListPlacement*>(placement);
    if (!list || !list->placed) return;
    std::vector<int32_t> handles;
    handles.swap(list->handles);
    list->placed = false;
    for (int32_t handle : handles) com::call(map, L::DeleteSpotAt, handle);
}

}  // namespace navpilot
