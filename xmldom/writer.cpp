/*
 * Turns output calls for an XML document into encoded bytes or a UTF-16 string. The markup pieces
 * write tags and declarations, using depth_ and breakPending_ to decide where lines break. Their
 * text passes through WriteEncoded, which handles surrogates, escapes and line ends, and then
 * EncodeChar, which maps one character to the target encoding and tracks the ISO-2022-JP set in
 * shiftState_. FileOutputStream sends the bytes to a replacement file that takes effect at Close,
 * while StringWriter appends characters to its target. Calls have to come in document order,
 * because each relies on the state left by earlier ones.
 */
#include "xmldom/writer.h"

#include "xmldom/encoding.h"
#include "xmldom/name_chars.h"
#include "xmldom/path.h"

#include "platform/framework/byte_stream.h"
#include "platform/framework/exceptions.h"

#include <filesystem>
#include <optional>

namespace uDOX {
namespace {

// Returns null for a character that needs no entity. Both quote characters are included because
// the same table serves text and attribute values.
const char* SpecialEntity(char32_t c) {
    switch (c) {
    case u'"': return "&quot;";
    case u'&': return "&amp;";
    case u'\'': return "&apos;";
    case u'<': return "&lt;";
    case u'>': return "&gt;";
    default: return nullptr;
    }
}

// Indexed by the numeric attribute type, so the order is fixed: 1 gives CDATA, 2 gives ID. A new
// entry also needs the upper bound in WriteAttributeTypeName raised.
const char16_t* const kAttributeTypes[] = {u"UNKNOWN", u"CDATA",    u"ID",      u"IDREF",    u"IDREFS",  u"ENTITY",
                                           u"ENTITIES", u"NMTOKEN", u"NMTOKENS", u"NOTATION", u"NAME_TOKEN_GROUP"};
// Indexed by the default kind, with the same tie to the bound in WriteDefaultKindName.
const char16_t* const kDefaultKinds[] = {u"UNKNOWN", u"#FIXED", u"#REQUIRED", u"#IMPLIED"};

// A quote character that does not occur in the identifier, so it reads back.
const char16_t* QuoteFor(const DOMString& id) { return id.find(u'"') == DOMString::npos ? u"\"" : u"'"; }

bool IsHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

// ---- markup pieces ----

void Writer::Indent() {
    // The depth test also protects the cast below: a negative depth would become a huge string
    // length.
    if (!indent_ || depth_ <= 0) return;
    WriteEncoded(DOMString(static_cast<std::size_t>(depth_), u'\t'), false);
}

void Writer::WriteSpace() { WriteEncoded(u" ", false); }
void Writer::WriteQuote() { WriteEncoded(u"\"", false); }
void Writer::WriteNewLine() { NewLine(); }
void Writer::WriteRaw(const DOMString& text) { WriteEncoded(text, false); }

void Writer::WriteEntityReference(const DOMString& name) {
    WriteEncoded(u"&", false);
    WriteEncoded(name, false);
    WriteEncoded(u";", false);
    // A reference counts as text: a break before the next tag would add white space to the
    // content.
    if (indent_) breakPending_ = 0;
}

// Breaks the line before a piece of markup, not after it, so text that follows can still cancel
// the break. The first opener finds nothing pending and starts in place; each opener leaves a
// break pending for the next.
void Writer::OpenMarkup(const char16_t* opener) {
    if (indent_) {
        if (breakPending_) {
            NewLine();
            Indent();
        }
        breakPending_ = 1;
    }
    WriteEncoded(opener, false);
}

void Writer::WriteStartTagOpen() { OpenMarkup(u"<"); }

void Writer::WriteStartTagClose(bool empty) {
    if (empty) {
        WriteEncoded(u"/>", false);
    } else {
        WriteEncoded(u">", false);
        // Only a start tag that stays open adds a level, and WriteEndTagOpen takes it off again.
        // An element closed with /> must therefore not be followed by the end tag calls.
        ++depth_;
    }
}

void Writer::WriteEndTagOpen() {
    // Lowered before indenting, so that the end tag lines up with its start tag.
    --depth_;
    if (indent_ && breakPending_) {
        NewLine();
        Indent();
    }
    WriteEncoded(u"</", false);
}

void Writer::WriteEndTagClose() {
    WriteEncoded(u">", false);
    // Needed again here, since text inside the element may have cleared the break. The next
    // sibling then starts on its own line.
    if (indent_) breakPending_ = 1;
}

void Writer::WriteEquals() { WriteEncoded(u"=", false); }

void Writer::WriteAttributeValue(const DOMString& text) {
    WriteQuote();
    WriteEncoded(text, true);
    WriteQuote();
}

void Writer::WriteText(const DOMString& text) {
    WriteEncoded(text, true);
    // Cancels the break even for an empty string. In <a>x</a> this is what keeps </a> directly
    // after x.
    if (indent_) breakPending_ = 0;
}

void Writer::WriteCommentOpen() { OpenMarkup(u"<!--"); }
void Writer::WriteCommentClose() { WriteEncoded(u"-->", false); }
void Writer::WriteProcessingInstructionOpen() { OpenMarkup(u"<?"); }
void Writer::WriteProcessingInstructionClose() { WriteEncoded(u"?>", false); }
void Writer::WriteCDataOpen() { OpenMarkup(u"<![CDATA["); }
void Writer::WriteCDataClose() { WriteEncoded(u"]]>", false); }

// The declaration pieces from here on end their own lines and leave breakPending_ alone, so the
// first tag after them does not cause an empty line.
void Writer::DoctypeOpen(const DOMString& name) {
    Indent();
    WriteEncoded(u"<!DOCTYPE ", false);
    WriteEncoded(name, false);
    WriteSpace();
}

void Writer::InternalSubsetOpen() {
    WriteEncoded(u"[", false);
    if (indent_) NewLine();
}

void Writer::InternalSubsetClose() {
    WriteEncoded(u"]>", false);
    if (indent_) NewLine();
}

void Writer::NotationDeclOpen(const DOMString& name) {
    Indent();
    WriteEncoded(u"<!NOTATION ", false);
    WriteEncoded(name, false);
    WriteSpace();
}

// Shared ending of the notation, entity, element and attribute list declarations; a change here
// changes all four.
void Writer::NotationDeclClose() {
    WriteEncoded(u">", false);
    if (indent_) NewLine();
}

void Writer::EntityDeclOpen(const DOMString& name) {
    Indent();
    WriteEncoded(u"<!ENTITY ", false);
    WriteEncoded(name, false);
    WriteSpace();
}

void Writer::ParameterEntityDeclOpen(const DOMString& name) {
    Indent();
    WriteEncoded(u"<!ENTITY % ", false);
    WriteEncoded(name, false);
    WriteSpace();
}

void Writer::EntityDeclClose() { NotationDeclClose(); }

void Writer::WriteEntityValue(const DOMString& text) {
    WriteQuote();
    // A reference in an entity's text is expanded where the entity is used: it is written as it
    // stands, so that the text read back is the same. Everything else is escaped.
    std::size_t from = 0;
    // For a<b&n; & c the first & is followed by the name n and a semicolon: a<b is written
    // escaped, &n; as it stands, and from moves past the semicolon. The second & has no semicolon
    // after it, so it stays in the remainder and becomes &amp;.
    for (std::size_t at = text.find(u'&'); at != DOMString::npos; at = text.find(u'&', at + 1)) {
        std::size_t semi = text.find(u';', at + 1);
        // Here continue still runs the loop's own step, so the search goes on at the next & while
        // from stays put. The skipped & is escaped later with the text around it.
        if (semi == DOMString::npos || !IsXmlName(std::u16string_view(text).substr(at + 1, semi - at - 1))) continue;
        WriteEncoded(text.substr(from, at - from), true);
        WriteEncoded(text.substr(at, semi + 1 - at), false);
        from = semi + 1;
        at = semi;
    }
    WriteEncoded(text.substr(from), true);
    WriteQuote();
}

// Ends with a space, unlike WritePublicId. The expected strings in the tests contain these spaces,
// so removing one changes the output.
void Writer::WriteSystemId(const DOMString& id) {
    const char16_t* quote = QuoteFor(id);
    WriteEncoded(u"SYSTEM ", false);
    WriteEncoded(quote, false);
    WriteEncoded(id, false);
    WriteEncoded(quote, false);
    WriteSpace();
}

void Writer::WritePublicId(const DOMString& publicId, const DOMString& systemId) {
    WriteEncoded(u"PUBLIC ", false);
    const char16_t* quote = QuoteFor(publicId);
    WriteEncoded(quote, false);
    WriteEncoded(publicId, false);
    WriteEncoded(quote, false);
    WriteSpace();
    // The quote is chosen afresh, since the two identifiers may need different ones.
    quote = QuoteFor(systemId);
    WriteEncoded(quote, false);
    WriteEncoded(systemId, false);
    WriteEncoded(quote, false);
}

void Writer::WriteNData(const DOMString& name) {
    WriteEncoded(u" NDATA ", false);
    WriteEncoded(name, false);
}

void Writer::ElementDeclOpen(const DOMString& name) {
    Indent();
    WriteEncoded(u"<!ELEMENT ", false);
    WriteEncoded(name, false);
    WriteSpace();
}

void Writer::ElementDeclClose() { NotationDeclClose(); }
void Writer::WritePCDATA() { WriteEncoded(u"#PCDATA", false); }
void Writer::WriteEmpty() { WriteEncoded(u"EMPTY", false); }
void Writer::WriteAny() { WriteEncoded(u"ANY", false); }
void Writer::GroupOpen() { WriteEncoded(u"(", false); }
void Writer::GroupClose() { WriteEncoded(u")", false); }
void Writer::WriteOptional() { WriteEncoded(u"?", false); }
void Writer::WriteOneOrMore() { WriteEncoded(u"+", false); }
void Writer::WriteZeroOrMore() { WriteEncoded(u"*", false); }
void Writer::WriteChoiceSeparator() { WriteEncoded(u"|", false); }
void Writer::WriteSequenceSeparator() { WriteEncoded(u",", false); }
void Writer::WriteOtherSeparator() { WriteEncoded(u"??", false); }
void Writer::WriteParticleName(const DOMString& name) { WriteEncoded(name, false); }

void Writer::AttlistDeclOpen(const DOMString& elementName) {
    Indent();
    WriteEncoded(u"<!ATTLIST ", false);
    WriteEncoded(elementName, false);
    WriteSpace();
}

void Writer::AttlistDeclClose() { NotationDeclClose(); }

void Writer::WriteAttributeDefName(const DOMString& name) {
    WriteEncoded(name, false);
    WriteSpace();
}

void Writer::WriteAttributeTypeName(int32_t type) {
    // A number outside 0 to 10 falls back to entry 0, so the table is never read past its end.
    WriteEncoded(type >= 0 && type <= 10 ? kAttributeTypes[type] : kAttributeTypes[0], false);
    WriteSpace();
}

void Writer::WriteDefaultKindName(int32_t kind) {
    WriteEncoded(kind >= 0 && kind <= 3 ? kDefaultKinds[kind] : kDefaultKinds[0], false);
}

void Writer::WriteEnumValue(const DOMString& text) { WriteEncoded(text, false); }

void Writer::WriteDefaultValue(const DOMString& text) {
    WriteSpace();
    WriteAttributeValue(text);
}

void Writer::WriteDeclarationOpen() {
    // The mark has to be the very first output, so it goes before <?xml. Encoding 0 writes the
    // same byte order but gets no mark.
    if (GetEncoding() == 1) WriteByteOrderMark();
    WriteEncoded(u"<?xml", false);
}

void Writer::WriteVersion(const DOMString& text) {
    WriteEncoded(u" version=", false);
    WriteAttributeValue(text);
}

void Writer::WriteEncoding(const DOMString& name) {
    WriteEncoded(u" encoding=", false);
    WriteAttributeValue(name);
}

void Writer::WriteStandalone(bool standalone) {
    WriteEncoded(u" standalone=", false);
    WriteAttributeValue(standalone ? u"yes" : u"no");
}

void Writer::WriteDeclarationClose() {
    WriteEncoded(u"?>", false);
    if (indent_) NewLine();
}

// ---- output layer ----

void Writer::WriteAscii(const char* text) {
    // Both UTF-16 encodings need a zero high byte after each ASCII character.
    if (encoding_ == 0 || encoding_ == 1) {
        for (const char* p = text; *p; ++p) {
            WriteByte(static_cast<uint8_t>(*p));
            WriteByte(0);
        }
        return;
    }
    // In ISO-2022-JP the bytes would be read as halves of Japanese characters unless the stream
    // first returns to ASCII.
    if (encoding_ == 12 && shiftState_ != 0) {
        WriteBytes(reinterpret_cast<const uint8_t*>("\x1B(B"), 3);
        shiftState_ = 0;
    }
    for (const char* p = text; *p; ++p) WriteByte(static_cast<uint8_t>(*p));
}

// Writes one character, or returns false without having written a byte, so that the caller can put
// a reference or '?' in its place. Any number without a case of its own is written as UTF-8.
bool Writer::EncodeChar(char32_t c) {
    const uint16_t* toShiftJis = encoding::UnicodeToShiftJis();
    switch (encoding_) {
    case 0:
    case 1: {
        auto unit = [this](char32_t u) {
            WriteByte(static_cast<uint8_t>(u & 0xFF));
            WriteByte(static_cast<uint8_t>(u >> 8));
        };
        if (c < 0x10000) {
            unit(c);
        } else {
            // U+1F600 less 0x10000 is 0xF600. Its top ten bits are 0x3D and its low ten 0x200,
            // which gives D83D DE00 and the bytes 3D D8 00 DE.
            unit(0xD800 + ((c - 0x10000) >> 10));
            unit(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
        return true;
    }
    case 3: case 4: case 5: case 6: case 7: case 8: case 9: case 10: case 11: {
        // The first argument runs from 1 for encoding 3 to 9 for encoding 11. Control characters
        // pass unchanged, and a negative result means that the set has no such character.
        int byte = c < 0x20 ? static_cast<int>(c) : c < 0x10000 ? encoding::IsoFromUnicode(encoding_ - 2, static_cast<char16_t>(c)) : -1;
        WriteByte(byte < 0 ? '?' : static_cast<uint8_t>(byte));
        // True even after '?', so with these encodings the caller never writes a character
        // reference.
        return true;
    }
    case 12: {
        if (c < 0x80) {
            // The escape goes out only when the set changes, so a run of ASCII characters costs
            // one byte each.
            if (shiftState_ != 0) WriteBytes(reinterpret_cast<const uint8_t*>("\x1B(B"), 3);
            shiftState_ = 0;
            WriteByte(static_cast<uint8_t>(c));
            return true;
        }
        // The table is indexed by one 16-bit unit, so larger characters are kept away from it and
        // treated as having no code. The test on the code comes before any output, which leaves
        // the shift state as it was on failure.
        uint16_t code = c < 0x10000 ? toShiftJis[c] : 0;
        uint8_t j1, j2;
        // Half-width katakana have no place in the two sets this writer switches between.
        if (code < 0x100 || !encoding::ShiftJisToJis(code, j1, j2)) return false;
        if (shiftState_ != 2) WriteBytes(reinterpret_cast<const uint8_t*>("\x1B$B"), 3);
        shiftState_ = 2;
        WriteByte(j1);
        WriteByte(j2);
        return true;
    }
    case 13: {
        uint16_t code = c < 0x10000 ? toShiftJis[c] : 0;
        // Code 0 means that there is no mapping, except for U+0000 itself, which is written as a
        // zero byte.
        if (code == 0 && c != 0) return false;
        if (code >= 0x100) WriteByte(static_cast<uint8_t>(code >> 8));
        WriteByte(static_cast<uint8_t>(code & 0xFF));
        return true;
    }
    case 14: {
        uint16_t code = c < 0x10000 ? toShiftJis[c] : 0;
        if (code == 0 && c != 0) return false;
        if (code < 0x80) {
            WriteByte(static_cast<uint8_t>(code));
        } else if (code < 0x100) {
            // A half-width katakana takes the prefix 8E: U+FF71 becomes 8E B1.
            WriteByte(0x8E);
            WriteByte(static_cast<uint8_t>(code));
        } else {
            uint8_t j1, j2;
            if (!encoding::ShiftJisToJis(code, j1, j2)) return false;
            // Setting the high bit of both JIS bytes sets them apart from ASCII: 24 22 for U+3042
            // becomes A4 A2.
            WriteByte(j1 | 0x80);
            WriteByte(j2 | 0x80);
        }
        return true;
    }
    default: {
        uint8_t out[4];
        std::size_t n;
        if (c < 0x80) {
            out[0] = static_cast<uint8_t>(c), n = 1;
        } else if (c < 0x800) {
            // The shifts bind tighter than the | before them. U+00E9 gives C0 | 3 = C3 and 80 | 29
            // = A9.
            out[0] = static_cast<uint8_t>(0xC0 | c >> 6), out[1] = static_cast<uint8_t>(0x80 | (c & 0x3F)), n = 2;
        } else if (c < 0x10000) {
            out[0] = static_cast<uint8_t>(0xE0 | c >> 12), out[1] = static_cast<uint8_t>(0x80 | (c >> 6 & 0x3F));
            out[2] = static_cast<uint8_t>(0x80 | (c & 0x3F)), n = 3;
        } else {
            out[0] = static_cast<uint8_t>(0xF0 | c >> 18), out[1] = static_cast<uint8_t>(0x80 | (c >> 12 & 0x3F));
            out[2] = static_cast<uint8_t>(0x80 | (c >> 6 & 0x3F)), out[3] = static_cast<uint8_t>(0x80 | (c & 0x3F));
            n = 4;
        }
        WriteBytes(out, n);
        return true;
    }
    }
}

// The steps are tried in a fixed order: join surrogates, then entities, line ends, broken
// surrogates and last the encoding. Line feeds are taken out before EncodeChar because they become
// CR LF and, in ISO-2022-JP, also end the shifted state.
void Writer::WriteEncoded(const DOMString& text, bool escape) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        bool broken = false;
        if (IsHighSurrogate(c)) {
            // The pair D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The index moves on
            // inside the expression, so the low half is not visited again.
            if (i + 1 < text.size() && IsLowSurrogate(text[i + 1]))
                c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
            else
                broken = true;
        } else if (IsLowSurrogate(c)) {
            broken = true;
        }
        if (escape) {
            if (const char* entity = SpecialEntity(c)) {
                WriteAscii(entity);
                continue;
            }
        }
        if (c == u'\n') {
            NewLine();
            continue;
        }
        // Half a pair is not a character, so it gets '?' and no reference, even when escaping.
        if (broken) {
            WriteAscii("?");
            continue;
        }
        if (!EncodeChar(c)) {
            if (escape) {
                // The longest result, &#x10FFFF;, takes 11 bytes with its end mark, so 16 are
                // enough.
                char reference[16];
                std::snprintf(reference, sizeof reference, "&#x%X;", static_cast<unsigned>(c));
                WriteAscii(reference);
            } else {
                WriteAscii("?");
            }
        }
    }
}

void Writer::NewLine() {
    if (encoding_ == 0 || encoding_ == 1) {
        static const uint8_t units[] = {0x0D, 0x00, 0x0A, 0x00};
        WriteBytes(units, 4);
        return;
    }
    if (encoding_ == 12 && shiftState_ == 2) WriteBytes(reinterpret_cast<const uint8_t*>("\x1B(B"), 3);
    // The next line starts in ASCII, and its first Japanese character has to write the escape
    // again.
    shiftState_ = 0;
    WriteBytes(reinterpret_cast<const uint8_t*>("\r\n"), 2);
}

void Writer::WriteByteOrderMark() {
    static const uint8_t mark[] = {0xFF, 0xFE};
    WriteBytes(mark, 2);
}

// ---- string writer ----

void StringWriter::WriteEncoded(const DOMString& text, bool escape) {
    if (!escape) {
        for (char16_t c : text) {
            if (c == u'\n')
                NewLine();
            else
                target_ += c;
        }
        return;
    }
    for (char16_t c : text) {
        if (const char* entity = SpecialEntity(c)) {
            for (const char* p = entity; *p; ++p) target_ += static_cast<char16_t>(*p);
        } else if (c == u'\n') {
            NewLine();
        } else {
            target_ += c;
        }
    }
}

// ---- file output stream ----

FileOutputStream::FileOutputStream(const DOMString& path, int32_t encoding, int32_t mode) {
    Open(path, encoding, mode);
}

FileOutputStream::FileOutputStream() = default;

FileOutputStream::~FileOutputStream() {
    // A stream ended without Close keeps what it wrote, as a closed one does; there is no one to
    // tell a failure to here.
    try {
        Close();
    } catch (const UDOXStreamException&) {
    }
}

// Output goes to a replacement file, and the target keeps its old content until Close commits. A
// path that cannot be converted raises code 1; a stream that is already open or a file failure
// raises code 2.
void FileOutputStream::Open(const DOMString& path, int32_t encoding, int32_t mode) {
    path_ = NormalizeSeparators(path);
    encoding_ = encoding;
    if (file_) throw UDOXStreamException(2);
    std::optional<std::string> native = ToFileSystemPath(path_);
    if (!native) throw UDOXStreamException(1);
    try {
        auto file = std::make_unique<framework::FileStream>(*native, framework::FileStream::Mode::Replace);
        std::error_code absent;
        // With an error code argument, exists answers false instead of throwing, so appending to a
        // missing file simply starts a new one.
        if (mode == 1 && std::filesystem::exists(*native, absent)) {
            // Appending means copying the old content into the replacement first. The old file can
            // still be read at this point because the replacement has not been committed.
            framework::FileStream old(*native, framework::FileStream::Mode::Read);
            char buffer[1 << 14];
            for (std::size_t n; (n = old.read(buffer, sizeof buffer)) > 0;) file->write(buffer, n);
        }
        // Handed over only after the copy has succeeded. If it fails, the stream stays closed and
        // there is nothing for the destructor to commit.
        file_ = std::move(file);
    } catch (const framework::FileException&) {
        throw UDOXStreamException(2);
    }
}

void FileOutputStream::Close() {
    if (!file_) return;
    // Taken out of the member before the commit, so the stream counts as closed whether or not
    // that succeeds. A second Close, or the destructor after it, does nothing.
    std::unique_ptr<framework::FileStream> file = std::move(file_);
    try {
        file->commit();
    } catch (const framework::FileException&) {
        throw UDOXStreamException(2);
    }
}

bool FileOutputStream::GetTargetName(DOMString& name) const {
    name = path_;
    return true;
}

// The file stream's output ends here, WriteByte included. After one failure file_ is empty, so
// later writes raise code 2 again and Close has nothing to commit.
void FileOutputStream::WriteBytes(const uint8_t* bytes, std::size_t count) {
    if (!file_) throw UDOXStreamException(2);
    try {
        file_->write(bytes, count);
    } catch (const framework::FileException&) {
        file_.reset();  // what did not reach the file is never put in place, the old file stays
        throw UDOXStreamException(2);
    }
}

// The digits go out as one byte each and do not pass through EncodeChar, whatever encoding_ is.
void FileOutputStream::WriteNumberText(uint32_t number) {
    const std::string digits = std::to_string(number);
    WriteBytes(reinterpret_cast<const uint8_t*>(digits.data()), digits.size());
}

void FileOutputStream::WriteByte(uint8_t byte) { WriteBytes(&byte, 1); }

// Pushes buffered data on but does not commit, so the target file is still the old one afterwards.
// A failure drops the replacement, as it does in WriteBytes.
void FileOutputStream::Flush() {
    if (!file_) throw UDOXStreamException(2);
    try {
        file_->flush();
    } catch (const framework::FileException&) {
        file_.reset();
        throw UDOXStreamException(2);
    }
}

}  // namespace uDOX
