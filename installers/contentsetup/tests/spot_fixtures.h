#pragma once
// The spot databases of ContentSetup's tests, written by the spot-data generator into folders of
// the test's data root: a disc's facility data with several groups and genres, a genre without
// points and one whose name holds an apostrophe; address data of both editions.
#include "platform/dao/database.h"
#include "testing/data_root.h"
#include "testing/spotdata/spot_data.h"

#include <filesystem>
#include <string>

namespace contentsetup_testing {

namespace fs = std::filesystem;

inline spotdata::Entry entry(std::string code, std::string name, std::string genreCode = {}) {
    spotdata::Entry e;
    e.code = std::move(code);
    e.name = std::move(name);
    e.reading = "ヨミ";
    e.genreCode = std::move(genreCode);
    e.longitude = 503130000;
    e.latitude = 128540000;
    e.prefCode = 13;
    return e;
}

// A genre (category row) with `points` facilities of the genre code.
inline spotdata::Entry genre(std::string code, std::string name, std::string genreCode, int points) {
    spotdata::Entry g = entry(std::move(code), std::move(name));
    g.pointRow = false;
    for (int i = 1; i <= points; ++i) {
        std::string c = std::to_string(i);
        g.children.push_back(entry(std::string(4 - c.size(), '0') + c, g.name + c, genreCode));
    }
    if (points == 0) {  // a category row needs a child; one that adds no row
        spotdata::Entry none = entry("0001", "none");
        none.pointRow = false;
        g.children.push_back(none);
    }
    return g;
}

inline spotdata::Entry group(std::string code, std::string name, std::vector<spotdata::Entry> genres) {
    spotdata::Entry g = entry(std::move(code), std::move(name));
    g.pointRow = false;
    g.children = std::move(genres);
    return g;
}

// 交通 (01): 駅 (01, 3 points TK010101), 空港 (02, 2 points TK010201)
// 買物 (02): 百貨店 (01, 1 point TK020101), 空き (02, no points)
// 食事 (03): Bob's カフェ (01, 2 points TK030101)
inline spotdata::SpotData discGuide() {
    spotdata::SpotData d;
    d.kind = spotdata::SpotData::Kind::Guide;
    d.groups = {group("01", "交通", {genre("01", "駅", "TK010101", 3), genre("02", "空港", "TK010201", 2)}),
                group("02", "買物", {genre("01", "百貨店", "TK020101", 1), genre("02", "空き", "", 0)}),
                group("03", "食事", {genre("01", "Bob's カフェ", "TK030101", 2)})};
    return d;
}

inline fs::path folder(const std::string& name) {
    fs::path p = torvek_testing::dataRoot() / name;
    fs::create_directories(p);
    return p;
}

inline std::string writeGuide(const fs::path& path, const spotdata::SpotData& data = discGuide()) {
    spotdata::write(path, data);
    return path.string();
}

inline std::string writeAddress(const fs::path& path, int level, const std::string& version = "5.0") {
    spotdata::SpotData d = spotdata::sampleAddressData();
    d.level = level;
    spotdata::write(path, d);
    if (version != "5.0") {
        auto db = dao::Database::open(path);
        db->execute("UPDATE Property SET ProductVersion=?", 0, {dao::Value::text(version)});
    }
    return path.string();
}

}  // namespace contentsetup_testing
