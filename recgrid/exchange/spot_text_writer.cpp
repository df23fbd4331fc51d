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

// Writes one UTF-8 line in Shift-JIS with its CR LF.
void writeLine(std::ostream& file, std::string_view utf8) {
    file << text::utf8ToCp932(utf8, u'?') << "\r\n";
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

std::string keywordColumn(const reclib::CMwdbSpotObject& record) {
    std::string list = record.GetKeyword();
    if (!list.empty() && list.back() == ',') list.pop_back();
    return list;
}

std::string coordinate(int32_t value, bool unit256) {
    const uint32_t written = unit256 ? static_cast<uint32_t>(value) : ToTenthArcSecond(value);
    return std::to_string(written);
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

bool WriteVersionedSpotLine(std::ostream& file, TextFormat format, int32_t index,
                            const reclib::CMwdbSpotObject& record) {
    const bool unit256 = format != kTextVersion10;
    std::string line(stf::kSpotData);
    line += '\t';
    line += std::to_string(static_cast<int64_t>(index) + 1) + '\t';
    line += column(record.GetName()) + '\t';
    line += column(record.GetReading()) + '\t';
    line += coordinate(record.GetLatitude(), unit256) + '\t';
    line += coordinate(record.GetLongitude(), unit256) + '\t';
    line += std::to_string(record.GetPrefCode()) + '\t';
    line += column(record.GetAddress()) + '\t';
    line += column(record.GetTel()) + '\t';
    line += column(record.GetFax()) + '\t';
    line += column(record.GetNetworkID()) + '\t';
    line += column(record.GetZipCode()) + '\t';
    line += std::to_string(record.GetLockFlag()) + '\t';
    line += column(keywordColumn(record)) + "\t\t\t";
    line += normalizedBreaks(record.GetMemo());
    writeLine(file, EscapeLineBreaks(line));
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

bool WriteDelimitedSpotLine(std::ostream& file, bool unit256, const reclib::CMwdbSpotObject& record,
                            char separator) {
    std::string line;
    auto put = [&](const std::string& value) { line += value, line += separator; };
    auto date = [](bool set, com::DATE value) { return set ? FormatDateText(value) : std::string(); };
    put(QuoteText(record.GetName()));
    put(QuoteText(record.GetReading()));
    put(coordinate(record.GetLatitude(), unit256));
    put(coordinate(record.GetLongitude(), unit256));
    put(std::to_string(record.GetPrefCode()));
    put(date(record.IsCreateDate(), record.GetCreateDate()));
    put(date(record.IsUpdateDate(), record.GetUpdateDate()));
    put(std::to_string(record.GetLockFlag()));
    put(QuoteText(record.GetZipCode()));
    put(QuoteText(record.GetAddress()));
    put(QuoteText(record.GetTel()));
    put(QuoteText(record.GetFax()));
    put(QuoteText(record.GetNetworkID()));
    put(QuoteText(keywordColumn(record)));
    put(QuoteText(record.GetMemo()));
    for (int i = 0; i < 10; ++i) put(QuoteText(record.GetOptText(i)));
    for (int i = 0; i < 5; ++i) put(QuoteText(record.GetOptMemo(i)));
    for (int i = 0; i < 5; ++i) put(std::to_string(record.GetOptNum(i)));
    for (int i = 0; i < 5; ++i) put(date(record.IsOptDateTime(i), record.GetOptDateTime(i)));
    for (int i = 0; i < 5; ++i) put(record.IsOptCurrency(i) ? com::currencyText(record.GetOptCurrency(i)) : "");
    line += hyperlinkColumn(record);
    writeLine(file, line);
    return true;
}

}  // namespace recgrid
