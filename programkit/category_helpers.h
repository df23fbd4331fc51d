#pragma once
// Component categories and class identifiers as the navigation program and DevSync use them: a
// category made and classes registered in it, the categories listed from the registry store, the
// classes of one category, and a class identifier from its braced text or its ProgID.
#include "programkit_export.h"

#include "platform/com/guid.h"
#include "platform/com/hresult.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace torvek {

// The category of the positioning-device plug-ins.
inline constexpr com::GUID CATID_PositioningDevice = com::guid("{C3A7B881-2FE9-11D2-9B5C-70AE52C10000}");

// Registers the category under locale 0x409 with the description cut to 127 characters.
PROGRAMKIT_EXPORT com::HRESULT CreateCategory(const com::GUID& catid, std::string_view description);
PROGRAMKIT_EXPORT com::HRESULT RegisterClassInCategory(const com::GUID& clsid, const com::GUID& catid);
PROGRAMKIT_EXPORT com::HRESULT UnregisterClassInCategory(const com::GUID& clsid, const com::GUID& catid);
// Safe for scripting and for initialising; SELFREG_E_CLASS as soon as one registration fails.
PROGRAMKIT_EXPORT com::HRESULT RegisterClassSafeForScripting(const com::GUID& clsid);

// Every subkey of HKEY_CLASSES_ROOT\Component Categories whose name is a braced GUID (or a ProgID
// that resolves), in enumeration order; others are skipped. The number listed, or -1 when the key
// cannot be opened.
PROGRAMKIT_EXPORT int32_t ListCategories(std::vector<com::GUID>& categories);
// "{...}" is parsed as a GUID; any other text is looked up as a ProgID.
PROGRAMKIT_EXPORT com::HRESULT GuidFromText(std::string_view text, com::GUID* guid);
// The classes implementing the category, at most capacity of them, into classes (which must hold
// capacity entries). The number stored, or -1 when the categories manager or its enumeration
// cannot be made.
PROGRAMKIT_EXPORT int32_t FindCategoryClasses(const com::GUID& catid, com::GUID* classes, uint32_t capacity);

}  // namespace torvek
