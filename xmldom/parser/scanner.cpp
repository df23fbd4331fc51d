#include "xmldom/parser/scanner.h"

#include "parser/grammar.tab.h"
#include "xmldom/input_source.h"
#include "xmldom/name_chars.h"
#include "xmldom/parser/error_codes.h"
#include "xmldom/parser/parse_records.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace uDOX {
namespace {

// Name characters as the scanner groups them; the end marker is none.
bool IsNameChar(char16_t c) { return c != Scanner::kEnd && IsXmlNameChar(c); }
bool IsNameStart(char16_t c) { return c != Scanner::kEnd && (IsXmlLetter(c) || c == u'_' || c == u':'); }

// The characters the scanner's runs pass over: each set holds only characters its loop would
// take anyway.
const AsciiSet kCharData = AsciiSet::Of([](char16_t c) { return c != u'<' && c != u'&' && c != u']'; }, true);
const AsciiSet kNameChars = AsciiSet::Of([](char16_t c) { return IsNameChar(c); });
const AsciiSet kNameStarts = AsciiSet::Of([](char16_t c) { return IsNameStart(c); });
const AsciiSet kSpaces = AsciiSet::Of([](char16_t c) { return IsXmlSpace(c); });
const AsciiSet kInQuote = AsciiSet::Of([](char16_t c) { return c != u'"'; }, true);
const AsciiSet kInApostrophe = AsciiSet::Of([](char16_t c) { return c != u'\''; }, true);

// The same two name sets by byte, for the loops over a tag's bytes: a look-up per byte instead
// of the sets' range test and bit shift. Bytes from 0x80 up are in neither.
enum : uint8_t { kByteNameStart = 1, kByteNameChar = 2 };
const std::array<uint8_t, 256> kNameBytes = [] {
    std::array<uint8_t, 256> bytes{};
    for (char16_t c = 0; c < 128; ++c)
        bytes[c] =
            static_cast<uint8_t>((kNameStarts.Has(c) ? kByteNameStart : 0) | (kNameChars.Has(c) ? kByteNameChar : 0));
    return bytes;
}();

// What each byte does to a text read from the bytes: goes on, ends it (the "<" or "&" after it),
// ends a line, starts a character of more bytes, or leaves the text to the runs (a CR).
enum : uint8_t { kOn, kStop, kLine, kWide, kLeave };
constexpr std::array<uint8_t, 256> kTextBytes = [] {
    std::array<uint8_t, 256> kinds{};
    for (std::size_t b = 0x80; b < 256; ++b) kinds[b] = kWide;
    // A CR, and the control characters the source refuses, are taken by the steps.
    for (std::size_t b = 0; b < 0x20; ++b) kinds[b] = kLeave;
    kinds['\t'] = kOn;
    kinds[']'] = kLeave;  // a "]]>" in text is refused by the steps
    kinds['\n'] = kLine;
    kinds['<'] = kStop;
    kinds['&'] = kStop;
    return kinds;
}();
// Longer texts are left to the runs, which gather them faster.
constexpr std::size_t kLongestText = 254;

bool CarriesText(int token) {
    switch (token) {
    case TOKEN_STAG_OPEN: case TOKEN_ETAG_OPEN: case TOKEN_NAME: case TOKEN_NAME_TOKEN: case TOKEN_LITERAL:
    case TOKEN_COMMENT: case TOKEN_PI: case TOKEN_CHAR_DATA: case TOKEN_ENTITY_REF: case TOKEN_CHAR_REF:
    case TOKEN_CDATA_SECTION: case TOKEN_PE_REF: case TOKEN_BAD_MARKUP: case TOKEN_COND_OPEN: case TOKEN_END_TAG:
        return true;
    default:
        return false;
    }
}

}  // namespace

Scanner::Scanner(SessionKind kind, InputSource& source, ErrorHandler* errors, EntityResolver* resolver,
                 Locator* locator)
    : kind_(kind), external_(kind >= SESSION_PARAMETER_ENTITY), source_(source), errors_(errors),
      resolver_(resolver), locator_(locator) {
    switch (kind) {
    case SESSION_DOCUMENT:
        pending_ = TOKEN_DOCUMENT_START;
        mode_ = ScanMode::Markup;
        break;
    case SESSION_GENERAL_ENTITY:
        pending_ = TOKEN_EXT_ENTITY_START;
        mode_ = ScanMode::Content;
        break;
    default:
        pending_ = TOKEN_EXT_SUBSET_START;
        mode_ = ScanMode::Declaration;
        break;
    }
    buffer_.reserve(10000);
}

void Scanner::ReportError(const char*) {
    if (errors_) errors_->FatalError(2, DOMString(), nullptr);
}

bool Scanner::InDeclarationMode() const {
    return mode_ == ScanMode::Declaration || mode_ == ScanMode::ElementDeclaration ||
           mode_ == ScanMode::AttlistDeclaration || mode_ == ScanMode::EntityDeclaration;
}

bool Scanner::CheckSource() {
    if (source_.HasError()) sourceFailed_ = true;
    return !sourceFailed_;
}

