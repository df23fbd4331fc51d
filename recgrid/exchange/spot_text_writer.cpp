// Written here beyond the plain layout (spot_text_reader.h holds the tables):
// - A TAB inside a Torvek column other than the memo is written as a blank, since the format has
//   no quoting and the readers of the older generation take every TAB as a column end; the memo,
//   the last column, keeps its TABs.
// - A lone LF inside a value is written as a line break (CR LF, so "<CR>" in Torvek lines and a
//   lone CR in quoted texts): a bare LF would end the line in the middle of a record.
// - A date or currency that is not set is written as nothing; set ones take the fixed texts of
//   spot_text_values.h.
#include "recgrid/exchange/spot_text_writer.h"

#include "recgrid/exchange/spot_text_values.h"

#include "poiengine/spot_text_format.h"
#include "platform/com/variant.h"
#include "platform/text/cp932.h"
#include "reclib/mwdb_spot_object.h"

#include <charconv>
#include <iterator>
#include <ostream>
#include <string_view>

namespace recgrid {

namespace {

namespace stf = spot_text_format;

// The 46 titles of the delimited spot text.
constexpr std::string_view kDelimitedTitles[] = {
    "名称", "名称ヨミ", "緯度", "経度", "都道府県コード", "作成日付", "更新日付", "ロックフラグ",
    "郵便番号", "住所", "電話番号", "FAX番号", "URL", "キーワード", "メモ",
    "オプションテキスト1", "オプションテキスト2", "オプションテキスト3", "オプションテキスト4",
    "オプションテキスト5", "オプションテキスト6", "オプションテキスト7", "オプションテキスト8",
    "オプションテキスト9", "オプションテキスト10",
    "オプションメモ1", "オプションメモ2", "オプションメモ3", "オプションメモ4", "オプションメモ5",
    "オプション数値1", "オプション数値2", "オプション数値3", "オプション数値4", "オプション数値5",
    "オプション日付/時刻1", "オプション日付/時刻2", "オプション日付/時刻3", "オプション日付/時刻4",
    "オプション日付/時刻5",
    "オプション通貨1", "オプション通貨2", "オプション通貨3", "オプション通貨4", "オプション通貨5",
    "ハイパーリンク文字列",
};
static_assert(std::size(kDelimitedTitles) == 46);

std::string_view versionText(TextFormat format) { return format == kTextVersion10 ? "1.0" : "2.0"; }

// Writes one UTF-8 line in Shift-JIS with its CR LF; the characters written as "?" are added to
// *replaced when given.
void writeLine(std::ostream& file, std::string_view utf8, std::size_t* replaced = nullptr) {
    std::size_t unmappable = 0;
    file << text::utf8ToCp932(utf8, u'?', &unmappable) << "\r\n";
    if (replaced) *replaced += unmappable;
}

// Every LF without a CR before it gets one, so each line break of a value is one CR LF.
std::string normalizedBreaks(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\n' && (i == 0 || value[i - 1] != '\r')) out += '\r';
        out += value[i];
    }
    return out;
}

// A Torvek column before the memo: its TABs become blanks.
std::string column(const std::string& value) {
    std::string out = normalizedBreaks(value);
    for (char& c : out) {
        if (c == '\t') c = ' ';
    }
    return out;
}

// Appends column(value): most values hold neither a TAB nor a line break and go in as they are.
void appendColumn(std::string& line, const std::string& value) {
    if (value.find_first_of("\t\n") == std::string::npos) line.append(value);
    else line.append(column(value));
}

// Appends QuoteText(text) the same way.
void appendQuoted(std::string& line, const std::string& text) {
    if (text.empty()) return;
    if (text.find_first_of("\"\r\n") == std::string::npos) {
        line += '"';
        line.append(text);
        line += '"';
    } else {
        line.append(QuoteText(text));
    }
}

std::string keywordColumn(const reclib::CMwdbSpotObject& record) {
    std::string list = record.GetKeyword();
    if (!list.empty() && list.back() == ',') list.pop_back();
    return list;
}

// Appends the decimal text of a number, as std::to_string writes it, without a string of its own.
void appendNumber(std::string& line, int64_t value) {
    char digits[24];
    const auto end = std::to_chars(std::begin(digits), std::end(digits), value).ptr;
    line.append(digits, end);
}

void appendCoordinate(std::string& line, int32_t value, bool unit256) {
    appendNumber(line, unit256 ? static_cast<uint32_t>(value) : ToTenthArcSecond(value));
}

std::string hyperlinkColumn(const reclib::CMwdbSpotObject& record) {
    if (!record.IsHyperTextArray()) return {};
    const com::Variant links = record.GetHyperTextArray();
    if (links.vt != (com::VT_ARRAY | com::VT_VARIANT) || !links.parray) return {};
    const com::SafeArray array = com::SafeArray::copyOf(links.parray);
    if (array.size() == 0) return {};
    std::string joined = "\"";
    for (uint32_t i = 0; i < array.size(); ++i) {
        if (i) joined += ',';
        const com::Variant link = array.at(static_cast<int32_t>(i));
        if (link.vt == com::VT_BSTR) joined += com::bstrView(link.bstrVal);
    }
    return joined + "\"";
}

}  // namespace

