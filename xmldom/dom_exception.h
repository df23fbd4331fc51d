#pragma once
// The two exceptions of the XML document library. Both are thrown by value and caught by
// reference; callers test the numeric code.
#include <cstdint>
#include <exception>

namespace uDOX {

// DOM Level 1 numbering for 1 to 10; the library's own validity codes above.
enum DOMExceptionCode : int32_t {
    INDEX_SIZE_ERR = 1,
    DOMSTRING_SIZE_ERR = 2,
    HIERARCHY_REQUEST_ERR = 3,
    WRONG_DOCUMENT_ERR = 4,
    INVALID_CHARACTER_ERR = 5,
    NO_DATA_ALLOWED_ERR = 6,
    NO_MODIFICATION_ALLOWED_ERR = 7,
    NOT_FOUND_ERR = 8,
    NOT_SUPPORTED_ERR = 9,
    INUSE_ATTRIBUTE_ERR = 10,
    NULL_NODE_ERR = 11,
    DUPLICATE_DECLARATION_ERR = 13,
    ROOT_NAME_MISMATCH_ERR = 15,
    INVALID_ATTRIBUTE_VALUE_ERR = 18,
    ATTRIBUTE_NOT_DECLARED_ERR = 19,
    DUPLICATE_ID_ERR = 21,
    UNKNOWN_IDREF_ERR = 22,
    CHILD_IN_EMPTY_ELEMENT_ERR = 25,
    MISSING_CONTENT_MODEL_ERR = 26,
    CHILD_NOT_IN_MIXED_MODEL_ERR = 27,
    TEXT_IN_ELEMENT_CONTENT_ERR = 28,
    CHILD_NOT_IN_CONTENT_MODEL_ERR = 29,
};

class DOMException : public std::exception {
public:
    explicit DOMException(int32_t code) : code(code) {}
    const char* what() const noexcept override { return "uDOX::DOMException"; }
    int32_t code;
};

// 1: a file did not open for reading (or its path does not convert); 2: a file did not open
// for writing, or a write to it failed.
class UDOXStreamException : public std::exception {
public:
    explicit UDOXStreamException(int32_t code) : code(code) {}
    const char* what() const noexcept override { return "uDOX::UDOXStreamException"; }
    int32_t code;
};

}  // namespace uDOX
