#pragma once
// The four style pickers of ChartUI32: ColorSelecter (a colour or none), LineSelecter (a line
// style), PatSelecter (a fill pattern) and WidthSelecter (a line width). Each is a fixed-size
// control showing all its choices as cells; the current choice has a sunken frame, the cell under
// the pointer a raised one, and a click stores the cell's value, redraws and fires the picker's
// selection event. A click never marks a picker modified: hosts read the choice by dispatch id
// and from the event.
//
// ReferControl links a picker to another control whose colour set (IViewObject::GetColorSet) is
// kept as the picker's palette; without a link the picker keeps the container's ambient palette.
// Drawing is true colour: the palette is state and API only.
#include "chartview/shared/safety_ole_control.h"
#include "uicontrols/chartui/chartui_ids.h"

#include <QColor>
#include <QList>
#include <QRect>

#include <functional>
#include <optional>
#include <vector>

namespace chartui {

// ---- what the four pickers share

struct Cell {
    QRect rect;     // client coordinates, right and bottom exclusive as the layout gives them
    int32_t value;  // the choice it stands for
};

// The colour dialog of "その他...": given the colour to start from, the colour taken, or nothing
// when the user cancelled. Tests answer it instead of a user.
using ColorChooser = std::function<std::optional<QColor>(const QColor& initial, QWidget* parent)>;
void setColorChooser(ColorChooser chooser);  // null: the system's colour dialog
// Empties the colour table's eight custom slots and their count.
void resetCustomColors();

// The stock GUI font the layouts measure and the row texts are drawn in.
QFont stockGuiFont();

// The link to another control's colour set (ReferControl).
class PaletteLink {
public:
    // Null releases the link. An object without IViewObject throws com::OleException with
    // CTL_E_INVALIDPROPERTYVALUE; a colour-set request that fails keeps the old link.
    void set(const com::Ptr<com::IUnknown>& object);
    // The linked view with a reference added, or null.
    com::Ptr<com::IUnknown> view() const;
    // Whether a colour set came with the link (an empty one counts as none).
    bool hasColorSet() const { return !colours_.isEmpty(); }
    const QList<QRgb>& colours() const { return colours_; }
    void release();

private:
    com::Ptr<control::IViewObject> view_;
    QList<QRgb> colours_;
};

// The part of a picker its widget talks to.
class SelecterCore {
public:
    virtual ~SelecterCore() = default;
    const std::vector<Cell>& cells() const { return cells_; }
    // The first cell under p, or -1.
    int cellAt(const QPoint& p) const;
    QSize fixedSize() const { return fixedSize_; }
    // The index of the cell whose raised frame shows (-1: none) and the one last framed.
    int hotCell() const { return hot_; }
    bool hotShown() const { return hotShown_ && hot_ >= 0; }
    // The palette the picker draws with: the linked colour set, else the ambient palette.
    const QList<QRgb>& palette() const { return palette_; }

    // Mouse move: moves the raised frame; true when it changed.
    bool pointerMoved(const QPoint& p);
    // Focus loss: the frame goes, the hot index stays.
    virtual void focusLost() {}
    // Left button up in cell `index`.
    virtual void click(int index) = 0;
    // Paints the raised frame over what draw() painted.
    void paintHotFrame(QPainter& painter, const QColor& highlight, const QColor& shadow) const;

protected:
    void setCells(std::vector<Cell> cells);
    void hideHotFrame() { hotShown_ = false; }

    std::vector<Cell> cells_;
    QSize fixedSize_;
    int hot_ = -1;
    bool hotShown_ = false;
    QList<QRgb> palette_;
    PaletteLink link_;
};

// System colours the pickers draw with (OLE system colour numbers).
inline constexpr control::OLE_COLOR kBtnFace = 0x8000000F;
inline constexpr control::OLE_COLOR kBtnShadow = 0x80000010;
inline constexpr control::OLE_COLOR kGrayText = 0x80000011;
inline constexpr control::OLE_COLOR kBtnHighlight = 0x80000014;
inline constexpr control::OLE_COLOR kWindowText = 0x80000008;

// A frame of one pixel around `rect`: `topLeft` on its top and left edges, `bottomRight` on the
// others. Sunken frames have the shadow at the top left, raised ones the highlight.
void drawFrame(QPainter& painter, const QRect& rect, const QColor& topLeft, const QColor& bottomRight);

template <class Derived, class DispIface, class EventIface>
class SelecterCtrl : public chartview::CSafetyOleControl<Derived, DispIface, EventIface>, public SelecterCore {
    using Base = chartview::CSafetyOleControl<Derived, DispIface, EventIface>;

public:
    SelecterCtrl() {
        // Each construction lays the cells out again: the font they are measured in may have changed.
        setCells(Derived::layoutCells());
        this->loadExtent(QSize(fixedSize_.width() * 2540 / 96, fixedSize_.height() * 2540 / 96));
    }

