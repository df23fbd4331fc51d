// Text spot files and card files, read and written through the manager's record methods.
//
// Text spot file (Shift_JIS, TAB-separated, CR LF):
//   #Torvek_TextOutData_Version TAB 2.0
//   #Torvek_Application_Version TAB major.minor
//   #Torvek_Database_Version    TAB 2.0
//   #Total_Spot_Number          TAB count
//   #Spot_Data_Field            TAB the 16 column titles
//   #Spot_Data TAB serial, name, reading, latitude, longitude, prefecture, address, telephone,
//              fax, network id, postal code, record information, keywords 1-3, memo
// Positions are 1/256 arc-second in version 2.0, 1/10 in version 1.0; CR LF in the address and
// memo is written "<CR>". The reader also takes "#SpotData" record lines and "#Guide_Data" and
// "#Spot_Photo" lines after a record line.
//
// Card file: "8224", then per point: 189,0,latitude,longitude,"LABEL" (12 bytes at most).
#include "geostore/byte_order.h"
#include "platform/text/ascii_case.h"
#include "platform/text/cp932.h"
#include "poiengine/exchange_file.h"
#include "poiengine/result_codes.h"
#include "poiengine/sd_api.h"
#include "poiengine/sd_file.h"
#include "poiengine/spot_text_format.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace poiengine;
namespace stf = spot_text_format;
namespace fs = std::filesystem;

namespace {

std::string sjis(std::string_view utf8) { return text::utf8ToCp932(utf8, u'?'); }

// Looks at no more than area bytes, so a field filled to its last byte without a NUL is still read
// within its bounds.
std::string field(const char* text, size_t area) { return std::string(text, strnlen(text, area)); }

// Replaces only the pair CR LF; a CR or LF standing alone passes through unchanged. A raw line
// break inside a field would otherwise end the record line early.
std::string crlfToMark(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') {
            out += stf::kLineBreakMark;
            ++i;
        } else {
            out += s[i];
        }
    }
    return out;
}

std::string markToCrlf(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size();) {
        // The search goes byte by byte without tracking two-byte characters. That works because
        // '<' is below 0x40, where second bytes of code page 932 start, so a match cannot begin
        // inside a character.
        if (s.compare(i, stf::kLineBreakMark.size(), stf::kLineBreakMark) == 0) {
            out += "\r\n";
            i += stf::kLineBreakMark.size();
        } else {
            out += s[i++];
        }
    }
    return out;
}

// The longest prefix of at most `limit` bytes that ends between two characters.
std::string cutAtCharacter(const std::string& s, size_t limit) {
    // With limit 256, a two-byte character starting at index 255 would end at 257 and is left out
    // whole, giving 255 bytes.
    size_t i = 0;
    while (i < s.size()) {
        const size_t n = (text::isCp932LeadByte(uint8_t(s[i])) && i + 1 < s.size()) ? 2 : 1;
        if (i + n > limit) break;
        i += n;
    }
    return s.substr(0, i);
}

bool startsWith(const std::string& line, std::string_view prefix) { return line.compare(0, prefix.size(), prefix) == 0; }

// Empty fields are kept: "a\t\tb" gives three strings, and an empty input gives one empty string.
// The callers' field counts depend on this.
std::vector<std::string> splitTabs(const std::string& s) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        const size_t tab = s.find('\t', start);
        out.push_back(s.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) return out;
        start = tab + 1;
    }
}

// Accepts spaces around the number and one sign directly before the digits. Empty text, a lone
// sign or anything after the number other than spaces gives nullopt rather than 0.
std::optional<int64_t> decimal(const std::string& s) {
    size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    if (i >= s.size() || !std::isdigit(static_cast<unsigned char>(s[i]))) return std::nullopt;
    int64_t v = 0;
    for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i) {
        v = v * 10 + (s[i] - '0');
        // Checked after each digit, so the next multiplication by 10 stays far inside 64 bits, as
        // does the later multiplication by 256 in tenthsTo256.
        if (v > (int64_t(1) << 40)) return std::nullopt;
    }
    while (i < s.size() && s[i] == ' ') ++i;
    if (i != s.size()) return std::nullopt;
    return negative ? -v : v;
}

