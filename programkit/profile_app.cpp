/*
 * Places the process's one profile and passes reads and writes straight to it. The accessors don't
 * look at the names held in the object, so SetProfileLocation has to run before them. Setting the
 * location on one object therefore affects every other.
 */
#include "programkit/profile_app.h"

#include "platform/profile/app_profile.h"

namespace torvek {

void CProfileApp::SetProfileLocation(const char* maker, const char* program, const char* product, const char* version) {
    if (maker) registryKey_ = std::string(maker);
    // Without a product, version and program are ignored. Product "A", version "5.0" and program
    // "B" give "A\5.0\B"; a null version gives "A\B".
    if (product) {
        std::string name(product);
        if (version) name.append("\\").append(version);
        if (program) name.append("\\").append(program);
        profileName_ = std::move(name);
    }
    // The profile layer joins its parts itself; the whole profile name goes in as the product.
    profile::SetProductRegistryKey(registryKey_.value_or(std::string()), {}, profileName_.value_or(std::string()), {});
}

int32_t CProfileApp::GetProfileInt(std::string_view section, std::string_view entry, int32_t defaultValue) const {
    return profile::GetProfileInt(section, entry, defaultValue);
}

std::string CProfileApp::GetProfileString(std::string_view section, std::string_view entry,
                                          std::string_view defaultValue) const {
    return profile::GetProfileString(section, entry, defaultValue);
}

bool CProfileApp::WriteProfileInt(std::string_view section, std::string_view entry, int32_t value) {
    return profile::WriteProfileInt(section, entry, value);
}

bool CProfileApp::WriteProfileString(std::string_view section, std::string_view entry, std::string_view value) {
    return profile::WriteProfileString(section, entry, value);
}

}  // namespace torvek
