/*
 * Turns entry keys to and from text, builds the queries that walk the level tree from a key, and
 * copies result rows into AddressItem. A key arrives through parse or fromRow; its first "0" code
 * then tells how deep it lies and how many leading codes its row and child queries bind. Each "?"
 * and its value are added together, because values are matched to the marks by order alone.
 */
#include "spotdirs/common/level_tree.h"

#include <cctype>

namespace spotdirs {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string levelName(int i) {
    std::string name(1, 'L');
    name += std::to_string(i + 1);
    return name;
}

// "L1 = ? AND ... AND Ln = ?" over the first n codes, their values appended to the query.
void appendCodes(BoundQuery& q, const LevelKey& key, int n) {
    for (int i = 0; i < n; ++i) {
        if (i) q.sql += " AND ";
        q.sql += levelName(i);
        q.sql += " = ?";
        q.parameters.push_back(dao::Value::text(key.codes[i]));
    }
}

}  // namespace

LevelKey LevelKey::root(std::string_view containerProgId) {
    LevelKey k;
    k.progId = containerProgId;
    k.codes[0].assign(1, '0');  // GCC 12 takes the assignment of "0" for an overflowing copy
    return k;
}

LevelKey LevelKey::fromRow(DbRecordset& row, std::string_view progId) {
    LevelKey k;
    k.progId = progId;
    for (int i = 0; i < kLevels; ++i) {
        std::string code = row.GetText(levelName(i));
        if (code.empty()) break;
        if (code.size() > kCodeLength) code.resize(kCodeLength);
        k.codes[i] = std::move(code);
    }
    return k;
}

LevelKey LevelKey::parse(std::string_view text, std::string_view containerProgId) {
    if (text.empty()) return root(containerProgId);
    LevelKey k;
    size_t pos = 0;
    while (pos < text.size() && !isSpace(text[pos])) ++pos;
    k.progId = text.substr(0, pos);
    int n = 0;
    while (n < kLevels) {
        while (pos < text.size() && isSpace(text[pos])) ++pos;
        if (pos >= text.size()) break;
        size_t start = pos;
        while (pos < text.size() && !isSpace(text[pos])) ++pos;
        // Longer codes are cut to four bytes, as fromRow does, so that keys from both ways compare
        // equal: "TK012" becomes "TK01".
        k.codes[n++] = std::string(text.substr(start, std::min(pos - start, kCodeLength)));
    }
    if (n == 0) k.codes[0].assign(1, '0');  // GCC 12 takes the assignment of "0" for an overflowing copy
    return k;
}

std::string LevelKey::text() const {
    if (isRoot()) return {};
    std::string t = progId.size() < 4 ? std::string(4 - progId.size(), ' ') + progId : progId;
    t += '\t';
    // Empty codes still get their tab, so the number of fields is fixed; parse passes over the run
    // this leaves at the end.
    for (const auto& c : codes) {
        t += c;
        t += '\t';
    }
    return t;
}

// Codes "13", "101", "0" give 2. A result of 0 may also mean that no code is "0"; isRoot() tells
// the two apart.
int LevelKey::levelCount() const {
    for (int i = 0; i < kLevels; ++i)
        if (codes[i] == "0") return i;
    return 0;
}

std::optional<BoundQuery> ownRowQuery(const LevelKey& key, RowTable table) {
    int w = key.levelCount();
    if (w > 6) return std::nullopt;
    BoundQuery q;
    q.sql = table == RowTable::Point ? "SELECT * FROM Point WHERE " : "SELECT * FROM Category WHERE ";
    // One code more than the level count, so the "0" itself is bound too: at level count 2, L3 =
    // "0" keeps the rows further down out.
    appendCodes(q, key, w + 1);
    return q;
}

