/*
 * Paints a packed bitmap over a map rectangle in the colours of the current palette. layoutOf
 * checks the header against the bytes before other code indexes into them. DrawImage then builds a
 * colour table from the palette, gets a coloured copy from colouredWith and paints that, or a
 * one-bit copy from CreateDitheredBitmap. The coloured copy is shared between drawing threads
 * under colouredLock_, and GetObject hands out the same colours. picture_ is read without a lock,
 * so it must not change while a draw is running.
 */
#include "geostore/shapes/map_raster.h"

#include "geostore/gdi/pattern_sheets.h"
#include "geostore/model/mom_tag.h"
#include "geostore/shapes/picture_variant.h"
#include "platform/com/gui/packed_dib.h"
#include "platform/framework/little_endian.h"

#include <algorithm>

using geostore::kMomVersion10;
using framework::tagLE;

namespace {

// The layout of a packed picture, checked against its bytes.
struct Layout {
    uint32_t headerSize = 0;
    int32_t width = 0;
    int32_t height = 0;
    uint16_t bits = 0;
    uint32_t compression = 0;
    uint32_t colors = 0;
    uint32_t entrySize = 4;
    std::size_t rowBytes = 0;
    // Also the end of the colour table, which starts at headerSize.
    std::size_t pixelOffset = 0;
    std::size_t pixelBytes = 0;
};

// Answers nothing unless header, table and pixels all lie inside b; callers index into the bytes
// on the strength of that. The first 12 bytes are enough for the size word and a whole core
// header.
std::optional<Layout> layoutOf(const std::vector<uint8_t>& b) {
    if (b.size() < 12) return std::nullopt;
    Layout l;
    l.headerSize = framework::readU32LE(b.data() + 0);
    if (l.headerSize == 12) {
        l.width = framework::readU16LE(b.data() + 4);
        l.height = framework::readU16LE(b.data() + 6);
        l.bits = framework::readU16LE(b.data() + 10);
        l.entrySize = 3;
    } else if (l.headerSize >= 40 && l.headerSize <= 124 && b.size() >= l.headerSize) {
        l.width = static_cast<int32_t>(framework::readU32LE(b.data() + 4));
        l.height = static_cast<int32_t>(framework::readU32LE(b.data() + 8));
        l.bits = framework::readU16LE(b.data() + 14);
        l.compression = framework::readU32LE(b.data() + 16);
        l.colors = framework::readU32LE(b.data() + 32);
    } else {
        return std::nullopt;
    }
    // A negative height means rows stored top-down. INT32_MIN is refused because it has no
    // positive counterpart, and CreateDitheredBitmap negates the height in 32 bits.
    if (l.width <= 0 || l.height == 0 || l.height == INT32_MIN) return std::nullopt;
    // A count of 0 means the full table for the depth; depths other than 1, 4 and 8 then have no
    // table.
    if (l.colors == 0) l.colors = l.bits == 1 ? 2 : l.bits == 4 ? 16 : l.bits == 8 ? 256 : 0;
    if (l.colors > 256) return std::nullopt;
    const uint64_t rows = static_cast<uint64_t>(l.height < 0 ? -int64_t{l.height} : l.height);
    // Rows are padded to 4 bytes: 10 pixels of 4 bits are 40 bits, which take two 32-bit words, so
    // 8 bytes. The product is formed in 64 bits so that a large width does not wrap.
    l.rowBytes = static_cast<std::size_t>(((uint64_t{static_cast<uint32_t>(l.width)} * l.bits + 31) / 32) * 4);
    l.pixelOffset = l.headerSize + std::size_t{l.colors} * l.entrySize;
    // Run-length rows have no fixed length, so the size stated in the header is used. Offset 20 is
    // present then, because compression is nonzero only for headers of at least 40 bytes.
    const uint64_t pixels = (l.compression == 1 || l.compression == 2) ? uint64_t{framework::readU32LE(b.data() + 20)} : l.rowBytes * rows;
    // The first test has to come first: it keeps the subtraction in the second from wrapping below
    // zero.
    if (l.pixelOffset > b.size() || pixels > b.size() - l.pixelOffset) return std::nullopt;
    l.pixelBytes = static_cast<std::size_t>(pixels);
    return l;
}
}  // namespace

GEOSTORE_IUNKNOWN_MEMBERS_IMPL(CMomMapRaster)

CMomMapRaster::CMomMapRaster(CMomRectangle* rect, std::vector<uint8_t> packedPicture) : picture_(std::move(packedPicture)) {
    // Takes over the caller's reference without adding one.
    rect_ = com::Ptr<CMomRectangle>::adopt(rect);
}

// The two rasters share the coloured copy, whose bytes are const. Only the source's lock is
// needed, as no other thread can reach the new object yet.
CMomMapRaster::CMomMapRaster(const CMomMapRaster& o) : Derive(o), picture_(o.picture_) {
    std::lock_guard lock(o.colouredLock_);
    coloured_ = o.coloured_;
}

