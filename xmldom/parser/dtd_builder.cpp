// The DTD builder: the document type, its entity, element and attribute-list declarations, and the
// external subset and entities it loads.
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


int32_t DTDBuilder::Line() const {
    Locator* locator = session_.GetLocator();
    return locator ? locator->line : 0;
}

DocumentType* DTDBuilder::Type() const { return document_->GetDocumentType(); }

bool DTDBuilder::EntityDeclared(const DOMString& name, bool parameter) const {
    DocumentType* type = Type();
    return type && type->FindEntity(name, parameter);
}

bool DTDBuilder::File(Node* declaration, bool internal, int32_t duplicateCode) {
    DocumentType* type = Type();
    static_cast<Declaration*>(declaration)->SetInternalSubset(internal);
    declaration->SetLine(Line());
    if (!type) {
        delete declaration;
        return false;
    }
    try {
        type->AppendChild(declaration);
        return true;
    } catch (const DOMException& e) {
        delete declaration;
        if (e.code == DUPLICATE_DECLARATION_ERR && duplicateCode >= 0) {
            // Only a second element type declaration breaks validity; other repeats are ignored.
            ErrorHandler& errors = *session_.GetErrorHandler();
            if (duplicateCode == XmlError::DUPLICATE_ELEMENT_DEFINITION && document_->GetOptions().validate)
                errors.Error(duplicateCode, DOMString(), nullptr);
            else
                errors.Warning(duplicateCode, DOMString(), nullptr);
        }
        return false;
    }
}

DocumentType* DTDBuilder::StartDoctype(const DOMString& name) {
    DocumentType* type;
    try {
        type = document_->CreateDocumentType(name);
    } catch (const DOMException&) {
        session_.GetErrorHandler()->FatalError(XmlError::INVALID_CHARACTER_ERR, name, nullptr);
        return nullptr;
    }
    type->SetLine(Line());
    try {
        document_->AppendChild(type);
    } catch (const DOMException&) {
        delete type;
        return nullptr;
    }
    return type;
}

namespace {

// Entering a nested parse; past the depth limit it is refused and reported once.
bool EnterNested(LoadContext& context, ParseSession& session) {
    if (context.exhausted) return false;
    if (context.depth + 1 < LoadContext::kMaxDepth) return true;
    context.exhausted = true;
    session.GetErrorHandler()->FatalError(XmlError::INVALID_CHARACTER_ERR, DOMString(), nullptr);
    return false;
}

// A nested parse of an external DTD or entity failed: the load fails with it, and after a fatal
// error (reported by the nested parse with its own place) this parse stops too, so that report
// stays the last one.
void FailNested(ParseSession& session, int32_t fatalBefore) {
    ++session.errorCount;
    if (session.GetContext().fatalErrors > fatalBefore)
        if (Scanner* scanner = session.GetScanner()) scanner->Stop();
}

// Applies the encoding a text declaration ("<?xml ... encoding='name' ...?>") names to the rest
// of the source, unless a byte-order mark or UTF-16 detection already decided it.
void ApplyTextDeclaration(InputSource& source, const DOMString& declaration) {
    std::size_t at = declaration.find(u"encoding");
    if (at == DOMString::npos) return;
    std::size_t open = declaration.find_first_of(u"\"'", at);
    if (open == DOMString::npos) return;
    std::size_t close = declaration.find(declaration[open], open + 1);
    if (close == DOMString::npos) return;
    int32_t current = source.GetEncoding();
    if (current == 0 || current == 1 || source.HasByteOrderMark()) return;
    int32_t wanted = current;
    if (EncodingFromName(declaration.substr(open + 1, close - open - 1), wanted) && wanted != 0 && wanted != 1)
        source.SetEncoding(wanted);
}

ExternalDocument* NewExternalDocument(Document& parent) {
    ExternalDocument* external = parent.CreateExternalDocument();
    external->GetOptions().validate = 0;
    external->GetOptions().documentSystemId = parent.GetOptions().documentSystemId;
    external->GetOptions().loadExternal = parent.GetOptions().loadExternal;
    return external;
}

}  // namespace

