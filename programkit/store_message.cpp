#include "programkit/store_message.h"

#include "platform/ipc/runtime_folder.h"

#include <sys/statvfs.h>
#include <unistd.h>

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

std::string MachineStoreRefusedText() {
    const std::filesystem::path store = registry::storePath(registry::HKEY_LOCAL_MACHINE);
    const std::filesystem::path folder = store.parent_path();
    // A store is replaced through a new file beside it: a folder that takes none refuses first.
    std::filesystem::path refusing = store;
    int error = EACCES;
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        refusing = folder;
        error = errno;
    } else if (::access(store.c_str(), W_OK) != 0) {
        error = errno;
    }
    return ipc::fileErrorMessage("設定の変更にはAdministrator権限が必要です。", refusing.string(), error) +
           "\nシステムの管理者にお問い合わせ下さい。";
}

}  // namespace torvek
