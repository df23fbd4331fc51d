/*
 * Holds an image, and for icons the icon handle as well, as an automation picture, and lists the
 * image and its colour table under integer ids while the object lives. Construction and loading
 * enter a picture in that shared table; destruction and reloading take it out, all under the
 * table's mutex. The exported functions reach an image in two ways: by querying the object for a
 * private interface, or by looking up an id. Saving picks the data format from the icon handle,
 * loading from the leading bytes of the data.
 */
#include "platform/com/gui/ole_picture.h"

#include "platform/com/class_factory.h"
#include "platform/com/class_registry.h"
#include "platform/com/gui/icon_resource.h"
#include "platform/com/persist.h"

#include <QBuffer>

#include <cmath>
#include <cstring>
#include <map>
#include <mutex>

namespace com {
namespace {

// Lets this library reach a picture's image without going through a number.
struct IPictureImage : IUnknown {
    // An object that does not answer to this id was not made by this class; the query then fails
    // and the helpers below return a null result.
    static constexpr IID iid = guid("{6C1D7E52-0B8A-4C3E-9F21-5A7E3D4B2C10}");
    virtual QImage image() const = 0;
    virtual IconHandle icon() const = 0;
};

class StdPicture;

// Handle and palette ids of live pictures.
struct HandleTable {
    std::mutex mutex;
    // One counter serves both maps, so an image and a palette do not share an id: a first picture
    // with a colour table takes 256 and 257. Starting above 0 leaves 0 to mean none.
    int32_t next = 0x100;
    // QImage shares its pixels between copies, so an entry does not duplicate the picture's
    // memory.
    std::map<int32_t, QImage> images;  // by Handle
    std::map<int32_t, QList<QRgb>> palettes;  // by hPal
};
// Created on first use, so static constructors elsewhere can already make pictures, and not
// deleted, so pictures destroyed at process exit can still take their ids out.
HandleTable& handles() {
    static HandleTable* t = new HandleTable;
    return *t;
}

class StdPicture : public Object<StdPicture, IPictureDisp, IPictureImage, PersistStreamArchive> {
public:
    StdPicture() = default;
    // copy() detaches the pixels, so the picture does not depend on the caller's image or on a
    // buffer that image may wrap.
    explicit StdPicture(const QImage& image) { assign(image.copy()); }
    explicit StdPicture(const IconHandle& icon) { assignIcon(icon); }
    ~StdPicture() override { release(); }

    QImage image() const override { return image_; }
    IconHandle icon() const override { return icon_; }

    int32_t handle() const { return handle_; }
    int32_t hPal() const { return hpal_; }
    // An icon picture holds an image too, so the icon handle is what separates the two types.
    int16_t type() const { return image_.isNull() ? PICTYPE_NONE : icon_ ? PICTYPE_ICON : PICTYPE_BITMAP; }
    int32_t width() const { return image_.isNull() ? 0 : himetricOf(image_.width(), image_.dotsPerMeterX()); }
    int32_t height() const { return image_.isNull() ? 0 : himetricOf(image_.height(), image_.dotsPerMeterY()); }

    void serialize(framework::Archive& ar) override {
        static const char kMagic[4] = {'l', 't', 0, 0};
        if (ar.isStoring()) {
            // Encoded in memory first, because the byte count precedes the data and because a
            // failed encoding then throws before anything is written. An empty picture leaves this
            // empty and is stored with count 0.
            QByteArray data;
            if (icon_) {
                const std::vector<uint8_t> file = iconFileOf(image_);
                if (file.empty()) throw framework::ResourceException("icon cannot be encoded");
                data = QByteArray(reinterpret_cast<const char*>(file.data()), static_cast<qsizetype>(file.size()));
            } else if (!image_.isNull()) {
                QBuffer buffer(&data);
                buffer.open(QIODevice::WriteOnly);
                if (!image_.save(&buffer, "BMP")) throw framework::ResourceException("picture cannot be encoded");
            }
            ar.write(kMagic, 4);
            ar << static_cast<uint32_t>(data.size());
            ar.write(data.constData(), static_cast<std::size_t>(data.size()));
        } else {
            char magic[4];
            ar.read(magic, 4);
            if (std::memcmp(magic, kMagic, 4) != 0)
                throw framework::ArchiveException(framework::ArchiveError::BadClass, {}, "not a picture");
            uint32_t size = 0;
            ar >> size;
            // The count comes from the stream: read in pieces rather than trust it for one allocation.
            QByteArray data;
            char chunk[65536];
            // A count of 70000 is read as 65536 and then 4464 bytes; a count of 0 skips the loop.
            for (uint32_t left = size; left > 0;) {
                uint32_t n = std::min<uint32_t>(left, sizeof chunk);
                ar.read(chunk, n);
                data.append(chunk, n);
                left -= n;
            }
            const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(data.constData()),
                                                 static_cast<std::size_t>(data.size()));
            // Tested before the general image loader so that an icon comes back as an icon, with
            // its handle, and not as a plain bitmap.
            if (isIconFile(bytes)) {
                // Decoded before release(), so unreadable data throws while the old picture and
                // its ids are still in place.
                IconHandle icon = IconHandle::fromIconFile(bytes);
                if (!icon) throw framework::ArchiveException(framework::ArchiveError::Generic, {}, "icon data unreadable");
                release();
                assignIcon(icon);
                return;
            }
            QImage loaded;
            // With count 0 the image stays null, which is how a saved empty picture loads.
            if (size > 0 && !loaded.loadFromData(data))
                throw framework::ArchiveException(framework::ArchiveError::Generic, {}, "picture data unreadable");
            // assign() overwrites the ids without erasing their entries and returns early for a
            // null image, so the old ones have to be taken out first.
            release();
            assign(loaded);
        }
    }

