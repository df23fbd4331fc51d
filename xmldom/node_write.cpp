// What each kind of node writes, and in which order; the layout is the writer's.
#include "xmldom/document.h"
#include "xmldom/document_type.h"
#include "xmldom/element.h"
#include "xmldom/encoding.h"
#include "xmldom/writer.h"

namespace uDOX {
namespace {

// An item that occurs exactly once has no mark in a DTD, so that value and any unknown one fall to
// the default and write nothing.
void WriteOccurrence(Writer& w, int32_t occurrence) {
    switch (occurrence) {
    case OCCURS_OPTIONAL: w.WriteOptional(); break;
    case OCCURS_ONE_OR_MORE: w.WriteOneOrMore(); break;
    case OCCURS_ZERO_OR_MORE: w.WriteZeroOrMore(); break;
    default: break;
    }
}

// A declaration belongs to the text being written when it came from the internal subset of a
// document, or from the external subset that an external document holds.
bool DeclarationBelongs(const Declaration& d) {
    const Document* owner = d.GetOwnerDocument();
    // A declaration fresh from the factory has no owner, so it belongs to no text and writes
    // nothing until a document takes it.
    if (!owner) return false;
    if (d.IsInternalSubset()) return owner->GetNodeType() == DOCUMENT_NODE;
    return owner->GetNodeType() == EXTERNAL_DOCUMENT_NODE;
}

// XML fixes the order version, encoding, standalone. The external document passes false for
// `standalone`, because the declaration at the head of an external subset may not carry it.
void WriteDeclaration(WriterHandle& handle, Writer& w, const Document& doc, bool standalone) {
    w.WriteDeclarationOpen();
    w.WriteVersion(doc.GetOptions().version);
    // The name comes from the writer, not from the document's options, so the declaration states
    // the encoding the writer reports.
    w.WriteEncoding(EncodingName(w.GetEncoding()));
    if (standalone && doc.GetOptions().standalone) w.WriteStandalone(true);
    w.WriteDeclarationClose();
}

}  // namespace

// The kind of node decides what `deep` means: elements and documents leave out their children when
// it is false, while fragments and declarations ignore it.
DOMString Node::ToString(bool deep) {
    DOMString target;
    StringWriter writer(target, 1);
    writer.SetIndent(true);
    WriterHandle handle(writer);
    Write(handle, deep);
    return target;
}

// An element without children becomes `<a/>`, or `<a></a>` when the document asks for full end
// tags. With `deep` false an element that has children still gets both tags, with nothing between
// them.
bool Element::Write(WriterHandle& handle, bool deep) {
    Writer& w = handle.GetWriter();
    w.WriteStartTagOpen();
    w.WriteRaw(GetNodeName());
    for (Attr* attr : attributes_) attr->Write(handle, true);
    Document* doc = GetOwnerDocument();
    // Without an owner document there are no options to read, and the short form is used.
    bool fullEndTags = doc && doc->GetOptions().fullEndTags;
    if (fullEndTags) {
        w.WriteStartTagClose(false);
        if (deep) WriteChildren(handle);
    } else {
        w.WriteStartTagClose(!HasChildNodes());
        // The start tag was closed as an empty element just above, so an end tag here would be one
        // too many.
        if (!HasChildNodes()) return true;
        if (deep) WriteChildren(handle);
    }
    w.WriteEndTagOpen();
    w.WriteRaw(GetNodeName());
    w.WriteEndTagClose();
    return true;
}

bool Attr::Write(WriterHandle& handle, bool) {
    Writer& w = handle.GetWriter();
    // Each attribute writes the space before itself, which is why the element's loop adds none.
    w.WriteSpace();
    w.WriteRaw(GetNodeName());
    w.WriteEquals();
    w.WriteAttributeValue(GetNodeValue());
    return true;
}

bool Text::Write(WriterHandle& handle, bool) {
    if (IsIgnorableWhitespace()) {
        const Document* doc = GetOwnerDocument();
        // Dropped text still returns true: leaving it out is a success. Text without an owner
        // document is written as it is.
        if (doc && doc->GetOptions().dropIgnorableWhitespace) return true;
    }
    handle.GetWriter().WriteText(GetNodeValue());
    return true;
}

bool CDATASection::Write(WriterHandle& handle, bool) {
    Writer& w = handle.GetWriter();
    w.WriteCDataOpen();
    // "]]>" cannot stand inside a section: it is split over two sections.
    const DOMString& value = GetNodeValue();
    std::size_t start = 0, at;
    // For the value `a]]>b` the match is at 1: `a]]` is written, then the section is closed and
    // reopened, and `start` becomes 3, so the rest is `>b`. Reading joins the two sections to the
    // same value. Since `start` stops on the `>` inside the match, it never passes the end, and
    // the last substr is valid even for an empty value.
    while ((at = value.find(u"]]>", start)) != DOMString::npos) {
        w.WriteRaw(value.substr(start, at + 2 - start));
        w.WriteRaw(u"]]><![CDATA[");
        start = at + 2;
    }
    w.WriteRaw(value.substr(start));
    w.WriteCDataClose();
    return true;
}

bool Comment::Write(WriterHandle& handle, bool) {
    Writer& w = handle.GetWriter();
    w.WriteCommentOpen();
    w.WriteRaw(GetNodeValue());
    w.WriteCommentClose();
    return true;
}

bool ProcessingInstruction::Write(WriterHandle& handle, bool) {
    Writer& w = handle.GetWriter();
    w.WriteProcessingInstructionOpen();
    w.WriteRaw(GetNodeName());
    w.WriteSpace();
    w.WriteRaw(GetNodeValue());
    w.WriteProcessingInstructionClose();
    return true;
}

bool EntityReference::Write(WriterHandle& handle, bool) {
    handle.GetWriter().WriteEntityReference(GetNodeName());
    return true;
}

// A fragment has no markup of its own, so its children are written whatever `deep` says.
bool DocumentFragment::Write(WriterHandle& handle, bool) { return WriteChildren(handle); }

bool Document::Write(WriterHandle& handle, bool deep) {
    WriteDeclaration(handle, handle.GetWriter(), *this, true);
    if (deep) WriteChildren(handle);
    // The document is the outermost node of its text, so the writer is flushed here and not by the
    // nodes inside.
    handle.GetWriter().Flush();
    return true;
}

bool Document::WriteChildren(WriterHandle& handle) {
    // An external document among the children is a text of its own and is left out of the main
    // one. The test on this node's own type lifts that rule when the node is itself an external
    // document.
    for (Node* child : Children())
        if (GetNodeType() == EXTERNAL_DOCUMENT_NODE || child->GetNodeType() != EXTERNAL_DOCUMENT_NODE)
            child->Write(handle, true);
    return true;
}

bool ExternalDocument::Write(WriterHandle& handle, bool deep) {
    WriteDeclaration(handle, handle.GetWriter(), *this, false);
    if (deep) WriteChildren(handle);
    handle.GetWriter().Flush();
    return true;
}

bool DocumentType::Write(WriterHandle& handle, bool) {
    Writer& w = handle.GetWriter();
    Node* parent = GetParentNode();
    // Inside an external document the declarations stand alone, without a DOCTYPE around them.
    if (parent && parent->GetNodeType() == EXTERNAL_DOCUMENT_NODE) {
        if (!elements_.empty() || !attributes_.empty() || !entities_.empty() || !notations_.empty())
            WriteChildren(handle);
        return true;
    }
    w.DoctypeOpen(GetNodeName());
    Document* doc = GetOwnerDocument();
    if (doc && !doc->GetOptions().dtdSystemId.empty()) w.WriteSystemId(doc->GetOptions().dtdSystemId);
    // The brackets appear only if something will stand between them; otherwise the DOCTYPE is
    // closed directly.
    if (HasInternalDeclarations()) {
        w.InternalSubsetOpen();
        WriteChildren(handle);
        w.InternalSubsetClose();
    } else {
        w.WriteEndTagClose();
    }
    return true;
}

// Declarations come out grouped by kind, not in the order they were read. Lists may mix internal
// and external ones; each declaration checks for itself whether it belongs to this text.
bool DocumentType::WriteChildren(WriterHandle& handle) {
    for (Node* d : elements_) d->Write(handle, true);
    for (Node* d : attributes_) d->Write(handle, true);
    for (Node* d : entities_) d->Write(handle, true);
    for (Node* d : notations_) d->Write(handle, true);
    return true;
}

bool ElementDefinition::Write(WriterHandle& handle, bool) {
    if (!DeclarationBelongs(*this)) return true;
    Writer& w = handle.GetWriter();
    w.ElementDeclOpen(GetNodeName());
    switch (contentKind_) {
    case CONTENT_EMPTY: w.WriteEmpty(); break;
    case CONTENT_ANY: w.WriteAny(); break;
    case CONTENT_MIXED: {
        WriteChildren(handle);
        ModelGroup* group = GetModelGroup();
        // Mixed content that names elements must end in a star, as in `(#PCDATA|a)*`, which is two
        // children. With `#PCDATA` alone the count is 1 and no star is added.
        if (group && group->GetChildCount() >= 2) w.WriteZeroOrMore();
        break;
    }
    case CONTENT_ELEMENTS: WriteChildren(handle); break;
    default: break;
    }
    w.ElementDeclClose();
    return true;
}

bool ModelGroup::Write(WriterHandle& handle, bool) {
    Writer& w = handle.GetWriter();
    w.GroupOpen();
    bool first = true;
    for (Node* child : Children()) {
        // The separator goes before each child but the first, so a group of one has none. Children
        // may be groups themselves, which nests the parentheses.
        if (!first) {
            if (connector_ == CONNECTOR_CHOICE)
                w.WriteChoiceSeparator();
            else if (connector_ == CONNECTOR_SEQUENCE)
                w.WriteSequenceSeparator();
            else if (connector_ == CONNECTOR_OTHER)
                w.WriteOtherSeparator();
        }
        first = false;
        child->Write(handle, true);
    }
    w.GroupClose();
    // The mark applies to the whole group, so it follows the closing parenthesis, as in `(a,b)?`.
    WriteOccurrence(w, occurrence_);
    return true;
}

bool PCDATA::Write(WriterHandle& handle, bool) {
    handle.GetWriter().WritePCDATA();
    return true;
}

bool ElementParticle::Write(WriterHandle& handle, bool) {
    handle.GetWriter().WriteParticleName(GetNodeName());
    WriteOccurrence(handle.GetWriter(), occurrence_);
    return true;
}

bool AttributeDefinition::Write(WriterHandle& handle, bool) {
    if (!DeclarationBelongs(*this)) return true;
    Writer& w = handle.GetWriter();
    w.AttlistDeclOpen(GetElementName());
    w.WriteAttributeDefName(GetNodeName());
    // A plain list of values has no type keyword in a DTD; a notation type has both the keyword
    // and the list.
    if (type_ != ATTR_NAME_TOKEN_GROUP) w.WriteAttributeTypeName(type_);
    if (type_ == ATTR_NAME_TOKEN_GROUP || type_ == ATTR_NOTATION) {
        w.GroupOpen();
        bool first = true;
        for (Node* value : Children()) {
            if (!first) w.WriteChoiceSeparator();
            first = false;
            w.WriteEnumValue(value->GetNodeValue());
        }
        w.GroupClose();
        w.WriteSpace();
        if (type_ == ATTR_NOTATION) w.WriteSpace();
    }
    if (defaultKind_ != DEFAULT_NONE) w.WriteDefaultKindName(defaultKind_);
    DOMString value;
    // A plain default is a value without a keyword, and a fixed one has both. For the other kinds
    // the keyword is all, and a stored value is not written.
    if ((defaultKind_ == DEFAULT_NONE || defaultKind_ == DEFAULT_FIXED) && GetDefaultValue(value))
        w.WriteDefaultValue(value);
    w.AttlistDeclClose();
    return true;
}

bool Entity::Write(WriterHandle& handle, bool) {
    if (!DeclarationBelongs(*this)) return true;
    Writer& w = handle.GetWriter();
    if (parameter_)
        w.ParameterEntityDeclOpen(GetNodeName());
    else
        w.EntityDeclOpen(GetNodeName());
    if (kind_ == ENTITY_INTERNAL) {
        w.WriteEntityValue(GetNodeValue());
    } else {
        // Any external kind other than ENTITY_SYSTEM is written with both ids.
        if (kind_ == ENTITY_SYSTEM)
            w.WriteSystemId(systemId_);
        else
            w.WritePublicId(publicId_, systemId_);
        if (!notationName_.empty()) w.WriteNData(notationName_);
    }
    w.EntityDeclClose();
    return true;
}

bool Notation::Write(WriterHandle& handle, bool) {
    // As with the other declarations, one that belongs to the other subset is skipped and still
    // reports success.
    if (!DeclarationBelongs(*this)) return true;
    Writer& w = handle.GetWriter();
    w.NotationDeclOpen(GetNodeName());
    if (kind_ == NOTATION_SYSTEM)
        w.WriteSystemId(systemId_);
    else
        w.WritePublicId(publicId_, systemId_);
    w.NotationDeclClose();
    return true;
}

}  // namespace uDOX
