#pragma once
// Keys of the text trees: normalised Shift_JIS texts and their order.
//
// Normalising folds full-width digits and letters to ASCII, hiragana and katakana to one
// half-width katakana byte (voiced and semi-voiced forms to the plain letter), forty-one
// full-width signs to single bytes, drops the half-width voiced marks 0xDE and 0xDF and
// upper-cases a to z; everything else stays. It never lengthens a text.
//
// Order, character by character: a byte 0x20-0x7E or 0xA1-0xDF is a one-byte character (class
// 0), a lead byte begins a two-byte character (class 1), any other byte is class -1 and is taken
// with the byte after it. Classes order first, then the 16-bit code (one-byte characters by
// their byte). The shorter of two texts that agree is the smaller. A class 1 or -1 byte right
// before the terminating zero is a character on its own: nothing past the zero is read.
#include "poiengine_export.h"

#include <cstddef>
#include <cstdint>

namespace poiengine {

// Writes the normalised key of the zero-terminated text into buffer (zero-terminated, cut at a
// character boundary to fit bufferSize) and returns its number of characters.
int32_t Normalize(const char* text, char* buffer, std::size_t bufferSize);

// Compares two zero-terminated keys, reading at most the given number of bytes of each.
int compareKeys(const uint8_t* a, std::size_t aMax, const uint8_t* b, std::size_t bMax);
// The cut comparison of the searches: compares at most the query's number of characters, so a
// key that begins with the query is equal.
int compareKeyCut(const uint8_t* key, std::size_t keyMax, const uint8_t* query,
                                   std::size_t queryMax, int32_t queryChars);
// Number of characters of a zero-terminated key.
int32_t keyCharacters(const uint8_t* key, std::size_t max);
// Bytes of the first character of a key (2 for a lead byte with a trail byte before the zero).
std::size_t firstCharacterBytes(const uint8_t* key, std::size_t max);

}  // namespace poiengine
