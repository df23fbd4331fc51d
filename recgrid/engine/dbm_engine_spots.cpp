// The engine's spot objects: storing, deleting and reloading rows, the search, the info record,
// and the clipboard and drag of spot objects.
#include "recgrid/engine/dbm_engine.h"

#include "recgrid/engine/recgrid_ids.h"
#include "recgrid/engine/spot_obj_info.h"
#include "recgrid/engine/store_refusal.h"

#include "appservices/spot_directory.h"
#include "chartview/shared/spot_clipboard.h"
#include "chartview/shared/spot_data_object.h"
#include "platform/com/dispatch.h"
#include "platform/com/handle_table.h"
#include "platform/com/safearray.h"
#include "platform/com/variant_arrays.h"
#include "platform/dao/querydef.h"
#include "platform/ui/runners.h"
#include "reclib/mwdb_spot_object.h"
#include "reclib/transaction.h"
#include "spotdirs/common/restriction_copy.h"

#include <QClipboard>
#include <QDrag>
#include <QGuiApplication>
#include <QMimeData>

#include <algorithm>
#include <exception>
#include <vector>

namespace recgrid {

namespace {

using Spots = std::vector<com::Ptr<com::IDispatch>>;

// Codes run from 1 to 47 while array indexes run from 0, so the flag of code c sits at index c -
// 1.
constexpr int kPrefectures = 47;

// The elements of a VT_ARRAY | VT_DISPATCH, null ones included; false for any other variant.
bool spotsOf(const com::Variant& value, Spots& out) {
    // The elements are copied out before the type is judged, so a caller must go by the result and
    // not by whether out is empty. A variant of the right type with a null array pointer is
    // refused as well.
    out = com::dispatchElements(value);
    return value.type() == (com::VT_ARRAY | com::VT_DISPATCH) && value.parray;
}

// No spots give an empty variant, not an empty array.
com::Variant arrayOf(const Spots& spots) { return spots.empty() ? com::Variant() : com::dispatchArray(spots); }

// The record kind of a spot object: 1 for Type 0, 2 for a figure; 0 when it has no Type.
int kindOf(com::IDispatch* spot) {
    // The 0 for a null object lets callers pass array elements straight in, null ones included.
    if (!spot) return 0;
    try {
        // Every Type other than 0 counts as a figure: Type 5 gives kKindObject just as Type 1
        // does.
        return com::getProperty(spot, spotobj::Type).toInt32() == 0 ? kKindSpot : kKindObject;
    } catch (const std::exception&) {
        return 0;
    }
}

// The row a spot object's card reference names, 0 for none.
int32_t rowOf(com::IDispatch* spot) {
    // The id alone does not identify a row, because spots and figures live in separate tables:
    // spot 7 and figure 7 are different rows. Callers pair this id with kindOf().
    int kind = 0;
    int32_t id = 0;
    CDBMEngine::GetCardReference(spot, kind, id);
    return id;
}

// An object whose Lock cannot be read counts as unlocked; deleteSpotRows then still asks
// CanEditRecord about its row.
bool lockedObject(com::IDispatch* spot) {
    try {
        return com::getProperty(spot, spotobj::Lock).toBool();
    } catch (const std::exception&) {
        return false;
    }
}

// The comparison code of RecLib's text terms for a sign of a restriction.
int codeOfSign(spotdir::IS sign) {
    // For the terms that Search lets through, IS_CONTAIN on a name gives 2 and IS_MATCH on a
    // telephone number gives 3. Keyword terms arrive with IS_MATCH too, but Search replaces their
    // code.
    switch (sign) {
    case spotdir::IS_NE: return 3;
    case spotdir::IS_EQ: return 2;
    case spotdir::IS_LT: return 5;
    case spotdir::IS_LE: return 7;
    case spotdir::IS_GT: return 4;
    case spotdir::IS_GE: return 6;
    case spotdir::IS_MATCH: return 3;
    case spotdir::IS_CONTAIN: return 2;
    case spotdir::IS_BEGIN: return 1;
    }
    return 0;
}

// The prefecture codes of a restriction set's second member, when it has the one accepted form:
// a nested set with OR 0 of "PrefCode" IS_EQ restrictions with OR -1 and a VT_I4 code 1 to 47.
bool prefectureCodes(const spotdirs::Restriction& nested, std::vector<int32_t>& codes) {
    // Codes are appended while the members are checked, so after a false answer the vector may
    // hold the first few; Search gives up then and does not use them. An empty nested set is
    // refused rather than read as "everywhere".
    if (nested.kind != spotdir::RT_RS || nested.orFlag != 0 || nested.members.empty()) return false;
    for (const spotdirs::Restriction& m : nested.members) {
        // The type has to be exactly VT_I4 because lVal is read directly below; a code held as a
        // string or a short integer is refused, not converted.
        if (m.kind != spotdir::RT_PR || m.orFlag != -1 || m.name.view() != "PrefCode" || m.sign != spotdir::IS_EQ ||
            m.value.type() != com::VT_I4)
            return false;
        const int32_t code = m.value.lVal;
        // Keeps the codes inside the 47 flags that prefectureFlags builds. A repeated code does no
        // harm there, since only its presence is asked for.
        if (code < 1 || code > kPrefectures) return false;
        codes.push_back(code);
    }
    return true;
}

// Turns the codes into one boolean per prefecture. Codes 13 and 14 set indexes 12 and 13 and leave
// the other 45 false; no codes at all set all 47, so a search without a prefecture member covers
// the whole country.
com::Variant prefectureFlags(const std::vector<int32_t>& codes) {
    com::SafeArray array(com::VT_BOOL, kPrefectures);
    for (int i = 0; i < kPrefectures; ++i) {
        const bool on = codes.empty() || std::find(codes.begin(), codes.end(), i + 1) != codes.end();
        array.set(i, com::Variant(on));
    }
    return com::Variant(std::move(array));
}

}  // namespace

// ---- storing and deleting

bool CDBMEngine::StoreSpotObject(int form, bool create, com::IDispatch* spot, bool* changed) {
    // Two answers leave this method: the result says whether the request went through, *changed
    // whether a row was written. They differ when an update meets a row that may not be edited:
    // true, with *changed still false. Clearing it first covers the early returns.
    if (changed) *changed = false;
    if (!open_) return false;
    const int kind = kindOf(spot);
    if (kind == 0) return false;
    try {
        if (create) {
            int32_t id = 0;
            const reclib::Result r = kind == kKindSpot ? connection_->GetSpotTable().CreateRecord(id, form, spot)
                                                       : connection_->GetObjectTable().CreateRecord(id, form, spot);
            if (r != reclib::kOk) return false;
            // Set as soon as the row exists, before the object is written to. If one of the next
            // calls throws, the result is false but the caller still learns that the table changed
            // and can refresh the lists.
            if (changed) *changed = true;
            com::putProperty(spot, spotobj::Code, com::Variant(int32_t{1}));
            // From here on the object names its new row, so a later update or delete of the same
            // object finds it.
            SetCardReference(spot, kind, id);
            return true;
        }
        const int32_t id = rowOf(spot);
        // An object without a card reference cannot be updated. StoreSpotObjects recognises this
        // case by the same row of 0 and does not count it as a failure.
        if (id == 0) return false;
        // A row the record check refuses (the card's, or nothing editable) stays as it is.
        if (!CanEditRecord(kind, id)) return true;
        const reclib::Result r = kind == kKindSpot ? connection_->GetSpotTable().ChangeRecord(id, form, spot)
                                                   : connection_->GetObjectTable().ChangeRecord(id, form, spot);
        if (r != reclib::kOk) return false;
        if (changed) *changed = true;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

CDBMEngine::StoreResult CDBMEngine::StoreSpotObjects(int form, bool create, const com::Variant& spots) {
    StoreResult result;
    Spots items;
    if (!open_ || !spotsOf(spots, items)) return result;
    // Means that the input was accepted and the store was tried; whether it worked is told by
    // failed and changed.
    result.stored = true;
    // One transaction for them all (each row still its own step within it), so that a host's
    // store of many spots is not a commit, and a sync of the file, a row.
    dao::Database* db = nullptr;
    connection_->GetDaoDatabase(db);
    try {
        // Opened around the whole loop and committed once after it; StoreSpotObject opens no
        // transaction of its own.
        reclib::DatabaseTransaction transaction(db);
        for (const auto& spot : items) {
            bool changed = false;
            // A row that fails does not end the loop: the spots after it are still tried, and what
            // succeeded is committed together below.
            const bool ok = StoreSpotObject(form, create, spot.get(), &changed);
            result.changed = result.changed || changed;
            // An update of a spot object that names no row skips it alone.
            if (!ok && (create || rowOf(spot.get()) != 0)) result.failed = true;
        }
        transaction.Commit();
    } catch (const std::exception&) {
        // The commit was refused: nothing of it is in the file.
        result.changed = false;
        result.failed = true;
    }
    return result;
}

bool CDBMEngine::CreateSpotObject(const com::Variant& spots) {
    if (!open_) return false;
    // Has to come before the first write, so that it sees the database as it was before the new
    // rows.
    SetUndo();
    const StoreResult r = StoreSpotObjects(reclib::kFullDetail, true, spots);
    // Both flags can be set at once: if one of three spots fails, the lists are told once about
    // the two new rows and the host still gets false.
    if (r.changed) NotifyAttached(0);
    return !r.failed;
}

// Stores a single spot without the SetUndo call and the shared transaction of the array form.
bool CDBMEngine::CreateOneSpotObject(com::IDispatch* spot) {
    if (!open_) return false;
    bool changed = false;
    const bool ok = StoreSpotObject(reclib::kFullDetail, true, spot, &changed);
    if (changed) NotifyAttached(0);
    return ok;
}

bool CDBMEngine::UpdateSpotObject(const com::Variant& spots) {
    if (!open_) return false;
    SetUndo();
    const StoreResult r = StoreSpotObjects(0, false, spots);
    if (r.changed) NotifyAttached(0);
    return !r.failed;
}

// Hosts get only the overall answer. The drag code calls deleteSpotRows itself, because it must
// tell a refusal by the file from an incomplete list.
bool CDBMEngine::DeleteSpotObject(const com::Variant& spots) { return deleteSpotRows(spots, nullptr); }

// Works in two passes: the first collects the keys of the rows that may go, the second deletes
// them. *refused is set only when the delete or its commit throws, not for bad input or for rows
// that are skipped.
bool CDBMEngine::deleteSpotRows(const com::Variant& spots, bool* refused) {
    if (refused) *refused = false;
    if (!open_) return false;
    SetUndo();
    Spots items;
    if (!spotsOf(spots, items)) return false;
    bool deleted = false;
    bool complete = true;
    std::vector<int32_t> spotRows, figureRows;
    for (const auto& spot : items) {
        const int kind = kindOf(spot.get());
        const int32_t id = rowOf(spot.get());
        // Ends the collecting but not the delete. For row 5, an object without a row, and row 9,
        // row 5 is deleted, row 9 stays and the result is false.
        if (kind == 0 || id == 0) {
            complete = false;
            break;
        }
        // Locked or uneditable rows are passed over without making the result false, so true does
        // not prove that every object's row is gone.
        if (lockedObject(spot.get()) || !CanEditRecord(kind, id)) continue;
        (kind == kKindSpot ? spotRows : figureRows).push_back(id);
    }
    // The rows by their keys in one transaction: all of them go, or none when the file refuses.
    dao::Database* db = nullptr;
    connection_->GetDaoDatabase(db);
    try {
        reclib::DatabaseTransaction transaction(db);
        const size_t gone = connection_->GetSpotTable().DeleteRecords(spotRows) +
                            connection_->GetObjectTable().DeleteRecords(figureRows);
        transaction.Commit();
        // Reached only after the commit went through. The count is 0 when none of the keys had a
        // row any more, and then the lists are not disturbed.
        deleted = gone > 0;
    } catch (const std::exception&) {
        complete = false;
        if (refused) *refused = true;
    }
    // The rows deleted before a spot object without a row are gone: the lists hear of them.
    if (deleted) NotifyAttached(0);
    return complete;
}

bool CDBMEngine::ResetUserData(bool all, com::IDispatch* spot) {
    if (!open_) return false;
    const int kind = kindOf(spot);
    const int32_t id = rowOf(spot);
    if (kind == 0 || id == 0) return false;
    com::Ptr<com::IDispatch> row;
    // The form decides how much of the row is read; all asks for full detail.
    const int form = all ? reclib::kFullDetail : 0;
    if (kind == kKindSpot) {
        connection_->GetSpotTable().GetRecordInfo(id, form, row);
    } else {
        connection_->GetObjectTable().GetRecordInfo(id, form, row);
    }
    // The Ptr starts out null and the results of the reads are not looked at, so this is the check
    // that catches a row that was not found.
    if (!row) return false;
    try {
        // Only UserData is taken over; other changes the caller made to the object stay.
        com::putProperty(spot, spotobj::UserData, com::getProperty(row.get(), spotobj::UserData));
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

// ---- search

bool CDBMEngine::savedCondition(const std::string& name, bool spots, std::string& condition) {
    // Cuts the condition out of a saved query's SQL and has the database check it. The text must
    // have the layout "WHERE (condition)", a line break, then "ORDER"; a query written in another
    // form is refused rather than interpreted.
    reclib::CMwQuery& query = connection_->GetMwQuery();
    std::string sql;
    if (query.OpenQuery(name) != reclib::kOk) return false;
    const reclib::Result read = query.GetSQL(sql);
    // Closed before the result of the read is judged, so the query does not stay open after a
    // failed read.
    query.CloseQuery();
    if (read != reclib::kOk) return false;
    const size_t start = sql.find("WHERE (");
    if (start == std::string::npos) return false;
    const size_t end = sql.find(")\r\nORDER", start);
    if (end == std::string::npos) return false;
    // 7 is the length of "WHERE (". With the marker at 40 and the closing parenthesis at 60, the
    // condition is the 13 characters from 47 to 59, without its outer parentheses.
    condition = sql.substr(start + 7, end - start - 7);
    // The condition runs only as the WHERE of one SELECT: the database checks it as that before
    // the search queries are touched.
    const std::string select = spots ? "SELECT spot.*\r\nFROM attrib INNER JOIN spot ON attrib.attrib_id = spot.attrib_id\r\n"
                                     : "SELECT object.*\r\nFROM object\r\n";
    // The check uses a new query object, so the saved query keeps its own SQL.
    if (query.CreateQuery(nullptr) != reclib::kOk) return false;
    dao::QueryDef* check = nullptr;
    bool accepted = false;
    if (query.GetDaoQueryDef(check) == reclib::kOk && check) {
        try {
            check->setSql(select + "WHERE (" + condition + ")");
            accepted = true;
        } catch (const std::exception&) {
            accepted = false;
        }
    }
    // The condition is already filled in when the check fails, so callers may use it only after a
    // true answer. No query definition to check with also counts as refused.
    return accepted;
}

// Runs in three stages: check the restriction set, replace the terms of the two search queries,
// then run both and send the results to the attached list. A refusal in the first stage leaves the
// previous search and its results as they were.
bool CDBMEngine::Search(int32_t restrictionSet) {
    if (!open_) return false;
    const auto set = com::handles().find<spotdir::RESTRICTIONSET>(static_cast<uint32_t>(restrictionSet));
    if (!set) return false;
    spotdirs::RestrictionList list;
    try {
        // From here on the search works on its own copy, so the caller's set is not needed any
        // more.
        list = spotdirs::copyRestrictionSet(set.get());
    } catch (const std::exception&) {
        return false;
    }
    // The one form accepted.
    if (list.items.empty() || list.items.size() > 2) return false;
    const spotdirs::Restriction& what = list.items[0];
    if (what.kind != spotdir::RT_PR || what.value.type() != com::VT_BSTR) return false;
    const std::string name(what.name.view());
    // Field and sign have to fit each other: "Name" with IS_CONTAIN is accepted, "Name" with
    // IS_MATCH is refused, and for "Tel" it is the reverse.
    const bool containing = (name == "Name" || name == "NamePronounce") && what.sign == spotdir::IS_CONTAIN;
    const bool matching = (name == "Tel" || name == "Keyword" || name == "Query") && what.sign == spotdir::IS_MATCH;
    if (!containing && !matching) return false;
    std::vector<int32_t> codes;
    if (list.items.size() == 2 && !prefectureCodes(list.items[1], codes)) return false;
    const std::string value = what.value.toString();

    // Everything that can refuse the search is settled before the search queries change.
    std::string condition;
    bool spotQuery = false;
    if (name == "Query") {
        spotQuery = value.starts_with(kUserSpotQueryPrefix);
        // A query name with neither prefix gives no hint of which table it is for, so it is
        // refused.
        if (!spotQuery && !value.starts_with(kUserObjectQueryPrefix)) return false;
        if (!savedCondition(value, spotQuery, condition)) return false;
    }

    reclib::CSpotSearchQuery& spotSearch = connection_->GetSpotSearchQuery();
    reclib::CObjectSearchQuery& objectSearch = connection_->GetObjectSearchQuery();
    // Both queries are cleared even if only one gets a new term, so that no condition of an
    // earlier search is left in the other.
    spotSearch.ResetSearchTerm();
    objectSearch.ResetSearchTerm();
    bool spots = false;
    bool figures = false;
    // The two queries have different types, and a conditional expression needs one common type;
    // hence the casts to their base class.
    if (name == "Query") {
        (spotQuery ? static_cast<reclib::CMwQuery&>(spotSearch) : static_cast<reclib::CMwQuery&>(objectSearch))
            .SetSearchTerm(condition);
        spots = spotQuery;
        figures = !spotQuery;
    } else {
        // The last branch needs no test: after the checks above, "Keyword" is the only name left.
        const std::string field = name == "Name" ? "name" : name == "NamePronounce" ? "reading" : name == "Tel" ? "tel" : "keyword";
        int code = codeOfSign(what.sign);
        std::string text = value;
        // A keyword is looked up with its trailing comma and the code for containing text: "park"
        // becomes "park,", which is found in "park,lake," but not in "parking,".
        if (name == "Keyword") {
            text += ",";
            code = 2;
        }
        spotSearch.SetSearchTerm(field, code, text);
        spots = true;
        // The record of a figure has a name and keywords but no reading or telephone number, so
        // the other two fields search the spots alone.
        if (name == "Name" || name == "Keyword") {
            objectSearch.SetSearchTerm(field, code, text);
            figures = true;
        }
    }
    // The side that is not searched is emptied, otherwise searchResults() would add the rows of an
    // earlier search. The prefecture flags go to the spot search only, so they do not narrow a
    // figure search.
    const reclib::Result spotResult =
        spots ? spotSearch.Search(1, prefectureFlags(codes), com::Variant()) : spotSearch.EmptyList();
    const reclib::Result objectResult = figures ? objectSearch.Search(0xFFFF) : objectSearch.EmptyList();
    // One failed side fails the search, and the attached list is sent nothing.
    if (spotResult != reclib::kOk || objectResult != reclib::kOk) return false;
    sendSearchResults();
    return true;
}

com::Variant CDBMEngine::searchResults() {
    Spots all;
    com::Variant found;
    connection_->GetSpotSearchQuery().GetRecordInfo(0, 1, found);
    Spots part;
    if (spotsOf(found, part)) all.insert(all.end(), part.begin(), part.end());
    // Emptied between the two reads: if the second leaves the variant untouched, the spots would
    // otherwise be added twice.
    found = com::Variant();
    connection_->GetObjectSearchQuery().GetRecordInfo(0, found);
    if (spotsOf(found, part)) all.insert(all.end(), part.begin(), part.end());
    return arrayOf(all);
}

com::Variant CDBMEngine::GetSpotObject() {
    if (!open_) return {};
    return searchResults();
}

void CDBMEngine::sendSearchResults() {
    if (attachList_ == 0) return;
    DbmView* target = nullptr;
    // The window is looked up among the present lists on each search, so a list that has gone is
    // simply not found and no pointer to it is kept here.
    for (DbmView* list : lists_) {
        if (list->viewWindow() == attachList_) target = list;
    }
    if (!target) return;
    // Collected only once a target is known, since this reads all found rows as objects.
    const com::Variant results = searchResults();
    target->showSearchResults(results);
}

// ---- the info record

int CDBMEngine::loadRecord(com::IDispatch* spot, reclib::CMwdbSpotObject& record) {
    // One number serves as answer and as failure mark: the kind of the loaded record, or 0 when
    // the object has no Type or the record does not accept it.
    const int kind = kindOf(spot);
    if (kind == 0) return 0;
    record.Clear();
    record.SetSpotObjType(kind);
    return record.SetSpotObject(reclib::kFullDetail, spot) ? kind : 0;
}

bool CDBMEngine::GetSpotObjectInfo(com::IDispatch* spot, int32_t info) {
    const auto record = com::handles().find<SpotObjInfo>(static_cast<uint32_t>(info));
    // The order of the operands matters: the record is tested before it is dereferenced for the
    // overload that does the work.
    return open_ && record && GetSpotObjectInfo(spot, *record);
}

bool CDBMEngine::SetSpotObjectInfo(com::IDispatch* spot, int32_t info) {
    const auto record = com::handles().find<SpotObjInfo>(static_cast<uint32_t>(info));
    return open_ && record && SetSpotObjectInfo(spot, *record);
}

bool CDBMEngine::GetSpotObjectInfo(com::IDispatch* spot, SpotObjInfo& info) {
    if (!open_) return false;
    // A record of its own for each call: fields the spot object lacks then read empty, never as
    // those of an earlier spot object.
    reclib::CMwdbSpotObject r;
    const int kind = loadRecord(spot, r);
    if (kind == 0) return false;
    // Tells the reader which half of the info is valid. The other half is not cleared and may
    // still hold the values of an earlier call.
    info.kind = kind;
    if (kind == kKindSpot) {
        SpotObjInfoSpot& s = info.spot;
        s = SpotObjInfoSpot{};
        s.spot_id = r.GetSpotID();
        s.longitude = r.GetLongitude();
        s.latitude = r.GetLatitude();
        s.attrib_id = r.GetAttribID();
        s.pref_code = r.GetPrefCode();
        s.create_date = r.GetCreateDate();
        s.update_date = r.GetUpdateDate();
        s.lock_flag = r.GetLockFlag();
        s.name = r.GetName();
        s.reading = r.GetReading();
        s.zip_code = r.GetZipCode();
        s.address = r.GetAddress();
        s.tel = r.GetTel();
        s.fax = r.GetFax();
        s.network_id = r.GetNetworkID();
        s.keyword = r.GetKeyword();
        s.memo = r.GetMemo();
        for (int i = 0; i < 10; ++i) s.text[static_cast<size_t>(i)] = r.GetOptText(i);
        for (int i = 0; i < 5; ++i) {
            const auto n = static_cast<size_t>(i);
            s.memos[n] = r.GetOptMemo(i);
            s.num[n] = r.GetOptNum(i);
            s.date_time[n] = r.GetOptDateTime(i);
            // The raw 64-bit value of the currency type, which counts ten-thousandths: 1.5 is kept
            // as 15000. SetSpotObjectInfo wraps the same number again, so nothing is rounded on
            // the way.
            s.currency[n] = r.GetOptCurrency(i).int64;
        }
        for (int i = 0; i < 10; ++i) s.ole_object[static_cast<size_t>(i)] = r.GetOptOleObject(i);
        s.hyper_text = r.GetHyperTextArray();
    } else {
        SpotObjInfoObject& o = info.object;
        o = SpotObjInfoObject{};
        o.object_id = r.GetObjectID();
        o.view_level = r.GetViewLevel();
        o.object_type = r.GetObjectType();
        o.create_date = r.GetCreateDate();
        o.update_date = r.GetUpdateDate();
        o.lock_flag = r.GetLockFlag();
        o.name = r.GetName();
        o.keyword = r.GetKeyword();
        o.memo = r.GetMemo();
        o.hyper_text = r.GetHyperTextArray();
    }
    return true;
}

// Goes by way of a record: the object is loaded into it, the fields of the info overwrite the
// record's, a spot object is made from the result, and its properties are copied into the caller's
// object. The row in the database is not touched.
bool CDBMEngine::SetSpotObjectInfo(com::IDispatch* spot, const SpotObjInfo& info) {
    if (!open_) return false;
    reclib::CMwdbSpotObject r;
    // The kind comes from the object, not from info.kind, so an info filled from a figure does not
    // turn a spot into one. Loading first also keeps the fields that are not set below, among them
    // the row id.
    const int kind = loadRecord(spot, r);
    if (kind == 0) return false;
    if (kind == kKindSpot) {
        const SpotObjInfoSpot& s = info.spot;
        r.SetLongitude(s.longitude);
        r.SetLatitude(s.latitude);
        r.SetAttribID(s.attrib_id);
        r.SetPrefCode(s.pref_code);
        r.SetCreateDate(s.create_date);
        r.SetUpdateDate(s.update_date);
        r.SetLockFlag(s.lock_flag);
        r.SetName(s.name);
        r.SetReading(s.reading);
        r.SetZipCode(s.zip_code);
        r.SetAddress(s.address);
        r.SetTel(s.tel);
        r.SetFax(s.fax);
        r.SetNetworkID(s.network_id);
        r.ReplaceKeyword(s.keyword);
        r.SetMemo(s.memo);
        for (int i = 0; i < 10; ++i) r.SetOptText(i, s.text[static_cast<size_t>(i)]);
        for (int i = 0; i < 5; ++i) {
            const auto n = static_cast<size_t>(i);
            r.SetOptMemo(i, s.memos[n]);
            r.SetOptNum(i, s.num[n]);
            r.SetOptDateTime(i, s.date_time[n]);
            r.SetOptCurrency(i, com::CY{s.currency[n]});
        }
        for (int i = 0; i < 10; ++i) r.SetOptOleObject(i, s.ole_object[static_cast<size_t>(i)]);
        r.SetHyperTextArray(s.hyper_text);
    } else {
        const SpotObjInfoObject& o = info.object;
        r.SetViewLevel(o.view_level);
        r.SetObjectType(o.object_type);
        r.SetCreateDate(o.create_date);
        r.SetUpdateDate(o.update_date);
        r.SetLockFlag(o.lock_flag);
        r.SetName(o.name);
        r.ReplaceKeyword(o.keyword);
        r.SetMemo(o.memo);
        r.SetHyperTextArray(o.hyper_text);
    }
    // A figure's record holds the given object itself without a reference of its own, and hands
    // one to whoever takes it back: that one is added here.
    if (kind == kKindObject) spot->AddRef();
    const com::Ptr<com::IDispatch> made = r.GetSpotObject(reclib::kFullDetail);
    if (!made) return false;
    try {
        // Only the listed properties are overwritten; the caller's object keeps its identity and
        // everything else it carries. If one of the writes throws, those before it stay in place
        // although the result is false.
        for (com::DISPID id : {spotobj::Longitude, spotobj::Latitude, spotobj::PrefCode, spotobj::Lock, spotobj::Label,
                                spotobj::Text, spotobj::UserData}) {
            com::putProperty(spot, id, com::getProperty(made.get(), id));
        }
        // A spot's record reads these texts back from their properties, not from the user data.
        if (kind == kKindSpot) {
            for (com::DISPID id : {spotobj::LabelPronounce, spotobj::ZipCode, spotobj::Address, spotobj::Tel,
                                    spotobj::Fax, spotobj::URL})
                com::putProperty(spot, id, com::getProperty(made.get(), id));
        }
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

// ---- clipboard and drag

QMimeData* CDBMEngine::MakeSpotDataSource(const com::Variant& spots) {
    // The caller owns the returned data until it passes it on to the clipboard or to a drag. Null
    // means that the spots could not be put into it.
    auto* data = new QMimeData;
    if (!chartview::putSpots(*data, spots)) {
        delete data;
        return nullptr;
    }
    return data;
}

bool CDBMEngine::CopyToClipboard(const com::Variant& spots) {
    QMimeData* data = MakeSpotDataSource(spots);
    if (!data) return false;
    // The clipboard takes ownership, so the data must not be deleted here.
    QGuiApplication::clipboard()->setMimeData(data);
    return true;
}

// Runs a drag to its end and, after a move, deletes the originals that were really copied. During
// the drag the members dragSpots_, dragFile_ and dragMovedByKey_ link this method with
// MoveDraggedSpots, which a drop on a list of the same engine can call while runDrag is still
// running.
Qt::DropAction CDBMEngine::DragSpotObjects(bool moveAllowed, const com::Variant& spots) {
    Qt::DropAction action = Qt::IgnoreAction;
    Spots items;
    QMimeData* data = spotsOf(spots, items) ? MakeSpotDataSource(spots) : nullptr;
    if (data) {
        // The clones keep the card references whatever the drop target does to the dragged objects.
        Spots clones;
        if (moveAllowed) {
            for (const auto& spot : items) {
                try {
                    // Every item adds exactly one entry, a null one if it cannot be cloned, so
                    // that clones[i] stays the partner of items[i] for deleteCopiedOriginals.
                    clones.push_back(spot ? com::call(spot.get(), spotobj::Clone).toDispatch() : com::Ptr<com::IDispatch>());
                } catch (const std::exception&) {
                    clones.push_back({});
                }
            }
        }
        if (moveAllowed) {
            // Filled only when a move is allowed. In a copy drag dragSpots_ stays empty, and by
            // that MoveDraggedSpots knows that it must not move the rows.
            dragSpots_ = items;
            connection_->GetDBFileName(dragFile_);
        }
        // Cleared before the drag starts, because the drop sets it from within runDrag.
        dragMovedByKey_ = false;
        QObject source;
        QDrag drag(&source);
        // The drag object takes ownership of the data.
        drag.setMimeData(data);
        action = ui::runDrag(drag, moveAllowed ? (Qt::CopyAction | Qt::MoveAction) : Qt::CopyAction, Qt::CopyAction);
        // Spots the drop moved by key are where they belong: deleting "the originals" would delete them.
        if (moveAllowed && action == Qt::MoveAction && !dragMovedByKey_) deleteCopiedOriginals(items, clones);
        // Forgotten as soon as the drag is over, so that a later drop is not mistaken for this
        // one; it also releases the references to the dragged objects.
        dragSpots_.clear();
        dragFile_.clear();
        dragMovedByKey_ = false;
    }
    dragWindow_ = 0;
    return action;
}

void CDBMEngine::deleteCopiedOriginals(const Spots& dragged, const Spots& clones) {
    // The originals are rows of the file the drag started on; another one open now does not hold them.
    std::string file;
    // The drop may have closed or changed the database. Row numbers of the old file would then hit
    // unrelated rows, so nothing is deleted.
    if (!open_ || connection_->GetDBFileName(file) != reclib::kOk || file != dragFile_) return;
    // A copy that the drop stored names its new row; one refused, or rolled back with the drop's
    // unit, names the original or no row that is there. Only an original whose copy is there goes.
    Spots copied;
    for (size_t i = 0; i < dragged.size() && i < clones.size(); ++i) {
        int kind = 0, was = 0;
        int32_t id = 0, original = 0;
        GetCardReference(dragged[i].get(), kind, id);
        GetCardReference(clones[i].get(), was, original);
        // Say the drag began with row 12. If the drop stored a copy, the dragged object now names
        // row 30 while its clone still names 12, and the pair goes on to the next check. If both
        // still name 12, no copy was made and the original stays.
        if (id == 0 || (kind == was && id == original)) continue;
        // Looks up the new row, not the original. What is collected is the clone, since it still
        // carries the original's reference that the delete needs.
        if (kind == kKindSpot ? connection_->GetSpotTable().IsExist(id)
                              : kind == kKindObject && connection_->GetObjectTable().IsExist(id))
            copied.push_back(clones[i]);
    }
    if (copied.empty()) return;
    bool refused = false;
    // The result is ignored on purpose of the message: only a refusal by the file is reported, not
    // an original that was skipped because it is locked.
    deleteSpotRows(arrayOf(copied), &refused);
    if (refused) ShowMessage(NotStoredMessage(*this, kRecordsNotDeletedMessage));
}

// No value means that the drop is not a drag of this engine's own spots within the same file, and
// nothing has been changed. A value means that the move was tried, whatever its outcome.
std::optional<CDBMEngine::UnitOutcome> CDBMEngine::MoveDraggedSpots(const QMimeData& data, int32_t kind, QWidget* owner,
                                                                    std::string& failure) {
    failure.clear();
    std::string file;
    if (!open_ || dragSpots_.empty() || kind == 0 || connection_->GetDBFileName(file) != reclib::kOk ||
        file != dragFile_)
        return std::nullopt;
    // Exactly the drag's spot objects, each a spot row of this file.
    const Spots dropped = com::dispatchElements(chartview::spotsOfData(data));
    // With equal sizes, one index is valid for both arrays in the loop below.
    if (dropped.size() != dragSpots_.size()) return std::nullopt;
    std::vector<int32_t> ids;
    for (size_t i = 0; i < dropped.size(); ++i) {
        int rowKind = 0;
        int32_t id = 0;
        // Compares the object pointers themselves, in order: an equal spot that is another object
        // does not count. If the test fails, rowKind and id keep their 0 and the next line refuses
        // the whole drop.
        if (dropped[i] && dropped[i].get() == dragSpots_[i].get() && kindOf(dropped[i].get()) == kKindSpot)
            GetCardReference(dropped[i].get(), rowKind, id);
        if (rowKind != kKindSpot || id == 0) return std::nullopt;
        ids.push_back(id);
    }
    // Comes after all the checks, so that a drop that is turned down does not touch the undo
    // state.
    SetUndo();
    // Set before the move and left set even if it fails. The rows are moved in place, so
    // DragSpotObjects must not delete originals in either case.
    dragMovedByKey_ = true;
    const UnitOutcome outcome = MoveSpotsToKind(owner, ids, kind, failure);
    if (outcome == UnitOutcome::Done) NotifyAttached(0);
    return outcome;
}

CDBMEngine::UnitOutcome CDBMEngine::MoveSpotsToKind(QWidget* owner, const std::vector<int32_t>& ids, int32_t kind,
                                                    std::string& failure) {
    // The kind here is the attribute the spots are filed under, not the spot or figure kind that
    // kindOf() returns. The rows are changed by their ids, so they keep their numbers and no
    // copies arise.
    reclib::CSpotTable& table = connection_->GetSpotTable();
    const std::vector<dao::Value> values{dao::Value::integer(kind)};
    return RunAsOneUnit(
        owner, ids.size(),
        [&](const UnitStep& step) {
            // The one value fills the "?" for attrib_id, while the lock and selection flags are
            // cleared for every moved row. The step is handed down so that RunAsOneUnit can follow
            // the rows, whose number it was given above.
            table.RestoreDeletedRecords(ids, "attrib_id = ?, lock_flag = False, select_flag = False", values, step);
        },
        kPastedNotStoredMessage, failure);
}

}  // namespace recgrid
