#include "navpilot/app/navpilot_resources.h"

#include "geostore/scale_level.h"
#include "platform/art/art.h"

#include <QBuffer>
#include <QList>
#include <QPainter>

#include <algorithm>
#include <map>

namespace navpilot {

namespace {

constexpr int kImage = 22;
// The buttons' pictures, in button order (route, navigation, record, configuration, disc, scale,
// help).
constexpr const char* kButtonPictures[] = {"navpilot/toolbar-route",         "navpilot/toolbar-navigation",
                                           "navpilot/toolbar-record",        "navpilot/toolbar-configuration",
                                           "navpilot/toolbar-disc",          "navpilot/toolbar-scale",
                                           "navpilot/toolbar-help"};
// The face the pictures' soft edges are laid on: the mask colour keeps no partial cover, so an
// edge pixel takes the button face under it instead of turning pink.
constexpr QRgb kEdgeFace = 0xFFEFEFEF;

// One picture into its cell of the strip: covered pixels over the face, the rest the mask colour.
// The normal pictures are muted towards grey; the hot ones, under the mouse, show their colours.
void drawButton(QImage& strip, int cell, const QImage& picture, bool hot) {
    for (int y = 0; y < kImage; ++y) {
        for (int x = 0; x < kImage; ++x) {
            const QRgb p = picture.pixel(x, y);
            const int a = qAlpha(p);
            if (a < 48) continue;
            auto over = [a](int c, int face) { return (c * a + face * (255 - a)) / 255; };
            int r = over(qRed(p), qRed(kEdgeFace)), g = over(qGreen(p), qGreen(kEdgeFace)),
                b = over(qBlue(p), qBlue(kEdgeFace));
            if (!hot) {
                const int grey = (r * 11 + g * 16 + b * 5) / 32;
                r = (r + grey) / 2, g = (g + grey) / 2, b = (b + grey) / 2;
            }
            strip.setPixel(cell * kImage + x, y, qRgb(r, g, b));
        }
    }
}

QImage toolBarStrip(bool hot) {
    QImage strip(kImage * 7, kImage, QImage::Format_RGB32);
    strip.fill(kToolBarMaskColour);
    for (int i = 0; i < 7; ++i) drawButton(strip, i, art::picture(kButtonPictures[i], kImage, kImage), hot);
    return strip;
}

// The splash: the road ahead with the vehicle's arrow and the program's name, in 256 colours as
// the packed picture holds them.
QImage splashPicture() {
    const QImage drawn = art::picture("navpilot/splash", kSplashWidth, kSplashHeight);
    QImage image = drawn.convertToFormat(QImage::Format_RGB32).convertToFormat(QImage::Format_Indexed8, Qt::DiffuseDither);
    // The packed picture's colour table always has its 256 entries.
    QList<QRgb> colours = image.colorTable();
    colours.resize(256, qRgb(0, 0, 0));
    image.setColorTable(colours);
    return image;
}

// The vehicle marker: a dark arrow pointing north on white.
QImage vehicleMarker() {
    QImage marker(kVehicleMarkerSize, kVehicleMarkerSize, QImage::Format_RGB32);
    marker.fill(Qt::white);
    QPainter p(&marker);
    p.setRenderHint(QPainter::Antialiasing, false);
    const QPoint arrow[] = {{16, 2}, {28, 29}, {16, 22}, {4, 29}};
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 64, 160));
    p.drawPolygon(arrow, 4);
    return marker;
}

}  // namespace

std::optional<std::string> NavPilotString(unsigned id) {
    // The button texts of the toolbar commands (the settings command's string says "設定"; the
    // toolbar writes its own text over it).
    static const std::map<unsigned, std::string> kStrings = {
        {ID_MODE_ROUTE, "ルート"},  {ID_MODE_NAVIGATION, "ナビゲーション"},
        {ID_MODE_RECORD, "記録"},   {ID_MODE_CONFIGURATION, "設定"},
        {ID_CHANGE_DISC, "更新"},   {ID_SCALE, "縮尺"},
        {ID_HELP_FINDER, "ヘルプ"},
    };
    auto it = kStrings.find(id);
    if (it == kStrings.end()) return std::nullopt;
    return it->second;
}

std::vector<unsigned> NavPilotToolBar(int id) {
    if (id != IDR_MAINFRAME) return {};
    return {ID_MODE_ROUTE,  ID_MODE_NAVIGATION, ID_MODE_RECORD, ID_MODE_CONFIGURATION, 0,
            ID_CHANGE_DISC, ID_SCALE,           ID_HELP_FINDER};
}

std::vector<MenuEntry> NavPilotMenu(int id) {
    if (id == IDR_MAINFRAME) {
        // The command menu: the frame shows no menu bar, its keys and actions carry these texts.
        return {{32774, "軌跡読み込み(&O)"},   {32842, "軌跡読み込み２"},     {32784, "軌跡書き込み(&W)"},
                {32785, "軌跡クリア(C)"},      {57665, "終了(&X)"},           {32810, "１ステップ(&F)"},
                {32788, "すべてマッチング"},   {32809, "到達点チェック"},     {32808, "到達点クリア"},
                {32806, "自動走行"},           {32783, "マッチング(M)"},      {32807, "調整"},
                {32813, "生軌跡表示"},         {32814, "マッチング軌跡表示"}, {32843, "フィルタ軌跡表示"},
                {32840, "すべての点を表示"},   {32844, "キャプチャ"},         {1182, "縮尺"},
                {57664, "アバウトダイアログ表示"}, {57670, "ヘルプ呼び出し"}};
    }
    if (id != IDR_SCALE_MENU) return {};
    // 全国図 (32793) to 詳細図 (32804), named after their level's scale.
    std::vector<MenuEntry> levels;
    for (int32_t level = 0; level < 12; ++level)
        levels.push_back({32793u + static_cast<unsigned>(level),
                          geostore::ScaleName(GetMomScaleFromScaleLevel(level), geostore::ScaleNaming::Levels)});
    return levels;
}

QImage NavPilotBitmap(int id) {
    if (id == IDB_TOOLBAR) return toolBarStrip(false);
    if (id == IDB_TOOLBAR_HOT) return toolBarStrip(true);
    if (id == IDB_SPLASH) return splashPicture();
    if (id == IDB_VEHICLE_MARKER) return vehicleMarker();
    return QImage();
}

std::vector<uint8_t> NavPilotPackedBitmap(int id) {
    const QImage image = NavPilotBitmap(id);
    if (image.isNull()) return {};
    // A .bmp file is its 14-byte file header and then the packed bitmap.
    constexpr qsizetype kFileHeader = 14;
    QByteArray file;
    QBuffer buffer(&file);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "BMP") || file.size() <= kFileHeader) return {};
    return std::vector<uint8_t>(file.begin() + kFileHeader, file.end());
}

}  // namespace navpilot
