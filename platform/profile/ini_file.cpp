#include "platform/profile/ini_file.h"

#include "platform/framework/byte_stream.h"
#include "platform/framework/exceptions.h"
#include "platform/ipc/named_lock.h"
#include "platform/registry/registry.h"
#include "platform/text/cp932.h"

#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace profile {
namespace {

// One line of the file, kept verbatim unless a write changes it.
struct Line {
    enum Kind { Section, Entry, Other } kind = Other;
    std::string text;
    std::string eol;    // the line's own end as the file has it ("" on a last line without one)
    std::string name;   // section or key name, trimmed
    std::string value;  // entry value, trimmed (quotes still on)
};

struct IniText {
    IniEncoding encoding = IniEncoding::Utf8;
    bool bom = false;
    std::string eol = "\n";  // the end of the file's first line, given to new lines
    std::vector<Line> lines;
};

constexpr std::string_view kBom = "\xEF\xBB\xBF";

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

bool sameName(std::string_view a, std::string_view b) { return registry::compareNames(a, b) == 0; }

// Classifies a line by its text as UTF-8; raw holds the line's bytes as the file has them.
Line classify(std::string raw, std::string_view utf8) {
    Line line;
    const std::string_view t = trim(utf8);
    if (!t.empty() && t.front() == '[') {
        const size_t close = t.rfind(']');
        if (close != std::string_view::npos && close > 0) {
            line.kind = Line::Section;
            line.name = std::string(trim(t.substr(1, close - 1)));
        }
    } else if (!t.empty() && t.front() != ';') {
        line.kind = Line::Entry;
        const size_t eq = t.find('=');
        line.name = std::string(trim(t.substr(0, eq)));
        if (eq != std::string_view::npos) line.value = std::string(trim(t.substr(eq + 1)));
    }
    line.text = std::move(raw);
    return line;
}

// A new line from UTF-8 text, in the file's encoding and with its usual line end; false when a
// character has no code there.
bool makeLine(const IniText& ini, const std::string& utf8, Line& line) {
    if (ini.encoding == IniEncoding::Utf8) {
        line = classify(utf8, utf8);
    } else {
        auto bytes = text::utf8ToCp932(utf8);
        if (!bytes) return false;
        line = classify(std::move(*bytes), utf8);
    }
    line.eol = ini.eol;
    return true;
}

// Adds lines at index at. A line that gains a line after it gets a line end; when the file ended
// without one, the new last line does too, so only the lines added differ.
void insertLines(IniText& ini, size_t at, std::vector<Line> added) {
    if (added.empty()) return;
    if (at == ini.lines.size() && !ini.lines.empty() && ini.lines.back().eol.find('\n') == std::string::npos) {
        // A last line cut after its "\r" is ended as "\r\n", not given a second end.
        std::string& last = ini.lines.back().eol;
        last = last.empty() ? ini.eol : "\r\n";
        added.back().eol.clear();
    }
    ini.lines.insert(ini.lines.begin() + static_cast<std::ptrdiff_t>(at), std::make_move_iterator(added.begin()),
                     std::make_move_iterator(added.end()));
}

IniText parse(std::string_view content, IniEncoding encoding) {
    IniText ini;
    ini.encoding = encoding;
    if (encoding == IniEncoding::Utf8 && content.substr(0, kBom.size()) == kBom) {
        ini.bom = true;
        content.remove_prefix(kBom.size());
    }
    const size_t firstBreak = content.find('\n');
    if (firstBreak != std::string_view::npos && firstBreak > 0 && content[firstBreak - 1] == '\r') ini.eol = "\r\n";
    size_t pos = 0;
    while (pos < content.size()) {
        size_t nl = content.find('\n', pos);
        const bool ended = nl != std::string_view::npos;
        if (!ended) nl = content.size();
        std::string_view raw = content.substr(pos, nl - pos);
        const bool cr = !raw.empty() && raw.back() == '\r';
        if (cr) raw.remove_suffix(1);
        std::string eol = cr ? (ended ? "\r\n" : "\r") : (ended ? "\n" : "");
        if (encoding == IniEncoding::ShiftJis) {
            ini.lines.push_back(classify(std::string(raw), text::cp932ToUtf8(raw, u'\uFFFD')));
        } else {
            ini.lines.push_back(classify(std::string(raw), raw));
        }
        ini.lines.back().eol = std::move(eol);
        pos = nl + 1;
    }
    return ini;
}

std::string render(const IniText& ini) {
    std::string out;
    if (ini.bom) out += kBom;
    for (const auto& l : ini.lines) {
        out += l.text;
        out += l.eol;
    }
    return out;
}

// The index of the section's header and the end of its lines (the next header or the end).
// Names asked for are trimmed as the file's names are, so every call finds what a write made.
bool findSection(const IniText& ini, std::string_view section, size_t& header, size_t& end) {
    section = trim(section);
    for (size_t i = 0; i < ini.lines.size(); ++i) {
        if (ini.lines[i].kind != Line::Section || !sameName(ini.lines[i].name, section)) continue;
        header = i;
        end = i + 1;
        while (end < ini.lines.size() && ini.lines[end].kind != Line::Section) ++end;
        return true;
    }
    return false;
}

const Line* findEntry(const IniText& ini, std::string_view section, std::string_view key, size_t* index = nullptr) {
    size_t header = 0, end = 0;
    if (!findSection(ini, section, header, end)) return nullptr;
    key = trim(key);
    for (size_t i = header + 1; i < end; ++i) {
        if (ini.lines[i].kind == Line::Entry && sameName(ini.lines[i].name, key)) {
            if (index) *index = i;
            return &ini.lines[i];
        }
    }
    return nullptr;
}

enum class ReadResult { Ok, Missing, Failed };

ReadResult readFile(const fs::path& file, std::string& content) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? ReadResult::Missing : ReadResult::Failed;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return ReadResult::Failed;
        }
        content.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return ReadResult::Ok;
}

