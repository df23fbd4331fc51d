// Fuzz entry for the NMEA parser and the capture cutter over arbitrary bytes. The bytes are
// parsed as one burst, and then as a capture: cut into bursts and measured one after the other
// with the satellite table carried as the port carries it. Whatever the bytes, the records stay
// within the ranges the device relies on and the cutter keeps every sentence byte; anything
// else aborts the run. The tests replay the checked-in corpus through the same entry.
#include "positioning/common/nmea_capture.h"
#include "positioning/common/nmea_parser.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using namespace positioning;

void check(bool holds) {
    if (!holds) std::abort();
}

bool within(int32_t value, int32_t low, int32_t high) { return value >= low && value <= high; }

void checkRecords(const FixRecord& fix, const SatelliteTable& table) {
    check(within(fix.latitude, -90 * kUnitsPerDegree, 90 * kUnitsPerDegree));
    check(within(fix.longitude, -180 * kUnitsPerDegree, 180 * kUnitsPerDegree));
    check(fix.velocity == -1 || within(fix.velocity, 0, 18518));
    check(fix.direction == -1 || within(fix.direction, 0, 360));
    check(within(fix.altitude, -10000, 100000));
    check(within(fix.satellitesUsed, 0, 99 * NmeaBurstState::kTalkers));
    check(within(fix.averageLevel, 0, 99));
    check(fix.timeText[8] == '\0');
    check(fix.time.hour < 24 && fix.time.minute < 60 && fix.time.second <= 60);
    check(fix.time.month <= 12 && fix.time.day <= 31);
    check(within(table.count, -1, kMaxSatellites));
    check(within(table.usedCount, 0, kMaxSatellites));
    check(within(table.positioningMode, 0, 3));
    for (const SatelliteEntry& s : table.satellites) {
        check(within(s.number, 0, 999));
        check(within(s.elevation, -90, 90));
        check(within(s.azimuth, 0, 360));
        check(within(s.snr, 0, 99));
    }
}

// What the cutter must pass on: every line that is neither empty nor a comment, with CR LF.
size_t sentenceBytes(std::string_view capture) {
    size_t total = 0;
    for (size_t pos = 0; pos < capture.size();) {
        size_t end = capture.find('\n', pos);
        if (end == std::string_view::npos) end = capture.size();
        std::string_view line = capture.substr(pos, end - pos);
        pos = end + 1;
        while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!line.empty() && line[0] != '#') total += line.size() + 2;
    }
    return total;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    FixRecord fix = FixRecord::prepared();
    SatelliteTable table;
    ParseNmeaBuffer(bytes, fix, table);
    checkRecords(fix, table);

    SatelliteTable carried;
    size_t cut = 0;
    for (const std::string& burst : CutCaptureIntoBursts(bytes)) {
        check(burst.size() <= static_cast<size_t>(CReceiverSerialPort::kReadSize));
        cut += burst.size();
        FixRecord f = FixRecord::prepared();
        SatelliteTable t = carried;
        ParseNmeaBuffer(burst, f, t);
        checkRecords(f, t);
        carried = t.count > 0 ? SatelliteTable{} : t;
    }
    check(cut == sentenceBytes(bytes));
    return 0;
}
