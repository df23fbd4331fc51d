#include "programkit/store_message.h"

#include "platform/ipc/runtime_folder.h"

#include <sys/statvfs.h>

#include <cerrno>
#include <filesystem>

namespace torvek {

std::string StoreNotWrittenText(std::string_view sentence, registry::Root root, registry::Status status) {
    const std::filesystem::path store = registry::storePath(root);
    const auto reason = [&]() -> std::string {
        switch (status) {
        case registry::ERROR_DISK_FULL: return ipc::systemErrorText(ENOSPC);
        case registry::ERROR_ACCESS_DENIED: {
            // The store says the same for a file this user may not write and for a read-only home.
            struct statvfs volume {};
            const bool readOnly = ::statvfs(store.parent_path().c_str(), &volume) == 0 && (volume.f_flag & ST_RDONLY);
            return ipc::systemErrorText(readOnly ? EROFS : EACCES);
        }
        case registry::ERROR_BADDB: return "ファイルが壊れています";
        case registry::ERROR_CANTREAD: return "ファイルを読めません";
        default: return "ファイルに書き込めません";
        }
    };
    return ipc::fileMessage(sentence, store.string(), reason());
}

}  // namespace torvek