inline char16_t Scanner::NextChar() {
    // Plain reading with an ASCII byte ahead takes the source's inline step, here, without the
    // frame of the long way. A "%" goes the long way: in declaration text it starts a
    // parameter-entity reference.
    if (pushback_.empty() && lookahead_ != u'%' && lookahead_ != kEnd && started_ && !sourceFailed_ &&
        lookahead_ == source_.GetCurrent()) {
        if (locator_) {
            locator_->line = source_.GetLine();
            locator_->column = source_.GetColumn();
        }
        if (source_.StepAscii()) {
            char16_t result = lookahead_;
            lookahead_ = source_.GetCurrent();
            buffer_ += result;
            return result;
        }
    }
    return NextCharSlowly();
}

void Scanner::Advance() {
    if (!pushback_.empty()) {
        lookahead_ = pushback_.front();
        pushback_.erase(0, 1);
        return;
    }
    char16_t c;
    source_.ReadChar(c);
    CheckSource();
    lookahead_ = c;
}

char16_t Scanner::NextCharSlowly() {
    char16_t c;
    if (!started_) {
        started_ = true;
        source_.Rewind();
        source_.ReadChar(c);
        CheckSource();
        if (source_.AtEnd()) {
            lookahead_ = kEnd;
            mode_ = ScanMode::Markup;
        } else {
            lookahead_ = c;
        }
    }
    const bool fromSource = pushback_.empty();
    if (fromSource && locator_) {
        locator_->line = source_.GetLine();
        locator_->column = source_.GetColumn();
    }
    char16_t result = lookahead_;
    if (result == kEnd) return result;
    Advance();
    if (!inLiteral_ && InDeclarationMode() && result == u'%' && !IsXmlSpace(lookahead_) &&
        !(fromSource && source_.AtEnd())) {
        // A parameter-entity reference: its replacement text, framed by spaces, is read in its
        // place. Entities whose text the reference stands in are still open.
        while (!openEntities_.empty() && pushback_.size() < openEntities_.back().second) openEntities_.pop_back();
        DOMString name;
        while (IsNameChar(lookahead_) && !(pushback_.empty() && source_.AtEnd())) {
            name += lookahead_;
            Advance();
        }
        const bool complete = lookahead_ == u';' && !name.empty() && IsNameStart(name[0]);
        if (lookahead_ == u';' && !(pushback_.empty() && source_.AtEnd())) Advance();
        const bool ended = pushback_.empty() && source_.AtEnd();
        DOMString text;
        if (!complete) {
            ReportError("malformed parameter-entity reference");
        } else if (kind_ == SESSION_DOCUMENT && fromSource && (mode_ != ScanMode::Declaration || !inSubset_)) {
            // In the document's own internal subset a reference stands between declarations only.
            ReportError("parameter-entity reference inside a declaration");
        } else if (std::any_of(openEntities_.begin(), openEntities_.end(),
                               [&](const auto& open) { return open.first == name; })) {
            // A parameter entity referred to inside its own text.
            if (errors_) errors_->FatalError(XmlError::CREATE_ENTITY_REFERENCE_ERR, name, nullptr);
        } else if (resolver_ && resolver_->EntityText(name, text)) {
            if (!ended) pushback_.insert(pushback_.begin(), lookahead_);
            const std::size_t rest = pushback_.size() + 1;
            pushback_.insert(0, text + u" ");
            openEntities_.emplace_back(name, rest);
            result = u' ';
            Advance();
        }
    }
    if (source_.AtEnd() && pushback_.empty()) {
        lookahead_ = kEnd;
        // An external parsed entity is content to its last character, white space included.
        if (kind_ != SESSION_GENERAL_ENTITY && !(kind_ == SESSION_PARAMETER_ENTITY && !IsXmlSpace(result)))
            mode_ = ScanMode::Markup;
    }
    buffer_ += result;
    return result;
}

bool Scanner::ReadRun(const AsciiSet& accept) {
    // Only plain reading qualifies: characters of an expanded parameter entity come from the
    // pushback (the space closing one is still ahead of the source's current character), and a
    // "%" in declaration text starts a reference (no set here holds it there).
    if (!started_ || !pushback_.empty() || lookahead_ == kEnd || sourceFailed_ ||
        lookahead_ != source_.GetCurrent())
        return false;
    int32_t line, column;
    if (source_.ReadRun(accept, buffer_, line, column) == 0) return false;
    lookahead_ = source_.GetCurrent();
    if (locator_) {
        locator_->line = line;
        locator_->column = column;
    }
    return true;
}

int Scanner::ReadToken(std::unique_ptr<SemanticValue>& value) {
    value.reset();
    if (stopped_) return kAbort;
    if (pending_) {
        int token = pending_;
        pending_ = 0;
        return token;
    }
    buffer_.clear();
    int token = 0;
    if (!sourceFailed_) {
        char16_t c = NextChar();
        token = c == kEnd ? 0 : Scan(c);
    }
    if (sourceFailed_) {
        // Malformed bytes: reported once, then the parse ends.
        if (!failureReported_) {
            failureReported_ = true;
            if (locator_) {
                locator_->line = source_.GetErrorLine();
                locator_->column = source_.GetErrorColumn();
            }
            if (errors_) errors_->FatalError(0, DOMString(), nullptr);
        }
        return kAbort;
    }
    if (tagValue_) {
        value = std::move(tagValue_);
    } else if (CarriesText(token)) {
        if (spareText_) {
            spareText_->text.swap(buffer_);
            buffer_.clear();
            value = std::move(spareText_);
        } else {
            value = TokenText::Make(buffer_);
        }
    }
    return token;
}

