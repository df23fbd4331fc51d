// Fuzz entry for the IPS-5000's line over arbitrary bytes: the bytes reach the receiver's port as
// reads (once whole, once in small pieces) and are cut into packets there; each data packet is
// decoded as a measurement decodes it. Whatever the bytes, both ports see the same packets, those
// are exactly the lines of at most 256 bytes, the hooks fire once a packet by its kind, and the
// records stay within the ranges the device and its clients rely on; anything else aborts the
// run. The corpus (make_corpus.py) holds the stream of tests/data, packet by packet and whole,
// and packets cut short or damaged.
#include "positioning/sonygps/sony_gps_port.h"
#include "positioning/sonygps/sony_packet.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace positioning;

void check(bool holds) {
    if (!holds) std::abort();
}

bool within(int32_t value, int32_t low, int32_t high) { return value >= low && value <= high; }

// The receiver's port without a line: reads are handed to it as the serial engine hands them.
class LinelessPort : public CSonyGpsPort {
public:
    size_t measured = 0, others = 0;
    LinelessPort() {
        SetMeasureHook([this] { ++measured; });
        SetOtherPacketHook([this] { ++others; });
    }
    void Receive(std::string_view bytes) {
        OnReceive(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()));
    }
};

void checkDecoded(std::string_view packet) {
    FixRecord fix = FixRecord::prepared();
    SonySatelliteTable table;
    const bool position = DecodeSonyPacket(packet, fix, table);
    if (ClassifySonyPacket(packet) != SonyPacketKind::Data) {
        check(!position && table.count == 0);
        return;
    }
    check(position == (fix.latitude != -1 && fix.longitude != -1));
    if (position) {
        check(within(fix.latitude, -90 * kUnitsPerDegree, 90 * kUnitsPerDegree));
        check(within(fix.longitude, -180 * kUnitsPerDegree, 180 * kUnitsPerDegree));
    }
    check(fix.velocity == -1 || within(fix.velocity, 0, 999));
    check(fix.direction == -1 || within(fix.direction, 0, 999));
    check(fix.altitude == -1 || within(fix.altitude, -9999, 9999));
    check(within(fix.dop, 0, 255));
    check(within(fix.receiverStatus, -1, 8));
    check(fix.timeText[8] == '\0');
    check(fix.time.hour < 24 && fix.time.minute < 60 && fix.time.second <= 60);
    check(fix.time.month <= 12 && fix.time.day <= 31 && fix.time.dayOfWeek <= 6);
    check(table.count == (packet.size() == kSonyPacketSize ? 8 : kMaxSonyGroups));
    check(within(fix.satellitesUsed, 0, table.count));
    for (int32_t i = 0; i < table.count; ++i) {
        const SonySatellite& s = table.groups[i];
        check(within(s.number, 0, 50));
        check(within(s.state, 0, 25));
        check(within(s.level, 0, 100));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    // The packets the line holds: every line of at most kMaxPacket bytes with its line feed.
    std::vector<std::string> lines;
    for (size_t pos = 0; pos < bytes.size();) {
        const size_t end = bytes.find('\n', pos);
        if (end == std::string_view::npos) break;
        if (end + 1 - pos <= SonyPacketFramer::kMaxPacket) lines.emplace_back(bytes.substr(pos, end + 1 - pos));
        pos = end + 1;
    }

    std::vector<std::string> framed;
    SonyPacketFramer framer([&](std::string_view packet) { framed.emplace_back(packet); });
    framer.feed(bytes);
    check(framed == lines);

    LinelessPort whole, pieces;
    whole.Receive(bytes);
    const size_t piece = size % 13 + 1;
    for (size_t at = 0; at < size; at += piece) pieces.Receive(bytes.substr(at, piece));

    size_t dataPackets = 0;
    std::string lastData;
    for (const std::string& packet : lines) {
        checkDecoded(packet);
        if (ClassifySonyPacket(packet) == SonyPacketKind::Data) {
            ++dataPackets;
            lastData = packet;
        }
    }
    for (const LinelessPort* port : {&whole, &pieces}) {
        check(port->measured == dataPackets);
        check(port->others == lines.size() - dataPackets);
        FixRecord fromPort = FixRecord::prepared(), fromPacket = FixRecord::prepared();
        SonySatelliteTable portTable, packetTable;
        check(port->GetLatestFix(fromPort, portTable) == DecodeSonyPacket(lastData, fromPacket, packetTable));
        check(fromPort.latitude == fromPacket.latitude && fromPort.longitude == fromPacket.longitude &&
              fromPort.satellitesUsed == fromPacket.satellitesUsed && portTable.count == packetTable.count);
    }
    return 0;
}
