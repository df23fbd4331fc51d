/*
 * Implements four picker controls, for colour, line style, fill pattern and line width, on one
 * shared scheme. Each control lays out a vector of cells, and SelecterCore uses it for the fixed
 * size, hit testing and the hot frame. SelecterWidget forwards the mouse: a move updates the hot
 * cell, and a left release over a cell calls click(), which stores the choice, repaints and fires
 * the event. Cell indexes are positions in that vector, so layout, drawing and clicking must agree
 * on the order. The colour table is shared by the whole process behind a mutex, while the other
 * choices are held per control.
 */
#include "uicontrols/chartui/selecters.h"

#include "geostore/gdi/color_codes.h"
#include "geostore/gdi/gdi_state.h"
#include "geostore/gdi/pattern_sheets.h"
#include "platform/com/control/stock_color_page.h"
#include "platform/com/control/stock_font_page.h"
#include "platform/com/exceptions.h"
#include "platform/com/hresult.h"

#include <QColorDialog>
#include <QFocusEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include <array>
#include <cstdlib>
#include <mutex>
#include <span>

namespace chartui {

namespace {

// ---- the colour table, shared by every ColorSelecter of the process

constexpr control::OLE_COLOR pal(int r, int g, int b) {
    // The top byte 2 is the GDI mark for a palette-relative colour, and red is the lowest byte:
    // pal(0, 51, 102) is 0x02663300. Comparisons mask the top byte away.
    return 0x02000000u | static_cast<control::OLE_COLOR>(r) | (static_cast<control::OLE_COLOR>(g) << 8) |
           (static_cast<control::OLE_COLOR>(b) << 16);
}

// Entry 0 is the transparent row, 1 to 40 are fixed colours, 41 to 48 take dialog colours and 49
// is the row that opens the dialog. The cells of the colour control use the same numbers.
constexpr int kFirstCustom = 41;
constexpr int kLastCustom = 48;
constexpr int kOtherRow = 49;

constexpr std::array<control::OLE_COLOR, kColorEntries> kFixedColors = {
    kBtnFace,
    pal(0, 0, 0), pal(128, 0, 0), pal(0, 128, 0), pal(128, 128, 0), pal(0, 0, 128), pal(128, 0, 128),
    pal(0, 128, 128), pal(128, 128, 128),
    pal(192, 192, 192), pal(255, 0, 0), pal(0, 255, 0), pal(255, 255, 0), pal(0, 0, 255), pal(255, 0, 255),
    pal(0, 255, 255), pal(255, 255, 255),
    pal(153, 51, 0), pal(51, 51, 0), pal(0, 51, 0), pal(0, 51, 102), pal(51, 51, 153), pal(51, 51, 51),
    pal(255, 102, 0), pal(102, 102, 153),
    pal(255, 153, 0), pal(153, 204, 0), pal(51, 153, 102), pal(51, 204, 204), pal(51, 102, 255),
    pal(150, 150, 150), pal(255, 204, 0), pal(0, 204, 255),
    pal(153, 51, 102), pal(255, 153, 204), pal(255, 204, 153), pal(255, 255, 153), pal(204, 255, 204),
    pal(204, 255, 255), pal(153, 204, 255), pal(204, 153, 255),
    pal(0, 0, 0), pal(0, 0, 0), pal(0, 0, 0), pal(0, 0, 0), pal(0, 0, 0), pal(0, 0, 0), pal(0, 0, 0), pal(0, 0, 0),
    kBtnFace};

// Every access takes the lock. The mutex is not recursive, so no function here may call another
// one that locks while it holds the guard.
struct ColorTable {
    std::mutex lock;
    std::array<control::OLE_COLOR, kColorEntries> entries = kFixedColors;
    // Counts all colours stored since the last reset and may pass 8; it gives both the next slot
    // and which slots are still empty.
    int customCount = 0;
    // Stands in for the system dialog when set; an empty one means systemColorDialog().
    ColorChooser chooser;
};

ColorTable& colorTable() {
    static ColorTable table;
    return table;
}

std::optional<QColor> systemColorDialog(const QColor& initial, QWidget* parent) {
    const QColor chosen = QColorDialog::getColor(initial, parent);
    // Qt reports a cancelled dialog as an invalid colour.
    if (!chosen.isValid()) return std::nullopt;
    return chosen;
}

// The index of the first entry 1..48 whose colour is `rgb` (0x00bbggrr), or -1.
int entryOfColour(uint32_t rgb) {
    ColorTable& t = colorTable();
    std::lock_guard guard(t.lock);
    // Searching upwards matters for black: entry 1 is found before the unfilled custom slots,
    // which hold black too.
    for (int i = 1; i <= kLastCustom; ++i)
        if ((t.entries[static_cast<size_t>(i)] & 0xFFFFFF) == (rgb & 0xFFFFFF)) return i;
    return -1;
}

// Custom colours fill entries 48 down to 41; once all eight are used the next one starts again at
// 48, so nothing outside the eight slots is ever written.
void storeCustomColour(uint32_t rgb) {
    ColorTable& t = colorTable();
    std::lock_guard guard(t.lock);
    // Counts 0 to 7 give slots 48 down to 41, and count 8 gives 48 again, replacing the oldest
    // colour.
    const int slot = kLastCustom - (t.customCount % (kLastCustom - kFirstCustom + 1));
    t.entries[static_cast<size_t>(slot)] = 0x02000000u | (rgb & 0xFFFFFF);
    ++t.customCount;
}

// Whether entry k is a custom slot no dialog colour has been stored in yet: such a slot shows as an
// empty cell, not as the black it holds.
bool emptyCustomSlot(int k) {
    if (k < kFirstCustom || k > kLastCustom) return false;
    ColorTable& t = colorTable();
    std::lock_guard guard(t.lock);
    // Slots fill from the top: after two colours 48 and 47 are taken, and for 46 the test is 2 >=
    // 2, so it is still empty.
    return kLastCustom - k >= t.customCount;
}

// ---- the widget

class SelecterWidget : public control::ControlWidget {
public:
    SelecterWidget(control::ControlCore& core, SelecterCore& selecter, QWidget* parent)
        : control::ControlWidget(core, parent), selecter_(selecter) {
        // The hot frame follows the pointer before the control is activated as well.
        setMouseTracking(true);
        setFocusPolicy(Qt::ClickFocus);
        // The size comes from the cells, so setCells() must have run before the widget is created.
        setFixedSize(selecter.fixedSize());
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        control::ControlWidget::paintEvent(event);
        // The frame goes over the finished control picture, with a painter of its own opened after
        // the base class has drawn.
        if (!selecter_.hotShown()) return;
        QPainter painter(this);
        const auto colour = [&](control::OLE_COLOR c) {
            return control::translateColor(c, selecter_.palette()).value_or(QColor(Qt::black));
        };
        selecter_.paintHotFrame(painter, colour(kBtnHighlight), colour(kBtnShadow));
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (selecter_.pointerMoved(event->position().toPoint())) update();
        control::ControlWidget::mouseMoveEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) {
            // The cell under the release decides, wherever the button went down; a release in a
            // gap between cells chooses nothing.
            const int cell = selecter_.cellAt(event->position().toPoint());
            if (cell >= 0) {
                // A failing event handler of the host leaves the choice made.
                ui::guarded(control::kHostEventHandler, [&] { selecter_.click(cell); });
            }
        }
        control::ControlWidget::mouseReleaseEvent(event);
    }
    void focusOutEvent(QFocusEvent* event) override {
        // The control drops its hot state first, so that the repaint requested next no longer
        // shows the frame.
        selecter_.focusLost();
        update();
        control::ControlWidget::focusOutEvent(event);
    }

private:
    SelecterCore& selecter_;
};

// Right and bottom are exclusive here, unlike QRect's own corner constructor: 6 to 128 gives a
// width of 122 and a last column of 127.
QRect cellRect(int left, int top, int right, int bottom) { return QRect(left, top, right - left, bottom - top); }

// Rows that hold text take their height from the stock font, so the layout of those controls
// varies with the system font.
int textHeight(const char* text) {
    return QFontMetrics(stockGuiFont()).boundingRect(QString::fromUtf8(text)).height();
}

}  // namespace

