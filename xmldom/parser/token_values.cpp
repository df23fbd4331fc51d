// The names of the scanner's tokens for messages, and the token values' texts: their blocks and
// buffers are kept per thread for the next tokens, since every token of a parse makes one.
#include "xmldom/parser/scanner.h"

#include "parser/grammar.tab.h"
#include "xmldom/parser/parse_interfaces.h"

#include <memory>
#include <new>
#include <vector>

namespace uDOX {

const char* TokenName(int code) {
    switch (code) {
    case 0: return "end of input";
    case Scanner::kAbort: return "abort";
#define XMLDOM_TOKEN(name) case TOKEN_##name: return #name;
    XMLDOM_TOKEN(DOCUMENT_START) XMLDOM_TOKEN(EXT_SUBSET_START) XMLDOM_TOKEN(EXT_ENTITY_START) XMLDOM_TOKEN(S)
    XMLDOM_TOKEN(STAG_OPEN) XMLDOM_TOKEN(ETAG_OPEN) XMLDOM_TOKEN(NAME) XMLDOM_TOKEN(NAME_TOKEN) XMLDOM_TOKEN(LITERAL)
    XMLDOM_TOKEN(COMMENT) XMLDOM_TOKEN(PI) XMLDOM_TOKEN(CHAR_DATA) XMLDOM_TOKEN(ENTITY_REF) XMLDOM_TOKEN(CHAR_REF)
    XMLDOM_TOKEN(CDATA_SECTION) XMLDOM_TOKEN(PE_REF) XMLDOM_TOKEN(IGNORE_SECTION) XMLDOM_TOKEN(BAD_MARKUP)
    XMLDOM_TOKEN(VERSION) XMLDOM_TOKEN(ENCODING) XMLDOM_TOKEN(STANDALONE) XMLDOM_TOKEN(DOCTYPE) XMLDOM_TOKEN(SYSTEM)
    XMLDOM_TOKEN(PUBLIC) XMLDOM_TOKEN(ELEMENT) XMLDOM_TOKEN(ATTLIST) XMLDOM_TOKEN(ENTITY) XMLDOM_TOKEN(NOTATION)
    XMLDOM_TOKEN(NDATA) XMLDOM_TOKEN(INCLUDE) XMLDOM_TOKEN(EMPTY) XMLDOM_TOKEN(ANY) XMLDOM_TOKEN(CDATA)
    XMLDOM_TOKEN(ID) XMLDOM_TOKEN(IDREF) XMLDOM_TOKEN(IDREFS) XMLDOM_TOKEN(ENTITY_TYPE) XMLDOM_TOKEN(ENTITIES)
    XMLDOM_TOKEN(NMTOKEN) XMLDOM_TOKEN(NMTOKENS) XMLDOM_TOKEN(PCDATA) XMLDOM_TOKEN(REQUIRED) XMLDOM_TOKEN(IMPLIED)
    XMLDOM_TOKEN(FIXED) XMLDOM_TOKEN(START_TAG) XMLDOM_TOKEN(EMPTY_TAG) XMLDOM_TOKEN(END_TAG)
    XMLDOM_TOKEN(LEAF_ELEMENT)
#undef XMLDOM_TOKEN
    case TOKEN_XML_DECL_OPEN: return "\"<?xml\"";
    case TOKEN_PI_CLOSE: return "\"?>\"";
    case TOKEN_DECL_OPEN: return "\"<!\"";
    case TOKEN_COND_OPEN: return "\"<![\"";
    case TOKEN_COND_CLOSE: return "\"]]>\"";
    case TOKEN_GT: return "\">\"";
    case TOKEN_SLASH: return "\"/\"";
    case TOKEN_EQ: return "\"=\"";
    case TOKEN_LBRACKET: return "\"[\"";
    case TOKEN_RBRACKET: return "\"]\"";
    case TOKEN_LPAREN: return "\"(\"";
    case TOKEN_RPAREN: return "\")\"";
    case TOKEN_BAR: return "\"|\"";
    case TOKEN_COMMA: return "\",\"";
    case TOKEN_STAR: return "\"*\"";
    case TOKEN_PLUS: return "\"+\"";
    case TOKEN_QUESTION: return "\"?\"";
    case TOKEN_PERCENT: return "\"%\"";
    case TOKEN_SEMICOLON: return "\";\"";
    default: return "?";
    }
}

namespace {

// Blocks and text buffers of the token values this thread let go, a few dozen at most: a parse
// holds only the values on its stack at once. Long texts are not kept.
thread_local constinit bool poolClosed = false;  // values freed while the thread ends skip the pool

struct TokenPool {
    static constexpr std::size_t kKept = 64;
    static constexpr std::size_t kLongestKept = 256;
    std::vector<void*> blocks;
    std::vector<DOMString> buffers;
    TokenPool() {
        blocks.reserve(kKept);
        buffers.reserve(kKept);
    }
    ~TokenPool();
};

// The thread's pool through a plain pointer: reaching a thread_local object with a destructor
// checks its guard on every use, and every token comes here twice.
thread_local constinit TokenPool* poolOfThread = nullptr;

TokenPool& MakePool() {
    thread_local TokenPool pool;
    poolOfThread = &pool;
    return pool;
}

TokenPool& Pool() { return poolOfThread ? *poolOfThread : MakePool(); }

TokenPool::~TokenPool() {
    poolClosed = true;
    poolOfThread = nullptr;
    for (void* block : blocks) ::operator delete(block);
}

}  // namespace

TokenText::~TokenText() {
    // Only buffers on the heap are worth keeping; short texts live inside the string.
    if (poolClosed || text.capacity() <= DOMString().capacity() || text.capacity() > TokenPool::kLongestKept) return;
    TokenPool& pool = Pool();
    if (pool.buffers.size() < TokenPool::kKept) pool.buffers.push_back(std::move(text));
}

void* TokenText::operator new(std::size_t size) {
    if (poolClosed) return ::operator new(size);
    TokenPool& pool = Pool();
    if (size == sizeof(TokenText) && !pool.blocks.empty()) {
        void* block = pool.blocks.back();
        pool.blocks.pop_back();
        return block;
    }
    return ::operator new(size < sizeof(TokenText) ? sizeof(TokenText) : size);
}

void TokenText::operator delete(void* block) noexcept {
    if (!block) return;
    if (poolClosed) {
        ::operator delete(block);
        return;
    }
    TokenPool& pool = Pool();
    if (pool.blocks.size() < TokenPool::kKept)
        pool.blocks.push_back(block);
    else
        ::operator delete(block);
}

std::unique_ptr<TokenText> TokenText::Make(const DOMString& text) {
    if (poolClosed || text.size() <= DOMString().capacity()) return std::make_unique<TokenText>(text);
    TokenPool& pool = Pool();
    if (pool.buffers.empty()) return std::make_unique<TokenText>(text);
    DOMString buffer = std::move(pool.buffers.back());
    pool.buffers.pop_back();
    buffer.assign(text);
    return std::make_unique<TokenText>(std::move(buffer));
}

}  // namespace uDOX
