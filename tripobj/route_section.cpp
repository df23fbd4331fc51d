/*
 * Keeps an ordered list of route nodes, by value and behind one mutex, and offers it through
 * vtable calls, throwing Automation wrappers and an enumerator over the live list. Callers count
 * from 1, the vector from 0. A locked section refuses changes but can still be read and saved.
 * Loading empties the named values and the nodes, reads the values through the bag and then
 * appends nodes from the XML; saving writes the same two parts in that order.
 */
#include "tripobj/route_section.h"

#include "corebag/bag_xml.h"
#include "corebag/dom/xml_dom.h"
#include "platform/com/exceptions.h"
#include "platform/com/record.h"
#include "platform/text/ascii_case.h"

namespace tripobj {

using xmldomcom::IXMLDOMDocument;
using xmldomcom::IXMLDOMElement;
using xmldomcom::IXMLDOMNode;
using xmldomcom::IXMLDOMNodeList;

namespace {

// The child elements of parent named `name` (without regard to case), in order.
std::vector<com::Ptr<IXMLDOMElement>> childElements(IXMLDOMElement* parent, std::string_view name) {
    std::vector<com::Ptr<IXMLDOMElement>> result;
    com::Ptr<IXMLDOMNodeList> list;
    if (com::FAILED(parent->get_childNodes(list.put())) || !list) return result;
    int32_t n = 0;
    list->get_length(&n);
    for (int32_t i = 0; i < n; ++i) {
        com::Ptr<IXMLDOMNode> node;
        if (list->get_item(i, node.put()) != com::S_OK || !node) continue;
        // Text and comment children are not elements, so the query gives null for them and they
        // are passed over.
        auto e = node.query<IXMLDOMElement>();
        if (!e) continue;
        com::Bstr nodeName;
        if (com::FAILED(e->get_nodeName(nodeName.put()))) continue;
        if (text::equalsIgnoreAsciiCase(nodeName.view(), name)) result.push_back(std::move(e));
    }
    return result;
}

// An attribute as a 32-bit integer; a missing one reads as `missing` when given.
bool integerAttribute(IXMLDOMElement* e, const char* name, std::optional<int32_t> missing, int32_t& out) {
    com::Variant value;
    e->getAttribute(name, value.put());
    // An absent attribute arrives as VT_NULL. Without a default it goes on to the conversion,
    // which fails for null. An empty string is not null, so junction="" fails too instead of
    // taking the default 0.
    if (value.vt == com::VT_NULL && missing) {
        out = *missing;
        return true;
    }
    com::Variant converted;
    if (com::FAILED(com::VariantChangeType(&converted, &value, 0, com::VT_I4))) return false;
    out = converted.lVal;
    return true;
}

}  // namespace

com::HRESULT RouteSection::get__NewEnum(IUnknown** out) {
    // The enumerator reads through itemCount and copyItemAt, not from a snapshot, so nodes added
    // after its creation are still reached.
    return corebag::newLiveEnumerator<IEnumROUTENODE, ROUTENODE>(this, identity(), out);
}

com::HRESULT RouteSection::get_Item(int32_t index, ROUTENODE* out) {
    if (!out) return com::E_POINTER;
    std::lock_guard lock(mutex_);
    if (nodes_.empty()) return com::E_FAIL;
    // Every index up to 1 means the first node: -3, 0 and 1 read slot 0, and 3 reads slot 2.
    // Testing before the cast keeps a negative index from becoming a huge size_t.
    std::size_t at = index <= 1 ? 0 : static_cast<std::size_t>(index) - 1;
    if (at >= nodes_.size()) return com::E_FAIL;
    *out = nodes_[at];
    return com::S_OK;
}

com::HRESULT RouteSection::put_Item(int32_t index, ROUTENODE node) {
    std::lock_guard lock(mutex_);
    // Writing has no fallback to the first node as get_Item has. The range is tested before the
    // lock, so index 0 gives E_INVALIDARG even on a locked section.
    if (index <= 0 || static_cast<std::size_t>(index) > nodes_.size()) return com::E_INVALIDARG;
    if (locked()) return com::E_FAIL;
    nodes_[index - 1] = node;
    return com::S_OK;
}

com::HRESULT RouteSection::get_Count(int32_t* out) {
    if (!out) return com::E_POINTER;
    std::lock_guard lock(mutex_);
    *out = static_cast<int32_t>(nodes_.size());
    return com::S_OK;
}

com::HRESULT RouteSection::Add(ROUTENODE node) {
    if (locked()) return com::E_FAIL;
    // push_back can throw when memory runs out, so it runs inside resultOf, which supplies the
    // HRESULT to return.
    return com::resultOf([&] {
        std::lock_guard lock(mutex_);
        nodes_.push_back(node);
    });
}

com::HRESULT RouteSection::Remove(ROUTENODE) { return com::E_NOTIMPL; }

// Empties the nodes only; the named values sit in the bag's store and stay.
com::HRESULT RouteSection::RemoveAll() {
    if (locked()) return com::E_FAIL;
    std::lock_guard lock(mutex_);
    nodes_.clear();
    return com::S_OK;
}

com::HRESULT RouteSection::GetClassID(com::CLSID* out) {
    if (!out) return com::E_FAIL;
    *out = CLSID_RouteSection;
    return com::S_OK;
}

// Refuses IPersist before the base class sees the request, and clears *out as a failed
// QueryInterface must. GetClassID stays reachable through IPersistMSXMLDOMElement.
com::HRESULT RouteSection::queryRoot(const com::IID& riid, void** out) {
    if (riid == com::IPersist::iid) {
        if (!out) return com::E_POINTER;
        *out = nullptr;
        return com::E_NOINTERFACE;
    }
    return BagObject::queryRoot(riid, out);
}

// The element and the lock are checked before anything is cleared, so a load refused there changes
// nothing. After that point the old content is gone, even when readBag fails.
com::HRESULT RouteSection::LoadXMLElement(IUnknown* element) {
    const auto e = com::Ptr<IUnknown>(element).query<IXMLDOMElement>();
    if (!e) return com::E_INVALIDARG;
    if (locked()) return com::E_FAIL;
    return com::resultOf([&]() -> com::HRESULT {
        store().clear();
        {
            std::lock_guard lock(mutex_);
            nodes_.clear();
        }
        com::HRESULT hr = corebag::readBag(identity(), element);
        if (com::FAILED(hr)) return hr;
        // Nodes of all matching lists run on into one vector, in document order.
        for (const auto& list : childElements(e.get(), "nodelist")) {
            for (const auto& node : childElements(list.get(), "node")) {
                ROUTENODE r;
                int32_t junction = 0;
                // A node whose coordinates or junction do not convert is left out.
                if (!integerAttribute(node.get(), "longitude", std::nullopt, r.Longitude) ||
                    !integerAttribute(node.get(), "latitude", std::nullopt, r.Latitude) ||
                    !integerAttribute(node.get(), "junction", 0, junction))
                    continue;
                // Any nonzero junction counts as true, so 7 is read as VARIANT_TRUE and saved
                // again as 1.
                r.MatchTheCross = junction != 0 ? com::VARIANT_TRUE : com::VARIANT_FALSE;
                std::lock_guard lock(mutex_);
                nodes_.push_back(r);
            }
        }
        return com::S_OK;
    });
}

com::HRESULT RouteSection::SaveXMLElement(IUnknown* element) {
    const auto e = com::Ptr<IUnknown>(element).query<IXMLDOMElement>();
    if (!e) return com::E_INVALIDARG;
    return com::resultOf([&]() -> com::HRESULT {
        com::HRESULT hr = corebag::writeBag(identity(), element);
        if (com::FAILED(hr)) return hr;
        com::Ptr<IXMLDOMDocument> doc;
        // The new elements are created in a document of their own; the closing appendChild hands
        // the finished list to the target. A failure among the nodes therefore leaves no partial
        // nodelist there.
        hr = xmldomcom::createDocument(doc.put());
        if (com::FAILED(hr)) return hr;
        if (!doc) return com::E_FAIL;
        doc->put_async(com::VARIANT_FALSE);
        com::Ptr<IXMLDOMElement> list;
        hr = doc->createElement("nodelist", list.put());
        if (com::FAILED(hr)) return hr;
        if (!list) return com::E_FAIL;
        // get_Count and get_Item each take the mutex, which is not recursive, so it must not be
        // held across this loop. Nodes added after the count is taken are not written.
        int32_t count = 0;
        get_Count(&count);
        for (int32_t i = 1; i <= count; ++i) {
            ROUTENODE r;
            if (com::FAILED(get_Item(i, &r))) break;  // the section shrank meanwhile
            com::Ptr<IXMLDOMElement> node;
            hr = doc->createElement("node", node.put());
            if (com::FAILED(hr)) return hr;
            if (!node) return com::E_FAIL;
            if (com::FAILED(hr = node->setAttribute("longitude", com::Variant(r.Longitude))) ||
                com::FAILED(hr = node->setAttribute("latitude", com::Variant(r.Latitude))))
                return hr;
            // VARIANT_TRUE is -1 and is compared exactly: a MatchTheCross of 1 writes no junction
            // and loads back as false.
            if (r.MatchTheCross == com::VARIANT_TRUE &&
                com::FAILED(hr = node->setAttribute("junction", com::Variant(int32_t{1}))))
                return hr;
            hr = list->appendChild(node.get(), nullptr);
            if (com::FAILED(hr)) return hr;
        }
        return e->appendChild(list.get(), nullptr);
    });
}

std::size_t RouteSection::itemCount() const {
    std::lock_guard lock(mutex_);
    return nodes_.size();
}

com::HRESULT RouteSection::copyItemAt(std::size_t index, ROUTENODE* out) const {
    std::lock_guard lock(mutex_);
    // Past the end is S_FALSE, not an error, since the list may have shrunk after itemCount was
    // asked.
    if (index >= nodes_.size()) return com::S_FALSE;
    *out = nodes_[index];
    return com::S_OK;
}

com::Ptr<IUnknown> RouteSection::newEnum() {
    com::Ptr<IUnknown> e;
    // com::check throws on a failed HRESULT; the Automation wrappers below report the vtable
    // methods' failures this way.
    com::check(get__NewEnum(e.put()));
    return e;
}
com::Variant RouteSection::item(int32_t index) {
    ROUTENODE node;
    com::check(get_Item(index, &node));
    return com::recordVariant(GUID_ROUTENODE, node);
}
void RouteSection::setItem(int32_t index, const com::Variant& node) {
    // recordFrom runs first, so a variant of the wrong type is refused before the index or the
    // lock is looked at.
    com::check(put_Item(index, com::recordFrom<ROUTENODE>(node, GUID_ROUTENODE)));
}
void RouteSection::add(const com::Variant& node) { com::check(Add(com::recordFrom<ROUTENODE>(node, GUID_ROUTENODE))); }
void RouteSection::remove(const com::Variant& node) {
    com::check(Remove(com::recordFrom<ROUTENODE>(node, GUID_ROUTENODE)));
}
int32_t RouteSection::count() {
    int32_t n = 0;
    com::check(get_Count(&n));
    return n;
}
void RouteSection::removeAll() { com::check(RemoveAll()); }

}  // namespace tripobj
