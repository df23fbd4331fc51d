/*
 * Implements the common half of a control: stock properties, their saving and loading, the Qt
 * widget, events to the container and registration. Setters check and store a value, then go
 * through stockChanged, which marks the control modified, notifies and repaints. Streams, property
 * bags and plain defaults all pass through exchangeProperties, each with its own PropertyExchange,
 * so one routine fixes names, order and defaults. The widget comes and goes through makeWidget and
 * destroyWidget on the GUI thread, while the core keeps the last extent. The site has to be set
 * before ambient values can be asked for; without one, the control's own values or fixed defaults
 * serve.
 */
#include "platform/com/control/control.h"

#include "platform/com/control/property_sheet.h"
#include "platform/framework/byte_stream.h"
#include "platform/registry/registry.h"
#include "platform/ui/event_guard.h"
#include "platform/ui/widget_ids.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QThread>


namespace control {
namespace {

// Runs f on the GUI thread and waits for it.
template <class F>
void onGuiThread(F&& f) {
    QCoreApplication* app = QCoreApplication::instance();
    // A blocking queued call from the GUI thread to itself would never return, so f runs directly
    // there, and also when no application exists.
    if (!app || QThread::currentThread() == app->thread()) {
        f();
        return;
    }
    // Blocking until f has run is what lets callers capture their locals by reference.
    QMetaObject::invokeMethod(app, std::forward<F>(f), Qt::BlockingQueuedConnection);
}

// ---- property exchanges -------------------------------------------------------------------------------

class StreamExchange : public PropertyExchange {
public:
    // The version is the first value in the stream, ahead of the properties. If it cannot be read,
    // the stream counts as ended and the properties take their defaults.
    StreamExchange(framework::Archive& ar, uint32_t version) : ar_(ar) {
        if (ar_.isLoading()) {
            try {
                ar_ >> version_;
            } catch (const framework::ArchiveException&) {
                ended_ = true;
            }
        } else {
            version_ = version;
            ar_ << version_;
        }
    }
    bool isLoading() const override { return ar_.isLoading(); }

protected:
    // The name is ignored: a value is known by its position alone. Saving and loading must
    // therefore exchange the same properties in the same order.
    bool read(const char*, Variant& out) override {
        if (ended_) return false;
        try {
            out = com::readVariant(ar_);
            return true;
        } catch (const framework::ArchiveException& e) {
            // What an older version did not save takes its default.
            if (e.cause() != framework::ArchiveError::EndOfFile) throw;
            // Remembered, so that later properties do not try the archive again.
            ended_ = true;
            return false;
        }
    }
    void write(const char*, const Variant& value) override { com::writeVariant(ar_, value); }

private:
    framework::Archive& ar_;
    bool ended_ = false;
};

// Finds values by name, so the order of exchanges does not matter here, unlike in a stream.
class BagExchange : public PropertyExchange {
public:
    BagExchange(IPropertyBag* bag, bool loading, uint32_t version) : bag_(bag), loading_(loading) {
        if (loading) {
            Variant v;
            // A bag without a version counts as version 0. The call reaches this class's own read,
            // and bag_ is already set by then.
            version_ = read("_Version", v) ? v.toInt32() : 0;
        } else {
            version_ = version;
            write("_Version", Variant(int32_t(version)));
        }
    }
    bool isLoading() const override { return loading_; }

protected:
    bool read(const char* name, Variant& out) override {
        out.clear();
        // S_OK alone counts as found; other results, success codes included, leave the default to
        // be used.
        return bag_->Read(name, &out, nullptr) == com::S_OK;
    }
    void write(const char* name, const Variant& value) override {
        // Write takes a pointer it may write through, so it gets a copy and the caller's value
        // stays as it is.
        Variant copy = value;
        com::check(bag_->Write(name, &copy));
    }

private:
    IPropertyBag* bag_;
    bool loading_;
};

// Every property at its default.
class DefaultExchange : public PropertyExchange {
public:
    // Poses as a load in which no value is found, so the exchange stores defaults in the fields.
    explicit DefaultExchange(uint32_t version) { version_ = version; }
    bool isLoading() const override { return true; }

protected:
    bool read(const char*, Variant&) override { return false; }
    void write(const char*, const Variant&) override {}
};

// The fixed order of the form without a list.
constexpr StockProperty kAllStock[] = {
    StockProperty::BackColor,  StockProperty::ForeColor, StockProperty::Enabled,   StockProperty::BorderStyle,
    StockProperty::Appearance, StockProperty::Text,      StockProperty::DrawStyle, StockProperty::FillStyle,
    StockProperty::ScrollBars, StockProperty::Font};

// HIMETRIC (0.01 mm) at 96 pixels to the inch, so saved extents do not depend on the screen.
constexpr int kHimetricPerInch = 2540;
constexpr int kPixelsPerInch = 96;
constexpr int himetricOfPixels(int pixels) {
    // Adding half the divisor rounds to the nearest unit for sizes from 0 up: 100 pixels give
    // (254000 + 48) / 96 = 2646. The product is formed in 64 bits so that it cannot overflow an
    // int.
    return static_cast<int>((int64_t(pixels) * kHimetricPerInch + kPixelsPerInch / 2) / kPixelsPerInch);
}
constexpr QSize himetricOfPixels(const QSize& size) { return QSize(himetricOfPixels(size.width()), himetricOfPixels(size.height())); }
// What a control measures before it has a widget (the size a picture of it is drawn at).
constexpr QSize kDefaultExtent = himetricOfPixels(QSize(100, 50));

}  // namespace

LOGPALETTE* allocatePalette(const QList<QRgb>& colours) {
    std::size_t n = static_cast<std::size_t>(colours.size());
    // LOGPALETTE already holds one entry, so 256 colours need room for 255 more, and none at all
    // still gets the full structure. The block comes from the COM task allocator, and whoever
    // receives it frees it there.
    auto* p = static_cast<LOGPALETTE*>(com::CoTaskMemAlloc(sizeof(LOGPALETTE) + (n ? n - 1 : 0) * sizeof(PALETTEENTRY)));
    if (!p) return nullptr;
    p->palVersion = 0x300;
    p->palNumEntries = static_cast<uint16_t>(n);
    for (std::size_t i = 0; i < n; ++i)
        p->palPalEntry[i] = PALETTEENTRY{static_cast<uint8_t>(qRed(colours[i])), static_cast<uint8_t>(qGreen(colours[i])),
                                         static_cast<uint8_t>(qBlue(colours[i])), 0};
    return p;
}

// The reverse of allocatePalette. A null palette gives an empty list, the entry flags are dropped
// and each colour comes out opaque.
QList<QRgb> paletteColours(const LOGPALETTE* palette) {
    QList<QRgb> out;
    if (!palette) return out;
    for (uint16_t i = 0; i < palette->palNumEntries; ++i)
        out.push_back(qRgb(palette->palPalEntry[i].peRed, palette->palPalEntry[i].peGreen, palette->palPalEntry[i].peBlue));
    return out;
}

QWidget* widgetOfHandle(int32_t handle) {
    // Ids are handed out from 1 upwards, so a negative number names no widget.
    return handle > 0 ? ui::widgetOfId(static_cast<uint32_t>(handle)) : nullptr;
}

// The widget refers to the core and does not own it, so the core has to outlive it; ~ControlCore
// deletes the widget first.
ControlWidget::ControlWidget(ControlCore& core, QWidget* parent) : QWidget(parent), core_(core) {}

namespace {
// The stock events' button and shift codes.
int16_t buttonCode(Qt::MouseButtons b) {
    // One bit for each button, so they add up: left and right together give 3.
    return static_cast<int16_t>(((b & Qt::LeftButton) ? 1 : 0) | ((b & Qt::RightButton) ? 2 : 0) |
                                ((b & Qt::MiddleButton) ? 4 : 0));
}
// Shift is 1, Control 2 and Alt 4; Shift with Alt gives 5.
int16_t shiftCode(Qt::KeyboardModifiers m) {
    return static_cast<int16_t>(((m & Qt::ShiftModifier) ? 1 : 0) | ((m & Qt::ControlModifier) ? 2 : 0) |
                                ((m & Qt::AltModifier) ? 4 : 0));
}
}  // namespace

void ControlWidget::mousePressEvent(QMouseEvent* e) {
    ui::guarded(kHostEventHandler, [&] {
        core_.fireMouseDown(buttonCode(e->button()), shiftCode(e->modifiers()), e->position().toPoint().x(),
                            e->position().toPoint().y());
    });
}
void ControlWidget::mouseMoveEvent(QMouseEvent* e) {
    ui::guarded(kHostEventHandler, [&] {
        // A move has no button of its own, so this passes the buttons held down, where press and
        // release pass the one that changed.
        core_.fireMouseMove(buttonCode(e->buttons()), shiftCode(e->modifiers()), e->position().toPoint().x(),
                            e->position().toPoint().y());
    });
}
void ControlWidget::mouseReleaseEvent(QMouseEvent* e) {
    ui::guarded(kHostEventHandler, [&] {
        core_.fireMouseUp(buttonCode(e->button()), shiftCode(e->modifiers()), e->position().toPoint().x(),
                          e->position().toPoint().y());
        // Click follows MouseUp, and comes only if the pointer is still inside the widget.
        // Dragging out before letting go gives MouseUp alone.
        if (rect().contains(e->position().toPoint())) core_.fireClick();
    });
}
// Qt delivers the second press of a double click here and not to mousePressEvent, so no MouseDown
// goes with it. Its release still arrives as usual.
void ControlWidget::mouseDoubleClickEvent(QMouseEvent*) { ui::guarded(kHostEventHandler, [&] { core_.fireDblClick(); }); }
void ControlWidget::keyPressEvent(QKeyEvent* e) {
    ui::guarded(kHostEventHandler, [&] {
        // The mask keeps the code within the positive range of int16_t; Qt::Key_A, 0x41, passes as
        // 65. It has to be a variable because the event takes it by reference.
        int16_t key = static_cast<int16_t>(e->key() & 0x7FFF);
        core_.fireKeyDown(key, shiftCode(e->modifiers()));
    });
}
void ControlWidget::keyReleaseEvent(QKeyEvent* e) {
    ui::guarded(kHostEventHandler, [&] {
        int16_t key = static_cast<int16_t>(e->key() & 0x7FFF);
        core_.fireKeyUp(key, shiftCode(e->modifiers()));
    });
}

void ControlWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // A drawing failure leaves the widget as it is; the next paint tries again.
    ui::guarded(ui::silentBecause("a failing paint runs again at the next one; a report per frame would flood"), [&] {
        // On screen the drawing is never asked to stop early, hence a callback that always says to
        // go on.
        core_.draw(painter, rect(), [] { return true; });
    });
}

