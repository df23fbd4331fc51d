#pragma once
// The searches of the address directory: an address text matched level by level against the tree
// (prefecture, municipality, town area, first and second number), the same over the readings, and
// postal codes. Each fills a new search result root and reports through the host's callback.
//
// The text the user typed reaches SQL only as bound values, and "%", "_" and "[" in it match
// themselves.
#include "appservices/spot_directory.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace streetdir {

class StreetDirectory;

enum class TextKind { Address, Reading };

// The text as a search reads it: ASCII spaces, TABs, LFs and full-width spaces removed; then, for an
// address, "ヶ" and "ｹ" read as "ケ", and for a reading everything in full-width katakana (half-width
// kana joined with their sound marks).
std::string prepareSearchText(std::string_view text, TextKind kind);
// A text an address or reading search refuses before it reports anything: empty, 256 bytes or more
// in code page 932, or beginning with an ASCII or full-width digit (kanji numerals are names).
bool refusedSearchText(std::string_view prepared);

// The length in bytes of the prefecture name (or reading) the text begins with; 0 for none.
std::size_t prefecturePrefix(std::string_view text, TextKind kind);
// The municipality candidates in the order they are tried: the text up to each split point, the
// last split point first, then the whole text. Split points follow 市, 区, 郡, 町 and 村 in an
// address, and シ, ク, マチ, ソン, グン, ムラ and チョウ in a reading.
std::vector<std::string> municipalityCandidates(std::string_view text, TextKind kind);

struct TownCandidate {
    std::string text;
    std::size_t end = 0;  // the byte position of the text where the rest after this town area starts
};
// The town-area candidates in the order they are tried, the skipped ones left out.
std::vector<TownCandidate> townCandidates(std::string_view text, TextKind kind);

// Address or reading search into `result` (a new search result root). E_FAIL for a refused text,
// before any report; otherwise S_OK, the outcome in the callback and the result's entries.
com::HRESULT searchAddress(StreetDirectory& result, std::string_view text, TextKind kind,
                           spotdir::ISpotSearchStatusCallback* callback);
// Postal code search: seven digits (of any of the three digit sets, other characters ignored) list
// the points of that code; any other count is refused with code 8. Always S_OK.
com::HRESULT searchPostalCode(StreetDirectory& result, std::string_view text,
                              spotdir::ISpotSearchStatusCallback* callback);

}  // namespace streetdir