int32_t tenthsTo256(int64_t v) {
    // value * 256 / 10, rounded down
    const int64_t p = v * 256;
    // Integer division rounds towards zero, so negative values with a remainder need one more step
    // down: -1 gives -256 / 10 = -25 and then -26, while 1 gives 25.
    int64_t q = p / 10;
    if (p % 10 != 0 && p < 0) q -= 1;
    return int32_t(q);
}

// maxLength counts the terminating NUL, so 49 admits 48 bytes. A longer value is refused, not cut,
// and dest is left as it was. Clearing the whole area first matters when the block was filled from
// an existing record, as in guideLine.
bool copyText(char* dest, size_t area, const std::string& value, int32_t maxLength) {
    if (int32_t(value.size() + 1) > maxLength || value.size() >= area) return false;
    std::memset(dest, 0, area);
    std::memcpy(dest, value.data(), value.size());
    return true;
}

// ---- text spot files ----

int32_t listToText(CSDMgr* mgr, CSDList* list, const char* path, int32_t major, int32_t minor) {
    if (!mgr || !path) return kBadArgument;
    if (!list || list->GetNumOfList() == 0) return kListEmpty;
    // Every record's file is asked for its copy flag before the output is created, so a list with
    // one forbidden record produces no output at all.
    for (int32_t i = 1; i <= list->GetNumOfList(); ++i) {
        uint32_t flags = 0;
        if (int32_t r = mgr->GetDBFileAttribFlag(list->GetRecordID(i) & kFileSlotBits, &flags); r != kOk) return r;
        if (!(flags & 0x4)) return kCopyForbidden;
    }
    CSDExchangeFile out;
    if (Result r = out.createOutput(path, kOpenFailed); r != kOk) return r;
    auto line = [&](const std::string& s) { return out.append(s + "\r\n"); };
    char number[64];
    std::string titles;
    for (auto t : stf::kColumnTitles) {
        // Each title brings its own leading TAB, so the string can be joined straight onto the
        // field tag.
        titles += '\t';
        titles += sjis(t);
    }
    std::snprintf(number, sizeof number, "%ld.%ld", long(major), long(minor));
    const std::string header[] = {
        std::string(stf::kTextOutDataVersion) + "\t2.0", std::string(stf::kApplicationVersion) + "\t" + number,
        std::string(stf::kDatabaseVersion) + "\t2.0",
        std::string(stf::kTotalSpotNumber) + "\t" + std::to_string(list->GetNumOfList()),
        std::string(stf::kSpotDataField) + titles};
    for (const std::string& h : header)
        if (Result r = line(h); r != kOk) return r;
    auto blk = std::make_unique<SDRecBlk>();
    for (int32_t i = 1; i <= list->GetNumOfList(); ++i) {
        const uint32_t id = list->GetRecordID(i);
        if (int32_t r = mgr->OpenRecord(id); r != kOk) return r;
        const int32_t got = mgr->GetRecord(id, *blk);
        // The record is closed before the result of the read is looked at, so a failed read does
        // not leave it open. The read's error takes precedence over one from closing.
        const int32_t closed = mgr->CloseRecord(id);
        if (got != kOk) return got;
        if (closed != kOk) return closed;
        const SDRecWOMemoGuide& h = blk->head;
        std::string s = std::string(stf::kSpotData);
        auto add = [&s](const std::string& v) { s += "\t" + v; };
        add(std::to_string(i));
        add(field(h.base.name, 52));
        add(field(h.base.reading, 52));
        add(std::to_string(h.base.position.y));
        add(std::to_string(h.base.position.x));
        // The prefecture sits in bits 24 to 29 of the attribute: 0x0D000005 gives 13. recordLine
        // puts it back in the same place.
        add(std::to_string((h.base.attribute >> 24) & 0x3F));
        add(crlfToMark(field(h.address, 260)));
        add(field(h.telephone, 52));
        add(field(h.fax, 52));
        add(field(h.network, 132));
        add(field(h.postalCode, 12));
        add((h.base.flags & 0x2) ? "1" : "0");
        add(field(h.keyword1, 52));
        add(field(h.keyword2, 52));
        add(field(h.keyword3, 52));
        add(crlfToMark(field(blk->memo, 1028)));
        if (Result r = line(s); r != kOk) return r;
    }
    // Error returns above leave without this call; only a complete list is committed.
    return out.commitOutput();
}

