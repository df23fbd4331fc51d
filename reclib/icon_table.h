#pragma once
// CIconTable: table icon of the user's spot database, the icons of the spot kinds. A new table gets
// the 171 built-in icons (builtin_icons.h) as its first records, identifiers 1 to 171; users add
// more. Records become icon handles, raw icon bytes or icon pictures (cached by the application
// object, reclib_app.h). Identifiers 1 to 171 always give the built-in art, whatever the table holds.
//
// Table icon:
//   field      type             attributes       caption
//   icon_id    Long             fixed, counter   "ｱｲｺﾝID"
//   icon_data  Long Binary      variable         "ｱｲｺﾝﾃﾞｰﾀ"  (an icon resource image)
//   index "PrimaryKey" on icon_id
//
// Positions (unsigned) count records in table order from 0; identifiers (signed) are icon_id values.
#include "reclib/mw_table.h"

#include "platform/com/gui/icon.h"
#include "platform/com/gui/ole_picture.h"

#include <QSize>

#include <cstdint>
#include <vector>

namespace reclib {

class RECLIB_EXPORT CIconTable : public CMwTable {
public:
    CIconTable();

    // Creates the table with its index, captions and the built-in icons; kDataAccessError when the
    // table or its built-in records cannot be made.
    Result CreateTable();
    Result GetIconNum(uint32_t& count);
    // icon_id at the position: 0 and kDataAccessError when there is none.
    Result GetIconID(uint32_t position, int32_t& id);
    // The position of the first record with the identifier; not there: 0xFFFFFFFF and
    // kDataAccessError; an empty table: kDataAccessError with the position untouched.
    Result GetIconPos(int32_t id, uint32_t& position);
    // The record's icon and its size; a record that cannot be read or whose bytes are not an icon
    // gives kDataAccessError and leaves both untouched.
    Result GetIconHandle(uint32_t position, com::IconHandle& icon, QSize& size);
    Result GetIconHandle(int32_t id, com::IconHandle& icon, QSize& size);
    // A copy of the record's icon_data (empty when it is Null); no record: empty and kDataAccessError.
    Result GetIconData(int32_t id, std::vector<uint8_t>& data);
    // The icon as an icon picture, made once and then taken from the application's cache; no icon:
    // kDataAccessError with the picture untouched.
    Result GetIconPicture(int32_t id, com::Ptr<com::IPictureDisp>& picture);
    // Appends a record holding the bytes as given; kDataAccessError when the table cannot be written.
    Result CreateIcon(const std::vector<uint8_t>& data);
    // The same, giving the new record's icon_id (untouched when nothing was appended).
    Result CreateIcon(const std::vector<uint8_t>& data, int32_t& newId);
    Result DeleteIcon(uint32_t position);

protected:
    using CMwTable::CreateField;
    Result CreateField();
    Result CreateIndex();
    Result CreateCaption();
    Result CreateSysIcon();
    // The icon of the current record.
    Result CreateIconHandle(com::IconHandle& icon, QSize& size);
    // A built-in icon; kDataAccessError for other identifiers.
    Result GetSysIconHandle(int32_t id, com::IconHandle& icon);
};

}  // namespace reclib
