#include "navpilot/core/track_log.h"

#include "platform/framework/byte_stream.h"
#include "platform/framework/exceptions.h"
#include "platform/framework/little_endian.h"
#include "platform/paths/data_root.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Raw log file (trkraw.dat), little-endian, a ring of fixed-size records written in place:
//
//   offset            size  field
//   0                 4     "0101" (ignored when read)
//   4                 4     count: records held, 0 to capacity
//   8                 4     next: slot the next record goes to, 0 to capacity
//   12                4     base: absolute number of slot 0 in the current lap (0, capacity, 2 x ...)
//   16 + slot x 24    24    record of that slot:
//     0               4       reserved: written 0, ignored when read
//     4               4       x, longitude (1/256")
//     8               4       y, latitude (1/256")
//     12              4       packed date (see CTrackPoint)
//     16              4       time, milliseconds since local midnight
//     20              2       direction, signed whole degrees
//     22              2       velocity, unsigned km/h
//
// A file is a valid ring of capacity C only when its length is 16 + count x 24, count <= C,
// 0 <= next <= C, base >= 0, and either it never wrapped (count < C: next = count, base 0) or it is
// full (count = C, next >= 1), and base leaves room for two more laps below 2^31. Anything else,
// a file of another capacity included, is started afresh. The header is rewritten after every
// record, so a program that is killed leaves a file that reopens with every record.
//
// Track text file (.trk), text with CR LF line ends, oldest point first:
//
//   line   content
//   1      "16"
//   2 ...  latitude,longitude as decimal integers in 1/256" ("%d,%d"; a blank after the comma is
//          read too; lines are read in pieces of at most 1023 characters, each piece
//          counting as a line; a number beyond 32 bits counts as not read)
//
// Nothing else is kept: points read back carry no date, time, direction or speed (all 0).
//
// Behaviour the callers leave open, decided here once:
// - GetPoint outside the held range answers the empty record.
// - Capacity changes empty a ring that holds points.

