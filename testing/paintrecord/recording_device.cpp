/*
 * Turns painter calls into lists. A QPainter opened on the device draws through the engine from
 * paintEngine(), which remembers the latest transform and maps each text or rectangle through it
 * before appending to the device's public vectors. Pixmaps, paths and polygons are dropped without
 * a record.
 */
#include "testing/paintrecord/recording_device.h"

#include <QPaintEngine>
#include <QPainterPath>
#include <QTextItem>

namespace torvek_testing {

namespace {

class RecordingEngine : public QPaintEngine {
public:
    // Claiming all features keeps QPainter from emulating missing ones, which could turn
    // rectangles into paths that drawPath drops.
    explicit RecordingEngine(RecordingDevice& device) : QPaintEngine(QPaintEngine::AllFeatures), device_(device) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState& state) override {
        if (state.state() & QPaintEngine::DirtyTransform) transform_ = state.transform();
    }
    void drawTextItem(const QPointF& p, const QTextItem& item) override {
        device_.texts.push_back({item.text(), transform_.map(p)});
    }
    // Under a rotation mapRect gives the bounding rectangle, not the turned shape.
    void drawRects(const QRectF* rects, int count) override {
        for (int i = 0; i < count; ++i) device_.rects.push_back(transform_.mapRect(rects[i]));
    }
    void drawRects(const QRect* rects, int count) override {
        for (int i = 0; i < count; ++i) device_.rects.push_back(transform_.mapRect(QRectF(rects[i])));
    }
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawPath(const QPainterPath&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    Type type() const override { return QPaintEngine::User; }

private:
    RecordingDevice& device_;
    QTransform transform_;
};

}  // namespace

RecordingDevice::RecordingDevice(QSize pixels, int dpi)
    : pixels_(pixels), dpi_(dpi), engine_(std::make_unique<RecordingEngine>(*this)) {}

// Defined here, where QPaintEngine is a complete type that the unique_ptr can delete.
RecordingDevice::~RecordingDevice() = default;

QPaintEngine* RecordingDevice::paintEngine() const { return engine_.get(); }

int RecordingDevice::metric(PaintDeviceMetric metric) const {
    switch (metric) {
    case PdmWidth: return pixels_.width();
    case PdmHeight: return pixels_.height();
    // Tenths of a millimetre first, then millimetres, each division rounding down: 2480 pixels at
    // 300 dpi give 629920 / 300 = 2099, then 209. A dpi_ of zero would divide by zero.
    case PdmWidthMM: return pixels_.width() * 254 / dpi_ / 10;
    case PdmHeightMM: return pixels_.height() * 254 / dpi_ / 10;
    case PdmDpiX:
    case PdmDpiY:
    case PdmPhysicalDpiX:
    case PdmPhysicalDpiY: return dpi_;
    case PdmDepth: return 32;
    case PdmNumColors: return 0x7FFFFFFF;
    case PdmDevicePixelRatio: return 1;
    case PdmDevicePixelRatioScaled: return static_cast<int>(QPaintDevice::devicePixelRatioFScale());
    default: return 0;
    }
}

}  // namespace torvek_testing
