/*
 * Joins the spot list and the drawing tools to the map control. Once the window exists, an event
 * filter hands its mouse and Escape key to the tools, and a transparent child widget paints what
 * the tools show while they work. Drawing takes spots from the list in order, turns the view's
 * PixelModel into a SpotViewPlacement and passes both to paintSpots, either all at once, in
 * resumable blocks, or with routes apart. The remaining methods answer the list and the tools
 * through the host: events, redraw requests, new spots, fonts, positions and the property sheet.
 */
#include "chartview/control/spots/spot_layer.h"

#include "chartview/control/spots/spot_sheet.h"

#include "chartview/control/lumvix.h"
#include "chartview/exports/chartview_exports.h"
#include "geostore/geometry/mom_point.h"
#include "geostore/scale_level.h"
#include "platform/com/class_registry.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <mutex>

// The module's default text font lives with the module's exports; a program that links the control
// without them (its tests) makes text spots with the spot object's own font.
#pragma weak GetDefaultTextFont

namespace chartview::spots {

namespace {

// Keeps the low 32 bits, so signed and unsigned forms of a colour give the same result: -1 and
// 4,294,967,295 both become 0xFFFFFFFF.
uint32_t colourOfAnyInteger(int64_t colour) {
    return static_cast<uint32_t>(static_cast<uint64_t>(colour) & 0xFFFFFFFFu);
}

std::mutex& runnerMutex() {
    static std::mutex m;
    return m;
}
// Shared by every layer of the process; runnerMutex() must be held while it is read or replaced.
std::function<bool(com::IDispatch*)>& sheetRunner() {
    static std::function<bool(com::IDispatch*)> runner;
    return runner;
}

// The layer over the control's window that shows the tools' rubber band; the mouse passes through.
class ToolOverlay : public QWidget {
public:
    // As a child of the window, the overlay is deleted with it. It paints no background, so the
    // map stays visible beneath the tools' drawing.
    ToolOverlay(SpotTools& tools, QWidget* window) : QWidget(window), tools_(tools) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setGeometry(window->rect());
        show();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        tools_.paintOverlay(painter);
    }

private:
    SpotTools& tools_;
};

// Hands the window's mouse to the tools before the window's own handling (which fires the stock
// mouse events and browses); only a double click the tools took goes no further.
class ToolInput : public QObject {
public:
    // The window is the parent, so the filter lives as long as the events it watches. The overlay
    // is held by QPointer because the window may delete that sibling first.
    ToolInput(SpotTools& tools, control::ControlCore& core, QWidget* window, QWidget* overlay)
        : QObject(window), tools_(tools), core_(core), overlay_(overlay) {
        window->installEventFilter(this);
    }

protected:
    // Returning false lets the window handle the event as well, after the tools have seen it.
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::Resize:
            // The overlay is in no layout, so it has to be resized by hand to keep covering the
            // window.
            if (overlay_) overlay_->setGeometry(static_cast<QWidget*>(watched)->rect());
            break;
        case QEvent::MouseButtonPress: {
            auto* e = static_cast<QMouseEvent*>(event);
            const QPoint at = e->position().toPoint();
            if (e->button() == Qt::LeftButton)
                tools_.press(at, e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier));
            else if (e->button() == Qt::RightButton)
                tools_.rightClick(at);
            break;
        }
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) tools_.cancel();
            break;
        case QEvent::MouseMove:
            tools_.move(static_cast<QMouseEvent*>(event)->position().toPoint());
            break;
        case QEvent::MouseButtonRelease: {
            auto* e = static_cast<QMouseEvent*>(event);
            if (e->button() == Qt::LeftButton) tools_.release(e->position().toPoint());
            break;
        }
        case QEvent::MouseButtonDblClick: {
            auto* e = static_cast<QMouseEvent*>(event);
            // When the tools take the double click, the window never sees it, so its event is
            // fired from here. A refused one falls through to the window's own handling.
            if (e->button() == Qt::LeftButton && tools_.doubleClick(e->position().toPoint())) {
                core_.fireDblClick();
                return true;
            }
            break;
        }
        default:
            break;
        }
        return false;
    }

private:
    SpotTools& tools_;
    control::ControlCore& core_;
    QPointer<QWidget> overlay_;
};

}  // namespace

SpotLayer::~SpotLayer() = default;

// An empty function brings the real property sheet back, since openSheet tests the runner before
// calling it.
void SpotLayer::setSheetRunnerForTests(std::function<bool(com::IDispatch* spot)> runner) {
    std::lock_guard lock(runnerMutex());
    sheetRunner() = std::move(runner);
}

// ---- properties ---------------------------------------------------------------------------------

void SpotLayer::defaultChanged() { host_.controlCore().setModified(); }

