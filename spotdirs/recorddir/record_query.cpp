/*
 * Turns a copied restriction set into the SQL of a record search. searchTables chooses the tables,
 * recordWhere has a Builder walk the conditions for one table, and recordQuery wraps the clause as
 * a counting or a fetching query. Values of property conditions travel as parameters, each with a
 * readable literal beside it, which renderRecordQuery puts back into the text. This works only
 * while placeholders, parameters and literals keep the same order.
 */
#include "spotdirs/recorddir/record_query.h"

#include "platform/com/exceptions.h"
#include "platform/com/variant.h"
#include "spotdirs/common/facility_query.h"

#include <cmath>
#include <cstdio>

namespace recorddir {

namespace {

using spotdirs::Restriction;

struct Mapping {
    std::string_view property;
    std::string_view column;
};
constexpr Mapping kFixedColumns[] = {
    {"Longitude", "longitude"}, {"Latitude", "latitude"},  {"Name", "name"},         {"NamePronounce", "reading"},
    {"ZipCode", "zip_code"},    {"Address", "address"},    {"Tel", "tel"},           {"Fax", "fax"},
    {"URL", "network_id"},      {"Description", "memo"},   {"PrefCode", "pref_code"}, {"Keyword", "keyword"},
    {"CreateTime", "create_date"}, {"UpdateTime", "update_date"}};
// Here both names are beginnings: mappedColumn appends the same number, 1 to 10, to the column.
constexpr Mapping kNumberedColumns[] = {{"TextField", "text"},         {"MemoField", "memo"},
                                        {"NumericField", "num"},       {"DateField", "date_time"},
                                        {"CurrencyField", "currency"}};

// A value that cannot be converted counts as empty text.
std::string variantText(const com::Variant& v) {
    if (v.type() == com::VT_BSTR) return std::string(com::bstrView(v.bstrVal));
    try {
        com::Variant text = v.convertedTo(com::VT_BSTR);
        return std::string(com::bstrView(text.bstrVal));
    } catch (const com::OleException&) {
        return {};
    }
}

// The first and the last second of the value's day as OLE dates, with their literals.
struct DayBounds {
    double start = 0, end = 0;
    std::string startText, endText;
};
// An OLE date counts days, with the time as the fraction: 45000.75 is 18:00 on 15 March 2023, so
// the bounds are 45000 and about 45000.99999, shown as "03/15/2023 0:0:0" and "03/15/2023
// 23:59:59".
std::optional<DayBounds> dayBounds(const com::Variant& v) {
    double d = 0;
    try {
        d = v.type() == com::VT_DATE ? v.date : v.convertedTo(com::VT_R8).dblVal;
    } catch (const com::OleException&) {
        return std::nullopt;
    }
    // Infinities and NaN name no day and are turned away before the date is split.
    if (!std::isfinite(d)) return std::nullopt;
    auto parts = com::splitDate(d);
    if (!parts) return std::nullopt;
    auto start = com::makeDate(parts->year, parts->month, parts->day, 0, 0, 0);
    auto end = com::makeDate(parts->year, parts->month, parts->day, 23, 59, 59);
    if (!start || !end) return std::nullopt;
    char day[16];
    std::snprintf(day, sizeof day, "%02d/%02d/%04d", parts->month, parts->day, parts->year);
    return DayBounds{*start, *end, std::string(day) + " 0:0:0", std::string(day) + " 23:59:59"};
}

struct Builder {
    const std::function<bool(std::string_view)>& isColumn;
    RecordWhere out;
    // Once set it stays set: the walk goes on, but recordWhere throws the whole clause away.
    bool failed = false;

    // The flag belongs to the later condition and says how it joins what stands before it; on the
    // first of a group it has no effect.
    static void conjunction(std::string& text, int32_t orFlag) {
        if (!text.empty()) text += orFlag ? " OR" : " AND";
    }

    std::string members(const std::vector<Restriction>& items) {
        std::string text;
        for (const Restriction& r : items) {
            switch (r.kind) {
            case spotdir::RT_RS: nested(text, r); break;
            case spotdir::RT_PR: property(text, r); break;
            case spotdir::RT_AR: around(text, r); break;
            default: break;
            }
        }
        return text;
    }

    // The group is built in a string of its own, so its first member gets no joining word: a name
    // and a group of two become " name = ? AND ( tel = ? OR fax = ? )". A group that yields
    // nothing is dropped, as empty brackets would not be valid SQL.
    void nested(std::string& text, const Restriction& r) {
        std::string inner = members(r.members);
        if (inner.empty()) return;
        conjunction(text, r.orFlag);
        text += " (" + inner + " )";
    }

    // The two lists grow together, in the order in which the placeholders enter the text.
    void bind(dao::Value value, std::string shown) {
        out.query.parameters.push_back(std::move(value));
        out.shown.push_back(std::move(shown));
    }

