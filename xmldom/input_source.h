#pragma once
// What the parser reads: 16-bit characters with one character of lookahead, line and column
// counting and line-end folding, decoded from bytes by the library's encodings.
//
// Bytes that do not form a character of the source's encoding (broken UTF-8, Shift_JIS, EUC-JP
// or ISO-2022-JP codes without a table entry, EUC-JP three-byte codes), and characters XML does
// not allow anywhere (C0 controls other than tab, LF and CR; U+FFFE, U+FFFF; a surrogate without
// its other half), put the source into an error state that remembers the line and column; the
// scanner reports it and stops the parse.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "xmldom/dom_exception.h"
#include "xmldom/encoding.h"

namespace uDOX {

using DOMString = std::u16string;

// The characters a run of reading may pass over: ASCII ones by bit, and optionally every other
// character but U+FFFF (the scanner's end marker).
// A byte below 0x80 that stands for itself in a plain step: no CR (folded by the decoder) and
// no control character other than tab and LF (refused by it).
inline bool IsPlainAsciiByte(uint8_t b) { return b >= 0x20 ? b < 0x80 : (b == '\n' || b == '\t'); }

struct AsciiSet {
    uint64_t bits[2] = {0, 0};
    bool others = false;
    template <class Predicate>
    static AsciiSet Of(Predicate accept, bool others = false) {
        AsciiSet set;
        for (char16_t c = 0; c < 128; ++c)
            if (accept(c)) set.bits[c >> 6] |= uint64_t{1} << (c & 63);
        set.others = others;
        return set;
    }
    bool Has(char16_t c) const { return c < 128 ? (bits[c >> 6] >> (c & 63) & 1) != 0 : others && c != 0xFFFF; }
};

class InputSource {
public:
    InputSource() = default;
    InputSource(const InputSource&) = delete;
    InputSource& operator=(const InputSource&) = delete;
    virtual ~InputSource() = default;

