// Car-navigation exchange files.
//
// PLAIN FILES (models 1 and 2; every number big-endian)
// Head, 48 bytes:
//   0  4  magic "ROUT", "PONT" or "TRAC"
//   4  8  version, zero-padded: "1.00" (ROUT, TRAC); "1.01" model 1 / "1.02" model 2 (PONT)
//  12  4  date of writing 0xYYYYMMDD        16  4  time of writing 0xHHMMSS00
//  20  4  index entries: 2                  24  4  index entry size: 16 ROUT, 32 PONT, 48 TRAC
//  28  4  index offset: 48                  32  4  record count
//  36  4  record size: 564 ROUT, 92 PONT, 8 TRAC
//  40  4  first record offset: 80 ROUT, 112 PONT, 144 TRAC
//  44  4  end mark 0x88888888
// Two identical index entries follow; the records follow the index.
// Route index entry (16): route count, 12 zero bytes.
// Route record (564):
//   0  2  route number, 1-based           2  2  0x0081
//   4  2  point count (at most 7)         6..19  2-byte words 0,0,1,0,0,1,0
//  20  8  century, year % 100, month, day, day of week (0 Sunday), hour, minute, second
//  28 32  route name, whole characters
//  60 84  point table, 7 × 12: 16-bit 1, 16-bit 0, longitude, latitude; start, vias, goal
// 144 244 zero
// 388 168 point names, 7 × 24: slot 0 start, slot 1 goal, slots 2-6 the vias in order
// 556  8  zero
// Point index entry (32): point count, group name (24), 4 zero bytes.
// Point record (92):
//   0  2  point number, 0-based; 0xFFFF an unused record
//   2  2  "1.01": the mark; "1.02": byte 2 the 3-D mark, byte 3 the mark
//   4  2  sound, 0xFFFF for none          6  2  0
//   8  4  date   12  4  time   16  4  date   20  4  time
//  24  4  longitude   28  4  latitude
//  32 22  name (device name code)   54 22  reading (device reading code)   76 16  phone text
// Track index entry (48): 0, point count, 0, point count - 1, date, time, name (24).
// Track record (8): longitude × 8 + 1, latitude × 8 (1/2048 arc-second).
//
// CONTAINERS (model 3; every number little-endian)
// Head, 32 bytes:
//   0  4  0x88888888    4  4  magic "ROUT", "PONT", "TRAC" or "PCLK"    8  8  version "1.00"
//  16  4  date          20  4  time
//  24  2  body size     26  2  body offset (32)    28  2  tail size    30  2  tail offset
// Route container (14,340): index (44): route count, 1188, 44, route count, "\ROUTE" (24), 4 zero;
//   11 slots of 1188 (unused all zero); tail 1196 zero bytes.
// Route record (1188):
//   0  2  route number, 0-based     2  2  0x0081     4  2  point count (signed)
//   6 134 zero   140  2  1   142  2  0   144  2  0   146  2  1   148  4  0
// 152  8  date bytes as in the plain record       160 32  route name
// 192 84  point table as in the plain record      276 712 zero
// 988 168 point names as in the plain record      1156 32 zero
// Point container (21,900): index (44): slot count 100, 216, 44, point count, group name (24), 4
//   zero; 100 slots of 216 (unused: 0xFFFF, then zeros); tail 224 zero bytes.
// Point record (216):
//   0  2  point number, 0-based; 0xFFFF unused    2  2  3-D mark    4  2  0    6  2  mark
//   8  2  sound, 0xFFFF none    10  2  0    12  4  date   16  4  time   20  4  date   24  4  time
//  28  4  longitude   32  4  latitude   36 24  name   60 24  reading   84 16  phone   100 72 zero
// 172  4  picture kind: 0 none, 1 on the main media (not readable), 2 and 3 on the card
// 176 32  picture reference "\NAVI_IMG\SRAM_IMG\TK000001.jpg"    208  8  zero
// Track container: body 60 + 8n, tail 84, tail offset 92 + 8n. Index (60): date, time, 0, n, n,
//   0, n - 1, date, time, name (24); then n records as in the plain file.
// Picture companion "PCLK" (52): head (body 4, tail 16, tail offset 36), the number 1, 16 zeros.
//
// Left open by the layout and settled here, in one place each:
// - Every count, size and offset is checked against the bytes; a file whose head, index or
//   records do not fit is refused whole (NaviRead::Damaged). A record size below the layout is
//   damage; a larger one is stepped over.
// - A route with more than 7 points or fewer than 0 is damage (no record can hold them).
// - Texts are read within their fields; a full field is taken whole. Writers cut texts at a
//   character boundary to their fields.
// - Track values are shifted right by 3 as signed numbers, so west and south read back too.
// - A container holds at most 11 routes, 100 points, 8,184 track points; more is refused.
#include "devsync/exchange/navi_files.h"

