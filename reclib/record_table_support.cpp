#include "reclib/record_table_support.h"

#include "reclib/attrib_table.h"
#include "reclib/link_record_query.h"
#include "reclib/link_table.h"
#include "reclib/mwdb_spot_object.h"
#include "reclib/object_table.h"
#include "reclib/reclib_app.h"

#include "geostore/mul_div.h"
#include "geostore/scale_level.h"
#include "platform/com/safearray.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/dao/undo_progress.h"
#include "platform/framework/clock.h"

#include <QSize>

#include <algorithm>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace reclib::support {

com::Variant localNow() {
    const framework::DateTime now = framework::localDateTime();
    const auto date = com::makeDate(now.year, now.month, now.day, now.hour, now.minute, now.second);
    return date ? com::Variant(com::Date{*date}) : com::Variant::null();
}

Result appendedId(CRecordCursor& cursor, const char* idField, int32_t& id) {
    return guarded([&] {
        dao::Recordset* rs = nullptr;
        if (cursor.GetDaoRecordset(rs) != kOk || !rs) return kDataAccessError;
        rs->setBookmark(rs->lastModified());
        id = longOf(rs->value(idField));
        return kOk;
    });
}

std::string numbered(const char* name, int index) { return name + std::to_string(index + 1); }

bool isText(const com::Variant& v) { return v.vt == com::VT_BSTR; }

int32_t longOf(const com::Variant& v) {
    // A Long column's value is read as it is, without a converted copy of the variant.
    if (v.vt == com::VT_I4) return v.lVal;
    if (v.isNull() || v.isEmpty()) return 0;
    try {
        return v.toInt32();
    } catch (...) {
        // A value of another kind reads as 0, as an empty field does.
        return 0;
    }
}

com::DATE dateOf(const com::Variant& v) {
    if (v.vt == com::VT_DATE) return v.date;
    if (v.isNull() || v.isEmpty()) return 0;
    try {
        return v.toDate();
    } catch (...) {
        // A value of another kind reads as no date, as an empty field does.
        return 0;
    }
}

com::CY currencyOf(const com::Variant& v) {
    if (v.isNull() || v.isEmpty()) return com::CY{0};
    try {
        return v.toCurrency();
    } catch (...) {
        // A value of another kind reads as no amount, as an empty field does.
        return com::CY{0};
    }
}

bool ColumnReader::text(const std::string& name, std::string& text) const {
    if (textByName_) return textByName_(name, text);
    const com::Variant v = byName_(name);
    if (!isText(v)) return false;
    text.assign(com::bstrView(v.bstrVal));
    return true;
}

namespace {
// An element naming another record: an array of at least two 32-bit integers.
bool recordLinkOf(const com::Variant& e, int32_t& table, int32_t& record) {
    if (e.vt != (com::VT_ARRAY | com::VT_I4) || !e.parray) return false;
    const com::SafeArray a = com::SafeArray::copyOf(e.parray);
    if (a.size() < 2) return false;
    table = a.at(a.lowerBound()).toInt32();
    record = a.at(a.lowerBound() + 1).toInt32();
    return true;
}
}  // namespace

