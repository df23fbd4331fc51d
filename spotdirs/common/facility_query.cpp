#include "spotdirs/common/facility_query.h"

#include "geostore/coord_unit.h"
#include "geostore/geodesy.h"
#include "platform/com/exceptions.h"
#include "platform/text/utf.h"
#include "spotdirs/common/digits.h"

#include <cmath>

namespace spotdirs {

namespace {

// The constants of the Bessel ellipsoid and of the unit (1/256 arc-second) as the data was made
// with; pi is written out to the same ten places so that the bounds land on the same integers.
constexpr double kPi = 3.141592654;
constexpr double kUnitToDegree = 1.0 / geostore::kUnitsPerDegree;
constexpr double kDegreeToRadianFactor = 0.005555555555555556;  // 1 / 180
constexpr double kSemiMajorAxis = 6377397.155;
constexpr double kEccentricitySquared = 0.00669447;

constexpr std::string_view kPointColumns[] = {
    "L1", "L2", "L3", "L4", "L5", "L6", "L7", "L8", "Name", "NamePronounce", "Address", "AddressPronounce",
    "ZipCode", "Tel", "Fax", "URL", "Mail", "Description", "TK99GenreCode", "TK99SearchGenreCode", "Longitude",
    "Latitude", "PrefCode", "AreaCode", "HighwayCode", "MeshCode"};

std::string valueText(const com::Variant& v) {
    if (v.type() == com::VT_BSTR) return std::string(com::bstrView(v.bstrVal));
    if (v.type() == com::VT_EMPTY || v.type() == com::VT_NULL) return {};
    try {
        com::Variant text = v.convertedTo(com::VT_BSTR);
        return std::string(com::bstrView(text.bstrVal));
    } catch (const com::OleException&) {
        return {};  // a value that has no text form searches nothing
    }
}

// Digits of the three sets and the signs # and * (also full width), each as its ASCII form.
std::string telephoneCharacters(std::string_view text) {
    std::string out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        char32_t c = text::nextCodePoint(text, pos);
        if (auto d = digitValue(c)) out.push_back(static_cast<char>('0' + *d));
        else if (c == U'#' || c == U'＃') out.push_back('#');
        else if (c == U'*' || c == U'＊') out.push_back('*');
    }
    return out;
}

// A number given as a number is compared as one (its text after the property's adjustment).
dao::Value integerOrText(const std::string& value) {
    std::size_t start = value.starts_with('-') ? 1 : 0;
    if (value.size() == start || value.size() - start > 18) return dao::Value::text(value);
    for (std::size_t i = start; i < value.size(); ++i)
        if (value[i] < '0' || value[i] > '9') return dao::Value::text(value);
    return dao::Value::integer(std::stoll(value));
}

// A genre code of a whole level (TK010000, TK010100) searched as the prefix of its used levels; a
// top-level code (TK01, as the text search's genre list gives it, or TK010000) is compared with the
// column that holds the top level alone.
void adjustGenreCode(std::string& column, std::string& value) {
    if (text::codePointCount(value) == 4) {
        column = "TK99SearchGenreCode";
        return;
    }
    if (text::codePointCount(value) != 8 || !value.ends_with("00")) return;
    value.resize(value.size() - 2);
    if (value.substr(4, 2) == "00") value.resize(4);
    if (value.size() == 4) column = "TK99SearchGenreCode";
}

struct Builder {
    BoundQuery out;
    bool failed = false;

    static void conjunction(std::string& text, int32_t orFlag) {
        if (!text.empty()) text += orFlag ? " OR" : " AND";
    }

    // The conditions of a set's members, in a text of their own.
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

    void nested(std::string& text, const Restriction& r) {
        std::string inner = members(r.members);
        if (inner.empty()) return;  // nothing inside: no brackets either
        conjunction(text, r.orFlag);
        text += " (" + inner + " )";
    }

