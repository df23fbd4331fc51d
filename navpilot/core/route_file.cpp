#include "navpilot/core/route_file.h"

#include "corebag/corebag_interfaces.h"
#include "corebag/dom/xml_dom.h"
#include "platform/com/class_registry.h"
#include "platform/com/exceptions.h"
#include "platform/com/variant.h"
#include "platform/framework/byte_stream.h"
#include "platform/framework/exceptions.h"
#include "platform/text/ascii_case.h"
#include "tripobj/tripobj_interfaces.h"

#include <filesystem>
#include <string>
#include <string_view>

// Left open by the callers and settled here:
// - Failures of the document and of the route object's own load and save come back as their
//   result, never as an exception: the start-up reads route.rml and wants a failed result for a
//   file it cannot use.
// - The file is written by our own replacing write, not by the document's save: the declaration
//   carries no encoding, and a new file must never be readable by others, even for a moment.
// - The route object of a read is made from the route class id through the class registry; the
//   document is always the XML library's own.

namespace navpilot {

using com::FAILED;
using com::HRESULT;
using com::Ptr;
using corebag::IPersistMSXMLDOMElement;
using xmldomcom::IXMLDOMDocument;
using xmldomcom::IXMLDOMElement;
using xmldomcom::IXMLDOMNode;
using xmldomcom::IXMLDOMNodeList;

namespace {

constexpr const char* kDeclaration = "<?xml version=\"1.0\"?>";
constexpr const char* kEnvelope = "<?xml version=\"1.0\"?><ordax version=\"1.0\"></ordax>";
constexpr const char* kRootName = "ordax";
constexpr const char* kRouteName = "route";
// In-process server or handler, or a local server: whatever serves the class.
constexpr uint32_t kAnyLocalContext =
    com::CLSCTX_INPROC_SERVER | com::CLSCTX_INPROC_HANDLER | com::CLSCTX_LOCAL_SERVER;

// Throws the failure as it is; a success with no object is E_FAIL.
template <class T>
void require(HRESULT hr, const Ptr<T>& object) {
    com::check(hr);
    if (!object) throw com::OleException(com::E_FAIL);
}

Ptr<IXMLDOMDocument> newDocument() {
    Ptr<IXMLDOMDocument> doc;
    require(xmldomcom::createDocument(doc.put()), doc);
    com::check(doc->put_async(com::VARIANT_FALSE));
    return doc;
}

std::string nameOf(IXMLDOMNode* node) {
    com::Bstr name;
    com::check(node->get_nodeName(name.put()));
    return name.str();
}

bool isBlank(std::string_view text) {
    return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// The root's first child, passing over text that is only white space (which a document that drops
// such text would not have kept); null when there is nothing else.
Ptr<IXMLDOMNode> firstChildOf(IXMLDOMElement* root) {
    Ptr<IXMLDOMNodeList> children;
    require(root->get_childNodes(children.put()), children);
    int32_t count = 0;
    com::check(children->get_length(&count));
    for (int32_t i = 0; i < count; ++i) {
        Ptr<IXMLDOMNode> child;
        require(children->get_item(i, child.put()), child);
        xmldomcom::DOMNodeType type = xmldomcom::NODE_ELEMENT;
        com::check(child->get_nodeType(&type));
        if (type == xmldomcom::NODE_TEXT) {
            com::Bstr text;
            com::check(child->get_text(text.put()));
            if (isBlank(text.view())) continue;
        }
        return child;
    }
    return nullptr;
}

// Owner-only from the first byte, whether the file is new or replaces one that was not.
void writeOwnerOnly(const std::filesystem::path& path, std::string_view bytes) {
    framework::FileStream out(path, framework::FileStream::Mode::Replace, framework::kOwnerOnlyFileMode);
    out.write(bytes.data(), bytes.size());
    out.commit();
}

HRESULT writeRml(com::IUnknown* route, const char* fileName) {
    if (!fileName || !*fileName) return com::E_INVALIDARG;
    if (!route) return com::E_INVALIDARG;
    Ptr<IPersistMSXMLDOMElement> persist;
    const HRESULT query = route->QueryInterface(IPersistMSXMLDOMElement::iid, persist.putVoid());
    if (query == com::E_NOINTERFACE || (!FAILED(query) && !persist)) return com::E_INVALIDARG;
    com::check(query);

    Ptr<IXMLDOMDocument> doc = newDocument();
    com::VARIANT_BOOL loaded = com::VARIANT_FALSE;
    com::check(doc->loadXML(kEnvelope, &loaded));
    Ptr<IXMLDOMElement> root;
    com::check(doc->get_documentElement(root.put()));
    if (!root) return com::E_FAIL;
    Ptr<IXMLDOMElement> element;
    require(doc->createElement(kRouteName, element.put()), element);
    com::check(persist->SaveXMLElement(element.get()));
    com::check(root->appendChild(element.get(), nullptr));

    com::Bstr body;
    com::check(root->get_xml(body.put()));
    std::string text = kDeclaration;
    text += "\r\n";
    text += body.view();
    text += "\r\n";
    writeOwnerOnly(std::filesystem::path(fileName), text);
    return com::S_OK;
}

HRESULT readRml(com::IUnknown** out, const char* fileName) {
    if (!out || !fileName || !*fileName) return com::E_INVALIDARG;
    Ptr<IPersistMSXMLDOMElement> route;
    require(com::CoCreateInstance(tripobj::CLSID_TripObject, nullptr, kAnyLocalContext, IPersistMSXMLDOMElement::iid,
                                  route.putVoid()),
            route);

    Ptr<IXMLDOMDocument> doc = newDocument();
    com::check(doc->put_validateOnParse(com::VARIANT_FALSE));
    // Whether the file loaded is not asked: one that does not shows as a document without a root.
    com::VARIANT_BOOL loaded = com::VARIANT_FALSE;
    com::check(doc->load(com::Variant(fileName), &loaded));
    Ptr<IXMLDOMElement> root;
    com::check(doc->get_documentElement(root.put()));
    if (!root) return com::E_FAIL;
    if (!text::equalsIgnoreAsciiCase(nameOf(root.get()), kRootName)) return com::E_FAIL;

    Ptr<IXMLDOMNode> first = firstChildOf(root.get());
    if (!first) {
        *out = nullptr;
        return com::S_OK;
    }
    xmldomcom::DOMNodeType type = xmldomcom::NODE_TEXT;
    com::check(first->get_nodeType(&type));
    Ptr<IXMLDOMElement> element = first.query<IXMLDOMElement>();
    if (type != xmldomcom::NODE_ELEMENT || !element) return com::E_FAIL;
    if (!text::equalsIgnoreAsciiCase(nameOf(element.get()), kRouteName)) return com::E_FAIL;
    com::check(route->LoadXMLElement(element.get()));
    *out = route.detach();
    return com::S_OK;
}

HRESULT copyRoute(com::IUnknown* route, com::IUnknown** out) {
    if (!route || !out) return com::E_INVALIDARG;
    Ptr<IPersistMSXMLDOMElement> source;
    const HRESULT query = route->QueryInterface(IPersistMSXMLDOMElement::iid, source.putVoid());
    if (query == com::E_NOINTERFACE || (!FAILED(query) && !source)) return com::E_INVALIDARG;
    com::check(query);
    Ptr<IPersistMSXMLDOMElement> copy;
    require(com::CoCreateInstance(tripobj::CLSID_TripObject, nullptr, kAnyLocalContext, IPersistMSXMLDOMElement::iid,
                                  copy.putVoid()),
            copy);
    Ptr<IXMLDOMDocument> doc = newDocument();
    Ptr<IXMLDOMElement> element;
    require(doc->createElement(kRouteName, element.put()), element);
    com::check(source->SaveXMLElement(element.get()));
    com::check(copy->LoadXMLElement(element.get()));
    *out = copy.detach();
    return com::S_OK;
}

}  // namespace

HRESULT CopyRmlRoute(com::IUnknown* route, com::IUnknown** out) noexcept {
    return com::resultOf([&] { return copyRoute(route, out); });
}

HRESULT WriteRmlFile(com::IUnknown* route, const char* fileName) noexcept {
    return com::resultOf([&] { return writeRml(route, fileName); });
}

HRESULT WriteRmlFile(com::IUnknown* route, const char* fileName, int* osError) noexcept {
    if (osError) *osError = 0;
    return com::resultOf([&] {
        try {
            return writeRml(route, fileName);
        } catch (const framework::FileException& e) {
            if (osError) *osError = e.osError();
            throw;
        }
    });
}

HRESULT ReadRmlFile(com::IUnknown** out, const char* fileName) noexcept {
    return com::resultOf([&] { return readRml(out, fileName); });
}

}  // namespace navpilot
