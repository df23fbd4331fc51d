/*
 * Turns a tree of entries into a database file, and builds sample trees to feed to it. write()
 * creates the tables from the statements of schema(), adds the property row and the root category,
 * then lets a Writer walk the tree depth first inside one transaction. The kind and the layout of
 * the data choose the columns in three places: schema(), the Writer's insert statements and the
 * values it binds, so the three must change together. countRows() follows the same conditions as
 * Writer::entry() without touching a database.
 */
#include "testing/spotdata/spot_data.h"

#include "geostore/gdi/prefecture.h"
#include "platform/dao/database.h"

#include <array>
#include <system_error>

namespace spotdata {

namespace {

// Codes are text, so leading zeros count: "0001" and "1" are different keys. Both tables share
// these eight columns, which limits the depth of a tree, since a ninth code has no column to go
// to.
constexpr const char* kLevelColumns =
    "L1 varchar(4) null, L2 varchar(4) null, L3 varchar(4) null, L4 varchar(4) null, L5 varchar(4) null, "
    "L6 varchar(4) null, L7 varchar(4) null, L8 varchar(4) null";

// Returns the statements in the order they must run, tables first and then the indexes on them.
// The kinds differ in the width of NamePronounce, in the Level column of Property and in their
// Point table; the wide layout only adds columns to those of the installer.
std::vector<std::string> schema(const SpotData& d) {
    const std::string levels = kLevelColumns;
    const bool guide = d.kind == SpotData::Kind::Guide;
    const std::string reading = guide ? "varchar(140)" : "varchar(80)";
    std::vector<std::string> s;
    s.push_back(
        "CREATE TABLE Property ( ProductName varchar(32) null, ProductVersion varchar(8) null, DataName "
        "varchar(32) null, DataVersion varchar(8) null, CompanyName varchar(64) null, LegalCopyright "
        "varchar(64) null, Comments varchar(255) null" +
        std::string(guide ? ")" : ", Level long null)"));
    // Both stay empty for the installer layout, so the statements below can append them without a
    // test. widePoint leaves out Address, Tel and HighwayCode because the guide's Point table has
    // them already and would otherwise declare them twice.
    std::string wideCategory, widePoint;
    if (d.layout == Layout::Wide) {
        wideCategory =
            ", Address varchar(80) null, AddressPronounce varchar(140) null, ZipCode varchar(7) null, Tel varchar(15) "
            "null, Fax varchar(15) null, URL varchar(255) null, Mail varchar(255) null, Description varchar(255) null, "
            "TK99GenreCode varchar(8) null, Longitude long null, Latitude long null, PrefCode short null, "
            "HighwayCode long null";
        widePoint = ", AddressPronounce varchar(140) null, Fax varchar(15) null, URL varchar(255) null, Mail "
                    "varchar(255) null, Description varchar(255) null";
    }
    s.push_back("CREATE TABLE Category ( " + levels + ", Name varchar(80) null, NamePronounce " + reading + wideCategory +
                ")");
    if (guide) {
        // AreaCode and MeshCode are declared here and in the address table, but no insert of the
        // Writer names them, so they stay null.
        s.push_back("CREATE TABLE Point ( " + levels +
                    ", Longitude long null, Latitude long null, Name varchar(80) null, NamePronounce varchar(140) "
                    "null, ZipCode varchar(7) null, Address varchar(80) null, Tel varchar(15) null,  PrefCode short "
                    "null, AreaCode short null, HighwayCode long null, MeshCode varchar(6) null, TK99GenreCode "
                    "varchar(8) null, TK99SearchGenreCode varchar(4) null " +
                    widePoint + ")");
        // Each index is on a column that the installer layout has too, so one list serves both
        // layouts.
        for (const char* i : {"Category01 ON Category (L1)", "Category02 ON Category (L2)", "Category03 ON Category (L3)",
                              "Category04 ON Category (L4)", "Category05 ON Category (L5)", "Point01 ON Point (L1)",
                              "Point02 ON Point (L2)", "Point03 ON Point (L3)", "Point04 ON Point (L4)",
                              "Point05 ON Point (L5)", "Point07 ON Point (Longitude)", "Point08 ON Point (Latitude)",
                              "Point09 ON Point (Name)", "Point10 ON Point (NamePronounce)", "Point11 ON Point (Tel)",
                              "Point12 ON Point (PrefCode)", "Point06 ON Point (L6)",
                              "Point13 ON Point (TK99GenreCode)", "Point14 ON Point (TK99SearchGenreCode)"})
            s.push_back(std::string("CREATE INDEX ") + i);
    } else {
        std::string wideAddress;
        // An address Point table lacks the three columns that the guide has from the start, so the
        // wide layout adds them here, in front of the shared ones.
        if (d.layout == Layout::Wide)
            wideAddress = ", Address varchar(80) null, Tel varchar(15) null, HighwayCode long null" + widePoint;
        s.push_back("CREATE TABLE Point ( " + levels +
                    ", Longitude long null, Latitude long null, Name varchar(80) null, NamePronounce varchar(80) "
                    "null, ZipCode varchar(7) null, PrefCode short null, AreaCode short null, MeshCode varchar(6) "
                    "null, TK99GenreCode varchar(8) null" +
                    wideAddress + " )");
        for (const char* i : {"Point01 ON Point (L1)", "Point02 ON Point (L2)", "Point03 ON Point (L3)",
                              "Point04 ON Point (L4)", "Point05 ON Point (L5)", "Point07 ON Point (Name)",
                              "Point08 ON Point (NamePronounce)", "Point09 ON Point (ZipCode)", "Point06 ON Point (L6)"})
            s.push_back(std::string("CREATE INDEX ") + i);
    }
    return s;
}

// Empty text is stored as null, so a query for entries without a reading or a phone number must
// test for null. Numbers get no such treatment: a prefCode of 0 is stored as 0.
dao::Value textOrNull(const std::string& s) { return s.empty() ? dao::Value() : dao::Value::text(s); }

// Keeps references to the database and the data, so both must outlive it. The two insert
// statements are built once and then run for each row with fresh values.
struct Writer {
    dao::Database& db;
    const SpotData& d;
    std::string categorySql, pointSql;
    bool wide() const { return d.layout == Layout::Wide; }

