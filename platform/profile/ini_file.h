#pragma once
// INI files read and written with the rules of the Windows profile calls (GetPrivateProfileString,
// GetPrivateProfileInt, WritePrivateProfileString): sections and keys match case-insensitively,
// a missing file, section or key gives the default, and writing creates whatever is missing.
// Every call reads the file as it is now; a write replaces the file atomically and keeps its other
// lines (comments included) byte for byte. Texts passed in and out are UTF-8; the file itself is
// UTF-8 (a leading byte-order mark is kept) or, where a format says so, Shift-JIS.
#include "torvekprofile_export.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace profile {

enum class IniEncoding {
    Utf8,
    ShiftJis,  // code page 932; a write of a character it has no code for fails
};

// GetPrivateProfileString: the key's value with surrounding blanks and one pair of enclosing
// quotes removed; defaultValue (less its trailing blanks) when the file, section or key is missing.
TORVEKPROFILE_EXPORT std::string readIniString(const std::filesystem::path& file, std::string_view section,
                                               std::string_view key, std::string_view defaultValue = {},
                                               IniEncoding encoding = IniEncoding::Utf8);

// GetPrivateProfileInt: the value read as a number (decimal, or "0x" hex, "0o" octal, "0b" binary,
// optional sign; reading stops at the first other character, so "12ab" is 12 and "ab" is 0);
// defaultValue when the key is missing or its value is empty.
TORVEKPROFILE_EXPORT int32_t readIniInt(const std::filesystem::path& file, std::string_view section,
                                        std::string_view key, int32_t defaultValue,
                                        IniEncoding encoding = IniEncoding::Utf8);

// WritePrivateProfileString: sets key=value, creating the file, the section and the key as needed.
// False when the file cannot be written (errno then says why), or a name or value holds a line
// break (or the section a "]", the key a "=") that would change the file's structure.
TORVEKPROFILE_EXPORT bool writeIniString(const std::filesystem::path& file, std::string_view section,
                                         std::string_view key, std::string_view value,
                                         IniEncoding encoding = IniEncoding::Utf8);

// WritePrivateProfileString with no value / no key: removes the key / the section with all its
// lines. True when the file is as asked afterwards (also when nothing was there to remove).
TORVEKPROFILE_EXPORT bool deleteIniKey(const std::filesystem::path& file, std::string_view section,
                                       std::string_view key, IniEncoding encoding = IniEncoding::Utf8);
TORVEKPROFILE_EXPORT bool deleteIniSection(const std::filesystem::path& file, std::string_view section,
                                           IniEncoding encoding = IniEncoding::Utf8);

// The section names / the key names of a section, in file order (what the Windows calls give for a
// null section / a null key).
TORVEKPROFILE_EXPORT std::vector<std::string> iniSectionNames(const std::filesystem::path& file,
                                                              IniEncoding encoding = IniEncoding::Utf8);
TORVEKPROFILE_EXPORT std::vector<std::string> iniKeyNames(const std::filesystem::path& file,
                                                          std::string_view section,
                                                          IniEncoding encoding = IniEncoding::Utf8);

}  // namespace profile
