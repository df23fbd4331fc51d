#include "reclib/record_query.h"

#include "reclib/record_table_support.h"

#include "platform/com/safearray.h"

#include <utility>
#include <vector>

namespace reclib {

CRecordQuery::CRecordQuery(std::string queryName) : CMwQuery(std::move(queryName)) {}

std::function<com::Variant(const std::string&)> CRecordQuery::CurrentRow() {
    return [this](const std::string& name) {
        com::Variant v;
        GetFieldData(name, v);
        return v;
    };
}

Result CRecordQuery::ReadAt(uint32_t position, const char* column, com::Variant& value) {
    if (!value.isEmpty()) value.clear();
    guarded([&] {
        if (OpenRecord() != kOk) return kDataAccessError;
        Seek(position);
        if (HasCurrentRecord()) GetFieldData(column, value);
        CloseRecord();
        return kOk;
    });
    return kOk;
}

Result CRecordQuery::ReadLongAt(uint32_t position, const char* column, int32_t& value) {
    com::Variant v;
    ReadAt(position, column, v);
    value = support::longOf(v);
    return kOk;
}

Result CRecordQuery::GetName(uint32_t position, std::string& name) {
    com::Variant v;
    ReadAt(position, "name", v);
    if (support::isText(v)) name = v.toString();
    return kOk;
}

Result CRecordQuery::GetLockFlag(uint32_t position, int& flag) {
    com::Variant v;
    ReadAt(position, "lock_flag", v);
    flag = support::longOf(v) != 0 ? -1 : 0;
    return kOk;
}

Result CRecordQuery::GetCreateDate(uint32_t position, double& date) {
    com::Variant v;
    ReadAt(position, "create_date", v);
    date = support::dateOf(v);
    return kOk;
}

Result CRecordQuery::GetUpdateDate(uint32_t position, double& date) {
    com::Variant v;
    ReadAt(position, "update_date", v);
    date = support::dateOf(v);
    return kOk;
}

Result CRecordQuery::SetLockFlag(uint32_t position, int flag) {
    return guarded([&] {
        if (OpenRecord() != kOk) return kDataAccessError;
        Seek(position);
        Result r = HasCurrentRecord() ? Edit() : kDataAccessError;
        if (r == kOk) r = SetFieldData("lock_flag", com::Variant(flag != 0));
        if (r == kOk) r = Update();
        CloseRecord();
        return r;
    });
}

Result CRecordQuery::FindPosition(const char* idColumn, int32_t id, uint32_t& position) {
    return guarded([&] {
        // One walk over the result: an empty one leaves the position alone, a missing id sets it
        // to 0xFFFFFFFF (counting the records first would walk the result twice).
        if (OpenRecord() != kOk) return kDataAccessError;
        MoveFirst();
        if (!HasCurrentRecord()) {
            CloseRecord();
            return kDataAccessError;
        }
        Result r = kDataAccessError;
        for (uint32_t index = 0; HasCurrentRecord(); ++index, MoveNext()) {
            com::Variant v;
            GetFieldData(idColumn, v);
            if (support::longOf(v) == id) {
                position = index;
                r = kOk;
                break;
            }
        }
        CloseRecord();
        if (r != kOk) position = 0xFFFFFFFFu;
        return r;
    });
}

Result CRecordQuery::ReadListRows(uint32_t count, const char* idColumn, const char* kindColumn, int32_t* ids,
                                  std::string* names, int32_t* kinds, int* lockFlags, double* createDates,
                                  double* updateDates) {
    guarded([&] {
        const bool open = OpenRecord() == kOk;
        if (open) MoveFirst();
        for (uint32_t i = 0; i < count; ++i) {
            const bool current = open && HasCurrentRecord();
            const auto field = [&](const char* column) {
                com::Variant v;
                if (current) GetFieldData(column, v);
                return v;
            };
            if (ids) ids[i] = support::longOf(field(idColumn));
            if (names) {
                const com::Variant v = field("name");
                if (support::isText(v)) names[i] = v.toString();
            }
            if (kinds) kinds[i] = support::longOf(field(kindColumn));
            if (lockFlags) lockFlags[i] = support::longOf(field("lock_flag")) != 0 ? -1 : 0;
            if (createDates) createDates[i] = support::dateOf(field("create_date"));
            if (updateDates) updateDates[i] = support::dateOf(field("update_date"));
            if (current) MoveNext();
        }
        if (open) CloseRecord();
        return kOk;
    });
    return kOk;
}

Result CRecordQuery::RecordsAsSpotObjects(const SpotObjectMaker& make, com::Variant& spotObjects) {
    if (!spotObjects.isEmpty()) spotObjects.clear();
    return guarded([&] {
        // A result that cannot be opened reads as empty, as GetRecordNum reads it.
        if (OpenRecord() != kOk) return kOk;
        std::vector<com::Ptr<com::IDispatch>> made;
        Result r = kOk;
        for (MoveFirst(); HasCurrentRecord(); MoveNext()) {
            com::Ptr<com::IDispatch> one;
            if (guarded([&] { return make(one); }) == kOk && one) made.push_back(std::move(one));
            else r = kDataAccessError;
        }
        CloseRecord();
        if (made.empty()) return r;
        com::SafeArray array(com::VT_DISPATCH, static_cast<uint32_t>(made.size()), 0);
        for (std::size_t i = 0; i < made.size(); ++i)
            array.set(static_cast<int32_t>(i), com::Variant(made[i].get()));
        spotObjects = com::Variant(std::move(array));
        return r;
    });
}

Result CRecordQuery::RecordAsSpotObject(uint32_t position, const SpotObjectMaker& make,
                                        com::Ptr<com::IDispatch>& spotObject) {
    spotObject = nullptr;
    return guarded([&] {
        if (OpenRecord() != kOk) return kDataAccessError;
        Seek(position);
        const Result r = HasCurrentRecord() ? make(spotObject) : kDataAccessError;
        CloseRecord();
        if (r != kOk) spotObject = nullptr;
        return r;
    });
}

}  // namespace reclib