    static constexpr ClassInfo classInfo{
        .clsid = CLSID_StdPicture, .name = "StdPicture", .interfaceName = "Picture", .description = "Standard Picture"};
    static constexpr auto members = com::members(property(DISPID_PICT_HANDLE, "Handle", &StdPicture::handle),
                                                 property(DISPID_PICT_HPAL, "hPal", &StdPicture::hPal),
                                                 property(DISPID_PICT_TYPE, "Type", &StdPicture::type),
                                                 property(DISPID_PICT_WIDTH, "Width", &StdPicture::width),
                                                 property(DISPID_PICT_HEIGHT, "Height", &StdPicture::height));

private:
    // An icon file's directory head: reserved 0, type 1.
    static bool isIconFile(std::span<const uint8_t> b) {
        // The size test has to come first, since the data may be empty or shorter than the four
        // bytes compared.
        return b.size() >= 4 && b[0] == 0 && b[1] == 0 && b[2] == 1 && b[3] == 0;
    }
    void assignIcon(const IconHandle& icon) {
        icon_ = icon;
        assign(icon.image());
    }
    // Expects a picture holding no ids: a new object or one just released. A null image returns
    // before ids are taken, so both stay 0.
    void assign(const QImage& image) {
        image_ = image;
        if (image_.isNull()) return;
        HandleTable& t = handles();
        std::lock_guard lock(t.mutex);
        handle_ = t.next++;
        t.images[handle_] = image_;
        // Direct-colour images have no colour table and so keep a palette id of 0.
        if (!image_.colorTable().isEmpty()) {
            hpal_ = t.next++;
            t.palettes[hpal_] = image_.colorTable();
        }
    }
    // Also works on an empty picture: ids start at 0x100, so erasing 0 finds nothing.
    void release() {
        HandleTable& t = handles();
        std::lock_guard lock(t.mutex);
        t.images.erase(handle_);
        t.palettes.erase(hpal_);
        handle_ = hpal_ = 0;
        image_ = QImage();
        icon_ = IconHandle();
    }

    QImage image_;
    IconHandle icon_;  // set for an icon picture, which shares the icon's image
    int32_t handle_ = 0;
    int32_t hpal_ = 0;
};

struct PictureRegistration {
    PictureRegistration() {
        uint32_t cookie = 0;
        CoRegisterClassObject(CLSID_StdPicture, makeClassFactory<StdPicture>().get(), CLSCTX_INPROC_SERVER, 0, &cookie);
    }
} pictureRegistration;

}  // namespace

// An inch is 2540 HIMETRIC units and a metre 100000. Without a resolution 3 pixels give 79.375,
// rounded to 79; at 3780 dots per metre 5 pixels give 132.
int32_t himetricOf(int pixels, int dotsPerMeter) {
    if (dotsPerMeter <= 0) return static_cast<int32_t>(std::lround(pixels * 2540.0 / 96.0));
    return static_cast<int32_t>(std::lround(pixels * 100000.0 / dotsPerMeter));
}

Ptr<IPictureDisp> createPicture(const QImage& image) {
    auto p = make<StdPicture>(image);
    return Ptr<IPictureDisp>(p->as<IPictureDisp>());
}

Ptr<IPictureDisp> createIconPicture(const IconHandle& icon) {
    auto p = make<StdPicture>(icon);
    return Ptr<IPictureDisp>(p->as<IPictureDisp>());
}

IconHandle iconOfPicture(IUnknown* picture) {
    if (!picture) return {};
    Ptr<IPictureImage> access = Ptr<IUnknown>(picture).query<IPictureImage>();
    // A bitmap picture answers the query as well, but its icon handle is null.
    return access ? access->icon() : IconHandle();
}

QImage pictureImage(IUnknown* picture) {
    if (!picture) return {};
    Ptr<IPictureImage> access = Ptr<IUnknown>(picture).query<IPictureImage>();
    return access ? access->image() : QImage();
}

// The result is a QImage of its own sharing the pixels, so it stays usable after the lock is gone
// and the picture is destroyed.
QImage imageOfHandle(int32_t handle) {
    HandleTable& t = handles();
    std::lock_guard lock(t.mutex);
    auto it = t.images.find(handle);
    return it == t.images.end() ? QImage() : it->second;
}

QList<QRgb> paletteOfHandle(int32_t hPal) {
    HandleTable& t = handles();
    std::lock_guard lock(t.mutex);
    auto it = t.palettes.find(hPal);
    return it == t.palettes.end() ? QList<QRgb>() : it->second;
}

// The copy is a new object with ids of its own. An empty picture passes the query and yields
// another empty picture, not null.
Ptr<IPictureDisp> copyPicture(IUnknown* picture) {
    if (!picture) return nullptr;
    Ptr<IPictureImage> access = Ptr<IUnknown>(picture).query<IPictureImage>();
    if (!access) return nullptr;
    // An icon's image never changes, so the copy shares it; createPicture copies the pixels and the colour table.
    if (IconHandle icon = access->icon()) return createIconPicture(icon);
    return createPicture(access->image());
}

}  // namespace com
