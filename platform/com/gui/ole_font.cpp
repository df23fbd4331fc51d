/*
 * Keeps a font as one record of attributes behind automation properties. Property setters funnel
 * into a single compare, store and notify step, while loading from a stream replaces the whole
 * record at once and bypasses that step. The free functions translate between font objects, plain
 * descriptions and QFont. They read a font through its dispatch ids, so an object of another class
 * works as a source too. A static object registers the class, which lets a stream reader create a
 * font from its class id alone.
 */
#include "platform/com/gui/ole_font.h"

#include "platform/com/class_factory.h"
#include "platform/com/class_registry.h"
#include "platform/com/persist.h"
#include "platform/text/cp932.h"

#include <algorithm>
#include <cmath>

namespace com {
namespace {

constexpr uint8_t kItalic = 0x02, kUnderline = 0x04, kStrikethrough = 0x08;

class StdFont : public Object<StdFont, IFontDisp, PersistStreamArchive, ConnectionPoints<IPropertyNotifySink>> {
public:
    StdFont() = default;
    explicit StdFont(const FontDescription& d) : d_(d) {}

    std::string name() const { return d_.name; }
    void setName(const std::string& v) { change(DISPID_FONT_NAME, d_.name, v); }
    CY size() const { return d_.size; }
    void setSize(CY v) {
        // The value counts ten-thousandths of a point. A negative one throws before the field is
        // touched, so nothing is stored or announced.
        if (v.int64 < 0) throw OleException(CTL_E_INVALIDPROPERTYVALUE);
        change(DISPID_FONT_SIZE, d_.size, v);
    }
    // Bold has no field of its own and is derived from the weight: 551 counts as bold, 550 does
    // not.
    bool bold() const { return d_.weight > 550; }
    // Overwrites the weight, so true turns 900 into 700 and false turns 300 into 400. The cast is
    // needed because change() deduces one type from both the field and the value.
    void setBold(bool v) { change(DISPID_FONT_BOLD, d_.weight, int16_t(v ? 700 : 400)); }
    bool italic() const { return d_.italic; }
    void setItalic(bool v) { change(DISPID_FONT_ITALIC, d_.italic, v); }
    bool underline() const { return d_.underline; }
    void setUnderline(bool v) { change(DISPID_FONT_UNDER, d_.underline, v); }
    bool strikethrough() const { return d_.strikethrough; }
    void setStrikethrough(bool v) { change(DISPID_FONT_STRIKE, d_.strikethrough, v); }
    int16_t weight() const { return d_.weight; }
    void setWeight(int16_t v) { change(DISPID_FONT_WEIGHT, d_.weight, v); }
    int16_t charset() const { return d_.charset; }
    void setCharset(int16_t v) { change(DISPID_FONT_CHARSET, d_.charset, v); }

    void serialize(framework::Archive& ar) override {
        if (ar.isStoring()) {
            // The length field is a single byte, so the converted name is limited to 255 bytes.
            // That counts bytes, not characters: a full-width character takes two.
            std::string bytes = text::utf8ToCp932(d_.name, u'?');
            if (bytes.size() > 255) bytes.resize(255);
            // The casts fix how many bytes each field takes: 1 + 2 + 1 + 2 + 4 + 1 puts 11 bytes
            // ahead of the name.
            ar << uint8_t(1) << static_cast<uint16_t>(d_.charset)
               << uint8_t((d_.italic ? kItalic : 0) | (d_.underline ? kUnderline : 0) |
                          (d_.strikethrough ? kStrikethrough : 0))
               << static_cast<uint16_t>(d_.weight) << static_cast<uint32_t>(d_.size.int64) << uint8_t(bytes.size());
            ar.write(bytes.data(), bytes.size());
        } else {
            uint8_t version = 0, attributes = 0, length = 0;
            uint16_t charset = 0, weight = 0;
            uint32_t size = 0;
            ar >> version;
            // Checked before anything else is read, because the order and widths below hold for
            // version 1 alone.
            if (version != 1)
                throw framework::ArchiveException(framework::ArchiveError::BadSchema, {}, "font version");
            ar >> charset >> attributes >> weight >> size >> length;
            std::string bytes(length, '\0');
            ar.read(bytes.data(), length);
            // Filled as a local and assigned at the end, so an exception on the way leaves the
            // current font unchanged.
            FontDescription d;
            d.name = text::cp932ToUtf8(bytes, u'\uFFFD');
            d.charset = static_cast<int16_t>(charset);
            d.weight = static_cast<int16_t>(weight);
            // The unsigned 32-bit value widens without a sign, so a loaded size cannot be
            // negative, the same rule setSize() keeps.
            d.size = CY{size};
            d.italic = attributes & kItalic;
            d.underline = attributes & kUnderline;
            d.strikethrough = attributes & kStrikethrough;
            d_ = d;
        }
    }

