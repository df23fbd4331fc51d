// Restyling the selected spots and the control's defaults for new ones, the text style of text
// spots, and the small helpers the derived view shares.
#include "chartview/chartview_ids.h"
#include "geostore/mul_div.h"
#include "platform/com/dispatch.h"
#include "platform/com/exceptions.h"
#include "platform/com/gui/ole_font.h"
#include "platform/com/safearray.h"
#include "platform/com/variant.h"
#include "platform/docview/command.h"
#include "programkit/control_helpers.h"
#include "torvek/app/mapview/map_control_load_text.h"
#include "torvek/app/mapview/tk_map_view.h"

#include <QWidget>

#include <vector>

namespace torvek {

namespace {

namespace L = chartview::lumvix;
namespace S = chartview::spot;

constexpr int32_t kHimetricPerInch = 2540;
constexpr int64_t kFontSizeUnit = 10000;  // font sizes are in ten-thousandths of a point

// Turns the control's array of spots into counted pointers, so they stay usable after the variant
// is gone. A variant that is not an array, or has a null one, gives an empty list, and elements
// without a dispatch interface are dropped; callers therefore need no null checks, but the list
// can be shorter than the selection count.
std::vector<com::Ptr<com::IDispatch>> spotsOf(const com::Variant& array) {
    std::vector<com::Ptr<com::IDispatch>> spots;
    if ((array.vt & com::VT_ARRAY) == 0 || !array.parray)
        return spots;
    const com::SafeArray copy = com::SafeArray::copyOf(array.parray);
    for (uint32_t i = 0; i < copy.size(); ++i) {
        const com::Variant element = copy.at(copy.lowerBound() + static_cast<int32_t>(i));
        if (com::Ptr<com::IDispatch> spot = element.toDispatch())
            spots.push_back(spot);
    }
    return spots;
}

// Both text object types count, with and without an arrow; GetTextStyle and UpdateTextAlign skip
// every other spot.
bool isTextSpot(com::IDispatch* spot) {
    const int32_t type = com::getProperty(spot, S::Type).toInt32();
    return type == chartview::lumvixObjectText || type == chartview::lumvixObjectTextWithoutArrow;
}

// A spot's text font; null for a spot that has none (answered as null or as nothing at all).
com::Ptr<com::IDispatch> textFontOf(com::IDispatch* spot) {
    // The type is tested before the conversion because a spot without a font may answer with an
    // empty variant, which holds no object to convert.
    const com::Variant font = com::getProperty(spot, S::TextFont);
    if (font.vt != com::VT_DISPATCH && font.vt != com::VT_UNKNOWN)
        return {};
    return font.toDispatch();
}

// The values of a font that a text style carries, all set.
TextFormat formatOfFont(com::IDispatch* font) {
    TextFormat f;
    f.face = com::getProperty(font, com::DISPID_FONT_NAME).toString();
    // Integer division drops the fraction, since the text style holds whole points: 97500 becomes
    // 9.
    f.height = static_cast<int32_t>(com::getProperty(font, com::DISPID_FONT_SIZE).toCurrency().int64 / kFontSizeUnit);
    if (com::getProperty(font, com::DISPID_FONT_BOLD).toBool()) f.effects |= TextFormat::kBold;
    if (com::getProperty(font, com::DISPID_FONT_ITALIC).toBool()) f.effects |= TextFormat::kItalic;
    if (com::getProperty(font, com::DISPID_FONT_UNDER).toBool()) f.effects |= TextFormat::kUnderline;
    return f;
}

// Writes just the values named in the mask. For the effects, the mask says whether to touch a flag
// and effects says what to set: mask kBold | kItalic with effects kBold turns bold on, italic off
// and leaves underline alone. The height is widened to 64 bits before scaling, so 12 points
// becomes 120000 without a 32-bit overflow on large values.
void applyFormat(com::IDispatch* font, const TextFormat& f) {
    if (f.mask & TextFormat::kFace) com::putProperty(font, com::DISPID_FONT_NAME, f.face);
    if (f.mask & TextFormat::kSize) com::putProperty(font, com::DISPID_FONT_SIZE, com::CY{int64_t{f.height} * kFontSizeUnit});
    if (f.mask & TextFormat::kBold) com::putProperty(font, com::DISPID_FONT_BOLD, (f.effects & TextFormat::kBold) != 0);
    if (f.mask & TextFormat::kItalic)
        com::putProperty(font, com::DISPID_FONT_ITALIC, (f.effects & TextFormat::kItalic) != 0);
    if (f.mask & TextFormat::kUnderline)
        com::putProperty(font, com::DISPID_FONT_UNDER, (f.effects & TextFormat::kUnderline) != 0);
}

// Asks the map library's font for its dispatch interface, since the font properties are read and
// written through dispatch here. The result is null when there is no default font, which callers
// must check.
com::Ptr<com::IDispatch> defaultTextFont() {
    com::Ptr<com::IUnknown> font = MapControlGetDefaultTextFont();
    return font ? font.query<com::IDispatch>() : com::Ptr<com::IDispatch>();
}

}  // namespace

com::Ptr<com::IFontDisp> CreateFontObject(std::string_view face, int32_t points, int16_t weight, bool italic,
                                          bool underline, bool strikethrough) {
    com::FontDescription d;
    d.name = std::string(face);
    d.size = com::CY{int64_t{points} * kFontSizeUnit};
    d.weight = weight;
    d.charset = 128;  // Shift-JIS
    d.italic = italic;
    d.underline = underline;
    d.strikethrough = strikethrough;
    // A failure to create the font is turned into a null result, so callers test the pointer
    // instead of catching an exception.
    try {
        return com::createFont(d);
    } catch (const std::exception&) {
        return {};
    }
}

int32_t HimetricWidthToPixels(const QWidget* view, int32_t width) {
    // Without a window the resolution is taken as 96 dots per inch. An inch is 2540 HIMETRIC
    // units, so a width of 100 (1 mm) at 96 gives 100 × 96 / 2540 = 3.78, rounded to 4.
    const int dpi = view ? view->logicalDpiX() : 96;
    return geostore::mulDivOrMinusOne(width, dpi, kHimetricPerInch);
}

void CTKMapView::ShowDisplaySettings() {
    com::IDispatch* map = needControl();
    // The top-level window owns the sheet, not the view itself.
    ShowControlProperties(window(), map);
}

void CTKMapView::GetSpotStyle(SpotStyle& style) {
    com::IDispatch* map = needControl();
    if (com::call(map, L::GetSelectedSpotObjectCount).toInt32() == 0) {
        style.textColor = static_cast<uint32_t>(com::getProperty(map, L::TextColor).toInt32());
        style.foreColor = static_cast<uint32_t>(com::getProperty(map, L::ForeColor).toInt32());
        style.lineColor = static_cast<uint32_t>(com::getProperty(map, L::LineColor).toInt32());
        // The control keeps its default width in pixels; the caller gets it as it stands.
        style.lineWidth = com::getProperty(map, L::LineWidth).toInt16();
        style.drawStyle = com::getProperty(map, L::DrawStyle).toInt16();
        style.fillStyle = com::getProperty(map, L::FillStyle).toInt16();
        return;
    }
    const com::Ptr<com::IDispatch> spot = GetFirstSelectedSpot();
    // The selection count and the spot come from separate calls, so the spot may still be null;
    // the caller's style then stays exactly as it was passed in.
    if (!spot)
        return;
    style.textColor = static_cast<uint32_t>(com::getProperty(spot.get(), S::TextColor).toInt32());
    style.foreColor = static_cast<uint32_t>(com::getProperty(spot.get(), S::ForeColor).toInt32());
    style.lineColor = static_cast<uint32_t>(com::getProperty(spot.get(), S::LineColor).toInt32());
    style.lineWidth = com::getProperty(spot.get(), S::DrawWidth).toInt32();
    style.drawStyle = com::getProperty(spot.get(), S::DrawStyle).toInt16();
    style.fillStyle = com::getProperty(spot.get(), S::FillStyle).toInt16();
}

// Applies the masked fields first to the selected spots, then to the control's defaults, so the
// next new spot matches even when nothing was selected. Each spot is changed between its before
// and after hooks, and OnSpotsChanged follows once for the whole selection.
void CTKMapView::SetSpotStyle(const SpotStyle& style) {
    com::IDispatch* map = needControl();
    const int32_t noColor = chartview::kNoColor;
    if (com::call(map, L::GetSelectedSpotObjectCount).toInt32() > 0) {
        // Kept in a named variant because OnSpotsChanged receives its address after the loop;
        // spotsOf works on a copy of the array and leaves this one intact.
        com::Variant selection = com::call(map, L::GetSelectedSpotObject);
        for (const com::Ptr<com::IDispatch>& spot : spotsOf(selection)) {
            com::IDispatch* s = spot.get();
            OnBeforeSpotChange(s);
            if (style.mask & SpotStyle::kTextColor) com::putProperty(s, S::TextColor, static_cast<int32_t>(style.textColor));
            if (style.mask & SpotStyle::kForeColor) {
                // A new foreground colour also resets the background to no colour, on spots and
                // defaults alike.
                com::putProperty(s, S::ForeColor, static_cast<int32_t>(style.foreColor));
                com::putProperty(s, S::BackColor, noColor);
            }
            if (style.mask & SpotStyle::kLineColor) com::putProperty(s, S::LineColor, static_cast<int32_t>(style.lineColor));
            if (style.mask & SpotStyle::kFillStyle) com::putProperty(s, S::FillStyle, style.fillStyle);
            if (style.mask & SpotStyle::kDrawStyle) com::putProperty(s, S::DrawStyle, style.drawStyle);
            if (style.mask & SpotStyle::kLineWidth) com::putProperty(s, S::DrawWidth, style.lineWidth);
            OnAfterSpotChange(s);
        }
        OnSpotsChanged(&selection);
    }
    // New spots take the same style from the control's defaults.
    if (style.mask & SpotStyle::kTextColor) com::putProperty(map, L::TextColor, static_cast<int32_t>(style.textColor));
    if (style.mask & SpotStyle::kForeColor) {
        com::putProperty(map, L::ForeColor, static_cast<int32_t>(style.foreColor));
        com::putProperty(map, L::BackColor, noColor);
    }
    if (style.mask & SpotStyle::kLineColor) com::putProperty(map, L::LineColor, static_cast<int32_t>(style.lineColor));
    if (style.mask & SpotStyle::kFillStyle) com::putProperty(map, L::FillStyle, style.fillStyle);
    if (style.mask & SpotStyle::kDrawStyle) com::putProperty(map, L::DrawStyle, style.drawStyle);
    // Spots take the width in HIMETRIC, but the control's default is a 16-bit pixel count, so it
    // is converted with this view's resolution: 100 becomes 4 at 96 dots per inch.
    if (style.mask & SpotStyle::kLineWidth)
        com::putProperty(map, L::LineWidth, static_cast<int16_t>(HimetricWidthToPixels(this, style.lineWidth)));
    com::call(map, L::Refresh);
}

void CTKMapView::GetTextStyle(TextFormat& format) {
    com::IDispatch* map = needControl();
    format = TextFormat{};
    TextFormat common;
    // The default font is consulted only without a selection. A selection with no text spot leaves
    // the empty starting values: no face, height 0 and no effects.
    if (com::call(map, L::GetSelectedSpotObjectCount).toInt32() > 0) {
        bool first = true;
        // The variant passed to spotsOf is a temporary that is gone once the loop starts; the
        // returned list lives for the whole loop and holds its own references to the spots.
        for (const com::Ptr<com::IDispatch>& spot : spotsOf(com::call(map, L::GetSelectedSpotObject))) {
            if (!isTextSpot(spot.get()))
                continue;
            const com::Ptr<com::IDispatch> font = textFontOf(spot.get());
            if (!font)
                continue;
            const TextFormat f = formatOfFont(font.get());
            // The first usable font sets the starting values, which later ones can only reduce.
            if (first) {
                common = f;
                first = false;
                continue;
            }
            // A value the spots do not share is left indeterminate for good.
            if (f.face != common.face) common.face.clear();
            if (f.height != common.height) common.height = 0;
            // Clears each effect on which the two differ, so a flag survives only if every font
            // has it. With bold and italic (3) against bold alone (1) the difference is 2, which
            // leaves 1, bold.
            common.effects &= ~(f.effects ^ common.effects);
        }
    } else if (const com::Ptr<com::IDispatch> font = defaultTextFont()) {
        common = formatOfFont(font.get());
    }
    format.mask = TextFormat::kFace | TextFormat::kSize | TextFormat::kBold | TextFormat::kItalic | TextFormat::kUnderline;
    format.face = common.face;
    format.height = common.height;
    format.effects = common.effects;
}

// Restyles every selected spot that has a text font, without the type test GetTextStyle uses, and
// then the default font for new texts. The font objects are edited in place, and a spot without a
// font is skipped before its hooks run.
void CTKMapView::SetTextStyle(const TextFormat& format) {
    com::IDispatch* map = needControl();
    if (com::call(map, L::GetSelectedSpotObjectCount).toInt32() > 0) {
        com::Variant selection = com::call(map, L::GetSelectedSpotObject);
        for (const com::Ptr<com::IDispatch>& spot : spotsOf(selection)) {
            const com::Ptr<com::IDispatch> font = textFontOf(spot.get());
            if (!font)
                continue;
            OnBeforeSpotChange(spot.get());
            applyFormat(font.get(), format);
            OnAfterSpotChange(spot.get());
        }
        OnSpotsChanged(&selection);
    }
    if (const com::Ptr<com::IDispatch> font = defaultTextFont())
        applyFormat(font.get(), format);
    com::call(map, L::Refresh);
}

// Sets the alignment on each selected spot, whatever its type, and also on the control's default,
// which UpdateTextAlign shows when nothing is selected.
void CTKMapView::SetTextAlign(int16_t align) {
    com::IDispatch* map = needControl();
    if (com::call(map, L::GetSelectedSpotObjectCount).toInt32() > 0) {
        com::Variant selection = com::call(map, L::GetSelectedSpotObject);
        for (const com::Ptr<com::IDispatch>& spot : spotsOf(selection)) {
            OnBeforeSpotChange(spot.get());
            com::putProperty(spot.get(), S::TextAlign, align);
            OnAfterSpotChange(spot.get());
        }
        OnSpotsChanged(&selection);
    }
    com::putProperty(map, L::TextAlign, align);
    com::call(map, L::Refresh);
}

void CTKMapView::UpdateTextAlign(int16_t align, docview::CommandUi& ui) {
    com::IDispatch* map = needControl();
    if (com::call(map, L::GetSelectedSpotObjectCount).toInt32() == 0) {
        ui.Enable(true);
        ui.SetRadio(com::getProperty(map, L::TextAlign).toInt16() == align);
        return;
    }
    // allAligned starts true and is only cleared by a text spot with another alignment, so it also
    // holds when no text spot was met. That is why the check mark needs anyText as well. With two
    // text spots aligned differently, the command stays enabled but unchecked for either
    // alignment.
    bool anyText = false;
    bool allAligned = true;
    for (const com::Ptr<com::IDispatch>& spot : spotsOf(com::call(map, L::GetSelectedSpotObject))) {
        if (!isTextSpot(spot.get()))
            continue;
        anyText = true;
        if (com::getProperty(spot.get(), S::TextAlign).toInt16() != align)
            allAligned = false;
    }
    ui.Enable(anyText);
    ui.SetRadio(anyText && allAligned);
}

}  // namespace torvek