ControlCore::ControlCore() : font_(com::createFont(com::FontDescription{})), extent_(kDefaultExtent) {}

ControlCore::~ControlCore() { destroyWidget(); }

// Setters call this after storing the new value, so whoever is notified and reads the property
// back gets that value.
void ControlCore::stockChanged(DISPID id) {
    setModified();
    firePropertyChangedEvent(id);
    refresh();
}

void ControlCore::setBackColor(OLE_COLOR c) {
    // Checked before the assignment, so a refused colour leaves the old one in place. The palette
    // matters: 0x01000005 is valid only if the container's palette has at least six entries.
    if (!control::translateColor(c, ambientPalette())) throw com::OleException(com::CTL_E_INVALIDPROPERTYVALUE);
    backColor_ = c;
    stockChanged(DISPID_BACKCOLOR);
}
void ControlCore::setForeColor(OLE_COLOR c) {
    if (!control::translateColor(c, ambientPalette())) throw com::OleException(com::CTL_E_INVALIDPROPERTYVALUE);
    foreColor_ = c;
    stockChanged(DISPID_FORECOLOR);
}
void ControlCore::setEnabled(bool on) {
    enabled_ = on;
    // Without a widget the stored flag is enough, since makeWidget applies it to a new one.
    if (widget_) widget_->setEnabled(on);
    stockChanged(DISPID_ENABLED);
}
void ControlCore::setBorderStyle(int16_t style) {
    if (style != 0 && style != 1) throw com::OleException(com::CTL_E_INVALIDPROPERTYVALUE);
    borderStyle_ = style;
    stockChanged(DISPID_BORDERSTYLE);
}
void ControlCore::setAppearance(int16_t value) {
    if (value != 0 && value != 1) throw com::OleException(com::CTL_E_INVALIDPROPERTYVALUE);
    appearance_ = value;
    stockChanged(DISPID_APPEARANCE);
}
void ControlCore::setText(const std::string& text) {
    text_ = text;
    stockChanged(DISPID_TEXT);
}
void ControlCore::setDrawStyle(int16_t style) {
    if (style < 0 || style > 6) throw com::OleException(com::CTL_E_INVALIDPROPERTYVALUE);
    drawStyle_ = style;
    stockChanged(DISPID_DRAWSTYLE);
}
void ControlCore::setFillStyle(int16_t style) {
    if (style < 0 || style > 7) throw com::OleException(com::CTL_E_INVALIDPROPERTYVALUE);
    fillStyle_ = style;
    stockChanged(DISPID_FILLSTYLE);
}
void ControlCore::setScrollBars(bool on) {
    scrollBars_ = on;
    stockChanged(DISPID_SCROLLBARS);
}
void ControlCore::setFont(const Ptr<IDispatch>& font) {
    if (!font) throw com::OleException(com::CTL_E_INVALIDPROPERTYVALUE);
    // The control keeps a copy instead of the caller's object. An object that yields no font copy
    // is refused just like null.
    Ptr<com::IFontDisp> copy = com::copyFont(font.get());
    if (!copy) throw com::OleException(com::CTL_E_INVALIDPROPERTYVALUE);
    font_ = copy;
    stockChanged(DISPID_FONT);
}

