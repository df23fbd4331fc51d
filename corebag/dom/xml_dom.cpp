/*
 * Puts component interfaces over uDOX nodes. A wrapper pairs a raw node pointer with a shared
 * TreeLife, and that share is what keeps the node's memory valid. Elements start as loose nodes,
 * appendChild hangs them in a tree, and reading a parent, child or root makes a new wrapper
 * through wrap, so one node may have several wrappers at once. Loading builds a fresh tree and
 * swaps it into the document wrapper, while wrappers taken earlier stay on the old tree.
 * resultOfDom turns library exceptions into result codes.
 */
#include "corebag/dom/xml_dom.h"

#include "corebag/dom/tree_life.h"
#include "corebag/dom/variant_text.h"
#include "platform/com/exceptions.h"
#include "platform/com/object.h"
#include "platform/com/safearray.h"
#include "platform/framework/byte_stream.h"
#include "platform/framework/exceptions.h"
#include "platform/text/utf.h"
#include "xmldom/element.h"
#include "xmldom/encoding.h"
#include "xmldom/input_source.h"
#include "xmldom/writer.h"

#include <cstdio>
#include <functional>
#include <filesystem>
#include <string>

namespace xmldomcom {
namespace {

using uDOX::DOMString;

// Reaches the uDOX node behind a wrapper of this library (never answered by other objects).
struct INodeAccess : com::IUnknown {
    // appendChild and removeChild query a child for this id and answer E_INVALIDARG when it is not
    // supported, before any uDOX pointer is used.
    static constexpr com::IID iid = com::guid("{6E0B7C52-3A41-4D8F-9C25-1B7E0F4A9D13}");
    virtual uDOX::Node* domNode() = 0;
    virtual std::shared_ptr<TreeLife> treeLife() = 0;
};

// Null becomes empty text here, so methods that must refuse a null name test for it before
// calling.
DOMString wide(const char* utf8) { return text::toUtf16(utf8 ? std::string_view(utf8) : std::string_view()); }

// The caller owns the string returned. A null out is answered here, which is why get_nodeName,
// get_text, get_xml and get_encoding pass theirs on unchecked.
HRESULT putText(const DOMString& text, BSTR* out) {
    if (!out) return com::E_POINTER;
    *out = com::SysAllocStringUtf16(text);
    return *out ? com::S_OK : com::E_OUTOFMEMORY;
}

// What a uDOX exception answers at the boundary.
HRESULT resultOfDom(const std::function<HRESULT()>& f) {
    // Callers rely on this mapping instead of catching for themselves: the exception appendChild
    // rethrows after a refused append, for example, becomes E_INVALIDARG here if it is a
    // DOMException.
    try {
        return f();
    } catch (const uDOX::DOMException&) {
        return com::E_INVALIDARG;
    } catch (const uDOX::UDOXStreamException&) {
        return com::E_FAIL;
    } catch (...) {
        return com::resultFromCurrentException();
    }
}

// Declared ahead because NodeBase and DomNodeList call it, while its body needs DomElement and
// DomNode to be complete.
HRESULT wrap(uDOX::Node* node, std::shared_ptr<TreeLife> life, com::REFIID riid, void** out);

// All text below a node, in document order.
void collectText(const uDOX::Node* node, DOMString& text) {
    // Recursion keeps the order: for <a>x<b>y</b>z</a> the text grows to x, xy, then xyz. The
    // node's own value counts only for text and CDATA, so a comment's wording is left out.
    uint16_t t = node->GetNodeType();
    if (t == uDOX::TEXT_NODE || t == uDOX::CDATA_SECTION_NODE) {
        text += node->GetNodeValue();
        return;
    }
    for (uDOX::Node* c = node->GetFirstChild(); c; c = c->GetNextSibling()) collectText(c, text);
}

// Methods shared by the node, element and document wrappers. node_ is not owned; life_ either owns
// its tree or keeps alive the tree the node has moved to, so the two must be set together.
template <class Derived, class... Is>
class NodeBase : public com::Object<Derived, Is..., INodeAccess> {
public:
    NodeBase(uDOX::Node* node, std::shared_ptr<TreeLife> life) : node_(node), life_(std::move(life)) {}

    uDOX::Node* domNode() override { return node_; }
    std::shared_ptr<TreeLife> treeLife() override { return life_; }