namespace navpilot {

namespace {

constexpr off_t kHeaderSize = 16;
constexpr off_t kRecordSize = 24;
constexpr char kHeaderTag[4] = {'0', '1', '0', '1'};

off_t slotOffset(int32_t slot) { return kHeaderSize + static_cast<off_t>(slot) * kRecordSize; }

bool writeAll(int fd, const uint8_t* data, size_t n, off_t offset) {
    while (n > 0) {
        const ssize_t written = ::pwrite(fd, data, n, offset);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        n -= static_cast<size_t>(written);
        offset += written;
    }
    return true;
}

bool readAll(int fd, uint8_t* data, size_t n, off_t offset) {
    while (n > 0) {
        const ssize_t got = ::pread(fd, data, n, offset);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        data += got;
        n -= static_cast<size_t>(got);
        offset += got;
    }
    return true;
}

bool isValidRing(const TrackRingCounters& c, off_t length) {
    if (c.count < 0 || c.count > c.capacity) return false;
    if (length != kHeaderSize + static_cast<off_t>(c.count) * kRecordSize) return false;
    if (c.next < 0 || c.next > c.capacity || c.base < 0) return false;
    // The numbers go on from base for two more laps (the memory ring's and the file's next wrap);
    // a file whose numbering cannot take them would wrap into negative laps and be lost on the
    // next open.
    if (c.base > INT32_MAX - 2 * c.capacity) return false;
    if (c.count < c.capacity) return c.next == c.count && c.base == 0;
    return c.next >= 1;
}

// The slot of the point r places before the newest, or -1 outside what the ring holds.
int32_t slotBefore(const TrackRingCounters& c, int32_t r) {
    if (r > 0 || r <= -static_cast<int32_t>(c.count)) return -1;
    return static_cast<int32_t>((static_cast<int32_t>(c.next) - 1 + r + c.capacity) % c.capacity);
}

// Where the next point goes; moves base on at a wrap.
int32_t advance(TrackRingCounters& c) {
    int32_t s = c.next;
    if (s >= c.capacity) {
        s = 0;
        c.base += c.capacity;
    }
    return s;
}

void stored(TrackRingCounters& c, int32_t slot) {
    if (c.count < c.capacity) ++c.count;
    c.next = slot + 1;
}

void resetCounters(TrackRingCounters& c) {
    c.count = 0;
    c.next = 0;
    c.base = 0;
}

}  // namespace

std::filesystem::path rawLogPath() { return paths::ensureDir(paths::cacheDir()) / kRawLogFileName; }

CTrackLog::CTrackLog() : points_(kDefaultTrackCapacity) {}

CTrackLog::~CTrackLog() { CloseRawFile(); }

bool CTrackLog::SetCapacity(int32_t capacity) {
    if (capacity < 1 || capacity > kMaxTrackCapacity) return false;
    const auto newCapacity = static_cast<int32_t>(capacity);
    if (newCapacity != memory_.capacity && memory_.count > 0) resetCounters(memory_);
    memory_.capacity = newCapacity;
    points_.resize(static_cast<size_t>(newCapacity));
    if (newCapacity != file_.capacity && file_.count > 0) {
        file_.capacity = newCapacity;
        return !IsRawFileOpen() || clearRawFileTold();
    }
    file_.capacity = newCapacity;
    return true;
}

int32_t CTrackLog::GetCount() const { return IsRawFileOpen() ? file_.count : memory_.count; }

void CTrackLog::GetPoint(CTrackPoint& point, int32_t r) const {
    point = CTrackPoint();
    if (r > 0 || r <= -GetCount()) return;
    if (!IsRawFileOpen() || -r < memory_.count) {
        const int32_t slot = slotBefore(memory_, r);
        if (slot >= 0) point = points_[static_cast<size_t>(slot)];
        return;
    }
    const int32_t slot = slotBefore(file_, r);
    if (slot < 0 || !readRawRecord(slot, point)) point = CTrackPoint();
}

void CTrackLog::GetPointFromOldest(CTrackPoint& point, int32_t i) const { GetPoint(point, i - (GetCount() - 1)); }

bool CTrackLog::AddPoint(CTrackPoint point) {
    const int32_t slot = advance(memory_);
    points_[static_cast<size_t>(slot)] = point;
    stored(memory_, slot);
    if (!IsRawFileOpen()) return true;

    // The counters move only once the record is on disk, so a failed write leaves the file's
    // ring as it was.
    TrackRingCounters before = file_;
    const int32_t fileSlot = advance(file_);
    if (!writeRawRecord(fileSlot, point)) {
        if (rawWriteError_ == 0) rawWriteError_ = errno;
        file_ = before;
        return false;
    }
    stored(file_, fileSlot);
    if (writeRawHeader()) return true;
    if (rawWriteError_ == 0) rawWriteError_ = errno;
    return false;
}

bool CTrackLog::Clear() {
    resetCounters(memory_);
    return !IsRawFileOpen() || clearRawFileTold();
}

bool CTrackLog::OpenRawFile(const std::filesystem::path& path, int* error) {
    CloseRawFile();
    rawWriteError_ = 0;
    rawBegunAnew_ = false;
    if (error) *error = 0;
    // write-check descriptor: the raw track log, a ring of records written in place as the car drives
    constexpr int kFlags = O_RDWR | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::open(path.c_str(), kFlags);
    // Made here, so that a file that cannot be used is not left behind as an empty history that
    // the next start would take for the user's.
    bool made = false;
    if (fd < 0 && errno == ENOENT) {
        // write-check descriptor: the raw track log made new, owner only
        fd = ::open(path.c_str(), kFlags | O_CREAT | O_EXCL, 0600);
        made = fd >= 0;
    }
    if (fd < 0) {
        if (error) *error = errno;
        return false;
    }
    const auto refuse = [&](int why) {
        if (error) *error = why;
        ::close(fd);
        // write-check remove: a raw track log this call made, when it cannot be used (the failure is answered)
        if (made) ::unlink(path.c_str());
        return false;
    };
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid())
        return refuse(S_ISDIR(info.st_mode) ? EISDIR : 0);
    // An older file may have been made readable by others; location history stays private, or the
    // log is not used.
    if ((info.st_mode & 0077) != 0 && ::fchmod(fd, 0600) != 0) return refuse(errno);
    rawFd_ = fd;

