/*
 * Holds a picture in a map rectangle and draws it with optional transparency. The loaders decode
 * into a CGraphicHandler and end in adopt, which replaces the old content, derives the rectangle
 * from the pixel counts and then builds the mask. Painting takes two passes, DrawMask before
 * DrawImage, and both ask useMask so that they agree on whether the mask applies. Archives nest by
 * level: a class writes its own tag and fields, then its base level, while reading starts just
 * after the tag.
 */
#include "geostore/shapes/bitmap.h"

#include "geostore/model/mom_tag.h"
#include "geostore/mul_div.h"
#include "geostore/shapes/picture_variant.h"
#include "geostore/tk_numeric.h"
#include "platform/framework/little_endian.h"

#include <algorithm>
#include <climits>

using geostore::kMomVersion10;
using framework::tagLE;

namespace {
// Runs during static initialisation, so the tag is tied to its factory without an explicit call;
// the constant only gives the lambda a place to run.
const bool bitmapRegistered = [] {
    CMomObject::SetMomObjectFactory(tagLE("OBHD"), &CMomBitmapHandler::CreateObject);
    return true;
}();

constexpr COLORREF kPaletteBlack = 0x02000000;
constexpr COLORREF kPaletteWhite = 0x02FFFFFF;

// Gives the copy a handler of its own, so changing one object's picture leaves the other alone;
// null stays null.
std::unique_ptr<CGraphicHandler> copyOf(const std::unique_ptr<CGraphicHandler>& g) {
    return g ? std::make_unique<CGraphicHandler>(*g) : nullptr;
}

// The length word is written in every case. A missing picture and one that fails to encode both
// become 0, which keeps the fields after it aligned for readPicture.
void writePicture(framework::Archive& ar, const CGraphicHandler* picture) {
    std::vector<uint8_t> bytes;
    if (!picture || picture->SaveMemory(bytes) != CGraphicHandler::kSuccess) bytes.clear();
    ar << static_cast<uint32_t>(bytes.size());
    if (!bytes.empty()) ar.write(bytes.data(), bytes.size());
}

// Null comes back both for length 0 and for bytes that do not decode. In the second case all n
// bytes have been consumed, so the next field is still read from the right place.
std::unique_ptr<CGraphicHandler> readPicture(framework::Archive& ar) {
    uint32_t n = 0;
    ar >> n;
    if (n == 0) return nullptr;
    // The length comes from the file: grow with the bytes actually there, never by the word alone.
    std::vector<uint8_t> bytes;
    // Reads in steps of 65536 bytes: n = 150000 takes 65536, 65536 and 18928. The buffer is never
    // more than one step larger than what has been read.
    for (uint32_t done = 0; done < n;) {
        const uint32_t chunk = std::min<uint32_t>(n - done, 1u << 16);
        bytes.resize(done + chunk);
        ar.read(bytes.data() + done, chunk);
        done += chunk;
    }
    auto picture = std::make_unique<CGraphicHandler>();
    if (picture->LoadBitmapMemory(bytes.data(), static_cast<int32_t>(n)) != CGraphicHandler::kSuccess) return nullptr;
    return picture;
}
}  // namespace

GEOSTORE_IUNKNOWN_MEMBERS_IMPL(CMomBitmap)
GEOSTORE_IUNKNOWN_MEMBERS_IMPL(CMomBitmapHandler)

// ---- CMomBitmap --------------------------------------------------------------------------------

bool CMomBitmap::IsFixed() const {
    // False also covers a missing rectangle or size, so it does not prove that the size is
    // variable.
    return rect_ && rect_->GetSize() && rect_->GetSize()->GetMomName() == tagLE("SZLO");
}

// Swaps in a new rectangle with the same anchor and placement, the size being converted at scale
// s. The anchor gets an extra reference because the new rectangle takes one over while the old one
// still holds its own. The size is copied to a local and the placement read before SetRectangle
// lets the old rectangle go.
void CMomBitmap::ChangeToFixed(int32_t s) {
    if (!rect_ || !rect_->GetAnchor() || !rect_->GetSize()) return;
    CMomPoint* anchor = rect_->GetAnchor();
    anchor->AddRef();
    const CMomLometricSize size = rect_->GetSize()->GetLometricSize(s);
    SetRectangle(new CMomRectangle(anchor, new CMomLometricSize(size.width, size.height), rect_->GetPlacement()));
}

void CMomBitmap::ChangeToVariable(int32_t s) {
    if (!rect_ || !rect_->GetAnchor() || !rect_->GetSize()) return;
    CMomPoint* anchor = rect_->GetAnchor();
    anchor->AddRef();
    const CMomSize256 size = rect_->GetSize()->GetSize256(s);
    SetRectangle(new CMomRectangle(anchor, new CMomSize256(size.width, size.height), rect_->GetPlacement()));
}

