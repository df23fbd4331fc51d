#include "positioning/common/gps_info.h"

namespace positioning {

namespace {

void put(uint8_t* at, int32_t value) {
    auto v = static_cast<uint32_t>(value);
    at[0] = static_cast<uint8_t>(v);
    at[1] = static_cast<uint8_t>(v >> 8);
    at[2] = static_cast<uint8_t>(v >> 16);
    at[3] = static_cast<uint8_t>(v >> 24);
}

int32_t get(const uint8_t* at) {
    uint32_t v = uint32_t{at[0]} | uint32_t{at[1]} << 8 | uint32_t{at[2]} << 16 | uint32_t{at[3]} << 24;
    return static_cast<int32_t>(v);
}

}  // namespace

std::array<uint8_t, tagComGPSINFO::kByteSize> tagComGPSINFO::toBytes() const {
    std::array<uint8_t, kByteSize> out{};
    uint8_t* p = out.data();
    put(p, m_lUseGpsCount);
    p += 4;
    for (const auto& d : GPSINFODetail) {
        put(p, d.m_lGpsNo);
        put(p + 4, d.m_lGyoukaku);
        put(p + 8, d.m_lHouikaku);
        put(p + 12, d.m_lLevel);
        p += 16;
    }
    put(p, m_lgpsstat);
    put(p + 4, m_luseGpsCnt);
    p += 8;
    for (int32_t n : m_luseGpsNo) {
        put(p, n);
        p += 4;
    }
    return out;
}

bool tagComGPSINFO::fromBytes(const uint8_t* bytes, size_t size) {
    if (bytes == nullptr || size < kByteSize) return false;
    const uint8_t* p = bytes;
    m_lUseGpsCount = get(p);
    p += 4;
    for (auto& d : GPSINFODetail) {
        d.m_lGpsNo = get(p);
        d.m_lGyoukaku = get(p + 4);
        d.m_lHouikaku = get(p + 8);
        d.m_lLevel = get(p + 12);
        p += 16;
    }
    m_lgpsstat = get(p);
    m_luseGpsCnt = get(p + 4);
    p += 8;
    for (int32_t& n : m_luseGpsNo) {
        n = get(p);
        p += 4;
    }
    return true;
}

}  // namespace positioning
