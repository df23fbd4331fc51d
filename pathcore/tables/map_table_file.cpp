/*
 * Finds a table through the controller's directory and copies its bytes out of the file. On
 * failure `bytes` is left empty, so a caller cannot mistake a partial read for a table.
 */
#include "pathcore/tables/map_table_file.h"

#include "geofetch/tkcontrol/ctl_core.h"

#include <fstream>
#include <new>
#include <string>

namespace pathcore {

bool readMapTable(const TKCtlCore& controller, uint32_t tag, std::vector<uint8_t>& bytes) {
    bytes.clear();
    std::string path;
    uint32_t offset = 0;
    uint32_t size = 0;
    if (!controller.opGetTable(tag, &path, &offset, &size)) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    in.seekg(0, std::ios::end);
    // A failed seek or tell gives -1, which the next test catches before the cast to unsigned.
    const std::streamoff fileSize = in.tellg();
    if (fileSize < 0 || static_cast<uint64_t>(fileSize) <= offset) return false;
    // Never allocate more than the file can fill, whatever the directory claims.
    const uint64_t available = static_cast<uint64_t>(fileSize) - offset;
    // With the table at 4096, a listed size of 2048 and a file of 5000 bytes, 904 bytes are read.
    const size_t length = static_cast<size_t>(available < size ? available : size);
    if (length == 0) return false;
    try {
        bytes.resize(length);
    } catch (const std::bad_alloc&) {
        bytes.clear();
        return false;
    }
    in.seekg(static_cast<std::streamoff>(offset), std::ios::beg);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(length));
    // A short read is refused as a whole.
    if (in.gcount() != static_cast<std::streamsize>(length)) {
        bytes.clear();
        return false;
    }
    return true;
}

}  // namespace pathcore