void DTDBuilder::ExternalSubset(int32_t, const DOMString& publicId, const DOMString& systemId) {
    DocumentOptions& options = document_->GetOptions();
    // Declarations out of sight may now declare what the document refers to. A standalone
    // document's subset is read all the same: its declarations may not change the document,
    // which validation checks against them.
    session_.GetContext().externalMarkup = true;
    options.dtdSystemId =
        IsAbsolutePath(systemId) ? NormalizeSeparators(systemId) : JoinPath(DirectoryOf(options.documentSystemId), systemId);
    std::unique_ptr<InputSource> source(session_.GetEntityResolver()->ResolveEntity(publicId, systemId));
    if (!source) {
        // Missing and refused look the same; the caller's validation choice stays as it was.
        session_.GetErrorHandler()->Warning(XmlError::EXTERNAL_NOT_OPENED, systemId, nullptr);
        return;
    }
    if (!EnterNested(session_.GetContext(), session_)) return;
    InputSourceSink sink(source.get());
    int32_t fatalBefore = session_.GetContext().fatalErrors;
    if (!document_->ParseExternalSubset(sink, &session_.GetContext())) FailNested(session_, fatalBefore);
}

ExternalDocument* DTDBuilder::LoadExternalEntity(bool parameter, const DOMString& publicId, const DOMString& systemId) {
    std::unique_ptr<ExternalDocument> external(NewExternalDocument(*document_));
    std::unique_ptr<InputSource> source(session_.GetEntityResolver()->ResolveEntity(publicId, systemId));
    if (!source) {
        session_.GetErrorHandler()->Warning(XmlError::EXTERNAL_NOT_OPENED, systemId, nullptr);
        return nullptr;
    }
    if (!EnterNested(session_.GetContext(), session_)) return nullptr;
    InputSourceSink sink(source.get());
    int32_t fatalBefore = session_.GetContext().fatalErrors;
    // Problems in the entity's text reach the caller's sink, with their place in that text.
    external->SetValidationSink(document_->GetValidationSink());
    bool parsed = external->ParseExternalEntity(sink, parameter, &session_.GetContext());
    external->SetValidationSink(nullptr);
    if (parsed) return external.release();
    FailNested(session_, fatalBefore);
    return nullptr;
}

void DTDBuilder::NotationDecl(const DOMString& name, int32_t kind, const DOMString& publicId,
                              const DOMString& systemId, bool internal) {
    DocumentType* type = Type();
    if (type && type->FindNotation(name)) {
        session_.GetErrorHandler()->Warning(XmlError::NOTATION_DUPLICATE_DEFINITION, DOMString(), nullptr);
        return;
    }
    try {
        File(document_->CreateNotation(name, kind, publicId, systemId), internal, -1);
    } catch (const DOMException&) {
    }
}

void DTDBuilder::InternalEntityDecl(const DOMString& name, const DOMString& value, bool parameter, bool internal) {
    ErrorHandler& errors = *session_.GetErrorHandler();
    if (EntityDeclared(name, parameter)) {
        // The first declaration binds; a later one is ignored.
        errors.Warning(XmlError::ENTITY_DUPLICATE_DEFINITION, DOMString(), nullptr);
        return;
    }
    if (!CheckEntityValueSyntax(value)) {
        errors.FatalError(XmlError::INVALID_CHARACTER_ERR, DOMString(), nullptr);
        return;
    }
    DOMString expanded = session_.GetDocumentHandler()->ExpandReferences(value, true, false);
    Entity* entity;
    try {
        entity = document_->CreateInternalEntity(name, expanded, parameter);
    } catch (const DOMException&) {
        return;
    }
    if (!File(entity, internal, XmlError::ENTITY_DUPLICATE_DEFINITION) || parameter) return;
    if (!EnterNested(session_.GetContext(), session_)) return;
    // Parsing the text is work of its own size: it counts against the same budget.
    if (!session_.GetContext().Spend(static_cast<int64_t>(expanded.size()), session_)) return;
    // A text declaration belongs to external entities only: such a text is no content, and the
    // entity cannot be used.
    if (expanded.size() >= 6 && expanded.compare(0, 5, u"<?xml") == 0 && IsXmlSpace(expanded[5])) return;
    std::unique_ptr<ExternalDocument> content(NewExternalDocument(*document_));
    StringInputSource source(expanded);
    InputSourceSink sink(&source);
    if (content->ParseExternalEntity(sink, false, &session_.GetContext())) entity->SetParsedContent(content.release());
}

