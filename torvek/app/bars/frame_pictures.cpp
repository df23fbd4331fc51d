// The throbber's animations: GIF files made here from the throbber's pictures, since the frame
// plays them as a movie.
#include "torvek/app/bars/frame_bars.h"

#include "platform/art/art.h"
#include "platform/gif/gif_writer.h"

#include <QImage>
#include <QPainter>

#include <vector>

namespace torvek {

namespace {

constexpr int kThrobberFrames = 8;
constexpr int kThrobberDelay = 10;  // hundredths of a second a frame shows

void putU16(QByteArray& out, int v) {
    out.append(static_cast<char>(v & 0xFF));
    out.append(static_cast<char>((v >> 8) & 0xFF));
}

// The LZW image data of 8-bit pixels, in sub-blocks, with its minimum code size before them and
// the terminator after them.
void appendImageData(QByteArray& out, const std::vector<uint8_t>& pixels) {
    constexpr int kMinCodeSize = 8;
    gif::CGifLzwEncoder encoder;
    std::vector<uint8_t> blocks;
    if (encoder.Encode(pixels, kMinCodeSize, blocks) != 0)
        blocks.clear();  // no tables: the frame is left empty, the player shows it clear
    out.append(static_cast<char>(kMinCodeSize));
    out.append(reinterpret_cast<const char*>(blocks.data()), static_cast<qsizetype>(blocks.size()));
    out.append(static_cast<char>(0));
}

// The throbber's frames: its ring of dots with the lit one a step further round each frame,
// centred in width x height.
std::vector<QImage> throbberFrames(int width, int height) {
    const int side = height - 2;
    const QImage ring = art::picture("torvek/throbber-ring", side, side);
    const QImage lit = art::picture("torvek/throbber-lit", side, side);
    std::vector<QImage> frames;
    for (int i = 0; i < kThrobberFrames; ++i) {
        QImage frame(width, height, QImage::Format_ARGB32_Premultiplied);
        frame.fill(Qt::transparent);
        QPainter p(&frame);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.translate(width / 2.0, height / 2.0);
        p.drawImage(QPointF(-side / 2.0, -side / 2.0), ring);
        p.rotate(45.0 * i);
        p.drawImage(QPointF(-side / 2.0, -side / 2.0), lit);
        p.end();
        frames.push_back(frame.convertToFormat(QImage::Format_ARGB32));
    }
    return frames;
}

// A looping GIF of the frames: one colour table for all, each frame replacing the one before.
// GIF pixels are either shown or clear, so half-covered edges take their full colour or none.
QByteArray animatedGif(const std::vector<QImage>& frames) {
    const int width = frames.front().width(), height = frames.front().height();
    // Every frame in one picture so that they share one table, the clear pixels in the mask colour
    // (which no drawing uses), found again in the table as the clear index.
    QImage all(width, height * static_cast<int>(frames.size()), QImage::Format_RGB32);
    for (std::size_t f = 0; f < frames.size(); ++f)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const QRgb c = frames[f].pixel(x, y);
                all.setPixel(x, static_cast<int>(f) * height + y, qAlpha(c) >= 128 ? (c | 0xFF000000) : kMaskColour);
            }
    const QImage indexed = all.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AvoidDither);
    const QVector<QRgb> table = indexed.colorTable();
    const int clear = static_cast<int>(table.indexOf(QColor(kMaskColour).rgb()));
    QByteArray out("GIF89a");
    putU16(out, width);
    putU16(out, height);
    out.append(static_cast<char>(0xF7));  // a global table of 256 entries
    out.append(static_cast<char>(std::max(clear, 0)));
    out.append(static_cast<char>(0));
    for (int i = 0; i < 256; ++i) {
        const QRgb c = i < table.size() ? table[i] : 0;
        out.append(static_cast<char>(qRed(c)));
        out.append(static_cast<char>(qGreen(c)));
        out.append(static_cast<char>(qBlue(c)));
    }
    out.append("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);  // loop for ever
    for (std::size_t f = 0; f < frames.size(); ++f) {
        // Restored to clear after showing, with the clear index when the frames have clear pixels.
        out.append("\x21\xF9\x04", 3);
        out.append(static_cast<char>(clear >= 0 ? 0x09 : 0x08));
        putU16(out, kThrobberDelay);
        out.append(static_cast<char>(std::max(clear, 0)));
        out.append(static_cast<char>(0));
        out.append(static_cast<char>(0x2C));
        putU16(out, 0);
        putU16(out, 0);
        putU16(out, width);
        putU16(out, height);
        out.append(static_cast<char>(0));
        std::vector<uint8_t> pixels;
        pixels.reserve(static_cast<std::size_t>(width) * height);
        for (int y = static_cast<int>(f) * height; y < static_cast<int>(f + 1) * height; ++y)
            for (int x = 0; x < width; ++x)
                pixels.push_back(static_cast<uint8_t>(indexed.pixelIndex(x, y)));
        appendImageData(out, pixels);
    }
    out.append(static_cast<char>(0x3B));
    return out;
}

}  // namespace

QByteArray ThrobberAnimation(int id) {
    if (id != 182 && id != 183)
        return {};
    const ThrobberChoice choice = ThrobberFor(id == 183 ? 30 : 0);
    static std::map<int, QByteArray> made;
    auto it = made.find(id);
    if (it == made.end())
        it = made.emplace(id, animatedGif(throbberFrames(choice.width, choice.height))).first;
    return it->second;
}

}  // namespace torvek
