#pragma once
// CAttribTable: table attrib of the user's spot database, the spot kinds (種別). Every spot belongs
// to one kind: a name, a comment, an icon of the icon table and a search-target flag; one kind is
// the default. The table holds the icon table, so a kind's icon can be looked up and the default
// kind of a new database takes the first icon.
//
// Table attrib:
//   field           type        attributes       required  zero length  caption
//   attrib_id       Long        fixed, counter   no        no           "種別ID"
//   icon_id         Long        fixed            no        no           "ｱｲｺﾝID"
//   attrib_name     Text 255    variable         no        yes          "種別名"
//   attrib_comment  Text 255    variable         no        yes          "種別ｺﾒﾝﾄ"
//   select_flag     Yes/No      fixed            yes       no           "検索対象ﾌﾗｸﾞ"
//   default_flag    Yes/No      fixed            yes       no           "ﾃﾞﾌｫﾙﾄ種別ﾌﾗｸﾞ"
//   index "PrimaryKey" on attrib_id
//
// A kind is addressed by position (unsigned: 0 the first, in table order) or by identifier (signed:
// attrib_id); overloads taking either tell them apart by that type.
#include "reclib/icon_table.h"
#include "reclib/mw_table.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace reclib {

class RECLIB_EXPORT CAttribTable : public CMwTable {
public:
    CAttribTable();

    // The characters attrib_name and attrib_comment hold: a longer text is not stored.
    static constexpr std::size_t kTextChars = 255;

    // The icon table this table looks its icons up in; bound and opened by the connection.
    CIconTable& GetIconTable() { return icons_; }

    // Creates the table with its index, captions and the default kind "一般" (the icon at position 0
    // of the icon table); kDataAccessError when the table or its default kind cannot be made.
    Result CreateTable();
    Result GetAttribNum(uint32_t& count);
    // Numeric reads by position set their value in every case: 0 (and kDataAccessError) when
    // nothing could be read.
    Result GetAttrib(uint32_t position, int32_t& id);
    Result GetAttribIcon(uint32_t position, int32_t& iconId);
    Result GetAttribSelectFlag(uint32_t position, int& flag);
    // Text reads and the icon by identifier set their value only when one is read.
    Result GetAttribName(uint32_t position, std::string& name);
    Result GetAttribName(int32_t id, std::string& name);
    Result GetAttribComment(uint32_t position, std::string& comment);
    Result GetAttribComment(int32_t id, std::string& comment);
    Result GetAttribIcon(int32_t id, int32_t& iconId);
    // The first kind in table order that is the default; untouched when none is.
    Result GetDefaultAttrib(int32_t& id);
    Result GetDefaultAttrib(uint32_t& position);
    Result SetAttribName(uint32_t position, const std::string& name);
    Result SetAttribComment(uint32_t position, const std::string& comment);
    Result SetAttribIcon(uint32_t position, int32_t iconId);
    // The flag is kept by this object, for the open database only, never written: choosing kinds
    // to list is a read, which works on a full disk and on a file opened for reading alike. A kind
    // not chosen since the open counts with the flag its record holds.
    Result SetAttribSelectFlag(uint32_t position, int flag);
    // The condition, over the join of attrib and spot, that holds the spots of the kinds whose
    // select flag is set: the stored flags while the kinds chosen are the ones they hold, else the
    // kinds chosen named by their identifiers (a reader on another connection sees the same).
    std::string SelectedKindsTerm();
    static constexpr const char* kStoredSelectionTerm = "((attrib.select_flag)=True)";
    // Makes that kind the only default (none when no kind has the identifier).
    Result SetDefaultAttrib(int32_t id);
    Result SetDefaultAttrib(uint32_t position);
    // Appends a kind; each flag is Yes when its low 8 bits are not 0. The new identifier is the
    // engine's next counter value.
    Result CreateAttrib(int32_t iconId, const std::string& name, const std::string& comment, int selectFlag,
                        int defaultFlag);
    // The same, giving the new kind's identifier (untouched when nothing was appended).
    Result CreateAttrib(int32_t iconId, const std::string& name, const std::string& comment, int selectFlag,
                        int defaultFlag, int32_t& newId);
    // Deletes the kind at the position; later kinds move up one position. A kind that spots of
    // table spot still belong to is kept (kDataAccessError), so no spot is left without its kind.
    Result DeleteAttrib(uint32_t position);
    // All identifiers followed by all names, in table order, as an array of variants (2 x count
    // elements); untouched when there is no kind.
    Result GetAttibList(com::Variant& list);

protected:
    using CMwTable::CreateField;
    Result CreateField();
    Result CreateIndex();
    Result CreateCaption();
    Result CreateDefaultAttrib();

private:
    // Reads one field of the kind at a position, or of the kind with an identifier.
    Result ReadAt(uint32_t position, const char* field, com::Variant& value);
    Result ReadById(int32_t id, const char* field, com::Variant& value);
    Result WriteAt(uint32_t position, const char* field, const com::Variant& value);
    // True while a database is open, whose select flags are kept here; forgets the flags kept for
    // an earlier open.
    bool KeepsSelectFlags();
    // Walks every kind in order; the visitor gets the position and may edit the current record.
    template <class Visit>
    Result Walk(Visit&& visit);

    CIconTable icons_;
    // The select flags chosen since the database was opened, by attrib_id, and that open's handle.
    std::map<int32_t, bool> keptSelectFlags_;
    int32_t keptFor_ = 0;
};

}  // namespace reclib