    com::Ptr<com::IUnknown> referControl() const { return link_.view(); }
    void setReferControl(const com::Ptr<com::IUnknown>& object) {
        link_.set(object);
        if (!link_.hasColorSet()) palette_ = this->GetAmbientPalette();
        else palette_ = link_.colours();
        this->refresh();
    }

protected:
    QWidget* createWidget(QWidget* parent) override;
    void onWindowCreated() override {
        if (!link_.hasColorSet()) palette_ = this->GetAmbientPalette();
    }
    void OnAmbientPaletteChanged() override {
        if (!link_.hasColorSet()) palette_ = this->GetAmbientPalette();
    }
    void draw(QPainter& painter, const QRect& bounds, const control::ContinueDraw&) override {
        painter.save();
        painter.translate(bounds.topLeft());
        painter.fillRect(QRect(QPoint(0, 0), bounds.size()), colour(this->ambientBackColor()));
        const bool enabled = this->enabled();
        const int current = currentCell();
        if (enabled && current >= 0 && current < static_cast<int>(cells_.size())) {
            drawFrame(painter, cells_[static_cast<size_t>(current)].rect.adjusted(-2, -2, 2, 2), colour(kBtnShadow),
                      colour(kBtnHighlight));
        }
        for (size_t i = 0; i < cells_.size(); ++i) drawCell(painter, static_cast<int>(i), enabled);
        painter.restore();
    }
    // The cell of the current choice, or -1.
    virtual int currentCell() const = 0;
    virtual void drawCell(QPainter& painter, int index, bool enabled) = 0;

    // Drawing is true colour: a palette-relative colour is drawn as the colour it names.
    QColor colour(control::OLE_COLOR c) const {
        if ((c >> 24) == 0x02) c &= 0x00FFFFFF;
        return control::translateColor(c, palette_).value_or(QColor(Qt::black));
    }
    // The outline and fill of a cell, with the disabled look's offset highlight first.
    void drawBox(QPainter& painter, const QRect& r, const QBrush& fill, bool enabled) const;
};

// ---- the pickers

struct DColorSelecter : com::IDispatch {
    static constexpr com::IID iid = DIID__DColorSelecter;
};
struct DColorSelecterEvents : com::IDispatch {
    static constexpr com::IID iid = DIID__DColorSelecterEvents;
};
struct DLineSelecter : com::IDispatch {
    static constexpr com::IID iid = DIID__DLineSelecter;
};
struct DLineSelecterEvents : com::IDispatch {
    static constexpr com::IID iid = DIID__DLineSelecterEvents;
};
struct DPatSelecter : com::IDispatch {
    static constexpr com::IID iid = DIID__DPatSelecter;
};
struct DPatSelecterEvents : com::IDispatch {
    static constexpr com::IID iid = DIID__DPatSelecterEvents;
};
struct DWidthSelecter : com::IDispatch {
    static constexpr com::IID iid = DIID__DWidthSelecter;
};
struct DWidthSelecterEvents : com::IDispatch {
    static constexpr com::IID iid = DIID__DWidthSelecterEvents;
};

// The colour table: entry 0 the "透明" row, 1 to 40 fixed colours, 41 to 48 the custom slots
// (filled from 48 down), 49 the "その他..." row. Palette-relative colours (top byte 0x02).
inline constexpr int kColorEntries = 50;
control::OLE_COLOR colorEntry(int index);

#define CHARTUI_COMMON_MEMBERS(C, referId)                                                                     \
    com::property(referId, "ReferControl", &C::referControl, &C::setReferControl), control::stockAppearance(), \
        control::stockBorderStyle(), control::stockEnabled(), control::stockHWnd(),                           \
        com::property(DISPID_CAPTION, "Caption", &control::ControlCore::text, &control::ControlCore::setText), \
        control::stockText()

class CColorSelecterCtrl : public SelecterCtrl<CColorSelecterCtrl, DColorSelecter, DColorSelecterEvents> {
public:
    static constexpr com::ClassInfo classInfo{.clsid = CLSID_ColorSelecter,
                                              .name = "ColorSelecter",
                                              .interfaceName = "_DColorSelecter",
                                              .eventInterface = DIID__DColorSelecterEvents,
                                              .eventInterfaceName = "_DColorSelecterEvents",
                                              .progId = kColorSelecterProgId,
                                              .description = kColorSelecterTypeName,
                                              .typeLib = LIBID_ChartUI32Lib,
                                              .version = kTypeLibVersion};
    static const control::ControlInfo controlInfo;
    static std::vector<Cell> layoutCells();

    control::ColourOut clrCurrent() const { return control::colourProperty(current_); }
    void setClrCurrent(control::ColourIn c);
    bool bTransparent() const { return transparent_; }
    void setBTransparent(bool on);

    static auto members() {
        using C = CColorSelecterCtrl;
        return com::members(com::property(colorselecter::clrCurrent, "clrCurrent", &C::clrCurrent, &C::setClrCurrent),
                            com::property(colorselecter::bTransparent, "bTransparent", &C::bTransparent, &C::setBTransparent),
                            CHARTUI_COMMON_MEMBERS(C, colorselecter::ReferControl), control::stockRefresh());
    }