#include "devsync/exchange/navi_text_code.h"
#include "geostore/byte_order.h"
#include "platform/framework/byte_stream.h"
#include "platform/framework/clock.h"
#include "platform/framework/exceptions.h"
#include "platform/framework/little_endian.h"
#include "platform/text/ascii_case.h"
#include "platform/text/cp932.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace devsync {

namespace {

// ---- layout constants -------------------------------------------------------------------------
constexpr uint32_t kEndMark = 0x88888888;
constexpr std::size_t kPlainHead = 48, kContainerHead = 32;
constexpr std::size_t kRouteEntry = 16, kPointEntry = 32, kTrackEntry = 48;
constexpr std::size_t kPlainRouteRecord = 564, kPlainPointRecord = 92, kTrackRecord = 8;
constexpr std::size_t kContainerRouteRecord = 1188, kContainerPointRecord = 216;
constexpr std::size_t kContainerIndex = 44, kContainerTrackIndex = 60;
constexpr std::size_t kRouteTail = 1196, kPointTail = 224, kTrackTail = 84;
constexpr std::size_t kNameSlot = 24, kRouteName = 32, kPointName = 22, kContainerPointName = 24;
constexpr std::size_t kPhoneField = 16, kPictureRef = 32, kTableEntry = 12;
constexpr uint16_t kUnusedSlot = 0xFFFF;
constexpr uint16_t kRouteFlag = 0x0081;
constexpr const char* kVersion100 = "1.00";
constexpr const char* kVersion101 = "1.01";
constexpr const char* kVersion102 = "1.02";
constexpr const char* kPictureFolder = "\\NAVI_IMG\\SRAM_IMG";

// Where the route record's fields lie in either family; `one1` and `one2` are the constant 1 words.
struct RouteLayout {
    std::size_t count, one1, one2, date, name, table, names, size;
};
constexpr RouteLayout kPlainRoute{4, 10, 16, 20, 28, 60, 388, kPlainRouteRecord};
constexpr RouteLayout kContainerRoute{4, 140, 146, 152, 160, 192, 988, kContainerRouteRecord};

// ---- bytes in either order ----------------------------------------------------------------------
class Bytes {
public:
    Bytes(std::span<const uint8_t> b, bool big) : b_(b), big_(big) {}
    bool fits(std::size_t off, std::size_t n) const { return off <= b_.size() && n <= b_.size() - off; }
    uint16_t u16(std::size_t off) const {
        return big_ ? geostore::readU16BE(&b_[off]) : framework::readU16LE(&b_[off]);
    }
    uint32_t u32(std::size_t off) const {
        return big_ ? geostore::readU32BE(&b_[off]) : framework::readU32LE(&b_[off]);
    }
    int32_t i32(std::size_t off) const { return static_cast<int32_t>(u32(off)); }
    std::span<const uint8_t> field(std::size_t off, std::size_t n) const { return b_.subspan(off, n); }
    std::string_view text(std::size_t off, std::size_t n) const { return fieldText(field(off, n)); }
    std::size_t size() const { return b_.size(); }

private:
    std::span<const uint8_t> b_;
    bool big_;
};

class Out {
public:
    Out(std::size_t size, bool big) : b_(size, 0), big_(big) {}
    void u8(std::size_t off, uint8_t v) { b_.at(off) = v; }
    void u16(std::size_t off, uint16_t v) {
        b_.at(off + 1);
        if (big_) geostore::writeU16BE(&b_[off], v);
        else framework::writeU16LE(&b_[off], v);
    }
    void u32(std::size_t off, uint32_t v) {
        b_.at(off + 3);
        if (big_) geostore::writeU32BE(&b_[off], v);
        else framework::writeU32LE(&b_[off], v);
    }
    void raw(std::size_t off, std::string_view s) {
        b_.at(off + s.size() - (s.empty() ? 0 : 1));
        std::copy(s.begin(), s.end(), b_.begin() + static_cast<std::ptrdiff_t>(off));
    }
    // A UTF-8 text into a field as whole CP932 characters.
    void text(std::size_t off, std::size_t n, std::string_view utf8) {
        b_.at(off + n - 1);
        putDeviceField(b_.data() + off, n, text::utf8ToCp932(utf8, u'？'));
    }
    void bytes(std::size_t off, std::size_t n, std::string_view raw) {
        b_.at(off + n - 1);
        putDeviceField(b_.data() + off, n, raw);
    }
    void copy(std::size_t off, const Out& other) {
        std::copy(other.b_.begin(), other.b_.end(), b_.begin() + static_cast<std::ptrdiff_t>(off));
    }
    std::vector<uint8_t>& data() { return b_; }
    const std::vector<uint8_t>& data() const { return b_; }

private:
    std::vector<uint8_t> b_;
    bool big_;
};

// ---- dates ---------------------------------------------------------------------------------------
struct Stamp {
    uint32_t date, time;
    framework::DateTime when;
};

Stamp stampNow() {
    framework::DateTime now = framework::localDateTime();
    return {naviDateCode(now.year, now.month, now.day), naviTimeCode(now.hour, now.minute, now.second), now};
}

// ---- files ---------------------------------------------------------------------------------------
int writeWhole(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    try {
        framework::FileStream file(path, framework::FileStream::Mode::Replace);
        file.write(bytes.data(), bytes.size());
        file.commit();
        return 1;
    } catch (const framework::FileException& e) {
        errno = e.osError();  // the caller's message names why the target refused it
        return 0;
    } catch (const std::exception&) {
        return 0;
    }
}

bool readWhole(const std::filesystem::path& path, std::vector<uint8_t>& bytes) {
    try {
        framework::FileStream file(path, framework::FileStream::Mode::Read);
        bytes.resize(static_cast<std::size_t>(file.length()));
        return file.read(bytes.data(), bytes.size()) == bytes.size();
    } catch (const std::exception&) {
        return false;
    }
}

// The last three characters of the path, upper-cased.
std::string ending(const std::filesystem::path& path) {
    std::string s = path.string();
    if (s.size() < 3) return {};
    return text::toUpperAscii(s.substr(s.size() - 3));
}

// Which codec an ending selects: 1 plain, 2 container, 0 none.
int formatOf(const std::filesystem::path& path, const char* plainEnding) {
    std::string e = ending(path);
    if (e == plainEnding) return 1;
    if (e == "V01") return 2;
    return 0;
}

std::string decodeText(std::string_view cp932) { return text::cp932ToUtf8(cp932, u'?'); }

// ---- heads ---------------------------------------------------------------------------------------
void plainHead(Out& out, const char* magic, const char* version, const Stamp& s, uint32_t entrySize,
               uint32_t count, uint32_t recordSize) {
    out.raw(0, magic);
    out.raw(4, version);
    out.u32(12, s.date);
    out.u32(16, s.time);
    out.u32(20, 2);
    out.u32(24, entrySize);
    out.u32(28, kPlainHead);
    out.u32(32, count);
    out.u32(36, recordSize);
    out.u32(40, static_cast<uint32_t>(kPlainHead + 2 * entrySize));
    out.u32(44, kEndMark);
}

void containerHead(Out& out, const char* magic, const Stamp& s, std::size_t body, std::size_t tail) {
    out.u32(0, kEndMark);
    out.raw(4, magic);
    out.raw(8, kVersion100);
    out.u32(16, s.date);
    out.u32(20, s.time);
    out.u16(24, static_cast<uint16_t>(body));
    out.u16(26, kContainerHead);
    out.u16(28, static_cast<uint16_t>(tail));
    out.u16(30, static_cast<uint16_t>(kContainerHead + body));
}

bool versionIs(const Bytes& b, std::size_t off, const char* version) {
    std::span<const uint8_t> f = b.field(off, 8);
    std::size_t n = std::strlen(version);
    for (std::size_t i = 0; i < 8; ++i)
        if (f[i] != (i < n ? static_cast<uint8_t>(version[i]) : 0)) return false;
    return true;
}

bool magicIs(const Bytes& b, std::size_t off, const char* magic) {
    return std::memcmp(b.field(off, 4).data(), magic, 4) == 0;
}

// A plain head that fits its file: where the first index entry and the records are.
struct PlainPlan {
    std::size_t entry = 0, first = 0, count = 0, size = 0;
};

NaviRead planPlain(const Bytes& b, const char* magic, std::size_t entryNeeds, std::size_t recordNeeds,
                   PlainPlan& plan) {
    if (!b.fits(0, kPlainHead)) return NaviRead::Damaged;
    if (!magicIs(b, 0, magic)) return NaviRead::WrongKind;
    plan.entry = b.u32(28);
    plan.count = b.u32(32);
    plan.size = b.u32(36);
    plan.first = b.u32(40);
    if (b.u32(24) < entryNeeds || !b.fits(plan.entry, entryNeeds)) return NaviRead::Damaged;
    if (plan.size < recordNeeds) return NaviRead::Damaged;
    if (plan.count != 0 && (!b.fits(plan.first, 0) || plan.count > (b.size() - plan.first) / plan.size))
        return NaviRead::Damaged;
    return NaviRead::Ok;
}

// A container head that fits: where the body starts.
NaviRead planContainer(const Bytes& b, const char* magic, std::size_t indexSize, std::size_t& body) {
    if (!b.fits(0, kContainerHead)) return NaviRead::Damaged;
    if (!magicIs(b, 4, magic) || !versionIs(b, 8, kVersion100)) return NaviRead::WrongKind;
    body = b.u16(26);
    if (!b.fits(body, indexSize)) return NaviRead::Damaged;
    return NaviRead::Ok;
}

// ---- routes --------------------------------------------------------------------------------------
void writeRouteRecord(Out& out, std::size_t at, const RouteLayout& l, const NaviRoute& route,
                      uint16_t number, const Stamp& s) {
    Out& r = out;
    r.u16(at + 0, number);
    r.u16(at + 2, kRouteFlag);
    r.u16(at + l.count, static_cast<uint16_t>(route.points().size()));
    r.u16(at + l.one1, 1);
    r.u16(at + l.one2, 1);
    const framework::DateTime& w = s.when;
    const uint8_t date[8] = {static_cast<uint8_t>(w.year / 100), static_cast<uint8_t>(w.year % 100),
                             static_cast<uint8_t>(w.month),      static_cast<uint8_t>(w.day),
                             static_cast<uint8_t>(w.dayOfWeek),  static_cast<uint8_t>(w.hour),
                             static_cast<uint8_t>(w.minute),     static_cast<uint8_t>(w.second)};
    for (std::size_t i = 0; i < 8; ++i) r.u8(at + l.date + i, date[i]);
    r.text(at + l.name, kRouteName, route.name);
    // Sorted by kind: the table runs start, vias, goal; the name slots start, goal, vias.
    std::vector<const NaviRoutePoint*> order, slots;
    for (const auto& p : route.points())
        if (p.kind == kNaviStart) order.push_back(&p);
    for (const auto& p : route.points())
        if (p.kind == kNaviVia) order.push_back(&p);
    for (const auto& p : route.points())
        if (p.kind == kNaviGoal) order.push_back(&p);
    std::size_t n = std::min(order.size(), kNaviRouteMaxPoints);
    for (std::size_t i = 0; i < n; ++i) {
        std::size_t e = at + l.table + i * kTableEntry;
        r.u16(e, 1);
        r.u32(e + 4, static_cast<uint32_t>(order[i]->longitude));
        r.u32(e + 8, static_cast<uint32_t>(order[i]->latitude));
        std::size_t slot = i == 0 ? 0 : (i == n - 1 ? 1 : i + 1);
        r.text(at + l.names + slot * kNameSlot, kNameSlot, order[i]->name);
    }
}

NaviRead readRouteRecord(const Bytes& b, std::size_t at, const RouteLayout& l, NaviRoute& route) {
    int count = static_cast<int16_t>(b.u16(at + l.count));
    if (count < 0 || count > static_cast<int>(kNaviRouteMaxPoints)) return NaviRead::Damaged;
    CNaviTextCode code;
    route.complete = 1;
    route.name = decodeText(b.text(at + l.name, kRouteName));
    for (int i = 0; i < count; ++i) {
        std::size_t e = at + l.table + static_cast<std::size_t>(i) * kTableEntry;
        std::size_t slot = i == 0 ? 0 : (i == count - 1 ? 1 : static_cast<std::size_t>(i) + 1);
        NaviRoutePoint p;
        p.longitude = b.i32(e + 4);
        p.latitude = b.i32(e + 8);
        p.name = decodeText(b.text(at + l.names + slot * kNameSlot, kNameSlot));
        route.insert(route.points().size(), std::move(p));
    }
    return NaviRead::Ok;
}

// ---- points --------------------------------------------------------------------------------------
// The card-relative picture reference "\NAVI_IMG\SRAM_IMG\..." of a picture path, or empty.
std::string pictureReference(const std::string& path) {
    std::string s = path;
    std::replace(s.begin(), s.end(), '/', '\\');
    std::size_t at = s.find(kPictureFolder);
    return at == std::string::npos ? std::string{} : s.substr(at);
}

// A reference read from a card, as a card-relative path; empty unless it stays inside the
// picture folder (a card must not point the import at files elsewhere).
std::string pictureFromReference(std::string_view ref) {
    std::string s(ref);
    std::replace(s.begin(), s.end(), '\\', '/');
    const std::string prefix = "/NAVI_IMG/SRAM_IMG/";
    // Card file systems ignore case, and so do the devices that write the reference.
    if (s.size() <= prefix.size() || !text::equalsIgnoreAsciiCase(std::string_view(s).substr(0, prefix.size()), prefix))
        return {};
    std::string rest = s.substr(prefix.size());
    if (rest.find('/') != std::string::npos || rest == "." || rest == "..") return {};
    return s;
}

}  // namespace

