/*
 * Cuts 32-pixel icons out of bitmap sheets built in memory and paints them on the map. A sheet is
 * drawn once, a cell is cut from it as a packed bitmap, and the cut pictures are cached by number.
 * An icon needs two passes: the mask blanks the map under the mark, then the image fills in the
 * colours. Road plates stamp their number into a copy of the image. The setting, sheets and caches
 * are shared by the process and belong under the global lock.
 */
#include "geostore/shapes/stock_icon.h"

#include "geostore/model/global_sync.h"
#include "geostore/model/mom_tag.h"
#include "geostore/shapes/picture_dispatch.h"
#include "geostore/shapes/vexil_record.h"
#include "platform/art/art.h"
#include "platform/com/exceptions.h"
#include "platform/com/gui/packed_dib.h"
#include "platform/com/gui/placeholder_glyphs.h"
#include "platform/framework/bitmap_file_header.h"
#include "platform/framework/little_endian.h"
#include "platform/registry/registry.h"

#include <array>
#include <map>
#include <mutex>
#include <optional>

using geostore::kMomVersion10;
using framework::tagLE;

namespace {
constexpr int kSheetSize = 512;
// Sixteen columns by sixteen rows make 256 cells, as many as the low byte of an icon number can
// name.
constexpr int kCell = 32;

// Stored as 0xRRGGBB, which written little-endian gives the blue, green, red, 0 order of a bitmap
// colour table. The order of entries matters: drawnMarks needs black at 0 and grey at 8, and
// CreateNumberedIcon needs white at 15.
constexpr std::array<uint32_t, 16> kSixteen = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                               0x008080, 0xC0C0C0, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00,
                                               0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};


// Global-lock guarded process-wide state: the setting, the generated sheets and the caches.
struct IconState {
    std::optional<uint32_t> drawShadow;
    std::map<int, std::vector<uint8_t>> sheets;
    std::map<uint32_t, std::vector<uint8_t>> images, masks;
    std::map<std::pair<int32_t, uint32_t>, std::vector<uint8_t>> plates;
};
IconState& iconState() {
    static IconState s;
    return s;
}

// Call it with the global lock held. The setting is read once; 0xFFFFFFFF stands for a missing key
// or value, and another value, 0 included, selects the shadow sheets.
uint32_t drawShadow() {
    IconState& s = iconState();
    if (!s.drawShadow) {
        uint32_t v = 0xFFFFFFFF;
        registry::Key key;
        if (registry::openKey(registry::HKEY_LOCAL_MACHINE, "SOFTWARE\\Quarrow Corporation\\CHARTVIEW32\\Options",
                              registry::KEY_READ, key) != registry::ERROR_SUCCESS ||
            key.getDword("DrawShadow", v) != registry::ERROR_SUCCESS)
            v = 0xFFFFFFFF;
        s.drawShadow = v;
    }
    return *s.drawShadow;
}

// The nearest of the sheet's sixteen colours.
int nearestIndex(QRgb colour) {
    int best = 0;
    long bestDistance = -1;
    for (std::size_t i = 0; i < kSixteen.size(); ++i) {
        const uint32_t c = kSixteen[i];
        const long dr = static_cast<long>((c >> 16) & 0xFF) - qRed(colour);
        const long dg = static_cast<long>((c >> 8) & 0xFF) - qGreen(colour);
        const long db = static_cast<long>(c & 0xFF) - qBlue(colour);
        const long distance = dr * dr + dg * dg + db * db;
        // A tie keeps the lower index. Example: grey 200 is 8 from 0xC0 and 72 from 0x80 on each
        // channel, so 192 beats 15552 and index 7 wins.
        if (bestDistance < 0 || distance < bestDistance) best = static_cast<int>(i), bestDistance = distance;
    }
    return best;
}

