// Behaviour the callers leave open, decided here:
// - The search term is put in parentheses where it meets the kind, prefecture or area condition,
//   so that a term "c1 OR c2" cannot reach past them; on its own it goes in as it is.
// - A prefecture element counts as selected when it is non-zero (a VT_BOOL true is -1); only the
//   first 47 elements are read (codes 1 to 47).
// - A search whose SQL the database refuses leaves the search result empty, as EmptyList does,
//   and gives kDataAccessError: the previous search's spots are never shown as this one's.
// - A sort field that is not a column of spot or attrib is refused, the SQL left as it was.
// - SetLockFlag at a position with no record writes nothing and gives kDataAccessError.
// - Rows that GetTKListData reads past the end of the result store zeros (the caller sizes the
//   arrays by the record count).
#include "reclib/spot_query.h"

#include "reclib/attrib_table.h"
#include "reclib/link_record_query.h"
#include "reclib/mwdb_spot_object.h"
#include "reclib/record_table_support.h"

#include "platform/com/safearray.h"
#include "platform/dao/recordset.h"
#include "platform/dao/row_reader.h"

#include <optional>
#include <unordered_map>
#include <vector>

namespace reclib {

namespace {
// Only spot's columns come back; attrib is joined so that conditions and ORDER BY can name its
// columns. This piece and the next two end in CR LF, so the text that follows can be appended
// directly.
constexpr const char* kSelect = "SELECT spot.*\r\n";
constexpr const char* kFrom = "FROM attrib INNER JOIN spot ON attrib.attrib_id = spot.attrib_id\r\n";
// Stands for an empty result: it keeps only rows whose create_date is 0, so the emptiness rests on
// no stored spot having that date.
constexpr const char* kNothing = "WHERE ((spot.create_date)=0)\r\n";
constexpr int kPrefectureCount = 47;

// The field is written into the SQL unquoted, so callers test it with IsSortField first. For
// example, ("spot.name", 1) gives "ORDER BY spot.name DESC;", while 0 or 2 gives "ORDER BY
// spot.name;".
std::string orderBy(const std::string& field, int descending) {
    return "ORDER BY " + field + (descending == 1 ? " DESC" : "") + ";";
}

// The elements of a one-dimensional array of the element type, from its lower bound; nullopt for
// any other value.
std::optional<std::vector<com::Variant>> elementsOf(const com::VARIANT& v, com::VARTYPE elementType) {
    // The type must match exactly: an array passed by reference or an array of variants is refused
    // like any other value, and so is a null array pointer.
    if (v.vt != (com::VT_ARRAY | elementType) || !v.parray) return std::nullopt;
    const com::SafeArray array = com::SafeArray::copyOf(v.parray);
    std::vector<com::Variant> out;
    out.reserve(array.size());
    // The array's own lower bound is the starting point, so an array numbered 1 to 3 fills out[0]
    // to out[2] just as one numbered 0 to 2 does. Callers can therefore count from 0.
    for (uint32_t i = 0; i < array.size(); ++i) out.push_back(array.at(array.lowerBound() + static_cast<int32_t>(i)));
    return out;
}
}  // namespace

// --- readers ------------------------------------------------------------------------------------

CSpotQuery::CSpotQuery(std::string queryName) : CRecordQuery(std::move(queryName)) {}

// The class constant serves while no kind table is set, so the SQL can be built before
// SetAttribTable has been called. Callers join the term with AND as it stands, so it must hold
// together without added parentheses.
std::string CSpotQuery::SelectedKinds() const {
    return kinds_ ? kinds_->SelectedKindsTerm() : CAttribTable::kStoredSelectionTerm;
}

Result CSpotQuery::GetSpotID(uint32_t position, int32_t& id) { return ReadLongAt(position, "spot_id", id); }

Result CSpotQuery::GetSpotPos(int32_t id, uint32_t& position) { return FindPosition("spot_id", id, position); }

Result CSpotQuery::GetLongitude(uint32_t position, int32_t& value) {
    return ReadLongAt(position, "longitude", value);
}

Result CSpotQuery::GetLatitude(uint32_t position, int32_t& value) { return ReadLongAt(position, "latitude", value); }

Result CSpotQuery::GetPrefCode(uint32_t position, int32_t& code) { return ReadLongAt(position, "pref_code", code); }

Result CSpotQuery::GetAttribID(uint32_t position, int32_t& kind) { return ReadLongAt(position, "attrib_id", kind); }

Result CSpotQuery::GetTKListRows(ListRowData& rows) { return ReadAllListRows("spot_id", "attrib_id", rows); }

Result CSpotQuery::GetTKListData(uint32_t count, int32_t* ids, std::string* names, int32_t* kinds, int* lockFlags,
                                 double* createDates, double* updateDates) {
    return ReadListRows(count, "spot_id", "attrib_id", ids, names, kinds, lockFlags, createDates, updateDates);
}

// Works on the row the cursor already stands on and does not move it. A null kind table is how the
// icon is left out; the link query is passed at either detail, but only full detail uses it.
Result CSpotQuery::GetInfo(int detail, int withIcon, com::Ptr<com::IDispatch>& spotObject,
                           support::SpotRowBatch* batch) {
    return support::spotObjectOfSpotRow(CurrentColumns(), detail, withIcon ? kinds_ : nullptr, links_,
                                        spotObject, batch);
}

Result CSpotQuery::GetRecordInfo(int detail, int withIcon, com::Variant& spotObjects) {
    // Local to this call, so what is looked up for the first row serves the remaining rows and is
    // looked up afresh at the next call, when kinds or links may have changed.
    support::SpotRowBatch batch;
    const support::ColumnReader row = CurrentColumns();
    // Brief detail names the columns it reads, so the others may be left unread; full detail
    // passes null, which sets no such limit. The same holds for VisitRecordInfo.
    return RecordsAsSpotObjects(
        [&](com::Ptr<com::IDispatch>& one) {
            return support::spotObjectOfSpotRow(row, detail, withIcon ? kinds_ : nullptr, links_, one, &batch);
        },
        spotObjects, detail == kFullDetail ? nullptr : &support::briefSpotColumns());
}

Result CSpotQuery::VisitRecordInfo(int detail, int withIcon, const SpotObjectVisitor& visit) {
    support::SpotRowBatch batch;
    const support::ColumnReader row = CurrentColumns();
    return VisitRecordsAsSpotObjects(
        [&](com::Ptr<com::IDispatch>& one) {
            return support::spotObjectOfSpotRow(row, detail, withIcon ? kinds_ : nullptr, links_, one, &batch);
        },
        visit, detail == kFullDetail ? nullptr : &support::briefSpotColumns());
}

Result CSpotQuery::GetRecordInfo(uint32_t position, int detail, int withIcon, com::Ptr<com::IDispatch>& spotObject) {
    // The base moves to the position and calls back for the current row. No batch is passed, since
    // a single row has nothing to share.
    return RecordAsSpotObject(
        position, [&](com::Ptr<com::IDispatch>& one) { return GetInfo(detail, withIcon, one); }, spotObject);
}

Result CSpotQuery::VisitSpotRecords(const std::function<bool(CMwdbSpotObject&)>& visit,
                                    const std::function<void(int32_t)>& counted,
                                    const std::vector<std::string>* columns) {
    return guarded([&] {
        support::SpotRowBatch batch;
        // Made before the rows are opened: it looks columns up by name in whichever row is current
        // when asked, so one reader serves the whole pass.
        const support::ColumnReader row = CurrentColumns();
        // One record is reused for all rows and cleared at each refill, so a visitor must copy
        // whatever it keeps beyond its call.
        CMwdbSpotObject record;
        // A result that cannot be opened reads as empty, as GetRecordNum reads it.
        if (OpenRows(columns) != kOk) return kOk;
        if (counted) counted(static_cast<int32_t>(recordset_->recordCount()));
        for (MoveFirst(); HasCurrentRecord(); MoveNext()) {
            // The null kind table leaves the icon out, while the batch still shares the text links
            // across the rows.
            support::spotRecordOfSpotRow(row, kFullDetail, nullptr, links_, record, &batch);
            // Has to follow the filling and precede the visit: it turns the row's values into what
            // reading them back from a spot object would give.
            record.TakeSpotObjectForm(kFullDetail);
            // Stopping early leaves only the loop, so the result is still closed and the answer is
            // still kOk.
            if (!visit(record)) break;
        }
        CloseRecord();
        return kOk;
    });
}

// What a pass needs from one row to the next. rows is null before opening and again once the pass
// has ended, which is what Next tests; columns remembers the index found for each name.
struct CSpotQuery::SpotPass::State {
    std::unique_ptr<dao::Recordset> rows;
    support::SpotRowBatch batch;
    std::unordered_map<std::string, int> columns;
    int detail = 0;
    CAttribTable* kinds = nullptr;
    CLinkRecordQuery* links = nullptr;
    // The index of a column, looked up once per name. A missing column is remembered as -1 too, so
    // its exception is raised once and not again at each row.
    int column(const std::string& name) {
        if (auto hit = columns.find(name); hit != columns.end()) return hit->second;
        int index = -1;
        try {
            index = rows->fieldIndex(name);
        } catch (const std::exception&) {
            index = -1;  // no such column: it reads Empty, as a query's pass reads it
        }
        columns.emplace(name, index);
        return index;
    }
    // The spot object of the current row; null when it cannot be made.
    com::Ptr<com::IDispatch> make() {
        // For a missing column the text and Null answers are both false, meaning "cannot tell", so
        // the reader's user falls back on the value, which is Empty.
        const support::ColumnReader row(
            [this](const std::string& name) {
                const int index = column(name);
                return index < 0 ? com::Variant() : rows->value(index);
            },
            [this](const std::string& name, std::string& text) {
                const int index = column(name);
                return index >= 0 && rows->textValue(index, text);
            },
            [this](const std::string& name) {
                const int index = column(name);
                return index >= 0 && rows->isNull(index);
            });
        com::Ptr<com::IDispatch> one;
        // A failure becomes a null pointer, so one bad row is passed over by the callers and does
        // not end the pass.
        if (support::spotObjectOfSpotRow(row, detail, kinds, links, one, &batch) != kOk) one = nullptr;
        return one;
    }
};

// Constructor and destructor are defined here because unique_ptr needs the complete State to
// create and delete it, and the header only declares it.
CSpotQuery::SpotPass::SpotPass() : state_(std::make_unique<State>()) {}
CSpotQuery::SpotPass::~SpotPass() = default;

// A false answer can still come with spots, so the caller must use them before stopping. With 5
// rows and count 2, the calls append 2, 2 and 1 spots and answer true, true and false; any further
// call appends nothing and answers false.
bool CSpotQuery::SpotPass::Next(int32_t count, std::vector<com::Ptr<com::IDispatch>>& spots) {
    State& s = *state_;
    if (!s.rows) return false;
    try {
        // position_ counts rows gone past, including those that gave no spot object, so it can
        // exceed the number of spots handed out.
        for (int32_t i = 0; i < count && !s.rows->eof(); ++i, ++position_) {
            if (com::Ptr<com::IDispatch> one = s.make()) spots.push_back(std::move(one));
            s.rows->moveNext();
        }
        // The end is tested after the part is read, so a result of 4 rows read by twos answers
        // false on the second call and needs no empty third one.
        if (!s.rows->eof()) return true;
    } catch (const std::exception&) {
        // The rows cannot be read further: the pass ends with what it made.
    }
    // Dropping the row reader here ends its hold on the file without waiting for the pass to be
    // destroyed.
    s.rows.reset();
    return false;
}

// The database returns rows in its own order, so they are gathered by id first and then handed out
// in the order asked. For ids 7, 3, 7 the spots are 7, 3, 7, and both 7s are the same object.
// Spots are appended only after all rows are read, so a read failure leaves the caller's vector as
// it was.
Result CSpotQuery::GetRecordInfo(const std::vector<int32_t>& ids, int detail, int withIcon,
                                 std::vector<com::Ptr<com::IDispatch>>& spots) {
    if (ids.empty()) return kOk;
    if (!Database()) return kDataAccessError;
    // Numbers only: nothing from outside is written into the text.
    std::string sql = "SELECT spot.* FROM spot WHERE spot.spot_id IN (";
    for (size_t i = 0; i < ids.size(); ++i) {
        if (i > 0) sql += ',';
        sql += std::to_string(ids[i]);
    }
    sql += ")";
    // Used only for its state, which brings the column cache, the batch and make(); Next is not
    // called, so its position stays 0.
    SpotPass pass;
    SpotPass::State& s = *pass.state_;
    s.detail = detail;
    s.kinds = withIcon ? kinds_ : nullptr;
    s.links = links_;
    std::unordered_map<int32_t, com::Ptr<com::IDispatch>> made;
    try {
        s.rows = dao::openRowReader(*Database(), sql);
        const int idColumn = s.column("spot_id");
        // Without the id column the rows could not be matched to the ids asked for.
        if (idColumn < 0) return kDataAccessError;
        for (; !s.rows->eof(); s.rows->moveNext()) {
            const com::Variant id = s.rows->value(idColumn);
            if (com::Ptr<com::IDispatch> one = s.make(); one && !id.isNull()) made.emplace(id.toInt32(), std::move(one));
        }
    } catch (const std::exception&) {
        return kDataAccessError;
    }
    spots.reserve(spots.size() + made.size());
    for (const int32_t id : ids)
        if (auto hit = made.find(id); hit != made.end()) spots.push_back(hit->second);
    return kOk;
}

// Copies the query's SQL text at this moment and runs it through a separate row reader, so the
// query's own cursor is neither used nor moved.
std::unique_ptr<CSpotQuery::SpotPass> CSpotQuery::OpenSpotPass(int detail, int withIcon) {
    std::string sql;
    if (GetSQL(sql) != kOk || !Database()) return nullptr;
    // The constructor is private and open only to CSpotQuery as a friend, so make_unique could not
    // call it.
    std::unique_ptr<SpotPass> pass(new SpotPass);
    try {
        pass->state_->rows = dao::openRowReader(*Database(), sql);
    } catch (const std::exception&) {
        return nullptr;
    }
    pass->state_->detail = detail;
    pass->state_->kinds = withIcon ? kinds_ : nullptr;
    pass->state_->links = links_;
    return pass;
}

bool CSpotQuery::IsSortField(const std::string& field) const {
    return IsColumnOf("spot", field) || IsColumnOf("attrib", field);
}

// --- the stored queries -------------------------------------------------------------------------

CSpotListQuery::CSpotListQuery() : CSpotQuery("spot_list") {}

Result CSpotListQuery::CreateQuery() {
    return guarded([&] {
        // The base name is needed because this class's CreateQuery without arguments hides the one
        // that takes a name. The text is set next and Append comes last; a failure at any step is
        // reported as kDataAccessError.
        if (CMwQuery::CreateQuery("spot_list") != kOk) return kDataAccessError;
        if (SetSQL(std::string(kSelect) + "FROM attrib INNER JOIN spot ON attrib.attrib_id = spot.attrib_id;") != kOk)
            return kDataAccessError;
        return Append();
    });
}

// For kind 3 the condition reads "(((spot.attrib_id)=3) AND ...)" with the selected-kinds term
// last, so a kind whose flag is off gives an empty list, not an error.
Result CSpotListQuery::SortList(int32_t kind, int descending, const std::string& field) {
    return guarded([&] {
        if (!IsSortField(field)) return kDataAccessError;
        return SetWorkSQL(std::string(kSelect) + kFrom + "WHERE (((spot.attrib_id)=" + std::to_string(kind) + ") " +
                          "AND " + SelectedKinds() + ")\r\n" + orderBy(field, descending));
    });
}

CSpotViewQuery::CSpotViewQuery() : CSpotQuery("spot_view") {}

Result CSpotViewQuery::CreateQuery() {
    return guarded([&] {
        if (CMwQuery::CreateQuery("spot_view") != kOk) return kDataAccessError;
        // The new query starts with the text SetList writes, so a fresh query and a reset one give
        // the same rows in the same order.
        if (SetList() != kOk) return kDataAccessError;
        return Append();
    });
}

// Shared by SetList and GetChosenRows, so the stored view and the streamed rows cannot drift apart
// in which spots they choose.
std::string CSpotViewQuery::ChosenByKey() const {
    return std::string(kSelect) + kFrom + "WHERE " + SelectedKinds() + "\r\nORDER BY spot.spot_id;";
}

Result CSpotViewQuery::SetList() {
    return guarded([&] { return SetWorkSQL(ChosenByKey()); });
}

Result CSpotViewQuery::GetChosenRows(ListRowData& rows, const RowsRead& between) {
    // In key order the rows stream from the table as they are read; a sort would read them all
    // before the first came.
    return ReadListRowsOf(ChosenByKey(), "spot_id", "attrib_id", rows, between);
}

Result CSpotViewQuery::SortList(int descending, const std::string& field) {
    return guarded([&] {
        if (!IsSortField(field)) return kDataAccessError;
        return SetWorkSQL(std::string(kSelect) + kFrom + "WHERE " + SelectedKinds() + "\r\n" +
                          orderBy(field, descending));
    });
}

CSpotConvertQuery::CSpotConvertQuery() : CSpotQuery("spot_convert") {}

Result CSpotConvertQuery::CreateQuery() {
    return guarded([&] {
        if (CMwQuery::CreateQuery("spot_convert") != kOk) return kDataAccessError;
        // Starts with the spots of all kinds, whether or not their select_flag is set; the SetList
        // overloads ignore the flag as well and go by the kinds given.
        if (SetSQL(std::string(kSelect) + kFrom + "ORDER BY spot.spot_id;") != kOk) return kDataAccessError;
        return Append();
    });
}

Result CSpotConvertQuery::SetList(int32_t kind) {
    return guarded([&] {
        return SetWorkSQL(std::string(kSelect) + kFrom + "WHERE ((spot.attrib_id=" + std::to_string(kind) +
                          "))\r\nORDER BY spot.spot_id;");
    });
}

Result CSpotConvertQuery::SetList(const com::VARIANT& kinds) {
    return guarded([&] {
        const auto elements = elementsOf(kinds, com::VT_I4);
        if (!elements) return kDataAccessError;
        // Without this case an empty array would produce "WHERE ()", which is not valid SQL.
        if (elements->empty()) return SetWorkSQL(std::string(kSelect) + kFrom + kNothing + "ORDER BY spot.spot_id;");
        std::string condition;
        // Kinds 2 and 5 give "(spot.attrib_id=2) OR (spot.attrib_id=5)". lVal can be read directly
        // because elementsOf accepted only 32-bit integers, and a repeated kind merely repeats a
        // condition without doubling rows.
        for (const com::Variant& e : *elements)
            condition += (condition.empty() ? "(spot.attrib_id=" : " OR (spot.attrib_id=") + std::to_string(e.lVal) + ")";
        return SetWorkSQL(std::string(kSelect) + kFrom + "WHERE (" + condition + ")\r\nORDER BY spot.spot_id;");
    });
}

// --- the search ---------------------------------------------------------------------------------

CSpotSearchQuery::CSpotSearchQuery() : CSpotQuery("spot_search") {}

Result CSpotSearchQuery::CreateQuery() {
    return guarded([&] {
        if (CMwQuery::CreateQuery("spot_search") != kOk) return kDataAccessError;
        if (EmptyList() != kOk) return kDataAccessError;
        return Append();
    });
}

Result CSpotSearchQuery::EmptyList() {
    // Set before the SQL is written, so even if that write fails a later SortList leaves the query
    // alone until the next Search.
    emptyList_ = true;
    return guarded([&] { return SetSearchSQL(std::string(kSelect) + kFrom + kNothing + "ORDER BY spot.name"); });
}

Result CSpotSearchQuery::Search(int kindMode, const com::VARIANT& prefectures, const com::VARIANT& area) {
    // Must be cleared before the call, since SortList returns at once while it is set. If the
    // search fails, SortList sets it again through EmptyList.
    emptyList_ = false;
    return SortList(kindMode, prefectures, area, 0, "spot.name");
}

Result CSpotSearchQuery::SortList(int kindMode, const com::VARIANT& prefectures, const com::VARIANT& area,
                                  int descending, const std::string& field) {
    if (emptyList_) return kOk;
    const Result r = guarded([&] {
        if (!IsSortField(field)) return kDataAccessError;
        std::vector<std::string> conditions;
        // Any other mode collects no conditions, so the statement ends up without a WHERE and
        // gives every spot.
        if (kindMode == 0 || kindMode == 1) {
            const std::string kinds = kindMode == 0 ? SelectedKinds() : std::string();
            std::string prefecture, rectangle;
            SetPrefectTerm(prefectures, prefecture);
            SetRectangleTerm(area, rectangle);
            // AND binds tighter than OR: "K AND c1 OR c2" would let in c2's spots of any kind,
            // whereas "K AND (c1 OR c2)" keeps both inside K.
            const bool others = !kinds.empty() || !prefecture.empty() || !rectangle.empty();
            if (!kinds.empty()) conditions.push_back(kinds);
            if (!SearchTerm().empty()) conditions.push_back(others ? "(" + SearchTerm() + ")" : SearchTerm());
            if (!prefecture.empty()) conditions.push_back(prefecture);
            if (!rectangle.empty()) conditions.push_back(rectangle);
        }
        // A lone condition in mode 0 is written bare; otherwise the joined conditions get one
        // outer pair of parentheses. The two forms differ in text only, not in the rows they
        // select.
        std::string where;
        if (kindMode == 0 && conditions.size() == 1) {
            where = "WHERE " + conditions[0] + "\r\n";
        } else if (!conditions.empty()) {
            std::string joined;
            for (const std::string& c : conditions) joined += (joined.empty() ? "" : " AND ") + c;
            where = "WHERE (" + joined + ")\r\n";
        }
        return SetSearchSQL(std::string(kSelect) + kFrom + where + orderBy(field, descending));
    });
    // A refused sort field ends here as well as refused SQL. EmptyList also sets the flag, so
    // later sorts answer kOk without effect until a new Search.
    if (r != kOk) {
        EmptyList();
        return kDataAccessError;
    }
    return kOk;
}

// Elements 0 and 12 selected give "(((spot.pref_code)=1) OR ((spot.pref_code)=13))"; the outer
// parentheses keep the ORs together when the term is joined to others by AND.
Result CSpotSearchQuery::SetPrefectTerm(const com::VARIANT& prefectures, std::string& term) {
    term.clear();
    return guarded([&] {
        const auto elements = elementsOf(prefectures, com::VT_BOOL);
        if (!elements) return kOk;
        std::string condition;
        int selected = 0;
        for (std::size_t i = 0; i < elements->size() && i < static_cast<std::size_t>(kPrefectureCount); ++i) {
            if ((*elements)[i].boolVal == 0) continue;
            ++selected;
            condition += (condition.empty() ? "((spot.pref_code)=" : " OR ((spot.pref_code)=") + std::to_string(i + 1) +
                         ")";
        }
        // With nothing selected the term would be "()", which is not valid SQL. With all 47
        // selected no term is written, so spots whose pref_code lies outside 1 to 47 are found
        // too.
        if (selected != 0 && selected != kPrefectureCount) term = "(" + condition + ")";
        return kOk;
    });
}

Result CSpotSearchQuery::SetRectangleTerm(const com::VARIANT& area, std::string& term) {
    term.clear();
    return guarded([&] {
        const auto elements = elementsOf(area, com::VT_I4);
        // An array of any other length is treated as no limit and still answers kOk, so a search
        // goes on without an area.
        if (!elements || elements->size() != 4) return kOk;
        const auto at = [&](std::size_t i) { return std::to_string((*elements)[i].lVal); };
        // The elements 10, 40, 20, 30 keep longitudes 10 to 20 and latitudes 30 to 40. The values
        // are not reordered, so a west bound above the east bound matches no spot.
        term = "(((spot.longitude)>=" + at(0) + ") AND ((spot.latitude)<=" + at(1) + ") AND ((spot.longitude)<=" +
               at(2) + ") AND ((spot.latitude)>=" + at(3) + "))";
        return kOk;
    });
}

}  // namespace reclib
