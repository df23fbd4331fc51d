#pragma once
// Small exported helpers of the automation layer that the map display control and the map data
// sources share: copying font and picture objects, the type library entry of a class, telling a
// text file chunk from a binary one, and following a link to its file.
#include "geostore_export.h"
#include "platform/com/dispatch.h"
#include "platform/com/guid.h"

#include <cstdint>
#include <string>

// A new font object (one reference, the caller's) made from what the given font answers through
// its dispatch members; null for null. The source keeps its references.
GEOSTORE_EXPORT com::IDispatch* CopyFontDisp(com::IDispatch* font);
// A new picture object holding a copy of the picture's image and colour table; null for null or
// for a picture that cannot be copied.
GEOSTORE_EXPORT com::IDispatch* CopyPictureDisp(com::IDispatch* picture);
// Writes HKEY_CLASSES_ROOT "CLSID\{class}\TypeLib" (default value, REG_SZ) as the library id in
// braces. True only when the value was written.
GEOSTORE_EXPORT bool RegistTypeLibOfClass(const com::CLSID& clsid, const com::GUID& typeLib);
// True when the bytes are Shift-JIS text: at least one character, each printable or white space.
// A double-byte character cut off by the end of the buffer is left for the next chunk.
GEOSTORE_EXPORT bool IsTextFile(const char* buffer, uint32_t length);
// The file a symbolic link leads to; any other path, a dangling link, a loop or any failure gives
// the path unchanged.
GEOSTORE_EXPORT std::string GetPathFromShortcut(const char* path);
