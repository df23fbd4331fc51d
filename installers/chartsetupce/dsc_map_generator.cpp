// Choices the camera set leaves open, made once here:
// - the strip below every picture is our own plain art (a dark band with a light rule);
// - a package whose coarsest level is 0 shows level 0 itself in the title's inset (nothing is coarser);
// - picture dates are local time, as Exif defines its dates;
// - only the first tile picture carries the set's description and GPS position: the camera reads
//   the set's area from it.
#include "installers/chartsetupce/dsc_map_generator.h"

#include "chartview/chartview_ids.h"
#include "devsync/camera/camera_pictures.h"
#include "devsync/camera/dcf_map_set.h"
#include "devsync/camera/exif_writer.h"
#include "installers/chartsetupce/camera_range.h"
#include "installers/chartsetupce/package_document.h"
#include "platform/com/class_registry.h"
#include "platform/com/control/ole_control.h"
#include "platform/com/dispatch.h"
#include "platform/framework/clock.h"
#include "platform/text/ascii_case.h"

#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QTemporaryDir>
#include <QBuffer>
#include <QString>

#include <algorithm>
#include <climits>

namespace chartsetupce {

namespace L = chartview::lumvix;

namespace {

constexpr QRect kContentRect(0, 0, kCameraPictureWidth, kCameraContentHeight);
constexpr QRect kInsetShadow(80, 70, 160, 120);
constexpr QRect kInset(78, 68, 160, 120);
constexpr QRect kTitleRect(6, 12, 308, 216);
constexpr uint32_t kResolution = 720000, kResolutionDenominator = 10000;  // 72 dots an inch
// The quality the Exif writer encodes its pictures at (devsync/camera/exif_writer.cpp); the
// estimate encodes each picture the same way.
constexpr int kJpegQuality = 90;

QColor systemColor(QPalette::ColorRole role, QColor fallback) {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return fallback;
    return QGuiApplication::palette().color(role);
}

QString qs(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

}  // namespace

struct CDscMapGenerator::Control {
    com::Ptr<com::IDispatch> dispatch;
};

CDscMapGenerator::CDscMapGenerator() : picture_(kCameraPictureWidth, kCameraPictureHeight, QImage::Format_RGB888) {
    picture_.fill(Qt::white);
}

CDscMapGenerator::~CDscMapGenerator() = default;

QImage CDscMapGenerator::Strip() {
    QImage strip(kCameraPictureWidth, kCameraPictureHeight - kCameraContentHeight, QImage::Format_RGB888);
    strip.fill(QColor(40, 56, 88));
    QPainter painter(&strip);
    painter.setPen(QColor(200, 210, 230));
    painter.drawLine(0, 0, strip.width() - 1, 0);
    for (int x = 8; x < strip.width(); x += 16) painter.drawLine(x, 6, x, 9);
    return strip;
}

bool CDscMapGenerator::Open(const std::filesystem::path& path) {
    if (package_.Open(path) != kPackageOk) return false;
    coarsest_ = package_.FindLevel(0);
    if (coarsest_ < 0) return false;
    com::CLSID clsid;
    com::IDispatch* made = nullptr;
    if (com::FAILED(com::CLSIDFromProgID(chartview::kLumvixProgId, &clsid)) ||
        com::FAILED(com::CoCreateInstance(clsid, nullptr, com::CLSCTX_INPROC_SERVER, com::iidOf<com::IDispatch>(),
                                          reinterpret_cast<void**>(&made))) ||
        !made)
        return false;
    control_ = std::make_unique<Control>();
    control_->dispatch = com::Ptr<com::IDispatch>::adopt(made);
    com::IDispatch* c = control_->dispatch.get();
    const MapRange& r = package_.Header().range;
    const int32_t centerLon = static_cast<int32_t>((int64_t{r.west} + r.east) / 2);
    const int32_t centerLat = static_cast<int32_t>((int64_t{r.south} + r.north) / 2);
    try {
        com::putProperty(c, L::Enabled, false);
        const int32_t code = com::call(c, L::GetPrefCode, centerLon, centerLat).toInt32();
        defaultTitle_ = com::call(c, L::GetPrefName, code).toString() + "\r\n" + com::call(c, L::GetCityName, code).toString();
        auto lon = [c](int32_t v) { return com::call(c, L::FormatLongitude, v).toString() + "0"; };
        auto lat = [c](int32_t v) { return com::call(c, L::FormatLatitude, v).toString() + "0"; };
        description_ = lon(r.west) + lat(r.north) + " " + lon(r.east) + lat(r.south);
        gpsLongitude_ = lon(centerLon);
        gpsLatitude_ = lat(centerLat);
    } catch (const std::exception&) {
        control_.reset();
        return false;
    }
    return true;
}

int32_t CDscMapGenerator::EstimateKilobytes() {
    // A picture as the Exif writer stores it: the picture and its thumbnail, each encoded as JPEG.
    const auto encoded = [](const QImage& image) -> int64_t {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!image.convertToFormat(QImage::Format_RGB888).save(&buffer, "JPG", kJpegQuality)) return -1;
        const QByteArray thumbnail = devsync::DcfThumbnailJpeg(image);
        return thumbnail.isEmpty() ? -1 : bytes.size() + thumbnail.size();
    };
    // What the tags and the file's own structure add to a picture: the title written once for real,
    // with the tags of the first tile, against its bare encoding.
    int64_t perPicture = 0;
    {
        QTemporaryDir scratch;
        const std::string path = (std::filesystem::path(scratch.path().toStdString()) / "MAPTITLE.JPG").string();
        std::error_code ec;
        if (scratch.isValid() && writePicture(path, picture_, true))
            perPicture = std::max<int64_t>(0, static_cast<int64_t>(std::filesystem::file_size(path, ec)) - encoded(picture_));
    }
    pictureBytes_.assign(1, encoded(picture_) + perPicture);
    QImage buffer(kCameraPictureWidth, kCameraPictureHeight, QImage::Format_RGB888);
    TileVisit visit;
    visit.picture = [&](const std::string&, const QImage& picture, bool) {
        const int64_t size = encoded(picture);
        if (size < 0) return false;
        pictureBytes_.push_back(size + perPicture);
        return true;
    };
    const bool read = !buffer.isNull() && forEachTilePicture(buffer, visit);
    if (!read) {
        // Without the tiles every picture is taken as an equal share of the rule of thumb.
        const int32_t kilobytes = CameraEstimateKilobytes(package_.LevelMask());
        const int32_t pictures = std::max(PictureCount(), 1);
        pictureBytes_.assign(static_cast<std::size_t>(pictures), (int64_t{kilobytes} * 1024 + pictures - 1) / pictures);
        return kilobytes;
    }
    int64_t bytes = 0;
    for (const int64_t size : pictureBytes_) bytes += size;
    return static_cast<int32_t>(std::min<int64_t>((bytes + 1023) / 1024, INT32_MAX));
}

int32_t CDscMapGenerator::PictureCount() const { return CameraPictureCount(package_.LevelMask()); }

void CDscMapGenerator::ComposeTitle(const std::string& title, const std::string& ownPicture) {
    QPainter painter(&picture_);
    painter.fillRect(kContentRect, systemColor(QPalette::Dark, QColor(160, 160, 160)));
    const QColor shadow = systemColor(QPalette::Shadow, QColor(105, 105, 105));
    if (ownPicture.empty()) {
        painter.fillRect(kInsetShadow, shadow);
        // A failing step leaves the inset's place as it is.
        if (control_) {
            try {
                com::IDispatch* c = control_->dispatch.get();
                const MapRange& r = package_.Header().range;
                com::call(c, L::SetCenter, static_cast<int32_t>((int64_t{r.west} + r.east) / 2),
                          static_cast<int32_t>((int64_t{r.south} + r.north) / 2));
                com::call(c, L::SetScale, PackageScaleMask(std::max(coarsest_ - 1, 0)));
                if (com::Ptr<control::IViewObject> view = control_->dispatch.query<control::IViewObject>()) {
                    painter.save();
                    painter.setClipRect(kInset);
                    view->Draw(control::DVASPECT_CONTENT, -1, &painter, kInset, [] { return true; });
                    painter.restore();
                }
            } catch (const std::exception&) {
            }
        }
    } else {
        const QImage own(qs(ownPicture));
        if (!own.isNull()) {
            painter.fillRect(kInsetShadow, shadow);
            painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
            painter.drawImage(kInset, own);
            painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        }
    }
    QFont font(QString::fromUtf8(kCameraTitleFace));
    font.setPixelSize(24);
    font.setWeight(QFont::Normal);
    painter.setFont(font);
    QString text = qs(title);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const int flags = Qt::AlignCenter | Qt::TextWordWrap;
    painter.setPen(Qt::black);
    painter.drawText(kTitleRect, flags, text);
    painter.setPen(Qt::white);
    painter.drawText(kTitleRect.translated(-2, -2), flags, text);
    painter.drawImage(0, kCameraContentHeight, Strip());
}

bool CDscMapGenerator::writePicture(const std::string& path, const QImage& picture, bool withTags) {
    devsync::ExifWriter writer;
    auto ok = [](int status) { return status == devsync::kExifOk || status == devsync::kExifWriteAccepted; };
    const auto written = [&] {
        if (!ok(writer.Open(path, 0))) return false;
        const framework::DateTime now = framework::localDateTime();
        if (!ok(writer.SetDateTimeOriginal(now)) || !ok(writer.SetDateTimeDigitized(now)) ||
            !ok(writer.SetMake(kCameraMake)) || !ok(writer.SetModel(kCameraModel)) ||
            !ok(writer.SetSoftware(kCameraModel)) ||
            !ok(writer.SetResolution(kResolution, kResolution, kResolutionDenominator)))
            return false;
        if (withTags && !description_.empty() && !ok(writer.SetImageDescription(description_))) return false;
        if (withTags && !gpsLongitude_.empty() && !gpsLatitude_.empty() &&
            !ok(writer.SetGps(gpsLongitude_, gpsLatitude_)))
            return false;
        return ok(writer.WriteImage(devsync::PackedDib24(picture))) && ok(writer.Close());
    };
    return written() || fail(Failure::Picture, writer.SystemError(), path);
}

bool CDscMapGenerator::fail(Failure::Kind kind, int systemError, const std::string& path) {
    failure_ = {.kind = kind, .systemError = systemError, .path = path};
    return false;
}

bool CDscMapGenerator::Generate(const std::string& setFolder, SaveProgress* progress) {
    failure_ = {};
    if (!package_.IsLoaded()) return fail(Failure::Tile, 0, {});
    // Made here first, so that a refusal keeps the system's reason.
    std::error_code made;
    std::filesystem::create_directories(std::filesystem::path(setFolder), made);
    if (made) return fail(Failure::Folder, made.value(), setFolder);
    devsync::DcfMapSet set;
    if (set.Open(setFolder, devsync::kMapSetCreate) != devsync::kMapSetOk) return fail(Failure::Folder, 0, setFolder);
    QImage picture(kCameraPictureWidth, kCameraPictureHeight, QImage::Format_RGB888);
    if (picture.isNull()) return false;
    const std::string titlePath = set.TitlePicturePath();
    auto saving = [](const std::string& path) {
        return QString::fromUtf8(kSaveTextFormat).arg(qs(std::filesystem::path(path).filename().string())).toStdString();
    };
    if (progress) progress->Open(kCameraProgressCaption, 0, PictureCount() - 1, 1, saving(titlePath));
    struct CloseProgress {
        SaveProgress* p;
        ~CloseProgress() {
            if (p) p->Close();
        }
    } closeProgress{progress};

    if (!writePicture(titlePath, picture_, false)) return false;
    TileVisit visit;
    visit.name = [&](int k, int column, int row) { return set.TilePicturePath(k, column, row); };
    visit.before = [&](const std::string& path) {
        if (!progress) return true;
        progress->SetText(saving(path));
        progress->Step();
        if (progress->CancelRequested() && progress->ConfirmCancel()) return fail(Failure::Cancelled, 0, {});
        return true;
    };
    visit.picture = [&](const std::string& path, const QImage& tile, bool first) { return writePicture(path, tile, first); };
    if (forEachTilePicture(picture, visit)) return true;
    // Neither a cancel nor a picture: a tile the package did not give.
    if (failure_.kind == Failure::None) fail(Failure::Tile, 0, package_.Path().string());
    return false;
}

bool CDscMapGenerator::forEachTilePicture(QImage& picture, const TileVisit& visit) {
    const uint16_t mask = package_.LevelMask();
    const QImage strip = Strip();
    const MapRange& r = package_.Header().range;
    bool first = true;
    for (int level = coarsest_; level <= kFinestLevel; ++level) {
        if (!(mask & (1u << level))) continue;
        const int k = level - coarsest_;
        int32_t tw = 0, th = 0;
        package_.GetTileSpan(level, tw, th);
        for (int row = 0; int64_t{r.north} - int64_t{row} * th > r.south; ++row) {
            const int32_t north = static_cast<int32_t>(int64_t{r.north} - int64_t{row} * th);
            for (int column = 0; int64_t{r.west} + int64_t{column} * tw < r.east; ++column) {
                const int32_t west = static_cast<int32_t>(int64_t{r.west} + int64_t{column} * tw);
                const std::string path = visit.name ? visit.name(k, column, row) : std::string();
                if (visit.before && !visit.before(path)) return false;
                CMapImage tile;
                if (package_.ReadTile(level, west, north - th, tile) != kPackageOk) return false;
                picture.fill(Qt::white);
                {
                    QPainter painter(&picture);
                    const QImage content = tile.Image();
                    if (content.size() == kContentRect.size())
                        painter.drawImage(0, 0, content);
                    else
                        painter.drawImage(kContentRect, content);
                    painter.drawImage(0, kCameraContentHeight, strip);
                }
                if (!visit.picture(path, picture, first)) return false;
                first = false;
            }
        }
    }
    return true;
}

namespace {

// The card's own MAP folder: named so, a real folder, right in the card's root.
bool isCardsMapFolder(const std::string& cardRoot, const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!text::equalsIgnoreAsciiCase(folder.filename().string(), "MAP") || fs::is_symlink(folder, ec) ||
        !fs::is_directory(folder, ec))
        return false;
    const fs::path root = fs::canonical(fs::path(cardRoot), ec);
    if (ec) return false;
    const fs::path parent = fs::canonical(folder.parent_path(), ec);
    return !ec && parent == root;
}

}  // namespace

bool CDscMapGenerator::GenerateInto(const std::string& cardRoot, const std::string& setFolder, SaveProgress* progress) {
    namespace fs = std::filesystem;
    fs::path set = fs::path(setFolder).lexically_normal();
    if (!set.has_filename()) set = set.parent_path();
    const fs::path mapFolder = set.parent_path();
    std::error_code ec;
    const bool mapFolderWasThere = fs::exists(fs::symlink_status(mapFolder, ec));
    if (Generate(setFolder, progress)) return true;
    // A half-written set the camera would list as a map: one that stays is the user's to remove.
    if (devsync::DcfMapSet::RemoveSetFolder(cardRoot, setFolder) == devsync::kMapSetCannotCreate)
        failure_.leftBehind = setFolder;
    // fs::remove takes an empty folder only: a MAP folder something else was put in meanwhile stays.
    // write-check remove: the MAP folder this run made, only while empty; the failed run is answered
    if (!mapFolderWasThere && isCardsMapFolder(cardRoot, mapFolder)) fs::remove(mapFolder, ec);
    return false;
}

}  // namespace chartsetupce
