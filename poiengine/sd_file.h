#pragma once
// One attached database file (".spf"): a small file system of 4096-byte pages.
//
// Page 0, the header (little-endian; the first 152 bytes are read and written as a unit, the
// rest of the page is zero in a new file and otherwise unused):
//
//   offset size  content
//   0      4     magic tag "STRG" (bytes "GRTS")
//   4      4     magic tag "TORV" (bytes "VROT")
//   8      4     format version 0x00010000 or 0x00020000
//   12     64    creator string "Quarrow", NUL-terminated, rest zero
//   76     4     used directory entries, the four reserved ones included (new file 4)
//   80     4     pages in the file (new file 3)
//   84     4     directory slots searched (new file 127; +128 per added directory page)
//   88     64    zero
//
// Object directory: 32-byte entries, 128 per page; its first page is page 1, further pages
// follow the allocation map from entry 2's first page.
//
//   offset field
//   0      tag (a tag's first character is its most significant byte; 0 in a free entry)
//   4      number (0 in a free entry)
//   8      first page (0 = none)
//   12     last page
//   16     number of pages
//   20     size in bytes
//   24     link word, free for the object's owner
//   28     current byte position
//
// Entry 0 is the free-page chain (first = head, last = tail, pages = free count), entry 1 the
// header ("STRG" #0), entry 2 the directory ("STRG" #1), entry 3 the allocation map ("STRG" #2).
// Named objects use entries 4 up to the header's slot count minus one.
//
// Allocation map: one 32-bit entry per page naming the next page of the same chain (0 = end),
// 1024 per map page. The first map page is page 2; further map pages follow entry 3's chain.
// The k-th map page holds the entries of pages k*1024 .. k*1024+1023.
//
// Everything read from the file is checked against the file: a chain that loops, ends early or
// points past the last page, or a directory larger than its pages, is a read failure (14); a
// header that is not ours is 65.
#include "poiengine/page_file.h"
#include "poiengine/result_codes.h"
#include "poiengine_export.h"

#include <array>
#include <memory>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace poiengine {

// Ids that leave the engine (records, attributes, icons) carry the slot of their file in these
// bits; a file's fileId() holds just them.
inline constexpr uint32_t kFileSlotBits = 0x00F00000;

class CSDRecordStore;
class CSDAttribTable;
class CSDIconTable;
class CSDFileFlags;
class IndexTree;
class RecordIdTree;
class AttribTree;
class PositionTree;
class BoxTree;
class TextTree;

inline constexpr uint32_t kVersion1 = 0x00010000;
inline constexpr uint32_t kVersion2 = 0x00020000;
inline constexpr uint32_t kHeaderSize = 152;
inline constexpr uint32_t kDirEntrySize = 32;
inline constexpr uint32_t kEntriesPerPage = kPageSize / kDirEntrySize;  // 128
inline constexpr uint32_t kMapEntriesPerPage = kPageSize / 4;          // 1024
inline constexpr int kMaxDirtyDirectoryPages = 20;
inline constexpr int kFirstNamedEntry = 4;

// Open flags of a file (the manager's flags ORed with the caller's).
inline constexpr uint32_t kOpenUseCache = 0x1;
inline constexpr uint32_t kOpenTolerateWarnings = 0x2;
inline constexpr uint32_t kOpenMaintenance = 0x4;
inline constexpr uint32_t kOpenNoDateStamps = 0x8;

struct FileHeader {
    uint32_t magic1 = 0;
    uint32_t magic2 = 0;
    uint32_t version = 0;
    std::array<uint8_t, 64> creator{};
    uint32_t usedEntries = 0;
    uint32_t pageCount = 0;
    uint32_t slotCount = 0;

    void read(const uint8_t* p);
    void write(uint8_t* p) const;  // kHeaderSize bytes
};

struct DirEntry {
    uint32_t tag = 0;
    uint32_t number = 0;
    uint32_t firstPage = 0;
    uint32_t lastPage = 0;
    uint32_t pageCount = 0;
    uint32_t size = 0;
    uint32_t link = 0;
    uint32_t position = 0;

    bool isFree() const { return tag == 0 && number == 0; }
    void read(const uint8_t* p);
    void write(uint8_t* p) const;
};

class CSDFile {
public:
    CSDFile();
    ~CSDFile();
    CSDFile(const CSDFile&) = delete;
    CSDFile& operator=(const CSDFile&) = delete;

    // ---- the whole database file ----
    // Writes a new file with its record store, icon list, attribute table, flags 0x806 and the
    // trees of the index mode (0 all, 1 the record-id tree, 2 also the attribute tree).
    static Result makeDatabase(const std::string& path, int32_t indexMode, uint32_t version);
    // Opens a file with its store, tables and trees. 0, 36, 67, 68, 85 and 86 leave it open;
    // anything else closes what was opened. systemFile: the file at slot 0 (null: this one).
    Result openDatabase(const std::string& path, uint32_t fileId, int32_t indexMode, uint32_t openFlags,
                        CSDFile* systemFile);
    // Writes every header back and closes; the first failure is reported.
    Result closeDatabase();
    int32_t indexMode() const { return indexMode_; }
    Result openResult() const { return openResult_; }
    CSDFile* systemFile() { return systemFile_ ? systemFile_ : this; }
    CSDRecordStore& records();
    CSDAttribTable& attribs();
    CSDIconTable& icons();
    CSDFileFlags& fileFlags();
    RecordIdTree& recordIdTree();
    AttribTree& attribTree();
    PositionTree& positionTree();
    BoxTree& boxTree();
    // The text trees of the file's version.
    TextTree& nameTree();
    TextTree& readingTree();
    TextTree& keywordTree();
    // "IDX0" to "IDX9".
    IndexTree& tree(int index);

