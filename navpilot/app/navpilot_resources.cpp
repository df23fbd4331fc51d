#include "navpilot/app/navpilot_resources.h"

#include "geostore/scale_level.h"
#include "platform/art/art.h"
#include "torvek/shared/splash_wnd.h"

#include <QBuffer>
#include <QPainter>

#include <algorithm>
#include <map>

namespace navpilot {

namespace {

constexpr int kImage = 22;
// The icon theme's standard pictures of the buttons, in button order (route, navigation, record,
// configuration, disc, scale, help).
constexpr const char* kButtonIcons[] = {"mark-location",  "find-location", "media-record", "preferences-system",
                                        "media-optical", "zoom-in",       "help-browser"};

QImage toolBarStrip(bool hot) {
    QImage strip(kImage * 7, kImage, QImage::Format_RGB32);
    strip.fill(kToolBarMaskColour);
    QPainter p(&strip);
    p.setRenderHint(QPainter::Antialiasing, false);
    for (int i = 0; i < 7; ++i) {
        const QRect cell(i * kImage + 2, 2, kImage - 4, kImage - 4);
        p.fillRect(cell, hot ? QColor(0, 96, 200) : QColor(64, 64, 64));
        // White on the button's square, which keeps the mask colour out of the antialiased edges.
        constexpr int kIconSide = 14;
        p.drawImage(cell.left() + (cell.width() - kIconSide) / 2, cell.top() + (cell.height() - kIconSide) / 2,
                    art::themeIcon(kButtonIcons[i], kIconSide, Qt::white));
    }
    return strip;
}

// The splash: the suite's emblem and the program's name on a green gradient (256 colours, as the
// packed picture holds them).
QImage splashPicture() {
    return torvek::SplashPicture("NavPilot", art::applicationIcon(44), qRgb(16, 48, 32), qRgb(64, 208, 128),
                                 qRgb(16, 64, 32));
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
