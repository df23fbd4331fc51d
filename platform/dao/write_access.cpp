#include "platform/dao/write_access.h"

#include "platform/dao/database.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

namespace dao {

namespace fs = std::filesystem;

WriteBlock whyNotWritable(const fs::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return WriteBlock::Missing;
    struct statvfs vfs {};
    if (::statvfs(file.c_str(), &vfs) == 0 && (vfs.f_flag & ST_RDONLY)) return WriteBlock::ReadOnlyMount;
    if (!writable(file)) return WriteBlock::FileNotWritable;
    if (!writable(file.has_parent_path() ? file.parent_path() : fs::path("."))) return WriteBlock::FolderNotWritable;
    return WriteBlock::None;
}

std::string writeBlockText(WriteBlock block) {
    switch (block) {
    case WriteBlock::Missing: return "ファイルが見つかりません。";
    case WriteBlock::ReadOnlyMount: return "ファイルのあるドライブは読み取り専用です。";
    case WriteBlock::FileNotWritable: return "ファイルに書き込む権限がありません。";
    case WriteBlock::FolderNotWritable: return "ファイルのあるフォルダーに書き込む権限がありません。";
    case WriteBlock::None: break;
    }
    return "ファイルは読み込み専用で開かれています。";
}

std::string notWritableMessage(const std::string& sentence, const fs::path& file) {
    return sentence + "\n" + file.string() + "\n" + writeBlockText(whyNotWritable(file));
}

}  // namespace dao
