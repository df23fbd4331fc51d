#include "chartview/control/lumvix.h"
#include "chartview/control/draw/map_drawing.h"
#include "chartview/control/map_sources.h"

#include "chartview/control/draw/overlay.h"
#include "geostore/geometry/mom_point.h"
#include "geostore/model/model_frame.h"
#include "geostore/scale_level.h"
#include "platform/com/dispatch.h"
#include "platform/framework/exceptions.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtCore/QThread>
#include <QtGui/QMouseEvent>
#include <QtGui/QPagedPaintDevice>
#include <QtGui/QPaintDevice>
#include <QtGui/QPainter>
#include <QtGui/QWheelEvent>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>

namespace chartview::draw {

namespace {

namespace ev = lumvix_events;

// A press that moves less than this many pixels is a click, not a drag.
constexpr int kDragThreshold = 3;

// How long one step of the window's picture draws spots.
constexpr int kComposeStepMs = 10;

// The steps of the window's picture come after the paints waiting (posted at low priority) and
// after any input that came meanwhile.
class StepRunner : public QObject {
public:
    explicit StepRunner(std::function<void()> step) : step_(std::move(step)) {}
    void post() {
        if (posted_) return;
        posted_ = true;
        QCoreApplication::postEvent(this, new QEvent(type()), static_cast<int>(Qt::LowEventPriority) - 1);
    }
    bool event(QEvent* event) override {
        if (event->type() != type()) return QObject::event(event);
        posted_ = false;
        step_();
        return true;
    }

private:
    static QEvent::Type type() {
        static const auto registered = static_cast<QEvent::Type>(QEvent::registerEventType());
        return registered;
    }
    std::function<void()> step_;
    bool posted_ = false;
};

}  // namespace

// The control's window: shows the last finished picture and hands the mouse to the drawing part
// after the stock mouse events fired.
class MapWidget : public control::ControlWidget {
public:
    MapWidget(control::ControlCore& core, MapDrawing& drawing, QWidget* parent)
        : ControlWidget(core, parent), drawing_(&drawing) {
        setMouseTracking(true);
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    void forget() { drawing_ = nullptr; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        if (drawing_) drawing_->paint(painter, rect(), dragging_ ? current_ - press_ : QPoint());
    }
    void mousePressEvent(QMouseEvent* e) override {
        ControlWidget::mousePressEvent(e);
        if (!drawing_ || e->button() != Qt::LeftButton) return;
        press_ = current_ = e->position().toPoint();
        pressed_ = true;
        dragging_ = false;
        mayDrag_ = drawing_->browsing();
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        ControlWidget::mouseMoveEvent(e);
        if (!drawing_) return;
        const QPoint at = e->position().toPoint();
        drawing_->mouseMoved(at);
        if (pressed_ && mayDrag_ && (e->buttons() & Qt::LeftButton)) {
            current_ = at;
            if (!dragging_ && (current_ - press_).manhattanLength() >= kDragThreshold) dragging_ = true;
            if (dragging_) update();
        }
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        ControlWidget::mouseReleaseEvent(e);
        if (!drawing_ || e->button() != Qt::LeftButton || !pressed_) return;
        pressed_ = false;
        const QPoint at = e->position().toPoint();
        if (dragging_) {
            dragging_ = false;
            drawing_->dragged(press_, at);
        } else {
            drawing_->clicked(at);
        }
        update();
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        ControlWidget::mouseDoubleClickEvent(e);
        if (drawing_ && e->button() == Qt::LeftButton) drawing_->doubleClicked(e->position().toPoint());
    }
    void wheelEvent(QWheelEvent* e) override {
        // Taken even where the map cannot zoom further: a host that zoomed on a wheel the control
        // passed on would zoom twice elsewhere.
        e->accept();
        if (!drawing_ || e->buttons() != Qt::NoButton) return;  // not in the middle of a drag
        // Fine-grained wheels send parts of a notch; they add up to whole ones.
        wheelEighths_ += e->angleDelta().y();
        const int notches = wheelEighths_ / QWheelEvent::DefaultDeltasPerStep;
        wheelEighths_ -= notches * QWheelEvent::DefaultDeltasPerStep;
        if (notches != 0) drawing_->wheeled(e->position().toPoint(), notches);
    }

private:
    MapDrawing* drawing_;
    QPoint press_, current_;
    bool pressed_ = false;
    bool mayDrag_ = false;
    bool dragging_ = false;
    int wheelEighths_ = 0;  // of a degree, not yet a whole notch
};

MapDrawing::MapDrawing(LumvixHost& host)
    : host_(host), renderer_(std::make_unique<MapRenderer>(installedSources([&host] {
          return host.mapCore().mapSources().wrap();
      }))) {}

MapDrawing::~MapDrawing() { onClose(); }

void MapDrawing::onClose() {
    scheduler_.reset();  // waits for the worker; no pass event fires after this
    if (widget_) widget_->forget();
    widget_ = nullptr;
}

MapDrawView MapDrawing::viewOf(const MapViewState& state, int dpi, bool printing) const {
    MapDrawView v;
    v.longitude = state.longitude;
    v.latitude = state.latitude;
    v.realScale = state.realScale;
    v.size = state.viewSize;
    v.dpiX = v.dpiY = dpi;
    v.zoomX = state.zoomX;
    v.zoomY = state.zoomY;
    v.printing = printing;
    v.showMarks = state.switches.dispMark;
    v.showNotes = state.switches.dispChar;
    v.shadedRaster = state.switches.dispKunsen;
    v.vectorFlags = state.vectorFlags;
    v.markFlags = state.markFlags;
    v.charFlags = state.charFlags;
    v.monochrome = state.switches.dispMono;
    v.ditherPattern = state.ditherPattern;
    v.invertColors = state.switches.invertColor;
    v.textEdges = state.switches.hasCharEdge;
    v.cursor = state.switches.cursor;
    v.cursorType = state.cursorType;
    v.cursorWidth = state.cursorWidth;
    v.cursorHeight = state.cursorHeight;
    v.scaleGauge = state.switches.lGage;
    v.colours.assign(state.colours.begin(), state.colours.end());
    // The last entry of a colour set is the paper (white last, as in the system's palettes).
    if (!v.colours.empty()) v.paper = v.colours.back() | 0xFF000000u;
    return v;
}

void MapDrawing::ensureScheduler() {
    if (scheduler_) return;
    // Passes run from the GUI thread's event loop; a hidden instance on another thread draws only
    // when asked for a picture.
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) return;
    DrawScheduler::Hooks hooks;
    hooks.snapshot = [this] {
        host_.mapCore().takePendingReasons();  // this pass answers them
        const MapViewState state = host_.mapCore().view();
        if (state.sourceGeneration != generation_) {
            generation_ = state.sourceGeneration;
            renderer_->dropLoaded();
        }
        return viewOf(state, 96, false);
    };
    hooks.draw = [this](const MapDrawView& v, QImage& picture, const std::function<bool()>& proceed) {
        return renderer_->drawMap(v, picture, proceed);
    };
    hooks.drawBegin = [this] { host_.controlCore().fireEvent(ev::DrawBegin, nullptr, 0); };
    hooks.drawComplete = [this] {
        if (composition_.at < host_.spotsToDraw())
            composition_.drawCompleteDue = true;
        else
            fireDrawComplete();
    };
    hooks.afterResetMap = [this] { host_.controlCore().fireEvent(ev::AfterResetMap, nullptr, 0); };
    hooks.pictureReady = [this](const QImage& map, const MapDrawView& v) { composeShown(map, v); };
    scheduler_ = std::make_unique<DrawScheduler>(std::move(hooks));
}

void MapDrawing::onPassRequested(uint32_t reasons) {
    if (reasons & kPassData) renderer_->dropLoaded();
    ensureScheduler();
    if (!scheduler_) return;
    scheduler_->setInterruptible(host_.mapCore().drawInterrupt());
    // A navigation host moves its spots at every position fix: those changes put the spots over
    // the map picture already drawn instead of drawing the map (and firing the pass events) again.
    if (reasons == kPassSpots)
        scheduler_->recompose();
    else if (reasons & kPassReset)
        scheduler_->resetRequested();
    else
        scheduler_->request();
}

void MapDrawing::paintSpots(QPainter& painter, const MapDrawView& v, const Proceed& proceed, bool routesApart) {
    // The spots are placed by the very model the map's tiles were drawn with.
    host_.paintSpots(painter, QRect(QPoint(0, 0), v.size), PixelFrame(v).model(), proceed, routesApart);
}

bool MapDrawing::paintRoutesUnderNotes(QPainter& painter, const MapDrawView& v, QImage& notes, const Proceed& proceed) {
    if (!host_.paintRouteSpots(painter, QRect(QPoint(0, 0), v.size), PixelFrame(v).model())) return false;
    if (!v.showNotes) return true;
    if (notes.isNull()) {
        MapDrawView alone = v;
        alone.notesOnly = true;
        if (!renderer_->drawMap(alone, notes, proceed)) {
            notes = QImage();
            return true;
        }
    }
    painter.drawImage(QPoint(0, 0), notes);
    return true;
}

void MapDrawing::fireDrawComplete() {
    composition_.drawCompleteDue = false;
    host_.controlCore().fireEvent(ev::DrawComplete, nullptr, 0);
}

void MapDrawing::composeShown(const QImage& map, const MapDrawView& v) {
    Composition& c = composition_;
    if (map.cacheKey() != c.map.cacheKey() || c.map.isNull()) {
        c.map = map;
        c.view = v;
        c.drawn = map;
        c.at = 0;
        c.generation = host_.spotDrawGeneration();
        c.routesDone = false;
        c.notes = QImage();
    }
    composeStep();
}

void MapDrawing::composeStep() {
    Composition& c = composition_;
    if (c.map.isNull()) return;
    if (c.generation != host_.spotDrawGeneration()) {
        c.drawn = c.map;
        c.at = 0;
        c.generation = host_.spotDrawGeneration();
        c.routesDone = false;
    }
    if (!c.routesDone) {
        c.routesDone = true;
        c.routesApart = false;
        if (host_.spotsToDraw() > 0) {
            QPainter painter(&c.drawn);
            c.routesApart = paintRoutesUnderNotes(painter, c.view, c.notes, [] { return true; });
        }
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kComposeStepMs);
    if (c.at < host_.spotsToDraw()) {
        QPainter painter(&c.drawn);
        c.at = host_.paintSpotsFrom(
            painter, QRect(QPoint(0, 0), c.view.size), PixelFrame(c.view).model(), c.at,
            [&] { return std::chrono::steady_clock::now() < end; }, c.routesApart);
    }
    QImage picture = c.drawn;
    if (c.view.cursor || c.view.scaleGauge) {
        QPainter painter(&picture);
        if (c.view.cursor) drawCentreCursor(painter, c.view);
        if (c.view.scaleGauge) drawScaleGauge(painter, c.view);
    }
    shown_ = picture;
    shownView_ = c.view;
    if (widget_) widget_->update();
    if (c.at < host_.spotsToDraw()) {
        if (!composer_) composer_ = std::make_unique<StepRunner>([this] { composeStep(); });
        static_cast<StepRunner*>(composer_.get())->post();
    } else if (c.drawCompleteDue) {
        fireDrawComplete();
    }
}

void MapDrawing::drawContent(QPainter& painter, const QRect& bounds, const control::ContinueDraw& more) {
    const Proceed go = more ? Proceed(more) : Proceed([] { return true; });
    MapViewState state = host_.mapCore().view();
    const QPaintDevice* device = painter.device();
    // Paper: a printer, or a PDF writer (a paged device that does not call itself a printer);
    // either would otherwise get a screen's map stretched over its far finer dots.
    const bool printing = device && (device->devType() == QInternal::Printer ||
                                     dynamic_cast<const QPagedPaintDevice*>(device) != nullptr);
    int dpi = 96;
    QSize size = bounds.size();
    if (printing) {
        const int deviceDpi = device->logicalDpiX() > 0 ? device->logicalDpiX() : 96;
        dpi = state.printQuality > 0 ? state.printQuality : deviceDpi;
        size = QSize(int(int64_t{bounds.width()} * dpi / deviceDpi), int(int64_t{bounds.height()} * dpi / deviceDpi));
    }
    state.viewSize = size;
    // Paper can be measured: a printed map is at the real scale the page states for it.
    const MapDrawView v = printing ? AtRealScale(viewOf(state, dpi, printing)) : viewOf(state, dpi, printing);
    QImage picture;
    if (!renderer_->drawMap(v, picture, go)) throw framework::UserException();
    {
        QPainter p(&picture);
        QImage notes;
        const bool routesApart = paintRoutesUnderNotes(p, v, notes, go);
        if (!go()) throw framework::UserException();
        paintSpots(p, v, go, routesApart);
        if (!go()) throw framework::UserException();
        if (v.cursor) drawCentreCursor(p, v);
        if (v.scaleGauge) drawScaleGauge(p, v);
    }
    if (picture.size() == bounds.size())
        painter.drawImage(bounds.topLeft(), picture);
    else
        painter.drawImage(bounds, picture);
}

QWidget* MapDrawing::createWidget(QWidget* parent) {
    widget_ = new MapWidget(host_.controlCore(), *this, parent);
    return widget_;
}

void MapDrawing::paint(QPainter& painter, const QRect& area, QPoint dragOffset) {
    const MapViewState state = host_.mapCore().view();
    const QRgb paper = state.colours.isEmpty() ? 0xFFFFFFFFu : (state.colours.back() | 0xFF000000u);
    if (shown_.isNull()) {
        painter.fillRect(area, QColor::fromRgb(paper));
        return;
    }
    // The picture of an older centre, moved to where the current centre puts it.
    QPoint shift = dragOffset;
    if (shownView_.realScale == state.realScale && shownView_.zoomX == state.zoomX && shownView_.zoomY == state.zoomY) {
        const QPoint centre = PixelFrame(shownView_).pixelOfPosition(state.longitude, state.latitude);
        shift += QPoint(shownView_.size.width() / 2, shownView_.size.height() / 2) - centre;
    }
    if (shift != QPoint() || shown_.size() != area.size()) painter.fillRect(area, QColor::fromRgb(paper));
    painter.drawImage(area.topLeft() + shift, shown_);
}

bool MapDrawing::browsing() {
    // The tools belong to the spot part; without them every drag browses.
    com::Ptr<com::IDispatch> self;
    if (host_.controlIdentity()->QueryInterface(com::IDispatch::iid, self.putVoid()) != com::S_OK || !self) return true;
    try {
        const int32_t mode = com::getProperty(self.get(), lumvix::EditMode).toInt32();
        if (mode != 1) return true;
        return com::getProperty(self.get(), lumvix::DrawTool).toInt32() == 0;
    } catch (const std::exception&) {
        return true;
    }
}

void MapDrawing::mouseMoved(QPoint pixel) {
    MapCore& core = host_.mapCore();
    int32_t lon = 0, lat = 0;
    PixelModel(core.view()).toMap(pixel.x(), pixel.y(), lon, lat);
    host_.controlCore().fire(ev::MousePosition, core.FormatLongitude(lon), core.FormatLatitude(lat));
    // The home position is the model frame's base point.
    const CMomPoint256 here(lon, lat), home(GetDefaultBaseLongitude(), GetDefaultBaseLatitude());
    host_.controlCore().fire(ev::DistanceFromHome, here.GetDistance(core.realScale(), &home));
}

void MapDrawing::clicked(QPoint pixel) {
    MapCore& core = host_.mapCore();
    int32_t lon = 0, lat = 0;
    PixelModel(core.view()).toMap(pixel.x(), pixel.y(), lon, lat);
    host_.controlCore().fire(ev::ClickedPosition, core.FormatLongitude(lon), core.FormatLatitude(lat));
}

void MapDrawing::doubleClicked(QPoint pixel) {
    MapCore& core = host_.mapCore();
    int32_t lon = 0, lat = 0;
    PixelModel(core.view()).toMap(pixel.x(), pixel.y(), lon, lat);
    core.SetCenter(lon, lat);
}

void MapDrawing::wheeled(QPoint pixel, int notches) { host_.mapCore().zoomAt(pixel, notches); }

void MapDrawing::dragged(QPoint from, QPoint to) {
    const QPoint d = to - from;
    if (d.isNull()) return;
    // Dragging the map east shows what lies west of it.
    host_.mapCore().PixelScroll(-d.x(), -d.y(), true);
}

}  // namespace chartview::draw