// State carried from line to line of one import. The version starts at 2.0, so a file without a
// version line is read as that. lastRecord and lastFlags tie a guide or photo line to the record
// line before it; 0 in lastRecord means there has been none.
struct TextImport {
    CSDMgr* mgr;
    uint32_t attrib;
    CTKPoint256 nw, se;
    fs::path folder;
    int major = 2, minor = 0;
    uint32_t lastRecord = 0;
    uint32_t lastFlags = 0;
    int32_t records = 0, positionsReplaced = 0, prefecturesReplaced = 0;
};

bool versionKnown(const TextImport& t) { return (t.major == 1 || t.major == 2) && t.minor == 0; }

// Splits the version into two numbers. A missing or non-numeric major part becomes 0 and is not an
// error here; versionKnown then refuses the first record, guide or photo line that depends on it.
int32_t versionLine(TextImport& t, const std::string& line) {
    const size_t tab = line.find('\t');
    if (tab == std::string::npos) {
        t.major = 0;
        return kOk;
    }
    const std::string rest = line.substr(tab + 1, 10);
    size_t i = 0;
    int major = 0;
    bool digit = false;
    while (i < rest.size() && std::isdigit(static_cast<unsigned char>(rest[i]))) {
        major = major * 10 + (rest[i++] - '0');
        digit = true;
    }
    t.major = digit ? major : 0;
    const size_t dot = line.find('.', tab + 1);
    if (dot != std::string::npos) {
        const std::string m = line.substr(dot + 1, 10);
        int minor = 0;
        for (size_t k = 0; k < m.size() && std::isdigit(static_cast<unsigned char>(m[k])); ++k) minor = minor * 10 + (m[k] - '0');
        t.minor = minor;
        return kOk;
    }
    // Without a dot, the digits must reach the end of the line or another TAB: "2" is taken as
    // 2.0, "2x" is malformed.
    const size_t after = tab + 1 + i;
    if (after < line.size() && line[after] != '\t') return kMalformedLine;
    t.minor = 0;
    return kOk;
}

