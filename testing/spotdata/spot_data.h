#pragma once
// Address and facility spot databases written from a description in code: the fixture of every
// test that reads them and the data of the directory benchmarks.
//
// A tree of entries becomes Category rows (the entries with children) and Point rows (every entry,
// a container's Point row carrying its own position), keyed by the level codes of the path to it;
// the level after the last code holds "0". The tables are those the installer lays down, or, on
// request, the wider column list the directories read (address, contact and description columns).
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace spotdata {

struct Entry {
    std::string code;  // at most four characters
    std::string name;
    std::string reading;
    std::string zipCode;
    int32_t longitude = 0;
    int32_t latitude = 0;
    int16_t prefCode = 0;
    std::string genreCode;  // facilities: "TK010101"
    std::string tel;
    // Wide layout only.
    std::string address, addressReading, fax, url, mail, description;
    int32_t highwayCode = 0;
    bool pointRow = true;  // false: a container without its own position
    std::vector<Entry> children;
};

enum class Layout {
    Installer,  // the columns of the installer's statements
    Wide,       // every column the directories read
};

struct SpotData {
    enum class Kind { Address, Guide } kind = Kind::Address;
    std::vector<Entry> groups;  // level-1 entries under the root
    int32_t level = 4;          // Property.Level of address data
    Layout layout = Layout::Installer;
    // Rows appended to Point without a Category row, as faults in real data sometimes have.
    std::vector<std::vector<std::string>> extraPointCodes;
};

// Writes a new file (replacing one that exists). Throws dao::Error on a failure.
void write(const std::filesystem::path& path, const SpotData& data);

// Three prefectures in two groups, down to numbered blocks of level 6 in one town area:
// 関東 (01) / 東京都 (13) / 千代田区 (0101) / 丸の内 (0001) / 1丁目 (0001) / 1番 (0001) and siblings.
SpotData sampleAddressData();
// Two genre groups with a few facilities each, genre codes "TK01..." and "TK02...".
SpotData sampleGuideData();
// A synthetic address tree of the 47 prefectures (names and readings of the prefecture table),
// cities, town areas and blocks: about `rows` rows in all.
SpotData syntheticAddressData(size_t rows);

// The number of rows, Point and Category together, that write() adds below the root row.
size_t pointRowCount(const SpotData& data);

}  // namespace spotdata
