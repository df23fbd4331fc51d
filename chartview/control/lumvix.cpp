/*
 * Joins the drawing, spot and edit parts into one map control and passes the framework's calls on
 * to them. The helper templates look for each optional hook at compile time, so a part without it
 * is skipped or answered with a neutral value. The constructor links the parts to each other and
 * to the core, and finalRelease closes them and undoes the links that hold raw pointers. Drawing
 * goes to the drawing part first, with a plain fallback, while the paint methods let callers reach
 * the spot part. The rest covers map properties, the route list link and the settings sheet.
 */
#include "chartview/control/lumvix_control.h"

#include "chartview/control/display_settings.h"
#include "geostore/model/mom_object.h"
#include "platform/ui/runners.h"
#include "platform/ui/wait_cursor.h"

#include <QApplication>
#include <QEvent>
#include <QThread>

#include <mutex>
#include <optional>

namespace chartview {
namespace {

// Keeps the core's view size equal to the window's.
class ViewSizeTracker : public QObject {
public:
    // The widget is the parent, so Qt deletes the tracker along with it. The size is set at once
    // because the core would otherwise have none until the first resize.
    ViewSizeTracker(MapCore& core, QWidget* widget) : QObject(widget), core_(core) {
        widget->installEventFilter(this);
        core_.setViewSize(widget->size());
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize) {
            // The new size must be stored before the pass is requested, so that the pass works
            // with the area now visible.
            core_.setViewSize(static_cast<QWidget*>(watched)->size());
            core_.requestPass(kPassView);  // more or less of the map shows
        }
        // Returning false lets the event go on to the widget, which still has to handle its own
        // resize.
        return false;
    }

private:
    MapCore& core_;
};

// Calls on a part's optional hooks; a part without the hook is left alone.
template <class P>
bool partPassHandler(P& p, MapCore& core) {
    if constexpr (requires(uint32_t r) { p.onPassRequested(r); }) {
        // The handler holds a reference to the part, so it has to be removed before the part goes
        // away. finalRelease does this.
        core.setPassHandler([&p](uint32_t reasons) { p.onPassRequested(reasons); });
        return true;
    }
    return false;
}
template <class P>
void partClose(P& p) {
    if constexpr (requires { p.onClose(); }) p.onClose();
}
template <class P>
QWidget* partWidget(P& p, QWidget* parent) {
    // A null result tells the caller to create the base control's widget instead.
    if constexpr (requires { p.createWidget(parent); })
        return p.createWidget(parent);
    else
        return nullptr;
}
template <class P>
void partWindowCreated(P& p) {
    if constexpr (requires { p.onWindowCreated(); }) p.onWindowCreated();
}
template <class P>
bool partDrawContent(P& p, QPainter& painter, const QRect& bounds, const control::ContinueDraw& more) {
    // The result says whether the part has drawn at all, and draw() uses it to choose between this
    // content and its fallback.
    if constexpr (requires { p.drawContent(painter, bounds, more); }) {
        p.drawContent(painter, bounds, more);
        return true;
    }
    return false;
}
template <class P>
void partDrawSpots(P& p, QPainter& painter, const QRect& bounds, const PixelModel& model,
                   const control::ContinueDraw& more, bool routesApart) {
    if constexpr (requires { p.drawSpots(painter, bounds, model, more, routesApart); })
        p.drawSpots(painter, bounds, model, more, routesApart);
}
template <class P>
bool partDrawRouteSpots(P& p, QPainter& painter, const QRect& bounds, const PixelModel& model) {
    if constexpr (requires { p.drawRouteSpots(painter, bounds, model); })
        return p.drawRouteSpots(painter, bounds, model);
    return false;
}
template <class P>
size_t partDrawSpotsFrom(P& p, QPainter& painter, const QRect& bounds, const PixelModel& model, size_t from,
                         const control::ContinueDraw& more, bool routesApart) {
    if constexpr (requires { p.drawSpotsFrom(painter, bounds, model, from, more, routesApart); })
        return p.drawSpotsFrom(painter, bounds, model, from, more, routesApart);
    // Handing back the start index means no progress: a call with from = 5 returns 5.
    return from;
}
template <class P>
size_t partSpotCount(P& p) {
    if constexpr (requires { p.spotCount(); }) return p.spotCount();
    return 0;
}
template <class P>
uint64_t partDrawGeneration(P& p) {
    // A part without the hook gives a constant 0, so a caller that compares generations sees no
    // change.
    if constexpr (requires { p.drawGeneration(); }) return p.drawGeneration();
    return 0;
}
// The edit part works on the spot part's list and takes the cutter's area from it.
template <class E, class S>
void partLinkEdit(E& e, S& s) {
    // The two links are tested separately, so a spot part without a cutter area can still share
    // its list with the edit part.
    if constexpr (requires { e.linkSpotList(&s.spotList()); }) e.linkSpotList(&s.spotList());
    if constexpr (requires { e.linkCutterArea({}); std::optional<QRect>(s.cutterArea()); })
        e.linkCutterArea([&s]() -> std::optional<QRect> { return s.cutterArea(); });
}
// Routes the spot part's router tool made go to the route list, when one is linked.
template <class S>
void partLinkRoutes(S& s, const RouteControlLink* link) {
    if constexpr (requires { s.setRouteMadeHandler(nullptr); }) {
        // The lambda keeps the raw link pointer, so the link must outlive the handler. Passing
        // null takes the handler out again.
        if (link)
            s.setRouteMadeHandler([link](com::IDispatch* route) { link->handOver(route); });
        else
            s.setRouteMadeHandler(nullptr);
    }
}
template <class P>
void partExchange(P& p, control::PropertyExchange& px) {
    if constexpr (requires { p.exchangeProperties(px); }) p.exchangeProperties(px);
}

}  // namespace

