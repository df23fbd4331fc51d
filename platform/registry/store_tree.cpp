// Text form of a store file. It is meant to be read (and, carefully, edited) by a person, and to
// carry any name or value bytes exactly.
//
// The file is UTF-8 text of lines ended by "\n" (a "\r" before it is ignored):
//
// | Line                          | Meaning                                                        |
// |-------------------------------|----------------------------------------------------------------|
// | TORVEK-REGISTRY 1             | first line, always: format name and version                    |
// | (empty) or ; comment          | ignored                                                        |
// | [Software\Maker\App]          | starts a key; components joined by "\"; "[]" is the root      |
// | "Name"=<data>                 | a value of the key started last, in creation order             |
// | @=<data>                      | the key's default value (name "")                              |
// | END                           | last line, always: a file cut short is recognised as damaged   |
//
// Key components escape "%", "[", "]" and control bytes as %HH. Quoted texts escape "\" as \\,
// '"' as \", newline, return and tab as \n \r \t and other control bytes as \xHH; other bytes
// stand as they are. Every key is listed (empty ones too), parents before children, children in
// enumeration order.
//
// | <data>                        | Type          | Bytes held                                 |
// |-------------------------------|---------------|--------------------------------------------|
// | sz:"text"                     | REG_SZ        | text, then one zero byte                   |
// | expand_sz:"text"              | REG_EXPAND_SZ | text, then one zero byte                   |
// | multi_sz:"a","b"              | REG_MULTI_SZ  | each text and a zero, then a final zero    |
// | multi_sz:                     | REG_MULTI_SZ  | one zero byte (the empty list)             |
// | dword:0000002a                | REG_DWORD     | 4 bytes, little-endian (1 to 8 hex digits) |
// | hex:01,ff                     | REG_BINARY    | the bytes (none for "hex:")                |
// | hex(N):01,ff                  | type N        | the bytes; any value whose bytes do not    |
// |                               |               | fit the forms above is written this way    |
#include "platform/registry/store_tree.h"

#include "platform/framework/little_endian.h"

#include <cstdio>

namespace registry::detail {

Node::~Node() {
    std::vector<std::unique_ptr<Node>> pending;
    auto detachChildren = [&pending](Node& n) {
        for (auto& entry : n.children) pending.push_back(std::move(entry.second));
        n.children.clear();  // only empty pointers left: no recursion here
    };
    detachChildren(*this);
    while (!pending.empty()) {
        std::unique_ptr<Node> n = std::move(pending.back());
        pending.pop_back();
        detachChildren(*n);
    }
}

Value* Node::findValue(std::string_view valueName) {
    for (auto& v : values)
        if (compareNames(v.name, valueName) == 0) return &v;
    return nullptr;
}

Node* Node::child(std::string_view childName) {
    auto it = children.find(childName);
    return it == children.end() ? nullptr : it->second.get();
}

Node* Node::ensureChild(std::string_view childName, bool& created) {
    if (Node* c = child(childName)) {
        created = false;
        return c;
    }
    auto node = std::make_unique<Node>();
    node->name = std::string(childName);
    Node* raw = node.get();
    children.emplace(node->name, std::move(node));
    created = true;
    return raw;
}

namespace {

constexpr std::string_view kHeader = "TORVEK-REGISTRY 1";
constexpr std::string_view kEnd = "END";
constexpr char kHex[] = "0123456789abcdef";

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool isControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

void appendHexByte(std::string& out, unsigned char c) {
    out += kHex[c >> 4];
    out += kHex[c & 15];
}

void appendQuoted(std::string& out, std::string_view text) {
    out += '"';
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (isControl(c)) {
                out += "\\x";
                appendHexByte(out, c);
            } else {
                out += ch;
            }
        }
    }
    out += '"';
}

void appendComponent(std::string& out, std::string_view name) {
    for (char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '%' || c == '[' || c == ']' || c == '\\' || isControl(c)) {
            out += '%';
            appendHexByte(out, c);
        } else {
            out += ch;
        }
    }
}

