// What Jet keeps about a file's tables beside them: the "_dao_" tables of fields, properties,
// indexes and linked tables, and the table definitions read from them and from SQLite's schema.
#include "platform/dao/database.h"

#include "platform/dao/database_impl.h"
#include "platform/text/ascii_case.h"
#include "platform/text/utf.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>

namespace fs = std::filesystem;

namespace dao {
using detail::kMetadataSchema;
using detail::quoteName;
using detail::Statement;
using text::equalsIgnoreAsciiCase;
using text::toLowerAscii;

// Reads, builds and changes table definitions, merging SQLite's own schema with the metadata
// tables declared here. Lookups pass through a cache that holds while SQLite's version numbers
// stand still; on a miss the definition is put together from both sources, and a file without the
// metadata tables is read from declared column types alone. Changes drop kept statements, check
// their input, then run the SQL and the matching metadata rows inside one savepoint, after which
// the cached definitions are forgotten. Linked tables have metadata rows but no table of their
// own: a temporary view over an attached file stands in for them.
const char* const detail::kMetadataSchema =
    "CREATE TABLE IF NOT EXISTS _dao_database(key TEXT PRIMARY KEY, value);"
    "CREATE TABLE IF NOT EXISTS _dao_tables(name TEXT NOT NULL COLLATE NOCASE PRIMARY KEY,"
    " connect TEXT, source_table TEXT);"
    "CREATE TABLE IF NOT EXISTS _dao_fields(table_name TEXT NOT NULL COLLATE NOCASE,"
    " name TEXT NOT NULL COLLATE NOCASE, type INTEGER, size INTEGER, attributes INTEGER,"
    " required INTEGER, allow_zero_length INTEGER, ordinal INTEGER, collating_order INTEGER,"
    " default_value TEXT, PRIMARY KEY(table_name, name));"
    "CREATE TABLE IF NOT EXISTS _dao_properties(table_name TEXT NOT NULL COLLATE NOCASE,"
    " field_name TEXT NOT NULL COLLATE NOCASE, name TEXT NOT NULL COLLATE NOCASE, type INTEGER, value,"
    " PRIMARY KEY(table_name, field_name, name));"
    "CREATE TABLE IF NOT EXISTS _dao_indexes(table_name TEXT NOT NULL COLLATE NOCASE,"
    " name TEXT NOT NULL COLLATE NOCASE, fields TEXT, primary_key INTEGER, unique_key INTEGER,"
    " required INTEGER, ignore_nulls INTEGER, PRIMARY KEY(table_name, name));"
    "CREATE TABLE IF NOT EXISTS _dao_queries(name TEXT NOT NULL COLLATE BINARY PRIMARY KEY, sql TEXT NOT NULL);";

namespace {

using text::toLowerAscii;

// Packs the fields into one text: a sign for the direction, then the name, with 0x1F between
// entries. Name ascending and Day descending become "+Name", 0x1F, "-Day". A name that passed
// validateName holds no control character, so it cannot contain the separator.
std::string encodeIndexFields(const std::vector<IndexField>& fields) {
    std::string out;
    for (const auto& f : fields) {
        if (!out.empty()) out += '\x1f';
        out += f.descending ? '-' : '+';
        out += f.name;
    }
    return out;
}

// Reverses encodeIndexFields. For "+A", 0x1F, "-B" the first piece runs from 0 to 2 and gives A
// ascending, the second from 3 to 5 and gives B descending. Empty text gives no fields.
std::vector<IndexField> decodeIndexFields(const std::string& text) {
    std::vector<IndexField> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\x1f', start);
        if (end == std::string::npos) end = text.size();
        // An empty piece is skipped, so text[start] is the sign here and not the next separator.
        // Any sign but '-' reads as ascending.
        if (end > start) out.push_back({text.substr(start + 1, end - start - 1), text[start] == '-'});
        // After the last piece start is one past the size, which ends the loop.
        start = end + 1;
    }
    return out;
}

// Compares prefixes without case, so "SQLITE_x" is caught like "sqlite_x". tableNames() hides such
// names, storedTableName() finds no table for them in SQLite's schema, and appendTableDef()
// refuses to create them.
bool reservedName(const std::string& name) {
    const std::string l = toLowerAscii(name);
    return l.rfind("_dao_", 0) == 0 || l.rfind("sqlite_", 0) == 0;
}

// Jet's rule for object names: up to 64 characters, no leading space, none of . ! ` [ ] and no
// control characters.
void validateName(const std::string& name) {
    // The empty test must come first, since front() needs a character. Length is counted in code
    // points, not bytes: 64 Japanese characters pass although they take about 192 bytes in UTF-8.
    if (name.empty() || name.front() == ' ' || text::codePointCount(name) > 64) throw Error(kInvalidName, name);
    // The bytes are taken as unsigned so that those of multibyte characters, 0x80 and up, do not
    // turn negative and fall under the control character test.
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7f || c == '.' || c == '!' || c == '`' || c == '[' || c == ']')
            throw Error(kInvalidName, name);
}

// SQLite keeps index names unique across a whole schema, while here two tables may each have an
// index of the same name. The table's name in front keeps them apart; readTableDef() takes it off
// again when it reads SQLite's own list.
std::string indexSqlName(const std::string& table, const std::string& index) { return table + "." + index; }

// Most of these declarations read back as the same type in fieldFromDeclaredType(), which matters
// when there is no metadata row. VARBINARY does not: it comes back as kLongBinary, and the type in
// _dao_fields restores kBinary.
std::string sqlType(const FieldInfo& f) {
    switch (f.type) {
    case kBoolean: return "BOOLEAN";
    case kByte: return "TINYINT";
    case kInteger: return "SMALLINT";
    case kLong: return "INTEGER";
    case kCurrency: return "CURRENCY";
    case kSingle: return "FLOAT";
    case kDouble: return "DOUBLE";
    case kDate: return "DATETIME";
    case kBinary: return "VARBINARY(" + std::to_string(f.size ? f.size : 255) + ")";
    case kText: return "VARCHAR(" + std::to_string(f.size ? f.size : 255) + ")";
    case kLongBinary: return "BLOB";
    case kMemo: return "TEXT";
    default: throw Error(kInvalidArgument, "unknown field type " + std::to_string(f.type));
    }
}

