// Element content checks. The walk over the content model is deliberately greedy and single
// pass: which documents pass is part of the library's contract, so the rules below are kept
// exactly, quirks included.
#include "xmldom/content_validation.h"

#include "xmldom/document.h"
#include "xmldom/document_type.h"
#include "xmldom/element.h"

namespace uDOX {
namespace {

enum ReportCode : int32_t {
    ID_VALUE_IS_NOT_DEFINED_ERR = 205,
    INVALID_INSERTION_IN_EMPTY_NODE_ERR = 207,
    INVALID_MIXED_ELEMENT_ERR = 209,
    ELEMENT_IS_NOT_DEFINED_ERR = 210,
    TOO_MUCH_ELEMENT_ERR = 211,
    LACK_OF_ELEMENT_ERR = 212,
    ELEMENT_SEQUENCE_ERR = 214,
};

bool IsGroup(const Node* n) { return n && n->GetNodeType() == MODEL_GROUP_NODE; }

int32_t OccurrenceOf(const Node* n) {
    if (!n) return OCCURS_ONCE;
    if (n->GetNodeType() == MODEL_GROUP_NODE) return static_cast<const ModelGroup*>(n)->GetOccurrence();
    if (n->GetNodeType() == ELEMENT_PARTICLE_NODE) return static_cast<const ElementParticle*>(n)->GetOccurrence();
    return OCCURS_ONCE;  // #PCDATA
}

bool IsOptional(const Node* n) {
    int32_t o = OccurrenceOf(n);
    return o == OCCURS_OPTIONAL || o == OCCURS_ZERO_OR_MORE;
}
bool IsMandatory(const Node* n) { return !IsOptional(n); }
bool IsRepeatable(const Node* n) {
    int32_t o = OccurrenceOf(n);
    return o == OCCURS_ONE_OR_MORE || o == OCCURS_ZERO_OR_MORE;
}
bool IsChoice(const Node* n) {
    return IsGroup(n) && static_cast<const ModelGroup*>(n)->GetConnector() == CONNECTOR_CHOICE;
}
bool IsDefinition(const Node* n) { return !n || n->GetNodeType() == ELEMENT_DEFINITION_NODE; }

Node* FirstOf(Node* n) { return IsGroup(n) ? static_cast<ModelGroup*>(n)->FirstParticle() : n; }

// First member particle of a choice group with that name, descending into the first child of
// nested groups; a nested group without children ends the scan.
Node* ScanChoice(Node* group, const DOMString& name) {
    for (Node* member = group->GetFirstChild(); member; member = member->GetNextSibling()) {
        Node* x = member;
        while (IsGroup(x)) {
            if (!x->HasChildNodes()) return nullptr;
            x = x->GetFirstChild();
        }
        if (x->GetNodeName() == name) return x;
    }
    return nullptr;
}

void ReportTo(Document* document, int32_t code, const DOMString& name, int32_t line, Node* node) {
    document->GetValidationSink()->Report(code, name, line, 0, document->GetOptions().documentSystemId, node);
}

// Whether p lies inside the group.
bool IsInside(const Node* p, const Node* group) {
    for (const Node* n = p; n; n = n->GetParentNode())
        if (n == group) return true;
    return false;
}

}  // namespace

Node* NextParticle(Node* p, bool stepOut) {
    if (stepOut && IsChoice(p->GetParentNode())) p = p->GetParentNode();
    Node* n = p->GetNextSibling();
    if (!n) {
        Node* q = p->GetParentNode();
        while (true) {
            if (IsDefinition(q)) return nullptr;
            if (!stepOut && IsChoice(q->GetParentNode())) {
                q = q->GetParentNode();
                continue;
            }
            if (Node* next = q->GetNextSibling()) {
                n = next;
                break;
            }
            q = q->GetParentNode();
        }
    }
    return FirstOf(n);
}

Node* FindNextParticle(Node* p, const DOMString& name) {
    if (p->GetNodeName() == name && IsRepeatable(p)) return p;
    Node* g = p->GetParentNode();
    if (IsChoice(g)) {
        if (IsRepeatable(g)) return ScanChoice(g, name);
        return NextParticle(p, true);
    }
    Node* n = p->GetNextSibling();
    if (!n) {
        Node* first = g ? g->GetFirstChild() : nullptr;
        if (IsRepeatable(g) && first && first->GetNodeName() == name) return first;
        Node* x = g;
        while (!IsDefinition(x) && !x->GetNextSibling()) x = x->GetParentNode();
        if (IsDefinition(x)) return nullptr;
        n = x->GetNextSibling();
    }
    while (n) {
        if (IsChoice(n)) return ScanChoice(n, name);
        if (IsGroup(n)) {
            Node* first = n->GetFirstChild();
            if (IsGroup(first)) {
                n = first;
                continue;
            }
            return first && first->GetNodeName() == name ? first : nullptr;
        }
        if (n->GetNodeName() == name) return n;
        if (IsMandatory(n)) return nullptr;
        n = n->GetNextSibling();
    }
    return nullptr;
}

void Element::CheckChildAllowed(Node* child) {
    if (!child) return;
    uint16_t type = child->GetNodeType();
    if (type != ELEMENT_NODE && type != TEXT_NODE) return;
    Document* document = GetOwnerDocument();
    DocumentType* doctype = document ? document->GetDocumentType() : nullptr;
    ElementDefinition* definition = doctype ? doctype->FindElementDefinition(GetNodeName()) : nullptr;
    if (!definition) return;
    switch (definition->GetContentKind()) {
    case CONTENT_EMPTY:
        throw DOMException(CHILD_IN_EMPTY_ELEMENT_ERR);
    case CONTENT_MIXED: {
        if (type == TEXT_NODE) return;
        ModelGroup* group = definition->GetModelGroup();
        if (!group) throw DOMException(MISSING_CONTENT_MODEL_ERR);
        if (!group->FindParticle(child->GetNodeName())) throw DOMException(CHILD_NOT_IN_MIXED_MODEL_ERR);
        return;
    }
    case CONTENT_ELEMENTS: {
        if (type == TEXT_NODE) throw DOMException(TEXT_IN_ELEMENT_CONTENT_ERR);
        ModelGroup* group = definition->GetModelGroup();
        if (!group) throw DOMException(MISSING_CONTENT_MODEL_ERR);
        if (!group->FindParticle(child->GetNodeName())) throw DOMException(CHILD_NOT_IN_CONTENT_MODEL_ERR);
        return;
    }
    default:
        return;
    }
}

bool Element::ValidateContent() {
    Document* document = GetOwnerDocument();
    if (!document || !document->IsValidating()) return true;
    ElementDefinition* definition = document->GetDocumentType()->FindElementDefinition(GetNodeName());
    if (!definition) {
        ReportTo(document, ELEMENT_IS_NOT_DEFINED_ERR, GetNodeName(), GetLine(), GetParentNode());
        return false;
    }
    switch (definition->GetContentKind()) {
    case CONTENT_EMPTY:
        if (HasChildNodes()) {
            ReportTo(document, INVALID_INSERTION_IN_EMPTY_NODE_ERR, GetNodeName(), GetLine(), GetParentNode());
            return false;
        }
        return true;
    case CONTENT_MIXED: {
        ModelGroup* group = definition->GetModelGroup();
        if (!group) throw DOMException(MISSING_CONTENT_MODEL_ERR);
        bool result = true;
        for (Node* c = GetFirstChild(); c; c = c->GetNextSibling()) {
            if (c->GetNodeType() != ELEMENT_NODE) continue;
            if (!group->FindParticle(c->GetNodeName())) {
                ReportTo(document, INVALID_MIXED_ELEMENT_ERR, c->GetNodeName(), c->GetLine(), this);
                result = false;
            }
        }
        return result;
    }
    case CONTENT_ELEMENTS:
        break;
    default:
        return true;
    }

    ModelGroup* group = definition->GetModelGroup();
    if (!group) throw DOMException(MISSING_CONTENT_MODEL_ERR);
    Node* p = group->FirstParticle();
    bool result = true;
    auto reportMissing = [&](Node* particle) {
        ReportTo(document, LACK_OF_ELEMENT_ERR, particle->GetNodeName(), GetLine(), this);
        result = false;
    };

    if (HasChildNodes()) {
        Node* c = GetFirstChild();
        int32_t pending = ELEMENT_SEQUENCE_ERR;
        bool childrenDone = false;
        while (!childrenDone) {
            if (!p) return false;
            if (c->GetNodeName() != p->GetNodeName()) {
                pending = ELEMENT_SEQUENCE_ERR;
                if (IsMandatory(p)) {
                    Node* parent = p->GetParentNode();
                    if (IsOptional(parent) && p->GetNextSibling()) {
                        p = FirstOf(p->GetNextSibling());
                        continue;
                    }
                    if (IsChoice(parent)) {
                        p = NextParticle(p, false);
                        continue;  // a null p ends the walk at the top of the loop
                    }
                    ReportTo(document, ELEMENT_SEQUENCE_ERR, c->GetNodeName(), c->GetLine(), this);
                    result = false;
                    c = c->GetNextSibling();
                    if (!c) break;
                    pending = TOO_MUCH_ELEMENT_ERR;
                }
            } else {
                c->SetMatchedParticle(p);
                c = c->GetNextSibling();
                if (!c) break;
                pending = TOO_MUCH_ELEMENT_ERR;
            }
            p = FindNextParticle(p, c->GetNodeName());
            if (!p) {
                ReportTo(document, pending, c->GetNodeName(), c->GetLine(), this);
                return false;
            }
        }
    } else if (p) {
        Node* parent = p->GetParentNode();
        bool skip = !IsMandatory(p) || IsOptional(parent);
        if (!skip && IsChoice(parent)) {
            for (Node* alt = NextParticle(p, false); alt && IsInside(alt, parent); alt = NextParticle(alt, false))
                if (IsOptional(alt)) {
                    skip = true;
                    break;
                }
        }
        if (!skip) reportMissing(p);
    }

    // Trailing particles that no child took.
    if (p) {
        Node* q = NextParticle(p, IsChoice(p->GetParentNode()));
        while (q) {
            if (IsMandatory(q)) reportMissing(q);
            q = NextParticle(q, false);
        }
    }
    return result;
}

bool Document::CheckIdReferences() {
    bool result = true;
    for (const auto& entry : idRefMap_.Entries()) {
        if (entry.second.empty() || idMap_.Find(entry.first)) continue;
        Node* attr = entry.second.front();
        ReportTo(this, ID_VALUE_IS_NOT_DEFINED_ERR, entry.first, attr->GetLine(), attr->GetParentNode());
        result = false;
    }
    return result;
}

}  // namespace uDOX
