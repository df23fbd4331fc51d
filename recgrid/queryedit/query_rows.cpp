/*
 * Translates between the editor's rows of display texts and a Jet SQL condition, in both
 * directions. buildCondition looks up each row's field and operator, turns the value text into
 * typed operands and hands them to the query object. readRows goes the other way: it cuts the
 * SQL's condition into parenthesised terms, and readTerm checks each term's shape and field and
 * words it as a row. Operator and connective codes are positions in the text tables plus one, so
 * both directions depend on the order of those tables.
 */
#include "recgrid/queryedit/query_rows.h"

#include "platform/com/variant.h"
#include "reclib/mw_query.h"
#include "reclib/mw_table.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>

namespace recgrid {

namespace {

// Dao's field type numbers of the four kinds of field the editor offers.
constexpr int16_t kJetLong = 4;
constexpr int16_t kJetCurrency = 5;
constexpr int16_t kJetDate = 8;
constexpr int16_t kJetText = 10;

// The largest whole amount a currency value holds without leaving the database's range.
constexpr int64_t kMaxWholeAmount = (int64_t(1) << 50) / 10000;

// Strips spaces only; tabs and line breaks stay. A text of nothing but spaces gives an empty one.
std::string trim(const std::string& s) {
    const size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos) return {};
    const size_t e = s.find_last_not_of(' ');
    return s.substr(b, e - b + 1);
}

// The leading whole number of a text as the C library's atol reads it: blanks, a sign, digits;
// anything else gives 0.
int64_t leadingNumber(const std::string& text) {
    const std::string t = trim(text);
    int64_t v = 0;
    const char* first = t.data();
    // from_chars accepts no plus sign, so it is stepped over here.
    if (!t.empty() && t[0] == '+') ++first;
    const auto r = std::from_chars(first, t.data() + t.size(), v);
    // Reading stops at the first character that is no digit, so "12abc" gives 12. A number too
    // long for 64 bits is an error and gives 0, not the nearest limit.
    return r.ec == std::errc() ? v : 0;
}

int32_t longOf(const std::string& text) {
    const int64_t v = leadingNumber(text);
    // Clamped before the cast, so 3000000000 becomes 2147483647 instead of wrapping to a negative
    // number.
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

com::CY amountOf(const std::string& value) {
    // The clamp comes before the scaling by 10000, which keeps the product within 2 to the 50th.
    // Only whole units survive: "¥12.5" reads as 12 and is held as 120000.
    const int64_t units = std::clamp<int64_t>(leadingNumber(amountText(value)), -kMaxWholeAmount, kMaxWholeAmount);
    return com::CY{units * 10000};
}

std::optional<com::Date> dateOf(const std::string& text) {
    int y = 0, m = 0, d = 0;
    if (!parseDateValue(text, y, m, d)) return std::nullopt;
    // parseDateValue checks the form of the text only; whether the three numbers make a date is
    // left to makeDate.
    const auto date = com::makeDate(y, m, d);
    if (!date) return std::nullopt;
    return com::Date{*date};
}

// A number as the stored SQL writes it: an optional minus, digits and for an amount a fraction.
bool isNumberText(const std::string& t, bool fraction) {
    size_t i = (!t.empty() && t[0] == '-') ? 1 : 0;
    const size_t digits = i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
    // At least one digit is needed, so an empty text and a lone "-" are refused. The same holds
    // after the point: "1." fails.
    if (i == digits) return false;
    if (fraction && i < t.size() && t[i] == '.') {
        const size_t point = ++i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
        if (i == point) return false;
    }
    // Anything left over refuses the text, so "5 Or 6" is not taken for 5.
    return i == t.size();
}

// Between's two sides and the single value of a comparison, as read from a term's rest.
struct Operands {
    int code = 0;  // 1 Between, 2 to 7 the comparisons
    std::string from, to;
};

std::optional<Operands> readOperands(const std::string& rest) {
    Operands out;
    const std::string r = trim(rest);
    if (r.starts_with("Between ")) {
        // The search starts behind "Between ", which is 8 long. In "Between 5 And 10" the mark is
        // found at 9, so from is "5" and to starts at 9 + 5 = 14.
        const size_t and_ = r.find(" And ", 8);
        if (and_ == std::string::npos) return std::nullopt;
        out.code = 1;
        out.from = trim(r.substr(8, and_ - 8));
        out.to = trim(r.substr(and_ + 5));
        return out;
    }
    // Two-character signs first, so that "<=" is not read as "<".
    static const std::pair<const char*, int> signs[] = {{"!=", 3}, {">=", 6}, {"<=", 7}, {"=", 2}, {">", 4}, {"<", 5}};
    for (const auto& [sign, code] : signs) {
        if (r.starts_with(sign)) {
            out.code = code;
            // "<>" is not in the table: "<>5" matches "<" and leaves ">5" as operand, which the
            // callers' number and date checks then refuse.
            out.from = trim(r.substr(std::char_traits<char>::length(sign)));
            return out;
        }
    }
    return std::nullopt;
}

// "#m/d/y h:m:s#" to the row's "m/d/y".
std::optional<std::string> dayOf(const std::string& moment) {
    if (moment.size() < 2 || moment.front() != '#' || moment.back() != '#') return std::nullopt;
    const std::string inside = moment.substr(1, moment.size() - 2);
    int y = 0, m = 0, d = 0;
    // The time is cut off at the first blank; without a blank find gives npos and the whole text
    // is parsed. Writing the parts out anew drops padding, so "#03/04/2024 0:0:0#" becomes
    // "3/4/2024".
    if (!parseDateValue(inside.substr(0, inside.find(' ')), y, m, d)) return std::nullopt;
    return dateValueText(y, m, d);
}

// A Jet string literal at the start of text: its value with doubled quotes made single.
std::optional<std::string> readLiteral(const std::string& text, size_t& end) {
    if (text.empty() || text[0] != '"') return std::nullopt;
    std::string value;
    for (size_t i = 1; i < text.size(); ++i) {
        if (text[i] != '"') {
            value += text[i];
        } else if (i + 1 < text.size() && text[i + 1] == '"') {
            value += '"';
            ++i;
        } else {
            // end is set only on success and points just behind the closing quote, so the caller
            // can tell whether more text follows. For "a""b" the value is a"b and end is 6. A
            // literal that never closes gives nothing.
            end = i + 1;
            return value;
        }
    }
    return std::nullopt;
}

// The text inside a term that is one parenthesised whole, or nothing.
std::optional<std::string> unwrap(const std::string& s) {
    if (s.size() < 2 || s.front() != '(' || s.back() != ')') return std::nullopt;
    int depth = 0;
    bool quoted = false;
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '"') quoted = !quoted;  // a doubled quote toggles twice
        if (quoted) continue;
        if (c == '(') ++depth;
        // "(a) AND (b)" also begins and ends with parentheses, but its depth is back at 0 after
        // "(a)", before the end, so it is not one whole.
        if (c == ')' && --depth == 0 && i + 1 != s.size()) return std::nullopt;
    }
    return s.substr(1, s.size() - 2);
}

