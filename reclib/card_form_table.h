#pragma once
// CCardFormTable: table form of the user's spot database, the card forms a spot card (card type 1)
// or a figure card (card type 2) is laid out by: margins, paper, background colour and picture,
// three header and three footer texts, print options. The card forms library reads the table; this
// class creates it and writes forms. A new table is empty; the connection gives a new database the
// two default forms with CreateDefaultForm.
//
// Table form: form_id (counter, index "PrimaryKey"), card_type, form_name, default, top, left, right,
// bottom, page_size, orientation, color, picture_flag, picture, header1, footer1, header2, footer2,
// header3, footer3, not_paint, not_picture; types, rules and captions in card_form_table.cpp.
#include "reclib/mw_table.h"

#include <cstdint>
#include <string>

namespace reclib {

// One form's fields in table order, without its identifier. Yes/No values count by their low 16
// bits; an empty picture variant leaves the picture Null.
struct CardForm {
    int32_t cardType = 0;
    std::string formName;
    int isDefault = 0;
    int32_t top = 0;
    int32_t left = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    int32_t pageSize = 0;
    int32_t orientation = 0;
    int32_t color = 0;
    int pictureFlag = 0;
    com::Variant picture;
    std::string header1;
    std::string footer1;
    std::string header2;
    std::string footer2;
    std::string header3;
    std::string footer3;
    int notPaint = 0;
    int notPicture = 0;
};

class RECLIB_EXPORT CCardFormTable : public CMwTable {
public:
    CCardFormTable();

    // Creates the empty table with its index and captions; kDataAccessError when it cannot be made.
    Result CreateTable();
    // Appends the default forms: "標準" for spot cards and "図形標準" for figure cards, both default
    // (in an empty table, form_id 1 and 2, which the default items refer to).
    Result CreateDefaultForm();

protected:
    using CMwTable::CreateField;
    Result CreateField();
    Result CreateIndex();
    Result CreateCaption();
    // Appends a form; kDataAccessError (nothing appended) when any field is refused.
    Result CreateForm(const CardForm& form);
};

}  // namespace reclib