void ControlCore::refresh() {
    // May be called from any thread: in the widget's own thread the update runs at once, otherwise
    // it is queued there, and a queued call is dropped if the widget is deleted first.
    if (QWidget* w = widget_) QMetaObject::invokeMethod(w, [w] { w->update(); }, Qt::AutoConnection);
}

// Replaces an existing widget with a fresh one from createWidget, for changes that a live widget
// cannot take on. Without a widget it does nothing. The new widget gets a new handle and its own
// onWindowCreated call.
void ControlCore::remakeWidget() {
    onGuiThread([this] {
        QWidget* old = widget_;
        if (!old) return;
        // Parent, geometry and visibility must be read before destroyWidget, which leaves old
        // dangling.
        QWidget* parent = old->parentWidget();
        const QRect rect = old->geometry();
        // isHidden tells whether the widget itself was hidden. isVisible would also be false when
        // just a parent is hidden, and the new widget would then stay hidden for good.
        const bool shown = !old->isHidden();
        destroyWidget();
        makeWidget(parent, rect, shown);
        if (widget_) widget_->setGeometry(rect);  // an empty rectangle too
    });
}

void ControlCore::raiseCommand(int32_t code) {
    // The local reference keeps the site alive during the call, even if the host reacts by closing
    // the control and site_ is cleared.
    Ptr<IOleClientSite> site = site_;
    if (!site) return;
    if (Ptr<IControlCommandSite> host = site.query<IControlCommandSite>()) host->OnControlCommand(code);
}

