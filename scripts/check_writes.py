#!/usr/bin/env python3
"""Every file a program writes goes through one path: framework::FileStream in Replace mode (written
beside, synced, renamed over; a failure answers the file and the reason), or the helpers built on it.
This check reads the product sources (every tracked C or C++ source but those in tests/, testing/,
bench/ and fuzz/ folders) and lists each raw call outside that path that writes or removes a file:
a stream, FILE or stream buffer opened to write, a Qt file opened to write, a copy, rename or link of
a file, a printer or PDF written to a path, a picture saved to a path, a descriptor opened to write
(its flags written out or not), a truncation, a settings, temporary or picture file of Qt's own, a
database opened, FileStream's in-place modes, a file another program or a library writes (a program
started through a shell, a program's output into a file, a compacted database copy, the desktop's
registration tool, a picture's tags, a print preview's print), and a removal of a file or folder.

Each call that is meant to be there carries a marker at the call, on the line above its statement or
at its end:
    // write-check <kind>[,<kind>]: why it is there, and for a removal how its result is checked
It passes the calls of its kind in the statement it stands on (up to the first line holding ';', '{'
or '}'). Any other call fails the check, and so does a marker under which no call of its kind is
any more (so the markers stay the list of what is really there). A second call in the same file
needs a marker of its own. The kinds are KINDS' keys.

    check_writes.py           exits 0 when every raw call has its marker, 1 when one has not
    check_writes.py --list    prints every raw call with its kind and its marker's reason

Exits 77 (skipped) outside a git checkout. Matches inside comments and string literals do not count
(only the database copy and the desktop's registration tool are read from string literals).
"""
import os
import re
import subprocess
import sys

KINDS = {
    "stream": "stream opened to write",
    "qt-open": "Qt file opened to write",
    "qt-file": "Qt file of its own",
    "rename": "file renamed, copied or linked",
    "printer": "printer or PDF written to a path",
    "picture": "picture saved to a path",
    "descriptor": "descriptor opened to write",
    "truncate": "file truncated",
    "database": "database opened",
    "in-place": "FileStream written in place",
    "program": "file written by another program or a library",
    "remove": "file or folder removed",
}

SOURCE = re.compile(r"\.(?:c|cc|cpp|cxx|c\+\+|cppm|ixx|h|hh|hpp|hxx|h\+\+|ipp|inl|inc|tcc|tpp|m|mm)(?:\.in)?$")
TEST_FOLDERS = {"tests", "testing", "bench", "fuzz"}
MARKER = re.compile(r"//\s*write-check\s+([\w,-]+)\s*:\s*(\S.*?)\s*$")

# Flags and modes that only read.
READ_FLAGS = {"O_RDONLY", "O_CLOEXEC", "O_NOFOLLOW", "O_DIRECTORY", "O_NONBLOCK", "O_NDELAY", "O_PATH",
              "O_NOCTTY", "O_LARGEFILE", "O_NOATIME", "O_DIRECT", "O_SYNC", "O_DSYNC", "O_RSYNC"}
WRITE_FLAGS = {"O_WRONLY", "O_RDWR", "O_CREAT", "O_TRUNC", "O_APPEND"}
STREAM_TYPES = {"fstream", "ofstream", "wfstream", "wofstream", "basic_fstream", "basic_ofstream", "filebuf",
                "wfilebuf", "basic_filebuf"}
QT_READ_MODES = {"ReadOnly", "Text", "Unbuffered", "ExistingOnly", "NotOpen"}
# Programs that write the user's files (the desktop's registrations) when the suite starts them.
WRITING_PROGRAMS = re.compile(r'"(?:xdg-mime|xdg-desktop-menu|xdg-icon-resource|xdg-settings|xdg-desktop-icon'
                              r'|update-desktop-database|update-mime-database|gtk-update-icon-cache)"')
# Words a statement that keeps a name may stand after (a call), as against a type (a declaration).
CALL_PRECEDERS = {"return", "co_return", "throw", "else", "do", "case", "not", "and", "or"}

TOKENS = re.compile(r'//[^\n]*|/\*.*?(?:\*/|\Z)|\bR"(?P<d>[^(\s]*)\(.*?\)(?P=d)"|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'',
                    re.S)


