/*
 * Turns a file on disk into the position, text and address of its spot object. readFileInfo is the
 * entry: it resolves links, chooses a reader by the resolved file's extension, and that reader
 * fills a FileInfo. A file that cannot be resolved, a picture that cannot be parsed and an
 * internet shortcut that cannot be read give an empty FileInfo, not an error. Picture positions
 * pass from the Exif tags through coordinate to gpsCoordinate, which works in integers only.
 */
#include "spotdirs/diskdir/file_info.h"

#include "chartview/shared/lls.h"
#include "geostore/coord_unit.h"
#include "platform/profile/ini_file.h"
#include "platform/text/cp932.h"
#include "platform/text/utf.h"

#include <exiv2/exiv2.hpp>
#include <strings.h>

#include <array>
#include <filesystem>
#include <limits>
#include <mutex>

namespace diskdir {

namespace fs = std::filesystem;

namespace {

constexpr std::array<const char*, 7> kPictureExtensions = {".jpeg", ".jpg", ".jpe", ".jfif", ".jfi", ".jif", ".jff"};
constexpr size_t kMaxDescription = 255;
constexpr size_t kMaxAddress = 4096;

// The lengths are compared first, so strncasecmp stays inside ext, which need not end in a zero,
// and ".jpe" does not match ".jpeg".
bool sameExtension(std::string_view ext, const char* wanted) {
    return ext.size() == std::char_traits<char>::length(wanted) && strncasecmp(ext.data(), wanted, ext.size()) == 0;
}

// The file a path stands for, links followed; nothing unless it is a regular file.
std::optional<std::string> regularTarget(const std::string& path) {
    // The error_code overloads turn a missing file or a dangling link into an empty result where
    // the plain ones would throw.
    std::error_code ec;
    fs::path target = fs::canonical(path, ec);
    if (ec || !fs::is_regular_file(target, ec) || ec) return std::nullopt;
    return target.string();
}

// Exif text as the suite's UTF-8: kept when it is UTF-8 already, else read as code page 932 (what
// Japanese cameras write), up to 255 characters.
std::string descriptionText(std::string raw) {
    while (!raw.empty() && raw.back() == '\0') raw.pop_back();
    if (size_t zero = raw.find('\0'); zero != std::string::npos) raw.resize(zero);
    std::string utf8 = raw;
    if (text::toUtf8(text::toUtf16(raw)) != raw) utf8 = text::cp932ToUtf8(raw, u'\uFFFD');
    std::string out;
    size_t pos = 0, count = 0;
    // The limit counts code points and copies each one whole, so a cut never splits a multi-byte
    // character.
    while (pos < utf8.size() && count < kMaxDescription) {
        size_t start = pos;
        text::nextCodePoint(utf8, pos);
        out.append(utf8, start, pos - start);
        ++count;
    }
    return out;
}

// The pointer leads into exif and is good only while that object lives. Null for a missing tag,
// another value type or fewer than three rationals.
const Exiv2::URationalValue* rationals(const Exiv2::ExifData& exif, const char* key) {
    auto it = exif.findKey(Exiv2::ExifKey(key));
    if (it == exif.end()) return nullptr;
    auto* value = dynamic_cast<const Exiv2::URationalValue*>(&it->value());
    if (!value || value->value_.size() < 3) return nullptr;
    return value;
}

std::optional<std::string> asciiTag(const Exiv2::ExifData& exif, const char* key) {
    auto it = exif.findKey(Exiv2::ExifKey(key));
    if (it == exif.end()) return std::nullopt;
    return it->toString();
}

// Needs both the reference letter and the value. Any letter other than negativeRef, or an empty
// one, counts as positive.
std::optional<int32_t> coordinate(const Exiv2::ExifData& exif, const char* refKey, const char* valueKey,
                                  char negativeRef) {
    auto ref = asciiTag(exif, refKey);
    if (!ref) return std::nullopt;
    const Exiv2::URationalValue* value = rationals(exif, valueKey);
    if (!value) return std::nullopt;
    Rational dms[3];
    for (size_t i = 0; i < 3; ++i) dms[i] = {value->value_[i].first, value->value_[i].second};
    bool negative = !ref->empty() && (*ref)[0] == negativeRef;
    return gpsCoordinate(dms, negative);
}

// The log level is shared by the whole process, so it is set just once.
void muteExifLog() {
    static std::once_flag once;
    std::call_once(once, [] { Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute); });
}

}  // namespace

