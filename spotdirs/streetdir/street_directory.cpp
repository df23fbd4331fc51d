/*
 * Implements the container behind the address directory: it lists its entries on demand, answers
 * properties and runs searches. get_Count and EnumObjectPath fill listing_ when it is not filled
 * yet, and Refresh empties it again. Properties come from the object path where that suffices,
 * then from the parent's listing, then from the database. A full address is built by walking up
 * the parents, or read from the database by key where there is no parent. Search works on a
 * separate new StreetDirectory, which is marked as a result after the search has succeeded, so
 * that Refresh leaves its entries alone.
 */
#include "spotdirs/streetdir/street_directory.h"

#include "platform/com/boundary.h"
#include "spotdirs/common/name_array.h"
#include "spotdirs/common/restriction_copy.h"
#include "spotdirs/streetdir/address_database.h"
#include "spotdirs/streetdir/address_search.h"

#include <optional>
#include <tuple>

namespace streetdir {

using spotdirs::AddressItem;
using spotdirs::LevelKey;

namespace {

spotdirs::DirectorySetup setup() {
    spotdirs::DirectorySetup s;
    s.rootName = spotdirs::kStreetDirectory.displayName;
    return s;
}

LevelKey ownKey(const spotdir::OBJECTPATH& path) {
    return LevelKey::parse(spotdirs::objectPathKey(path), kContainerProgId);
}

// addressFromDatabase gets its rows through the lambda, and the guard is held until the whole
// address is put together, so its queries run under one lock on the shared database.
std::pair<std::string, std::string> addressOfKey(const LevelKey& key) {
    auto& db = AddressDatabase::instance();
    auto guard = db.lock();
    return spotdirs::addressFromDatabase(key, [&](const spotdirs::BoundQuery& q) { return db.run(q); });
}

// Returns empty text both for a failed GetProperty and for an empty value, so a caller has to look
// at hr to tell the two apart. Values of other types are converted to text.
std::string propertyText(spotdir::ISpotContainer* c, const char* name, com::HRESULT& hr) {
    com::Variant v;
    com::Bstr n(name);
    hr = c->GetProperty(n.get(), &v);
    if (com::FAILED(hr)) return {};
    if (v.type() == com::VT_BSTR) return std::string(com::bstrView(v.bstrVal));
    if (v.type() == com::VT_EMPTY) return {};
    com::Variant text = v.convertedTo(com::VT_BSTR);
    return std::string(com::bstrView(text.bstrVal));
}

}  // namespace

// Works by recursion towards the root and writes the two output strings only at the very end, so
// they stay untouched on failure. It asks the container for Name, NamePronounce and ID only, which
// lets GetProperty call it for "Address" without the two calling each other endlessly.
com::HRESULT chainAddress(spotdir::ISpotContainer* container, std::string& address, std::string& reading) {
    if (!container) return com::E_FAIL;
    com::HRESULT hr = com::S_OK;
    std::string name = propertyText(container, "Name", hr);
    if (com::FAILED(hr)) return com::E_FAIL;
    std::string pronounce = propertyText(container, "NamePronounce", hr);
    if (com::FAILED(hr)) return com::E_FAIL;
    std::string id = propertyText(container, "ID", hr);
    if (com::FAILED(hr)) return com::E_FAIL;
    int u = LevelKey::parse(id, kContainerProgId).levelCount();
    // The hyphen goes on before the parent's text is put in front: a level 5 container "1" under
    // 丸の内1丁目 becomes "-1", then 東京都千代田区丸の内1丁目-1.
    if (u == 5 || u == 6) {
        name = "-" + name;
        pronounce = "-" + pronounce;
    }
    // A level 2 container ends the recursion with its own name, so the group above a prefecture
    // does not enter the address. From level 3 to 7 a parent is required, and a missing one fails
    // the whole chain.
    if (u >= 3 && u <= 7) {
        com::Ptr<spotdir::ISpotContainer> parent;
        if (com::FAILED(container->GetParent(parent.put())) || !parent) return com::E_FAIL;
        std::string parentAddress, parentReading;
        if (com::FAILED(chainAddress(parent.get(), parentAddress, parentReading))) return com::E_FAIL;
        name = parentAddress + name;
        pronounce = parentReading + pronounce;
    }
    address = std::move(name);
    reading = std::move(pronounce);
    return com::S_OK;
}

StreetDirectory::StreetDirectory() : Derive(setup()) { AddressDatabase::instance().objectMade(); }

// The listing is emptied while this object still counts as alive for the database; objectGone has
// to stay the last step.
StreetDirectory::~StreetDirectory() {
    listing_.clear();
    AddressDatabase::instance().objectGone();
}

bool StreetDirectory::fill() {
    // Under a parent every spot takes this container's address (computed once, on the first spot);
    // at the top each spot's address comes from the database.
    std::optional<std::pair<std::string, std::string>> base;
    // Remembers a failed chain so that it is not walked again for each further spot. Those spots
    // keep the address they came with.
    bool baseFailed = false;
    auto spotAddress = [&](const LevelKey& spotKey, AddressItem& item) {
        if (!parent()) {
            std::tie(item.address, item.addressPronounce) = addressOfKey(spotKey);
            return;
        }
        if (!base && !baseFailed) {
            std::pair<std::string, std::string> chain;
            if (com::SUCCEEDED(chainAddress(this, chain.first, chain.second))) base = std::move(chain);
            else baseFailed = true;
        }
        if (!base) return;
        item.address = base->first;
        item.addressPronounce = base->second;
        int w = spotKey.levelCount();
        // The base has no trailing separator, so it is added for number levels: 東京都千代田区丸の内1丁目
        // becomes 東京都千代田区丸の内1丁目- for a spot at level 5. The spot's own name is not added here.
        if (w == 5 || w == 6) {
            item.address += "-";
            item.addressPronounce += "-";
        }
    };
    return listing_.fill(AddressDatabase::instance(), ownPath(), spotAddress);
}

// Looks in the parent's listing first, which does not trigger a listing there. With no parent, a
// parent of another class or an entry not listed, it reads the row from the database. The item is
// copied, so it does not depend on the parent's listing staying filled.
com::HRESULT StreetDirectory::itemForOwnPath(AddressItem& item) {
    std::string id = spotdirs::objectPathKey(ownPath());
    if (auto* p = dynamic_cast<StreetDirectory*>(parent().get())) {
        if (const AddressItem* listed = p->listedItem(id)) {
            item = *listed;
            return com::S_OK;
        }
    }
    auto row = spotdirs::ownRowItem(AddressDatabase::instance(), ownKey(ownPath()), spotdirs::RowTable::Category);
    if (!row) return com::E_FAIL;
    item = std::move(*row);
    return com::S_OK;
}

com::HRESULT StreetDirectory::GetProperty(com::BSTR bstrName, com::VARIANT* pValue) {
    if (!pValue) return com::E_POINTER;
    return com::resultOf([&]() -> com::HRESULT {
        std::string_view name = com::bstrView(bstrName);
        const spotdir::OBJECTPATH& path = ownPath();
        // Needs a parent to walk to; without one these two names fall through to the row lookup
        // below.
        if ((name == "Address" || name == "AddressPronounce") && parent()) {
            std::string address, reading;
            if (com::FAILED(chainAddress(this, address, reading))) return com::E_FAIL;
            com::Variant v(name == "Address" ? address : reading);
            com::check(com::VariantCopy(pValue, &v));
            return com::S_OK;
        }
        // A path without an ID has no row to look up, so its name is taken from the path itself. A
        // search result still answers "Name" this way.
        bool emptyId = path.ID.vt == com::VT_EMPTY || spotdirs::objectPathKey(path).empty();
        if (name == "Name" && emptyId) {
            com::Variant v(std::string(com::bstrView(path.Name)));
            com::check(com::VariantCopy(pValue, &v));
            return com::S_OK;
        }
        if (name == "ID") {
            com::check(com::VariantCopy(pValue, &path.ID));
            return com::S_OK;
        }
        if (name == "Attribute" || name == "Order") {
            com::Variant v(name == "Attribute" ? path.Attribute : path.Order);
            com::check(com::VariantCopy(pValue, &v));
            return com::S_OK;
        }
        // This check must stay below the branches above: a search result can answer those from its
        // path, but it has no database row for the rest.
        if (com::bstrView(path.Name) == spotdirs::kSearchResultName) return com::E_FAIL;
        AddressItem item;
        if (com::FAILED(itemForOwnPath(item))) return com::E_FAIL;
        // Text properties are tried before numeric ones; a name known to neither fails.
        if (const std::string* text = item.text(name)) {
            com::Variant v(*text);
            com::check(com::VariantCopy(pValue, &v));
            return com::S_OK;
        }
        if (auto number = item.number(name)) {
            com::Variant v(*number);
            com::check(com::VariantCopy(pValue, &v));
            return com::S_OK;
        }
        return com::E_FAIL;
    });
}

com::HRESULT StreetDirectory::SetProperty(com::BSTR, com::VARIANT*) { return com::E_NOTIMPL; }

com::HRESULT StreetDirectory::get_Count(int32_t* plCount) {
    if (!plCount) return com::E_POINTER;
    return com::resultOf([&] {
        if (!listing_.filled()) fill();
        *plCount = listing_.entries().count();
    });
}

com::HRESULT StreetDirectory::EnumObjectPath(spotdir::OBJECTPATH*** pppObjectPath, int32_t* plCount) {
    if (!pppObjectPath || !plCount) return com::E_POINTER;
    *pppObjectPath = nullptr;
    *plCount = 0;
    return com::resultOf([&] {
        if (!listing_.filled()) fill();
        *pppObjectPath = listing_.entries().exportArray(plCount);
    });
}

com::HRESULT StreetDirectory::GetObject(spotdir::OBJECTPATH* pObjectPath, com::IUnknown** ppObject) {
    return spotdirs::openLevelTreeObject(this, listing_, AddressDatabase::instance(), pObjectPath, ppObject);
}

// A search result's entries were put in by the search and could not be listed again from its path,
// so it ignores the call. For other containers the database shared by the whole directory is
// closed too, not just this listing.
com::HRESULT StreetDirectory::Refresh() {
    if (result_) return com::S_OK;
    listing_.clear();
    AddressDatabase::instance().close();
    return com::S_OK;
}

// Accepts exactly one plain property restriction; several, none, or another kind give E_FAIL
// before a result object is made. *ppResult is null on each failing path after the pointer check.
com::HRESULT StreetDirectory::Search(spotdir::RESTRICTIONSET* pRestrictionSet,
                                     spotdir::ISpotSearchStatusCallback* pCallback, spotdir::ISpotContainer** ppResult) {
    if (!ppResult) return com::E_POINTER;
    *ppResult = nullptr;
    return com::resultOf([&]() -> com::HRESULT {
        spotdirs::RestrictionList set;
        // A set that cannot be copied is answered with E_FAIL, whatever code the exception
        // carries.
        try {
            set = spotdirs::copyRestrictionSet(pRestrictionSet);
        } catch (const com::OleException&) {
            return com::E_FAIL;
        }
        if (set.items.size() != 1 || set.items[0].kind != spotdir::RT_PR) return com::E_FAIL;
        const spotdirs::Restriction& r = set.items[0];
        std::string value;
        // An empty variant leaves the text empty, and a number is accepted through conversion, so
        // a postal code may arrive as either text or number.
        if (r.value.type() == com::VT_BSTR) value = com::bstrView(r.value.bstrVal);
        else if (r.value.type() != com::VT_EMPTY) value = com::bstrView(r.value.convertedTo(com::VT_BSTR).bstrVal);

        enum class Kind { Address, Reading, PostalCode } kind;
        std::string_view name = com::bstrView(r.name.get());
        // The two text searches require IS_BEGIN, while a postal code is taken with any sign,
        // since the sign plays no part in that search.
        if (name == "Address" && r.sign == spotdir::IS_BEGIN) kind = Kind::Address;
        else if (name == "AddressPronounce" && r.sign == spotdir::IS_BEGIN) kind = Kind::Reading;
        else if (name == "ZipCode") kind = Kind::PostalCode;
        else return com::E_FAIL;

        com::Ptr<StreetDirectory> result = spotdirs::makeSearchResult<StreetDirectory>();
        com::HRESULT hr = kind == Kind::PostalCode
                              ? searchPostalCode(*result, value, pCallback)
                              : searchAddress(*result, value, kind == Kind::Address ? TextKind::Address : TextKind::Reading,
                                              pCallback);
        // On failure the result object is released here and the caller gets no container. A search
        // that merely finds nothing succeeds and hands out an empty one.
        if (com::FAILED(hr)) return hr;
        result->markSearchResult();
        return result->QueryInterface(spotdir::ISpotContainer::iid, reinterpret_cast<void**>(ppResult));
    });
}

com::HRESULT StreetDirectory::EnumSearchProperty(int32_t* plCount, com::BSTR** ppbstrPropName) {
    if (!plCount || !ppbstrPropName) return com::E_POINTER;
    *plCount = 0;
    *ppbstrPropName = nullptr;
    return spotdirs::newNameArray({"Address", "AddressPronounce", "ZipCode"}, plCount, ppbstrPropName);
}

// No property has secondary ones: the count stays 0 and the array null, which is still a success.
com::HRESULT StreetDirectory::EnumSecondarySearchProperty(com::BSTR, int32_t* plCount, com::BSTR** ppbstrSecondaryPropName) {
    if (!plCount || !ppbstrSecondaryPropName) return com::E_POINTER;
    *plCount = 0;
    *ppbstrSecondaryPropName = nullptr;
    return com::S_OK;
}

}  // namespace streetdir