    void property(std::string& text, const Restriction& r) {
        const std::string_view name = com::bstrView(r.name.get());
        const com::VARTYPE vt = r.value.type();
        // SpotType selects the table in searchTables and is no column. A condition without a value
        // is skipped and does not fail the clause.
        if (name == "SpotType" || vt == com::VT_EMPTY || vt == com::VT_NULL) return;
        std::string column;
        // Names outside the fixed mapping enter the SQL text only after isColumn has found them in
        // the table.
        if (auto mapped = mappedColumn(name)) column = *mapped;
        else if (isColumn(name)) column = std::string(name);
        else {
            failed = true;  // never becomes SQL: the table counts nothing
            return;
        }
        const spotdir::IS sign = r.sign;
        if (sign < spotdir::IS_NE || sign > spotdir::IS_BEGIN) return;
        std::string condition;
        // These three signs compare as text whatever type the value has.
        if (sign == spotdir::IS_CONTAIN || sign == spotdir::IS_BEGIN || sign == spotdir::IS_MATCH) {
            const std::string value = variantText(r.value);
            condition = " " + column + (sign == spotdir::IS_MATCH ? " = ?" : " LIKE ?");
            std::string pattern = sign == spotdir::IS_MATCH ? value
                                  : sign == spotdir::IS_BEGIN ? spotdirs::likeBeginning(value)
                                                               : spotdirs::likeContaining(value);
            bind(dao::Value::text(pattern), "'" + pattern + "'");
        } else if (vt == com::VT_DATE || vt == com::VT_R8) {
            // A floating-point value is treated as a date too, so it compares by whole days.
            auto day = dayBounds(r.value);
            if (!day) return;
            const std::string c = " " + column;
            auto start = [&] { bind(dao::Value::real(day->start), "#" + day->startText + "#"); };
            auto end = [&] { bind(dao::Value::real(day->end), "#" + day->endText + "#"); };
            switch (sign) {
            // In brackets: joined by AND to another condition, the day's two sides must stay one.
            case spotdir::IS_NE: condition = " (" + c + " < ? OR" + c + " > ? )"; start(); end(); break;
            case spotdir::IS_EQ: condition = c + " >= ? AND" + c + " <= ?"; start(); end(); break;
            // Before the day means before its first second and after it means past its last, so LT
            // and GE use the start, LE and GT the end.
            case spotdir::IS_LT: condition = c + " < ?"; start(); break;
            case spotdir::IS_LE: condition = c + " <= ?"; end(); break;
            case spotdir::IS_GT: condition = c + " > ?"; end(); break;
            case spotdir::IS_GE: condition = c + " >= ?"; start(); break;
            default: return;
            }
        } else {
            // The sign is the index, so the signs that get here must run from 0 to 5 in this
            // order.
            static constexpr const char* kOperators[] = {"!=", "=", "<", "<=", ">", ">="};
            condition = " " + column + " " + kOperators[sign] + " ?";
            if (vt == com::VT_I2 || vt == com::VT_I4) {
                const int64_t n = vt == com::VT_I2 ? r.value.iVal : r.value.lVal;
                bind(dao::Value::integer(n), std::to_string(n));
            } else if (vt == com::VT_CY) {
                bind(dao::Value::currency(r.value.cyVal.int64), com::currencyText(r.value.cyVal));
            } else {
                const std::string value = variantText(r.value);
                bind(dao::Value::text(value), "'" + value + "'");
            }
        }
        // Joined last, so a condition given up above leaves no stray AND or OR behind.
        conjunction(text, r.orFlag);
        text += condition;
    }

    static void around(std::string& text, const Restriction& r) {
        spotdirs::AroundBounds b = spotdirs::aroundBounds(r.longitude, r.latitude, static_cast<int32_t>(r.radius));
        // A box without width or height adds no condition, and the others decide alone.
        if (b.longitudeLow == b.longitudeHigh || b.latitudeLow == b.latitudeHigh) return;
        conjunction(text, r.orFlag);
        spotdirs::appendAroundCondition(text, b, "longitude", "latitude");
    }
};

}  // namespace

std::optional<std::string> mappedColumn(std::string_view property) {
    for (const Mapping& m : kFixedColumns)
        if (m.property == property) return std::string(m.column);
    for (const Mapping& m : kNumberedColumns) {
        if (!property.starts_with(m.property)) continue;
        std::string_view digits = property.substr(m.property.size());
        // "TextField10" gives text10; "TextField", "TextField0" and "TextField11" give nothing.
        if (digits == "10" || (digits.size() == 1 && digits[0] >= '1' && digits[0] <= '9'))
            return std::string(m.column) + std::string(digits);
    }
    return std::nullopt;
}

// Only the first condition counts, and only as an equality with a text. Anything else leaves the
// choice at the defaults of SearchTables.
SearchTables searchTables(const spotdirs::RestrictionList& set) {
    if (set.items.empty()) return {};
    const Restriction& first = set.items.front();
    if (first.kind != spotdir::RT_PR || com::bstrView(first.name.get()) != "SpotType" || first.sign != spotdir::IS_EQ ||
        first.value.type() != com::VT_BSTR)
        return {};
    const std::string_view value = com::bstrView(first.value.bstrVal);
    if (value == "Spot") return {true, false};
    if (value == "Object") return {false, true};
    return {};
}

// No value means that the table cannot answer the set, whereas an empty clause matches all its
// rows.
std::optional<RecordWhere> recordWhere(const spotdirs::RestrictionList& set,
                                       const std::function<bool(std::string_view)>& isColumn) {
    Builder b{isColumn, {}};
    b.out.query.sql = b.members(set.items);
    if (b.failed) return std::nullopt;
    return std::move(b.out);
}

spotdirs::BoundQuery recordQuery(std::string_view table, const RecordWhere& where, bool count) {
    spotdirs::BoundQuery q{std::string(count ? "SELECT count(*) FROM " : "SELECT * FROM ") + std::string(table),
                           where.query.parameters};
    // The clause begins with its own space, so none follows WHERE.
    if (!where.query.sql.empty()) q.sql += " WHERE" + where.query.sql;
    return q;
}

std::string renderRecordQuery(const spotdirs::BoundQuery& query, const std::vector<std::string>& shown) {
    std::string out;
    std::size_t next = 0;
    // Inserted literals are not scanned again, so a question mark inside one does not use up the
    // next.
    for (char c : query.sql) {
        if (c == '?' && next < shown.size()) out += shown[next++];
        else out += c;
    }
    return out;
}

}  // namespace recorddir
