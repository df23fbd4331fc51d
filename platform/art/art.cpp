#include "platform/art/art.h"

#include <QDir>
#include <QFile>
#include <QFont>
#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <tuple>

namespace art {
namespace {

// The themes looked in, in turn: the suite's chosen theme, then the fallback every theme inherits.
constexpr const char* kThemes[] = {"Adwaita", "hicolor"};

// The folders of the themes: each data folder's icons/ (XDG_DATA_DIRS), then the usual ones.
QStringList themeRoots() {
    QStringList roots;
    QString dirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dirs.isEmpty()) dirs = QStringLiteral("/usr/local/share:/usr/share");
    for (const QString& dir : dirs.split(u':', Qt::SkipEmptyParts)) roots << dir + QStringLiteral("/icons");
    return roots;
}

// The file of a theme icon: the scalable form of the name, or of its symbolic form.
QString themeIconFile(const QString& name) {
    static const QStringList roots = themeRoots();
    const QStringList files = {name + QStringLiteral(".svg"), name + QStringLiteral("-symbolic.svg")};
    for (const char* theme : kThemes) {
        for (const QString& root : roots) {
            const QDir scalable(root + u'/' + QLatin1String(theme) + QStringLiteral("/scalable"));
            if (!scalable.exists()) continue;
            for (const QString& context : scalable.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
                for (const QString& file : files) {
                    const QString path = scalable.filePath(context + u'/' + file);
                    if (QFile::exists(path)) return path;
                }
            }
        }
    }
    return {};
}

QString symbolFile(std::string_view name) {
    return QStringLiteral(":/art/maki/") + QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())) +
           QStringLiteral(".svg");
}

// The SVG drawn into a square of `side` inside an image of `canvas` pixels, centred; null when the
// file does not render.
QImage render(const QString& file, int canvas, double side) {
    QSvgRenderer renderer(file);
    if (!renderer.isValid()) return {};
    QImage image(canvas, canvas, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const double offset = (canvas - side) / 2;
    renderer.render(&painter, QRectF(offset, offset, side, side));
    return image;
}

// Every painted pixel in the colour, keeping the pixels' coverage.
void tint(QImage& image, const QColor& colour) {
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), colour);
}

QImage tile(int side, const QColor& ground) {
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(ground.darker(150), side >= 24 ? 1.5 : 1));
    painter.setBrush(ground);
    const double inset = side >= 24 ? 1.25 : 0.5;
    painter.drawRoundedRect(QRectF(inset, inset, side - 2 * inset, side - 2 * inset), side / 6.0, side / 6.0);
    return image;
}

// One cache for every kind of picture, keyed by kind, name, side and colour.
using Key = std::tuple<int, std::string, int, QRgb>;
std::mutex cacheLock;
std::map<Key, QImage>& cache() {
    static std::map<Key, QImage> images;
    return images;
}

template <typename Draw>
QImage cached(int kind, std::string_view name, int side, const QColor& colour, Draw draw) {
    if (side <= 0) return {};
    Key key{kind, std::string(name), side, colour.rgba()};
    {
        std::lock_guard lock(cacheLock);
        if (auto it = cache().find(key); it != cache().end()) return it->second;
    }
    QImage image = draw();
    if (!image.isNull()) image = image.convertToFormat(QImage::Format_ARGB32);
    std::lock_guard lock(cacheLock);
    return cache().emplace(std::move(key), std::move(image)).first->second;
}

}  // namespace

QImage themeIcon(std::string_view name, int side, const QColor& colour) {
    return cached(0, name, side, colour, [&] {
        const QString file = themeIconFile(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
        if (file.isEmpty()) return QImage();
        QImage image = render(file, side, side);
        if (!image.isNull()) tint(image, colour);
        return image;
    });
}

bool hasSymbol(std::string_view name) { return !name.empty() && QFile::exists(symbolFile(name)); }

QImage symbol(std::string_view name, int side, const QColor& colour) {
    return cached(1, name, side, colour, [&] {
        if (!hasSymbol(name)) return QImage();
        QImage image = render(symbolFile(name), side, side);
        if (!image.isNull()) tint(image, colour);
        return image;
    });
}

QImage symbolTile(std::string_view name, int side, const QColor& ground) {
    return cached(2, name, side, ground, [&] {
        QImage image = tile(side, ground);
        // The symbols keep a margin of their own inside their square: three quarters of the tile
        // clears the rim, and small tiles give them all but the rim to stay legible.
        const int inner = side <= 16 ? side - 2 : side * 3 / 4;
        const QImage mark = symbol(name, inner, Qt::white);
        if (!mark.isNull()) {
            QPainter painter(&image);
            painter.drawImage((side - inner) / 2, (side - inner) / 2, mark);
        }
        return image;
    });
}

QImage textTile(std::string_view text, int side, const QColor& ground) {
    return cached(3, text, side, ground, [&] {
        QImage image = tile(side, ground);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::TextAntialiasing);
        const QString label = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
        QFont font = painter.font();
        font.setBold(true);
        font.setPixelSize(std::max(6, side * (label.size() > 2 ? 5 : 7) / 16));
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(QRect(0, 0, side, side), Qt::AlignCenter, label);
        return image;
    });
}

QImage picture(std::string_view name, int width, int height) {
    if (width <= 0 || height <= 0) return {};
    // The key's name carries the height: pictures are the only ones not square.
    const std::string key = std::string(name) + '@' + std::to_string(height);
    return cached(5, key, width, QColor(), [&] {
        QSvgRenderer renderer(QStringLiteral(":/art/pictures/") +
                              QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())) +
                              QStringLiteral(".svg"));
        if (!renderer.isValid()) return QImage();
        QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(0, 0, width, height));
        return image;
    });
}

QImage applicationIcon(int side) {
    return cached(4, "torvek", side, QColor(), [&] { return render(QStringLiteral(":/art/torvek.svg"), side, side); });
}

}  // namespace art