bool hasWord(const std::string& gap, const char* word) {
    std::string token;
    // The added blank flushes the last word. Whole words are compared, so "ORDER" does not count
    // as OR.
    for (char c : gap + " ") {
        if (c == ' ' || c == '(' || c == ')') {
            if (token == word) return true;
            token.clear();
        } else {
            token += c;
        }
    }
    return false;
}

// One term of the condition read as a row; false when the editor cannot show it.
bool readTerm(const std::string& gap, const std::string& term, const std::vector<QueryField>& fields, bool spots,
              bool first, QueryRow& row) {
    int nots = 0;
    std::string s = term;
    for (;;) {
        const auto inner = unwrap(s);
        if (!inner) return false;
        const std::string t = trim(*inner);
        if (!t.starts_with("NOT ")) break;
        ++nots;
        // Each round strips one pair of parentheses and one NOT: "(NOT ((spot.num1) = 1))" leaves
        // "((spot.num1) = 1)" with nots at 1, and the next round finds no NOT and stops.
        s = trim(t.substr(4));
    }
    // The loop stops without shortening s, so the term's own parentheses are still on it and come
    // off here.
    const auto inner = unwrap(s);
    if (!inner || !inner->starts_with(std::string("(") + tablePrefix(spots))) return false;
    // Steps over the opening parenthesis and the prefix: in "(spot.name) Like" the name starts at
    // 1 + 5 = 6 and ends before the parenthesis at 10.
    const size_t nameStart = 1 + std::char_traits<char>::length(tablePrefix(spots));
    const size_t close = inner->find(')', nameStart);
    if (close == std::string::npos) return false;
    const QueryField* field = fieldByName(fields, inner->substr(nameStart, close - nameStart));
    if (!field) return false;
    const std::string rest = trim(inner->substr(close + 1));

    int code = 0;
    std::string value;
    bool oneDay = false;
    if (field->itemType == kItemText) {
        if (!rest.starts_with("Like ")) return false;
        size_t end = 0;
        const std::string body = trim(rest.substr(5));
        const auto pattern = readLiteral(body, end);
        // Text behind the literal means a longer expression than a row can hold, so the term is
        // refused rather than shown in part.
        if (!pattern || end != body.size()) return false;
        const std::string& p = *pattern;
        // Stars at both ends must be tested first, or "*東京*" would read as beginning with "*東京".
        // The size check sends a lone "*" to the next case, where it becomes "begins with" and an
        // empty value.
        if (p.size() >= 2 && p.front() == '*' && p.back() == '*') {
            code = 2;
            value = p.substr(1, p.size() - 2);
        } else if (!p.empty() && p.back() == '*') {
            code = 1;
            value = p.substr(0, p.size() - 1);
        } else {
            code = 3;
            value = p;
        }
    } else {
        const auto operands = readOperands(rest);
        if (!operands) return false;
        code = operands->code;
        if (field->itemType == kItemDate) {
            const auto from = dayOf(operands->from);
            if (!from) return false;
            value = *from;
            if (code == 1) {
                const auto to = dayOf(operands->to);
                if (!to) return false;
                // A range within one day is shown as "=" on that day. A row entered as a range
                // from 1/2/2020 to 1/2/2020 therefore comes back as "=" with "1/2/2020".
                if (*to == *from) {
                    code = 2;
                    oneDay = true;
                } else {
                    value = rangeValueText(*from, *to);
                }
            }
        } else {
            const bool amount = field->itemType == kItemCurrency;
            // Only currency operands may have a fraction; "1.5" on a number field refuses the
            // term. The second operand is checked for a range only, since a comparison leaves it
            // empty.
            if (!isNumberText(operands->from, amount) || (code == 1 && !isNumberText(operands->to, amount))) return false;
            const auto shown = [&](const std::string& n) { return amount ? kYenMark + n : n; };
            value = code == 1 ? rangeValueText(shown(operands->from), shown(operands->to)) : shown(operands->from);
        }
    }

    // A NOT the editor wrote is either the connective's or a one-day date's "!=". A single NOT
    // after the first row is the same SQL for both readings and is taken as the connective's.
    bool negatedJoin = false;
    if (nots == 1) {
        if (first) {
            // The first row has no connective to carry a NOT, so it can only be the "!=" of a
            // one-day date.
            if (!oneDay) return false;
            code = 3;
        } else {
            negatedJoin = true;
        }
    } else if (nots == 2) {
        // Of two NOTs one belongs to the connective and one to the "!=", which needs both a
        // preceding row and a one-day date.
        if (first || !oneDay) return false;
        negatedJoin = true;
        code = 3;
    } else if (nots > 2) {
        return false;
    }

    row.caption = field->caption;
    row.typeText = itemTypeText(field->itemType);
    row.connective = first ? std::string() : connectiveText(hasWord(gap, "OR"), negatedJoin);
    // code is 1 to 3 for text and 1 to 7 for the other types by now, so the index stays within the
    // list.
    row.operatorText = operatorTexts(field->itemType)[static_cast<size_t>(code - 1)];
    row.value = value;
    return true;
}

}  // namespace