// The framework's usual status bits (0x20191); no property pages: the verb opens the settings sheet.
const control::ControlInfo Lumvix::controlInfo{};

// All three parts are bases of this object and get the same host reference. They are linked to
// each other only in the body, when each of them has been built.
Lumvix::Lumvix()
    : detail::DrawingPart(static_cast<LumvixHost&>(*this)),
      detail::SpotPart(static_cast<LumvixHost&>(*this)),
      detail::EditPart(static_cast<LumvixHost&>(*this)) {
    partPassHandler(static_cast<detail::DrawingPart&>(*this), *this);
    partLinkEdit(static_cast<detail::EditPart&>(*this), static_cast<detail::SpotPart&>(*this));
    partLinkRoutes(static_cast<detail::SpotPart&>(*this), &routeLink_);
    // The object model announces its long loads and searches through a hook, since it links no
    // widgets; the map control is the window they run behind, so it shows them with the suite's
    // wait cursor, unless its host put in a hook of its own before the first control.
    static std::once_flag waitCursor;
    // Runs once for the process, so a hook that is removed later is not put back by the next
    // control.
    std::call_once(waitCursor, [] {
        if (!GetMomWaitCursorHook()) SetMomWaitCursorHook(&ui::showWaitCursor);
    });
}

Lumvix::~Lumvix() = default;

void Lumvix::finalRelease() {
    // The edit part closes first because it works on the spot part's list. The handlers are
    // cleared after the parts have closed, and the base class is released last.
    partClose(static_cast<detail::EditPart&>(*this));
    partClose(static_cast<detail::SpotPart&>(*this));
    partClose(static_cast<detail::DrawingPart&>(*this));
    partLinkRoutes(static_cast<detail::SpotPart&>(*this), nullptr);
    routeLink_.setRouteControl(nullptr);
    setPassHandler(nullptr);
    CSafetyOleControl::finalRelease();
}

void Lumvix::refreshMap() {
    requestPass(kPassRefresh);
    refresh();
}

void Lumvix::setMapFont(const com::Ptr<com::IDispatch>& font) {
    setFont(font);
    requestPass(kPassStyle);
}

void Lumvix::setMapFillStyle(int16_t style) {
    // Values outside the range are refused before anything is stored, so a failed call leaves the
    // old style in place.
    if (style < lumvixFillStyleSolid || style > lumvixFillStyleLandUseLast)
        throw com::OleException(com::CTL_E_INVALIDPROPERTYVALUE);
    mapFillStyle_ = style;
    // Styles up to the diagonal cross also exist as stock fill styles and are passed to the base.
    // The land use styles beyond it are kept only in mapFillStyle_, so the change has to be
    // announced by hand.
    if (style <= lumvixFillStyleDiagonalCross)
        setFillStyle(style);
    else
        stockChanged(control::DISPID_FILLSTYLE);
}

QWidget* Lumvix::createWidget(QWidget* parent) {
    QWidget* w = partWidget(static_cast<detail::DrawingPart&>(*this), parent);
    if (!w) w = CSafetyOleControl::createWidget(parent);
    new ViewSizeTracker(*this, w);
    return w;
}

QSize Lumvix::liveViewSize() const {
    QWidget* w = widget();
    // A widget may be read only on its own thread. Other threads, and a control without a window,
    // get an invalid size, which callers can test with isValid().
    if (!w || QThread::currentThread() != w->thread()) return QSize();
    return w->size();
}

void Lumvix::onWindowCreated() {
    partWindowCreated(static_cast<detail::DrawingPart&>(*this));
    partWindowCreated(static_cast<detail::SpotPart&>(*this));
    partWindowCreated(static_cast<detail::EditPart&>(*this));
}

void Lumvix::draw(QPainter& painter, const QRect& bounds, const control::ContinueDraw& more) {
    if (partDrawContent(static_cast<detail::DrawingPart&>(*this), painter, bounds, more)) return;
    // Without the drawing passes: the paper colour of the colour set, and the spots over it.
    MapViewState v = view();
    // The last colour of the set is used as the paper, or white when the set is empty.
    painter.fillRect(bounds, QColor::fromRgb(v.colours.isEmpty() ? qRgb(255, 255, 255) : v.colours.back()));
    // The view takes the size of the drawing rectangle, not the window's, so spots land correctly
    // when the control is drawn elsewhere.
    v.viewSize = bounds.size();
    const PixelModel model(v);
    painter.save();
    // The model counts from (0, 0). With bounds starting at (10, 20), a spot at model point (5, 5)
    // is painted at (15, 25). save and restore keep this shift from the caller.
    painter.translate(bounds.topLeft());
    partDrawSpots(static_cast<detail::SpotPart&>(*this), painter, QRect(QPoint(0, 0), bounds.size()), model, more,
                  false);
    painter.restore();
}

