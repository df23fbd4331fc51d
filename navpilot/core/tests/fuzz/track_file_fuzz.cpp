// Fuzz entry for the track log's two files: the first byte picks the file (even: a .trk text
// file, odd: the raw log trkraw.dat), the other bytes are its content, read into a log of a small
// capacity. A .trk file adds one point per line piece it holds (the oldest dropped past the
// capacity) and what the log then writes reads back as the same points. A raw log either opens as
// the ring it says it is or is started afresh, every point it holds can be read, and a point added
// after it is there, with the others, when the file is opened again. Anything else aborts the run.
// make_corpus.py writes the seeds.
#include "navpilot/core/track_log.h"
#include "testing/fuzz/fuzz_support.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace {

using navpilot::CTrackLog;
using navpilot::CTrackPoint;

constexpr int32_t kCapacity = 64;

// The pieces fgets cuts a file into (at most 1023 characters, a line end included).
std::size_t pieces(const uint8_t* data, std::size_t size) {
    std::size_t n = 0;
    for (std::size_t at = 0; at < size; ++n) {
        std::size_t taken = 0;
        while (at < size && taken < 1023) {
            ++taken;
            if (data[at++] == '\n') break;
        }
    }
    return n;
}

std::vector<CTrackPoint> pointsOf(const CTrackLog& log) {
    std::vector<CTrackPoint> points(static_cast<std::size_t>(log.GetCount()));
    for (int32_t i = 0; i < log.GetCount(); ++i) log.GetPointFromOldest(points[static_cast<std::size_t>(i)], i);
    return points;
}

bool samePlaces(const std::vector<CTrackPoint>& a, const std::vector<CTrackPoint>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const CTrackPoint& p, const CTrackPoint& q) { return p.x == q.x && p.y == q.y; });
}

bool sameRecords(const CTrackPoint& p, const CTrackPoint& q) {
    return p.x == q.x && p.y == q.y && p.date == q.date && p.time == q.time && p.direction == q.direction &&
           p.velocity == q.velocity;
}

void trackText(const uint8_t* data, std::size_t size) {
    const std::filesystem::path file = torvek_fuzz::scratchFolder() / "track.trk";
    torvek_fuzz::writeFile(file, data, size);
    CTrackLog log;
    FUZZ_CHECK(log.SetCapacity(kCapacity));
    const bool heading = size >= 2 && data[0] == '1' && data[1] == '6';
    if (!log.ReadTrk(file)) {
        FUZZ_CHECK(!heading && log.GetCount() == 0);
        return;
    }
    FUZZ_CHECK(heading);
    const std::size_t lines = pieces(data, size) - 1;
    FUZZ_CHECK(log.GetCount() == static_cast<int32_t>(std::min<std::size_t>(lines, kCapacity)));

    const std::filesystem::path copy = torvek_fuzz::scratchFolder() / "copy.trk";
    FUZZ_CHECK(log.WriteTrk(copy));
    CTrackLog again;
    FUZZ_CHECK(again.SetCapacity(kCapacity) && again.ReadTrk(copy));
    FUZZ_CHECK(samePlaces(pointsOf(log), pointsOf(again)));
}

void rawLog(const uint8_t* data, std::size_t size) {
    const std::filesystem::path file = torvek_fuzz::scratchFolder() / "trkraw.dat";
    std::filesystem::remove(file);
    torvek_fuzz::writeFile(file, data, size);
    std::vector<CTrackPoint> held;
    CTrackPoint added;
    added.x = 128 * 3600 * 256;
    added.y = 36 * 3600 * 256;
    added.date = 20240101;
    added.time = 1234;
    added.direction = -45;
    added.velocity = 60;
    {
        CTrackLog log;
        FUZZ_CHECK(log.SetCapacity(kCapacity) && log.OpenRawFile(file));
        const navpilot::TrackRingCounters& c = log.fileCounters();
        FUZZ_CHECK(c.capacity == kCapacity && c.count >= 0 && c.count <= kCapacity && c.next >= 0 &&
                   c.next <= kCapacity && c.base >= 0);
        FUZZ_CHECK(c.count == kCapacity ? c.next >= 1 : c.next == c.count && c.base == 0);
        FUZZ_CHECK(std::filesystem::file_size(file) == 16 + 24 * static_cast<std::uintmax_t>(c.count));
        held = pointsOf(log);
        FUZZ_CHECK(log.AddPoint(added));
    }
    CTrackLog log;
    FUZZ_CHECK(log.SetCapacity(kCapacity) && log.OpenRawFile(file));
    const std::vector<CTrackPoint> now = pointsOf(log);
    FUZZ_CHECK(!now.empty() && sameRecords(now.back(), added));
    // The points held before stay, but for the oldest when the ring was full.
    const std::size_t kept = std::min<std::size_t>(held.size(), kCapacity - 1);
    FUZZ_CHECK(now.size() == kept + 1);
    FUZZ_CHECK(std::equal(now.begin(), now.end() - 1, held.end() - static_cast<std::ptrdiff_t>(kept), sameRecords));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    if (data[0] & 1)
        rawLog(data + 1, size - 1);
    else
        trackText(data + 1, size - 1);
    return 0;
}
