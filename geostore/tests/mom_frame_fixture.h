#pragma once
// Tests of the map object model run against a known model frame: base point (139°E, 35°N) in
// 1/256 arc-second, base unit 1505 x 1693 at 1:125 (the library's initial unit). The frame is
// process-wide, so the fixture puts the initial one back afterwards.
#include "geostore/coord_unit.h"
#include "geostore/model/model_frame.h"
#include "geostore/scale_level.h"
#include "platform/framework/archive.h"
#include "platform/framework/byte_stream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace mom_testing {

inline constexpr int32_t X0 = 139 * geostore::kUnitsPerDegree;
inline constexpr int32_t Y0 = 35 * geostore::kUnitsPerDegree;
inline constexpr int32_t W = 1505;
inline constexpr int32_t H = 1693;
inline constexpr int32_t K = 125;

class ModelFrame : public ::testing::Test {
protected:
    void SetUp() override {
        SetDefaultBaseCoordinate(X0, Y0);
        SetDefaultBaseUnit(W, H, K);
    }
    void TearDown() override {
        SetDefaultBaseCoordinate(0, 0);
        SetDefaultBaseUnit(W, H, K);
    }
};

// Little-endian 32-bit words as archive bytes.
inline std::vector<uint8_t> words(std::initializer_list<uint32_t> values) {
    std::vector<uint8_t> out;
    for (uint32_t v : values)
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return out;
}

// What f writes to a storing archive.
template <class F>
std::vector<uint8_t> stored(F&& f) {
    framework::MemoryStream stream;
    framework::Archive ar(stream, framework::Archive::Mode::Store);
    f(ar);
    ar.flush();
    return {stream.bytes().begin(), stream.bytes().end()};
}

// Runs f on a loading archive over the bytes; gives how many bytes were left unread.
template <class F>
std::size_t loaded(const std::vector<uint8_t>& bytes, F&& f) {
    framework::ByteViewStream stream(std::span<const uint8_t>(bytes.data(), bytes.size()));
    framework::Archive ar(stream, framework::Archive::Mode::Load);
    f(ar);
    std::vector<uint8_t> rest(bytes.size());
    return ar.readSome(rest.data(), rest.size());
}

}  // namespace mom_testing
