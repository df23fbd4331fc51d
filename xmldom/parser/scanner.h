#pragma once
// Turns the characters of an input source into the terminals of the XML grammar, one token
// per request. Hand-written: a lexical mode decides how the next characters are grouped, and
// parameter-entity references inside DTD text are expanded here.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "xmldom/parser/parse_interfaces.h"

namespace uDOX {

class InputSource;
class StartTagValue;
struct AsciiSet;

enum class ScanMode { Markup, Content, Declaration, XmlDeclaration, ElementDeclaration, AttlistDeclaration, EntityDeclaration };

// 0 document, 1 external DTD subset, 2 external parameter entity, 3 external parsed entity.
enum SessionKind : int32_t {
    SESSION_DOCUMENT = 0,
    SESSION_EXTERNAL_SUBSET = 1,
    SESSION_PARAMETER_ENTITY = 2,
    SESSION_GENERAL_ENTITY = 3,
};

class Scanner {
public:
    // Token code that aborts the parse without a further report.
    static constexpr int kAbort = -2;
    static constexpr char16_t kEnd = 0xFFFF;

    // Handlers may be null: then nothing is reported, no entity is expanded, no position kept.
    Scanner(SessionKind kind, InputSource& source, ErrorHandler* errors, EntityResolver* resolver, Locator* locator);

    // The next terminal (0 at the end of input) and its text, for the kinds that carry one.
    // An input source that met malformed bytes is reported once as FatalError 0 and answers kAbort.
    int NextToken(std::unique_ptr<SemanticValue>& value) {
        // Most tags and texts are taken straight from the bytes, with their values; those
        // readers leave anything else to ReadToken.
        if (!stopped_) {
            if (lookahead_ == u'<') return ScanTagFromBytes(value);
            if (mode_ == ScanMode::Content && lookahead_ != kEnd && lookahead_ != u'\r')
                return lookahead_ == u'&' ? ScanReferenceFromBytes(value) : ScanTextFromBytes(value);
        }
        return ReadToken(value);
    }
    // Reports a syntax error for the engine: FatalError 2 with an empty text.
    void ReportError(const char* message);
    // Ends the parse at the next token request, without a further report (a nested parse
    // already reported why).
    void Stop() { stopped_ = true; }
    bool IsStopped() const { return stopped_; }
    // Reading the replacement text of a parameter entity.
    bool InEntityText() const { return !pushback_.empty(); }
    // Puts the locator where a token of an element read whole would have left it.
    void MoveLocator(int32_t line, int32_t column) {
        if (!locator_) return;
        locator_->line = line;
        locator_->column = column;
    }
    // Room left on the engine's stack. A tag is read whole only while the stack has room for all
    // the tokens it stands for, so a deep document overflows where it would token by token.
    void SetStackRoom(std::size_t room) { stackRoom_ = room; }
    // Called by the engine as it shifts a token. A whole tag leaves the locator where the tag's
    // name ended, as its first token would, until it is shifted; then the locator moves to its
    // ">", where the tag's last token would have left it.
    void Shifted() {
        if (deferred_) MoveToTagEnd();
    }
    // Takes back the value of a whole start tag once its action is done, to fill it again with
    // the next tag instead of building a new one.
    void Recycle(std::unique_ptr<SemanticValue> tag) { spareTag_ = std::move(tag); }
    // Takes back a token's text once its action is done: the next token's characters go into it
    // instead of a new value.
    void Recycle(std::unique_ptr<TokenText> text) { spareText_ = std::move(text); }

