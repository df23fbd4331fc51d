/*
 * Turns a numeric error code into its message text through one dense table. The codes come in
 * three runs with wide gaps between them, so the lookup shifts each run to its own block of slots,
 * and the table order has to follow the code order within each run.
 */
#include "xmldom/parser/error_codes.h"

namespace uDOX {
namespace {

// Slot = code for 0-6, code - 93 for 100-107, code - 185 for 200-219.
const char* const kMessages[35] = {
    "不正な文字が使われています(INVALID_CHARACTER_ERR)",
    "Entity Referenceを作成できませんでした(CREATE_ENTITY_REFERENCE_ERR)",
    "構文が不正です(TOKENIZER_ERR)",
    "すでに存在します(ALREADY_EXIST_ERR)",
    "同一のAttribute名が使用されています(INUSE_ATTRIBUTE_ERR)",
    "スタートタグ名とエンドタグ名が一致しません(ELEMENTNAME_MISMATCH_ERR)",
    "",
    "XML宣言文がありません(NO_XMLDECL)",
    "このEntity名はすでに定義されています(ENTITY_DUPLICATE_DEFINITION)",
    "このNotation名はすでに定義されています(NOTATION_DUPLICATE_DEFINITION)",
    "Attribute定義宣言で使用された、ElementはElement定義が宣言されていません(ELEMENT_WAS_NOT_DEFINED_IN_ATTLIST)",
    "このAttributeはすでに定義されています(DUPLICATE_ATTRIBUTE_DEFINITION)",
    "このElementはすでに定義されています(DUPLICATE_ELEMENT_DEFINITION)",
    "",
    "",
    "定義されていないEntityを参照しました。(UNDEFINED_ENTITY_REFERENCE_ERR)",
    "Attribute定義宣言を見つけることができませんでした。(CANNOT_FIND_ATTRIBUTEDEF_ERR)",
    "不正なAttribute値です。(INVALID_ATTRIBUTEVALUE_ERR)",
    "DTDが読み込まれていません。(NO_DTD_FILE_ERR)",
    "同一ID値が使用されています。(ID_VALUE_IS_NOT_UNIQUE_ERR)",
    "ID値が使用されていません。(ID_VALUE_IS_NOT_DEFINED_ERR)",
    "ルートタグ名がDTDで定義されているルートタグ名と一致しませんでした。(MISMATCH_ROOT_ELEMENTNAME_ERR)",
    "Empty要素内にノードを挿入することはできません。(INVALID_INSERTION_IN_EMPTY_NODE_ERR)",
    "ElementDefinitionノード内でModelGroupノードを検出できませんでした。(MODELGROUP_FIND_ERR)",
    "不正なElementが混合要素として使われています。(INVALID_MIXED_ELEMENT_ERR)",
    "Elementが定義されていません。(ELEMENT_IS_NOT_DEFINED_ERR)",
    "このエレメントはこれ以上この位置に追加できません(TOO_MUCH_ELEMENT_ERR)",
    "エレメントが不足しています(LACK_OF_ELEMENT_ERR)",
    "#REQUIREDで宣言されているAttributeが設定されていません(REQUIRED_ATTRIBUTE_IS_NOT_DEFINED_ERR)",
    "エレメントがエレメント定義の順序指定と一致しません(ELEMENT_SEQUENCE_ERR)",
    "",
    "Notationが宣言されていません(NOTATION_NOT_DECLARED_ERR)",
    "ID型のAttributeが一つのElementに複数宣言されています(MULTIPLE_ID_ATTRIBUTES_ERR)",
    "standalone=\"yes\"の文書が外部の宣言に依存しています(STANDALONE_DECLARATION_ERR)",
    "宣言されていないAttributeが使われています(ATTRIBUTE_NOT_DECLARED_ERR)",
};

}  // namespace

// Returns a pointer into static storage, so the caller must not free it, and gets an empty string
// rather than null for a code outside the runs.
const char* ErrorMessage(int32_t code) {
    // Stays -1 unless a range matches, which marks the code as unknown.
    int slot = -1;
    // The runs fill the table without gaps: 0-6 take slots 0-6, 100 gives 7, 107 gives 14, 200
    // gives 15 and 219 gives 34, the last slot.
    if (code >= 0 && code <= 6) slot = code;
    else if (code >= 100 && code <= 107) slot = code - 93;
    else if (code >= 200 && code <= 219) slot = code - 185;
    // Codes inside a run but without a text land on an empty entry, so they look the same as
    // unknown ones.
    return slot < 0 ? "" : kMessages[slot];
}

}  // namespace uDOX
