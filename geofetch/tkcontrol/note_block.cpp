/*
 * Reads text notes, marks and road numbers in place from a big-endian block whose bytes the caller
 * owns and must keep alive. A TKNoteBlock takes the area offsets from the block head, then a part
 * is selected, and its list yields TKNotePeace views on the same bytes. So opSetDataBlock comes
 * first and opSetUsingPart second; until a part is selected the note count is 0.
 */
#include "geofetch/tkcontrol/note_block.h"

#include "geostore/byte_order.h"

#include <algorithm>
#include <cstring>

using geostore::readI16BE;
using geostore::readU16BE;
using geostore::readU32BE;

// ---- TKNotePeace -----------------------------------------------------------------------------

TKNotePeace::TKNotePeace(const uint8_t* block, size_t length, size_t note, size_t positions, size_t names, int expansion)
    : block_(block), length_(block ? length : 0), note_(note), positions_(positions), names_(names), expansion_(expansion) {
    // A note record takes 10 bytes. It is checked once here, so the getters for record fields need
    // only test block_; a null block_ is what marks a note as invalid.
    if (block_ == nullptr || !fits(note_, 10)) {
        block_ = nullptr;
        return;
    }
    flags_ = readU16BE(block_ + note_);
    const int nameLength = block_[note_ + 8];
    // A text has one position per two name bytes, rounded up: 7 bytes give 4 positions, and 5 with
    // the arrow's end.
    switch (flags_ >> 14) {
    case 0: positionCount_ = (nameLength + 1) / 2; break;
    case 1: positionCount_ = (nameLength + 1) / 2 + 1; break;
    default: positionCount_ = 1; break;
    }
}

int TKNotePeace::opGetXPosition() const { return block_ ? readI16BE(block_ + note_ + 2) : 0; }
int TKNotePeace::opGetYPosition() const { return block_ ? readI16BE(block_ + note_ + 4) : 0; }
int TKNotePeace::opGetFontSize() const { return block_ ? block_[note_ + 9] : 0; }
int TKNotePeace::opGetMarkCode() const { return block_ ? readI16BE(block_ + note_ + 6) : 0; }

int TKNotePeace::opGetDeviceXCoord(int i) const {
    // The constructor checked the record but not the position list, so every position is checked
    // when it is read.
    if (block_ == nullptr || i < 0 || i >= positionCount_ || !fits(positions_ + size_t(i) * 4, 4)) return 0;
    return expansion_ * readI16BE(block_ + positions_ + size_t(i) * 4);
}

int TKNotePeace::opGetDeviceYCoord(int i) const {
    if (block_ == nullptr || i < 0 || i >= positionCount_ || !fits(positions_ + size_t(i) * 4, 4)) return 0;
    return expansion_ * readI16BE(block_ + positions_ + size_t(i) * 4 + 2);
}

std::string TKNotePeace::opGetNameString() const {
    if (block_ == nullptr) return {};
    std::string name;
    const int kind = static_cast<int>(flags_ >> 14);
    if (kind <= 1) {
        // For kinds 0 and 1 these two bytes are an unsigned name offset; opGetMarkCode reads the
        // same bytes as a signed mark code.
        const size_t at = names_ + readU16BE(block_ + note_ + 6);
        const size_t n = block_[note_ + 8];
        // A name that runs past the block is left out whole, not cut; the number below may still
        // be added.
        if (fits(at, n)) name.assign(reinterpret_cast<const char*>(block_ + at), n);
    }
    // Flags 0x4300, for example, are kind 1 with the number 3.
    if (kind >= 1) {
        const int number = static_cast<int>((flags_ >> 8) & 0x0F);
        if (number >= 1 && number <= 9) {
            // Shift-JIS full-width digits start at 0x82 0x4F for zero, so 3 becomes 0x82 0x52.
            name += static_cast<char>(0x82);
            name += static_cast<char>(0x4F + number);
        } else if (number >= 10) {
            name += std::to_string(number);
        }
    }
    return name;
}

size_t TKNotePeace::opGetNameString(char* buffer, size_t size) const {
    const std::string name = opGetNameString();
    if (buffer != nullptr && size > 0) {
        // With a null buffer or size 0 nothing is copied, so a first call can ask for the length
        // alone; the buffer then needs one byte more for the zero.
        const size_t n = std::min(name.size(), size - 1);
        std::memcpy(buffer, name.data(), n);
        buffer[n] = '\0';
    }
    return name.size();
}

// ---- TKNoteBlock -----------------------------------------------------------------------------

void TKNoteBlock::opSetDataBlock(const uint8_t* block, size_t length) {
    *this = TKNoteBlock();
    // The members were reset above, so a refused block leaves nothing of the previous one in use.
    if (block == nullptr || length < 24) return;
    const uint32_t notes = readU32BE(block + 4);
    const uint32_t positions = readU32BE(block + 8);
    const uint32_t parts = readU32BE(block + 12);
    const uint32_t names = readU32BE(block + 16);
    if (notes > length || positions > length || parts > length || names > length) return;
    block_ = block;
    length_ = length;
    notes_ = notes;
    positions_ = positions;
    parts_ = parts;
    names_ = names;
    // No part is selected yet; -1 tells this apart from part 0.
    part_ = -1;
}

void TKNoteBlock::opSetUsingPart(int part, bool useCoarser) {
    if (block_ == nullptr || part < 0) return;
    // Clears the list before the checks, so a part outside the table ends with no notes although
    // part_ names it.
    auto select = [&](int p) {
        list_ = 0;
        count_ = 0;
        part_ = static_cast<short>(p);
        const size_t entry = parts_ + size_t(p) * 4;
        if (entry + 4 > length_) return;
        const size_t list = readU16BE(block_ + entry);
        const size_t count = readU16BE(block_ + entry + 2);
        if (list + count * 4 > length_) return;  // a list that does not fit has no notes
        list_ = list;
        count_ = static_cast<int>(count);
    };
    select(part);
    expansion_ = 1;
    // Goes back one part only. When part 2 is empty, part 1 is used with expansion 2, so a
    // coordinate of 100 on its grid reads as 200 on the grid of part 2.
    if (count_ == 0 && part != 0 && useCoarser) {
        select(part - 1);
        expansion_ = 2;
    }
}

TKNotePeace TKNoteBlock::opGetNotePeace(int i) const {
    if (block_ == nullptr || i < 0 || i >= count_) return TKNotePeace();
    const uint8_t* entry = block_ + list_ + size_t(i) * 4;
    // The list entry was checked by opSetUsingPart; the two offsets in it are checked by the note.
    // The expansion is copied, so a later opSetExpandRate on the block does not reach notes
    // already handed out.
    return TKNotePeace(block_, length_, notes_ + readU16BE(entry), positions_ + readU16BE(entry + 2), names_, expansion_);
}

int TKNoteBlock::opGetUnitWidth() const { return block_ ? readU16BE(block_ + 20) : 0; }
int TKNoteBlock::opGetUnitHeight() const { return block_ ? readU16BE(block_ + 22) : 0; }
