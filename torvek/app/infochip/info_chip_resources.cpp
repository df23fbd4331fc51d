#include "torvek/app/infochip/info_chip_resources.h"

#include "platform/art/art.h"
#include "platform/com/gui/icon_resource.h"

#include <string>

namespace torvek {
namespace {

// The page the pane loads: an empty body over the tiled background, 2-pixel margins. 79 bytes,
// lines ended by CR LF (the last line has no end).
constexpr char kBackgroundPage[] =
    "<html>\r\n"
    "<body background=\"./bg.gif\" topmargin=2 leftmargin=2>\r\n"
    "</body>\r\n"
    "</html>";

// The background picture, a GIF89a file of 3 x 3 pixels, tiled as faint horizontal lines:
//   offset size  field
//   0      6     "GIF89a"
//   6      4     screen width 3, height 3 (16-bit little-endian)
//   10     1     0x90: a global colour table of 2 entries (colour resolution 2 bits, unsorted)
//   11     2     background index 0, no aspect ratio
//   13     6     colours: 0 = #FFFFFF, 1 = #EEEEEE
//   19     10    image descriptor: at (0, 0), 3 x 3, no local table, not interlaced
//   29     1     LZW minimum code size 2 (clear 4, end 5, 3-bit codes)
//   30     7     one data block of 6 bytes: the codes 4 1 1 4 1 1 4 1 1 4 0 0 4 0 5, a clear before
//                every pair so the codes never grow past 3 bits; rows 1 1 1 / 1 1 1 / 0 0 0
//   37     1     block terminator
//   38     1     trailer 0x3B
constexpr unsigned char kBackgroundPicture[] = {
    'G',  'I',  'F',  '8',  '9',  'a',  0x03, 0x00, 0x03, 0x00, 0x90, 0x00, 0x00, 0xFF, 0xFF, 0xFF,
    0xEE, 0xEE, 0xEE, 0x2C, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00, 0x03, 0x00, 0x00, 0x02, 0x06, 0x4C,
    0x98, 0x30, 0x21, 0x40, 0x14, 0x00, 0x3B,
};

// The highway facility icons: the names the spot-information page asks for, each the plate of its
// facility (the pictures say which stands for what).
constexpr const char* kFacilityIcons[] = {"F3F0.ICO", "F3F1.ICO", "F3F2.ICO", "F3F3.ICO", "F3F4.ICO",
                                          "F3F5.ICO", "F3F6.ICO", "F3F7.ICO", "F3F8.ICO", "F3F9.ICO",
                                          "F3FA.ICO", "F3FB.ICO", "F3FC.ICO"};
constexpr int kIconSide = 16;

QByteArray facilityIcon(const char* name) {
    const std::string picture = "torvek/facility-" + std::string(name, 4);
    const std::vector<uint8_t> bytes = com::iconFileOf(art::picture(picture, kIconSide, kIconSide));
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

}  // namespace

std::optional<QByteArray> InfoChipResource(const QString& name) {
    QString key = name;
    if (key.startsWith(QLatin1String("./")))
        key.remove(0, 2);
    while (key.startsWith(QLatin1Char('/')))
        key.remove(0, 1);
    if (key.compare(QLatin1String(kInfoChipPageName), Qt::CaseInsensitive) == 0)
        return QByteArray(kBackgroundPage, sizeof kBackgroundPage - 1);
    if (key.compare(QLatin1String(kInfoChipBackgroundName), Qt::CaseInsensitive) == 0)
        return QByteArray(reinterpret_cast<const char*>(kBackgroundPicture), sizeof kBackgroundPicture);
    for (const char* icon : kFacilityIcons)
        if (key.compare(QLatin1String(icon), Qt::CaseInsensitive) == 0)
            return facilityIcon(icon);
    return std::nullopt;
}

}  // namespace torvek