    TrackRingCounters found;
    found.capacity = file_.capacity;
    uint8_t header[kHeaderSize];
    const bool read = info.st_size >= kHeaderSize && readAll(fd, header, sizeof header, 0);
    if (read) {
        found.count = framework::readI32LE(header + 4);
        found.next = framework::readI32LE(header + 8);
        found.base = framework::readI32LE(header + 12);
    }
    if (read && isValidRing(found, info.st_size)) {
        file_ = found;
    } else if (!clearRawFile()) {
        if (error) *error = errno;
        CloseRawFile();
        // write-check remove: a raw track log this call made, when it cannot be used (the failure is answered)
        if (made) ::unlink(path.c_str());
        return false;
    } else {
        rawBegunAnew_ = true;
    }
    // The memory ring numbers the coming points after the file's newest.
    memory_.base = file_.base + file_.next;
    return true;
}

bool CTrackLog::CloseRawFile() {
    if (!IsRawFileOpen()) return true;
    // The header is on disk after every point that reached the file; only one whose header write
    // failed (already counted in rawWriteError_) leaves it to be written again here.
    bool written = !headerBehind_ || writeRawHeader();
    if (!written && rawWriteError_ == 0) rawWriteError_ = errno;
    if (::close(rawFd_) != 0 && written) {
        written = false;
        if (rawWriteError_ == 0) rawWriteError_ = errno;
    }
    rawFd_ = -1;
    headerBehind_ = false;
    resetCounters(file_);
    return written;
}

bool CTrackLog::writeRawHeader() {
    headerBehind_ = true;
    uint8_t header[kHeaderSize];
    std::memcpy(header, kHeaderTag, sizeof kHeaderTag);
    framework::writeI32LE(header + 4, file_.count);
    framework::writeI32LE(header + 8, file_.next);
    framework::writeI32LE(header + 12, file_.base);
    if (!writeAll(rawFd_, header, sizeof header, 0)) return false;
    headerBehind_ = false;
    return true;
}

bool CTrackLog::writeRawRecord(int32_t slot, const CTrackPoint& point) {
    uint8_t record[kRecordSize] = {};
    framework::writeI32LE(record + 4, point.x);
    framework::writeI32LE(record + 8, point.y);
    framework::writeI32LE(record + 12, point.date);
    framework::writeI32LE(record + 16, point.time);
    framework::writeI16LE(record + 20, point.direction);
    framework::writeU16LE(record + 22, point.velocity);
    return writeAll(rawFd_, record, sizeof record, slotOffset(slot));
}

bool CTrackLog::readRawRecord(int32_t slot, CTrackPoint& point) const {
    uint8_t record[kRecordSize];
    if (!readAll(rawFd_, record, sizeof record, slotOffset(slot))) return false;
    point.x = framework::readI32LE(record + 4);
    point.y = framework::readI32LE(record + 8);
    point.date = framework::readI32LE(record + 12);
    point.time = framework::readI32LE(record + 16);
    point.direction = framework::readI16LE(record + 20);
    point.velocity = framework::readU16LE(record + 22);
    return true;
}

bool CTrackLog::clearRawFile() {
    resetCounters(file_);
    // write-check truncate: the raw track log emptied once its records are kept in the track file
    if (::ftruncate(rawFd_, kHeaderSize) != 0) return false;
    return writeRawHeader();
}

bool CTrackLog::clearRawFileTold() {
    if (clearRawFile()) return true;
    if (rawWriteError_ == 0) rawWriteError_ = errno;
    return false;
}