void CMomBitmap::ChangeSize(int32_t from, int32_t to) {
    if (rect_ && rect_->GetSize()) rect_->ChangeSize(from, to);
}

uint32_t CMomBitmap::GetMomName() const { return tagLE("OBMP"); }

// This level has no fields of its own and only wraps the rectangle level; derived classes call it
// for the base part of their archives.
void CMomBitmap::serializeBitmapLevel(framework::Archive& ar) {
    serializeBareLevel(ar, kMomVersion10, [&] { serializeRectangleLevel(ar); });
}

void CMomBitmap::Serialize(framework::Archive& ar) { serializeBitmapLevel(ar); }

// ---- CMomBitmapHandler --------------------------------------------------------------------------

CMomBitmapHandler::CMomBitmapHandler(const CMomBitmapHandler& o)
    : Derive(o), image_(copyOf(o.image_)), mask_(copyOf(o.mask_)) {}

// The base call goes straight to CMomRectangleObject because CMomBitmap declares no data members
// that would need copying.
CMomBitmapHandler& CMomBitmapHandler::operator=(const CMomBitmapHandler& o) {
    if (this == &o) return *this;
    image_ = copyOf(o.image_);
    mask_ = copyOf(o.mask_);
    CMomRectangleObject::operator=(o);
    return *this;
}

uint32_t CMomBitmapHandler::GetStaticName() { return tagLE("OBHD"); }
uint32_t CMomBitmapHandler::GetMomName() const { return GetStaticName(); }
CMomObject* CMomBitmapHandler::CreateObject() { return new CMomBitmapHandler(); }
CMomObject* CMomBitmapHandler::Clone() const { return new CMomBitmapHandler(*this); }

// Summed in 64 bits and capped at INT32_MAX: a 20000 x 20000 picture at 32 bits takes 1.6 billion
// bytes, and with a mask of the same size the total no longer fits the result.
int32_t CMomBitmapHandler::GetBytes() const {
    int64_t bytes = sizeof(*this);
    for (const auto* g : {image_.get(), mask_.get()})
        if (g && g->IsAllocated()) bytes += static_cast<int64_t>(sizeof(CGraphicHandler)) + g->image().sizeInBytes();
    return static_cast<int32_t>(std::min<int64_t>(bytes, INT32_MAX));
}

com::Variant CMomBitmapHandler::GetObject() {
    if (!image_ || !image_->IsAllocated()) return com::Variant();
    // The picture reports the object's paper size: one pixel is 1/96 inch, as at loading.
    QImage image = image_->image();
    // 96 / 0.0254 is 3779.5, rounded to 3780 pixels per metre. The image is a local QImage, which
    // copies on write, so the stored picture keeps its own resolution.
    image.setDotsPerMeterX(3780);
    image.setDotsPerMeterY(3780);
    return geostore::PictureVariantOf(image);
}

bool CMomBitmapHandler::adopt(CMomPoint* anchor, int32_t s, bool variable, std::unique_ptr<CGraphicHandler> image,
                              uint32_t align) {
    // The anchor's reference is handed over: to the new rectangle, or dropped on failure.
    com::Ptr<CMomPoint> given = com::Ptr<CMomPoint>::adopt(anchor);
    // The old content goes before the new picture is checked, so a failed load leaves the object
    // without rectangle, picture or mask.
    SetRectangle(nullptr);
    image_.reset();
    if (!image || !image->IsAllocated()) {
        mask_.reset();
        return false;
    }
    // One pixel is taken as 1/96 inch.
    const int32_t w = geostore::mulDivOrMinusOne(image->GetWidth(), 254, 96);
    // The result is in tenths of a millimetre: 96 pixels give 254, one inch, and 480 pixels give
    // 1270.
    const int32_t h = geostore::mulDivOrMinusOne(image->GetHeight(), 254, 96);
    CMomSize* size = nullptr;
    // The scale matters only here; the loaders for a fixed size pass 0.
    if (variable) {
        const CMomSize256 s256 = CMomLometricSize(w, h).GetSize256(s);
        size = new CMomSize256(s256.width, s256.height);
    } else {
        size = new CMomLometricSize(w, h);
    }
    // The picture must be in place before CreateMaskBitmap, which works on image_.
    image_ = std::move(image);
    SetRectangle(new CMomRectangle(given.detach(), size, align));
    CreateMaskBitmap();
    return true;
}

// A failed decode is passed on as null, so adopt does the clearing and releases the anchor. The
// caller has given up its reference whatever the result.
bool CMomBitmapHandler::Load(CMomPoint* anchor, const std::string& fileName, uint32_t align) {
    auto image = std::make_unique<CGraphicHandler>();
    if (image->LoadFile(fileName, 32) != CGraphicHandler::kSuccess) image.reset();
    return adopt(anchor, 0, false, std::move(image), align);
}

