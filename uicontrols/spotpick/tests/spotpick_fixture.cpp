/*
 * Builds in-memory test doubles for a tree of spot containers and the objects inside them. A
 * container keeps its children as a list of entries, hands them out as task-memory path records,
 * and turns a record back into an object by comparing the id text. Spot objects keep named values
 * in a property bag and find their picture either directly or through a shared table keyed by
 * label. While a SpotObjectClass exists, the same spot class can also be created by class id.
 * Flags on containers and entries force chosen calls to fail, and counters record how often
 * listing and lookup were requested.
 */
#include "spotpick_fixture.h"

#include "platform/com/class_factory.h"
#include "platform/com/class_registry.h"
#include "platform/com/gui/icon.h"
#include "platform/com/gui/ole_picture.h"
#include "platform/com/property_bag.h"
#include "uicontrols/spotpick/object_path.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>

#include <cstring>

namespace sp_testing {

Ptr<com::IDispatch> iconPicture(QRgb colour, QSize size) {
    QImage image(size, QImage::Format_ARGB32);
    // The colour is stored as a raw ARGB pixel, so its alpha byte counts: 0xffff0000 gives opaque
    // red, while 0x00ff0000 gives a fully transparent image.
    image.fill(colour);
    // The temporary picture pointer drops its reference when this statement ends, so the returned
    // Ptr has to hold one of its own.
    return Ptr<com::IDispatch>(com::createIconPicture(com::IconHandle(image)).get());
}

Ptr<com::IDispatch> bitmapPicture(QRgb colour, QSize size) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    return Ptr<com::IDispatch>(com::createPicture(image).get());
}

namespace {

constexpr com::CLSID kSpotStandInClsid = com::guid("{8E0C7A51-3F2B-4D1E-9A64-2B7C5D8E1F03}");

struct DSpotStandIn : com::IDispatch {
    static constexpr com::IID iid = com::guid("{8E0C7A51-3F2B-4D1E-9A64-2B7C5D8E1F04}");
};

class SpotStandIn : public com::Object<SpotStandIn, DSpotStandIn, com::IPropertyBag> {
public:
    static constexpr com::ClassInfo classInfo{.clsid = kSpotStandInClsid,
                                              .name = "SpotStandIn",
                                              .progId = "lumvix.SpotObject",
                                              .description = "spot object stand-in"};

    // A picture set directly wins. Otherwise the "Label" value is looked up in the shared table on
    // each call and the result is not cached, so a picture registered after the object was created
    // is still found. No label or no match gives null.
    Ptr<com::IDispatch> picture() const {
        if (picture_) return picture_;
        auto it = values_.find("Label");
        if (it == values_.end()) return nullptr;
        auto found = SpotObjectClass::pictures().find(it->second.toString());
        return found == SpotObjectClass::pictures().end() ? nullptr : found->second;
    }
    static constexpr auto members = com::members(com::property(26, "Picture", &SpotStandIn::picture));

    // A name that was never written succeeds with an empty variant, so the status alone does not
    // tell a caller whether the value exists.
    com::HRESULT Read(const char* name, com::VARIANT* value, com::IErrorLog*) override {
        if (!value) return com::E_POINTER;
        auto it = values_.find(name);
        if (it == values_.end()) {
            com::VariantInit(value);
            return com::S_OK;
        }
        return com::VariantCopy(value, &it->second);
    }
    com::HRESULT Write(const char* name, com::VARIANT* value) override {
        if (!value) return com::E_POINTER;
        values_[name] = com::Variant(*value);
        return com::S_OK;
    }