std::string_view asText(const std::vector<uint8_t>& data, size_t from, size_t to) {
    return {reinterpret_cast<const char*>(data.data()) + from, to - from};
}

// Text of a string value when its bytes are exactly "text\0" with no other zero.
bool stringForm(const std::vector<uint8_t>& d, std::string_view& text) {
    if (d.empty() || d.back() != 0) return false;
    for (size_t i = 0; i + 1 < d.size(); ++i)
        if (d[i] == 0) return false;
    text = asText(d, 0, d.size() - 1);
    return true;
}

// Texts of a list value when its bytes are exactly each non-empty text and a zero, then a zero.
bool multiForm(const std::vector<uint8_t>& d, std::vector<std::string_view>& texts) {
    if (d.size() == 1 && d[0] == 0) return true;
    if (d.size() < 3 || d[d.size() - 1] != 0 || d[d.size() - 2] != 0) return false;
    size_t start = 0;
    for (size_t i = 0; i + 1 < d.size(); ++i) {
        if (d[i] != 0) continue;
        if (i == start) return false;  // an empty text would end the list early
        texts.push_back(asText(d, start, i));
        start = i + 1;
    }
    return true;
}

void appendValue(std::string& out, const Value& v) {
    if (v.name.empty()) {
        out += '@';
    } else {
        appendQuoted(out, v.name);
    }
    out += '=';
    std::string_view text;
    std::vector<std::string_view> texts;
    if ((v.type == REG_SZ || v.type == REG_EXPAND_SZ) && stringForm(v.data, text)) {
        out += v.type == REG_SZ ? "sz:" : "expand_sz:";
        appendQuoted(out, text);
    } else if (v.type == REG_MULTI_SZ && multiForm(v.data, texts)) {
        out += "multi_sz:";
        for (size_t i = 0; i < texts.size(); ++i) {
            if (i) out += ',';
            appendQuoted(out, texts[i]);
        }
    } else if (v.type == REG_DWORD && v.data.size() == 4) {
        const uint32_t x = framework::readU32LE(v.data.data());
        char buf[16];
        std::snprintf(buf, sizeof buf, "dword:%08x", x);
        out += buf;
    } else {
        out += v.type == REG_BINARY ? "hex:" : "hex(" + std::to_string(v.type) + "):";
        for (size_t i = 0; i < v.data.size(); ++i) {
            if (i) out += ',';
            appendHexByte(out, v.data[i]);
        }
    }
    out += '\n';
}

// Parents before children, children in enumeration order, walked with an explicit stack: the
// path of the key being written is one string, cut back to the parent's length on the way up, so
// the work is that of the text written.
void appendTree(std::string& out, const Node& root) {
    using ChildIt = std::map<std::string, std::unique_ptr<Node>, NameLess>::const_iterator;
    struct Level {
        ChildIt next, end;
        size_t pathLength;
    };
    std::string path;
    if (!root.values.empty()) {
        out += "[]\n";
        for (const auto& v : root.values) appendValue(out, v);
    }
    std::vector<Level> stack{{root.children.begin(), root.children.end(), 0}};
    while (!stack.empty()) {
        Level& level = stack.back();
        if (level.next == level.end) {
            stack.pop_back();
            continue;
        }
        const Node& child = *(level.next++)->second;
        path.resize(level.pathLength);
        if (stack.size() > 1) path += '\\';
        appendComponent(path, child.name);
        out += '[';
        out += path;
        out += "]\n";
        for (const auto& v : child.values) appendValue(out, v);
        stack.push_back({child.children.begin(), child.children.end(), path.size()});
    }
}

// A cursor over one line, for the value syntax.
struct LineReader {
    std::string_view s;
    size_t pos = 0;