// Parses and checks the whole line before it touches the database, so a malformed or overlong line
// creates no record. Column 0, the serial number, is not read; record order follows the lines.
int32_t recordLine(TextImport& t, const std::string& line, bool oldTag) {
    if (!versionKnown(t)) return kUnknownFormatVersion;
    // An old-style line without a TAB makes find return npos, and adding 1 wraps to 0. The whole
    // line is then split into a single field and fails the count of 16 below.
    const size_t start = (oldTag ? line.find('\t') : stf::kSpotData.size()) + 1;
    const std::vector<std::string> f = splitTabs(line.substr(start));
    if (f.size() != 16) return kMalformedLine;
    const auto lat = decimal(f[3]), lon = decimal(f[4]), pref = decimal(f[5]);
    if (!lat || !lon || !pref) return kMalformedLine;
    CTKPoint256 pos{static_cast<int32_t>(*lon), static_cast<int32_t>(*lat)};
    if (t.major == 1) pos = CTKPoint256(tenthsTo256(*lon), tenthsTo256(*lat));
    bool replaced = false;
    // Runs after the conversion, so the corners are compared in 1/256 arc-second. Latitude grows
    // northwards, which makes nw.y the upper bound; points on the edge are accepted.
    if (pos.x < t.nw.x || pos.x > t.se.x || pos.y < t.se.y || pos.y > t.nw.y) {
        // The substitute is given in tenths of an arc-second and becomes x 128812492 and y
        // 32880793, about 139.77 degrees east and 35.68 degrees north.
        pos = CTKPoint256(tenthsTo256(5031738), tenthsTo256(1284406));
        replaced = true;
    }
    uint32_t code = uint32_t(*pref) & 0xFF;
    bool prefReplaced = false;
    // A code of 0 or 48 is replaced by 13 and counted; 1 to 47 are kept.
    if (code == 0 || code > 47) {
        code = 13;
        prefReplaced = true;
    }
    auto blk = std::make_unique<SDRecBlk>();
    SDRecWOMemoGuide& h = blk->head;
    // Marks are turned into CR LF before cutting, because each four-byte mark shrinks to two bytes
    // and the limit applies to the stored text. After the cut, address and memo always fit; the
    // other fields are refused when too long.
    const std::string address = cutAtCharacter(markToCrlf(f[6]), 256);
    const std::string memo = cutAtCharacter(markToCrlf(f[15]), 1024);
    // The second number is the field's area, the last its limit with the NUL: 24 bytes for a
    // keyword, 8 for the postal code, 128 for the network id.
    const bool fits = copyText(h.base.name, 52, f[1], 49) && copyText(h.base.reading, 52, f[2], 49) &&
                      copyText(h.address, 260, address, 257) && copyText(h.telephone, 52, f[7], 49) &&
                      copyText(h.fax, 52, f[8], 49) && copyText(h.network, 132, f[9], 129) &&
                      copyText(h.postalCode, 12, f[10], 9) && copyText(h.keyword1, 52, f[12], 25) &&
                      copyText(h.keyword2, 52, f[13], 25) && copyText(h.keyword3, 52, f[14], 25) &&
                      copyText(blk->memo, 1028, memo, 1025);
    if (!fits) return kValueTooLong;
    h.base.position = pos;
    // The mask clears bits 20 to 29 of the attribute, and the prefecture goes in from bit 24 up:
    // attribute 5 with prefecture 13 gives 0x0D000005. The file slot is passed separately, to
    // MakeRecord.
    h.base.attribute = (t.attrib & 0xC00FFFFF) | (code << 24);
    h.base.flags = (!f[11].empty() && f[11][0] == '1') ? 0x2 : 0;
    h.base.viewLevel = 4095;

    uint32_t id = 0;
    if (int32_t r = t.mgr->MakeRecord(t.attrib & kFileSlotBits, &id); r != kOk) return r;
    t.records += 1;
    if (int32_t r = t.mgr->OpenRecord(id); r != kOk) return r;
    const int32_t put = t.mgr->PutRecord(id, *blk);
    const int32_t closed = t.mgr->CloseRecord(id);
    if (put != kOk) return put;
    if (closed != kOk) return closed;
    // Set only once the record is written and closed, so a guide or photo line attaches to a
    // finished record. The flags are remembered because changeLastRecord overwrites them for a
    // while.
    t.lastRecord = id;
    t.lastFlags = h.base.flags;
    t.positionsReplaced += replaced;
    t.prefecturesReplaced += prefReplaced;
    return kOk;
}

// Opens the last record with changes allowed, lets `change` work on it, restores its flags.
template <class Change>
int32_t changeLastRecord(TextImport& t, Change change) {
    const uint32_t id = t.lastRecord;
    if (int32_t r = t.mgr->OpenRecord(id); r != kOk) return r;
    uint32_t allow = 0x2;
    // The change flag is raised before `change` runs and the remembered flags go back after it
    // succeeds. The record is closed whatever happened, and the first error is the one reported.
    int32_t r = t.mgr->ChangeField(id, geostore::tagBE("Flag"), &allow, 4);
    if (r == kOk) r = change(id);
    if (r == kOk) r = t.mgr->ChangeField(id, geostore::tagBE("Flag"), &t.lastFlags, 4);
    const int32_t closed = t.mgr->CloseRecord(id);
    return r != kOk ? r : closed;
}

// Guide lines belong to imports whose attribute has bit 31 set, photo lines to those without it;
// the other combination is a mismatch. The three fields replace the telephone, fax and address of
// the last record.
int32_t guideLine(TextImport& t, const std::string& line) {
    if (!(t.attrib & 0x80000000u)) return kLineKindMismatch;
    if (!t.lastRecord) return kMalformedLine;
    if (!versionKnown(t)) return kUnknownFormatVersion;
    const size_t tab = line.find('\t');
    if (tab == std::string::npos) return kMalformedLine;
    const std::vector<std::string> f = splitTabs(line.substr(tab + 1));
    if (f.size() != 3) return kMalformedLine;
    const std::string guide = cutAtCharacter(markToCrlf(f[2]), 256);
    return changeLastRecord(t, [&](uint32_t id) {
        auto blk = std::make_unique<SDRecBlk>();
        // The whole block is read first, so that writing it back keeps the fields a guide line
        // does not carry.
        if (int32_t r = t.mgr->GetRecord(id, *blk); r != kOk) return r;
        if (!copyText(blk->head.telephone, 52, f[0], 49) || !copyText(blk->head.fax, 52, f[1], 49) ||
            !copyText(blk->head.address, 260, guide, 257))
            return int32_t(kValueTooLong);
        // Keeps the change flag raised through this write, since changeLastRecord still has to
        // restore the remembered flags afterwards.
        blk->head.base.flags = 0x2;
        return t.mgr->PutRecord(id, *blk);
    });
}