FileKind fileKindOf(std::string_view path) {
    std::string ext = fs::path(path).extension().string();
    if (sameExtension(ext, ".lls")) return FileKind::MapShortcut;
    if (sameExtension(ext, ".url")) return FileKind::InternetShortcut;
    for (const char* e : kPictureExtensions)
        if (sameExtension(ext, e)) return FileKind::Picture;
    return FileKind::Other;
}

// Multiplies before dividing, in 64 bits: 35000000/1000000 degrees makes a product far past 32
// bits yet still ends as 35 degrees. The result fits int32_t before the sign is applied, so the
// negation cannot overflow.
std::optional<int32_t> gpsCoordinate(const Rational (&dms)[3], bool negative) {
    static constexpr uint64_t kScale[3] = {geostore::kUnitsPerDegree, geostore::kUnitsPerMinute,
                                           geostore::kUnitsPerSecond};
    uint64_t total = 0;
    for (int i = 0; i < 3; ++i) {
        if (dms[i].denominator == 0) return std::nullopt;
        total += uint64_t{dms[i].numerator} * kScale[i] / dms[i].denominator;
    }
    if (total > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return std::nullopt;
    auto value = static_cast<int32_t>(total);
    return negative ? -value : value;
}

FileInfo readPictureInfo(const std::string& path) {
    FileInfo info;
    muteExifLog();
    try {
        auto image = Exiv2::ImageFactory::open(path);
        if (image.get() == nullptr) return info;
        image->readMetadata();
        const Exiv2::ExifData& exif = image->exifData();
        // Longitude is read only after a good latitude, and the two are stored together, so a
        // half-read position stays 0, 0.
        auto latitude = coordinate(exif, "Exif.GPSInfo.GPSLatitudeRef", "Exif.GPSInfo.GPSLatitude", 'S');
        auto longitude = latitude ? coordinate(exif, "Exif.GPSInfo.GPSLongitudeRef", "Exif.GPSInfo.GPSLongitude", 'W')
                                  : std::nullopt;
        if (latitude && longitude) {
            info.latitude = *latitude;
            info.longitude = *longitude;
        }
        if (auto description = asciiTag(exif, "Exif.Image.ImageDescription")) info.text = descriptionText(*description);
    } catch (...) {
        // A picture whose data cannot be read lists with its name only.
        return FileInfo{};
    }
    // Set even without GPS tags or a description: a readable picture then reports position 0, 0
    // and empty text.
    info.address = path;
    info.hasPosition = true;
    info.hasText = true;
    return info;
}

FileInfo readInternetShortcut(const std::string& path) {
    FileInfo info;
    std::string url;
    try {
        url = profile::readIniString(path, "InternetShortcut", "URL");
    } catch (...) {
        // A shortcut that cannot be read lists with its name only.
        return info;
    }
    // The length is counted in code points, and an address that is too long is dropped whole, not
    // shortened.
    if (url.empty() || text::codePointCount(url) >= kMaxAddress) return info;
    info.address = std::move(url);
    info.hasPosition = true;
    info.hasText = true;
    return info;
}

FileInfo readMapShortcut(const std::string& path) {
    chartview::CLls lls;
    lls.LoadFromFile(path);
    FileInfo info;
    info.hasPosition = true;
    info.longitude = lls.GetLongitude();
    info.latitude = lls.GetLatitude();
    return info;
}

FileInfo readFileInfo(const std::string& path) {
    auto target = regularTarget(path);
    if (!target) return {};
    switch (fileKindOf(*target)) {
        case FileKind::MapShortcut: return readMapShortcut(*target);
        case FileKind::Picture: {
            FileInfo info = readPictureInfo(*target);
            // The reader saw the link's target, so the address is put back to the path the caller
            // used. An unreadable picture has hasText false and keeps its empty address.
            if (info.hasText) info.address = path;
            return info;
        }
        case FileKind::InternetShortcut: return readInternetShortcut(*target);
        case FileKind::Other: break;
    }
    return {};
}

}  // namespace diskdir
