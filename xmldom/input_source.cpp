/*
 * Turns bytes or 16-bit text into characters, with one decoded ahead and the line, column and
 * first error position kept. A source is detected, given an encoding and rewound, which decodes
 * the first character into the lookahead; each step then moves the lookahead into the current
 * character and decodes a new one. ReadChar goes through DecodeFolded and DecodeChar, while
 * ReadRun and StepInWindow take the same step straight from the bytes between cursor_ and limit_
 * and stop where that window cannot settle a character. Both ways share the same fields, so a
 * caller can fall back to ReadChar at such a point. File sources refill the window, memory sources
 * span everything with it, and string sources leave it null and supply their own DecodeChar.
 */
#include "xmldom/input_source.h"

#include <sys/stat.h>

#include <algorithm>

#include "xmldom/encoding.h"
#include "xmldom/path.h"

namespace uDOX {
namespace {

// Handed out in place of a malformed character so that a step still has something to deliver; the
// error flag, not this value, tells that the input was bad.
constexpr char16_t kReplacement = 0xFFFD;
// The bytes of a file at hand at once. Small enough to stay in the first-level cache while the
// scanner walks it, and to weigh nothing beside the tree a load builds; larger windows save only
// a few reads per megabyte.
constexpr std::size_t kFileBuffer = 16 * 1024;

// True when every ASCII byte of Shift_JIS text is the character it stands for.
bool ShiftJisKeepsAscii() {
    // Worked out on the first call and kept. A single differing entry makes the answer false, and
    // PeekBytes then refuses Shift_JIS text altogether.
    static const bool same = [] {
        const char16_t* table = encoding::ShiftJisToUnicode();
        for (char16_t b = 1; b < 0x80; ++b)
            if (table[b] != b) return false;
        return true;
    }();
    return same;
}

// The character at `p` of a UTF-8 (`shiftJis` null) or Shift_JIS window, and where the next one
// starts. Every byte of it must be in the window with one more after it: then no read past the
// end can have happened, and the decoder's end checks and refills are not needed. Anything else
// (a CR to fold, a surrogate pair, a byte that is no text of the encoding) answers false and is
// left to the decoder.
inline bool DecodeInWindow(const uint8_t* p, const uint8_t* limit, const char16_t* shiftJis, char16_t& next,
                           const uint8_t*& after) {
    // Read without a check, so callers must ensure that `p` is below `limit`.
    uint8_t b = *p;
    if (b < 0x80) {
        if (!IsPlainAsciiByte(b)) return false;
        next = shiftJis ? shiftJis[b] : b;
        after = p + 1;
    } else if (!shiftJis) {
        // Leads C0 and C1 could only start overlong forms, so the range begins at C2. Bytes C3 A9
        // give 3 << 6 | 0x29 = U+00E9.
        if (b >= 0xC2 && b <= 0xDF) {
            after = p + 2;
            if (after >= limit || (p[1] & 0xC0) != 0x80) return false;
            next = static_cast<char16_t>((b & 0x1F) << 6 | (p[1] & 0x3F));
        } else if (b >= 0xE0 && b <= 0xEF) {
            after = p + 3;
            if (after >= limit || (p[1] & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80) return false;
            next = static_cast<char16_t>((b & 0x0F) << 12 | (p[1] & 0x3F) << 6 | (p[2] & 0x3F));
            // E3 81 82 gives 0x3000 | 0x40 | 0x02 = U+3042 and passes. E0 80 80 gives 0, below
            // 0x800, and is refused as overlong; encoded surrogates and U+FFFE or U+FFFF are
            // refused too, so that the decoder reports them.
            if (next < 0x800 || (next >= 0xD800 && next <= 0xDFFF) || next >= 0xFFFE) return false;
        } else {
            return false;
        }
    } else if (encoding::IsShiftJisLead(b)) {
        after = p + 2;
        if (after >= limit) return false;
        // The table is indexed by the whole code: bytes 82 A0 look up entry 0x82A0.
        next = shiftJis[b << 8 | p[1]];
    } else {
        next = shiftJis[b];
        after = p + 1;
    }
    // A zero from the table means the code has no entry, which the decoder has to report with its
    // position.
    return after < limit && (next != 0 || (b == 0 && after == p + 1));
}

}  // namespace

// ---- Base ----

const DOMString& InputSource::GetEncodingName() const { return EncodingName(encoding_); }

bool InputSource::SetEncodingName(const DOMString& name) { return EncodingFromName(name, encoding_); }

void InputSource::SetError() {
    // The first error wins; later ones must not move the remembered place.
    if (error_) return;
    error_ = true;
    // The decoder is reading the character after the current one, whose column is counted only
    // once it is delivered: the place is the one after the current character's.
    if (current_ == u'\n') {
        errorLine_ = line_ + 1;
        errorColumn_ = 1;
    } else {
        errorLine_ = line_;
        // While the third character is decoded the second is already current but column_ still
        // says 1, so 1 + 2 gives column 3. With nothing delivered yet, the failing character is
        // the first one, at column 1.
        errorColumn_ = current_ == 0 && column_ == 0 ? 1 : column_ + 2;
    }
}

// Leaves encoding_, bom_ and the window alone: the first two were chosen before the rewind, and
// each Rewind places the window itself. Column 0 is right because the first ReadChar raises it to
// 1.
void InputSource::ResetReading() {
    shiftState_ = 0;
    end_ = 0;
    lastAhead_ = 0;
    current_ = 0;
    lookahead_ = 0;
    line_ = 1;
    column_ = 0;
    carriageReturn_ = 0;
    pendingLow_ = 0;
    wantLow_ = false;
    shiftJis_ = encoding::ShiftJisToUnicode();
    shiftJisKeepsAscii_ = ShiftJisKeepsAscii();
    error_ = false;
    errorLine_ = errorColumn_ = 0;
}

char16_t InputSource::ReadChar(char16_t& out) {
    if (end_) {
        out = current_;
        return current_;
    }
    // The line is counted on leaving the LF, not on reaching it, so an LF still has a column on
    // the line it ends.
    if (current_ == u'\n') {
        column_ = 0;
        ++line_;
    }
    current_ = lookahead_;
    // The end shows one step late. For "ab" the second call delivers b, runs past the bytes and
    // sets lastAhead_; the third delivers the decoder's 0 and sets end_.
    if (StreamEnded()) {
        end_ = 1;
        out = current_;
        return current_;
    }
    lookahead_ = DecodeFolded();
    if (StreamEnded()) lastAhead_ = 1;
    ++column_;
    out = current_;
    return current_;
}

std::size_t InputSource::ReadRun(const AsciiSet& accept, DOMString& out, int32_t& line, int32_t& column) {
    const bool utf8 = encoding_ == 2;
    // Zero steps sends the caller to ReadChar, which handles every encoding. A waiting low
    // surrogate must be delivered before any further byte is decoded.
    if (end_ || pendingLow_ || (!utf8 && encoding_ != 13) || cursor_ == nullptr) return 0;
    const uint8_t* p = cursor_;
    // An LF right after a folded CR belongs to that CR and must be swallowed by DecodeFolded. Only
    // the first byte needs this test, since no CR is passed in this loop.
    if (p >= limit_ || (carriageReturn_ && *p == '\n')) return 0;
    const char16_t* shiftJis = utf8 ? nullptr : shiftJis_ ? shiftJis_ : encoding::ShiftJisToUnicode();
    // The position is kept in locals and written back once at the end, so a run of no steps leaves
    // the source untouched.
    char16_t current = current_;
    char16_t ahead = lookahead_;
    int32_t atLine = line_;
    int32_t atColumn = column_;
    int32_t lastLine = 0;
    int32_t lastColumn = 0;
    std::size_t steps = 0;
    // Characters passed over gather here before they join `out` in one append.
    constexpr std::size_t kGather = 256;
    char16_t gathered[kGather];
    std::size_t count = 0;
    while (accept.Has(current)) {
        // Most of a document is ASCII between line ends: such stretches take a short loop with
        // no decoding and no line counting, the column moving on once for the whole stretch.
        const uint8_t* stretch = p;
        // Two bounds at once: a byte must remain in the window after the last one taken, and the
        // stretch must fit into what is left of `gathered`.
        const uint8_t* stop = p + std::min(static_cast<std::size_t>(limit_ - 1 - p), kGather - count);
        while (p < stop) {
            uint8_t b = *p;
            // A current LF ends the stretch because passing it changes the line, which this loop
            // does not track.
            if (!IsPlainAsciiByte(b) || current == u'\n' || !accept.Has(current)) break;
            char16_t next = utf8 ? b : shiftJis[b];
            if (next == 0 && b != 0) break;
            gathered[count++] = current;
            current = ahead;
            ahead = next;
            ++p;
        }
        if (p != stretch) {
            auto passed = static_cast<int32_t>(p - stretch);
            steps += static_cast<std::size_t>(passed);
            lastLine = atLine;
            atColumn += passed;
            // Starting at column 5 and passing 3 characters covers columns 5, 6 and 7; the current
            // one is then at 8, and 7 is reported.
            lastColumn = atColumn - 1;
            // The stretch changed the current character after the outer test, so it must be tested
            // again before the step below passes it.
            if (!accept.Has(current)) break;
        }
        // Emptied here so that the single character stored below always has room.
        if (count == kGather) {
            out.append(gathered, count);
            count = 0;
        }
        // Decode the character that comes after the one ahead; anything the window cannot
        // settle alone is left to the decoder.
        char16_t next;
        const uint8_t* after;
        if (!DecodeInWindow(p, limit_, shiftJis, next, after)) break;
        // Taken before a line end moves the count, since the caller wants the place of the
        // character being passed, not of the one after it.
        lastLine = atLine;
        lastColumn = atColumn;
        if (current == u'\n') {
            atColumn = 0;
            ++atLine;
        }
        ++atColumn;
        gathered[count++] = current;
        current = ahead;
        ahead = next;
        p = after;
        ++steps;
    }
    // `out`, `line` and `column` stay as the caller had them when nothing was passed.
    if (steps == 0) return 0;
    out.append(gathered, count);
    line = lastLine;
    column = lastColumn;
    cursor_ = p;
    current_ = current;
    lookahead_ = ahead;
    line_ = atLine;
    column_ = atColumn;
    carriageReturn_ = 0;
    return steps;
}

// Tests the same conditions as ReadRun and decodes before changing any field, so a false answer
// leaves ReadChar able to take the very same step.
bool InputSource::StepInWindow() {
    const bool utf8 = encoding_ == 2;
    if (end_ || pendingLow_ || (!utf8 && encoding_ != 13) || cursor_ == nullptr) return false;
    const uint8_t* p = cursor_;
    if (p >= limit_ || (carriageReturn_ && *p == '\n')) return false;
    const char16_t* shiftJis = utf8 ? nullptr : shiftJis_ ? shiftJis_ : encoding::ShiftJisToUnicode();
    char16_t next;
    const uint8_t* after;
    if (!DecodeInWindow(p, limit_, shiftJis, next, after)) return false;
    if (current_ == u'\n') {
        column_ = 0;
        ++line_;
    }
    current_ = lookahead_;
    lookahead_ = next;
    cursor_ = after;
    ++column_;
    carriageReturn_ = 0;
    return true;
}

// Decodes the new current character first, as only that tells where the one ahead begins. If
// either fails, no field has changed.
bool InputSource::SkipToDecoding(const uint8_t* at, int32_t lines, int32_t column) {
    char16_t current;
    const uint8_t* after;
    return DecodeAt(at, current, after) && Settle(current, after, lines, column);
}

// `lines` is added while `column` replaces the old value, because the caller counted both over the
// bytes it skipped. carriageReturn_ needs no reset: PeekBytes, which must come first, refuses
// while it is set.
bool InputSource::Settle(char16_t current, const uint8_t* aheadAt, int32_t lines, int32_t column) {
    char16_t ahead;
    const uint8_t* after;
    if (!DecodeAt(aheadAt, ahead, after)) return false;
    current_ = current;
    lookahead_ = ahead;
    cursor_ = after;
    line_ += lines;
    column_ = column;
    return true;
}

// Any code other than 2 is decoded as Shift_JIS, so the caller must already know that the source
// is one of the two. The bound on `p` is tested here because the inline part skips its own work
// near the window's end.
bool InputSource::DecodeOutOfLine(const uint8_t* p, char16_t& c, const uint8_t*& after) const {
    const char16_t* shiftJis = encoding_ == 2 ? nullptr : shiftJis_ ? shiftJis_ : encoding::ShiftJisToUnicode();
    return p < limit_ && DecodeInWindow(p, limit_, shiftJis, c, after);
}

// pendingLow_, wantLow_, end_ and the error fields are left out because the quick steps do not
// change them. A ReadChar after the mark may change them, and may refill the window under the
// stored cursor.
InputSource::Mark InputSource::MarkReading() const {
    return Mark{cursor_, current_, lookahead_, line_, column_, carriageReturn_};
}

void InputSource::ReturnTo(const Mark& mark) {
    cursor_ = mark.cursor;
    current_ = mark.current;
    lookahead_ = mark.lookahead;
    line_ = mark.line;
    column_ = mark.column;
    carriageReturn_ = mark.carriageReturn;
}

char16_t InputSource::DecodeFolded() {
    while (true) {
        char16_t c;
        // Most characters of a document are single bytes in its window; they are taken here
        // without the decoder's virtual call.
        if (cursor_ < limit_ && *cursor_ < 0x80 && !pendingLow_ &&
            (encoding_ == 2 || encoding_ == 13)) {  // UTF-8, Shift_JIS
            uint8_t b = *cursor_++;
            c = encoding_ == 2 ? b : FromShiftJis(b, true);
        } else {
            c = DecodeChar();
        }
        // A CR is answered as LF at once, without looking at what follows; the flag makes the next
        // call skip an LF. So CR LF gives one LF, and CR CR LF gives two.
        if (c == u'\r') {
            // With dropping, "a CR b" reads as "ab", and in CR LF the LF itself is delivered.
            if (DropsCarriageReturn()) continue;
            carriageReturn_ = 1;
            return u'\n';
        }
        if (c == u'\n' && carriageReturn_) {
            carriageReturn_ = 0;
            continue;
        }
        carriageReturn_ = 0;
        // Characters XML does not allow anywhere. The decoders answer 0 at the end of the bytes,
        // which is no character of the text.
        if (c < 0x20) {
            // A zero counts as a forbidden control character only while bytes remain; at the end
            // of the stream it is the decoder's end sign.
            if (c != u'\t' && c != u'\n' && !StreamEnded()) SetError();
        } else if (c >= 0xD800) {
            // A low surrogate must come exactly when the character before was a high one: a low
            // one alone and two high ones in a row both fail the comparison.
            if (c >= 0xFFFE || (c >= 0xDC00 && c <= 0xDFFF) != wantLow_) SetError();
            wantLow_ = c >= 0xD800 && c <= 0xDBFF;
            return c;
        }
        // Reached by characters below U+D800 and by the end of the text, either of which leaves a
        // preceding high surrogate without its other half.
        if (wantLow_) SetError();
        return c;
    }
}

// Consumes up to four bytes, so a Rewind must follow before reading; bom_ then tells it how many
// bytes to skip. Code 0 is UTF-16 with the high byte first, 1 with the low byte first, 2 UTF-8.
int32_t InputSource::DetectEncoding() {
    uint8_t b[4] = {};
    std::size_t got = ReadBytes(b, 4);
    bom_ = 0;
    if (got >= 2 && b[0] == 0xFF && b[1] == 0xFE) {
        bom_ = 2;
        return 1;
    }
    if (got >= 2 && b[0] == 0xFE && b[1] == 0xFF) {
        bom_ = 2;
        return 0;
    }
    if (got >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
        bom_ = 3;  // UTF-8, as written by tools that mark it
        return 2;
    }
    // The count matters because unread places in `b` are zero: the three bytes 3C 00 3F alone
    // would otherwise match this pattern.
    if (got == 4 && b[0] == 0x3C && b[1] == 0x00 && b[2] == 0x3F && b[3] == 0x00) return 1;
    if (got == 4 && b[0] == 0x00 && b[1] == 0x3C && b[2] == 0x00 && b[3] == 0x3F) return 0;
    return 2;
}

// Shared by the Japanese decoders, which convert their codes to Shift_JIS first. They pass `valid`
// as false for a sequence already known to be broken, and `code` is then ignored.
char16_t InputSource::FromShiftJis(uint16_t code, bool valid) {
    char16_t unit = valid ? encoding::ShiftJisToUnicode()[code] : 0;
    if (!valid || (unit == 0 && code != 0)) {
        SetError();
        return kReplacement;
    }
    return unit;
}

char16_t InputSource::DecodeChar() {
    // The second half of a pair was decoded together with the first, so it goes out before more
    // bytes are read.
    if (pendingLow_) {
        char16_t low = pendingLow_;
        pendingLow_ = 0;
        return low;
    }
    switch (encoding_) {
    case 0:
    case 1:
        while (true) {
            uint8_t first, second;
            if (!NextByte(first)) return 0;
            if (!NextByte(second)) {
                SetError();  // half a unit
                return kReplacement;
            }
            char16_t unit = encoding_ == 0 ? static_cast<char16_t>(first << 8 | second)
                                           : static_cast<char16_t>(second << 8 | first);
            // U+FEFF is skipped wherever it stands in UTF-16 text, not just at the start.
            if (unit != 0xFEFF) return unit;
        }
    case 3: case 4: case 5: case 6: case 7: case 8: case 9: case 10: case 11: {
        uint8_t b;
        if (!NextByte(b)) return 0;
        if (b < 0x20) return b;
        // Codes 3 to 11 select tables 1 to 9. A byte without an entry becomes "?" and raises no
        // error, unlike in the Japanese encodings.
        char16_t unit = encoding::IsoToUnicode(encoding_ - 2, b);
        return unit ? unit : u'?';
    }
    case 12:
        return DecodeIso2022Jp();
    case 13: {
        uint8_t lead, trail;
        if (!NextByte(lead)) return 0;
        if (!encoding::IsShiftJisLead(lead)) return FromShiftJis(lead, true);
        // Read in a statement of its own: C++ does not fix the order in which arguments are
        // evaluated, so `trail` might otherwise be used before it is filled.
        bool complete = NextByte(trail);
        return FromShiftJis(static_cast<uint16_t>(lead << 8 | trail), complete);
    }
    case 14:
        return DecodeEucJp();
    default:
        return DecodeUtf8();
    }
}

char16_t InputSource::DecodeUtf8() {
    uint8_t lead;
    if (!NextByte(lead)) return 0;
    if (lead < 0x80) return lead;
    int follow;
    // `least` is the smallest code point that needs this many bytes; a smaller result means an
    // overlong form.
    char32_t cp, least;
    if (lead >= 0xC2 && lead <= 0xDF) {
        follow = 1, cp = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        follow = 2, cp = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        follow = 3, cp = lead & 0x07, least = 0x10000;
    } else {
        SetError();  // a stray continuation byte, an overlong lead or no lead of UTF-8 at all
        return kReplacement;
    }
    for (int i = 0; i < follow; ++i) {
        uint8_t b;
        if (!NextByte(b) || (b & 0xC0) != 0x80) {
            SetError();
            return kReplacement;
        }
        cp = cp << 6 | (b & 0x3F);
    }
    // F0 80 80 80 gives 0, below 0x10000, and F4 90 80 80 gives 0x110000, above the last code
    // point; both are refused.
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        SetError();
        return kReplacement;
    }
    if (cp < 0x10000) return static_cast<char16_t>(cp);
    // U+1F600 leaves 0xF600: its low ten bits, 0x200, make DE00, which waits in pendingLow_, and
    // the rest, 0x3D, makes D83D, which is answered now.
    cp -= 0x10000;
    pendingLow_ = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    return static_cast<char16_t>(0xD800 + (cp >> 10));
}

char16_t InputSource::DecodeIso2022Jp() {
    uint8_t b;
    if (!NextByte(b)) return 0;
    // An escape sequence changes how the bytes after it are read and yields no character itself.
    // The state lasts across calls until the next escape or a rewind. Input that ends inside the
    // sequence is noticed by the read after it.
    if (b == 0x1B) {
        uint8_t intermediate = 0, final = 0;
        NextByte(intermediate);
        NextByte(final);
        if (intermediate == '(')
            shiftState_ = final == 'B' ? 0 : 1;
        else
            shiftState_ = 2;
        if (!NextByte(b)) return 0;
    }
    // States 0 and 1 both deliver the byte as it is; only state 2 takes bytes in pairs.
    if (shiftState_ != 2) return b;
    uint8_t second;
    uint16_t code = 0;
    bool valid = NextByte(second) && encoding::JisToShiftJis(b, second, code);
    return FromShiftJis(code, valid);
}

char16_t InputSource::DecodeEucJp() {
    uint8_t first, second;
    if (!NextByte(first)) return 0;
    if (first < 0x80) return first;
    if (!NextByte(second)) return FromShiftJis(0, false);
    // After 8E the second byte is already a one-byte Shift_JIS code and needs no conversion, only
    // its range checked.
    if (first == 0x8E) return FromShiftJis(second, second >= 0xA1 && second <= 0xDF);
    if (first == 0x8F) {
        uint8_t third;
        // Read so that decoding would go on after the whole code, though the answer is an error
        // either way.
        NextByte(third);  // JIS X 0212: three bytes, and no table for them
        return FromShiftJis(0, false);
    }
    uint16_t code = 0;
    // Both bytes lose their top bit before conversion: B0 A1 becomes 30 21.
    bool valid = first >= 0xA1 && first <= 0xFE && second >= 0xA1 && second <= 0xFE &&
                 encoding::JisToShiftJis(first & 0x7F, second & 0x7F, code);
    return FromShiftJis(code, valid);
}

// ---- File source ----

FileInputSource::FileInputSource() = default;

// If Open throws here the destructor does not run, so Open itself must close whatever it opened.
FileInputSource::FileInputSource(const DOMString& path) { Open(path); }

FileInputSource::~FileInputSource() { Close(); }

void FileInputSource::Open(const DOMString& path) {
    path_ = NormalizeSeparators(path);
    // Replacing an open handle would lose it, so Close has to come first.
    if (file_) throw UDOXStreamException(1);
    std::optional<std::string> native = ToFileSystemPath(path_);
    if (!native) throw UDOXStreamException(1);
    std::FILE* file = std::fopen(native->c_str(), "rb");
    if (!file) throw UDOXStreamException(1);
    struct stat info;
    // On POSIX systems fopen can open a directory for reading, so the kind of file is checked
    // separately.
    if (fstat(fileno(file), &info) != 0 || S_ISDIR(info.st_mode)) {
        std::fclose(file);
        throw UDOXStreamException(1);
    }
    // Stored only once every check has passed; a failed Open leaves the source closed.
    file_ = file;
    buffer_.resize(kFileBuffer);
    cursor_ = limit_ = nullptr;
    eof_ = false;
}

void FileInputSource::Close() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    cursor_ = limit_ = nullptr;  // a closed file has no bytes at hand
}

