#pragma once
// The control framework: a component class with a widget, stock and ambient properties, events,
// persistence, drawing without a window, property pages and registration.
//
//   class Gauge : public control::Control<Gauge, _DGauge, _DGaugeEvents> {
//   public:
//       int32_t value() const { return value_; }
//       void setValue(int32_t v) { value_ = v; setModified(); refresh(); }
//
//       static constexpr com::ClassInfo classInfo{.clsid = CLSID_Gauge, .name = "Gauge",
//           .eventInterface = DIID__DGaugeEvents, .progId = "Vendor.Gauge.1", .description = "Gauge"};
//       static constexpr control::ControlInfo controlInfo{.miscStatus = 0x20191, .propertyPages = kPages};
//       static constexpr auto members = com::members(
//           control::stockBackColor(), control::stockFont(), control::stockRefresh(),
//           com::property(1, "Value", &Gauge::value, &Gauge::setValue));
//   protected:
//       void draw(QPainter& p, const QRect& r, const control::ContinueDraw& more) override;
//       void exchangeProperties(control::PropertyExchange& px) override {
//           ControlCore::exchangeProperties(px);  // the stock properties
//           px.exchange("Value", value_, 0);
//       }
//   };
//
// The windowless core (state and every member that needs no window) works before a host sites the
// control, on any one thread; siting makes the widget on the GUI thread, and from then on the control
// is called there. Events fire synchronously on the calling thread.
#include "platform/com/com.h"
#include "platform/com/control/colors.h"
#include "platform/com/control/ole_control.h"
#include "platform/com/control/property_exchange.h"
#include "platform/com/gui/ole_font.h"
#include "platform/com/gui/ole_picture.h"
#include "platform/com/persist.h"
#include "platform/com/registration.h"
#include "platform/ui/event_guard.h"
#include "torvekcontrol_export.h"

#include <QPointer>

#include <atomic>
#include <optional>
#include <span>
#include <string>

namespace control {

// How a control's widget reports an event handler of its host that failed: the failure is the
// host's, so the control logs it and goes on with the event.
inline constexpr ui::Report kHostEventHandler = ui::logAs("a host's event handler");

using com::CLSID;
using com::IDispatch;
using com::Variant;

// The stock properties a control can persist. Each value is its bit in the "_StockProps" item, a
// 32-bit integer saved by controls that list their stock properties (see ControlInfo):
//   0x001 BackColor, 0x002 ForeColor, 0x004 Enabled, 0x008 BorderStyle, 0x010 Appearance,
//   0x020 Text, 0x040 DrawStyle, 0x080 FillStyle, 0x100 ScrollBars, 0x200 Font.
enum class StockProperty : uint32_t {
    BackColor = 0x001,
    ForeColor = 0x002,
    Enabled = 0x004,
    BorderStyle = 0x008,
    Appearance = 0x010,
    Text = 0x020,
    DrawStyle = 0x040,
    FillStyle = 0x080,
    ScrollBars = 0x100,
    Font = 0x200,
};

struct ControlInfo {
    // 0x20191: set client site first, activate when visible, inside-out, cannot link inside,
    // recompose on resize.
    uint32_t miscStatus = OLEMISC_SETCLIENTSITEFIRST | OLEMISC_ACTIVATEWHENVISIBLE | OLEMISC_INSIDEOUT |
                          OLEMISC_CANTLINKINSIDE | OLEMISC_RECOMPOSEONRESIZE;
    int toolboxBitmap = 1;
    std::span<const CLSID> propertyPages{};
    uint32_t version = 0x10000;  // of the persisted properties
    bool insertable = false;
    // false: the control answers no IObjectSafety at all (QueryInterface gives E_NOINTERFACE).
    bool objectSafety = true;
    // The stock properties the control persists, in this order. With a list, the base exchange
    // writes "_ExtentX" and "_ExtentY" (the control's extent in HIMETRIC), "_StockProps" (the mask
    // of the listed properties) and then the listed properties, before the control's own items;
    // after "_Version" in a property bag, after the version in a stream. Without one (the default)
    // it writes all ten in the fixed order BackColor, ForeColor, Enabled, BorderStyle, Appearance,
    // Text, DrawStyle, FillStyle, ScrollBars, Font and no extent, the form saved before lists existed.
    std::optional<std::span<const StockProperty>> persistedStock{};
};

// The widget of a control that draws itself through its draw() and fires the stock mouse and key
// events (Click, DblClick, MouseDown/Move/Up with button, shift, x, y; KeyDown/KeyUp).
class ControlCore;
class TORVEKCONTROL_EXPORT ControlWidget : public QWidget {
public:
    ControlWidget(ControlCore& core, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    ControlCore& core_;
};

// An OLE colour as automation passes it: VT_I4 out; in, any integer (a VT_I4 system colour is
// negative, a VT_UI4 one is not). Use these types for a control's own colour properties too.
using ColourOut = int32_t;
using ColourIn = int64_t;
inline ColourOut colourProperty(OLE_COLOR c) { return static_cast<int32_t>(c); }
inline OLE_COLOR colourFromProperty(ColourIn v) { return static_cast<OLE_COLOR>(static_cast<uint64_t>(v) & 0xFFFFFFFFu); }

// What every control has, whatever its interfaces (the Control template below adds those).
class TORVEKCONTROL_EXPORT ControlCore {
public:
    ControlCore();
    virtual ~ControlCore();
    ControlCore(const ControlCore&) = delete;
    ControlCore& operator=(const ControlCore&) = delete;

