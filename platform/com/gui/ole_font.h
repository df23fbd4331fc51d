#pragma once
// The font object of automation (IFontDisp): what controls hand out for their Font properties.
// Members by dispatch id: Name 0 (BSTR), Size 2 (currency, points), Bold 3, Italic 4, Underline 5,
// Strikethrough 6, Weight 7 (short), Charset 8 (short). Changes are announced to
// IPropertyNotifySink sinks. It saves itself through IPersistStream in the stored font layout:
//   1 byte   version, 1
//   2 bytes  charset
//   1 byte   attributes: 0x02 italic, 0x04 underline, 0x08 strikethrough
//   2 bytes  weight
//   4 bytes  size in ten-thousandths of a point (low 32 bits of the currency)
//   1 byte   name length, then the name in Shift-JIS (code page 932)
#include "platform/com/com.h"
#include "torvekcomgui_export.h"

#include <QFont>

#include <string>

namespace com {

struct IFontDisp : IDispatch {
    static constexpr IID iid = guid("{BEF6E003-A874-101A-8BBA-00AA00300CAB}");
};
constexpr CLSID CLSID_StdFont = guid("{0BE35203-8F91-11CE-9DE3-00AA004BB851}");

constexpr DISPID DISPID_FONT_NAME = 0;
constexpr DISPID DISPID_FONT_SIZE = 2;
constexpr DISPID DISPID_FONT_BOLD = 3;
constexpr DISPID DISPID_FONT_ITALIC = 4;
constexpr DISPID DISPID_FONT_UNDER = 5;
constexpr DISPID DISPID_FONT_STRIKE = 6;
constexpr DISPID DISPID_FONT_WEIGHT = 7;
constexpr DISPID DISPID_FONT_CHARSET = 8;

// What FONTDESC carried.
struct FontDescription {
    std::string name = "MS UI Gothic";
    CY size{90000};  // 9 pt
    int16_t weight = 400;
    int16_t charset = 128;  // SHIFTJIS_CHARSET
    bool italic = false;
    bool underline = false;
    bool strikethrough = false;
    friend bool operator==(const FontDescription&, const FontDescription&) = default;
};

// A new font object (what OleCreateFontIndirect made).
TORVEKCOMGUI_EXPORT Ptr<IFontDisp> createFont(const FontDescription& description);
// Reads any font object through its dispatch members (Bold is not read: the weight carries it).
TORVEKCOMGUI_EXPORT FontDescription fontDescriptionOf(IDispatch* font);
// A deep copy made from what the font answers; null for null.
TORVEKCOMGUI_EXPORT Ptr<IFontDisp> copyFont(IDispatch* font);
// To and from Qt (the Windows face names map to installed faces through Qt's substitutions).
TORVEKCOMGUI_EXPORT QFont toQFont(const FontDescription& description);
TORVEKCOMGUI_EXPORT FontDescription fromQFont(const QFont& font);

}  // namespace com