    // ---- container ----
    // Writes a new empty container (pages 0 to 2) and closes it; the file is deleted again when
    // a write fails.
    static Result writeEmptyContainer(const std::string& path, uint32_t version);
    // Opens the file, checks its header and reads directory and map; with kOpenUseCache the
    // process page cache is made when missing. Read-only and shared in InitDB modes 3 and 4.
    Result openContainer(const std::string& path, uint32_t openFlags);
    // Writes the dirty directory pages and the page cache back; the handle stays open.
    Result commit();
    // Flushes, drops this file's cached pages, closes the handle and frees directory and map.
    Result closeContainer();
    bool isOpen() const { return file_.isOpen(); }
    bool isReadOnlyHandle() const { return file_.isReadOnly(); }

    const std::string& path() const { return path_; }
    // slot << 20: added to every id that leaves the engine.
    uint32_t fileId() const { return fileId_; }
    void setFileId(uint32_t id) { fileId_ = id; }
    uint32_t version() const { return header_.version; }
    const FileHeader& header() const { return header_; }
    uint32_t openFlags() const { return openFlags_; }
    const DirEntry& entry(int slot) const { return directory_[slot]; }
    int directorySize() const { return static_cast<int>(directory_.size()); }
    uint32_t freePageCount() const { return directory_.empty() ? 0 : directory_[0].pageCount; }
    int dirtyDirectoryPageCount() const { return static_cast<int>(dirtyPages_.size()); }

    // ---- named objects (slot = directory entry index) ----
    // 18 when the pair exists.
    Result createObject(uint32_t tag, uint32_t number, int& slot);
    // 11 when absent; the position becomes 0.
    Result openObject(uint32_t tag, uint32_t number, int& slot);
    // 11 when the entry is free; the position becomes 0.
    Result openObjectSlot(int slot);
    bool hasObject(uint32_t tag, uint32_t number) const { return findObject(tag, number) >= 0; }
    // 16 when absent.
    Result deleteObject(uint32_t tag, uint32_t number);
    Result deleteObjectSlot(int slot);
    // length in: bytes wanted; out: bytes read.
    Result readObject(int slot, void* buffer, int32_t& length);
    // 1 when length is 0 or less.
    Result writeObject(int slot, const void* buffer, int32_t length);
    uint32_t objectSize(int slot) const;
    Result setObjectSize(int slot, uint32_t size);
    uint32_t objectPosition(int slot) const;
    Result seekObject(int slot, uint32_t position);
    uint32_t objectLink(int slot) const;
    Result setObjectLink(int slot, uint32_t link);

    // ---- pages (through the cache for cached files) ----
    Result readPage(uint32_t page, uint8_t* out);
    Result writePage(uint32_t page, const uint8_t* in);
    uint32_t mapEntry(uint32_t page) const { return page < map_.size() ? map_[page] : 0; }

private:
    int findObject(uint32_t tag, uint32_t number) const;
    bool validSlot(int slot) const;
    Result writeHeader();
    Result markDirty(int entryIndex);
    Result flushDirectory();
    Result writeMapPageOf(uint32_t page);
    Result allocatePage(int entryIndex);
    Result releaseChain(int entryIndex);
    Result pageOfObject(const DirEntry& e, uint32_t index, uint32_t& page) const;
    Result walkChain(uint32_t first, uint32_t expectedPages, std::vector<uint32_t>& pages) const;
    Result growDirectory(int& slot);
    Result checkAllChains() const;
    Result readStructures();
    void resetMemory();

    struct Parts;
    void closeParts();

    std::unique_ptr<Parts> parts_;
    int32_t indexMode_ = 0;
    Result openResult_ = 0;
    CSDFile* systemFile_ = nullptr;
    std::string path_;
    uint32_t fileId_ = 0;
    PageFile file_;
    uint64_t cacheToken_ = 0;
    uint32_t openFlags_ = 0;
    FileHeader header_;
    std::vector<DirEntry> directory_;
    std::vector<uint32_t> directoryPages_;  // file pages of the directory, in order
    std::vector<uint32_t> map_;
    std::vector<uint32_t> mapPages_;        // file pages of the allocation map, in order
    std::vector<std::pair<uint32_t, uint32_t>> dirtyPages_;  // (page, first entry)
};

// The CSDFile reference of a slot-based object. Codes: 13 without a file, 12 without a slot,
// 19 when deleting the slot it holds open.
class CSDNamedObject {
public:
    CSDNamedObject() = default;
    explicit CSDNamedObject(CSDFile* file) : file_(file) {}

    void setFile(CSDFile* file) { file_ = file; }
    CSDFile* file() const { return file_; }
    int slot() const { return slot_; }
    bool isOpen() const { return slot_ != 0; }

    Result create(uint32_t tag, uint32_t number);
    Result open(uint32_t tag, uint32_t number);
    Result openSlot(int slot);
    void close() { slot_ = 0; }
    Result remove(uint32_t tag, uint32_t number);
    Result read(void* buffer, int32_t& length);
    Result write(const void* buffer, int32_t length);
    Result size(uint32_t& size) const;
    Result setSize(uint32_t size);
    Result position(uint32_t& position) const;
    Result seek(uint32_t position);
    Result link(uint32_t& link) const;
    Result setLink(uint32_t link);

private:
    CSDFile* file_ = nullptr;
    int slot_ = 0;
};

}  // namespace poiengine
