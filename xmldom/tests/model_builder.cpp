/*
 * Turns short strings into DTD declarations and element trees, so that a test can state its case
 * in one line. Declare hands a content model to ModelParser, a recursive-descent reader that
 * builds groups and particles through the document and works out the content kind on the way.
 * Declarations are appended to the document's type, so the document must have one first, which
 * MakeDocumentWithDtd sees to.
 */
#include "xmldom/tests/model_builder.h"

#include <cctype>
#include <stdexcept>

namespace xmldom_testing {
namespace {

using namespace uDOX;

// Parse and its helpers share one read position that only moves forward, so an instance serves a
// single Parse.
class ModelParser {
public:
    ModelParser(Document& doc, const std::string& text) : doc_(doc), text_(text) {}

    // Parses a group and answers it with the content kind it implies.
    ModelGroup* Parse(int32_t& kind) {
        // The same reference goes down through every nested Group call, so a #PCDATA at any depth
        // turns the whole model to mixed: "(a, b?)" stays element content, "(#PCDATA | a)*" does
        // not.
        kind = CONTENT_ELEMENTS;
        ModelGroup* group = Group(kind);
        Skip();
        if (pos_ != text_.size()) throw std::runtime_error("trailing model text: " + text_);
        return group;
    }

private:
    void Skip() {
        while (pos_ < text_.size() && text_[pos_] == ' ') ++pos_;
    }
    // Takes a suffix only when it stands directly at the read position; otherwise nothing is
    // consumed and the answer is once.
    int32_t Occurrence() {
        if (pos_ < text_.size()) {
            char c = text_[pos_];
            if (c == '?' || c == '+' || c == '*') {
                ++pos_;
                return c == '?' ? OCCURS_OPTIONAL : c == '+' ? OCCURS_ONE_OR_MORE : OCCURS_ZERO_OR_MORE;
            }
        }
        return OCCURS_ONCE;
    }
    ModelGroup* Group(int32_t& kind) {
        Skip();
        if (text_[pos_] != '(') throw std::runtime_error("group expected: " + text_);
        ++pos_;
        ModelGroup* group = doc_.CreateModelGroup(OCCURS_ONCE, CONNECTOR_SEQUENCE);
        while (true) {
            Skip();
            if (text_[pos_] == '(') {
                group->AppendChild(Group(kind));
            } else if (text_.compare(pos_, 7, "#PCDATA") == 0) {
                pos_ += 7;
                kind = CONTENT_MIXED;
                group->AppendChild(doc_.CreatePCDATA());
            } else {
                std::size_t start = pos_;
                while (pos_ < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '_'))
                    ++pos_;
                std::u16string name(text_.begin() + static_cast<std::ptrdiff_t>(start),
                                    text_.begin() + static_cast<std::ptrdiff_t>(pos_));
                group->AppendChild(doc_.CreateElementParticle(name, Occurrence()));
            }
            Skip();
            char c = text_[pos_++];
            if (c == ')') break;
            // The connector belongs to the group as a whole: each separator sets it again and the
            // last one read decides. A group with one member keeps the sequence it was created
            // with.
            group->SetConnector(c == '|' ? CONNECTOR_CHOICE : CONNECTOR_SEQUENCE);
        }
        group->SetOccurrence(Occurrence());
        return group;
    }

    Document& doc_;
    std::string text_;
    std::size_t pos_ = 0;
};

}  // namespace

uDOX::Document* MakeDocumentWithDtd(const std::u16string& root) {
    uDOX::Document* doc = uDOX::DOMImplementation().CreateDocument();
    doc->AppendChild(doc->CreateDocumentType(root));
    return doc;
}

uDOX::ElementDefinition* Declare(uDOX::Document& doc, const std::u16string& name, const std::string& model) {
    using namespace uDOX;
    ElementDefinition* definition;
    // These two words have to be caught before parsing, since the parser accepts nothing but a
    // parenthesised group.
    if (model == "EMPTY" || model == "ANY") {
        definition = doc.CreateElementDefinition(name, model == "EMPTY" ? CONTENT_EMPTY : CONTENT_ANY);
        doc.GetDocumentType()->AppendChild(definition);
        return definition;
    }
    // Parse supplies the kind, so the definition can only be created after it; when Parse throws,
    // no definition has been added to the document type.
    int32_t kind;
    ModelGroup* group = ModelParser(doc, model).Parse(kind);
    definition = doc.CreateElementDefinition(name, kind);
    definition->AppendChild(group);
    doc.GetDocumentType()->AppendChild(definition);
    return definition;
}

uDOX::AttributeDefinition* DeclareAttribute(uDOX::Document& doc, const std::u16string& element,
                                            const std::u16string& name, const std::string& type, int32_t kind,
                                            const std::u16string& defaultValue) {
    using namespace uDOX;
    // The index of a keyword becomes the type code, so the order here must match the numbering of
    // the attribute type constants.
    static const char* const keywords[] = {"UNKNOWN", "CDATA",    "ID",      "IDREF",    "IDREFS",
                                           "ENTITY",  "ENTITIES", "NMTOKEN", "NMTOKENS", "NOTATION"};
    int32_t code = ATTR_NAME_TOKEN_GROUP;
    for (int32_t i = 0; i < 10; ++i)
        if (type == keywords[i]) code = i;
    AttributeDefinition* definition = doc.CreateAttributeDefinition(element, name, code, kind);
    doc.GetDocumentType()->AppendChild(definition);
    // For "(x|y)" the bar stores x and the closing parenthesis stores y; spaces are dropped.
    if (code == ATTR_NAME_TOKEN_GROUP) {
        std::u16string token;
        for (char c : type) {
            if (c == '(' || c == ' ') continue;
            if (c == '|' || c == ')') {
                definition->AddAllowedValue(token);
                token.clear();
            } else {
                token += static_cast<char16_t>(c);
            }
        }
    }
    if (!defaultValue.empty()) {
        definition->AddAllowedValue(defaultValue);
        definition->SetDefaultValue(defaultValue);
    }
    return definition;
}

uDOX::Element* ElementWithChildren(uDOX::Document& doc, const std::u16string& name, const std::string& children) {
    // The caller's setting is kept and put back at the end, as the options belong to the document
    // and outlive this call.
    uint8_t validate = doc.GetOptions().validate;
    doc.GetOptions().validate = 0;
    uDOX::Element* element = doc.CreateElement(name);
    std::u16string child;
    // Runs one step past the last character so that the final name is flushed too; repeated spaces
    // give empty names, which are skipped.
    for (std::size_t i = 0; i <= children.size(); ++i) {
        if (i == children.size() || children[i] == ' ') {
            if (!child.empty()) element->AppendChild(doc.CreateElement(child));
            child.clear();
        } else {
            child += static_cast<char16_t>(children[i]);
        }
    }
    doc.GetOptions().validate = validate;
    return element;
}

}  // namespace xmldom_testing
