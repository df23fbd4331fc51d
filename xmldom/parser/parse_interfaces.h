#pragma once
// What the scanner and the parser engine need from a parse session: the error handler, the
// entity resolver and the locator, and the values that travel on the engine's stack. The
// session and its builders implement them.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace uDOX {

using DOMString = std::u16string;
class InputSource;
class Node;

// Receives every problem found while parsing, by code (0-6 syntax, 100-107 declarations,
// 200-215 validity). Each call answers the session's new count.
class ErrorHandler {
public:
    virtual ~ErrorHandler() = default;
    virtual int32_t Warning(int32_t code, const DOMString& text, Node* extra) = 0;
    virtual int32_t Error(int32_t code, const DOMString& text, Node* extra) = 0;
    virtual int32_t FatalError(int32_t code, const DOMString& text, Node* extra) = 0;
};

// Opens external entities and answers the replacement text of declared ones.
class EntityResolver {
public:
    virtual ~EntityResolver() = default;
    // A new source the caller owns, or null.
    virtual InputSource* ResolveEntity(const DOMString& publicId, const DOMString& systemId) = 0;
    // The entity's replacement text (empty when it has none); false when there is no such entity.
    virtual bool EntityText(const DOMString& name, DOMString& text) = 0;
};

// Where the parse is; the scanner keeps it current.
struct Locator {
    DOMString systemId;
    int32_t line = 0;
    int32_t column = 0;
};

// A value on the engine's stack. Whatever is left there when a parse ends, normally or not,
// is destroyed with the stack.
class SemanticValue {
public:
    virtual ~SemanticValue() = default;
};

// The text of a text-carrying token, delimiters and quotes included as read. A parse makes one
// for nearly every token, so the objects and their text buffers are kept for the next tokens of
// the thread instead of going back to the heap each time.
class TokenText final : public SemanticValue {
public:
    explicit TokenText(DOMString&& text) : text(std::move(text)) {}
    explicit TokenText(const DOMString& text) : text(text) {}
    ~TokenText() override;
    static void* operator new(std::size_t size);
    static void operator delete(void* block) noexcept;
    // A value holding a copy of `text`, in a buffer an earlier token left when there is one.
    static std::unique_ptr<TokenText> Make(const DOMString& text);
    DOMString text;
};

}  // namespace uDOX
