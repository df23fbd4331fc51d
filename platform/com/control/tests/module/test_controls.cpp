// Controls for the control framework tests: a gauge that draws its value, an engine that is
// invisible at run time, a lister with its own stock-property list and no object safety, and a
// property page for the gauge.
#include "platform/com/control/tests/module/test_controls.h"

#include "platform/com/control/control.h"
#include "platform/com/control/property_sheet.h"
#include "platform/com/server.h"

#include <QSpinBox>
#include <QVBoxLayout>

namespace ctltest {
namespace {

using namespace com;

// Carries no methods of its own; the control template takes it as an argument for the interface
// id. The other `D...` structs here work the same way.
struct DGauge : IDispatch {
    static constexpr IID iid = guid("{8C3B1A40-4444-4D2B-9A50-000000000110}");
};
struct DGaugeEvents : IDispatch {
    static constexpr IID iid = DIID_GaugeEvents;
};
struct DLister : IDispatch {
    static constexpr IID iid = guid("{8C3B1A40-4444-4D2B-9A50-000000000130}");
};
struct DListerEvents : IDispatch {
    static constexpr IID iid = guid("{8C3B1A40-4444-4D2B-9A50-000000000131}");
};
struct DEngine : IDispatch {
    static constexpr IID iid = guid("{8C3B1A40-4444-4D2B-9A50-000000000120}");
};
struct DEngineEvents : IDispatch {
    static constexpr IID iid = guid("{8C3B1A40-4444-4D2B-9A50-000000000121}");
};

// Ties the gauge to its property page by class id. The page must also be listed in the server
// macro at the end of the file.
constexpr CLSID kGaugePages[] = {CLSID_GaugePage};
constexpr GUID kLibId = guid("{8C3B1A40-4444-4D2B-9A50-000000000100}");
constexpr TypeLibInfo kTypeLib{.libid = kLibId, .name = "TorvekTestControls", .version = "1.0"};

class Gauge : public control::Control<Gauge, DGauge, DGaugeEvents> {
public:
    int32_t value() const { return value_; }
    // Stores any value without a range check; `draw` limits the bar when it paints. Marks the
    // control modified and asks for a repaint even when the value is unchanged.
    void setValue(int32_t v) {
        value_ = v;
        setModified();
        refresh();
    }
    int32_t windowCreatedCount() const { return windowCreated_; }
    // Hands the event a reference to a local copy, so the caller's argument stays untouched and
    // the result is whatever the copy holds once `fire` returns. With no handler writing to it,
    // the input comes back.
    Variant ask(const Variant& v) {
        Variant inout = v;
        fire(kAsked, Variant::byRef(VT_VARIANT, &inout));
        return inout;
    }
    bool hasWidget() const { return widget() != nullptr; }
    int32_t paletteChanges() const { return paletteChanges_; }
    // Builds a grey ramp that `colorSet` hands out later: a count of 3 gives levels 0, 1 and 2.
    // Zero or a negative count leaves the list empty. `qRgb` keeps only the low eight bits, so
    // level 256 is black again.
    void setColorSet(int32_t count) {
        greys_.clear();
        for (int32_t i = 0; i < count; ++i) greys_.push_back(qRgb(i, i, i));
    }
    // Colours cross the interface as signed 32-bit numbers, so one with the top bit set arrives
    // negative: 0x8000000F comes in as -2147483633. The cast to unsigned restores the bit pattern
    // before translation.
    int32_t translate(int32_t colour) const {
        return static_cast<int32_t>(control::oleColorOf(translateColor(static_cast<uint32_t>(colour))));
    }
    int32_t drawSteps() const { return drawSteps_; }
    // Returns the description and cancel flag as they stand after the event, so a test can read
    // both from one string.
    std::string raiseError(const std::string& text) {
        std::string description = text;
        bool cancel = false;
        fireError(380, description, CTL_E_INVALIDPROPERTYVALUE, "Gauge", "", 0, cancel);
        return description + (cancel ? "|cancel" : "");
    }