void Scanner::DeferTagEnd(int32_t nameLine, int32_t nameColumn) {
    if (!locator_) return;
    tagEndLine_ = locator_->line;
    tagEndColumn_ = locator_->column;
    locator_->line = nameLine;
    locator_->column = nameColumn;
    deferred_ = true;
}


bool Scanner::StepInline() {
    // In markup a "%" is a character like any other, so the inline step may take it.
    if (!pushback_.empty() || lookahead_ == kEnd || !started_ || sourceFailed_ || lookahead_ != source_.GetCurrent())
        return false;
    int32_t line = source_.GetLine();
    int32_t column = source_.GetColumn();
    if (!source_.StepAscii() && !source_.StepInWindow()) return false;
    if (locator_) {
        locator_->line = line;
        locator_->column = column;
    }
    buffer_ += lookahead_;
    lookahead_ = source_.GetCurrent();
    return true;
}

bool Scanner::SkipSpaceInline() {
    while (IsXmlSpace(lookahead_))
        if (!ReadRun(kSpaces) && !StepInline()) return false;
    return true;
}

// Most tags of a document are a name, attributes with quoted values and ">" or "/>", with room on
// the stack. Such a tag is one token instead of four per attribute and two or three more: the
// engine shifts and reduces far less. ScanTagFromBytes takes those of plain ASCII in the window;
// here the others (a line end or a character of more than one byte inside) are read through
// their ">" by inline steps. The steps can be taken back (they never refill the window), so
// anything else (a "%", a character the window cannot decode alone, a tag the grammar refuses)
// reads on from the name token by token, exactly as before.
int Scanner::ScanWholeStartTag() {
    // STAG_OPEN, an attribute list, S, NAME, S, "=", S and the value at most at once, with a few
    // empty reductions before the tag.
    constexpr std::size_t kRoom = 16;
    const std::size_t nameEnd = buffer_.size();
    if (mode_ != ScanMode::Markup || nameEnd < 2 || stackRoom_ < kRoom) return TOKEN_STAG_OPEN;
    const InputSource::Mark mark = source_.MarkReading();
    const char16_t ahead = lookahead_;
    const int32_t nameLine = locator_ ? locator_->line : 0;
    const int32_t nameColumn = locator_ ? locator_->column : 0;
    std::unique_ptr<SemanticValue> holder = spareTag_ ? std::move(spareTag_) : std::make_unique<StartTagValue>();
    auto* tag = static_cast<StartTagValue*>(holder.get());
    std::vector<AttributePair>& pairs = tag->attributes.pairs;
    std::size_t count = 0;
    int token = 0;
    while (true) {
        if (lookahead_ == u'>') {
            if (StepInline()) token = TOKEN_START_TAG;
            break;
        }
        if (lookahead_ == u'/') {
            if (StepInline() && lookahead_ == u'>' && StepInline()) token = TOKEN_EMPTY_TAG;
            break;
        }
        // An attribute: white space, a name, "=" between optional white space, a quoted value.
        if (!IsXmlSpace(lookahead_) || !SkipSpaceInline()) break;
        if (lookahead_ == u'>' || lookahead_ == u'/') continue;
        if (lookahead_ >= 0x80 || !kNameStarts.Has(lookahead_)) break;
        std::size_t start = buffer_.size();
        bool stepped = true;
        while (stepped && (lookahead_ < 0x80 ? kNameChars.Has(lookahead_) : IsNameChar(lookahead_)))
            stepped = ReadRun(kNameChars) || StepInline();
        if (!stepped) break;
        if (count == pairs.size()) pairs.emplace_back();
        AttributePair& pair = pairs[count++];
        pair.name.assign(buffer_, start);
        if (!SkipSpaceInline() || lookahead_ != u'=' || !StepInline() || !SkipSpaceInline()) break;
        const char16_t quote = lookahead_;
        if ((quote != u'"' && quote != u'\'') || !StepInline()) break;
        start = buffer_.size();
        const AsciiSet& inside = quote == u'"' ? kInQuote : kInApostrophe;
        while (stepped && lookahead_ != quote && lookahead_ != kEnd) stepped = ReadRun(inside) || StepInline();
        if (!stepped || lookahead_ != quote) break;
        pair.value.assign(buffer_, start);
        if (!StepInline()) break;
    }
    if (!token) {
        spareTag_ = std::move(holder);
        source_.ReturnTo(mark);
        lookahead_ = ahead;
        buffer_.resize(nameEnd);
        if (locator_) {
            locator_->line = nameLine;
            locator_->column = nameColumn;
        }
        return TOKEN_STAG_OPEN;
    }
    pairs.resize(count);
    tag->name.assign(buffer_, 1, nameEnd - 1);
    tagValue_ = std::move(holder);
    mode_ = ScanMode::Content;
    DeferTagEnd(nameLine, nameColumn);
    return token;
}

