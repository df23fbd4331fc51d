#pragma once
// What the file directory learns from a file for its spot object: a map shortcut's position, a
// camera picture's GPS position and description, an internet shortcut's address.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace diskdir {

enum class FileKind { MapShortcut, Picture, InternetShortcut, Other };

// The kind by the extension, without regard to case.
FileKind fileKindOf(std::string_view path);

struct FileInfo {
    bool hasPosition = false;
    bool hasText = false;
    int32_t longitude = 0;  // 1/256 arc-second
    int32_t latitude = 0;
    std::string text;
    std::string address;
};

// Reads a file by its kind. Links are followed (the kind is the target's); anything but a regular
// file knows nothing.
FileInfo readFileInfo(const std::string& path);

// One GPS coordinate from its three rationals (degrees, minutes, seconds) in 1/256 arc-second, each
// term truncated as it is divided; nothing for a zero denominator or a value past the 32-bit range.
struct Rational {
    uint32_t numerator;
    uint32_t denominator;
};
std::optional<int32_t> gpsCoordinate(const Rational (&dms)[3], bool negative);

// The picture's Exif GPS position and image description (up to 255 characters); nothing known when
// the file cannot be read as a picture.
FileInfo readPictureInfo(const std::string& path);

// The address of an internet shortcut ("[InternetShortcut] URL="): nothing known without one or
// with 4096 characters or more.
FileInfo readInternetShortcut(const std::string& path);

// A map shortcut's position; always known ("0,0,0" when the file holds none).
FileInfo readMapShortcut(const std::string& path);

}  // namespace diskdir
