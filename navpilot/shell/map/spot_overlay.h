#pragma once
// CSpotOverlay: a whole set of spots on the map, the results of a search or the points of the route
// being edited. It takes the three kinds of spot set the program hands around: an object collection
// of the core objects, a container of a spot directory, or one spot object. Each spot shows the
// picture of its genre code; a flag per item decides whether its label shows.
//
// Pages set the collection (null empties the overlay), then the flags, then refresh the map pane;
// each refresh after SetCollection reads the collection afresh, so items added since show too.
#include "navpilot/shell/map/genre_icon_table.h"
#include "navpilot/shell/map/map_overlay.h"

#include <cstdint>
#include <vector>

namespace navpilot {

class CSpotOverlay : public CMapOverlay {
public:
    CSpotOverlay() = default;

    // The genre pictures of icons 530 to 547.
    bool LoadGenreIcons();
    // Keeps the set (null: none) and rebuilds at the next refresh. The flags follow the set's size,
    // the existing ones kept and new ones 0; null, or an object that is no spot set, leaves them.
    void SetCollection(com::IUnknown* collection);
    com::IUnknown* GetCollection() const { return collection.get(); }
    // The label flag of item index, seen at the next rebuild; an index beyond the flags is ignored.
    void SetItemFlag(int32_t index, uint8_t flag);
    const std::vector<uint8_t>& GetItemFlags() const { return itemFlags; }
    const CGenreIconTable& GetGenreIcons() const { return genreIcons; }

    // Failing reads of the set's count raise the component error (com::OleException); items that
    // are neither spots nor property bags, or cannot be read, are left out.
    void Update(com::IDispatch* map, COverlayPlacement* placement) override;
    void Remove(com::IDispatch* map, COverlayPlacement* placement) override;
    std::unique_ptr<COverlayPlacement> CreatePlacement() override { return std::make_unique<CHandleListPlacement>(); }

private:
    com::Ptr<com::IUnknown> collection;
    std::vector<uint8_t> itemFlags;
    CGenreIconTable genreIcons;
};

}  // namespace navpilot