const char* itemTypeText(int itemType) {
    switch (itemType) {
    case kItemText: return "テキスト";
    case kItemNumber: return "数値";
    case kItemDate: return "日付／時刻";
    case kItemCurrency: return "通貨";
    default: return "";
    }
}

// Walks the item types from first to last, which relies on their values being consecutive.
int itemTypeOfText(const std::string& typeText) {
    for (int t = kItemText; t <= kItemCurrency; ++t) {
        if (typeText == itemTypeText(t)) return t;
    }
    return 0;
}

// The order must match the codes readTerm and readOperands produce: ">=" is at position 5 and has
// code 6 there. The lists are static, so the returned reference stays valid.
const std::vector<std::string>& operatorTexts(int itemType) {
    static const std::vector<std::string> text = {"で始まる", "を含む", "と一致する"};
    static const std::vector<std::string> value = {"内", "=", "!=", ">", "<", ">=", "<="};
    static const std::vector<std::string> none;
    if (itemType == kItemText) return text;
    if (itemType >= kItemNumber && itemType <= kItemCurrency) return value;
    return none;
}

// The item type picks the list, so "=" gives 2 for a number and 0 for a text.
int operatorCode(int itemType, const std::string& text) {
    const auto& list = operatorTexts(itemType);
    const auto it = std::find(list.begin(), list.end(), text);
    return it == list.end() ? 0 : static_cast<int>(it - list.begin()) + 1;
}