    HRESULT get_nodeName(BSTR* out) override {
        return resultOfDom([&] { return putText(node_->GetNodeName(), out); });
    }
    // The cast depends on uDOX numbering its node types as DOMNodeType does.
    HRESULT get_nodeType(DOMNodeType* out) override {
        if (!out) return com::E_POINTER;
        *out = static_cast<DOMNodeType>(node_->GetNodeType());
        return com::S_OK;
    }
    HRESULT get_childNodes(IXMLDOMNodeList** out) override;
    HRESULT get_parentNode(IXMLDOMNode** out) override {
        if (!out) return com::E_POINTER;
        *out = nullptr;
        uDOX::Node* parent = node_->GetParentNode();
        if (!parent) return com::S_FALSE;
        // life_ is only a fallback here: if the node has moved since this wrapper was made, wrap
        // finds the life of the tree the parent is in now.
        return wrap(parent, life_, IXMLDOMNode::iid, reinterpret_cast<void**>(out));
    }
    // Moves the node rather than copying it. On success out receives the caller's own child
    // wrapper, not a new one.
    HRESULT appendChild(IXMLDOMNode* child, IXMLDOMNode** out) override {
        if (out) *out = nullptr;
        if (!child) return com::E_INVALIDARG;
        return resultOfDom([&]() -> HRESULT {
            com::Ptr<INodeAccess> access;
            if (com::FAILED(child->QueryInterface(INodeAccess::iid, access.putVoid())) || !access) return com::E_INVALIDARG;
            uDOX::Node* c = access->domNode();
            // A document stands for itself and other nodes name theirs through GetOwnerDocument,
            // the same distinction TreeLife::of makes.
            uDOX::Document* here = node_->GetNodeType() == uDOX::DOCUMENT_NODE
                                       ? static_cast<uDOX::Document*>(node_)
                                       : node_->GetOwnerDocument();
            if (c->GetNodeType() == uDOX::DOCUMENT_NODE) return com::E_INVALIDARG;
            if (c->GetOwnerDocument() != here) {
                // The tree the node leaves keeps this one alive: wrappers made there may still point at it.
                std::shared_ptr<TreeLife> from = TreeLife::of(c);
                // Without a life for the source tree nothing could hold the receiving tree, so the
                // move is refused before either tree has changed.
                if (!from) return com::E_INVALIDARG;
                std::shared_ptr<TreeLife> to = TreeLife::of(node_);
                if (!to) to = life_;
                // Must be in place before the node changes owner. The source tree's loose list may
                // still name the node, and its destructor reads the parent and owner of the nodes
                // listed there, so the receiving tree has to outlive it.
                from->keepAlive(to);
                uDOX::Node* oldParent = c->GetParentNode();
                if (oldParent) oldParent->RemoveChild(c);
                // From here on the source tree's destructor passes over this node, because it
                // deletes only loose nodes whose owner is its own document.
                c->SetOwnerDocument(here);
                try {
                    node_->AppendChild(c);
                } catch (...) {
                    // Refused: it stays loose, now in this tree.
                    to->keepLoose(c);
                    throw;
                }
            } else {
                // The loose list needs no update: an element listed by createElement now has a
                // parent, and the destructor skips listed nodes that have one.
                node_->AppendChild(c);
            }
            // The comma puts both steps under the if, so no reference is added when the caller
            // passes no out.
            if (out) *out = child, child->AddRef();
            return com::S_OK;
        });
    }
    HRESULT removeChild(IXMLDOMNode* child, IXMLDOMNode** out) override {
        if (out) *out = nullptr;
        if (!child) return com::E_INVALIDARG;
        return resultOfDom([&]() -> HRESULT {
            com::Ptr<INodeAccess> access;
            if (com::FAILED(child->QueryInterface(INodeAccess::iid, access.putVoid())) || !access) return com::E_INVALIDARG;
            uDOX::Node* c = access->domNode();
            // Only direct children qualify: with <a><b><c/></b></a>, asking a to remove c answers
            // E_INVALIDARG.
            if (c->GetParentNode() != node_) return com::E_INVALIDARG;
            // The node must be listed with the tree that owns it now, which may differ from life_
            // after a move; another tree's destructor would not delete it.
            std::shared_ptr<TreeLife> life = TreeLife::of(c);
            node_->RemoveChild(c);
            (life ? life : life_)->keepLoose(c);
            if (out) *out = child, child->AddRef();
            return com::S_OK;
        });
    }
    HRESULT get_text(BSTR* out) override {
        return resultOfDom([&] {
            DOMString text;
            collectText(node_, text);
            return putText(text, out);
        });
    }
    HRESULT get_xml(BSTR* out) override {
        return resultOfDom([&] { return putText(node_->ToString(true), out); });
    }

protected:
    uDOX::Node* node_;
    std::shared_ptr<TreeLife> life_;
};

class DomNode : public NodeBase<DomNode, IXMLDOMNode> {
public:
    using NodeBase::NodeBase;
};

class DomNodeList : public com::Object<DomNodeList, IXMLDOMNodeList> {
public:
    // Keeps the parent, not the children, so positions shift as the tree changes. After item 0 of
    // three is removed, the former item 1 is item 0, and a loop counting upwards would pass over
    // it.
    DomNodeList(uDOX::Node* parent, std::shared_ptr<TreeLife> life) : parent_(parent), life_(std::move(life)) {}
    HRESULT get_item(int32_t index, IXMLDOMNode** out) override {
        if (!out) return com::E_POINTER;
        *out = nullptr;
        if (index < 0) return com::S_FALSE;
        uDOX::Node* c = parent_->GetChild(index);
        if (!c) return com::S_FALSE;
        return wrap(c, life_, IXMLDOMNode::iid, reinterpret_cast<void**>(out));
    }
    HRESULT get_length(int32_t* out) override {
        if (!out) return com::E_POINTER;
        *out = parent_->GetChildCount();
        return com::S_OK;
    }

private:
    uDOX::Node* parent_;
    std::shared_ptr<TreeLife> life_;
};

// Defined here because it creates a DomNodeList, which must be complete first.
template <class Derived, class... Is>
HRESULT NodeBase<Derived, Is...>::get_childNodes(IXMLDOMNodeList** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    return com::resultOf([&] {
        auto list = com::make<DomNodeList>(node_, life_);
        *out = list.detach();
    });
}

class DomElement : public NodeBase<DomElement, IXMLDOMElement> {
public:
    using NodeBase::NodeBase;
    // The cast holds because wrap makes a DomElement only for a node of type ELEMENT_NODE.
    uDOX::Element* element() const { return static_cast<uDOX::Element*>(node_); }

