#pragma once
// The texts of camera pictures' Exif tags in UTF-8. Each tag keeps its text in a form of its own:
//
//   tag               type       bytes
//   ImageDescription  ASCII      by the standard ASCII to a NUL; current cameras and tools write
//                                UTF-8 there, older Japanese ones Shift-JIS
//   XPTitle (0x9C9B)  BYTE       UTF-16 little-endian (Windows' title), ending in a NUL character
//   UserComment       UNDEFINED  offset 0, 8 bytes: the character code, padded with NULs:
//                                  "ASCII\0\0\0"  ASCII (in practice as ImageDescription)
//                                  "JIS\0\0\0\0\0"  JIS X 0208 as JIS text (ISO-2022-JP)
//                                  "UNICODE\0"    UTF-16 in the Exif block's byte order (a
//                                                 byte-order mark, when there is one, says)
//                                  8 NULs         undefined (as ImageDescription)
//                                offset 8: the comment, to the end; no NUL is needed, and cameras
//                                pad a comment they leave empty with blanks or NULs
//
// Bytes that are well-formed UTF-8 are taken as UTF-8 (ASCII is both); anything else as Shift-JIS.
#include <cstddef>
#include <string>
#include <string_view>

namespace devsync {

// The characters of a description DevSync reads (a spot's name, a map set's area).
inline constexpr std::size_t kExifDescriptionLimit = 255;

// ImageDescription and other ASCII tags: up to the first NUL.
std::string ExifTextToUtf8(std::string_view bytes);
// XPTitle and the other Windows tags: up to the first NUL character.
std::string ExifXpTextToUtf8(std::string_view bytes);
// UserComment with its character code; `bigEndian` is the Exif block's byte order. A comment of an
// unknown code reads as an undefined one; one shorter than its code is empty. Blanks and NULs that
// pad its end are dropped.
std::string ExifUserCommentToUtf8(std::string_view bytes, bool bigEndian);

// Whether a tag's text says nothing: empty, or blanks only (cameras fill tags they leave empty with
// blanks).
bool IsBlankExifText(std::string_view utf8);

}  // namespace devsync
