// Fuzz entry for reading camera pictures' tags through libexiv2: the bytes are a file named .jpg,
// as a camera card may hold anything under that name. The position read in map units and in
// hundredths of a second must agree (both found or the map one missing, equal up to the rounding of
// their three terms), a description (the writer's, and the one a spot is named by, from whichever
// tag holds it in whichever encoding) is well-formed UTF-8 of at most 255 characters, and a
// thumbnail is either none or fits 160 by 120. Anything else aborts the run. The corpus:
// make_corpus.cpp's pictures (the suite's own writer), three hand-made files (tags without a
// picture, a picture without tags, no picture at all) and two 16 x 16 pictures given their texts by
// the exiv2 tool (a Windows title with a Unicode comment; a UTF-8 description with a JIS comment).
#include "devsync/camera/camera_pictures.h"
#include "devsync/camera/exif_writer.h"
#include "platform/text/utf.h"
#include "testing/fuzz/fuzz_support.h"

#include <QImage>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// A map unit is 1/256 s, the other 1/100 s; each of degrees, minutes and seconds is cut to a
// whole unit on its own, so the two may part by up to three units of either.
bool sameCoordinate(int64_t map, int64_t hundredths) {
    const int64_t apart = map * 100 - hundredths * 256;
    return apart > -(3 * 100 + 3 * 256) && apart < 3 * 100 + 3 * 256;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string path = (torvek_fuzz::scratchFolder() / "DSC00001.JPG").string();
    torvek_fuzz::writeFile(path, data, size);

    int32_t mapLongitude = 0, mapLatitude = 0, longitude = 0, latitude = 0;
    const bool map = devsync::ReadExifPosition(path, mapLongitude, mapLatitude, devsync::ExifPositionUnit::MapUnits);
    const bool hundredths =
        devsync::ReadExifPosition(path, longitude, latitude, devsync::ExifPositionUnit::Hundredths);
    if (map) {
        FUZZ_CHECK(hundredths);
        FUZZ_CHECK(sameCoordinate(mapLongitude, longitude) && sameCoordinate(mapLatitude, latitude));
    }

    devsync::ExifWriter reader;
    if (reader.Open(path, devsync::kExifOpenExisting) == devsync::kExifOk) {
        std::string description;
        FUZZ_CHECK(reader.GetImageDescription(description) == devsync::kExifOk);
        FUZZ_CHECK(text::isWellFormedUtf8(description) && text::codePointCount(description) <= 255);
    }

    const std::string name = devsync::ReadPictureDescription(path);
    FUZZ_CHECK(text::isWellFormedUtf8(name) && text::codePointCount(name) <= 255);

    QImage thumbnail(1, 1, QImage::Format_RGB32);
    const int found = devsync::ReadThumbnail(path, thumbnail);
    FUZZ_CHECK(found == 1 ? !thumbnail.isNull() && thumbnail.width() <= 160 && thumbnail.height() <= 120
                          : found == 0 && thumbnail.isNull());
    return 0;
}
