// Writes picture_rewrite_fuzz's seeds into the folder named on the command line (emptied first):
// small camera pictures written by the suite's own writer (with a position and a description, with
// a thumbnail-less maker's tag), plain pictures in the formats Qt reads and writes (JPEG, PNG,
// BMP), sides that need a reduction (larger than 640 by 480, one of them prime), and a file that
// is no picture.
#include "devsync/camera/camera_pictures.h"
#include "devsync/camera/exif_writer.h"
#include "testing/fuzz/fuzz_support.h"

#include <QColor>
#include <QImage>
#include <QPainter>

#include <string>

namespace {

QImage picture(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(200, 120, 40));
    QPainter painter(&image);
    painter.fillRect(0, 0, width / 2, height / 2, QColor(20, 60, 160));
    return image;
}

void writeCameraSeed(const std::filesystem::path& corpus, const std::string& name, const QImage& image,
                     const char* description) {
    devsync::ExifWriter writer;
    if (writer.Open((corpus / name).string(), 0) != devsync::kExifOk) return;
    writer.SetGps("E139.45.12.50", "N35.40.12.5");
    if (description) writer.SetImageDescription(description);
    writer.SetMake("OTHER MAKER");
    writer.WriteImage(devsync::PackedDib24(image));
    writer.Close();
}

}  // namespace

int main(int argc, char** argv) {
    const std::filesystem::path corpus = torvek_fuzz::corpusFolder(argc, argv);
    if (corpus.empty()) return 2;
    writeCameraSeed(corpus, "camera.jpg", picture(16, 12), "カフェ");
    writeCameraSeed(corpus, "camera_wide.jpg", picture(1283, 2), nullptr);
    picture(8, 8).save(QString::fromStdString((corpus / "plain.jpg").string()), "JPG", 50);
    picture(3, 700).save(QString::fromStdString((corpus / "tall.jpg").string()), "JPG", 20);
    picture(642, 481).save(QString::fromStdString((corpus / "larger.png").string()), "PNG");
    picture(5, 3).save(QString::fromStdString((corpus / "small.bmp").string()), "BMP");
    torvek_fuzz::writeFile(corpus / "not_a_picture.txt", "JFIF? no", 8);
    return 0;
}