uint32_t naviDateCode(int year, int month, int day) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "0x%4ld%02ld%02ld", static_cast<long>(year), static_cast<long>(month),
                  static_cast<long>(day));
    return static_cast<uint32_t>(std::strtoul(buf, nullptr, 0));
}

uint32_t naviTimeCode(int hour, int minute, int second) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "0x%02ld%02ld%04ld", static_cast<long>(hour), static_cast<long>(minute),
                  static_cast<long>(second) * 100);
    return static_cast<uint32_t>(std::strtoul(buf, nullptr, 0));
}

// ---- NaviRoute -----------------------------------------------------------------------------------
void NaviRoute::renumber() {
    for (std::size_t i = 0; i < points_.size(); ++i)
        points_[i].kind = i == 0 ? kNaviStart : (i + 1 == points_.size() ? kNaviGoal : kNaviVia);
    viaCount_ = points_.size() > 2 ? static_cast<int32_t>(points_.size() - 2) : 0;
}

int NaviRoute::insert(std::size_t index, NaviRoutePoint point) {
    if (points_.size() >= kNaviRouteMaxPoints || index > points_.size()) return 0;
    points_.insert(points_.begin() + static_cast<std::ptrdiff_t>(index), std::move(point));
    renumber();
    return 1;
}

int NaviRoute::moveUp(std::size_t index) {
    if (index < 1 || index >= points_.size()) return 0;
    std::swap(points_[index], points_[index - 1]);
    renumber();
    return 1;
}

