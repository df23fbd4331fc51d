#include "devsync/app/picture_date_folder.h"

#include "platform/framework/byte_stream.h"
#include "platform/framework/clock.h"
#include "platform/framework/exceptions.h"
#include "platform/ipc/runtime_folder.h"

#include <cerrno>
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

PictureCopy CopyIntoDateFolder(const fs::path& picture, const fs::path& picturesFolder) {
    const fs::path folder = PictureDateFolder(picturesFolder);
    std::error_code made;
    fs::create_directories(folder, made);
    if (made) return {.refused = folder, .error = made.value()};
    const std::string stem = picture.stem().string();
    for (long n = 0; n < 100000; ++n) {
        const fs::path target = n == 0 ? folder / picture.filename() : folder / (stem + std::to_string(n) + ".jpg");
        std::error_code ec;
        if (fs::exists(fs::symlink_status(target, ec))) continue;
        try {
            framework::FileStream in(picture, framework::FileStream::Mode::Read);
            framework::FileStream out(target, framework::FileStream::Mode::Replace);
            char buffer[64 * 1024];
            for (std::size_t got; (got = in.read(buffer, sizeof buffer)) > 0;) out.write(buffer, got);
            // A file that took the name meanwhile is kept: the next name is tried.
            out.commitAsNew();
            return {.copy = target};
        } catch (const framework::FileException& e) {
            if (e.osError() == EEXIST) continue;
            return {.refused = e.fileName(), .error = e.osError()};
        }
    }
    return {.refused = folder, .error = EEXIST};
}

PictureCopy CopyIntoPicturesFolder(const fs::path& picture, const PicturesFolder& folder) {
    if (!folder.path.empty()) return CopyIntoDateFolder(picture, folder.path);
    std::string reason = kPicturesFolderUnknownText;
    if (!folder.missing.empty()) reason += "。" + folder.missing;
    return {.refused = picture, .reason = std::move(reason)};
}

std::string PicturesNotCopiedText(std::size_t count, const PictureCopy& first) {
    char sentence[512];
    std::snprintf(sentence, sizeof sentence, kPicturesNotCopiedFormat, static_cast<long>(count));
    if (first.error == 0) return ipc::fileMessage(sentence, first.refused.string(), first.reason);
    return ipc::fileErrorMessage(sentence, first.refused.string(), first.error);
}

}  // namespace devsync
