// The map's display settings in the profile section "View.Map": read and applied to the control,
// or read back from it and written.
#include "chartview/chartview_ids.h"
#include "platform/com/control/ole_control.h"
#include "platform/com/dispatch.h"
#include "platform/com/gui/ole_font.h"
#include "platform/com/safearray.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"
#include "platform/framework/little_endian.h"
#include "platform/profile/app_profile.h"
#include "torvek/app/mapview/map_control_load_text.h"
#include "torvek/app/mapview/tk_map_view.h"

#include <array>
#include <cstring>
#include <memory>
#include <vector>

namespace torvek {

namespace {

namespace L = chartview::lumvix;

constexpr const char* kSection = kMapSettingsSection;

// A layer flag block: sixteen 16-bit masks, stored as 32 little-endian bytes.
using FlagBlock = std::array<uint16_t, 16>;
// Sixteen masks of two bytes each; must change together with FlagBlock, because readFlagBlock
// rejects any other length.
constexpr std::size_t kFlagBlockBytes = 32;
constexpr FlagBlock kAllLayers = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF,
                                  0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};

// A block that is not exactly 32 bytes cannot be the sixteen masks: the caller keeps the default.
bool readFlagBlock(const char* entry, FlagBlock& block) {
    // Decodes from a local buffer only after the length check, so a missing or odd-sized entry
    // leaves the caller's block untouched.
    std::vector<uint8_t> bytes;
    if (!profile::GetProfileBinary(kSection, entry, bytes) || bytes.size() != kFlagBlockBytes)
        return false;
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = framework::readU16LE(bytes.data() + 2 * i);
    return true;
}

void writeFlagBlock(const char* entry, const FlagBlock& block) {
    std::vector<uint8_t> bytes(kFlagBlockBytes);
    // Mask i goes to bytes 2i and 2i + 1, low byte first, so 0x0102 in mask 3 is stored as 02 at
    // byte 6 and 01 at byte 7. readFlagBlock relies on the same layout.
    for (std::size_t i = 0; i < block.size(); ++i) framework::writeU16LE(bytes.data() + 2 * i, block[i]);
    profile::WriteProfileBinary(kSection, entry, bytes);
}

// The array elements are signed 16-bit integers, so each mask keeps its bits but may change sign:
// 0xFFFF travels as -1. controlFlags undoes this with its cast to uint16_t.
com::Variant flagArray(const FlagBlock& block) {
    com::SafeArray array(com::VT_I2, static_cast<uint32_t>(block.size()));
    for (std::size_t i = 0; i < block.size(); ++i)
        array.set(static_cast<int32_t>(i), com::Variant(static_cast<int16_t>(block[i])));
    return com::Variant(std::move(array));
}

// The control answers through a by-reference variant rather than a return value. Masks it does not
// supply stay 0xFFFF, all layers on: the whole block when no array comes back, or the tail when
// the array has fewer than sixteen elements. Elements beyond sixteen are ignored.
FlagBlock controlFlags(com::IDispatch* map, com::DISPID getter) {
    com::Variant out;
    com::call(map, getter, com::Variant::byRef(com::VT_VARIANT, &out));
    FlagBlock block = kAllLayers;
    if ((out.vt & com::VT_ARRAY) && out.parray) {
        const com::SafeArray array = com::SafeArray::copyOf(out.parray);
        // Indexes start from the array's own lower bound, which need not be 0; with a lower bound
        // of 1, mask 0 comes from element 1.
        for (uint32_t i = 0; i < array.size() && i < block.size(); ++i)
            block[i] = static_cast<uint16_t>(array.at(array.lowerBound() + static_cast<int32_t>(i)).toInt32());
    }
    return block;
}

// Palettes are freed with CoTaskMemFree, so a PalettePtr may only hold memory from the COM task
// allocator, as readPalette allocates it.
struct PaletteDeleter {
    void operator()(control::LOGPALETTE* p) const { com::CoTaskMemFree(p); }
};
using PalettePtr = std::unique_ptr<control::LOGPALETTE, PaletteDeleter>;

// The stored logical palette: version, count, then four bytes per entry. A block too short for
// the entries its count announces is not a palette.
PalettePtr readPalette() {
    std::vector<uint8_t> bytes;
    // Four bytes are the version and the count; anything shorter has no count to read.
    if (!profile::GetProfileBinary(kSection, "LogPalette", bytes) || bytes.size() < 4)
        return nullptr;
    const uint16_t count = framework::readU16LE(bytes.data() + 2);
    // With a count of 256 the block needs at least 4 + 1024 = 1028 bytes. Longer blocks pass,
    // which lets through the four extra bytes that paletteBlock writes.
    if (bytes.size() < 4 + 4 * std::size_t{count})
        return nullptr;
    // LOGPALETTE already contains one entry, so only count - 1 more are added. The test for 0
    // keeps the subtraction from going negative for an empty palette.
    const std::size_t size = sizeof(control::LOGPALETTE) + (count ? count - 1 : 0) * sizeof(control::PALETTEENTRY);
    PalettePtr palette(static_cast<control::LOGPALETTE*>(com::CoTaskMemAlloc(size)));
    if (!palette)
        return nullptr;
    palette->palVersion = framework::readU16LE(bytes.data());
    palette->palNumEntries = count;
    for (uint16_t i = 0; i < count; ++i) {
        const uint8_t* e = bytes.data() + 4 + 4 * std::size_t{i};
        palette->palPalEntry[i] = control::PALETTEENTRY{e[0], e[1], e[2], e[3]};
    }
    return palette;
}

// 8 + 4 × n bytes: the header, the entries, and four bytes of no meaning that readers of the block
// have always allowed for.
std::vector<uint8_t> paletteBlock(const control::LOGPALETTE& palette) {
    // Sizes the block from the palette's own count: 256 entries give 8 + 1024 = 1032 bytes. The
    // last four are never written after the vector is filled with zeros.
    const std::size_t count = palette.palNumEntries;
    std::vector<uint8_t> bytes(8 + 4 * count, 0);
    framework::writeU16LE(bytes.data(), palette.palVersion);
    framework::writeU16LE(bytes.data() + 2, palette.palNumEntries);
    for (std::size_t i = 0; i < count; ++i) {
        const control::PALETTEENTRY& e = palette.palPalEntry[i];
        uint8_t* p = bytes.data() + 4 + 4 * i;
        p[0] = e.peRed;
        p[1] = e.peGreen;
        p[2] = e.peBlue;
        p[3] = e.peFlags;
    }
    return bytes;
}

// Switches are stored as -1 or 0, matching the -1 defaults in LoadSettings, which accepts any
// non-zero value as on.
int32_t truth(bool on) { return on ? -1 : 0; }

}  // namespace

