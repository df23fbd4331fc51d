#include "installers/chartsetupce/tile_renderer.h"

#include "chartview/chartview_ids.h"
#include "installers/chartsetupce/map_package.h"
#include "platform/com/control/ole_control.h"
#include "platform/com/dispatch.h"

#include <QImage>
#include <QPainter>

#include <unordered_map>

namespace chartsetupce {

namespace L = chartview::lumvix;

void MapToPalette(const QImage& drawn, CMapImage& picture) {
    const int count = picture.ColorCount();
    const int bits = picture.BitsPerPixel();
    if (count == 0 || !picture.HasBitmap()) return;
    const uint32_t* table = picture.ColorTable();
    std::unordered_map<uint32_t, int> exact;
    for (int i = count - 1; i >= 0; --i) exact[table[i] & 0xFFFFFF] = i;
    auto nearest = [&](uint32_t rgb) {
        auto found = exact.find(rgb);
        if (found != exact.end()) return found->second;
        int best = 0;
        int64_t bestDistance = INT64_MAX;
        for (int i = 0; i < count; ++i) {
            const int dr = int(rgb >> 16 & 0xFF) - int(table[i] >> 16 & 0xFF);
            const int dg = int(rgb >> 8 & 0xFF) - int(table[i] >> 8 & 0xFF);
            const int db = int(rgb & 0xFF) - int(table[i] & 0xFF);
            const int64_t d = int64_t{dr} * dr + int64_t{dg} * dg + int64_t{db} * db;
            if (d < bestDistance) bestDistance = d, best = i;
        }
        exact.emplace(rgb, best);  // a drawing repeats its few colours
        return best;
    };
    const QImage rgb = drawn.convertToFormat(QImage::Format_RGB32);
    const int w = std::min(rgb.width(), picture.Width());
    const int h = std::min(rgb.height(), picture.Height());
    for (int y = 0; y < h; ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        uint8_t* row = picture.Bits() + y * picture.Stride();
        for (int x = 0; x < w; ++x) {
            const int index = nearest(in[x] & 0xFFFFFF);
            if (bits == 8) {
                row[x] = static_cast<uint8_t>(index);
            } else {
                const int bit = x * bits;
                const int shift = 8 - bits - bit % 8;
                const uint8_t mask = static_cast<uint8_t>(((1 << bits) - 1) << shift);
                row[bit / 8] = static_cast<uint8_t>((row[bit / 8] & ~mask) | (index << shift & mask));
            }
        }
    }
}

int RenderTileThroughMapControl(CMapImage& picture, int level, int32_t west, int32_t south, int32_t spanLon,
                                int32_t spanLat, int width, int height, void* user1, void* user2) {
    auto* control = static_cast<com::IDispatch*>(user1);
    auto* progress = static_cast<TileProgress*>(user2);
    if (progress) {
        progress->Step();
        if (progress->CancelRequested() && progress->ConfirmCancel()) return kPackageCancelled;
    }
    if (!control) return kPackageBadArguments;
    try {
        const int32_t x = static_cast<int32_t>(int64_t{west} + spanLon / 2);
        const int32_t y = static_cast<int32_t>(int64_t{south} + spanLat / 2);
        // Where the map has no data at the level the control refuses: the tile is left out.
        if (!com::call(control, L::SetCenter, x, y).toBool()) return kPackageTileSkipped;
        if (com::call(control, L::SetScale, PackageScaleMask(level)).toInt32() == 0) return kPackageTileSkipped;
    } catch (const std::exception&) {
        return kPackageTileSkipped;
    }
    com::Ptr<control::IViewObject> view = com::Ptr<com::IDispatch>(control).query<control::IViewObject>();
    if (!view) return kPackageDrawFailed;
    QImage drawn(width, height, QImage::Format_RGB32);
    drawn.fill(Qt::white);
    com::HRESULT hr = com::E_FAIL;
    {
        QPainter painter(&drawn);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setRenderHint(QPainter::TextAntialiasing, false);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        hr = view->Draw(control::DVASPECT_CONTENT, -1, &painter, QRect(0, 0, width, height),
                        [progress] { return !(progress && progress->EscapeHeld()); });
    }
    if (hr == com::E_ABORT) return kPackageCancelled;
    if (com::FAILED(hr)) return kPackageDrawFailed;
    MapToPalette(drawn, picture);
    return kPackageOk;
}

}  // namespace chartsetupce