int NaviRoute::moveDown(std::size_t index) {
    if (index + 1 >= points_.size()) return 0;
    std::swap(points_[index], points_[index + 1]);
    renumber();
    return 1;
}

int NaviRoute::remove(std::size_t index) {
    if (points_.size() <= 2 || index >= points_.size()) return 0;
    points_.erase(points_.begin() + static_cast<std::ptrdiff_t>(index));
    renumber();
    return 1;
}

// ---- NaviRouteFile -------------------------------------------------------------------------------
int NaviRouteFile::Write(int model, const std::filesystem::path& path) const {
    Stamp head = stampNow();
    if (model == kNaviModel1 || model == kNaviModel2) {
        Out out(kPlainHead + 2 * kRouteEntry + routes.size() * kPlainRouteRecord, true);
        plainHead(out, "ROUT", kVersion100, head, kRouteEntry, static_cast<uint32_t>(routes.size()),
                  kPlainRouteRecord);
        out.u32(kPlainHead, static_cast<uint32_t>(routes.size()));
        out.u32(kPlainHead + kRouteEntry, static_cast<uint32_t>(routes.size()));
        for (std::size_t i = 0; i < routes.size(); ++i)
            writeRouteRecord(out, kPlainHead + 2 * kRouteEntry + i * kPlainRouteRecord, kPlainRoute, routes[i],
                             static_cast<uint16_t>(i + 1), stampNow());
        return writeWhole(path, out.data());
    }
    if (model == kNaviModel3) {
        if (routes.size() > kNaviContainerRoutes) return 0;
        const std::size_t body = kContainerIndex + kNaviContainerRoutes * kContainerRouteRecord;
        Out out(kContainerHead + body + kRouteTail, false);
        containerHead(out, "ROUT", head, body, kRouteTail);
        const std::size_t index = kContainerHead;
        out.u32(index, static_cast<uint32_t>(routes.size()));
        out.u32(index + 4, kContainerRouteRecord);
        out.u32(index + 8, kContainerIndex);
        out.u32(index + 12, static_cast<uint32_t>(routes.size()));
        out.bytes(index + 16, kNameSlot, "\\ROUTE");
        for (std::size_t i = 0; i < routes.size(); ++i)
            writeRouteRecord(out, index + kContainerIndex + i * kContainerRouteRecord, kContainerRoute, routes[i],
                             static_cast<uint16_t>(i), stampNow());
        return writeWhole(path, out.data());
    }
    return 0;
}

