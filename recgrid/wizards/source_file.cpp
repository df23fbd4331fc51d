/*
 * Reads a whole file in binary mode, so line ends and encoding reach the callers unchanged.
 */
#include "recgrid/wizards/source_file.h"

#include <fstream>
#include <sstream>

namespace recgrid {

bool readSourceFile(const std::string& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream out;
    out << in.rdbuf();
    if (in.bad()) return false;
    // Assigned last, so a failure leaves the caller's string alone. An empty file succeeds with no
    // bytes.
    bytes = out.str();
    return true;
}

}  // namespace recgrid