// A live widget's current size wins. Otherwise it is the size stored by the last load or by
// destroyWidget, or the default.
QSize ControlCore::extent() const {
    if (QWidget* w = widget_) return himetricOfPixels(w->size());
    return extent_;
}

void ControlCore::fireMouseDown(int16_t button, int16_t shift, int32_t x, int32_t y) {
    fire(DISPID_MOUSEDOWN, button, shift, x, y);
}
void ControlCore::fireMouseMove(int16_t button, int16_t shift, int32_t x, int32_t y) {
    fire(DISPID_MOUSEMOVE, button, shift, x, y);
}
void ControlCore::fireMouseUp(int16_t button, int16_t shift, int32_t x, int32_t y) {
    fire(DISPID_MOUSEUP, button, shift, x, y);
}
void ControlCore::fireKeyDown(int16_t& keyCode, int16_t shift) {
    // Passed by reference, so a handler can change the key code and the caller sees the change.
    fire(DISPID_KEYDOWN, Variant::byRef(com::VT_I2, &keyCode), shift);
}
void ControlCore::fireKeyUp(int16_t& keyCode, int16_t shift) {
    fire(DISPID_KEYUP, Variant::byRef(com::VT_I2, &keyCode), shift);
}

void ControlCore::fireError(int16_t number, std::string& description, int32_t scode, const std::string& source,
                            const std::string& helpFile, int32_t helpContext, bool& cancelDisplay) {
    com::Bstr text(description);
    com::VARIANT_BOOL cancel = cancelDisplay ? com::VARIANT_TRUE : com::VARIANT_FALSE;
    // From here the string belongs to this function. A handler may free it and put another in its
    // place, so raw is read again after the event, and whatever it then holds is copied out and
    // freed.
    com::BSTR raw = text.detach();
    fire(DISPID_ERROREVENT, number, Variant::byRef(com::VT_BSTR, &raw), scode, source, helpFile, helpContext,
         Variant::byRef(com::VT_BOOL, &cancel));
    description.assign(com::bstrView(raw));
    com::SysFreeString(raw);
    cancelDisplay = cancel != 0;
}

void ControlCore::fireEvent(DISPID id, const Variant* args, uint32_t count) {
    // Events raised while frozen are dropped, not kept for later.
    if (frozen_) return;
    fireDispatchEvent(id, args, count);
}

// Asks the site for an ambient property. An empty result stands for no site, a site without
// IDispatch or a failed call alike, so callers test isEmpty and use their own fallback.
Variant ControlCore::ambient(DISPID id) const {
    if (!site_) return Variant();
    Ptr<IDispatch> d = site_.query<IDispatch>();
    if (!d) return Variant();
    com::DISPPARAMS none;
    Variant result;
    if (FAILED(d->Invoke(id, com::GUID_NULL, 0, com::DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr)))
        return Variant();
    return result;
}

bool ControlCore::userMode() const {
    Variant v = ambient(DISPID_AMBIENT_USERMODE);
    // No answer counts as user mode, so a control without a site behaves as if running.
    if (v.isEmpty()) return true;
    try {
        return v.toBool();
    } catch (...) {
        // An ambient that is no boolean leaves the control in user mode, the container's default.
        return true;
    }
}