// An empty chooser brings the system dialog back. The chooser survives resetCustomColors(), which
// restores only the entries and their count.
void setColorChooser(ColorChooser chooser) {
    ColorTable& t = colorTable();
    std::lock_guard guard(t.lock);
    t.chooser = std::move(chooser);
}

void resetCustomColors() {
    ColorTable& t = colorTable();
    std::lock_guard guard(t.lock);
    t.entries = kFixedColors;
    t.customCount = 0;
}

// Returns a copy made under the lock; an index outside the table gives 0.
control::OLE_COLOR colorEntry(int index) {
    if (index < 0 || index >= kColorEntries) return 0;
    ColorTable& t = colorTable();
    std::lock_guard guard(t.lock);
    return t.entries[static_cast<size_t>(index)];
}

QFont stockGuiFont() { return QFontDatabase::systemFont(QFontDatabase::GeneralFont); }

// Draws a frame one pixel thick inside r. The order settles the shared corners: the bottom line
// overwrites the lower left one, while the right line starts a pixel down and leaves the upper
// right one in the first colour.
void drawFrame(QPainter& painter, const QRect& r, const QColor& topLeft, const QColor& bottomRight) {
    painter.fillRect(QRect(r.left(), r.top(), r.width(), 1), topLeft);
    painter.fillRect(QRect(r.left(), r.top(), 1, r.height()), topLeft);
    painter.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), bottomRight);
    painter.fillRect(QRect(r.right(), r.top() + 1, 1, r.height() - 1), bottomRight);
}