    HRESULT get_tagName(BSTR* out) override { return get_nodeName(out); }
    HRESULT getAttribute(const char* name, VARIANT* out) override {
        if (!out) return com::E_POINTER;
        // Leaves out as a valid VT_EMPTY on the error paths that follow. Whatever it held before
        // is not freed.
        com::VariantInit(out);
        if (!name) return com::E_INVALIDARG;
        return resultOfDom([&]() -> HRESULT {
            uDOX::Attr* a = element()->FindAttribute(wide(name));
            if (!a) {
                out->vt = com::VT_NULL;
                return com::S_FALSE;
            }
            BSTR s = com::SysAllocStringUtf16(a->GetNodeValue());
            if (!s) return com::E_OUTOFMEMORY;
            // Set only once the string exists, so running out of memory never leaves a VT_BSTR
            // without its string. The caller frees it.
            out->vt = com::VT_BSTR;
            out->bstrVal = s;
            return com::S_OK;
        });
    }
    HRESULT setAttribute(const char* name, VARIANT value) override {
        if (!name) return com::E_INVALIDARG;
        return resultOfDom([&]() -> HRESULT {
            std::string text;
            // Converted before the element is touched, so a value without a text form leaves the
            // existing attribute as it was.
            HRESULT hr = variantToText(value, text);
            if (com::FAILED(hr)) return hr;
            DOMString attrName = wide(name);
            element()->SetAttribute(attrName, text::toUtf16(text));
            // The element refuses some attributes quietly; the caller must hear of it.
            uDOX::Attr* a = element()->FindAttribute(attrName);
            // Finding the attribute is not enough, as an earlier value may still be there: with 1
            // stored and 2 refused, the lookup succeeds but the texts differ, giving E_FAIL.
            return a && a->GetNodeValue() == text::toUtf16(text) ? com::S_OK : com::E_FAIL;
        });
    }
    HRESULT removeAttribute(const char* name) override {
        if (!name) return com::E_INVALIDARG;
        return resultOfDom([&]() -> HRESULT {
            uDOX::NamedNodeMap* map = element()->GetAttributes();
            // The map object is this method's to free, also when a later call throws.
            std::unique_ptr<uDOX::NamedNodeMap> owned(map);
            // The map gives up the removed attribute, which is deleted here. The lookup first lets
            // a missing name end in S_OK.
            if (map && element()->FindAttribute(wide(name))) delete map->RemoveNamedItem(wide(name));
            return com::S_OK;
        });
    }
};

class DomDocument : public NodeBase<DomDocument, IXMLDOMDocument> {
public:
    // The base starts with a null node because the document exists only once life_ has been built.
    DomDocument() : NodeBase(nullptr, TreeLife::create()) { node_ = life_->document(); }