int connectiveCode(const std::string& text) {
    static const char* const names[] = {"AND", "OR", "NAND", "NOR"};
    for (int i = 0; i < 4; ++i) {
        if (text == names[i]) return i + 1;
    }
    return 0;
}

// The inverse of connectiveCode: an OR join that is negated gives "NOR", which reads back as 4.
std::string connectiveText(bool orJoin, bool negated) {
    if (negated) return orJoin ? "NOR" : "NAND";
    return orJoin ? "OR" : "AND";
}

// The dot belongs to the prefix: buildCondition appends the field name directly, and readTerm
// counts the dot when it looks for the name's start.
const char* tablePrefix(bool spots) { return spots ? "spot." : "object."; }

std::vector<QueryField> offeredFields(reclib::CMwTable& table, bool spots) {
    static const std::vector<std::string> spotHidden = {"spot_id", "longitude", "latitude", "attrib_id", "pref_code"};
    static const std::vector<std::string> objectHidden = {"object_id", "view_level", "group_id", "object_type"};
    const auto& hidden = spots ? spotHidden : objectHidden;
    std::vector<QueryField> out;
    int16_t count = 0;
    // count starts at 0, so a call that leaves it alone gives an empty list.
    table.GetFieldNum(count);
    for (int i = 0; i < count; ++i) {
        QueryField f;
        int16_t type = 0;
        if (table.GetFieldName(i, f.name) != reclib::kOk || table.GetFieldType(i, type) != reclib::kOk) continue;
        switch (type) {
        case kJetText: f.itemType = kItemText; break;
        case kJetLong: f.itemType = kItemNumber; break;
        case kJetDate: f.itemType = kItemDate; break;
        case kJetCurrency: f.itemType = kItemCurrency; break;
        default: continue;
        }
        if (std::find(hidden.begin(), hidden.end(), f.name) != hidden.end()) continue;
        // Rows refer to their field by caption, so a field without one goes by its table name.
        if (table.GetCaption(i, f.caption) != reclib::kOk || f.caption.empty()) f.caption = f.name;
        out.push_back(std::move(f));
    }
    return out;
}

// The pointer leads into the caller's list and is good only while that list is unchanged. The
// first field with the caption wins.
const QueryField* fieldByCaption(const std::vector<QueryField>& fields, const std::string& caption) {
    for (const auto& f : fields) {
        if (f.caption == caption) return &f;
    }
    return nullptr;
}

const QueryField* fieldByName(const std::vector<QueryField>& fields, const std::string& name) {
    for (const auto& f : fields) {
        if (f.name == name) return &f;
    }
    return nullptr;
}

std::string dateValueText(int year, int month, int day) {
    return std::to_string(month) + "/" + std::to_string(day) + "/" + std::to_string(year);
}

std::string rangeValueText(const std::string& from, const std::string& to) { return from + kRangeMark + to; }

std::pair<std::string, std::string> splitRange(const std::string& value) {
    const size_t mark = value.find(kRangeMark);
    if (mark == std::string::npos) return {value, {}};
    // The mark's length is counted in bytes, as find does. "5～10" gives "5" and "10".
    return {value.substr(0, mark), value.substr(mark + std::char_traits<char>::length(kRangeMark))};
}

// Checks the form, not the calendar: "13/45/2024" passes. Blanks are not accepted, and the three
// results are written only on success.
bool parseDateValue(const std::string& text, int& year, int& month, int& day) {
    int parts[3] = {0, 0, 0};
    const char* p = text.data();
    const char* end = text.data() + text.size();
    for (int i = 0; i < 3; ++i) {
        const auto r = std::from_chars(p, end, parts[i]);
        if (r.ec != std::errc()) return false;
        p = r.ptr;
        if (i < 2) {
            if (p == end || *p != '/') return false;
            ++p;
        }
    }
    if (p != end) return false;
    month = parts[0];
    day = parts[1];
    year = parts[2];
    return true;
}