// The two locks are taken one after the other and never held together, so two threads assigning a
// pair of rasters to each other cannot deadlock.
CMomMapRaster& CMomMapRaster::operator=(const CMomMapRaster& o) {
    if (this == &o) return *this;
    picture_ = o.picture_;
    std::shared_ptr<const std::vector<uint8_t>> coloured;
    {
        std::lock_guard lock(o.colouredLock_);
        coloured = o.coloured_;
    }
    {
        std::lock_guard lock(colouredLock_);
        coloured_ = std::move(coloured);
    }
    CMomRectangleObject::operator=(o);
    return *this;
}

uint32_t CMomMapRaster::GetStaticName() { return tagLE("OBMR"); }
uint32_t CMomMapRaster::GetMomName() const { return GetStaticName(); }
CMomObject* CMomMapRaster::CreateObject() { return new CMomMapRaster(); }
CMomObject* CMomMapRaster::Clone() const { return new CMomMapRaster(*this); }

// Counts header, table and pixels as layoutOf finds them. Bytes after the pixels and the coloured
// copy are left out, and a picture that fails the check adds nothing.
int32_t CMomMapRaster::GetBytes() const {
    std::size_t bytes = sizeof(*this);
    if (picture_) {
        if (auto l = layoutOf(*picture_)) bytes += l->pixelOffset + l->pixelBytes;
    }
    return static_cast<int32_t>(std::min<std::size_t>(bytes, INT32_MAX));
}

// Turns each pixel's palette index into a pattern cell and takes the cell's bit at the pixel's
// position modulo 8. The picture's own colour table is not read here; the index goes to
// CreatePatternBitmap together with the state.
std::optional<std::vector<uint8_t>> CMomMapRaster::CreateDitheredBitmap(const std::vector<uint8_t>& picture,
                                                                        const geostore::gdi::GdiState& state,
                                                                        int ditherPattern) {
    const auto l = layoutOf(picture);
    if (!l || (l->bits != 4 && l->bits != 8) || l->compression != 0) return std::nullopt;
    const uint32_t rows = static_cast<uint32_t>(l->height < 0 ? -l->height : l->height);
    const std::size_t outRow = ((static_cast<std::size_t>(l->width) + 31) / 32) * 4;
    // A 40-byte header, two table entries of 4 bytes, then the rows. Everything starts at zero, so
    // only nonzero fields and white pixels are written below.
    std::vector<uint8_t> out(40 + 8 + outRow * rows, 0);
    framework::writeU32LE(out.data() + 0, 40);
    framework::writeU32LE(out.data() + 4, static_cast<uint32_t>(l->width));
    // The sign is kept, so the rows can be copied in stored order whether the picture is top-down
    // or bottom-up.
    framework::writeU32LE(out.data() + 8, static_cast<uint32_t>(l->height));
    out[12] = 1;
    out[14] = 1;
    framework::writeU32LE(out.data() + 20, static_cast<uint32_t>(outRow * rows));
    // The core header has no resolution fields; for it they stay 0.
    if (l->headerSize >= 40) {
        framework::writeU32LE(out.data() + 24, framework::readU32LE(picture.data() + 24));
        framework::writeU32LE(out.data() + 28, framework::readU32LE(picture.data() + 28));
    }
    framework::writeU32LE(out.data() + 32, 2);
    framework::writeU32LE(out.data() + 44, 0x00FFFFFF);  // entry 0 black, entry 1 white
    const uint8_t* src = picture.data() + l->pixelOffset;
    uint8_t* dst = out.data() + 48;
    // One cell per palette index, built once.
    std::optional<geostore::gdi::PatternCell> cells[256];
    for (uint32_t r = 0; r < rows; ++r) {
        const uint8_t* row = src + r * l->rowBytes;
        for (int32_t c = 0; c < l->width; ++c) {
            // Two 4-bit pixels share a byte, the left one in the high half: 0x3A gives 3 in an
            // even column and 10 in the odd one after it.
            int p = 0;
            if (l->bits == 8)
                p = row[c];
            else
                p = (c % 2 == 0) ? row[c / 2] >> 4 : row[c / 2] & 0x0F;
            if (!cells[p]) cells[p] = geostore::gdi::CreatePatternBitmap(state, static_cast<uint32_t>(p) + 0x20000, 1, ditherPattern);
            const auto& cell = *cells[p];
            const std::size_t at = static_cast<std::size_t>(r % 8) * static_cast<std::size_t>(cell.rowBytes());
            // A cell with fewer rows than the pattern position asks for counts as black.
            const uint8_t byte = at < cell.pixels.size() ? cell.pixels[at] : 0;
            // Both bytes run from the high bit down: column 10 tests bit 5 of the pattern byte and
            // sets 0x20 in output byte 1.
            if ((byte >> (7 - c % 8)) & 1) dst[r * outRow + static_cast<std::size_t>(c / 8)] |= static_cast<uint8_t>(0x80 >> (c % 8));
        }
    }
    return out;
}

