#include "chartview/shared/lls.h"
#include "platform/profile/ini_file.h"

#include <cerrno>
#include <cstdlib>
#include <limits>

namespace chartview {
namespace {

// One "%d" of sscanf: blanks, an optional sign and decimal digits. False when no number is there;
// the position moves past what was read, so the next field starts after a separator.
bool scanNumber(std::string_view& text, int32_t& out) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) ++i;
    size_t start = i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    size_t digits = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    if (i == digits) return false;
    std::string number(text.substr(start, i - start));
    errno = 0;
    long long value = std::strtoll(number.c_str(), nullptr, 10);
    // sscanf's overflow is undefined; keep the nearest 32-bit value.
    if (value > std::numeric_limits<int32_t>::max()) value = std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min()) value = std::numeric_limits<int32_t>::min();
    out = static_cast<int32_t>(value);
    text.remove_prefix(i);
    return true;
}

bool scanComma(std::string_view& text) {
    if (text.empty() || text.front() != ',') return false;
    text.remove_prefix(1);
    return true;
}

}  // namespace

std::string CLls::ToText() const {
    return std::to_string(latitude_) + "," + std::to_string(longitude_) + "," + std::to_string(realScale_);
}

bool CLls::FromText(std::string_view text) {
    // As sscanf("%d,%d,%d"): reading stops at the first field that does not match, and the
    // fields after it keep their values.
    int32_t values[3] = {latitude_, longitude_, realScale_};
    int read = 0;
    for (int i = 0; i < 3; ++i) {
        if (i > 0 && !scanComma(text)) break;
        if (!scanNumber(text, values[i])) break;
        ++read;
    }
    latitude_ = values[0];
    longitude_ = values[1];
    realScale_ = values[2];
    return read == 3;
}

int CLls::LoadFromFile(const std::filesystem::path& path) {
    std::string text = profile::readIniString(path, kLlsSection, kLlsKey, ToText());
    FromText(text);
    return 1;
}

bool CLls::SaveToFile(const std::filesystem::path& path) const {
    return profile::writeIniString(path, kLlsSection, kLlsKey, ToText());
}

std::string CLls::DisplayNameOf(const std::filesystem::path& path) {
    return path.stem().string();
}

int CLlsn::LoadFromFile(const std::filesystem::path& path) {
    int result = CLls::LoadFromFile(path);
    SetName(DisplayNameOf(path));
    file_ = path;
    return result;
}

}  // namespace chartview
