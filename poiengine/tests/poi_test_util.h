#pragma once
// Helpers shared by the engine's tests: temporary database paths and raw file access.
#include "platform/framework/little_endian.h"
#include "platform/text/cp932.h"
#include "testing/data_root.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace poitest {

inline std::string tempPath(const std::string& name) { return (torvek_testing::dataRoot() / name).string(); }

inline std::vector<uint8_t> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void patchFile(const std::string& path, long offset, const std::vector<uint8_t>& bytes) {
    std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(offset);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<uint8_t> le32(uint32_t v) {
    std::vector<uint8_t> b;
    framework::appendU32LE(b, v);
    return b;
}

// Test texts are written in UTF-8; the engine stores and compares Shift_JIS.
inline std::string sjis(const std::string& utf8) { return text::utf8ToCp932(utf8).value(); }

inline uint32_t readLe32(const std::vector<uint8_t>& b, size_t at) { return framework::readU32LE(b.data() + at); }

}  // namespace poitest
