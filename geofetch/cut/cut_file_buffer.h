#pragma once
// The 8,192-byte header block of a map file being written, and its scrambling. The filler bytes
// of the block come from the map file that holds the unit-size table ("MPSZ"): its non-zero
// bytes, cyclically, from a start value on. Readers ignore the filler, so any start value makes a
// valid file; the cut-out writer and the map installer use kStartValue.
//
// The installer's order: ReadHeaderBlock (checks the filler file and notes its length), SetBuffer
// with its own header block, RescrambleHeader, then it writes the 8,192 bytes at offset 0.
#include "geofetch_export.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class TKCtlCore;

class GEOFETCH_EXPORT CCutFileBuffer {
public:
    static constexpr uint32_t kStartValue = 0x2F6B1D35;
    static constexpr size_t kBlockBytes = 8192;

    // The control's "MPSZ" table names the filler file (not owned; may be null: then the filler
    // is a fixed sequence).
    explicit CCutFileBuffer(TKCtlCore* control);
    ~CCutFileBuffer();
    CCutFileBuffer(const CCutFileBuffer&) = delete;
    CCutFileBuffer& operator=(const CCutFileBuffer&) = delete;

    // Reads the first 8,192 bytes of the file that holds "MPSZ" into a buffer of its own and
    // notes that file's length; false when there is no such table or file, or the file is
    // shorter.
    bool ReadHeaderBlock();
    // Frees an owned buffer and takes the caller's 8,192-byte block without owning it.
    void SetBuffer(uint8_t* block);
    // Turns the plain header in the first 1,024 bytes of the block into the stored form (the
    // scrambled 2,048 bytes, filler, key block). False when there is no block.
    bool RescrambleHeader(uint32_t startValue);

    uint8_t* GetBuffer() const { return buffer_; }
    // The filler file and its length (0 until known).
    const std::string& GetFilePath() const { return path_; }
    uint64_t GetFileLength() const { return length_; }

    // The filler stream's first `count` bytes for a start value: non-zero bytes of the file,
    // cyclically from start value modulo its length; a fixed non-zero sequence when the file is
    // missing, empty or all zero.
    std::vector<uint8_t> FillerBytes(uint32_t startValue, size_t count);

private:
    void freeOwned();
    bool locateFile();

    TKCtlCore* control_;
    uint8_t* buffer_ = nullptr;
    bool owned_ = false;
    std::string path_;
    uint64_t length_ = 0;
};
