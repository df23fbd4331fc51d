#pragma once
// Icon handles: a counted reference to an icon's image. A copy shares the image and the last copy
// frees it, so a handle a library keeps in a table of its own and a handle it hands to a caller are
// both safe, whether or not the caller lets it go. The image never changes once a handle holds it.
#include "torvekcomgui_export.h"

#include <QImage>
#include <QSize>

#include <cstdint>
#include <memory>
#include <span>

namespace com {

class TORVEKCOMGUI_EXPORT IconHandle {
public:
    // The null handle: no icon.
    IconHandle() = default;
    // A handle of a copy of the image, as ARGB32; null for a null image or one whose width or height
    // is above kMaxIconSide (icon_resource.h).
    explicit IconHandle(const QImage& image);
    // From an icon resource image or the first image of an icon file; null when the bytes are
    // damaged.
    static IconHandle fromResource(std::span<const uint8_t> bytes);
    // From the bytes a database keeps for an icon (imageOfStoredIcon).
    static IconHandle fromStoredIcon(std::span<const uint8_t> bytes);
    static IconHandle fromIconFile(std::span<const uint8_t> bytes);

    bool isNull() const { return !shared_; }
    explicit operator bool() const { return static_cast<bool>(shared_); }
    // The icon's image; a null image for the null handle.
    QImage image() const;
    // The icon's width and height in pixels; (0, 0) for the null handle.
    QSize size() const;
    // True when both name the same image (two null handles are equal).
    bool operator==(const IconHandle& other) const { return shared_ == other.shared_; }

    // How many images handles hold in the whole process (for tests that watch them go).
    static int liveImages();

private:
    struct Shared;
    std::shared_ptr<const Shared> shared_;
};

}  // namespace com
