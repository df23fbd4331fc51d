#pragma once
// Text notes, marks and road numbers of a unit (object class "DFNM").
//
// Note block (big-endian, offsets from the block start):
//   0    4    not read
//   4    u32  offset of the note records
//   8    u32  offset of the position lists
//   12   u32  offset of the part table
//   16   u32  offset of the name area
//   20   u16  unit width, 22 u16 unit height (the notes' relative units)
// Part table: 4 bytes per part: u16 offset of the part's note list from the block start,
//   u16 number of notes. The parts 0, 1 and 2 serve units drawn at 1, 2 and 4 or more times their scale;
//   their positions lie on grids of 320 x 240, 640 x 480 and 1280 x 960 per unit side.
// Note list: 4 bytes per note: u16 offset of the note record from the note records, u16 offset
//   of its position list from the position lists.
// Note record:
//   0    u16  flags: bits 15-14 kind (0 text, 1 text with an arrow, 2 mark, 3 road number);
//             bits 13-0 the road number of kind 3; bits 11-8 a number appended to the name
//             of kinds 1 to 3
//   2    i16  x, 4 i16 y (relative coordinates)
//   6    u16  kinds 0 and 1: offset of the name in the name area; kind 2: mark code (signed)
//   8    u8   name length in bytes (Shift-JIS, no terminator)
//   9    u8   font size
// Position list: 4 bytes per position (i16 x, i16 y): one per two name bytes for a text
//   note, one more (the arrow's end) for kind 1, one for marks and road numbers.
//
// A note block is read over bytes its user owns, with their length; offsets, counts and names
// that do not fit read as absent.
#include "geostore/geometry/tk_point.h"
#include "tkcontrol_export.h"

#include <cstddef>
#include <cstdint>
#include <string>

class TKCONTROL_EXPORT TKNotePeace {
public:
    TKNotePeace() = default;
    // A note of a block of `length` bytes at `block`: its record, position list and the name
    // area given as offsets from the block start.
    TKNotePeace(const uint8_t* block, size_t length, size_t note, size_t positions, size_t names, int expansion);

    void opSetExpandRate(int rate) { expansion_ = rate; }
    int opGetNotationClass() const { return static_cast<int>(flags_); }
    int opGetKind() const { return static_cast<int>(flags_ >> 14); }
    int opGetPositionCount() const { return positionCount_; }
    int opGetXPosition() const;
    int opGetYPosition() const;
    int opGetStringLength() const { return 2 * positionCount_; }
    int opGetFontSize() const;
    int opGetMarkCode() const;
    int opGetRoadNumber() const { return static_cast<int>(flags_ & 0x3FFF); }
    // Expansion times the position's coordinate; 0 for a position that does not exist.
    int opGetDeviceXCoord(int i) const;
    int opGetDeviceYCoord(int i) const;
    // The name (Shift-JIS bytes) with the appended number of kinds 1 to 3: the full-width digit
    // for 1 to 9, two ASCII digits for 10 to 15.
    std::string opGetNameString() const;
    // Copies at most size - 1 bytes of it and a terminating zero; answers its full length.
    size_t opGetNameString(char* buffer, size_t size) const;
    bool isValid() const { return block_ != nullptr; }

private:
    bool fits(size_t offset, size_t width) const { return offset <= length_ && width <= length_ - offset; }
    const uint8_t* block_ = nullptr;
    size_t length_ = 0;
    size_t note_ = 0;
    size_t positions_ = 0;
    size_t names_ = 0;
    uint32_t flags_ = 0;
    int positionCount_ = 0;
    int expansion_ = 1;
};

class TKCONTROL_EXPORT TKNoteBlock {
public:
    // Takes the area offsets from the block head; a block whose head does not fit is cleared.
    void opSetDataBlock(const uint8_t* block, size_t length);
    // Makes a part current; when it has no notes, part is not 0 and useCoarser is set, the part
    // before it is used with its positions doubled.
    void opSetUsingPart(int part, bool useCoarser);
    int opGetNoteCount() const { return count_; }
    // Note i of the part in use (an empty note when i is out of range).
    TKNotePeace opGetNotePeace(int i) const;
    void opSetExpandRate(short rate) { expansion_ = rate; }
    short opGetExpandRate() const { return expansion_; }
    int opGetPart() const { return part_; }
    int opGetUnitWidth() const;
    int opGetUnitHeight() const;
    TKRelPoint opGetUnitSize() const { return TKRelPoint(opGetUnitWidth(), opGetUnitHeight()); }

private:
    const uint8_t* block_ = nullptr;
    size_t length_ = 0;
    size_t list_ = 0;
    int count_ = 0;
    short part_ = 0;
    short expansion_ = 1;
    size_t notes_ = 0, positions_ = 0, parts_ = 0, names_ = 0;
};
