#pragma once
// Where pictures taken in from cards are kept: a folder per day ("20260214", the local date of the
// import by the suite's clock) below the folder object's PicturesFolder. The navigation import and
// the camera import copy their pictures there the same way, and tell the same way which could not be.
#include <cstddef>
#include <filesystem>
#include <string>
#include <utility>

namespace devsync {

// The day's folder below `picturesFolder` (not created here).
std::filesystem::path PictureDateFolder(const std::filesystem::path& picturesFolder);

// What a copy into the day's folder gave: the copy, or the file (or folder) that refused it and why.
struct PictureCopy {
    std::filesystem::path copy;     // empty when no copy was made
    std::filesystem::path refused;  // the day's folder, the copy's name or the picture itself
    int error = 0;                  // the system's error number
    std::string reason;             // why in words, when no error number tells it
    explicit operator bool() const { return !copy.empty(); }
};

// The folder the pictures are copied below (the folder object's PicturesFolder) or, when it gave
// none, why not: every picture then counts as not copied and the end of the import says why.
struct PicturesFolder {
    PicturesFolder(std::string path = {}, std::string missing = {})
        : path(std::move(path)), missing(std::move(missing)) {}
    std::string path;
    std::string missing;
};
// What a picture not copied for want of a pictures folder is told with, before the reason found.
inline constexpr const char* kPicturesFolderUnknownText = "画像フォルダが分かりません";

// Copies the picture into the day's folder, made when missing. The copy keeps the file's name; when
// that name is taken it becomes the first free "<name without extension><n>.jpg", n from 1. An
// existing file is never replaced, and a copy that fails part way (a full or read-only disk) leaves
// nothing behind.
PictureCopy CopyIntoDateFolder(const std::filesystem::path& picture, const std::filesystem::path& picturesFolder);
// The same below `folder`; without a folder nothing is copied and the picture itself is refused,
// with kPicturesFolderUnknownText and the folder's `missing`.
PictureCopy CopyIntoPicturesFolder(const std::filesystem::path& picture, const PicturesFolder& folder);

// Said after an import that stored its spots but could not copy every picture into the pictures
// folder: how many, then the first that failed with its file and why. The spots keep their pictures;
// only their links to a copy are missing.
inline constexpr const char* kPicturesNotCopiedFormat =
    "インポートが完了しましたが、%ld個の画像を画像フォルダにコピーできませんでした。"
    "そのスポットには画像ファイルへのリンクがありません。";
std::string PicturesNotCopiedText(std::size_t count, const PictureCopy& first);

}  // namespace devsync
