#include "devsync/app/picture_date_folder.h"

#include "devsync/files/file_helpers.h"
#include "platform/framework/clock.h"

#include <cstdio>
#include <string>
#include <system_error>

namespace devsync {

namespace fs = std::filesystem;

fs::path PictureDateFolder(const fs::path& picturesFolder) {
    const framework::DateTime today = framework::localDateTime();
    char name[64];
    std::snprintf(name, sizeof name, "%4ld%02ld%02ld", static_cast<long>(today.year), static_cast<long>(today.month),
                  static_cast<long>(today.day));
    return picturesFolder / name;
}

fs::path CopyIntoDateFolder(const fs::path& picture, const fs::path& picturesFolder) {
    const fs::path folder = PictureDateFolder(picturesFolder);
    if (!CreateDirectoryPath(folder.string())) return {};
    const std::string stem = picture.stem().string();
    // copy_file without overwrite refuses a taken name, so a file that appears meanwhile is kept too.
    for (long n = 0; n < 100000; ++n) {
        const fs::path target = n == 0 ? folder / picture.filename() : folder / (stem + std::to_string(n) + ".jpg");
        std::error_code ec;
        if (fs::exists(fs::symlink_status(target, ec))) continue;
        if (fs::copy_file(picture, target, fs::copy_options::none, ec)) return target;
        if (ec != std::errc::file_exists) return {};  // not a clash: the copy failed
    }
    return {};
}

}  // namespace devsync