int Scanner::ScanTagFromBytes(std::unique_ptr<SemanticValue>& value) {
    // STAG_OPEN, an attribute list, S, NAME, S, "=", S and the value at most at once, with a few
    // empty reductions before the tag.
    constexpr std::size_t kRoom = 16;
    // Longer tags are left to the steps; a copy of this many bytes takes a few moves.
    constexpr std::size_t kLongest = 126;
    const uint8_t* bytes;
    const uint8_t* end;
    // A "<" outside declarations opens markup, as Scan reads it.
    if (lookahead_ != u'<' || mode_ == ScanMode::Declaration || stackRoom_ < kRoom || !started_ ||
        !pushback_.empty() || sourceFailed_ || lookahead_ != source_.GetCurrent() ||
        source_.GetLookahead() >= 0x80 || !source_.PeekBytes(bytes, end))
        return ReadToken(value);
    // The characters ahead, ended by a 0 that no loop below passes: every one stops at it, at a
    // byte from 0x80 up and at a CR, and the tag is then left to the steps that decode.
    uint8_t seq[kLongest + 3];
    seq[0] = static_cast<uint8_t>(lookahead_);
    seq[1] = static_cast<uint8_t>(source_.GetLookahead());
    const std::size_t length = 2 + std::min(static_cast<std::size_t>(end - bytes), kLongest);
    if (length == 2 + kLongest)
        std::memcpy(seq + 2, bytes, kLongest);
    else
        std::copy(bytes, bytes + (length - 2), seq + 2);
    seq[length] = 0;
    auto nameFrom = [&](std::size_t i) {
        if (!(kNameBytes[seq[i]] & kByteNameStart)) return i;
        while (kNameBytes[seq[++i]] & kByteNameChar) {
        }
        return i;
    };
    // Spaces other than line ends, which the steps count.
    auto spacesFrom = [&](std::size_t i) {
        while (seq[i] == ' ' || seq[i] == '\t') ++i;
        return i;
    };
    auto assign = [&](DOMString& to, std::size_t from, std::size_t stop) {
        to.resize(stop - from);
        char16_t* out = to.data();
        for (std::size_t k = from; k < stop; ++k) *out++ = seq[k];
    };
    const bool endTag = seq[1] == '/';
    const std::size_t nameStart = endTag ? 2 : 1;
    const std::size_t nameEnd = nameFrom(nameStart);
    if (nameEnd == nameStart) return ReadToken(value);
    std::size_t i = nameEnd;
    int token = 0;
    std::size_t count = 0;
    StartTagValue* tag = nullptr;
    if (endTag) {
        if (seq[i] == '>') token = TOKEN_END_TAG;
    } else {
        if (!spareTag_) spareTag_ = std::make_unique<StartTagValue>();
        tag = static_cast<StartTagValue*>(spareTag_.get());
        std::vector<AttributePair>& pairs = tag->attributes.pairs;
        while (true) {
            const uint8_t c = seq[i];
            if (c == '>') {
                token = TOKEN_START_TAG;
                break;
            }
            if (c == '/') {
                if (seq[i + 1] == '>') {
                    token = TOKEN_EMPTY_TAG;
                    ++i;
                }
                break;
            }
            const std::size_t name = spacesFrom(i);
            if (name == i) break;
            if (seq[name] == '>' || seq[name] == '/') {
                i = name;
                continue;
            }
            const std::size_t nameStop = nameFrom(name);
            if (nameStop == name) break;
            const std::size_t eq = spacesFrom(nameStop);
            if (seq[eq] != '=') break;
            const std::size_t open = spacesFrom(eq + 1);
            const uint8_t quote = seq[open];
            if (quote != '"' && quote != '\'') break;
            std::size_t close = open + 1;
            for (uint8_t v = seq[close]; v != quote && v != '\n' && IsPlainAsciiByte(v); v = seq[++close]) {
            }
            if (seq[close] != quote) break;
            if (count == pairs.size()) pairs.emplace_back();
            AttributePair& pair = pairs[count++];
            assign(pair.name, name, nameStop);
            assign(pair.value, open + 1, close);
            i = close + 1;
        }
    }
    // The tag ends at its ">", character i; the source passes over it with the two after it
    // decoded, or nothing is read.
    if (!token) return ReadToken(value);
    const int32_t line = source_.GetLine();
    const int32_t column = source_.GetColumn();
    // A start tag followed by its text and end tag is the whole element; seq[i] is bytes[i - 2].
    if (token == TOKEN_START_TAG && ReadRestOfElement(*tag, bytes + (i - 1), end, seq + nameStart, nameEnd - nameStart,
                                                      line, column + static_cast<int32_t>(i)))
        token = TOKEN_LEAF_ELEMENT;
    else if (!source_.SkipPlain(i + 1, 0, column + static_cast<int32_t>(i) + 1))
        return ReadToken(value);
    lookahead_ = source_.GetCurrent();
    if (tag) {
        tag->attributes.pairs.resize(count);
        assign(tag->name, nameStart, nameEnd);
        value = std::move(spareTag_);
    } else {
        assign(TextOfToken(), nameStart, nameEnd);
        value = std::move(spareText_);
    }
    mode_ = ScanMode::Content;
    if (locator_) {
        locator_->line = line;
        locator_->column = column + static_cast<int32_t>(i);
    }
    DeferTagEnd(line, column + static_cast<int32_t>(nameEnd) - 1);
    return token;
}