void SpotLayer::setLineWidth(int16_t pixels) {
    list_.defaults().lineWidth = pixels;
    defaultChanged();
}

// The style field is a signed 32-bit value, so a colour with its top bit set is stored as a
// negative number with the same bits.
void SpotLayer::setLineColor(int64_t colour) {
    list_.defaults().lineColor = static_cast<int32_t>(colourOfAnyInteger(colour));
    defaultChanged();
}

void SpotLayer::setTextColor(int64_t colour) {
    list_.defaults().textColor = static_cast<int32_t>(colourOfAnyInteger(colour));
    defaultChanged();
}

void SpotLayer::setTextAlign(int16_t align) {
    list_.defaults().textAlign = align;
    defaultChanged();
}

// ---- methods ------------------------------------------------------------------------------------

int32_t SpotLayer::AddSpotObject(const com::Variant& spot) {
    // VariantCopyInd follows a by-reference variant, so the checks below see only plain values. An
    // object given as IUnknown is asked for IDispatch; whatever yields no object answers 0.
    com::Variant value;
    com::VariantCopyInd(&value, &spot);
    if (value.vt == com::VT_DISPATCH) return list_.addSpotObject(value.pdispVal);
    if (value.vt == com::VT_UNKNOWN && value.punkVal) {
        com::Ptr<com::IDispatch> d;
        if (value.punkVal->QueryInterface(com::IDispatch::iid, d.putVoid()) == com::S_OK) return list_.addSpotObject(d.get());
    }
    return 0;
}

// Centres the map on the middle of the spot's extent and, when asked to fit, picks a scale level
// that shows the whole figure. Once the centre is set the answer is true, whether or not a fitting
// level could be taken.
bool SpotLayer::SetSpotObjectCenter(const com::Variant& spot, const com::Variant& fitInScale) {
    com::Variant value;
    com::VariantCopyInd(&value, &spot);
    com::Ptr<com::IDispatch> target;
    if (value.vt == com::VT_DISPATCH) target = value.pdispVal;
    SpotExtent extent;
    // A target left null, because the argument held no dispatch object, is put to extentOf as
    // well; nothing has moved yet when this returns false.
    if (!SpotList::extentOf(target.get(), extent)) return false;
    bool fit = false;
    com::Variant fitValue;
    com::VariantCopyInd(&fitValue, &fitInScale);
    if (!fitValue.isMissing() && !fitValue.isEmpty() && !fitValue.isNull()) {
        try {
            fit = fitValue.toBool();
        } catch (const com::OleException&) {
            // A value that cannot be read as a boolean means no fitting; the spot is still
            // centred.
            fit = false;
        }
    }
    // The sum is taken in 64 bits, so two large coordinates of one sign cannot overflow. West 100
    // and east 301 give 200, as the division drops the fraction.
    const int32_t lon = static_cast<int32_t>((int64_t{extent.west} + extent.east) / 2);
    const int32_t lat = static_cast<int32_t>((int64_t{extent.north} + extent.south) / 2);
    MapCore& core = host_.mapCore();
    if (!core.SetCenter(lon, lat)) return false;
    const MapViewState view = core.view();
    // A point has no size to fit, and an empty window has no room to measure against.
    if (!fit || extent.point || view.viewSize.isEmpty()) return true;
    // The most detailed level at which the figure fits the window, then the nearest less detailed one
    // that has map data here.
    int level = geostore::kScaleLevelCount - 1;
    // Level 0 is the fallback and is not measured: the loop ends there even if the figure is still
    // too large.
    for (; level > 0; --level) {
        const PixelModel model(lon, lat, GetMomScaleFromScaleLevel(level), view.viewSize, 96, 96, view.zoomX,
                               view.zoomY);
        // Opposite corners are measured in pixels at the view's zoom, and both axes must fit: a
        // figure 900 by 300 pixels fails in an 800 by 600 window, one 700 by 300 passes.
        const QPoint a = model.toPixel(extent.west, extent.north), b = model.toPixel(extent.east, extent.south);
        if (std::abs(b.x() - a.x()) <= view.viewSize.width() && std::abs(b.y() - a.y()) <= view.viewSize.height())
            break;
    }
    // The level is read back after each setLevel, since the core may not take the one asked for;
    // the search then moves one level down. If none is taken, the loop simply runs out.
    for (; level >= 0; --level) {
        if (core.level() == level) break;
        core.setLevel(level);
        if (core.level() == level) break;
    }
    return true;
}

// ---- drawing ------------------------------------------------------------------------------------

