/*
 * Copies named values and collection items between COM objects and the children of a DOM element.
 * Reading walks the children by index through childAt until it reports the end. Writing walks an
 * enumerator, creates elements from a scratch document of its own and appends them to the caller's
 * element. Items load and save themselves through IPersistMSXMLDOMElement, so nested objects can
 * lead back into these routines. Nested saves share a per-thread list of the objects being saved,
 * which SaveGuard uses to stop cycles.
 */
#include "corebag/bag_xml.h"

#include "corebag/dom/variant_text.h"
#include "corebag/dom/xml_dom.h"
#include "platform/com/enumerators.h"
#include "platform/com/exceptions.h"
#include "platform/text/ascii_case.h"

#include <algorithm>
#include <vector>

namespace corebag {

using xmldomcom::IXMLDOMDocument;
using xmldomcom::IXMLDOMElement;
using xmldomcom::IXMLDOMNode;
using xmldomcom::IXMLDOMNodeList;

namespace {

// Class context the routines create items with (in-process, handler, local and remote server).
constexpr uint32_t kItemContext = 0x17;

// The result of QueryInterface is dropped: a null object and a missing interface both come back as
// an empty pointer, which the callers test.
template <class I>
com::Ptr<I> queryOf(IUnknown* p) {
    com::Ptr<I> r;
    if (p) p->QueryInterface(I::iid, r.putVoid());
    return r;
}

com::HRESULT newDocument(com::Ptr<IXMLDOMDocument>& doc) {
    com::HRESULT hr = xmldomcom::createDocument(doc.put());
    if (com::FAILED(hr)) return hr;
    // A success code without a document becomes E_FAIL, so callers may use doc after S_OK without
    // testing it.
    if (!doc) return com::E_FAIL;
    doc->put_async(com::VARIANT_FALSE);
    return com::S_OK;
}

// The index-th child if it is an element, with its name; the child list is asked again each time.
struct ChildElement {
    // Good only after Step::Element. On Skip or End the fields may still hold an earlier child,
    // since one object is reused for the whole walk.
    com::Ptr<IXMLDOMElement> element;
    std::string name;
};
enum class Step { End, Skip, Element };
// A child list or length that cannot be had counts as End, so such an element reads as empty. A
// single unusable node is Skip, and the walk goes on: for a text node followed by one element,
// indexes 0, 1 and 2 give Skip, Element and End.
Step childAt(IXMLDOMElement* parent, int32_t index, ChildElement& out) {
    com::Ptr<IXMLDOMNodeList> list;
    if (com::FAILED(parent->get_childNodes(list.put())) || !list) return Step::End;
    int32_t length = 0;
    if (com::FAILED(list->get_length(&length)) || index >= length) return Step::End;
    com::Ptr<IXMLDOMNode> node;
    if (list->get_item(index, node.put()) != com::S_OK || !node) return Step::Skip;
    xmldomcom::DOMNodeType type{};
    if (com::FAILED(node->get_nodeType(&type)) || type != xmldomcom::NODE_ELEMENT) return Step::Skip;
    out.element = node.query<IXMLDOMElement>();
    com::Bstr name;
    if (!out.element || com::FAILED(node->get_nodeName(name.put()))) return Step::Skip;
    out.name = name.str();
    return Step::Element;
}

com::HRESULT setAttribute(IXMLDOMElement* e, const char* name, const com::Variant& value) {
    return e->setAttribute(name, value);
}

}  // namespace

namespace {
// Identities of the objects being saved on this thread, outermost first; no references are held.
thread_local std::vector<IUnknown*> savingNow;
}  // namespace

// Asks for IUnknown because COM gives the same pointer for it whichever interface is asked, so two
// interfaces of one object compare equal.
SaveGuard::SaveGuard(IUnknown* object) {
    com::Ptr<IUnknown> id;
    if (object) object->QueryInterface(IUnknown::iid, id.putVoid());
    identity_ = id.get();  // compared only, while the caller holds the object
    if (std::find(savingNow.begin(), savingNow.end(), identity_) != savingNow.end()) return;
    savingNow.push_back(identity_);
    entered_ = true;
}

SaveGuard::~SaveGuard() {
    // Removes the last entry, which is this guard's own only while guards are destroyed in reverse
    // order of creation, as locals are.
    if (entered_) savingNow.pop_back();
}

bool isElement(IUnknown* element) { return static_cast<bool>(queryOf<IXMLDOMElement>(element)); }

com::HRESULT createPersistable(const com::CLSID& clsid, IPersistMSXMLDOMElement** out) {
    return com::CoCreateInstance(clsid, nullptr, kItemContext, IPersistMSXMLDOMElement::iid,
                                 reinterpret_cast<void**>(out));
}

com::HRESULT readBag(IUnknown* bagUnknown, IUnknown* elementUnknown) {
    auto bag = queryOf<ICoreBag>(bagUnknown);
    auto element = queryOf<IXMLDOMElement>(elementUnknown);
    if (!bag || !element) return com::E_INVALIDARG;
    return com::resultOf([&] {
        ChildElement child;
        for (int32_t i = 0;; ++i) {
            Step step = childAt(element.get(), i, child);
            if (step == Step::End) break;
            if (step == Step::Skip || !text::equalsIgnoreAsciiCase(child.name, "property")) continue;
            com::Variant name, vtype, value;
            child.element->getAttribute("name", name.put());
            child.element->getAttribute("vtype", vtype.put());
            child.element->getAttribute("value", value.put());
            if (name.vt != com::VT_BSTR) continue;  // a property needs a name
            // A null variant means there is no vtype attribute, and the value then stays as read.
            // With vtype="3" and value="42", type.iVal becomes 3 (VT_I4) and typed holds the
            // integer 42.
            if (vtype.vt != com::VT_NULL) {
                com::Variant type;
                if (com::FAILED(com::VariantChangeType(&type, &vtype, 0, com::VT_I2))) continue;
                com::Variant typed;
                if (com::FAILED(xmldomcom::variantFromText(value, static_cast<com::VARTYPE>(type.iVal), typed)))
                    continue;
                value = std::move(typed);
            }
            bag->Write(name.toString().c_str(), &value);
        }
    });
}

com::HRESULT writeBag(IUnknown* bagUnknown, IUnknown* elementUnknown) {
    auto bag = queryOf<ICoreBag>(bagUnknown);
    auto element = queryOf<IXMLDOMElement>(elementUnknown);
    if (!bag || !element) return com::E_INVALIDARG;
    return com::resultOf([&]() -> com::HRESULT {
        com::Ptr<IXMLDOMDocument> doc;
        com::HRESULT hr = newDocument(doc);
        if (com::FAILED(hr)) return hr;
        auto names = queryOf<IPropertyNameCollection>(bagUnknown);
        if (!names) return com::E_INVALIDARG;
        com::Ptr<IUnknown> enumUnknown;
        hr = names->EnumPropertyName(enumUnknown.put());
        if (com::FAILED(hr)) return hr;
        auto names2 = enumUnknown.query<com::IEnumString>();
        if (!names2) return com::E_FAIL;
        // Every property is made before any is appended: a value that cannot be written leaves the
        // element as it was.
        std::vector<com::Ptr<IXMLDOMElement>> made;
        for (;;) {
            char* raw = nullptr;
            uint32_t fetched = 0;
            if (names2->Next(1, &raw, &fetched) != com::S_OK || fetched == 0) break;
            // The name was allocated for this caller; the owner frees it on each way out,
            // including the early returns and an exception.
            std::unique_ptr<char, void (*)(void*)> owned(raw, com::CoTaskMemFree);
            com::Variant value;
            bag->Read(raw, value.put(), nullptr);
            com::Ptr<IXMLDOMElement> property;
            hr = doc->createElement("property", property.put());
            if (com::FAILED(hr)) return hr;
            if (!property) return com::E_FAIL;
            // An integer 42 held as VT_I4 gives vtype="3" and value="42", which readBag turns back
            // into VT_I4. A null name is written as an empty one. The first failing attribute ends
            // the call with its own code.
            if (com::FAILED(hr = setAttribute(property.get(), "name", com::Variant(raw ? raw : ""))) ||
                com::FAILED(hr = setAttribute(property.get(), "vtype", com::Variant(int32_t{value.vt}))) ||
                com::FAILED(hr = setAttribute(property.get(), "value", value)))
                return hr;
            made.push_back(std::move(property));
        }
        for (auto& p : made) {
            hr = element->appendChild(p.get(), nullptr);
            if (com::FAILED(hr)) return hr;
        }
        return com::S_OK;
    });
}

com::HRESULT readItems(IUnknown* collectionUnknown, IUnknown* elementUnknown) {
    auto collection = queryOf<IObjectCollection2>(collectionUnknown);
    auto element = queryOf<IXMLDOMElement>(elementUnknown);
    if (!collection || !element) return com::E_INVALIDARG;
    return com::resultOf([&]() -> com::HRESULT {
        ChildElement child;
        for (int32_t i = 0;; ++i) {
            Step step = childAt(element.get(), i, child);
            if (step == Step::End) break;
            if (step == Step::Skip) continue;
            com::CLSID clsid;
            if (text::equalsIgnoreAsciiCase(child.name, "objectcollection"))
                clsid = CLSID_ObjectCollection;
            else if (text::equalsIgnoreAsciiCase(child.name, "corebag") ||
                     text::equalsIgnoreAsciiCase(child.name, "propertybag"))
                clsid = CLSID_CoreBagObject;
            else
                continue;
            com::Ptr<IPersistMSXMLDOMElement> item;
            if (com::FAILED(createPersistable(clsid, item.put())) || !item) continue;
            // The item loads before it is added, so one that fails never enters the collection;
            // items added earlier stay.
            com::HRESULT hr = item->LoadXMLElement(child.element.get());
            if (com::FAILED(hr)) return hr;
            hr = collection->AddTail(item.get());
            if (com::FAILED(hr)) return hr;
        }
        return com::S_OK;
    });
}

com::HRESULT writeItems(IUnknown* collectionUnknown, IUnknown* elementUnknown) {
    auto collection = queryOf<IObjectCollection2>(collectionUnknown);
    auto element = queryOf<IXMLDOMElement>(elementUnknown);
    if (!collection || !element) return com::E_INVALIDARG;
    return com::resultOf([&]() -> com::HRESULT {
        // Held until the whole collection is written. If saving an item comes back here for the
        // same collection on this thread, the inner guard is not entered and that inner call
        // answers E_UNEXPECTED.
        SaveGuard guard(collectionUnknown);
        if (!guard.entered()) return com::E_UNEXPECTED;
        com::Ptr<IXMLDOMDocument> doc;
        com::HRESULT hr = newDocument(doc);
        if (com::FAILED(hr)) return hr;
        com::Ptr<IUnknown> enumUnknown;
        hr = collection->get__NewEnum(enumUnknown.put());
        if (com::FAILED(hr)) return hr;
        auto items = enumUnknown.query<com::IEnumUnknown>();
        if (!items) return com::E_INVALIDARG;
        for (;;) {
            IUnknown* raw = nullptr;
            uint32_t fetched = 0;
            hr = items->Next(1, &raw, &fetched);
            if (hr != com::S_OK) break;
            // Next hands over a reference; adopt takes it without adding another, so it is
            // released at the end of each pass.
            com::Ptr<IUnknown> item = com::Ptr<IUnknown>::adopt(raw);
            if (fetched == 0 || !item) continue;
            auto persist = item.query<IPersistMSXMLDOMElement>();
            if (!persist) continue;
            // IObjectCollection is asked first because a collection may also offer ICoreBag.
            // Written as "corebag", it would come back from readItems as a CoreBagObject.
            const char* name = item.query<IObjectCollection>() ? "objectcollection"
                               : item.query<ICoreBag>()         ? "corebag"
                                                                : "object";
            com::Ptr<IXMLDOMElement> child;
            hr = doc->createElement(name, child.put());
            if (com::FAILED(hr)) return hr;
            if (!child) return com::E_FAIL;
            // The child is filled before it is attached, so an item that fails to save leaves no
            // partial element behind.
            hr = persist->SaveXMLElement(child.get());
            if (com::FAILED(hr)) return hr;
            hr = element->appendChild(child.get(), nullptr);
            if (com::FAILED(hr)) return hr;
        }
        return com::S_OK;
    });
}

}  // namespace corebag
