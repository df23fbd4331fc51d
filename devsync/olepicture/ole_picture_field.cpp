/*
 * Wraps a packed bitmap into a picture field and takes it out again. On the way in, the bitmap
 * gets a file header, olefield adds its wrapping, and the result goes into the variant as a byte
 * array. On the way out, the array's memory is accessed, its object header is checked and
 * corrected if need be, and the bitmap file found inside is copied without its file header.
 */
#include "devsync/olepicture/ole_picture_field.h"

#include "devsync/olepicture/picture_file_header.h"
#include "platform/com/safearray.h"
#include "platform/com/variant.h"
#include "platform/framework/little_endian.h"
#include "reclib/olefield/ole_field.h"

#include <algorithm>

namespace devsync {

namespace {

std::vector<uint8_t> bitmapFileOf(std::span<const uint8_t> dib) {
    const auto header = MakeBitmapFileHeader(dib, static_cast<uint32_t>(dib.size() + olefield::kBitmapFileHeaderSize));
    std::vector<uint8_t> file(header.begin(), header.end());
    file.insert(file.end(), dib.begin(), dib.end());
    return file;
}

// The bytes of a byte array held by value or by reference; null for anything else.
com::SAFEARRAY* byteArrayOf(const com::VARIANT& field) {
    const com::VARTYPE byValue = com::VT_ARRAY | com::VT_UI1;
    if (field.vt == byValue)
        return field.parray;
    if (field.vt == (byValue | com::VT_BYREF) && field.pparray)
        return *field.pparray;
    return nullptr;
}

}  // namespace

int COlePictureField::BitmapToField(std::span<const uint8_t> dib, com::Variant& field) {
    const std::vector<uint8_t> bytes = olefield::MakePictureField(bitmapFileOf(dib));
    field = com::Variant(com::SafeArray::fromBytes(bytes));
    return 1;
}

bool COlePictureField::IsPictureField(std::span<uint8_t, 20> header) {
    const auto h = olefield::ReadObjectHeader(header);
    if (!h || !olefield::IsPictureHeader(*h))
        return false;
    const uint16_t expected = olefield::ExpectedHeaderSize(*h);
    if (h->headerSize != expected)
        framework::writeU16LE(header.data() + 2, expected);
    return true;
}

int COlePictureField::FieldToBitmap(std::vector<uint8_t>& dib, const com::VARIANT& field) {
    com::SAFEARRAY* array = byteArrayOf(field);
    // One dimension is required, because the length below is taken from the first bound alone.
    if (!array || com::SafeArrayGetDim(array) != 1)
        return 0;
    void* data = nullptr;
    if (com::SafeArrayAccessData(array, &data) != com::S_OK)
        return 0;
    const std::span<uint8_t> bytes(static_cast<uint8_t*>(data), array->rgsabound[0].cElements);
    int result = 0;
    if (bytes.size() >= olefield::kObjectHeaderSize && IsPictureField(bytes.first<20>())) {
        // Must come after IsPictureField, which may just have rewritten these two bytes; the
        // search below then works with the corrected size.
        const uint16_t headerSize = framework::readU16LE(bytes.data() + 2);
        if (const auto file = olefield::LocatePictureBitmapFile(bytes, headerSize)) {
            const auto start = bytes.begin() + static_cast<std::ptrdiff_t>(file->offset + olefield::kBitmapFileHeaderSize);
            const auto end = bytes.begin() + static_cast<std::ptrdiff_t>(file->offset + file->size);
            dib.assign(start, end);
            result = 1;
        }
    }
    // No return lies between the successful access and this line: an array that stays locked can
    // be neither resized nor destroyed.
    com::SafeArrayUnaccessData(array);
    return result;
}

}  // namespace devsync
