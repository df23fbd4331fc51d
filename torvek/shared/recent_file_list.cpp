/*
 * Keeps recent paths, newest first and at most kSize of them, in memory until Write puts them into
 * the profile section that Read loads from.
 */
#include "torvek/shared/recent_file_list.h"

#include "platform/profile/app_profile.h"

namespace torvek {

void RecentFileList::Add(std::string_view path) {
    if (path.empty()) return;
    // Dropping an equal path first moves a reopened file to the front instead of listing it twice.
    Remove(path);
    entries_.insert(entries_.begin(), std::string(path));
    if (entries_.size() > kSize) entries_.resize(kSize);
}

void RecentFileList::Remove(std::string_view path) {
    std::erase_if(entries_, [&](const std::string& e) { return e == path; });
}

void RecentFileList::Read() {
    entries_.clear();
    for (size_t i = 0; i < kSize; ++i) {
        std::string path = profile::GetProfileString(section_, entryName(i));
        if (!path.empty()) entries_.push_back(std::move(path));
    }
}

void RecentFileList::Write() const {
    for (size_t i = 0; i < kSize; ++i) {
        // Slots past the end are deleted, or Read would bring back removed paths.
        if (i < entries_.size()) profile::WriteProfileString(section_, entryName(i), entries_[i]);
        else profile::deleteProfileEntry(section_, entryName(i));
    }
}

}  // namespace torvek
