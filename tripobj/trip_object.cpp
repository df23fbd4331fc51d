/*
 * Keeps a route's sections and named values in step with an XML element and handles the class's
 * COM housekeeping. Loading empties the route, reads the named values from the element, then
 * builds a section object from each matching child and appends it through AddTail. Saving runs the
 * other way: named values first, then one child element per persistable item, taken from the
 * collection's own enumerator. Loading and RemoveAll check the lock before they touch anything;
 * saving does not consult it.
 */
#include "tripobj/trip_object.h"

#include "corebag/bag_xml.h"
#include "corebag/dom/xml_dom.h"
#include "platform/com/registration.h"
#include "platform/text/ascii_case.h"

namespace tripobj {

using xmldomcom::IXMLDOMDocument;
using xmldomcom::IXMLDOMElement;
using xmldomcom::IXMLDOMNode;
using xmldomcom::IXMLDOMNodeList;

namespace {
const com::TypeLibInfo kTripObjLib{LIBID_TRIPOBJLib, "TRIPOBJLib", "1.0"};
}  // namespace

com::HRESULT TripObject::updateRegistry(bool registering, const std::string& modulePath) {
    if (registering) return com::registerTypeLib(kTripObjLib, modulePath);
    return com::unregisterTypeLib(kTripObjLib);
}

com::HRESULT TripObject::RemoveAll() {
    if (locked()) return com::E_FAIL;
    clearItems();
    return com::S_OK;
}

com::HRESULT TripObject::GetClassID(com::CLSID* out) {
    if (!out) return com::E_FAIL;
    *out = CLSID_TripObject;
    return com::S_OK;
}

com::HRESULT TripObject::queryRoot(const com::IID& riid, void** out) {
    // Caught before the base class sees it, so the base cannot answer for IPersist; the out
    // pointer is nulled, as COM expects on failure.
    if (riid == com::IPersist::iid) {
        if (!out) return com::E_POINTER;
        *out = nullptr;
        return com::E_NOINTERFACE;
    }
    return ObjectList::queryRoot(riid, out);
}

com::HRESULT TripObject::LoadXMLElement(IUnknown* element) {
    const auto e = com::Ptr<IUnknown>(element).query<IXMLDOMElement>();
    if (!e) return com::E_INVALIDARG;
    if (locked()) return com::E_FAIL;
    return com::resultOf([&]() -> com::HRESULT {
        // Both the values and the list are emptied first, so a load replaces the old content
        // instead of merging with it.
        store().clear();
        clearItems();
        com::HRESULT hr = corebag::readBag(identity(), element);
        if (com::FAILED(hr)) return hr;
        // The child list and its length are fetched anew on each pass. With children property,
        // section, section, n is 3: pass 0 is skipped, passes 1 and 2 append, and i = 3 ends the
        // loop.
        for (int32_t i = 0;; ++i) {
            com::Ptr<IXMLDOMNodeList> list;
            if (com::FAILED(e->get_childNodes(list.put())) || !list) break;
            int32_t n = 0;
            if (com::FAILED(list->get_length(&n)) || i >= n) break;
            com::Ptr<IXMLDOMNode> node;
            if (list->get_item(i, node.put()) != com::S_OK || !node) continue;
            auto child = node.query<IXMLDOMElement>();
            com::Bstr name;
            if (!child || com::FAILED(child->get_nodeName(name.put())) ||
                !text::equalsIgnoreAsciiCase(name.view(), "section"))
                continue;
            com::Ptr<corebag::IPersistMSXMLDOMElement> section;
            // A section that cannot be created is skipped, whereas a failure to load or append one
            // ends the whole load with that error.
            if (com::FAILED(corebag::createPersistable(CLSID_RouteSection, section.put())) || !section) continue;
            // Loaded before it is appended, so a section that fails to load never joins the route.
            hr = section->LoadXMLElement(child.get());
            if (com::FAILED(hr)) return hr;
            hr = AddTail(section.get());
            if (com::FAILED(hr)) return hr;
        }
        return com::S_OK;
    });
}

com::HRESULT TripObject::SaveXMLElement(IUnknown* element) {
    const auto e = com::Ptr<IUnknown>(element).query<IXMLDOMElement>();
    if (!e) return com::E_INVALIDARG;
    return com::resultOf([&]() -> com::HRESULT {
        // Lives until the lambda returns, so it also covers the nested saves of the items below.
        corebag::SaveGuard guard(identity());
        if (!guard.entered()) return com::E_UNEXPECTED;  // the route holds itself
        com::HRESULT hr = corebag::writeBag(identity(), element);
        if (com::FAILED(hr)) return hr;
        // Serves only to create child elements; they are attached to the caller's element.
        com::Ptr<IXMLDOMDocument> doc;
        hr = xmldomcom::createDocument(doc.put());
        if (com::FAILED(hr)) return hr;
        if (!doc) return com::E_FAIL;
        doc->put_async(com::VARIANT_FALSE);
        com::Ptr<IUnknown> enumUnknown;
        hr = get__NewEnum(enumUnknown.put());
        if (com::FAILED(hr)) return hr;
        auto sections = enumUnknown.query<com::IEnumUnknown>();
        if (!sections) return com::E_INVALIDARG;
        for (;;) {
            IUnknown* raw = nullptr;
            uint32_t fetched = 0;
            if (sections->Next(1, &raw, &fetched) != com::S_OK) break;
            // Next hands over a counted reference; adopting it releases it once per pass,
            // including on the continue paths.
            com::Ptr<IUnknown> item = com::Ptr<IUnknown>::adopt(raw);
            if (fetched == 0 || !item) continue;
            auto persist = item.query<corebag::IPersistMSXMLDOMElement>();
            if (!persist) continue;
            com::Ptr<IXMLDOMElement> child;
            // The interface decides the tag: an item with INodeCollection2 becomes "section", and
            // any other persistable item "object", a name the loading loop passes over.
            hr = doc->createElement(item.query<INodeCollection2>() ? "section" : "object", child.put());
            if (com::FAILED(hr)) return hr;
            if (!child) return com::E_FAIL;
            hr = persist->SaveXMLElement(child.get());
            if (com::FAILED(hr)) return hr;
            hr = e->appendChild(child.get(), nullptr);
            if (com::FAILED(hr)) return hr;
        }
        return com::S_OK;
    });
}

}  // namespace tripobj
