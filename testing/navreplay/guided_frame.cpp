/*
 * Drives a GuidedFrame through scenario rows and handles reports as lists of lines. The frame
 * collects its lines during replay; firstDifference can then set them against expected ones loaded
 * with readLines.
 */
#include "testing/navreplay/guided_frame.h"

#include <algorithm>
#include <fstream>

namespace navreplay {

void replay(GuidedFrame& frame, const std::vector<ReplayRow>& rows) {
    for (const ReplayRow& row : rows) {
        switch (row.kind) {
        case ReplayRow::Kind::Fix:
            frame.deliverEvents();
            frame.fix(row.fix);
            break;
        case ReplayRow::Kind::NoFix:
            frame.deliverEvents();
            frame.noFix();
            break;
        case ReplayRow::Kind::SetRoute: frame.setRoute(row.route.get()); break;
        case ReplayRow::Kind::EraseRoute: frame.eraseRoute(); break;
        }
    }
    // This also lets a caller replay a single row and see the events it posted straight away, as
    // rowPosting does.
    frame.deliverEvents();
}

std::string firstDifference(const std::vector<std::string>& expected, const std::vector<std::string>& actual) {
    const size_t n = std::max(expected.size(), actual.size());
    for (size_t i = 0; i < n; ++i) {
        const std::string want = i < expected.size() ? expected[i] : "(nothing)";
        const std::string got = i < actual.size() ? actual[i] : "(nothing)";
        if (want != got) return "line " + std::to_string(i + 1) + ": expected \"" + want + "\", got \"" + got + "\"";
    }
    return {};
}

std::vector<std::string> readLines(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        // Binary mode keeps the "\r" of a "\r\n" line end, which would otherwise show up as a
        // difference.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

bool writeLines(const std::filesystem::path& file, const std::vector<std::string>& lines) {
    std::ofstream out(file, std::ios::binary);
    for (const std::string& line : lines) out << line << "\n";
    return static_cast<bool>(out);
}

}  // namespace navreplay
