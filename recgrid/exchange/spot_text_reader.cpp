// Read here beyond the plain layout (spot_text_reader.h holds the tables):
// - Spot lines are numbered among the non-empty data lines only, by every reader, so the lines a
//   wizard lists are the lines an import takes. A Torvek line that does not begin "#Spot_Data"
//   TAB is no spot line and takes no number.
// - The Torvek prefix ("#Spot_Data", TAB, the serial number, TAB) is parsed off, whatever the
//   number's length.
// - Coordinates in 1/256 arc second come back signed: the unsigned text of a negative value
//   ("4294967295") gives that value (-1). The 1/10 unit drops the sign, as files rely on it.
// - A quoted delimited value ends at a quote followed by the separator or the line's end; a
//   doubled quote inside is one quote, a lone quote elsewhere is kept as a character, and a
//   value whose quote never closes takes the rest of the line (the caller is told: the import
//   refuses such a line rather than store a spot made of its pieces).
// - Currencies are read with their decimals; a currency or date text that does not parse leaves
//   its field unset.
// - Creation and update dates are never read (the import sets them).
#include "recgrid/exchange/spot_text_reader.h"

#include "recgrid/exchange/spot_text_values.h"

#include "poiengine/spot_text_format.h"
#include "platform/com/variant.h"
#include "platform/text/cp932.h"
#include "reclib/mwdb_spot_object.h"

namespace recgrid {

namespace {

namespace stf = spot_text_format;

constexpr int kHeaderLines = 5;

// "<text>\t" when line starts with it.
bool startsWithTagAndTab(std::string_view line, std::string_view tag) {
    return line.size() > tag.size() && line.substr(0, tag.size()) == tag && line[tag.size()] == '\t';
}

// The line without "#Spot_Data" TAB, the serial number's digits and the TAB after them.
std::string_view withoutSpotPrefix(std::string_view line) {
    if (!startsWithTagAndTab(line, stf::kSpotData)) return line;
    line.remove_prefix(stf::kSpotData.size() + 1);
    size_t digits = 0;
    while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') ++digits;
    line.remove_prefix(digits);
    if (!line.empty() && line.front() == '\t') line.remove_prefix(1);
    return line;
}

bool isCoordinateField(int field) { return field == 3 || field == 4; }

void convertFromTenths(reclib::CMwdbSpotObject& record, bool latitude, bool longitude) {
    if (latitude) record.SetLatitude(FromTenthArcSecond(record.GetLatitude()));
    if (longitude) record.SetLongitude(FromTenthArcSecond(record.GetLongitude()));
}

}  // namespace

std::vector<std::string> SplitTextLines(std::string_view fileBytes) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < fileBytes.size()) {
        size_t end = fileBytes.find('\n', start);
        const bool last = end == std::string_view::npos;
        if (last) end = fileBytes.size();
        std::string_view line = fileBytes.substr(start, end - start);
        if (!last && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(text::cp932ToUtf8(line, u'?'));
        start = end + 1;
    }
    return lines;
}

TextFormat RecognizeVersionedText(const std::vector<std::string>& lines) {
    if (lines.empty()) return kTextUnsupported;
    const std::string tag(stf::kTextOutDataVersion);
    if (lines.front() == tag + "\t1.0") return kTextVersion10;
    if (lines.front() == tag + "\t2.0") return kTextVersion20;
    return kTextUnsupported;
}

bool IsDelimitedText(const std::vector<std::string>& lines, char separator) {
    if (lines.empty()) return false;
    for (const std::string& line : lines) {
        if (line.find(separator) == std::string::npos) return false;
    }
    return true;
}

std::vector<std::string> VersionedSpotLines(const std::vector<std::string>& lines) {
    std::vector<std::string> spots;
    for (size_t i = kHeaderLines; i < lines.size(); ++i) {
        if (startsWithTagAndTab(lines[i], stf::kSpotData)) spots.push_back(lines[i]);
    }
    return spots;
}

std::vector<std::string> DelimitedSpotLines(const std::vector<std::string>& lines, bool titleRow) {
    std::vector<std::string> spots;
    for (size_t i = titleRow ? 1 : 0; i < lines.size(); ++i) {
        if (!lines[i].empty()) spots.push_back(lines[i]);
    }
    return spots;
}

VersionedColumnMap VersionedTextColumnMap(bool networkIdAsHyperlink) {
    return {1, 2, 3, 4, 5, 6, 7, 8, networkIdAsHyperlink ? kFieldHyperlinks : 9, 10, 11, 12, 12, 12, 13};
}

DelimitedColumnMap DelimitedTextColumnMap() {
    DelimitedColumnMap map{};
    // Fields 1-13 in field order, from the columns the writer puts them in.
    constexpr int32_t kFirstColumns[13] = {1, 2, 3, 4, 5, 10, 11, 12, 13, 9, 8, 14, 15};
    for (int i = 0; i < 13; ++i) map[i] = kFirstColumns[i];
    // Option texts to option currencies (fields 14-43) follow in columns 16-45.
    for (int field = 14; field <= 43; ++field) map[field - 1] = field + 2;
    map[kDelimitedMapSize - 1] = 46;
    return map;
}

