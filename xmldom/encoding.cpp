/*
 * Converts between encoding codes and names, and between UTF-16 units and Shift_JIS or ISO 8859
 * bytes. The Shift_JIS and ISO tables are each built whole on the first call that needs them and
 * only read afterwards, so pointers handed out stay valid while the program runs. The JIS row/cell
 * conversions are plain arithmetic and consult no table, so a code they produce may still have no
 * character.
 */
#include "xmldom/encoding.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "platform/text/cp932.h"

namespace uDOX {
namespace {

#include "xmldom/iso8859_tables.inc"

// Indexed by encoding code, so the order has to agree with the numbers in EncodingFromName.
const std::u16string kNames[kEncodingCount] = {
    u"UTF-16",     u"UTF-16",     u"UTF-8",      u"ISO-8859-1", u"ISO-8859-2",  u"ISO-8859-3", u"ISO-8859-4",
    u"ISO-8859-5", u"ISO-8859-6", u"ISO-8859-7", u"ISO-8859-8", u"ISO-8859-9",  u"ISO-2022-JP", u"Shift_JIS",
    u"EUC-JP"};

// The library's own two Shift_JIS tables, made from the suite's CP932 table data: the user area
// stays unmapped, and the inverse lets the highest code win.
struct ShiftJisTables {
    std::array<char16_t, 0x10000> toUnicode{};
    std::array<uint16_t, 0x10000> fromUnicode{};
    ShiftJisTables() {
        const char16_t* cp932 = text::cp932DecodeTable();
        for (uint32_t code = 0; code < 0x10000; ++code) {
            uint32_t lead = code >> 8;
            bool wanted;
            if (lead == 0)
                wanted = code < 0x80 || (code >= 0xA1 && code <= 0xDF);
            else
                wanted = encoding::IsShiftJisLead(static_cast<uint8_t>(lead)) && !(lead >= 0xF0 && lead <= 0xF9);
            if (!wanted) continue;
            char16_t unit = cp932[code];
            // A zero unit means undefined, except at code 0, which really is U+0000.
            if (unit == 0 && code != 0) continue;
            toUnicode[code] = unit;
            fromUnicode[unit] = static_cast<uint16_t>(code);  // ascending codes: the highest wins
        }
    }
};

const ShiftJisTables& ShiftJis() {
    static const ShiftJisTables tables;
    return tables;
}

// Byte to character and character to byte for the nine ISO 8859 parts, with the library's
// differences from the standard maps.
struct IsoTables {
    std::array<std::array<char16_t, 256>, 9> toUnicode{};
    std::array<std::vector<std::pair<char16_t, uint8_t>>, 9> fromUnicode;
    IsoTables() {
        for (int p = 0; p < 9; ++p) {
            auto& to = toUnicode[p];
            // Bytes below 0x20 and from 0x7F to 0x9F are never filled, so they read as 0, meaning
            // no entry.
            for (int b = 0x20; b <= 0x7E; ++b) to[b] = static_cast<char16_t>(b);
            for (int b = 0xA0; b <= 0xFF; ++b) to[b] = kIso8859Upper[p][b - 0xA0];
        }
        auto& six = toUnicode[5];
        // In part 6 the digit bytes give Arabic-Indic digits: 0x35 becomes U+0665.
        for (int b = 0x30; b <= 0x39; ++b) six[b] = static_cast<char16_t>(0x0660 + (b - 0x30));
        auto& seven = toUnicode[6];
        seven[0xA1] = 0x02BD;
        seven[0xA2] = 0x02BC;
        for (int b : {0xA4, 0xA5, 0xAA, 0xAE, 0xD2, 0xFF}) seven[b] = 0;
        toUnicode[7][0xAF] = 0x203E;
        // The inverse is taken from the finished forward tables, so it must follow the changes
        // above; entries set to 0 drop out of both directions.
        for (int p = 0; p < 9; ++p) {
            for (int b = 0x20; b <= 0xFF; ++b)
                if (toUnicode[p][b]) fromUnicode[p].emplace_back(toUnicode[p][b], static_cast<uint8_t>(b));
            std::sort(fromUnicode[p].begin(), fromUnicode[p].end());
        }
    }
};

const IsoTables& Iso() {
    static const IsoTables tables;
    return tables;
}

}  // namespace

const std::u16string& EncodingName(int32_t code) {
    if (code < 0 || code >= kEncodingCount) return kNames[2];
    return kNames[code];
}

bool EncodingFromName(const std::u16string& name, int32_t& code) {
    std::u16string upper = name;
    // Folds only a to z, whatever the locale.
    for (char16_t& c : upper)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    // Candidates must be in upper case, since they are compared with the folded name.
    static const std::pair<const char16_t*, int32_t> table[] = {
        {u"UTF-8", 2},       {u"UTF-16", 1},      {u"SHIFT_JIS", 13},  {u"SHIFT-JIS", 13},  {u"EUC-JP", 14},
        {u"ISO-2022-JP", 12}, {u"ISO-8859-1", 3}, {u"ISO-8859-2", 4},  {u"ISO-8859-3", 5},  {u"ISO-8859-4", 6},
        {u"ISO-8859-5", 7},  {u"ISO-8859-6", 8},  {u"ISO-8859-7", 9},  {u"ISO-8859-8", 10}, {u"ISO-8859-9", 11}};
    for (const auto& [candidate, value] : table) {
        if (upper == candidate) {
            code = value;
            return true;
        }
    }
    return false;
}

namespace encoding {

const char16_t* ShiftJisToUnicode() { return ShiftJis().toUnicode.data(); }
const uint16_t* UnicodeToShiftJis() { return ShiftJis().fromUnicode.data(); }

bool JisToShiftJis(uint8_t first, uint8_t second, uint16_t& code) {
    if (first < 0x21 || first > 0x7E || second < 0x21 || second > 0x7E) return false;
    // Two rows share a lead byte: 0x21 and 0x22 both give 0x81. From row 0x5F on, the lead jumps
    // from 0xA0 to 0xE0, past the single-byte katakana.
    unsigned lead = ((first - 0x21u) >> 1) + 0x81u;
    if (first >= 0x5F) lead += 0x40;
    unsigned trail;
    if (first & 1) {
        trail = second + 0x1Fu;
        // Trail 0x7F is not used, so cell 0x60 moves to 0x80 and the later ones follow.
        if (trail >= 0x7F) ++trail;
    } else {
        trail = second + 0x7Eu;  // even rows take trail bytes 0x9F-0xFC
    }
    code = static_cast<uint16_t>(lead << 8 | trail);
    return true;
}

bool ShiftJisToJis(uint16_t code, uint8_t& first, uint8_t& second) {
    unsigned lead = code >> 8, trail = code & 0xFF;
    if (!IsShiftJisLead(static_cast<uint8_t>(lead)) || trail < 0x40 || trail == 0x7F || trail > 0xFC) return false;
    if (lead >= 0xE0) lead -= 0x40;
    // Takes the odd row of the pair first; a trail from 0x9F up means the even one. 0x889F gives
    // 0x2F, then row 0x30, cell 0x21.
    unsigned j1 = (lead - 0x81) * 2 + 0x21, j2;
    if (trail >= 0x9F) {
        ++j1;
        j2 = trail - 0x7E;
    } else {
        j2 = trail - 0x1F;
        if (trail > 0x7F) --j2;
    }
    // Leads from 0xF0 up land past the last row, 0x7E, and are refused before the outputs are
    // touched.
    if (j1 > 0x7E) return false;
    first = static_cast<uint8_t>(j1);
    second = static_cast<uint8_t>(j2);
    return true;
}

char16_t IsoToUnicode(int part, uint8_t byte) {
    if (part < 1 || part > 9) return 0;
    return Iso().toUnicode[part - 1][byte];
}

int IsoFromUnicode(int part, char16_t c) {
    if (part < 1 || part > 9) return -1;
    const auto& list = Iso().fromUnicode[part - 1];
    // Byte 0 sorts before every stored byte, so the search lands on the character's lowest byte if
    // it has one.
    auto it = std::lower_bound(list.begin(), list.end(), std::make_pair(c, uint8_t(0)));
    return it != list.end() && it->first == c ? it->second : -1;
}

}  // namespace encoding
}  // namespace uDOX
