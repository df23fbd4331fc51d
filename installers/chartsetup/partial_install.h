#pragma once
// The worker job of a partial installation: from a map disc and the size table "table.lst" that
// marks the units to take, it builds the new map folder's control file, which the map-file
// library then reads like a disc holding only those units.
//
// The control file written (big-endian unless marked):
//
//   offset   width        field
//   0        8192         header block: the disc's header (first 256 bytes, scale masks cut to
//                         the installed groups), the table directory from 256 in 16-byte entries
//                         (tag, "CTRL", byte offset LE in the newer layout and BE in the older,
//                         length in 8-byte units BE), the entry count at 199 (newer) or 159
//                         (older); stored scrambled
//   8192                  the class tables the size table lists, copied whole, in its tag order
//   next                  "MPDB": the installed units' blocks, checked and repacked
//   next                  "MPUF": u16 A, u16 B, u16 C, 5 x u16 group counts, then per unit u32 x,
//                         u32 y, u32 block offset in this file; zero-padded to a multiple of 8
//
// The file goes to a temporary file beside the output path and replaces it only when the whole
// run succeeded: a failed or cancelled run leaves whatever was at the path. A run whose size table
// leaves out the colour or political table the disc has fails before it writes anything.
#include "geofetch/tkcontrol/thread_job.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace chartsetup {

// The new unit index ("MPUF", laid out above): its head and the record of one unit.
inline constexpr size_t kUnitIndexHeadBytes = 16;
inline constexpr size_t kUnitIndexRecordBytes = 12;

class CPartialInstallJob final : public CThreadJob {
public:
    static constexpr uint32_t kProgressMessage = 0x0400 + 32;

    // Run's result codes; only the high nibble tells the user anything.
    enum : int {
        kOk = 0,
        kNoMemory = 16,
        kNoUnitIndex = 17,
        kNoMemoryForIndex = 18,
        kNoMemoryForTable = 19,
        kNoMemoryForBlock = 20,
        kSourceUnreadable = 32,
        kNoUnitData = 33,
        // The size table leaves out a table the map library reads from every map ("CCMT", "PLMT")
        // although the disc has it: the map built would not open as the disc does.
        kMissingMapTable = 34,
        kCannotOpen = 48,
        kCannotCreate = 49,
        kCannotOpenTable = 50,
        kCannotOpenUnitData = 51,
        kCutFailed = 64,
        kBadBlock = 65,
        kCancelled = 144,
    };

    ~CPartialInstallJob() override;
    // Stores the disc's folder, the size table's path and the output control file's path; 0.
    int Setup(std::string sourceFolder, std::string sizeTablePath, std::string outputPath);

protected:
    // One of the codes above. Posts percentages from 1 to 100, then 0, or -1 when cancelled.
    int Run() override;

private:
    std::string source_;
    std::string sizeTable_;
    std::string output_;
};

}  // namespace chartsetup
