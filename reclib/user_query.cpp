// Behaviour the callers leave open, decided here:
// - A query of the same name is replaced only once the new SQL is accepted, and UpdateUserQuery
//   of a name that is not stored changes nothing (CMwQuery::StoreNewQuery, RewriteStoredQuery).
// - A character with no code-page-932 code counts as a double-byte one in GetSQLLength.
// - The user queries read records as the other spot and object queries do once the connection
//   has given them the kind table and link query.
#include "reclib/user_query.h"

#include "platform/text/cp932.h"

namespace reclib {

namespace {
// A double-byte stand-in for a character without a code, so that it counts 2.
constexpr char16_t kNoCodeStandIn = u'\u3013';

std::string userSql(const char* select, const char* from, const std::string& term, const char* order) {
    std::string sql = std::string(select) + from;
    if (!term.empty()) sql += "WHERE (" + term + ")\r\n";
    return sql + order;
}

Result lengthOf(const std::string& sql, int32_t& length) {
    return guarded([&] {
        length = static_cast<int32_t>(text::utf8ToCp932(sql, kNoCodeStandIn).size());
        return kOk;
    });
}

}  // namespace

CUserSpotQuery::CUserSpotQuery() : CSpotQuery(std::string()) {}

std::string CUserSpotQuery::UserSQL() const {
    return userSql("SELECT spot.*\r\n", "FROM attrib INNER JOIN spot ON attrib.attrib_id = spot.attrib_id\r\n",
                   SearchTerm(), "ORDER BY spot.name");
}

Result CUserSpotQuery::GetSQLLength(int32_t& length) { return lengthOf(UserSQL(), length); }

Result CUserSpotQuery::CreateUserQuery(const std::string& name) { return StoreNewQuery(name, UserSQL()); }

Result CUserSpotQuery::UpdateUserQuery(const std::string& name) { return RewriteStoredQuery(name, UserSQL()); }

CUserObjectQuery::CUserObjectQuery() : CObjectQuery(std::string()) {}

std::string CUserObjectQuery::UserSQL() const {
    return userSql("SELECT object.*\r\n", "FROM object\r\n", SearchTerm(), "ORDER BY object.name");
}

Result CUserObjectQuery::GetSQLLength(int32_t& length) { return lengthOf(UserSQL(), length); }

Result CUserObjectQuery::CreateUserQuery(const std::string& name) { return StoreNewQuery(name, UserSQL()); }

Result CUserObjectQuery::UpdateUserQuery(const std::string& name) { return RewriteStoredQuery(name, UserSQL()); }

}  // namespace reclib
