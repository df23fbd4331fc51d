#include "navpilot/core/track_log.h"

#include "platform/framework/byte_stream.h"
#include "testing/data_root.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace navpilot {
namespace {

namespace fs = std::filesystem;

CTrackPoint fix(int32_t n) {
    CTrackPoint p;
    p.x = 1000 + n;
    p.y = -2000 - n;
    p.date = 38815 + n;
    p.time = 86399999 - n;
    p.direction = static_cast<int16_t>(-n);
    p.velocity = static_cast<uint16_t>(60000 + n);
    return p;
}

void expectSame(const CTrackPoint& got, const CTrackPoint& want) {
    EXPECT_EQ(got.x, want.x);
    EXPECT_EQ(got.y, want.y);
    EXPECT_EQ(got.date, want.date);
    EXPECT_EQ(got.time, want.time);
    EXPECT_EQ(got.direction, want.direction);
    EXPECT_EQ(got.velocity, want.velocity);
}

void expectEmpty(const CTrackPoint& p) { expectSame(p, CTrackPoint()); }

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void writeAll(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Little-endian bytes made by hand, independent of the log's own writer.
void put32(std::string& s, int32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>(static_cast<uint32_t>(v) >> (8 * i)));
}
void put16(std::string& s, int16_t v) {
    for (int i = 0; i < 2; ++i) s.push_back(static_cast<char>(static_cast<uint16_t>(v) >> (8 * i)));
}

std::string rawHeader(int32_t count, int32_t next, int32_t base) {
    std::string s = "0101";
    put32(s, count);
    put32(s, next);
    put32(s, base);
    return s;
}

std::string rawRecord(const CTrackPoint& p) {
    std::string s;
    put32(s, 0x7f7f7f7f);  // reserved: ignored when read
    put32(s, p.x);
    put32(s, p.y);
    put32(s, p.date);
    put32(s, p.time);
    put16(s, p.direction);
    put16(s, static_cast<int16_t>(p.velocity));
    return s;
}

int64_t newestNumber(const TrackRingCounters& c) { return int64_t{c.base} + c.next - 1; }

TEST(TrackLogRing, CapacityThreeKeepsTheNewestThree) {
    CTrackLog log;
    ASSERT_TRUE(log.SetCapacity(3));
    for (int n = 1; n <= 5; ++n) { EXPECT_TRUE(log.AddPoint(fix(n))); }
    EXPECT_EQ(log.GetCount(), 3);
    CTrackPoint p;
    log.GetPoint(p, 0);
    expectSame(p, fix(5));
    log.GetPoint(p, -1);
    expectSame(p, fix(4));
    log.GetPoint(p, -2);
    expectSame(p, fix(3));
    log.GetPointFromOldest(p, 0);
    expectSame(p, fix(3));
    log.GetPointFromOldest(p, 2);
    expectSame(p, fix(5));
    EXPECT_EQ(log.memoryCounters().base, 3);
    EXPECT_EQ(log.memoryCounters().next, 2);
}

TEST(TrackLogRing, IndicesOutsideTheHeldPointsGiveTheEmptyRecord) {
    CTrackLog log;
    ASSERT_TRUE(log.SetCapacity(3));
    CTrackPoint p = fix(9);
    log.GetPoint(p, 0);  // nothing held yet
    expectEmpty(p);
    log.AddPoint(fix(1));
    log.AddPoint(fix(2));
    for (int32_t r : {1, -2, -3, -1000000}) {
        SCOPED_TRACE(r);
        p = fix(9);
        log.GetPoint(p, r);
        expectEmpty(p);
    }
    p = fix(9);
    log.GetPointFromOldest(p, 2);
    expectEmpty(p);
}

TEST(TrackLogRing, ClearAndCapacityLimits) {
    CTrackLog log;
    EXPECT_FALSE(log.SetCapacity(0));
    EXPECT_FALSE(log.SetCapacity(-1));
    EXPECT_FALSE(log.SetCapacity(int32_t{kMaxTrackCapacity} + 1));
    EXPECT_EQ(log.memoryCounters().capacity, kDefaultTrackCapacity);
    ASSERT_TRUE(log.SetCapacity(2));
    log.AddPoint(fix(1));
    log.AddPoint(fix(2));
    log.AddPoint(fix(3));
    log.Clear();
    EXPECT_EQ(log.GetCount(), 0);
    log.AddPoint(fix(4));
    CTrackPoint p;
    log.GetPointFromOldest(p, 0);
    expectSame(p, fix(4));
    EXPECT_EQ(log.GetCount(), 1);
}

TEST(TrackLogRawFile, ReopenedFileAnswersItsCountAndNewestRecord) {
    const fs::path raw = torvek_testing::dataRoot() / "trkraw.dat";
    {
        CTrackLog log;
        ASSERT_TRUE(log.SetCapacity(1000));
        ASSERT_TRUE(log.OpenRawFile(raw));
        for (int n = 1; n <= 500; ++n) { ASSERT_TRUE(log.AddPoint(fix(n))); }
    }
    EXPECT_EQ(fs::file_size(raw), 16u + 500u * 24u);
    struct stat info {};
    ASSERT_EQ(::stat(raw.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    CTrackLog log;
    ASSERT_TRUE(log.SetCapacity(1000));
    ASSERT_TRUE(log.OpenRawFile(raw));
    EXPECT_EQ(log.GetCount(), 500);
    EXPECT_EQ(log.memoryCounters().count, 0);
    CTrackPoint p;
    log.GetPoint(p, 0);
    expectSame(p, fix(500));
    log.GetPointFromOldest(p, 0);
    expectSame(p, fix(1));
    p = fix(9);
    log.GetPoint(p, -500);
    expectEmpty(p);
}

TEST(TrackLogRawFile, MemoryRingNumbersFollowTheFile) {
    const fs::path raw = torvek_testing::dataRoot() / "trkraw.dat";
    {
        CTrackLog log;
        ASSERT_TRUE(log.SetCapacity(4));
        ASSERT_TRUE(log.OpenRawFile(raw));
        for (int n = 1; n <= 6; ++n) ASSERT_TRUE(log.AddPoint(fix(n)));  // wrapped once
    }
    CTrackLog log;
    ASSERT_TRUE(log.SetCapacity(4));
    ASSERT_TRUE(log.OpenRawFile(raw));
    EXPECT_EQ(newestNumber(log.fileCounters()), 5);
    for (int n = 7; n <= 13; ++n) {
        SCOPED_TRACE(n);
        ASSERT_TRUE(log.AddPoint(fix(n)));
        EXPECT_EQ(newestNumber(log.memoryCounters()), n - 1);
        EXPECT_EQ(newestNumber(log.fileCounters()), n - 1);
        // Newer points from memory, older ones from the file: together the last four in order.
        CTrackPoint p;
        for (int r = 0; r > -4; --r) {
            log.GetPoint(p, r);
            expectSame(p, fix(n + r));
        }
    }
    // The file stays one ring: nothing appended at a wrap.
    EXPECT_EQ(fs::file_size(raw), 16u + 4u * 24u);
}

TEST(TrackLogRawFile, KilledWriterLeavesEveryRecord) {
    const fs::path raw = torvek_testing::dataRoot() / "trkraw.dat";
    const fs::path left = torvek_testing::dataRoot() / "left.dat";
    CTrackLog writer;
    ASSERT_TRUE(writer.SetCapacity(5));
    ASSERT_TRUE(writer.OpenRawFile(raw));
    for (int n = 1; n <= 7; ++n) { ASSERT_TRUE(writer.AddPoint(fix(n))); }
    // The file as a killed program leaves it: the log never destroyed.
    fs::copy_file(raw, left);

    CTrackLog log;
    ASSERT_TRUE(log.SetCapacity(5));
    ASSERT_TRUE(log.OpenRawFile(left));
    ASSERT_EQ(log.GetCount(), 5);
    CTrackPoint p;
    for (int i = 0; i < 5; ++i) {
        log.GetPointFromOldest(p, i);
        expectSame(p, fix(3 + i));
    }
}

TEST(TrackLogRawFile, HandMadeValidFileIsReadByItsLayout) {
    const fs::path raw = torvek_testing::dataRoot() / "trkraw.dat";
    // A full ring of three that wrapped: slot 0 holds the newest.
    writeAll(raw, rawHeader(3, 1, 3) + rawRecord(fix(4)) + rawRecord(fix(2)) + rawRecord(fix(3)));
    CTrackLog log;
    ASSERT_TRUE(log.SetCapacity(3));
    ASSERT_TRUE(log.OpenRawFile(raw));
    ASSERT_EQ(log.GetCount(), 3);
    CTrackPoint p;
    for (int i = 0; i < 3; ++i) {
        log.GetPointFromOldest(p, i);
        expectSame(p, fix(2 + i));
    }
    ASSERT_TRUE(log.AddPoint(fix(5)));
    log.GetPoint(p, -1);
    expectSame(p, fix(4));
    log.GetPoint(p, -2);  // from the file, past what memory holds
    expectSame(p, fix(3));
    // The new record overwrote slot 1 in place, reserved bytes written as 0.
    const std::string bytes = readAll(raw);
    ASSERT_EQ(bytes.size(), 16u + 3 * 24u);
    EXPECT_EQ(bytes.substr(0, 16), rawHeader(3, 2, 3));
    std::string want = rawRecord(fix(5));
    want.replace(0, 4, std::string(4, '\0'));
    EXPECT_EQ(bytes.substr(16 + 24, 24), want);
}

TEST(TrackLogRawFile, InvalidFilesStartAfresh) {
    const std::string two = rawRecord(fix(1)) + rawRecord(fix(2));
    const std::string three = two + rawRecord(fix(3));
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"short", std::string("0101\x02\0\0", 7)},
        {"header only, count 1", rawHeader(1, 1, 0)},
        {"length not count x 24", rawHeader(2, 2, 0) + two + "x"},
        {"count above capacity", rawHeader(4, 4, 0) + three + rawRecord(fix(4))},
        {"full ring of another capacity", rawHeader(4, 1, 4) + three + rawRecord(fix(4))},
        {"negative count", rawHeader(-1, 0, 0)},
        {"next above capacity", rawHeader(3, 4, 3) + three},
        {"negative next", rawHeader(3, -1, 3) + three},
        {"negative base", rawHeader(3, 1, -3) + three},
        {"not wrapped, next not count", rawHeader(2, 1, 0) + two},
        {"not wrapped, base not 0", rawHeader(2, 2, 3) + two},
        {"full, next 0", rawHeader(3, 0, 3) + three},
        {"numbering at its end", rawHeader(3, 3, INT32_MAX - 5) + three},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path raw = torvek_testing::dataRoot() / "bad.dat";
        writeAll(raw, c.bytes);
        {
            CTrackLog log;
            ASSERT_TRUE(log.SetCapacity(3));
            ASSERT_TRUE(log.OpenRawFile(raw));
            EXPECT_EQ(log.GetCount(), 0);
            CTrackPoint p = fix(9);
            log.GetPoint(p, 0);
            expectEmpty(p);
            EXPECT_EQ(readAll(raw), rawHeader(0, 0, 0));
            ASSERT_TRUE(log.AddPoint(fix(7)));
            EXPECT_EQ(log.GetCount(), 1);
        }
        CTrackLog again;
        ASSERT_TRUE(again.SetCapacity(3));
        ASSERT_TRUE(again.OpenRawFile(raw));
        EXPECT_EQ(again.GetCount(), 1);
        fs::remove(raw);
    }
}

TEST(TrackLogRawFile, ClearCutsTheFileBackToItsHeader) {
    const fs::path raw = torvek_testing::dataRoot() / "trkraw.dat";
    CTrackLog log;
    ASSERT_TRUE(log.SetCapacity(3));
    ASSERT_TRUE(log.OpenRawFile(raw));
    log.AddPoint(fix(1));
    log.AddPoint(fix(2));
    log.Clear();
    EXPECT_EQ(log.GetCount(), 0);
    EXPECT_EQ(readAll(raw), rawHeader(0, 0, 0));
}

// A file-size limit below the header's end refuses the header's write (EFBIG): the emptying the
// file did not take is counted, so the close tells it, and the memory ring is emptied all the same.
TEST(TrackLogRawFile, AnEmptyingTheFileDoesNotTakeIsCounted) {
    const fs::path raw = torvek_testing::dataRoot() / "trkraw.dat";
    CTrackLog log;
    ASSERT_TRUE(log.SetCapacity(3));
    ASSERT_TRUE(log.OpenRawFile(raw));
    log.AddPoint(fix(1));
    log.AddPoint(fix(2));
    ASSERT_EQ(log.RawWriteError(), 0);
    struct rlimit before {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    struct rlimit small = before;
    small.rlim_cur = 8;
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool cleared = log.Clear();
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(cleared);
    EXPECT_EQ(log.RawWriteError(), EFBIG);
    EXPECT_EQ(log.GetCount(), 0);
}

TEST(TrackLogRawFile, RefusesLinksAndPlacesItCannotOpen) {
    const fs::path root = torvek_testing::dataRoot();
    const fs::path target = root / "elsewhere.txt";
    writeAll(target, "keep me");
    fs::create_symlink(target, root / "link.dat");
    CTrackLog log;
    EXPECT_FALSE(log.OpenRawFile(root / "link.dat"));
    EXPECT_EQ(readAll(target), "keep me");
    EXPECT_FALSE(log.OpenRawFile(root / "missing" / "trkraw.dat"));
    EXPECT_FALSE(log.OpenRawFile(root));  // a folder
    // The log keeps working in memory.
    EXPECT_FALSE(log.IsRawFileOpen());
    EXPECT_TRUE(log.AddPoint(fix(1)));
    EXPECT_EQ(log.GetCount(), 1);
}

TEST(TrackLogRawFile, RefusesAFileOfAnotherUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs to hand a file to another user";
    const fs::path raw = torvek_testing::dataRoot() / "trkraw.dat";
    const std::string bytes = rawHeader(1, 1, 0) + rawRecord(fix(1));
    writeAll(raw, bytes);
    ASSERT_EQ(::chown(raw.c_str(), 65534, 65534), 0);
    CTrackLog log;
    EXPECT_FALSE(log.OpenRawFile(raw));
    EXPECT_FALSE(log.IsRawFileOpen());
    EXPECT_EQ(readAll(raw), bytes);
}

TEST(TrackLogRawFile, OlderFileReadableByOthersIsMadePrivate) {
    const fs::path raw = torvek_testing::dataRoot() / "trkraw.dat";
    writeAll(raw, rawHeader(0, 0, 0));
    ASSERT_EQ(::chmod(raw.c_str(), 0644), 0);
    CTrackLog log;
    ASSERT_TRUE(log.OpenRawFile(raw));
    struct stat info {};
    ASSERT_EQ(::stat(raw.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(TrackLogRawFile, LivesInTheUsersCacheFolderAndCloseKeepsIt) {
    const fs::path raw = rawLogPath();
    EXPECT_EQ(raw.filename(), "trkraw.dat");
    // The test's data root stands for the user's folders.
    EXPECT_EQ(raw.string().rfind(torvek_testing::dataRoot().string(), 0), 0u) << raw;
    CTrackLog log;
    ASSERT_TRUE(log.SetCapacity(3));
    ASSERT_TRUE(log.OpenRawFile(raw));
    log.AddPoint(fix(1));
    log.CloseRawFile();
    EXPECT_FALSE(log.IsRawFileOpen());
    EXPECT_TRUE(log.AddPoint(fix(2)));  // memory only now
    EXPECT_EQ(log.GetCount(), 2);
    CTrackLog again;
    ASSERT_TRUE(again.SetCapacity(3));
    ASSERT_TRUE(again.OpenRawFile(raw));
    EXPECT_EQ(again.GetCount(), 1);
}

struct TrkPoint {
    int32_t latitude;
    int32_t longitude;
};

TEST(TrackText, ReadsTheTextFormat) {
    struct Case {
        const char* name;
        std::string text;
        bool result;
        std::vector<TrkPoint> points;
    };
    const Case cases[] = {
        {"line of letters repeats the line before", "16\r\n100,200\r\nabcdef\r\n", true, {{100, 200}, {100, 200}}},
        {"blank after the comma", "16\n-5, 7\n", true, {{-5, 7}}},
        {"blanks before the first number", "16\n  12,34\n", true, {{12, 34}}},
        {"only the header", "16\r\n", true, {}},
        {"header with more after 16", "16 points\n1,2\n", true, {{1, 2}}},
        {"one number keeps the longitude before", "16\n1,2\n7\n", true, {{1, 2}, {7, 2}}},
        {"letters first give zeros", "16\nxyz\n3,4\n", true, {{0, 0}, {3, 4}}},
        {"blank before the comma ends the line", "16\n1 ,2\n", true, {{1, 0}}},
        {"latitude beyond 32 bits not read", "16\n1,2\n2147483648,5\n", true, {{1, 2}, {1, 2}}},
        {"longitude beyond 32 bits not read", "16\n3,-2147483649\n", true, {{3, 0}}},
        {"32-bit extremes", "16\n-2147483648,2147483647\n", true, {{INT32_MIN, INT32_MAX}}},
        {"first line not 16", "15\n1,2\n", false, {}},
        {"empty file", "", false, {}},
        {"long line in pieces of 1023", "16\n" + std::string(1023, ' ') + "8,9\n", true, {{0, 0}, {8, 9}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = torvek_testing::dataRoot() / "in.trk";
        writeAll(path, c.text);
        CTrackLog log;
        EXPECT_EQ(log.ReadTrk(path), c.result);
        ASSERT_EQ(log.GetCount(), static_cast<int32_t>(c.points.size()));
        for (size_t i = 0; i < c.points.size(); ++i) {
            CTrackPoint p;
            log.GetPointFromOldest(p, static_cast<int32_t>(i));
            EXPECT_EQ(p.y, c.points[i].latitude) << i;
            EXPECT_EQ(p.x, c.points[i].longitude) << i;
            EXPECT_EQ(p.date, 0);
            EXPECT_EQ(p.time, 0);
            EXPECT_EQ(p.direction, 0);
            EXPECT_EQ(p.velocity, 0);
        }
    }
}

TEST(TrackText, ReadAddsToTheLogAndMissingFileFails) {
    const fs::path path = torvek_testing::dataRoot() / "in.trk";
    writeAll(path, "16\r\n5,6\r\n");
    CTrackLog log;
    log.AddPoint(fix(1));
    ASSERT_TRUE(log.ReadTrk(path));
    EXPECT_EQ(log.GetCount(), 2);
    EXPECT_FALSE(log.ReadTrk(torvek_testing::dataRoot() / "none.trk"));
    EXPECT_EQ(log.GetCount(), 2);
}

TEST(TrackText, WritesCrLfLinesOldestFirst) {
    struct Case {
        const char* name;
        std::vector<TrkPoint> points;
        std::string text;
    };
    const Case cases[] = {
        {"empty log", {}, "16\r\n"},
        {"one point", {{100, 200}}, "16\r\n100,200\r\n"},
        {"oldest first, signs", {{-5, 7}, {1, -2}, {INT32_MIN, INT32_MAX}},
         "16\r\n-5,7\r\n1,-2\r\n-2147483648,2147483647\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CTrackLog log;
        for (const auto& t : c.points) {
            CTrackPoint p;
            p.y = t.latitude;
            p.x = t.longitude;
            log.AddPoint(p);
        }
        const fs::path path = torvek_testing::dataRoot() / "out.trk";
        ASSERT_TRUE(log.WriteTrk(path));
        EXPECT_EQ(readAll(path), c.text);
        struct stat info {};
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);

        CTrackLog back;
        ASSERT_TRUE(back.ReadTrk(path));
        EXPECT_EQ(back.GetCount(), static_cast<int32_t>(c.points.size()));
    }
}

mode_t g_temporaryMode = 0;

// A track replacing one that others could read is owner-only from its first byte: the temporary
// file it is written to never has the old file's wider mode.
TEST(TrackText, ATrackIsOwnerOnlyWhileItIsWritten) {
    const mode_t mask = ::umask(022);
    const fs::path path = torvek_testing::dataRoot() / "readable.trk";
    writeAll(path, "16\r\n");
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    framework::FileStream::setTemporaryCreatedHookForTests([](const fs::path& temporary) {
        struct stat info {};
        g_temporaryMode = ::stat(temporary.c_str(), &info) == 0 ? info.st_mode & 07777 : 07777;
    });
    CTrackLog log;
    log.AddPoint(fix(1));
    const bool written = log.WriteTrk(path);
    framework::FileStream::setTemporaryCreatedHookForTests(nullptr);
    ::umask(mask);
    ASSERT_TRUE(written);
    EXPECT_EQ(g_temporaryMode, 0600u);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
}

TEST(TrackText, WriteFailureLeavesNoFileBehind) {
    const fs::path root = torvek_testing::dataRoot();
    writeAll(root / "afile", "x");
    CTrackLog log;
    log.AddPoint(fix(1));
    EXPECT_FALSE(log.WriteTrk(root / "afile" / "out.trk"));
    EXPECT_FALSE(log.WriteTrk(root / "missing" / "out.trk"));
    EXPECT_EQ(readAll(root / "afile"), "x");
}

TEST(TrackText, WritesFromBothRingsOfARawLog) {
    const fs::path raw = torvek_testing::dataRoot() / "trkraw.dat";
    {
        CTrackLog log;
        ASSERT_TRUE(log.SetCapacity(3));
        ASSERT_TRUE(log.OpenRawFile(raw));
        log.AddPoint(fix(1));
        log.AddPoint(fix(2));
    }
    CTrackLog log;
    ASSERT_TRUE(log.SetCapacity(3));
    ASSERT_TRUE(log.OpenRawFile(raw));
    log.AddPoint(fix(3));
    const fs::path path = torvek_testing::dataRoot() / "track.trk";
    ASSERT_TRUE(log.WriteTrk(path));
    EXPECT_EQ(readAll(path), "16\r\n-2001,1001\r\n-2002,1002\r\n-2003,1003\r\n");
}

}  // namespace
}  // namespace navpilot
