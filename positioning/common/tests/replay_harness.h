#pragma once
// The replay harness of the receivers: what a device reports after each measurement, as one
// line of text, and the comparison of those lines with the expected-output file kept beside the
// capture they came from. Setting TORVEK_WRITE_EXPECTED=1 writes the files instead; a written
// file is checked by hand before it is committed.
#include "platform/com/variant.h"
#include "positioning/common/positioning_device_core.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace positioning_testing {

inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

// "YYYY-MM-DD hh:mm:ss" of an automation date; "invalid date" outside the runtime's range.
inline std::string dateText(double date) {
    const std::optional<com::DateParts> p = com::splitDate(date);
    if (!p) return "invalid date";
    char text[128];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", p->year, p->month, p->day, p->hour,
                  p->minute, p->second);
    return text;
}

// What the device reports after one measurement, read by its members: the position as stored
// and, for devices with a datum of their own, as converted.
inline std::string report(size_t index, int32_t result, const positioning::PositioningDevice& device,
                          bool withDatum = true) {
    const auto* core = dynamic_cast<const positioning::CPositioningDeviceCore*>(&device);
    std::ostringstream out;
    out << index << " result=" << result << " status=" << device.Status()
        << " lat=" << (core ? core->StoredLatitude() : device.Latitude())
        << " lon=" << (core ? core->StoredLongitude() : device.Longitude());
    if (withDatum) out << " tokyo=" << device.Latitude() << "," << device.Longitude();
    out << " alt=" << device.Altitude() << " vel=" << device.Velocity() << " dir=" << device.Direction()
        << " time=" << dateText(device.Time()) << " catch=" << device.GpsCatch() << " level=" << device.Level();
    positioning::tagComGPSINFO info = device.GpsInfo();
    out << " | state=" << info.m_lgpsstat << " used=" << info.m_luseGpsCnt << ":";
    for (size_t i = 0; i < info.m_luseGpsNo.size(); ++i) out << (i ? "," : "") << info.m_luseGpsNo[i];
    out << " view=" << info.m_lUseGpsCount;
    for (int32_t i = 0; i < info.m_lUseGpsCount && i < 32; ++i) {
        const auto& s = info.GPSINFODetail[static_cast<size_t>(i)];
        out << " " << s.m_lGpsNo << "/" << s.m_lGyoukaku << "/" << s.m_lHouikaku << "/" << s.m_lLevel;
    }
    return out.str();
}

// Compares the reported lines with the expected file, or writes it when asked to.
inline void compareWithExpected(const std::filesystem::path& expectedPath, const std::vector<std::string>& reported) {
    if (const char* write = std::getenv("TORVEK_WRITE_EXPECTED"); write && *write == '1') {
        std::ofstream out(expectedPath, std::ios::binary);
        for (const auto& line : reported) out << line << "\n";
        return;
    }
    std::vector<std::string> expected = splitLines(readFile(expectedPath));
    ASSERT_FALSE(expected.empty()) << "no expected output " << expectedPath;
    for (size_t i = 0; i < std::max(expected.size(), reported.size()); ++i) {
        std::string want = i < expected.size() ? expected[i] : "(nothing)";
        std::string got = i < reported.size() ? reported[i] : "(nothing)";
        ASSERT_EQ(got, want) << expectedPath.filename() << ", burst " << i;
    }
}

}  // namespace positioning_testing
