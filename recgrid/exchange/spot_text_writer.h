#pragma once
// The writers of the two spot text formats: the Torvek text spot format (versions 1.0 and 2.0)
// and the delimited spot text (tab- or comma-separated). Both formats are laid out in
// spot_text_reader.h, which owns their tables.
//
// Each writer appends whole lines (Shift-JIS, CR LF) to the stream and answers true; records'
// texts are UTF-8. A character Shift-JIS cannot hold is written as "?"; the spot line writers add
// how many were to *replaced when given, so that the user can be told. Callers write into a
// temporary file that replaces the target only when complete (framework::FileStream, Replace).
#include "recgrid/exchange/spot_text_format_ids.h"

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>

namespace reclib {
class CMwdbSpotObject;
}

namespace recgrid {

// The five header lines; format picks the version text ("1.0" or "2.0").
bool WriteVersionedHeader(std::ostream& file, TextFormat format, int32_t spotCount);
// The spot line of record with serial number index + 1; version 1.0 writes coordinates in 1/10
// arc second, 2.0 in 1/256.
bool WriteVersionedSpotLine(std::ostream& file, TextFormat format, int32_t index, const reclib::CMwdbSpotObject& record,
                            std::size_t* replaced = nullptr);
// The title row of the 46 columns; separator '\t' or ','.
bool WriteDelimitedTitle(std::ostream& file, char separator);
// One spot line; unit256 false writes coordinates in 1/10 arc second.
bool WriteDelimitedSpotLine(std::ostream& file, bool unit256, const reclib::CMwdbSpotObject& record, char separator,
                            std::size_t* replaced = nullptr);

// Every CR LF becomes "<CR>".
std::string EscapeLineBreaks(const std::string& text);
// "" stays ""; otherwise the text in double quotes, a quote inside doubled, CR LF as a lone CR.
std::string QuoteText(const std::string& text);

}  // namespace recgrid
