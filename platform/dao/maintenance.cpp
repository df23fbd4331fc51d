// Compaction and the integrity check of closed databases.
#include "platform/dao/database.h"

#include "platform/dao/database_impl.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <random>

namespace fs = std::filesystem;

namespace dao {

void compactDatabase(const fs::path& source, const fs::path& destination, const std::string&, int32_t,
                     const std::string&) {
    std::error_code ec;
    if (fs::exists(destination, ec) || fs::is_symlink(destination, ec)) throw Error(kDatabaseExists, destination.string());
    // Exclusive use: nobody may change the source while it is copied.
    auto src = Database::open(source, true, true);
    const fs::path dir = destination.has_parent_path() ? destination.parent_path() : fs::path(".");
    std::random_device rd;
    const fs::path temp = dir / (".~" + destination.filename().string() + "." + std::to_string(rd()) + ".tmp");
    try {
        // write-check program: the engine writes the copy to a temporary beside, synced and linked in only whole
        detail::Statement vacuum(src->impl().connection(), "VACUUM INTO ?");
        vacuum.bindText(1, temp.string());
        vacuum.step();
        src->close();
        // The copy reaches the disc before it takes the destination's name, and the name is
        // taken only if it is still free: the destination is whole or absent.
        const int fd = ::open(temp.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::fsync(fd) != 0) {
            if (fd >= 0) ::close(fd);
            throw Error(kDiskIo, temp.string());
        }
        ::close(fd);
        // write-check rename: a compacted database linked into place only where no file is (never over one)
        if (::link(temp.c_str(), destination.c_str()) != 0) {
            throw Error(errno == EEXIST ? kDatabaseExists : kDiskIo, destination.string());
        }
        // write-check remove: the compaction's temporary, once linked into place
        fs::remove(temp, ec);
    } catch (...) {
        // write-check remove: the compaction's temporary, after a failure that is thrown
        fs::remove(temp, ec);
        throw;
    }
}

void repairDatabase(const fs::path& path) {
    auto db = Database::open(path, true, true);
    detail::Statement check(db->impl().connection(), "PRAGMA integrity_check");
    std::string report;
    while (check.step()) {
        const std::string line = check.columnText(0);
        if (line != "ok") report += (report.empty() ? "" : "; ") + line;
    }
    if (!report.empty()) throw Error(kDamaged, report);
}

}  // namespace dao