    // ---- stock properties and methods (list the ones a control offers with the stock*() rows)
    // Colours travel through automation as VT_I4 (system colours are negative numbers there) and are
    // taken from any integer type: see colourProperty() and colourFromProperty().
    OLE_COLOR backColor() const { return backColor_; }
    void setBackColor(OLE_COLOR c);
    OLE_COLOR foreColor() const { return foreColor_; }
    void setForeColor(OLE_COLOR c);
    ColourOut backColorProperty() const { return colourProperty(backColor_); }
    void setBackColorProperty(ColourIn c) { setBackColor(colourFromProperty(c)); }
    ColourOut foreColorProperty() const { return colourProperty(foreColor_); }
    void setForeColorProperty(ColourIn c) { setForeColor(colourFromProperty(c)); }
    bool enabled() const { return enabled_; }
    void setEnabled(bool on);
    int16_t borderStyle() const { return borderStyle_; }
    void setBorderStyle(int16_t style);
    int16_t appearance() const { return appearance_; }
    void setAppearance(int16_t value);
    std::string text() const { return text_; }
    void setText(const std::string& text);
    int16_t drawStyle() const { return drawStyle_; }
    void setDrawStyle(int16_t style);
    int16_t fillStyle() const { return fillStyle_; }
    void setFillStyle(int16_t style);
    bool scrollBars() const { return scrollBars_; }
    void setScrollBars(bool on);
    // The control's own font object: changes made to it in place take effect at the next draw.
    Ptr<IDispatch> font() const { return Ptr<IDispatch>(font_.get()); }
    // Takes a copy of the font given.
    void setFont(const Ptr<IDispatch>& font);
    // The widget's id in the process-wide window-id table (ui::widgetId), 0 while there is none;
    // a widget made again gets a new id. See widgetOfHandle().
    int32_t hWnd() const { return handle_.load(); }
    // Redraws the widget (nothing without one).
    void refresh();
    // Destroys the widget and makes it again in the same parent, rectangle and visibility, as a
    // setting that only a new window takes needs: a new hWnd (the old one then finds nothing) and
    // onWindowCreated() queued again. Nothing without a widget. Runs on the GUI thread, waiting for
    // it when called from another.
    void remakeWidget();
    // Hands code to the host through the client site (IControlCommandSite), on this thread; nothing
    // happens, and nothing fails, without a site or when the host does not take commands.
    void raiseCommand(int32_t code);
    // The control's extent in HIMETRIC (0.01 mm, 96 pixels to the inch): its widget's size, or
    // without one the size last had or loaded (100 x 50 pixels at first).
    QSize extent() const;
    // A picture of the control as drawn (completely) at its widget's size, or 100x50 pixels
    // without a widget.
    Ptr<IDispatch> picture();
    virtual void aboutBox() {}

