#include "devsync/app/devsync_settings.h"

#include "platform/text/utf.h"

#include <algorithm>

namespace devsync {

std::string RecentDatabaseList::DisplayName(std::string_view path) {
    if (text::codePointCount(path) <= kDisplayLength) return std::string(path);
    static constexpr std::string_view kGap = "...";
    const size_t slash = path.find_last_of('/');
    const std::string_view file = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (text::codePointCount(file) + kGap.size() + 1 > kDisplayLength)
        return std::string(text::firstCodePoints(file, kDisplayLength));
    // The head: the root and the first folder ("/home").
    const size_t headEnd = path.find('/', path.starts_with('/') ? 1 : 0);
    const std::string_view head = path.substr(0, headEnd);
    // The tail: whole trailing parts, as many as fit after the head and the gap.
    size_t tailStart = slash;
    const size_t room = kDisplayLength - std::min(kDisplayLength, text::codePointCount(head) + kGap.size());
    while (tailStart > 0) {
        const size_t previous = path.find_last_of('/', tailStart - 1);
        if (previous == std::string_view::npos || previous <= headEnd) break;
        if (text::codePointCount(path.substr(previous)) > room) break;
        tailStart = previous;
    }
    const std::string_view tail = path.substr(tailStart);
    if (text::codePointCount(head) + kGap.size() + text::codePointCount(tail) > kDisplayLength)
        return std::string(kGap) + std::string(tail);
    return std::string(head) + std::string(kGap) + std::string(tail);
}

void CDevSyncApp::InitProfile() {
    SetProfileLocation(torvek::kProfileMaker, kProgramName, torvek::kProfileProduct, torvek::kProfileVersion);
}

void CDevSyncApp::LoadSettings() {
    recent.Load(*this);
    cardDrive = GetProfileString(kGeneralSection, "CardDrive");
    cameraDrive = GetProfileString(kGeneralSection, "CameraDrive");
    cameraFolder = GetProfileString(kGeneralSection, "CameraFolder");
}

void CDevSyncApp::SaveSettings() {
    recent.Save(*this);
    WriteProfileString(kGeneralSection, "CardDrive", cardDrive);
    WriteProfileString(kGeneralSection, "CameraDrive", cameraDrive);
    WriteProfileString(kGeneralSection, "CameraFolder", cameraFolder);
}

int InitialDriveIndex(const std::vector<std::string>& entries, std::string_view stored) {
    if (entries.empty()) return -1;
    std::string wanted(stored);
    if (!wanted.empty() && !wanted.ends_with('/')) wanted += '/';
    const auto it = std::find(entries.begin(), entries.end(), wanted);
    return it == entries.end() ? 0 : static_cast<int>(it - entries.begin());
}

}  // namespace devsync