NaviRead NaviRouteFile::Read(const std::filesystem::path& path) {
    routes.clear();
    int format = formatOf(path, "ROT");
    std::vector<uint8_t> bytes;
    if (format == 0 || !readWhole(path, bytes)) return NaviRead::NotRead;
    return ReadBytes(bytes, format == 2);
}

NaviRead NaviRouteFile::ReadBytes(std::span<const uint8_t> data, bool container) {
    routes.clear();
    NaviRead result = NaviRead::Ok;
    if (!container) {
        Bytes b(data, true);
        PlainPlan plan;
        result = planPlain(b, "ROUT", kRouteEntry, kPlainRouteRecord, plan);
        if (result == NaviRead::Ok && !versionIs(b, 4, kVersion100)) result = NaviRead::WrongKind;
        for (std::size_t i = 0; result == NaviRead::Ok && i < plan.count; ++i) {
            NaviRoute route;
            result = readRouteRecord(b, plan.first + i * plan.size, kPlainRoute, route);
            routes.push_back(std::move(route));
        }
    } else {
        Bytes b(data, false);
        std::size_t body = 0;
        result = planContainer(b, "ROUT", kContainerIndex, body);
        if (result == NaviRead::Ok) {
            std::size_t count = b.u32(body), size = b.u32(body + 4), first = body + b.u32(body + 8);
            if (size < kContainerRouteRecord || !b.fits(first, 0) ||
                (count != 0 && count > (b.size() - first) / size))
                result = NaviRead::Damaged;
            for (std::size_t i = 0; result == NaviRead::Ok && i < count; ++i) {
                NaviRoute route;
                result = readRouteRecord(b, first + i * size, kContainerRoute, route);
                routes.push_back(std::move(route));
            }
        }
    }
    if (result != NaviRead::Ok) routes.clear();
    return result;
}