// A picture named in the file, looked up only inside the text file's folder.
std::optional<std::vector<char>> readPicture(const fs::path& folder, const std::string& sjisName) {
    // Converted before the backslashes are replaced: in code page 932 the byte 0x5C can be the
    // second half of a character, and replacing it there would corrupt the name.
    std::string name = text::cp932ToUtf8(sjisName, u'?');
    for (char& c : name)
        if (c == '\\') c = '/';
    const fs::path relative(name);
    if (name.empty() || relative.is_absolute()) return std::nullopt;
    // Refuses ".." in whatever position, even where the path as a whole would end inside the
    // folder again.
    for (const auto& part : relative)
        if (part == "..") return std::nullopt;
    std::error_code ec;
    const fs::path base = fs::canonical(folder, ec);
    if (ec) return std::nullopt;
    // canonical follows links and fails on a path that does not exist, so a missing picture ends
    // here with nullopt.
    const fs::path file = fs::canonical(base / relative, ec);
    if (ec) return std::nullopt;
    // A link may still lead out of the folder.
    auto b = base.begin(), f = file.begin();
    // Compares whole path components, not characters; for the folder /data/a, a file under
    // /data/ab differs at the second name and is refused.
    for (; b != base.end(); ++b, ++f)
        if (f == file.end() || *b != *f) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    if (in.bad()) return std::nullopt;
    return bytes;
}

// The five names are read in order and their bytes joined into one picture, stored in the record's
// "BPic" field. Reading is finished before the record is opened, so a missing file leaves the
// record unchanged.
int32_t photoLine(TextImport& t, const std::string& line) {
    if (t.attrib & 0x80000000u) return kLineKindMismatch;
    if (!t.lastRecord) return kMalformedLine;
    if (!versionKnown(t)) return kUnknownFormatVersion;
    const size_t tab = line.find('\t');
    if (tab == std::string::npos) return kMalformedLine;
    const std::vector<std::string> f = splitTabs(line.substr(tab + 1));
    if (f.size() != 5) return kMalformedLine;
    std::vector<char> picture;
    bool ended = false;
    for (const std::string& name : f) {
        if (name.empty()) {
            // An empty name closes the list: "a, b, empty, empty, empty" is accepted, "a, empty,
            // b" is malformed.
            ended = true;
            continue;
        }
        if (ended) return kMalformedLine;  // the names used come first
        auto bytes = readPicture(t.folder, name);
        if (!bytes) return kReadFailed;
        picture.insert(picture.end(), bytes->begin(), bytes->end());
    }
    return changeLastRecord(t, [&](uint32_t id) {
        return t.mgr->ChangeField(id, geostore::tagBE("BPic"), picture.data(), int32_t(picture.size()));
    });
}

// Feeds each line to the handler for its tag and stops at the first error. Records stored up to
// then are not taken back here, and the three counters are filled in only when the whole file has
// been read.
int32_t textToDb(CSDMgr* mgr, const char* path, uint32_t attrib, const CTKPoint256* nw, const CTKPoint256* se,
                 int32_t* records, int32_t* positions, int32_t* prefectures) {
    if (!mgr || !path || !nw || !se) return kBadArgument;
    CSDExchangeFile in;
    if (Result r = in.openInput(path, CSDExchangeFile::kTextLineLimit); r != kOk) return r;
    TextImport t{mgr, attrib, *nw, *se, fs::path(path).parent_path()};
    // A bare file name has no parent path, and canonical fails on an empty one; "." makes picture
    // names relative to the current directory.
    if (t.folder.empty()) t.folder = ".";
    std::string line;
    for (;;) {
        const uint32_t n = in.readLine(line);
        if (n == CSDExchangeFile::kReadFailure) return kReadFailed;
        if (n == 0) break;
        int32_t r = kOk;
        // The record tag is tested together with its TAB because the column title line starts with
        // the same letters. Lines that match no tag, such as the other header lines, leave r at
        // kOk and are skipped.
        if (startsWith(line, stf::kTextOutDataVersion)) {
            r = versionLine(t, line);
        } else if (startsWith(line, std::string(stf::kSpotData) + "\t")) {
            r = recordLine(t, line, false);
        } else if (startsWith(line, stf::kSpotDataOld)) {
            r = recordLine(t, line, true);
        } else if (startsWith(line, stf::kGuideData)) {
            r = guideLine(t, line);
        } else if (startsWith(line, stf::kSpotPhoto)) {
            r = photoLine(t, line);
        }
        if (r != kOk) return r;
    }
    if (records) *records = t.records;
    if (positions) *positions = t.positionsReplaced;
    if (prefectures) *prefectures = t.prefecturesReplaced;
    // kImportReplaced does not mean that records are missing: every one was stored, but at least
    // one position or prefecture was substituted.
    return (t.positionsReplaced || t.prefecturesReplaced) ? kImportReplaced : kOk;
}

