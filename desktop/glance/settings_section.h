#pragma once
// SettingsSection: the base of every group of the desktop bar's settings that is kept in the
// program's profile (platform/profile/app_profile.h), one section subkey per group. The base
// stores nothing; a group reads and writes its values under Name() in Load and Save.
#include <string>
#include <string_view>

namespace glance {

inline constexpr const char* kDefaultSectionName = "DefaultSettings";

class SettingsSection {
public:
    SettingsSection() = default;
    SettingsSection(const SettingsSection&) = default;
    SettingsSection& operator=(const SettingsSection&) = default;
    virtual ~SettingsSection() = default;

    virtual void Load() {}
    virtual void Save() {}
    virtual void SetName(std::string_view name) { name_ = std::string(name); }

    const std::string& Name() const { return name_; }

private:
    std::string name_ = kDefaultSectionName;
};

}  // namespace glance