// ---- NaviPointFile -------------------------------------------------------------------------------
void NaviPointFile::add(std::string name, std::string reading, std::string phone, int32_t mark, int32_t mark3d,
                        uint8_t sound, int32_t longitude, int32_t latitude, std::string picture) {
    names.push_back(std::move(name));
    readings.push_back(std::move(reading));
    phones.push_back(std::move(phone));
    marks.push_back(mark);
    marks3d.push_back(mark3d);
    sounds.push_back(sound);
    longitudes.push_back(longitude);
    latitudes.push_back(latitude);
    pictures.push_back(std::move(picture));
}

void NaviPointFile::clear() {
    groupName.clear();
    for (auto* list : {&names, &readings, &phones, &pictures}) list->clear();
    for (auto* list : {&marks, &marks3d, &longitudes, &latitudes}) list->clear();
    sounds.clear();
}

std::size_t NaviPointFile::EstimateSize(int model) const {
    if (model == kNaviModel1 || model == kNaviModel2) return size() * kPlainPointRecord + kPlainHead + 2 * kPointEntry;
    if (model == kNaviModel3) return kContainerHead + kContainerIndex + kNaviContainerPoints * kContainerPointRecord + kPointTail;
    return 0;
}

int NaviPointFile::Write(int model, const std::filesystem::path& path) const {
    const std::size_t n = size();
    for (const auto* list : {&readings, &phones, &pictures})
        if (list->size() != n) return 0;
    if (marks.size() != n || marks3d.size() != n || sounds.size() != n || longitudes.size() != n ||
        latitudes.size() != n)
        return 0;
    CNaviTextCode code;
    Stamp head = stampNow();
    auto sound = [&](std::size_t i) { return sounds[i] == kNaviNoSound ? uint16_t{0xFFFF} : uint16_t{sounds[i]}; };
    if (model == kNaviModel1 || model == kNaviModel2) {
        Out out(EstimateSize(model), true);
        plainHead(out, "PONT", model == kNaviModel1 ? kVersion101 : kVersion102, head, kPointEntry,
                  static_cast<uint32_t>(n), kPlainPointRecord);
        for (std::size_t e = 0; e < 2; ++e) {
            out.u32(kPlainHead + e * kPointEntry, static_cast<uint32_t>(n));
            out.text(kPlainHead + e * kPointEntry + 4, kNameSlot, groupName);
        }
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t at = kPlainHead + 2 * kPointEntry + i * kPlainPointRecord;
            Stamp s = stampNow();
            out.u16(at, static_cast<uint16_t>(i));
            if (model == kNaviModel1) {
                out.u16(at + 2, static_cast<uint16_t>(marks[i]));
            } else {
                out.u8(at + 2, static_cast<uint8_t>(marks3d[i]));
                out.u8(at + 3, static_cast<uint8_t>(marks[i]));
            }
            out.u16(at + 4, sound(i));
            out.u32(at + 8, s.date);
            out.u32(at + 12, s.time);
            out.u32(at + 16, s.date);
            out.u32(at + 20, s.time);
            out.u32(at + 24, static_cast<uint32_t>(longitudes[i]));
            out.u32(at + 28, static_cast<uint32_t>(latitudes[i]));
            out.text(at + 32, kPointName, names[i]);
            out.bytes(at + 54, kPointName, code.EncodeDeviceReading(readings[i]));
            out.text(at + 76, kPhoneField, phones[i]);
        }
        return writeWhole(path, out.data());
    }
    if (model == kNaviModel3) {
        if (n > kNaviContainerPoints) return 0;
        const std::size_t body = kContainerIndex + kNaviContainerPoints * kContainerPointRecord;
        Out out(EstimateSize(model), false);
        containerHead(out, "PONT", head, body, kPointTail);
        const std::size_t index = kContainerHead;
        out.u32(index, kNaviContainerPoints);
        out.u32(index + 4, kContainerPointRecord);
        out.u32(index + 8, kContainerIndex);
        out.u32(index + 12, static_cast<uint32_t>(n));
        out.text(index + 16, kNameSlot, groupName);
        std::vector<std::filesystem::path> companions;
        for (std::size_t i = 0; i < kNaviContainerPoints; ++i) {
            const std::size_t at = index + kContainerIndex + i * kContainerPointRecord;
            if (i >= n) {
                out.u16(at, kUnusedSlot);
                continue;
            }
            Stamp s = stampNow();
            out.u16(at, static_cast<uint16_t>(i));
            out.u16(at + 2, static_cast<uint16_t>(marks3d[i]));
            out.u16(at + 6, static_cast<uint16_t>(marks[i]));
            out.u16(at + 8, sound(i));
            out.u32(at + 12, s.date);
            out.u32(at + 16, s.time);
            out.u32(at + 20, s.date);
            out.u32(at + 24, s.time);
            out.u32(at + 28, static_cast<uint32_t>(longitudes[i]));
            out.u32(at + 32, static_cast<uint32_t>(latitudes[i]));
            out.text(at + 36, kContainerPointName, names[i]);
            out.bytes(at + 60, kContainerPointName, code.EncodeDeviceReading(readings[i]));
            out.text(at + 84, kPhoneField, phones[i]);
            if (!pictures[i].empty()) {
                std::string ref = pictureReference(pictures[i]);
                if (ref.empty() || ref.size() > kPictureRef) return 0;
                out.u32(at + 172, 2);
                out.bytes(at + 176, kPictureRef, ref);
                companions.emplace_back(pictures[i]);
            }
        }
        if (!writeWhole(path, out.data())) return 0;
        for (const auto& picture : companions)
            if (!WritePictureLink(picture)) return 0;
        return 1;
    }
    return 0;
}

