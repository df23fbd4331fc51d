#pragma once
// Pictures drawn by tests against reference pictures kept in the source tree (header only; the
// test links Qt's Gui module).
//
// A picture passes when every pixel lies within kPictureTolerance of the reference in each
// channel. On a failure the drawn picture and an image of the differences (red where they differ,
// the reference faded elsewhere) are written to <temp>/torvek-pictures and named in the message.
// A reference is replaced only on purpose: with TORVEK_REGENERATE_PICTURES=1 in the environment
// the test writes every picture it compares into its folder of the source tree instead (run it
// through ctest, which names the source tree, and look at the pictures before committing them).
#include "testing/data_root.h"

#include <QtGui/QImage>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace torvek_testing {

inline constexpr int kPictureTolerance = 24;

inline bool regeneratingPictures() {
    const char* v = std::getenv("TORVEK_REGENERATE_PICTURES");
    return v && std::string(v) == "1";
}

// `folder` is relative to the source tree ("chartview/control/draw/tests/pictures").
inline ::testing::AssertionResult matchesReferencePicture(const QImage& drawn, const std::string& folder,
                                                          const std::string& name) {
    const QImage actual = drawn.convertToFormat(QImage::Format_RGB32);
    const std::filesystem::path kept = sourcePath(folder + "/" + name + ".png");
    if (regeneratingPictures()) {
        std::filesystem::create_directories(kept.parent_path());
        if (!actual.save(QString::fromStdString(kept.string())))
            return ::testing::AssertionFailure() << "cannot write " << kept;
        return ::testing::AssertionSuccess();
    }
    const QImage reference = QImage(QString::fromStdString(kept.string())).convertToFormat(QImage::Format_RGB32);
    if (reference.isNull()) return ::testing::AssertionFailure() << "no reference picture " << kept;
    if (reference.size() != actual.size()) return ::testing::AssertionFailure() << name << ": the size differs";
    QImage difference(actual.size(), QImage::Format_RGB32);
    int off = 0;
    for (int y = 0; y < actual.height(); ++y) {
        for (int x = 0; x < actual.width(); ++x) {
            const QRgb a = actual.pixel(x, y), r = reference.pixel(x, y);
            const bool differs = std::abs(qRed(a) - qRed(r)) > kPictureTolerance ||
                                 std::abs(qGreen(a) - qGreen(r)) > kPictureTolerance ||
                                 std::abs(qBlue(a) - qBlue(r)) > kPictureTolerance;
            off += differs;
            const int grey = qGray(r) / 3 + 170;
            difference.setPixel(x, y, differs ? qRgb(255, 0, 0) : qRgb(grey, grey, grey));
        }
    }
    if (off == 0) return ::testing::AssertionSuccess();
    const std::filesystem::path out = std::filesystem::temp_directory_path() / "torvek-pictures";
    std::filesystem::create_directories(out);
    const std::filesystem::path drawnFile = out / (name + ".drawn.png"), differenceFile = out / (name + ".difference.png");
    actual.save(QString::fromStdString(drawnFile.string()));
    difference.save(QString::fromStdString(differenceFile.string()));
    return ::testing::AssertionFailure() << name << ": " << off << " pixels differ from " << kept << "; see "
                                         << drawnFile << " and " << differenceFile;
}

}  // namespace torvek_testing
