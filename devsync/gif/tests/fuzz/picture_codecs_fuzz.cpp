// Fuzz entry for the picture readers. The first byte picks the reader (even: GIF, odd: BMP); the
// other bytes are the file. A read either fails with an empty picture or hands back rows that fill
// exactly the picture's size; anything else aborts.
#include "devsync/gif/picture_codecs.h"
#include "platform/framework/byte_stream.h"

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
    return 0;
}
