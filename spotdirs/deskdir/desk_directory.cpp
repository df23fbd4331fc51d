#include "spotdirs/deskdir/desk_directory.h"

#include "platform/com/boundary.h"
#include "platform/registry/registry.h"
#include "spotdirs/common/folder_browsing.h"
#include "spotdirs/common/level_tree_listing.h"

#include <cstring>

namespace deskdir {

namespace {

constexpr std::string_view kListKey = "SOFTWARE\\Quarrow Corporation\\DirectoryServices\\DeskDirectory";
// A count beyond any real list is read as this many: each entry is a registry look-up.
constexpr uint32_t kMaxEntries = 4096;

// It answers ICoreBag but reports no errors for it.
constexpr com::IID kNoErrorInfo[] = {corebag::ICoreBag::iid};

spotdirs::DirectorySetup setup() {
    spotdirs::DirectorySetup s;
    s.rootName = spotdirs::kDeskDirectory.displayName;
    s.errorInfoExceptions.unreported = kNoErrorInfo;
    return s;
}

struct KeyValues {
    uint32_t attrib = 0;
    std::string name;
    std::string id;
    uint32_t count = 0;
};

// Missing keys and values read as 0 or empty.
KeyValues readKey(const std::string& path) {
    KeyValues v;
    registry::Key key;
    if (registry::openKey(registry::HKEY_LOCAL_MACHINE, path, registry::KEY_READ, key) != registry::ERROR_SUCCESS)
        return v;
    key.getDword("Attrib", v.attrib);
    key.getString("Name", v.name);
    key.getString("ID", v.id);
    key.getDword("Count", v.count);
    return v;
}

// The class text of a path ID: up to the first white space; empty is this directory's own class.
std::string classTextOf(const std::string& id) {
    std::size_t end = id.find_first_of(" \t\r\n\v\f");
    std::string text = id.substr(0, end);
    return text.empty() ? std::string(kProgId) : text;
}

}  // namespace

DeskDirectory::DeskDirectory() : Derive(setup()) { load(); }

void DeskDirectory::load() {
    entries_.clear();
    ids_.clear();
    const std::string root(kListKey);
    KeyValues top = readKey(root);

    // The root's own path comes from the registry too: without values it has no name.
    spotdir::OBJECTPATH own{};
    own.cbSize = spotdir::kObjectPathSize;
    own.Attribute = static_cast<int32_t>(top.attrib);
    com::Bstr name(top.name);
    own.Name = name.get();
    own.Order = 1;
    com::check(LinkParent(parent().get(), &own));

    const uint32_t count = std::min(top.count, kMaxEntries);
    for (uint32_t i = 0; i < count; ++i) {
        KeyValues entry = readKey(root + "\\#" + std::to_string(i));
        // A folder of the home is kept relative to it: the entry names this home's folder.
        entry.id = spotdirs::resolveStoredFolderId(entry.id);
        spotdir::OBJECTPATH* record = nullptr;
        try {
            record = spotdirs::newObjectPath(static_cast<int32_t>(entry.attrib), entry.name, static_cast<int32_t>(i + 1),
                                             entry.id);
        } catch (const com::OleException&) {
            break;
        }
        entries_.insert(record);
        ids_.push_back(entry.id);
    }
}

com::HRESULT DeskDirectory::GetProperty(com::BSTR bstrName, com::VARIANT* pValue) {
    if (!pValue) return com::E_POINTER;
    return com::resultOf([&]() -> com::HRESULT {
        std::string_view name = com::bstrView(bstrName);
        const spotdir::OBJECTPATH& path = ownPath();
        com::Variant v;
        if (name == "Name") v = com::Variant(std::string(com::bstrView(path.Name)));
        else if (name == "ID") v = path.ID;
        else if (name == "Attribute") v = com::Variant(path.Attribute);
        else if (name == "Order") v = com::Variant(path.Order);
        else return com::E_FAIL;
        com::check(com::VariantCopy(pValue, &v));
        return com::S_OK;
    });
}

com::HRESULT DeskDirectory::SetProperty(com::BSTR, com::VARIANT*) { return com::E_NOTIMPL; }

com::HRESULT DeskDirectory::get_Count(int32_t* plCount) {
    if (!plCount) return com::E_POINTER;
    *plCount = entries_.count();
    return com::S_OK;
}

com::HRESULT DeskDirectory::EnumObjectPath(spotdir::OBJECTPATH*** pppObjectPath, int32_t* plCount) {
    if (!pppObjectPath || !plCount) return com::E_POINTER;
    *pppObjectPath = nullptr;
    *plCount = 0;
    return com::resultOf([&] { *pppObjectPath = entries_.exportArray(plCount); });
}

com::HRESULT DeskDirectory::GetObject(spotdir::OBJECTPATH* pObjectPath, com::IUnknown** ppObject) {
    if (!ppObject) return com::E_POINTER;
    *ppObject = nullptr;
    if (!pObjectPath) return com::E_POINTER;
    if (pObjectPath->cbSize != spotdir::kObjectPathSize) return com::E_INVALIDARG;
    return com::resultOf([&]() -> com::HRESULT {
        const std::string classText = classTextOf(spotdirs::objectPathKey(*pObjectPath));
        com::HRESULT hr = com::S_OK;
        auto member = createFromText<spotdir::ISpotContainer>(classText, &hr);
        if (com::FAILED(hr)) return hr;
        if (!member) return com::E_FAIL;
        hr = member->LinkParent(this, pObjectPath);
        if (com::FAILED(hr)) return hr;
        if (classText == kProgId)
            return member->QueryInterface(com::IUnknown::iid, reinterpret_cast<void**>(ppObject));
        // The member opens the entry itself: a container named and ordered as the registry entry.
        return member->GetObject(pObjectPath, ppObject);
    });
}

com::HRESULT DeskDirectory::Refresh() {
    return com::resultOf([&] { load(); });
}

com::HRESULT DeskDirectory::Search(spotdir::RESTRICTIONSET* pRestrictionSet,
                                   spotdir::ISpotSearchStatusCallback* pCallback, spotdir::ISpotContainer** ppResult) {
    if (!ppResult) return com::E_POINTER;
    *ppResult = nullptr;
    return com::resultOf([&]() -> com::HRESULT {
        com::Ptr<DeskDirectory> result = spotdirs::makeSearchResult<DeskDirectory>();
        result->entries_.clear();
        // Each member reports to the host's callback in turn; a member that cannot search, or
        // whose search fails, adds nothing.
        for (const std::string& id : result->ids_) {
            com::HRESULT hr = com::S_OK;
            auto member = createFromText<spotdir::ISpotSearch>(id, &hr);
            if (com::FAILED(hr) || !member) continue;
            com::Ptr<spotdir::ISpotContainer> found;
            if (com::FAILED(member->Search(pRestrictionSet, pCallback, found.put())) || !found) continue;
            spotdir::OBJECTPATH** array = nullptr;
            int32_t count = 0;
            if (com::FAILED(found->EnumObjectPath(&array, &count))) continue;
            try {
                for (int32_t i = 0; i < count; ++i)
                    if (spotdir::OBJECTPATH* copy = spotdirs::cloneObjectPath(array[i])) result->entries_.insert(copy);
            } catch (...) {
                spotdirs::freeObjectPathArray(array, count);
                throw;
            }
            spotdirs::freeObjectPathArray(array, count);
        }
        return result->QueryInterface(spotdir::ISpotContainer::iid, reinterpret_cast<void**>(ppResult));
    });
}

}  // namespace deskdir
