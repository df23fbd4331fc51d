// Writes exif_read_fuzz's seeds with the suite's own picture writer: small camera pictures with and
// without a position and description, into the folder named on the command line (emptied first:
// copy them into the corpus beside the hand-made seeds).
#include "devsync/camera/camera_pictures.h"
#include "devsync/camera/exif_writer.h"
#include "testing/fuzz/fuzz_support.h"

#include <QColor>
#include <QImage>

#include <string>

namespace {

void writeSeed(const std::filesystem::path& corpus, const std::string& name, const char* longitude,
               const char* latitude, const char* description) {
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(QColor(200, 120, 40));
    devsync::ExifWriter writer;
    const std::string path = (corpus / name).string();
    if (writer.Open(path, 0) != devsync::kExifOk) return;
    if (longitude) writer.SetGps(longitude, latitude);
    if (description) writer.SetImageDescription(description);
    writer.WriteImage(devsync::PackedDib24(image));
    writer.Close();
}

}  // namespace

int main(int argc, char** argv) {
    const std::filesystem::path corpus = torvek_fuzz::corpusFolder(argc, argv);
    if (corpus.empty()) return 2;
    writeSeed(corpus, "position.jpg", "E139.45.12.50", "N35.40.12.5", "カフェ");
    writeSeed(corpus, "south_west.jpg", "W0.0.1.5", "S89.59.59.99", nullptr);
    writeSeed(corpus, "plain.jpg", nullptr, nullptr, nullptr);
    return 0;
}
