// Fuzz entry for the picture readers. The first byte picks the reader (even: GIF, odd: BMP); the
// other bytes are the file. A read either fails with an empty picture or hands back rows that fill
// exactly the picture's size, and no larger a picture than its bytes could fill (BMP rows are
// stored whole; a GIF's codes of 3 bits or more name at most 4,096 pixels each, and a screen of
// 65,536 pixels is allowed whatever its data); anything else aborts.
#include "platform/gif/picture_codecs.h"
#include "platform/framework/byte_stream.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    framework::ByteViewStream in(std::span<const uint8_t>(data + 1, size - 1));
    gif::Bitmap picture;
    const bool ok = data[0] & 1 ? gif::ReadBmp(in, picture) : gif::ReadGif(in, picture);
    const std::size_t expected = static_cast<std::size_t>(picture.stride) * static_cast<std::size_t>(picture.height);
    if (ok ? (picture.width <= 0 || picture.pixels.size() != expected || picture.palette.size() > 256)
           : !picture.pixels.empty())
        std::abort();
    const uint64_t area = static_cast<uint64_t>(picture.width) * static_cast<uint64_t>(picture.height);
    if (ok && (data[0] & 1 ? expected > size : area > std::max<uint64_t>(uint64_t{1} << 16, uint64_t{size} * 8 / 3 * 4096)))
        std::abort();
    return 0;
}
