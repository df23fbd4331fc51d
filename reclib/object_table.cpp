// Behaviour the callers leave open, decided here:
// - object_data is restored only for the classes of drawing_object_classes.h; another class id, a
//   Null or short column and a stream that ends early give no object and kDataAccessError.
// - Missing rows, objects that cannot be read or archived and rows that cannot be saved give
//   kDataAccessError with the table and its links unchanged, as in CSpotTable.
#include "reclib/object_table.h"

#include "reclib/drawing_object_classes.h"
#include "reclib/link_record_query.h"
#include "reclib/link_table.h"
#include "reclib/mwdb_spot_object.h"
#include "reclib/record_table_support.h"

#include "platform/com/persist.h"
#include "platform/com/safearray.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/dao/schema.h"

namespace reclib {

namespace {
using support::isText;
using support::longOf;

// Describes the columns of table object and moves drawing objects between their live form and the
// bytes of object_data. A write goes through WriteRecord for new and changed rows alike: the spot
// object is read into a CMwdbSpotObject and archived first, and only then does a transaction
// begin, the fields are put and EndWrite finishes the row. Reading goes the other way through
// GetInfo, which passes the current row's fields to a function shared with the object queries.
constexpr const char* kObjectTable = "object";
// The counter has no updatable flag: the database engine numbers the rows, and WriteRecord never
// puts object_id.
constexpr int32_t kObjectCounter = dao::kFixedField | dao::kAutoIncrField;
constexpr int32_t kObjectFixed = dao::kFixedField | dao::kUpdatableField;
constexpr int32_t kObjectVariable = dao::kVariableField | dao::kUpdatableField;

// Built once, at the first call, and kept for the life of the program, so the returned reference
// stays valid.
const std::vector<support::TableField>& objectFields() {
    static const std::vector<support::TableField> fields = {
        {"object_id", dao::kLong, kObjectCounter, false, false, "ｵﾌﾞｼﾞｪｸﾄID"},
        {"view_level", dao::kLong, kObjectFixed, false, false, "表示順位"},
        {"object_type", dao::kLong, kObjectFixed, false, false, "ｵﾌﾞｼﾞｪｸﾄﾀｲﾌﾟ"},
        {"create_date", dao::kDate, kObjectFixed, false, false, "作成日付"},
        {"update_date", dao::kDate, kObjectFixed, false, false, "更新日付"},
        {"lock_flag", dao::kBoolean, kObjectFixed, true, false, "ﾚｺｰﾄﾞﾛｯｸﾌﾗｸﾞ"},
        {"select_flag", dao::kBoolean, kObjectFixed, true, false, "指定範囲検索対象ﾌﾗｸﾞ"},
        {"object_data", dao::kLongBinary, kObjectVariable, false, false, "ｵﾌﾞｼﾞｪｸﾄﾃﾞｰﾀ"},
        {"name", dao::kText, kObjectVariable, false, true, "名称"},
        {"keyword", dao::kText, kObjectVariable, false, true, "ｷｰﾜｰﾄﾞ"},
        {"memo", dao::kMemo, kObjectVariable, false, true, "ﾒﾓ"},
    };
    return fields;
}

// The variant type that heads object_data: a dispatch reference.
constexpr uint8_t kDispatchType[2] = {9, 0};
}  // namespace

CObjectTable::CObjectTable() : CLinkedRecordTable(kObjectTable, kObjectRecord, "object_id", objectFields()) {}

// Writes the two type bytes 9 and 0 (VT_DISPATCH, low byte first) and then the object's saved
// stream, so a stream of 40 bytes gives 42. RestoreObject expects the same head, so the two must
// change together. When the object is null or cannot be saved, data keeps its old content.
bool CObjectTable::ArchiveObject(com::IDispatch* object, std::vector<uint8_t>& data) {
    try {
        std::vector<uint8_t> stream;
        if (!object || com::FAILED(com::saveObjectToBytes(object, stream))) return false;
        data.assign(std::begin(kDispatchType), std::end(kDispatchType));
        data.insert(data.end(), stream.begin(), stream.end());
        return true;
    } catch (...) {
        return false;
    }
}

com::Ptr<com::IDispatch> CObjectTable::RestoreObject(const std::vector<uint8_t>& data) {
    try {
        // The size is tested first, since the two head bytes are read right after it.
        if (data.size() < 2 || data[0] != kDispatchType[0] || data[1] != kDispatchType[1]) return nullptr;
        com::Ptr<com::IDispatch> object;
        // A view into data past the head, not a copy; data must outlive the load.
        const std::span<const uint8_t> rest(data.data() + 2, data.size() - 2);
        if (com::FAILED(com::loadObjectFromBytes(rest, com::iidOf<com::IDispatch>(), object.putVoid(),
                                                 &kDrawingObjectClasses)))
            return nullptr;
        return object;
    } catch (...) {
        return nullptr;
    }
}

Result CObjectTable::GetObjectID(uint32_t position, int32_t& id) { return GetRowID(position, id); }

Result CObjectTable::GetInfo(int detail, com::Ptr<com::IDispatch>& spotObject) {
    // The callback fetches a field by name from the table's current row, taking the place
    // CurrentRow() has in CObjectQuery::GetInfo.
    return support::spotObjectOfObjectRow([&](const std::string& name) {
        com::Variant v;
        GetFieldData(name, v);
        return v;
    }, detail, linkQuery_, spotObject);
}

Result CObjectTable::WriteRecord(bool isNew, int32_t id, int detail, com::IDispatch* spotObject, int32_t& newId) {
    CMwdbSpotObject rec;
    rec.SetSpotObjType(kObjectRecord);
    // Reading and archiving both come before the transaction, so an object that fails either is
    // refused before the table is touched.
    if (!spotObject || !rec.SetSpotObject(detail, spotObject)) return kDataAccessError;
    std::vector<uint8_t> archived;
    if (!ArchiveObject(spotObject, archived)) return kDataAccessError;

    Transaction transaction(Database());
    Result r = kOk;
    if (!BeginWrite(isNew, id, r)) return r;
    // Once a put fails, r holds that first error and the later puts do nothing; EndWrite is then
    // given the error.
    const auto put = [&](const char* name, const com::Variant& value) {
        if (r == kOk) r = SetFieldData(name, value);
    };
    // Read once, so a new row has equal create and update dates. Both come from the clock, not
    // from the spot object's user data.
    const com::Variant now = support::localNow();
    if (isNew) put("create_date", now);
    put("update_date", now);
    // A field the spot object did not set is not put, so a change leaves that column's stored
    // value alone.
    if (rec.IsObjectType()) put("object_type", com::Variant(rec.GetObjectType()));
    if (rec.IsLockFlag()) put("lock_flag", com::Variant(rec.GetLockFlag() != 0));
    // Put only for a new row; changing a record keeps its selection mark.
    if (isNew) put("select_flag", com::Variant(false));
    if (rec.IsName()) put("name", com::Variant(rec.GetName()));
    if (rec.IsMemo()) put("memo", com::Variant(rec.GetMemo()));
    put("object_data", com::Variant(com::SafeArray::fromBytes(archived)));
    if (rec.IsViewLevel()) put("view_level", com::Variant(rec.GetViewLevel()));
    // Brief user data carries the view level but no keyword, so the keyword column is written at
    // full detail only.
    if (detail == kFullDetail && rec.IsKeyword()) put("keyword", com::Variant(rec.GetKeyword()));
    r = EndWrite(r, isNew, id, detail, rec, transaction);
    // The caller's id is assigned only after success; a failed CreateRecord leaves it as it was.
    if (r == kOk) newId = id;
    return r;
}

Result CObjectTable::CreateRecord(int32_t& id, int detail, com::IDispatch* spotObject) {
    return guarded([&] { return WriteRecord(true, 0, detail, spotObject, id); });
}

Result CObjectTable::ChangeRecord(int32_t id, int detail, com::IDispatch* spotObject) {
    return guarded([&] {
        // The row keeps the id it was found by, so the one handed back is dropped.
        int32_t unused = 0;
        return WriteRecord(false, id, detail, spotObject, unused);
    });
}

}  // namespace reclib
