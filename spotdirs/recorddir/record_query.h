#pragma once
// The user database search's query: a restriction set turned into the WHERE text shared by the
// spot and object tables of a .dbm file. Every value is bound; a property name outside the fixed
// map is used as a column only when the table being queried has a column of that exact name.
#include "spotdirs/common/level_tree.h"
#include "spotdirs/common/restriction_copy.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace recorddir {

// The column a property names in the map (exact, case-sensitive), or nothing.
std::optional<std::string> mappedColumn(std::string_view property);

// Which of the two tables a search reads.
struct SearchTables {
    bool spots = true;
    bool objects = true;
};
// A leading "SpotType" IS_EQ restriction narrows the search: "Spot" to spots, "Object" to objects;
// any other value, or none, reads both.
SearchTables searchTables(const spotdirs::RestrictionList& set);

// The conditions, each starting with a space, and the literal each bound value stands for (dates
// as #MM/DD/YYYY H:M:S#), for the rendering the tests compare.
struct RecordWhere {
    spotdirs::BoundQuery query;
    std::vector<std::string> shown;
};

// Nothing when a property is neither mapped nor a column of the table (`isColumn`).
std::optional<RecordWhere> recordWhere(const spotdirs::RestrictionList& set,
                                       const std::function<bool(std::string_view)>& isColumn);

// "SELECT count(*) FROM <table>" or "SELECT * FROM <table>", with " WHERE" and the conditions.
spotdirs::BoundQuery recordQuery(std::string_view table, const RecordWhere& where, bool count);

// The query text with each value put back as the literal it stands for.
std::string renderRecordQuery(const spotdirs::BoundQuery& query, const std::vector<std::string>& shown);

}  // namespace recorddir