def blank_comments_and_strings(text):
    """Comments, preprocessor lines and the contents of string and character literals become spaces;
    lines stay put."""
    def blank(m):
        token = m.group(0)
        inner = re.sub(r"[^\n]", " ", token)
        if token.startswith(("//", "/*")):
            return inner
        return token[0] + inner[1:-1] + token[-1]
    text = TOKENS.sub(blank, text)
    return re.sub(r"(?m)^[ \t]*#.*$", lambda m: " " * len(m.group(0)), text)


def argument_spans(code, open_paren):
    """(start, end) of each top-level argument of the call whose '(' is at open_paren (blanked code)."""
    depth, start, found = 0, open_paren + 1, []
    for i in range(open_paren, len(code)):
        c = code[i]
        if c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
            if depth == 0:
                found.append((start, i))
                break
        elif c == "," and depth == 1:
            found.append((start, i))
            start = i + 1
    return [(a, b) for a, b in found if code[a:b].strip()]


def is_call(code, at):
    """Whether the name starting at `at` is called there, not declared or defined: what stands before
    it is no type."""
    before = code[max(0, at - 200):at].rstrip()
    if not before or before[-1] in "(),=!?:;{}|+-/%<^~[" or before.endswith("&&"):
        return True
    word = re.search(r"(\w+)$", before)
    return bool(word) and word.group(1) in CALL_PRECEDERS


def names_of(code, types):
    """Names declared as one of the types (objects, pointers, references)."""
    return set(re.findall(r"\b(?:%s)\b\s*[*&]?\s*(\w+)\s*[({;=,)]" % "|".join(types), code))


def filesystem_names(code):
    aliases = set(re.findall(r"\bnamespace\s+(\w+)\s*=\s*(?:::)?std::(?:__fs::)?filesystem\s*;", code))
    return {"fs", "filesystem"} | aliases


