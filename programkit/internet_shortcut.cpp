#include "programkit/internet_shortcut.h"

#include "platform/profile/ini_file.h"

#include <cerrno>
#include <utility>

namespace torvek {

namespace {
constexpr const char* kSection = "InternetShortcut";
constexpr const char* kUrlKey = "URL";
}  // namespace

bool WriteInternetShortcut(const std::string& url, const std::filesystem::path& path) {
    errno = 0;
    return profile::writeIniString(path, kSection, kUrlKey, url);
}

com::HRESULT ReadInternetShortcutUrl(const std::filesystem::path& path, std::string& url) {
    // A default no file line can hold tells a missing key from an empty link; the profile reader
    // matches the key as every profile file does.
    constexpr const char* kMissing = "\n<missing>";
    std::string text = profile::readIniString(path, kSection, kUrlKey, kMissing);
    if (text == kMissing) return com::E_FAIL;
    url = std::move(text);
    return com::S_OK;
}

}  // namespace torvek