// Overwrites the buffer, so pointers into the old window no longer mean the same bytes. A closed
// file, the end and a failed read all leave the window empty and answer false.
bool FileInputSource::Fill() {
    cursor_ = limit_ = buffer_.data();
    if (!file_) return false;
    limit_ += std::fread(buffer_.data(), 1, buffer_.size(), file_);
    return limit_ > cursor_;
}

uint8_t FileInputSource::ReadByte() {
    // eof_ is set by the attempt to read past the last byte, not by taking that byte; ReadChar
    // relies on this to deliver the final character before the end.
    if (cursor_ == limit_ && !Fill()) {
        eof_ = true;
        return 0;
    }
    return *cursor_++;
}

std::size_t FileInputSource::ReadBytes(uint8_t* out, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        // A request larger than the window is served over several refills; a short answer means
        // the file ended.
        if (cursor_ == limit_ && !Fill()) {
            eof_ = true;
            break;
        }
        std::size_t n = std::min(count - done, static_cast<std::size_t>(limit_ - cursor_));
        std::copy_n(cursor_, n, out + done);
        cursor_ += n;
        done += n;
    }
    return done;
}

bool FileInputSource::AtEndOfStream() const { return eof_ || !file_; }

void FileInputSource::Rewind() {
    ResetReading();
    eof_ = false;
    // The bytes at hand belong to the old file position and must be dropped before Fill reads from
    // the new one.
    cursor_ = limit_ = nullptr;
    if (!file_ || std::fseek(file_, bom_, SEEK_SET) != 0) {
        end_ = 1;
        return;
    }
    // Filling here tells an empty text apart at once, so AtEnd is true before any ReadChar.
    if (!Fill()) {  // nothing to read
        eof_ = true;
        end_ = 1;
        return;
    }
    current_ = 0;
    lookahead_ = DecodeFolded();
}