std::vector<std::string> SplitVersionedSpotLine(std::string_view line) {
    std::string_view rest = withoutSpotPrefix(line);
    std::vector<std::string> fields;
    for (int i = 0; i < kVersionedColumns - 1; ++i) {
        const size_t tab = rest.find('\t');
        if (tab == std::string_view::npos) {
            fields.emplace_back();
            continue;
        }
        fields.push_back(RestoreLineBreaks(std::string(rest.substr(0, tab))));
        rest.remove_prefix(tab + 1);
    }
    fields.push_back(RestoreLineBreaks(std::string(rest)));
    return fields;
}

std::vector<std::string> SplitDelimitedSpotLine(std::string_view line, char separator, bool* unclosed,
                                                bool* strayQuote) {
    if (unclosed) *unclosed = false;
    if (strayQuote) *strayQuote = false;
    std::vector<std::string> columns;
    std::string_view rest = line;
    while (!rest.empty()) {
        if (rest.front() != '"') {
            const size_t end = rest.find(separator);
            const std::string_view column = rest.substr(0, end);
            if (strayQuote && column.ends_with('"')) *strayQuote = true;
            columns.push_back(UnquoteText(std::string(column)));
            if (end == std::string_view::npos) break;
            rest.remove_prefix(end + 1);
            continue;
        }
        std::string value;
        size_t i = 1;
        bool closed = false;
        while (i < rest.size()) {
            if (rest[i] != '"') {
                value += rest[i++];
                continue;
            }
            if (i + 1 < rest.size() && rest[i + 1] == '"') {
                value += '"';
                i += 2;
            } else if (i + 1 == rest.size() || rest[i + 1] == separator) {
                closed = true;
                break;
            } else {
                if (strayQuote) *strayQuote = true;
                value += rest[i++];
            }
        }
        columns.push_back(ReplaceAll(value, "\r", "\r\n"));
        if (!closed && unclosed) *unclosed = true;
        if (!closed || i + 1 == rest.size()) break;
        rest.remove_prefix(i + 2);
    }
    return columns;
}

void ReadVersionedSpotLine(std::string_view line, TextFormat format, const VersionedColumnMap& map,
                           reclib::CMwdbSpotObject& record) {
    const std::vector<std::string> fields = SplitVersionedSpotLine(line);
    bool latitude = false, longitude = false;
    for (int k = 0; k < kVersionedColumns; ++k) {
        SetFieldFromText(record, map[k], fields[k]);
        latitude |= map[k] == 3;
        longitude |= map[k] == 4;
    }
    if (format == kTextVersion10) convertFromTenths(record, latitude, longitude);
}

void ReadDelimitedSpotLine(std::string_view line, char separator, bool unit256, const DelimitedColumnMap& map,
                           reclib::CMwdbSpotObject& record) {
    const std::vector<std::string> columns = SplitDelimitedSpotLine(line, separator);
    bool latitude = false, longitude = false;
    for (size_t c = 1; c <= columns.size(); ++c) {
        for (int entry = 0; entry < kDelimitedMapSize; ++entry) {
            if (map[entry] != static_cast<int32_t>(c)) continue;
            const int field = entry == kDelimitedMapSize - 1 ? kFieldHyperlinks : entry + 1;
            SetFieldFromText(record, field, columns[c - 1]);
            latitude |= field == 3;
            longitude |= field == 4;
        }
    }
    if (!unit256) convertFromTenths(record, latitude, longitude);
}

void SetFieldFromText(reclib::CMwdbSpotObject& record, int field, const std::string& text) {
    if (isCoordinateField(field)) {
        const int32_t value = ParseCoordinate256(text);
        field == 3 ? record.SetLatitude(value) : record.SetLongitude(value);
        return;
    }
    switch (field) {
    case 1: record.SetName(text); return;
    case 2: record.SetReading(text); return;
    case 5: record.SetPrefCode(ParseDecimal(text)); return;
    case 6: record.SetAddress(text); return;
    case 7: record.SetTel(text); return;
    case 8: record.SetFax(text); return;
    case 9: record.SetNetworkID(text); return;
    case 10: record.SetZipCode(text); return;
    case 11: record.SetLockFlag(ParseDecimal(text)); return;
    case 12: record.SetKeyword(text); return;
    case 13: record.SetMemo(text); return;
    case kFieldHyperlinks:
        if (!text.empty()) {
            com::SafeArray links(com::VT_VARIANT, 1);
            links.set(0, com::Variant(text));
            record.SetHyperTextArray(com::Variant(std::move(links)));
        }
        return;
    default: break;
    }
    if (field >= 14 && field <= 23) {
        record.SetOptText(field - 14, text);
    } else if (field >= 24 && field <= 28) {
        record.SetOptMemo(field - 24, text);
    } else if (field >= 29 && field <= 33) {
        record.SetOptNum(field - 29, ParseDecimal(text));
    } else if (field >= 34 && field <= 38) {
        if (const auto date = ParseDateText(text)) record.SetOptDateTime(field - 34, *date);
    } else if (field >= 39 && field <= 43) {
        if (const auto currency = com::parseCurrencyText(text)) record.SetOptCurrency(field - 39, *currency);
    }
}

std::string RestoreLineBreaks(const std::string& text) { return ReplaceAll(text, stf::kLineBreakMark, "\r\n"); }

std::string UnquoteText(const std::string& text) {
    std::string_view value = text;
    if (!value.empty() && value.front() == '"') value.remove_prefix(1);
    if (!value.empty() && value.back() == '"') value.remove_suffix(1);
    return ReplaceAll(value, "\r", "\r\n");
}

}  // namespace recgrid