// The marks drawn at their sheet size (platform/art's "map/stock-marks"), cut to what a 4-bit
// sheet and its mask can hold: a pixel covers the map where the drawing is at least half opaque,
// in the nearest of the sixteen colours, and black (index 0) everywhere else. The shadow variant
// adds a grey shadow two pixels down and right of each mark, inside its own cell.
struct Marks {
    std::vector<uint8_t> index;  // top-down, 512 x 512
    std::vector<bool> cover;
};
Marks drawnMarks(bool shadow) {
    const QImage drawn = art::picture("map/stock-marks", kSheetSize, kSheetSize).convertToFormat(QImage::Format_ARGB32);
    Marks m;
    m.index.assign(static_cast<std::size_t>(kSheetSize) * kSheetSize, 0);
    m.cover.assign(m.index.size(), false);
    // A missing drawing leaves nothing covered: the image sheet comes out black and the mask
    // white, so painting changes nothing.
    if (drawn.isNull()) return m;
    auto opaque = [&](int x, int y) { return qAlpha(drawn.pixel(x, y)) >= 128; };
    for (int y = 0; y < kSheetSize; ++y)
        for (int x = 0; x < kSheetSize; ++x) {
            const std::size_t at = static_cast<std::size_t>(y) * kSheetSize + static_cast<std::size_t>(x);
            if (opaque(x, y)) {
                m.cover[at] = true;
                m.index[at] = static_cast<uint8_t>(nearestIndex(drawn.pixel(x, y)));
            } else if (shadow && x % kCell >= 2 && y % kCell >= 2 && opaque(x - 2, y - 2)) {
                // The shadow is taken from the pixel two left and two up. The first two columns
                // and rows of a cell are skipped, so that it does not come from the neighbouring
                // cell: x = 34 looks at 32, while x = 33 is left alone.
                m.cover[at] = true;
                m.index[at] = 8;
            }
        }
    return m;
}
}  // namespace

// Pictures already cut stay in the caches, so a changed setting shows on those only after both
// ClearCache methods.
void geostore::ResetDrawShadowSetting() {
    std::lock_guard lock(*GetGlobalSyncObject());
    iconState().drawShadow.reset();
}

std::pair<int, int> geostore::IconSheetNumbers() {
    std::lock_guard lock(*GetGlobalSyncObject());
    return drawShadow() == 0xFFFFFFFF ? std::pair{387, 389} : std::pair{390, 388};
}