// Only the pointer is taken under the lock; the conversion runs on that reference and does not
// hold up drawing threads.
com::Variant CMomMapRaster::GetObject() {
    if (!picture_) return com::Variant();
    std::shared_ptr<const std::vector<uint8_t>> coloured;
    {
        std::lock_guard lock(colouredLock_);
        coloured = coloured_;
    }
    return geostore::PictureVariantOf(com::imageOfPackedDib(coloured ? *coloured : *picture_));
}

std::shared_ptr<const std::vector<uint8_t>> CMomMapRaster::colouredWith(const std::vector<uint8_t>& table,
                                                                        std::size_t tableAt) {
    {
        std::lock_guard lock(colouredLock_);
        // The copy has the length and layout of picture_, so comparing the table alone is enough,
        // and a table as long as the picture's own stays within its bytes.
        if (coloured_ && std::equal(table.begin(), table.end(), coloured_->begin() + static_cast<std::ptrdiff_t>(tableAt)))
            return coloured_;
    }
    // Copied outside the lock, so the other tiles' draws do not wait on a large picture; two
    // threads that both miss make equal copies and the later one is kept.
    auto made = std::make_shared<std::vector<uint8_t>>(*picture_);
    std::copy(table.begin(), table.end(), made->begin() + static_cast<std::ptrdiff_t>(tableAt));
    std::shared_ptr<const std::vector<uint8_t>> coloured = std::move(made);
    std::lock_guard lock(colouredLock_);
    coloured_ = coloured;
    return coloured;
}

int CMomMapRaster::DrawImage(int32_t s, CMomGraphic* g) {
    // Nothing to show; the rest of the set still draws.
    if (!picture_) return 1;
    if (!g || !rect_) return 0;
    const auto l = layoutOf(*picture_);
    if (!l) return 0;
    // drawn points either into picture_ or into the copy held by coloured, which is declared at
    // this level so that the copy lives until PaintImage returns.
    const std::vector<uint8_t>* drawn = &*picture_;
    std::shared_ptr<const std::vector<uint8_t>> coloured;
    // Pixels of 16 bits or more carry their own colours and need no palette.
    if (l->bits < 16) {
        const CPalette* palette = g->GetCurrentPalette();
        if (!palette || palette->size() == 0) return 0;
        // The picture's own table, its first entries replaced by the palette's; entries past the
        // palette's end keep the picture's colours.
        const auto& entries = palette->entries();
        const std::size_t tableAt = l->headerSize;
        std::vector<uint8_t> table(picture_->begin() + static_cast<std::ptrdiff_t>(tableAt),
                                   picture_->begin() + static_cast<std::ptrdiff_t>(l->pixelOffset));
        // Stops at the shorter of the two tables. A palette entry of red 0xFF, green 0x80, blue 0
        // is stored as the bytes 00 80 FF 00.
        for (uint32_t i = 0; i < l->colors && i < entries.size(); ++i) {
            const std::size_t at = std::size_t{i} * l->entrySize;
            table[at] = static_cast<uint8_t>(qBlue(entries[i]));
            table[at + 1] = static_cast<uint8_t>(qGreen(entries[i]));
            table[at + 2] = static_cast<uint8_t>(qRed(entries[i]));
            if (l->entrySize == 4) table[at + 3] = 0;
        }
        coloured = colouredWith(table, tableAt);
        drawn = coloured.get();
    }
    // Pictures that CreateDitheredBitmap declines, such as 24-bit or run-length ones, fall through
    // to the ordinary painting below.
    if (g->GetColorDepth() == 1) {
        if (auto copy = CreateDitheredBitmap(*drawn, g->GetGdiState(), g->GetDitherPattern())) {
            g->PaintImage(s, std::span<const uint8_t>(copy->data(), copy->size()), rect_.get(), geostore::kSrcCopy);
            return 1;
        }
    }
    g->PaintImage(s, std::span<const uint8_t>(drawn->data(), drawn->size()), rect_.get(), geostore::kSrcCopy);
    return 1;
}

void CMomMapRaster::Serialize(framework::Archive& ar) {
    if (ar.isLoading()) {
        // The coloured copy must go together with the picture: colouredWith compares only the
        // table and would not notice that the pixels belong to an earlier picture.
        picture_.reset();
        std::lock_guard lock(colouredLock_);
        coloured_.reset();
    }
    serializeBareLevel(ar, kMomVersion10, [&] { serializeBitmapLevel(ar); });
}
