#pragma once
// The program's registry profile: its settings under HKEY_CURRENT_USER
// "Software\<company>\<product>\<version>\<application>", one subkey per section. The program sets
// the key once at start-up; every library in the process then reads and writes the same profile.
// Until a key is set, reads give their defaults and writes fail.
#include "torvekprofile_export.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace profile {

// Makes the profile HKEY_CURRENT_USER\Software\<company>\<product>\<version>\<application>; an
// empty version or application is left out, an empty product keeps the previous profile name
// (at first the program's file name); an empty company leaves the program without a profile.
TORVEKPROFILE_EXPORT void SetProductRegistryKey(std::string_view company, std::string_view application,
                                                std::string_view product, std::string_view version);
// The profile's path below HKEY_CURRENT_USER ("Software\Quarrow Corporation\Torvek\5.0\Torvek"),
// empty while no key is set.
TORVEKPROFILE_EXPORT std::string profileKeyPath();

// The REG_DWORD entry of the section as a signed number; defaultValue when missing or not a DWORD.
TORVEKPROFILE_EXPORT int32_t GetProfileInt(std::string_view section, std::string_view entry, int32_t defaultValue);
// The REG_SZ (or REG_EXPAND_SZ) entry; defaultValue when missing or of another type.
TORVEKPROFILE_EXPORT std::string GetProfileString(std::string_view section, std::string_view entry,
                                                  std::string_view defaultValue = {});
// The REG_BINARY entry's bytes; false (bytes emptied) when missing or of another type.
TORVEKPROFILE_EXPORT bool GetProfileBinary(std::string_view section, std::string_view entry,
                                           std::vector<uint8_t>& bytes);

// Store the entry (as REG_DWORD / REG_SZ / REG_BINARY), creating the section; false on failure.
TORVEKPROFILE_EXPORT bool WriteProfileInt(std::string_view section, std::string_view entry, int32_t value);
TORVEKPROFILE_EXPORT bool WriteProfileString(std::string_view section, std::string_view entry,
                                             std::string_view value);
TORVEKPROFILE_EXPORT bool WriteProfileBinary(std::string_view section, std::string_view entry,
                                             const std::vector<uint8_t>& bytes);

// The profile writes (and removals) that did not go into the store since the program started: how
// many, and the registry's status of the last (registry::ERROR_DISK_FULL when the disk was full).
// A program that keeps its settings at its end compares the count before and after, and tells the
// user what was not kept.
struct WriteFailures {
    uint64_t count = 0;
    int32_t lastStatus = 0;
};
TORVEKPROFILE_EXPORT WriteFailures profileWriteFailures();

// Remove one entry / a whole section (WriteProfileString with no value / no entry). True when it
// is gone afterwards, also when it was not there.
TORVEKPROFILE_EXPORT bool deleteProfileEntry(std::string_view section, std::string_view entry);
TORVEKPROFILE_EXPORT bool deleteProfileSection(std::string_view section);

}  // namespace profile
