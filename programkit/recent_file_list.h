#pragma once
// The files a program opened last, newest first, as its file menu or its pages offer them again.
// They live in one section of the program's profile (platform/profile/app_profile.h) as numbered
// entries: "<prefix>1" the newest up to "<prefix>4", a file in the home stored relative to it
// (platform/paths/stored_path.h). Both programs' menus show an entry through
// DisplayName, so a path looks the same wherever it is offered again.
#include "programkit_export.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace torvek {

class PROGRAMKIT_EXPORT RecentFileList {
public:
    static constexpr size_t kSize = 4;
    // The characters (code points) a menu or list shows of an entry at the most.
    static constexpr size_t kDisplayLength = 30;

    RecentFileList(std::string section, std::string entryPrefix)
        : section_(std::move(section)), prefix_(std::move(entryPrefix)) {}

    // Puts the path in front; an equal entry further back goes, the oldest falls off. An empty
    // path is no file and changes nothing.
    void Add(std::string_view path);
    // Removes every entry equal to the path (paths compare exactly).
    void Remove(std::string_view path);
    const std::vector<std::string>& entries() const { return entries_; }

    // The entry as a menu shows it: at most kDisplayLength characters. A long path keeps its first
    // folder and as many whole trailing parts as fit after "..." (never half a folder name, which
    // would name a folder that is not there); a file name too long alone is cut.
    static std::string DisplayName(std::string_view path);

    // Empty entries are skipped; what the profile holds twice stays twice until it is added again.
    void Read();
    // The entries the list does not fill are deleted, so a shorter list never comes back longer.
    void Write() const;

private:
    std::string entryName(size_t index) const { return prefix_ + std::to_string(index + 1); }

    std::string section_;
    std::string prefix_;
    std::vector<std::string> entries_;
};

}  // namespace torvek