// The container's palette, or the stock one if it offers none, offers another type or sends an
// empty array. The list returned therefore has entries, which the palette forms of translateColor
// rely on.
QList<QRgb> ControlCore::ambientPalette() const {
    Variant v = ambient(DISPID_AMBIENT_PALETTE);
    if ((v.vt == (com::VT_ARRAY | com::VT_I4) || v.vt == (com::VT_ARRAY | com::VT_UI4)) && v.parray) {
        com::SafeArray a = com::SafeArray::copyOf(v.parray);
        QList<QRgb> colours;
        for (uint32_t i = 0; i < a.size(); ++i) {
            // The array may start at an index other than 0. Going through 64 bits and cutting to
            // 32 gives signed and unsigned elements the same bits.
            uint32_t bgr = static_cast<uint32_t>(a.at(a.lowerBound() + int32_t(i)).toInt64());
            colours.push_back(qRgb(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF));
        }
        if (!colours.isEmpty()) return colours;
    }
    return stockPalette();
}

Ptr<IDispatch> ControlCore::ambientFont() const {
    Variant v = ambient(DISPID_AMBIENT_FONT);
    // Anything but an object reference leads to the control's own font.
    if (v.vt == com::VT_DISPATCH && v.pdispVal) return Ptr<IDispatch>(v.pdispVal);
    return font();
}

OLE_COLOR ControlCore::ambientBackColor() const {
    Variant v = ambient(DISPID_AMBIENT_BACKCOLOR);
    // The container's colour comes first, the control's own when there is no answer. The number is
    // not checked here; translateColor turns an invalid one into black.
    return v.isEmpty() ? backColor_ : static_cast<OLE_COLOR>(v.toInt64());
}

OLE_COLOR ControlCore::ambientForeColor() const {
    Variant v = ambient(DISPID_AMBIENT_FORECOLOR);
    return v.isEmpty() ? foreColor_ : static_cast<OLE_COLOR>(v.toInt64());
}

Ptr<IDispatch> ControlCore::picture() {
    QSize size = widget_ ? widget_->size() : QSize(100, 50);
    // A widget may have no size, and a QPainter cannot draw on an empty image, so each side is at
    // least one pixel.
    QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        // The inner block ends the painter before the image is handed on.
        QPainter painter(&image);
        draw(painter, image.rect(), [] { return true; });
    }
    return Ptr<IDispatch>(com::createPicture(image).get());
}

QColor ControlCore::translateColor(OLE_COLOR colour) const {
    // The qualified name is needed, since the member hides the free function. A number that is no
    // colour is drawn black instead of failing the paint.
    return control::translateColor(colour, ambientPalette()).value_or(QColor(Qt::black));
}

QWidget* ControlCore::createWidget(QWidget* parent) { return new ControlWidget(*this, parent); }

void ControlCore::draw(QPainter& painter, const QRect& bounds, const ContinueDraw&) {
    // The plain form of a control is one fill with the back colour, too short to ask whether to go
    // on.
    painter.fillRect(bounds, translateColor(backColor_));
}

// Serves both directions: px decides whether the field is written out or filled. The third
// argument is the value used when nothing was stored. A changed name loses values saved in bags.
void ControlCore::exchangeStock(PropertyExchange& px, StockProperty property) {
    switch (property) {
    // The default is system colour 5, which translateColor maps to the palette's Base role; the
    // text below defaults to number 8, the Text role.
    case StockProperty::BackColor: px.exchange("BackColor", backColor_, OLE_COLOR(0x80000005)); break;
    case StockProperty::ForeColor: px.exchange("ForeColor", foreColor_, OLE_COLOR(0x80000008)); break;
    case StockProperty::Enabled:
        px.exchange("Enabled", enabled_, true);
        // Loading fills the field without going through setEnabled, so an existing widget has to
        // be told here.
        if (px.isLoading() && widget_) widget_->setEnabled(enabled_);
        break;
    case StockProperty::BorderStyle: px.exchange("BorderStyle", borderStyle_, int16_t(0)); break;
    case StockProperty::Appearance: px.exchange("Appearance", appearance_, int16_t(1)); break;
    case StockProperty::Text: px.exchange("Text", text_, std::string()); break;
    case StockProperty::DrawStyle: px.exchange("DrawStyle", drawStyle_, int16_t(0)); break;
    case StockProperty::FillStyle: px.exchange("FillStyle", fillStyle_, int16_t(1)); break;
    case StockProperty::ScrollBars: px.exchange("ScrollBars", scrollBars_, false); break;
    case StockProperty::Font: {
        // The exchange works on IDispatch references, so the font goes through a local and is
        // turned back into a font object after loading.
        Ptr<IDispatch> font(font_.get());
        Ptr<IDispatch> defaultFont(com::createFont(com::FontDescription{}).get());
        px.exchange("Font", font, defaultFont);
        if (px.isLoading()) {
            Ptr<com::IFontDisp> copy = font ? com::copyFont(font.get()) : nullptr;
            // A missing object or one that cannot be copied as a font is replaced by the default
            // font.
            font_ = copy ? copy : com::createFont(com::FontDescription{});
        }
        break;
    }
    }
}