// ---- PaletteLink

void PaletteLink::set(const com::Ptr<com::IUnknown>& object) {
    if (!object) {
        release();
        return;
    }
    com::Ptr<control::IViewObject> view = object.query<control::IViewObject>();
    if (!view) throw com::OleException(com::CTL_E_INVALIDPROPERTYVALUE);
    control::LOGPALETTE* palette = nullptr;
    const com::HRESULT hr = view->GetColorSet(control::DVASPECT_CONTENT, -1, &palette);
    if (com::FAILED(hr)) return;  // the old link stays
    QList<QRgb> colours;
    // S_FALSE is a success code that brings no colours: the object is still linked, with an empty
    // list.
    if (hr == com::S_OK && palette) colours = control::paletteColours(palette);
    // The caller owns the returned palette under COM rules, and it may be freed only after its
    // colours have been copied.
    if (palette) com::CoTaskMemFree(palette);
    view_ = std::move(view);
    colours_ = std::move(colours);
}

com::Ptr<com::IUnknown> PaletteLink::view() const { return view_ ? view_.query<com::IUnknown>() : nullptr; }

void PaletteLink::release() {
    view_ = nullptr;
    colours_.clear();
}

// ---- SelecterCore

void SelecterCore::setCells(std::vector<Cell> cells) {
    cells_ = std::move(cells);
    QRect all;
    for (const Cell& c : cells_) all = all.united(c.rect);
    fixedSize_ = all.adjusted(-6, -6, 6, 6).size();
}

int SelecterCore::cellAt(const QPoint& p) const {
    for (size_t i = 0; i < cells_.size(); ++i)
        if (cells_[i].rect.contains(p)) return static_cast<int>(i);
    return -1;
}

// Moves the hot cell and returns whether the visible frame changed, so the widget repaints only
// then. Entering a different cell shows the frame and leaving one hides it. Within one cell the
// flag is not touched, so movement there does not bring back a frame that was hidden.
bool SelecterCore::pointerMoved(const QPoint& p) {
    const int before = hotShown() ? hot_ : -1;
    const int cell = cellAt(p);
    if (hot_ >= 0 && cell != hot_) hotShown_ = false;
    if (cell >= 0 && cell != hot_) hotShown_ = true;
    hot_ = cell;
    // From cell 3 into a gap this compares -1 with 3 and asks for a repaint; from one gap to
    // another it compares -1 with -1.
    return (hotShown() ? hot_ : -1) != before;
}

void SelecterCore::paintHotFrame(QPainter& painter, const QColor& highlight, const QColor& shadow) const {
    if (!hotShown()) return;
    // The frame lies 3 pixels outside the cell, which fits in the 6-pixel margin around the cells.
    drawFrame(painter, cells_[static_cast<size_t>(hot_)].rect.adjusted(-3, -3, 3, 3), highlight, shadow);
}

template <class D, class I, class E>
QWidget* SelecterCtrl<D, I, E>::createWidget(QWidget* parent) {
    // The control is passed twice because it is both the ControlCore the base widget needs and the
    // SelecterCore that handles the mouse.
    return new SelecterWidget(*this, *this, parent);
}