// A stretch of bytes that go on as they stand takes a loop of its own: each byte makes at most
// one character, so a stretch cannot pass `limit`.
[[gnu::always_inline]] inline bool Scanner::ReadTextBytes(const uint8_t*& p, const uint8_t* end, char16_t* text,
                                                          std::size_t& k, std::size_t limit, TextLines& lines) {
    while (true) {
        const uint8_t* const stretchEnd = p + std::min(static_cast<std::size_t>(end - p), limit - k);
        char16_t* out = text + k;
        const uint8_t* const stretch = p;
        while (p < stretchEnd && kTextBytes[*p] == kOn) *out++ = *p++;
        k += static_cast<std::size_t>(p - stretch);
        if (p == stretchEnd) return false;  // past the window or too long
        const uint8_t kind = kTextBytes[*p];
        if (kind == kStop) return true;
        if (kind == kLine) {
            text[k++] = *p++;
            lines.EndAt(k);
            continue;
        }
        char16_t c;
        const uint8_t* after;
        if (kind == kLeave || !source_.DecodeAt(p, c, after) || c == kEnd) return false;
        text[k++] = c;
        p = after;
    }
}

bool Scanner::ReadRestOfElement(StartTagValue& tag, const uint8_t* p, const uint8_t* end, const uint8_t* name,
                                std::size_t nameLength, int32_t line, int32_t column) {
    // The text as ScanTextFromBytes reads one, up to the "<" after it.
    char16_t text[kLongestText];
    std::size_t k = 0;
    TextLines lines;
    if (!ReadTextBytes(p, end, text, k, kLongestText, lines)) return false;
    if (static_cast<std::size_t>(end - p) < nameLength + 3 || p[0] != '<' || p[1] != '/' ||
        std::memcmp(p + 2, name, nameLength) != 0 || p[nameLength + 2] != '>')
        return false;
    // Text character `at` is at this column, counted on from the ">" or from the line end before it.
    auto columnOf = [&](std::size_t at, std::size_t lineEnd) {
        return lineEnd ? static_cast<int32_t>(at - lineEnd) + 1 : column + 1 + static_cast<int32_t>(at);
    };
    const std::size_t close = k + 2 + nameLength;  // the end tag's ">"
    if (!source_.SkipTo(p + nameLength + 3, lines.count, columnOf(close + 1, lines.last))) return false;
    if (k) {
        tag.textLine = line + lines.BeforeLast(k);
        tag.textColumn = columnOf(k - 1, lines.LastLineStart(k));
    }
    tag.endLine = line + lines.count;
    tag.endColumn = columnOf(close, lines.last);
    tag.text.clear();
    tag.text.append(text, k);
    return true;
}

int Scanner::ScanTextFromBytes(std::unique_ptr<SemanticValue>& value) {
    constexpr std::size_t kLongest = kLongestText;
    const uint8_t* bytes;
    const uint8_t* end;
    const char16_t second = source_.GetLookahead();
    if (!started_ || !pushback_.empty() || sourceFailed_ || lookahead_ != source_.GetCurrent() || second == kEnd ||
        !source_.PeekBytes(bytes, end))
        return ReadToken(value);
    char16_t text[kLongest + 1];
    text[0] = lookahead_;
    std::size_t k = 1;
    TextLines lines;
    if (lookahead_ == u'\n') lines.EndAt(k);
    const uint8_t* p = bytes;
    // A "]" may start a "]]>", which the steps refuse.
    if (lookahead_ == u']') return ReadToken(value);
    if (second != u'<' && second != u'&') {
        if (second == u'\r' || second == u']') return ReadToken(value);
        text[k++] = second;
        if (second == u'\n') lines.EndAt(k);
        if (!ReadTextBytes(p, end, text, k, kLongest, lines)) return ReadToken(value);
    }
    // Character k is the "<" or "&" after the text; the locator ends at character k - 1.
    const int32_t line = source_.GetLine();
    const int32_t column = source_.GetColumn();
    auto columnOf = [&](std::size_t at, std::size_t lineEnd) {
        return lineEnd ? static_cast<int32_t>(at - lineEnd) + 1 : column + static_cast<int32_t>(at);
    };
    const int32_t lastAt = columnOf(k - 1, lines.LastLineStart(k));
    const int32_t linesBeforeLast = lines.BeforeLast(k);
    const int32_t nextColumn = columnOf(k, lines.last);
    if (!(k == 1 ? source_.SkipPlain(1, lines.count, nextColumn) : source_.SkipTo(p, lines.count, nextColumn)))
        return ReadToken(value);
    lookahead_ = source_.GetCurrent();
    DOMString& out = TextOfToken();
    out.clear();
    out.append(text, k);
    value = std::move(spareText_);
    if (locator_) {
        locator_->line = line + linesBeforeLast;
        locator_->column = lastAt;
    }
    return TOKEN_CHAR_DATA;
}

