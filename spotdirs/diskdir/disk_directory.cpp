/*
 * Presents the file system as a tree of directory objects: folders open as further DiskDirectory
 * objects, files as spot objects filled from what can be read out of the file. An object knows its
 * place only through the ID in its own path, so it must be linked to a parent before it lists a
 * folder other than the root. Listing happens on the first count or enumeration and is then kept,
 * since Refresh is not implemented. Folder entries carry handle IDs drawn from the object's handle
 * table, file entries carry path IDs, and GetObject parses both back. The file patterns are shared
 * by the whole module behind a mutex.
 */
#include "spotdirs/diskdir/disk_directory.h"

#include "chartview/chartview_ids.h"
#include "geostore/mul_div.h"
#include "geostore/scale_level.h"
#include "platform/com/boundary.h"
#include "platform/com/class_registry.h"
#include "platform/com/dispatch.h"
#include "platform/registry/registry.h"
#include "spotdirs/diskdir/file_icons.h"
#include "spotdirs/diskdir/file_info.h"

#include <mutex>

namespace diskdir {

namespace {

// A registry holding a count far beyond any real list must not keep the module reading.
constexpr uint32_t kMaxPatterns = 1024;
constexpr size_t kMaxPatternBytes = 1023;

spotdirs::DirectorySetup setup() {
    spotdirs::DirectorySetup s;
    s.rootName = kRootName;
    s.codeInfoLink = false;
    s.codeInfo = spotdirs::CodeInfoAnswer::None;
    return s;
}

// A missing key or a missing Extensions count gives an empty set. Gaps in the numbering are passed
// over: with Extensions 3 and no Extension#1, the values #0 and #2 are still read. Repeated
// patterns merge in the set.
std::set<std::string> readPatterns() {
    std::set<std::string> patterns;
    try {
        registry::Key key;
        if (registry::openKey(registry::HKEY_LOCAL_MACHINE, kSettingsKey, registry::KEY_READ, key) !=
            registry::ERROR_SUCCESS)
            return patterns;
        uint32_t count = 0;
        if (key.getDword("Extensions", count) != registry::ERROR_SUCCESS) return patterns;
        count = std::min(count, kMaxPatterns);
        for (uint32_t i = 0; i < count; ++i) {
            std::string text;
            if (key.getString("Extension#" + std::to_string(i), text) != registry::ERROR_SUCCESS) continue;
            // An overlong pattern is cut to the limit and still used, not dropped.
            if (text.size() > kMaxPatternBytes) text.resize(kMaxPatternBytes);
            if (!text.empty()) patterns.insert(std::move(text));
        }
    } catch (...) {
        // The registry answers by status; what can still throw here is running out of memory, and
        // the patterns read so far are the answer then: a reader of settings has no one to tell.
    }
    return patterns;
}

// The set is filled while the store is constructed; after that, every access takes the mutex.
struct PatternStore {
    std::mutex mutex;
    std::set<std::string> patterns = readPatterns();
};

// Read once, when the module first lists a folder.
PatternStore& patternStore() {
    // A function-local static is initialised once even when several threads arrive together, so
    // the first read needs no lock.
    static PatternStore store;
    return store;
}

}  // namespace

// Returns a copy made under the lock, so a listing can walk it while a reload replaces the stored
// set.
std::set<std::string> listingPatterns() {
    auto& store = patternStore();
    std::lock_guard lock(store.mutex);
    return store.patterns;
}

void reloadPatternsForTesting() {
    auto& store = patternStore();
    // The registry is read before the lock is taken, which keeps the lock down to the move below.
    std::set<std::string> fresh = readPatterns();
    std::lock_guard lock(store.mutex);
    store.patterns = std::move(fresh);
}

// Nothing is listed here: the object's own path, which decides what to list, is set later by
// LinkParent.
DiskDirectory::DiskDirectory() : Derive(setup()) {}

DiskDirectory::~DiskDirectory() {
    entries_.clear();
    handles_.clear();
}

// Fills the entries according to the object's own ID. The root takes the root folders and no
// files; a path or handle ID gives a folder, whose subfolders come first and whose matching files
// follow.
com::HRESULT DiskDirectory::list() {
    auto id = spotdirs::parseFolderId(spotdirs::objectPathKey(ownPath()), kDiskProgId);
    if (!id) return com::E_FAIL;
    std::vector<spotdirs::FolderItem> folders;
    std::optional<std::string> folderPath;
    switch (id->kind) {
        case spotdirs::FolderIdKind::Root: folders = spotdirs::rootFolders(); break;
        case spotdirs::FolderIdKind::Path: folderPath = id->path; break;
        case spotdirs::FolderIdKind::Handle:
            folderPath = spotdirs::resolveFolderHandles(id->listing, id->folder);
            if (!folderPath) return com::E_FAIL;
            break;
    }
    // For the root folderPath is empty, so this is skipped and the folders found above stay.
    if (folderPath && !spotdirs::listSubFolders(*folderPath, folders)) return com::E_FAIL;

    int32_t order = 1;
    for (const auto& folder : folders) {
        uint32_t handle = handles_.add(folder.path);
        if (!handle) return com::E_FAIL;
        std::string entryId = spotdirs::handleFolderId(kDiskProgId, handles_.listing(), handle);
        // The order advances only when the entry was taken, so a refused one leaves no gap. Files
        // carry on from the folders: two folders and three files are numbered 1 to 5.
        if (entries_.insert(spotdirs::newObjectPath(spotdir::kObjectPathContainer, folder.name, order, entryId))) ++order;
    }
    if (folderPath) {
        for (const auto& file : spotdirs::listMatchingFiles(*folderPath, listingPatterns())) {
            std::string entryId = spotdirs::pathFolderId(kDiskProgId, file.path);
            int32_t attribute = file.readOnly ? spotdir::kObjectPathSpot : 0;
            std::string name = spotdirs::nameWithoutExtension(file.name);
            if (entries_.insert(spotdirs::newObjectPath(attribute, name, order, entryId))) ++order;
        }
    }
    // Set only once the whole listing is through, so after a failure the next count or enumeration
    // tries again.
    listed_ = true;
    return com::S_OK;
}

com::HRESULT DiskDirectory::GetProperty(com::BSTR bstrName, com::VARIANT* pValue) {
    if (!pValue) return com::E_POINTER;
    return com::resultOf([&]() -> com::HRESULT {
        std::string_view name = com::bstrView(bstrName);
        // An empty answer means the name is not one of the own path's properties; otherwise the
        // result, success or failure, is passed on.
        if (auto answered = ownPathProperty(name, pValue)) return *answered;
        return com::E_FAIL;
    });
}

com::HRESULT DiskDirectory::SetProperty(com::BSTR, com::VARIANT*) { return com::E_NOTIMPL; }

com::HRESULT DiskDirectory::get_Count(int32_t* plCount) {
    if (!plCount) return com::E_POINTER;
    *plCount = 0;
    return com::resultOf([&]() -> com::HRESULT {
        com::HRESULT hr = listed_ ? com::S_OK : list();
        *plCount = entries_.count();
        // The count is written even when listing failed, together with the failure code;
        // EnumObjectPath instead leaves its outputs at null and 0.
        return hr;
    });
}

com::HRESULT DiskDirectory::EnumObjectPath(spotdir::OBJECTPATH*** pppObjectPath, int32_t* plCount) {
    if (!pppObjectPath || !plCount) return com::E_POINTER;
    *pppObjectPath = nullptr;
    *plCount = 0;
    return com::resultOf([&]() -> com::HRESULT {
        com::HRESULT hr = listed_ ? com::S_OK : list();
        if (com::FAILED(hr)) return hr;
        *pppObjectPath = entries_.exportArray(plCount);
        return com::S_OK;
    });
}

// The low bit of Attribute chooses the branch: set, the entry opens as a child directory; clear,
// it must be a file and becomes a spot object.
com::HRESULT DiskDirectory::GetObject(spotdir::OBJECTPATH* pObjectPath, com::IUnknown** ppObject) {
    if (!ppObject) return com::E_POINTER;
    *ppObject = nullptr;
    if (!pObjectPath) return com::E_POINTER;
    if (pObjectPath->cbSize != spotdir::kObjectPathSize) return com::E_INVALIDARG;
    return com::resultOf([&]() -> com::HRESULT {
        auto id = spotdirs::parseFolderId(spotdirs::objectPathKey(*pObjectPath), kDiskProgId);
        if (!id) return com::E_FAIL;
        if (pObjectPath->Attribute & 1) {
            // A handle that no longer resolves is refused here; otherwise the child would be
            // handed out and fail only at its first listing.
            if (id->kind == spotdirs::FolderIdKind::Handle && !spotdirs::resolveFolderHandles(id->listing, id->folder))
                return com::E_FAIL;
            com::Ptr<DiskDirectory> child = com::make<DiskDirectory>();
            com::HRESULT hr = child->LinkParent(this, pObjectPath);
            if (com::FAILED(hr)) return hr;
            return child->QueryInterface(spotdir::ISpotContainer::iid, reinterpret_cast<void**>(ppObject));
        }
        // Files are listed under path IDs only, so a root or handle ID without the folder bit
        // cannot name one.
        if (id->kind != spotdirs::FolderIdKind::Path) return com::E_FAIL;
        return spotObjectOf(*pObjectPath, id->path, ppObject);
    });
}

// Creates a spot object and writes the file's properties into it. The put helper ignores the
// result of Write, so one refused property does not stop the rest.
com::HRESULT DiskDirectory::spotObjectOf(const spotdir::OBJECTPATH& path, const std::string& file,
                                         com::IUnknown** out) {
    com::HRESULT created = com::S_OK;
    com::Ptr<corebag::ICoreBag> spot;
    try {
        spot = com::createInstance<corebag::ICoreBag>(chartview::kSpotObjectProgId);
    } catch (...) {
        created = com::resultFromCurrentException();
    }
    // A thrown creation error returns its own code; a null object without one becomes E_FAIL.
    if (!spot) return com::FAILED(created) ? created : com::E_FAIL;
    auto put = [&](const char* name, com::Variant v) { spot->Write(name, &v); };

    FileInfo info = readFileInfo(file);
    // Both coordinates are written even without a position, as 0.
    put("Longitude", com::Variant(info.hasPosition ? info.longitude : 0));
    put("Latitude", com::Variant(info.hasPosition ? info.latitude : 0));
    if (info.hasText) put("Text", com::Variant(info.text));
    if (info.hasPosition || info.hasText) put("URL", com::Variant(info.address));

    // The kind's icon, lifted by half its height plus five pixels so that it stands on the point.
    std::error_code ec;
    // The icon follows the resolved target, so a symbolic link shows the kind of the file it leads
    // to; if resolving fails, the given path is used.
    std::string target = std::filesystem::weakly_canonical(file, ec).string();
    if (com::Ptr<com::IPictureDisp> picture = fileIconPicture(fileKindOf(ec ? file : target))) {
        put("Picture", com::Variant(static_cast<com::IDispatch*>(picture.get())));
        com::Variant stored;
        // The height is taken from the picture as the bag holds it, and only if it reads back as a
        // non-null object.
        if (com::SUCCEEDED(spot->Read("Picture", &stored, nullptr)) && stored.type() == com::VT_DISPATCH &&
            stored.pdispVal) {
            com::Variant height = com::getProperty(stored.pdispVal, com::DISPID_PICT_HEIGHT);
            height.changeType(com::VT_I4);
            // Picture heights are in hundredths of a millimetre, 2540 to the inch, against 96
            // pixels. A height of 847 halves to 423, which is 15 whole pixels; plus 5 makes 20,
            // and converting back gives 529.
            put("OffsetY", com::Variant(geostore::mulDivLow32(((height.lVal / 2) * 96) / 2540 + 5, 2540, 96)));
        }
    }

    put("Label", com::Variant(std::string(com::bstrView(path.Name))));
    put("Order", com::Variant(path.Order));
    com::Variant idCopy;
    // The ID is passed on as the variant it is, without going through text, so its type is kept.
    com::check(com::VariantCopy(&idCopy, &path.ID));
    spot->Write("ID", &idCopy);
    put("Attribute", com::Variant(path.Attribute));
    return spot->QueryInterface(com::IUnknown::iid, reinterpret_cast<void**>(out));
}

com::HRESULT DiskDirectory::Refresh() { return com::E_NOTIMPL; }

com::HRESULT DiskDirectory::Search(spotdir::RESTRICTIONSET*, spotdir::ISpotSearchStatusCallback*,
                                   spotdir::ISpotContainer** ppResult) {
    // The out pointer is cleared before the refusal, so a caller that ignores the code does not
    // find an old value there.
    if (ppResult) *ppResult = nullptr;
    return com::E_NOTIMPL;
}

}  // namespace diskdir