template <class D, class I, class E>
void SelecterCtrl<D, I, E>::drawBox(QPainter& painter, const QRect& r, const QBrush& fill, bool enabled) const {
    // The highlight outline is drawn first, one pixel down and right. The fill and the shadow
    // outline then cover its upper left part, so only a light line along the right and bottom
    // remains, the usual etched look of a disabled box.
    if (!enabled) {
        painter.setPen(QPen(colour(kBtnHighlight), 0));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(r.translated(1, 1).adjusted(0, 0, -1, -1));
    }
    painter.fillRect(r.adjusted(1, 1, -1, -1), fill);
    painter.setPen(QPen(colour(kBtnShadow), 0));
    painter.setBrush(Qt::NoBrush);
    // drawRect() with a one-pixel pen covers one pixel more than the given width and height, hence
    // the -1 to stay inside r.
    painter.drawRect(r.adjusted(0, 0, -1, -1));
}

// ---- ColorSelecter

namespace {
constexpr control::StockProperty kSelecterStock[] = {control::StockProperty::Enabled,
                                                     control::StockProperty::BorderStyle,
                                                     control::StockProperty::Appearance, control::StockProperty::Text};
constexpr control::StockProperty kPatSelecterStock[] = {
    control::StockProperty::BackColor, control::StockProperty::ForeColor, control::StockProperty::Enabled,
    control::StockProperty::BorderStyle, control::StockProperty::Appearance, control::StockProperty::Text};
constexpr com::CLSID kColorSelecterPages[] = {control::CLSID_StockFontPage,
                                              control::CLSID_StockColorPage};
constexpr com::CLSID kPatSelecterPages[] = {control::CLSID_StockColorPage};
constexpr com::CLSID kWidthSelecterPages[] = {CLSID_WidthSelecterPropPage};

// The spans only refer to the arrays, so those passed in must have static storage, as the
// constants above do.
constexpr control::ControlInfo selecterInfo(int bitmap, std::span<const com::CLSID> pages,
                                            std::span<const control::StockProperty> stock) {
    return control::ControlInfo{.miscStatus = kSelecterMiscStatus,
                                .toolboxBitmap = bitmap,
                                .propertyPages = pages,
                                .version = kPropertyVersion,
                                .persistedStock = stock};
}
}  // namespace

const control::ControlInfo CColorSelecterCtrl::controlInfo =
    selecterInfo(kColorSelecterBitmap, kColorSelecterPages, kSelecterStock);
const control::ControlInfo CLineSelecterCtrl::controlInfo =
    selecterInfo(kLineSelecterBitmap, {}, kSelecterStock);
const control::ControlInfo CPatSelecterCtrl::controlInfo =
    selecterInfo(kPatSelecterBitmap, kPatSelecterPages, kPatSelecterStock);
const control::ControlInfo CWidthSelecterCtrl::controlInfo =
    selecterInfo(kWidthSelecterBitmap, kWidthSelecterPages, kSelecterStock);

// Builds 50 cells whose index equals their entry in the colour table; drawCell() and click() rely
// on that. The colours are 10-pixel squares at a pitch of 16, eight to a row: entry 10 has c = 1
// and r = 1, so it starts at x = 22, y = 28 + h.
std::vector<Cell> CColorSelecterCtrl::layoutCells() {
    const int h = textHeight(kTransparentMeasure);
    std::vector<Cell> cells;
    cells.push_back({cellRect(6, 6, 128, 6 + h), 0});
    int bottom = 0;
    for (int k = 1; k <= 48; ++k) {
        const int c = (k - 1) % 8, r = (k - 1) / 8;
        cells.push_back({cellRect(6 + 16 * c, 12 + h + 16 * r, 16 + 16 * c, 22 + h + 16 * r), k});
        bottom = 22 + h + 16 * r;
    }
    cells.push_back({cellRect(6, bottom + 6, 128, bottom + 6 + h), kOtherRow});
    return cells;
}

// Leaves the transparent flag alone: while that is set, currentCell() stays 0 whatever colour is
// assigned.
void CColorSelecterCtrl::setClrCurrent(control::ColourIn c) {
    current_ = control::colourFromProperty(c);
    setModified();
    refresh();
}

void CColorSelecterCtrl::setBTransparent(bool on) {
    transparent_ = on;
    setModified();
    refresh();
}

// Gives the cell that stands for the current choice, or -1 when the colour is not in the table.
int CColorSelecterCtrl::currentCell() const {
    if (transparent_) return 0;
    // A system colour is compared by its colour, anything else by its low 24 bits.
    const uint32_t rgb = (current_ & 0x80000000u) ? control::oleColorOf(colour(current_)) : current_;
    return entryOfColour(rgb);
}

