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

constexpr const char* kTable = "object";
constexpr const char* kPrimaryKey = "PrimaryKey";
constexpr int32_t kCounter = dao::kFixedField | dao::kAutoIncrField;
constexpr int32_t kFixed = dao::kFixedField | dao::kUpdatableField;
constexpr int32_t kVariable = dao::kVariableField | dao::kUpdatableField;

const std::vector<support::TableField>& objectFields() {
    static const std::vector<support::TableField> fields = {
        {"object_id", dao::kLong, kCounter, false, false, "ｵﾌﾞｼﾞｪｸﾄID"},
        {"view_level", dao::kLong, kFixed, false, false, "表示順位"},
        {"object_type", dao::kLong, kFixed, false, false, "ｵﾌﾞｼﾞｪｸﾄﾀｲﾌﾟ"},
        {"create_date", dao::kDate, kFixed, false, false, "作成日付"},
        {"update_date", dao::kDate, kFixed, false, false, "更新日付"},
        {"lock_flag", dao::kBoolean, kFixed, true, false, "ﾚｺｰﾄﾞﾛｯｸﾌﾗｸﾞ"},
        {"select_flag", dao::kBoolean, kFixed, true, false, "指定範囲検索対象ﾌﾗｸﾞ"},
        {"object_data", dao::kLongBinary, kVariable, false, false, "ｵﾌﾞｼﾞｪｸﾄﾃﾞｰﾀ"},
        {"name", dao::kText, kVariable, false, true, "名称"},
        {"keyword", dao::kText, kVariable, false, true, "ｷｰﾜｰﾄﾞ"},
        {"memo", dao::kMemo, kVariable, false, true, "ﾒﾓ"},
    };
    return fields;
}

// The variant type that heads object_data: a dispatch reference.
constexpr uint8_t kDispatchType[2] = {9, 0};
}  // namespace

CObjectTable::CObjectTable() : CMwTable(kTable) {}

Result CObjectTable::CreateTable() {
    return guarded([&] {
        Transaction transaction(Database());
        if (NewTableDef() != kOk) return kDataAccessError;
        CreateField();
        CreateIndex();
        if (AppendTableDef() != kOk) return kDataAccessError;
        CreateCaption();
        transaction.Commit();
        return kOk;
    });
}

Result CObjectTable::CreateField() {
    Result r = kOk;
    for (const support::TableField& f : objectFields())
        r |= CreateField(kTable, f.name, f.type, f.attributes, f.required ? 1 : 0, f.zeroLength ? 1 : 0);
    return r == kOk ? kOk : kFieldNotCreated;
}

Result CObjectTable::CreateIndex() { return AppendPrimaryKey("object_id"); }

Result CObjectTable::CreateCaption() {
    Result r = kOk;
    for (const support::TableField& f : objectFields()) r |= PutCaption(f.name, f.caption);
    return r;
}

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
        if (data.size() < 2 || data[0] != kDispatchType[0] || data[1] != kDispatchType[1]) return nullptr;
        com::Ptr<com::IDispatch> object;
        const std::span<const uint8_t> rest(data.data() + 2, data.size() - 2);
        if (com::FAILED(com::loadObjectFromBytes(rest, com::iidOf<com::IDispatch>(), object.putVoid(),
                                                 &kDrawingObjectClasses)))
            return nullptr;
        return object;
    } catch (...) {
        return nullptr;
    }
}

Result CObjectTable::GetObjectID(uint32_t position, int32_t& id) {
    return guarded([&] {
        id = 0;
        if (OpenRecord() != kOk) return kDataAccessError;
        Seek(position);
        com::Variant v;
        const Result r = HasCurrentRecord() ? GetFieldData("object_id", v) : kDataAccessError;
        if (r == kOk) id = longOf(v);
        CloseRecord();
        return r;
    });
}

