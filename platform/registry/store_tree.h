#pragma once
// The in-memory form of one store file and its text form (internal to the registry library).
#include "platform/registry/registry.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace registry::detail {

struct NameLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return compareNames(a, b) < 0; }
};

struct Value {
    std::string name;
    uint32_t type = REG_NONE;
    std::vector<uint8_t> data;
};

struct Node {
    Node() = default;
    Node(Node&&) = default;
    Node& operator=(Node&&) = default;
    // Takes the subtree apart level by level, so no key depth can exhaust the stack.
    ~Node();

    std::string name;
    std::vector<Value> values;  // creation order
    std::map<std::string, std::unique_ptr<Node>, NameLess> children;

    Value* findValue(std::string_view valueName);
    Node* child(std::string_view childName);
    // The child, made when missing (created tells which).
    Node* ensureChild(std::string_view childName, bool& created);
};

// Parses a whole store file into root (which must be empty). On failure *error says what is
// wrong and on which line.
bool parseStore(std::string_view text, Node& root, std::string* error);
// sizeHint: the expected length (the previous file's), to allocate once.
std::string serializeStore(const Node& root, size_t sizeHint = 0);

}  // namespace registry::detail
