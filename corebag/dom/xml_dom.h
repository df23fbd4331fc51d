#pragma once
// A thin component adapter over the suite's XML library (uDOX), in the shape of the DOM calls
// that persisting objects make: documents that create elements and load and save files, elements
// with attributes read and written as variants, live child lists.
//
// Nodes of one document may be appended to another document's elements (the objectstore
// routines make their elements in a document of their own); a tree then keeps the trees its
// nodes came from alive, so every wrapper a caller holds stays valid.
//
// Names and text are UTF-8. A missing attribute reads as VT_NULL; setAttribute writes the
// variant's text form (variant_text.h).
#include "platform/com/unknown.h"
#include "platform/com/variant.h"
#include "xmldomcom_export.h"

#include <cstdint>

namespace xmldomcom {

using com::BSTR;
using com::HRESULT;
using com::VARIANT;
using com::VARIANT_BOOL;

struct IXMLDOMNodeList;
struct IXMLDOMElement;
struct IXMLDOMDocument;

// Node types as the DOM numbers them.
enum DOMNodeType : int32_t {
    NODE_ELEMENT = 1,
    NODE_ATTRIBUTE = 2,
    NODE_TEXT = 3,
    NODE_CDATA_SECTION = 4,
    NODE_ENTITY_REFERENCE = 5,
    NODE_ENTITY = 6,
    NODE_PROCESSING_INSTRUCTION = 7,
    NODE_COMMENT = 8,
    NODE_DOCUMENT = 9,
    NODE_DOCUMENT_TYPE = 10,
    NODE_DOCUMENT_FRAGMENT = 11,
    NODE_NOTATION = 12,
};

struct IXMLDOMNode : com::IUnknown {
    static constexpr com::IID iid = com::guid("{2933BF80-7B36-11D2-B20E-00C04F983E60}");
    virtual HRESULT get_nodeName(BSTR* out) = 0;
    virtual HRESULT get_nodeType(DOMNodeType* out) = 0;
    // Live: the list reads the node's children at every call.
    virtual HRESULT get_childNodes(IXMLDOMNodeList** out) = 0;
    // S_FALSE and null when the node has no parent.
    virtual HRESULT get_parentNode(IXMLDOMNode** out) = 0;
    // out may be null. E_INVALIDARG when the child cannot go there.
    virtual HRESULT appendChild(IXMLDOMNode* child, IXMLDOMNode** out) = 0;
    virtual HRESULT removeChild(IXMLDOMNode* child, IXMLDOMNode** out) = 0;
    // The text of the node and its descendants.
    virtual HRESULT get_text(BSTR* out) = 0;
    // The node written as XML.
    virtual HRESULT get_xml(BSTR* out) = 0;
};

struct IXMLDOMNodeList : com::IUnknown {
    static constexpr com::IID iid = com::guid("{2933BF82-7B36-11D2-B20E-00C04F983E60}");
    // S_FALSE and null past the end.
    virtual HRESULT get_item(int32_t index, IXMLDOMNode** out) = 0;
    virtual HRESULT get_length(int32_t* out) = 0;
};

struct IXMLDOMElement : IXMLDOMNode {
    static constexpr com::IID iid = com::guid("{2933BF86-7B36-11D2-B20E-00C04F983E60}");
    using base_interface = IXMLDOMNode;
    virtual HRESULT get_tagName(BSTR* out) = 0;
    // The value as VT_BSTR; VT_NULL and S_FALSE when the element has no such attribute.
    virtual HRESULT getAttribute(const char* name, VARIANT* out) = 0;
    // The value's text form; a value without one (objects, arrays) answers its conversion error.
    virtual HRESULT setAttribute(const char* name, VARIANT value) = 0;
    virtual HRESULT removeAttribute(const char* name) = 0;
};

struct IXMLDOMDocument : IXMLDOMNode {
    static constexpr com::IID iid = com::guid("{2933BF81-7B36-11D2-B20E-00C04F983E60}");
    using base_interface = IXMLDOMNode;
    // E_INVALIDARG for a name that is not an XML name.
    virtual HRESULT createElement(const char* tagName, IXMLDOMElement** out) = 0;
    // Loading is always synchronous; the flag is kept for callers that set it.
    virtual HRESULT get_async(VARIANT_BOOL* out) = 0;
    virtual HRESULT put_async(VARIANT_BOOL value) = 0;
    // Whether a load checks the document against its document type (on until set off). A
    // document without one is never checked; a check that fails fails the load.
    virtual HRESULT get_validateOnParse(VARIANT_BOOL* out) = 0;
    virtual HRESULT put_validateOnParse(VARIANT_BOOL value) = 0;
    // S_FALSE and null when there is none.
    virtual HRESULT get_documentElement(IXMLDOMElement** out) = 0;
    // Replaces the document element (or sets the first one).
    virtual HRESULT putref_documentElement(IXMLDOMElement* element) = 0;
    // source: a file path (VT_BSTR) or the file's bytes (VT_ARRAY | VT_UI1). The encoding comes
    // from the bytes and the declaration. *ok VARIANT_FALSE (and S_FALSE) when the file does not
    // open or is not well-formed; the document is then empty. External entities are never read.
    virtual HRESULT load(VARIANT source, VARIANT_BOOL* ok) = 0;
    virtual HRESULT loadXML(const char* text, VARIANT_BOOL* ok) = 0;
    // Written through a temporary file renamed into place, in the document's encoding.
    virtual HRESULT save(const char* path) = 0;
    // The encoding of the declaration written by save ("UTF-8" until set or loaded).
    virtual HRESULT get_encoding(BSTR* out) = 0;
    // E_INVALIDARG for an encoding the library does not know.
    virtual HRESULT put_encoding(const char* name) = 0;
};

// A new empty document.
XMLDOMCOM_EXPORT HRESULT createDocument(IXMLDOMDocument** out);

}  // namespace xmldomcom