void CColorSelecterCtrl::drawCell(QPainter& painter, int index, bool enabled) {
    const QRect r = cells_[static_cast<size_t>(index)].rect;
    // An empty custom slot is drawn as a face with no colour, whatever ground its host gives.
    const QColor fill = !enabled                ? colour(ambientBackColor())
                        : emptyCustomSlot(index) ? colour(kBtnFace)
                                                 : colour(colorEntry(index));
    drawBox(painter, r, fill, enabled);
    if (index == 0 || index == kOtherRow) {
        painter.setFont(stockGuiFont());
        painter.setPen(colour(enabled ? kWindowText : kGrayText));
        painter.drawText(r, Qt::AlignCenter | Qt::TextSingleLine,
                         QString::fromUtf8(index == 0 ? kTransparentText : kOtherText));
    }
}

void CColorSelecterCtrl::click(int index) {
    if (index == 0) {
        transparent_ = true;
        refresh();
        fire(colorselecter::SelectTransparent);
        return;
    }
    // An empty custom slot is where the next dialog colour goes: it opens the dialog.
    if (index == kOtherRow || emptyCustomSlot(index)) {
        // The chooser is copied under the lock and called after it is released. A modal dialog
        // keeps processing events, and a repaint of any colour control meanwhile takes the same
        // lock in drawCell().
        ColorChooser chooser;
        {
            ColorTable& t = colorTable();
            std::lock_guard guard(t.lock);
            chooser = t.chooser;
        }
        if (!chooser) chooser = systemColorDialog;
        const std::optional<QColor> chosen = chooser(colour(current_), widget());
        // A cancelled dialog changes nothing and fires nothing.
        if (!chosen || !chosen->isValid()) return;
        const uint32_t rgb = control::oleColorOf(*chosen);
        transparent_ = false;
        current_ = rgb;
        // A colour already in the table uses up no slot: pure red is found at entry 10. Both
        // helpers take the lock themselves, so it must not be held here.
        if (entryOfColour(rgb) < 0) storeCustomColour(rgb);
        refresh();
        fire(colorselecter::SelectColor);
        return;
    }
    transparent_ = false;
    // Drops the palette mark, so the property holds a plain colour: 0x02663300 becomes 0x00663300.
    current_ = colorEntry(index) & 0x00FFFFFF;
    // The state is complete before the event goes out, so a handler reading the properties sees
    // the new choice.
    refresh();
    fire(colorselecter::SelectColor);
}

void CColorSelecterCtrl::focusLost() { hideHotFrame(); }

void CColorSelecterCtrl::exchangeProperties(control::PropertyExchange& px) {
    ControlCore::exchangeProperties(px);
    px.exchange("clrCurrent", current_, control::OLE_COLOR(0));
    px.exchange("bTransparent", transparent_, false);
    if (px.isLoading()) {
        setModified();
        refresh();
    }
}

// S_FALSE tells the caller that no linked colour set is available; the output list is then left
// untouched.
com::HRESULT CColorSelecterCtrl::colorSet(QList<QRgb>& colours) {
    if (!link_.hasColorSet()) return com::S_FALSE;
    colours = link_.colours();
    return com::S_OK;
}

// ---- LineSelecter

namespace {
// The order on screen from top to bottom. Each cell carries the style itself as its value, so rows
// can be reordered here without touching click() or currentCell().
constexpr int16_t kLineRows[] = {lumvixDrawStyleInvisible, lumvixDrawStyleSolid,   lumvixDrawStyleDash,
                                 lumvixDrawStyleDot,       lumvixDrawStyleDashDot, lumvixDrawStyleDashDotDot};

Qt::PenStyle penStyleOf(int16_t style) {
    switch (style) {
    case lumvixDrawStyleDash: return Qt::DashLine;
    case lumvixDrawStyleDot: return Qt::DotLine;
    case lumvixDrawStyleDashDot: return Qt::DashDotLine;
    case lumvixDrawStyleDashDotDot: return Qt::DashDotDotLine;
    case lumvixDrawStyleInvisible: return Qt::NoPen;
    // Solid also serves for any style number that is not listed.
    default: return Qt::SolidLine;
    }
}
}  // namespace

std::vector<Cell> CLineSelecterCtrl::layoutCells() {
    std::vector<Cell> cells;
    for (int i = 0; i < 6; ++i) cells.push_back({cellRect(6, 6 + 22 * i, 86, 22 + 22 * i), kLineRows[i]});
    return cells;
}

