#pragma once
// The readers of the two spot text formats, and the layout of both (the writers in
// spot_text_writer.h follow these tables).
//
// Common to both: Shift-JIS, every line ending in CR LF. A line is taken up to its LF with a CR
// before the LF removed; a lone CR stays in the line. Coordinates are held in 1/256 arc second and
// written either as held (unsigned 32-bit decimal) or in 1/10 arc second ((|v| × 10) / 256,
// sign dropped); read back from 1/10 as (|t| × 256) / 10. Numbers are signed decimals. The record's
// keyword list ("a,b,") is written without its final comma.
//
// Torvek text spot format, versions 1.0 and 2.0 (version 1.0 in 1/10 arc second):
//   line 1  "#Torvek_TextOutData_Version" TAB "1.0" | "2.0"   (recognition compares this line whole)
//   line 2  "#Torvek_Application_Version" TAB version
//   line 3  "#Torvek_Database_Version" TAB version
//   line 4  "#Total_Spot_Number" TAB spot count
//   line 5  "#Spot_Data_Field" TAB the 16 titles, TAB-separated
//   line 6… "#Spot_Data" TAB the 16 values, TAB-separated; then every CR LF of the line is "<CR>"
//   column  title            value                    import field
//    1      通し番号          serial number, 1 first   (parsed off, not read)
//    2      名称              name                     1
//    3      名称読み          reading                  2
//    4      緯度              latitude                 3
//    5      経度              longitude                4
//    6      都道府県コード    prefecture code          5
//    7      住所              address                  6
//    8      電話番号          telephone                7
//    9      FAX番号           fax                      8
//   10      Network ID        network ID (URL)         9, or 54 to read it as a hyperlink
//   11      郵便番号          zip code                 10
//   12      レコード情報      lock flag                11
//   13      キーワード1       keyword list             12
//   14-15   キーワード2, 3    empty                    12
//   16      メモ              memo, TABs kept          13 (the rest of the line)
//   A TAB inside the columns before the memo is written as a blank.
//
// Delimited spot text (TAB, ".txt", or ",", ".csv"): a title row of the 46 titles, then one line
// per spot; every value but the last is followed by the separator. Quoted text: "" for an empty
// value, else the value in double quotes with a quote inside doubled and CR LF as a lone CR.
//   column  title                         value                    text         import field
//    1      名称                          name                     quoted       1
//    2      名称ヨミ                      reading                  quoted       2
//    3, 4   緯度, 経度                    latitude, longitude      unit of the file  3, 4
//    5      都道府県コード                prefecture code          decimal      5
//    6, 7   作成日付, 更新日付            creation, update date    date         (never read)
//    8      ロックフラグ                  lock flag                decimal      11
//    9      郵便番号                      zip code                 quoted       10
//   10      住所                          address                  quoted       6
//   11      電話番号                      telephone                quoted       7
//   12      FAX番号                       fax                      quoted       8
//   13      URL                           network ID               quoted       9
//   14      キーワード                    keyword list             quoted       12
//   15      メモ                          memo                     quoted       13
//   16-25   オプションテキスト1-10        option texts             quoted       14-23
//   26-30   オプションメモ1-5             option memos             quoted       24-28
//   31-35   オプション数値1-5             option numbers           decimal      29-33
//   36-40   オプション日付/時刻1-5        option dates             date         34-38
//   41-45   オプション通貨1-5             option currencies        currency     39-43
//   46      ハイパーリンク文字列          hyperlinks joined by "," in quotes    54 (one link)
//   Date text "2001/02/03 4:05:06" (the date alone at midnight, the time alone on day 0);
//   currency "12.5", "-1234.5678". Unset dates and currencies are written as nothing.
//
// Import field numbers (a column feeds the field its map names; 0 and 44-53 set nothing):
//   1 name, 2 reading, 3 latitude, 4 longitude, 5 prefecture code, 6 address, 7 telephone, 8 fax,
//   9 network ID, 10 zip code, 11 lock flag, 12 keyword (appended), 13 memo, 14-23 option texts,
//   24-28 option memos, 29-33 option numbers, 34-38 option dates, 39-43 option currencies,
//   54 hyperlinks (a non-empty text is one hyperlink).
#include "recgrid/exchange/spot_text_format_ids.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace reclib {
class CMwdbSpotObject;
}