    HRESULT createElement(const char* tagName, IXMLDOMElement** out) override {
        if (!out) return com::E_POINTER;
        *out = nullptr;
        if (!tagName) return com::E_INVALIDARG;
        return resultOfDom([&]() -> HRESULT {
            uDOX::Element* e = life_->document()->CreateElement(wide(tagName));
            if (!e) return com::E_FAIL;
            // A new element has no parent; listing it as loose lets the tree delete it if it is
            // not appended.
            life_->keepLoose(e);
            return wrap(e, life_, IXMLDOMElement::iid, reinterpret_cast<void**>(out));
        });
    }
    HRESULT get_async(VARIANT_BOOL* out) override {
        if (!out) return com::E_POINTER;
        *out = async_;
        return com::S_OK;
    }
    HRESULT put_async(VARIANT_BOOL value) override {
        // Any nonzero value is stored as VARIANT_TRUE, so putting 1 reads back as -1.
        async_ = value ? com::VARIANT_TRUE : com::VARIANT_FALSE;
        return com::S_OK;
    }
    HRESULT get_validateOnParse(VARIANT_BOOL* out) override {
        if (!out) return com::E_POINTER;
        *out = validateOnParse_;
        return com::S_OK;
    }
    HRESULT put_validateOnParse(VARIANT_BOOL value) override {
        validateOnParse_ = value ? com::VARIANT_TRUE : com::VARIANT_FALSE;
        return com::S_OK;
    }
    HRESULT get_documentElement(IXMLDOMElement** out) override {
        if (!out) return com::E_POINTER;
        *out = nullptr;
        uDOX::Node* root = life_->document()->GetChild(0, uDOX::ELEMENT_NODE);
        if (!root) return com::S_FALSE;
        return wrap(root, life_, IXMLDOMElement::iid, reinterpret_cast<void**>(out));
    }
    HRESULT putref_documentElement(IXMLDOMElement* element) override {
        if (!element) return com::E_INVALIDARG;
        return resultOfDom([&]() -> HRESULT {
            uDOX::Document* doc = life_->document();
            if (uDOX::Node* old = doc->GetChild(0, uDOX::ELEMENT_NODE)) {
                com::Ptr<INodeAccess> access;
                element->QueryInterface(INodeAccess::iid, access.putVoid());
                // Setting the present root again stops here, before it would be taken out of the
                // document.
                if (access && access->domNode() == old) return com::S_OK;
                doc->RemoveChild(old);
                // The old root is kept rather than deleted, since wrappers may still point at it.
                life_->keepLoose(old);
            }
            return appendChild(element, nullptr);
        });
    }
    HRESULT load(VARIANT source, VARIANT_BOOL* ok) override {
        if (ok) *ok = com::VARIANT_FALSE;
        return resultOfDom([&]() -> HRESULT {
            com::VARIANT* s = &source;
            while (s->vt == (com::VT_BYREF | com::VT_VARIANT)) s = s->pvarVal;
            if (s->vt == com::VT_BSTR) {
                // What a save killed mid-way left beside the file goes when the file is next loaded, too.
                framework::FileStream::removeStaleTemporaries(std::filesystem::path(std::string(com::bstrView(s->bstrVal))));
                DOMString path = text::toUtf16(com::bstrView(s->bstrVal));
                std::unique_ptr<uDOX::FileInputSource> input;
                // Only opening the file is covered here. A file that does not open still empties
                // the document, with *ok left at VARIANT_FALSE from the start.
                try {
                    input = std::make_unique<uDOX::FileInputSource>(path);
                } catch (const uDOX::UDOXStreamException&) {
                    replaceTree(TreeLife::create());
                    return com::S_FALSE;
                }
                return loadFrom(*input, ok);
            }
            if (s->vt == (com::VT_ARRAY | com::VT_UI1)) {
                std::vector<uint8_t> bytes = com::SafeArray::copyOf(s->parray).bytes();
                uDOX::MemoryInputSource input(std::string(bytes.begin(), bytes.end()));
                return loadFrom(input, ok);
            }
            // Other types are refused with the current tree untouched.
            return com::E_INVALIDARG;
        });
    }
    HRESULT loadXML(const char* textIn, VARIANT_BOOL* ok) override {
        if (ok) *ok = com::VARIANT_FALSE;
        if (!textIn) return com::E_INVALIDARG;
        return resultOfDom([&] {
            uDOX::StringInputSource input(wide(textIn));
            return loadFrom(input, ok);
        });
    }
    HRESULT save(const char* path) override {
        if (!path || !*path) return com::E_INVALIDARG;
        return resultOfDom([&]() -> HRESULT {
            uDOX::Document* doc = life_->document();
            // The document is written to memory in full first, so a failure while writing XML
            // happens before the target file is opened.
            uDOX::MemoryOutputStream bytes(doc->GetOptions().encoding);
            uDOX::WriterHandle handle(bytes);
            doc->Write(handle, true);
            try {
                // commit is reached only if write did not throw; a file error at any of these
                // steps answers E_FAIL.
                framework::FileStream out(std::filesystem::path(path), framework::FileStream::Mode::Replace);
                out.write(bytes.GetBytes().data(), bytes.GetBytes().size());
                out.commit();
            } catch (const framework::FileException&) {
                return com::E_FAIL;
            }
            return com::S_OK;
        });
    }
    HRESULT get_encoding(BSTR* out) override {
        return resultOfDom([&] { return putText(uDOX::EncodingName(life_->document()->GetOptions().encoding), out); });
    }
    // Changes the current tree's options only. A load brings in a new document with its own
    // options, so an encoding meant for save must be set after loading.
    HRESULT put_encoding(const char* name) override {
        if (!name) return com::E_INVALIDARG;
        return life_->document()->GetOptions().SetEncoding(wide(name)) ? com::S_OK : com::E_INVALIDARG;
    }

private:
    HRESULT loadFrom(uDOX::InputSource& input, VARIANT_BOOL* ok) {
        // Parsing goes into a separate tree, so an exception that escapes this method leaves the
        // current one in place.
        std::shared_ptr<TreeLife> fresh = TreeLife::create();
        // Options belong to each document, so the flag has to be copied to the new one before
        // Load.
        fresh->document()->GetOptions().validate = validateOnParse_ ? 1 : 0;
        bool loaded = false;
        try {
            loaded = fresh->document()->Load(input);
        } catch (const uDOX::DOMException&) {
            loaded = false;
        }
        // A tree whose load failed may be partly filled, so an empty one takes its place.
        replaceTree(loaded ? fresh : TreeLife::create());
        if (ok) *ok = loaded ? com::VARIANT_TRUE : com::VARIANT_FALSE;
        return loaded ? com::S_OK : com::S_FALSE;
    }
    // Wrappers of the old tree keep it alive on their own.
    void replaceTree(std::shared_ptr<TreeLife> life) {
        // node_ must follow at once: this assignment may destroy the old tree and the document
        // node_ still points at.
        life_ = std::move(life);
        node_ = life_->document();
    }