// The one place that decides what is stored and in which order. Streams carry no names, so
// changing the order or inserting a value makes existing streams read wrongly.
void ControlCore::exchangeProperties(PropertyExchange& px) {
    const auto& listed = controlInfoOf().persistedStock;
    if (!listed) {
        // The form of controls that name no list: every stock property, no extent.
        for (StockProperty p : kAllStock) exchangeStock(px, p);
        return;
    }
    QSize extent = this->extent();
    int32_t cx = extent.width();
    int32_t cy = extent.height();
    px.exchange("_ExtentX", cx, kDefaultExtent.width());
    px.exchange("_ExtentY", cy, kDefaultExtent.height());
    // Negative sizes from storage become 0. With a live widget, extent() goes on reporting the
    // widget's size and not this one.
    if (px.isLoading()) extent_ = QSize(std::max(cx, 0), std::max(cy, 0));
    uint32_t listedMask = 0;
    for (StockProperty p : *listed) listedMask |= static_cast<uint32_t>(p);
    int32_t mask = static_cast<int32_t>(listedMask);
    // Without a saved mask every listed property is looked for; with one, only those it names
    // follow, and the others take their defaults.
    bool masked = px.exchange("_StockProps", mask, int32_t(listedMask)) && px.isLoading();
    for (StockProperty p : *listed) {
        // A property outside the saved mask must not touch px, or a stream would get out of step.
        // If BackColor and Text are listed and the mask names Text alone, BackColor takes its
        // default and the next stored value goes to Text.
        if (masked && !(static_cast<uint32_t>(mask) & static_cast<uint32_t>(p))) {
            DefaultExchange defaults(px.version());
            exchangeStock(defaults, p);
        } else {
            exchangeStock(px, p);
        }
    }
}

HRESULT ControlCore::setClientSiteCore(IOleClientSite* site) {
    // Stored first, because the notification below may already ask the new site for ambients.
    // DISPID_UNKNOWN means that any of them may differ; when the site is taken away there is no
    // notification.
    site_ = site;
    if (site) ambientChangedCore(DISPID_UNKNOWN);
    return com::S_OK;
}

// Creates the widget, or reuses the present one and moves it to another parent if one is given.
// Has to run on the GUI thread; its callers here see to that through onGuiThread.
void ControlCore::makeWidget(QWidget* parent, const QRect& rect, bool show) {
    if (widget_) {
        if (parent && widget_->parentWidget() != parent) widget_->setParent(parent);
    } else {
        QWidget* w = createWidget(parent);
        widget_ = w;
        w->setEnabled(enabled_);
        handle_ = static_cast<int32_t>(ui::widgetId(w));
        // The control hears of its window once the event loop runs again, as after creation.
        QMetaObject::invokeMethod(w, [this] { onWindowCreated(); }, Qt::QueuedConnection);
    }
    // An invalid rectangle, such as one of no size, leaves the geometry alone.
    if (rect.isValid()) widget_->setGeometry(rect);
    // Comes last, since changing the parent hides a widget.
    widget_->setVisible(show);
}

void ControlCore::destroyWidget() {
    // 0 names no widget, so widgetOfHandle answers null for it.
    handle_ = 0;
    if (widget_) {
        QWidget* w = widget_;
        // The size is kept so that extent() and a later save still report it.
        extent_ = himetricOfPixels(w->size());
        // Cleared before the deletion, so code that runs meanwhile finds no widget instead of a
        // half-destroyed one.
        widget_ = nullptr;
        onGuiThread([w] { delete w; });
    }
}