namespace recgrid {

// The field numbers an import map may name.
inline constexpr int kFieldHyperlinks = 54;
// Delimited column maps: one entry per field, 0-42 for fields 1-43 and 43 for field 54, each the
// 1-based column that feeds it (0 none).
inline constexpr int kDelimitedMapSize = 44;
using DelimitedColumnMap = std::array<int32_t, kDelimitedMapSize>;
// Torvek column maps: one field number per column after the serial number.
inline constexpr int kVersionedColumns = 15;
using VersionedColumnMap = std::array<int32_t, kVersionedColumns>;

// The file's lines (Shift-JIS bytes in, UTF-8 lines out): each up to its LF with the CR before it
// removed; text after the last LF is a line when not empty.
std::vector<std::string> SplitTextLines(std::string_view fileBytes);

// kTextVersion10 or kTextVersion20 when the first line is exactly that version's line, else
// kTextUnsupported.
TextFormat RecognizeVersionedText(const std::vector<std::string>& lines);
// True when there is a line and every line holds the separator.
bool IsDelimitedText(const std::vector<std::string>& lines, char separator);

// The spot lines in their import numbering (index = line number): Torvek lines after the header
// that begin "#Spot_Data" TAB; delimited lines after the title row when there is one. Empty
// lines are not spot lines and take no number.
std::vector<std::string> VersionedSpotLines(const std::vector<std::string>& lines);
std::vector<std::string> DelimitedSpotLines(const std::vector<std::string>& lines, bool titleRow);

// The column map of the Torvek format: column 10 feeds the network ID, or the hyperlinks when
// networkIdAsHyperlink.
VersionedColumnMap VersionedTextColumnMap(bool networkIdAsHyperlink);
// A map for delimited files written by this suite: every field from its own column.
DelimitedColumnMap DelimitedTextColumnMap();

// The values of one spot line taken into record (fields not in the line are left as they are).
void ReadVersionedSpotLine(std::string_view line, TextFormat format, const VersionedColumnMap& map,
                           reclib::CMwdbSpotObject& record);
void ReadDelimitedSpotLine(std::string_view line, char separator, bool unit256, const DelimitedColumnMap& map,
                           reclib::CMwdbSpotObject& record);

// The fields of one Torvek spot line with the prefix removed and "<CR>" restored (15 of them).
std::vector<std::string> SplitVersionedSpotLine(std::string_view line);
// The columns of one delimited spot line, unquoted. A quoted value that never closes takes the
// rest of the line; unclosed, when given, tells whether one did (the line was broken apart, as a
// value with a line break another program wrote, and its columns are not the ones it meant).
// A lone quote inside a quoted value (neither doubled nor closing it) is kept as a character, and
// so is the quote an unquoted value ends with; strayQuote, when given, tells whether the line had
// either: a quote meant as part of a value that may have closed it early, so that the columns after
// it are not the ones the line meant.
std::vector<std::string> SplitDelimitedSpotLine(std::string_view line, char separator, bool* unclosed = nullptr,
                                                bool* strayQuote = nullptr);

// One field text into the record field that field number names; coordinates as 1/256 decimals.
void SetFieldFromText(reclib::CMwdbSpotObject& record, int field, const std::string& text);

// "<CR>" back to CR LF.
std::string RestoreLineBreaks(const std::string& text);
// One leading and one trailing double quote removed (each when present), then CR to CR LF.
std::string UnquoteText(const std::string& text);

}  // namespace recgrid
