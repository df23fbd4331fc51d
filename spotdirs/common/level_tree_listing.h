#pragma once
// The listing of a level-tree container and the spot objects of its entries, shared by the address
// and facility directories. A container lists the Category rows one level below it, then the Point
// rows there whose codes no listed container has; each entry keeps its row's values.
#include "spotdirs/common/level_tree.h"
#include "platform/com/exceptions.h"
#include "platform/com/object.h"
#include "spotdirs/common/object_path.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace com {
struct IUnknown;
}

namespace spotdirs {

// A directory's shared connection: run() opens it on demand and gives null on any failure.
// Callers hold lock() from running a query until its recordset is gone.
class LevelTreeDatabase {
public:
    virtual ~LevelTreeDatabase() = default;
    virtual std::unique_lock<std::recursive_mutex> lock() = 0;
    virtual std::unique_ptr<DbRecordset> run(const BoundQuery& query) = 0;
};

class LevelTreeListing {
public:
    // `fullSpotRows`: a listed spot keeps all fifteen values of its row (facilities), not only the
    // values of an address point.
    explicit LevelTreeListing(std::string_view containerProgId, bool fullSpotRows = false)
        : containerProgId_(containerProgId), fullSpotRows_(fullSpotRows) {}

    // Gives a listed spot its address and reading, by the directory's own rule.
    using SpotAddress = std::function<void(const LevelKey& spotKey, AddressItem& item)>;

    // Lists the children of the container at `own` (its ID parsed as a key; empty: the root).
    // Filled when anything was listed; an empty listing runs again on the next call.
    bool fill(LevelTreeDatabase& db, const OBJECTPATH& own, const SpotAddress& spotAddress);
    void clear();
    bool filled() const { return filled_; }
    const ObjectPathMap& entries() const { return entries_; }
    const AddressItem* item(std::string_view id) const;

    // For a search result, whose entries the search puts in itself.
    ObjectPathMap& entries() { return entries_; }
    void putItem(const std::string& id, AddressItem item);
    void clearItems() { items_.clear(); }
    void markFilled() { filled_ = true; }

    std::string_view containerProgId() const { return containerProgId_; }
    LevelKey keyOf(const OBJECTPATH& path) const;

private:
    std::string containerProgId_;
    bool fullSpotRows_ = false;
    ObjectPathMap entries_;
    std::map<std::string, AddressItem, std::less<>> items_;
    bool filled_ = false;
};

// All values of the first row of the key's own-row query; nullopt without a row.
std::optional<AddressItem> ownRowItem(LevelTreeDatabase& db, const LevelKey& key, RowTable table);

// A new "lumvix.SpotObject" for the entry at `path` holding the item's values, the genre's picture
// (from the genre table directory) lifted by OffsetY, and the path's Order, ID and Attribute.
com::HRESULT buildSpotObject(const AddressItem& item, const OBJECTPATH& path, com::IUnknown** out);

// GetObject of a directory over a level tree: a container path opens a child directory of the same
// class linked under `self`; a spot path the spot object of the listed item, or of the database's
// own row when the listing does not hold it.
template <class Directory>
com::HRESULT openLevelTreeObject(Directory* self, const LevelTreeListing& listing, LevelTreeDatabase& db,
                                 OBJECTPATH* path, com::IUnknown** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    if (!path) return com::E_POINTER;
    if (path->cbSize != spotdir::kObjectPathSize) return com::E_INVALIDARG;
    return com::resultOf([&]() -> com::HRESULT {
        const LevelKey key = listing.keyOf(*path);
        if (key.progId == listing.containerProgId()) {
            com::Ptr<Directory> child = com::make<Directory>();
            com::HRESULT hr = child->LinkParent(self, path);
            if (com::FAILED(hr)) return hr;
            return child->QueryInterface(spotdir::ISpotContainer::iid, reinterpret_cast<void**>(out));
        }
        if (key.progId == kSpotObjectKeyProgId) {
            const std::string id = objectPathKey(*path);
            const AddressItem* listed = id.empty() ? nullptr : listing.item(id);
            std::optional<AddressItem> row;
            if (!listed) {
                row = ownRowItem(db, key, RowTable::Point);
                if (!row) return com::E_FAIL;
            }
            return buildSpotObject(listed ? *listed : *row, *path, out);
        }
        return com::E_FAIL;
    });
}

}  // namespace spotdirs