int32_t FileInputSource::DetectEncoding() {
    if (file_ && std::fseek(file_, 0, SEEK_SET) == 0) {
        // Emptying the window makes the sniffing read from the start of the file instead of from
        // bytes left over.
        cursor_ = limit_ = nullptr;
        eof_ = false;
    }
    return InputSource::DetectEncoding();
}

bool FileInputSource::GetSystemId(DOMString& id) const {
    id = path_;
    return true;
}

bool FileInputSource::GetBaseDirectory(DOMString& directory) const {
    directory = DirectoryOf(path_);
    return true;
}

// ---- String source ----

StringInputSource::StringInputSource(const DOMString& text) : text_(text) {}

// The current character and the lookahead still come from the old text until Rewind is called.
void StringInputSource::SetText(const DOMString& text) {
    text_ = text;
    position_ = 0;
}

char16_t StringInputSource::DecodeChar() {
    if (position_ < text_.size()) return text_[position_++];
    // One past the size marks a read beyond the text. For "ab" the position is 2 once both are
    // taken, which is not yet the end, and 3 after the next read.
    position_ = text_.size() + 1;
    return 0;
}

void StringInputSource::Rewind() {
    ResetReading();
    position_ = 0;
    if (text_.empty()) {
        end_ = 1;
        return;
    }
    current_ = 0;
    lookahead_ = DecodeFolded();
}