// The Jet attributes _dao_fields keeps for a field, read from the row's columns from `first` on
// (type, size, attributes, required, allow_zero_length, collating_order, default_value).
void readStoredAttributes(Statement& st, int first, FieldInfo& f) {
    // The column order is shared with two SELECT lists in readTableDef(), one starting at column 1
    // after the name, the other at 0. A column added or moved has to change in all three places.
    f.type = static_cast<int16_t>(st.columnInt(first));
    f.size = static_cast<int32_t>(st.columnInt(first + 1));
    f.attributes = static_cast<int32_t>(st.columnInt(first + 2));
    f.required = st.columnInt(first + 3) != 0;
    f.allowZeroLength = st.columnInt(first + 4) != 0;
    f.collatingOrder = static_cast<int32_t>(st.columnInt(first + 5));
    f.defaultValue = st.columnText(first + 6);
}

}  // namespace

// ---- schema helpers shared with the SQL layer ------------------------------------------------

int32_t defaultFieldSize(int16_t type) {
    // Memo, Long Binary and unknown codes all answer 0, so a 0 does not tell whether the code is
    // known; isKnownFieldType() does.
    switch (type) {
    case kBoolean:
    case kByte: return 1;
    case kInteger: return 2;
    case kLong:
    case kSingle: return 4;
    case kCurrency:
    case kDouble:
    case kDate: return 8;
    case kText:
    case kBinary: return 255;
    default: return 0;
    }
}

// The codes run from 1 to 12 without a gap, so a range test is enough. A type added after kMemo
// needs this bound moved and a case in sqlType().
bool isKnownFieldType(int16_t type) { return type >= kBoolean && type <= kMemo; }

// Returns a copy of the first match, so the answer stays good after the definition is gone.
std::optional<Value> FieldInfo::property(const std::string& propertyName) const {
    for (const auto& p : properties)
        if (equalsIgnoreAsciiCase(p.name, propertyName)) return p.value;
    return std::nullopt;
}

// The pointer leads into the fields vector: it lasts until that vector grows, shrinks or is
// destroyed, and a copied TableDef has its own.
const FieldInfo* TableDef::field(const std::string& fieldName) const {
    for (const auto& f : fields)
        if (equalsIgnoreAsciiCase(f.name, fieldName)) return &f;
    return nullptr;
}

FieldInfo* TableDef::field(const std::string& fieldName) {
    for (auto& f : fields)
        if (equalsIgnoreAsciiCase(f.name, fieldName)) return &f;
    return nullptr;
}

// As with field(), the pointer is good only while the indexes vector stays unchanged.
const IndexInfo* TableDef::index(const std::string& indexName) const {
    for (const auto& i : indexes)
        if (equalsIgnoreAsciiCase(i.name, indexName)) return &i;
    return nullptr;
}

