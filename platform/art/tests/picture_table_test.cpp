// The areas' picture tables (platform/art/pictures/<area>/pictures.tsv) held against the pictures
// and against the resource numbers the programs load: every row names a picture of its own area
// that draws something, no row repeats another (a strip's cells share its number, each its own
// picture), and every number below has a row. A picture no number names is keyed by its name.
#include "platform/art/art.h"
#include "testing/data_root.h"

#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

struct Row {
    std::string program;
    std::string resource;  // the resource number, or a name where none is loaded by number
    std::string picture;
    std::string where;  // table file and line, for the messages
};

std::vector<std::string> split(const std::string& line, char separator) {
    std::vector<std::string> fields;
    std::stringstream in(line);
    std::string field;
    while (std::getline(in, field, separator)) fields.push_back(field);
    return fields;
}

// Every row of every area's table; a line that is not a row is a failure of its own.
std::vector<Row> readTables() {
    std::vector<Row> rows;
    const std::filesystem::path folder = torvek_testing::sourcePath("platform/art/pictures");
    std::set<std::filesystem::path> tables;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.is_directory() && std::filesystem::exists(entry.path() / "pictures.tsv"))
            tables.insert(entry.path() / "pictures.tsv");
    for (const auto& table : tables) {
        const std::string area = table.parent_path().filename().string();
        std::ifstream in(table);
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            if (line.empty() || line[0] == '#') continue;
            const std::string where = area + "/pictures.tsv:" + std::to_string(number);
            const auto fields = split(line, '\t');
            if (fields.size() != 4) {
                ADD_FAILURE() << where << ": not four tab-separated fields";
                continue;
            }
            Row row{fields[0], fields[1], fields[2], where};
            if (row.program.empty() || row.resource.empty()) {
                ADD_FAILURE() << where << ": no program or resource";
                continue;
            }
            EXPECT_EQ(row.picture.rfind(area + "/", 0), 0u) << where << ": " << row.picture << " is not in " << area;
            EXPECT_FALSE(fields[3].empty()) << where << ": where it shows is not said";
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

TEST(PictureTable, EveryRowsPictureDrawsSomething) {
    const std::vector<Row> rows = readTables();
    ASSERT_FALSE(rows.empty());
    for (const Row& row : rows) {
        const QImage image = art::picture(row.picture, 64, 64);
        ASSERT_FALSE(image.isNull()) << row.where << ": no picture " << row.picture;
        // Blank is one colour everywhere (a clear picture included).
        bool varies = false;
        for (int y = 0; y < image.height() && !varies; ++y)
            for (int x = 0; x < image.width() && !varies; ++x) varies = image.pixel(x, y) != image.pixel(0, 0);
        EXPECT_TRUE(varies) << row.where << ": " << row.picture << " is blank";
    }
}

TEST(PictureTable, NoRowRepeatsAnother) {
    std::map<std::tuple<std::string, std::string, std::string>, std::string> seen;
    for (const Row& row : readTables()) {
        const auto [at, fresh] = seen.emplace(std::tuple{row.program, row.resource, row.picture}, row.where);
        EXPECT_TRUE(fresh) << row.where << ": " << row.program << " " << row.resource << " is also at " << at->second;
    }
}

// The numbers each program loads, by range (first, last).
struct Loaded {
    const char* program;
    int first, last;
};
constexpr Loaded kLoaded[] = {
    {"GeoStore", 218, 221},   // the dither sheets
    {"GeoStore", 223, 223},   // the pattern sheet
    {"GeoStore", 387, 390},   // the stock mark sheets and their masks
    {"DevSync", 502, 503},    // the opening wizard's wide and normal monitors
    {"DevSync", 2000, 2053},  // the point marks and avoid points
    {"DevSync", 3000, 3034},  // the 3-D marks
};

TEST(PictureTable, EveryNumberTheProgramsLoadHasARow) {
    std::set<std::pair<std::string, std::string>> listed;
    for (const Row& row : readTables()) listed.insert({row.program, row.resource});
    for (const Loaded& loaded : kLoaded)
        for (int n = loaded.first; n <= loaded.last; ++n)
            EXPECT_TRUE(listed.count({loaded.program, std::to_string(n)})) << loaded.program << " " << n << " has no picture";
}

}  // namespace