Result writeLinks(dao::Database& db, CLinkTable& links, int32_t table, int32_t record, const com::Variant& array) {
    // Null gives no links and asks for no change.
    if (array.isNull()) return kOk;
    // Any other value holds nothing this could store as links: taking it for stored would lose
    // the caller's links untold.
    const bool arrayOfLinks =
        array.vt == (com::VT_ARRAY | com::VT_VARIANT) || array.vt == (com::VT_ARRAY | com::VT_BSTR);
    if (!arrayOfLinks || !array.parray) return kDataAccessError;
    const com::SafeArray elements = com::SafeArray::copyOf(array.parray);
    // A text link is told by its empty linked end, not by its text: a record link may carry a title
    // in the same column, and it is not one of the texts being rewritten.
    db.execute("DELETE FROM link WHERE link_table_id = ? AND link_record_id = ? AND linked_table_id = 0",
               dao::kFailOnError, {dao::Value::integer(table), dao::Value::integer(record)});
    for (uint32_t i = 0; i < elements.size(); ++i) {
        const com::Variant e = elements.at(elements.lowerBound() + static_cast<int32_t>(i));
        int32_t linkedTable = 0, linkedRecord = 0;
        Result r = kOk;
        if (recordLinkOf(e, linkedTable, linkedRecord)) {
            auto rs = db.openRecordset(
                "SELECT COUNT(*) FROM link WHERE link_table_id = ? AND link_record_id = ? AND linked_table_id = ? "
                "AND linked_record_id = ?",
                0, 0,
                {dao::Value::integer(table), dao::Value::integer(record), dao::Value::integer(linkedTable),
                 dao::Value::integer(linkedRecord)});
            const bool present = !rs->eof() && longOf(rs->value(0)) > 0;
            rs->close();
            if (!present) r = links.AddLink(table, record, linkedTable, linkedRecord);
        } else {
            r = links.AddLink(table, record, e);
        }
        if (r != kOk) return r;
    }
    return kOk;
}

struct SpotRowBatch::State {
    bool classLooked = false;
    com::Ptr<com::IClassFactory> spotClass;
    struct Icon {
        com::Ptr<com::IPictureDisp> picture;
        QSize size;
    };
    std::unordered_map<int32_t, Icon> icons;
    bool linksRead = false;
    bool linksReadable = false;
    std::unordered_map<int32_t, com::Variant> links;
};

SpotRowBatch::SpotRowBatch() : state(std::make_unique<State>()) {}
SpotRowBatch::~SpotRowBatch() = default;

namespace {

// The names of a numbered column from 1 to count, made once for the process rather than once a row.
std::vector<std::string> numberedNames(const char* name, int count) {
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) names.push_back(numbered(name, i));
    return names;
}

// The kind's icon picture (null for none) and its size, as the icon cache and the icon table give it.
void kindIcon(CAttribTable& kinds, int32_t kind, com::Ptr<com::IPictureDisp>& picture, QSize& size) {
    int32_t iconId = 0;
    kinds.GetAttribIcon(kind, iconId);
    CRecLibApp& app = theApp();
    bool found = false;
    app.FindIconPicture(iconId, found, picture, size);
    if (!found) {
        com::IconHandle icon;
        if (kinds.GetIconTable().GetIconHandle(iconId, icon, size) == kOk &&
            app.AddIconPicture(iconId, icon, size.width(), size.height(), picture) != kOk)
            picture = nullptr;
    }
}

// The record's text links (Empty for none), from the batch when it could read them all at once.
com::Variant hyperTextOf(CLinkRecordQuery& links, int32_t table, int32_t id, SpotRowBatch* batch) {
    com::Variant texts;
    if (batch) {
        SpotRowBatch::State& b = *batch->state;
        if (!b.linksRead) {
            b.linksRead = true;
            b.linksReadable = links.GetHyperTextOfTable(table, b.links) == kOk;
        }
        if (b.linksReadable) {
            if (auto hit = b.links.find(id); hit != b.links.end()) texts = hit->second;
            return texts;
        }
    }
    if (links.SetLinkHyperText(table, id) == kOk) links.GetHyperText(texts);
    return texts;
}

}  // namespace

const std::vector<std::string>& briefSpotColumns() {
    // Every column the brief part of spotRecordOfSpotRow below reads, and nothing it does not.
    static const std::vector<std::string> columns = {"spot_id", "longitude", "latitude", "pref_code", "lock_flag",
                                                     "name",    "memo",      "attrib_id", "reading", "zip_code",
                                                     "address", "tel",       "fax",      "network_id"};
    return columns;
}