namespace detail {

// Writes one column for CREATE TABLE or for ADD COLUMN. rowidAlias marks the table's counter;
// indexRequired says that a primary or required index covers the field, so it must refuse null
// even if the field itself is not marked required.
std::string columnDefinition(const FieldInfo& f, bool rowidAlias, bool indexRequired) {
    const std::string q = quoteName(f.name);
    std::string def = q + " ";
    // The type must be exactly INTEGER for the column to become SQLite's row id. AUTOINCREMENT
    // keeps the number of a deleted row from being given out again. No further rules are added,
    // since a row id is never null.
    if (rowidAlias) return def + "INTEGER PRIMARY KEY AUTOINCREMENT";
    def += sqlType(f);
    // NOCASE makes comparisons and indexes on the column ignore ASCII case, so "abc" and "ABC"
    // collide in a unique index.
    if (f.type == kText || f.type == kMemo) def += " COLLATE NOCASE";
    // Rules are named "<rule>:<field>" so that a refusal maps to Jet's number for it.
    auto check = [&](const char* rule, const std::string& expr) {
        // A required field Code gets a constraint named "required:Code". The rule names used below
        // are therefore part of the error mapping and cannot be renamed alone.
        def += " CONSTRAINT " + quoteName(std::string(rule) + ":" + f.name) + " CHECK(" + expr + ")";
    };
    if (f.type == kBoolean) {
        // SQLite adds a NOT NULL column to an existing table only with a default that is not null;
        // the 0 satisfies that and is the value old rows then show.
        def += " NOT NULL DEFAULT 0";
    } else {
        // A field gets one null rule at most. Its own required flag wins over the index's, so a
        // refusal names the field's rule when both apply.
        if (f.required) check("required", q + " IS NOT NULL");
        else if (indexRequired) check("indexnull", q + " IS NOT NULL");
    }
    // A CHECK whose expression is null passes, so this rule and those below leave nulls alone.
    // length() counts characters for text, and a size of 0 stands for 255.
    if (f.type == kText) check("size", "length(" + q + ") <= " + std::to_string(f.size ? f.size : 255));
    if ((f.type == kText || f.type == kMemo) && !f.allowZeroLength) check("zero", q + " <> ''");
    if (f.type == kByte) check("range", q + " BETWEEN 0 AND 255");
    if (f.type == kInteger) check("range", q + " BETWEEN -32768 AND 32767");
    if (f.type == kLong) check("range", q + " BETWEEN -2147483648 AND 2147483647");
    return def;
}

// Guesses a field from a column's declared type, for columns without a metadata row. The first
// match wins, so the order matters: "tinyint" and "smallint" also contain "int" and must be tested
// before it. VARCHAR(40) becomes Text of size 40; VARCHAR(300), and TEXT without a size, become
// Memo.
FieldInfo fieldFromDeclaredType(const std::string& name, const std::string& declared) {
    FieldInfo f;
    f.name = name;
    f.attributes = kUpdatableField;
    f.allowZeroLength = true;
    const std::string t = toLowerAscii(declared);
    auto has = [&](const char* s) { return t.find(s) != std::string::npos; };
    int32_t size = 0;
    // atoi stops at the first character that is no digit: "decimal(10,2)" gives 10, and a bracket
    // without a number gives 0.
    if (auto open = t.find('('); open != std::string::npos) size = std::atoi(t.c_str() + open + 1);
    if (has("bool") || has("bit") || has("yesno") || has("logical")) f.type = kBoolean;
    else if (has("tinyint") || has("byte")) f.type = kByte;
    else if (has("smallint") || has("short")) f.type = kInteger;
    else if (has("int") || has("long") || has("counter")) f.type = kLong;
    else if (has("currency") || has("money")) f.type = kCurrency;
    else if (has("date") || has("time")) f.type = kDate;
    else if (has("float") && !has("double")) f.type = kSingle;
    else if (has("real") || has("doub") || has("floa") || has("num") || has("dec")) f.type = kDouble;
    else if (has("blob") || has("binary") || has("image") || has("ole") || t.empty()) f.type = kLongBinary;
    else if ((has("char") || has("text")) && size > 0 && size <= 255) f.type = kText;
    else f.type = kMemo;
    // The declared size counts for Text alone; the other types take their default, so
    // DECIMAL(10,2) becomes a Double of size 8.
    if (f.type == kText) f.size = size;
    else f.size = defaultFieldSize(f.type);
    f.attributes |= (f.type == kText || f.type == kMemo || f.type == kLongBinary || f.type == kBinary)
                        ? kVariableField
                        : kFixedField;
    return f;
}

// Takes the path out of a connect text. The key is searched in a lowercase copy, but the path is
// cut from the original and keeps its case. For ";DATABASE=a.db;" the key is at 1, the path starts
// at 10 and the semicolon at 14 ends it, giving "a.db". Without the key the answer is empty;
// without a closing semicolon the path runs to the end.
std::string connectDatabasePath(const std::string& connect) {
    const std::string l = toLowerAscii(connect);
    const auto at = l.find("database=");
    if (at == std::string::npos) return {};
    const auto start = at + 9;
    const auto end = connect.find(';', start);
    return connect.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

}  // namespace detail

// One table stands for the whole set, since kMetadataSchema creates them together. Code that reads
// any "_dao_" table asks this first, because a file made by another program has none and the
// SELECT would fail to prepare.
bool Database::Impl::hasMetadata() const {
    Statement st(connection(), "SELECT 1 FROM sqlite_master WHERE type='table' AND name='_dao_tables'");
    return st.step();
}

void Database::Impl::ensureMetadata() {
    requireWritable();
    if (!hasMetadata()) detail::exec(db, kMetadataSchema);
}

// Gives the slot where answers about a name are kept, or null when the schema version could not be
// read and nothing may be kept. The versions do not move when this connection writes metadata
// rows, so its count of changed rows is compared too: appendTableDef() asks for a name, gets "no
// table", inserts it, and the next lookup must ask again. The slot belongs to the name as written,
// and at 256 names the store starts over.
Database::Impl::NameAnswers* Database::Impl::keptNameAnswers(const std::string& name) const {
    const int64_t changes = sqlite3_total_changes64(connection());
    if (!tableDefsCurrent() || changes != nameAnswersChanges || nameAnswers.size() >= 256) {
        nameAnswers.clear();
        nameAnswersChanges = changes;
    }
    if (tableDefsSchema < 0) return nullptr;
    return &nameAnswers[name];
}

// Turns a name in any ASCII case into the spelling the file stores, or an empty string when there
// is no such table. The other methods use that spelling in their SQL and metadata rows.
std::string Database::Impl::storedTableName(const std::string& name) const {
    NameAnswers* kept = keptNameAnswers(name);
    // An empty string kept here is an answer as well: the name was looked up and no table found.
    if (kept && kept->storedTable) return *kept->storedTable;
    const auto answer = [&](std::string stored) {
        if (kept) kept->storedTable = stored;
        return stored;
    };
    sqlite3* c = connection();
    // The metadata comes first because a linked table is listed there and has no entry in the main
    // sqlite_master.
    if (hasMetadata()) {
        Statement st(c, "SELECT name FROM _dao_tables WHERE name = ?");
        st.bindText(1, name);
        if (st.step()) return answer(st.columnText(0));
    }
    if (reservedName(name)) return answer({});
    // NOCASE is spelled out because sqlite_master compares names by case, whereas the metadata
    // column declares the collation itself. Views are found too, though tableNames() does not list
    // them.
    Statement st(c, "SELECT name FROM sqlite_master WHERE type IN ('table','view') AND name = ? COLLATE NOCASE");
    st.bindText(1, name);
    return answer(st.step() ? st.columnText(0) : std::string());
}

namespace {

// The file a linked table's connect text names. A relative path is taken from the linking
// database's own folder (never from the process's working folder), and only another database
// file is accepted: the database itself would link a table to itself, and any other file is not
// a source. What is refused is reported as a missing file, as Jet reports a source it cannot use.
fs::path linkedSourceFile(const fs::path& database, const std::string& connect) {
    const std::string written = detail::connectDatabasePath(connect);
    if (written.empty()) throw Error(kInvalidArgument, "connect text without a database");
    fs::path file(written);
    // With the database at /data/main.db, "DATABASE=parts.db" means /data/parts.db.
    if (file.is_relative()) file = database.parent_path() / file;
    // With an error code the file checks answer false on failure instead of throwing a filesystem
    // exception, so callers meet the layer's own Error.
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) throw Error(kFileNotFound, written);
    // This compares the files themselves, not the spelling of their paths, so the database is
    // recognised through another path or a link to it.
    if (fs::equivalent(file, database, ec)) throw Error(kFileNotFound, written + " is the database itself");
    static constexpr char kSqliteMagic[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f', 'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};
    char head[sizeof kSqliteMagic] = {};
    std::ifstream in(file, std::ios::binary);
    // A file that cannot be opened or is shorter than 16 bytes fails the read and is refused as
    // well. That includes an empty file, which SQLite itself would accept as a new database.
    if (!in.read(head, sizeof head) || std::memcmp(head, kSqliteMagic, sizeof head) != 0)
        throw Error(kFileNotFound, written + " is not a database");
    return file;
}

}  // namespace

