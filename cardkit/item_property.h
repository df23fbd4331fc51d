#pragma once
// CTKItemProperty: the property record every card item holds by value (caption, font, colours,
// frame, text layout and the unbound value), and the font description it is drawn with. The card
// view keeps one more as the template of new items.
#include "cardkit/card_geometry.h"
#include "cardkit32_export.h"

#include <cstdint>
#include <memory>
#include <string>

class QFont;

namespace framework {
class Archive;
}

namespace cardkit {

// A font description as the stored forms hold it. `height` is the size in points (not a device
// height); weight 700 is bold, 400 normal. The face name is kept whole, whatever its length.
struct LogFont {
    int32_t height = 0;
    int32_t width = 0;
    int32_t escapement = 0;
    int32_t orientation = 0;
    int32_t weight = 0;
    uint8_t italic = 0;
    uint8_t underline = 0;
    uint8_t strikeOut = 0;
    uint8_t charSet = 0;
    uint8_t outPrecision = 0;
    uint8_t clipPrecision = 0;
    uint8_t quality = 0;
    uint8_t pitchAndFamily = 0;
    std::string faceName;  // UTF-8
    friend bool operator==(const LogFont&, const LogFont&) = default;
};

inline constexpr int32_t kFontWeightNormal = 400;
inline constexpr int32_t kFontWeightBold = 700;

// The vertical resolution fonts are made at: the primary screen's logical dots per inch, 96
// without a screen.
CARDKIT32_EXPORT int screenDpiY();

// Data types of an unbound value.
inline constexpr int32_t kDataTypeText = 14;
inline constexpr int32_t kDataTypeLong = 3;
inline constexpr int32_t kDataTypeOle = 8192;

// Frame styles.
enum BorderStyle : int32_t { kBorderNone = 0, kBorderSolid = 1, kBorderRaised = 2, kBorderSunken = 3 };

class CARDKIT32_EXPORT CTKItemProperty {
public:
    CTKItemProperty();
    ~CTKItemProperty();
    // A full copy of the record; the font object is made again from the description on first use.
    CTKItemProperty(const CTKItemProperty& other);
    CTKItemProperty& operator=(const CTKItemProperty& other);

    // The process-wide description new records start with: all zero until a card view fills it.
    static LogFont GetDefaultFont();
    static void SetDefaultFont(const LogFont& font);

    // Copies what an item's copy takes: everything but the font object, layout, indent and the
    // fill-switchable flag.
    void CopyFrom(const CTKItemProperty& other);

    // The font object, made on first use.
    const QFont& GetFont();
    // Makes the font object from the description: the height in device pixels at the screen's
    // resolution from the points, and the points read back from the made font.
    void CreateFont();
    bool HasFontObject() const { return font_ != nullptr; }
    // Sets the description's height to the points of a font made at the screen's resolution;
    // answers its height in device pixels.
    int32_t NormalizeFontHeight();

    const std::string& GetFaceName() const { return logFont.faceName; }
    int32_t GetPointSize() const { return logFont.height; }
    bool IsBold() const { return logFont.weight == kFontWeightBold; }
    bool IsItalic() const { return logFont.italic != 0; }
    bool IsUnderline() const { return logFont.underline != 0; }
    // Each does nothing for an unchanged value and otherwise makes the font object again.
    void SetFaceName(const std::string& face);
    void SetPointSize(int32_t points);
    void SetBold(bool bold);
    void SetItalic(bool italic);
    void SetUnderline(bool underline);

    // The archive record; line width, line style, layout, indent and fill-switchable are not in it.
    void Serialize(framework::Archive& ar);
    void SerializeFont(framework::Archive& ar);

    // The record's fields, in stored order.
    std::string caption;
    LogFont logFont;
    int32_t enabled = 1;
    int32_t bound = 0;
    std::string bindField;
    int32_t dataType = kDataTypeText;
    COLORREF textColor = 0;
    COLORREF fillColor = 0xFFFFFF;
    int32_t fillOn = 1;
    int32_t borderStyle = kBorderSunken;
    COLORREF borderColor = 0;
    int32_t shadow = 0;
    int32_t lineWidth = 1;
    int32_t lineStyle = 0;
    int32_t layout = 0;
    int32_t indent = 0;
    int32_t pictureAlign = 0;
    int32_t wordWrap = 1;
    int32_t textAlign = 0;
    int32_t multiline = 0;
    std::string textData;
    int32_t numberData = 0;
    // Whether the style page may switch the fill off; the item kinds' constructors set it.
    int32_t fillSwitchable = 1;

private:
    std::unique_ptr<QFont> font_;
};

}  // namespace cardkit