std::vector<uint8_t> geostore::MakeIconSheet(int number) {
    if (number < 387 || number > 390) return {};
    // 387 and 390 are images, 389 and 388 their masks; 390 and 388 carry the shadow.
    const bool image = number == 387 || number == 390;
    const bool shadow = number == 390 || number == 388;
    // 388 is the one sheet with a single bit per pixel; 389 uses 4 bits but has just two table
    // entries.
    const int bits = number == 388 ? 1 : 4;
    const uint32_t colors = image ? 16 : 2;
    const std::size_t row = framework::bitmapRowBytes(kSheetSize, bits);
    const std::size_t table = 4 * std::size_t{bits == 1 ? 2u : (image ? 16u : 2u)};
    const std::size_t pixelsAt = framework::kBitmapFileHeaderSize + framework::kBitmapInfoHeaderSize + table;
    std::vector<uint8_t> b(pixelsAt + row * kSheetSize, 0);
    framework::writeBitmapFileHeader(b.data(), static_cast<uint32_t>(b.size()), static_cast<uint32_t>(pixelsAt));
    framework::writeU32LE(b.data() + 14, framework::kBitmapInfoHeaderSize);
    framework::writeU32LE(b.data() + 18, kSheetSize);
    framework::writeU32LE(b.data() + 22, kSheetSize);
    // The number of planes. Header fields not written here stay 0 from the fill, among them the
    // compression, which means plain pixels.
    b[26] = 1;
    b[28] = static_cast<uint8_t>(bits);
    framework::writeU32LE(b.data() + 46, bits == 1 ? 2 : colors);
    for (std::size_t i = 0; i < table / 4; ++i) framework::writeU32LE(b.data() + 54 + 4 * i, image ? kSixteen[i] : (i == 0 ? 0 : 0xFFFFFF));
    const Marks marks = drawnMarks(shadow);
    uint8_t* pixels = b.data() + pixelsAt;
    for (int y = 0; y < kSheetSize; ++y) {
        // A positive height means rows are stored bottom-up, so drawing row 0 lands in the last
        // stored row, 511.
        uint8_t* out = pixels + static_cast<std::size_t>(kSheetSize - 1 - y) * row;
        for (int x = 0; x < kSheetSize; ++x) {
            const std::size_t at = static_cast<std::size_t>(y) * kSheetSize + static_cast<std::size_t>(x);
            int index = 0;
            if (image)
                index = marks.index[at];
            else
                index = marks.cover[at] ? 0 : 1;  // white where transparent
            // The left pixel takes the high bits: at 4 bits x = 5 is the low half of byte 2, at 1
            // bit x = 10 is 0x20 in byte 1. OR is enough because the buffer starts zeroed.
            if (bits == 4)
                out[x / 2] |= static_cast<uint8_t>(x % 2 == 0 ? index << 4 : index);
            else if (index)
                out[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        }
    }
    return b;
}

GEOSTORE_IUNKNOWN_MEMBERS_IMPL(CMomStockIcon)
GEOSTORE_IUNKNOWN_MEMBERS_IMPL(CMomRoadPlate)

std::optional<std::vector<uint8_t>> CMomStockIcon::GetIconBitmapFromCode(uint32_t number, bool image) {
    if (number == kNone) return std::nullopt;
    // Callers such as DrawMask already hold this lock, so it has to be one the same thread can
    // take again.
    std::lock_guard lock(*GetGlobalSyncObject());
    const int sheetNumber = drawShadow() == 0xFFFFFFFF ? (image ? 387 : 389) : (image ? 390 : 388);
    IconState& s = iconState();
    auto found = s.sheets.find(sheetNumber);
    if (found == s.sheets.end()) found = s.sheets.emplace(sheetNumber, geostore::MakeIconSheet(sheetNumber)).first;
    const std::vector<uint8_t>& sheet = found->second;
    if (sheet.size() < 54 || sheet[0] != 'B' || sheet[1] != 'M')
        throw framework::ResourceException("icon sheet " + std::to_string(sheetNumber));
    const int32_t w = static_cast<int32_t>(framework::readU32LE(sheet.data() + 18)), h = static_cast<int32_t>(framework::readU32LE(sheet.data() + 22));
    const int bits = sheet[28] | sheet[29] << 8;
    uint32_t colors = framework::readU32LE(sheet.data() + 46);
    if (colors == 0) colors = 1u << bits;
    const std::size_t row = framework::bitmapRowBytes(static_cast<std::size_t>(w), bits);
    const std::size_t pixelsAt = framework::kBitmapFileHeaderSize + framework::kBitmapInfoHeaderSize + std::size_t{colors} * 4;
    if (w < kCell || h < kCell || (bits != 1 && bits != 4) || pixelsAt + row * static_cast<std::size_t>(h) > sheet.size())
        throw framework::ResourceException("icon sheet " + std::to_string(sheetNumber));

    const int n = static_cast<int>(number & 0xFF);
    const int columns = w / kCell, rows = h / kCell;
    const std::size_t cellRow = static_cast<std::size_t>(4 * bits);  // bytes of 32 pixels
    const std::size_t firstByte = static_cast<std::size_t>(n % columns) * cellRow;
    // Cells count from the top left, but rows are stored from the bottom. At 4 bits, n = 18 is
    // column 2, row 1: firstByte is 32 and firstRow is (16 - 1 - 1) * 32 = 448.
    const std::size_t firstRow = static_cast<std::size_t>(rows - n / columns - 1) * kCell;  // from the bottom
    // A packed bitmap has no file header: 40 bytes, the table, then rows of 16 or 4 bytes, which
    // need no padding to a multiple of four. A 4-bit picture takes 40 + 64 + 512 = 616 bytes.
    std::vector<uint8_t> picture(40 + colors * 4 + cellRow * kCell, 0);
    std::copy(sheet.begin() + 14, sheet.begin() + 14 + 40, picture.begin());
    framework::writeU32LE(picture.data() + 4, kCell);
    framework::writeU32LE(picture.data() + 8, kCell);
    framework::writeU32LE(picture.data() + 16, 0);
    framework::writeU32LE(picture.data() + 20, 0);
    std::copy(sheet.begin() + 54, sheet.begin() + static_cast<std::ptrdiff_t>(pixelsAt), picture.begin() + 40);
    if (bits == 1) framework::writeU32LE(picture.data() + 40, 0), framework::writeU32LE(picture.data() + 44, 0xFFFFFF);
    for (int r = 0; r < kCell; ++r) {
        const uint8_t* from = sheet.data() + pixelsAt + (firstRow + static_cast<std::size_t>(r)) * row + firstByte;
        std::copy(from, from + cellRow, picture.begin() + static_cast<std::ptrdiff_t>(40 + colors * 4 + r * cellRow));
    }
    return picture;
}

// The sheets stay, so pictures can be cut again without drawing them; road plates have their own
// cache.
void CMomStockIcon::ClearCache() {
    std::lock_guard lock(*GetGlobalSyncObject());
    iconState().images.clear();
    iconState().masks.clear();
}

CMomStockIcon::CMomStockIcon(CMomPoint* at, int32_t number) : number_(static_cast<uint32_t>(number)) {
    // Placement 0x11 puts the middle of the 85 by 85 rectangle on the point.
    SetRectangle(new CMomRectangle(at, new CMomLometricSize(85, 85), 0x11));
}

CMomStockIcon& CMomStockIcon::operator=(const CMomStockIcon& o) {
    number_ = o.number_;
    CMomRectangleObject::operator=(o);
    return *this;
}

uint32_t CMomStockIcon::GetStaticName() { return tagLE("OBSI"); }
uint32_t CMomStockIcon::GetMomName() const { return GetStaticName(); }
CMomObject* CMomStockIcon::CreateObject() { return new CMomStockIcon(); }
CMomObject* CMomStockIcon::Clone() const { return new CMomStockIcon(*this); }

namespace {
// The cached picture of the key, cut when missing; under the global lock.
const std::vector<uint8_t>* cachedIcon(std::map<uint32_t, std::vector<uint8_t>>& cache, uint32_t number, bool image) {
    const uint32_t key = number & 0xFFFF;
    auto it = cache.find(key);
    if (it == cache.end()) {
        auto picture = CMomStockIcon::GetIconBitmapFromCode(number, image);
        if (!picture) return nullptr;
        it = cache.emplace(key, std::move(*picture)).first;
    }
    // The pointer stays good while other numbers are added, since std::map does not move its
    // entries; ClearCache ends it.
    return &it->second;
}
}  // namespace

int CMomStockIcon::DrawMask(int32_t s, CMomGraphic* g) {
    if (!g || !rect_ || number_ == kNone) return 1;
    // Held while painting, because the span points into the cache.
    std::lock_guard lock(*GetGlobalSyncObject());
    // Has to go on before the image: AND with the black of a mark clears the map to 0, and white
    // leaves it as it is.
    if (const auto* mask = cachedIcon(iconState().masks, number_, false))
        g->PaintImage(s, std::span<const uint8_t>(mask->data(), mask->size()), rect_.get(), geostore::kSrcAnd);
    return 1;
}

int CMomStockIcon::DrawImage(int32_t s, CMomGraphic* g) {
    if (!g || !rect_ || number_ == kNone) return 1;
    std::lock_guard lock(*GetGlobalSyncObject());
    // XOR puts the colour into the cleared pixels, since 0 ^ c = c; outside the mark the image is
    // 0 and the map keeps its value.
    if (const auto* image = cachedIcon(iconState().images, number_, true))
        g->PaintImage(s, std::span<const uint8_t>(image->data(), image->size()), rect_.get(), geostore::kSrcInvert);
    return 1;
}

com::Ptr<com::IPictureDisp> CMomStockIcon::GetPicture() {
    if (number_ == kNone) return nullptr;
    const auto* image = cachedIcon(iconState().images, number_, true);
    const auto* mask = cachedIcon(iconState().masks, number_, false);
    if (!image || !mask) return nullptr;
    const QImage colour = com::imageOfPackedDib(*image);
    const QImage cover = com::imageOfPackedDib(*mask);
    // The loop below walks both pictures with one pair of bounds, so their sizes must match.
    if (colour.isNull() || cover.isNull() || colour.size() != cover.size()) return nullptr;
    // Where the mask is white the map shows through: those pixels become clear.
    QImage icon = colour.convertToFormat(QImage::Format_ARGB32);
    const QImage m = cover.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < icon.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(icon.scanLine(y));
        const auto* mrow = reinterpret_cast<const QRgb*>(m.constScanLine(y));
        for (int x = 0; x < icon.width(); ++x)
            if ((mrow[x] & 0xFFFFFF) == 0xFFFFFF) row[x] = qRgba(0, 0, 0, 0);
    }
    return com::createPicture(icon);
}