// ---- card files ----

int32_t listToCard(CSDMgr* mgr, CSDList* list, const char* path, const char* labels) {
    if (!mgr || !path) return kBadArgument;
    if (!list || list->GetNumOfList() == 0) return kListEmpty;
    // A card takes 30 points at most; a longer list is refused before the output is created.
    if (list->GetNumOfList() > 30) return kListFull;
    CSDExchangeFile out;
    if (Result r = out.createOutput(path, kCreateFailed); r != kOk) return r;
    if (Result r = out.append("8224\r\n"); r != kOk) return r;
    for (int32_t i = 1; i <= list->GetNumOfList(); ++i) {
        const uint32_t id = list->GetRecordID(i);
        SDRecBase base{};
        if (int32_t r = mgr->OpenRecord(id); r != kOk) return r;
        const int32_t got = mgr->GetRecord(id, base);
        const int32_t closed = mgr->CloseRecord(id);
        if (got != kOk) return got;
        if (closed != kOk) return closed;
        // labels is one block of 13-byte places in list order, so the third label starts at byte
        // 26. A null pointer gives every point an empty label.
        const std::string label = labels ? cutAtCharacter(field(labels + 13 * (i - 1), 12), 12) : std::string();
        char line[128];
        // Latitude comes before longitude. The space after the closing quote does not disturb
        // reading back, since separator() skips it.
        const int n = std::snprintf(line, sizeof line, "189,0,%ld,%ld,\"%s\" \r\n", long(base.position.y),
                                    long(base.position.x), label.c_str());
        if (n < 0 || n >= int(sizeof line)) return kCardLineFailed;
        if (Result r = out.append(line); r != kOk) return r;
    }
    return out.commitOutput();
}

// One field of a card line: a quoted label, a decimal number, or nothing.
struct CardParser {
    // A reference, not a copy: the line has to outlive the parser and stay unchanged while it is
    // in use. The methods move i forward and return false on a malformed field, after which i has
    // no useful position.
    const std::string& s;
    size_t i = 0;

    void spaces() {
        while (i < s.size() && s[i] == ' ') ++i;
    }
    // After a field: a comma (consumed) or the end of the line.
    bool separator() {
        spaces();
        if (i == s.size()) return true;
        if (s[i] != ',') return false;
        ++i;
        return true;
    }
    bool number(int64_t& v) {
        spaces();
        v = 0;
        // An empty field before a comma reads as 0, while a line that ends where a number is
        // expected is malformed.
        if (i < s.size() && s[i] == ',') return separator();
        if (i >= s.size() || !(std::isdigit(static_cast<unsigned char>(s[i])) || s[i] == '+' || s[i] == '-'))
            return false;
        const bool negative = s[i] == '-';
        if (s[i] == '+' || s[i] == '-') ++i;
        if (i >= s.size() || !std::isdigit(static_cast<unsigned char>(s[i]))) return false;
        for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i) {
            v = v * 10 + (s[i] - '0');
            // The same bound as in decimal keeps the next multiplication by 10 from overflowing.
            if (v > (int64_t(1) << 40)) return false;
        }
        if (negative) v = -v;
        return separator();
    }
    // At most 12 bytes, cut between characters; single-byte letters upper-cased.
    bool label(std::string& out) {
        spaces();
        out.clear();
        if (i < s.size() && s[i] == ',') return separator();
        if (i >= s.size() || s[i] != '"') return false;
        ++i;
        while (i < s.size() && s[i] != '"') {
            // Both bytes of a pair are copied as they are. The second can have the value of a
            // lower-case letter, and upper-casing it would turn the character into another.
            const bool lead = text::isCp932LeadByte(uint8_t(s[i])) && i + 1 < s.size();
            const size_t n = lead ? 2 : 1;
            if (out.size() + n > 12) break;
            if (lead) {
                out.append(s, i, 2);
            } else {
                out.push_back(text::toUpperAscii(s[i]));
            }
            i += n;
        }
        if (i >= s.size() || s[i] != '"') return false;
        ++i;
        return separator();
    }
};