def find_calls(original, code):
    """(offset, kind) for each raw call in one file's code (comments and string contents blanked)."""
    fs_names = "|".join(sorted(filesystem_names(code)))
    unqualified_fs = re.search(r"\busing\s+namespace\s+(?:std::)?filesystem\s*;", code) is not None
    qfiles = names_of(code, ["QFile", "QFileDevice"])
    qdirs = names_of(code, ["QDir"])
    buffers = names_of(code, ["QBuffer"])

    def free(name):
        # A call of the C library's or std's name (checked by free_ok): qualified by :: or std::,
        # or not qualified at all.
        return r"\b(?:%s)\s*\(" % name

    found = []
    literals = string_literals(original)

    def each(pattern, kind, accept=None, text=code):
        # Read only where one of the pattern's words stands (a quick look before the slow one).
        source = getattr(pattern, "pattern", pattern)
        words = re.findall(r"[A-Za-z_][A-Za-z_0-9]{2,}", re.sub(r"\\[a-zA-Z]|\(\?<?[=!][^)]*\)|\(\?:", " ", source))
        if words and not any(w in text for w in words):
            return
        for m in re.finditer(pattern, text):
            if accept is None or accept(m):
                found.append((m.start(), kind))

    def word_at(end):
        start = end
        while start > 0 and (code[start - 1].isalnum() or code[start - 1] == "_"):
            start -= 1
        return code[start:end] + re.match(r"\w*", code[end:end + 40]).group(0)

    def object_before(m):
        # The name a member is called on: `name.member(` or `name->member(`.
        word = re.search(r"(\w+)\s*$", code[max(0, m.start() - 80):m.start()])
        return word.group(1) if word else None

    def free_ok(m):
        before = code[max(0, m.start() - 6):m.start()]
        if before.endswith("std::"):
            before = before[:-5]
        elif before.endswith("::"):
            before = before[:-2]
        return not before or before[-1] not in ".>:" and not (before[-1].isalnum() or before[-1] == "_")

    def call_args(m, source=code):
        return [source[a:b].strip() for a, b in argument_spans(code, m.end() - 1)]

    # Streams, FILEs and stream buffers.
    each(r"(?:fstream|filebuf)\b", "stream", lambda m: word_at(m.start()) in STREAM_TYPES)
    each(free("freopen|fdopen|tmpfile|tmpfile64"), "stream", free_ok)

    def fopen_writes(m):
        args = call_args(m, original)
        # The mode as written in the source: a literal that only reads passes.
        literal = re.fullmatch(r'"([^"]*)"', args[1]) if len(args) >= 2 else None
        return not (literal and set(literal.group(1)) <= set("rbte"))
    each(free("fopen|fopen64"), "stream", lambda m: free_ok(m) and fopen_writes(m))

    # Qt files opened to write: the mode written out, or an open of a Qt file with another mode.
    each(r"\b(?:QIODevice|QFile|QFileDevice|QIODeviceBase)::(?:WriteOnly|ReadWrite|Append|Truncate|NewOnly)\b",
         "qt-open", lambda m: (opened_object(code, m.start()) not in buffers))

    def qt_open_other(m):
        if object_before(m) not in qfiles:
            return False
        words = set(re.findall(r"\b\w+\b", " ".join(call_args(m)))) - {"QIODevice", "QFile", "QFileDevice",
                                                                        "QIODeviceBase", "OpenMode", "OpenModeFlag"}
        written_out = re.search(r"WriteOnly|ReadWrite|Append|Truncate|NewOnly", " ".join(call_args(m)))
        return not written_out and not words <= QT_READ_MODES
    each(r"(?:\.|->)\s*open\s*\(", "qt-open", qt_open_other)

    # QSettings' static calls (where its files go) write nothing; an instance writes its file.
    each(r"\b(?:QSaveFile|QTemporaryFile|QLockFile|QImageWriter|QPdfWriter)\b|\bQSettings\b(?!::)", "qt-file")

    # Renames, copies and links.
    each(r"\b(?:%s)::(?:rename|copy_file|copy|copy_symlink|create_symlink|create_hard_link"
         r"|create_directory_symlink)\s*\(" % fs_names, "rename")
    # Told from a function of the same name by the number of its arguments.
    counts = {"rename": {2}, "link": {2}, "symlink": {2}, "linkat": {5}, "symlinkat": {3}, "renameat": {4},
              "renameat2": {5}, "copy_file": {2, 3, 4}}
    each(free("(rename|link|symlink|linkat|symlinkat|renameat|renameat2|copy_file)"), "rename",
         lambda m: free_ok(m) and is_call(code, m.start()) and len(call_args(m)) in counts[m.group(1)])
    if unqualified_fs:
        each(r"\b(?:copy|copy_symlink|create_symlink|create_hard_link|create_directory_symlink)\s*\(",
             "rename", lambda m: free_ok(m) and is_call(code, m.start()))
    each(r"\bQFile::(?:copy|rename|link)\s*\(|\bQDir\b[^;]*\.rename\s*\(", "rename")
    each(r"\bQFile\s*[({][^;]*?[)}]\s*\.(?:copy|rename|link)\s*\(", "rename")
    each(r"(?:\.|->)\s*(?:copy|rename|link)\s*\(", "rename", lambda m: object_before(m) in qfiles | qdirs)

    each(r"\b(?:setOutputFileName|printToPdf)\s*\(", "printer")
    each(r"(?:\.|->)save\s*\(\s*[^)&\s]", "picture")

    # Descriptors: write flags written out, any open whose flags are not written out as reading
    # ones (a variable, a macro, a number), and the temporary-file makers.
    each(r"\bO_(?:WRONLY|RDWR|CREAT|TRUNC|APPEND)\b", "descriptor")
    each(free("creat|creat64|mkstemp|mkostemp|mkstemps|mkostemps|mkstemp64"), "descriptor",
         lambda m: free_ok(m) and is_call(code, m.start()))

    def open_flags_not_read(m):
        if not is_call(code, m.start()):
            return False
        args = call_args(m)
        at = 2 if m.group(2).startswith("openat") else 1
        # An unqualified open is the C library's only with its flags, in a file that includes them.
        if not m.group(1) and (len(args) <= at or not re.search(r"#\s*include\s*<(?:sys/)?fcntl\.h>", original)):
            return False
        flags = args[at] if len(args) > at else ""
        words = set(re.findall(r"\b\w+\b", flags))
        # A name is looked up where this file defines it (a variable or a macro); flags that then
        # write were told where they are spelled out, unless a macro holds them.
        for name in list(words):
            held = re.search(r"\b%s\s*=\s*([^;]*);" % re.escape(name), code)
            macro = re.search(r"(?m)^[ \t]*#\s*define\s+%s\b(.*)$" % re.escape(name), original)
            if held:
                words |= set(re.findall(r"\b\w+\b", held.group(1)))
                words.discard(name)
                if WRITE_FLAGS & set(re.findall(r"\b\w+\b", held.group(1))):
                    return False
            elif macro:
                words |= set(re.findall(r"\b\w+\b", macro.group(1)))
                words.discard(name)
        if WRITE_FLAGS & set(re.findall(r"\b\w+\b", flags)):
            return False  # told by the flags' own rule
        return not flags or not words <= READ_FLAGS
    each(r"(::)?\b(open|open64|openat|openat64)\s*\(", "descriptor", lambda m: free_ok(m) and open_flags_not_read(m))

    each(r"\bftruncate(?:64)?\s*\(|::truncate(?:64)?\s*\(", "truncate", free_ok)
    each(r"\b(?:%s)::resize_file\s*\(" % fs_names, "truncate")
    each(r"\bsqlite3_open(?:_v2|16)?\s*\(", "database")
    # An attached database is opened (and made, where no file is) by the engine itself.
    each(r"\bATTACH\s+(?:DATABASE\s+)?", "database", text=literals)
    each(r"\bMode::(?:Write|ReadWrite)\b|\bFileStreamMode::(?:Create|ReadWrite)\b", "in-place")

    # Other programs and libraries that write files.
    each(r"\b(?:setStandardOutputFile|writeMetadata)\s*\(", "program")
    # A preview dialog made (not one handed over by reference): its print button writes the file.
    each(r"\bQPrintPreviewDialog\s+\w+\s*[({]", "program")
    each(free("popen|system"), "program", lambda m: free_ok(m) and is_call(code, m.start()))
    each(r"\bVACUUM\s+INTO\b", "program", text=literals)
    each(WRITING_PROGRAMS, "program", text=literals)

    # Removals.
    each(r"\b(?:%s)::(?:remove|remove_all)\s*\(" % fs_names, "remove")
    each(free("(unlink|unlinkat|rmdir)"), "remove", lambda m: free_ok(m) and is_call(code, m.start()) and
         len(call_args(m)) == (3 if m.group(1) == "unlinkat" else 1))
    # The C library's remove takes one argument; the algorithm takes a range.
    each(r"(?:::|std::)remove\s*\(", "remove", lambda m: free_ok(m) and len(call_args(m)) == 1)
    if unqualified_fs:
        each(r"\b(?:remove|remove_all)\s*\(", "remove", lambda m: free_ok(m) and is_call(code, m.start()))
    each(r"\bQFile::(?:remove|moveToTrash)\s*\(|\bQDir\b[^;]*\.(?:remove|rmdir|rmpath|removeRecursively)\s*\(",
         "remove")
    each(r"\bQFile\s*[({][^;]*?[)}]\s*\.(?:remove|moveToTrash)\s*\(", "remove")
    each(r"(?:\.|->)\s*(?:remove|moveToTrash|rmdir|rmpath|removeRecursively)\s*\(", "remove",
         lambda m: object_before(m) in qfiles | qdirs)
    return found


