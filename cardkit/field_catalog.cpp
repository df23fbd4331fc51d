// The field catalogue.
#include "cardkit/field_catalog.h"

#include "platform/dao/schema.h"

#include <array>

namespace cardkit {

namespace {

// The table lists the built-in fields of two record types and answers what group a field belongs
// to and how it is labelled. Callers get the rows through a span over this constant storage, or
// have a single field looked up by record type and name. A row's type code becomes readable text
// through the type-name switch, and the list entry joins that text to the display name. Nothing
// here changes at run time, so there is no call order to keep. The array size must equal the
// number of rows: more rows than 68 do not compile, while a size larger than the rows leaves
// trailing entries with null names that the lookup would then compare.
constexpr std::array<FieldCatalogRow, 68> kCatalog{{
    {1, "spot_id", dao::kLong, kFieldSystem, "スポットＩＤ"},
    {1, "longitude", dao::kLong, kFieldSystem, "経度"},
    {1, "latitude", dao::kLong, kFieldSystem, "緯度"},
    {1, "attrib_id", dao::kLong, kFieldSystem, "種別"},
    {1, "pref_code", dao::kLong, kFieldSystem, "県コード"},
    {1, "create_date", dao::kDate, kFieldSystem, "作成日付"},
    {1, "update_date", dao::kDate, kFieldSystem, "更新日付"},
    {1, "lock_flag", dao::kBoolean, kFieldSystem, "ロックフラグ"},
    {1, "select_flag", dao::kBoolean, kFieldSystem, "選択フラグ"},
    {1, "name", dao::kText, kFieldStandard, "名称"},
    {1, "reading", dao::kText, kFieldStandard, "読み"},
    {1, "zip_code", dao::kText, kFieldStandard, "郵便番号"},
    {1, "address", dao::kMemo, kFieldStandard, "住所"},
    {1, "tel", dao::kText, kFieldStandard, "電話番号"},
    {1, "network_id", dao::kMemo, kFieldStandard, "ネットワークＩＤ"},
    {1, "keyword", dao::kText, kFieldStandard, "キーワード"},
    {1, "memo", dao::kMemo, kFieldStandard, "メモ"},
    {1, "text1", dao::kText, kFieldCustom, "テキスト１"},
    {1, "text2", dao::kText, kFieldCustom, "テキスト２"},
    {1, "text3", dao::kText, kFieldCustom, "テキスト３"},
    {1, "text4", dao::kText, kFieldCustom, "テキスト４"},
    {1, "text5", dao::kText, kFieldCustom, "テキスト５"},
    {1, "text6", dao::kText, kFieldCustom, "テキスト６"},
    {1, "text7", dao::kText, kFieldCustom, "テキスト７"},
    {1, "text8", dao::kText, kFieldCustom, "テキスト８"},
    {1, "text9", dao::kText, kFieldCustom, "テキスト９"},
    {1, "text10", dao::kText, kFieldCustom, "テキスト１０"},
    {1, "memo1", dao::kMemo, kFieldCustom, "メモ１"},
    {1, "memo2", dao::kMemo, kFieldCustom, "メモ２"},
    {1, "memo3", dao::kMemo, kFieldCustom, "メモ３"},
    {1, "memo4", dao::kMemo, kFieldCustom, "メモ４"},
    {1, "memo5", dao::kMemo, kFieldCustom, "メモ５"},
    {1, "num1", dao::kLong, kFieldCustom, "数値１"},
    {1, "num2", dao::kLong, kFieldCustom, "数値２"},
    {1, "num3", dao::kLong, kFieldCustom, "数値３"},
    {1, "num4", dao::kLong, kFieldCustom, "数値４"},
    {1, "num5", dao::kLong, kFieldCustom, "数値５"},
    {1, "date_time1", dao::kDate, kFieldCustom, "日付/時刻１"},
    {1, "date_time2", dao::kDate, kFieldCustom, "日付/時刻２"},
    {1, "date_time3", dao::kDate, kFieldCustom, "日付/時刻３"},
    {1, "date_time4", dao::kDate, kFieldCustom, "日付/時刻４"},
    {1, "date_time5", dao::kDate, kFieldCustom, "日付/時刻５"},
    {1, "currency1", dao::kCurrency, kFieldCustom, "通貨１"},
    {1, "currency2", dao::kCurrency, kFieldCustom, "通貨２"},
    {1, "currency3", dao::kCurrency, kFieldCustom, "通貨３"},
    {1, "currency4", dao::kCurrency, kFieldCustom, "通貨４"},
    {1, "currency5", dao::kCurrency, kFieldCustom, "通貨５"},
    {1, "ole_object1", dao::kLongBinary, kFieldCustom, "OLEオブジェクト１"},
    {1, "ole_object2", dao::kLongBinary, kFieldCustom, "OLEオブジェクト２"},
    {1, "ole_object3", dao::kLongBinary, kFieldCustom, "OLEオブジェクト３"},
    {1, "ole_object4", dao::kLongBinary, kFieldCustom, "OLEオブジェクト４"},
    {1, "ole_object5", dao::kLongBinary, kFieldCustom, "OLEオブジェクト５"},
    {1, "ole_object6", dao::kLongBinary, kFieldCustom, "OLEオブジェクト６"},
    {1, "ole_object7", dao::kLongBinary, kFieldCustom, "OLEオブジェクト７"},
    {1, "ole_object8", dao::kLongBinary, kFieldCustom, "OLEオブジェクト８"},
    {1, "ole_object9", dao::kLongBinary, kFieldCustom, "OLEオブジェクト９"},
    {1, "ole_object10", dao::kLongBinary, kFieldCustom, "OLEオブジェクト１０"},
    {2, "object_id", dao::kLong, kFieldSystem, "オブジェクトＩＤ"},
    {2, "view_level", dao::kLong, kFieldSystem, "表示順位"},
    {2, "object_type", dao::kLong, kFieldSystem, "オブジェクトタイプ"},
    {2, "create_date", dao::kDate, kFieldSystem, "作成日付"},
    {2, "update_date", dao::kDate, kFieldSystem, "更新日付"},
    {2, "lock_flag", dao::kBoolean, kFieldSystem, "ロックフラグ"},
    {2, "select_flag", dao::kBoolean, kFieldSystem, "選択フラグ"},
    {2, "object_data", dao::kLongBinary, kFieldSystem, "オブジェクトデータ"},
    {2, "name", dao::kText, kFieldStandard, "名称"},
    {2, "keyword", dao::kText, kFieldStandard, "キーワード"},
    {2, "memo", dao::kMemo, kFieldStandard, "メモ"},
}};

}  // namespace

// The span points into constant storage that lives as long as the program, so a caller may keep it
// and need not copy the rows.
std::span<const FieldCatalogRow> FieldCatalog() { return kCatalog; }

// The record type is part of the key because both tables share names such as "name", "memo" and
// "lock_flag". For example, (2, "object_data") gives system, while (1, "object_data") matches no
// row and falls through to custom.
int32_t GetFieldCategory(int16_t recordType, const std::string& name) {
    // The comparison is std::string against a C string, so it compares contents and is
    // case-sensitive: "Name" does not match "name". Names are unique within a record type, so
    // reordering rows does not change a result.
    for (const FieldCatalogRow& row : kCatalog)
        if (row.recordType == recordType && name == row.name) return row.category;
    // Type 2 has no custom rows of its own, so this line is the only way an object field comes out
    // as custom.
    return kFieldCustom;
}

std::string GetDataTypeName(int32_t type) {
    // The cases are the literal codes, and they have gaps: 9, 13 and 14, like 0 or a negative
    // value, end in the default. A new type in the table above needs a case here, or its entry
    // reads "unknown data type".
    switch (type) {
    case 1: return "Yes/No型";
    case 2: return "ﾊﾞｲﾄ型";
    case 3: return "整数型";
    case 4: return "long型";
    case 5: return "通貨型";
    case 6: return "単精度浮動小数点型";
    case 7: return "倍精度浮動小数点型";
    case 8: return "日付/時刻型";
    case 10: return "ﾃｷｽﾄ型";
    case 11: return "OLEｵﾌﾞｼﾞｪｸﾄ型";
    case 12: return "ﾒﾓ型";
    case 15: return "GUID型";
    default: return "unknown data type";
    }
}

std::string GetFieldEntryText(const FieldCatalogRow& row) {
    // The first operand is made a std::string because two C strings cannot be joined with +. It
    // also means displayName must not be null. A row with type code 4 and display name "経度" gives
    // "経度 (long型)".
    return std::string(row.displayName) + " (" + GetDataTypeName(row.dataType) + ")";
}

}  // namespace cardkit
