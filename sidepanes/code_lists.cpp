#include "sidepanes/code_lists.h"

#include "corebag/dom/xml_dom.h"
#include "platform/com/class_registry.h"
#include "platform/com/safearray.h"
#include "platform/text/ascii_case.h"

#include <QFile>

#include <span>

namespace sidepanes {

QByteArray codeListResource(const char* name) {
    QFile file(QStringLiteral(":/sidepanes/XML/") + QString::fromUtf8(name));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

namespace {

com::Ptr<xmldomcom::IXMLDOMElement> firstElementChild(xmldomcom::IXMLDOMElement* parent) {
    com::Ptr<xmldomcom::IXMLDOMNodeList> children;
    if (com::FAILED(parent->get_childNodes(children.put())) || !children) return nullptr;
    int32_t count = 0;
    if (com::FAILED(children->get_length(&count))) return nullptr;
    for (int32_t i = 0; i < count; ++i) {
        com::Ptr<xmldomcom::IXMLDOMNode> node;
        if (children->get_item(i, node.put()) != com::S_OK || !node) continue;
        xmldomcom::DOMNodeType type{};
        if (com::SUCCEEDED(node->get_nodeType(&type)) && type == xmldomcom::NODE_ELEMENT)
            return node.query<xmldomcom::IXMLDOMElement>();
    }
    return nullptr;
}

}  // namespace

com::Ptr<corebag::IObjectCollection> LoadCodeList(const char* resourceName) {
    try {
        if (!resourceName) return nullptr;
        const QByteArray bytes = codeListResource(resourceName);
        if (bytes.isEmpty()) return nullptr;

        com::Ptr<xmldomcom::IXMLDOMDocument> document;
        if (com::FAILED(xmldomcom::createDocument(document.put())) || !document) return nullptr;
        document->put_async(com::VARIANT_FALSE);
        com::Variant source(com::SafeArray::fromBytes(
            std::span(reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size()))));
        com::VARIANT_BOOL ok = com::VARIANT_FALSE;
        if (document->load(source, &ok) != com::S_OK || ok != com::VARIANT_TRUE) return nullptr;

        com::Ptr<xmldomcom::IXMLDOMElement> root;
        if (document->get_documentElement(root.put()) != com::S_OK || !root) return nullptr;
        com::Ptr<xmldomcom::IXMLDOMElement> list = firstElementChild(root.get());
        if (!list) return nullptr;
        com::Bstr tag;
        if (com::FAILED(list->get_tagName(tag.put())) || !text::equalsIgnoreAsciiCase(tag.view(), "objectcollection"))
            return nullptr;

        auto collection = com::createInstance<corebag::IPersistMSXMLDOMElement>(corebag::CLSID_ObjectCollection);
        if (com::FAILED(collection->LoadXMLElement(list.get()))) return nullptr;
        return collection.query<corebag::IObjectCollection>();
    } catch (...) {
        return nullptr;
    }
}

}  // namespace sidepanes
