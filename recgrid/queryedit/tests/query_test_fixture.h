/*
 * Opens a newly made spot database before each test and closes it on the shared engine afterwards.
 * SetUp fills both field lists from the open connection, so the tests and the static helpers
 * depend on it having succeeded. The string constants supply the fixed SQL around a bare
 * condition, so expected texts need to spell out only the condition.
 */
#pragma once
// A database of the spot database fixture opened by the process's engine, and what the query
// editor's tests read back from it.
#include "recgrid/engine/dbm_engine.h"
#include "recgrid/engine/dbm_engine_ctrl.h"
#include "recgrid/queryedit/query_rows.h"

#include "platform/com/object.h"
#include "platform/dao/database.h"
#include "platform/dao/querydef.h"
#include "reclib/mwdb_interface.h"
#include "testing/data_root.h"
#include "testing/spotdb/spot_db.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace queryedit_testing {

// Ends with a line break, so WHERE or ORDER BY follows directly; kTail starts with one because the
// WHERE line has none.
inline const std::string kHead = "SELECT spot.*\r\nFROM attrib INNER JOIN spot ON attrib.attrib_id = spot.attrib_id\r\n";
inline const std::string kTail = "\r\nORDER BY spot.name";
inline std::string spotSql(const std::string& condition) { return kHead + "WHERE (" + condition + ")" + kTail; }

class OpenDatabaseTest : public ::testing::Test {
protected:
    // The database must be open before the tables are read; a failed ASSERT returns at once and
    // leaves the field lists empty.
    void SetUp() override {
        db = torvek_testing::makeSpotDb((torvek_testing::dataRoot() / "spots.dbm").string());
        ASSERT_EQ(ctrl->openDB(db.path), 0);
        spotFields = recgrid::offeredFields(connection().GetSpotTable(), true);
        objectFields = recgrid::offeredFields(connection().GetObjectTable(), false);
    }
    void TearDown() override { engine().CloseDB(); }
    static recgrid::CDBMEngine& engine() { return recgrid::CDBMEngine::instance(); }
    static reclib::CMWDBInterface& connection() { return engine().connection(); }
    static dao::Database& database() {
        dao::Database* d = nullptr;
        connection().GetDaoDatabase(d);
        return *d;
    }
    static bool stored(const std::string& name) {
        for (const auto& n : database().queryNames()) {
            if (n == name) return true;
        }
        return false;
    }
    // The result is dereferenced at once, so pass a name that stored() finds.
    static std::string storedSql(const std::string& name) { return database().queryDef(name)->sql(); }
    static std::vector<std::string> storedNames() { return database().queryNames(); }

    com::Ptr<recgrid::DBMEngineCtrl> ctrl = com::make<recgrid::DBMEngineCtrl>();
    torvek_testing::SpotDb db;
    std::vector<recgrid::QueryField> spotFields, objectFields;
};

}  // namespace queryedit_testing