    // ---- stock events
    void fireClick() { fireEvent(DISPID_CLICK, nullptr, 0); }
    void fireDblClick() { fireEvent(DISPID_DBLCLICK, nullptr, 0); }
    void fireMouseDown(int16_t button, int16_t shift, int32_t x, int32_t y);
    void fireMouseMove(int16_t button, int16_t shift, int32_t x, int32_t y);
    void fireMouseUp(int16_t button, int16_t shift, int32_t x, int32_t y);
    void fireKeyDown(int16_t& keyCode, int16_t shift);
    void fireKeyUp(int16_t& keyCode, int16_t shift);
    // The stock Error event; the handler may change the description and ask to cancel the display.
    void fireError(int16_t number, std::string& description, int32_t scode, const std::string& source,
                   const std::string& helpFile, int32_t helpContext, bool& cancelDisplay);
    // A dispinterface event of the control by dispatch id, arguments left to right.
    void fireEvent(DISPID id, const Variant* args, uint32_t count);
    template <class... A>
    void fire(DISPID id, A&&... args) {
        Variant list[sizeof...(A) + 1] = {Variant(std::forward<A>(args))...};
        fireEvent(id, list, sizeof...(A));
    }

    // ---- ambient properties of the container
    Variant ambient(DISPID id) const;
    bool userMode() const;  // true without a container
    // The container's palette, or the stock palette when it has none.
    QList<QRgb> ambientPalette() const;
    // The container's font, back and fore colours; the control's own when it has none.
    Ptr<IDispatch> ambientFont() const;
    OLE_COLOR ambientBackColor() const;
    OLE_COLOR ambientForeColor() const;
    QColor translateColor(OLE_COLOR colour) const;

    QWidget* widget() const { return widget_; }
    Ptr<IOleClientSite> clientSite() const { return site_; }
    bool isModified() const { return modified_; }
    void setModified(bool on = true) { modified_ = on; }

    // ---- what a control overrides
    // Makes the widget when a host sites the control (GUI thread); by default a ControlWidget.
    virtual QWidget* createWidget(QWidget* parent);
    // Queued to the widget each time it is made.
    virtual void onWindowCreated() {}
    // Draws the control into bounds; a stop asked by `more` is signalled by throwing
    // framework::UserException (Draw answers E_ABORT). By default fills with the back colour.
    virtual void draw(QPainter& painter, const QRect& bounds, const ContinueDraw& more);
    // S_OK with the colours, S_FALSE when the control has no colour set.
    virtual HRESULT colorSet(QList<QRgb>& colours) { return com::S_FALSE; }
    // Exchanges the persisted properties; the base exchanges the stock properties (and the extent
    // items for a control that lists its stock properties: see ControlInfo).
    virtual void exchangeProperties(PropertyExchange& px);
    virtual void onAmbientChanged(DISPID id) {}
    virtual void onPaletteChanged() {}

    // ---- plumbing called by the Control template
    virtual const ControlInfo& controlInfoOf() const = 0;
    virtual com::IUnknown* controlUnknown() = 0;
    virtual void fireDispatchEvent(DISPID id, const Variant* args, uint32_t count) = 0;
    virtual void firePropertyChangedEvent(DISPID id) = 0;

    HRESULT setClientSiteCore(IOleClientSite* site);
    HRESULT doVerbCore(int32_t verb, IOleClientSite* site, QWidget* parent, const QRect& rect);
    HRESULT closeCore();
    HRESULT setObjectRectsCore(const QRect& rect);
    HRESULT ambientChangedCore(DISPID id);
    HRESULT drawCore(uint32_t aspect, QPainter* painter, const QRect& bounds, const ContinueDraw& more);
    HRESULT colorSetCore(uint32_t aspect, LOGPALETTE** out);
    HRESULT loadStreamCore(com::IStream* stream);
    HRESULT saveStreamCore(com::IStream* stream, bool clearDirty);
    HRESULT initNewCore();
    HRESULT loadBagCore(IPropertyBag* bag);
    HRESULT saveBagCore(IPropertyBag* bag, bool clearDirty);
    HRESULT pagesCore(CAUUID* pages);

protected:
    void stockChanged(DISPID id);
    // The extent (HIMETRIC) read from a control's own persisted items; the widget's size wins while
    // there is a widget.
    void loadExtent(const QSize& himetric) { extent_ = himetric.expandedTo(QSize(0, 0)); }

private:
    void makeWidget(QWidget* parent, const QRect& rect, bool show);
    void destroyWidget();
    void exchangeStock(PropertyExchange& px, StockProperty property);