bool CObjectTable::IsExist(int32_t id) {
    return guarded([&] {
               if (OpenRecord() != kOk) return kDataAccessError;
               const Result r = Seek(id, kPrimaryKey);
               CloseRecord();
               return r;
           }) == kOk;
}

Result CObjectTable::GetRecordInfo(int32_t id, int detail, com::Ptr<com::IDispatch>& spotObject) {
    return guarded([&] {
        spotObject = nullptr;
        if (OpenRecord() != kOk) return kDataAccessError;
        Result r = Seek(id, kPrimaryKey);
        if (r == kOk) r = GetInfo(detail, spotObject);
        CloseRecord();
        return r;
    });
}

Result CObjectTable::GetRecordInfo(uint32_t position, int detail, com::Ptr<com::IDispatch>& spotObject) {
    return guarded([&] {
        spotObject = nullptr;
        if (OpenRecord() != kOk) return kDataAccessError;
        Seek(position);
        const Result r = HasCurrentRecord() ? GetInfo(detail, spotObject) : kDataAccessError;
        CloseRecord();
        return r;
    });
}

Result CObjectTable::GetInfo(int detail, com::Ptr<com::IDispatch>& spotObject) {
    const auto field = [&](const char* name) {
        com::Variant v;
        GetFieldData(name, v);
        return v;
    };
    const com::Variant data = field("object_data");
    if (data.vt != (com::VT_ARRAY | com::VT_UI1) || !data.parray) return kDataAccessError;
    com::Ptr<com::IDispatch> object = RestoreObject(com::SafeArray::copyOf(data.parray).bytes());
    if (!object) return kDataAccessError;

    CMwdbSpotObject rec;
    rec.SetSpotObjType(kObjectRecord);
    const int32_t id = longOf(field("object_id"));
    rec.SetObjectID(id);
    rec.SetObjectType(longOf(field("object_type")));
    rec.SetLockFlag(field("lock_flag").toBool() ? -1 : 0);
    if (const com::Variant v = field("name"); isText(v)) rec.SetName(v.toString());
    if (const com::Variant v = field("memo"); isText(v)) rec.SetMemo(v.toString());
    rec.SetViewLevel(longOf(field("view_level")));
    if (detail == kFullDetail) {
        rec.SetCreateDate(support::dateOf(field("create_date")));
        rec.SetUpdateDate(support::dateOf(field("update_date")));
        if (const com::Variant v = field("keyword"); isText(v)) rec.SetKeyword(v.toString());
        if (linkQuery_ && linkQuery_->SetLinkHyperText(kObjectRecord, id) == kOk) {
            com::Variant texts;
            linkQuery_->GetHyperText(texts);
            if (texts.vt == (com::VT_ARRAY | com::VT_VARIANT)) rec.SetHyperTextArray(texts);
        }
    }
    // The record hands this one reference on to the spot object it gives.
    com::IDispatch* raw = object.detach();
    rec.SetObjDisp(raw);
    spotObject = rec.GetSpotObject(detail);
    if (!spotObject) {
        raw->Release();
        return kDataAccessError;
    }
    return kOk;
}

