#pragma once
// CCardItemTable: table item of the user's spot database, the items placed on a card form (labels,
// boxes bound to a field of the spot or object record, a map, a hyperlink list, a keyword list) with
// their text, font, colours, position, size, border and alignment; an item belongs to the form whose
// form_id it holds. The card forms library reads the table; this class creates it and writes items.
// A new table is empty; the connection gives a new database the default items with
// CreateDefaultItem.
//
// Table item: item_id (counter, index "PrimaryKey") and 39 more fields in the order of CardItem;
// types, rules and captions in card_item_table.cpp.
#include "reclib/mw_table.h"

#include <cstdint>
#include <string>
#include <vector>

namespace reclib {

// One item's fields in table order, without its identifier. Yes/No values count by their low 16
// bits; an empty ole_data variant leaves the field Null.
struct CardItem {
    int32_t formId = 0;
    int32_t itemNum = 0;
    int32_t itemType = 0;
    std::string itemName;
    int enabled = 0;
    std::string caption;
    int bindFlag = 0;
    std::string bindField;
    int32_t dataType = 0;
    std::string textData;
    com::Variant oleData;
    int32_t numData = 0;
    std::string fontFace;
    int32_t fontSize = 0;
    int bold = 0;
    int italic = 0;
    int underline = 0;
    int32_t textColor = 0;
    int32_t paintColor = 0;
    int paintFlag = 0;
    int32_t top = 0;
    int32_t left = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t borderStyle = 0;
    int32_t borderColor = 0;
    int shadow = 0;
    int32_t layout = 0;
    int wordWrap = 0;
    int32_t textAlign = 0;
    int32_t indent = 0;
    int32_t lineWidth = 0;
    int32_t lineStyle = 0;
    int32_t exNum1 = 0;
    int32_t exNum2 = 0;
    std::string exText1;
    std::string exText2;
    int32_t pictureAlign = 0;
    int multiline = 0;
};

// The 31 default items in the order CreateDefaultItem appends them: 22 on form 1 (the spot card),
// 9 on form 2 (the figure card).
RECLIB_EXPORT std::vector<CardItem> DefaultCardItems();

class RECLIB_EXPORT CCardItemTable : public CMwTable {
public:
    CCardItemTable();

    // Creates the empty table with its index and captions; kDataAccessError when it cannot be made.
    Result CreateTable();
    // Appends the 31 default items: 22 on form 1 (the spot card) and 9 on form 2 (the figure card).
    Result CreateDefaultItem();

protected:
    using CMwTable::CreateField;
    Result CreateField();
    Result CreateIndex();
    Result CreateCaption();
    // Appends an item; kDataAccessError (nothing appended) when any field is refused.
    Result CreateItem(const CardItem& item);
};

}  // namespace reclib
