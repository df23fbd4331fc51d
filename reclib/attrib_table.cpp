// Behaviour the callers leave open, and the choices made on purpose, decided here:
// - Reads that find no record (a position past the end, an unknown identifier) give
//   kDataAccessError; numeric reads by position still set 0, text reads leave their text.
// - DeleteAttrib keeps a kind that rows of table spot still name (when the database has that
//   table): deleting it would leave those spots out of every query that joins them to their kind.
// - Writes on a database that cannot be written give kDataAccessError, except the select flag:
//   choosing which kinds a list shows is no change of the database, so a file opened for reading
//   keeps its chosen kinds in this object for as long as it is open.
#include "reclib/attrib_table.h"

#include "reclib/record_table_support.h"

#include "platform/com/safearray.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/dao/schema.h"

namespace reclib {

namespace {
// Manages the spot kinds of table attrib: creates the table, reads and writes single fields, finds
// or moves the default kind, and builds the query condition for the chosen kinds. Single-field
// access goes through ReadAt, ReadById and WriteAt, which open the recordset, do one operation and
// close it; whole-table work goes through Walk, which hands the rows in order to a visitor. Select
// flags take their own path: while a database is open they live in keptSelectFlags_, keyed by
// attrib_id, and override the stored flag. KeepsSelectFlags must run before that map is used,
// because it drops entries of an earlier open.
constexpr const char* kAttribTable = "attrib";
constexpr const char* kAttribId = "attrib_id";
constexpr const char* kAttribIconId = "icon_id";
constexpr const char* kName = "attrib_name";
constexpr const char* kComment = "attrib_comment";
constexpr const char* kSelectFlag = "select_flag";
constexpr const char* kDefaultFlag = "default_flag";
constexpr const char* kAttribPrimaryKey = "PrimaryKey";
constexpr const char* kSpotTable = "spot";

constexpr const char* kDefaultName = "一般";
constexpr const char* kDefaultComment = "一般のスポットを格納します";

// The type is tested before the value is used, so a Null or otherwise typed field is never read
// through the wrong variant member.
bool isLong(const com::Variant& v) { return v.vt == com::VT_I4; }
bool isText(const com::Variant& v) { return v.vt == com::VT_BSTR; }
// Compared with 0 rather than 1 because a variant's true is -1. A Null flag counts as not set.
bool isSet(const com::Variant& v) { return v.vt == com::VT_BOOL && v.boolVal != 0; }
// A flag argument as stored: only its low byte counts.
bool flagOf(int flag) { return (flag & 0xFF) != 0; }
}  // namespace

CAttribTable::CAttribTable() : CMwTable(kAttribTable) {}

// The first step builds fields and index, the second fills in captions and the default kind. The
// second step's result is that of CreateDefaultAttrib alone, so a caption that cannot be set does
// not make the creation fail.
Result CAttribTable::CreateTable() {
    return CreateTableWith([&] { CreateField(); CreateIndex(); }, [&] {
        CreateCaption();
        return CreateDefaultAttrib();
    });
}

Result CAttribTable::CreateField() {
    // The counter field is not marked updatable: the engine assigns attrib_id, which is why
    // CreateAttrib never sets it and reads it back afterwards.
    constexpr int32_t kCounter = dao::kFixedField | dao::kAutoIncrField;
    constexpr int32_t kFixed = dao::kFixedField | dao::kUpdatableField;
    constexpr int32_t kVariable = dao::kVariableField | dao::kUpdatableField;
    // Results are gathered with |=, so every field is attempted even after a failure, and any
    // failure ends as the single code kFieldNotCreated. The last two arguments are required and
    // zero length allowed.
    Result r = kOk;
    r |= CreateField(kAttribTable, kAttribId, dao::kLong, kCounter, 0, 0);
    r |= CreateField(kAttribTable, kAttribIconId, dao::kLong, kFixed, 0, 0);
    r |= CreateField(kAttribTable, kName, dao::kText, kVariable, 0, 1);
    r |= CreateField(kAttribTable, kComment, dao::kText, kVariable, 0, 1);
    r |= CreateField(kAttribTable, kSelectFlag, dao::kBoolean, kFixed, 1, 0);
    r |= CreateField(kAttribTable, kDefaultFlag, dao::kBoolean, kFixed, 1, 0);
    return r == kOk ? kOk : kFieldNotCreated;
}

Result CAttribTable::CreateIndex() { return AppendPrimaryKey(kAttribId); }

Result CAttribTable::CreateCaption() {
    Result r = PutCaption(kAttribId, "種別ID");
    r |= PutCaption(kAttribIconId, "ｱｲｺﾝID");
    r |= PutCaption(kName, "種別名");
    r |= PutCaption(kComment, "種別ｺﾒﾝﾄ");
    r |= PutCaption(kSelectFlag, "検索対象ﾌﾗｸﾞ");
    r |= PutCaption(kDefaultFlag, "ﾃﾞﾌｫﾙﾄ種別ﾌﾗｸﾞ");
    return r;
}

Result CAttribTable::CreateDefaultAttrib() {
    int32_t iconId = 0;
    // The unsigned zero asks by position, for the first icon. iconId starts at 0, so the kind is
    // still created, with icon 0, when the lookup sets nothing.
    icons_.GetIconID(uint32_t{0}, iconId);
    return CreateAttrib(iconId, kDefaultName, kDefaultComment, 1, 1);
}

Result CAttribTable::GetAttribNum(uint32_t& count) {
    int32_t n = 0;
    const Result r = GetRecordNum(n);
    count = static_cast<uint32_t>(n);
    return r;
}

Result CAttribTable::ReadAt(uint32_t position, const char* field, com::Variant& value) {
    return guarded([&] {
        if (OpenRecord() != kOk) return kDataAccessError;
        // The result of this Seek is not looked at; whether the position held a record shows in
        // what GetFieldData returns.
        Seek(position);
        const Result r = GetFieldData(field, value);
        CloseRecord();
        return r;
    });
}

Result CAttribTable::ReadById(int32_t id, const char* field, com::Variant& value) {
    return guarded([&] {
        if (OpenRecord() != kOk) return kDataAccessError;
        Result r = Seek(id, kAttribPrimaryKey);
        // Unlike the read by position, the field is read only after the index lookup succeeded, so
        // value stays untouched for an unknown identifier. CloseRecord runs in both cases.
        if (r == kOk) r = GetFieldData(field, value);
        CloseRecord();
        return r;
    });
}

Result CAttribTable::WriteAt(uint32_t position, const char* field, const com::Variant& value) {
    return guarded([&] {
        if (OpenRecord() != kOk) return kDataAccessError;
        Seek(position);
        // The order is fixed: Edit opens the current record for change, SetFieldData fills it,
        // Update stores it. A failed step skips the rest, so Update never runs on a field that was
        // refused.
        Result r = Edit();
        if (r == kOk) r = SetFieldData(field, value);
        if (r == kOk) r = Update();
        CloseRecord();
        return r;
    });
}

// Opens the recordset itself and closes it on success, stop and error alike. A visitor ends the
// walk early with stop, which keeps the result kOk, or with an error, which becomes the result. It
// has no guarded of its own, so callers wrap it in one. On an empty table the visitor is not
// called.
template <class Visit>
Result CAttribTable::Walk(Visit&& visit) {
    if (OpenRecord() != kOk) return kDataAccessError;
    Result r = MoveFirst();
    for (uint32_t position = 0; r == kOk && HasCurrentRecord(); ++position) {
        bool stop = false;
        r = visit(position, stop);
        if (r != kOk || stop) break;
        r = MoveNext();
    }
    CloseRecord();
    return r;
}

Result CAttribTable::GetAttrib(uint32_t position, int32_t& id) {
    com::Variant v;
    const Result r = ReadAt(position, kAttribId, v);
    id = r == kOk && isLong(v) ? v.lVal : 0;
    // An identifier that is not a Long is an error here, whereas GetAttribIcon reports kOk with 0
    // for such a field: a kind may lack an icon but not its identifier.
    return r == kOk && isLong(v) ? kOk : kDataAccessError;
}

Result CAttribTable::GetAttribIcon(uint32_t position, int32_t& iconId) {
    com::Variant v;
    const Result r = ReadAt(position, kAttribIconId, v);
    iconId = r == kOk && isLong(v) ? v.lVal : 0;
    return r;
}

Result CAttribTable::GetAttribSelectFlag(uint32_t position, int& flag) {
    com::Variant v;
    const Result r = ReadAt(position, kSelectFlag, v);
    flag = r == kOk && isSet(v) ? 1 : 0;
    // A choice made since the open wins over the stored flag. The map is keyed by identifier, so
    // the position is first turned into one: with Yes stored for kind 7 and false kept for 7, the
    // flag given is 0.
    if (r == kOk && KeepsSelectFlags()) {
        int32_t id = 0;
        if (GetAttrib(position, id) == kOk)
            if (const auto kept = keptSelectFlags_.find(id); kept != keptSelectFlags_.end())
                flag = kept->second ? 1 : 0;
    }
    return r;
}

Result CAttribTable::GetAttribName(uint32_t position, std::string& name) {
    com::Variant v;
    const Result r = ReadAt(position, kName, v);
    // A Null name gives kOk and leaves the caller's string as it was, so the result alone does not
    // tell that a text was read.
    if (r == kOk && isText(v)) name = v.toString();
    return r;
}

Result CAttribTable::GetAttribName(int32_t id, std::string& name) {
    com::Variant v;
    const Result r = ReadById(id, kName, v);
    if (r == kOk && isText(v)) name = v.toString();
    return r;
}

Result CAttribTable::GetAttribComment(uint32_t position, std::string& comment) {
    com::Variant v;
    const Result r = ReadAt(position, kComment, v);
    if (r == kOk && isText(v)) comment = v.toString();
    return r;
}

Result CAttribTable::GetAttribComment(int32_t id, std::string& comment) {
    com::Variant v;
    const Result r = ReadById(id, kComment, v);
    if (r == kOk && isText(v)) comment = v.toString();
    return r;
}

Result CAttribTable::GetAttribIcon(int32_t id, int32_t& iconId) {
    com::Variant v;
    const Result r = ReadById(id, kAttribIconId, v);
    if (r == kOk && isLong(v)) iconId = v.lVal;
    return r;
}

Result CAttribTable::GetDefaultAttrib(int32_t& id) {
    return guarded([&] {
        int32_t count = 0;
        GetRecordNum(count);
        // An empty table is no error: the result is kOk and id keeps the caller's value. The same
        // holds when no row has the flag, so callers should preset id to tell the cases apart.
        if (count == 0) return kOk;
        return Walk([&](uint32_t, bool& stop) {
            com::Variant flag, value;
            if (GetFieldData(kDefaultFlag, flag) != kOk) return kDataAccessError;
            if (!isSet(flag)) return kOk;
            if (GetFieldData(kAttribId, value) != kOk || !isLong(value)) return kDataAccessError;
            id = value.lVal;
            stop = true;
            return kOk;
        });
    });
}

Result CAttribTable::GetDefaultAttrib(uint32_t& position) {
    return guarded([&] {
        int32_t count = 0;
        GetRecordNum(count);
        if (count == 0) return kOk;
        return Walk([&](uint32_t at, bool& stop) {
            com::Variant flag;
            if (GetFieldData(kDefaultFlag, flag) != kOk) return kDataAccessError;
            if (isSet(flag)) {
                // The walk counts positions from 0 in the order ReadAt and WriteAt use, so this
                // one can be passed straight to the methods taking a position.
                position = at;
                stop = true;
            }
            return kOk;
        });
    });
}

Result CAttribTable::SetAttribName(uint32_t position, const std::string& name) {
    return WriteAt(position, kName, com::Variant(name));
}

Result CAttribTable::SetAttribComment(uint32_t position, const std::string& comment) {
    return WriteAt(position, kComment, com::Variant(comment));
}

Result CAttribTable::SetAttribIcon(uint32_t position, int32_t iconId) {
    return WriteAt(position, kAttribIconId, com::Variant(iconId));
}

Result CAttribTable::SetAttribSelectFlag(uint32_t position, int flag) {
    if (!KeepsSelectFlags()) return WriteAt(position, kSelectFlag, com::Variant(flag != 0));
    int32_t id = 0;
    // Stored under the identifier, not the position, because DeleteAttrib moves later kinds up and
    // a position would then mean another kind. A position without a record leaves the map
    // unchanged.
    if (GetAttrib(position, id) != kOk) return kDataAccessError;
    keptSelectFlags_[id] = flag != 0;
    return kOk;
}

// Each use of keptSelectFlags_ goes through here first. A handle other than the remembered one
// means another open, so the flags are dropped; otherwise choices for kind 3 of one file would
// apply to kind 3 of the next.
bool CAttribTable::KeepsSelectFlags() {
    dao::Database* db = Database();
    if (!db || !db->isOpen()) return false;
    if (keptFor_ != db->handle()) {
        keptSelectFlags_.clear();
        keptFor_ = db->handle();
    }
    return true;
}

std::string CAttribTable::SelectedKindsTerm() {
    const std::string stored = kStoredSelectionTerm;
    // With nothing chosen since the open the stored flags hold as they are, and the walk is
    // spared.
    if (!KeepsSelectFlags() || keptSelectFlags_.empty()) return stored;
    std::string ids;
    bool asStored = true;
    const Result r = guarded([&] {
        return Walk([&](uint32_t, bool&) {
            com::Variant id, flag;
            if (GetFieldData(kAttribId, id) != kOk || GetFieldData(kSelectFlag, flag) != kOk || !isLong(id))
                return kDataAccessError;
            const auto kept = keptSelectFlags_.find(id.lVal);
            // Example: kinds 1 and 3 are stored as Yes, 2 as No. Keeping true for 2 gives "In
            // (1,2,3)"; keeping false for 1 and 3 leaves ids empty; keeping true for 1 changes
            // nothing, so asStored stays true and the stored term is returned.
            const bool chosen = kept != keptSelectFlags_.end() ? kept->second : isSet(flag);
            asStored = asStored && chosen == isSet(flag);
            if (chosen) ids += (ids.empty() ? "" : ",") + std::to_string(id.lVal);
            return kOk;
        });
    });
    // The kinds chosen are those the file names: its own term says so.
    if (r != kOk || asStored) return stored;
    // No kind chosen: a condition no spot meets (every kind has its identifier).
    return ids.empty() ? "((attrib.attrib_id) Is Null)" : "((attrib.attrib_id) In (" + ids + "))";
}

Result CAttribTable::SetDefaultAttrib(int32_t id) {
    return guarded([&] {
        int32_t count = 0;
        GetRecordNum(count);
        if (count == 0) return kOk;
        // Exactly one default or none, never a table left half changed.
        Transaction transaction(Database());
        // Each row is rewritten, not just the old and new default, which also clears surplus
        // defaults. When no row has the identifier, all flags end as No and the result is still
        // kOk.
        const Result r = Walk([&](uint32_t, bool&) {
            if (!CanUpdate()) return kDataAccessError;
            com::Variant value;
            if (GetFieldData(kAttribId, value) != kOk) return kDataAccessError;
            const bool chosen = isLong(value) && value.lVal == id;
            if (Edit() != kOk || SetFieldData(kDefaultFlag, com::Variant(chosen)) != kOk) return kDataAccessError;
            return Update();
        });
        // Reached with kOk only after the last row was updated; a row that fails ends the walk and
        // leaves the transaction uncommitted.
        if (r == kOk) transaction.Commit();
        return r;
    });
}

Result CAttribTable::SetDefaultAttrib(uint32_t position) {
    return guarded([&] {
        int32_t count = 0;
        GetRecordNum(count);
        if (count == 0) return kOk;
        Transaction transaction(Database());
        const Result r = Walk([&](uint32_t at, bool&) {
            if (!CanUpdate()) return kDataAccessError;
            // A position past the end matches no row, so it clears the default everywhere, as an
            // unknown identifier does in the other overload.
            if (Edit() != kOk || SetFieldData(kDefaultFlag, com::Variant(at == position)) != kOk)
                return kDataAccessError;
            return Update();
        });
        if (r == kOk) transaction.Commit();
        return r;
    });
}

Result CAttribTable::CreateAttrib(int32_t iconId, const std::string& name, const std::string& comment,
                                  int selectFlag, int defaultFlag) {
    int32_t newId = 0;
    return CreateAttrib(iconId, name, comment, selectFlag, defaultFlag, newId);
}

Result CAttribTable::CreateAttrib(int32_t iconId, const std::string& name, const std::string& comment,
                                  int selectFlag, int defaultFlag, int32_t& newId) {
    return guarded([&] {
        if (OpenRecord() != kOk) return kDataAccessError;
        // The default flags of other rows are not touched, so a kind added with defaultFlag set
        // can stand beside an existing default; SetDefaultAttrib is what leaves a single one.
        Result r = CanAppend() ? AddNew() : kDataAccessError;
        if (r == kOk) r = SetFieldData(kAttribIconId, com::Variant(iconId));
        if (r == kOk) r = SetFieldData(kName, com::Variant(name));
        if (r == kOk) r = SetFieldData(kComment, com::Variant(comment));
        if (r == kOk) r = SetFieldData(kSelectFlag, com::Variant(flagOf(selectFlag)));
        if (r == kOk) r = SetFieldData(kDefaultFlag, com::Variant(flagOf(defaultFlag)));
        if (r == kOk) r = Update();
        // The counter value is fetched while the recordset of the append is still open, and only
        // after Update succeeded, so newId keeps its old value on failure.
        if (r == kOk) r = support::appendedId(*this, kAttribId, newId);
        CloseRecord();
        return r;
    });
}

Result CAttribTable::DeleteAttrib(uint32_t position) {
    return guarded([&] {
        int32_t id = 0;
        // Spots refer to their kind by identifier, so the position is resolved first. GetAttrib
        // has closed its recordset again before the deletion starts.
        if (GetAttrib(position, id) != kOk) return kDataAccessError;
        dao::Database* database = Database();
        if (database && database->hasTable(kSpotTable)) {
            // The identifier is bound, never written into the statement.
            auto spots = database->openRecordset("SELECT attrib_id FROM spot WHERE attrib_id = ?", dao::kOpenSnapshot,
                                                 0, {dao::Value::integer(id)});
            // One matching spot is enough to refuse. Without a spot table this check is skipped
            // and the kind can be deleted.
            if (spots->recordCount() > 0) return kDataAccessError;
        }
        // DeleteRecord takes a signed int: position 2147483648 would turn negative in the cast.
        if (position > static_cast<uint32_t>(INT32_MAX)) return kDataAccessError;
        return DeleteRecord(static_cast<int>(position));
    });
}

Result CAttribTable::GetAttibList(com::Variant& list) {
    return guarded([&] {
        int32_t count = 0;
        GetRecordNum(count);
        if (count <= 0) return kOk;
        // One flat array in two halves: with 3 kinds the identifiers take elements 0 to 2 and the
        // names 3 to 5, so the name of element i is at count + i.
        com::SafeArray array(com::VT_VARIANT, static_cast<uint32_t>(2 * count));
        const Result r = Walk([&](uint32_t at, bool& stop) {
            // The count was taken before the walk opened its own recordset. Should the walk meet
            // more rows, it stops here, since a further identifier would land in the half for
            // names.
            if (at >= static_cast<uint32_t>(count)) {
                stop = true;
                return kOk;
            }
            com::Variant id, name;
            if (GetFieldData(kAttribId, id) != kOk || GetFieldData(kName, name) != kOk) return kDataAccessError;
            array.set(static_cast<int32_t>(at), id);
            array.set(count + static_cast<int32_t>(at), name);
            return kOk;
        });
        if (r != kOk) return r;
        // Handed over only after a complete walk, so a failed read leaves the caller's list as it
        // was.
        list = com::Variant(std::move(array));
        return kOk;
    });
}

}  // namespace reclib
