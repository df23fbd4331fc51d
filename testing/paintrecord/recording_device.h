#pragma once
// A paint device that keeps what is drawn on it instead of pixels: every text with the point it
// was drawn at, and every rectangle, in device coordinates. Printing tests print onto it and check
// where headers, footers and frames went.
#include <QPaintDevice>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <memory>
#include <vector>

namespace torvek_testing {

struct RecordedText {
    QString text;
    QPointF origin;  // the baseline's left end, in device pixels
};

class RecordingDevice : public QPaintDevice {
public:
    // A page of that many pixels at that resolution.
    RecordingDevice(QSize pixels, int dpi);
    ~RecordingDevice() override;
    QPaintEngine* paintEngine() const override;

    std::vector<RecordedText> texts;
    std::vector<QRectF> rects;

protected:
    int metric(PaintDeviceMetric metric) const override;

private:
    QSize pixels_;
    int dpi_;
    std::unique_ptr<QPaintEngine> engine_;
};

}  // namespace torvek_testing