namespace {

// A spot whose Type cannot be read counts as no route, so it stays in the ordinary drawing instead
// of dropping out of both passes.
bool isRoute(const SpotList::Shown& shown) {
    try {
        return com::getProperty(shown.spot.get(), spot::Type).toInt32() == lumvixObjectRoute;
    } catch (const std::exception&) {
        return false;
    }
}

// The spots with (routes true) or without the routes.
std::vector<SpotList::Shown> routesOrNot(std::vector<SpotList::Shown> shown, bool routes) {
    // Erasing keeps the remaining spots in their order, which is the order they are painted in.
    std::erase_if(shown, [routes](const SpotList::Shown& s) { return isRoute(s) != routes; });
    return shown;
}

}  // namespace

size_t SpotLayer::drawSpotsFrom(QPainter& painter, const QRect& bounds, const PixelModel& model, size_t from,
                                const control::ContinueDraw& more, bool routesApart) {
    // The drawing order a block of positions at a time, each block drawn whole. The first block
    // is drawn even when the time is already up, so that every call moves the picture on.
    constexpr size_t kBlock = 64;
    // A start beyond the end is cut back to it, so nothing is drawn and the list's size is
    // returned.
    size_t at = std::min(from, list_.orderSize());
    while (at < list_.orderSize()) {
        // With 150 positions the blocks are 64, 64 and 22. If time runs out after the second, the
        // call returns 128, and passing 128 next time draws the rest.
        const size_t block = std::min(kBlock, list_.orderSize() - at);
        std::vector<SpotList::Shown> shown = list_.shownSpots(at, block);
        if (routesApart) shown = routesOrNot(std::move(shown), false);
        drawSpots(painter, bounds, model, {}, shown);
        // Counts positions, not painted spots: routes left out of a block are still passed over,
        // so the returned position stays valid for the next call.
        at += block;
        if (more && !more()) break;
    }
    list_.setDrawnUpTo(at);
    return at;
}

void SpotLayer::drawSpots(QPainter& painter, const QRect& bounds, const PixelModel& model,
                          const control::ContinueDraw& more, bool routesApart) {
    std::vector<SpotList::Shown> shown = list_.shownSpots();
    if (routesApart) shown = routesOrNot(std::move(shown), false);
    drawSpots(painter, bounds, model, more, shown);
}

// Draws the routes that the other passes leave out when routesApart is set; false tells the caller
// that there were none.
bool SpotLayer::drawRouteSpots(QPainter& painter, const QRect& bounds, const PixelModel& model) {
    const std::vector<SpotList::Shown> routes = routesOrNot(list_.shownSpots(), true);
    if (routes.empty()) return false;
    drawSpots(painter, bounds, model, {}, routes);
    return true;
}

void SpotLayer::drawSpots(QPainter& painter, const QRect& bounds, const PixelModel& model,
                          const control::ContinueDraw& more, const std::vector<SpotList::Shown>& shown) {
    SpotViewPlacement placement;
    placement.realScale = model.realScale();
    placement.windowOriginX = model.windowOriginX();
    placement.windowOriginY = model.windowOriginY();
    placement.viewportOrigin = bounds.topLeft() + model.viewportOrigin();
    // The model keeps resolution times zoom; the context takes them apart.
    placement.dpiX = static_cast<int>(std::max<int64_t>(1, (model.unitsX() + 50) / 100));
    placement.dpiY = static_cast<int>(std::max<int64_t>(1, (model.unitsY() + 50) / 100));
    // The zoom is already inside the dots per inch and must not be applied twice: 96 dpi at 150
    // percent is a resolution of 144, hence 14,400 units, and (14,400 + 50) / 100 gives 144 back.
    placement.zoom = 100;
    placement.area = bounds;
    paintSpots(painter, placement, shown, list_.dispSpotLabel(), more);
}

// One path serves loading and saving. A fresh NewSpotStyle supplies the style defaults, so the
// values of new spots and of absent properties agree.
void SpotLayer::exchangeProperties(control::PropertyExchange& px) {
    const NewSpotStyle fresh;
    NewSpotStyle& d = list_.defaults();
    px.exchange("LineWidth", d.lineWidth, fresh.lineWidth);
    px.exchange("LineColor", d.lineColor, fresh.lineColor);
    px.exchange("TextColor", d.textColor, fresh.textColor);
    px.exchange("TextAlign", d.textAlign, fresh.textAlign);
    // These settings belong to the list, so they travel through local copies and are handed to its
    // setters only when loading; saving changes nothing in the list.
    bool dispSpot = list_.dispSpot(), dispLabel = list_.dispSpotLabel();
    int32_t mask = list_.dispSpotObjectMask();
    int16_t undo = list_.maxUndoBufferCount();
    px.exchange("DispSpot", dispSpot, true);
    px.exchange("DispSpotLabel", dispLabel, true);
    px.exchange("DispSpotObjectMask", mask, int32_t{lumvixObjectAll});
    px.exchange("MaxUndoBufferCount", undo, UndoBuffer::kDefaultCapacity);
    px.exchange("ContainerMenu", containerMenu_, false);
    if (px.isLoading()) {
        list_.setDispSpot(dispSpot);
        list_.setDispSpotLabel(dispLabel);
        list_.setDispSpotObjectMask(mask);
        list_.setMaxUndoBufferCount(undo);
    }
}