    VARIANT_BOOL async_ = com::VARIANT_TRUE;
    VARIANT_BOOL validateOnParse_ = com::VARIANT_TRUE;
};

HRESULT wrap(uDOX::Node* node, std::shared_ptr<TreeLife> life, com::REFIID riid, void** out) {
    return com::resultOf([&]() -> HRESULT {
        // A node moved to another tree is reached through that tree's life.
        if (std::shared_ptr<TreeLife> own = TreeLife::of(node)) life = std::move(own);
        // Elements get their own wrapper class; any other node, including a document reached
        // through get_parentNode, gets a DomNode with the node methods only.
        if (node->GetNodeType() == uDOX::ELEMENT_NODE) {
            auto e = com::make<DomElement>(node, std::move(life));
            // The caller's reference comes from this query, and the local one ends on return, so
            // an unsupported riid also frees the new wrapper.
            return e->QueryInterface(riid, out);
        }
        auto n = com::make<DomNode>(node, std::move(life));
        return n->QueryInterface(riid, out);
    });
}

}  // namespace

HRESULT createDocument(IXMLDOMDocument** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    // Building the document allocates its tree; an exception there becomes a result code and *out
    // stays null.
    return com::resultOf([&] {
        auto d = com::make<DomDocument>();
        *out = d.detach();
    });
}

}  // namespace xmldomcom