    bool atEnd() const { return pos >= s.size(); }
    bool eat(char c) {
        if (pos < s.size() && s[pos] == c) {
            ++pos;
            return true;
        }
        return false;
    }
    bool quoted(std::string& out) {
        if (!eat('"')) return false;
        while (pos < s.size()) {
            const char c = s[pos++];
            if (c == '"') return true;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (pos >= s.size()) return false;
            const char e = s[pos++];
            switch (e) {
            case '\\': out += '\\'; break;
            case '"': out += '"'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'x': {
                if (pos + 2 > s.size()) return false;
                const int hi = hexDigit(s[pos]), lo = hexDigit(s[pos + 1]);
                if (hi < 0 || lo < 0) return false;
                out += static_cast<char>(hi * 16 + lo);
                pos += 2;
                break;
            }
            default: return false;
            }
        }
        return false;  // no closing quote
    }
    std::string_view word() {
        const size_t start = pos;
        while (pos < s.size() && s[pos] != ':') ++pos;
        return s.substr(start, pos - start);
    }
};

bool parseHexBytes(LineReader& r, std::vector<uint8_t>& out) {
    if (r.atEnd()) return true;
    for (;;) {
        if (r.pos + 2 > r.s.size()) return false;
        const int hi = hexDigit(r.s[r.pos]), lo = hexDigit(r.s[r.pos + 1]);
        if (hi < 0 || lo < 0) return false;
        out.push_back(static_cast<uint8_t>(hi * 16 + lo));
        r.pos += 2;
        if (r.atEnd()) return true;
        if (!r.eat(',')) return false;
    }
}

bool parseData(LineReader& r, Value& v, std::string& why) {
    const std::string_view kind = r.word();
    if (!r.eat(':')) {
        why = "値の型がありません";
        return false;
    }
    auto appendText = [&v](const std::string& t) {
        v.data.insert(v.data.end(), t.begin(), t.end());
        v.data.push_back(0);
    };
    if (kind == "sz" || kind == "expand_sz") {
        v.type = kind == "sz" ? REG_SZ : REG_EXPAND_SZ;
        std::string text;
        if (!r.quoted(text) || !r.atEnd()) {
            why = "文字列が正しくありません";
            return false;
        }
        appendText(text);
        return true;
    }
    if (kind == "multi_sz") {
        v.type = REG_MULTI_SZ;
        while (!r.atEnd()) {
            std::string text;
            if (!r.quoted(text)) {
                why = "文字列の並びに正しくない文字列があります";
                return false;
            }
            appendText(text);
            if (!r.atEnd() && !r.eat(',')) {
                why = "文字列の並びの区切りが正しくありません";
                return false;
            }
        }
        v.data.push_back(0);
        return true;
    }
    if (kind == "dword") {
        v.type = REG_DWORD;
        const std::string_view digits = r.s.substr(r.pos);
        if (digits.empty() || digits.size() > 8) {
            why = "32 ビットの数値が正しくありません";
            return false;
        }
        uint32_t x = 0;
        for (char c : digits) {
            const int d = hexDigit(c);
            if (d < 0) {
                why = "32 ビットの数値が正しくありません";
                return false;
            }
            x = x * 16 + static_cast<uint32_t>(d);
        }
        v.data.resize(4);
        framework::writeU32LE(v.data.data(), x);
        return true;
    }
    if (kind == "hex") {
        v.type = REG_BINARY;
    } else if (kind.size() > 5 && kind.substr(0, 4) == "hex(" && kind.back() == ')') {
        const std::string_view num = kind.substr(4, kind.size() - 5);
        uint64_t t = 0;
        for (char c : num) {
            if (c < '0' || c > '9' || t > 0xFFFFFFFFull / 10) {
                why = "型の番号が正しくありません";
                return false;
            }
            t = t * 10 + static_cast<uint64_t>(c - '0');
        }
        if (t > 0xFFFFFFFFull) {
            why = "型の番号が正しくありません";
            return false;
        }
        v.type = static_cast<uint32_t>(t);
    } else {
        why = "知らない型「" + std::string(kind) + "」です";
        return false;
    }
    if (!parseHexBytes(r, v.data)) {
        why = "16 進のバイト列が正しくありません";
        return false;
    }
    return true;
}