void SpotLayer::onWindowCreated() {
    QWidget* window = host_.controlCore().widget();
    // A second call does nothing: another filter would feed every mouse event to the tools twice.
    if (!window || input_) return;
    // The overlay comes first because the filter needs it for resizing.
    overlay_ = new ToolOverlay(tools_, window);
    input_ = new ToolInput(tools_, host_.controlCore(), window, overlay_);
}

void SpotLayer::onClose() {
    // The spots and the undo copies are let go without events or drawing: the control is closing.
    list_.releaseAll();
}

// ---- SpotListHost -------------------------------------------------------------------------------

void SpotLayer::fireSpotEvent(com::DISPID id, const com::Variant* args, uint32_t count) {
    host_.controlCore().fireEvent(id, args, count);
}

// The new generation marks earlier spot drawing as outdated, and the pass request gets the spots
// drawn again.
void SpotLayer::spotsChanged() {
    ++drawGeneration_;
    host_.mapCore().requestPass(kPassSpots);
}

// The generation stays as it is: spots added at the end leave the earlier positions valid, so
// drawing can go on from where it stopped.
void SpotLayer::spotsAppended() { host_.mapCore().requestPass(kPassSpots); }

com::Ptr<com::IDispatch> SpotLayer::newSpot() {
    com::Ptr<com::IDispatch> spot;
    if (com::CoCreateInstance(CLSID_SpotObject, nullptr, com::CLSCTX_INPROC_SERVER, DIID_ISpotObject,
                              spot.putVoid()) != com::S_OK)
        return nullptr;
    return spot;
}

com::Ptr<com::IDispatch> SpotLayer::defaultTextFont() {
    // The symbol is weak, so its address is null in a program that does not define it; the test
    // must come before the call.
    if (!&GetDefaultTextFont) return nullptr;
    return com::Ptr<com::IUnknown>::adopt(GetDefaultTextFont()).query<com::IDispatch>();
}

int32_t SpotLayer::prefCodeAt(int32_t longitude, int32_t latitude) {
    return host_.mapCore().GetPrefCode(longitude, latitude);
}

// Places spots relative to the window itself, with no bounds offset, using the same rounding as
// drawSpots so that both agree on a spot's pixel.
SpotViewPlacement SpotLayer::placement() {
    const PixelModel model(host_.mapCore().view());
    SpotViewPlacement p;
    p.realScale = model.realScale();
    p.windowOriginX = model.windowOriginX();
    p.windowOriginY = model.windowOriginY();
    p.viewportOrigin = model.viewportOrigin();
    p.dpiX = static_cast<int>(std::max<int64_t>(1, (model.unitsX() + 50) / 100));
    p.dpiY = static_cast<int>(std::max<int64_t>(1, (model.unitsY() + 50) / 100));
    return p;
}

void SpotLayer::toMap(QPoint pixel, int32_t& longitude, int32_t& latitude) {
    PixelModel(host_.mapCore().view()).toMap(pixel.x(), pixel.y(), longitude, latitude);
}

void SpotLayer::zoomAt(int32_t longitude, int32_t latitude, int steps) {
    MapCore& core = host_.mapCore();
    core.SetCenter(longitude, latitude);
    // Steps beyond either end stop at the last level: from level 3, -5 steps give 0. At the limit
    // only the centre moves.
    const int32_t level = std::clamp(core.level() + steps, 0, geostore::kScaleLevelCount - 1);
    if (level != core.level()) core.setLevel(level);
}

void SpotLayer::overlayChanged() {
    // There is no overlay before the window is created. update() only schedules the repaint, so
    // several changes in a row may be painted together.
    if (overlay_) overlay_->update();
}

bool SpotLayer::openSheet(com::IDispatch* spot) {
    {
        std::lock_guard lock(runnerMutex());
        // A runner that is set replaces the real sheet, and its answer is returned unchanged.
        if (sheetRunner()) return sheetRunner()(spot);
    }
    // The same sheet as the spot's own DoPropertySheet, over the control's window.
    return runSpotPropertySheet(spot, host_.controlCore().hWnd());
}

// Overwrites just these four fields with the control's current stock properties; the rest of the
// style keeps what the caller put there.
void SpotLayer::stockSpotStyle(NewSpotStyle& style) {
    control::ControlCore& core = host_.controlCore();
    style.foreColor = static_cast<int32_t>(core.foreColor());
    style.backColor = static_cast<int32_t>(core.backColor());
    style.drawStyle = core.drawStyle();
    style.fillStyle = host_.newSpotFillStyle();
}

}  // namespace chartview::spots
