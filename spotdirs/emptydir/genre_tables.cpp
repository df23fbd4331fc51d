#include "spotdirs/emptydir/genre_tables.h"

#include "platform/com/gui/placeholder_glyphs.h"
#include "platform/text/utf.h"

#include <QColor>
#include <QPainter>

#include <atomic>
#include <iterator>

namespace emptydir {

namespace {

struct GenreName {
    const char* code;
    const char* name;
};

constexpr GenreName kGenreNames[] = {
#include "spotdirs/emptydir/genre_names.inc"
};

std::atomic<int> buildCount{0};

}  // namespace

QImage genreIconImage(std::string_view key, int side) {
    std::size_t index = 0;
    while (index < std::size(kGenreIconKeys) && key != kGenreIconKeys[index]) ++index;
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromHsv(static_cast<int>(index * 360 / std::size(kGenreIconKeys)), 160, 170));
        painter.drawRect(0, 0, side, side);
    }
    std::string_view text = side >= kGenreIconSide || key.size() <= 4 ? key : key.substr(key.size() - 4);
    int x = (side - com::glyphTextWidth(text)) / 2;
    int y = (side - com::Glyph::kHeight) / 2;
    com::drawGlyphText(image, QPoint(x < 0 ? 0 : x, y), text, 0xFFFFFFFFu);
    return image;
}

const GenreTables& GenreTables::instance() {
    static const GenreTables tables;
    return tables;
}

int GenreTables::builds() { return buildCount.load(); }

GenreTables::GenreTables() {
    ++buildCount;
    for (const GenreName& n : kGenreNames) names_.emplace(n.code, n.name);
    for (const char* key : kGenreIconKeys) {
        com::IconHandle icon(genreIconImage(key, kGenreIconSide));
        icons_.emplace(key, icon);
        pictures_.emplace(key, com::createIconPicture(icon));
    }
}

std::optional<std::string> GenreTables::name(std::string_view code) const {
    auto it = names_.find(code);
    if (it == names_.end()) return std::nullopt;
    return it->second;
}

std::optional<std::string> GenreTables::iconKey(std::string_view code) const {
    std::string text(code);
    while (!text.empty()) {
        if (icons_.find(text) != icons_.end()) return text;
        text.resize(text::cutAtCodePoint(text, text.size() - 1).size());  // one whole character shorter
    }
    if (icons_.find(kDefaultGenreIconKey) != icons_.end()) return std::string(kDefaultGenreIconKey);
    return std::nullopt;
}

com::IconHandle GenreTables::icon(std::string_view code) const {
    auto key = iconKey(code);
    return key ? icons_.find(*key)->second : com::IconHandle();
}

com::Ptr<com::IPictureDisp> GenreTables::picture(std::string_view code) const {
    auto key = iconKey(code);
    if (!key) return nullptr;
    auto it = pictures_.find(*key);
    return it == pictures_.end() ? nullptr : it->second;
}

}  // namespace emptydir