std::string EscapeLineBreaks(const std::string& text) {
    if (text.empty()) return text;
    return ReplaceAll(text, "\r\n", stf::kLineBreakMark);
}

std::string QuoteText(const std::string& text) {
    if (text.empty()) return text;
    // Appended piece by piece, as the header lines below are.
    std::string quoted("\"");
    quoted.append(ReplaceAll(normalizedBreaks(text), "\"", "\"\"")).append("\"");
    return ReplaceAll(quoted, "\r\n", "\r");
}

bool WriteVersionedHeader(std::ostream& file, TextFormat format, int32_t spotCount) {
    // Each line is appended piece by piece: GCC 12 takes the inlined copies of a chained '+' on a
    // short string for a write past its buffer (-Wstringop-overflow), which they are not.
    const auto writeTagged = [&file](std::string_view tag, std::string_view value) {
        std::string line(tag);
        line.append("\t").append(value);
        writeLine(file, line);
    };
    const std::string version(versionText(format));
    writeTagged(stf::kTextOutDataVersion, version);
    writeTagged(stf::kApplicationVersion, version);
    writeTagged(stf::kDatabaseVersion, version);
    writeTagged(stf::kTotalSpotNumber, std::to_string(spotCount));
    std::string titles(stf::kSpotDataField);
    for (std::string_view title : stf::kColumnTitles) titles.append("\t").append(title);
    writeLine(file, titles);
    return true;
}

bool WriteVersionedSpotLine(std::ostream& file, TextFormat format, int32_t index, const reclib::CMwdbSpotObject& record,
                            std::size_t* replaced) {
    const bool unit256 = format != kTextVersion10;
    std::string line(stf::kSpotData);
    line.reserve(256);
    line += '\t';
    appendNumber(line, static_cast<int64_t>(index) + 1);
    line += '\t';
    for (const std::string* text : {&record.GetName(), &record.GetReading()}) {
        appendColumn(line, *text);
        line += '\t';
    }
    appendCoordinate(line, record.GetLatitude(), unit256);
    line += '\t';
    appendCoordinate(line, record.GetLongitude(), unit256);
    line += '\t';
    appendNumber(line, record.GetPrefCode());
    line += '\t';
    for (const std::string* text : {&record.GetAddress(), &record.GetTel(), &record.GetFax(), &record.GetNetworkID(),
                                    &record.GetZipCode()}) {
        appendColumn(line, *text);
        line += '\t';
    }
    appendNumber(line, record.GetLockFlag());
    line += '\t';
    appendColumn(line, keywordColumn(record));
    line += "\t\t\t";
    line += normalizedBreaks(record.GetMemo());
    if (line.find('\r') == std::string::npos)
        writeLine(file, line, replaced);
    else
        writeLine(file, EscapeLineBreaks(line), replaced);
    return true;
}

bool WriteDelimitedTitle(std::ostream& file, char separator) {
    std::string row;
    for (std::string_view title : kDelimitedTitles) {
        if (!row.empty()) row += separator;
        row.append(title);
    }
    writeLine(file, row);
    return true;
}

bool WriteDelimitedSpotLine(std::ostream& file, bool unit256, const reclib::CMwdbSpotObject& record, char separator,
                            std::size_t* replaced) {
    std::string line;
    line.reserve(512);
    const auto quoted = [&](const std::string& text) { appendQuoted(line, text), line += separator; };
    const auto number = [&](int64_t value) { appendNumber(line, value), line += separator; };
    const auto date = [&](bool set, com::DATE value) {
        if (set) line.append(FormatDateText(value));
        line += separator;
    };
    quoted(record.GetName());
    quoted(record.GetReading());
    appendCoordinate(line, record.GetLatitude(), unit256);
    line += separator;
    appendCoordinate(line, record.GetLongitude(), unit256);
    line += separator;
    number(record.GetPrefCode());
    date(record.IsCreateDate(), record.GetCreateDate());
    date(record.IsUpdateDate(), record.GetUpdateDate());
    number(record.GetLockFlag());
    quoted(record.GetZipCode());
    quoted(record.GetAddress());
    quoted(record.GetTel());
    quoted(record.GetFax());
    quoted(record.GetNetworkID());
    quoted(keywordColumn(record));
    quoted(record.GetMemo());
    for (int i = 0; i < 10; ++i) quoted(record.GetOptText(i));
    for (int i = 0; i < 5; ++i) quoted(record.GetOptMemo(i));
    for (int i = 0; i < 5; ++i) number(record.GetOptNum(i));
    for (int i = 0; i < 5; ++i) date(record.IsOptDateTime(i), record.GetOptDateTime(i));
    for (int i = 0; i < 5; ++i) {
        if (record.IsOptCurrency(i)) line.append(com::currencyText(record.GetOptCurrency(i)));
        line += separator;
    }
    line += hyperlinkColumn(record);
    writeLine(file, line, replaced);
    return true;
}

}  // namespace recgrid