    void onWindowCreated() override {
        // Counted before the event fires, so a handler that reads WindowCreatedCount already sees
        // this window.
        ++windowCreated_;
        fire(kReadyCreate);
    }
    void onPaletteChanged() override { ++paletteChanges_; }
    HRESULT colorSet(QList<QRgb>& colours) override {
        // An empty list means no colour set is offered; `colours` is then left as it was.
        if (greys_.isEmpty()) return S_FALSE;
        colours = greys_;
        return S_OK;
    }
    // Four steps: background, border, value bar, text; `more` is asked before each after the first.
    void draw(QPainter& p, const QRect& r, const control::ContinueDraw& more) override {
        // Restarted on every draw, so DrawSteps reports how far the latest one got. If `more`
        // first refuses on its second call, background and border are done and the count stays at
        // 2.
        drawSteps_ = 0;
        p.fillRect(r, translateColor(backColor()));
        ++drawSteps_;
        const std::function<void()> steps[] = {
            [&] {
                p.setPen(translateColor(foreColor()));
                // `drawRect` with a thin pen reaches one pixel past the rectangle's width and
                // height, so the right and bottom edges are pulled in to stay inside `r`.
                p.drawRect(r.adjusted(0, 0, -1, -1));
            },
            [&] { p.fillRect(QRect(r.left() + 2, r.top() + 2, std::clamp(value_, 0, r.width() - 4), 6), Qt::darkGreen); },
            [&] { p.fillRect(QRect(r.left() + 2, r.bottom() - 4, 3, 3), translateColor(foreColor())); }};
        for (const auto& step : steps) {
            // Leaves by exception, so the remaining steps are skipped and the step just refused is
            // not counted.
            if (!more()) throw framework::UserException();
            step();
            ++drawSteps_;
        }
    }
    void exchangeProperties(control::PropertyExchange& px) override {
        ControlCore::exchangeProperties(px);
        // The default of 50 matches the initial `value_`; keep the two equal.
        px.exchange("Value", value_, int32_t(50));
    }

    static constexpr ClassInfo classInfo{.clsid = CLSID_Gauge,
                                         .name = "Gauge",
                                         .interfaceName = "_DGauge",
                                         .eventInterface = DIID_GaugeEvents,
                                         .progId = kGaugeProgId,
                                         .description = "Torvek test gauge"};
    static constexpr control::ControlInfo controlInfo{.miscStatus = 0x20191, .toolboxBitmap = 3,
                                                      .propertyPages = kGaugePages};
    // Properties given only a getter, such as DrawSteps, are read-only to callers. Remake binds
    // directly to the inherited `remakeWidget`.
    static constexpr auto members = com::members(
        control::stockBackColor(), control::stockForeColor(), control::stockFont(), control::stockEnabled(),
        control::stockText(), control::stockHWnd(), control::stockAppearance(), control::stockBorderStyle(),
        control::stockRefresh(), control::stockAboutBox(),
        property(kValue, "Value", &Gauge::value, &Gauge::setValue),
        property(kWindowCreatedCount, "WindowCreatedCount", &Gauge::windowCreatedCount),
        method(kAsk, "Ask", &Gauge::ask), property(kHasWidget, "HasWidget", &Gauge::hasWidget),
        property(kPaletteChanges, "PaletteChanges", &Gauge::paletteChanges),
        method(kSetColorSet, "SetColorSet", &Gauge::setColorSet), method(kTranslate, "Translate", &Gauge::translate),
        property(kDrawSteps, "DrawSteps", &Gauge::drawSteps), method(kRaiseError, "RaiseError", &Gauge::raiseError),
        method(kRemake, "Remake", &Gauge::remakeWidget),
        control::stockDrawStyle(), control::stockFillStyle(), control::stockScrollBars(), control::stockPicture());

private:
    int32_t value_ = 50;
    int32_t windowCreated_ = 0;
    int32_t paletteChanges_ = 0;
    int32_t drawSteps_ = 0;
    QList<QRgb> greys_;
};

class Engine : public control::Control<Engine, DEngine, DEngineEvents> {
public:
    bool hasWidget() const { return widget() != nullptr; }
    static constexpr ClassInfo classInfo{.clsid = CLSID_Engine, .name = "Engine", .progId = kEngineProgId,
                                         .description = "Torvek test engine"};
    static constexpr control::ControlInfo controlInfo{.miscStatus = 0x20591, .toolboxBitmap = 1};
    static constexpr auto members = com::members(property(kHasWidget, "HasWidget", &Engine::hasWidget));
};

// BackColor is among the lister's members but not in this list.
constexpr control::StockProperty kListerStock[] = {control::StockProperty::BorderStyle, control::StockProperty::Enabled,
                                                   control::StockProperty::Appearance};

class Lister : public control::Control<Lister, DLister, DListerEvents> {
public:
    bool sort() const { return sort_; }
    void setSort(bool on) {
        sort_ = on;
        setModified();
    }
    bool notify() const { return notify_; }
    void setNotify(bool on) {
        notify_ = on;
        setModified();
    }
    void raise(int32_t code) { raiseCommand(code); }