    ScanMode GetMode() const { return mode_; }
    void SetMode(ScanMode mode) { mode_ = mode; }
    bool IsExternalEntity() const { return external_; }
    SessionKind GetKind() const { return kind_; }
    InputSource& GetSource() { return source_; }

private:
    char16_t NextChar();
    // lookahead_ becomes the next character: the pushback's first, else the source's next.
    void Advance();
    // Everything NextChar does past the inline step: the first character, expanded parameter
    // entities, the decoder, the end. Kept out of line so the step stays small.
    [[gnu::noinline]] char16_t NextCharSlowly();
    // Passes over a run of characters of `accept` decoded straight from the source's window, as
    // repeated NextChar calls would; false when no such step could be taken.
    bool ReadRun(const AsciiSet& accept);
    int Scan(char16_t c);
    int ScanMarkupOpen();
    // NextToken character by character.
    int ReadToken(std::unique_ptr<SemanticValue>& value);
    // A tag of plain ASCII in the window ahead, found by looking at the bytes and passed over
    // in one step, as one token with its value; for anything else, with nothing read, ReadToken.
    int ScanTagFromBytes(std::unique_ptr<SemanticValue>& value);
    // The same for character data up to the "<" or "&" after it, its characters of more than one
    // byte decoded from the window.
    int ScanTextFromBytes(std::unique_ptr<SemanticValue>& value);
    // The same for a reference in character data: "&", plain characters and ";".
    int ScanReferenceFromBytes(std::unique_ptr<SemanticValue>& value);
    // Line ends met in a text read from the bytes, and one past the characters where the last two
    // of them are (0: none).
    struct TextLines {
        int32_t count = 0;
        std::size_t last = 0;
        std::size_t before = 0;
        // A line end was read, `at` characters into the text.
        void EndAt(std::size_t at) {
            ++count;
            before = last;
            last = at;
        }
        // For a text of `size` characters: the line ends before its last character, and where
        // that character's line starts (0: on the line the text began on).
        int32_t BeforeLast(std::size_t size) const { return last == size ? count - 1 : count; }
        std::size_t LastLineStart(std::size_t size) const { return last == size ? before : last; }
    };
    // Reads text from the bytes at `p` into `text` from character `k` on: true with `p` at the
    // "<" or "&" after it; false when the bytes or `limit` characters end first, or at a
    // character the steps must take (a carriage return, bytes that do not decode).
    bool ReadTextBytes(const uint8_t*& p, const uint8_t* end, char16_t* text, std::size_t& k, std::size_t limit,
                       TextLines& lines);
    // After a start tag read from the bytes, whose ">" is at `column` of the locator's line: its
    // text, when the window holds it and its end tag right after it as ASCII bytes "</name>",
    // read into `tag` with the source passed over the end tag; false, with nothing read, else.
    bool ReadRestOfElement(StartTagValue& tag, const uint8_t* text, const uint8_t* end, const uint8_t* name,
                           std::size_t nameLength, int32_t line, int32_t column);
    // After "<name" or "</name": the rest of a plain tag read at once, as one token.
    int ScanWholeStartTag();
    int ScanWholeEndTag();
    // One NextChar step taken from the source's window; false, with nothing read, where NextChar
    // would need the decoder, the pushback or the end.
    bool StepInline();
    bool SkipSpaceInline();
    // Hands the token a whole tag and keeps the locator at its name until the tag is shifted.
    void DeferTagEnd(int32_t nameLine, int32_t nameColumn);
    void MoveToTagEnd() {
        deferred_ = false;
        locator_->line = tagEndLine_;
        locator_->column = tagEndColumn_;
    }
    // Where a token read from the bytes puts its text: straight into the value it is handed in,
    // one an action handed back when there is one.
    DOMString& TextOfToken() {
        if (!spareText_) spareText_ = std::make_unique<TokenText>(DOMString());
        return spareText_->text;
    }
    int ScanWord(char16_t first);
    int MatchKeyword();
    void ReadName(char16_t first);
    // The name of a tag, after "<" or "</": ReadName(NextChar()).
    void ReadTagName();
    void ReadNameChars();
    void ReadThrough(char16_t last);
    void SkipSpace();
    void SkipIgnoredSection();
    bool Is(const char16_t* keyword) const { return buffer_ == keyword; }
    bool InDeclarationMode() const;
    bool CheckSource();

    SessionKind kind_;
    bool external_;
    int pending_;
    bool started_ = false;
    char16_t lookahead_ = 0;
    DOMString buffer_;
    ScanMode mode_;
    int32_t includeDepth_ = 0;
    InputSource& source_;
    ErrorHandler* errors_;
    EntityResolver* resolver_;
    Locator* locator_;
    DOMString pushback_;
    // Parameter entities whose text is being read, with the pushback's length once it is over.
    std::vector<std::pair<DOMString, std::size_t>> openEntities_;
    bool inLiteral_ = false;
    bool inSubset_ = false;  // between the "[" and "]" of the document's internal subset
    bool sourceFailed_ = false;
    bool failureReported_ = false;
    bool stopped_ = false;
    std::size_t stackRoom_ = 0;
    std::unique_ptr<SemanticValue> tagValue_;  // the value of the whole tag being read
    std::unique_ptr<SemanticValue> spareTag_;  // a start tag's value handed back by its action
    std::unique_ptr<TokenText> spareText_;     // a token's text handed back by its action
    bool deferred_ = false;
    int32_t tagEndLine_ = 0;
    int32_t tagEndColumn_ = 0;
};

// Name of a terminal code, for messages and tests ("STAG_OPEN", "\">\"", "end of input").
const char* TokenName(int code);

}  // namespace uDOX
