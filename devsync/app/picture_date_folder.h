#pragma once
// Where pictures taken in from cards are kept: a folder per day ("20260214", the local date of the
// import by the suite's clock) below the folder object's PicturesFolder. The navigation import and
// the camera import copy their pictures there the same way, and tell the same way which could not be.
#include <cstddef>
#include <filesystem>
#include <string>

namespace devsync {

// The day's folder below `picturesFolder` (not created here).
std::filesystem::path PictureDateFolder(const std::filesystem::path& picturesFolder);

// What a copy into the day's folder gave: the copy, or the file (or folder) that refused it and why.
struct PictureCopy {
    std::filesystem::path copy;     // empty when no copy was made
    std::filesystem::path refused;  // the day's folder, the copy's name or the picture itself
    int error = 0;                  // the system's error number
    explicit operator bool() const { return !copy.empty(); }
};

// Copies the picture into the day's folder, made when missing. The copy keeps the file's name; when
// that name is taken it becomes the first free "<name without extension><n>.jpg", n from 1. An
// existing file is never replaced, and a copy that fails part way (a full or read-only disk) leaves
// nothing behind.
PictureCopy CopyIntoDateFolder(const std::filesystem::path& picture, const std::filesystem::path& picturesFolder);

// Said after an import that stored its spots but could not copy every picture into the pictures
// folder: how many, then the first that failed with its file and why. The spots keep their pictures;
// only their links to a copy are missing.
inline constexpr const char* kPicturesNotCopiedFormat =
    "インポートが完了しましたが、%ld個の画像を画像フォルダにコピーできませんでした。"
    "そのスポットには画像ファイルへのリンクがありません。";
std::string PicturesNotCopiedText(std::size_t count, const PictureCopy& first);

}  // namespace devsync
