/*
 * Lists one level of a directory tree from two database queries and turns a listed row into a spot
 * object. A fill starts from empty, takes container rows first and spot rows second, and keeps two
 * parallel stores under the same ID text: the path records and the row values. Spot objects are
 * then built from those values, or from a single row read on demand when the listing lacks the
 * entry. Rows are read under the connection's lock, which fill lets go before it asks for the
 * spots' addresses.
 */
#include "spotdirs/common/level_tree_listing.h"

#include "chartview/chartview_ids.h"
#include "corebag/corebag_interfaces.h"
#include "geostore/mul_div.h"
#include "geostore/scale_level.h"
#include "platform/com/class_registry.h"
#include "platform/com/dispatch.h"
#include "platform/com/gui/ole_picture.h"
#include "spotdirs/common/directory_classes.h"
#include "spotdirs/common/spot_directory.h"

#include <cstring>
#include <vector>

namespace spotdirs {

LevelKey LevelTreeListing::keyOf(const OBJECTPATH& path) const {
    return LevelKey::parse(objectPathKey(path), containerProgId_);
}

void LevelTreeListing::clear() {
    entries_.clear();
    items_.clear();
    filled_ = false;
}

const AddressItem* LevelTreeListing::item(std::string_view id) const {
    auto it = items_.find(id);
    return it == items_.end() ? nullptr : &it->second;
}

void LevelTreeListing::putItem(const std::string& id, AddressItem item) { items_.insert_or_assign(id, std::move(item)); }

// Order numbers run on from containers to spots and count kept rows only: two containers, a
// duplicate and one spot give 1, 2 and 3. A query that yields no recordset counts as no rows, so
// the other one can still fill the listing.
bool LevelTreeListing::fill(LevelTreeDatabase& db, const OBJECTPATH& own, const SpotAddress& spotAddress) {
    clear();
    auto queries = childrenQueries(keyOf(own));
    if (!queries) return false;
    int32_t order = 0;
    {
        auto guard = db.lock();
        if (auto rs = db.run(queries->first)) {
            for (; !rs->IsEOF(); rs->MoveNext()) {
                std::string id = LevelKey::fromRow(*rs, containerProgId_).text();
                AddressItem item = AddressItem::fromRow(*rs);
                // insert takes the record and frees a duplicate itself, so a skipped row leaves
                // nothing to release and items_ stays in step with entries_.
                if (!entries_.insert(newObjectPath(spotdir::kObjectPathContainer, item.name, order + 1, id))) continue;
                ++order;
                items_.emplace(id, std::move(item));
            }
        }
    }
    if (!items_.empty()) filled_ = true;

    // Read first, then addressed: an address may need queries of its own.
    std::vector<std::pair<LevelKey, AddressItem>> spots;
    {
        auto guard = db.lock();
        if (auto rs = db.run(queries->second))
            for (; !rs->IsEOF(); rs->MoveNext())
                spots.emplace_back(LevelKey::fromRow(*rs, kSpotObjectKeyProgId),
                                   fullSpotRows_ ? AddressItem::fromRow(*rs) : AddressItem::spotFromRow(*rs));
    }
    for (auto& [spotKey, item] : spots) {
        // The spot's key under the container prog ID is the text a container row with the same
        // codes was stored under, so one lookup finds the clash.
        LevelKey asContainer = spotKey;
        asContainer.progId = containerProgId_;
        if (items_.count(asContainer.text())) continue;  // listed as a container already
        std::string id = spotKey.text();
        // Called after fill has released its lock, and before the path is made, so a name changed
        // here reaches the record as well.
        if (spotAddress) spotAddress(spotKey, item);
        if (!entries_.insert(newObjectPath(spotdir::kObjectPathSpot, item.name, order + 1, id))) continue;
        ++order;
        items_.emplace(id, std::move(item));
    }
    if (!items_.empty()) filled_ = true;
    return filled_;
}

std::optional<AddressItem> ownRowItem(LevelTreeDatabase& db, const LevelKey& key, RowTable table) {
    auto query = ownRowQuery(key, table);
    if (!query) return std::nullopt;
    // Declared before the recordset, so it is destroyed after it and the lock outlasts the open
    // rows.
    auto guard = db.lock();
    auto rs = db.run(*query);
    if (!rs || rs->IsEOF()) return std::nullopt;
    return AddressItem::fromRow(*rs);
}

com::HRESULT buildSpotObject(const AddressItem& item, const OBJECTPATH& path, com::IUnknown** out) {
    com::HRESULT created = com::S_OK;
    com::Ptr<corebag::ICoreBag> spot;
    try {
        spot = com::createInstance<corebag::ICoreBag>(chartview::kSpotObjectProgId);
    } catch (...) {
        created = com::resultFromCurrentException();
    }
    // A null pointer without an exception leaves created at S_OK, hence the E_FAIL.
    if (!spot) return com::FAILED(created) ? created : com::E_FAIL;
    auto put = [&](const char* name, com::Variant v) { spot->Write(name, &v); };
    put("Longitude", com::Variant(item.longitude));
    put("Latitude", com::Variant(item.latitude));
    put("Label", com::Variant(item.name));
    put("LabelPronounce", com::Variant(item.namePronounce));
    put("ZipCode", com::Variant(item.zipCode));
    put("Address", com::Variant(item.address));
    put("AddressPronounce", com::Variant(item.addressPronounce));
    put("Tel", com::Variant(item.tel));
    put("Fax", com::Variant(item.fax));
    put("URL", com::Variant(item.url));
    put("Mail", com::Variant(item.mail));
    put("PrefCode", com::Variant(item.prefCode));
    put("HighwayCode", com::Variant(item.highwayCode));
    put("GenreCode", com::Variant(item.genreCode));

    // The genre's picture, lifted by half its height plus five pixels so that it stands on the
    // point; a spot without one is still a spot.
    try {
        auto codes = SpotDirectory::createFromText<spotdir::ISpotCodeInfo2>(kEmptyDirectory.progId);
        com::Variant genre;
        if (codes && com::SUCCEEDED(spot->Read("GenreCode", &genre, nullptr)) && genre.type() == com::VT_BSTR) {
            com::Ptr<com::IPictureDisp> picture;
            if (com::SUCCEEDED(codes->GetPictureFromCode(genre.bstrVal, picture.put())) && picture) {
                com::Variant pictureValue(static_cast<com::IDispatch*>(picture.get()));
                spot->Write("Picture", &pictureValue);
                com::Variant height = com::getProperty(picture.get(), com::DISPID_PICT_HEIGHT);
                height.changeType(com::VT_I4);
                // The picture's height is in hundredths of a millimetre, 2540 to the inch, so it
                // goes to pixels at 96 per inch for the five-pixel lift and then back. A height of
                // 847 halves to 423, which is 15 pixels, 20 with the lift, and about 529 units.
                put("OffsetY", com::Variant(geostore::mulDivLow32(((height.lVal / 2) * 96) / 2540 + 5, 2540, 96)));
            }
        }
    } catch (...) {
        // The picture and its offset are a nicety of the row: a spot without them is still listed,
        // and the listing has no one to tell.
    }

    put("Order", com::Variant(path.Order));
    com::Variant idCopy;
    // A failed copy leaves by exception, unlike a failure in the picture step above.
    com::check(com::VariantCopy(&idCopy, &path.ID));
    spot->Write("ID", &idCopy);
    put("Attribute", com::Variant(path.Attribute));
    return spot->QueryInterface(com::IUnknown::iid, reinterpret_cast<void**>(out));
}

}  // namespace spotdirs