    const FontDescription& description() const { return d_; }

    static constexpr ClassInfo classInfo{
        .clsid = CLSID_StdFont, .name = "StdFont", .interfaceName = "Font", .description = "Standard Font"};
    static constexpr auto members = com::members(
        property(DISPID_FONT_NAME, "Name", &StdFont::name, &StdFont::setName),
        property(DISPID_FONT_SIZE, "Size", &StdFont::size, &StdFont::setSize),
        property(DISPID_FONT_BOLD, "Bold", &StdFont::bold, &StdFont::setBold),
        property(DISPID_FONT_ITALIC, "Italic", &StdFont::italic, &StdFont::setItalic),
        property(DISPID_FONT_UNDER, "Underline", &StdFont::underline, &StdFont::setUnderline),
        property(DISPID_FONT_STRIKE, "Strikethrough", &StdFont::strikethrough, &StdFont::setStrikethrough),
        property(DISPID_FONT_WEIGHT, "Weight", &StdFont::weight, &StdFont::setWeight),
        property(DISPID_FONT_CHARSET, "Charset", &StdFont::charset, &StdFont::setCharset));

private:
    // An equal value returns early, so setting a property twice marks and announces it once. The
    // field is stored before the notice goes out, so a sink that reads the property back gets the
    // new value.
    template <class T>
    void change(DISPID id, T& field, const T& value) {
        if (field == value) return;
        field = value;
        setModified();
        firePropertyChanged(id);
    }
    FontDescription d_;
};

// Fonts can be created by class id (and so loaded from streams) in every process using them.
struct Registration {
    // Runs during static initialisation. The cookie is dropped, so nothing here revokes the
    // registration later.
    Registration() {
        uint32_t cookie = 0;
        CoRegisterClassObject(CLSID_StdFont, makeClassFactory<StdFont>().get(), CLSCTX_INPROC_SERVER, 0, &cookie);
    }
} registration;

}  // namespace

Ptr<IFontDisp> createFont(const FontDescription& description) {
    auto f = make<StdFont>(description);
    return Ptr<IFontDisp>(f->as<IFontDisp>());
}

// Does not test for null, and an exception from a property read passes to the caller; copyFont()
// handles both cases.
FontDescription fontDescriptionOf(IDispatch* font) {
    FontDescription d;
    d.name = getProperty(font, DISPID_FONT_NAME).toString();
    d.size = getProperty(font, DISPID_FONT_SIZE).toCurrency();
    d.weight = getProperty(font, DISPID_FONT_WEIGHT).toInt16();
    d.charset = getProperty(font, DISPID_FONT_CHARSET).toInt16();
    d.italic = getProperty(font, DISPID_FONT_ITALIC).toBool();
    d.underline = getProperty(font, DISPID_FONT_UNDER).toBool();
    d.strikethrough = getProperty(font, DISPID_FONT_STRIKE).toBool();
    return d;
}

// The copy is rebuilt from values, so it is a StdFont whatever class the source has, and sinks
// connected to the source are not carried over.
Ptr<IFontDisp> copyFont(IDispatch* font) {
    if (!font) return nullptr;
    try {
        return createFont(fontDescriptionOf(font));
    } catch (...) {
        return nullptr;
    }
}

QFont toQFont(const FontDescription& d) {
    QFont f(QString::fromStdString(d.name));
    // 105000 becomes 10.5 points.
    f.setPointSizeF(static_cast<double>(d.size.int64) / 10000.0);
    // Windows weights run 100..900; Qt 6 uses the same scale.
    f.setWeight(static_cast<QFont::Weight>(std::clamp<int>(d.weight, 1, 1000)));
    f.setItalic(d.italic);
    f.setUnderline(d.underline);
    f.setStrikeOut(d.strikethrough);
    return f;
}

// QFont has no charset, so that field keeps the default of FontDescription.
FontDescription fromQFont(const QFont& f) {
    FontDescription d;
    d.name = f.family().toStdString();
    // pointSizeF() is -1 for a font sized in pixels; such a font gets 9 points, stored as 90000.
    double points = f.pointSizeF() > 0 ? f.pointSizeF() : 9.0;
    d.size = CY{static_cast<int64_t>(std::llround(points * 10000.0))};
    d.weight = static_cast<int16_t>(f.weight());
    d.italic = f.italic();
    d.underline = f.underline();
    d.strikethrough = f.strikeOut();
    return d;
}

}  // namespace com
