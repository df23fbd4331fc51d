#pragma once
// The track log: a bounded history of fixes in a ring in memory and, when attached, a second ring
// of the same capacity in the raw log file, so the history survives a restart; and the track text
// file (.trk) written from and read into the log. The raw file's layout is described in
// track_log.cpp, the .trk format beside ReadTrk there.
//
// No locking: one thread at a time uses a log.
#include "navpilot/core/navi_point.h"

#include <cstdint>
#include <filesystem>
#include <vector>

namespace navpilot {

constexpr int32_t kDefaultTrackCapacity = 10000;
// The largest ring whose raw file still has a 32-bit length.
constexpr int32_t kMaxTrackCapacity = (INT32_MAX - 16) / 24;

// The raw log of the fixes: the user's location history, so it lives in the user's private cache
// folder, never in a shared temporary folder.
constexpr const char* kRawLogFileName = "trkraw.dat";
// The cache folder (made when missing) and the raw log's name in it.
std::filesystem::path rawLogPath();

// The counters both rings share. Every point has an absolute number base + slot; the newest is
// base + next - 1.
struct TrackRingCounters {
    int32_t capacity = kDefaultTrackCapacity;
    int32_t count = 0;
    int32_t next = 0;  // slot the next point goes to (0 to capacity)
    int32_t base = 0;  // absolute number of slot 0 in the current lap
};

class CTrackLog {
public:
    CTrackLog();
    ~CTrackLog();  // writes the raw file's header and closes it
    CTrackLog(const CTrackLog&) = delete;
    CTrackLog& operator=(const CTrackLog&) = delete;

    // Both rings take the capacity (1 to kMaxTrackCapacity). Meant for an empty log, before
    // OpenRawFile: a ring holding points under another capacity is emptied, since its slots
    // would no longer mean what they did.
    bool SetCapacity(int32_t capacity);
    int32_t GetCount() const;
    // r = 0 the newest, -1 the one before ...; outside 0 ... -(GetCount() - 1) the empty record.
    void GetPoint(CTrackPoint& point, int32_t r) const;
    // i = 0 the oldest.
    void GetPointFromOldest(CTrackPoint& point, int32_t i) const;
    // False when the raw file could not take the point (memory holds it anyway).
    bool AddPoint(CTrackPoint point);
    // Empties both rings; false when the raw file could not be emptied (RawWriteError then says why).
    bool Clear();

    // Attaches the raw log file (created owner-only, never through a symbolic link, refused when
    // another user owns it). A file that is not a consistent ring of this log's capacity is started
    // afresh. False when it cannot be opened (*error, when given, the system's error number; 0 for a
    // file refused as not the user's own); the log then keeps working in memory.
    // A file this call made is removed again when it cannot be used.
    bool OpenRawFile(const std::filesystem::path& path, int* error = nullptr);
    bool IsRawFileOpen() const { return rawFd_ >= 0; }
    // The open raw file was started afresh when it was opened (a new file, or one that was no ring
    // of this log): it holds none of the earlier runs' history.
    bool RawFileBegunAnew() const { return IsRawFileOpen() && rawBegunAnew_; }
    // The system's error number of the first write the raw file did not take since it was opened (a
    // point, its emptying, its header; a full disk): 0 while it took them all.
    int RawWriteError() const { return rawWriteError_; }
    // Writes the raw file's header when a failed write left it behind and detaches the file (the
    // destructor does the same); the log goes on in memory. False when that write or the close
    // failed (RawWriteError then says why).
    bool CloseRawFile();

    // Written to a temporary file and renamed into place; false leaves an existing file as it was
    // (*error, when given, the system's error number).
    bool WriteTrk(const std::filesystem::path& path, int* error = nullptr) const;
    // Adds the points of a .trk file to what the log holds. False when the file cannot be opened or
    // does not begin with "16".
    bool ReadTrk(const std::filesystem::path& path);

    // The number of points ReadTrk would add from a .trk file; -1 when it cannot be opened or does
    // not begin with "16" (*error, when given, the system's error number, 0 for the wrong kind).
    static int64_t TrkPointCount(const std::filesystem::path& path, int* error = nullptr);

    // The counters of each ring, for callers and tests that follow the numbering.
    const TrackRingCounters& memoryCounters() const { return memory_; }
    const TrackRingCounters& fileCounters() const { return file_; }

private:
    bool writeRawHeader();
    bool writeRawRecord(int32_t slot, const CTrackPoint& point);
    bool readRawRecord(int32_t slot, CTrackPoint& point) const;
    bool clearRawFile();
    bool clearRawFileTold();  // clearRawFile, its failure kept in rawWriteError_

    TrackRingCounters memory_;
    std::vector<CTrackPoint> points_;
    TrackRingCounters file_;
    int rawFd_ = -1;
    int rawWriteError_ = 0;
    bool headerBehind_ = false;  // a header write failed: the file's header is older than file_
    bool rawBegunAnew_ = false;
};

}  // namespace navpilot