// Creates one record per line after the first. As in the text import, the first bad line ends the
// work and records already made are not removed here.
int32_t cardToDb(CSDMgr* mgr, const char* path, uint32_t attrib) {
    if (!mgr || !path) return kBadArgument;
    CSDExchangeFile in;
    if (Result r = in.openInput(path, CSDExchangeFile::kCardLineLimit); r != kOk) return r;
    std::string line;
    uint32_t n = in.readLine(line);
    if (n == CSDExchangeFile::kReadFailure) return kReadFailed;
    {
        CardParser p{line};
        int64_t magic = 0;
        // The whole first line must be consumed: "8224" and "8224," pass, "8224,1" stops before
        // the 1 and is malformed.
        if (n == 0 || !p.number(magic) || magic != 8224 || p.i != line.size()) return kCardMalformed;
    }
    for (;;) {
        n = in.readLine(line);
        if (n == CSDExchangeFile::kReadFailure) return kReadFailed;
        if (n == 0) break;
        CardParser p{line};
        int64_t skip = 0, lat = 0, lon = 0;
        std::string label;
        // The two leading numbers must parse but their values are ignored. The order of the calls
        // is the order of the fields, and || stops at the first that fails.
        if (!p.number(skip) || !p.number(skip) || !p.number(lat) || !p.number(lon) || !p.label(label) ||
            p.i != line.size())
            return kCardMalformed;
        SDRecBase base{};
        // A label has 12 bytes at most and base starts zeroed, so the name stays NUL-terminated.
        std::memcpy(base.name, label.data(), label.size());
        // Coordinates are taken over without unit conversion or a range check, unlike in
        // recordLine.
        base.position = CTKPoint256(int32_t(lon), int32_t(lat));
        base.attribute = attrib;
        base.flags = 0x2;
        base.viewLevel = 4095;
        uint32_t id = 0;
        if (int32_t r = mgr->MakeRecord(attrib & kFileSlotBits, &id); r != kOk) return r;
        if (int32_t r = mgr->OpenRecord(id); r != kOk) return r;
        const int32_t put = mgr->PutRecord(id, base);
        const int32_t closed = mgr->CloseRecord(id);
        if (put != kOk) return put;
        if (closed != kOk) return closed;
    }
    return kOk;
}

}  // namespace

extern "C" {

// A null list gives kListEmpty just like one without entries; a null manager or path gives
// kBadArgument.
int32_t SDListToText(CSDMgr* mgr, CSDList* list, char* path, int32_t major, int32_t minor) {
    return guarded([&] { return listToText(mgr, list, path, major, minor); });
}

// Both corners are required. The three counters may each be null when the caller does not need
// them.
int32_t SDTextToDB(CSDMgr* mgr, char* path, uint32_t attribId, const CTKPoint256* northWest,
                   const CTKPoint256* southEast, int32_t* records, int32_t* positionsReplaced,
                   int32_t* prefecturesReplaced) {
    return guarded([&] {
        return textToDb(mgr, path, attribId, northWest, southEast, records, positionsReplaced, prefecturesReplaced);
    });
}

int32_t SDListToCard(CSDMgr* mgr, CSDList* list, char* path, char* labels) {
    return guarded([&] { return listToCard(mgr, list, path, labels); });
}

int32_t SDCardToDB(CSDMgr* mgr, char* path, uint32_t attribId) {
    return guarded([&] { return cardToDb(mgr, path, attribId); });
}

}  // extern "C"
