// Fuzz entry for the picture readers behind the pictures and icons that databases and spot files
// keep. The first byte picks the reader (0 icon resource image, 1 stored icon, 2 icon file, 3 packed
// bitmap, 4 a picture object's stream), the rest are its bytes. An icon that reads is ARGB32 and no
// larger than an icon can be, and the icon file written of it reads back as the same picture; a
// bitmap that reads has rows; a picture stream that loads saves to a stream that loads as the same
// picture of the same type. Anything else aborts the run. make_corpus.py writes the seeds.
#include "platform/com/dispatch.h"
#include "platform/com/gui/icon_resource.h"
#include "platform/com/gui/ole_picture.h"
#include "platform/com/gui/packed_dib.h"
#include "platform/com/persist.h"
#include "platform/com/stream.h"
#include "testing/fuzz/fuzz_support.h"

#include <QImage>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

namespace {

// Pixels as they draw: a fully transparent pixel's colour is not part of the picture.
QImage drawn(const QImage& image) { return image.convertToFormat(QImage::Format_ARGB32_Premultiplied); }

void checkIcon(const QImage& icon) {
    if (icon.isNull()) return;
    FUZZ_CHECK(icon.format() == QImage::Format_ARGB32);
    FUZZ_CHECK(icon.width() > 0 && icon.width() <= com::kMaxIconSide);
    FUZZ_CHECK(icon.height() > 0 && icon.height() <= com::kMaxIconSide);
    const std::vector<uint8_t> file = com::iconFileOf(icon);
    FUZZ_CHECK(!file.empty());
    FUZZ_CHECK(drawn(com::imageOfIconFile(file)) == drawn(icon));
}

com::Ptr<com::IPersistStream> emptyPicture() {
    return com::createPicture(QImage()).query<com::IPersistStream>();
}

int16_t typeOf(com::IPersistStream* picture) {
    com::Variant type = com::getProperty(com::Ptr<com::IPersistStream>(picture).query<com::IDispatch>().get(),
                                         com::DISPID_PICT_TYPE);
    type.changeType(com::VT_I2);
    return type.iVal;
}

void checkPictureStream(std::span<const uint8_t> bytes) {
    auto picture = emptyPicture();
    auto in = com::createMemoryStream(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    if (com::FAILED(picture->Load(in.get()))) return;
    auto out = com::createMemoryStream();
    FUZZ_CHECK(picture->Save(out.get(), false) == com::S_OK);
    FUZZ_CHECK(com::SUCCEEDED(out->Seek(0, com::STREAM_SEEK_SET, nullptr)));
    auto again = emptyPicture();
    FUZZ_CHECK(again->Load(out.get()) == com::S_OK);
    FUZZ_CHECK(typeOf(again.get()) == typeOf(picture.get()));
    FUZZ_CHECK(drawn(com::pictureImage(again.get())) == drawn(com::pictureImage(picture.get())));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::span<const uint8_t> bytes(data + 1, size - 1);
    switch (data[0] % 5) {
    case 0:
        checkIcon(com::imageOfIconResource(bytes));
        break;
    case 1:
        checkIcon(com::imageOfStoredIcon(bytes));
        break;
    case 2:
        checkIcon(com::imageOfIconFile(bytes));
        break;
    case 3: {
        const QImage bitmap = com::imageOfPackedDib(bytes);
        FUZZ_CHECK(bitmap.isNull() || (bitmap.width() > 0 && bitmap.height() > 0 && bitmap.constBits() != nullptr));
        break;
    }
    default:
        checkPictureStream(bytes);
    }
    return 0;
}
