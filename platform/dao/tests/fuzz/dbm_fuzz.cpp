// Fuzz entry for .dbm files: the input is a packed folder (testing/fuzz/fuzz_support.h) whose
// "main.dbm" is opened for reading, so that linked tables can point at the other files. Every
// table and stored query is listed, described and read record by record. Damaged bytes and
// hostile schemas must end in the layer's Error, never in a crash or another exception. The tests
// replay the checked-in corpus (make_corpus.cpp writes it).
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "testing/fuzz/fuzz_support.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

// Reads up to a bounded number of records and every field of each.
void readAll(dao::Database& db, const std::string& source) {
    try {
        auto rs = db.openRecordset(source, dao::kOpenDynaset);
        rs->recordCount();
        for (int n = 0; n < 256 && !rs->eof(); ++n, rs->moveNext()) {
            for (int f = 0; f < rs->fieldCount() && f < 256; ++f) {
                rs->field(f);
                rs->value(f);
                rs->rawValue(f);
            }
        }
        if (!rs->bof() || !rs->eof()) rs->moveLast();
    } catch (const dao::Error&) {
        // a table or query that cannot be read is reported, and the next one is read
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::filesystem::path folder = torvek_fuzz::scratchFolder() / "dbm";
    torvek_fuzz::unpackFolder(data, size, folder);
    try {
        auto db = dao::Database::open(folder / "main.dbm", false, true);
        db->locale();
        for (const std::string& table : db->tableNames()) {
            try {
                db->tableDef(table);
            } catch (const dao::Error&) {
            }
            readAll(*db, table);
        }
        for (const std::string& query : db->queryNames()) readAll(*db, query);
    } catch (const dao::Error&) {
        // not a database, or one too damaged to open
    }
    return 0;
}