void spotRecordOfSpotRow(const ColumnReader& column, int detail, CAttribTable* kinds, CLinkRecordQuery* links,
                         CMwdbSpotObject& rec, SpotRowBatch* batch) {
    rec.Clear();
    rec.SetSpotObjType(kSpotRecord);
    // The names are made once: a pass asks for them for every row.
    static const std::string kSpotId{"spot_id"}, kLongitude{"longitude"}, kLatitude{"latitude"},
        kPrefCode{"pref_code"}, kLockFlag{"lock_flag"}, kName{"name"}, kMemo{"memo"}, kAttribId{"attrib_id"},
        kReading{"reading"}, kZipCode{"zip_code"}, kAddress{"address"}, kTel{"tel"}, kFax{"fax"},
        kNetworkId{"network_id"}, kCreateDate{"create_date"}, kUpdateDate{"update_date"}, kKeyword{"keyword"};
    const auto field = [&](const std::string& name) { return column(name); };
    // Texts go straight from the row into the record, without a variant between.
    std::string text;
    const int32_t id = longOf(field(kSpotId));
    rec.SetSpotID(id);
    rec.SetLongitude(longOf(field(kLongitude)));
    rec.SetLatitude(longOf(field(kLatitude)));
    rec.SetPrefCode(longOf(field(kPrefCode)));
    const com::Variant lock = field(kLockFlag);
    rec.SetLockFlag((lock.vt == com::VT_BOOL ? lock.boolVal != 0 : lock.toBool()) ? -1 : 0);
    if (column.text(kName, text)) rec.SetName(std::move(text));
    if (column.text(kMemo, text)) rec.SetMemo(std::move(text));

    const int32_t kind = longOf(field(kAttribId));
    if (kinds) {
        com::Ptr<com::IPictureDisp> picture;
        QSize size;
        if (batch) {
            auto [at, added] = batch->state->icons.try_emplace(kind);
            if (added) kindIcon(*kinds, kind, at->second.picture, at->second.size);
            picture = at->second.picture;
            size = at->second.size;
        } else {
            kindIcon(*kinds, kind, picture, size);
        }
        if (picture) {
            rec.SetPictDisp(picture.get());
            rec.SetOffsetX(0);
            // Half the icon plus 5 pixels, at 96 dots per inch, in hundredths of a millimetre.
            rec.SetOffsetY(geostore::mulDivLow32(size.height() / 2 + 5, 2540, 96));
        }
    }
    rec.SetAttribID(kind);
    if (column.text(kReading, text)) rec.SetReading(std::move(text));
    if (column.text(kZipCode, text)) rec.SetZipCode(std::move(text));
    if (column.text(kAddress, text)) rec.SetAddress(std::move(text));
    if (column.text(kTel, text)) rec.SetTel(std::move(text));
    if (column.text(kFax, text)) rec.SetFax(std::move(text));
    if (column.text(kNetworkId, text)) rec.SetNetworkID(std::move(text));

    if (detail == kFullDetail) {
        static const std::vector<std::string> kTexts = numberedNames("text", 10), kMemos = numberedNames("memo", 5),
                                              kNums = numberedNames("num", 5),
                                              kDateTimes = numberedNames("date_time", 5),
                                              kCurrencies = numberedNames("currency", 5),
                                              kOleObjects = numberedNames("ole_object", 10);
        rec.SetCreateDate(support::dateOf(field(kCreateDate)));
        rec.SetUpdateDate(support::dateOf(field(kUpdateDate)));
        if (column.text(kKeyword, text)) rec.SetKeyword(std::move(text));
        for (int i = 0; i < 10; ++i)
            if (column.text(kTexts[static_cast<size_t>(i)], text)) rec.SetOptText(i, std::move(text));
        // Most option columns of most rows are Null: those are told without a variant each.
        const auto given = [&](const std::string& name) {
            return column.knownNull(name) ? com::Variant::null() : field(name);
        };
        for (int i = 0; i < 5; ++i) {
            if (column.text(kMemos[static_cast<size_t>(i)], text)) rec.SetOptMemo(i, std::move(text));
            rec.SetOptNum(i, longOf(given(kNums[static_cast<size_t>(i)])));
            // A Null option date or currency was never given: it stays unset, so a copy or an
            // export of the record does not invent a 1899/12/30 or a 0 for it.
            if (const com::Variant v = given(kDateTimes[static_cast<size_t>(i)]); !v.isNull() && !v.isEmpty())
                rec.SetOptDateTime(i, support::dateOf(v));
            if (const com::Variant v = given(kCurrencies[static_cast<size_t>(i)]); !v.isNull() && !v.isEmpty())
                rec.SetOptCurrency(i, support::currencyOf(v));
        }
        // A column the pass does not read (a text export reads no pictures) reads Empty: the
        // object is left unset, which reads back as that Empty does, without a copy of it.
        for (int i = 0; i < 10; ++i)
            if (const com::Variant v = given(kOleObjects[static_cast<size_t>(i)]); !v.isEmpty())
                rec.SetOptOleObject(i, v);
        if (links) {
            const com::Variant texts = hyperTextOf(*links, kSpotRecord, id, batch);
            if (texts.vt == (com::VT_ARRAY | com::VT_VARIANT)) rec.SetHyperTextArray(texts);
        }
    }
}