bool loadForRead(const fs::path& file, IniEncoding encoding, IniText& ini) {
    // What a save killed mid-way left beside the file goes when the file is next read, too.
    framework::FileStream::removeStaleTemporaries(file);
    std::string content;
    if (readFile(file, content) != ReadResult::Ok) return false;
    ini = parse(content, encoding);
    return true;
}

// Writers of one file, in this process and others, take turns. Each write replaces the file,
// and with it its inode, so the lock is named after the folder's device and inode and the file's
// name: every spelling of the path meets it, and nothing is left beside the user's files. When
// the runtime folder cannot be used the writers of this process still take turns.
class WriteLock {
public:
    explicit WriteLock(const fs::path& file) : guard_(processMutex()) {
        const fs::path folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
        struct stat st {};
        if (::stat(folder.c_str(), &st) != 0) return;  // no folder, no file to write
        lock_.acquireWaiting(ipc::NamedLock::nameOfFile("ini", st.st_dev, st.st_ino) + "-" + file.filename().string(),
                             ipc::FileLock::Mode::Exclusive);
    }

private:
    static std::mutex& processMutex() {
        static std::mutex m;
        return m;
    }
    std::lock_guard<std::mutex> guard_;
    ipc::NamedLock lock_;
};

bool writeAtomically(const fs::path& file, const std::string& content) {
    try {
        framework::FileStream out(file, framework::FileStream::Mode::Replace, 0644);
        out.write(content.data(), content.size());
        out.commit();
        return true;
    } catch (const framework::FileException& e) {
        errno = e.osError();  // the callers' one way to say why
        return false;
    }
}

// Reads the file under the write lock, lets edit change it and writes it back when it changed.
// edit returns false to refuse; a file that does not exist is only created when edit adds lines.
bool update(const fs::path& given, IniEncoding encoding, const std::function<bool(IniText&, bool& changed)>& edit) {
    // A write through a symbolic link replaces the file it points to, not the link.
    std::error_code ec;
    fs::path file = given;
    if (fs::is_symlink(fs::symlink_status(given, ec))) {
        file = fs::weakly_canonical(given, ec);
        if (ec) return false;
    }
    WriteLock lock(file);
    std::string content;
    const ReadResult r = readFile(file, content);
    if (r == ReadResult::Failed) return false;  // never replace a file that could not be read
    IniText ini = parse(content, encoding);
    bool changed = false;
    if (!edit(ini, changed)) return false;
    if (!changed) return true;
    return writeAtomically(file, render(ini));
}

bool hasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

// Parses as the Windows call does: blanks, sign, base prefix, then digits up to the first other
// character; the result wraps to 32 bits.
int32_t parseProfileInt(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    int base = 10;
    if (i + 1 < s.size() && s[i] == '0') {
        const char p = s[i + 1];
        if (p == 'x' || p == 'X') base = 16;
        if (p == 'o' || p == 'O') base = 8;
        if (p == 'b' || p == 'B') base = 2;
        if (base != 10) i += 2;
    }
    uint32_t value = 0;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        int d = -1;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        if (d < 0 || d >= base) break;
        value = value * static_cast<uint32_t>(base) + static_cast<uint32_t>(d);
    }
    if (negative) value = 0u - value;
    return static_cast<int32_t>(value);
}

}  // namespace