NaviRead NaviPointFile::Read(const std::filesystem::path& path, int& model) {
    clear();
    model = 0;
    pictureOnMainMedia_ = false;
    int format = formatOf(path, "PNT");
    std::vector<uint8_t> bytes;
    if (format == 0 || !readWhole(path, bytes)) return NaviRead::NotRead;
    return ReadBytes(bytes, format == 2, model);
}

NaviRead NaviPointFile::ReadBytes(std::span<const uint8_t> data, bool container, int& model) {
    clear();
    model = 0;
    pictureOnMainMedia_ = false;
    CNaviTextCode code;
    NaviRead result = NaviRead::Ok;
    int found = 0;
    if (!container) {
        Bytes b(data, true);
        PlainPlan plan;
        result = planPlain(b, "PONT", 4 + kNameSlot, kPlainPointRecord, plan);
        if (result == NaviRead::Ok) {
            found = versionIs(b, 4, kVersion101) ? 1 : versionIs(b, 4, kVersion102) ? 2 : 0;
            if (found == 0) result = NaviRead::WrongKind;
        }
        if (result == NaviRead::Ok) {
            groupName = decodeText(b.text(plan.entry + 4, kNameSlot));
            for (std::size_t i = 0; i < plan.count; ++i) {
                const std::size_t at = plan.first + i * plan.size;
                if (b.u16(at) == kUnusedSlot) continue;
                int32_t mark = found == 1 ? b.u16(at + 2) : b.field(at + 3, 1)[0];
                int32_t mark3d = found == 1 ? 0 : b.field(at + 2, 1)[0];
                add(code.DecodeDeviceName(b.field(at + 32, kPointName)),
                    code.DecodeDeviceReading(b.field(at + 54, kPointName)),
                    decodeText(b.text(at + 76, kPhoneField)), mark, mark3d,
                    static_cast<uint8_t>(b.u16(at + 4) & 0xFF), b.i32(at + 24), b.i32(at + 28));
            }
        }
    } else {
        Bytes b(data, false);
        std::size_t body = 0;
        result = planContainer(b, "PONT", kContainerIndex, body);
        if (result == NaviRead::Ok) {
            found = 3;
            groupName = decodeText(b.text(body + 16, kNameSlot));
            std::size_t count = b.u32(body), size = b.u32(body + 4), first = body + b.u32(body + 8);
            if (size < kContainerPointRecord || !b.fits(first, 0) ||
                (count != 0 && count > (b.size() - first) / size))
                result = NaviRead::Damaged;
            for (std::size_t i = 0; result == NaviRead::Ok && i < count; ++i) {
                const std::size_t at = first + i * size;
                if (b.u16(at) == kUnusedSlot) continue;
                std::string picture;
                uint32_t kind = b.u32(at + 172);
                if (kind == 1) pictureOnMainMedia_ = true;
                if (kind == 2 || kind == 3) picture = pictureFromReference(b.text(at + 176, kPictureRef));
                add(code.DecodeDeviceName(b.field(at + 36, kContainerPointName)),
                    code.DecodeDeviceReading(b.field(at + 60, kContainerPointName)),
                    decodeText(b.text(at + 84, kPhoneField)), b.u16(at + 6), b.u16(at + 2),
                    static_cast<uint8_t>(b.u16(at + 8) & 0xFF), b.i32(at + 28), b.i32(at + 32), std::move(picture));
            }
        }
    }
    if (result != NaviRead::Ok) {
        clear();
        pictureOnMainMedia_ = false;
        return result;
    }
    model = found;
    return result;
}

