#pragma once
// The OLE 1.0 stream an OLE-object field value carries after its header: the object's class and
// native data, and the picture it was last drawn as. Read to show that picture; the static objects
// this suite makes are written here too. The layouts are in ole1_stream.cpp. Pure bytes, no Qt.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace olefield {

inline constexpr uint32_t kOle1Version = 0x00000501;
inline constexpr uint32_t kOle1Linked = 1;
inline constexpr uint32_t kOle1Embedded = 2;
inline constexpr uint32_t kOle1Static = 3;
inline constexpr uint32_t kOle1Presentation = 5;

enum class PresentationKind { none, metafile, bitmap, dib, generic };

struct Ole1Presentation {
    PresentationKind kind = PresentationKind::none;
    std::string className;  // "METAFILEPICT", "BITMAP", "DIB", or a generic one's
    uint32_t width = 0;     // HIMETRIC
    uint32_t height = 0;    // HIMETRIC (stored negative by some writers: the magnitude)
    uint32_t clipboardFormat = 0;  // a generic presentation's format number, 0 when named
    std::span<const uint8_t> data;
};

struct Ole1Object {
    uint32_t format = 0;    // kOle1Linked, kOle1Embedded or kOle1Static
    std::string className;  // the object's class (for a static object its picture's)
    std::string topic;
    std::string item;
    std::span<const uint8_t> native;  // an embedded object's own data
    Ole1Presentation presentation;
};

// Nothing when a length runs past the bytes, the version or format is unknown, or a name is not
// zero-terminated. A stream ending after the native data has no presentation.
std::optional<Ole1Object> ReadOle1Stream(std::span<const uint8_t> stream);

// A static object showing a packed DIB (info header, colour table, rows) of the given extent.
std::vector<uint8_t> MakeStaticDibStream(std::span<const uint8_t> packedDib, uint32_t widthHimetric,
                                         uint32_t heightHimetric);

// Bitmap16, the BITMAP presentation's data: type, width, height, bytes per row (16-bit each),
// planes and bits per pixel (8-bit each), then the rows top-down.
struct Bitmap16 {
    uint16_t width = 0;
    uint16_t height = 0;
    uint16_t widthBytes = 0;
    uint8_t planes = 0;
    uint8_t bitsPixel = 0;
    std::span<const uint8_t> bits;
};
// Nothing when the rows do not fit the data.
std::optional<Bitmap16> ReadBitmap16(std::span<const uint8_t> data);

}  // namespace olefield
