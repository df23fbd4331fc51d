#include "spotdirs/common/spot_directory.h"

// Where the framework answers differently from the directories it stands in for:
// - CreateFromText makes only classes of the spot directory category: class text arrives in path IDs
//   and settings that hosts hand back, and must not instantiate whatever it names.
// - LinkParent refuses a path of a foreign size (E_INVALIDARG) and builds the new path apart, so a
//   failed copy leaves the object as it was.
// - GetPictureFromCode asks the inner object for ISpotCodeInfo2 instead of assuming it.
// - A directory made while another makes its code-information object makes none of its own.

#include "platform/com/categories.h"
#include "platform/com/class_factory.h"
#include "platform/com/class_registry.h"
#include "platform/com/exceptions.h"
#include "spotdirs/common/directory_classes.h"
#include "spotdirs/common/object_path.h"

#include <cstring>

namespace spotdirs {

namespace {

// Set while this thread makes a directory's inner code-information object: a directory made then
// makes none of its own, so a code-information class that is itself a directory cannot recurse.
thread_local int makingCodeInfo = 0;

std::string_view textOf(com::BSTR s) { return com::bstrView(s); }

}  // namespace

SpotDirectory::SpotDirectory(const DirectorySetup& setup)
    : errorInfoExceptions_(setup.errorInfoExceptions), codeInfoAnswer_(setup.codeInfo) {
    path_.cbSize = spotdir::kObjectPathSize;
    path_.Attribute = spotdir::kObjectPathContainer;
    path_.Order = 1;
    com::VariantInit(&path_.ID);
    path_.Name = com::SysAllocStringView(setup.rootName);
    if (!path_.Name) throw com::OleException(com::E_OUTOFMEMORY);
    if (setup.codeInfoLink && makingCodeInfo == 0) {
        // A directory without the genre table still browses and searches; its look-ups answer E_FAIL.
        ++makingCodeInfo;
        CreateFromText(kEmptyDirectory.progId, nullptr, kCreateContext, spotdir::ISpotCodeInfo::iid,
                       codeInfo_.putVoid());
        --makingCodeInfo;
    }
}

SpotDirectory::~SpotDirectory() { clearOwnPath(); }

void SpotDirectory::clearOwnPath() {
    com::SysFreeString(path_.Name);
    com::VariantClear(&path_.ID);
    std::memset(&path_, 0, sizeof(path_));
}

com::HRESULT SpotDirectory::CreateFromText(std::string_view classText, com::IUnknown* outer, uint32_t context,
                                           com::REFIID riid, void** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    return com::resultOf([&]() -> com::HRESULT {
        com::CLSID clsid;
        com::HRESULT hr = classText.starts_with('{') ? com::CLSIDFromString(classText, &clsid)
                                                     : com::CLSIDFromProgID(classText, &clsid);
        if (com::FAILED(hr)) return hr;
        // Class text comes from path IDs and settings a host hands back: only directories are made.
        com::Ptr<com::ICatInformation> categories;
        hr = com::CoCreateInstance(com::CLSID_StdComponentCategoriesMgr, nullptr, com::CLSCTX_INPROC_SERVER,
                                   com::ICatInformation::iid, categories.putVoid());
        if (com::FAILED(hr)) return hr;
        if (categories->IsClassOfCategories(clsid, 1, &spotdir::CATID_SpotDirectory, static_cast<uint32_t>(-1),
                                            nullptr) != com::S_OK)
            return com::CLASS_E_CLASSNOTAVAILABLE;
        com::Ptr<com::IClassFactory> factory;
        hr = com::CoGetClassObject(clsid, context, nullptr, com::IClassFactory::iid, factory.putVoid());
        if (com::FAILED(hr)) return hr;
        return factory->CreateInstance(outer, riid, out);
    });
}

com::HRESULT SpotDirectory::queryRoot(com::REFIID riid, void** out) {
    if ((riid == spotdir::ISpotCodeInfo2::iid && codeInfoAnswer_ != CodeInfoAnswer::CodeInfo2) ||
        (riid == spotdir::ISpotCodeInfo::iid && codeInfoAnswer_ == CodeInfoAnswer::None)) {
        if (!out) return com::E_POINTER;
        *out = nullptr;
        return com::E_NOINTERFACE;
    }
    return Object::queryRoot(riid, out);
}

// ---- ISpotContainer ----

com::HRESULT SpotDirectory::SetProperty(com::BSTR, com::VARIANT*) { return com::E_NOTIMPL; }

std::optional<com::HRESULT> SpotDirectory::ownPathProperty(std::string_view name, com::VARIANT* out) const {
    com::Variant value;
    if (name == "Name") value = com::Variant(std::string(com::bstrView(path_.Name)));
    else if (name == "ID") com::check(com::VariantCopy(value.put(), &path_.ID));
    else if (name == "Attribute") value = com::Variant(path_.Attribute);
    else if (name == "Order") value = com::Variant(path_.Order);
    else return std::nullopt;
    com::check(com::VariantCopy(out, &value));
    return com::S_OK;
}

com::HRESULT SpotDirectory::GetObjectPath(OBJECTPATH** ppObjectPath) {
    if (!ppObjectPath) return com::E_POINTER;
    *ppObjectPath = nullptr;
    auto* record = static_cast<OBJECTPATH*>(com::CoTaskMemAlloc(sizeof(OBJECTPATH)));
    if (!record) return com::E_FAIL;
    std::memset(record, 0, sizeof(OBJECTPATH));
    // A path zeroed by LinkParent(null, null) is handed out as it is, cbSize 0 and all.
    com::HRESULT hr = com::resultOf([&] {
        com::Variant id(path_.ID);
        com::Bstr name = com::Bstr::copyOf(path_.Name);
        if (path_.Name && name.isNull()) throw com::OleException(com::E_OUTOFMEMORY);
        record->cbSize = path_.cbSize;
        record->Attribute = path_.Attribute;
        record->Order = path_.Order;
        record->Name = name.detach();
        id.detach(&record->ID);
    });
    if (com::FAILED(hr)) {
        com::CoTaskMemFree(record);
        return hr;
    }
    *ppObjectPath = record;
    return com::S_OK;
}

com::HRESULT SpotDirectory::GetParent(ISpotContainer** ppParentSpotContainer) {
    return parent_.copyTo(ppParentSpotContainer);
}

com::HRESULT SpotDirectory::LinkParent(ISpotContainer* pParentSpotContainer, OBJECTPATH* pObjectPath) {
    if (pObjectPath && pObjectPath->cbSize != spotdir::kObjectPathSize) return com::E_INVALIDARG;
    return com::resultOf([&] {
        // The new path is built apart, so a failed copy leaves the object as it was.
        OBJECTPATH next{};
        if (pObjectPath) copyObjectPath(next, *pObjectPath);
        parent_ = pParentSpotContainer;
        clearOwnPath();
        path_ = next;
    });
}

// ---- ICoreBag ----

com::HRESULT SpotDirectory::Read(const char* name, com::VARIANT* value, com::IErrorLog*) {
    if (!name || !value) return com::E_POINTER;
    return com::resultOf([&] {
        com::Bstr key(name);
        return static_cast<ISpotContainer*>(this)->GetProperty(key.get(), value);
    });
}

com::HRESULT SpotDirectory::Write(const char* name, com::VARIANT* value) {
    if (!name) return com::E_POINTER;
    return com::resultOf([&] {
        com::Bstr key(name);
        return static_cast<ISpotContainer*>(this)->SetProperty(key.get(), value);
    });
}

// ---- ISpotCodeInfo2 ----

com::HRESULT SpotDirectory::GetNameFromCode(com::BSTR bstrCode, com::BSTR* pbstrName) {
    if (!codeInfo_) return com::E_FAIL;
    return codeInfo_->GetNameFromCode(bstrCode, pbstrName);
}

com::HRESULT SpotDirectory::GetIconFromCode(com::BSTR bstrCode, com::IconHandle* phIcon) {
    if (!codeInfo_) return com::E_FAIL;
    return codeInfo_->GetIconFromCode(bstrCode, phIcon);
}

com::HRESULT SpotDirectory::GetPictureFromCode(com::BSTR bstrCode, com::IPictureDisp** ppPictureDisp) {
    // The inner object is asked for the second interface, never assumed to have it.
    auto codeInfo2 = codeInfo_.query<spotdir::ISpotCodeInfo2>();
    if (!codeInfo2) return com::E_FAIL;
    return codeInfo2->GetPictureFromCode(bstrCode, ppPictureDisp);
}

// ---- IAuthenticationInfo, IConnectionInfo ----

com::HRESULT SpotDirectory::RegisterAuthenticationInfo(com::BSTR bstrEntryName, com::BSTR bstrUserName,
                                                       com::BSTR bstrPassword) {
    return com::resultOf([&] { authentication_.add(textOf(bstrEntryName), textOf(bstrUserName), textOf(bstrPassword)); });
}

com::HRESULT SpotDirectory::UnRegisterAuthenticationInfo(com::BSTR bstrEntryName) {
    return com::resultOf([&] { authentication_.remove(textOf(bstrEntryName)); });
}

com::HRESULT SpotDirectory::SetConnectionInfo(spotdir::CONNECTIONTYPE CONNECTIONTYPE, com::BSTR bstrConnectionMethod) {
    return com::resultOf([&] {
        connection_.method = std::string(textOf(bstrConnectionMethod));
        connection_.type = CONNECTIONTYPE;
    });
}

// ---- IConnectionPointContainer ----

com::HRESULT SpotDirectory::EnumConnectionPoints(com::IEnumConnectionPoints** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    return com::resultOf([&] { *out = com::enumConnectionPoints({}).detach(); });
}

com::HRESULT SpotDirectory::FindConnectionPoint(com::REFIID, com::IConnectionPoint** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    return com::CONNECT_E_NOCONNECTION;
}

void SpotDirectory::becomeSearchResult() {
    OBJECTPATH path{};
    path.cbSize = spotdir::kObjectPathSize;
    path.Attribute = spotdir::kObjectPathContainer;
    path.Order = 1;
    path.Name = com::SysAllocString(kSearchResultName);
    if (!path.Name) throw com::OleException(com::E_OUTOFMEMORY);
    com::HRESULT hr = LinkParent(nullptr, &path);
    com::SysFreeString(path.Name);
    com::check(hr);
}

}  // namespace spotdirs
