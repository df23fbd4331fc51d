#pragma once
// The records the parse actions build and pass to the handlers. They travel on the engine's
// stack and own what they hold, so nothing is lost when a parse stops half-way.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "xmldom/node.h"
#include "xmldom/parser/parse_interfaces.h"

namespace uDOX {

struct AttributePair {
    DOMString name;
    DOMString value;
};

class AttributeList final : public SemanticValue {
public:
    int32_t GetLength() const { return static_cast<int32_t>(pairs.size()); }
    const DOMString& GetName(int32_t i) const { return pairs[static_cast<std::size_t>(i)].name; }
    const DOMString& GetValue(int32_t i) const { return pairs[static_cast<std::size_t>(i)].value; }
    std::vector<AttributePair> pairs;
};

// A start tag the scanner read whole: its name and its attributes, values without their quotes.
// For an element read whole with its end tag, also its text (empty when it has none) and where
// the locator stood after the text's token and after the end tag's.
class StartTagValue final : public SemanticValue {
public:
    DOMString name;
    AttributeList attributes;
    DOMString text;
    int32_t textLine = 0;
    int32_t textColumn = 0;
    int32_t endLine = 0;
    int32_t endColumn = 0;
};

// 0 value given, 1 #FIXED, 2 #REQUIRED, 3 #IMPLIED.
class DefaultValue final : public SemanticValue {
public:
    DefaultValue(int32_t kind, DOMString value) : kind(kind), value(std::move(value)) {}
    int32_t kind;
    DOMString value;
};

class EnumeratedValue final : public SemanticValue {
public:
    explicit EnumeratedValue(DOMString text) : text(std::move(text)) {}
    DOMString text;
};

// Type codes of the attribute definitions; 0 while a value list is being built.
class AttributeType final : public SemanticValue {
public:
    explicit AttributeType(int32_t type) : type(type) {}
    int32_t type;
    std::vector<DOMString> values;
};

struct AttributeDeclaration {
    DOMString name;
    int32_t type = 0;
    std::vector<DOMString> values;
    int32_t defaultKind = 0;
    DOMString defaultValue;
};

class AttributeDeclarationList final : public SemanticValue {
public:
    std::vector<AttributeDeclaration> items;
};

class AttributeDeclarationValue final : public SemanticValue {
public:
    AttributeDeclaration declaration;
};

// 1 EMPTY, 2 ANY, 3 mixed, 4 element content; the model is the top group.
class ContentSpec final : public SemanticValue {
public:
    ContentSpec(int32_t kind, std::unique_ptr<Node> model) : kind(kind), model(std::move(model)) {}
    int32_t kind;
    std::unique_ptr<Node> model;
};

// Model nodes being assembled into groups.
class ParticleList final : public SemanticValue {
public:
    std::vector<std::unique_ptr<Node>> nodes;
};

class NodeValue final : public SemanticValue {
public:
    explicit NodeValue(std::unique_ptr<Node> node) : node(std::move(node)) {}
    std::unique_ptr<Node> node;
};

class IntegerValue final : public SemanticValue {
public:
    explicit IntegerValue(int32_t value) : value(value) {}
    int32_t value;
};

}  // namespace uDOX