bool StringInputSource::GetSystemId(DOMString&) const { return false; }
bool StringInputSource::GetBaseDirectory(DOMString&) const { return false; }
// The code does not affect reading, as DecodeChar here takes 16-bit units directly from the text.
int32_t StringInputSource::DetectEncoding() { return 1; }
bool StringInputSource::AtEndOfStream() const { return position_ > text_.size(); }
std::size_t StringInputSource::ReadBytes(uint8_t*, std::size_t) { return 0; }
uint8_t StringInputSource::ReadByte() { return 0; }

// ---- Memory source ----

MemoryInputSource::MemoryInputSource(std::string bytes) : bytes_(std::move(bytes)) { SetPosition(0); }

void MemoryInputSource::SetPosition(std::size_t position) {
    const uint8_t* data = reinterpret_cast<const uint8_t*>(bytes_.data());
    // Clamped so that a position beyond the bytes gives an empty window instead of a pointer
    // outside the string.
    cursor_ = data + std::min(position, bytes_.size());
    limit_ = data + bytes_.size();
}

void MemoryInputSource::Rewind() {
    ResetReading();
    eof_ = false;
    SetPosition(bom_);
    // A source that is empty or holds nothing but its byte-order mark has no first character to
    // decode.
    if (bom_ >= bytes_.size()) {
        end_ = 1;
        return;
    }
    current_ = 0;
    lookahead_ = DecodeFolded();
}

bool MemoryInputSource::GetSystemId(DOMString&) const { return false; }
bool MemoryInputSource::GetBaseDirectory(DOMString&) const { return false; }

int32_t MemoryInputSource::DetectEncoding() {
    // Goes back to the first byte, so detection also works after reading has begun.
    SetPosition(0);
    eof_ = false;
    return InputSource::DetectEncoding();
}

std::size_t MemoryInputSource::ReadBytes(uint8_t* buffer, std::size_t count) {
    std::size_t n = std::min(count, static_cast<std::size_t>(limit_ - cursor_));
    std::copy_n(cursor_, n, buffer);
    cursor_ += n;
    // Sniffing three bytes asks for four and sets this flag, which is why Rewind has to clear it.
    if (n < count) eof_ = true;
    return n;
}

uint8_t MemoryInputSource::ReadByte() {
    if (cursor_ >= limit_) {
        eof_ = true;
        return 0;
    }
    return *cursor_++;
}

// ---- Holder ----

void InputSourceSink::Attach(InputSource* source) {
    source_ = source;
    // Detection moves the reading position, so the source must be rewound before its first
    // ReadChar. A null source is simply stored.
    if (source) source->SetEncoding(source->DetectEncoding());
}

}  // namespace uDOX