HRESULT ControlCore::doVerbCore(int32_t verb, IOleClientSite* site, QWidget* parent, const QRect& rect) {
    return com::resultOf([&]() -> HRESULT {
        // A site passed with the verb is adopted first, because the user mode and the container
        // widget below are asked from it.
        if (site && site != site_.get()) setClientSiteCore(site);
        switch (verb) {
        case OLEIVERB_PRIMARY:
        case OLEIVERB_SHOW:
        case OLEIVERB_INPLACEACTIVATE:
        case OLEIVERB_UIACTIVATE: {
            bool invisible = (controlInfoOf().miscStatus & OLEMISC_INVISIBLEATRUNTIME) && userMode();
            if (invisible) return com::S_OK;  // a control invisible at run time shows no widget
            QWidget* container = parent;
            // Without a given parent the site may name one; if it does not, the widget is created
            // with none.
            if (!container && site_) site_->GetContainerWidget(&container);
            onGuiThread([&] { makeWidget(container, rect, true); });
            // The site hears of the window once it exists and is visible.
            if (site_) site_->OnShowWindow(true);
            return com::S_OK;
        }
        // Hiding keeps the widget, so a later show reuses it with its handle.
        case OLEIVERB_HIDE:
            onGuiThread([&] {
                if (widget_) widget_->hide();
            });
            if (site_) site_->OnShowWindow(false);
            return com::S_OK;
        case OLEIVERB_PROPERTIES: {
            HRESULT hr = com::S_OK;
            onGuiThread([&] {
                // The sheet belongs to the given parent, or else to the control's own widget,
                // which may also be null.
                QWidget* owner = parent ? parent : widget_.data();
                com::IUnknown* self = controlUnknown();
                hr = openPropertySheet(owner, std::span<com::IUnknown* const>(&self, 1), controlInfoOf().propertyPages,
                                       QString(), nullptr);
            });
            return hr;
        }
        default: return com::E_NOTIMPL;
        }
    });
}

// The extent survives closing, so the control can still be saved with its last size.
HRESULT ControlCore::closeCore() {
    destroyWidget();
    site_ = nullptr;
    return com::S_OK;
}

HRESULT ControlCore::setObjectRectsCore(const QRect& rect) {
    onGuiThread([&] {
        // Unlike makeWidget, this applies an empty rectangle too. Without a widget the call
        // succeeds and the rectangle is not kept.
        if (widget_) widget_->setGeometry(rect);
    });
    return com::S_OK;
}

HRESULT ControlCore::ambientChangedCore(DISPID id) {
    return com::resultOf([&] {
        // The general hook runs first, then the palette one, also for DISPID_UNKNOWN, which
        // includes the palette. The repaint comes after both have taken up the new values.
        onAmbientChanged(id);
        if (id == DISPID_AMBIENT_PALETTE || id == DISPID_UNKNOWN) onPaletteChanged();
        refresh();
    });
}

HRESULT ControlCore::drawCore(uint32_t aspect, QPainter* painter, const QRect& bounds, const ContinueDraw& more) {
    if (aspect != DVASPECT_CONTENT) return com::E_NOTIMPL;
    if (!painter) return com::E_POINTER;
    try {
        // An empty callback becomes one that always goes on, so draw can call it without a check.
        ContinueDraw ask = more ? more : ContinueDraw([] { return true; });
        // Asked once before anything is painted, so a caller that has already given up gets an
        // untouched surface.
        if (!ask()) return com::E_ABORT;
        draw(*painter, bounds, ask);
        return com::S_OK;
    } catch (const framework::UserException&) {
        // Stopping in the middle of a drawing by a UserException is reported like a stop before
        // it, not as an error.
        return com::E_ABORT;
    } catch (...) {
        return com::resultFromCurrentException();
    }
}

HRESULT ControlCore::colorSetCore(uint32_t aspect, LOGPALETTE** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    if (aspect != DVASPECT_CONTENT) return com::E_NOTIMPL;
    return com::resultOf([&]() -> HRESULT {
        QList<QRgb> colours;
        HRESULT hr = colorSet(colours);
        // Anything but S_OK, success codes such as S_FALSE included, goes back as it is, with the
        // null palette set above.
        if (hr != com::S_OK) return hr;
        *out = allocatePalette(colours);
        return *out ? com::S_OK : com::E_OUTOFMEMORY;
    });
}

HRESULT ControlCore::loadStreamCore(com::IStream* stream) {
    if (!stream) return com::E_POINTER;
    try {
        com::ComByteStream bytes(stream);
        framework::Archive ar(bytes, framework::Archive::Mode::Load);
        // When loading, the exchange takes the version from the stream and not the one passed
        // here.
        StreamExchange px(ar, controlInfoOf().version);
        exchangeProperties(px);
        // Freshly loaded values match what is stored, so the control starts out unmodified.
        setModified(false);
        refresh();
        return com::S_OK;
    } catch (const framework::FileException&) {
        // Failures of the file and of the archive both come out as E_FAIL. A stream that simply
        // ends early does not get here, because StreamExchange turns that into defaults.
        return com::E_FAIL;
    } catch (const framework::ArchiveException&) {
        return com::E_FAIL;
    } catch (...) {
        return com::resultFromCurrentException();
    }
}

