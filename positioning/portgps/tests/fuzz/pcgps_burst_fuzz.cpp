// Fuzz entry for the PCGPS card's bursts over arbitrary bytes. The bytes are parsed as one burst,
// and then as the card's line: cut into bursts as a capture is replayed, each handed to the card's
// port as a read and measured from there. Whatever the bytes, the records stay within the ranges
// the device and its clients rely on (the table's 32 entries, levels, positions within the
// globe); anything else aborts the run. The corpus (make_corpus.py) holds the streams of
// tests/data, whole and burst by burst, and bursts cut short.
#include "positioning/common/nmea_capture.h"
#include "positioning/portgps/pcgps_parser.h"
#include "positioning/portgps/pcgps_serial_port.h"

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

// A card's port without a line: a read is handed to it as the serial engine hands one.
class LinelessPort : public CPcgpsSerialPort {
public:
    LinelessPort() { MarkOpen(); }
    void Receive(std::string_view bytes) {
        OnReceive(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()));
    }
};

void checkRecords(const FixRecord& fix, const PcgpsSatelliteTable& table) {
    check(within(fix.latitude, -90 * kUnitsPerDegree, 90 * kUnitsPerDegree));
    check(within(fix.longitude, -180 * kUnitsPerDegree, 180 * kUnitsPerDegree));
    check(fix.velocity == -1 || within(fix.velocity, 0, 18518));
    check(fix.direction == -1 || within(fix.direction, 0, 360));
    check(fix.altitude == -1 || within(fix.altitude, -10000, 100000));
    check(within(fix.satellitesUsed, 0, 99));
    check(within(fix.receiverStatus, 0, 9));
    check(within(fix.averageLevel, 0, 999));
    check(fix.timeText[8] == '\0');
    check(fix.time.hour < 24 && fix.time.minute < 60 && fix.time.second <= 60);
    check(fix.time.month <= 12 && fix.time.day <= 31);
    check(within(table.count, -1, kMaxPcgpsSatellites));
    check(within(table.usedCount, 0, kMaxUsedSatellites));
    check(within(table.positioningMode, 0, 3));
    for (const SatelliteEntry& s : table.satellites) {
        check(within(s.number, 0, 999));
        check(within(s.elevation, -90, 90));
        check(within(s.azimuth, 0, 360));
        check(within(s.snr, 0, 999));
    }
    // The average is taken over the entries in view only.
    if (!fix.hasPosition() || table.count <= 0) check(fix.averageLevel == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    {
        FixRecord fix = FixRecord::prepared();
        PcgpsSatelliteTable table;
        ParsePcgpsBuffer(bytes, fix, table);
        checkRecords(fix, table);
    }
    LinelessPort port;
    for (const std::string& burst : CutCaptureIntoBursts(bytes)) {
        port.Receive(burst);
        FixRecord fix = FixRecord::prepared();
        PcgpsSatelliteTable table;
        const int status = port.GetLatestPcgpsFix(fix, table);
        check(status == (fix.hasPosition() ? 0 : 2));
        checkRecords(fix, table);
    }
    return 0;
}
