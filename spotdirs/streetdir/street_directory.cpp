#include "spotdirs/streetdir/street_directory.h"

#include "chartview/chartview_ids.h"
#include "corebag/corebag_interfaces.h"
#include "geostore/scale_level.h"
#include "platform/com/boundary.h"
#include "platform/com/class_registry.h"
#include "platform/com/dispatch.h"
#include "platform/com/gui/ole_picture.h"
#include "spotdirs/streetdir/address_database.h"

#include <cstring>

namespace streetdir {

using spotdirs::AddressItem;
using spotdirs::LevelKey;

namespace {

constexpr com::IID kErrorInfoInterfaces[] = {
    spotdir::ISpotContainer::iid,    corebag::ICoreBag::iid,        spotdir::ISpotSearch::iid,
    spotdir::ISpotSearching::iid,    spotdir::ISpotCodeInfo::iid,   spotdir::ISpotCodeInfo2::iid,
    spotdir::IAuthenticationInfo::iid, spotdir::IConnectionInfo::iid, spotdir::IDirectoryServiceInfo::iid};

spotdirs::DirectorySetup setup() {
    spotdirs::DirectorySetup s;
    s.rootName = spotdirs::kStreetDirectory.displayName;
    s.errorInfoInterfaces = kErrorInfoInterfaces;
    return s;
}

spotdir::OBJECTPATH* newPath(int32_t attribute, const std::string& name, int32_t order, const std::string& id) {
    spotdir::OBJECTPATH record{};
    record.cbSize = spotdir::kObjectPathSize;
    record.Attribute = attribute;
    record.Order = order;
    com::Bstr nameText(name);
    record.Name = nameText.get();
    com::Variant idValue(id);
    std::memcpy(&record.ID, static_cast<com::VARIANT*>(&idValue), sizeof(com::VARIANT));
    return spotdirs::cloneObjectPath(&record);
}

LevelKey ownKey(const spotdir::OBJECTPATH& path) {
    return LevelKey::parse(spotdirs::objectPathKey(path), kContainerProgId);
}

// The query's first row through the shared connection, or nothing.
template <class Read>
bool readFirstRow(const spotdirs::BoundQuery& query, Read&& read) {
    auto& db = AddressDatabase::instance();
    auto guard = db.lock();
    auto rs = db.run(query);
    if (!rs || rs->IsEOF()) return false;
    read(*rs);
    return true;
}

std::pair<std::string, std::string> addressOfKey(const LevelKey& key) {
    auto& db = AddressDatabase::instance();
    auto guard = db.lock();
    return spotdirs::addressFromDatabase(key, [&](const spotdirs::BoundQuery& q) { return db.run(q); });
}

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
    if (u == 5 || u == 6) {
        name = "-" + name;
        pronounce = "-" + pronounce;
    }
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

StreetDirectory::~StreetDirectory() {
    entries_.clear();
    AddressDatabase::instance().objectGone();
}

const AddressItem* StreetDirectory::listedItem(const std::string& id) const {
    auto it = items_.find(id);
    return it == items_.end() ? nullptr : &it->second;
}

bool StreetDirectory::fill() {
    entries_.clear();
    items_.clear();
    filled_ = false;
    LevelKey key = ownKey(ownPath());
    auto queries = spotdirs::childrenQueries(key);
    if (!queries) return false;
    int32_t order = 0;
    auto& db = AddressDatabase::instance();
    {
        auto guard = db.lock();
        if (auto rs = db.run(queries->first)) {
            for (; !rs->IsEOF(); rs->MoveNext()) {
                std::string id = LevelKey::fromRow(*rs, kContainerProgId).text();
                AddressItem item = AddressItem::fromRow(*rs);
                if (!entries_.insert(newPath(spotdir::kObjectPathContainer, item.name, ++order, id))) {
                    --order;
                    continue;
                }
                items_.emplace(id, std::move(item));
            }
        }
    }
    if (!items_.empty()) filled_ = true;

    // The container's own address, for the spots listed under it.
    std::string baseAddress, baseReading;
    bool haveBase = false;
    if (parent()) haveBase = com::SUCCEEDED(chainAddress(this, baseAddress, baseReading));

    struct SpotRow {
        LevelKey key;
        AddressItem item;
    };
    std::vector<SpotRow> spots;
    {
        auto guard = db.lock();
        if (auto rs = db.run(queries->second)) {
            for (; !rs->IsEOF(); rs->MoveNext())
                spots.push_back({LevelKey::fromRow(*rs, spotdirs::kSpotObjectKeyProgId), AddressItem::spotFromRow(*rs)});
        }
    }
    for (auto& [spotKey, item] : spots) {
        LevelKey asContainer = spotKey;
        asContainer.progId = kContainerProgId;
        if (items_.count(asContainer.text())) continue;  // its container is listed already
        std::string id = spotKey.text();
        if (parent()) {
            if (haveBase) {
                item.address = baseAddress;
                item.addressPronounce = baseReading;
                int w = spotKey.levelCount();
                if (w == 5 || w == 6) {
                    item.address += "-";
                    item.addressPronounce += "-";
                }
            }
        } else {
            std::tie(item.address, item.addressPronounce) = addressOfKey(spotKey);
        }
        if (!entries_.insert(newPath(spotdir::kObjectPathSpot, item.name, order + 1, id))) continue;
        ++order;
        items_.emplace(id, std::move(item));
    }
    if (!items_.empty()) filled_ = true;
    return filled_;
}

com::HRESULT StreetDirectory::itemForOwnPath(AddressItem& item) {
    std::string id = spotdirs::objectPathKey(ownPath());
    if (auto* p = dynamic_cast<StreetDirectory*>(parent().get())) {
        if (const AddressItem* listed = p->listedItem(id)) {
            item = *listed;
            return com::S_OK;
        }
    }
    auto query = spotdirs::ownRowQuery(ownKey(ownPath()), spotdirs::RowTable::Category);
    if (!query) return com::E_FAIL;
    bool found = readFirstRow(*query, [&](spotdirs::DbRecordset& row) { item = AddressItem::fromRow(row); });
    return found ? com::S_OK : com::E_FAIL;
}

com::HRESULT StreetDirectory::GetProperty(com::BSTR bstrName, com::VARIANT* pValue) {
    if (!pValue) return com::E_POINTER;
    return com::resultOf([&]() -> com::HRESULT {
        std::string_view name = com::bstrView(bstrName);
        const spotdir::OBJECTPATH& path = ownPath();
        if ((name == "Address" || name == "AddressPronounce") && parent()) {
            std::string address, reading;
            if (com::FAILED(chainAddress(this, address, reading))) return com::E_FAIL;
            com::Variant v(name == "Address" ? address : reading);
            com::check(com::VariantCopy(pValue, &v));
            return com::S_OK;
        }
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
        if (com::bstrView(path.Name) == spotdirs::kSearchResultName) return com::E_FAIL;
        AddressItem item;
        if (com::FAILED(itemForOwnPath(item))) return com::E_FAIL;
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
        if (!filled_) fill();
        *plCount = entries_.count();
    });
}

com::HRESULT StreetDirectory::EnumObjectPath(spotdir::OBJECTPATH*** pppObjectPath, int32_t* plCount) {
    if (!pppObjectPath || !plCount) return com::E_POINTER;
    *pppObjectPath = nullptr;
    *plCount = 0;
    return com::resultOf([&] {
        if (!filled_) fill();
        *pppObjectPath = entries_.exportArray(plCount);
    });
}

com::HRESULT StreetDirectory::GetObject(spotdir::OBJECTPATH* pObjectPath, com::IUnknown** ppObject) {
    if (!ppObject) return com::E_POINTER;
    *ppObject = nullptr;
    if (!pObjectPath) return com::E_POINTER;
    if (pObjectPath->cbSize != spotdir::kObjectPathSize) return com::E_INVALIDARG;
    return com::resultOf([&]() -> com::HRESULT {
        LevelKey key = ownKey(*pObjectPath);
        if (key.progId == kContainerProgId) {
            com::Ptr<StreetDirectory> child = com::make<StreetDirectory>();
            com::HRESULT hr = child->LinkParent(this, pObjectPath);
            if (com::FAILED(hr)) return hr;
            return child->QueryInterface(spotdir::ISpotContainer::iid, reinterpret_cast<void**>(ppObject));
        }
        if (key.progId == spotdirs::kSpotObjectKeyProgId) return buildSpot(*pObjectPath, key, ppObject);
        return com::E_FAIL;
    });
}

com::HRESULT StreetDirectory::buildSpot(const spotdir::OBJECTPATH& path, const LevelKey& key, com::IUnknown** out) {
    AddressItem item;
    std::string id = spotdirs::objectPathKey(path);
    if (const AddressItem* listed = id.empty() ? nullptr : listedItem(id)) {
        item = *listed;
    } else {
        auto query = spotdirs::ownRowQuery(key, spotdirs::RowTable::Point);
        if (!query) return com::E_FAIL;
        if (!readFirstRow(*query, [&](spotdirs::DbRecordset& row) { item = AddressItem::fromRow(row); }))
            return com::E_FAIL;
    }
    com::HRESULT created = com::S_OK;
    com::Ptr<corebag::ICoreBag> spot;
    try {
        spot = com::createInstance<corebag::ICoreBag>(chartview::kSpotObjectProgId);
    } catch (...) {
        created = com::resultFromCurrentException();
    }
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

    // The genre's picture, lifted by half its height plus five pixels so that it stands on the point.
    try {
        auto codes = SpotDirectory::createFromText<spotdir::ISpotCodeInfo2>(spotdirs::kEmptyDirectory.progId);
        com::Variant genre;
        if (codes && com::SUCCEEDED(spot->Read("GenreCode", &genre, nullptr)) && genre.type() == com::VT_BSTR) {
            com::Ptr<com::IPictureDisp> picture;
            if (com::SUCCEEDED(codes->GetPictureFromCode(genre.bstrVal, picture.put())) && picture) {
                com::Variant pictureValue(static_cast<com::IDispatch*>(picture.get()));
                spot->Write("Picture", &pictureValue);
                com::Variant height = com::getProperty(picture.get(), com::DISPID_PICT_HEIGHT);
                height.changeType(com::VT_I4);
                int32_t h = height.lVal;
                put("OffsetY", com::Variant(MulDiv64(((h / 2) * 96) / 2540 + 5, 2540, 96)));
            }
        }
    } catch (...) {
    }

    put("Order", com::Variant(path.Order));
    com::Variant idCopy;
    com::check(com::VariantCopy(&idCopy, &path.ID));
    spot->Write("ID", &idCopy);
    put("Attribute", com::Variant(path.Attribute));
    return spot->QueryInterface(com::IUnknown::iid, reinterpret_cast<void**>(out));
}

com::HRESULT StreetDirectory::Refresh() {
    if (result_) return com::S_OK;
    entries_.clear();
    items_.clear();
    filled_ = false;
    AddressDatabase::instance().close();
    return com::S_OK;
}

com::HRESULT StreetDirectory::Search(spotdir::RESTRICTIONSET*, spotdir::ISpotSearchStatusCallback*,
                                     spotdir::ISpotContainer** ppResult) {
    if (ppResult) *ppResult = nullptr;
    return com::E_NOTIMPL;
}

com::HRESULT StreetDirectory::EnumSearchProperty(int32_t* plCount, com::BSTR** ppbstrPropName) {
    if (!plCount || !ppbstrPropName) return com::E_POINTER;
    *plCount = 0;
    *ppbstrPropName = nullptr;
    static constexpr const char* kNames[] = {"Address", "AddressPronounce", "ZipCode"};
    auto* names = static_cast<com::BSTR*>(com::CoTaskMemAlloc(sizeof(com::BSTR) * 3));
    if (!names) return com::E_OUTOFMEMORY;
    for (int i = 0; i < 3; ++i) {
        names[i] = com::Bstr(kNames[i]).detach();
        if (!names[i]) {
            for (int j = 0; j < i; ++j) com::SysFreeString(names[j]);
            com::CoTaskMemFree(names);
            return com::E_OUTOFMEMORY;
        }
    }
    *plCount = 3;
    *ppbstrPropName = names;
    return com::S_OK;
}

com::HRESULT StreetDirectory::EnumSecondarySearchProperty(com::BSTR, int32_t* plCount, com::BSTR** ppbstrSecondaryPropName) {
    if (!plCount || !ppbstrSecondaryPropName) return com::E_POINTER;
    *plCount = 0;
    *ppbstrSecondaryPropName = nullptr;
    return com::S_OK;
}

}  // namespace streetdir
