#pragma once
// The level tree the address and facility directories share: entries keyed by up to eight level
// codes L1 ... L8 of the Category (containers) and Point (spots) tables, a code "0" marking the
// level after the last. The container ProgID is a parameter, so that each directory names its
// own class in the keys it hands out.
//
// Level codes come back from hosts inside entry IDs, so they reach SQL only as bound values.
#include "platform/dao/value.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace spotdirs {

class DbRecordset;

inline constexpr std::string_view kSpotObjectKeyProgId = "lumvix.SpotObject";

struct LevelKey {
    static constexpr int kLevels = 8;
    static constexpr size_t kCodeLength = 4;

    std::string progId;
    std::array<std::string, kLevels> codes;

    // The root key: the container ProgID and L1 "0".
    static LevelKey root(std::string_view containerProgId);
    // Reads L1, L2, ... of the current row until the first empty one, each cut to four bytes.
    static LevelKey fromRow(DbRecordset& row, std::string_view progId);
    // The ProgID up to the first white space, then up to eight codes separated by runs of white
    // space. Empty text is the root; a text without codes gets L1 "0".
    static LevelKey parse(std::string_view text, std::string_view containerProgId);

    // "ProgID\tL1\t...\tL8\t"; empty for a root key (L1 exactly "0").
    std::string text() const;
    // The position (0 for L1) of the first code that is exactly "0"; 0 when there is none.
    int levelCount() const;
    bool isRoot() const { return codes[0] == "0"; }
    bool sameCodes(const LevelKey& other) const { return codes == other.codes; }
};

// A query text whose "?" marks take the values in order.
struct BoundQuery {
    std::string sql;
    std::vector<dao::Value> parameters;
};

enum class RowTable { Category, Point };

// The query that finds a key's own row; none for a key of level count 7.
std::optional<BoundQuery> ownRowQuery(const LevelKey& key, RowTable table);
// The containers and spots queries under a container key; none when L1 ... L7 hold no "0".
std::optional<std::pair<BoundQuery, BoundQuery>> childrenQueries(const LevelKey& key);
// The name and reading of the key's ancestor of level k (2 ... 6) from the Point table.
std::optional<BoundQuery> addressQuery(const LevelKey& key, int k);
// The address and reading of a key from the database, "-" before levels 5 and 6, cut at the key's
// level count; both empty outside levels 2 ... 6. Runs the address queries through run, which
// gives a recordset or null.
template <class Run>
std::pair<std::string, std::string> addressFromDatabase(const LevelKey& key, Run&& run);

// The text as a bound Like pattern (ADO dialect) that matches exactly itself: "%", "_" and "[" become
// "[%]", "[_]" and "[[]"; the caller adds its own wildcards around it.
std::string likeLiteral(std::string_view text);
// Patterns of texts that begin with, or contain, the text as it stands.
std::string likeBeginning(std::string_view text);
std::string likeContaining(std::string_view text);

// For tests: the text with each bound value put back as a literal (text quoted, numbers not).
std::string renderQuery(const BoundQuery& query);

// The cached values of one listed entry.
struct AddressItem {
    std::string name, namePronounce, address, addressPronounce, zipCode, tel, fax, url, mail, description,
        genreCode;
    int32_t longitude = 0, latitude = 0, prefCode = 0, highwayCode = 0;

    // All fifteen values of the current row (missing columns empty or 0).
    static AddressItem fromRow(DbRecordset& row);
    // The values a listed spot takes from its row (no address, fax, URL, mail, description, highway).
    static AddressItem spotFromRow(DbRecordset& row);
    // A text property by name ("Name" ... "TK99GenreCode"), or an integer one ("Longitude" ...
    // "HighwayCode"); nullptr / nullopt for other names.
    const std::string* text(std::string_view property) const;
    std::optional<int32_t> number(std::string_view property) const;
};

}  // namespace spotdirs

#include "spotdirs/common/db_access.h"

template <class Run>
std::pair<std::string, std::string> spotdirs::addressFromDatabase(const LevelKey& key, Run&& run) {
    std::string address, reading;
    int w = key.levelCount();
    if (w < 2 || w > 6) return {};
    for (int k = w; k >= 2; --k) {
        auto q = addressQuery(key, k);
        if (!q) continue;
        std::unique_ptr<DbRecordset> rs = run(*q);
        if (!rs) continue;
        address = rs->GetText("Name") + address;
        reading = rs->GetText("NamePronounce") + reading;
        if (k == 5 || k == 6) {
            address = "-" + address;
            reading = "-" + reading;
        }
    }
    return {address, reading};
}