void CMomStockIcon::SetPicture(const com::Variant&) { throw com::OleException(com::CTL_E_SETNOTSUPPORTED); }

void CMomStockIcon::WriteVexil(int32_t s, CMomGraphic* g, framework::ByteStream* file, const CMomRectangle* clip) {
    if (!g || !rect_ || !rect_->GetAnchor() || !rect_->GetSize()) return;
    if (clip && !rect_->RectAndRect(s, clip)) return;
    int32_t x = rect_->GetAnchor()->Get256X(s), y = rect_->GetAnchor()->Get256Y(s);
    const int32_t w = rect_->GetSize()->Get256Width(s), h = rect_->GetSize()->Get256Height(s);
    const uint32_t placement = rect_->GetPlacement();
    // Moves the anchor to the middle of the icon. The low half gives the horizontal side: 0 adds
    // half the width, 2 takes it off, 1 is the middle already. The high half does the same for the
    // height, so 0x11 changes nothing.
    if ((placement & 0x0F) == 0) x += w / 2;
    if ((placement & 0x0F) == 2) x -= w / 2;
    if ((placement & 0xF0) == 0x00) y += h / 2;
    if ((placement & 0xF0) == 0x20) y -= h / 2;
    const CMomPoint256 centre(x, y);
    MomPt device{centre.GetLometricX(s), centre.GetLometricY(s)};
    g->LPtoDP(&device, 1);
    geostore::vexil::Record r;
    r.u8(6);
    r.u8(0);
    r.u16(static_cast<uint32_t>(VexilIconSymbol(static_cast<int>(number_))));
    r.u16(1);
    r.point(device);
    r.writeTo(file);
}

