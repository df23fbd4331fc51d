/*
 * Keeps the SQL text for reading, copying, deleting and creating spot data in one place. A genre
 * is known by its L1 and L2 codes; an L3 of '0' picks the genre's own row, and an L2 of '0' picks
 * the row of the group it belongs to. The order of the "?" marks is the order in which the caller
 * must pass its values.
 */
#pragma once
// Every statement ContentSetup runs on a spot database. A "?" stands where a code or a name goes:
// those reach the engine only as bound parameters, never inside the text (a genre name on a disc
// could otherwise change what a statement does).
namespace contentsetup::sql {

inline constexpr const char* kProperty = "SELECT * FROM Property";
// This and kAllPoints serve both ends of a copy: CopyTable() adds a filter to read the source and
// uses the bare text to open the destination for new rows.
inline constexpr const char* kAllCategories = "SELECT * FROM Category";
inline constexpr const char* kAllPoints = "SELECT * FROM Point";
// The codes are varchar in the tables created below, so they sort as text there: '10' comes before
// '2'.
inline constexpr const char* kGenreRows = "SELECT * FROM Category WHERE L3='0' ORDER BY L1,L2";
inline constexpr const char* kGenreCodesAndNames = "SELECT L1,L2,Name FROM Category WHERE L3='0' ORDER BY L1,L2 ";
inline constexpr const char* kGenreByName = "SELECT * FROM Category WHERE L3='0' AND Name=?";
// Has no L3 condition, unlike kGenreByName: a name on any category row counts as taken.
inline constexpr const char* kCategoryByName = "SELECT Name FROM Category WHERE Name=?";
inline constexpr const char* kGroupRow = "SELECT * FROM Category WHERE L1=? AND L2='0'";
inline constexpr const char* kGroupCategories = "SELECT * FROM Category WHERE L1=?";
inline constexpr const char* kGenreCategories = "SELECT * FROM Category WHERE L1=? AND L2=? ";
inline constexpr const char* kGenrePoints = "SELECT * FROM Point WHERE L1=? AND L2=?";
// The genre code of a genre, in the installed and the disc's database alike.
inline constexpr const char* kGenreCode = "SELECT TK99GenreCode FROM Point WHERE L1=? AND L2=?";
// The filters begin at WHERE without a leading space; CopyTable() puts one between the statement
// and the filter.
inline constexpr const char* kGenreFilter = "WHERE L1=? AND L2=?";
inline constexpr const char* kGroupFilter = "WHERE L1=? AND L2='0'";
// "DELETE *" is the Access form of the statement. Deleting a genre takes this and
// kDeleteGenrePoints together, which DeleteGenre() runs in one transaction.
inline constexpr const char* kDeleteGenreCategories = "DELETE * FROM Category WHERE L1=? AND L2=?";
inline constexpr const char* kDeleteGenrePoints = "DELETE * FROM Point WHERE L1=? AND L2=?";
inline constexpr const char* kDeleteGroupRow = "DELETE * FROM Category WHERE L1=? AND L2='0'";

// There is no Level column here, so GetDataLevel() answers kStandardLevel for a file with this
// table, even when its version begins with '5'.
inline constexpr const char* kCreateProperty =
    "CREATE TABLE Property ( ProductName varchar(32) null, ProductVersion varchar(8) null, DataName varchar(32) null, "
    "DataVersion varchar(8) null, CompanyName varchar(64) null, LegalCopyright varchar(64) null, Comments "
    "varchar(255) null )";
inline constexpr const char* kCreateGuideCategory =
    "CREATE TABLE Category ( L1 varchar(4) null, L2 varchar(4) null, L3 varchar(4) null, L4 varchar(4) null, L5 "
    "varchar(4) null, L6 varchar(4) null, L7 varchar(4) null, L8 varchar(4) null, Name varchar(80) null, "
    "NamePronounce varchar(140) null)";
// CopyRecords() matches columns by name, so a column that a source's Point table has must also be
// here under the same name.
inline constexpr const char* kCreateGuidePoint =
    "CREATE TABLE Point ( L1 varchar(4) null, L2 varchar(4) null, L3 varchar(4) null, L4 varchar(4) null, L5 "
    "varchar(4) null, L6 varchar(4) null, L7 varchar(4) null, L8 varchar(4) null, Longitude long null, Latitude "
    "long null, Name varchar(80) null, NamePronounce varchar(140) null, ZipCode varchar(7) null, Address "
    "varchar(80) null, Tel varchar(15) null,  PrefCode short null, AreaCode short null, HighwayCode long null, "
    "MeshCode varchar(6) null, TK99GenreCode varchar(8) null, TK99SearchGenreCode varchar(4) null )";
// The codes after L1 are null, and null equals nothing in SQL, so this row matches neither L3='0'
// nor L2='0' and is not listed as a genre or group. Its name still counts as taken in
// IsNameFree().
inline constexpr const char* kGuideRootRow =
    "INSERT INTO Category (L1,L2,L3,L4,L5,L6,L7,L8,Name,NamePronounce) VALUES "
    "('0',null,null,null,null,null,null,null,'施設','シセツ')";
// Made one at a time, categories first; one that fails does not stop the others.
inline constexpr const char* kGuideIndexes[] = {
    "CREATE INDEX Category01 ON Category (L1)",       "CREATE INDEX Category02 ON Category (L2)",
    "CREATE INDEX Category03 ON Category (L3)",       "CREATE INDEX Category04 ON Category (L4)",
    "CREATE INDEX Category05 ON Category (L5)",       "CREATE INDEX Point01 ON Point (L1)",
    "CREATE INDEX Point02 ON Point (L2)",             "CREATE INDEX Point03 ON Point (L3)",
    "CREATE INDEX Point04 ON Point (L4)",             "CREATE INDEX Point05 ON Point (L5)",
    "CREATE INDEX Point07 ON Point (Longitude)",      "CREATE INDEX Point08 ON Point (Latitude)",
    "CREATE INDEX Point09 ON Point (Name)",           "CREATE INDEX Point10 ON Point (NamePronounce)",
    "CREATE INDEX Point11 ON Point (Tel)",            "CREATE INDEX Point12 ON Point (PrefCode)",
    "CREATE INDEX Point06 ON Point (L6)",             "CREATE INDEX Point13 ON Point (TK99GenreCode)",
    "CREATE INDEX Point14 ON Point (TK99SearchGenreCode)",
};

}  // namespace contentsetup::sql
