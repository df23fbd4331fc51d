#pragma once
// The spot kinds of one database file, its icon list and its file attribute flags.
//
// "ATTR" #0, 22536 bytes, read and written whole:
//   offset size     content
//   0      4        number of attributes (0 to 512)
//   4      4        next attribute number (new file: 1)
//   8      512 x 44 entries in insertion order, as many in use as the count says
// Entry (44 bytes):
//   0      4        attribute id & 0xC00FFFFF (bit 30 system, bit 31 guide)
//   4      28       name, NUL-terminated, at most 24 bytes
//   32     4        icon id & 0xFF0FFFFF
//   36     4        use flags (0x800: its records take part in searches)
//   40     4        number of records using it
//
// "ICON" #0, 2056 bytes: number of icons (0 to 512), next icon number (new file 10001), 512 icon
// numbers. Each icon's bitmap is the object "ICON" #number, any length, not interpreted here.
//
// "LibC" #0, 4 bytes: file attribute flags (new file 0x806): 0x2 records may be changed,
// 0x4 records may be copied out, 0x800 the file takes part in searches.
//
// Every change is saved at once: the whole object written at position 0, then a commit.
#include "poiengine/result_codes.h"
#include "poiengine/sd_file.h"
#include "poiengine_export.h"

#include <array>
#include <cstdint>
#include <vector>

namespace poiengine {

inline constexpr uint32_t kAttribKeyMask = 0xC00FFFFF;
inline constexpr uint32_t kRecordAttribMask = 0xFF0FFFFF;
inline constexpr uint32_t kSystemAttribBit = 0x40000000;
inline constexpr uint32_t kGuideAttribBit = 0x80000000;
inline constexpr uint32_t kUseInSearches = 0x800;
inline constexpr int kMaxAttribs = 512;
inline constexpr int kMaxIcons = 512;
inline constexpr uint32_t kFirstStoredIcon = 10001;
inline constexpr int kAttribNameMax = 24;
inline constexpr uint32_t kAttribTableBytes = 8 + kMaxAttribs * 44;
inline constexpr uint32_t kIconTableBytes = 8 + kMaxIcons * 4;

inline constexpr uint32_t kFileRecordsChangeable = 0x2;
inline constexpr uint32_t kFileRecordsCopyable = 0x4;
inline constexpr uint32_t kFileInSearches = 0x800;
inline constexpr uint32_t kNewFileFlags = 0x806;

struct AttribEntry {
    uint32_t id = 0;
    std::array<char, 25> name{};  // always NUL-terminated
    uint32_t icon = 0;
    uint32_t useFlags = 0;
    int32_t recordCount = 0;
};

// Ids in and out are raw (no file slot); the manager adds and strips slots, except where a
// method says it returns slot-carrying ids.
class CSDAttribTable {
public:
    explicit CSDAttribTable(CSDFile* file) : file_(file), object_(file) {}

    Result create();
    Result open();
    void release() { object_.close(); }

    int32_t count() const { return static_cast<int32_t>(entries_.size()); }
    uint32_t nextNumber() const { return next_; }
    // 1-based; the id carries the file slot. 50 when out of range.
    Result idAt(int32_t index, uint32_t& id) const;
    // Exact byte comparison of the names; the id carries the file slot.
    Result idByName(const char* name, uint32_t& id) const;
    Result name(uint32_t id, char (&out)[25]) const;
    // Stored icon numbers (above 10000) carry the file slot.
    Result icon(uint32_t id, uint32_t& icon) const;
    Result useFlags(uint32_t id, uint32_t& flags) const;
    Result recordCount(uint32_t id, int32_t& count) const;
    const AttribEntry* find(uint32_t id) const;

    // Names longer than 24 bytes are refused with 30.
    Result setName(uint32_t id, const char* name);
    Result setIcon(uint32_t id, uint32_t icon);
    // The new id (number | file slot) in id.
    Result make(const char* name, uint32_t icon, uint32_t& id);
    Result makeWithId(const char* name, uint32_t icon, uint32_t id);
    Result remove(uint32_t id);
    // Saves only when the file's records may be changed; otherwise 202, changed in memory.
    Result setUseFlags(uint32_t id, uint32_t flags, uint32_t fileFlags);

    // A record takes the attribute. A system attribute this file lacks is copied from the
    // system file's table first. The save's result is reported; the count stays raised.
    Result countUp(uint32_t id, const CSDAttribTable* systemTable);
    // A record leaves it; a system attribute whose last record leaves is removed from this file.
    Result countDown(uint32_t id);

    Result save();

private:
    AttribEntry* findMutable(uint32_t id);
    static Result checkName(const char* name);

    CSDFile* file_;
    CSDNamedObject object_;
    uint32_t next_ = 1;
    std::vector<AttribEntry> entries_;
};

class CSDIconTable {
public:
    explicit CSDIconTable(CSDFile* file) : file_(file), object_(file) {}

    Result create();
    Result open();
    void release() { object_.close(); }

    int32_t count() const { return static_cast<int32_t>(numbers_.size()); }
    uint32_t nextNumber() const { return next_; }
    // 1-based; the number carries the file slot. 72 when out of range.
    Result numberAt(int32_t index, uint32_t& id) const;
    bool holds(uint32_t number) const;
    // The bitmap object's size and bytes (11 when absent).
    Result bitmapSize(uint32_t number, int32_t& size);
    Result bitmap(uint32_t number, std::vector<uint8_t>& bytes);

    Result make(const uint8_t* bytes, int32_t size);
    Result makeWithNumber(const uint8_t* bytes, int32_t size, uint32_t number);
    Result remove(uint32_t number);
    Result save();

private:
    Result store(const uint8_t* bytes, int32_t size, uint32_t number);

    CSDFile* file_;
    CSDNamedObject object_;
    uint32_t next_ = kFirstStoredIcon;
    std::vector<uint32_t> numbers_;
};

class CSDFileFlags {
public:
    explicit CSDFileFlags(CSDFile* file) : file_(file), object_(file) {}

    Result create(uint32_t flags = kNewFileFlags);
    Result open();
    void release() { object_.close(); }
    uint32_t value() const { return value_; }
    // Writes the 4 bytes and commits.
    Result set(uint32_t flags);
    Result save();

private:
    CSDFile* file_;
    CSDNamedObject object_;
    uint32_t value_ = 0;
};

}  // namespace poiengine