    void property(std::string& text, const Restriction& r) {
        std::string value = valueText(r.value);
        if (value.empty()) return;
        auto known = pointColumn(com::bstrView(r.name.get()));
        if (!known) {
            failed = true;
            return;
        }
        std::string column(*known);
        spotdir::IS sign = r.sign;
        if (column == "Name" || column == "NamePronounce") {
            sign = spotdir::IS_BEGIN;
        } else if (column == "ZipCode") {
            digitsOnly(value);
        } else if (column == "Tel" || column == "Fax") {
            value = telephoneCharacters(value);
            if (value.empty()) value.assign(1, '0');  // GCC 12 takes assigning "0" for an overflowing copy
        } else if (column == "TK99GenreCode") {
            adjustGenreCode(column, value);
        }
        static constexpr const char* kOperators[] = {"!=", "=", "<", "<=", ">", ">="};
        std::string condition;
        dao::Value bound;
        const bool number = r.value.type() == com::VT_I4;
        if (sign >= spotdir::IS_NE && sign <= spotdir::IS_GE) {
            condition = " " + column + " " + kOperators[sign] + " ?";
            bound = number ? integerOrText(value) : dao::Value::text(value);
        } else if (sign == spotdir::IS_MATCH) {
            condition = " " + column + " = ?";
            bound = dao::Value::text(value);
        } else if (sign == spotdir::IS_CONTAIN) {
            condition = " " + column + " LIKE ?";
            bound = dao::Value::text(likeContaining(value));
        } else if (sign == spotdir::IS_BEGIN) {
            condition = " " + column + " LIKE ?";
            bound = dao::Value::text(likeBeginning(value));
        } else {
            return;  // no comparison of that kind: nothing, not even a conjunction
        }
        conjunction(text, r.orFlag);
        text += condition;
        out.parameters.push_back(std::move(bound));
    }

    static void around(std::string& text, const Restriction& r) {
        AroundBounds b = aroundBounds(r.longitude, r.latitude, static_cast<int32_t>(r.radius));
        if (b.longitudeLow == b.longitudeHigh || b.latitudeLow == b.latitudeHigh) return;
        conjunction(text, r.orFlag);
        appendAroundCondition(text, b, "Longitude", "Latitude");
    }
};

}  // namespace

void appendAroundCondition(std::string& text, const AroundBounds& b, std::string_view longitude,
                           std::string_view latitude) {
    // Appended piece by piece: GCC 12 takes the inlined concatenation of a temporary for an
    // out-of-bounds copy.
    auto bound = [&](int32_t high, std::string_view column, int32_t low) {
        text += std::to_string(high);
        text += " > ";
        text += column;
        text += " AND ";
        text += column;
        text += " > ";
        text += std::to_string(low);
    };
    text += ' ';
    bound(b.longitudeHigh, longitude, b.longitudeLow);
    text += " AND  ";
    bound(b.latitudeHigh, latitude, b.latitudeLow);
}

AroundBounds aroundBounds(int32_t longitude, int32_t latitude, int32_t radius) {
    const double lonDeg = longitude * kUnitToDegree;
    const double latDeg = latitude * kUnitToDegree;
    const double phi = kPi * latDeg * kDegreeToRadianFactor;
    const double w = 1 - kEccentricitySquared * std::sin(phi) * std::sin(phi);
    const double dLonDeg = radius / ((kSemiMajorAxis * std::cos(phi) / std::sqrt(w)) * kPi * kDegreeToRadianFactor);
    const double m = kSemiMajorAxis * (1 - kEccentricitySquared) / std::pow(w, 1.5);
    const double dLatSec = radius / (m * kPi * 1.5432098765432098e-06);
    AroundBounds b;
    b.longitudeLow = static_cast<int32_t>((lonDeg - dLonDeg) * geostore::kUnitsPerDegree);
    b.longitudeHigh = static_cast<int32_t>((lonDeg + dLonDeg) * geostore::kUnitsPerDegree);
    b.latitudeLow = static_cast<int32_t>((latDeg * 3600 - dLatSec) * geostore::kUnitsPerSecond);
    b.latitudeHigh = static_cast<int32_t>((latDeg * 3600 + dLatSec) * geostore::kUnitsPerSecond);
    return b;
}

int32_t hubenyDistance(int32_t longitude1, int32_t latitude1, int32_t longitude2, int32_t latitude2) {
    return static_cast<int32_t>(geodesy::hubenyMetres(longitude1, latitude1, longitude2, latitude2));
}

std::optional<std::string_view> pointColumn(std::string_view property) {
    for (std::string_view c : kPointColumns)
        if (c == property) return c;
    return std::nullopt;
}

std::optional<BoundQuery> whereText(const RestrictionList& set) {
    Builder b;
    b.out.sql = b.members(set.items);
    if (b.failed) return std::nullopt;
    return std::move(b.out);
}

std::optional<BoundQuery> facilityQuery(const RestrictionList& set, bool count) {
    auto where = whereText(set);
    if (!where) return std::nullopt;
    BoundQuery q{count ? "SELECT count(*) FROM Point" : "SELECT * FROM Point", std::move(where->parameters)};
    if (!where->sql.empty()) q.sql += " WHERE" + where->sql;
    return q;
}

const Restriction* firstAroundRestriction(const RestrictionList& set) {
    for (const Restriction& r : set.items)
        if (r.kind == spotdir::RT_AR) return &r;
    return nullptr;
}

}  // namespace spotdirs
