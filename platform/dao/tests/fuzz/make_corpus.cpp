// Writes the .dbm fuzz seed corpus into the folder named on the command line: databases made by
// the database library from the tests' schemas (every field type with rows, keywords, a stored
// query, a linked table and its source), the same with hostile schemas written straight into the
// metadata (links to the database itself, to a text file, outside the folder; absurd field
// types and sizes; a stored query that is no SQL, a view on itself) and damaged copies (cut, bytes
// overwritten, empty, not a database). Each seed is a packed folder whose "main.dbm" is opened.
//   build: cmake --build build --target dbm_fuzz_corpus
//   run:   build/platform/dao/tests/dbm_fuzz_corpus platform/dao/tests/fuzz/corpus
#include "platform/dao/database.h"
#include "platform/dao/querydef.h"
#include "platform/dao/recordset.h"
#include "platform/dao/tests/test_schema.h"
#include "testing/fuzz/fuzz_support.h"

#include <sqlite3.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

namespace fs = std::filesystem;
using torvek_fuzz::overwrite;
using namespace dao;
using namespace dao_test;

namespace {

fs::path work;

void sql(const fs::path& file, const std::string& text) {
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    char* message = nullptr;
    if (sqlite3_exec(db, text.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        std::fprintf(stderr, "%s: %s\n", text.c_str(), message ? message : "?");
        std::exit(1);
    }
    sqlite3_close(db);
}

// A fresh folder with main.dbm (every type, keywords, a query) and source.dbm (keywords).
fs::path baseFolder() {
    const fs::path folder = work / "seed";
    fs::remove_all(folder);
    fs::create_directories(folder);
    {
        auto source = Database::create(folder / "source.dbm");
        source->appendTableDef(keywordTable());
        auto rs = source->openRecordset("keyword", kOpenDynaset);
        for (const char* w : {"計画", "重要"}) {
            rs->addNew();
            rs->setValue("keyword", com::Variant(w));
            rs->update();
        }
    }
    auto db = Database::create(folder / "main.dbm");
    db->appendTableDef(everyTypeTable());
    db->appendTableDef(keywordTable());
    auto rs = db->openRecordset("Sample", kOpenDynaset);
    for (int i = 0; i < 3; ++i) {
        rs->addNew();
        rs->setValue("flag", com::Variant(i % 2 == 0));
        rs->setValue("long_num", com::Variant(int32_t(i * 1000)));
        rs->setValue("double_num", com::Variant(i * 0.5));
        rs->setValue("name", com::Variant("名前 " + std::to_string(i)));
        rs->setValue("memo", com::Variant(std::string(300, 'm')));
        rs->update();
    }
    rs.reset();
    db->createQueryDef("spot_list", "SELECT keyword.*\r\nFROM keyword;");  // a name stores it
    TableDef link;
    link.name = "linked";
    link.sourceTableName = "keyword";
    link.connect = ";DATABASE=source.dbm;";
    db->appendTableDef(link);
    return folder;
}

void seed(const fs::path& corpus, const std::string& name, const std::function<void(const fs::path&)>& change) {
    const fs::path folder = baseFolder();
    change(folder);
    // Only the seeds about links keep the source file; the others stay small.
    if (name.find("link") == std::string::npos) fs::remove(folder / "source.dbm");
    torvek_fuzz::writePackedSeed(corpus, name, folder);
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path corpus = torvek_fuzz::corpusFolder(argc, argv);
    if (corpus.empty()) return 2;
    work = torvek_fuzz::scratchFolder();

    seed(corpus, "tables-query-link", [](const fs::path&) {});
    seed(corpus, "link-to-itself", [](const fs::path& f) {
        sql(f / "main.dbm", "UPDATE _dao_tables SET connect=';DATABASE=main.dbm;' WHERE name='linked'");
    });
    seed(corpus, "link-to-text", [](const fs::path& f) {
        std::ofstream(f / "notes.txt") << "SQLite format 3 in words only\n";
        sql(f / "main.dbm", "UPDATE _dao_tables SET connect=';DATABASE=notes.txt;' WHERE name='linked'");
    });
    seed(corpus, "link-outside", [](const fs::path& f) {
        sql(f / "main.dbm", "UPDATE _dao_tables SET connect=';DATABASE=../../../etc/passwd;' WHERE name='linked';"
                            "INSERT INTO _dao_tables VALUES('nowhere', ';DATABASE=', NULL)");
    });
    seed(corpus, "absurd-fields", [](const fs::path& f) {
        sql(f / "main.dbm", "UPDATE _dao_fields SET type=999, size=-5, ordinal=100000 WHERE name='flag';"
                            "UPDATE _dao_fields SET size=2147483647 WHERE name='name';"
                            "INSERT INTO _dao_fields(table_name, name, type) VALUES('ghost', 'g', 10);"
                            "INSERT INTO _dao_tables VALUES('ghost', NULL, NULL)");
    });
    seed(corpus, "hostile-queries", [](const fs::path& f) {
        sql(f / "main.dbm", "INSERT INTO _dao_queries VALUES('garbage', 'SELEKT * FRUM');"
                            "INSERT INTO _dao_queries VALUES('action', 'DELETE FROM keyword');"
                            "INSERT INTO _dao_queries VALUES('deep', 'SELECT * FROM spot_list');"
                            "CREATE VIEW selfish AS SELECT 1 AS x; DROP VIEW selfish;"
                            "CREATE VIEW loop1 AS SELECT * FROM keyword;");
    });
    seed(corpus, "no-metadata", [](const fs::path& f) {
        sql(f / "main.dbm", "DROP TABLE _dao_fields; DROP TABLE _dao_tables; DROP TABLE _dao_queries");
    });
    seed(corpus, "cut-in-half", [](const fs::path& f) {
        fs::resize_file(f / "main.dbm", fs::file_size(f / "main.dbm") / 2);
    });
    seed(corpus, "header-overwritten", [](const fs::path& f) { overwrite(f / "main.dbm", 16, std::string(32, '\xff')); });
    seed(corpus, "page-overwritten", [](const fs::path& f) { overwrite(f / "main.dbm", 4096 + 8, std::string(64, '\x7f')); });
    seed(corpus, "empty-file", [](const fs::path& f) { fs::resize_file(f / "main.dbm", 0); });
    seed(corpus, "not-a-database", [](const fs::path& f) {
        fs::remove(f / "main.dbm");
        std::ofstream(f / "main.dbm") << "[Torvek2]\nthis is an ini file\n";
    });
    return 0;
}
