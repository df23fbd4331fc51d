// Fuzz entry for camera pictures as the camera functions take them from a card: the bytes are a
// picture file named .JPG, read through Qt's decoders (whatever format the bytes are) and its
// tags rewritten through libexiv2, in the order the camera export and import use them:
// - import: the spot's picture field, reduced to at most 640 by 480;
// - export: the maker's tags set on the copied picture and the file closed, then the picture
//   reduced and framed to 640 by 480 in place, its tags kept.
// Whatever the bytes: a field that is made holds a picture of at most 640 by 480; a rewrite that
// reports success leaves a file whose tags read back; a reduction that reports success leaves a
// picture Qt reads at exactly 640 by 480 that still carries the maker's tag; a picture Qt cannot
// read is left as it was. Anything else aborts the run. The corpus: make_rewrite_corpus.cpp's
// pictures (JPEG with and without tags, PNG, BMP, GIF, odd and prime sides) and exif_read_fuzz's.
#include "devsync/camera/camera_pictures.h"
#include "devsync/camera/exif_writer.h"
#include "devsync/olepicture/ole_picture_field.h"
#include "platform/com/gui/packed_dib.h"
#include "platform/com/variant.h"
#include "testing/fuzz/fuzz_support.h"

#include <QImage>
#include <QImageReader>
#include <QLoggingCategory>

#include <exiv2/exiv2.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr const char* kMake = "QUARROW CORP.";

std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

QImage readBack(const std::string& path) {
    QImageReader reader(QString::fromStdString(path));
    reader.setAutoTransform(false);
    return reader.read();
}

// The maker's tag of the file; empty when it has none or cannot be read.
std::string makeOf(const std::string& path) {
    try {
        auto image = Exiv2::ImageFactory::open(path);
        if (!image.get()) return {};
        image->readMetadata();
        const auto it = image->exifData().findKey(Exiv2::ExifKey("Exif.Image.Make"));
        return it == image->exifData().end() ? std::string() : it->toString();
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    // The decoders' complaints about damaged pictures would bury the run's own report.
    static const bool quiet = [] {
        QLoggingCategory::setFilterRules(QStringLiteral("qt.gui.imageio*=false"));
        return true;
    }();
    (void)quiet;
    const std::string path = (torvek_fuzz::scratchFolder() / "DSC00001.JPG").string();
    const std::string original(reinterpret_cast<const char*>(data), size);
    torvek_fuzz::writeFile(path, data, size);
    const bool readable = !readBack(path).isNull();

    com::Variant field;
    const int loaded = devsync::LoadPictureField(path, field);
    FUZZ_CHECK(loaded == (readable ? devsync::kPictureDone : devsync::kPictureUnreadable));
    if (loaded == devsync::kPictureDone) {
        std::vector<uint8_t> dib;
        devsync::COlePictureField converter;
        FUZZ_CHECK(converter.FieldToBitmap(dib, field) == 1);
        const QImage picture = com::imageOfPackedDib(dib);
        FUZZ_CHECK(!picture.isNull() && picture.width() <= kWidth && picture.height() <= kHeight);
    }
    FUZZ_CHECK(fileBytes(path) == original);

    devsync::ExifWriter writer;
    if (writer.Open(path, devsync::kExifOpenExisting) == devsync::kExifOk) {
        writer.SetMake(kMake);
        writer.SetModel("Torvek");
        writer.SetSoftware("Torvek");
        if (writer.Close() == devsync::kExifOk) {
            FUZZ_CHECK(makeOf(path) == kMake);
        } else {
            FUZZ_CHECK(fileBytes(path) == original);
        }
    } else {
        FUZZ_CHECK(fileBytes(path) == original);
    }

    const std::string beforeReduction = fileBytes(path);
    const bool tagged = makeOf(path) == kMake;
    const int reduced = devsync::ReducePictureFile(path, kWidth, kHeight, true);
    if (reduced == devsync::kPictureDone) {
        const QImage picture = readBack(path);
        FUZZ_CHECK(picture.width() == kWidth && picture.height() == kHeight);
        if (tagged) FUZZ_CHECK(makeOf(path) == kMake);
    } else if (reduced == devsync::kPictureUnreadable) {
        FUZZ_CHECK(fileBytes(path) == beforeReduction);
    }
    return 0;
}
