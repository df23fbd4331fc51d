#include "platform/profile/app_profile.h"

#include "platform/registry/registry.h"

#include <cerrno>
#include <mutex>

namespace profile {
namespace {

using namespace registry;

struct ProfileState {
    std::mutex mutex;
    std::string company;
    std::string profileName;
    bool profileNameSet = false;
    WriteFailures failures;
};

ProfileState& state() {
    static ProfileState s;
    return s;
}

std::string sectionPath(std::string_view section) {
    std::string path = profileKeyPath();
    if (path.empty()) return path;
    if (!section.empty()) {
        path += '\\';
        path += section;
    }
    return path;
}

// A write's status, noted when the store did not take it.
bool noted(Status status) {
    if (status == ERROR_SUCCESS) return true;
    auto& s = state();
    std::lock_guard guard(s.mutex);
    ++s.failures.count;
    s.failures.lastStatus = status;
    return false;
}

// The section's key for a write, made when missing; ERROR_INVALID_HANDLE while no profile is named.
Status sectionForWrite(std::string_view section, Key& key) {
    const std::string path = sectionPath(section);
    if (path.empty()) return ERROR_INVALID_HANDLE;
    return createKey(HKEY_CURRENT_USER, path, KEY_WRITE, key);
}

bool openSection(std::string_view section, uint32_t access, Key& key) {
    const std::string path = sectionPath(section);
    if (path.empty()) return false;
    if (access & KEY_SET_VALUE) return createKey(HKEY_CURRENT_USER, path, access, key) == ERROR_SUCCESS;
    return openKey(HKEY_CURRENT_USER, path, access, key) == ERROR_SUCCESS;
}

}  // namespace

void SetProductRegistryKey(std::string_view company, std::string_view application, std::string_view product,
                           std::string_view version) {
    auto& s = state();
    std::lock_guard guard(s.mutex);
    s.company = std::string(company);
    if (product.empty()) return;
    std::string name(product);
    if (!version.empty()) {
        name += '\\';
        name += version;
    }
    if (!application.empty()) {
        name += '\\';
        name += application;
    }
    s.profileName = std::move(name);
    s.profileNameSet = true;
}

std::string profileKeyPath() {
    auto& s = state();
    std::lock_guard guard(s.mutex);
    if (s.company.empty()) return {};
    // As the framework does, a profile without a product is named after the program.
    const std::string name = s.profileNameSet ? s.profileName : std::string(program_invocation_short_name);
    return "Software\\" + s.company + "\\" + name;
}

int32_t GetProfileInt(std::string_view section, std::string_view entry, int32_t defaultValue) {
    Key key;
    uint32_t value = 0;
    if (!openSection(section, KEY_READ, key) || key.getDword(entry, value) != ERROR_SUCCESS) return defaultValue;
    return static_cast<int32_t>(value);
}

std::string GetProfileString(std::string_view section, std::string_view entry, std::string_view defaultValue) {
    Key key;
    std::string text;
    if (!openSection(section, KEY_READ, key) || key.getString(entry, text) != ERROR_SUCCESS)
        return std::string(defaultValue);
    return text;
}

bool GetProfileBinary(std::string_view section, std::string_view entry, std::vector<uint8_t>& bytes) {
    bytes.clear();
    Key key;
    uint32_t type = REG_NONE;
    std::vector<uint8_t> data;
    if (!openSection(section, KEY_READ, key) || key.queryValue(entry, &type, &data) != ERROR_SUCCESS ||
        type != REG_BINARY)
        return false;
    bytes = std::move(data);
    return true;
}

WriteFailures profileWriteFailures() {
    auto& s = state();
    std::lock_guard guard(s.mutex);
    return s.failures;
}

// Without a named profile nothing is written, and nothing is noted: there is no store to fail.
bool WriteProfileInt(std::string_view section, std::string_view entry, int32_t value) {
    Key key;
    const Status opened = sectionForWrite(section, key);
    if (opened == ERROR_INVALID_HANDLE) return false;
    return noted(opened != ERROR_SUCCESS ? opened : key.setDword(entry, static_cast<uint32_t>(value)));
}

bool WriteProfileString(std::string_view section, std::string_view entry, std::string_view value) {
    Key key;
    const Status opened = sectionForWrite(section, key);
    if (opened == ERROR_INVALID_HANDLE) return false;
    return noted(opened != ERROR_SUCCESS ? opened : key.setString(entry, value));
}

bool WriteProfileBinary(std::string_view section, std::string_view entry, const std::vector<uint8_t>& bytes) {
    Key key;
    const Status opened = sectionForWrite(section, key);
    if (opened == ERROR_INVALID_HANDLE) return false;
    return noted(opened != ERROR_SUCCESS ? opened : key.setBinary(entry, bytes));
}

bool deleteProfileEntry(std::string_view section, std::string_view entry) {
    const std::string path = sectionPath(section);
    if (path.empty()) return false;
    Key key;
    const Status opened = openKey(HKEY_CURRENT_USER, path, KEY_WRITE, key);
    if (opened == ERROR_FILE_NOT_FOUND) return true;
    if (opened != ERROR_SUCCESS) return false;
    const Status s = key.deleteValue(entry);
    return s == ERROR_FILE_NOT_FOUND || noted(s);
}

bool deleteProfileSection(std::string_view section) {
    const std::string base = profileKeyPath();
    if (base.empty() || section.empty()) return false;
    Key profileKey;
    const Status opened = openKey(HKEY_CURRENT_USER, base, KEY_WRITE, profileKey);
    if (opened == ERROR_FILE_NOT_FOUND) return true;
    if (opened != ERROR_SUCCESS) return false;
    const Status s = deleteTree(profileKey, section);
    return s == ERROR_SUCCESS || s == ERROR_FILE_NOT_FOUND;
}

}  // namespace profile
