#pragma once
// The picture field of an older spot database record (field "BPic") turned into the values the spot
// database stores: one OLE object field value (an embedded bitmap picture) per stored picture. The
// layout is at the top of spf_picture_field.cpp.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace recgrid {

struct SpfPictures {
    // One slot per picture the field counts: the field value, or nothing for a picture of another
    // kind, one that does not decode, or one that does not fit the bytes.
    std::vector<std::optional<std::vector<uint8_t>>> values;
    // A size in the field pointed past its bytes (the slots from there on are empty).
    bool corrupt = false;
};

SpfPictures ConvertSpfPictureField(std::span<const uint8_t> field);

// A bitmap file (file header, 40-byte information header, colour table, rows) of a "BM" picture
// record; nothing when the record's palette or rows do not fit it.
std::optional<std::vector<uint8_t>> BitmapFileOfSpfRecord(std::span<const uint8_t> record);
// A 24-bit bitmap file of a JPEG image; nothing when it does not decode.
std::optional<std::vector<uint8_t>> BitmapFileOfJpeg(std::span<const uint8_t> jpeg);

}  // namespace recgrid