    void exchangeProperties(control::PropertyExchange& px) override {
        ControlCore::exchangeProperties(px);
        // Both defaults repeat the field initialisers below and should change together with them.
        px.exchange("Sort", sort_, false);
        px.exchange("Notify", notify_, true);
    }

    static constexpr ClassInfo classInfo{.clsid = CLSID_Lister, .name = "Lister", .progId = kListerProgId,
                                         .description = "Torvek test lister"};
    static constexpr control::ControlInfo controlInfo{.objectSafety = false, .persistedStock = kListerStock};
    static constexpr auto members = com::members(
        property(kSort, "Sort", &Lister::sort, &Lister::setSort),
        property(kNotify, "Notify", &Lister::notify, &Lister::setNotify),
        method(kRaiseCommand, "RaiseCommand", &Lister::raise), control::stockBackColor(),
        control::stockBorderStyle(), control::stockEnabled(), control::stockAppearance(), control::stockHWnd());

private:
    bool sort_ = false;
    bool notify_ = true;
};

class GaugePage : public control::PropertyPage<GaugePage> {
public:
    QWidget* createPage(QWidget* parent) override {
        auto* page = new QWidget(parent);
        auto* layout = new QVBoxLayout(page);
        spin_ = new QSpinBox(page);
        spin_->setObjectName("value");
        // Set before the value, because a spin box clamps to its current range and the default
        // stops at 99. A gauge value of 5000 still shows as 1000, and applying the page would
        // write 1000 back.
        spin_->setRange(-1000, 1000);
        spin_->setValue(getProperty(object().get(), kValue).toInt32());
        // Connected after the initial value is set, so loading the page does not mark it dirty.
        // Using `page` as context ends the connection when the page is destroyed.
        QObject::connect(spin_, &QSpinBox::valueChanged, page, [this] { setDirty(); });
        layout->addWidget(spin_);
        return page;
    }
    void apply() override {
        // Writes through the same member id the gauge publishes for Value, so the change goes
        // through `setValue`. Does nothing before the page is created or after its widgets are
        // gone.
        if (spin_) putProperty(object().get(), kValue, int32_t(spin_->value()));
    }
    static constexpr ClassInfo classInfo{.clsid = CLSID_GaugePage, .name = "GaugePage",
                                         .progId = "TorvekTest.GaugePage.1", .description = "Gauge"};

private:
    // The widget is owned by its parent page; this pointer turns null when the spin box is
    // deleted.
    QPointer<QSpinBox> spin_;
};

}  // namespace
}  // namespace ctltest

// Names the type library and the classes this module serves; a new control or page has to be added
// here too.
TORVEK_COM_SERVER(&ctltest::kTypeLib, ctltest::Gauge, ctltest::Engine, ctltest::Lister, ctltest::GaugePage)
