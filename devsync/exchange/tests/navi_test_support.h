#pragma once
// What the exchange-codec tests share: the fixed time of writing (26 February 2000, 10:20:30,
// a Saturday, local time in UTC) and whole-file reads.
#include "platform/framework/clock.h"
#include "testing/data_root.h"
#include "testing/scoped_env.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace navi_test {

inline constexpr uint32_t kDate = 0x20000226, kTime = 0x10203000;

struct FixedWriteTime {
    torvek_testing::ScopedEnv tz{"TZ", "UTC"};
    framework::TestClock clock{framework::timeFromUtc({2000, 2, 26, 10, 20, 30, 0, 0})};
};

inline std::vector<uint8_t> fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace navi_test