bool CTrackLog::WriteTrk(const std::filesystem::path& path, int* error) const {
    if (error) *error = 0;
    try {
        // Location history: nobody else reads it, not even while it is being written.
        framework::FileStream out(path, framework::FileStream::Mode::Replace, framework::kOwnerOnlyFileMode);
        out.write("16\r\n", 4);
        CTrackPoint point;
        char line[32];
        for (int32_t r = -(GetCount() - 1); r <= 0; ++r) {
            GetPoint(point, r);
            const int n = std::snprintf(line, sizeof line, "%d,%d\r\n", point.y, point.x);
            out.write(line, static_cast<size_t>(n));
        }
        out.commit();
    } catch (const framework::FileException& e) {
        if (error) *error = e.osError();
        return false;
    } catch (const framework::Exception&) {
        return false;
    }
    return true;
}

namespace {

constexpr int kTrkPieceSize = 1024;  // each read takes at most 1023 characters

// Reads one decimal number as "%ld" would (leading blanks, a sign, digits). False when there is no
// number or it does not fit 32 bits; a number that does not fit counts as one not read.
bool scanNumber(const char*& p, int32_t& value) {
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n' || *p == '\v' || *p == '\f') ++p;
    const char* q = p;
    const bool negative = *q == '-';
    if (*q == '+' || *q == '-') ++q;
    if (*q < '0' || *q > '9') return false;
    int64_t magnitude = 0;
    bool tooLarge = false;
    for (; *q >= '0' && *q <= '9'; ++q) {
        magnitude = magnitude * 10 + (*q - '0');
        if (magnitude > int64_t{INT32_MAX} + 1) {
            tooLarge = true;
            magnitude = int64_t{INT32_MAX} + 1;
        }
    }
    const int64_t v = negative ? -magnitude : magnitude;
    if (tooLarge || v > INT32_MAX || v < INT32_MIN) return false;
    value = static_cast<int32_t>(v);
    p = q;
    return true;
}

// "%ld, %ld": latitude, a comma right after it, any blanks, longitude. Answers how many were read;
// a number not read leaves its value as it was.
int scanTrkLine(const char* p, int32_t& latitude, int32_t& longitude) {
    if (!scanNumber(p, latitude)) return 0;
    if (*p != ',') return 1;
    ++p;
    return scanNumber(p, longitude) ? 2 : 1;
}

}  // namespace

int64_t CTrackLog::TrkPointCount(const std::filesystem::path& path, int* error) {
    if (error) *error = 0;
    std::FILE* in = std::fopen(path.c_str(), "r");
    if (!in) {
        if (error) *error = errno;
        return -1;
    }
    char piece[kTrkPieceSize];
    int64_t points = -1;
    if (std::fgets(piece, sizeof piece, in) && piece[0] == '1' && piece[1] == '6') {
        // Counted as ReadTrk adds them: each piece after the first line is a point.
        points = 0;
        while (std::fgets(piece, sizeof piece, in)) ++points;
    }
    if (std::ferror(in)) {
        if (error) *error = errno;
        points = -1;
    }
    std::fclose(in);
    return points;
}

bool CTrackLog::ReadTrk(const std::filesystem::path& path) {
    // A save killed mid-way left its temporary file beside the track; reading takes it away.
    framework::FileStream::removeStaleTemporaries(path);
    std::FILE* in = std::fopen(path.c_str(), "r");
    if (!in) return false;
    char piece[kTrkPieceSize];
    if (!std::fgets(piece, sizeof piece, in) || piece[0] != '1' || piece[1] != '6') {
        std::fclose(in);
        return false;
    }
    // A line that gives fewer than two numbers still adds a point, the missing numbers keeping the
    // previous line's values; a piece of a long line counts as a line.
    int32_t latitude = 0;
    int32_t longitude = 0;
    while (std::fgets(piece, sizeof piece, in)) {
        scanTrkLine(piece, latitude, longitude);
        CTrackPoint point;
        point.x = longitude;
        point.y = latitude;
        AddPoint(point);
    }
    std::fclose(in);
    return true;
}

}  // namespace navpilot
