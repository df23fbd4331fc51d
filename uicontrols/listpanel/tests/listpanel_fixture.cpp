/*
 * Builds the COM objects the tests write to the controls, and reads collections back for
 * comparison. Bag items and ordinary collections are created by program id, so those classes must
 * be registered before a helper is called. Two classes defined here cover what the real ones do
 * not offer: an object without a property bag, and a collection that fails at a chosen position.
 * The helpers return interface pointers that keep their object alive, and `itemsOf` goes the other
 * way, reading by count and 1-based index.
 */
#include "listpanel_fixture.h"

#include "platform/com/class_registry.h"
#include "platform/com/gui/ole_picture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>

namespace lp_testing {

Ptr<com::IUnknown> bagItem(const com::Variant& name, const com::Variant& icon) {
    auto bag = com::createInstance<corebag::ICoreBag>("qRC.Cartix.Core.CoreBagObject.5");
    // An empty variant is not written at all, so the bag exists but lacks the property. That is
    // how a test gets an item with no name.
    if (!name.isEmpty()) {
        // `Write` takes a pointer to a variant it may change, so it gets a copy of the const
        // argument.
        com::Variant v = name;
        com::check(bag->Write("Name", &v));
    }
    if (!icon.isEmpty()) {
        com::Variant v = icon;
        com::check(bag->Write("Icon", &v));
    }
    return bag.query<com::IUnknown>();
}

Ptr<com::IUnknown> collectionOf(const std::vector<Ptr<com::IUnknown>>& items, const std::string& name) {
    auto c = com::createInstance<corebag::IObjectCollection2>("qRC.Cartix.Core.ObjectCollection.5");
    // Added at the tail, so element i of the vector ends up at position i + 1.
    for (const auto& item : items) com::check(c->AddTail(item.get()));
    if (!name.empty()) {
        com::Variant v(name);
        // The name goes into the collection's own property bag, which makes it look like a named
        // item to its parent collection.
        com::check(c.query<corebag::ICoreBag>()->Write("Name", &v));
    }
    return c.query<com::IUnknown>();
}

Ptr<com::IDispatch> solidPicture(QRgb colour, QSize size) {
    QImage image(size, QImage::Format_ARGB32);
    // The value is stored with its alpha; colours made by `qRgb` have alpha 255 and give an opaque
    // picture.
    image.fill(colour);
    return Ptr<com::IDispatch>(com::createPicture(image).get());
}

namespace {

struct DPlain : com::IDispatch {
    static constexpr com::IID iid = com::guid("{4F8B2D61-0C3A-4E75-9B12-6A7D5E3C1F01}");
};

// Has a dispatch interface but no property bag. Its one property has id 1 and not 0, the id of a
// default value, so the object cannot be turned into a text.
class PlainObject : public com::Object<PlainObject, DPlain> {
public:
    static constexpr com::ClassInfo classInfo{.clsid = com::guid("{4F8B2D61-0C3A-4E75-9B12-6A7D5E3C1F02}"),
                                              .name = "PlainObject"};
    int32_t one() const { return 1; }
    static constexpr auto members = com::members(com::property(1, "One", &PlainObject::one));
};

class FailingCollection : public com::Object<FailingCollection, corebag::IObjectCollection, corebag::ICoreBag> {
public:
    static constexpr com::ClassInfo classInfo{.clsid = com::guid("{4F8B2D61-0C3A-4E75-9B12-6A7D5E3C1F03}"),
                                              .name = "FailingCollection"};
    int32_t count() const { return count_; }
    static constexpr auto members = com::members(com::property(1, "Count", &FailingCollection::count));

    // Has to run once, right after creation; before it the collection is empty. `calls` is
    // borrowed and may be null, otherwise the counter must outlive this object.
    void setUp(int32_t count, int32_t failAt, com::HRESULT failure, int* calls, const std::string& name) {
        name_ = name;
        count_ = count;
        failAt_ = failAt;
        failure_ = failure;
        calls_ = calls;
        for (int32_t i = 1; i <= count; ++i) items_.push_back(bagItem("item " + std::to_string(i)));
    }
    com::HRESULT get__NewEnum(com::IUnknown** out) override { return com::E_NOTIMPL; }
    com::HRESULT get_Item(int32_t index, com::IUnknown** out) override {
        // Counted before any check, so failing and out-of-range reads are included.
        if (calls_) ++*calls_;
        if (!out) return com::E_POINTER;
        *out = nullptr;
        // Tested before the range: with a count of 5 and `failAt` 6, index 6 gives the chosen
        // failure and not E_FAIL.
        if (index == failAt_) return failure_;
        if (index < 1 || index > count_) return com::E_FAIL;
        return items_[static_cast<std::size_t>(index - 1)].copyTo(out);
    }
    com::HRESULT put_Item(int32_t, com::IUnknown*) override { return com::E_NOTIMPL; }
    // Its own name, like a collection of the core objects; without one it answers no property bag.
    com::HRESULT Read(const char* name, com::VARIANT* value, com::IErrorLog*) override {
        if (!value) return com::E_POINTER;
        if (std::string_view(name) == "Name") {
            com::Variant text(name_);
            // The caller needs a copy of its own, because `text` ends with this block.
            return com::VariantCopy(value, &text);
        }
        // Other names succeed too and leave the caller's variant as it was.
        return com::S_OK;
    }
    com::HRESULT Write(const char*, com::VARIANT*) override { return com::S_OK; }
    com::HRESULT queryRoot(com::REFIID riid, void** out) override {
        // The class implements the bag interface in any case, so a nameless collection has to
        // refuse it here.
        if (riid == corebag::ICoreBag::iid && name_.empty()) {
            if (out) *out = nullptr;
            return com::E_NOINTERFACE;
        }
        return Object::queryRoot(riid, out);
    }
    com::HRESULT get_Count(int32_t* out) override {
        if (!out) return com::E_POINTER;
        *out = count_;
        return com::S_OK;
    }

private:
    int32_t count_ = 0;
    int32_t failAt_ = 0;
    com::HRESULT failure_ = com::E_FAIL;
    int* calls_ = nullptr;
    std::string name_;
    std::vector<Ptr<com::IUnknown>> items_;
};

}  // namespace

Ptr<com::IUnknown> plainObject() {
    auto p = com::make<PlainObject>();
    return Ptr<com::IUnknown>(static_cast<DPlain*>(p.get()));
}

Ptr<com::IUnknown> failingCollection(int32_t count, int32_t failAt, com::HRESULT failure, int* itemCalls,
                                     const std::string& name) {
    auto c = com::make<FailingCollection>();
    c->setUp(count, failAt, failure, itemCalls, name);
    // The class has two interface bases; the cast names the one whose IUnknown is handed out.
    return Ptr<com::IUnknown>(static_cast<corebag::IObjectCollection*>(c.get()));
}

std::vector<Ptr<com::IUnknown>> itemsOf(com::IUnknown* collection) {
    std::vector<Ptr<com::IUnknown>> out;
    Ptr<corebag::IObjectCollection> c;
    // Null and objects that are no collection give an empty list, so callers can pass a property's
    // answer straight in.
    if (!collection || collection->QueryInterface(corebag::IObjectCollection::iid, c.putVoid()) != com::S_OK) return out;
    int32_t n = 0;
    com::check(c->get_Count(&n));
    for (int32_t i = 1; i <= n; ++i) {
        Ptr<com::IUnknown> item;
        com::check(c->get_Item(i, item.put()));
        out.push_back(item);
    }
    return out;
}

}  // namespace lp_testing