// Shared with CMomRoadPlate::Serialize. GetMomName is virtual, so for a plate the tag written here
// is the plate's own again; loading reads it into the plate's baseTag and drops it.
void CMomStockIcon::serializeIconLevel(framework::Archive& ar) {
    if (ar.isStoring()) {
        ar << GetMomName() << kMomVersion10 << number_;
    } else {
        uint32_t version = 0;
        ar >> version;
        if (version == kMomVersion10) {
            uint32_t baseTag = 0;
            // baseTag takes the bitmap level's tag off the archive, because the loading side of a
            // level begins at its version.
            ar >> number_ >> baseTag;
        }
    }
    serializeBitmapLevel(ar);
}

void CMomStockIcon::Serialize(framework::Archive& ar) { serializeIconLevel(ar); }

// ---- CMomRoadPlate --------------------------------------------------------------------------------

CMomRoadPlate& CMomRoadPlate::operator=(const CMomRoadPlate& o) {
    roadNumber_ = o.roadNumber_;
    CMomStockIcon::operator=(o);
    return *this;
}

uint32_t CMomRoadPlate::GetStaticName() { return tagLE("OBNI"); }
uint32_t CMomRoadPlate::GetMomName() const { return GetStaticName(); }
CMomObject* CMomRoadPlate::CreateObject() { return new CMomRoadPlate(); }
CMomObject* CMomRoadPlate::Clone() const { return new CMomRoadPlate(*this); }

