#pragma once
// The user queries: searches the user saved under a name of their choice, stored queries whose SQL
// selects spots (CUserSpotQuery) or objects (CUserObjectQuery) by the object's search term, built
// with the term operations of CMwQuery. The record controls name them "TKSpot/..." and
// "TKObject/..."; the names are taken here whole. Deleting one is CMwQuery::DeleteQuery.
//
// The SQL: "SELECT spot.*" CR LF, "FROM attrib INNER JOIN spot ON attrib.attrib_id = spot.attrib_id"
// CR LF, "WHERE (term)" CR LF when there is a term, "ORDER BY spot.name" (no semicolon); for
// objects "SELECT object.*", "FROM object", the same WHERE line and "ORDER BY object.name".
#include "reclib/object_query.h"
#include "reclib/spot_query.h"

#include <cstdint>
#include <string>

namespace reclib {

class RECLIB_EXPORT CUserSpotQuery : public CSpotQuery {
public:
    CUserSpotQuery();
    // The length of the SQL the save operations would store now, in code-page-932 bytes (a
    // double-byte character counts 2): the record controls refuse 1024 or more.
    Result GetSQLLength(int32_t& length);
    // Stores a new query of the name with that SQL. One of the same name is replaced only once the
    // new SQL is accepted; a refused SQL gives kDataAccessError and leaves it.
    Result CreateUserQuery(const std::string& name);
    // Gives the stored query of the name that SQL, and makes the name the object's query name;
    // a name that is not stored, or a refused SQL, changes nothing and gives kDataAccessError.
    Result UpdateUserQuery(const std::string& name);
    std::string UserSQL() const;
};

class RECLIB_EXPORT CUserObjectQuery : public CObjectQuery {
public:
    CUserObjectQuery();
    Result GetSQLLength(int32_t& length);
    Result CreateUserQuery(const std::string& name);
    Result UpdateUserQuery(const std::string& name);
    std::string UserSQL() const;
};

}  // namespace reclib
