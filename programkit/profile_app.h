#pragma once
// CProfileApp: the application base NavPilot and DevSync share. It places the program's per-user
// profile under HKEY_CURRENT_USER\Software\<key name>\<profile name> and offers the profile
// operations on it (integers as REG_DWORD, texts as REG_SZ, sections as subkeys made on the first
// write). The profile itself is the process's one (platform/profile/app_profile.h).
#include "programkit_export.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace torvek {

class PROGRAMKIT_EXPORT CProfileApp {
public:
    CProfileApp() = default;
    virtual ~CProfileApp() = default;

    // A maker (non-null) becomes the key name; a product (non-null) makes the profile name
    // "product[\version][\program]" (each part only when given). A null maker or product keeps
    // the name it would set.
    void SetProfileLocation(const char* maker, const char* program, const char* product, const char* version);
    // The key name and profile name in use (none before they are set).
    const std::optional<std::string>& GetRegistryKey() const { return registryKey_; }
    const std::optional<std::string>& GetProfileName() const { return profileName_; }

    int32_t GetProfileInt(std::string_view section, std::string_view entry, int32_t defaultValue) const;
    std::string GetProfileString(std::string_view section, std::string_view entry,
                                 std::string_view defaultValue = {}) const;
    // False when the value could not be stored (callers that do not care may ignore it).
    bool WriteProfileInt(std::string_view section, std::string_view entry, int32_t value);
    bool WriteProfileString(std::string_view section, std::string_view entry, std::string_view value);

private:
    std::optional<std::string> registryKey_;
    std::optional<std::string> profileName_;
};

// The location NavPilot's application sets at start-up.
inline constexpr const char* kProfileMaker = "Quarrow Corporation";
inline constexpr const char* kProfileProduct = "Torvek";
inline constexpr const char* kProfileVersion = "5.0";

}  // namespace torvek
