// A refused item (a text longer than its field, a file that cannot be written) gives
// kDataAccessError and appends nothing: no record is left with only some of its fields written.
#include "reclib/card_item_table.h"

#include "reclib/record_table_support.h"

#include "platform/dao/schema.h"

#include <utility>
#include <vector>

namespace reclib {

namespace {
constexpr const char* kItemTable = "item";

// Columns and numbers are read as in the form table; type 12, used for text_data alone, is DAO's
// Memo, which is not held to the length limit of a Text field. Every Yes/No field is required and
// every text field accepts zero length, so the empty strings of a default item can be stored.
// CreateItem addresses the fields by these names, so both lists must change together.
const support::TableField kItemFields[] = {
    {"item_id", 4, 17, false, false, "ﾌｫｰﾑに表示されるｺﾝﾄﾛｰﾙｱｲﾃﾑのID"},
    {"form_id", 4, 33, false, false, "ﾌｫｰﾑのID"},
    {"item_num", 4, 33, false, false, "未使用"},
    {"item_type", 4, 33, false, false, "ｺﾝﾄﾛｰﾙｱｲﾃﾑの種類を表わす定数"},
    {"item_name", 10, 34, false, true, "ｱｲﾃﾑ名"},
    {"enabled", 1, 33, true, false, "ｲﾈｰﾌﾞﾙﾌﾗｸﾞ"},
    {"caption", 10, 34, false, true, "ｷｬﾌﾟｼｮﾝ文字列"},
    {"bind_flag", 1, 33, true, false, "ﾃﾞｰﾀﾊﾞｲﾝﾄﾞの有無のﾌﾗｸﾞ"},
    {"bind_field", 10, 34, false, true, "ﾃﾞｰﾀﾊﾞｲﾝﾄﾞするｽﾎﾟｯﾄｶｰﾄﾞまたは図形ｶｰﾄﾞのﾌｨｰﾙﾄﾞ名"},
    {"data_type", 4, 33, false, false, "ｺﾝﾄﾛｰﾙｱｲﾃﾑが対象とするﾃﾞｰﾀﾀｲﾌﾟ"},
    {"text_data", 12, 34, false, true, "ﾃｷｽﾄﾃﾞｰﾀﾊﾞｯﾌｧｰ"},
    {"ole_data", 11, 34, false, false, "OLEｵﾌﾞｼﾞｪｸﾄﾃﾞｰﾀﾊﾞｯﾌｧｰ"},
    {"num_data", 4, 33, false, false, "数値ﾃﾞｰﾀﾊﾞｯﾌｧｰ"},
    {"font_face", 10, 34, false, true, "ﾌｫﾝﾄ名"},
    {"font_size", 4, 33, false, false, "ﾌｫﾝﾄｻｲｽﾞ"},
    {"bold", 1, 33, true, false, "ﾎﾞｰﾙﾄﾞ"},
    {"italic", 1, 33, true, false, "ｲﾀﾘｯｸ"},
    {"underline", 1, 33, true, false, "下線"},
    {"text_color", 4, 33, false, false, "ﾃｷｽﾄの色"},
    {"paint_color", 4, 33, false, false, "塗りつぶしの色"},
    {"paint_flag", 1, 33, true, false, "塗りつぶしの有無"},
    {"top", 4, 33, false, false, "上"},
    {"left", 4, 33, false, false, "左"},
    {"width", 4, 33, false, false, "幅"},
    {"height", 4, 33, false, false, "高さ"},
    {"border_style", 4, 33, false, false, "境界線のｽﾀｲﾙ"},
    {"border_color", 4, 33, false, false, "境界線の色"},
    {"shadow", 1, 33, true, false, "影付きの有無"},
    {"layout", 4, 33, false, false, "ﾚｲｱｳﾄ"},
    {"word_wrap", 1, 33, true, false, "ﾜｰﾄﾞﾗｯﾌﾟの有無"},
    {"text_align", 4, 33, false, false, "行揃え"},
    {"indent", 4, 33, false, false, "未使用"},
    {"line_width", 4, 33, false, false, "線幅"},
    {"line_style", 4, 33, false, false, "線のｽﾀｲﾙ"},
    {"ex_num1", 4, 33, false, false, "拡張数値ﾃﾞｰﾀ１"},
    {"ex_num2", 4, 33, false, false, "拡張数値ﾃﾞｰﾀ２"},
    {"ex_text1", 10, 34, false, true, "拡張ﾃｷｽﾄﾃﾞｰﾀ１"},
    {"ex_text2", 10, 34, false, true, "拡張ﾃｷｽﾄﾃﾞｰﾀ２"},
    {"picture_align", 4, 33, false, false, "画像の配置"},
    {"multiline", 1, 33, true, false, "複数行"},
};

// What tells the default items apart; the rest is the same for all of them (defaultItem).
struct DefaultItemRow {
    // The form_id that CreateDefaultForm's forms receive in an empty table, 1 or 2; it is a plain
    // number here, not looked up.
    int32_t formId;
    int32_t itemType;
    const char* caption;
    // Goes with bindField: 1 and a field name on the type 4 boxes, 0 and an empty text on all
    // other rows.
    int bindFlag;
    const char* bindField;
    int32_t dataType;
    // Set on the labels (type 2) only; paintFlag is its exact opposite, so labels are bold and
    // unfilled while the other items are filled and not bold.
    int bold;
    int paintFlag;
    // Top stands before left in the rows: 5, 75, 230, 20 is top 5, left 75, width 230, height 20.
    int32_t top;
    int32_t left;
    // Label and box are placed edge to edge: the label "FAX" at left 180 with width 30 ends at
    // 210, where the fax box starts. A changed width therefore calls for a look at its neighbour
    // in the same line.
    int32_t width;
    // On the spot form the memo box (210 + 65) and the map (20 + 255) both end at 275; on the
    // figure form the hyperlink list (185 + 90) and the map (5 + 270) do too.
    int32_t height;
    // 0 on the labels, 3 on everything else.
    int32_t borderStyle;
    // 1 on three rows only, the address box and the two memo boxes, which are also higher than the
    // 20 of a box with one line.
    int multiline;
};

// Item types 2 label, 4 box bound to a record field, 5 map, 6 hyperlink list, 7 keyword list; bound
// boxes have data type 0, the others 14.
const DefaultItemRow kDefaultItems[] = {
    {1, 4, "name", 1, "name", 0, 0, 1, 5, 75, 230, 20, 3, 0},
    {1, 4, "reading", 1, "reading", 0, 0, 1, 25, 75, 230, 20, 3, 0},
    {1, 4, "zip_code", 1, "zip_code", 0, 0, 1, 50, 75, 70, 20, 3, 0},
    {1, 4, "address", 1, "address", 0, 0, 1, 70, 75, 230, 35, 3, 1},
    {1, 4, "tel", 1, "tel", 0, 0, 1, 110, 75, 95, 20, 3, 0},
    {1, 4, "fax", 1, "fax", 0, 0, 1, 110, 210, 95, 20, 3, 0},
    {1, 4, "network_id", 1, "network_id", 0, 0, 1, 135, 75, 230, 20, 3, 0},
    {1, 7, "Keyword", 0, "", 14, 0, 1, 160, 75, 230, 20, 3, 0},
    {1, 6, "ﾊｲﾊﾟｰﾘﾝｸ", 0, "", 14, 0, 1, 185, 75, 230, 20, 3, 0},
    {1, 4, "memo", 1, "memo", 0, 0, 1, 210, 75, 230, 65, 3, 1},
    {1, 5, "地図", 0, "", 14, 0, 1, 20, 310, 250, 255, 3, 0},
    {1, 2, "名称", 0, "", 14, 1, 0, 10, 10, 65, 20, 0, 0},
    {1, 2, "読み", 0, "", 14, 1, 0, 30, 10, 65, 20, 0, 0},
    {1, 2, "郵便番号", 0, "", 14, 1, 0, 55, 10, 65, 20, 0, 0},
    {1, 2, "住所", 0, "", 14, 1, 0, 75, 10, 65, 20, 0, 0},
    {1, 2, "電話", 0, "", 14, 1, 0, 115, 10, 35, 20, 0, 0},
    {1, 2, "FAX", 0, "", 14, 1, 0, 115, 180, 30, 15, 0, 0},
    {1, 2, "ﾈｯﾄﾜｰｸID", 0, "", 14, 1, 0, 140, 10, 65, 20, 0, 0},
    {1, 2, "ｷｰﾜｰﾄﾞ", 0, "", 14, 1, 0, 165, 10, 50, 20, 0, 0},
    {1, 2, "ﾊｲﾊﾟｰﾘﾝｸ", 0, "", 14, 1, 0, 190, 10, 65, 20, 0, 0},
    {1, 2, "ﾒﾓ", 0, "", 14, 1, 0, 215, 10, 40, 15, 0, 0},
    {1, 2, "確認マップ", 0, "", 14, 1, 0, 5, 310, 75, 15, 0, 0},
    {2, 4, "name", 1, "name", 0, 0, 1, 5, 40, 205, 20, 3, 0},
    {2, 4, "memo", 1, "memo", 0, 0, 1, 45, 5, 240, 80, 3, 1},
    {2, 7, "Keyword", 0, "", 14, 0, 1, 145, 5, 240, 20, 3, 0},
    {2, 6, "ﾊｲﾊﾟｰﾘﾝｸ", 0, "", 14, 0, 1, 185, 5, 240, 90, 3, 0},
    {2, 5, "地図", 0, "", 14, 0, 1, 5, 250, 305, 270, 3, 0},
    {2, 2, "名称", 0, "", 14, 1, 0, 10, 5, 40, 20, 0, 0},
    {2, 2, "ﾒﾓ", 0, "", 14, 1, 0, 30, 5, 40, 20, 0, 0},
    {2, 2, "ｷｰﾜｰﾄﾞ", 0, "", 14, 1, 0, 130, 5, 65, 20, 0, 0},
    {2, 2, "ﾊｲﾊﾟｰﾘﾝｸ", 0, "", 14, 1, 0, 170, 5, 65, 20, 0, 0},
};

// Merges a row with the values common to all default items. What neither sets keeps CardItem's
// zero or empty text: item_num, item_name, the text and number buffers, italic, underline, text
// colour, shadow, alignment and the extension fields; the OLE data stays Null.
CardItem defaultItem(const DefaultItemRow& row) {
    CardItem item;
    item.formId = row.formId;
    item.itemType = row.itemType;
    item.enabled = 1;
    item.caption = row.caption;
    item.bindFlag = row.bindFlag;
    item.bindField = row.bindField;
    item.dataType = row.dataType;
    // Written with full-width letters, as the font itself is named; half-width letters would make
    // it a different string.
    item.fontFace = "ＭＳ Ｐゴシック";
    item.fontSize = 10;
    item.bold = row.bold;
    // White is stored on the labels too, although their paintFlag is 0.
    item.paintColor = 0xFFFFFF;
    item.paintFlag = row.paintFlag;
    item.top = row.top;
    item.left = row.left;
    item.width = row.width;
    item.height = row.height;
    item.borderStyle = row.borderStyle;
    item.wordWrap = 1;
    item.lineWidth = 1;
    item.multiline = row.multiline;
    return item;
}

// A Yes/No argument: Yes when its low 16 bits are not 0.
com::Variant itemYesNo(int flag) { return com::Variant((flag & 0xFFFF) != 0); }
}  // namespace

CCardItemTable::CCardItemTable() : CMwTable(kItemTable) {}

Result CCardItemTable::CreateTable() {
    // The fields are made first because the index needs item_id; the captions follow in the second
    // step, when the fields they belong to are there.
    return CreateTableWith([&] { CreateField(); CreateIndex(); }, [&] {
        CreateCaption();
        return kOk;
    });
}

Result CCardItemTable::CreateField() {
    // Calls the base class's overload with six arguments, not this method again; the table's field
    // order is the order of the rows.
    for (const support::TableField& f : kItemFields)
        CreateField(kItemTable, f.name, f.type, f.attributes, f.required, f.zeroLength);
    return kOk;
}

Result CCardItemTable::CreateIndex() { return AppendPrimaryKey("item_id"); }

Result CCardItemTable::CreateCaption() {
    for (const support::TableField& f : kItemFields) PutCaption(f.name, f.caption);
    return kOk;
}

// Collects the values as name and value pairs before it touches the table, then writes them in one
// loop. With OLE data there are 10 + 1 + 28 = 39 pairs, one for each field but item_id, which is a
// counter and gets its number from the database. A field added to CardItem also needs a row in
// kItemFields and a pair here.
Result CCardItemTable::CreateItem(const CardItem& item) {
    return guarded([&] {
        std::vector<std::pair<const char*, com::Variant>> values = {
            {"form_id", com::Variant(item.formId)},     {"item_num", com::Variant(item.itemNum)},
            {"item_type", com::Variant(item.itemType)}, {"item_name", com::Variant(item.itemName)},
            {"enabled", itemYesNo(item.enabled)},       {"caption", com::Variant(item.caption)},
            {"bind_flag", itemYesNo(item.bindFlag)},    {"bind_field", com::Variant(item.bindField)},
            {"data_type", com::Variant(item.dataType)}, {"text_data", com::Variant(item.textData)}};
        // An empty variant gets no pair, so ole_data stays Null and only 38 fields are written.
        if (!item.oleData.isEmpty()) values.emplace_back("ole_data", item.oleData);
        values.insert(values.end(), {{"num_data", com::Variant(item.numData)},
                                     {"font_face", com::Variant(item.fontFace)},
                                     {"font_size", com::Variant(item.fontSize)},
                                     {"bold", itemYesNo(item.bold)},
                                     {"italic", itemYesNo(item.italic)},
                                     {"underline", itemYesNo(item.underline)},
                                     {"text_color", com::Variant(item.textColor)},
                                     {"paint_color", com::Variant(item.paintColor)},
                                     {"paint_flag", itemYesNo(item.paintFlag)},
                                     {"top", com::Variant(item.top)},
                                     {"left", com::Variant(item.left)},
                                     {"width", com::Variant(item.width)},
                                     {"height", com::Variant(item.height)},
                                     {"border_style", com::Variant(item.borderStyle)},
                                     {"border_color", com::Variant(item.borderColor)},
                                     {"shadow", itemYesNo(item.shadow)},
                                     {"layout", com::Variant(item.layout)},
                                     {"word_wrap", itemYesNo(item.wordWrap)},
                                     {"text_align", com::Variant(item.textAlign)},
                                     {"indent", com::Variant(item.indent)},
                                     {"line_width", com::Variant(item.lineWidth)},
                                     {"line_style", com::Variant(item.lineStyle)},
                                     {"ex_num1", com::Variant(item.exNum1)},
                                     {"ex_num2", com::Variant(item.exNum2)},
                                     {"ex_text1", com::Variant(item.exText1)},
                                     {"ex_text2", com::Variant(item.exText2)},
                                     {"picture_align", com::Variant(item.pictureAlign)},
                                     {"multiline", itemYesNo(item.multiline)}});
        // Nothing is open yet when this fails, so it returns without CloseRecord; past this point
        // each refusal goes through r and reaches the close below.
        if (OpenRecord() != kOk) return kDataAccessError;
        Result r = CanAppend() ? AddNew() : kDataAccessError;
        // Once r holds a refusal the loop only runs out: no later field is written and Update is
        // not called, so the half-filled record is dropped.
        for (const auto& [name, value] : values)
            if (r == kOk) r = SetFieldData(name, value);
        if (r == kOk) r = Update();
        CloseRecord();
        return r;
    });
}

// Builds a fresh list at each call, so a caller may change its copy freely. CreateDefaultItem
// writes from this same list, which keeps the two in step.
std::vector<CardItem> DefaultCardItems() {
    std::vector<CardItem> items;
    items.reserve(std::size(kDefaultItems));
    for (const DefaultItemRow& row : kDefaultItems) items.push_back(defaultItem(row));
    return items;
}

// Expects the default forms to have been appended to an empty form table, as the rows name forms 1
// and 2. A second call would append the 31 items again, since existing items are not looked for.
Result CCardItemTable::CreateDefaultItem() {
    return guarded([&] {
        // All default items or none, and one commit instead of 31.
        Transaction transaction(Database());
        // Each item opens and closes the record set on its own, inside the one transaction. The
        // first refusal returns before Commit, so the items already appended are given up as well.
        for (const CardItem& item : DefaultCardItems())
            if (CreateItem(item) != kOk) return kDataAccessError;
        transaction.Commit();
        return kOk;
    });
}

}  // namespace reclib
