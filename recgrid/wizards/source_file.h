#pragma once
// Reading an import source whole, for the wizard's checks, its source tree and the field matching
// dialog: each reads the file again, so a source changed or removed meanwhile is seen as it is now.
#include <string>

namespace recgrid {

// The file's bytes; false when it cannot be opened or read.
bool readSourceFile(const std::string& path, std::string& bytes);

}  // namespace recgrid
