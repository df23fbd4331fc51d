// A second process for the exclusive-use tests: opens the database as told, writes "ok" or the
// error number to stdout, then holds the database until its stdin closes.
#include "platform/dao/database.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const bool exclusive = std::strcmp(argv[2], "exclusive") == 0;
    const bool readOnly = std::strcmp(argv[2], "read") == 0;
    std::unique_ptr<dao::Database> db;
    std::string answer = "ok\n";
    try {
        db = dao::Database::open(argv[1], exclusive, readOnly);
    } catch (const dao::Error& e) {
        answer = std::to_string(e.number()) + "\n";
    }
    if (::write(1, answer.data(), answer.size()) < 0) return 3;
    char c;
    while (::read(0, &c, 1) > 0) {
    }
    return 0;
}
