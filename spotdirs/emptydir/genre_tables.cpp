/*
 * Builds the name, icon and picture maps in one constructor and answers look-ups from them without
 * changing them again. Names are found by exact code. Icons and pictures both go through
 * iconKey(), which shortens the code, so a code gets an icon and a picture of the same key.
 */
#include "spotdirs/emptydir/genre_tables.h"

#include "geostore/spot_symbols.h"
#include "platform/art/art.h"
#include "platform/text/utf.h"

#include <QColor>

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
    for (const geostore::GenreSymbol& row : geostore::kGenreSymbols) {
        if (row.key == key)
            return art::symbolTile(row.symbol, side, QColor(static_cast<QRgb>(row.ground)));
    }
    // A key without a symbol keeps a tile that names it.
    return art::textTile(key.substr(key.size() > 2 ? 2 : 0), side, QColor(0x7F8C8D));
}

const GenreTables& GenreTables::instance() {
    static const GenreTables tables;
    return tables;
}

int GenreTables::builds() { return buildCount.load(); }

GenreTables::GenreTables() {
    ++buildCount;
    // emplace keeps the first entry if a code is listed twice.
    for (const GenreName& n : kGenreNames) names_.emplace(n.code, n.name);
    for (const char* key : kGenreIconKeys) {
        // One handle goes into both maps, so the picture wraps the same icon that icon() returns.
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
    // "TK0A0102" drops four characters before "TK0A" matches; "ZZ" runs down to empty and leaves
    // the loop. An empty code skips it, so size() - 1 cannot wrap.
    while (!text.empty()) {
        if (icons_.find(text) != icons_.end()) return text;
        text.resize(text::cutAtCodePoint(text, text.size() - 1).size());  // one whole character shorter
    }
    if (icons_.find(kDefaultGenreIconKey) != icons_.end()) return std::string(kDefaultGenreIconKey);
    return std::nullopt;
}

com::IconHandle GenreTables::icon(std::string_view code) const {
    auto key = iconKey(code);
    // iconKey() returns only keys it has found in icons_, so this find needs no end check.
    return key ? icons_.find(*key)->second : com::IconHandle();
}

com::Ptr<com::IPictureDisp> GenreTables::picture(std::string_view code) const {
    auto key = iconKey(code);
    if (!key) return nullptr;
    auto it = pictures_.find(*key);
    return it == pictures_.end() ? nullptr : it->second;
}

}  // namespace emptydir
