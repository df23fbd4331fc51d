/*
 * Turns a spot or object query into a reusable list source, then reads either the ids of its whole
 * result or one page of rows from it. The listSourceOf overloads accept a query by the shape of
 * its SQL and record which columns hold the id and the kind. The readers swap the star for the
 * columns they need and keep the rest of the SQL, so both follow the query's own filter and order.
 * An empty optional means the query was not usable or the read failed, while an empty list is a
 * valid result.
 */
#include "recgrid/views/list_pages.h"

#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "reclib/object_query.h"
#include "reclib/spot_query.h"

#include <exception>
#include <memory>

namespace recgrid {

namespace {

std::optional<ListSource> sourceOf(reclib::CMwQuery& query, const char* idColumn, const char* kindColumn) {
    std::string sql;
    if (query.GetSQL(sql) != reclib::kOk) return std::nullopt;
    static constexpr std::string_view kSelect = "SELECT ";
    if (sql.compare(0, kSelect.size(), kSelect) != 0) return std::nullopt;
    const size_t star = sql.find(".*", kSelect.size());
    if (star == std::string::npos) return std::nullopt;
    std::string table = sql.substr(kSelect.size(), star - kSelect.size());
    // Lower-case letters and underscores alone pass, so text such as "DISTINCT ab" before the star
    // is refused. The name must be bare because it is repeated as a column prefix and its length
    // locates the rest of the SQL.
    if (table.empty() || table.find_first_not_of("abcdefghijklmnopqrstuvwxyz_") != std::string::npos)
        return std::nullopt;
    return ListSource{std::move(sql), std::move(table), idColumn, kindColumn};
}

// Null, empty or unconvertible values become 0, so one bad field does not end the whole read
// through the caller's catch.
int32_t longOf(const com::Variant& v) {
    if (v.isNull() || v.isEmpty()) return 0;
    try {
        return v.toInt32();
    } catch (const std::exception&) {
        return 0;
    }
}

// What follows the selected columns in the source's SQL (which starts "SELECT <table>.*").
std::string pastColumns(const ListSource& source) { return source.sql.substr(7 + source.table.size() + 2); }

}  // namespace

std::optional<ListSource> listSourceOf(reclib::CSpotQuery& query) { return sourceOf(query, "spot_id", "attrib_id"); }

std::optional<ListSource> listSourceOf(reclib::CObjectQuery& query) {
    return sourceOf(query, "object_id", "object_type");
}

std::string listPageSql(const ListSource& source, int64_t limit) {
    // The SQL starts "SELECT <table>.*": the columns replace the star, the limit goes before them.
    const std::string& t = source.table;
    std::string out = "SELECT ";
    if (limit >= 0) out += "TOP " + std::to_string(limit) + " ";
    // With table ab, limit 50 and spot columns, "SELECT ab.* FROM ab" becomes "SELECT TOP 50
    // ab.spot_id, ab.name, ab.attrib_id, ab.lock_flag FROM ab". readListPage reads these columns
    // by position, so their order must match there.
    out += t + "." + source.idColumn + ", " + t + ".name, " + t + "." + source.kindColumn + ", " + t + ".lock_flag";
    out += pastColumns(source);
    return out;
}

std::optional<std::vector<int32_t>> readListIds(dao::Database& db, const ListSource& source) {
    std::vector<int32_t> ids;
    try {
        const std::unique_ptr<dao::Recordset> rs =
            db.openRecordset("SELECT " + source.table + "." + source.idColumn + pastColumns(source),
                             dao::kOpenSnapshot, dao::kReadOnlyRecordset);
        if (!rs) return std::nullopt;
        ids.reserve(static_cast<size_t>(rs->recordCount()));
        for (; !rs->eof(); rs->moveNext()) ids.push_back(longOf(rs->value(0)));
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return ids;
}

std::optional<ListData> readListPage(dao::Database& db, const ListSource& source, int64_t limit) {
    ListData rows;
    // A negative limit means no limit; zero yields an empty page without touching the database.
    if (limit == 0) return rows;
    try {
        const std::unique_ptr<dao::Recordset> rs =
            db.openRecordset(listPageSql(source, limit), dao::kOpenSnapshot, dao::kReadOnlyRecordset);
        if (!rs) return std::nullopt;
        const auto count = static_cast<size_t>(rs->recordCount());
        rows.ids.reserve(count);
        rows.names.reserve(count);
        rows.kinds.reserve(count);
        rows.locks.reserve(count);
        for (; !rs->eof(); rs->moveNext()) {
            rows.ids.push_back(longOf(rs->value(0)));
            std::string name;
            // A text is taken as it is stored; anything else goes the variant's way.
            if (const dao::Value raw = rs->rawValue(1); raw.kind() == dao::Value::Kind::Text) {
                name = raw.asText();
            } else if (const com::Variant v = rs->value(1); v.vt == com::VT_BSTR) {
                name = v.toString();
            }
            // Pushed even when no text was found, to keep the four vectors aligned by row.
            rows.names.push_back(std::move(name));
            rows.kinds.push_back(longOf(rs->value(2)));
            // Any nonzero lock is stored as -1.
            rows.locks.push_back(longOf(rs->value(3)) != 0 ? -1 : 0);
        }
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return rows;
}

}  // namespace recgrid
