#pragma once
// Codes of everything found while a document is parsed and built, and their message texts.
// 0-6 syntax and well-formedness, 100-107 declarations and the external DTD, 200-219 validity.
#include <cstdint>

namespace uDOX {

namespace XmlError {
enum Code : int32_t {
    INVALID_CHARACTER_ERR = 0,
    CREATE_ENTITY_REFERENCE_ERR = 1,
    TOKENIZER_ERR = 2,
    ALREADY_EXIST_ERR = 3,
    INUSE_ATTRIBUTE_NAME_ERR = 4,
    ELEMENTNAME_MISMATCH_ERR = 5,
    NO_XMLDECL = 100,
    ENTITY_DUPLICATE_DEFINITION = 101,
    NOTATION_DUPLICATE_DEFINITION = 102,
    ELEMENT_WAS_NOT_DEFINED_IN_ATTLIST = 103,
    DUPLICATE_ATTRIBUTE_DEFINITION = 104,
    DUPLICATE_ELEMENT_DEFINITION = 105,
    EXTERNAL_NOT_OPENED = 106,
    EXTERNAL_NOT_PARSED = 107,
    UNDEFINED_ENTITY_REFERENCE_ERR = 200,
    CANNOT_FIND_ATTRIBUTEDEF_ERR = 201,
    INVALID_ATTRIBUTEVALUE_ERR = 202,
    NO_DTD_FILE_ERR = 203,
    ID_VALUE_IS_NOT_UNIQUE_ERR = 204,
    ID_VALUE_IS_NOT_DEFINED_ERROR = 205,
    MISMATCH_ROOT_ELEMENTNAME_ERR = 206,
    INSERTION_IN_EMPTY_NODE_ERR = 207,
    MODELGROUP_FIND_ERR = 208,
    MIXED_ELEMENT_ERR = 209,
    ELEMENT_NOT_DEFINED_ERR = 210,
    TOO_MUCH_ELEMENT = 211,
    LACK_OF_ELEMENT = 212,
    REQUIRED_ATTRIBUTE_IS_NOT_DEFINED_ERR = 213,
    ELEMENT_SEQUENCE = 214,
    ELEMENT_NOT_IN_MODEL_ERR = 215,
    NOTATION_NOT_DECLARED_ERR = 216,
    MULTIPLE_ID_ATTRIBUTES_ERR = 217,
    STANDALONE_DECLARATION_ERR = 218,
    ATTRIBUTE_NOT_DECLARED_ERR = 219,
};
}  // namespace XmlError

// The message text of a code (UTF-8, ending with the code's name in parentheses); empty for the
// codes without one (6, 106, 107, 215) and for unknown codes.
const char* ErrorMessage(int32_t code);

}  // namespace uDOX