// Reads every profile value before the first change to the control, with a default for each
// missing entry. needControl comes first, so without a control it throws before anything is read.
void CTKMapView::LoadSettings() {
    com::IDispatch* map = needControl();
    auto number = [](const char* entry, int32_t fallback) { return profile::GetProfileInt(kSection, entry, fallback); };
    const int32_t latitude = number("lLatitude", 32880512);
    const int32_t longitude = number("lLongitude", 128812288);
    const int32_t realScale = number("nRealScale", 3125);
    const int32_t dispChar = number("bDispChar", -1);
    const int32_t dispMark = number("bDispMark", -1);
    const int32_t cursor = number("bCursor", -1);
    const int32_t cursorType = number("nCursorType", 0);
    const int32_t cursorWidth = number("nCursorWidth", 1000);
    const int32_t cursorHeight = number("nCursorHeight", 1000);
    const int32_t lGage = number("bLGage", 0);
    const int32_t dispKunsen = number("bDispKunsen", 0);
    int32_t paletteNumber = number("nPaletteNumber", 0);
    const int32_t dispMono = number("bDispMono", 0);
    const int32_t ditherPattern = number("DitherPattern", 0);
    FlagBlock charFlags = kAllLayers, markFlags = kAllLayers, vectorFlags = kAllLayers;
    if (!readFlagBlock("CharFlags", charFlags)) charFlags = kAllLayers;
    if (!readFlagBlock("MarkFlags", markFlags)) markFlags = kAllLayers;
    if (!readFlagBlock("VectorFlags", vectorFlags)) vectorFlags = kAllLayers;
    const std::string fontName = profile::GetProfileString(kSection, "Font.Name", "ＭＳ Ｐゴシック");
    // The size is in ten-thousandths of a point, the scale of the currency type it is later
    // wrapped in: 97500 is 9.75 points.
    const int32_t fontSize = number("Font.Size", 97500);
    const int32_t fontBold = number("Font.Bold", 0);
    const int32_t fontItalic = number("Font.Italic", 0);
    const int32_t fontUnderline = number("Font.Underline", 0);
    const int32_t fontStrikeOut = number("Font.StrikeOut", 0);
    const int32_t hasCharEdge = number("bHasCharEdge", 0);
    PalettePtr palette;
    // Palette number -1 selects the stored colour table. If that table is missing or too short,
    // the number falls back to 0, so the control is not given -1 without colours to go with it.
    if (paletteNumber == -1) {
        palette = readPalette();
        if (!palette) paletteNumber = 0;
    }

    // The profile keeps coordinates as integers while the control's properties take text, so the
    // control itself does the formatting. SaveSettings goes the other way with ConvertLatitude and
    // ConvertLongitude.
    com::putProperty(map, L::szLatitude, com::call(map, L::FormatLatitude, latitude));
    com::putProperty(map, L::szLongitude, com::call(map, L::FormatLongitude, longitude));
    com::putProperty(map, L::nRealScale, realScale);
    com::putProperty(map, L::bDispChar, dispChar != 0);
    com::putProperty(map, L::bDispMark, dispMark != 0);
    com::putProperty(map, L::bCursor, cursor != 0);
    com::putProperty(map, L::nCursorType, cursorType);
    com::putProperty(map, L::nCursorWidth, cursorWidth);
    com::putProperty(map, L::nCursorHeight, cursorHeight);
    com::putProperty(map, L::bLGage, lGage != 0);
    com::putProperty(map, L::bDispKunsen, dispKunsen != 0);
    if (palette)
        SetMapColorSet(map, palette.get());  // a refusal shows its own message and leaves the colours
    else
        com::putProperty(map, L::nPaletteNumber, paletteNumber);
    com::putProperty(map, L::bDispMono, dispMono != 0);
    com::putProperty(map, L::DitherPattern, static_cast<int16_t>(ditherPattern));
    com::call(map, L::SetCharFlags, flagArray(charFlags));
    com::call(map, L::SetMarkFlags, flagArray(markFlags));
    com::call(map, L::SetVectorFlags, flagArray(vectorFlags));
    // The control's font object is changed in place, one property at a time; nothing is assigned
    // back to the Font property. Without a font object the stored font values are simply not
    // applied.
    if (const com::Ptr<com::IDispatch> font = com::getProperty(map, L::Font).toDispatch()) {
        com::putProperty(font.get(), com::DISPID_FONT_BOLD, fontBold != 0);
        com::putProperty(font.get(), com::DISPID_FONT_ITALIC, fontItalic != 0);
        com::putProperty(font.get(), com::DISPID_FONT_UNDER, fontUnderline != 0);
        com::putProperty(font.get(), com::DISPID_FONT_STRIKE, fontStrikeOut != 0);
        com::putProperty(font.get(), com::DISPID_FONT_NAME, fontName);
        com::putProperty(font.get(), com::DISPID_FONT_SIZE, com::CY{fontSize});
    }
    com::putProperty(map, L::bHasCharEdge, hasCharEdge != 0);
}