    // Delivers the next character (also through `out`). A CR, or CR LF, reaches the caller as
    // one LF. Once the end flag is set, the last character keeps being delivered.
    char16_t ReadChar(char16_t& out);
    // Takes many ReadChar steps in one go, decoding straight from the window: while the current
    // character is in `accept` and the next one is a plain character of a UTF-8 or Shift_JIS
    // text in the window (no CR, no surrogate pair, nothing malformed), appends the current
    // character to `out` and reads on, exactly as ReadChar would. Answers the number of steps;
    // after at least one, `line` and `column` hold the position of the last character passed.
    std::size_t ReadRun(const AsciiSet& accept, DOMString& out, int32_t& line, int32_t& column);
    // One ReadChar step, taken inline, when the byte ahead is a plain ASCII character of a
    // UTF-8 or Shift_JIS window; false, with nothing read, otherwise.
    bool StepAscii() {
        if (end_ || pendingLow_ || cursor_ == nullptr || limit_ - cursor_ < 2) return false;
        uint8_t b = *cursor_;
        if (!IsPlainAsciiByte(b) || (carriageReturn_ && b == '\n')) return false;
        char16_t c = b;
        if (encoding_ == 13 && shiftJis_) {
            c = shiftJis_[b];
            if (c == 0 && b != 0) return false;
        } else if (encoding_ != 2) {
            return false;
        }
        if (current_ == u'\n') {
            column_ = 0;
            ++line_;
        }
        current_ = lookahead_;
        lookahead_ = c;
        ++cursor_;
        ++column_;
        carriageReturn_ = 0;
        return true;
    }
    // One ReadChar step decoded straight from the window, under the same conditions as a step
    // of ReadRun; false, with nothing read, when the step needs the decoder.
    bool StepInWindow();
    // The characters ahead as plain bytes: true when reading is plain (UTF-8, or Shift_JIS whose
    // ASCII bytes are the characters they stand for, nothing half-decoded, no CR being folded);
    // then the current character and the one ahead are followed by the bytes from `bytes` to
    // `end`, each byte below 0x80 other than CR being the character it stands for.
    bool PeekBytes(const uint8_t*& bytes, const uint8_t*& end) const {
        if (end_ || pendingLow_ || carriageReturn_ || cursor_ == nullptr) return false;
        if (encoding_ != 2 && (encoding_ != 13 || !shiftJisKeepsAscii_)) return false;
        bytes = cursor_;
        end = limit_;
        return true;
    }
    // `n` ReadChar steps, n >= 1, over the current character, the one ahead and the first n - 2
    // bytes PeekBytes answered, none of them anything but such a byte; false, with nothing read,
    // when the two characters after them cannot be decoded from the window alone. The caller
    // counted the line ends passed over (`lines`) and gives the column the steps end at.
    bool SkipPlain(std::size_t n, int32_t lines, int32_t column) {
        // Past one step the new current character is a byte of the window, as for SkipTo.
        if (n >= 2) return SkipTo(cursor_ + (n - 2), lines, column);
        return Settle(lookahead_, cursor_, lines, column);
    }
    // The same for steps that end where the character at `at`, a byte PeekBytes answered and the
    // start of a character, is the current one: the characters passed over were decoded by the
    // caller from the window, none of them a CR.
    bool SkipTo(const uint8_t* at, int32_t lines, int32_t column) {
        if ((encoding_ == 2 || shiftJisKeepsAscii_) && limit_ - at > 2 && IsPlainAsciiByte(at[0]) &&
            IsPlainAsciiByte(at[1])) {
            current_ = at[0];
            lookahead_ = at[1];
            cursor_ = at + 2;
            line_ += lines;
            column_ = column;
            return true;
        }
        return SkipToDecoding(at, lines, column);
    }
    // The character at `p` of the window and where the next one starts, when the window alone
    // settles it (no CR, no surrogate pair, nothing malformed); false otherwise.
    bool DecodeAt(const uint8_t* p, char16_t& c, const uint8_t*& after) const {
        // Japanese text is mostly characters of two Shift_JIS bytes or three UTF-8 bytes: those
        // are taken inline.
        if (limit_ - p > 3) {
            const uint8_t b = *p;
            if (encoding_ == 13) {
                if (shiftJis_ && encoding::IsShiftJisLead(b)) {
                    c = shiftJis_[b << 8 | p[1]];
                    after = p + 2;
                    if (c != 0) return true;
                }
            } else if (encoding_ == 2 && (b & 0xF0) == 0xE0 && (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80) {
                c = static_cast<char16_t>((b & 0x0F) << 12 | (p[1] & 0x3F) << 6 | (p[2] & 0x3F));
                after = p + 3;
                if (c >= 0x800 && (c < 0xD800 || c > 0xDFFF) && c < 0xFFFE) return true;
            }
        }
        return DecodeOutOfLine(p, c, after);
    }
    // Where reading stands, to take back steps of StepAscii, StepInWindow and ReadRun: they never
    // refill the window or meet an error, so the bytes a mark points at stay where they are.
    struct Mark {
        const uint8_t* cursor;
        char16_t current;
        char16_t lookahead;
        int32_t line;
        int32_t column;
        uint8_t carriageReturn;
    };
    Mark MarkReading() const;
    void ReturnTo(const Mark& mark);
    int32_t GetEncoding() const { return encoding_; }
    // Stored as given, without range check.
    void SetEncoding(int32_t code) { encoding_ = code; }
    const DOMString& GetEncodingName() const;
    bool SetEncodingName(const DOMString& name);
    // One 16-bit unit decoded from the source's bytes by its encoding.
    virtual char16_t DecodeChar();
    // Prepares reading from the start; call after choosing the encoding.
    virtual void Rewind() = 0;
    virtual bool GetSystemId(DOMString& id) const = 0;
    virtual bool GetBaseDirectory(DOMString& directory) const = 0;
    // Sniffs a byte-order mark or "<?" in UTF-16; answers the encoding code to use.
    virtual int32_t DetectEncoding();
    // True once a read has run past the last byte.
    virtual bool AtEndOfStream() const = 0;
    virtual std::size_t ReadBytes(uint8_t* buffer, std::size_t count) = 0;
    virtual uint8_t ReadByte() = 0;

    bool AtEnd() const { return end_ != 0; }
    bool LastAhead() const { return lastAhead_ != 0; }
    char16_t GetCurrent() const { return current_; }
    char16_t GetLookahead() const { return lookahead_; }
    int32_t GetLine() const { return line_; }
    int32_t GetColumn() const { return column_; }
    bool HasByteOrderMark() const { return bom_ != 0; }
    int32_t GetShiftState() const { return shiftState_; }

    // Malformed input seen; where it was.
    bool HasError() const { return error_; }
    int32_t GetErrorLine() const { return errorLine_; }
    int32_t GetErrorColumn() const { return errorColumn_; }

protected:
    // The next character with CRs folded; sources that drop a CR instead of turning it into LF
    // say so through DropsCarriageReturn.
    char16_t DecodeFolded();
    virtual bool DropsCarriageReturn() const { return false; }
    void SetError();
    void ResetReading();

    // The bytes a source has at hand: the decoders take them from here without a virtual call
    // per byte, and call ReadByte only when the window is used up.
    const uint8_t* cursor_ = nullptr;
    const uint8_t* limit_ = nullptr;

    uint8_t bom_ = 0;  // length of the byte-order mark read before the text
    int32_t encoding_ = 2;
    int32_t shiftState_ = 0;
    uint8_t end_ = 0;
    uint8_t lastAhead_ = 0;
    char16_t current_ = 0;
    char16_t lookahead_ = 0;
    int32_t line_ = 1;
    int32_t column_ = 0;
    uint8_t carriageReturn_ = 0;

private:
    // AtEndOfStream without a virtual call while the window still holds bytes: no read can have
    // run past the end then.
    bool StreamEnded() const { return cursor_ < limit_ ? false : AtEndOfStream(); }
    // The next byte; false, with nothing read, once the bytes are over.
    bool NextByte(uint8_t& byte) {
        if (cursor_ < limit_) {
            byte = *cursor_++;
            return true;
        }
        byte = ReadByte();
        return !AtEndOfStream();
    }
    bool DecodeOutOfLine(const uint8_t* p, char16_t& c, const uint8_t*& after) const;
    bool SkipToDecoding(const uint8_t* at, int32_t lines, int32_t column);
    // Ends steps with `current` as the current character and the one decoded at `aheadAt` ahead.
    bool Settle(char16_t current, const uint8_t* aheadAt, int32_t lines, int32_t column);
    char16_t DecodeUtf8();
    char16_t DecodeIso2022Jp();
    char16_t DecodeEucJp();
    char16_t FromShiftJis(uint16_t code, bool valid);

    const char16_t* shiftJis_ = nullptr;  // the Shift_JIS table, for the inline step
    bool shiftJisKeepsAscii_ = false;     // its ASCII bytes are the characters they stand for
    char16_t pendingLow_ = 0;  // second half of a surrogate pair decoded from UTF-8
    bool wantLow_ = false;     // the last character was the first half of a surrogate pair
    bool error_ = false;
    int32_t errorLine_ = 0;
    int32_t errorColumn_ = 0;
};

// A named file read in binary mode.
class FileInputSource : public InputSource {
public:
    // Opens the file; throws UDOXStreamException 1 when it cannot be opened.
    explicit FileInputSource(const DOMString& path);
    // Without a path: Open is called afterwards.
    FileInputSource();
    ~FileInputSource() override;