def string_literals(original):
    """The source with only its string literals kept (code and comments blanked), so that offsets and
    lines stay put."""
    out = [c if c == "\n" else " " for c in original]
    for m in TOKENS.finditer(original):
        if m.group(0).startswith(("\"", "R\"")):
            out[m.start():m.end()] = m.group(0)
    return "".join(out)


def opened_object(code, at):
    line_start = code.rfind("\n", 0, at) + 1
    m = re.search(r"(\w+)\s*(?:\.|->)open\s*\([^\n]*$", code[line_start:at])
    return m.group(1) if m else None


def markers(original_lines, code_lines):
    """(first line, last line, kinds, reason, marker's line) for each marker, lines counted from 1."""
    found = []
    for number, line in enumerate(original_lines, 1):
        m = MARKER.search(line)
        if not m:
            continue
        kinds = [k for k in m.group(1).split(",") if k]
        first = number
        if not code_lines[number - 1].strip():
            first = number + 1
            while first <= len(code_lines) and not code_lines[first - 1].strip():
                first += 1
        last = first
        while last < len(code_lines) and not re.search(r"[;{}]", code_lines[last - 1]):
            last += 1
        found.append((first, last, kinds, m.group(2), number))
    return found


def product_files(top):
    listed = subprocess.run(["git", "-C", top, "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
                            capture_output=True, check=True).stdout.decode().split("\0")
    for path in sorted(p for p in listed if p and SOURCE.search(p)):
        if TEST_FOLDERS & set(path.split("/")[:-1]):
            continue
        if os.path.isfile(os.path.join(top, path)):
            yield path


# A word every kind of call holds: a file without one is passed over unread.
KEYWORDS = re.compile(r"fstream|filebuf|open|tmpfile|Write|Append|Truncate|NewOnly|QSaveFile|QSettings|QTemporaryFile"
                      r"|QLockFile|QImageWriter|QPdfWriter|rename|copy|link|OutputFileName|printToPdf|save|O_|creat"
                      r"|mkstemp|mkostemp|truncate|resize_file|sqlite3_open|Mode::|setStandardOutputFile"
                      r"|writeMetadata|QPrintPreviewDialog|system|VACUUM|xdg-|update-|remove|unlink|rmdir|rmpath"
                      r"|moveToTrash|write-check")


def check_file(path, original):
    """(line, kind, source line, reason or None) for each raw call; then the markers' problems."""
    if not KEYWORDS.search(original):
        return [], []
    code = blank_comments_and_strings(original)
    original_lines = original.split("\n")
    code_lines = code.split("\n")
    marks = markers(original_lines, code_lines)
    calls, problems = [], []
    covered = {}  # (marker, kind): how many calls it passes
    seen = set()
    for offset, kind in sorted(set(find_calls(original, code))):
        number = code.count("\n", 0, offset) + 1
        # A call's flags are many matches on its line: one call.
        if kind == "descriptor" and code[offset:offset + 2] == "O_":
            if (number, "flags") in seen:
                continue
            seen.add((number, "flags"))
        reason = None
        for index, (first, last, kinds, why, _) in enumerate(marks):
            if first <= number <= last and kind in kinds:
                reason = why
                covered[(index, kind)] = covered.get((index, kind), 0) + 1
                break
        calls.append((number, kind, original_lines[number - 1].strip(), reason))
    for index, (first, last, kinds, why, at) in enumerate(marks):
        for kind in kinds:
            if kind not in KINDS:
                problems.append(f"{path}:{at}: the marker names no kind of call: {kind} (one of {', '.join(KINDS)})")
            elif (index, kind) not in covered:
                problems.append(f"{path}:{at}: the marker ({kind}) stands over no such call any more: take it off")
            elif covered[(index, kind)] > 1:
                problems.append(f"{path}:{at}: the marker ({kind}) stands over {covered[(index, kind)]} calls: "
                                "one marker a call")
    return calls, problems


def main():
    top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    if subprocess.run(["git", "-C", top, "rev-parse", "--is-inside-work-tree"],
                      capture_output=True).returncode != 0:
        print("check_writes: not a git checkout, skipped")
        return 77
    listing = "--list" in sys.argv[1:]
    refused = 0
    stale = []
    for path in product_files(top):
        with open(os.path.join(top, path), encoding="utf-8", errors="replace") as f:
            original = f.read()
        calls, problems = check_file(path, original)
        stale += problems
        for number, kind, text, reason in calls:
            if reason is not None:
                if listing:
                    print(f"{path}:{number}: {KINDS[kind]}: {reason}")
                continue
            refused += 1
            print(f"{path}:{number}: {KINDS[kind]} outside the write path (framework::FileStream), "
                  f"with no marker: {text}")
    for problem in stale:
        print(problem)
    if refused:
        print(f"{refused} raw call(s) outside the write path: save through framework::FileStream's Replace "
              "(or a helper built on it); where the call must stay, put a marker at it, "
              "'// write-check <kind>: <why>' (for a removal: how its result is checked and told)")
    return 1 if refused or stale else 0


if __name__ == "__main__":
    sys.exit(main())
