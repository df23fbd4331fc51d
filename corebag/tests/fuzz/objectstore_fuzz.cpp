// Fuzz entry for objectstore XML: the bytes are a document (any encoding its declaration names),
// loaded as the code lists are loaded. The document element is read as a bag, and each of its
// first element children that is a collection or a bag as one. Whatever loads must save, and what
// it saves must load into a fresh object of its class and save to the same XML again: nothing read
// is lost or invented on the way back. Anything else aborts the run. The classes come from the
// build's registered CoreBag server. make_corpus.py writes the seeds (the tests' prefecture list,
// cut to size, and small hand-made stores).
#include "corebag/corebag_interfaces.h"
#include "corebag/dom/xml_dom.h"
#include "platform/com/bstr.h"
#include "platform/com/class_registry.h"
#include "platform/com/safearray.h"
#include "platform/com/variant.h"
#include "platform/text/ascii_case.h"
#include "testing/fuzz/fuzz_support.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

namespace {

using com::Ptr;
using corebag::IPersistMSXMLDOMElement;
using xmldomcom::IXMLDOMDocument;
using xmldomcom::IXMLDOMElement;

// Children read, at most: each may hold a whole tree.
constexpr int32_t kChildrenRead = 4;

Ptr<IXMLDOMElement> emptyElement(const char* name) {
    Ptr<IXMLDOMDocument> doc;
    if (xmldomcom::createDocument(doc.put()) != com::S_OK || !doc) std::abort();
    Ptr<IXMLDOMElement> element;
    if (doc->createElement(name, element.put()) != com::S_OK || !element) std::abort();
    if (doc->appendChild(element.get(), nullptr) != com::S_OK) std::abort();
    return element;
}

std::string xmlOf(IXMLDOMElement* element) {
    com::Bstr text;
    if (element->get_xml(text.put()) != com::S_OK) std::abort();
    return std::string(text.view());
}

Ptr<IPersistMSXMLDOMElement> create(const com::CLSID& clsid) {
    Ptr<IPersistMSXMLDOMElement> object;
    if (com::CoCreateInstance(clsid, nullptr, com::CLSCTX_INPROC_SERVER, IPersistMSXMLDOMElement::iid,
                              object.putVoid()) != com::S_OK ||
        !object)
        std::abort();
    return object;
}

// What the object saves of itself, as the XML of an element named like the kind.
std::string saved(IPersistMSXMLDOMElement* object, const char* name) {
    Ptr<IXMLDOMElement> element = emptyElement(name);
    if (object->SaveXMLElement(element.get()) != com::S_OK) std::abort();
    return xmlOf(element.get());
}

void roundTrip(const com::CLSID& clsid, const char* name, IXMLDOMElement* source) {
    Ptr<IPersistMSXMLDOMElement> first = create(clsid);
    if (com::FAILED(first->LoadXMLElement(source))) return;
    const std::string once = saved(first.get(), name);

    Ptr<IXMLDOMDocument> doc;
    if (xmldomcom::createDocument(doc.put()) != com::S_OK) std::abort();
    com::VARIANT_BOOL ok = com::VARIANT_FALSE;
    if (doc->loadXML(once.c_str(), &ok) != com::S_OK || ok != com::VARIANT_TRUE) std::abort();
    Ptr<IXMLDOMElement> root;
    if (doc->get_documentElement(root.put()) != com::S_OK || !root) std::abort();
    Ptr<IPersistMSXMLDOMElement> second = create(clsid);
    if (second->LoadXMLElement(root.get()) != com::S_OK) std::abort();
    if (saved(second.get(), name) != once) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    torvek_fuzz::seedDataRoot(TORVEK_FUZZ_SEED);
    Ptr<IXMLDOMDocument> document;
    if (xmldomcom::createDocument(document.put()) != com::S_OK || !document) std::abort();
    document->put_async(com::VARIANT_FALSE);
    com::Variant source(com::SafeArray::fromBytes(std::span<const uint8_t>(data, size)));
    com::VARIANT_BOOL ok = com::VARIANT_FALSE;
    if (document->load(source, &ok) != com::S_OK || ok != com::VARIANT_TRUE) return 0;
    Ptr<IXMLDOMElement> root;
    if (document->get_documentElement(root.put()) != com::S_OK || !root) return 0;

    roundTrip(corebag::CLSID_CoreBagObject, "corebag", root.get());
    Ptr<xmldomcom::IXMLDOMNodeList> children;
    int32_t count = 0;
    if (com::FAILED(root->get_childNodes(children.put())) || !children || com::FAILED(children->get_length(&count)))
        return 0;
    int32_t read = 0;
    for (int32_t i = 0; i < count && read < kChildrenRead; ++i) {
        Ptr<xmldomcom::IXMLDOMNode> node;
        xmldomcom::DOMNodeType type{};
        if (children->get_item(i, node.put()) != com::S_OK || !node || com::FAILED(node->get_nodeType(&type)) ||
            type != xmldomcom::NODE_ELEMENT)
            continue;
        Ptr<IXMLDOMElement> child = node.query<IXMLDOMElement>();
        com::Bstr tag;
        if (!child || com::FAILED(child->get_tagName(tag.put()))) continue;
        ++read;
        if (text::equalsIgnoreAsciiCase(tag.view(), "objectcollection"))
            roundTrip(corebag::CLSID_ObjectCollection, "objectcollection", child.get());
        else if (text::equalsIgnoreAsciiCase(tag.view(), "corebag") || text::equalsIgnoreAsciiCase(tag.view(), "propertybag"))
            roundTrip(corebag::CLSID_CoreBagObject, "corebag", child.get());
    }
    return 0;
}
