#pragma once
// The picture helpers of DevSync's camera and navigation functions: positions read from camera
// pictures, the camera's picture folder on a card, reductions to the sizes cameras and spot records
// take, thumbnails, the spot database's picture field from a picture file, and the picture written
// for a spot. (The bitmap file header is devsync/olepicture/picture_file_header.h.)
#include "platform/com/variant_types.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class QImage;

namespace com {
class Variant;
}

namespace devsync {

class VolumeSource;

enum class ExifPositionUnit {
    MapUnits,    // 1/256 arc-second
    Hundredths,  // 1/100 arc-second, the unit of map sets
};

// The picture's GPS position; false when the file cannot be read or a coordinate is missing or has
// a zero denominator. "S" and "W" give negative values.
bool ReadExifPosition(const std::string& path, int32_t& longitude, int32_t& latitude,
                      ExifPositionUnit unit = ExifPositionUnit::MapUnits);

// What a picture says of itself, as the name of a spot made from it: its image description, or when
// that is missing or blank its Windows title (XPTitle), then its user comment; each in its own
// encoding (exif_text.h), up to 255 characters. Empty when none says anything or the file cannot be
// read.
std::string ReadPictureDescription(const std::string& path);

// The first DCF folder (DCIM/100XXXXX ... by number) holding DCF objects on the first removable
// volume, in mount order, that has one; nothing when none has.
std::optional<std::string> FindCameraFolder(const VolumeSource& volumes);

// Reduces a picture larger than the maximum in either direction by a whole factor: the smallest
// divisor of each side from the needed factor on, the larger of the two; when that is more than
// twice the needed factor (a side with no small divisor), the needed factor itself.
void FitReduce(QImage& bitmap, int maxWidth, int maxHeight);
// The picture in a frame of the given size, centred: a larger one is cut, a smaller one lies on white.
void CutToFrame(QImage& bitmap, int width, int height);

// Said, with the file on the next line, of a file chosen as a picture that gives none.
inline constexpr const char* kUnreadablePictureText = "画像ファイルを読み込めませんでした。";
// Whether the file gives a picture as the helpers below read one (a JPEG, a bitmap, a GIF, ...);
// false for a missing or empty file and for one that only bears a picture's name.
bool IsReadablePicture(const std::string& path);

// Whether the file is a JPEG picture cut short (a copy that stopped part way): it starts as one but
// ends before its end-of-image marker, and would show its missing part grey. False for a whole
// JPEG and for a file that is no JPEG at all.
bool IsCutShortJpeg(const std::string& path);

// The picture's Exif thumbnail reduced to at most 160 by 120: 1. 0, with the holder emptied, when
// the picture has none.
int ReadThumbnail(const std::string& path, QImage& holder);

// A packed 24-bit bitmap of the picture: a 40-byte info header whose compression, image size and
// resolutions are 0, then bottom-up rows padded to four bytes.
std::vector<uint8_t> PackedDib24(const QImage& image);

// Results of the helpers below that read a picture file.
inline constexpr int kPictureDone = 1;
inline constexpr int kPictureUnreadable = 0;  // nothing was changed
inline constexpr int kPictureNotWritten = -1;

// The picture reduced to at most 640 by 480, as the spot database's picture field.
int LoadPictureField(const std::string& path, com::Variant& field);
// The picture file reduced in place (its tags kept), framed to the maximum size when `cut` is set.
// `systemError`, when given, gets the system's error number of a write that failed (else 0).
int ReducePictureFile(const std::string& path, int maxWidth, int maxHeight, bool cut, int* systemError = nullptr);

// A new camera picture for a spot (position in 1/256 arc-second, name in UTF-8, picture as a packed
// bitmap): the ExifWriter status, kExifOk when written. `systemError`, when given, gets the system's
// error number of a write that failed (else 0).
int WriteSpotPicture(const std::string& destination, int32_t longitude, int32_t latitude, std::string_view name,
                     std::span<const uint8_t> dib, int maxWidth, int maxHeight, bool cut, int* systemError = nullptr);

}  // namespace devsync