void CLineSelecterCtrl::setStyle(int16_t style) {
    // Assigning the same style neither marks the control as modified nor repaints it. A click has
    // no such test and fires the event every time.
    if (style == style_) return;
    style_ = style;
    setModified();
    refresh();
}

// A style that is none of the six rows gives -1, so no cell stands for it.
int CLineSelecterCtrl::currentCell() const {
    for (size_t i = 0; i < cells_.size(); ++i)
        if (cells_[i].value == style_) return static_cast<int>(i);
    return -1;
}

void CLineSelecterCtrl::drawCell(QPainter& painter, int index, bool) {
    const Cell& cell = cells_[static_cast<size_t>(index)];
    const Qt::PenStyle pen = penStyleOf(static_cast<int16_t>(cell.value));
    // The invisible style leaves its row blank, but the cell can still be clicked.
    if (pen == Qt::NoPen) return;
    const QRect& r = cell.rect;
    // The middle of the row: the first one runs from 6 to 22, so its line is at y = 14.
    const int y = (r.top() + r.top() + r.height()) / 2;
    painter.setPen(QPen(colour(kBtnShadow), 0, pen));
    painter.drawLine(r.left(), y, r.right(), y);
}

void CLineSelecterCtrl::click(int index) {
    style_ = static_cast<int16_t>(cells_[static_cast<size_t>(index)].value);
    refresh();
    fire(DISPID_SELECT);
}

void CLineSelecterCtrl::exchangeProperties(control::PropertyExchange& px) {
    ControlCore::exchangeProperties(px);
    px.exchange("DrawStyle", style_, int16_t{0});
}

// ---- PatSelecter

std::vector<Cell> CPatSelecterCtrl::layoutCells() {
    std::vector<Cell> cells;
    // Eleven rows of six. The fill style of a cell is its index plus 2, so the styles run from 2
    // to 67, and currentCell() subtracts the 2 again.
    for (int k = 0; k < 66; ++k) {
        const int c = k % 6, r = k / 6;
        cells.push_back({cellRect(6 + 26 * c, 6 + 22 * r, 26 + 26 * c, 22 + 22 * r), k + 2});
    }
    return cells;
}

void CPatSelecterCtrl::setStyle(int32_t style) {
    // Narrowed before the comparison, so that the test sees the number that would be stored.
    const auto s = static_cast<int16_t>(style);
    if (s == style_) return;
    style_ = s;
    setModified();
    refresh();
}

int CPatSelecterCtrl::currentCell() const {
    const int k = style_ - 2;
    return k >= 0 && k < 66 ? k : -1;
}

namespace {
// The pattern brush of a fill style: its cell of the pattern sheet, cut by GeoStore from the one
// sheet source the map draws with, black pixels in `fore` and white ones in `back`.
QBrush patternBrush(int pattern, const QColor& fore, const QColor& back) {
    geostore::gdi::GdiState state;
    state.colorDepth = 32;
    try {
        const geostore::gdi::PatternCell cell = geostore::gdi::CreatePatternBitmap(
            state, geostore::gdi::kPatternCodeBit | static_cast<uint32_t>(pattern & 0xFF), 1, 0);
        QImage image(8, 8, QImage::Format_RGB32);
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                const auto index = static_cast<size_t>(cell.pixelIndex(x, y));
                // An index beyond the cell's colour list counts as white and so takes the back
                // colour.
                const QRgb sheetColour = index < cell.colors.size() ? cell.colors[index] : qRgb(255, 255, 255);
                // Splitting at mid grey reduces any sheet colour to two: darker than 128 becomes
                // fore, the rest back.
                image.setPixel(x, y, qGray(sheetColour) < 128 ? fore.rgb() : back.rgb());
            }
        }
        return QBrush(image);
    } catch (...) {
        // A missing or damaged sheet: no pattern is drawn.
        return QBrush(Qt::NoBrush);
    }
}
}  // namespace

void CPatSelecterCtrl::drawCell(QPainter& painter, int index, bool enabled) {
    const Cell& cell = cells_[static_cast<size_t>(index)];
    const QColor fore = enabled ? colour(foreColor()) : colour(kBtnShadow);
    const QColor back = enabled ? colour(backColor()) : colour(ambientBackColor());
    // The 8 x 8 tiles are counted from the painter's origin, not from each cell, so the fill of a
    // cell starting at x = 6 begins part way into a tile.
    painter.setBrushOrigin(0, 0);
    drawBox(painter, cell.rect, patternBrush(cell.value, fore, back), enabled);
}