std::string amountText(const std::string& value) {
    std::string t = trim(value);
    // One leading sign is removed, in its narrow, full-width or backslash form; the backslash is
    // there because Japanese character sets show a yen sign at that code.
    for (const char* sign : {kYenMark, "￥", "\\"}) {
        if (t.starts_with(sign)) return trim(t.substr(std::char_traits<char>::length(sign)));
    }
    return t;
}

void buildCondition(reclib::CMwQuery& query, const std::vector<QueryRow>& rows, const std::vector<QueryField>& fields,
                    bool spots) {
    query.ResetSearchTerm();
    // Tells whether a term has been written yet, not which row it is. When row one is left out,
    // row two opens the condition and its connective is not used.
    bool first = true;
    for (const QueryRow& row : rows) {
        const QueryField* field = fieldByCaption(fields, row.caption);
        if (!field) continue;
        const int code = operatorCode(field->itemType, row.operatorText);
        if (code == 0) continue;
        const int join = connectiveCode(row.connective);
        // A later row without a known connective cannot be joined and is left out.
        if (!first && join == 0) continue;
        const std::string name = tablePrefix(spots) + field->name;
        const auto [from, to] = splitRange(row.value);
        const auto put = [&](const auto& a, const auto& b) {
            if (first) {
                query.SetSearchTerm(name, code, a, b);
            } else {
                query.AddSearchTerm(join, name, code, a, b);
            }
            first = false;
        };
        switch (field->itemType) {
        // Takes the whole value, not the split one, so a "～" inside a search text is kept.
        case kItemText:
            if (first) {
                query.SetSearchTerm(name, code, row.value);
            } else {
                query.AddSearchTerm(join, name, code, row.value);
            }
            first = false;
            break;
        case kItemNumber: put(longOf(from), longOf(to)); break;
        case kItemDate: {
            const auto a = dateOf(from);
            // An unreadable start date leaves the row out and first as it was.
            if (!a) break;
            // A single date has no second half, so a default Date fills the second operand;
            // numbers and amounts get 0 there.
            put(*a, dateOf(to).value_or(com::Date{}));
            break;
        }
        case kItemCurrency: put(amountOf(from), amountOf(to)); break;
        }
    }
}

std::vector<QueryRow> readRows(const std::string& sql, const std::vector<QueryField>& fields, bool spots) {
    std::vector<QueryRow> rows;
    const size_t where = sql.find("WHERE");
    if (where == std::string::npos) return rows;
    size_t order = sql.rfind("ORDER");
    // Without an ORDER behind the WHERE the condition runs to the end of the SQL.
    if (order == std::string::npos || order < where) order = sql.size();
    const std::string condition = sql.substr(where + 5, order - where - 5);

    int depth = 0;
    bool quoted = false;
    size_t gapStart = 0, termStart = 0;
    for (size_t i = 0; i < condition.size(); ++i) {
        const char c = condition[i];
        // Parentheses inside a literal must not count towards the depth, and a doubled quote does
        // not end the literal.
        if (quoted) {
            if (c == '"') {
                if (i + 1 < condition.size() && condition[i + 1] == '"') {
                    ++i;
                } else {
                    quoted = false;
                }
            }
            continue;
        }
        if (c == '"') {
            quoted = true;
        } else if (c == '(') {
            // Depth 1 is the pair around the whole condition, depth 2 opens a term and depth 3
            // holds the field name inside it.
            if (++depth == 2) termStart = i;
        } else if (c == ')') {
            if (depth == 2) {
                QueryRow row;
                // rows.empty() rather than the term's position decides what is first, so after a
                // skipped opening term the next row shown has no connective.
                if (readTerm(condition.substr(gapStart, termStart - gapStart),
                             condition.substr(termStart, i - termStart + 1), fields, spots, rows.empty(), row)) {
                    rows.push_back(std::move(row));
                }
                // Moves on even when the term was refused, so the next gap holds only the words
                // between its two neighbouring terms.
                gapStart = i + 1;
            }
            // A closing parenthesis without an opening one ends the reading; the rows found so far
            // are kept.
            if (--depth < 0) break;
        }
    }
    return rows;
}

}  // namespace recgrid