int Scanner::ScanReferenceFromBytes(std::unique_ptr<SemanticValue>& value) {
    // Longer references are left to the steps.
    constexpr std::size_t kLongest = 64;
    const uint8_t* bytes;
    const uint8_t* end;
    // The characters through the ";", which the steps would read one by one, must be plain.
    auto plain = [](char16_t c) { return c < 0x80 && kTextBytes[c] == kOn; };
    const char16_t second = source_.GetLookahead();
    if (!started_ || !pushback_.empty() || sourceFailed_ || lookahead_ != source_.GetCurrent() ||
        !(second == u';' || plain(second)) || !source_.PeekBytes(bytes, end))
        return ReadToken(value);
    std::size_t n = 2;  // characters through the ";"
    if (second != u';') {
        const uint8_t* const stop = bytes + std::min(static_cast<std::size_t>(end - bytes), kLongest);
        const uint8_t* p = bytes;
        while (p < stop && *p != ';' && plain(*p)) ++p;
        if (p == stop || *p != ';') return ReadToken(value);
        n = 3 + static_cast<std::size_t>(p - bytes);
    }
    const int32_t line = source_.GetLine();
    const int32_t column = source_.GetColumn();
    if (!source_.SkipPlain(n, 0, column + static_cast<int32_t>(n))) return ReadToken(value);
    lookahead_ = source_.GetCurrent();
    DOMString& text = TextOfToken();
    text.resize(n);
    text[0] = u'&';
    text[1] = second;
    for (std::size_t k = 2; k < n; ++k) text[k] = bytes[k - 2];
    value = std::move(spareText_);
    if (locator_) {
        locator_->line = line;
        locator_->column = column + static_cast<int32_t>(n) - 1;
    }
    return second == u'#' ? TOKEN_CHAR_REF : TOKEN_ENTITY_REF;
}

int Scanner::ScanWholeEndTag() {
    // ETAG_OPEN, S and ">" at most at once.
    constexpr std::size_t kRoom = 8;
    const std::size_t nameEnd = buffer_.size();
    if (mode_ != ScanMode::Markup || nameEnd < 3 || stackRoom_ < kRoom || lookahead_ != u'>') return TOKEN_ETAG_OPEN;
    const int32_t nameLine = locator_ ? locator_->line : 0;
    const int32_t nameColumn = locator_ ? locator_->column : 0;
    if (!StepInline()) return TOKEN_ETAG_OPEN;
    buffer_.erase(0, 2);
    buffer_.pop_back();  // the token carries the name alone
    mode_ = ScanMode::Content;
    DeferTagEnd(nameLine, nameColumn);
    return TOKEN_END_TAG;
}

void Scanner::ReadThrough(char16_t last) {
    while (lookahead_ != last && lookahead_ != kEnd) NextChar();
    if (lookahead_ == last) NextChar();
}

void Scanner::ReadName(char16_t first) {
    if (IsXmlSpace(first) || !IsNameStart(first)) return;
    ReadNameChars();
}

void Scanner::ReadTagName() {
    // An ASCII letter or "_" ahead starts a name: the run takes it with the rest, as reading it
    // alone and then the rest would.
    if (lookahead_ < 0x80 && kNameStarts.Has(lookahead_))
        ReadNameChars();
    else
        ReadName(NextChar());
}

void Scanner::ReadNameChars() {
    while (lookahead_ < 0x80 ? kNameChars.Has(lookahead_) : IsNameChar(lookahead_))
        if (!ReadRun(kNameChars)) NextChar();
}

void Scanner::SkipSpace() {
    while (true) {
        if (IsXmlSpace(lookahead_)) {
            if (!ReadRun(kSpaces)) NextChar();
            continue;
        }
        if (lookahead_ != u'%' || !InDeclarationMode()) return;
        // "% name" opens a parameter-entity declaration; anything else is a reference.
        char16_t after = pushback_.empty() ? source_.GetLookahead() : pushback_.front();
        if (IsXmlSpace(after)) return;
        NextChar();
    }
}

void Scanner::SkipIgnoredSection() {
    const int32_t base = includeDepth_;
    // An ignored section's text is not read for references.
    inLiteral_ = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{inLiteral_};
    // "IGNORE", white space, then the "[" that opens the section.
    while (IsXmlSpace(lookahead_)) NextChar();
    if (lookahead_ != u'[') ReportError("ignored section without \"[\"");
    char16_t c = NextChar();
    ++includeDepth_;
    DOMString window(1, c);
    while (c != kEnd) {
        if (window.size() >= 3) window.erase(0, window.size() - 3);
        if (window == u"<![") {
            ++includeDepth_;
            window.clear();
        } else if (window == u"]]>") {
            --includeDepth_;
            window.clear();
            if (includeDepth_ == base) return;
        }
        c = NextChar();
        if (c != kEnd) window += c;
    }
    ReportError("unterminated ignored section");
}

