/*
 * Holds an icon's image in one immutable, reference-counted object that copies of a handle share.
 * The factories decode bytes to a QImage and pass it to the constructor, so damaged bytes, which
 * decode to a null image, end as a null handle.
 */
#include "platform/com/gui/icon.h"

#include "platform/com/gui/icon_resource.h"

#include <atomic>

namespace com {
namespace {
std::atomic<int> liveCount{0};
}  // namespace

// Copying is deleted because a copied object would lower liveCount on destruction without ever
// having raised it.
struct IconHandle::Shared {
    explicit Shared(QImage i) : image(std::move(i)) { ++liveCount; }
    ~Shared() { --liveCount; }
    Shared(const Shared&) = delete;
    Shared& operator=(const Shared&) = delete;
    const QImage image;
};

IconHandle::IconHandle(const QImage& image) {
    if (image.isNull() || image.width() > kMaxIconSide || image.height() > kMaxIconSide) return;
    // Shared pixels are copied on write, so the caller's image changing later leaves the icon as it is.
    QImage own = image.convertToFormat(QImage::Format_ARGB32);
    // The conversion yields a null image when its memory cannot be allocated; the handle then
    // stays null.
    if (own.isNull()) return;
    shared_ = std::make_shared<const Shared>(std::move(own));
}

IconHandle IconHandle::fromResource(std::span<const uint8_t> bytes) { return IconHandle(imageOfIconResource(bytes)); }
IconHandle IconHandle::fromStoredIcon(std::span<const uint8_t> bytes) { return IconHandle(imageOfStoredIcon(bytes)); }

IconHandle IconHandle::fromIconFile(std::span<const uint8_t> bytes) { return IconHandle(imageOfIconFile(bytes)); }

QImage IconHandle::image() const { return shared_ ? shared_->image : QImage(); }

QSize IconHandle::size() const { return shared_ ? shared_->image.size() : QSize(0, 0); }

int IconHandle::liveImages() { return liveCount.load(); }

}  // namespace com