    // Values are bound by position, so a column appended here needs its mark, and its value at the
    // same place in category() or point(). The Point insert takes 15 values for installer
    // addresses, 19 for installer guides, 23 for wide addresses and 24 for wide guides.
    Writer(dao::Database& database, const SpotData& data) : db(database), d(data) {
        std::string cols = "L1,L2,L3,L4,L5,L6,L7,L8,Name,NamePronounce";
        std::string marks = "?,?,?,?,?,?,?,?,?,?";
        std::string extra = wide() ? ",Address,AddressPronounce,ZipCode,Tel,Fax,URL,Mail,Description,TK99GenreCode,"
                                     "Longitude,Latitude,PrefCode,HighwayCode"
                                   : "";
        categorySql = "INSERT INTO Category (" + cols + extra + ") VALUES (" + marks +
                      (wide() ? ",?,?,?,?,?,?,?,?,?,?,?,?,?" : "") + ")";
        std::string pcols = cols + ",Longitude,Latitude,ZipCode,PrefCode,TK99GenreCode";
        std::string pmarks = marks + ",?,?,?,?,?";
        if (d.kind == SpotData::Kind::Guide) {
            pcols += ",Address,Tel,HighwayCode,TK99SearchGenreCode";
            pmarks += ",?,?,?,?";
        } else if (wide()) {
            pcols += ",Address,Tel,HighwayCode";
            pmarks += ",?,?,?";
        }
        if (wide()) {
            pcols += ",AddressPronounce,Fax,URL,Mail,Description";
            pmarks += ",?,?,?,?,?";
        }
        pointSql = "INSERT INTO Point (" + pcols + ") VALUES (" + pmarks + ")";
    }

    // Spreads a path over the eight level columns: its codes, then one "0" as the end mark, then
    // nulls. The path 01, 13 gives 01, 13, 0 and five nulls, while its children have a code of
    // their own in the third column. A path of eight codes fills the columns and gets no end mark;
    // an empty path gives the key of the root row.
    static std::vector<dao::Value> levels(const std::vector<std::string>& path) {
        std::vector<dao::Value> v;
        for (size_t i = 0; i < 8; ++i) {
            if (i < path.size()) v.push_back(dao::Value::text(path[i]));
            else if (i == path.size()) v.push_back(dao::Value::text("0"));
            else v.emplace_back();
        }
        return v;
    }