Result CObjectTable::WriteRecord(bool isNew, int32_t id, int detail, com::IDispatch* spotObject, int32_t& newId) {
    CMwdbSpotObject rec;
    rec.SetSpotObjType(kObjectRecord);
    if (!spotObject || !rec.SetSpotObject(detail, spotObject)) return kDataAccessError;
    std::vector<uint8_t> archived;
    if (!ArchiveObject(spotObject, archived)) return kDataAccessError;

    Transaction transaction(Database());
    if (OpenRecord() != kOk) return kDataAccessError;
    Result r = kOk;
    if (isNew) {
        if (!CanAppend()) {
            CloseRecord();
            return kOk;
        }
        r = AddNew();
    } else {
        if (!CanUpdate()) {
            CloseRecord();
            return kDataAccessError;
        }
        r = Seek(id, kPrimaryKey);
        if (r == kOk) r = Edit();
    }
    const auto put = [&](const char* name, const com::Variant& value) {
        if (r == kOk) r = SetFieldData(name, value);
    };
    const com::Variant now = support::localNow();
    if (isNew) put("create_date", now);
    put("update_date", now);
    if (rec.IsObjectType()) put("object_type", com::Variant(rec.GetObjectType()));
    if (rec.IsLockFlag()) put("lock_flag", com::Variant(rec.GetLockFlag() != 0));
    if (isNew) put("select_flag", com::Variant(false));
    if (rec.IsName()) put("name", com::Variant(rec.GetName()));
    if (rec.IsMemo()) put("memo", com::Variant(rec.GetMemo()));
    put("object_data", com::Variant(com::SafeArray::fromBytes(archived)));
    if (rec.IsViewLevel()) put("view_level", com::Variant(rec.GetViewLevel()));
    if (detail == kFullDetail && rec.IsKeyword()) put("keyword", com::Variant(rec.GetKeyword()));
    if (r == kOk) r = Update();
    if (r == kOk && isNew) {
        r = guarded([&] {
            dao::Recordset* rs = nullptr;
            GetDaoRecordset(rs);
            rs->setBookmark(rs->lastModified());
            id = longOf(rs->value("object_id"));
            return kOk;
        });
    }
    CloseRecord();
    if (r == kOk && detail == kFullDetail && rec.IsHyperTextArray()) {
        if (!links_) return kDataAccessError;
        r = support::writeLinks(*Database(), *links_, kObjectRecord, id, rec.GetHyperTextArray());
    }
    if (r != kOk) return r;
    transaction.Commit();
    newId = id;
    return kOk;
}

Result CObjectTable::CreateRecord(int32_t& id, int detail, com::IDispatch* spotObject) {
    return guarded([&] { return WriteRecord(true, 0, detail, spotObject, id); });
}

Result CObjectTable::ChangeRecord(int32_t id, int detail, com::IDispatch* spotObject) {
    return guarded([&] {
        int32_t unused = 0;
        return WriteRecord(false, id, detail, spotObject, unused);
    });
}

Result CObjectTable::DeleteRecord(int32_t id) {
    return guarded([&] {
        Transaction transaction(Database());
        if (OpenRecord() != kOk) return kDataAccessError;
        Result r = Seek(id, kPrimaryKey);
        if (r == kOk)
            r = guarded([&] {
                dao::Recordset* rs = nullptr;
                GetDaoRecordset(rs);
                rs->deleteRecord();
                return kOk;
            });
        CloseRecord();
        if (r == kOk) r = linkQuery_ ? linkQuery_->DeleteLink(kObjectRecord, id) : kDataAccessError;
        if (r != kOk) return r;
        transaction.Commit();
        return kOk;
    });
}

Result CObjectTable::SetFlags(bool onlyOne, int32_t id, bool flag) {
    if (OpenRecord() != kOk) return kDataAccessError;
    Result r = kOk;
    if (onlyOne) {
        r = Seek(id, kPrimaryKey);
        if (r == kOk && CanUpdate()) {
            r = Edit();
            if (r == kOk) r = SetFieldData("select_flag", com::Variant(flag));
            if (r == kOk) r = Update();
        }
    } else {
        for (MoveFirst(); HasCurrentRecord() && CanUpdate(); MoveNext())
            if (Edit() == kOk && SetFieldData("select_flag", com::Variant(flag)) == kOk) Update();
    }
    CloseRecord();
    return r;
}

Result CObjectTable::ResetSelectFlag() {
    return guarded([&] {
        int32_t count = 0;
        GetRecordNum(count);
        if (count == 0) return kOk;
        return SetFlags(false, 0, true);
    });
}

Result CObjectTable::SetSelectFlag(int32_t id, int flag) {
    return guarded([&] { return SetFlags(true, id, flag != 0); });
}

}  // namespace reclib
