#pragma once
// The cut-out's map file writer: from a source map folder and the table list "table.lst" (the
// unit-size table with its selection marks, see unit_size_table.h) it writes one new control file,
// "torvek.dat", that the map-file source opens as a map of its own:
//
//   offset     size                   content
//   0          8,192                  header block: scrambled 2,048-byte header, filler, key
//                                     block (cut_file_buffer.h)
//   8,192      each table's size      copies of the tables the list names, in its order
//   after      the records' sizes     "MPDB": the parent records of the selected units, groups
//                                     0 to 4, within a group by x then y, their raster
//                                     directories reduced to the kept raster classes
//   after      16 + 12 per unit       "MPUF": words A, B, zero word, five u16 counts, then per
//                                     unit i32 x, i32 y, u32 record offset; zero bytes up to the
//                                     next multiple of 8
//
// The header is the source's plain header bytes 0-255 with the directory count, the BML, existence
// and network masks rewritten, and the directory of the tables written at 0x100 (16 bytes each:
// tag, "CTRL", byte offset (little-endian in the newer layout), size in 8-byte pages).
//
// Parent unit record, as the compaction reads and rewrites it (big-endian):
//
//   offset  size      field
//   0       u32       record length in 8-byte pages (rewritten)
//   4       u32       rewritten: bytes before the relocated raster blocks
//   8       85 x 6    per sub-unit: u16 drawing, u16 network, u16 object size in pages; a sub-unit
//                     is drawing + network pages long, plus 65,536 when drawing < object
//   518     85 x u16  rewritten: per sub-unit, the pages of its kept raster blocks
//   688               the sub-units, then the raster blocks
//
// A sub-unit starts with a 128-byte head (+2 u16 raster record count n; +8 + 8k, k 0-14: u32
// signature, u32 byte offset of a class block from the sub-unit's start) and n raster records of
// 128 bytes (+0 u16 class, +2 21 x i16 sizes in pages, +44 21 x u32 offsets from the record's
// start). Dropping records shrinks the head's block offsets and the drawing and object sizes.
//
// The whole cut-out is written in 8-byte pages: a source with another page size is refused (0x20).
// Every count, size and offset of the source is checked before it is used; a record that does not
// add up is damaged data (0x41).
#include "geofetch/cut/cut_progress.h"
#include "geofetch_export.h"

#include <cstdint>
#include <string>
#include <vector>

namespace cutout {

// Result codes; callers see them with the low four bits cleared.
enum CutResult : int {
    kCutOk = 0,
    kNoMemoryTableList = 0x10,   // or the header copy
    kNoUnitTable = 0x11,         // the source has no "MPUF"
    kNoMemoryUnitTable = 0x12,
    kNoMemoryTable = 0x13,
    kNoMemoryRecord = 0x14,
    kSourceNotMap = 0x20,        // cannot be opened as a map, or its page size is not 8
    kNoUnitData = 0x21,          // the source has no "MPDB"
    kCannotOpenList = 0x30,      // the table list or the source's unit table
    kCannotCreateFile = 0x31,
    kCannotOpenTableFile = 0x32,
    kCannotOpenUnitData = 0x33,
    kReadFailed = 0x34,          // a source file ended early or could not be read
    kWriteFailed = 0x38,
    kFileTooLarge = 0x39,        // offsets past 4 GiB do not fit the directory
    kDamagedList = 0x40,         // zero word not 0, or a selected unit the source lacks
    kDamagedRecord = 0x41,       // a source record, unit table or table list that does not add up
    kTooManyTables = 0x42,       // more tables than a header directory holds
    kCancelled = 0x90,           // 0x90 to 0x96: cancelled at a checkpoint
};

// The table list as the writer reads it back.
struct CutTableList {
    struct RasterSlot {
        uint32_t rasterClass = 0;
        uint16_t index = 0;  // raster record index in the sub-unit being compacted
        bool marked = false;
    };
    struct Unit {
        int32_t x = 0;
        int32_t y = 0;
        uint16_t group = 0;
        uint16_t selection = 0;
        uint32_t pages = 0;
        uint32_t offset = 0;  // the record's offset in the new file, once written
    };
    std::vector<uint32_t> tags;
    std::vector<RasterSlot> rasters;
    uint16_t wordA = 0;
    uint16_t wordB = 0;
    uint16_t counts[5] = {};
    std::vector<Unit> units;
};

// Reads "table.lst". 0, or 0x30 (cannot open), 0x40/0x41 (damaged), 0x90 (cancelled).
GEOFETCH_EXPORT int ReadCutTableList(const std::string& path, CutTableList& list, CutProgress* progress,
                                     const CutRunningFlag& running);
// Writes the new map file (replacing any file there only when the whole file was written).
GEOFETCH_EXPORT int WriteCutMapFile(const std::string& sourceFolder, const std::string& newFile, CutTableList& list,
                                    CutProgress* progress, const CutRunningFlag& running);
// The whole job: progress range 0-100, step 5, positions 0, 2, 10, 20, 30, 40, 50, 70, 80, 98, 100.
// Answers 0 or the error code with its low four bits cleared; `code` (when given) receives the
// code as found. The caller holds the process's cut-out lock.
GEOFETCH_EXPORT int RunCutOut(CutProgress* progress, const std::string& sourceFolder, const std::string& tableList,
                              const std::string& newFile, const CutRunningFlag& running, int* code = nullptr);
// RunCutOut under the process's cut-out lock; false when it failed or another cut-out runs.
GEOFETCH_EXPORT bool CreateChildMapFile(CutProgress* progress, const std::string& sourceFolder,
                                        const std::string& newFile, const std::string& tableList);

// Compacts one parent record to the kept raster classes into `out`. 0 or kDamagedRecord.
GEOFETCH_EXPORT int CompactUnitRecord(const std::vector<uint8_t>& record, std::vector<CutTableList::RasterSlot>& slots,
                                      std::vector<uint8_t>& out);

// One cut-out at a time per process: a second one is refused at once, never waited for (also
// from the thread that runs the first, e.g. from its progress callback).
class GEOFETCH_EXPORT CutOutLock {
public:
    CutOutLock();
    ~CutOutLock();
    CutOutLock(const CutOutLock&) = delete;
    CutOutLock& operator=(const CutOutLock&) = delete;
    bool owns() const { return owns_; }

private:
    bool owns_ = false;
};

}  // namespace cutout