// Makes a linked table readable under its own name in this connection: its file is attached, and a
// view with the link's name selects from it. Attachment and view belong to the connection and are
// not stored in the file, so attachLinkedTables() sets them up again from the metadata.
void Database::Impl::attachLinkedTable(const std::string& name, const std::string& connect,
                                       const std::string& source) {
    forgetPrepared();
    fs::path file;
    try {
        file = linkedSourceFile(path, connect);
    } catch (const Error&) {
        return;  // read later as a missing table
    }
    // The counter is raised before the attempt and not lowered after a failure, so a schema name
    // is not used twice. Two links into the same file get an attachment each, and each one counts
    // against SQLite's limit on attached databases.
    const std::string schema = "link" + std::to_string(++attachedCount);
    // write-check database: a linked table's source: an existing database file only, nothing writes through it
    Statement attach(db, "ATTACH DATABASE ? AS " + quoteName(schema));
    // Binding the path means that quotes in it need no escaping.
    attach.bindText(1, file.string());
    attach.step();
    // The view has to be a temporary one, since SQLite lets no other kind refer to a different
    // database. Its source table is not checked until the view is read, so a missing one shows up
    // then. An empty source name means the link's own name.
    detail::exec(db, "CREATE TEMP VIEW IF NOT EXISTS " + quoteName(name) + " AS SELECT * FROM " +
                         quoteName(schema) + "." + quoteName(source.empty() ? name : source));
}

void Database::Impl::attachLinkedTables() {
    if (!hasMetadata()) return;
    std::vector<std::array<std::string, 3>> links;
    {
        // The links are gathered and the statement closed before the first attach, so no read of
        // the metadata is running while the connection's databases change.
        Statement st(db, "SELECT name, connect, source_table FROM _dao_tables WHERE connect IS NOT NULL AND connect <> ''");
        while (st.step()) links.push_back({st.columnText(0), st.columnText(1), st.columnText(2)});
    }
    for (const auto& l : links) {
        // Each link is tried on its own, so one that fails does not keep the rest from being
        // attached.
        try {
            attachLinkedTable(l[0], l[1], l[2]);
        } catch (const Error&) {
            // An unreadable source shows up as a missing table when it is read.
        }
    }
}

// The probe reads both versions in one statement, so one read of the file's header serves both.
bool Database::Impl::tableDefsCurrent() const {
    // The statement is prepared once and kept, because the check runs at each lookup of a table
    // name or definition.
    if (!tableDefsProbe)
        tableDefsProbe = std::make_unique<Statement>(
            connection(), "SELECT s.schema_version, d.data_version FROM pragma_schema_version s, pragma_data_version d");
    int64_t schema = -1, data = -1;
    {
        // Without the reset the statement would keep its read of the file open, and other
        // connections' commits would not show in data_version.
        ResetOnExit reset{*tableDefsProbe};
        if (tableDefsProbe->step()) {
            schema = tableDefsProbe->columnInt(0);
            data = tableDefsProbe->columnInt(1);
        }
    }
    // schema_version moves when the schema changes, data_version when another connection commits.
    // If the probe gave no row, schema is -1 and the definitions never count as current.
    if (schema >= 0 && schema == tableDefsSchema && data == tableDefsData) return true;
    // The versions tell that something changed but not which table, so the definitions are dropped
    // together.
    tableDefs.clear();
    tableDefsSchema = schema;
    tableDefsData = data;
    return false;
}

TableDef Database::Impl::loadTableDef(const std::string& name) const {
    // Names compare without case, in SQLite's schema and in the layer's tables alike.
    const std::string key = toLowerAscii(name);
    // Besides finding the definition, the check notes the versions under which a freshly read one
    // is stored below. Callers get a copy and may alter it.
    if (tableDefsCurrent())
        if (auto it = tableDefs.find(key); it != tableDefs.end()) return it->second;
    TableDef def = readTableDef(name);
    // Without a schema version nothing could tell when the entry grows stale, so it is not kept. A
    // missing table throws above and leaves no entry.
    if (tableDefsSchema >= 0) tableDefs.emplace(key, def);
    return def;
}