    Ptr<IOleClientSite> site_;
    QPointer<QWidget> widget_;
    std::atomic<int32_t> handle_{0};  // set on the GUI thread, read from any
    bool modified_ = false;
    bool frozen_ = false;
    OLE_COLOR backColor_ = 0x80000005;  // window
    OLE_COLOR foreColor_ = 0x80000008;  // window text
    bool enabled_ = true;
    int16_t borderStyle_ = 0;
    int16_t appearance_ = 1;
    std::string text_;
    int16_t drawStyle_ = 0;
    int16_t fillStyle_ = 1;  // transparent
    bool scrollBars_ = false;
    Ptr<com::IFontDisp> font_;
    QSize extent_;  // HIMETRIC, while there is no widget
};

// The widget behind an hWnd value while it exists; null otherwise. The ids are those of
// ui::widgetOfId, so a frame's id found there and a control's hWnd never name each other's widget.
TORVEKCONTROL_EXPORT QWidget* widgetOfHandle(int32_t handle);

// Stock member rows for a control's table.

constexpr auto stockBackColor() { return com::property(DISPID_BACKCOLOR, "BackColor", &ControlCore::backColorProperty, &ControlCore::setBackColorProperty); }
constexpr auto stockForeColor() { return com::property(DISPID_FORECOLOR, "ForeColor", &ControlCore::foreColorProperty, &ControlCore::setForeColorProperty); }
constexpr auto stockEnabled() { return com::property(DISPID_ENABLED, "Enabled", &ControlCore::enabled, &ControlCore::setEnabled); }
constexpr auto stockBorderStyle() { return com::property(DISPID_BORDERSTYLE, "BorderStyle", &ControlCore::borderStyle, &ControlCore::setBorderStyle); }
constexpr auto stockAppearance() { return com::property(DISPID_APPEARANCE, "Appearance", &ControlCore::appearance, &ControlCore::setAppearance); }
constexpr auto stockText() { return com::property(DISPID_TEXT, "Text", &ControlCore::text, &ControlCore::setText); }
constexpr auto stockDrawStyle() { return com::property(DISPID_DRAWSTYLE, "DrawStyle", &ControlCore::drawStyle, &ControlCore::setDrawStyle); }
constexpr auto stockFillStyle() { return com::property(DISPID_FILLSTYLE, "FillStyle", &ControlCore::fillStyle, &ControlCore::setFillStyle); }
constexpr auto stockScrollBars() { return com::property(DISPID_SCROLLBARS, "ScrollBars", &ControlCore::scrollBars, &ControlCore::setScrollBars); }
constexpr auto stockFont() { return com::property(DISPID_FONT, "Font", &ControlCore::font, &ControlCore::setFont); }
constexpr auto stockHWnd() { return com::property(DISPID_HWND, "hWnd", &ControlCore::hWnd); }
constexpr auto stockPicture() { return com::property(DISPID_PICTURE, "Picture", &ControlCore::picture); }
constexpr auto stockRefresh() { return com::method(DISPID_REFRESH, "Refresh", &ControlCore::refresh); }
constexpr auto stockAboutBox() { return com::method(DISPID_ABOUTBOX, "AboutBox", &ControlCore::aboutBox); }

// Registry entries of a control besides the class's own: Control, MiscStatus, ToolboxBitmap32,
// Insertable. SELFREG_E_CLASS on failure.
TORVEKCONTROL_EXPORT HRESULT registerControl(const com::ClassInfo& info, const ControlInfo& control,
                                             const std::string& modulePath);

template <class Derived, class DispIface, class EventIface, class... Extra>
class Control
    : public com::Object<Derived, DispIface, IOleObject, IOleControl, IViewObject, com::IPersistStream,
                         IPersistStreamInit, IPersistPropertyBag, ISpecifyPropertyPages,
                         com::ConnectionPoints<EventIface, com::IPropertyNotifySink>, com::ProvideClassInfo,
                         com::ObjectSafety, Extra...>,
      public ControlCore {
    using ObjectBase =
        com::Object<Derived, DispIface, IOleObject, IOleControl, IViewObject, com::IPersistStream, IPersistStreamInit,
                    IPersistPropertyBag, ISpecifyPropertyPages,
                    com::ConnectionPoints<EventIface, com::IPropertyNotifySink>, com::ProvideClassInfo,
                    com::ObjectSafety, Extra...>;

public:
    ~Control() override = default;

    // IOleObject
    HRESULT SetClientSite(IOleClientSite* site) override { return setClientSiteCore(site); }
    HRESULT GetClientSite(IOleClientSite** out) override { return clientSite().copyTo(out); }
    HRESULT DoVerb(int32_t verb, IOleClientSite* site, QWidget* parent, const QRect& rect) override {
        return doVerbCore(verb, site, parent, rect);
    }
    HRESULT GetMiscStatus(uint32_t, uint32_t* status) override {
        if (!status) return com::E_POINTER;
        *status = controlInfoOf().miscStatus;
        return com::S_OK;
    }
    HRESULT Close() override { return closeCore(); }
    HRESULT GetUserClassID(com::CLSID* out) override { return GetClassID(out); }
    HRESULT SetObjectRects(const QRect& rect) override { return setObjectRectsCore(rect); }
    HRESULT GetWidget(QWidget** out) override {
        if (!out) return com::E_POINTER;
        *out = widget();
        return widget() ? com::S_OK : com::E_FAIL;
    }
    // IOleControl
    HRESULT OnAmbientPropertyChange(DISPID id) override { return ambientChangedCore(id); }
    HRESULT FreezeEvents(bool) override { return com::S_OK; }
    // IViewObject
    HRESULT Draw(uint32_t aspect, int32_t, QPainter* painter, const QRect& bounds, const ContinueDraw& more) override {
        return drawCore(aspect, painter, bounds, more);
    }
    HRESULT GetColorSet(uint32_t aspect, int32_t, LOGPALETTE** out) override { return colorSetCore(aspect, out); }
    // IPersistStream, IPersistStreamInit, IPersistPropertyBag
    HRESULT GetClassID(com::CLSID* out) override {
        if (!out) return com::E_POINTER;
        *out = Derived::classInfo.creationClsid();
        return com::S_OK;
    }
    HRESULT IsDirty() override { return isModified() ? com::S_OK : com::S_FALSE; }
    HRESULT Load(com::IStream* stream) override { return loadStreamCore(stream); }
    HRESULT Save(com::IStream* stream, bool clearDirty) override { return saveStreamCore(stream, clearDirty); }
    HRESULT GetSizeMax(uint64_t* size) override {
        if (!size) return com::E_POINTER;
        *size = 0;
        return com::E_NOTIMPL;
    }
    HRESULT InitNew() override { return initNewCore(); }
    HRESULT Load(IPropertyBag* bag, IErrorLog*) override { return loadBagCore(bag); }
    HRESULT Save(IPropertyBag* bag, bool clearDirty, bool) override { return saveBagCore(bag, clearDirty); }
    // ISpecifyPropertyPages
    HRESULT GetPages(CAUUID* pages) override { return pagesCore(pages); }

    HRESULT queryRoot(REFIID riid, void** out) override {
        if (riid == com::IObjectSafety::iid && !Derived::controlInfo.objectSafety) {
            if (!out) return com::E_POINTER;
            *out = nullptr;
            return com::E_NOINTERFACE;
        }
        return ObjectBase::queryRoot(riid, out);
    }

    // ControlCore plumbing
    const ControlInfo& controlInfoOf() const override { return Derived::controlInfo; }
    com::IUnknown* controlUnknown() override { return this->identity(); }
    void fireDispatchEvent(DISPID id, const Variant* args, uint32_t count) override {
        com::fireDispatchEvent(this->template connectionPoint<EventIface>(), id, args, count);
    }
    void firePropertyChangedEvent(DISPID id) override { this->firePropertyChanged(id); }
    using ControlCore::fire;

    // Registration: the control's own entries after the class's.
    static HRESULT updateRegistry(bool registering, const std::string& modulePath) {
        if (!registering) return com::S_OK;  // the class key goes with the class
        return registerControl(Derived::classInfo, Derived::controlInfo, modulePath);
    }

protected:
    void finalRelease() override { closeCore(); }
};

}  // namespace control