    Ptr<com::IDispatch> picture_;
    std::map<std::string, com::Variant> values_;
};

struct DPlain : com::IDispatch {
    static constexpr com::IID iid = com::guid("{8E0C7A51-3F2B-4D1E-9A64-2B7C5D8E1F05}");
};

// Offers neither a Picture property nor a property bag, unlike SpotStandIn.
class PlainObject : public com::Object<PlainObject, DPlain> {
public:
    static constexpr com::ClassInfo classInfo{.clsid = com::guid("{8E0C7A51-3F2B-4D1E-9A64-2B7C5D8E1F06}"),
                                              .name = "PlainObject"};
    int32_t one() const { return 1; }
    static constexpr auto members = com::members(com::property(1, "One", &PlainObject::one));
};

// A task-memory record of the directory contract.
spotdir::OBJECTPATH* newPath(int32_t attribute, const std::string& name, int32_t order, const std::string& id) {
    spotdir::OBJECTPATH record{};
    record.cbSize = spotdir::kObjectPathSize;
    record.Attribute = attribute;
    record.Order = order;
    com::Bstr text(name);
    // The record only borrows its string and key from the locals text and key, which free them on
    // return. The duplicate made below must therefore own separate copies, and the record itself
    // must not be cleared.
    record.Name = text.get();
    com::Variant key;
    // An empty id leaves the key without a string, which idText reads back as empty text, so such
    // an entry still matches itself in GetObject.
    if (!id.empty()) key = com::Variant(id);
    std::memcpy(&record.ID, static_cast<com::VARIANT*>(&key), sizeof(com::VARIANT));
    return dirclient::DuplicateObjectPath(&record);
}

std::string idText(const spotdir::OBJECTPATH* path) {
    if (!path || path->ID.vt != com::VT_BSTR) return {};
    return std::string(com::bstrView(path->ID.bstrVal));
}

}  // namespace

Ptr<com::IUnknown> spotObject(const std::string& label, const Ptr<com::IDispatch>& picture) {
    auto spot = com::make<SpotStandIn>();
    com::Variant text(label);
    spot->Write("Label", &text);
    spot->picture_ = picture;
    // SpotStandIn reaches IUnknown through both its dispatch interface and its property bag, so
    // the cast picks one route; without it the conversion is ambiguous.
    return Ptr<com::IUnknown>(static_cast<DSpotStandIn*>(spot.get()));
}

SpotObjectClass::SpotObjectClass() {
    // Non-fatal checks are used because GoogleTest's fatal assertions cannot be used in a
    // constructor.
    EXPECT_EQ(com::registerClass(SpotStandIn::classInfo, "/proc/self/exe"), com::S_OK);
    auto factory = com::makeClassFactory<SpotStandIn>();
    EXPECT_EQ(com::CoRegisterClassObject(kSpotStandInClsid, factory.get(), com::CLSCTX_INPROC_SERVER, 0, &cookie_),
              com::S_OK);
}

SpotObjectClass::~SpotObjectClass() {
    com::CoRevokeClassObject(cookie_);
    // The table is static and outlives this object, so pictures left in it would show up in later
    // tests.
    pictures().clear();
}

std::map<std::string, Ptr<com::IDispatch>>& SpotObjectClass::pictures() {
    static std::map<std::string, Ptr<com::IDispatch>> p;
    return p;
}

Ptr<MemoryContainer> memoryContainer(const std::string& name, const std::string& id) {
    auto c = com::make<MemoryContainer>();
    c->name = name;
    c->id = id;
    return c;
}

// Adds no reference: the pointer is good only while some Ptr keeps the container alive.
ISpotContainer* asContainer(const Ptr<MemoryContainer>& c) { return static_cast<ISpotContainer*>(c.get()); }
Ptr<com::IUnknown> asUnknown(const Ptr<MemoryContainer>& c) { return Ptr<com::IUnknown>(asContainer(c)); }

// The parent's entry holds a reference to the child and its own copy of name, id and order.
// Changing those fields on the child later alters what its GetObjectPath reports, not what the
// parent lists.
Ptr<MemoryContainer> MemoryContainer::addFolder(const std::string& folderName, const std::string& folderId,
                                                int32_t folderOrder) {
    Ptr<MemoryContainer> child = memoryContainer(folderName, folderId);
    child->order = folderOrder;
    child->parentLink = this;
    entries.push_back({folderName, folderId, folderOrder, true, asUnknown(child), false});
    return child;
}