HRESULT ControlCore::saveStreamCore(com::IStream* stream, bool clearDirty) {
    if (!stream) return com::E_POINTER;
    HRESULT hr = com::resultOf([&] {
        com::ComByteStream bytes(stream);
        framework::Archive ar(bytes, framework::Archive::Mode::Store);
        StreamExchange px(ar, controlInfoOf().version);
        exchangeProperties(px);
        // Pushes out buffered bytes while errors are still caught, so a failed write shows in hr
        // before the modified flag is looked at.
        ar.flush();
    });
    // The flag goes down only after a successful save, and only if the caller asks; saving a copy
    // leaves it set.
    if (SUCCEEDED(hr) && clearDirty) setModified(false);
    return hr;
}

HRESULT ControlCore::initNewCore() {
    return com::resultOf([&] {
        // A new control takes the same path as a loaded one with nothing stored, so its defaults
        // are the same ones a load falls back on.
        DefaultExchange px(controlInfoOf().version);
        exchangeProperties(px);
        setModified(false);
    });
}

HRESULT ControlCore::loadBagCore(IPropertyBag* bag) {
    if (!bag) return com::E_POINTER;
    return com::resultOf([&] {
        // With loading set, the version comes from the bag and the last argument goes unused.
        BagExchange px(bag, true, controlInfoOf().version);
        exchangeProperties(px);
        setModified(false);
        refresh();
    });
}

HRESULT ControlCore::saveBagCore(IPropertyBag* bag, bool clearDirty) {
    if (!bag) return com::E_POINTER;
    HRESULT hr = com::resultOf([&] {
        BagExchange px(bag, false, controlInfoOf().version);
        exchangeProperties(px);
    });
    // As for streams: a failed save or a mere copy keeps the control modified.
    if (SUCCEEDED(hr) && clearDirty) setModified(false);
    return hr;
}

HRESULT ControlCore::pagesCore(CAUUID* pages) {
    if (!pages) return com::E_POINTER;
    auto list = controlInfoOf().propertyPages;
    pages->cElems = static_cast<uint32_t>(list.size());
    pages->pElems = nullptr;
    // No pages is a success, with a count of 0 and a null array.
    if (list.empty()) return com::S_OK;
    // The array passes to the caller, who frees it with the COM task allocator.
    pages->pElems = static_cast<com::GUID*>(com::CoTaskMemAlloc(list.size() * sizeof(com::GUID)));
    if (!pages->pElems) {
        // The count must not promise elements when there is no array.
        pages->cElems = 0;
        return com::E_OUTOFMEMORY;
    }
    for (std::size_t i = 0; i < list.size(); ++i) pages->pElems[i] = list[i];
    return com::S_OK;
}

// Writes the registry entries that mark a class as a control. Each step runs only if those before
// it succeeded, and the first failing status is what the transaction gets back.
HRESULT registerControl(const com::ClassInfo& info, const ControlInfo& control, const std::string& modulePath) {
    using registry::ERROR_SUCCESS;
    const std::string key = "CLSID\\" + info.creationClsid().toString();
    registry::Status s = registry::transact(registry::HKEY_CLASSES_ROOT, [&]() -> registry::Status {
        auto set = [&](const std::string& path, const std::string& value) {
            registry::Key k;
            registry::Status r = registry::createKey(registry::HKEY_CLASSES_ROOT, path, registry::KEY_ALL_ACCESS, k);
            if (r == ERROR_SUCCESS) r = k.setString("", value);
            return r;
        };
        registry::Key k;
        registry::Status r = registry::createKey(registry::HKEY_CLASSES_ROOT, key + "\\Control", registry::KEY_ALL_ACCESS, k);
        if (r == ERROR_SUCCESS) r = set(key + "\\MiscStatus", "0");
        // The subkey is the drawing aspect, 1 for DVASPECT_CONTENT, and holds the flags for it;
        // the value above it covers aspects without a subkey.
        if (r == ERROR_SUCCESS) r = set(key + "\\MiscStatus\\1", std::to_string(control.miscStatus));
        // Module path and resource number, parted by a comma; a bitmap numbered 101 ends the value
        // in ", 101".
        if (r == ERROR_SUCCESS) r = set(key + "\\ToolboxBitmap32", modulePath + ", " + std::to_string(control.toolboxBitmap));
        // The presence of this key is the whole message, so it gets no value.
        if (r == ERROR_SUCCESS && control.insertable) r = registry::createKey(registry::HKEY_CLASSES_ROOT, key + "\\Insertable", registry::KEY_ALL_ACCESS, k);
        return r;
    });
    // The exact registry status is lost here: every failure becomes the one self-registration
    // code.
    return s == ERROR_SUCCESS ? com::S_OK : com::SELFREG_E_CLASS;
}

}  // namespace control
