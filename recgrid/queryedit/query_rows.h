#pragma once
// The rows of the user query editor and the two ways between them and a saved query: building a
// row list into a user query object's search term, and reading a saved query's SQL back into rows.
// A row is the five texts the condition list shows; everything else is derived from them, so what
// the user sees is exactly what is stored.
#include <string>
#include <vector>

namespace reclib {
class CMwQuery;
class CMwTable;
}  // namespace reclib

namespace recgrid {

enum ItemType { kItemText = 1, kItemNumber = 2, kItemDate = 3, kItemCurrency = 4 };

// A field the editor offers: its name in the table, item type and caption.
struct QueryField {
    std::string name;
    int itemType = 0;
    std::string caption;
};

// One row of the condition list, in column order.
struct QueryRow {
    std::string caption;       // "検索項目"
    std::string typeText;      // "項目タイプ"
    std::string connective;    // "演算子": empty on the first row, else AND, OR, NAND or NOR
    std::string operatorText;  // "検索処理"
    std::string value;         // "検索内容"
    friend bool operator==(const QueryRow&, const QueryRow&) = default;
};

// Between two values of a range, and in front of an amount in a value text.
inline constexpr const char* kRangeMark = "～";
inline constexpr const char* kYenMark = "¥";

const char* itemTypeText(int itemType);
int itemTypeOfText(const std::string& typeText);  // 0 for none
// The operator texts of an item type, in code order (the code is the position plus one).
const std::vector<std::string>& operatorTexts(int itemType);
int operatorCode(int itemType, const std::string& text);  // 0 for none
// "AND" 1, "OR" 2, "NAND" 3, "NOR" 4; 0 for anything else.
int connectiveCode(const std::string& text);
std::string connectiveText(bool orJoin, bool negated);

// The table prefix of a mode (the saved queries' name prefix is UserQueryPrefix).
const char* tablePrefix(bool spots);

// The fields of the table the editor offers, in field order: Text, Long, Date and Currency
// fields, less the table's keys and coordinates.
std::vector<QueryField> offeredFields(reclib::CMwTable& table, bool spots);
const QueryField* fieldByCaption(const std::vector<QueryField>& fields, const std::string& caption);
const QueryField* fieldByName(const std::vector<QueryField>& fields, const std::string& name);

// Value texts.
std::string dateValueText(int year, int month, int day);  // month/day/year
std::string rangeValueText(const std::string& from, const std::string& to);
// Splits a value at the range mark; a single value gives an empty second part.
std::pair<std::string, std::string> splitRange(const std::string& value);
// "m/d/y" into its parts; false when it is not three numbers.
bool parseDateValue(const std::string& text, int& year, int& month, int& day);
// An amount text without its yen sign.
std::string amountText(const std::string& value);

// Puts the rows into the query's search term: the first written row replaces the term, every
// later one is added with its connective. Rows whose field or operator is not offered are left
// out. No rows empty the term.
void buildCondition(reclib::CMwQuery& query, const std::vector<QueryRow>& rows,
                    const std::vector<QueryField>& fields, bool spots);

// Reads the condition of a saved query's SQL back into rows. Terms on another table, on a field
// not offered, or of a form the editor does not write are skipped.
std::vector<QueryRow> readRows(const std::string& sql, const std::vector<QueryField>& fields, bool spots);

}  // namespace recgrid