    // Binds in the order of categorySql. The installer's Category table has no position columns,
    // so there a container's position survives only in its Point row and is dropped when pointRow
    // is false.
    void category(const std::vector<std::string>& path, const Entry& e) {
        auto v = levels(path);
        v.push_back(textOrNull(e.name));
        v.push_back(textOrNull(e.reading));
        if (wide()) {
            for (const auto* s : {&e.address, &e.addressReading, &e.zipCode, &e.tel, &e.fax, &e.url, &e.mail,
                                  &e.description, &e.genreCode})
                v.push_back(textOrNull(*s));
            v.push_back(dao::Value::integer(e.longitude));
            v.push_back(dao::Value::integer(e.latitude));
            v.push_back(dao::Value::integer(e.prefCode));
            v.push_back(dao::Value::integer(e.highwayCode));
        }
        db.execute(categorySql, 0, v);
    }

    void point(const std::vector<std::string>& path, const Entry& e) {
        auto v = levels(path);
        v.push_back(textOrNull(e.name));
        v.push_back(textOrNull(e.reading));
        v.push_back(dao::Value::integer(e.longitude));
        v.push_back(dao::Value::integer(e.latitude));
        v.push_back(textOrNull(e.zipCode));
        v.push_back(dao::Value::integer(e.prefCode));
        v.push_back(textOrNull(e.genreCode));
        // The same choice as in the constructor: a guide has these three columns in either layout,
        // an address only in the wide one.
        if (d.kind == SpotData::Kind::Guide || wide()) {
            v.push_back(textOrNull(e.address));
            v.push_back(textOrNull(e.tel));
            v.push_back(dao::Value::integer(e.highwayCode));
        }
        // The search genre is the first four characters of the genre code: TK010101 gives TK01. A
        // shorter code is taken whole and an empty one becomes null. Its place is after the
        // highway code and before the wide columns, as in pointSql.
        if (d.kind == SpotData::Kind::Guide) v.push_back(textOrNull(e.genreCode.substr(0, std::min<size_t>(4, e.genreCode.size()))));
        if (wide())
            for (const auto* s : {&e.addressReading, &e.fax, &e.url, &e.mail, &e.description}) v.push_back(textOrNull(*s));
        db.execute(pointSql, 0, v);
    }

