/*
 * Keeps a short newest-first list of paths in memory and moves it to and from numbered profile
 * entries. Read replaces the list from the profile and Add reorders it, but nothing is stored
 * until Write runs. DisplayName needs no list and only shortens a path for showing.
 */
#include "programkit/recent_file_list.h"

#include "platform/paths/stored_path.h"
#include "platform/profile/app_profile.h"
#include "platform/text/utf.h"

#include <algorithm>

namespace torvek {

void RecentFileList::Add(std::string_view path) {
    if (path.empty()) return;
    // Removing first keeps the trim below from dropping a different entry: with a, b, c, d, adding
    // c gives c, a, b, d.
    Remove(path);
    entries_.insert(entries_.begin(), std::string(path));
    if (entries_.size() > kSize) entries_.resize(kSize);
}

void RecentFileList::Remove(std::string_view path) {
    std::erase_if(entries_, [&](const std::string& e) { return e == path; });
}

std::string RecentFileList::DisplayName(std::string_view path) {
    if (text::codePointCount(path) <= kDisplayLength) return std::string(path);
    static constexpr std::string_view kGap = "...";
    const size_t slash = path.find_last_of('/');
    const std::string_view file = slash == std::string_view::npos ? path : path.substr(slash + 1);
    // From here on the file name has at most 26 code points, so the path holds a folder and both
    // slash and headEnd are real positions.
    if (text::codePointCount(file) + kGap.size() + 1 > kDisplayLength)
        return std::string(text::firstCodePoints(file, kDisplayLength));
    // The head: the root and the first folder ("/home").
    const size_t headEnd = path.find('/', path.starts_with('/') ? 1 : 0);
    const std::string_view head = path.substr(0, headEnd);
    // The tail: whole trailing parts, as many as fit after the head and the gap.
    size_t tailStart = slash;
    // For "/home/user/projects/reports/summary.txt" the head takes 5 and the gap 3, so room is 22.
    // "/reports/summary.txt" (20) fits and "/projects/reports/summary.txt" (29) does not, which
    // gives "/home.../reports/summary.txt".
    const size_t room = kDisplayLength - std::min(kDisplayLength, text::codePointCount(head) + kGap.size());
    while (tailStart > 0) {
        const size_t previous = path.find_last_of('/', tailStart - 1);
        if (previous == std::string_view::npos || previous <= headEnd) break;
        if (text::codePointCount(path.substr(previous)) > room) break;
        tailStart = previous;
    }
    const std::string_view tail = path.substr(tailStart);
    // Reached with a long first folder; the tail is then "/" and the file name, at most 27, so
    // with the gap it still fits in 30.
    if (text::codePointCount(head) + kGap.size() + text::codePointCount(tail) > kDisplayLength)
        return std::string(kGap) + std::string(tail);
    return std::string(head) + std::string(kGap) + std::string(tail);
}

void RecentFileList::Read() {
    entries_.clear();
    for (size_t i = 0; i < kSize; ++i) {
        std::string path = paths::resolveStoredPath(profile::GetProfileString(section_, entryName(i)));
        // Skipping closes gaps: if only entries 1 and 3 are filled, the next Write stores them as
        // 1 and 2.
        if (!path.empty()) entries_.push_back(std::move(path));
    }
}

void RecentFileList::Write() const {
    for (size_t i = 0; i < kSize; ++i) {
        if (i < entries_.size())
            profile::WriteProfileString(section_, entryName(i), paths::storablePath(entries_[i]));
        else
            profile::deleteProfileEntry(section_, entryName(i));
    }
}

}  // namespace torvek
