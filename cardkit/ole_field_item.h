#pragma once
// COleFieldItem: an OLE object of a card document, kept as the bytes of an OLE-object field value
// (reclib/olefield) and shown by the picture its OLE 1.0 stream carries. There are no object
// servers here: nothing a value names is ever started, and a value read and not replaced is
// written back byte for byte. The card's background picture and the OLE item's object are both of
// this class; CTKOleClientItem is the one an OLE item owns.
#include "cardkit32_export.h"

#include "platform/com/variant.h"
#include "platform/framework/serializable.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

class QImage;
class QMimeData;
class QPainter;
class QRect;
class QWidget;

namespace cardkit {

class CTKCardDoc;
class CTKOleItemObj;

// The clipboard and drag format of an object's field value (beside its picture as an image).
inline constexpr const char* kOleObjectFormat = "application/x-torvek-ole-object";
// The header names of the pictures this library turns into objects.
inline constexpr const char* kStaticPictureName = "Picture";
inline constexpr const char* kStaticPictureProgId = "StaticDib";
// The messages of the field code (English, as the field code has always shown them).
inline constexpr const char* kMsgErrorConvertingStream = "error converting stream to storage";

class CARDKIT32_EXPORT COleFieldItem : public framework::Serializable {
public:
    COleFieldItem();
    explicit COleFieldItem(CTKCardDoc* document);
    ~COleFieldItem() override;
    COleFieldItem(const COleFieldItem&) = delete;
    COleFieldItem& operator=(const COleFieldItem&) = delete;

    static const framework::ClassInfo classCOleFieldItem;
    const framework::ClassInfo& runtimeClass() const override { return classCOleFieldItem; }
    // The body: the field value's byte count (32-bit, 0 without an object), then its bytes.
    void serialize(framework::Archive& ar) override;

    CTKCardDoc* GetDocument() const { return document_; }
    void SetDocument(CTKCardDoc* document) { document_ = document; }

    // Makes the object from a field value; each failure shows its message in an OK box, leaves no
    // object and gives false.
    bool ReadItemFromLongBinary(std::span<const uint8_t> value);
    // The field value of the object (the bytes it was read from when it was read); false, and
    // `value` left alone, without an object.
    bool WriteItemToLongBinary(std::vector<uint8_t>& value) const;
    // A static object showing the image / the picture file / the data's object or image; false
    // (no message) when there is nothing to make one from.
    bool CreateFromImage(const QImage& image);
    bool CreateFromFile(const std::string& path);
    bool CreateFromData(const QMimeData& data);
    static bool CanCreateFromData(const QMimeData* data);
    // The object's own clipboard data: its field value and its picture.
    void CopyToData(QMimeData& data) const;
    // Takes the other item's object (none when it has none).
    void CloneFrom(const COleFieldItem& other);
    void Release();

    bool HasObject() const { return !value_.empty(); }
    // HIMETRIC; 0 by 0 when the object tells none.
    int32_t GetExtentX() const { return extentX_; }
    int32_t GetExtentY() const { return extentY_; }
    // The object's class (its ProgID from the header) and its picture (null when it cannot be drawn).
    const std::string& GetObjectClass() const { return progId_; }
    const QImage* GetPicture() const { return picture_.get(); }
    // Draws the picture stretched over the target; an object without one shows a frame with its class.
    void Draw(QPainter& painter, const QRect& target) const;

private:
    // Takes the value when its object can be read; the error's text otherwise.
    const char* Decode(std::vector<uint8_t> value);

    CTKCardDoc* document_ = nullptr;
    std::vector<uint8_t> value_;
    std::string progId_;
    std::unique_ptr<QImage> picture_;
    int32_t extentX_ = 0;
    int32_t extentY_ = 0;
};

// The object of an OLE item; the item owns it, and this knows its owner (not owned).
class CARDKIT32_EXPORT CTKOleClientItem : public COleFieldItem {
public:
    CTKOleClientItem() = default;
    CTKOleClientItem(CTKCardDoc* document, CTKOleItemObj* owner) : COleFieldItem(document), owner_(owner) {}
    static const framework::ClassInfo classCTKOleClientItem;
    const framework::ClassInfo& runtimeClass() const override { return classCTKOleClientItem; }
    CTKOleItemObj* GetOwner() const { return owner_; }
    void SetOwner(CTKOleItemObj* owner) { owner_ = owner; }

private:
    CTKOleItemObj* owner_ = nullptr;
};

// A byte array of at least one byte into `bytes`; anything else gives false.
CARDKIT32_EXPORT bool VariantToLongBinary(const com::Variant& value, std::vector<uint8_t>& bytes);
CARDKIT32_EXPORT com::Variant LongBinaryToVariant(std::span<const uint8_t> bytes);

// The file-open dialog (through ui::runDialog, so tests answer it); the filter in the
// "description|patterns|...||" form. Empty when cancelled.
CARDKIT32_EXPORT std::string ChooseOpenFile(QWidget* parent, const char* title, const char* filter,
                                            const char* defaultExtension);

}  // namespace cardkit