    // The whole recursion shares one path: the code is pushed for this entry and its subtree and
    // popped at the end, so the caller gets the path back as it was. A parent's rows are written
    // before those of its children. An entry with children and pointRow set gives two rows under
    // the same key, one in each table; a leaf with pointRow false gives none.
    void entry(std::vector<std::string>& path, const Entry& e) {
        path.push_back(e.code);
        if (!e.children.empty()) category(path, e);
        if (e.pointRow) point(path, e);
        for (const auto& c : e.children) entry(path, c);
        path.pop_back();
    }
};

// Repeats the two conditions of Writer::entry(), so a change to when a row is written belongs in
// both. A container with its own position counts 2 before its children, a plain leaf 1.
size_t countRows(const Entry& e) {
    size_t n = (e.pointRow ? 1 : 0) + (e.children.empty() ? 0 : 1);
    for (const auto& c : e.children) n += countRows(c);
    return n;
}

}  // namespace

void write(const std::filesystem::path& path, const SpotData& data) {
    std::error_code ec;
    // A failure to remove is ignored here, which leaves a file that is still in place to create().
    std::filesystem::remove(path, ec);
    auto db = dao::Database::create(path);
    for (const auto& s : schema(data)) db->execute(s);
    const bool guide = data.kind == SpotData::Kind::Guide;
    // This row has the key that levels() gives for an empty path. It names only columns that both
    // kinds and both layouts have, so it needs no Writer.
    db->execute(guide ? "INSERT INTO Category (L1,L2,L3,L4,L5,L6,L7,L8,Name,NamePronounce) VALUES "
                        "('0',null,null,null,null,null,null,null,'施設','シセツ')"
                      : "INSERT INTO Category (L1,L2,L3,L4,L5,L6,L7,L8,Name,NamePronounce) VALUES "
                        "('0',null,null,null,null,null,null,null,'住所','ジュウショ')");
    if (guide) {
        db->execute("INSERT INTO Property (ProductName, ProductVersion, DataName, DataVersion) VALUES "
                    "('Torvek', '5.0', 'GuideData', '1.0')");
    } else {
        // Only the address kind has a Level column in Property; the guide's insert must not name
        // it.
        db->execute("INSERT INTO Property (ProductName, ProductVersion, DataName, DataVersion, Level) VALUES "
                    "('Torvek', '5.0', 'AddressData', '1.0', ?)",
                    0, {dao::Value::integer(data.level)});
    }
    // One transaction spans the rows of the tree and the extra ones, so the database is spared a
    // commit for each insert.
    db->beginTrans();
    Writer w(*db, data);
    std::vector<std::string> p;
    for (const auto& g : data.groups) w.entry(p, g);
    // These rows carry the name "extra", zero numbers and null for the other texts. Their codes
    // still pass through levels(), so a list of fewer than eight gets its "0".
    for (const auto& codes : data.extraPointCodes) {
        Entry e;
        e.name = "extra";
        w.point(codes, e);
    }
    db->commitTrans();
    db->close();
}

// Each list of extra codes adds one row; the root and property rows are left out. The sample
// address tree gives 23, from 15 Point rows and 8 Category rows.
size_t pointRowCount(const SpotData& data) {
    size_t n = data.extraPointCodes.size();
    for (const auto& g : data.groups) n += countRows(g);
    return n;
}

namespace {

// Fields that are not passed keep their defaults, so the entry has pointRow set and no genre code,
// address or phone number; the caller sets what differs.
Entry node(std::string code, std::string name, std::string reading, int32_t lon, int32_t lat, std::string zip = {},
           int16_t pref = 0) {
    Entry e;
    e.code = std::move(code);
    e.name = std::move(name);
    e.reading = std::move(reading);
    e.longitude = lon;
    e.latitude = lat;
    e.zipCode = std::move(zip);
    e.prefCode = pref;
    return e;
}

}  // namespace

SpotData sampleAddressData() {
    SpotData d;
    Entry kanto = node("01", "関東", "カントウ", 503136000, 128552000);
    Entry tokyo = node("13", GetPrefNameFromJISCode(13), GetPrefReadingFromJISCode(13), 503130000, 128540000, {}, 13);
    Entry chiyoda = node("0101", "千代田区", "チヨダク", 503128000, 128545000, "1000000", 13);
    Entry marunouchi = node("0001", "丸の内", "マルノウチ", 503140000, 128530000, "1000005", 13);
    Entry chome1 = node("0001", "1丁目", "1チョウメ", 503141000, 128531000, "1000005", 13);
    chome1.children.push_back(node("0001", "1番", "1バン", 503141100, 128531100, "1000005", 13));
    // Only this first block gets a genre code. Its Point row has the levels 01, 13, 0101, 0001,
    // 0001, 0001, 0 and a null.
    chome1.children.back().genreCode = "TK010101";
    chome1.children.push_back(node("0002", "2番", "2バン", 503141200, 128531200, "1000005", 13));
    Entry chome2 = node("0002", "2丁目", "2チョウメ", 503142000, 128532000, "1000005", 13);
    // Assigning a list copies the entries with their subtrees, so the tree has to be finished from
    // the leaves up: a child added to chome1 after this line would not reach the result.
    marunouchi.children = {chome1, chome2};
    Entry kanda = node("0002", "神田", "カンダ", 503150000, 128560000, "1010047", 13);
    chiyoda.children = {marunouchi, kanda};
    Entry chuo = node("0102", "中央区", "チュウオウク", 503170000, 128510000, "1030000", 13);
    tokyo.children = {chiyoda, chuo};
    Entry kanagawa = node("14", GetPrefNameFromJISCode(14), GetPrefReadingFromJISCode(14), 502200000, 127600000, {}, 14);
    Entry yokohama = node("0201", "横浜市", "ヨコハマシ", 502250000, 127650000, "2200000", 14);
    kanagawa.children = {yokohama};
    kanto.children = {tokyo, kanagawa};
    Entry kinki = node("02", "近畿", "キンキ", 487000000, 124900000);
    Entry osaka = node("27", GetPrefNameFromJISCode(27), GetPrefReadingFromJISCode(27), 487100000, 124920000, {}, 27);
    osaka.children = {node("0301", "大阪市", "オオサカシ", 487150000, 124950000, "5300000", 27)};
    kinki.children = {osaka};
    d.groups = {kanto, kinki};
    return d;
}

SpotData sampleGuideData() {
    SpotData d;
    d.kind = SpotData::Kind::Guide;
    Entry traffic = node("01", "交通", "コウツウ", 0, 0);
    Entry stations = node("01", "駅", "エキ", 0, 0);
    // Cleared before stations is copied into traffic, and traffic into the groups. These
    // containers then give Category rows only, and their zero positions never appear as points.
    stations.pointRow = false;
    traffic.pointRow = false;
    // Facility positions are map units (1/256 arc-second), as the directories hand them to the map:
    // the stations lie a few hundred metres apart around Tokyo Station, on the sample map.
    for (int i = 1; i <= 3; ++i) {
        // The first station gets the code 0001 and the position 128807000, 32880000. The code
        // keeps its four characters only while i is a single digit.
        Entry s = node("000" + std::to_string(i), "駅" + std::to_string(i), "エキ" + std::to_string(i),
                       128804000 + i * 3000, 32878000 + i * 2000, "1000005", 13);
        s.genreCode = "TK010101";
        s.tel = "03-0000-000" + std::to_string(i);
        s.address = "東京都千代田区丸の内" + std::to_string(i);
        stations.children.push_back(s);
    }
    traffic.children = {stations};
    Entry shops = node("02", "買物", "カイモノ", 0, 0);
    Entry stores = node("01", "百貨店", "ヒャッカテン", 0, 0);
    shops.pointRow = false;
    stores.pointRow = false;
    Entry st = node("0001", "百貨店1", "ヒャッカテン1", 128812000, 32882000, "1040061", 13);
    st.genreCode = "TK020101";
    stores.children = {st};
    shops.children = {stores};
    // Eight rows result: a Category row for each of the four containers and a Point row for each
    // of the four facilities.
    d.groups = {traffic, shops};
    return d;
}

SpotData syntheticAddressData(size_t rows) {
    // The 47 prefectures in 8 groups, each with the same number of cities of 10 town areas of 10
    // blocks, the number of cities chosen to reach about `rows` rows.
    SpotData d;
    // A city and a town area take two rows each, Category and Point, and a block one: 2 + 10 * 12
    // = 122. For 100000 rows that makes 100000 / 5734 = 17 cities in each prefecture and 97588
    // rows in all, including 110 for the prefectures and groups, which the division leaves out. At
    // least one city is made, so the smallest tree has 5844 rows.
    const size_t perCity = 2 + 10 * (2 + 10);
    const size_t cities = std::max<size_t>(1, rows / (47 * perCity));
    // Pads to the four characters of a level column: 7 becomes 0007. The modulo bounds the length,
    // without which 4 - s.size() could wrap around.
    auto code4 = [](size_t n) {
        std::string s = std::to_string(n % 10000);
        return std::string(4 - s.size(), '0') + s;
    };
    for (int jis = 1; jis <= 47; ++jis) {
        // Six prefectures go to a group: 1 to 6 to index 0, and the last five, 43 to 47, to index
        // 7. As jis rises by one, g never skips an index, so a single push is enough when it
        // reaches the size.
        size_t g = static_cast<size_t>(jis - 1) / 6;
        if (g >= d.groups.size())
            d.groups.push_back(node("0" + std::to_string(g + 1), "地方" + std::to_string(g + 1), "チホウ", 0, 0));
        auto pref = static_cast<int16_t>(jis);
        // A prefecture's code has two digits, so 0013 is cut to 13.
        Entry pe = node(code4(static_cast<size_t>(jis)).substr(2), GetPrefNameFromJISCode(jis),
                        GetPrefReadingFromJISCode(jis), 500000000, 125000000, {}, pref);
        for (size_t c = 0; c < cities; ++c) {
            Entry ce = node(code4(c + 1), "市" + std::to_string(c + 1), "シ" + std::to_string(c + 1),
                            500000000 + int32_t(c), 125000000, "1000000", pref);
            for (size_t a = 0; a < 10; ++a) {
                Entry ae = node(code4(a + 1), "町" + std::to_string(a + 1), "チョウ" + std::to_string(a + 1),
                                500000000, 125000000 + int32_t(a), "1000001", pref);
                for (size_t b = 0; b < 10; ++b)
                    ae.children.push_back(node(code4(b + 1), std::to_string(b + 1), std::to_string(b + 1),
                                               500000000 + int32_t(b), 125000000 + int32_t(a), "1000001", pref));
                // Finished subtrees are moved upwards; copying would duplicate all their blocks
                // again at each level.
                ce.children.push_back(std::move(ae));
            }
            pe.children.push_back(std::move(ce));
        }
        d.groups[g].children.push_back(std::move(pe));
    }
    return d;
}

}  // namespace spotdata