// Writes the entries LoadSettings reads, under the same names and in the same encodings, so the
// two must be changed together. Values are written one by one as they are read from the control.
void CTKMapView::SaveSettings() {
    com::IDispatch* map = needControl();
    auto write = [](const char* entry, int32_t value) { profile::WriteProfileInt(kSection, entry, value); };
    auto flag = [map](com::DISPID id) { return truth(com::getProperty(map, id).toBool()); };
    write("lLatitude", com::call(map, L::ConvertLatitude, com::getProperty(map, L::szLatitude)).toInt32());
    write("lLongitude", com::call(map, L::ConvertLongitude, com::getProperty(map, L::szLongitude)).toInt32());
    write("nRealScale", com::getProperty(map, L::nRealScale).toInt32());
    write("bDispChar", flag(L::bDispChar));
    write("bDispMark", flag(L::bDispMark));
    write("bCursor", flag(L::bCursor));
    write("nCursorType", com::getProperty(map, L::nCursorType).toInt32());
    write("nCursorWidth", com::getProperty(map, L::nCursorWidth).toInt32());
    write("nCursorHeight", com::getProperty(map, L::nCursorHeight).toInt32());
    write("bLGage", flag(L::bLGage));
    write("bDispKunsen", flag(L::bDispKunsen));
    write("nPaletteNumber", com::getProperty(map, L::nPaletteNumber).toInt32());
    {
        // The palette returned by the control helper is owned here and freed at the end of the
        // block. The entry is written whatever the palette number is; without a palette it becomes
        // empty, which readPalette rejects as too short.
        const PalettePtr palette(GetControlColorSet(map));
        profile::WriteProfileBinary(kSection, "LogPalette", palette ? paletteBlock(*palette) : std::vector<uint8_t>());
    }
    write("bDispMono", flag(L::bDispMono));
    write("DitherPattern", com::getProperty(map, L::DitherPattern).toInt16());
    writeFlagBlock("CharFlags", controlFlags(map, L::GetCharFlags));
    writeFlagBlock("MarkFlags", controlFlags(map, L::GetMarkFlags));
    writeFlagBlock("VectorFlags", controlFlags(map, L::GetVectorFlags));
    if (const com::Ptr<com::IDispatch> font = com::getProperty(map, L::Font).toDispatch()) {
        auto fontFlag = [&font](com::DISPID id) { return com::getProperty(font.get(), id).toBool() ? 1 : 0; };
        profile::WriteProfileString(kSection, "Font.Name", com::getProperty(font.get(), com::DISPID_FONT_NAME).toString());
        // Stores the raw currency integer and not whole points, so the fraction survives: 9.75
        // points is written as 97500.
        write("Font.Size", static_cast<int32_t>(com::getProperty(font.get(), com::DISPID_FONT_SIZE).toCurrency().int64));
        write("Font.Bold", fontFlag(com::DISPID_FONT_BOLD));
        write("Font.Italic", fontFlag(com::DISPID_FONT_ITALIC));
        write("Font.Underline", fontFlag(com::DISPID_FONT_UNDER));
        write("Font.StrikeOut", fontFlag(com::DISPID_FONT_STRIKE));
    }
    write("bHasCharEdge", flag(L::bHasCharEdge));
}

}  // namespace torvek
