// A second process for the connection tests: opens the database given by its first argument with
// a user's connection ("open") or a partner connection ("convert"), writes the result as a decimal
// line, then reads commands from stdin: "close" closes and writes the close's result, "open"
// opens again and writes its result. It ends when stdin closes (its connection closing with it).
#include "reclib/mwdb_interface.h"

#include <cstring>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const std::string path = argv[1];
    const bool partner = std::strcmp(argv[2], "convert") == 0;
    reclib::CMWDBInterface connection;
    reclib::CMwConvert convert;
    const auto open = [&] { return partner ? convert.OpenDB(path) : connection.OpenDB(path, 0); };
    const auto close = [&] { return partner ? convert.CloseDB() : connection.CloseDB(); };
    std::cout << open() << std::endl;
    for (std::string command; std::getline(std::cin, command);) {
        if (command == "close") std::cout << close() << std::endl;
        else if (command == "open") std::cout << open() << std::endl;
    }
    return 0;
}