void CPatSelecterCtrl::click(int index) {
    style_ = static_cast<int16_t>(cells_[static_cast<size_t>(index)].value);
    refresh();
    fire(DISPID_SELECT, style_);
}

void CPatSelecterCtrl::exchangeProperties(control::PropertyExchange& px) {
    ControlCore::exchangeProperties(px);
    px.exchange("FillStyle", style_, kDefaultFillStyle);
}

// ---- WidthSelecter

namespace {
struct WidthRow {
    int32_t value;
    int64_t upTo;  // the largest width the row takes
    const char* label;
};
// Each limit lies halfway to the next row and belongs to the lower one: 40 snaps to 30 and 41 to
// 50. The first row takes 0 alone, so a width of 1 already becomes 30. The last row has no upper
// limit.
constexpr WidthRow kWidthRows[] = {{0, 0, "最小"},         {30, 40, "0.3 mm"},  {50, 75, "0.5 mm"},
                                   {100, 125, "1.0 mm"},   {150, 175, "1.5 mm"}, {200, 250, "2.0 mm"},
                                   {300, 350, "3.0 mm"},   {400, 450, "4.0 mm"}, {500, INT64_MAX, "5.0 mm"}};
}  // namespace

// One cell per entry of kWidthRows in the same order, because drawCell() looks the label up by
// cell index.
std::vector<Cell> CWidthSelecterCtrl::layoutCells() {
    const int h = textHeight(kOtherText);
    std::vector<Cell> cells;
    for (int i = 0; i < 9; ++i) cells.push_back({cellRect(6, 6 + 22 * i, 86, 6 + 22 * i + h), kWidthRows[i].value});
    return cells;
}

// Finds the first row whose limit covers the magnitude, so the rows must stay sorted: -60 has
// magnitude 60, passes 40 and stops at 75, which gives 50. The 64-bit parameter lets the smallest
// 32-bit width be negated without overflow.
int32_t CWidthSelecterCtrl::snapWidth(int64_t width) {
    const int64_t magnitude = width < 0 ? -width : width;
    for (const WidthRow& row : kWidthRows)
        if (magnitude <= row.upTo) return row.value;
    return kWidthRows[8].value;
}

void CWidthSelecterCtrl::setWidth(int32_t width) {
    const int32_t snapped = snapWidth(width);
    // Compared after snapping: with 50 current, assigning 60 changes nothing and does not mark the
    // control as modified.
    if (snapped == width_) return;
    width_ = snapped;
    setModified();
    refresh();
}

int CWidthSelecterCtrl::currentCell() const {
    for (size_t i = 0; i < cells_.size(); ++i)
        if (cells_[i].value == width_) return static_cast<int>(i);
    // A width that equals no row's value is represented by the last row.
    return 8;
}

void CWidthSelecterCtrl::drawCell(QPainter& painter, int index, bool enabled) {
    painter.setFont(stockGuiFont());
    painter.setPen(colour(enabled ? kWindowText : kBtnShadow));
    painter.drawText(cells_[static_cast<size_t>(index)].rect, Qt::AlignHCenter | Qt::AlignTop,
                     QString::fromUtf8(kWidthRows[index].label));
}

void CWidthSelecterCtrl::click(int index) {
    // The cell's value comes straight from a row, so it needs no snapping.
    width_ = cells_[static_cast<size_t>(index)].value;
    refresh();
    fire(DISPID_SELECT);
}

void CWidthSelecterCtrl::exchangeProperties(control::PropertyExchange& px) {
    ControlCore::exchangeProperties(px);
    px.exchange("DrawWidth", width_, int32_t{0});
}

// createWidget() and drawBox() are defined in this source and not in the header, so every selecter
// type must be instantiated here. A new one without its line would fail to link.
template class SelecterCtrl<CColorSelecterCtrl, DColorSelecter, DColorSelecterEvents>;
template class SelecterCtrl<CLineSelecterCtrl, DLineSelecter, DLineSelecterEvents>;
template class SelecterCtrl<CPatSelecterCtrl, DPatSelecter, DPatSelecterEvents>;
template class SelecterCtrl<CWidthSelecterCtrl, DWidthSelecter, DWidthSelecterEvents>;

}  // namespace chartui