int Scanner::Scan(char16_t c) {
    if (mode_ == ScanMode::Content && c != u'<') {
        if (c == u'&') {
            bool character = lookahead_ == u'#';
            ReadThrough(u';');
            return character ? TOKEN_CHAR_REF : TOKEN_ENTITY_REF;
        }
        // "]]>" closes CDATA sections only; the runs stop at every "]".
        auto closesSection = [this] {
            const std::size_t n = buffer_.size();
            return lookahead_ == u'>' && n >= 2 && buffer_[n - 1] == u']' && buffer_[n - 2] == u']';
        };
        while (lookahead_ != u'<' && lookahead_ != u'&' && lookahead_ != kEnd) {
            if (ReadRun(kCharData)) continue;
            NextChar();
            if (closesSection()) ReportError("\"]]>\" in character data");
        }
        return TOKEN_CHAR_DATA;
    }
    switch (c) {
    case u'\t': case u'\n': case u'\r': case u' ':
        SkipSpace();
        return TOKEN_S;
    case u'"': case u'\'': {
        inLiteral_ = true;
        const AsciiSet& inside = c == u'"' ? kInQuote : kInApostrophe;
        while (lookahead_ != c && lookahead_ != kEnd)
            if (!ReadRun(inside)) NextChar();
        if (lookahead_ == c) NextChar();
        inLiteral_ = false;
        return TOKEN_LITERAL;
    }
    case u'#':
        ReadNameChars();
        if (Is(u"#PCDATA")) return TOKEN_PCDATA;
        if (Is(u"#REQUIRED")) return TOKEN_REQUIRED;
        if (Is(u"#IMPLIED")) return TOKEN_IMPLIED;
        if (Is(u"#FIXED")) return TOKEN_FIXED;
        return TOKEN_NAME_TOKEN;
    case u'%': return TOKEN_PERCENT;
    case u'(': return TOKEN_LPAREN;
    case u')': return TOKEN_RPAREN;
    case u'*': return TOKEN_STAR;
    case u'+': return TOKEN_PLUS;
    case u',': return TOKEN_COMMA;
    case u'/': return TOKEN_SLASH;
    case u';': return TOKEN_SEMICOLON;
    case u'=': return TOKEN_EQ;
    case u'[':
        if (kind_ == SESSION_DOCUMENT && mode_ == ScanMode::Declaration && includeDepth_ == 0) inSubset_ = true;
        return TOKEN_LBRACKET;
    case u'|': return TOKEN_BAR;
    case u'<':
        if (mode_ != ScanMode::Declaration) mode_ = ScanMode::Markup;
        return ScanMarkupOpen();
    case u'>':
        switch (mode_) {
        case ScanMode::XmlDeclaration:
            mode_ = ScanMode::Content;
            break;
        case ScanMode::Declaration:
            // The document type declaration ends: what follows is no declaration text.
            mode_ = ScanMode::Markup;
            SkipSpace();
            break;
        case ScanMode::ElementDeclaration:
        case ScanMode::AttlistDeclaration:
        case ScanMode::EntityDeclaration:
            mode_ = ScanMode::Declaration;
            break;
        default:
            break;
        }
        if (mode_ != ScanMode::Declaration) mode_ = ScanMode::Content;
        return TOKEN_GT;
    case u'?':
        if (mode_ == ScanMode::ElementDeclaration) return TOKEN_QUESTION;
        if (lookahead_ == u'>') {
            NextChar();
            mode_ = ScanMode::Markup;
            return TOKEN_PI_CLOSE;
        }
        if (lookahead_ == u'!') {
            NextChar();
            return TOKEN_DECL_OPEN;
        }
        return TOKEN_QUESTION;
    case u']':
        if (includeDepth_ > 0 && lookahead_ == u']') {
            NextChar();
            if (lookahead_ == u'>') {
                NextChar();
                --includeDepth_;
                return TOKEN_COND_CLOSE;
            }
            return TOKEN_BAD_MARKUP;
        }
        if (includeDepth_ > 0) mode_ = ScanMode::Markup;
        inSubset_ = false;
        return TOKEN_RBRACKET;
    default:
        return ScanWord(c);
    }
}