void Lumvix::paintSpots(QPainter& painter, const QRect& bounds, const PixelModel& model,
                        const control::ContinueDraw& more, bool routesApart) {
    partDrawSpots(static_cast<detail::SpotPart&>(*this), painter, bounds, model, more, routesApart);
}

bool Lumvix::paintRouteSpots(QPainter& painter, const QRect& bounds, const PixelModel& model) {
    return partDrawRouteSpots(static_cast<detail::SpotPart&>(*this), painter, bounds, model);
}

size_t Lumvix::paintSpotsFrom(QPainter& painter, const QRect& bounds, const PixelModel& model, size_t from,
                              const control::ContinueDraw& more, bool routesApart) {
    return partDrawSpotsFrom(static_cast<detail::SpotPart&>(*this), painter, bounds, model, from, more, routesApart);
}

size_t Lumvix::spotsToDraw() { return partSpotCount(static_cast<detail::SpotPart&>(*this)); }

uint64_t Lumvix::spotDrawGeneration() { return partDrawGeneration(static_cast<detail::SpotPart&>(*this)); }

void Lumvix::exchangeProperties(control::PropertyExchange& px) {
    CSafetyOleControl::exchangeProperties(px);
    exchangeCoreProperties(px);
    partExchange(static_cast<detail::DrawingPart&>(*this), px);
    partExchange(static_cast<detail::SpotPart&>(*this), px);
}

void Lumvix::setRouteControl(const com::Variant& value) {
    static constexpr const char* kRefused = "RouteControl takes a route list control (CARTIX32.RouteListCtrl.1) or nothing";
    const bool object = value.vt == com::VT_DISPATCH || value.vt == com::VT_UNKNOWN;
    // A value of the wrong type gives a type mismatch, while an object that can't serve as a route
    // list gives an invalid value. Empty and null are allowed and remove the link.
    if (!object && value.vt != com::VT_EMPTY && value.vt != com::VT_NULL)
        throw com::DispatchException(kRefused, 0, com::DISP_E_TYPEMISMATCH);
    com::Ptr<com::IDispatch> routeList;
    // An object variant with a null pointer is treated as nothing. Reading punkVal also works for
    // VT_DISPATCH, since both pointers share the same storage and IDispatch derives from IUnknown.
    if (object && value.punkVal) {
        value.punkVal->QueryInterface(com::IDispatch::iid, routeList.putVoid());
        if (!routeList) throw com::DispatchException(kRefused, 0, com::CTL_E_INVALIDPROPERTYVALUE);
    }
    if (!routeLink_.setRouteControl(routeList))
        throw com::DispatchException(kRefused, 0, com::CTL_E_INVALIDPROPERTYVALUE);
}

// Returns true only when the user accepted the sheet. No GUI application, a call from another
// thread and a cancelled dialog all give false and change nothing.
bool Lumvix::runSettingsSheet(QWidget* parent) {
    // The sheet is a dialog: it needs the GUI thread of a running application.
    QCoreApplication* app = QCoreApplication::instance();
    if (!qobject_cast<QApplication*>(app) || QThread::currentThread() != app->thread()) return false;

    DisplaySettings current;
    current.switches = switches();
    current.paletteNumber = paletteNumber();
    QList<QRgb> custom;
    // Only the success of the call matters here: the dialog is told whether a custom set exists,
    // and the colours themselves are not used.
    current.hasCustomSet = customColorSet(custom) == com::S_OK;

    DisplaySettingsDialog dialog(current, parent ? parent : widget());
    if (ui::runDialog(dialog) != QDialog::Accepted) return false;

    const DisplaySettings chosen = dialog.settings();
    setSwitches(chosen.switches);
    // The palette is set only when the user picked another one, so accepting the sheet unchanged
    // does not load it again.
    if (chosen.paletteNumber != paletteNumber()) setPaletteNumber(chosen.paletteNumber);
    return true;
}

bool Lumvix::DoPropertySheet() { return runSettingsSheet(nullptr); }

com::HRESULT Lumvix::DoVerb(int32_t verb, control::IOleClientSite* site, QWidget* parent, const QRect& rect) {
    if (verb != control::OLEIVERB_PROPERTIES) return CSafetyOleControl::DoVerb(verb, site, parent, rect);
    return com::resultOf([&] {
        // A site passed with the verb is adopted only when the control has none yet, so an
        // existing host connection is not replaced.
        if (site && !clientSite()) setClientSiteCore(site);
        // The result is dropped on purpose, so cancelling the sheet does not turn the verb into a
        // failure.
        runSettingsSheet(parent);
    });
}

}  // namespace chartview
