// The OLE-object field item: field values in and out, pictures made into static objects, the
// picture drawn, the archive body.
#include "cardkit/ole_field_item.h"

#include "platform/com/gui/packed_dib.h"
#include "platform/com/safearray.h"
#include "platform/framework/archive.h"
#include "platform/ui/file_filter.h"
#include "platform/ui/message_box.h"
#include "platform/ui/runners.h"
#include "reclib/olefield/ole1_stream.h"
#include "reclib/olefield/ole_field.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QMimeData>
#include <QPainter>
#include <QStringList>

#include <algorithm>

namespace cardkit {

namespace {

// Turns OLE field values into drawable objects, and pictures into new field values. Record values,
// images, clipboard data and archive bodies all pass through Decode, which sets the bytes, class
// name, picture and extents together so that they describe the same object. A new picture takes
// the long way round: it is packed as a DIB, wrapped in an OLE 1.0 stream and a field value, and
// then decoded like a stored one. Decode leaves the item untouched on failure, so callers that
// must end up empty call Release first.
constexpr int kHimetricPerInch = 2540;
constexpr int kScreenDpi = 96;
// Archive bodies are read in pieces: a damaged count cannot ask for more memory than the archive holds.
constexpr std::size_t kReadChunk = 64 * 1024;

// HIMETRIC of an image's side from its resolution (the screen's when it tells none).
int32_t himetricOf(int pixels, int dotsPerMeter) {
    // At the screen's resolution 96 pixels give 96 * 2540 / 96 = 2540, one inch.
    if (dotsPerMeter <= 0) return static_cast<int32_t>(int64_t{pixels} * kHimetricPerInch / kScreenDpi);
    // A metre is 100000 HIMETRIC: 300 pixels at 11811 dots per metre give 2540. The 64-bit product
    // matters, since 32 bits would overflow from 21475 pixels on.
    return static_cast<int32_t>(int64_t{pixels} * 100000 / dotsPerMeter);
}

// A Bitmap16's rows as an image: one bit (0 black, 1 white), 24 or 32 bits a pixel.
QImage imageOfBitmap16(const olefield::Bitmap16& b) {
    QImage::Format format = QImage::Format_Invalid;
    switch (b.bitsPixel) {
    case 1: format = QImage::Format_Mono; break;
    case 24: format = QImage::Format_BGR888; break;
    case 32: format = QImage::Format_RGB32; break;
    // A null image is no error to Decode: the object is kept and drawn as a frame with its class
    // name.
    default: return {};
    }
    if (b.planes > 1) return {};
    QImage image(b.width, b.height, format);
    // QImage is null for an empty size or a failed allocation, and the row copy below needs real
    // scan lines.
    if (image.isNull()) return {};
    if (format == QImage::Format_Mono) image.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    // The two row lengths can differ, as QImage pads rows to 32 bits. A 24-bit row of 3 pixels may
    // take 10 bytes in the source and takes 12 in the image; copying the smaller count stays
    // inside both rows.
    const std::size_t rowBytes = std::min<std::size_t>(b.widthBytes, static_cast<std::size_t>(image.bytesPerLine()));
    for (int y = 0; y < b.height; ++y)
        std::copy_n(b.bits.data() + std::size_t(y) * b.widthBytes, rowBytes, image.scanLine(y));
    return image;
}

// The packed DIB of an image: Qt's bitmap file less its 14-byte file header.
std::vector<uint8_t> packedDibOf(const QImage& image) {
    QByteArray file;
    QBuffer buffer(&file);
    buffer.open(QIODevice::WriteOnly);
    const QImage opaque = image.hasAlphaChannel() ? image.convertToFormat(QImage::Format_RGB32) : image;
    // The size test keeps the range below from starting past its end; an empty result tells
    // CreateFromImage that packing failed.
    if (!opaque.save(&buffer, "BMP") || file.size() <= static_cast<int>(olefield::kBitmapFileHeaderSize)) return {};
    return {reinterpret_cast<const uint8_t*>(file.constData()) + olefield::kBitmapFileHeaderSize,
            reinterpret_cast<const uint8_t*>(file.constData()) + file.size()};
}

}  // namespace

const framework::ClassInfo COleFieldItem::classCOleFieldItem{
    "COleFieldItem", 0, 0, [] { return std::static_pointer_cast<framework::Serializable>(std::make_shared<COleFieldItem>()); }};

const framework::ClassInfo CTKOleClientItem::classCTKOleClientItem{
    "CTKOleClientItem", 0, 0,
    [] { return std::static_pointer_cast<framework::Serializable>(std::make_shared<CTKOleClientItem>()); }};

COleFieldItem::COleFieldItem() = default;

COleFieldItem::COleFieldItem(CTKCardDoc* document) : document_(document) {}

COleFieldItem::~COleFieldItem() = default;

// Returns null on success, otherwise the message text. The members are assigned only after the
// last error exit, so a value that does not read leaves the previous object whole. Taking the
// value by copy lets the bytes be moved into the item at the end.
const char* COleFieldItem::Decode(std::vector<uint8_t> value) {
    const auto read = olefield::ReadFieldValue(value);
    if (!read.value) return read.error;
    const auto stream = olefield::ReadOle1Stream(read.value->object);
    if (!stream) return kMsgErrorConvertingStream;
    const olefield::Ole1Presentation& p = stream->presentation;
    QImage image;
    if (p.kind == olefield::PresentationKind::dib) {
        image = com::imageOfPackedDib(p.data);
    } else if (p.kind == olefield::PresentationKind::bitmap) {
        if (const auto bitmap = olefield::ReadBitmap16(p.data)) image = imageOfBitmap16(*bitmap);
    }
    // Extents above INT32_MAX are capped, as the plain cast would make them negative: 0xFFFFFFFF
    // becomes 2147483647, not -1.
    int32_t cx = static_cast<int32_t>(std::min<uint32_t>(p.width, INT32_MAX));
    int32_t cy = static_cast<int32_t>(std::min<uint32_t>(p.height, INT32_MAX));
    // If either side is missing, both are computed from the picture, so the pair keeps one source.
    // Without a picture the stored numbers stay.
    if (!image.isNull() && (cx == 0 || cy == 0)) {
        cx = himetricOf(image.width(), image.dotsPerMeterX());
        cy = himetricOf(image.height(), image.dotsPerMeterY());
    }
    // The field header's ProgID wins; the stream's class name fills in when the header has none.
    progId_ = read.value->progId.empty() ? stream->className : read.value->progId;
    picture_ = image.isNull() ? nullptr : std::make_unique<QImage>(std::move(image));
    extentX_ = cx;
    extentY_ = cy;
    // The original bytes are kept rather than rebuilt from the picture, which lets
    // WriteItemToLongBinary return them unchanged.
    value_ = std::move(value);
    return nullptr;
}

bool COleFieldItem::ReadItemFromLongBinary(std::span<const uint8_t> value) {
    // Needed because Decode keeps the old object on failure, while this method must leave none.
    Release();
    if (const char* error = Decode({value.begin(), value.end()})) {
        ui::messageBox(error, ui::Buttons::Ok);
        return false;
    }
    return true;
}

bool COleFieldItem::WriteItemToLongBinary(std::vector<uint8_t>& value) const {
    if (value_.empty()) return false;
    value = value_;
    return true;
}

bool COleFieldItem::CreateFromImage(const QImage& image) {
    if (image.isNull()) return false;
    const std::vector<uint8_t> dib = packedDibOf(image);
    if (dib.empty()) return false;
    const auto cx = static_cast<uint32_t>(himetricOf(image.width(), image.dotsPerMeterX()));
    const auto cy = static_cast<uint32_t>(himetricOf(image.height(), image.dotsPerMeterY()));
    const auto stream = olefield::MakeStaticDibStream(dib, cx, cy);
    // Decoding the new value fills the picture and extents just as a later read from the record
    // would. On failure the item keeps the object it had.
    return Decode(olefield::MakeFieldValue(kStaticPictureName, kStaticPictureProgId, stream)) == nullptr;
}

bool COleFieldItem::CreateFromFile(const std::string& path) {
    QImageReader reader(QString::fromStdString(path));
    // A file that cannot be read yields a null image, which CreateFromImage answers with false.
    return CreateFromImage(reader.read());
}

namespace {

// Pictures other programs offer come as encoded files under their MIME type ("image/png", ...).
QImage encodedImageOf(const QMimeData& data) {
    for (const QString& format : data.formats()) {
        if (!format.startsWith(QLatin1String("image/"))) continue;
        const QImage image = QImage::fromData(data.data(format));
        // The first format that decodes wins; one that Qt cannot read is passed over for the next.
        if (!image.isNull()) return image;
    }
    return {};
}

bool offersImage(const QMimeData& data) {
    if (data.hasImage()) return true;
    for (const QString& format : data.formats())
        if (format.startsWith(QLatin1String("image/"))) return true;
    return false;
}

}  // namespace

bool COleFieldItem::CanCreateFromData(const QMimeData* data) {
    // Looks only at the offered formats and decodes nothing, so CreateFromData can still fail
    // after a true here.
    return data && (data->hasFormat(kOleObjectFormat) || offersImage(*data));
}

bool COleFieldItem::CreateFromData(const QMimeData& data) {
    // An object of ours keeps its bytes; a value that does not read falls back to the picture.
    if (data.hasFormat(kOleObjectFormat)) {
        const QByteArray bytes = data.data(kOleObjectFormat);
        if (Decode({bytes.begin(), bytes.end()}) == nullptr) return true;
    }
    // A ready image is tried before the encoded ones; if it turns out null, the encoded formats
    // still get their chance.
    if (data.hasImage() && CreateFromImage(qvariant_cast<QImage>(data.imageData()))) return true;
    return CreateFromImage(encodedImageOf(data));
}

void COleFieldItem::CopyToData(QMimeData& data) const {
    if (value_.empty()) return;
    // The size is passed explicitly because the value is binary and may contain zero bytes.
    data.setData(kOleObjectFormat, QByteArray(reinterpret_cast<const char*>(value_.data()), static_cast<qsizetype>(value_.size())));
    if (picture_) data.setImageData(*picture_);
}

// Copies the object but not document_, so the item stays with its own document. The picture gets
// its own QImage, as each item owns the one it points to.
void COleFieldItem::CloneFrom(const COleFieldItem& other) {
    value_ = other.value_;
    progId_ = other.progId_;
    picture_ = other.picture_ ? std::make_unique<QImage>(*other.picture_) : nullptr;
    extentX_ = other.extentX_;
    extentY_ = other.extentY_;
}

void COleFieldItem::Release() {
    value_.clear();
    progId_.clear();
    picture_.reset();
    extentX_ = extentY_ = 0;
}

void COleFieldItem::Draw(QPainter& painter, const QRect& target) const {
    if (picture_) {
        painter.drawImage(target, *picture_);
        return;
    }
    // An object drawn by its own program (a metafile, or nothing stored): a frame naming its class.
    painter.save();
    // A pen of width 0 is cosmetic in Qt: the frame stays one pixel wide at any painter scale.
    painter.setPen(QPen(Qt::gray, 0));
    painter.setBrush(Qt::NoBrush);
    // drawRect with a pen reaches one pixel beyond the given width and height, so a target 100
    // wide is drawn as 99 to stay inside it.
    painter.drawRect(target.adjusted(0, 0, -1, -1));
    painter.setPen(Qt::black);
    painter.drawText(target, Qt::AlignCenter | Qt::TextWordWrap, QString::fromStdString(progId_));
    painter.restore();
}

void COleFieldItem::serialize(framework::Archive& ar) {
    if (ar.isStoring()) {
        // An item without an object writes just the count 0, which loading turns back into an
        // empty item.
        ar << static_cast<uint32_t>(value_.size());
        if (!value_.empty()) ar.write(value_.data(), value_.size());
        return;
    }
    uint32_t count = 0;
    ar >> count;
    std::vector<uint8_t> value;
    while (value.size() < count) {
        // A count of 150000 is read as 65536, 65536 and 18928 bytes, the buffer growing by one
        // piece before each read.
        const std::size_t piece = std::min<std::size_t>(kReadChunk, count - value.size());
        const std::size_t at = value.size();
        value.resize(at + piece);
        ar.read(value.data() + at, piece);
    }
    // Comes after the whole body is in, so an exception while reading leaves the old object. It
    // also empties the item for a count of 0 or a body that Decode refuses.
    Release();
    // A body that does not read is an object lost, not a damaged form: the rest still loads.
    if (!value.empty()) Decode(std::move(value));
}

bool VariantToLongBinary(const com::Variant& value, std::vector<uint8_t>& bytes) {
    // The type must match exactly: a by-reference array or one with another element type is
    // refused.
    if (value.vt != (com::VT_ARRAY | com::VT_UI1) || !value.parray) return false;
    std::vector<uint8_t> copy = com::SafeArray::copyOf(value.parray).bytes();
    if (copy.empty()) return false;
    // Reached only with at least one byte, so the caller's buffer is untouched whenever the result
    // is false.
    bytes = std::move(copy);
    return true;
}

com::Variant LongBinaryToVariant(std::span<const uint8_t> bytes) { return com::Variant(com::SafeArray::fromBytes(bytes)); }

std::string ChooseOpenFile(QWidget* parent, const char* title, const char* filter, const char* defaultExtension) {
    return ui::chooseFile({.title = title, .filter = filter, .defaultSuffix = defaultExtension, .owner = parent});
}

}  // namespace cardkit
