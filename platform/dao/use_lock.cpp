// Exclusive use of a database across processes.
//
// Every connection holds the database's lock shared; an exclusive connection holds it
// exclusively. The lock is keyed by the file's device and inode, so every spelling of a path
// meets it, and it belongs to the connection's open file description, so two connections of one
// process exclude each other as two processes do. SQLite's own locks on the database file are
// never touched.
#include "platform/dao/database_impl.h"
#include "platform/dao/errors.h"

#include <sys/stat.h>

namespace dao::detail {

void takeUseLock(ipc::NamedLock& lock, const std::filesystem::path& file, bool exclusive) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) throw Error(kFileNotFound, file.string());
    const auto mode = exclusive ? ipc::FileLock::Mode::Exclusive : ipc::FileLock::Mode::Shared;
    if (lock.acquire(ipc::NamedLock::nameOfFile("dao", st.st_dev, st.st_ino), mode)) return;
    if (!lock.error().empty()) throw Error(kDiskIo, lock.error());
    throw Error(kInUse, file.string());
}

}  // namespace dao::detail