std::string readIniString(const fs::path& file, std::string_view section, std::string_view key,
                          std::string_view defaultValue, IniEncoding encoding) {
    IniText ini;
    const Line* entry = loadForRead(file, encoding, ini) ? findEntry(ini, section, key) : nullptr;
    if (!entry) {
        while (!defaultValue.empty() && defaultValue.back() == ' ') defaultValue.remove_suffix(1);
        return std::string(defaultValue);
    }
    std::string_view v = entry->value;
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) v = v.substr(1, v.size() - 2);
    return std::string(v);
}

int32_t readIniInt(const fs::path& file, std::string_view section, std::string_view key, int32_t defaultValue,
                   IniEncoding encoding) {
    const std::string text = readIniString(file, section, key, "", encoding);
    if (text.empty()) return defaultValue;
    return parseProfileInt(text);
}

bool writeIniString(const fs::path& file, std::string_view section, std::string_view key, std::string_view value,
                    IniEncoding encoding) {
    if (hasLineBreak(section) || hasLineBreak(key) || hasLineBreak(value)) return false;
    if (section.find(']') != std::string_view::npos || key.find('=') != std::string_view::npos) return false;
    const std::string_view keyName = trim(key);
    if (keyName.empty() || keyName.front() == '[' || keyName.front() == ';') return false;
    return update(file, encoding, [&](IniText& ini, bool& changed) {
        size_t index = 0;
        Line line;
        if (const Line* entry = findEntry(ini, section, keyName, &index)) {
            // Keep the spelling the file already uses for the key.
            if (!makeLine(ini, entry->name + "=" + std::string(value), line)) return false;
            if (ini.lines[index].text != line.text) {
                line.eol = std::move(ini.lines[index].eol);
                ini.lines[index] = std::move(line);
                changed = true;
            }
            return true;
        }
        if (!makeLine(ini, std::string(keyName) + "=" + std::string(value), line)) return false;
        size_t header = 0, end = 0;
        if (findSection(ini, section, header, end)) {
            size_t at = header + 1;
            for (size_t i = header + 1; i < end; ++i)
                if (ini.lines[i].kind == Line::Entry) at = i + 1;
            std::vector<Line> added;
            added.push_back(std::move(line));
            insertLines(ini, at, std::move(added));
        } else {
            std::vector<Line> added(1);
            std::string header = "[";
            header.append(trim(section));
            header += ']';
            if (!makeLine(ini, header, added[0])) return false;
            if (!ini.lines.empty() && !trim(ini.lines.back().text).empty()) {
                Line blank;
                if (!makeLine(ini, "", blank)) return false;
                added.insert(added.begin(), std::move(blank));
            }
            added.push_back(std::move(line));
            insertLines(ini, ini.lines.size(), std::move(added));
        }
        changed = true;
        return true;
    });
}

bool deleteIniKey(const fs::path& file, std::string_view section, std::string_view key, IniEncoding encoding) {
    return update(file, encoding, [&](IniText& ini, bool& changed) {
        size_t index = 0;
        if (findEntry(ini, section, trim(key), &index)) {
            ini.lines.erase(ini.lines.begin() + static_cast<std::ptrdiff_t>(index));
            changed = true;
        }
        return true;
    });
}

bool deleteIniSection(const fs::path& file, std::string_view section, IniEncoding encoding) {
    return update(file, encoding, [&](IniText& ini, bool& changed) {
        size_t header = 0, end = 0;
        if (findSection(ini, section, header, end)) {
            ini.lines.erase(ini.lines.begin() + static_cast<std::ptrdiff_t>(header),
                            ini.lines.begin() + static_cast<std::ptrdiff_t>(end));
            changed = true;
        }
        return true;
    });
}

std::vector<std::string> iniSectionNames(const fs::path& file, IniEncoding encoding) {
    std::vector<std::string> names;
    IniText ini;
    if (!loadForRead(file, encoding, ini)) return names;
    for (const auto& l : ini.lines)
        if (l.kind == Line::Section) names.push_back(l.name);
    return names;
}

std::vector<std::string> iniKeyNames(const fs::path& file, std::string_view section, IniEncoding encoding) {
    std::vector<std::string> names;
    IniText ini;
    size_t header = 0, end = 0;
    if (!loadForRead(file, encoding, ini) || !findSection(ini, section, header, end)) return names;
    for (size_t i = header + 1; i < end; ++i)
        if (ini.lines[i].kind == Line::Entry) names.push_back(ini.lines[i].name);
    return names;
}

}  // namespace profile
