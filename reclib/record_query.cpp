#include "reclib/record_query.h"

#include "reclib/record_table_support.h"

#include "platform/com/safearray.h"
#include "platform/dao/database.h"
#include "platform/dao/jet_sql.h"
#include "platform/dao/recordset.h"
#include "platform/dao/row_reader.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <string_view>

#include <utility>
#include <vector>

namespace reclib {

CRecordQuery::CRecordQuery(std::string queryName) : CMwQuery(std::move(queryName)) {}

int CRecordQuery::ColumnIndex(const std::string& name) {
    // A pass reads the columns of every row in the same order: the name asked for is first looked
    // for where the order of the first row puts it.
    if (next_ < order_.size() && order_[next_].first == name) return order_[next_++].second;
    // The same column asked for again at once (its Null told first, then its value).
    if (next_ > 0 && order_[next_ - 1].first == name) return order_[next_ - 1].second;
    if (!order_.empty() && order_.front().first == name) {
        next_ = 1;
        return order_.front().second;
    }
    int index = -1;
    if (auto hit = columns_.find(name); hit != columns_.end()) {
        index = hit->second;
    } else {
        try {
            if (recordset_) index = recordset_->fieldIndex(name);
        } catch (const std::exception&) {
            index = -1;  // no such column: it reads Empty, as a read by name does
        }
        columns_.emplace(name, index);
        order_.emplace_back(name, index);
        next_ = order_.size();
    }
    return index;
}

void CRecordQuery::ForgetColumns() {
    columns_.clear();
    order_.clear();
    next_ = 0;
}

namespace {
// The list columns of a result whose SQL selects every column of one table ("SELECT spot.*" and the
// rest): the same SQL selecting only those columns, in the order given; empty for any other SQL,
// and for one whose ORDER BY or GROUP BY names a column by its position (another column list would
// make it another column).
std::string listColumnsSql(const std::string& sql, const std::vector<std::string>& columns) {
    static constexpr std::string_view kSelect = "SELECT ";
    if (sql.compare(0, kSelect.size(), kSelect) != 0) return {};
    if (!dao::columnPositionTerms(sql).empty()) return {};
    const size_t star = sql.find(".*", kSelect.size());
    if (star == std::string::npos) return {};
    const std::string table = sql.substr(kSelect.size(), star - kSelect.size());
    if (table.empty() || table.find_first_not_of("abcdefghijklmnopqrstuvwxyz_") != std::string::npos) return {};
    std::string list;
    for (const std::string& c : columns) list += (list.empty() ? "" : ", ") + table + "." + c;
    return "SELECT " + list + sql.substr(star + 2);
}
}  // namespace

Result CRecordQuery::OpenRows(const std::vector<std::string>* columns) {
    ForgetColumns();
    if (columns) {
        // Only what the pass reads is copied out of the rows (and carried through a sort).
        std::string sql;
        GetSQL(sql);
        const std::string narrow = listColumnsSql(sql, *columns);
        if (!narrow.empty() && Database()) {
            try {
                recordset_ = Database()->openRecordset(narrow, dao::kOpenSnapshot, dao::kReadOnlyRecordset);
                return kOk;
            } catch (const std::exception&) {
                recordset_.reset();  // read every column instead
            }
        }
    }
    return OpenSnapshot();
}

std::function<com::Variant(const std::string&)> CRecordQuery::CurrentRow() {
    return [this](const std::string& name) {
        com::Variant v;
        const int index = ColumnIndex(name);
        if (index >= 0) GetFieldData(index, v);
        return v;
    };
}

std::function<bool(const std::string&, std::string&)> CRecordQuery::CurrentRowText() {
    return [this](const std::string& name, std::string& text) {
        const int index = ColumnIndex(name);
        if (index < 0 || !recordset_) return false;
        try {
            return recordset_->textValue(index, text);
        } catch (const std::exception&) {
            return false;  // unreadable, as the variant reader gives it: Empty
        }
    };
}

std::function<bool(const std::string&)> CRecordQuery::CurrentRowNull() {
    return [this](const std::string& name) {
        const int index = ColumnIndex(name);
        if (index < 0 || !recordset_) return false;
        try {
            return recordset_->isNull(index);
        } catch (const std::exception&) {
            return false;  // the variant reader says what it is
        }
    };
}

support::ColumnReader CRecordQuery::CurrentColumns() { return {CurrentRow(), CurrentRowText(), CurrentRowNull()}; }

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

namespace {
// The list's columns of the current row of `rs` appended to `rows`; `columns` as OpenListRows
// finds them.
void appendListRow(dao::Recordset& rs, const int (&columns)[6], CRecordQuery::ListRowData& rows) {
    const auto field = [&](int c) { return columns[c] >= 0 ? rs.value(columns[c]) : com::Variant(); };
    rows.ids.push_back(support::longOf(field(0)));
    std::string name;
    if (columns[1] >= 0) {
        const dao::Value raw = rs.rawValue(columns[1]);
        if (raw.kind() == dao::Value::Kind::Text)
            name = raw.asText();
        else if (const com::Variant v = field(1); support::isText(v))
            name = v.toString();
    }
    rows.names.push_back(std::move(name));
    rows.kinds.push_back(support::longOf(field(2)));
    rows.lockFlags.push_back(support::longOf(field(3)) != 0 ? -1 : 0);
}

// The list's columns: id, name, kind or object type, lock flag, create and update date.
std::vector<std::string> listColumns(const char* idColumn, const char* kindColumn) {
    return {idColumn, "name", kindColumn, "lock_flag", "create_date", "update_date"};
}

void findListColumns(dao::Recordset& rs, const char* idColumn, const char* kindColumn, int (&columns)[6]) {
    const std::vector<std::string> names = listColumns(idColumn, kindColumn);
    for (int c = 0; c < 6; ++c) {
        columns[c] = -1;
        try {
            columns[c] = rs.fieldIndex(names[static_cast<size_t>(c)]);
        } catch (const std::exception&) {
            columns[c] = -1;  // no such column: it reads as Empty
        }
    }
}
}  // namespace

std::unique_ptr<dao::Recordset> CRecordQuery::OpenListRows(const char* idColumn, const char* kindColumn,
                                                          int (&columns)[6]) {
    // Every row is read once: the rows come in one statement that selects only the list's columns
    // (or, for SQL of another shape, every column), not one fetch per row.
    std::unique_ptr<dao::Recordset> rs;
    std::string sql;
    GetSQL(sql);
    const std::string narrow = listColumnsSql(sql, listColumns(idColumn, kindColumn));
    try {
        if (!narrow.empty() && Database())
            rs = Database()->openRecordset(narrow, dao::kOpenSnapshot, dao::kReadOnlyRecordset);
    } catch (const std::exception&) {
        rs.reset();
    }
    if (!rs && OpenSnapshot() == kOk) rs = std::move(recordset_);
    if (rs) {
        findListColumns(*rs, idColumn, kindColumn, columns);
    } else {
        std::fill(std::begin(columns), std::end(columns), -1);
    }
    return rs;
}

Result CRecordQuery::ReadListRows(uint32_t count, const char* idColumn, const char* kindColumn, int32_t* ids,
                                  std::string* names, int32_t* kinds, int* lockFlags, double* createDates,
                                  double* updateDates) {
    guarded([&] {
        int columns[6];
        const std::unique_ptr<dao::Recordset> rs = OpenListRows(idColumn, kindColumn, columns);
        const auto field = [&](bool current, int c) {
            com::Variant v;
            if (current && columns[c] >= 0) v = rs->value(columns[c]);
            return v;
        };
        bool more = rs && !rs->eof();
        for (uint32_t i = 0; i < count; ++i) {
            const bool current = more;
            if (ids) ids[i] = support::longOf(field(current, 0));
            if (names && current && columns[1] >= 0) {
                // A text is taken as it is stored; anything else goes the variant's way.
                const dao::Value raw = rs->rawValue(columns[1]);
                if (raw.kind() == dao::Value::Kind::Text) {
                    names[i] = raw.asText();
                } else if (const com::Variant v = field(current, 1); support::isText(v)) {
                    names[i] = v.toString();
                }
            }
            if (kinds) kinds[i] = support::longOf(field(current, 2));
            if (lockFlags) lockFlags[i] = support::longOf(field(current, 3)) != 0 ? -1 : 0;
            if (createDates) createDates[i] = support::dateOf(field(current, 4));
            if (updateDates) updateDates[i] = support::dateOf(field(current, 5));
            if (current) {
                rs->moveNext();
                more = !rs->eof();
            }
        }
        return kOk;
    });
    return kOk;
}

Result CRecordQuery::ReadAllListRows(const char* idColumn, const char* kindColumn, ListRowData& rows) {
    rows = ListRowData{};
    return guarded([&] {
        int columns[6];
        const std::unique_ptr<dao::Recordset> rs = OpenListRows(idColumn, kindColumn, columns);
        if (!rs) return kOk;
        const auto rowCount = static_cast<size_t>(rs->recordCount());
        rows.ids.reserve(rowCount);
        rows.names.reserve(rowCount);
        rows.kinds.reserve(rowCount);
        rows.lockFlags.reserve(rowCount);
        for (; !rs->eof(); rs->moveNext()) appendListRow(*rs, columns, rows);
        return kOk;
    });
}

Result CRecordQuery::ReadListRowsOf(const std::string& sql, const char* idColumn, const char* kindColumn,
                                    ListRowData& rows, const RowsRead& between) {
    rows = ListRowData{};
    const std::string narrow = listColumnsSql(sql, listColumns(idColumn, kindColumn));
    if (!Database()) return kDataAccessError;
    // Parts small enough that the caller's events wait a few milliseconds between them.
    constexpr size_t kPart = 1024;
    return guarded([&] {
        const std::unique_ptr<dao::Recordset> rs =
            narrow.empty() ? Database()->openRecordset(sql, dao::kOpenSnapshot, dao::kReadOnlyRecordset)
                           : dao::openRowReader(*Database(), narrow);
        int columns[6];
        findListColumns(*rs, idColumn, kindColumn, columns);
        for (; !rs->eof(); rs->moveNext()) {
            appendListRow(*rs, columns, rows);
            if (between && rows.ids.size() % kPart == 0 && !between(rows.ids.size())) break;
        }
        return kOk;
    });
}

Result CRecordQuery::VisitRecordsAsSpotObjects(const SpotObjectMaker& make, const SpotObjectVisitor& visit,
                                               const std::vector<std::string>* columns) {
    return guarded([&] {
        // A result that cannot be opened reads as empty, as GetRecordNum reads it. Every row is read
        // once, so the rows come in one statement rather than one fetch each.
        if (OpenRows(columns) != kOk) return kOk;
        Result r = kOk;
        for (MoveFirst(); HasCurrentRecord(); MoveNext()) {
            com::Ptr<com::IDispatch> one;
            if (guarded([&] { return make(one); }) != kOk || !one) {
                one = nullptr;
                r = kDataAccessError;
            }
            if (!visit(std::move(one))) break;
        }
        CloseRecord();
        return r;
    });
}

Result CRecordQuery::RecordsAsSpotObjects(const SpotObjectMaker& make, com::Variant& spotObjects,
                                          const std::vector<std::string>* columns) {
    if (!spotObjects.isEmpty()) spotObjects.clear();
    return guarded([&] {
        std::vector<com::Ptr<com::IDispatch>> made;
        const Result r = VisitRecordsAsSpotObjects(
            make,
            [&](com::Ptr<com::IDispatch> one) {
                if (one) made.push_back(std::move(one));
                return true;
            },
            columns);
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
        ForgetColumns();
        if (OpenRecord() != kOk) return kDataAccessError;
        Seek(position);
        const Result r = HasCurrentRecord() ? make(spotObject) : kDataAccessError;
        CloseRecord();
        if (r != kOk) spotObject = nullptr;
        return r;
    });
}

}  // namespace reclib