int Scanner::ScanMarkupOpen() {
    switch (lookahead_) {
    case u'/':
        NextChar();
        ReadTagName();
        return ScanWholeEndTag();
    case u'?': {
        NextChar();
        ReadName(NextChar());
        if (Is(u"<?xml")) {
            mode_ = ScanMode::XmlDeclaration;
            return TOKEN_XML_DECL_OPEN;
        }
        std::size_t body = buffer_.size();
        // No parameter-entity reference is recognised inside a processing instruction.
        inLiteral_ = true;
        while (!(buffer_.size() >= body + 2 && buffer_.compare(buffer_.size() - 2, 2, u"?>") == 0)) {
            if (NextChar() == kEnd) {
                ReportError("unterminated processing instruction");
                break;
            }
        }
        inLiteral_ = false;
        if (mode_ != ScanMode::Declaration) mode_ = ScanMode::Content;
        return TOKEN_PI;
    }
    case u'!':
        NextChar();
        if (lookahead_ == u'-') {
            NextChar();
            if (lookahead_ != u'-') {
                ReadName(NextChar());
                return TOKEN_BAD_MARKUP;
            }
            NextChar();
            // The hyphens of "<!--" do not count towards the closing "-->".
            std::size_t body = buffer_.size();
            // Nor inside a comment.
            inLiteral_ = true;
            while (!(buffer_.size() >= body + 3 && buffer_.compare(buffer_.size() - 3, 3, u"-->") == 0)) {
                if (NextChar() == kEnd) {
                    ReportError("unterminated comment");
                    break;
                }
            }
            inLiteral_ = false;
            if (mode_ != ScanMode::Declaration) mode_ = ScanMode::Content;
            return TOKEN_COMMENT;
        }
        if (lookahead_ == u'[') {
            NextChar();
            if (lookahead_ != u'C') {
                // Conditional sections belong to the external subset and the external parameter
                // entities, whose text comes through the pushback when read from the internal one.
                if (kind_ == SESSION_DOCUMENT && pushback_.empty()) ReportError("conditional section in the internal subset");
                return TOKEN_COND_OPEN;
            }
            NextChar();
            ReadNameChars();
            NextChar();
            if (!Is(u"<![CDATA[")) return TOKEN_BAD_MARKUP;
            std::size_t body = buffer_.size();
            while (!(buffer_.size() >= body + 3 && buffer_.compare(buffer_.size() - 3, 3, u"]]>") == 0)) {
                if (NextChar() == kEnd) break;
            }
            if (mode_ != ScanMode::Declaration) mode_ = ScanMode::Content;
            return TOKEN_CDATA_SECTION;
        }
        mode_ = ScanMode::Declaration;
        return TOKEN_DECL_OPEN;
    default:
        ReadTagName();
        return ScanWholeStartTag();
    }
}

int Scanner::ScanWord(char16_t first) {
    if (!IsNameChar(first)) {
        ReadNameChars();
        return TOKEN_NAME_TOKEN;
    }
    if (!IsNameStart(first)) {
        // A digit, "-", ".", ":", a combining character or an extender: a name token.
        ReadNameChars();
        return TOKEN_NAME_TOKEN;
    }
    ReadNameChars();
    if (mode_ == ScanMode::EntityDeclaration) {
        if (Is(u"SYSTEM")) return TOKEN_SYSTEM;
        if (Is(u"PUBLIC")) return TOKEN_PUBLIC;
        if (Is(u"NDATA")) return TOKEN_NDATA;
        return TOKEN_NAME;
    }
    return MatchKeyword();
}

int Scanner::MatchKeyword() {
    switch (mode_) {
    case ScanMode::XmlDeclaration:
        if (Is(u"version")) return TOKEN_VERSION;
        if (Is(u"encoding")) return TOKEN_ENCODING;
        if (Is(u"standalone")) return TOKEN_STANDALONE;
        break;
    case ScanMode::Declaration:
        if (Is(u"DOCTYPE")) return TOKEN_DOCTYPE;
        if (Is(u"SYSTEM")) return TOKEN_SYSTEM;
        if (Is(u"PUBLIC")) return TOKEN_PUBLIC;
        if (Is(u"ELEMENT")) {
            mode_ = ScanMode::ElementDeclaration;
            return TOKEN_ELEMENT;
        }
        if (Is(u"ATTLIST")) {
            mode_ = ScanMode::AttlistDeclaration;
            return TOKEN_ATTLIST;
        }
        if (Is(u"ENTITY")) {
            mode_ = ScanMode::EntityDeclaration;
            return TOKEN_ENTITY;
        }
        if (Is(u"NOTATION")) {
            mode_ = ScanMode::EntityDeclaration;
            return TOKEN_NOTATION;
        }
        if (Is(u"INCLUDE")) {
            ++includeDepth_;
            return TOKEN_INCLUDE;
        }
        if (Is(u"IGNORE")) {
            SkipIgnoredSection();
            return TOKEN_IGNORE_SECTION;
        }
        break;
    case ScanMode::AttlistDeclaration:
        if (Is(u"ID")) return TOKEN_ID;
        if (Is(u"IDREF")) return TOKEN_IDREF;
        if (Is(u"IDREFS")) return TOKEN_IDREFS;
        if (Is(u"ENTITY")) return TOKEN_ENTITY_TYPE;
        if (Is(u"ENTITIES")) return TOKEN_ENTITIES;
        if (Is(u"NMTOKEN")) return TOKEN_NMTOKEN;
        if (Is(u"NMTOKENS")) return TOKEN_NMTOKENS;
        if (Is(u"CDATA")) return TOKEN_CDATA;
        if (Is(u"NOTATION")) return TOKEN_NOTATION;
        break;
    case ScanMode::ElementDeclaration:
        if (Is(u"EMPTY")) return TOKEN_EMPTY;
        if (Is(u"ANY")) return TOKEN_ANY;
        break;
    default:
        break;
    }
    return TOKEN_NAME;
}

}  // namespace uDOX
