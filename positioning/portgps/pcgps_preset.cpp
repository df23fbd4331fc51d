/*
 * Reads a starting position out of the measure hint text and builds the packet that carries it.
 * Angles stay in whole arc-seconds from ParseMeasureHint until MakePresetPacket turns them into
 * radians. The two functions share no state, so a request can be kept for as long as needed
 * between the calls.
 */
#include "positioning/portgps/pcgps_preset.h"

#include "geostore/byte_order.h"
#include "positioning/common/measure_hint.h"

#include <bit>

namespace positioning {

namespace {

constexpr size_t kMaxAngleDigits = 10;
constexpr int64_t kSecondsPerDegree = 3600;
constexpr std::string_view kDatumLetters = "ABCDEFGHIJKLMNXYZ";

// Up to ten digits from the start of text, which moves past them; false when there were none.
bool readDigits(std::string_view& text, int64_t& value) {
    size_t n = 0;
    value = 0;
    while (n < text.size() && n < kMaxAngleDigits && text[n] >= '0' && text[n] <= '9')
        value = value * 10 + (text[n++] - '0');
    text.remove_prefix(n);
    return n > 0;
}

// "d[.m[.s]]" in arc-seconds when it has degrees and lies within the limit.
bool readAngle(std::string_view text, int64_t limitDegrees, int32_t& seconds) {
    // "35.37.47" gives 35 × 3600 + 37 × 60 + 47 = 128267. Minutes or seconds without digits count
    // as zero.
    int64_t degrees = 0, minutes = 0, secs = 0;
    if (!readDigits(text, degrees)) return false;
    if (text.size() >= 2) {
        // The separator is dropped without being looked at; a lone one at the end, as in "35.", is
        // ignored by the size test above.
        text.remove_prefix(1);
        readDigits(text, minutes);
        if (text.size() >= 2) {
            text.remove_prefix(1);
            readDigits(text, secs);
        }
    }
    // Ten digits of each part stay far inside int64.
    const int64_t total = degrees * kSecondsPerDegree + minutes * 60 + secs;
    if (total > limitDegrees * kSecondsPerDegree) return false;
    seconds = static_cast<int32_t>(total);
    return true;
}

void writeDoubleBE(uint8_t* p, double value) {
    const uint64_t bits = std::bit_cast<uint64_t>(value);
    geostore::writeU32BE(p, static_cast<uint32_t>(bits >> 32));
    geostore::writeU32BE(p + 4, static_cast<uint32_t>(bits));
}

}  // namespace

PresetRequest ParseMeasureHint(std::string_view hint) {
    PresetRequest request;
    ForEachHintItem(hint, [&](std::string_view item) {
        std::string_view rest;
        if (HintItemIs(item, "PRESET")) {
            request.pending = true;
        } else if (HintItemIs(item, "LAT=", &rest)) {
            // The result can be ignored because readAngle leaves the default in place when it
            // fails.
            readAngle(rest, 90, request.latitude);
        } else if (HintItemIs(item, "LON=", &rest)) {
            readAngle(rest, 180, request.longitude);
        } else if (HintItemIs(item, "SYS=", &rest)) {
            // Only the first character counts, and it must be a capital letter.
            if (!rest.empty() && kDatumLetters.find(rest[0]) != std::string_view::npos) request.datum = rest[0];
        }
    });
    return request;
}

std::array<uint8_t, kPresetPacketSize> MakePresetPacket(int32_t latitude, int32_t longitude, char datum) {
    // The bytes not listed start as zero, which bytes 24 to 31 rely on.
    std::array<uint8_t, kPresetPacketSize> p{0x24, 0x1B, 0x00, 0x01, 0xCC, 0x01, 0x00, 0x00};
    writeDoubleBE(&p[8], latitude * kRadiansPerArcSecond);
    writeDoubleBE(&p[16], longitude * kRadiansPerArcSecond);
    p[32] = datum == 'B' ? 1 : 0;
    uint16_t sum = 0;
    // Must follow the writes to bytes 8 to 32, which it covers. Those 31 bytes add up to at most
    // 7905, so the sum never wraps.
    for (size_t i = 2; i <= 32; ++i) sum = static_cast<uint16_t>(sum + p[i]);
    geostore::writeU16BE(&p[33], sum);
    p[35] = 0x24;
    p[36] = 0x24;
    return p;
}

}  // namespace positioning