    void click(int index) override;
    void focusLost() override;

protected:
    int currentCell() const override;
    void drawCell(QPainter& painter, int index, bool enabled) override;
    void exchangeProperties(control::PropertyExchange& px) override;
    com::HRESULT colorSet(QList<QRgb>& colours) override;

private:
    control::OLE_COLOR current_ = 0;
    bool transparent_ = false;
};

class CLineSelecterCtrl : public SelecterCtrl<CLineSelecterCtrl, DLineSelecter, DLineSelecterEvents> {
public:
    static constexpr com::ClassInfo classInfo{.clsid = CLSID_LineSelecter,
                                              .name = "LineSelecter",
                                              .interfaceName = "_DLineSelecter",
                                              .eventInterface = DIID__DLineSelecterEvents,
                                              .eventInterfaceName = "_DLineSelecterEvents",
                                              .progId = kLineSelecterProgId,
                                              .description = kLineSelecterTypeName,
                                              .typeLib = LIBID_ChartUI32Lib,
                                              .version = kTypeLibVersion};
    static const control::ControlInfo controlInfo;
    static std::vector<Cell> layoutCells();

    int16_t style() const { return style_; }
    void setStyle(int16_t style);

    static auto members() {
        using C = CLineSelecterCtrl;
        return com::members(com::property(control::DISPID_DRAWSTYLE, "DrawStyle", &C::style, &C::setStyle),
                            CHARTUI_COMMON_MEMBERS(C, DISPID_REFERCONTROL));
    }

    void click(int index) override;

protected:
    int currentCell() const override;
    void drawCell(QPainter& painter, int index, bool enabled) override;
    void exchangeProperties(control::PropertyExchange& px) override;

private:
    int16_t style_ = 0;
};

class CPatSelecterCtrl : public SelecterCtrl<CPatSelecterCtrl, DPatSelecter, DPatSelecterEvents> {
public:
    static constexpr com::ClassInfo classInfo{.clsid = CLSID_PatSelecter,
                                              .name = "PatSelecter",
                                              .interfaceName = "_DPatSelecter",
                                              .eventInterface = DIID__DPatSelecterEvents,
                                              .eventInterfaceName = "_DPatSelecterEvents",
                                              .progId = kPatSelecterProgId,
                                              .description = kPatSelecterTypeName,
                                              .typeLib = LIBID_ChartUI32Lib,
                                              .version = kTypeLibVersion};
    static const control::ControlInfo controlInfo;
    static std::vector<Cell> layoutCells();
    static constexpr int16_t kDefaultFillStyle = lumvixFillStyleDensityFirst;

    int16_t style() const { return style_; }
    // A 32-bit value is taken as a short, as the member's type says.
    void setStyle(int32_t style);

    static auto members() {
        using C = CPatSelecterCtrl;
        return com::members(com::property(control::DISPID_FILLSTYLE, "FillStyle", &C::style, &C::setStyle),
                            control::stockForeColor(), control::stockBackColor(),
                            CHARTUI_COMMON_MEMBERS(C, DISPID_REFERCONTROL), control::stockRefresh());
    }

    void click(int index) override;

protected:
    int currentCell() const override;
    void drawCell(QPainter& painter, int index, bool enabled) override;
    void exchangeProperties(control::PropertyExchange& px) override;

private:
    int16_t style_ = kDefaultFillStyle;
};

class CWidthSelecterCtrl : public SelecterCtrl<CWidthSelecterCtrl, DWidthSelecter, DWidthSelecterEvents> {
public:
    static constexpr com::ClassInfo classInfo{.clsid = CLSID_WidthSelecter,
                                              .name = "WidthSelecter",
                                              .interfaceName = "_DWidthSelecter",
                                              .eventInterface = DIID__DWidthSelecterEvents,
                                              .eventInterfaceName = "_DWidthSelecterEvents",
                                              .progId = kWidthSelecterProgId,
                                              .description = kWidthSelecterTypeName,
                                              .typeLib = LIBID_ChartUI32Lib,
                                              .version = kTypeLibVersion};
    static const control::ControlInfo controlInfo;
    static std::vector<Cell> layoutCells();
    // The row value whose range holds |width|, computed in 64 bits.
    static int32_t snapWidth(int64_t width);

    int32_t width() const { return width_; }
    void setWidth(int32_t width);

    static auto members() {
        using C = CWidthSelecterCtrl;
        return com::members(com::property(DISPID_DRAWWIDTH, "DrawWidth", &C::width, &C::setWidth),
                            CHARTUI_COMMON_MEMBERS(C, DISPID_REFERCONTROL));
    }

    void click(int index) override;

protected:
    int currentCell() const override;
    void drawCell(QPainter& painter, int index, bool enabled) override;
    void exchangeProperties(control::PropertyExchange& px) override;

private:
    int32_t width_ = 0;
};

#undef CHARTUI_COMMON_MEMBERS

}  // namespace chartui