void DTDBuilder::ExternalEntityDecl(const DOMString& name, int32_t kind, const DOMString& publicId,
                                    const DOMString& systemId, const DOMString&, bool parameter, bool internal) {
    if (EntityDeclared(name, parameter)) {
        session_.GetErrorHandler()->Warning(XmlError::ENTITY_DUPLICATE_DEFINITION, DOMString(), nullptr);
        return;
    }
    Entity* entity;
    try {
        entity = document_->CreateExternalEntity(name, kind, publicId, systemId, DOMString(), parameter);
    } catch (const DOMException&) {
        return;
    }
    if (!File(entity, internal, XmlError::ENTITY_DUPLICATE_DEFINITION)) return;
    if (parameter) {
        std::unique_ptr<InputSource> source(session_.GetEntityResolver()->ResolveEntity(publicId, systemId));
        if (!source) return;
        InputSourceSink sink(source.get());
        source->Rewind();
        DOMString value;
        char16_t c;
        LoadContext& context = session_.GetContext();
        bool inDeclaration = false;
        while (true) {
            source->ReadChar(c);
            if (source->AtEnd() || source->HasError()) break;
            if (!context.Spend(1, session_)) break;
            value += c;
            // A text declaration opening the file is not part of the entity's text.
            if (value.size() == 6 && value.compare(0, 5, u"<?xml") == 0 && IsXmlSpace(value[5])) inDeclaration = true;
            if (inDeclaration && value.size() >= 2 && value.compare(value.size() - 2, 2, u"?>") == 0) {
                // A text declaration names an encoding and declares nothing standalone.
                if (value.find(u"standalone") != DOMString::npos || value.find(u"encoding") == DOMString::npos)
                    session_.GetErrorHandler()->FatalError(XmlError::TOKENIZER_ERR, value, nullptr);
                ApplyTextDeclaration(*source, value);
                value.clear();
                inDeclaration = false;
            }
        }
        if (source->HasError()) {
            // Bytes that are no text of the encoding: reported where they stand in that file.
            DOMString id;
            source->GetSystemId(id);
            document_->GetValidationSink()->Report(XmlError::INVALID_CHARACTER_ERR, DOMString(), source->GetErrorLine(),
                                                   source->GetErrorColumn(), id, nullptr);
            int32_t fatalBefore = context.fatalErrors++;
            FailNested(session_, fatalBefore);
            return;
        }
        entity->Node::SetNodeValue(value);
        return;
    }
    if (ExternalDocument* content = LoadExternalEntity(false, publicId, systemId)) entity->SetParsedContent(content);
}

void DTDBuilder::UnparsedEntityDecl(const DOMString& name, int32_t kind, const DOMString& publicId,
                                    const DOMString& systemId, const DOMString& notation, bool internal) {
    if (EntityDeclared(name, false)) {
        session_.GetErrorHandler()->Warning(XmlError::ENTITY_DUPLICATE_DEFINITION, DOMString(), nullptr);
        return;
    }
    try {
        File(document_->CreateExternalEntity(name, kind, publicId, systemId, notation, false), internal,
             XmlError::ENTITY_DUPLICATE_DEFINITION);
    } catch (const DOMException&) {
    }
}

void DTDBuilder::ElementDecl(const DOMString& name, int32_t kind, Node* model, bool internal) {
    std::unique_ptr<Node> owned(model);
    if (kind < CONTENT_EMPTY || kind > CONTENT_ELEMENTS) return;
    ElementDefinition* definition;
    try {
        definition = document_->CreateElementDefinition(name, kind);
    } catch (const DOMException&) {
        return;
    }
    if (!File(definition, internal, XmlError::DUPLICATE_ELEMENT_DEFINITION)) return;
    if ((kind == CONTENT_MIXED || kind == CONTENT_ELEMENTS) && owned) {
        try {
            definition->AppendChild(owned.get());
            owned.release();
        } catch (const DOMException&) {
        }
    }
}

