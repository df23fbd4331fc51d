#pragma once
// The drawing objects the map objects draw with: pens, brushes, fonts and palettes. Each is an
// object with an identity of its own (a drawing context hands out pointers to them and callers ask
// whether two requests gave "the same pen"), holding its logical description, from which the Qt
// value is made when something is drawn.
//
// Ownership: the pen, brush and font lists of a drawing context own their objects through shared
// pointers. Whoever selects an object into a device keeps `shared()` of it for as long as it is
// selected, so an object pushed out of a list while still selected stays alive until it is
// deselected.
#include "geostore/gdi/colorref.h"
#include "geostore/gdi/pattern_cell.h"
#include "geostore_export.h"

#include <QtGui/QBrush>
#include <QtGui/QFont>
#include <QtGui/QPen>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class GEOSTORE_EXPORT CGdiObject : public std::enable_shared_from_this<CGdiObject> {
public:
    enum class Kind { Pen, Brush, Font, Palette };

    virtual ~CGdiObject();
    CGdiObject(const CGdiObject&) = delete;
    CGdiObject& operator=(const CGdiObject&) = delete;

    Kind kind() const { return kind_; }
    // True for the wrappers of the device's stock objects.
    bool isStock() const { return stock_; }
    std::shared_ptr<CGdiObject> shared() { return shared_from_this(); }

protected:
    CGdiObject(Kind kind, bool stock) : kind_(kind), stock_(stock) {}

private:
    Kind kind_;
    bool stock_;
};

// The device's pen styles; the numbers are those stored descriptions compare.
enum class PenStyle : int32_t {
    Solid = 0, Dash = 1, Dot = 2, DashDot = 3, DashDotDot = 4, Null = 5, InsideFrame = 6,
};

struct LogicalPen {
    PenStyle style = PenStyle::Solid;
    int32_t width = 0;  // device pixels; 0 draws one pixel wide
    COLORREF color = 0;
    bool operator==(const LogicalPen&) const = default;
};

class GEOSTORE_EXPORT CPen : public CGdiObject {
public:
    explicit CPen(const LogicalPen& pen, bool stock = false) : CGdiObject(Kind::Pen, stock), pen_(pen) {}
    const LogicalPen& description() const { return pen_; }
    // The Qt pen, with round caps and joins as the device draws its pens.
    QPen toQPen(const CPalette* palette) const;

private:
    LogicalPen pen_;
};

// Stock objects by the device's numbers.
enum StockObject : int {
    kWhiteBrush = 0, kLightGrayBrush = 1, kGrayBrush = 2, kDarkGrayBrush = 3, kBlackBrush = 4,
    kNullBrush = 5, kWhitePen = 6, kBlackPen = 7, kNullPen = 8, kDcBrush = 18, kDcPen = 19,
};

enum class BrushStyle : uint32_t { Solid = 0, Null = 1, Hatched = 2, MonoPattern = 3, CellPattern = 5 };
enum class HatchStyle : int32_t {
    Horizontal = 0, Vertical = 1, ForwardDiagonal = 2, BackwardDiagonal = 3, Cross = 4, DiagonalCross = 5,
};

struct LogicalBrush {
    BrushStyle style = BrushStyle::Solid;
    COLORREF color = 0;
    HatchStyle hatch = HatchStyle::Horizontal;
};

class GEOSTORE_EXPORT CBrush : public CGdiObject {
public:
    explicit CBrush(const LogicalBrush& brush, bool stock = false)
        : CGdiObject(Kind::Brush, stock), brush_(brush) {}
    // A brush of a dither or pattern cell whose colours are its own.
    explicit CBrush(geostore::gdi::PatternCell cell);
    // A brush of an 8 x 8 one-bit bitmap (rows top first, high bit leftmost) drawn in the device's
    // text colour where a bit is 0 and its background colour where it is 1.
    explicit CBrush(const std::array<uint8_t, 8>& monoRows);

    const LogicalBrush& description() const { return brush_; }
    const std::optional<geostore::gdi::PatternCell>& cell() const { return cell_; }
    const std::array<uint8_t, 8>& monoRows() const { return monoRows_; }
    // The Qt brush; the text and background colours serve the one-bit bitmap brush only.
    QBrush toQBrush(const CPalette* palette, COLORREF textColor, COLORREF bkColor) const;

private:
    LogicalBrush brush_;
    std::optional<geostore::gdi::PatternCell> cell_;
    std::array<uint8_t, 8> monoRows_{};
};

struct LogicalFont {
    int32_t height = 0;  // device units; negative: the character height, positive: the cell height
    int32_t width = 0;
    int32_t escapement = 0;  // tenths of a degree
    int32_t orientation = 0;
    int32_t weight = 400;
    uint8_t italic = 0;
    uint8_t underline = 0;
    uint8_t strikeOut = 0;
    uint8_t charSet = 0;
    uint8_t outPrecision = 0;
    uint8_t clipPrecision = 0;
    uint8_t quality = 0;
    uint8_t pitchAndFamily = 0;
    std::string faceName;  // UTF-8
    bool operator==(const LogicalFont&) const = default;
};

class GEOSTORE_EXPORT CFont : public CGdiObject {
public:
    explicit CFont(LogicalFont font, bool stock = false)
        : CGdiObject(Kind::Font, stock), font_(std::move(font)) {}
    const LogicalFont& description() const { return font_; }
    // The Qt font: the face through the Japanese face substitutions, the height in pixels.
    // Escapement and orientation have no place in a QFont: whoever draws rotates the painter.
    // Needs a running QGuiApplication.
    QFont toQFont() const;

private:
    LogicalFont font_;
};

// A colour table of up to 256 entries: what a device palette is here.
class GEOSTORE_EXPORT CPalette : public CGdiObject {
public:
    explicit CPalette(std::vector<QRgb> entries);
    const std::vector<QRgb>& entries() const { return entries_; }
    int size() const { return static_cast<int>(entries_.size()); }
    // The entry, or nothing past the end.
    std::optional<QRgb> entry(int index) const;
    // The index of the entry closest to the colour (squared distance in red, green and blue; the
    // first of equals); 0 for an empty palette.
    int nearestIndex(QRgb color) const;

private:
    std::vector<QRgb> entries_;
};

namespace geostore::gdi {

// Stock pens (6, 7, 8, 19) and brushes (0 to 5, 18) as new wrapper objects; nothing for any other
// number.
GEOSTORE_EXPORT std::shared_ptr<CPen> makeStockPen(int number);
// What the stock pen of the number draws; none for a number that is not a stock pen's.
GEOSTORE_EXPORT std::optional<LogicalPen> stockPenDescription(int number);
GEOSTORE_EXPORT std::shared_ptr<CBrush> makeStockBrush(int number);

}  // namespace geostore::gdi
