/*
 * Serves the pictures of ChartSetup's windows: a drive kind, a command id or a frame number is
 * turned into a picture name, and art::picture draws that name at the size its place needs. The
 * welcome page is the one picture composed here, a gradient painted first and the drawing laid
 * over it at the largest scale that fits.
 */
#include "installers/chartsetup/chartsetup_pictures.h"

#include "installers/chartsetup/chartsetup_ids.h"
#include "platform/art/art.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <string>

namespace chartsetup {

namespace {

QIcon pictureIcon(const std::string& name, int side) {
    return QIcon(QPixmap::fromImage(art::picture("installers/" + name, side, side)));
}

constexpr int kWelcomeWidth = 300, kWelcomeHeight = 200;
// The drawing's sky, top to bottom: it goes on around the drawing on a page of another shape.
constexpr QRgb kWelcomeSkyTop = 0xFF183C6E, kWelcomeSkyBottom = 0xFF2F77B8;

}  // namespace

QIcon DriveTypeImage(int image) {
    static const char* const names[] = {"drive-unknown", "drive-none",    "drive-removable", "drive-fixed",
                                        "drive-network", "drive-cdrom",   "drive-ram",       "drive-nomap"};
    // A number outside 0 to 7 gets the drive-unknown picture, which keeps the array access within
    // its eight names.
    if (image < 0 || image > 7) image = 0;
    return pictureIcon(names[image], 16);
}

QIcon ToolImage(int commandId) {
    switch (commandId) {
    case kIdAdd: return pictureIcon("tool-add", 24);
    case kIdRemove: return pictureIcon("tool-remove", 24);
    case kIdInstall: return pictureIcon("tool-install", 24);
    case kIdUp: return pictureIcon("tool-up", 24);
    case kIdDown: return pictureIcon("tool-down", 24);
    case kIdHelp: return pictureIcon("tool-help", 24);
    default: return QIcon();
    }
}

QImage WelcomePicture(QSize size) {
    // The floor of 64 x 64 gives the painter a real image even when the page has no size yet.
    QImage image(size.expandedTo(QSize(64, 64)), QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient sky(0, 0, 0, image.height());
    sky.setColorAt(0, QColor(kWelcomeSkyTop));
    sky.setColorAt(1, QColor(kWelcomeSkyBottom));
    p.fillRect(image.rect(), sky);
    // The smaller ratio keeps the whole drawing visible: a 600 x 300 page gives min(2, 1.5) = 1.5,
    // so the drawing is 450 x 300 and starts at x = 75 with sky on both sides.
    const double scale = std::min(double(image.width()) / kWelcomeWidth, double(image.height()) / kWelcomeHeight);
    const int width = std::max(1, int(kWelcomeWidth * scale)), height = std::max(1, int(kWelcomeHeight * scale));
    p.drawImage((image.width() - width) / 2, (image.height() - height) / 2,
                art::picture("installers/chartsetup-welcome", width, height));
    return image;
}

QImage BusyFrame(int frame) {
    // The second remainder brings negative frames into range: -1 % 8 is -1, plus 8 is 7. The
    // picture names count from 1, so that frame is copy-8.
    const int i = ((frame % kBusyFrames) + kBusyFrames) % kBusyFrames;
    return art::picture("installers/copy-" + std::to_string(i + 1), 160, 48);
}

}  // namespace chartsetup
