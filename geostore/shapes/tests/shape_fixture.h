#pragma once
// Drawing fixtures of the shape tests. At 254 dots per inch one lometric unit is one device pixel;
// the viewport origin (0, 200) turns logical y upwards into device y downwards: y' = 200 - y.
#include "geostore/drawing/canvas.h"
#include "geostore/drawing/mom_graphic.h"
#include "geostore/geometry/mom_point_array.h"
#include "geostore/geometry/mom_rectangle.h"
#include "geostore/tests/mom_frame_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace shape_testing {

// Notes the modes in force at every figure, which the plain recording leaves out.
class ModeCanvas : public geostore::RecordingCanvas {
public:
    struct Modes {
        int rop2;
        int bkMode;
        COLORREF bkColor;
        COLORREF textColor;
    };
    using RecordingCanvas::RecordingCanvas;
    void polygon(const std::vector<QPoint>& p) override {
        note();
        RecordingCanvas::polygon(p);
    }
    void polyline(const std::vector<QPoint>& p) override {
        note();
        RecordingCanvas::polyline(p);
    }
    void rectangle(const QRect& r) override {
        note();
        RecordingCanvas::rectangle(r);
    }
    void ellipse(const QRect& r) override {
        note();
        RecordingCanvas::ellipse(r);
    }
    void drawTextInRect(const QRect& r, const std::string& t, int a) override {
        note();
        RecordingCanvas::drawTextInRect(r, t, a);
    }
    std::vector<Modes> modes;

private:
    void note() { modes.push_back({rop2(), bkMode(), bkColor(), textColor()}); }
};

struct Context {
    Context() : canvas(geostore::Canvas::Device{254, 254, 24, false}) {
        g->AttachDC(&canvas);
        g->SetViewportOrg({0, 200});
        g->SetDrawRect({0, 0, 300, 300});
        g->SelectPalette(palette.get(), false);
    }
    // Entry i is the colour (i, 255 - i, i / 2), so every colour code tells its entry.
    static std::shared_ptr<CPalette> indexPalette() {
        std::vector<QRgb> entries;
        for (int i = 0; i < 256; ++i) entries.push_back(qRgb(i, 255 - i, i / 2));
        return std::make_shared<CPalette>(entries);
    }
    std::shared_ptr<CPalette> palette = indexPalette();
    ModeCanvas canvas;
    com::Ptr<CMomGraphic> g = com::make<CMomGraphic>();
};

inline constexpr int32_t S = 12500;

inline CMomRectangle* newBox(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t placement) {
    return new CMomRectangle(new CMomLometricPoint(x, y), new CMomLometricSize(w, h), placement);
}

// A hit rectangle of one lometric point (empty: tested by its corner).
inline com::Ptr<CMomRectangle> spot(int32_t x, int32_t y) {
    return com::Ptr<CMomRectangle>::adopt(newBox(x, y, 0, 0, 0));
}

// An owning array of lometric points.
inline CMomPointArray* newLine(std::initializer_list<std::pair<int32_t, int32_t>> points) {
    auto* a = new CMomPointArray();
    a->AutoDelete(true);
    for (auto [x, y] : points) a->Add(new CMomLometricPoint(x, y));
    return a;
}

}  // namespace shape_testing
