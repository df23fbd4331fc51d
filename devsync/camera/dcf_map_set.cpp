// Choices the callers leave open, applied here:
// - An area whose east is not above its west (or north above its south) is no area: every cell is
//   refused rather than divided by zero.
// - Only files in the related-picture form are counted and deleted, so map pictures, the title and
//   whatever else a card holds in the set stay.
#include "devsync/camera/dcf_map_set.h"

#include "devsync/camera/exif_writer.h"
#include "devsync/files/file_helpers.h"
#include "platform/text/ascii_case.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <vector>

namespace fs = std::filesystem;

namespace devsync {

namespace {

constexpr std::string_view kMapFolder = "MAP";
constexpr std::string_view kDirectoryPicture = "M0100000.JPG";
constexpr std::string_view kTitlePicture = "MAPTITLE.JPG";
constexpr std::string_view kSuffixes = "123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

bool isRelatedPictureName(std::string_view name) {
    // M 0 0 x x y y s . J P G
    if (name.size() != 12 || !text::equalsIgnoreAsciiCase(name.substr(0, 3), "M00") ||
        !text::equalsIgnoreAsciiCase(name.substr(8), ".JPG"))
        return false;
    for (std::size_t i = 3; i < 7; ++i)
        if (!isHexDigit(name[i]))
            return false;
    return kSuffixes.find(text::toUpperAscii(name[7])) != std::string_view::npos;
}

std::string joinPath(std::string_view folder, std::string_view name) {
    std::string out(folder);
    if (out.empty() || out.back() != '/')
        out += '/';
    out += name;
    return out;
}

// The card root without trailing blanks and separators ("/" stays).
std::string trimmedRoot(std::string_view root) {
    std::string out(root);
    while (out.size() > 1 && (out.back() == ' ' || out.back() == '/')) out.pop_back();
    return out;
}

template <class Visit>
int forEachRelatedPicture(std::string_view folder, Visit visit) {
    // Listed first, so that deleting never disturbs the walk over the folder.
    std::vector<fs::path> pictures;
    std::error_code error;
    for (fs::directory_iterator it(std::string(folder), error), end; !error && it != end; it.increment(error)) {
        if (it->is_symlink(error) || !it->is_regular_file(error))
            continue;
        if (isRelatedPictureName(it->path().filename().string()))
            pictures.push_back(it->path());
    }
    int count = 0;
    for (const fs::path& p : pictures)
        if (visit(p))
            ++count;
    return count;
}

}  // namespace

std::string FindNameIgnoringCase(std::string_view folder, std::string_view name) {
    std::error_code error;
    if (fs::exists(fs::path(joinPath(folder, name)), error))
        return std::string(name);
    for (fs::directory_iterator it(std::string(folder), error), end; !error && it != end; it.increment(error)) {
        const std::string entry = it->path().filename().string();
        if (text::equalsIgnoreAsciiCase(entry, name))
            return entry;
    }
    return {};
}

std::optional<MapSetArea> ParseMapSetArea(std::string_view description) {
    int32_t values[4] = {};
    int found = 0;
    for (std::size_t pos = 0; pos < description.size() && found < 4; ++pos) {
        const char c = description[pos];
        if (c != 'E' && c != 'N' && c != 'S' && c != 'W')
            continue;
        CameraCoordinate coordinate;
        std::size_t used = 0;
        if (!ParseCameraCoordinate(description.substr(pos), coordinate, &used))
            return std::nullopt;
        values[found++] = static_cast<int32_t>(coordinate.hundredths());
        pos += used - 1;
    }
    if (found < 4)
        return std::nullopt;
    return MapSetArea{values[0], values[1], values[2], values[3]};
}

std::optional<std::string> DcfMapSet::FindNextSet(std::string_view cardRoot, int& counter) {
    const std::string root = trimmedRoot(cardRoot);
    const std::string mapName = FindNameIgnoringCase(root, kMapFolder);
    if (mapName.empty())
        return std::nullopt;
    const std::string mapFolder = joinPath(root, mapName);
    // Set numbers and the names the card spells them with.
    std::map<int, std::string> sets;
    std::error_code error;
    for (fs::directory_iterator it(mapFolder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.size() != 8 || !text::equalsIgnoreAsciiCase(name.substr(0, 3), "MAP") || !it->is_directory(error))
            continue;
        int number = 0;
        bool digits = true;
        for (std::size_t i = 3; i < 8; ++i) {
            digits = digits && name[i] >= '0' && name[i] <= '9';
            number = number * 10 + (name[i] - '0');
        }
        if (digits && number >= 1)
            sets.emplace(number, name);  // the first spelling met wins
    }
    const auto next = sets.upper_bound(std::max(counter, 0));
    if (next == sets.end() || next->first > kLastMapSetNumber) {
        counter = kLastMapSetNumber + 1;
        return std::nullopt;
    }
    counter = next->first;
    return joinPath(mapFolder, next->second);
}

int DcfMapSet::Open(std::string_view folder, uint32_t flags) {
    Close();
    if (flags & kMapSetCreate) {
        if (!CreateDirectoryPath(folder))
            return kMapSetCannotCreate;
    } else if (!IsDirectory(folder)) {
        return kMapSetMissing;
    }
    std::string picture = FindNameIgnoringCase(folder, kDirectoryPicture);
    ExifWriter reader;
    const int status = reader.Open(joinPath(folder, picture.empty() ? kDirectoryPicture : picture), kExifOpenExisting);
    if (status != kExifOk && (flags & 0x30) == kMapSetNeedDirectoryPicture)
        return status == kExifFileMissing ? kMapSetMissing : kMapSetUnreadable;
    std::string description;
    if (status == kExifOk && reader.GetImageDescription(description) == kExifOk && !description.empty()) {
        areaText_ = description;
        area_ = ParseMapSetArea(description);
    }
    folder_ = std::string(folder);
    flags_ = flags;
    return kMapSetOk;
}

void DcfMapSet::Close() {
    folder_.clear();
    areaText_.clear();
    area_.reset();
    flags_ = 0;
}

std::optional<std::string> DcfMapSet::FreeSetFolder(std::string_view cardRoot) {
    const std::string root = trimmedRoot(cardRoot);
    const std::string mapName = FindNameIgnoringCase(root, kMapFolder);
    const std::string mapFolder = joinPath(root, mapName.empty() ? std::string(kMapFolder) : mapName);
    std::error_code error;
    for (int number = 1; number <= kLastMapSetNumber; ++number) {
        char name[16];
        std::snprintf(name, sizeof name, "MAP%05d", number);
        // A card may spell a set in either case.
        if (!FindNameIgnoringCase(mapFolder, name).empty() || fs::exists(fs::path(joinPath(mapFolder, name)), error))
            continue;
        return joinPath(mapFolder, name);
    }
    return std::nullopt;
}

int DcfMapSet::RemoveSetFolder(std::string_view cardRoot, std::string_view folder) {
    std::error_code error;
    const fs::path target = fs::path(std::string(folder)).lexically_normal();
    if (!fs::exists(fs::symlink_status(target, error))) return kMapSetMissing;
    const std::string setName = target.filename().string();
    bool named = setName.size() == 8 && text::equalsIgnoreAsciiCase(setName.substr(0, 3), "MAP") &&
                 text::equalsIgnoreAsciiCase(target.parent_path().filename().string(), kMapFolder);
    for (std::size_t i = 3; named && i < 8; ++i) named = setName[i] >= '0' && setName[i] <= '9';
    // The set and its MAP folder are real folders and the MAP folder lies in the card's root: a
    // crafted path elsewhere or a link out of the card is never removed.
    if (!named || fs::is_symlink(target, error) || fs::is_symlink(target.parent_path(), error) ||
        !fs::is_directory(target, error))
        return kMapSetNotASet;
    const fs::path root = fs::canonical(fs::path(trimmedRoot(cardRoot)), error);
    if (error) return kMapSetNotASet;
    const fs::path card = fs::canonical(target.parent_path().parent_path(), error);
    if (error || card != root) return kMapSetNotASet;
    return RemoveDirectoryTree(target.string()) ? kMapSetOk : kMapSetCannotCreate;
}

std::string DcfMapSet::TilePicturePath(int levelIndex, int column, int row) const {
    char name[32];
    std::snprintf(name, sizeof name, "M%02X%02X%02X0.JPG", 1u << levelIndex, static_cast<unsigned>(column),
                  static_cast<unsigned>(row));
    return joinPath(folder_, name);
}

std::string DcfMapSet::TitlePicturePath() const {
    const std::string found = FindNameIgnoringCase(folder_, kTitlePicture);
    return joinPath(folder_, found.empty() ? kTitlePicture : found);
}

int DcfMapSet::CellOf(int32_t longitude, int32_t latitude, int& x, int& y) const {
    if (!IsOpen())
        return kMapSetNotOpen;
    if (!area_ || area_->east <= area_->west || area_->north <= area_->south)
        return kMapSetNoArea;
    const MapSetArea& a = *area_;
    if (longitude < a.west || longitude > a.east || latitude < a.south || latitude > a.north)
        return kMapSetOutsideArea;
    const double columnWidth = (double(a.east) - a.west) / kMapSetCells;
    const double rowHeight = (double(a.north) - a.south) / kMapSetCells;
    x = static_cast<int>(std::trunc((double(longitude) - a.west - 1) / columnWidth));
    const int y0 = static_cast<int>(std::trunc((double(latitude) - a.south - 1) / rowHeight));
    // An area narrower than 256 hundredths would put the edge positions a cell or more outside.
    x = std::clamp(x, 0, kMapSetCells - 1);
    y = y0 < kMapSetCells ? kMapSetCells - 1 - std::max(y0, 0) : 0;
    return kMapSetOk;
}

std::optional<std::string> DcfMapSet::RelatedPicturePath(int x, int y) const {
    if (!IsOpen() || x < 0 || x >= kMapSetCells || y < 0 || y >= kMapSetCells)
        return std::nullopt;
    for (const char suffix : kSuffixes) {
        char name[16];
        std::snprintf(name, sizeof name, "M00%02X%02X%c.JPG", x, y, suffix);
        if (FindNameIgnoringCase(folder_, name).empty())
            return joinPath(folder_, name);
    }
    return std::nullopt;
}

int DcfMapSet::CountRelatedPictures(std::string_view folder) {
    return forEachRelatedPicture(folder, [](const fs::path&) { return true; });
}

int DcfMapSet::DeleteRelatedPictures(std::string_view folder) {
    return forEachRelatedPicture(folder, [](const fs::path& p) { return ForceDeleteFile(p.string()); });
}

}  // namespace devsync
