// The item property record: copies, the font object and the archive record.
#include "cardkit/item_property.h"

#include "geostore/mul_div.h"
#include "platform/framework/archive.h"

#include <QFont>
#include <QGuiApplication>
#include <QScreen>

#include <cstdlib>
#include <mutex>

namespace cardkit {

namespace {

std::mutex gDefaultFontMutex;
LogFont gDefaultFont;  // all zero until a card view fills it

constexpr int kPointsPerInch = 72;

}  // namespace

int screenDpiY() {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            const int dpi = static_cast<int>(screen->logicalDotsPerInchY() + 0.5);
            if (dpi > 0) return dpi;
        }
    }
    return 96;
}

CTKItemProperty::CTKItemProperty() : logFont(GetDefaultFont()) {}

CTKItemProperty::~CTKItemProperty() = default;

CTKItemProperty::CTKItemProperty(const CTKItemProperty& other) { *this = other; }

CTKItemProperty& CTKItemProperty::operator=(const CTKItemProperty& other) {
    if (this == &other) return *this;
    CopyFrom(other);
    layout = other.layout;
    indent = other.indent;
    fillSwitchable = other.fillSwitchable;
    return *this;
}

LogFont CTKItemProperty::GetDefaultFont() {
    std::lock_guard lock(gDefaultFontMutex);
    return gDefaultFont;
}

void CTKItemProperty::SetDefaultFont(const LogFont& font) {
    std::lock_guard lock(gDefaultFontMutex);
    gDefaultFont = font;
}

void CTKItemProperty::CopyFrom(const CTKItemProperty& other) {
    caption = other.caption;
    enabled = other.enabled;
    bound = other.bound;
    bindField = other.bindField;
    dataType = other.dataType;
    textColor = other.textColor;
    fillColor = other.fillColor;
    fillOn = other.fillOn;
    borderStyle = other.borderStyle;
    borderColor = other.borderColor;
    shadow = other.shadow;
    lineWidth = other.lineWidth;
    lineStyle = other.lineStyle;
    pictureAlign = other.pictureAlign;
    wordWrap = other.wordWrap;
    textAlign = other.textAlign;
    multiline = other.multiline;
    textData = other.textData;
    numberData = other.numberData;
    logFont = other.logFont;
    // The font object belongs to its record; this one makes its own from the description.
    font_.reset();
}

const QFont& CTKItemProperty::GetFont() {
    if (!font_) CreateFont();
    return *font_;
}

void CTKItemProperty::CreateFont() {
    font_.reset();
    const int32_t pixels = NormalizeFontHeight();
    // Without a face name the application's font: a font naming no family cannot be recorded by
    // a print preview's paint device.
    auto font = logFont.faceName.empty() ? std::make_unique<QFont>()
                                         : std::make_unique<QFont>(QString::fromStdString(logFont.faceName));
    if (pixels != 0) font->setPixelSize(pixels);
    font->setWeight(logFont.weight >= kFontWeightBold ? QFont::Bold : QFont::Normal);
    font->setItalic(logFont.italic != 0);
    font->setUnderline(logFont.underline != 0);
    font->setStrikeOut(logFont.strikeOut != 0);
    font_ = std::move(font);
}

int32_t CTKItemProperty::NormalizeFontHeight() {
    // Points to device pixels and back, both rounded: a size read back is the one the font was
    // made at, and a form saved again keeps it (plain division would turn 10 points into 9).
    const int dpi = screenDpiY();
    const int32_t pixels = std::abs(geostore::mulDivOrMinusOne(logFont.height, dpi, kPointsPerInch));
    logFont.height = geostore::mulDivOrMinusOne(pixels, kPointsPerInch, dpi);
    return pixels;
}

void CTKItemProperty::SetFaceName(const std::string& face) {
    if (logFont.faceName == face) return;
    logFont.faceName = face;
    CreateFont();
}

void CTKItemProperty::SetPointSize(int32_t points) {
    if (logFont.height == points) return;
    logFont.height = points;
    CreateFont();
}

void CTKItemProperty::SetBold(bool bold) {
    const int32_t weight = bold ? kFontWeightBold : kFontWeightNormal;
    if (logFont.weight == weight) return;
    logFont.weight = weight;
    CreateFont();
}

void CTKItemProperty::SetItalic(bool italic) {
    if ((logFont.italic != 0) == italic) return;
    logFont.italic = italic ? 1 : 0;
    CreateFont();
}

void CTKItemProperty::SetUnderline(bool underline) {
    if ((logFont.underline != 0) == underline) return;
    logFont.underline = underline ? 1 : 0;
    CreateFont();
}

// Record layout (the card document's archive and the clipboard data), after the item's kind and
// position:
//   caption            string
//   enabled, bound     32-bit each
//   bind field         string
//   data type, text colour, fill colour, fill on, border style, border colour, shadow, word wrap,
//   text alignment, multi-line, picture alignment      32-bit each, in this order
//   text data          string
//   number data        32-bit
//   font description   see SerializeFont
void CTKItemProperty::Serialize(framework::Archive& ar) {
    if (ar.isStoring()) {
        ar.writeText(caption);
        ar << enabled << bound;
        ar.writeText(bindField);
        ar << dataType << textColor << fillColor << fillOn << borderStyle << borderColor << shadow << wordWrap
           << textAlign << multiline << pictureAlign;
        ar.writeText(textData);
        ar << numberData;
    } else {
        caption = ar.readText();
        ar >> enabled >> bound;
        bindField = ar.readText();
        ar >> dataType >> textColor >> fillColor >> fillOn >> borderStyle >> borderColor >> shadow >> wordWrap >>
            textAlign >> multiline >> pictureAlign;
        textData = ar.readText();
        ar >> numberData;
        // Not stored: back at a new record's values.
        lineWidth = 1;
        lineStyle = 0;
        layout = 0;
        indent = 0;
    }
    SerializeFont(ar);
}

// Font description: size in points, width, escapement, orientation, weight (32-bit each); italic,
// underline, strike-out, character set, output precision, clip precision, quality, pitch and
// family (one byte each); the face name (string).
void CTKItemProperty::SerializeFont(framework::Archive& ar) {
    LogFont& f = logFont;
    if (ar.isStoring()) {
        ar << f.height << f.width << f.escapement << f.orientation << f.weight;
        ar << f.italic << f.underline << f.strikeOut << f.charSet << f.outPrecision << f.clipPrecision << f.quality
           << f.pitchAndFamily;
        ar.writeText(f.faceName);
    } else {
        ar >> f.height >> f.width >> f.escapement >> f.orientation >> f.weight;
        ar >> f.italic >> f.underline >> f.strikeOut >> f.charSet >> f.outPrecision >> f.clipPrecision >> f.quality >>
            f.pitchAndFamily;
        f.faceName = ar.readText();
        // The font object is made again from the loaded description on first use.
        font_.reset();
        NormalizeFontHeight();
    }
}

}  // namespace cardkit
