// Behaviour the callers leave open, decided here:
// - ChangeRecord, GetRecordInfo and DeleteRecord for an id with no row change, read and delete
//   nothing and give kDataAccessError; so does a position past the end.
// - A spot object that cannot be read, a row that cannot be saved, a table that takes no new row
//   and links that cannot be stored (a hyperlink array of no known form included) give
//   kDataAccessError and leave the table and its links as they were (one transaction per write).
// - Select flags and prefecture codes that a table refuses give kDataAccessError, not success.
// - The links written with a changed row use the id of the row being changed, not the one the spot
//   object's ID names; its text links become exactly the array's texts (support::writeLinks).
// - A Null number or record date column reads as 0; a Null option date or currency stays unset
//   (empty in the spot object's user data), so that what was never given is never made up later.
//   A kind whose icon cannot be found gives a spot object without picture and label offsets.
#include "reclib/spot_table.h"

#include "reclib/link_record_query.h"
#include "reclib/link_table.h"
#include "reclib/mwdb_spot_object.h"
#include "reclib/record_table_support.h"

#include "chartview/chartview_ids.h"
#include "platform/com/class_registry.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/dao/schema.h"

#include <mutex>
#include <vector>

namespace reclib {

namespace {
using support::isText;
using support::longOf;
using support::numbered;

constexpr const char* kSpotTable = "spot";
constexpr int32_t kCounter = dao::kFixedField | dao::kAutoIncrField;
constexpr int32_t kFixed = dao::kFixedField | dao::kUpdatableField;
constexpr int32_t kVariable = dao::kVariableField | dao::kUpdatableField;

std::vector<support::TableField> spotFields() {
    std::vector<support::TableField> f = {
        {"spot_id", dao::kLong, kCounter, false, false, "ｽﾎﾟｯﾄID"},
        {"longitude", dao::kLong, kFixed, false, false, "経度"},
        {"latitude", dao::kLong, kFixed, false, false, "緯度"},
        {"attrib_id", dao::kLong, kFixed, false, false, "種別ID"},
        {"pref_code", dao::kLong, kFixed, false, false, "県ｺｰﾄﾞ"},
        {"create_date", dao::kDate, kFixed, false, false, "作成日付"},
        {"update_date", dao::kDate, kFixed, false, false, "更新日付"},
        {"lock_flag", dao::kBoolean, kFixed, true, false, "ﾚｺｰﾄﾞﾛｯｸﾌﾗｸﾞ"},
        {"select_flag", dao::kBoolean, kFixed, true, false, "指定範囲検索対象ﾌﾗｸﾞ"},
        {"name", dao::kText, kVariable, false, true, "名称"},
        {"reading", dao::kText, kVariable, false, true, "名称読み"},
        {"zip_code", dao::kText, kVariable, false, true, "郵便番号"},
        {"address", dao::kMemo, kVariable, false, true, "住所"},
        {"tel", dao::kText, kVariable, false, true, "電話番号"},
        {"fax", dao::kText, kVariable, false, true, "FAX番号"},
        {"network_id", dao::kMemo, kVariable, false, true, "ﾈｯﾄﾜｰｸID"},
        {"keyword", dao::kText, kVariable, false, true, "ｷｰﾜｰﾄﾞ"},
        {"memo", dao::kMemo, kVariable, false, true, "ﾒﾓ"},
    };
    const auto addNumbered = [&](const char* name, int count, int type, int32_t attributes, bool zeroLength,
                              const char* caption) {
        for (int i = 1; i <= count; ++i)
            f.push_back({name + std::to_string(i), type, attributes, false, zeroLength,
                         caption + std::to_string(i)});
    };
    addNumbered("text", 10, dao::kText, kVariable, true, "ﾃｷｽﾄ");
    addNumbered("memo", 5, dao::kMemo, kVariable, true, "ﾒﾓ");
    addNumbered("num", 5, dao::kLong, kFixed, false, "数値");
    addNumbered("date_time", 5, dao::kDate, kFixed, false, "日付/時刻");
    addNumbered("currency", 5, dao::kCurrency, kFixed, false, "通貨");
    addNumbered("ole_object", 10, dao::kLongBinary, kVariable, false, "OLEｵﾌﾞｼﾞｪｸﾄ");
    return f;
}

// The process's one map control, made without a window on first need and kept for the process's
// life (never released: the module serving it may be gone by the time statics are destroyed).
struct MapControl {
    std::mutex mutex;
    com::IDispatch* control = nullptr;
};
MapControl& mapControl() {
    static MapControl* instance = new MapControl;
    return *instance;
}
}  // namespace

CSpotTable::CSpotTable() : CLinkedRecordTable(kSpotTable, kSpotRecord, "spot_id", spotFields()) {}

Result CSpotTable::GetSpotID(uint32_t position, int32_t& id) { return GetRowID(position, id); }

Result CSpotTable::GetInfo(int detail, com::Ptr<com::IDispatch>& spotObject) {
    return support::spotObjectOfSpotRow([&](const std::string& name) {
        com::Variant v;
        GetFieldData(name, v);
        return v;
    }, detail, &attribs_, linkQuery_, spotObject);
}

Result CSpotTable::WriteRecord(bool isNew, int32_t id, int detail, com::IDispatch* spotObject, int32_t& newId) {
    CMwdbSpotObject rec;
    rec.SetSpotObjType(kSpotRecord);
    if (!spotObject || !rec.SetSpotObject(detail, spotObject)) return kDataAccessError;

    Transaction transaction(Database());
    Result r = kOk;
    if (!BeginWrite(isNew, id, r)) return r;
    const auto put = [&](const char* name, const com::Variant& value) {
        if (r == kOk) r = SetFieldData(name, value);
    };
    const com::Variant now = support::localNow();
    if (isNew) {
        rec.SetCreateDate(now.date);
        put("create_date", now);
    }
    rec.SetUpdateDate(now.date);
    put("update_date", now);
    if (rec.IsLongitude()) put("longitude", com::Variant(rec.GetLongitude()));
    if (rec.IsLatitude()) put("latitude", com::Variant(rec.GetLatitude()));
    if (rec.IsPrefCode()) put("pref_code", com::Variant(rec.GetPrefCode()));
    if (rec.IsLockFlag()) put("lock_flag", com::Variant(rec.GetLockFlag() != 0));
    if (isNew) put("select_flag", com::Variant(false));
    if (rec.IsName()) put("name", com::Variant(rec.GetName()));
    if (rec.IsMemo()) put("memo", com::Variant(rec.GetMemo()));
    if (rec.IsAttribID()) put("attrib_id", com::Variant(rec.GetAttribID()));
    // The spot object carries these as properties of its own at either detail.
    if (rec.IsReading()) put("reading", com::Variant(rec.GetReading()));
    if (rec.IsZipCode()) put("zip_code", com::Variant(rec.GetZipCode()));
    if (rec.IsAddress()) put("address", com::Variant(rec.GetAddress()));
    if (rec.IsTel()) put("tel", com::Variant(rec.GetTel()));
    if (rec.IsFax()) put("fax", com::Variant(rec.GetFax()));
    if (rec.IsNetworkID()) put("network_id", com::Variant(rec.GetNetworkID()));
    if (detail == kFullDetail) {
        if (rec.IsKeyword()) put("keyword", com::Variant(rec.GetKeyword()));
        for (int i = 0; i < 10; ++i)
            if (rec.IsOptText(i)) put(numbered("text", i).c_str(), com::Variant(rec.GetOptText(i)));
        for (int i = 0; i < 5; ++i)
            if (rec.IsOptMemo(i)) put(numbered("memo", i).c_str(), com::Variant(rec.GetOptMemo(i)));
        for (int i = 0; i < 5; ++i)
            if (rec.IsOptNum(i)) put(numbered("num", i).c_str(), com::Variant(rec.GetOptNum(i)));
        for (int i = 0; i < 5; ++i)
            if (rec.IsOptDateTime(i))
                put(numbered("date_time", i).c_str(), com::Variant(com::Date{rec.GetOptDateTime(i)}));
        for (int i = 0; i < 5; ++i)
            if (rec.IsOptCurrency(i)) put(numbered("currency", i).c_str(), com::Variant(rec.GetOptCurrency(i)));
        for (int i = 0; i < 10; ++i)
            if (rec.IsOptOleObject(i)) put(numbered("ole_object", i).c_str(), rec.GetOptOleObject(i));
    }
    r = EndWrite(r, isNew, id, detail, rec, transaction);
    if (r == kOk) newId = id;
    return r;
}

Result CSpotTable::CreateRecord(int32_t& id, int detail, com::IDispatch* spotObject) {
    return guarded([&] { return WriteRecord(true, 0, detail, spotObject, id); });
}

Result CSpotTable::ChangeRecord(int32_t id, int detail, com::IDispatch* spotObject) {
    return guarded([&] {
        int32_t unused = 0;
        return WriteRecord(false, id, detail, spotObject, unused);
    });
}

Result CSpotTable::ResetPrefCode() {
    return guarded([&] {
        int32_t count = 0;
        GetRecordNum(count);
        if (count == 0) return kOk;
        if (OpenRecord() != kOk) return kDataAccessError;
        // A table that takes no change, or a row that keeps its old code, is told, not passed over.
        Result r = CanUpdate() ? kOk : kDataAccessError;
        for (MoveFirst(); r == kOk && HasCurrentRecord(); MoveNext()) {
            com::Variant longitude, latitude, pref;
            GetFieldData("longitude", longitude);
            GetFieldData("latitude", latitude);
            GetFieldData("pref_code", pref);
            int32_t code = longOf(pref);
            GetResetPrefCode(code, longOf(longitude), longOf(latitude));
            r = Edit();
            if (r == kOk) r = SetFieldData("pref_code", com::Variant(code));
            if (r == kOk) r = Update();
        }
        CloseRecord();
        return r;
    });
}

Result CSpotTable::GetResetPrefCode(int32_t& code, int32_t longitude, int32_t latitude) {
    return guarded([&] {
        MapControl& map = mapControl();
        std::lock_guard lock(map.mutex);
        if (!map.control) {
            // The control's core answers without a window or a host: no widget is made here.
            com::CLSID clsid;
            if (com::FAILED(com::CLSIDFromProgID(chartview::kLumvixProgId, &clsid))) return kOk;
            com::IDispatch* made = nullptr;
            if (com::FAILED(com::CoCreateInstance(clsid, nullptr, com::CLSCTX_INPROC_SERVER,
                                                  com::iidOf<com::IDispatch>(), reinterpret_cast<void**>(&made))) ||
                !made)
                return kOk;
            map.control = made;
        }
        const int32_t area = com::call(map.control, chartview::lumvix::GetPrefCode, longitude, latitude).toInt32();
        const int32_t c = area / 1000;
        if (c != 0) code = c;
        return kOk;
    });
}

}  // namespace reclib