// ---- NaviTrackFile -------------------------------------------------------------------------------
int NaviTrackFile::Write(int model, const std::filesystem::path& path) const {
    const std::size_t n = longitudes.size();
    if (latitudes.size() != n) return 0;
    Stamp s = stampNow();
    auto records = [&](Out& out, std::size_t at) {
        for (std::size_t i = 0; i < n; ++i) {
            out.u32(at + i * kTrackRecord, static_cast<uint32_t>(longitudes[i]) * 8u + 1u);
            out.u32(at + i * kTrackRecord + 4, static_cast<uint32_t>(latitudes[i]) * 8u);
        }
    };
    const uint32_t last = static_cast<uint32_t>(n) - 1u;
    if (model == kNaviModel1 || model == kNaviModel2) {
        Out out(kPlainHead + 2 * kTrackEntry + n * kTrackRecord, true);
        plainHead(out, "TRAC", kVersion100, s, kTrackEntry, static_cast<uint32_t>(n), kTrackRecord);
        for (std::size_t e = 0; e < 2; ++e) {
            const std::size_t at = kPlainHead + e * kTrackEntry;
            out.u32(at + 4, static_cast<uint32_t>(n));
            out.u32(at + 12, last);
            out.u32(at + 16, s.date);
            out.u32(at + 20, s.time);
            out.text(at + 24, kNameSlot, name);
        }
        records(out, kPlainHead + 2 * kTrackEntry);
        return writeWhole(path, out.data());
    }
    if (model == kNaviModel3) {
        if (n > kNaviContainerTrackPoints) return 0;
        const std::size_t body = kContainerTrackIndex + n * kTrackRecord;
        Out out(kContainerHead + body + kTrackTail, false);
        containerHead(out, "TRAC", s, body, kTrackTail);
        const std::size_t index = kContainerHead;
        out.u32(index, s.date);
        out.u32(index + 4, s.time);
        out.u32(index + 12, static_cast<uint32_t>(n));
        out.u32(index + 16, static_cast<uint32_t>(n));
        out.u32(index + 24, last);
        out.u32(index + 28, s.date);
        out.u32(index + 32, s.time);
        out.text(index + 36, kNameSlot, name);
        records(out, index + kContainerTrackIndex);
        return writeWhole(path, out.data());
    }
    return 0;
}

NaviRead NaviTrackFile::Read(const std::filesystem::path& path) {
    name.clear();
    longitudes.clear();
    latitudes.clear();
    int format = formatOf(path, "TRC");
    std::vector<uint8_t> bytes;
    if (format == 0 || !readWhole(path, bytes)) return NaviRead::NotRead;
    return ReadBytes(bytes, format == 2);
}

NaviRead NaviTrackFile::ReadBytes(std::span<const uint8_t> data, bool container) {
    name.clear();
    longitudes.clear();
    latitudes.clear();
    NaviRead result;
    Bytes b(data, !container);
    std::size_t first = 0, count = 0, stride = kTrackRecord;
    if (!container) {
        PlainPlan plan;
        result = planPlain(b, "TRAC", kTrackEntry, kTrackRecord, plan);
        if (result == NaviRead::Ok && !versionIs(b, 4, kVersion100)) result = NaviRead::WrongKind;
        if (result == NaviRead::Ok) {
            name = decodeText(b.text(plan.entry + 24, kNameSlot));
            first = plan.first;
            count = plan.count;
            stride = plan.size;
        }
    } else {
        std::size_t body = 0;
        result = planContainer(b, "TRAC", kContainerTrackIndex, body);
        if (result == NaviRead::Ok) {
            name = decodeText(b.text(body + 36, kNameSlot));
            first = body + kContainerTrackIndex;
            count = b.u32(body + 12);
            if (count > (b.size() - first) / kTrackRecord) result = NaviRead::Damaged;
        }
    }
    if (result == NaviRead::Ok) {
        for (std::size_t i = 0; i < count; ++i) {
            // Arithmetic shifts: the marker bit goes and a negative value stays negative.
            longitudes.push_back(b.i32(first + i * stride) >> 3);
            latitudes.push_back(b.i32(first + i * stride + 4) >> 3);
        }
    } else {
        name.clear();
        longitudes.clear();
        latitudes.clear();
    }
    return result;
}

// ---- picture companion ---------------------------------------------------------------------------
int WritePictureLink(const std::filesystem::path& picture) {
    std::string s = picture.string();
    if (s.size() < 3) return 0;
    s.replace(s.size() - 3, 3, "CTL");
    Out out(kContainerHead + 4 + 16, false);
    containerHead(out, "PCLK", stampNow(), 4, 16);
    out.u32(kContainerHead, 1);
    return writeWhole(s, out.data());
}


// ---- endings ------------------------------------------------------------------------------------
const char* NaviFileEnding(NaviDataKind kind, int model) {
    if (model == kNaviModel3) return "V01";
    switch (kind) {
    case kNaviPoints: return "PNT";
    case kNaviRoutes: return "ROT";
    case kNaviTracks: break;
    }
    return "TRC";
}

std::filesystem::path WithNaviFileEnding(const std::filesystem::path& path, NaviDataKind kind, int model) {
    const std::string want = std::string(".") + NaviFileEnding(kind, model);
    const std::string name = path.filename().string();
    if (name.size() > want.size() && text::toUpperAscii(name.substr(name.size() - want.size())) == want) return path;
    std::filesystem::path with = path;
    with += want;
    return with;
}

bool ReadNaviFileBytes(const std::filesystem::path& path, std::vector<uint8_t>& bytes, bool& container) {
    container = false;
    if (!readWhole(path, bytes)) return false;
    container = bytes.size() >= 4 && framework::readU32LE(bytes.data()) == kEndMark;
    return true;
}

}  // namespace devsync
