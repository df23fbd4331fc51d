#include "positioning/common/gps_info.h"

#include "platform/framework/little_endian.h"

namespace positioning {

namespace {


}  // namespace

std::array<uint8_t, tagComGPSINFO::kByteSize> tagComGPSINFO::toBytes() const {
    std::array<uint8_t, kByteSize> out{};
    uint8_t* p = out.data();
    framework::writeI32LE(p, m_lUseGpsCount);
    p += 4;
    for (const auto& d : GPSINFODetail) {
        framework::writeI32LE(p, d.m_lGpsNo);
        framework::writeI32LE(p + 4, d.m_lGyoukaku);
        framework::writeI32LE(p + 8, d.m_lHouikaku);
        framework::writeI32LE(p + 12, d.m_lLevel);
        p += 16;
    }
    framework::writeI32LE(p, m_lgpsstat);
    framework::writeI32LE(p + 4, m_luseGpsCnt);
    p += 8;
    for (int32_t n : m_luseGpsNo) {
        framework::writeI32LE(p, n);
        p += 4;
    }
    return out;
}

bool tagComGPSINFO::fromBytes(const uint8_t* bytes, size_t size) {
    if (bytes == nullptr || size < kByteSize) return false;
    const uint8_t* p = bytes;
    m_lUseGpsCount = framework::readI32LE(p);
    p += 4;
    for (auto& d : GPSINFODetail) {
        d.m_lGpsNo = framework::readI32LE(p);
        d.m_lGyoukaku = framework::readI32LE(p + 4);
        d.m_lHouikaku = framework::readI32LE(p + 8);
        d.m_lLevel = framework::readI32LE(p + 12);
        p += 16;
    }
    m_lgpsstat = framework::readI32LE(p);
    m_luseGpsCnt = framework::readI32LE(p + 4);
    p += 8;
    for (int32_t& n : m_luseGpsNo) {
        n = framework::readI32LE(p);
        p += 4;
    }
    return true;
}

}  // namespace positioning