namespace {

// Names (or name tokens) separated by single spaces, as a normalised value of a list type is.
bool IsTokenList(const DOMString& value, bool names) {
    if (value.empty()) return false;
    std::size_t start = 0;
    while (true) {
        std::size_t space = value.find(u' ', start);
        std::u16string_view token(value.data() + start, (space == DOMString::npos ? value.size() : space) - start);
        if (!(names ? IsXmlName(token) : IsXmlNmtoken(token))) return false;
        if (space == DOMString::npos) return true;
        start = space + 1;
    }
}

// Whether a declared default (normalised) is a value of its type; ENTITY defaults are judged
// by their form only, as entities may be declared after the list.
bool DefaultFitsType(const AttributeDeclaration& item) {
    const DOMString& value = item.defaultValue;
    switch (item.type) {
    case ATTR_IDREF: case ATTR_ENTITY: return IsXmlName(value);
    case ATTR_IDREFS: case ATTR_ENTITIES: return IsTokenList(value, true);
    case ATTR_NMTOKEN: return IsXmlNmtoken(value);
    case ATTR_NMTOKENS: return IsTokenList(value, false);
    case ATTR_NOTATION: case ATTR_NAME_TOKEN_GROUP:
        return std::find(item.values.begin(), item.values.end(), value) != item.values.end();
    default: return true;
    }
}

}  // namespace

void DTDBuilder::AttlistDecl(const DOMString& elementName, const AttributeDeclarationList& list, bool internal) {
    ErrorHandler& errors = *session_.GetErrorHandler();
    DocumentType* type = Type();
    if (!type) return;
    const bool validating = document_->GetOptions().validate != 0;
    for (const AttributeDeclaration& item : list.items) {
        if (validating) {
            const bool hasDefault = item.defaultKind == DEFAULT_NONE || item.defaultKind == DEFAULT_FIXED;
            // An ID carries no default; every other default is a value of its type; a value list
            // names each token once.
            if ((item.type == ATTR_ID && hasDefault) || (hasDefault && !DefaultFitsType(item)))
                errors.Error(XmlError::INVALID_ATTRIBUTEVALUE_ERR, item.name, nullptr);
            for (auto it = item.values.begin(); it != item.values.end(); ++it)
                if (std::find(item.values.begin(), it, *it) != it) errors.Error(XmlError::ALREADY_EXIST_ERR, *it, nullptr);
            if (item.type == ATTR_ID && !type->FindAttributeDefinition(item.name, elementName)) {
                std::vector<AttributeDefinition*> declared = type->AttributeDefinitionsOf(elementName);
                if (std::any_of(declared.begin(), declared.end(),
                                [](const AttributeDefinition* d) { return d->GetAttributeType() == ATTR_ID; }))
                    errors.Error(XmlError::MULTIPLE_ID_ATTRIBUTES_ERR, item.name, nullptr);
            }
        }
        if (!type->FindElementDefinition(elementName))
            errors.Warning(XmlError::ELEMENT_WAS_NOT_DEFINED_IN_ATTLIST, DOMString(), nullptr);
        AttributeDefinition* definition;
        try {
            definition = document_->CreateAttributeDefinition(elementName, item.name, item.type, item.defaultKind);
        } catch (const DOMException&) {
            continue;
        }
        definition->SetInternalSubset(internal);
        definition->SetLine(Line());
        try {
            type->AppendChild(definition);
        } catch (const DOMException& e) {
            delete definition;
            // The first definition of an attribute binds; the rest of the list still counts.
            if (e.code == DUPLICATE_DECLARATION_ERR)
                errors.Warning(XmlError::DUPLICATE_ATTRIBUTE_DEFINITION, DOMString(), nullptr);
            continue;
        }
        try {
            if (item.type == ATTR_NOTATION || item.type == ATTR_NAME_TOKEN_GROUP)
                for (const DOMString& value : item.values) definition->AddAllowedValue(value);
            if (item.defaultKind == DEFAULT_NONE || item.defaultKind == DEFAULT_FIXED) {
                definition->AddAllowedValue(item.defaultValue);
                definition->SetDefaultValue(item.defaultValue);
            }
        } catch (const DOMException&) {
        }
    }
}

}  // namespace uDOX
