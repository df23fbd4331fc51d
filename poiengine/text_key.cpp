/*
 * Turns text into keys and puts keys in order. Normalize reads a text one character at a time,
 * passes each through fold and writes the result until the text or the buffer runs out. The
 * functions that compare or measure finished keys step through them with characterAt, so they
 * agree on where a character ends, and compareCharacters ranks one pair. No state is kept between
 * calls.
 */
#include "poiengine/text_key.h"

#include "poiengine/text_key_table.h"
#include "platform/text/cp932.h"

#include <cstring>

namespace poiengine {
namespace {

bool isLead(uint8_t b) { return text::isCp932LeadByte(b); }

// Folds one character (code below 0x100 for a single byte); returns the folded code.
uint16_t fold(uint16_t code) {
    // The codes run without gaps, so the offset carries over: 0x8253 is 4 past 0x824F and gives
    // '4'. Lower-case letters stay lower case here; Normalize raises them afterwards.
    if (code >= 0x824F && code <= 0x8258) return uint16_t('0' + (code - 0x824F));
    if (code >= 0x8260 && code <= 0x8279) return uint16_t('A' + (code - 0x8260));
    if (code >= 0x8281 && code <= 0x829A) return uint16_t('a' + (code - 0x8281));
    if (code >= kFirstKatakana && code <= kLastKatakana && code != 0x837F)
        return kKatakanaFold[code - kFirstKatakana];
    if (code >= kFirstHiragana && code <= kLastHiragana) {
        int k = code - kFirstHiragana;  // k-th hiragana is the k-th katakana, 0x837F not counted
        uint16_t kata = uint16_t(kFirstKatakana + k);
        // The table is indexed by katakana code with the gap included, so whatever lands on 0x837F
        // or later moves up one: 0x837F becomes 0x8380.
        if (kata >= 0x837F) ++kata;
        return kKatakanaFold[kata - kFirstKatakana];
    }
    for (const SignFold& s : kSignFold)
        if (s.code == code) return s.byte;
    return code;
}

struct Character {
    int cls;
    uint16_t code;
    std::size_t bytes;
};

// The character at key[i] (i < max, key[i] != 0), never reading past the zero or max.
Character characterAt(const uint8_t* key, std::size_t i, std::size_t max) {
    const uint8_t b = key[i];
    if ((b >= 0x20 && b <= 0x7E) || (b >= 0xA1 && b <= 0xDF)) return {0, b, 1};
    const int cls = isLead(b) ? 1 : -1;
    if (i + 1 < max && key[i + 1] != 0) return {cls, uint16_t((b << 8) | key[i + 1]), 2};
    // The low half stays zero, so a lone 0x82 becomes 0x8200 and sorts before every pair that
    // begins with 0x82.
    return {cls, uint16_t(b << 8), 1};
}

int compareCharacters(const Character& x, const Character& y) {
    // Class must decide before code: the bytes 0x01 0x41 give 0x0141, above 'A' at 0x41, yet sort
    // first as class -1.
    if (x.cls != y.cls) return x.cls < y.cls ? -1 : 1;
    if (x.code != y.code) return x.code < y.code ? -1 : 1;
    return 0;
}

}  // namespace

int32_t Normalize(const char* text, char* buffer, std::size_t bufferSize) {
    if (!buffer || bufferSize == 0) return 0;
    buffer[0] = 0;
    if (!text) return 0;
    const auto* in = reinterpret_cast<const uint8_t*>(text);
    std::size_t out = 0;
    int32_t chars = 0;
    for (std::size_t i = 0; in[i] != 0;) {
        uint16_t code;
        if (isLead(in[i]) && in[i + 1] != 0) {
            code = uint16_t((in[i] << 8) | in[i + 1]);
            i += 2;
        } else {
            code = in[i];
            i += 1;
        }
        const uint16_t folded = fold(code);
        if (folded >= 0x100) {
            // One byte stays free for the closing zero: with bufferSize 50 a pair starts at offset
            // 47 at the latest.
            if (out + 2 >= bufferSize) break;
            buffer[out++] = char(folded >> 8);
            buffer[out++] = char(folded & 0xFF);
        } else {
            uint8_t b = uint8_t(folded);
            // Tested after folding and left uncounted; i has already moved on, so the loop cannot
            // stall.
            if (b == 0xDE || b == 0xDF) continue;
            if (b >= 'a' && b <= 'z') b = uint8_t(b - 'a' + 'A');
            if (out + 1 >= bufferSize) break;
            buffer[out++] = char(b);
        }
        ++chars;
    }
    buffer[out] = 0;
    return chars;
}

int compareKeys(const uint8_t* a, std::size_t aMax, const uint8_t* b, std::size_t bMax) {
    std::size_t i = 0, j = 0;
    for (;;) {
        const bool aEnd = i >= aMax || a[i] == 0;
        const bool bEnd = j >= bMax || b[j] == 0;
        if (aEnd || bEnd) return aEnd == bEnd ? 0 : (aEnd ? -1 : 1);
        const Character x = characterAt(a, i, aMax), y = characterAt(b, j, bMax);
        if (int c = compareCharacters(x, y); c != 0) return c;
        i += x.bytes;
        j += y.bytes;
    }
}

int compareKeyCut(const uint8_t* key, std::size_t keyMax, const uint8_t* query, std::size_t queryMax,
                  int32_t queryChars) {
    std::size_t i = 0, j = 0;
    for (int32_t n = 0; n < queryChars; ++n) {
        const bool kEnd = i >= keyMax || key[i] == 0;
        const bool qEnd = j >= queryMax || query[j] == 0;
        // The query's end is tested first, so ending together counts as equal. For query AB, key
        // ABC gives 0, A gives -1 and AC gives 1.
        if (qEnd) return 0;
        if (kEnd) return -1;
        const Character x = characterAt(key, i, keyMax), y = characterAt(query, j, queryMax);
        if (int c = compareCharacters(x, y); c != 0) return c;
        i += x.bytes;
        j += y.bytes;
    }
    return 0;
}

int32_t keyCharacters(const uint8_t* key, std::size_t max) {
    int32_t n = 0;
    // characterAt takes a second byte only below max, so i never passes max.
    for (std::size_t i = 0; i < max && key[i] != 0; ++n) i += characterAt(key, i, max).bytes;
    return n;
}

std::size_t firstCharacterBytes(const uint8_t* key, std::size_t max) {
    if (max == 0 || key[0] == 0) return 0;
    return characterAt(key, 0, max).bytes;
}

}  // namespace poiengine
