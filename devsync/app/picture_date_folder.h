#pragma once
// Where pictures taken in from cards are kept: a folder per day ("20260214", the local date of the
// import by the suite's clock) below the folder object's PicturesFolder. The navigation import and
// the camera import copy their pictures there the same way.
#include <filesystem>

namespace devsync {

// The day's folder below `picturesFolder` (not created here).
std::filesystem::path PictureDateFolder(const std::filesystem::path& picturesFolder);

// Copies the picture into the day's folder, made when missing. The copy keeps the file's name; when
// that name is taken it becomes the first free "<name without extension><n>.jpg", n from 1. An
// existing file is never replaced. The copy's path, or an empty path when it could not be made.
std::filesystem::path CopyIntoDateFolder(const std::filesystem::path& picture,
                                         const std::filesystem::path& picturesFolder);

}  // namespace devsync