bool parseKeyPath(std::string_view inner, std::vector<std::string>& parts, std::string& why) {
    if (inner.empty()) return true;
    std::string cur;
    for (size_t i = 0; i <= inner.size(); ++i) {
        if (i == inner.size() || inner[i] == '\\') {
            if (cur.empty()) {
                why = "キーの名前が空です";
                return false;
            }
            if (parts.size() == kMaxKeyDepth) {
                why = "キーの階層が " + std::to_string(kMaxKeyDepth) + " 段より深くなっています";
                return false;
            }
            parts.push_back(std::move(cur));
            cur.clear();
            continue;
        }
        const char c = inner[i];
        if (c == '[' || c == ']') {
            why = "キーの名前に角括弧がそのまま入っています";
            return false;
        }
        if (c == '%') {
            if (i + 2 >= inner.size()) {
                why = "キーの名前の % の書き方が正しくありません";
                return false;
            }
            const int hi = hexDigit(inner[i + 1]), lo = hexDigit(inner[i + 2]);
            if (hi < 0 || lo < 0) {
                why = "キーの名前の % の書き方が正しくありません";
                return false;
            }
            cur += static_cast<char>(hi * 16 + lo);
            i += 2;
            continue;
        }
        cur += c;
    }
    return true;
}

}  // namespace

std::string serializeStore(const Node& root, size_t sizeHint) {
    std::string out;
    out.reserve(sizeHint + sizeHint / 8 + 256);
    out += kHeader;
    out += "\n; Registry store of the Torvek suite. Keys in [brackets], values as \"name\"=type:data.\n";
    appendTree(out, root);
    out += kEnd;
    out += '\n';
    return out;
}

bool parseStore(std::string_view text, Node& root, std::string* error) {
    size_t lineNo = 0;
    size_t pos = 0;
    Node* current = nullptr;
    bool sawEnd = false;
    auto fail = [&](const std::string& why) {
        if (error) *error = std::to_string(lineNo) + " 行目: " + why;
        return false;
    };
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        const bool lastLine = nl == std::string_view::npos;
        if (lastLine) nl = text.size();
        std::string_view line = text.substr(pos, nl - pos);
        pos = nl + 1;
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (lineNo == 1) {
            if (line != kHeader) return fail("登録情報のファイルではありません (1 行目が \"TORVEK-REGISTRY 1\" ではありません)");
            continue;
        }
        if (sawEnd) {
            if (!line.empty()) return fail("終わりの行 END の後に文字があります");
            continue;
        }
        if (line.empty() || line[0] == ';') continue;
        if (line == kEnd) {
            sawEnd = true;
            continue;
        }
        if (line[0] == '[') {
            if (line.back() != ']') return fail("キーの行が閉じ角括弧 ] で終わっていません");
            std::vector<std::string> parts;
            std::string why;
            if (!parseKeyPath(line.substr(1, line.size() - 2), parts, why)) return fail(why);
            current = &root;
            for (const auto& p : parts) {
                bool created = false;
                current = current->ensureChild(p, created);
            }
            continue;
        }
        if (line[0] == '@' || line[0] == '"') {
            if (!current) return fail("キーの行より前に値があります");
            LineReader r{line};
            Value v;
            if (!r.eat('@') && !r.quoted(v.name)) return fail("値の名前が正しくありません");
            if (!r.eat('=')) return fail("値の名前の後に = がありません");
            std::string why;
            if (!parseData(r, v, why)) return fail(why);
            if (Value* old = current->findValue(v.name)) {
                old->type = v.type;
                old->data = std::move(v.data);
            } else {
                current->values.push_back(std::move(v));
            }
            continue;
        }
        return fail("読めない行です");
    }
    if (lineNo == 0) return fail("ファイルが空です");
    if (!sawEnd) {
        ++lineNo;
        return fail("ファイルが途中で切れています (終わりの行 END がありません)");
    }
    return true;
}

}  // namespace registry::detail