// Puts a definition together in steps: stored name and link, fields, stored attributes over the
// guessed ones, properties, then indexes. The fields must be complete before properties are
// attached, because field() returns pointers into the vector.
TableDef Database::Impl::readTableDef(const std::string& name) const {
    sqlite3* c = connection();
    const std::string stored = storedTableName(name);
    if (stored.empty()) throw Error(kItemNotFound, name);
    TableDef def;
    def.name = stored;
    const bool meta = hasMetadata();
    if (meta) {
        Statement st(c, "SELECT connect, source_table FROM _dao_tables WHERE name = ?");
        st.bindText(1, stored);
        if (st.step()) {
            def.connect = st.columnText(0);
            def.sourceTableName = st.columnText(1);
        }
    }
    // A linked table's fields come from the rows copied when the link was made, so its definition
    // can be read even if the source file is gone.
    if (def.linked()) {
        Statement st(c, "SELECT name, type, size, attributes, required, allow_zero_length, collating_order,"
                        " default_value FROM _dao_fields WHERE table_name = ? ORDER BY ordinal");
        st.bindText(1, stored);
        while (st.step()) {
            FieldInfo f;
            f.name = st.columnText(0);
            readStoredAttributes(st, 1, f);
            // Positions are counted anew from 0 in reading order and do not depend on gaps in the
            // stored ordinals.
            f.ordinalPosition = static_cast<int16_t>(def.fields.size());
            def.fields.push_back(std::move(f));
        }
    } else {
        Statement cols(c, "SELECT name, type, pk FROM pragma_table_info(?)");
        cols.bindText(1, stored);
        std::vector<std::pair<std::string, int>> pkColumns;
        while (cols.step()) {
            const std::string col = cols.columnText(0);
            FieldInfo f = detail::fieldFromDeclaredType(col, cols.columnText(1));
            // SQLite's pk value is the column's place in the primary key, counted from 1, and 0
            // for a column outside it.
            if (cols.columnInt(2) > 0) pkColumns.emplace_back(col, static_cast<int>(cols.columnInt(2)));
            f.ordinalPosition = static_cast<int16_t>(def.fields.size());
            f.sourceTable = stored;
            f.sourceField = col;
            def.fields.push_back(std::move(f));
        }
        if (meta) {
            Statement st(c, "SELECT type, size, attributes, required, allow_zero_length, collating_order,"
                            " default_value FROM _dao_fields WHERE table_name = ? AND name = ?");
            for (auto& f : def.fields) {
                // One statement serves all the fields, and SQLite refuses new bindings until it is
                // reset.
                st.reset();
                st.bindText(1, stored);
                st.bindText(2, f.name);
                // A column without a metadata row keeps what was read from its declared type.
                if (!st.step()) continue;
                readStoredAttributes(st, 0, f);
            }
        }
        // A single INTEGER PRIMARY KEY column is the row id: Jet's counter with its primary index.
        if (pkColumns.size() == 1) {
            FieldInfo* f = def.field(pkColumns[0].first);
            // Only a type of exactly INTEGER makes a row id. INT or BIGINT also reads as Long
            // above, but as a primary key it is an ordinary column with an index of its own.
            Statement decl(c, "SELECT lower(type) FROM pragma_table_info(?) WHERE name = ?");
            decl.bindText(1, stored);
            decl.bindText(2, pkColumns[0].first);
            if (f && decl.step() && decl.columnText(0) == "integer" && !meta) f->attributes |= kAutoIncrField;
        }
    }
    if (meta) {
        Statement props(c, "SELECT field_name, name, type, value FROM _dao_properties WHERE table_name = ? ORDER BY rowid");
        props.bindText(1, stored);
        while (props.step()) {
            // A property whose field is not in the table is passed over.
            if (FieldInfo* f = def.field(props.columnText(0))) {
                f->properties.push_back(
                    {props.columnText(1), static_cast<int16_t>(props.columnInt(2)), props.column(3)});
            }
        }
        Statement idx(c, "SELECT name, fields, primary_key, unique_key, required, ignore_nulls FROM _dao_indexes"
                         " WHERE table_name = ? ORDER BY rowid");
        idx.bindText(1, stored);
        while (idx.step()) {
            IndexInfo i;
            i.name = idx.columnText(0);
            i.fields = decodeIndexFields(idx.columnText(1));
            i.primary = idx.columnInt(2) != 0;
            i.unique = idx.columnInt(3) != 0;
            i.required = idx.columnInt(4) != 0;
            i.ignoreNulls = idx.columnInt(5) != 0;
            def.indexes.push_back(std::move(i));
        }
    }
    // This also runs for a table with metadata but no recorded indexes; the layer's search indexes
    // are skipped below, so they do not appear in its definition.
    if (!def.linked() && def.indexes.empty()) {
        // A table made by another program: its indexes as SQLite describes them.
        Statement list(c, "SELECT name, \"unique\", origin FROM pragma_index_list(?) ORDER BY seq DESC");
        list.bindText(1, stored);
        std::vector<IndexInfo> found;
        while (list.step()) {
            IndexInfo i;
            i.name = list.columnText(0);
            if (toLowerAscii(i.name).rfind("_dao_", 0) == 0) continue;  // the layer's own search indexes
            i.unique = list.columnInt(1) != 0;
            i.primary = list.columnText(2) == "pk";
            i.required = i.primary;
            found.push_back(std::move(i));
        }
        for (auto& i : found) {
            // SQLite ends this list with the row id it adds to an index; key = 1 leaves that entry
            // out.
            Statement cols(c, "SELECT name, \"desc\" FROM pragma_index_xinfo(?) WHERE key = 1 ORDER BY seqno");
            cols.bindText(1, i.name);
            while (cols.step()) i.fields.push_back({cols.columnText(0), cols.columnInt(1) != 0});
            const std::string prefix = stored + ".";
            // The prefix goes only after the columns are read, since the query above needs the
            // full name: "Orders.ByDay" becomes ByDay.
            if (i.name.rfind(prefix, 0) == 0) i.name = i.name.substr(prefix.size());
            def.indexes.push_back(std::move(i));
        }
        // A row id has no entry in SQLite's index list, so the counter's primary index is made up
        // here and put first.
        for (const auto& f : def.fields) {
            if (f.autoIncrement()) {
                IndexInfo pk;
                pk.name = "PrimaryKey";
                pk.fields = {{f.name, false}};
                pk.primary = pk.unique = pk.required = true;
                def.indexes.insert(def.indexes.begin(), pk);
            }
        }
    }
    return def;
}

// ---- table definitions ---------------------------------------------------------------------------