bool CMomBitmapHandler::Load(CMomPoint* anchor, const uint8_t* data, uint32_t size, uint32_t align) {
    auto image = std::make_unique<CGraphicHandler>();
    if (image->LoadBitmapMemory(data, static_cast<int32_t>(size)) != CGraphicHandler::kSuccess) image.reset();
    return adopt(anchor, 0, false, std::move(image), align);
}

bool CMomBitmapHandler::Load(CMomPoint* anchor, int32_t s, const std::string& fileName, uint32_t align) {
    auto image = std::make_unique<CGraphicHandler>();
    if (image->LoadFile(fileName, 32) != CGraphicHandler::kSuccess) image.reset();
    return adopt(anchor, s, true, std::move(image), align);
}

bool CMomBitmapHandler::Load(CMomPoint* anchor, int32_t s, const uint8_t* data, uint32_t size, uint32_t align) {
    auto image = std::make_unique<CGraphicHandler>();
    if (image->LoadBitmapMemory(data, static_cast<int32_t>(size)) != CGraphicHandler::kSuccess) image.reset();
    return adopt(anchor, s, true, std::move(image), align);
}

// Only alpha 0 counts as transparent; a pixel of alpha 1 keeps its colour and is black in the
// mask. If at least one transparent pixel is found, the stored picture is replaced too, without
// its alpha channel.
void CMomBitmapHandler::CreateMaskBitmap() {
    mask_.reset();
    if (!image_ || !image_->IsAllocated() || !image_->image().hasAlphaChannel()) return;
    // Transparent pixels (no opacity at all) become white in the mask and black in the picture.
    QImage picture = image_->image().convertToFormat(QImage::Format_ARGB32);
    QImage mask(picture.size(), QImage::Format_RGB32);
    bool any = false;
    for (int y = 0; y < picture.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
        auto* out = reinterpret_cast<QRgb*>(mask.scanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            const bool clear = qAlpha(row[x]) == 0;
            any = any || clear;
            out[x] = clear ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
            if (clear) row[x] = qRgb(0, 0, 0);
        }
    }
    // An alpha channel without a fully transparent pixel leaves the picture untouched and the mask
    // null, so DrawImage makes a plain copy.
    if (!any) return;
    image_->SetImage(picture.convertToFormat(QImage::Format_RGB32));
    mask_ = std::make_unique<CGraphicHandler>();
    mask_->SetImage(std::move(mask));
}

// At 8 bits or fewer the mask pass is skipped and the picture is copied whole, so its transparent
// parts come out black.
bool CMomBitmapHandler::useMask(const CMomGraphic* g) const { return mask_ && g->GetColorDepth() > 8; }

// ANDs the mask into the map: 0x336699 stays as it is under white and becomes 0 under black, ready
// for DrawImage to OR the picture in.
int CMomBitmapHandler::DrawMask(int32_t s, CMomGraphic* g) {
    if (!g || !rect_ || !useMask(g)) return 1;
    const COLORREF text = g->SetTextColor(kPaletteBlack);
    const COLORREF bk = g->SetBkColor(kPaletteWhite);
    g->PaintImage(s, mask_.get(), rect_.get(), geostore::kSrcAnd);
    g->SetBkColor(bk);
    g->SetTextColor(text);
    return 1;
}

// With a mask this pass relies on DrawMask having run first; OR over uncleared map pixels would
// mix the two colours.
int CMomBitmapHandler::DrawImage(int32_t s, CMomGraphic* g) {
    if (!g || !rect_ || !image_) return 1;
    const COLORREF text = g->SetTextColor(kPaletteBlack);
    const COLORREF bk = g->SetBkColor(kPaletteWhite);
    g->PaintImage(s, image_.get(), rect_.get(), useMask(g) ? geostore::kSrcPaint : geostore::kSrcCopy);
    g->SetBkColor(bk);
    g->SetTextColor(text);
    return 1;
}

void CMomBitmapHandler::Serialize(framework::Archive& ar) {
    if (ar.isStoring()) {
        ar << GetMomName() << kMomVersion10;
        writePicture(ar, image_.get());
        writePicture(ar, mask_.get());
        serializeBitmapLevel(ar);
        return;
    }
    uint32_t version = 0;
    ar >> version;
    if (version == kMomVersion10) {
        image_ = readPicture(ar);
        mask_ = readPicture(ar);
        uint32_t baseTag = 0;
        // serializeBitmapLevel expects to start after its tag when loading, so the tag is taken
        // off here.
        ar >> baseTag;
    }
    serializeBitmapLevel(ar);
}
