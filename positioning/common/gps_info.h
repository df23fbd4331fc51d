#pragma once
// The satellite record every positioning device hands its clients (tagComGPSINFO).
//
// Byte form, 572 bytes, little-endian, no padding:
//   offset  size  field
//        0     4  m_lUseGpsCount   satellites in view (valid entries of GPSINFODetail)
//        4   512  GPSINFODetail    32 entries of 16 bytes:
//                   +0 m_lGpsNo (satellite number)   +4 m_lGyoukaku (elevation, degrees)
//                   +8 m_lHouikaku (azimuth, degrees) +12 m_lLevel (signal level)
//      516     4  m_lgpsstat       1 no fix, 2 two-dimensional, 3 three-dimensional
//      520     4  m_luseGpsCnt     satellites used in the solution
//      524    48  m_luseGpsNo      12 satellite numbers, the first m_luseGpsCnt valid
// All fields are signed 32-bit.
#include <array>
#include <cstddef>
#include <cstdint>

namespace positioning {

struct tagComGPSINFODetail {
    int32_t m_lGpsNo = 0;
    int32_t m_lGyoukaku = 0;
    int32_t m_lHouikaku = 0;
    int32_t m_lLevel = 0;

    bool operator==(const tagComGPSINFODetail&) const = default;
};

struct tagComGPSINFO {
    static constexpr size_t kDetails = 32;
    static constexpr size_t kUsedNumbers = 12;
    static constexpr size_t kByteSize = 572;

    int32_t m_lUseGpsCount = 0;
    std::array<tagComGPSINFODetail, kDetails> GPSINFODetail{};
    int32_t m_lgpsstat = 0;
    int32_t m_luseGpsCnt = 0;
    std::array<int32_t, kUsedNumbers> m_luseGpsNo{};

    bool operator==(const tagComGPSINFO&) const = default;

    // The byte form, written and read field by field.
    std::array<uint8_t, kByteSize> toBytes() const;
    // False when fewer than kByteSize bytes are given; the record is then left as it was.
    bool fromBytes(const uint8_t* bytes, size_t size);
};

}  // namespace positioning
