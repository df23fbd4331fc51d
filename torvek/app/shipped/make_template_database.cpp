// torvek-template-database <file>
// Writes the template user database ("System.dbm") that new databases are copied from; the build
// runs it into its system folder.
#include "torvek/app/shipped/template_database.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <file>\n", argv[0]);
        return 2;
    }
    const std::string failed = torvek::WriteTemplateDatabase(argv[1]);
    if (!failed.empty()) {
        std::fprintf(stderr, "%s: %s\n", argv[0], failed.c_str());
        return 1;
    }
    return 0;
}