void MemoryContainer::addSpot(const std::string& spotName, const std::string& spotId, int32_t spotOrder,
                              const Ptr<com::IDispatch>& picture) {
    // The name doubles as the label. With a null picture, a spot named "A" shows whatever
    // pictures() holds under "A".
    entries.push_back({spotName, spotId, spotOrder, false, spotObject(spotName, picture), false});
}

// Searches direct entries only, not nested folders, and the first of any duplicate ids wins. The
// reference points into the entry list, so do not keep it across a later addFolder or addSpot.
MemoryEntry& MemoryContainer::entry(const std::string& wanted) {
    for (MemoryEntry& e : entries)
        if (e.id == wanted) return e;
    throw std::out_of_range(wanted);
}

com::HRESULT MemoryContainer::GetProperty(com::BSTR property, com::VARIANT* value) {
    if (!value) return com::E_POINTER;
    com::VariantInit(value);
    const std::string_view wanted = com::bstrView(property);
    if (wanted == "Name") {
        // Detaching hands the value to the caller, who must clear it; the temporary then has
        // nothing left to free.
        com::Variant(name).detach(value);
        return com::S_OK;
    }
    if (wanted == "Icon" && icon) {
        com::Variant(icon).detach(value);
        return com::S_OK;
    }
    return com::E_INVALIDARG;
}

com::HRESULT MemoryContainer::GetObjectPath(spotdir::OBJECTPATH** path) {
    if (!path) return com::E_POINTER;
    *path = nullptr;
    if (failOwnPath) return com::E_FAIL;
    *path = newPath(attribute, name, order, id);
    return *path ? com::S_OK : com::E_OUTOFMEMORY;
}

com::HRESULT MemoryContainer::get_Count(int32_t* count) {
    if (!count) return com::E_POINTER;
    *count = static_cast<int32_t>(entries.size());
    return com::S_OK;
}

com::HRESULT MemoryContainer::EnumObjectPath(spotdir::OBJECTPATH*** paths, int32_t* count) {
    if (!paths || !count) return com::E_POINTER;
    // Counted before the forced failure, so failed listings are included, but calls rejected for
    // null arguments are not.
    ++calls.enumObjectPath;
    *paths = nullptr;
    *count = 0;
    if (failEnum) return com::E_FAIL;
    // An empty container is a success with a null array and a count of zero.
    if (entries.empty()) return com::S_OK;
    // The array and each record in it are separate task-memory allocations that pass to the
    // caller.
    auto** array = static_cast<spotdir::OBJECTPATH**>(com::CoTaskMemAlloc(sizeof(void*) * entries.size()));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const MemoryEntry& e = entries[i];
        array[i] = newPath(e.folder ? spotdir::kObjectPathContainer : spotdir::kObjectPathSpot, e.name, e.order, e.id);
    }
    *paths = array;
    *count = static_cast<int32_t>(entries.size());
    return com::S_OK;
}

com::HRESULT MemoryContainer::GetObject(spotdir::OBJECTPATH* path, com::IUnknown** object) {
    if (!object) return com::E_POINTER;
    *object = nullptr;
    ++calls.getObject;
    const std::string wanted = idText(path);
    for (const MemoryEntry& e : entries) {
        if (e.id != wanted) continue;
        // Lets an entry appear in the listing and yet fail to open, while its siblings still work.
        if (e.failGetObject) return com::E_FAIL;
        return e.object.copyTo(object);
    }
    return com::E_FAIL;
}

com::HRESULT MemoryContainer::GetParent(ISpotContainer** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    if (failParent) return com::E_FAIL;
    // A root answers with a success code and a null pointer, so callers must test the pointer or
    // compare with S_OK.
    if (!parentLink) return com::S_FALSE;
    *out = parentLink;
    // The caller receives its own reference and must release it.
    parentLink->AddRef();
    return com::S_OK;
}

Ptr<com::IUnknown> plainObject() {
    auto p = com::make<PlainObject>();
    return Ptr<com::IUnknown>(static_cast<DPlain*>(p.get()));
}

}  // namespace sp_testing