Result spotObjectOfSpotRow(const ColumnReader& column, int detail, CAttribTable* kinds, CLinkRecordQuery* links,
                           com::Ptr<com::IDispatch>& spotObject, SpotRowBatch* batch) {
    spotObject = nullptr;
    CMwdbSpotObject rec;
    spotRecordOfSpotRow(column, detail, kinds, links, rec, batch);
    if (batch) {
        SpotRowBatch::State& b = *batch->state;
        if (!b.classLooked) {
            b.classLooked = true;
            b.spotClass = SpotObjectClass();
        }
        spotObject = b.spotClass ? rec.GetSpotObject(detail, b.spotClass.get()) : nullptr;
    } else {
        spotObject = rec.GetSpotObject(detail);
    }
    return spotObject ? kOk : kDataAccessError;
}

Result spotObjectOfObjectRow(const ColumnReader& column, int detail, CLinkRecordQuery* links,
                             com::Ptr<com::IDispatch>& spotObject) {
    spotObject = nullptr;
    const auto field = [&](const char* name) { return column(name); };
    const com::Variant data = field("object_data");
    if (data.vt != (com::VT_ARRAY | com::VT_UI1) || !data.parray) return kDataAccessError;
    com::Ptr<com::IDispatch> object = CObjectTable::RestoreObject(com::SafeArray::copyOf(data.parray).bytes());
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
        if (links && links->SetLinkHyperText(kObjectRecord, id) == kOk) {
            com::Variant texts;
            links->GetHyperText(texts);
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

}  // namespace reclib::support

namespace reclib {

namespace {
constexpr const char* kSupportPrimaryKey = "PrimaryKey";
}

CLinkedRecordTable::CLinkedRecordTable(std::string table, int32_t recordKind, const char* idField,
                                       std::vector<support::TableField> fields)
    : CMwTable(std::move(table)), recordKind_(recordKind), idField_(idField), fields_(std::move(fields)) {}

Result CLinkedRecordTable::CreateTable() {
    return CreateTableWith([&] { CreateField(); CreateIndex(); }, [&] {
        CreateCaption();
        return kOk;
    });
}

Result CLinkedRecordTable::CreateField() {
    Result r = kOk;
    for (const support::TableField& f : fields_)
        r |= CreateField(TableName(), f.name, f.type, f.attributes, f.required ? 1 : 0, f.zeroLength ? 1 : 0);
    return r == kOk ? kOk : kFieldNotCreated;
}

Result CLinkedRecordTable::CreateIndex() { return AppendPrimaryKey(idField_); }

Result CLinkedRecordTable::CreateCaption() {
    Result r = kOk;
    for (const support::TableField& f : fields_) r |= PutCaption(f.name, f.caption);
    return r;
}

Result CLinkedRecordTable::GetRowID(uint32_t position, int32_t& id) {
    return guarded([&] {
        id = 0;
        if (OpenRecord() != kOk) return kDataAccessError;
        Seek(position);
        com::Variant v;
        const Result r = HasCurrentRecord() ? GetFieldData(idField_, v) : kDataAccessError;
        if (r == kOk) id = support::longOf(v);
        CloseRecord();
        return r;
    });
}

bool CLinkedRecordTable::IsExist(int32_t id) {
    return guarded([&] {
               const Result r = OpenRecordOf(idField_, id);
               CloseRecord();
               return r;
           }) == kOk;
}

Result CLinkedRecordTable::GetRecordInfo(int32_t id, int detail, com::Ptr<com::IDispatch>& spotObject) {
    return guarded([&] {
        spotObject = nullptr;
        Result r = OpenRecordOf(idField_, id);
        if (r == kOk) r = GetInfo(detail, spotObject);
        CloseRecord();
        return r;
    });
}

Result CLinkedRecordTable::GetRecordInfo(uint32_t position, int detail, com::Ptr<com::IDispatch>& spotObject) {
    return guarded([&] {
        spotObject = nullptr;
        if (OpenRecord() != kOk) return kDataAccessError;
        Seek(position);
        const Result r = HasCurrentRecord() ? GetInfo(detail, spotObject) : kDataAccessError;
        CloseRecord();
        return r;
    });
}

bool CLinkedRecordTable::BeginWrite(bool isNew, int32_t id, Result& r) {
    if ((isNew ? OpenAppendRecord() : OpenRecordOf(idField_, id)) != kOk) {
        r = kDataAccessError;
        return false;
    }
    r = kOk;
    if (isNew) {
        if (!CanAppend()) {
            // Nothing written, the id left as it was, and the caller told.
            CloseRecord();
            r = kDataAccessError;
            return false;
        }
        r = AddNew();
    } else {
        if (!CanUpdate()) {
            CloseRecord();
            r = kDataAccessError;
            return false;
        }
        r = Edit();
    }
    return true;
}

Result CLinkedRecordTable::EndWrite(Result r, bool isNew, int32_t& id, int detail, const CMwdbSpotObject& rec,
                                    Transaction& transaction) {
    if (r == kOk) r = Update();
    if (r == kOk && isNew) {
        r = support::appendedId(*this, idField_, id);
    }
    CloseRecord();
    if (r == kOk && detail == kFullDetail && rec.IsHyperTextArray()) {
        if (!links_) return kDataAccessError;
        r = support::writeLinks(*Database(), *links_, recordKind_, id, rec.GetHyperTextArray());
    }
    if (r != kOk) return r;
    transaction.Commit();
    return kOk;
}

Result CLinkedRecordTable::DeleteRecord(int32_t id) {
    return guarded([&] {
        Transaction transaction(Database());
        Result r = OpenRecordOf(idField_, id);
        if (r == kOk)
            r = guarded([&] {
                dao::Recordset* rs = nullptr;
                GetDaoRecordset(rs);
                rs->deleteRecord();
                return kOk;
            });
        CloseRecord();
        if (r == kOk) r = linkQuery_ ? linkQuery_->DeleteLink(recordKind_, id) : kDataAccessError;
        if (r != kOk) return r;
        transaction.Commit();
        return kOk;
    });
}

namespace {

// "(?, ?, ...)": the marks of one batch of keys.
std::string batchKeys() {
    std::string keys = "(?";
    for (size_t i = 1; i < CLinkedRecordTable::kDeleteBatch; ++i) keys += ", ?";
    return keys + ")";
}

// Runs `write` on the ids kDeleteBatch at a time, each batch bound as batchKeys() marks them, the
// last key repeated so that every batch's statements are prepared once; `step` hears of each.
size_t inBatches(const std::vector<int32_t>& ids, const CLinkedRecordTable::StepDone& step,
                 const std::function<void(const std::vector<dao::Value>&)>& write) {
    constexpr size_t kBatch = CLinkedRecordTable::kDeleteBatch;
    std::vector<dao::Value> batch;
    for (size_t done = 0; done < ids.size();) {
        const size_t end = std::min(ids.size(), done + kBatch);
        batch.clear();
        for (size_t i = 0; i < kBatch; ++i) batch.push_back(dao::Value::integer(ids[std::min(done + i, end - 1)]));
        write(batch);
        done = end;
        if (step && !step(done)) return done;
    }
    return ids.size();
}

// The batch's keys twice over, for either end of a link.
std::vector<dao::Value> twice(const std::vector<dao::Value>& batch) {
    std::vector<dao::Value> both = batch;
    both.insert(both.end(), batch.begin(), batch.end());
    return both;
}

}  // namespace

std::string CLinkedRecordTable::LinksOfBatch() const {
    // The link table has no index, so its rows are read once a batch, not once a row.
    const std::string kind = std::to_string(recordKind_);
    const std::string keys = batchKeys();
    return "(link_table_id = " + kind + " AND link_record_id IN " + keys + ") OR (linked_table_id = " + kind +
           " AND linked_record_id IN " + keys + ")";
}

size_t CLinkedRecordTable::DeleteRecords(const std::vector<int32_t>& ids, const StepDone& step) {
    dao::Database* db = Database();
    if (!db || ids.empty()) return 0;
    const std::string rows = "DELETE FROM " + TableName() + " WHERE " + idField_ + " IN " + batchKeys();
    const std::string links = "DELETE FROM link WHERE " + LinksOfBatch();
    return inBatches(ids, step, [&](const std::vector<dao::Value>& batch) {
        db->execute(rows, dao::kFailOnError, batch);
        db->execute(links, dao::kFailOnError, twice(batch));
    });
}

size_t CLinkedRecordTable::RestoreDeletedRecords(const std::vector<int32_t>& ids, const std::string& changes,
                                                 const std::vector<dao::Value>& values, const StepDone& step) {
    dao::Database* db = Database();
    if (!db || ids.empty()) return 0;
    const std::string rows = std::string(idField_) + " IN " + batchKeys();
    const std::string change = "UPDATE " + TableName() + " SET " + changes + ", update_date = ? WHERE " + rows;
    std::vector<dao::Value> stamped = values;
    stamped.push_back(dao::Value::real(support::localNow().date));
    // The rows by their row ids, which the undo record finds without reading every deletion.
    dao::DeletionsTakenBack records(*db, TableName(), "rowid IN " + batchKeys());
    dao::DeletionsTakenBack linksOf(*db, "link", LinksOfBatch());
    return inBatches(ids, step, [&](const std::vector<dao::Value>& batch) {
        records.take(batch);
        linksOf.take(twice(batch));
        std::vector<dao::Value> bound = stamped;
        bound.insert(bound.end(), batch.begin(), batch.end());
        db->execute(change, dao::kFailOnError, bound);
    });
}

Result CLinkedRecordTable::SetFlags(bool onlyOne, int32_t id, bool flag) {
    if (OpenRecord() != kOk) return kDataAccessError;
    // A table that takes no change keeps every flag as it was: that is a failure, not a success.
    Result r = CanUpdate() ? kOk : kDataAccessError;
    const auto write = [&] {
        Result w = Edit();
        if (w == kOk) w = SetFieldData("select_flag", com::Variant(flag));
        if (w == kOk) w = Update();
        return w;
    };
    if (onlyOne) {
        if (r == kOk) r = Seek(id, kSupportPrimaryKey);
        if (r == kOk) r = write();
    } else {
        for (MoveFirst(); r == kOk && HasCurrentRecord(); MoveNext()) r = write();
    }
    CloseRecord();
    return r;
}

Result CLinkedRecordTable::ResetSelectFlag() {
    return guarded([&] {
        int32_t count = 0;
        GetRecordNum(count);
        if (count == 0) return kOk;
        return SetFlags(false, 0, true);
    });
}

Result CLinkedRecordTable::SetSelectFlag(int32_t id, int flag) {
    return guarded([&] { return SetFlags(true, id, flag != 0); });
}

}  // namespace reclib
