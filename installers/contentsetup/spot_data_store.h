#pragma once
// SpotDataStore: every database operation of ContentSetup on the spot-data databases (.dbs) of the
// address and facility directories. It holds no state: each operation opens what it needs
// exclusively (so a file another program holds is refused), closes it before it returns, and turns
// engine errors into its result, showing the messages the user needs through ShowMessage.
//
// The layout: a one-row Property table naming the data, a Category tree keyed by the level codes
// L1 to L8 ('0' in the level after a row's last code: the root L1='0', a group L2='0', a genre
// L3='0') and Point rows carrying their genre's L1, L2. Genres are what is installed and removed.
//
// The copies may run on a worker thread; their progress callback runs there too.
#include "platform/dao/value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace dao {
class Database;
class Recordset;
}  // namespace dao

namespace contentsetup {

using DatabasePtr = std::unique_ptr<dao::Database>;
using RecordsetPtr = std::unique_ptr<dao::Recordset>;
// Called after each copied row; answers true to cancel the copy.
using RowProgress = std::function<bool()>;

// Results of the copies.
inline constexpr int kCopyDone = 1;
inline constexpr int kCopyCancelled = 0;
inline constexpr int kCopyEngineError = -1;
inline constexpr int kCopyNotOpen = -2;

// Result of HasGroupRow.
inline constexpr int kGroupUnknown = 0;
inline constexpr int kGroupPresent = 1;
inline constexpr int kGroupMissing = 2;

// Bytes a genre is reckoned to take per row.
inline constexpr int64_t kBytesPerPoint = 400;
inline constexpr int64_t kBytesPerCategory = 200;

// The messages the store shows.
inline constexpr const char* kFileInUseMessage =
    "\"%s\"が使用できませんでした。\n\nTorvek、Glance等を起動していましたら終了させ、\nファイルが書込み禁止になっていないか等確認してください。";
inline constexpr const char* kFileNotReadMessage = "次のファイルを使用できませんでした。";  // the file and why follow
inline constexpr const char* kFileNotFoundMessage =
    "'%s'のファイルが見つかりませんでした。\n指定のパスにファイルがあるか確認してください。";
inline constexpr const char* kCompactFailedMessage =
    "ファイルの最適化に失敗しました。\n\nTorvek、Glance等を起動していましたら終了させて下さい。\nディスク空き容量が十分あるか確認してください。";
inline constexpr const char* kDeleteFailedMessage = "データの削除ができませんでした。";
inline constexpr const char* kUnusableFileMessage =
    "指定のパスにあるファイルは、使用できませんでした。 \nインストール先のパスを確認してください.。";

struct GenreCodes {
    std::string l1, l2;
};

class SpotDataStore {
public:
    // Opens the file exclusively with the stored password; null (after the in-use message naming
    // the file) when the engine refuses.
    static DatabasePtr OpenDatabase(const std::string& path, bool readOnly);
    // Whether the file opens exclusively for writing now (nothing shown).
    static bool IsFileFree(const std::string& path);
    // A dynaset of the statement; null when the database is null or the engine refuses.
    static RecordsetPtr OpenRecordset(dao::Database* db, const std::string& sql,
                                      const std::vector<dao::Value>& parameters = {});
    // Runs the statement in a transaction (fail on error, consistent updates); false, rolled back,
    // on an engine error or when the file does not open.
    static bool ExecuteSql(const std::string& path, const std::string& sql, const std::vector<dao::Value>& parameters = {});
    // A new file with the Japanese sort order; false after a message naming it and why when it
    // cannot be made.
    static bool CreateDatabase(const std::string& path);
    // Compacts into a new file; false after a message.
    static bool CompactDatabase(const std::string& source, const std::string& destination);

    // The field of the current row as text; "" when there is none or it cannot be read.
    static std::string GetFieldText(dao::Recordset* rs, const std::string& field);
    // The field of the first row ("" for none); false when the file or the query does not open.
    static bool ReadFirstFieldText(const std::string& path, const std::string& sql, const std::vector<dao::Value>& parameters,
                                   const std::string& field, std::string& text);
    // True when no category bears the name; false when one does or the file does not open.
    static bool IsNameFree(const std::string& path, const std::string& name);
    // Rows of the query; -1 when the file or the query does not open.
    static int64_t CountRecords(const std::string& path, const std::string& sql, const std::vector<dao::Value>& parameters = {});
    static int64_t EstimateGenreSize(const std::string& path, const GenreCodes& genre);
    // The first Property row names the suite's product and this kind of data.
    static bool IsProductData(const std::string& path, const std::string& dataName);
    // The edition a file holds (3 standard, 4 detailed address data); 0 when it does not open.
    static int GetDataLevel(const std::string& path);
    // The first six characters of the genre's first point's TK99GenreCode + "00"; "" without points.
    static std::string GetGenreCode(dao::Database& db, const GenreCodes& genre);
    static bool LookupGenreCodes(const std::string& path, const std::string& name, GenreCodes& genre);
    static int HasGroupRow(const std::string& path, const std::string& l1);
    static int HasGroupRow(dao::Database& db, const std::string& l1);
    static bool DeleteGroupRow(const std::string& path, const std::string& l1);
    // Deletes the genre's categories and points in one transaction.
    static bool DeleteGenre(const std::string& path, const GenreCodes& genre);
    // The facility tables, their indexes and the root row in a new database.
    static bool CreateGuideTables(const std::string& path);
    static bool CopyPropertyTable(const std::string& source, const std::string& destination);

    // Appends every row from the source's current one to its end, fields matched by name.
    static int CopyRecords(dao::Recordset* from, dao::Recordset* to, const RowProgress* progress);
    // The rows of `sql` + " " + `filter` appended to `sql` of the destination.
    static int CopyTable(const RowProgress* progress, dao::Database& source, dao::Database& destination,
                         const std::string& sql, const std::string& filter, const std::vector<dao::Value>& parameters);
    // The genre's categories and points, and its group row when the destination lacks it, in one
    // transaction: all of it or (cancelled, failed) nothing.
    static int CopyGenreData(const RowProgress* progress, const std::string& source, const std::string& destination,
                             const GenreCodes& genre);
};

}  // namespace contentsetup