std::vector<std::string> Database::tableNames() const {
    sqlite3* c = impl_->connection();
    std::vector<std::string> names;
    // Tables with metadata come first, linked ones among them, in the order of their rows; tables
    // known to SQLite alone follow.
    if (impl_->hasMetadata()) {
        Statement st(c, "SELECT name FROM _dao_tables ORDER BY rowid");
        while (st.step()) names.push_back(st.columnText(0));
    }
    Statement st(c, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY rowid");
    while (st.step()) {
        std::string n = st.columnText(0);
        if (reservedName(n)) continue;
        // A table made through this layer is in both lists and would otherwise appear twice.
        if (std::none_of(names.begin(), names.end(), [&](const std::string& x) { return equalsIgnoreAsciiCase(x, n); }))
            names.push_back(std::move(n));
    }
    return names;
}

bool Database::hasTable(const std::string& name) const { return !impl_->storedTableName(name).empty(); }

TableDef Database::tableDef(const std::string& name) const { return impl_->loadTableDef(name); }

namespace {

// Runs fn inside a savepoint, so a failing schema change leaves nothing behind.
// The table definitions read meanwhile are dropped at the end, whether it is kept or taken back:
// a change of the layer's own tables alone moves no version SQLite keeps.
template <typename Fn>
void atomically(const Database::Impl& impl, Fn&& fn) {
    // Calls may nest: appendTableDef() runs appendIndex() inside its own savepoint. Both use the
    // same name, and SQLite takes it to mean the innermost. Outside a transaction the outermost
    // savepoint starts one, and its release commits.
    sqlite3* db = impl.connection();
    detail::exec(db, "SAVEPOINT dao_schema");
    try {
        fn();
        detail::exec(db, "RELEASE dao_schema");
    } catch (...) {
        // ROLLBACK TO undoes the work but leaves the savepoint open, so a release has to follow.
        // The result is ignored so that the first error is the one the caller sees.
        sqlite3_exec(db, "ROLLBACK TO dao_schema; RELEASE dao_schema", nullptr, nullptr, nullptr);
        impl.forgetTableDefs();
        throw;
    }
    impl.forgetTableDefs();
}

// Stores one field and its properties; callers run it inside atomically(). A size or collating
// order of 0 is written as its default, so a Text field without a size is stored as 255. A second
// row for the same field fails on the primary key.
void insertFieldMetadata(sqlite3* db, const std::string& table, const FieldInfo& f, int ordinal) {
    detail::run(db,
                "INSERT INTO _dao_fields(table_name, name, type, size, attributes, required, allow_zero_length,"
                " ordinal, collating_order, default_value) VALUES(?,?,?,?,?,?,?,?,?,?)",
                {Value::text(table), Value::text(f.name), Value::integer(f.type),
                 Value::integer(f.size ? f.size : defaultFieldSize(f.type)), Value::integer(f.attributes),
                 Value::integer(f.required), Value::integer(f.allowZeroLength), Value::integer(ordinal),
                 Value::integer(f.collatingOrder ? f.collatingOrder : kJapaneseCollatingOrder),
                 Value::text(f.defaultValue)});
    // Of two properties whose names differ only in ASCII case, the later one replaces the earlier.
    for (const auto& p : f.properties) {
        detail::run(db, "INSERT OR REPLACE INTO _dao_properties(table_name, field_name, name, type, value) VALUES(?,?,?,?,?)",
                    {Value::text(table), Value::text(f.name), Value::text(p.name), Value::integer(p.type), p.value});
    }
}

void validateField(const FieldInfo& f) {
    validateName(f.name);
    if (!isKnownFieldType(f.type)) throw Error(kInvalidArgument, "unknown field type " + std::to_string(f.type));
    // A size of 0 passes, as it asks for the default of 255.
    if (f.type == kText && (f.size < 0 || f.size > 255)) throw Error(kInvalidArgument, "text size");
    // A counter is declared INTEGER PRIMARY KEY whatever its type says, so any type but Long would
    // disagree with its column.
    if (f.autoIncrement() && f.type != kLong) throw Error(kInvalidArgument, "a counter is a Long field");
}

}  // namespace

void Database::appendTableDef(const TableDef& def) {
    // Kept statements describe the columns as they were.
    impl_->forgetPrepared();
    impl_->ensureMetadata();
    sqlite3* c = impl_->db;
    validateName(def.name);
    if (reservedName(def.name)) throw Error(kInvalidName, def.name);
    // Tables and queries share one set of names, so either kind blocks a new table.
    if (hasTable(def.name) || hasQuery(def.name)) throw Error(kObjectExists, def.name);

    if (def.linked()) {
        // A source that cannot be used throws here and refuses the link, whereas
        // attachLinkedTable() passes over it quietly. The file is open just long enough to copy
        // the definition.
        auto other = Database::open(linkedSourceFile(impl_->path, def.connect), false, true);
        TableDef source = other->tableDef(def.sourceTableName.empty() ? def.name : def.sourceTableName);
        other->close();
        atomically(*impl_, [&] {
            // The connect text is stored as written, so a relative path is resolved again whenever
            // the link is attached. The source's name is stored in its own spelling, already
            // filled in if the caller left it empty.
            detail::run(c, "INSERT INTO _dao_tables(name, connect, source_table) VALUES(?,?,?)",
                        {Value::text(def.name), Value::text(def.connect), Value::text(source.name)});
            int ordinal = 0;
            for (const auto& f : source.fields) insertFieldMetadata(c, def.name, f, ordinal++);
        });
        // The link's rows are already kept at this point, so it stays recorded even if attaching
        // fails.
        impl_->attachLinkedTable(def.name, def.connect, source.name);
        return;
    }

    if (def.fields.empty()) throw Error(3264, "a table needs a field");
    // Points to the field in def that becomes the row id; the column loop below recognises it by
    // its address.
    const FieldInfo* counter = nullptr;
    for (const auto& f : def.fields) {
        validateField(f);
        if (f.autoIncrement()) {
            if (counter) throw Error(kInvalidArgument, "a table has one counter field");
            counter = &f;
        }
        // Each field is counted against the whole list, itself included, so a count above 1 means
        // a duplicate.
        if (std::count_if(def.fields.begin(), def.fields.end(),
                          [&](const FieldInfo& o) { return equalsIgnoreAsciiCase(o.name, f.name); }) > 1)
            throw Error(kObjectExists, f.name);
    }
    int primaries = 0;
    for (const auto& i : def.indexes) {
        validateName(i.name);
        if (i.fields.empty()) throw Error(kInvalidArgument, "an index needs a field");
        for (const auto& f : i.fields)
            if (!def.field(f.name)) throw Error(kItemNotFound, f.name);
        // A bool adds 0 or 1. appendIndex() would refuse a second primary index too, but only
        // after the table had been created inside the savepoint.
        primaries += i.primary;
    }
    if (primaries > 1) throw Error(3283, "one primary key");

    // SQLite cannot add a CHECK to an existing column, so the null rule has to be known when the
    // table is created, before its indexes are. With a primary index on Code, the column Code gets
    // the rule "indexnull:Code".
    auto indexRequired = [&](const FieldInfo& f) {
        for (const auto& i : def.indexes)
            if (i.primary || i.required)
                for (const auto& x : i.fields)
                    if (equalsIgnoreAsciiCase(x.name, f.name)) return true;
        return false;
    };
    std::string sql = "CREATE TABLE " + quoteName(def.name) + " (";
    for (size_t n = 0; n < def.fields.size(); ++n) {
        const FieldInfo& f = def.fields[n];
        if (n) sql += ", ";
        sql += detail::columnDefinition(f, &f == counter, indexRequired(f));
    }
    sql += ")";
    atomically(*impl_, [&] {
        detail::exec(c, sql);
        // The table and its metadata must be in place before appendIndex(), which looks the table
        // up by name. If the last index fails, the table goes with it.
        detail::run(c, "INSERT INTO _dao_tables(name) VALUES(?)", {Value::text(def.name)});
        int ordinal = 0;
        for (const auto& f : def.fields) insertFieldMetadata(c, def.name, f, ordinal++);
        for (const auto& i : def.indexes) appendIndex(def.name, i);
    });
}

void Database::deleteTableDef(const std::string& name) {
    impl_->forgetPrepared();
    impl_->requireWritable();
    sqlite3* c = impl_->db;
    // Throws for an unknown table before anything is changed, and gives the stored spelling for
    // the SQL below.
    TableDef def = tableDef(name);
    atomically(*impl_, [&] {
        if (def.linked()) {
            // Dropping a link removes the view and the metadata rows; the source file is not
            // touched.
            detail::exec(c, "DROP VIEW IF EXISTS temp." + quoteName(def.name));
        } else {
            // SQLite drops the table's indexes along with it, so they need no statement of their
            // own.
            detail::exec(c, "DROP TABLE " + quoteName(def.name));
        }
        if (impl_->hasMetadata()) {
            // Each entry is a table with the column that holds the table's name, completed to a
            // DELETE with the name bound.
            for (const char* t : {"_dao_tables WHERE name", "_dao_fields WHERE table_name",
                                  "_dao_properties WHERE table_name", "_dao_indexes WHERE table_name"})
                detail::run(c, std::string("DELETE FROM ") + t + " = ?", {Value::text(def.name)});
        }
    });
}

void Database::appendField(const std::string& table, const FieldInfo& field) {
    impl_->forgetPrepared();
    impl_->ensureMetadata();
    sqlite3* c = impl_->db;
    TableDef def = tableDef(table);
    if (def.linked()) throw Error(kOperationNotSupported, "a linked table's fields belong to its source");
    validateField(field);
    if (def.field(field.name)) throw Error(kObjectExists, field.name);
    if (field.autoIncrement()) throw Error(kOperationNotSupported, "a counter can only be made with its table");
    FieldInfo f = field;
    // An added Yes/No field holds No in existing rows; other rules hold for new values.
    atomically(*impl_, [&] {
        // The two false arguments say that the new column is not the row id and that no index
        // covers it yet.
        detail::exec(c, "ALTER TABLE " + quoteName(def.name) + " ADD COLUMN " + detail::columnDefinition(f, false, false));
        // A table made elsewhere gets metadata for its existing columns first, so they keep their reading.
        Statement known(c, "SELECT count(*) FROM _dao_tables WHERE name = ?");
        known.bindText(1, def.name);
        known.step();
        // No row means that the table was not made through this layer. def was read before the
        // column was added, so this stores the old columns only.
        if (known.columnInt(0) == 0) {
            detail::run(c, "INSERT INTO _dao_tables(name) VALUES(?)", {Value::text(def.name)});
            int ordinal = 0;
            for (const auto& old : def.fields) insertFieldMetadata(c, def.name, old, ordinal++);
        }
        // The number of fields before the change is the new field's position: with three fields at
        // 0 to 2, it gets 3.
        insertFieldMetadata(c, def.name, f, static_cast<int>(def.fields.size()));
    });
}

void Database::deleteField(const std::string& table, const std::string& field) {
    impl_->forgetPrepared();
    impl_->requireWritable();
    sqlite3* c = impl_->db;
    TableDef def = tableDef(table);
    const FieldInfo* f = def.field(field);
    if (!f) throw Error(kItemNotFound, field);
    // The check covers the indexes in the definition and names the one in the way, before any SQL
    // runs.
    for (const auto& i : def.indexes)
        for (const auto& x : i.fields)
            if (equalsIgnoreAsciiCase(x.name, field)) throw Error(3280, "the field is part of index " + i.name);
    const std::string name = f->name;
    atomically(*impl_, [&] {
        detail::exec(c, "ALTER TABLE " + quoteName(def.name) + " DROP COLUMN " + quoteName(name));
        if (impl_->hasMetadata()) {
            // Both sets of rows have to go: a leftover field row would make a later appendField()
            // with the same name fail on the primary key, and leftover properties would attach
            // themselves to the new field.
            detail::run(c, "DELETE FROM _dao_fields WHERE table_name = ? AND name = ?",
                        {Value::text(def.name), Value::text(name)});
            detail::run(c, "DELETE FROM _dao_properties WHERE table_name = ? AND field_name = ?",
                        {Value::text(def.name), Value::text(name)});
        }
    });
}

void Database::setFieldProperty(const std::string& table, const std::string& field, const Property& property) {
    impl_->forgetPrepared();
    impl_->ensureMetadata();
    TableDef def = tableDef(table);
    const FieldInfo* f = def.field(field);
    if (!f) throw Error(kItemNotFound, field);
    validateName(property.name);
    // Updating in place keeps the row's id, and readTableDef() orders by it, so a changed property
    // keeps its position. INSERT OR REPLACE would move it to the end.
    detail::run(impl_->db,
                "INSERT INTO _dao_properties(table_name, field_name, name, type, value) VALUES(?,?,?,?,?)"
                " ON CONFLICT(table_name, field_name, name) DO UPDATE SET type = excluded.type, value = excluded.value",
                {Value::text(def.name), Value::text(f->name), Value::text(property.name), Value::integer(property.type),
                 property.value});
    // A single statement needs no savepoint, but the cached definitions still have to be dropped
    // by hand, as in atomically().
    impl_->forgetTableDefs();
}

void Database::appendIndex(const std::string& table, const IndexInfo& index) {
    impl_->forgetPrepared();
    impl_->ensureMetadata();
    sqlite3* c = impl_->db;
    TableDef def = tableDef(table);
    if (def.linked()) throw Error(kOperationNotSupported, "a linked table's indexes belong to its source");
    validateName(index.name);
    if (index.fields.empty()) throw Error(kInvalidArgument, "an index needs a field");
    Statement exists(c, "SELECT count(*) FROM _dao_indexes WHERE table_name = ? AND name = ?");
    exists.bindText(1, def.name);
    exists.bindText(2, index.name);
    exists.step();
    if (exists.columnInt(0) > 0) throw Error(kObjectExists, index.name);
    if (index.primary) {
        Statement pk(c, "SELECT count(*) FROM _dao_indexes WHERE table_name = ? AND primary_key <> 0");
        pk.bindText(1, def.name);
        pk.step();
        if (pk.columnInt(0) > 0) throw Error(3283, "the table has a primary key");
    }
    std::vector<IndexField> fields;
    for (const auto& x : index.fields) {
        const FieldInfo* f = def.field(x.name);
        if (!f) throw Error(kItemNotFound, x.name);
        // The table's own spelling of the name is stored, not the caller's.
        fields.push_back({f->name, x.descending});
    }
    // The counter is SQLite's row id: an index on it alone is the table itself.
    const bool onRowId = fields.size() == 1 && def.field(fields[0].name)->autoIncrement();
    atomically(*impl_, [&] {
        // For an index on the counter alone, just the metadata row below is written.
        if (!onRowId) {
            // A primary index is made as a unique one, since SQLite cannot give an existing table
            // a primary key. Unique indexes in SQLite accept any number of nulls, hence the
            // separate null count below.
            std::string sql = std::string("CREATE ") + ((index.unique || index.primary) ? "UNIQUE " : "") + "INDEX " +
                              quoteName(indexSqlName(def.name, index.name)) + " ON " + quoteName(def.name) + " (";
            for (size_t n = 0; n < fields.size(); ++n) {
                if (n) sql += ", ";
                sql += quoteName(fields[n].name) + (fields[n].descending ? " DESC" : "");
            }
            sql += ")";
            // Nulls are left out through a partial index. With fields A and B the condition is A
            // IS NOT NULL AND B IS NOT NULL, so a row with a null in either one is neither indexed
            // nor held to uniqueness.
            if (index.ignoreNulls) {
                std::string where;
                for (const auto& x : fields) where += (where.empty() ? " WHERE " : " AND ") + quoteName(x.name) + " IS NOT NULL";
                sql += where;
            }
            detail::exec(c, sql);
            // Counts rows already in the table with a null in at least one of the fields. The
            // throw happens inside the savepoint, which takes back the index just created.
            if (index.primary || index.required) {
                std::string cond;
                for (const auto& x : fields) cond += (cond.empty() ? "" : " OR ") + quoteName(x.name) + " IS NULL";
                Statement nulls(c, "SELECT count(*) FROM " + quoteName(def.name) + " WHERE " + cond);
                nulls.step();
                if (nulls.columnInt(0) > 0) throw Error(kIndexNull, index.name);
            }
        }
        // A primary index is recorded as unique and required whatever the caller's flags say.
        detail::run(c, "INSERT INTO _dao_indexes(table_name, name, fields, primary_key, unique_key, required, ignore_nulls)"
                       " VALUES(?,?,?,?,?,?,?)",
                    {Value::text(def.name), Value::text(index.name), Value::text(encodeIndexFields(fields)),
                     Value::integer(index.primary), Value::integer(index.unique || index.primary),
                     Value::integer(index.required || index.primary), Value::integer(index.ignoreNulls)});
    });
}

// Answers whether an index over exactly these columns, in this order, is there, creating it if the
// database can be written. An unknown table or column, or an empty list, gives false rather than
// an error.
bool Database::ensureSearchIndex(const std::string& table, const std::vector<std::string>& columns) {
    sqlite3* c = impl_->connection();
    const std::string stored = impl_->storedTableName(table);
    if (stored.empty() || columns.empty()) return false;
    std::vector<std::string> names;
    for (const auto& column : columns) {
        Statement st(c, "SELECT name FROM pragma_table_info(?) WHERE name = ? COLLATE NOCASE");
        st.bindText(1, stored);
        st.bindText(2, column);
        if (!st.step()) return false;
        names.push_back(st.columnText(0));
    }
    // The name is built from stored spellings, so the same columns give the same name however the
    // caller wrote them: Orders with Day and No gives "_dao_search.Orders(Day,No)". The "_dao_"
    // prefix is what readTableDef() goes by to leave it out.
    std::string name = "_dao_search." + stored + "(";
    for (size_t i = 0; i < names.size(); ++i) name += (i ? "," : "") + names[i];
    name += ")";
    Statement known(c, "SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name = ?");
    known.bindText(1, name);
    known.step();
    if (known.columnInt(0) > 0) return true;
    // Tested after the lookup, so a read-only database can still use an index that exists.
    if (impl_->readOnly) return false;
    std::string sql = "CREATE INDEX IF NOT EXISTS " + quoteName(name) + " ON " + quoteName(stored) + " (";
    for (size_t i = 0; i < names.size(); ++i) sql += (i ? ", " : "") + quoteName(names[i]);
    detail::exec(c, sql + ")");
    // Kept statements are dropped so that their next use is prepared with the index in place. The
    // cached definitions need no such call, because creating an index moves SQLite's schema
    // version.
    impl_->forgetPrepared();
    return true;
}

void Database::deleteIndex(const std::string& table, const std::string& index) {
    impl_->forgetPrepared();
    impl_->requireWritable();
    sqlite3* c = impl_->db;
    TableDef def = tableDef(table);
    const IndexInfo* i = def.index(index);
    if (!i) throw Error(kItemNotFound, index);
    const std::string name = i->name;
    atomically(*impl_, [&] {
        // IF EXISTS is needed because an index on the counter alone has a metadata row but no
        // index in SQLite.
        detail::exec(c, "DROP INDEX IF EXISTS " + quoteName(indexSqlName(def.name, name)));
        if (impl_->hasMetadata())
            detail::run(c, "DELETE FROM _dao_indexes WHERE table_name = ? AND name = ?",
                        {Value::text(def.name), Value::text(name)});
    });
}

}  // namespace dao
