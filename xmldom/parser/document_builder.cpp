// The document builder: elements, text, references and entities as the parser reports them.
#include "xmldom/parser/builders.h"

#include <algorithm>

#include "xmldom/document.h"
#include "xmldom/document_type.h"
#include "xmldom/element.h"
#include "xmldom/encoding.h"
#include "xmldom/input_source.h"
#include "xmldom/name_chars.h"
#include "xmldom/parser/error_codes.h"
#include "xmldom/parser/parse_records.h"
#include "xmldom/parser/parse_session.h"
#include "xmldom/parser/scanner.h"
#include "xmldom/path.h"

namespace uDOX {
namespace {

bool IsPredefined(const DOMString& name, char16_t& c) {
    if (name == u"lt") c = u'<';
    else if (name == u"gt") c = u'>';
    else if (name == u"amp") c = u'&';
    else if (name == u"apos") c = u'\'';
    else if (name == u"quot") c = u'"';
    else return false;
    return true;
}

bool IsXmlChar(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// "#65" or "#x41" to the character as UTF-16; false for a malformed reference or a character
// that XML does not allow.
bool ParseCharacterReference(const DOMString& reference, DOMString& out) {
    if (reference.size() < 2 || reference[0] != u'#') return false;
    std::size_t i = 1;
    int base = 10;
    if (reference[1] == u'x') {
        base = 16;
        ++i;
    }
    if (i >= reference.size()) return false;
    char32_t value = 0;
    for (; i < reference.size(); ++i) {
        char16_t c = reference[i];
        int digit;
        if (c >= u'0' && c <= u'9') digit = c - u'0';
        else if (base == 16 && c >= u'a' && c <= u'f') digit = c - u'a' + 10;
        else if (base == 16 && c >= u'A' && c <= u'F') digit = c - u'A' + 10;
        else return false;
        value = value * static_cast<char32_t>(base) + static_cast<char32_t>(digit);
        if (value > 0x10FFFF) return false;
    }
    if (!IsXmlChar(value)) return false;
    out.clear();
    if (value < 0x10000) {
        out += static_cast<char16_t>(value);
    } else {
        value -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (value >> 10));
        out += static_cast<char16_t>(0xDC00 + (value & 0x3FF));
    }
    return true;
}


bool IsWhitespace(const DOMString& text) {
    for (char16_t c : text)
        if (!IsXmlSpace(c)) return false;
    return true;
}

// An element's attribute declarations are searched one by one for its attributes while they are
// few; past that, each attribute's declaration is found by the document type's index.
constexpr std::size_t kDeclarationsSearched = 16;

// The declaration of that attribute name (the name table's copy) among an element's declarations.
const AttributeDefinition* DeclarationIn(const std::vector<AttributeDefinition*>& declarations, const DOMString& name) {
    for (const AttributeDefinition* definition : declarations)
        if (&definition->GetNodeName() == &name) return definition;
    return nullptr;
}

int64_t SubtreeUnits(const Node* node) {
    int64_t units = 1 + static_cast<int64_t>(node->GetValueView().size());
    for (const Node* child = node->GetFirstChild(); child; child = child->GetNextSibling()) units += SubtreeUnits(child);
    return units;
}

// An internal entity whose text is no content (an element, comment or PI opened in it and
// closed outside, a partial reference, a text declaration) was left without parsed content,
// and cannot be used in content.
bool ParsesAsContent(const Entity& entity) {
    return entity.GetParsedContent() || entity.GetKind() != 0 || entity.GetNodeValue().empty();
}

int32_t ValidityCode(int32_t domCode) {
    switch (domCode) {
    case CHILD_IN_EMPTY_ELEMENT_ERR: return XmlError::INSERTION_IN_EMPTY_NODE_ERR;
    case MISSING_CONTENT_MODEL_ERR: return XmlError::MODELGROUP_FIND_ERR;
    case CHILD_NOT_IN_MIXED_MODEL_ERR: return XmlError::MIXED_ELEMENT_ERR;
    case 16: return XmlError::ELEMENT_NOT_DEFINED_ERR;
    case CHILD_NOT_IN_CONTENT_MODEL_ERR: return XmlError::ELEMENT_NOT_IN_MODEL_ERR;
    default: return -1;
    }
}

}  // namespace

void BlankLiteralSpaces(DOMString& value) {
    for (char16_t& c : value)
        if (IsXmlSpace(c)) c = u' ';
}

void CollapseSpaces(DOMString& value) {
    DOMString out;
    out.reserve(value.size());
    for (char16_t c : value) {
        if (c == u' ' && (out.empty() || out.back() == u' ')) continue;
        out += c;
    }
    if (!out.empty() && out.back() == u' ') out.pop_back();
    value = std::move(out);
}

// ---- document builder ----

DocumentBuilder::~DocumentBuilder() {
    for (auto& open : stack_) delete open.element;
}

int32_t DocumentBuilder::Line() const {
    Locator* locator = session_.GetLocator();
    return locator ? locator->line : 0;
}

const DocumentBuilder::OpenElement* DocumentBuilder::CurrentOpen() const {
    for (auto it = stack_.rbegin(); it != stack_.rend(); ++it)
        if (it->element) return &*it;
    return nullptr;
}

Node* DocumentBuilder::CurrentParent() const {
    const OpenElement* open = CurrentOpen();
    return open ? static_cast<Node*>(open->element) : document_;
}

void DocumentBuilder::AppendToParent(Node* node) {
    uint16_t type = node->GetNodeType();
    if (type != COMMENT_NODE && type != PROCESSING_INSTRUCTION_NODE)
        if (OpenElement* open = CurrentOpen()) open->walk = true;
    try {
        if (const OpenElement* open = CurrentOpen())
            open->element->AppendParsedChild(node);
        else
            document_->AppendChild(node);
    } catch (const DOMException&) {
        if (node->GetParentNode() == nullptr) delete node;
    }
}

void DocumentBuilder::XmlDeclaration() {
    document_->GetValidationSink()->systemId = document_->GetOptions().documentSystemId;
    document_->GetValidationSink()->SetState(2);
}

void DocumentBuilder::EndDocument() {
    ValidationSink* sink = document_->GetValidationSink();
    sink->systemId = document_->GetOptions().documentSystemId;
    sink->SetState(8);
    if (!document_->CheckIdReferences()) ++session_.errorCount;
    sink->SetState(9);
}

void DocumentBuilder::StartElement(const DOMString& name, const AttributeList& attributes) {
    ErrorHandler& errors = *session_.GetErrorHandler();
    Element* element = nullptr;
    try {
        element = document_->CreateLoadedElement(name);
    } catch (const DOMException&) {
        errors.FatalError(XmlError::INVALID_CHARACTER_ERR, name, nullptr);
        stack_.push_back({&unmade_.emplace_back(name), nullptr, -1});
        return;
    }
    element->SetLine(Line());
    element->PresetDepth(static_cast<uint8_t>(CurrentParent()->GetDepth() + 1));
    DocumentType* type = document_->GetDocumentType();
    // A document that declares no document type cannot be valid; when the caller asks for that
    // to count, the report comes once, at its root element (entity texts are not validated).
    if (!type && stack_.empty() && document_->GetOptions().validate && document_->GetOptions().requireDoctype &&
        session_.GetKind() == SESSION_DOCUMENT)
        errors.Error(XmlError::NO_DTD_FILE_ERR, name, nullptr);
    bool validating = document_->IsValidating();
    const bool standalone = document_->GetOptions().standalone != 0;
    if (validating && stack_.empty() && session_.GetKind() == SESSION_DOCUMENT) CheckDeclarations(*type);
    const Declared* declared = type ? &DeclaredFor(*type, &element->GetNodeName(), validating) : nullptr;
    collapsed_ = false;
    static const std::vector<AttributeDefinition*> kNoDefinitions;
    const std::vector<AttributeDefinition*>& definitions = declared ? declared->attributes : kNoDefinitions;
    for (int32_t i = 0; i < attributes.GetLength(); ++i) {
        const DOMString& attrName = attributes.GetName(i);
        const DOMString& raw = attributes.GetValue(i);
        Attr* attr = nullptr;
        try {
            attr = document_->CreateLoadedAttribute(attrName);
        } catch (const DOMException&) {
            errors.FatalError(XmlError::INVALID_CHARACTER_ERR, attrName, nullptr);
            continue;
        }
        attr->SetLine(Line());
        try {
            // The declaration check of SetAttributeNode would only raise 19 after attaching,
            // which a load passes over; the value's check below warns of it.
            element->AttachLoadedAttribute(attr);
        } catch (const DOMException& e) {
            if (e.code == INUSE_ATTRIBUTE_ERR) errors.FatalError(XmlError::INUSE_ATTRIBUTE_NAME_ERR, attrName, nullptr);
            if (attr->GetParentNode() != element) delete attr;
            continue;
        }
        if (!CheckReferenceSyntax(raw)) {
            errors.FatalError(XmlError::INVALID_CHARACTER_ERR, raw, nullptr);
            continue;
        }
        // The nodes' names are the name table's copies, which the declarations are found by
        // without hashing their characters.
        DOMString normalized;
        const DOMString& value = NormalizedAttributeValue(element->GetNodeName(), attr->GetNodeName(), raw, normalized);
        try {
            if (validating && definitions.size() > kDeclarationsSearched)
                attr->SetNodeValue(value);
            else
                attr->SetLoadedValue(value, validating ? DeclarationIn(definitions, attr->GetNodeName()) : nullptr);
        } catch (const DOMException& e) {
            switch (e.code) {
            case ATTRIBUTE_NOT_DECLARED_ERR: errors.Error(XmlError::ATTRIBUTE_NOT_DECLARED_ERR, attrName, nullptr); break;
            case INVALID_ATTRIBUTE_VALUE_ERR: errors.Error(XmlError::INVALID_ATTRIBUTEVALUE_ERR, value, nullptr); break;
            case DUPLICATE_ID_ERR: errors.Error(XmlError::ID_VALUE_IS_NOT_UNIQUE_ERR, value, nullptr); break;
            case UNKNOWN_IDREF_ERR: errors.Error(XmlError::ID_VALUE_IS_NOT_DEFINED_ERROR, value, nullptr); break;
            default: break;
            }
        }
        attr->SetSpecified(true);
        if (validating) CheckDeclaredValue(*type, *element, *attr, value);
        collapsed_ = false;
    }
    if (declared) {
        for (AttributeDefinition* definition : declared->attributes) {
            bool present = true;
            const bool given = validating && standalone && element->FindAttribute(definition->GetNodeName());
            try {
                present = element->ApplyAttributeDefault(definition);
            } catch (const DOMException&) {
                // a default its own declaration refuses: the element goes on without it
            }
            if (!present && validating)
                errors.Error(XmlError::REQUIRED_ATTRIBUTE_IS_NOT_DEFINED_ERR, definition->GetNodeName(), element);
            // A standalone document may not take a default from a declaration out of its file.
            if (validating && standalone && !given && definition->HasDefaultValue() && !definition->IsInternalSubset())
                errors.Error(XmlError::STANDALONE_DECLARATION_ERR, definition->GetNodeName(), element);
        }
    }
    OpenElement open{&element->GetNodeName(), element, -1};
    if (declared) {
        open.definition = declared->definition;
        open.automaton = declared->automaton;
        if (open.definition) open.contentKind = open.definition->GetContentKind();
    }
    stack_.push_back(open);
}

const DocumentBuilder::Declared& DocumentBuilder::DeclaredFor(DocumentType& type, const DOMString* name, bool validating) {
    std::size_t elements = type.GetElementDefinitions().size();
    std::size_t attributes = type.GetAttributeDefinitions().size();
    if (declaredFor_.type != &type || declaredFor_.elements != elements || declaredFor_.attributes != attributes) {
        declared_ = {};
        declaredFor_ = {&type, elements, attributes};
    }
    if (const Declared* known = declared_.Find(name)) return *known;
    Declared found;
    type.AttributeDefinitionsOf(*name, found.attributes);
    found.definition = type.FindElementDefinition(*name);
    int32_t kind = found.definition ? found.definition->GetContentKind() : -1;
    if (validating && (kind == CONTENT_MIXED || kind == CONTENT_ELEMENTS))
        found.automaton = automata_.ForDeclaration(found.definition);
    declared_.Set(name, std::move(found));
    return *declared_.Find(name);
}

bool DocumentBuilder::EndElement(const DOMString& name, bool) {
    if (stack_.empty()) return false;
    const OpenElement closed = stack_.back();
    const DOMString* openName = closed.name;
    Element* element = closed.element;
    stack_.pop_back();
    ErrorHandler& errors = *session_.GetErrorHandler();
    bool matches = StringTable::SameName(*openName, name);
    if (!element) unmade_.pop_back();  // openName is not used past here
    if (!matches) {
        delete element;
        for (auto& open : stack_) delete open.element;
        stack_.clear();
        unmade_.clear();
        errors.FatalError(XmlError::ELEMENTNAME_MISMATCH_ERR, name, nullptr);
        return true;
    }
    if (!element) return stack_.empty();
    bool validating = document_->IsValidating();
    if (!stack_.empty()) {
        OpenElement* parentOpen = CurrentOpen();
        if (!parentOpen) {  // every open ancestor failed to be created
            delete element;
            return false;
        }
        Element* parent = parentOpen->element;
        try {
            // The parent's model takes the child at once, or the parent's end walks its children
            // to find out why not (or where a nondeterministic model leads).
            bool stepping = validating && !parentOpen->walk && parentOpen->contentKind != CONTENT_MIXED;
            int32_t to = ContentAutomaton::kNoPosition;
            if (stepping && parentOpen->automaton && parentOpen == &stack_.back())
                to = parentOpen->automaton->Step(parentOpen->at, &element->GetNodeName());
            // A child the parent's declaration lets in (nothing declared, ANY, or a name of its
            // model) skips the declaration check of AppendChild, a lookup of the declaration and
            // a walk of its model; the rest take it, and are refused with its codes.
            if (!validating || to >= 0 || !parentOpen->definition || parentOpen->contentKind == CONTENT_ANY ||
                (parentOpen->automaton && parentOpen->automaton->HasParticleNamed(&element->GetNodeName())))
                parent->AppendDeclaredChild(element);
            else
                parent->AppendParsedChild(element);
            if (stepping) {
                if (to >= 0) {
                    element->SetMatchedParticle(parentOpen->automaton->Particle(to));
                    parentOpen->at = to;
                } else {
                    parentOpen->walk = true;
                }
            }
        } catch (const DOMException& e) {
            if (validating) {
                int32_t code = ValidityCode(e.code);
                if (code >= 0) errors.Error(code, element->GetNodeName(), parent);
            }
            // Refused by the checks: not attached, so destroyed here.
            delete element;
            return false;
        }
    } else {
        try {
            document_->AppendChild(element);
        } catch (const DOMException& e) {
            if (e.code == ROOT_NAME_MISMATCH_ERR) {
                if (validating) errors.Error(XmlError::MISMATCH_ROOT_ELEMENTNAME_ERR, element->GetNodeName(), document_);
            } else if (element->GetParentNode() != document_) {
                delete element;
                return true;
            }
        }
    }
    if (validating) {
        try {
            if (!ValidateClosed(closed)) ++session_.errorCount;
        } catch (const DOMException&) {
            ++session_.errorCount;
        }
    }
    return stack_.empty();
}

void DocumentBuilder::CheckDeclarations(DocumentType& type) {
    // The declarations are complete once the root element starts: notations may be declared
    // after the entities and attribute types that name them.
    ErrorHandler& errors = *session_.GetErrorHandler();
    for (const Entity* entity : type.GetEntities())
        if (!entity->GetNotationName().empty() && !type.FindNotation(entity->GetNotationName()))
            errors.Error(XmlError::NOTATION_NOT_DECLARED_ERR, entity->GetNotationName(), nullptr);
    for (const AttributeDefinition* definition : type.GetAttributeDefinitions()) {
        if (definition->GetAttributeType() != ATTR_NOTATION) continue;
        for (const Node* value = definition->GetFirstChild(); value; value = value->GetNextSibling()) {
            DOMString name = value->GetValueView().str();
            if (!type.FindNotation(name)) errors.Error(XmlError::NOTATION_NOT_DECLARED_ERR, name, nullptr);
        }
    }
}

void DocumentBuilder::CheckDeclaredValue(DocumentType& type, const Element& element, const Attr& attr,
                                         const DOMString& value) {
    const AttributeDefinition* definition = type.FindAttributeDefinition(attr.GetNodeName(), element.GetNodeName());
    if (!definition) return;
    ErrorHandler& errors = *session_.GetErrorHandler();
    const int32_t kind = definition->GetAttributeType();
    // A NOTATION value is one of the names its declaration lists.
    if (kind == ATTR_NOTATION && !definition->IsAllowedValue(value))
        errors.Error(XmlError::INVALID_ATTRIBUTEVALUE_ERR, value, nullptr);
    // ENTITY and ENTITIES values name unparsed entities.
    if (kind == ATTR_ENTITY || kind == ATTR_ENTITIES) {
        std::size_t start = 0;
        while (start <= value.size()) {
            std::size_t space = value.find(u' ', start);
            if (space == DOMString::npos) space = value.size();
            const Entity* entity = type.FindEntity(value.substr(start, space - start));
            if (!entity || entity->GetNotationName().empty()) {
                errors.Error(XmlError::INVALID_ATTRIBUTEVALUE_ERR, value, nullptr);
                break;
            }
            start = space + 1;
        }
    }
    // A standalone document may not depend on a declaration out of its file for the value.
    if (document_->GetOptions().standalone && kind != ATTR_CDATA && !definition->IsInternalSubset() && collapsed_)
        errors.Error(XmlError::STANDALONE_DECLARATION_ERR, attr.GetNodeName(), nullptr);
}

bool DocumentBuilder::ValidateClosed(const OpenElement& closed) {
    if (closed.automaton && !closed.walk) {
        // Every element child took its step. In mixed content each was let in by name, which is
        // all mixed content asks; element content is complete when its last step may end it.
        if (closed.contentKind == CONTENT_MIXED) return true;
        if (closed.at == ContentAutomaton::kBeforeFirst ? closed.automaton->Nullable()
                                                        : closed.automaton->IsLast(closed.at))
            return true;
    }
    return ValidateLoadedContent(*closed.element, closed.definition, closed.automaton, automata_);
}

void DocumentBuilder::ProcessingInstruction(const DOMString& target, const DOMString& data) {
    uDOX::ProcessingInstruction* pi;
    try {
        pi = document_->CreateProcessingInstruction(target, data);
    } catch (const DOMException&) {
        session_.GetErrorHandler()->FatalError(XmlError::INVALID_CHARACTER_ERR, target, nullptr);
        return;
    }
    pi->SetLine(Line());
    AppendToParent(pi);
}

const DOMString& DocumentBuilder::NormalizedAttributeValue(const DOMString& elementName, const DOMString& attributeName,
                                                           const DOMString& raw, DOMString& out) {
    // Most values hold neither a reference nor white space: then there is nothing to blank,
    // expand or collapse.
    if (std::none_of(raw.begin(), raw.end(), [](char16_t c) { return c == u'&' || IsXmlSpace(c); })) return raw;
    // Literal white space, in the value and in the entity texts it refers to, becomes a space;
    // characters written as references stay what they are.
    out = ExpandReferences(raw, false, true);
    DocumentType* type = document_->GetDocumentType();
    AttributeDefinition* definition = type ? type->FindAttributeDefinition(attributeName, elementName) : nullptr;
    if (definition && definition->GetAttributeType() != ATTR_CDATA) {
        const std::size_t before = out.size();
        CollapseSpaces(out);
        collapsed_ = out.size() != before;
    }
    return out;
}

void DocumentBuilder::AddText(const DOMString& text, bool literal) {
    OpenElement* open = CurrentOpen();
    Node* parent = open ? static_cast<Node*>(open->element) : document_;
    Node* last = parent->GetLastChild();
    if (last && last->GetNodeType() == TEXT_NODE) {
        Text* merged = static_cast<Text*>(last);
        try {
            merged->AppendData(text);
        } catch (const DOMException&) {
        }
        if (merged->IsIgnorableWhitespace() && !(literal && IsWhitespace(text))) merged->SetIgnorableWhitespace(false);
        if (open && open->contentKind == CONTENT_ELEMENTS && !merged->IsIgnorableWhitespace()) open->walk = true;
        return;
    }
    Text* node = document_->CreateLoadedText(text);
    node->SetLine(Line());
    int32_t kind = open ? open->contentKind : -1;
    if (open) {
        // Kept whatever the declaration says: the element's validity is judged when it ends,
        // and a load that succeeds has lost no text. (Other declarations let text in anyway.)
        if (kind == CONTENT_ELEMENTS) {
            if (literal && IsWhitespace(text)) {
                node->SetIgnorableWhitespace(true);
                // Only a declaration in its own file may make a standalone document's white
                // space ignorable.
                if (open->definition && !open->definition->IsInternalSubset() && document_->GetOptions().standalone &&
                    document_->IsValidating())
                    session_.GetErrorHandler()->Error(XmlError::STANDALONE_DECLARATION_ERR, DOMString(), nullptr);
            } else {
                open->walk = true;
            }
        }
        try {
            static_cast<Element*>(parent)->AppendDeclaredChild(node);
        } catch (const DOMException&) {
            delete node;
        }
        return;
    }
    AppendToParent(node);
}

void DocumentBuilder::Characters(const DOMString& text) { AddText(text, true); }

void DocumentBuilder::CharacterReference(const DOMString& reference) {
    DOMString character;
    if (!ParseCharacterReference(reference, character)) {
        session_.GetErrorHandler()->Error(XmlError::INVALID_CHARACTER_ERR, reference, nullptr);
        return;
    }
    AddText(character, false);
}

void DocumentBuilder::EntityReference(const DOMString& name) {
    char16_t predefined;
    if (IsPredefined(name, predefined)) {
        AddText(DOMString(1, predefined), false);
        return;
    }
    // The text of an entity is parsed on its own, before any use: the references in it stay
    // references until it is used in the document.
    if (session_.GetKind() == SESSION_DOCUMENT && document_->GetOptions().expandEntities) {
        ExpandEntity(name, CurrentParent());
        return;
    }
    ErrorHandler& errors = *session_.GetErrorHandler();
    if (session_.GetKind() == SESSION_DOCUMENT) {
        Entity* entity = GeneralEntity(name);
        if (!entity && UndeclaredIsFatal())
            errors.FatalError(XmlError::UNDEFINED_ENTITY_REFERENCE_ERR, name, nullptr);
        else if (!entity && document_->IsValidating())
            errors.Error(XmlError::UNDEFINED_ENTITY_REFERENCE_ERR, name, nullptr);
        else if (entity && (!entity->GetNotationName().empty() || !ParsesAsContent(*entity)))
            errors.FatalError(XmlError::CREATE_ENTITY_REFERENCE_ERR, name, nullptr);
    }
    uDOX::EntityReference* reference;
    try {
        reference = document_->CreateEntityReference(name);
    } catch (const DOMException&) {
        errors.FatalError(XmlError::INVALID_CHARACTER_ERR, name, nullptr);
        return;
    }
    reference->SetLine(Line());
    try {
        CurrentParent()->AppendChild(reference);
    } catch (const DOMException&) {
        delete reference;
        errors.Error(XmlError::CREATE_ENTITY_REFERENCE_ERR, DOMString(), nullptr);
    }
}

void DocumentBuilder::ExpandEntity(const DOMString& name, Node* parent) {
    ErrorHandler& errors = *session_.GetErrorHandler();
    char16_t predefined;
    if (IsPredefined(name, predefined)) {
        // A predefined entity met inside another entity's content: its character.
        Text* text = document_->CreateLoadedText(DOMString(1, predefined));
        text->SetLine(Line());
        try {
            parent->AppendChild(text);
        } catch (const DOMException&) {
            delete text;
        }
        return;
    }
    Entity* entity = GeneralEntity(name);
    if (!entity) {
        if (UndeclaredIsFatal())
            errors.FatalError(XmlError::UNDEFINED_ENTITY_REFERENCE_ERR, name, nullptr);
        else if (document_->IsValidating())
            errors.Error(XmlError::UNDEFINED_ENTITY_REFERENCE_ERR, name, nullptr);
        return;
    }
    if (document_->GetOptions().standalone && !entity->IsInternalSubset()) {
        errors.FatalError(XmlError::UNDEFINED_ENTITY_REFERENCE_ERR, name, nullptr);
        return;
    }
    // An unparsed entity has no place in content, and no entity may contain itself.
    if (!entity->GetNotationName().empty() ||
        std::find(expanding_.begin(), expanding_.end(), entity) != expanding_.end()) {
        errors.FatalError(XmlError::CREATE_ENTITY_REFERENCE_ERR, name, nullptr);
        return;
    }
    Node* content = entity->GetParsedContent();
    if (!content) {
        // An external entity that was not read leaves nothing.
        if (!ParsesAsContent(*entity)) errors.FatalError(XmlError::CREATE_ENTITY_REFERENCE_ERR, name, nullptr);
        return;
    }
    if (!session_.GetContext().Spend(SubtreeUnits(content), session_)) return;
    if (OpenElement* open = CurrentOpen()) open->walk = true;  // copies the steps do not follow
    expanding_.push_back(entity);
    CopyEntityContent(content, parent);
    expanding_.pop_back();
}

namespace {

bool HoldsReference(const Node* node) {
    for (const Node* child = node->GetFirstChild(); child; child = child->GetNextSibling())
        if (child->GetNodeType() == ENTITY_REFERENCE_NODE || HoldsReference(child)) return true;
    return false;
}

}  // namespace

void DocumentBuilder::CopyEntityContent(const Node* content, Node* parent) {
    for (Node* child = content->GetFirstChild(); child; child = child->GetNextSibling()) {
        if (child->GetNodeType() == ENTITY_REFERENCE_NODE) {
            ExpandEntity(child->GetNodeName(), parent);
            continue;
        }
        // Text straight in the element being read is its text as if written there: white space in
        // element content stays ignorable, other text is judged when the element ends.
        if (child->GetNodeType() == TEXT_NODE && parent == CurrentParent() && CurrentOpen()) {
            AddText(child->GetNodeValue(), true);
            continue;
        }
        // Subtrees with references in them are copied level by level, the references expanded.
        const bool deep = child->GetNodeType() != ELEMENT_NODE || !HoldsReference(child);
        Node* copy = nullptr;
        try {
            copy = child->CloneNode(deep, document_);
            parent->AppendChild(copy);
        } catch (const DOMException&) {
            if (copy && !copy->GetParentNode()) delete copy;
            session_.GetErrorHandler()->Error(XmlError::CREATE_ENTITY_REFERENCE_ERR, DOMString(), nullptr);
            continue;
        }
        if (!deep) CopyEntityContent(child, copy);
    }
}

void DocumentBuilder::Comment(const DOMString& text) {
    uDOX::Comment* comment;
    try {
        comment = document_->CreateComment(text);
    } catch (const DOMException&) {
        session_.GetErrorHandler()->FatalError(XmlError::INVALID_CHARACTER_ERR, text, nullptr);
        return;
    }
    comment->SetLine(Line());
    AppendToParent(comment);
}

void DocumentBuilder::CDataSection(const DOMString& text) {
    CDATASection* section = document_->CreateCDATASection(text);
    section->SetLine(Line());
    AppendToParent(section);
}

bool DocumentBuilder::ResolveEntity(const DOMString& name, DOMString& text) const {
    char16_t predefined;
    if (IsPredefined(name, predefined)) {
        text.assign(1, predefined);
        return true;
    }
    Entity* entity = GeneralEntity(name);
    if (!entity) return false;
    text = entity->GetNodeValue();
    return true;
}

DOMString DocumentBuilder::ExpandReferences(const DOMString& text, bool expandParameterEntities,
                                            bool reportUndefined) {
    // Most texts hold no reference at all.
    if (text.find_first_of(expandParameterEntities ? u"&%" : u"&") == DOMString::npos) {
        if (expandParameterEntities) return text;
        DOMString out = text;
        BlankLiteralSpaces(out);
        return out;
    }
    DOMString out;
    if (expandParameterEntities && !reportUndefined) {
        ExpandEntityValue(text, out);
    } else {
        std::vector<const Entity*> open;
        ExpandAttributeText(text, out, open);
    }
    return out;
}

bool DocumentBuilder::UndeclaredIsFatal() const {
    return !session_.GetContext().externalMarkup || document_->GetOptions().standalone;
}

Entity* DocumentBuilder::GeneralEntity(const DOMString& name) const {
    DocumentType* type = document_->GetDocumentType();
    return type ? type->FindEntity(name) : nullptr;
}

// An entity value's replacement text: character references and parameter-entity references
// are replaced, general-entity references are kept as written, to be expanded where the entity
// is used.
void DocumentBuilder::ExpandEntityValue(const DOMString& text, DOMString& out) {
    LoadContext& context = session_.GetContext();
    ErrorHandler& errors = *session_.GetErrorHandler();
    std::size_t i = 0;
    while (i < text.size()) {
        char16_t c = text[i];
        if (c != u'%' && c != u'&') {
            out += c;
            ++i;
            continue;
        }
        std::size_t end = text.find(u';', i + 1);
        if (end == DOMString::npos) {
            out.append(text, i, DOMString::npos);
            break;
        }
        DOMString name = text.substr(i + 1, end - i - 1);
        if (c == u'&' && (name.empty() || name[0] != u'#')) {
            if (!IsXmlName(name)) errors.FatalError(XmlError::TOKENIZER_ERR, name, nullptr);
            out.append(text, i, end - i + 1);
        } else if (c == u'&') {
            DOMString character;
            if (ParseCharacterReference(name, character))
                out += character;
            else
                errors.FatalError(XmlError::INVALID_CHARACTER_ERR, name, nullptr);
        } else if (session_.GetKind() == SESSION_DOCUMENT &&
                   !(session_.GetScanner() && session_.GetScanner()->InEntityText())) {
            // In the internal subset a parameter entity may stand between declarations only.
            errors.FatalError(XmlError::TOKENIZER_ERR, name, nullptr);
        } else {
            DocumentType* type = document_->GetDocumentType();
            Entity* entity = type ? type->FindEntity(name, true) : nullptr;
            if (entity && context.Spend(static_cast<int64_t>(entity->GetNodeValue().size()), session_))
                out += entity->GetNodeValue();
        }
        i = end + 1;
    }
}

// Attribute-value normalisation of `text` into `out`: literal white space becomes a space,
// character references give their character, entity references their replacement text,
// normalised the same way. `open` holds the entities being expanded.
void DocumentBuilder::ExpandAttributeText(const DOMString& text, DOMString& out, std::vector<const Entity*>& open) {
    LoadContext& context = session_.GetContext();
    ErrorHandler& errors = *session_.GetErrorHandler();
    std::size_t i = 0;
    while (i < text.size()) {
        char16_t c = text[i];
        if (c != u'&') {
            out += IsXmlSpace(c) ? u' ' : c;
            ++i;
            continue;
        }
        std::size_t end = text.find(u';', i + 1);
        if (end == DOMString::npos || end == i + 1) {
            // An "&" that starts no reference: a character reference's text in an entity.
            errors.FatalError(XmlError::TOKENIZER_ERR, text.substr(i), nullptr);
            break;
        }
        DOMString name = text.substr(i + 1, end - i - 1);
        i = end + 1;
        DOMString replacement;
        char16_t predefined;
        if (!name.empty() && name[0] == u'#') {
            if (ParseCharacterReference(name, replacement))
                out += replacement;
            else
                errors.FatalError(XmlError::INVALID_CHARACTER_ERR, name, nullptr);
            continue;
        }
        if (IsPredefined(name, predefined)) {
            out += predefined;
            continue;
        }
        const Entity* entity = GeneralEntity(name);
        if (!entity) {
            if (UndeclaredIsFatal())
                errors.FatalError(XmlError::UNDEFINED_ENTITY_REFERENCE_ERR, name, nullptr);
            else if (document_->GetOptions().validate)
                errors.Error(XmlError::UNDEFINED_ENTITY_REFERENCE_ERR, name, nullptr);
            out.append(u"&").append(name).append(u";");
            continue;
        }
        // Only internal entities can be part of an attribute value, each once on a path, and
        // none whose text holds a "<" (even one written as a character reference).
        const DOMString& value = entity->GetNodeValue();
        if (!entity->GetNotationName().empty() || entity->GetKind() != 0 ||
            std::find(open.begin(), open.end(), entity) != open.end()) {
            errors.FatalError(XmlError::CREATE_ENTITY_REFERENCE_ERR, name, nullptr);
            continue;
        }
        if (document_->GetOptions().standalone && !entity->IsInternalSubset()) {
            errors.FatalError(XmlError::UNDEFINED_ENTITY_REFERENCE_ERR, name, nullptr);
            continue;
        }
        if (value.find(u'<') != DOMString::npos) {
            errors.FatalError(XmlError::INVALID_CHARACTER_ERR, name, nullptr);
            continue;
        }
        if (!context.Spend(static_cast<int64_t>(value.size()), session_)) return;
        open.push_back(entity);
        ExpandAttributeText(value, out, open);
        open.pop_back();
    }
}

}  // namespace uDOX
