#pragma once
// Camera pictures for the tests: small JPEG files with the Exif tags a case needs.
#include <QColor>
#include <QImage>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace camera_testing {

using Rational = std::pair<int32_t, int32_t>;

struct GpsTags {
    std::string latitudeRef = "N";
    std::vector<Rational> latitude;
    std::string longitudeRef = "E";
    std::vector<Rational> longitude;
};

struct PictureSpec {
    int width = 64;
    int height = 48;
    QColor color = QColor(200, 40, 40);
    std::optional<std::string> description;  // raw bytes as stored
    std::optional<GpsTags> gps;
    std::optional<QSize> thumbnail;           // a blue thumbnail of this size
    std::optional<std::string> make;
    std::optional<std::string> xpTitle;      // raw bytes as stored (UTF-16LE)
    std::optional<std::string> userComment;  // raw bytes as stored, its 8-byte character code first
    bool bigEndian = false;                  // the Exif block's byte order
};

// Writes the picture and its tags; the folders above it are made.
void writePicture(const std::filesystem::path& path, const PictureSpec& spec);
// The current test's folder of cards.
std::filesystem::path cardsRoot();
void touch(const std::filesystem::path& path);

}  // namespace camera_testing