std::optional<std::pair<BoundQuery, BoundQuery>> childrenQueries(const LevelKey& key) {
    // Searched here instead of through levelCount(), whose 0 would not tell a root from a key
    // without "0". Stopping at L7 leaves a column for the test on the next level.
    int zero = -1;
    for (int i = 0; i < 7 && zero < 0; ++i)
        if (key.codes[i] == "0") zero = i;
    if (zero < 0) return std::nullopt;
    BoundQuery containers{"SELECT * FROM Category WHERE ", {}};
    BoundQuery spots{"SELECT * FROM Point WHERE ", {}};
    appendCodes(containers, key, zero);
    appendCodes(spots, key, zero);
    // The level at zero stays free and the one after it must be "0", which picks the direct
    // children. For "13", "101", "0" zero is 2: L1 and L2 are bound, L3 is open, L4 = '0'.
    std::string tail = levelName(zero + 1) + " = '0'";
    containers.sql += (zero ? " AND " : "") + tail;
    spots.sql += (zero ? " AND " : "") + tail;
    // The two upper levels come sorted by their code; deeper levels in the file's order.
    if (zero < 2) containers.sql += " ORDER BY " + levelName(zero);
    return std::pair{std::move(containers), std::move(spots)};
}

std::optional<BoundQuery> addressQuery(const LevelKey& key, int k) {
    if (k < 2 || k > 6) return std::nullopt;
    BoundQuery q{"SELECT Name, NamePronounce FROM Point WHERE ", {}};
    appendCodes(q, key, k);
    // levelName counts from 0, so this is the level after the k bound ones: k = 3 binds L1 to L3
    // and asks for L4 = '0'.
    q.sql += " AND " + levelName(k) + " = '0'";
    return q;
}

std::string likeLiteral(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // A "]" needs no brackets, since it is special only after an opening "[". "5%_a" becomes
        // "5[%][_]a".
        if (c == '%' || c == '_' || c == '[') {
            out += '[';
            out += c;
            out += ']';
        } else {
            out += c;
        }
    }
    return out;
}

std::string likeBeginning(std::string_view text) {
    std::string pattern = likeLiteral(text);
    pattern += '%';
    return pattern;
}

std::string likeContaining(std::string_view text) {
    std::string pattern(1, '%');
    pattern += likeLiteral(text);
    pattern += '%';
    return pattern;
}

std::string renderQuery(const BoundQuery& query) {
    std::string out;
    size_t next = 0;
    for (char c : query.sql) {
        // Marks beyond the last value stay as "?". Values put in are not scanned again, so a "?"
        // inside one is left alone.
        if (c == '?' && next < query.parameters.size()) {
            const dao::Value& v = query.parameters[next++];
            out += v.kind() == dao::Value::Kind::Integer ? v.asText() : '\'' + v.asText() + '\'';
        } else {
            out += c;
        }
    }
    return out;
}

AddressItem AddressItem::fromRow(DbRecordset& row) {
    AddressItem a = spotFromRow(row);
    a.address = row.GetText("Address");
    a.addressPronounce = row.GetText("AddressPronounce");
    a.fax = row.GetText("Fax");
    a.url = row.GetText("URL");
    a.mail = row.GetText("Mail");
    a.description = row.GetText("Description");
    a.highwayCode = row.GetLong("HighwayCode");
    return a;
}

AddressItem AddressItem::spotFromRow(DbRecordset& row) {
    AddressItem a;
    a.name = row.GetText("Name");
    a.namePronounce = row.GetText("NamePronounce");
    a.zipCode = row.GetText("ZipCode");
    a.tel = row.GetText("Tel");
    a.genreCode = row.GetText("TK99GenreCode");
    a.longitude = row.GetLong("Longitude");
    a.latitude = row.GetLong("Latitude");
    a.prefCode = row.GetLong("PrefCode");
    return a;
}

const std::string* AddressItem::text(std::string_view p) const {
    if (p == "Name") return &name;
    if (p == "NamePronounce") return &namePronounce;
    if (p == "Address") return &address;
    if (p == "AddressPronounce") return &addressPronounce;
    if (p == "ZipCode") return &zipCode;
    if (p == "Tel") return &tel;
    if (p == "Fax") return &fax;
    if (p == "URL") return &url;
    if (p == "Mail") return &mail;
    if (p == "Description") return &description;
    if (p == "TK99GenreCode") return &genreCode;
    return nullptr;
}

// A known property with the value 0 gives 0, so an empty result means an unknown name.
std::optional<int32_t> AddressItem::number(std::string_view p) const {
    if (p == "Longitude") return longitude;
    if (p == "Latitude") return latitude;
    if (p == "PrefCode") return prefCode;
    if (p == "HighwayCode") return highwayCode;
    return std::nullopt;
}

}  // namespace spotdirs