    // Stores the path (backslashes read as "/") and opens the file for binary reading; throws
    // UDOXStreamException 1 when the path does not convert or the file does not open, and when
    // a file is already open.
    void Open(const DOMString& path);
    void Close();

    void Rewind() override;
    bool GetSystemId(DOMString& id) const override;
    bool GetBaseDirectory(DOMString& directory) const override;
    // Sniffs the first bytes of the file, wherever reading stands.
    int32_t DetectEncoding() override;
    bool AtEndOfStream() const override;
    std::size_t ReadBytes(uint8_t* buffer, std::size_t count) override;
    uint8_t ReadByte() override;

private:
    bool Fill();
    DOMString path_;
    std::FILE* file_ = nullptr;
    std::vector<uint8_t> buffer_;  // the window's bytes
    bool eof_ = false;
};

// A wide string held in memory. A lone CR in the text is dropped.
class StringInputSource : public InputSource {
public:
    explicit StringInputSource(const DOMString& text = DOMString());
    void SetText(const DOMString& text);

    char16_t DecodeChar() override;
    void Rewind() override;
    bool GetSystemId(DOMString& id) const override;
    bool GetBaseDirectory(DOMString& directory) const override;
    int32_t DetectEncoding() override;
    bool AtEndOfStream() const override;
    std::size_t ReadBytes(uint8_t* buffer, std::size_t count) override;
    uint8_t ReadByte() override;

protected:
    bool DropsCarriageReturn() const override { return true; }

private:
    DOMString text_;
    std::size_t position_ = 0;
};

// Bytes held in memory (a web answer, for instance); read like a file without a name.
class MemoryInputSource : public InputSource {
public:
    explicit MemoryInputSource(std::string bytes);

    void Rewind() override;
    bool GetSystemId(DOMString& id) const override;
    bool GetBaseDirectory(DOMString& directory) const override;
    int32_t DetectEncoding() override;
    bool AtEndOfStream() const override { return eof_; }
    std::size_t ReadBytes(uint8_t* buffer, std::size_t count) override;
    uint8_t ReadByte() override;

private:
    void SetPosition(std::size_t position);
    std::string bytes_;  // the window spans them all
    bool eof_ = false;
};

// Holds the source a document's parse operations read; never owns or destroys it.
class InputSourceSink {
public:
    InputSourceSink() = default;
    explicit InputSourceSink(InputSource* source) { Attach(source); }
    // Stores the source and sets its encoding from its own detection.
    void Attach(InputSource* source);
    void Reset() { source_ = nullptr; }
    InputSource* GetSource() const { return source_; }

private:
    InputSource* source_ = nullptr;
};

}  // namespace uDOX
