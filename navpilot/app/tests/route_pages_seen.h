#pragma once
// What the scenarios of NavPilot's route wizard share: the pages as their report lines give them
// (each page reports where its controls are), and the sample home with the facility guide of its
// data disc installed, so that a text search finds the guide's places.
#include "platform/registry/registry.h"
#include "testing/data_root.h"
#include "testing/desktop/scenario.h"
#include "testing/scoped_env.h"

#include <gtest/gtest.h>

#include <QPoint>
#include <QRect>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace navpilot_route_pages {

// A page as its report line gave it: "page <ID> | <id> <x> <y> <w> <h> <text> | ...".
struct PageSeen {
    std::map<int, QRect> rects;
    std::map<int, std::string> texts;
    QPoint centreOf(int id) const { return rects.count(id) ? rects.at(id).center() : QPoint(-1, -1); }
};

inline PageSeen parsePage(const std::string& event) {
    PageSeen page;
    const std::string separator = " | ";
    for (size_t at = event.find(separator); at != std::string::npos;) {
        const size_t from = at + separator.size();
        const size_t next = event.find(separator, from);
        const std::string item = event.substr(from, next == std::string::npos ? std::string::npos : next - from);
        const std::vector<std::string> words = torvek_testing::probeWords(item);
        if (words.size() >= 5) {
            const int id = std::stoi(words[0]);
            page.rects[id] = torvek_testing::probeRect(words, 1);
            // The text is what follows the fifth word (it may hold blanks of its own).
            size_t text = 0;
            for (int blank = 0; blank < 5 && text != std::string::npos; ++blank) text = item.find(' ', text + (blank > 0));
            page.texts[id] = text == std::string::npos ? std::string() : item.substr(text + 1);
        }
        at = next;
    }
    return page;
}

// The next report of page `id` entered.
inline std::optional<PageSeen> awaitPage(torvek_testing::Scenario& s, const std::string& id) {
    const auto line = s.next("page " + id + " |");
    if (!line) return std::nullopt;
    return parsePage(line->event);
}

// A copy of `sample` named `name` in the test's data root with the facility guide of its data disc
// installed, as the contents installer leaves it for the facility directory.
inline std::filesystem::path homeWithFacilityGuide(const std::filesystem::path& sample, const std::string& name) {
    namespace fs = std::filesystem;
    const fs::path home = torvek_testing::dataRoot() / name;
    fs::remove_all(home);
    fs::copy(sample, home, fs::copy_options::recursive);
    torvek_testing::ScopedEnv env("TORVEK_HOME", home.string());
    registry::Key key;
    EXPECT_EQ(registry::createKey(registry::HKEY_LOCAL_MACHINE,
                                  "SOFTWARE\\Quarrow Corporation\\DirectoryServices\\VenueDirectory",
                                  registry::KEY_ALL_ACCESS, key),
              registry::ERROR_SUCCESS);
    EXPECT_EQ(key.setString("DataPath_0", (home / "disc" / "Guide.dbs").string()), registry::ERROR_SUCCESS);
    return home;
}

}  // namespace navpilot_route_pages