// Writes the digits into a packed 4-bit picture in place; a picture of another depth, too low or
// cut short is left as it is.
void CMomRoadPlate::CreateNumberedIcon(std::vector<uint8_t>& picture, int32_t roadNumber) {
    if (picture.size() < 40) return;
    const int32_t w = static_cast<int32_t>(framework::readU32LE(picture.data() + 4)), h = static_cast<int32_t>(framework::readU32LE(picture.data() + 8));
    const int bits = picture[14] | picture[15] << 8;
    if (bits != 4 || w <= 0 || h < 20) return;
    uint32_t colors = framework::readU32LE(picture.data() + 32);
    if (colors == 0) colors = 16;
    const std::size_t rowLength = ((static_cast<std::size_t>(w) * bits + 31) / 32) * 4;
    const std::size_t pixelsAt = 40 + std::size_t{colors} * 4;
    if (pixelsAt + rowLength * static_cast<std::size_t>(h) > picture.size()) return;
    const std::string digits = std::to_string(roadNumber < 0 ? 0 : roadNumber);
    const int count = static_cast<int>(digits.size());
    // Centres the digits at two bytes apiece. In a 16-byte row firstByte is 8 - count: one digit
    // takes bytes 7 and 8, three take 5 to 10.
    const int firstByte = static_cast<int>((rowLength - 2) / 2) + 1 - count;
    const int bottom = (h - 6) / 2;
    for (int d = 0; d < count; ++d) {
        const com::Glyph* glyph = com::glyphOf(digits[static_cast<std::size_t>(d)]);
        const int byte = firstByte + 2 * d;  // a glyph is two bytes of 4-bit pixels
        // Digits outside the row are left out: eight fill a 16-byte row, and with nine the first
        // and the last drop out.
        if (!glyph || byte < 0 || static_cast<std::size_t>(byte + 2) > rowLength) continue;
        for (int gr = 0; gr < com::Glyph::kHeight; ++gr) {
            const int row = bottom + com::Glyph::kHeight - 1 - gr;  // bottom-up: the glyph's top row is highest
            uint8_t* out = picture.data() + pixelsAt + static_cast<std::size_t>(row) * rowLength + byte;
            // Setting all four bits gives index 15, white, whatever the icon had there.
            for (int px = 0; px < com::Glyph::kWidth; ++px)
                if (glyph->isSet(px, gr)) out[px / 2] |= static_cast<uint8_t>(px % 2 == 0 ? 0xF0 : 0x0F);
        }
    }
}

void CMomRoadPlate::ClearCache() {
    std::lock_guard lock(*GetGlobalSyncObject());
    iconState().plates.clear();
}

int CMomRoadPlate::DrawImage(int32_t s, CMomGraphic* g) {
    if (!g || !rect_ || number_ == kNone) return 1;
    std::lock_guard lock(*GetGlobalSyncObject());
    // Keyed by road number and icon number: two plates of one road on different icons differ.
    const auto key = std::pair{roadNumber_, number_ & 0xFFFF};
    auto& plates = iconState().plates;
    auto it = plates.find(key);
    if (it == plates.end()) {
        // Cut afresh from the sheet, so the digits do not end up in the plain icon's cached
        // picture.
        auto picture = GetIconBitmapFromCode(number_, true);
        if (!picture) return 1;
        CreateNumberedIcon(*picture, roadNumber_);
        it = plates.emplace(key, std::move(*picture)).first;
    }
    g->PaintImage(s, std::span<const uint8_t>(it->second.data(), it->second.size()), rect_.get(), geostore::kSrcInvert);
    return 1;
}

void CMomRoadPlate::Serialize(framework::Archive& ar) {
    if (ar.isStoring()) {
        // The road number goes ahead of the icon level, and loading relies on that order.
        ar << GetMomName() << kMomVersion10 << roadNumber_;
    } else {
        uint32_t version = 0;
        ar >> version;
        if (version == kMomVersion10) {
            uint32_t baseTag = 0;
            ar >> roadNumber_ >> baseTag;
        }
    }
    serializeIconLevel(ar);
}
