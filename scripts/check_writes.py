#!/usr/bin/env python3
"""Every file a program writes goes through one path: framework::FileStream in Replace mode (written
beside, synced, renamed over; a failure answers the file and the reason), or the helpers built on it.
This check reads the product sources (everything tracked but tests/, testing/, bench/ and fuzz/
folders) and lists each raw write call outside that path: a stream or FILE opened to write, a Qt file
opened to write, a copy, rename or link of a file, a printer or PDF written to a path, a picture saved
to a path, a descriptor opened to write, a truncation, a settings or temporary file of Qt's own, a
database opened outside the database layer. A call on the list of exceptions below, each with its
reason, passes; any other fails the check, and so does an exception that no longer matches anything
(so the list stays the list of what is really there).

    check_writes.py           exits 0 when every raw write is an exception, 1 when one is not
    check_writes.py --list    prints every raw write with its reason (the exceptions included)

Exits 77 (skipped) outside a git checkout. Matches inside comments and string literals do not count.
"""
import os
import re
import subprocess
import sys

# (file, rule): why this file writes outside the one path. A rule is one of RULES' names.
EXCEPTIONS = [
    ("platform/framework/byte_stream.cpp", "stream opened to write", "the write path itself: FileStream's Write and ReadWrite modes"),
    ("platform/framework/byte_stream.cpp", "descriptor opened to write", "the write path itself: Replace's temporary file, made exclusive"),
    ("platform/framework/byte_stream.cpp", "file renamed, copied or linked", "the write path itself: the temporary file renamed over"),
    ("platform/dao/database.cpp", "descriptor opened to write", "a new database reserved exclusively before the database engine writes it"),
    ("platform/dao/database.cpp", "database opened", "the database layer: the engine writes beside through its journal"),
    ("platform/dao/maintenance.cpp", "file renamed, copied or linked", "a compacted database linked into place only where no file is (never over one)"),
    ("platform/docview/print.cpp", "printer or PDF written to a path", "the printer writes FileStream's temporary file beside the chosen one, put in place only whole"),
    ("platform/docview/print.cpp", "descriptor opened to write", "a failed print's own temporary file probed for the disk's reason before it is discarded"),
    ("torvek/app/webview/torvek_html_view.cpp", "printer or PDF written to a path", "the browser engine's PDF goes to the print job's temporary file, put in place only whole"),
    ("recgrid/engine/dbm_engine.cpp", "file renamed, copied or linked", "a new database the database layer made beside, renamed over the old one once whole"),
    ("recgrid/export/export_engine.cpp", "file renamed, copied or linked", "an exported database the database layer made beside, renamed over once whole"),
    ("torvek/app/shipped/template_database.cpp", "file renamed, copied or linked", "the template database the record library made beside, renamed over once whole"),
    ("installers/chartsetupce/app/main_frame.cpp", "Qt file of its own", "a temporary package's name reserved in the temporary folder; the package goes through FileStream"),
    ("poiengine/page_file.cpp", "descriptor opened to write", "the spot store's page file, written page by page in place under its lock"),
    ("poiengine/page_file.cpp", "file truncated", "the spot store's page file, cut to its page count under its lock"),
    ("navpilot/core/track_log.cpp", "descriptor opened to write", "the raw track log, a ring of records written in place as the car drives"),
    ("navpilot/core/track_log.cpp", "file truncated", "the raw track log emptied once its records are kept in the track file"),
    ("platform/ipc/named_lock.cpp", "descriptor opened to write", "a lock file: no content, only its lock"),
    ("platform/serial/serial_port_engine.cpp", "descriptor opened to write", "a serial device, not a file"),
    ("platform/ui/test_report.cpp", "descriptor opened to write", "the report pipe a test harness hands the program, appended line by line"),
    ("platform/ui/test_report.cpp", "picture saved to a path", "a window's picture for a test harness, into the harness's own folder"),
    ("platform/docview/document.cpp", "descriptor opened to write", "an empty note that a kept file could not be written, made where a full disk still takes a name"),
    ("appservices/history_files.cpp", "descriptor opened to write", "a history file's name reserved exclusively; its content goes through FileStream"),
    ("platform/com/stream.cpp", "stream opened to write", "the component runtime's stream on a file, for callers that read and write a stream in place"),
    ("platform/com/stream.cpp", "file truncated", "the component runtime's stream on a file: its caller sets the stream's size"),
    ("spotdirs/onlinedir/web_directory.cpp", "descriptor opened to write", "a temporary answer file's name reserved exclusively; the answer goes through FileStream"),
    ("installers/contentsetup/data_install.cpp", "file renamed, copied or linked", "a compacted database the database layer wrote and synced beside, renamed over"),
    ("sample/sample_home.cpp", "stream opened to write", "the sample home, made at build time into the build folder"),
    ("sample/sample_home.cpp", "file renamed, copied or linked", "the sample home, made at build time into the build folder"),
    ("sample/sample_home.cpp", "picture saved to a path", "the sample home, made at build time into the build folder"),
    ("installers/chartsetupce/tools/make_palette.cpp", "stream opened to write", "a build tool writing a generated table into the build folder"),
]

# name, pattern: a raw write call. Patterns run on code with comments and string contents blanked.
RULES = [
    ("stream opened to write", re.compile(r"\b(?:std::)?(?:basic_)?o?fstream\b|\b(?:std::)?(?:fopen|freopen|fdopen|tmpfile)\s*\(")),
    ("Qt file opened to write", re.compile(r"\b(?:QIODevice|QFile|QFileDevice|QIODeviceBase)::(?:WriteOnly|ReadWrite|Append|Truncate|NewOnly)\b")),
    # QSettings' static calls (where its files go) write nothing; an instance writes its file.
    ("Qt file of its own", re.compile(r"\b(?:QSaveFile|QTemporaryFile|QLockFile|QImageWriter|QPdfWriter)\b|\bQSettings\b(?!::)")),
    ("file renamed, copied or linked", re.compile(
        r"\b(?:fs|filesystem)::(?:rename|copy_file|copy|copy_symlink|create_symlink|create_hard_link|create_directory_symlink)\s*\("
        r"|(?:^|[^\w.>:])(?:::|std::)(?:rename|link|symlink|linkat|symlinkat|renameat2?)\s*\("
        r"|\bQFile::(?:copy|rename|link)\s*\(|\bQDir\b[^;]*\.rename\s*\(")),
    ("printer or PDF written to a path", re.compile(r"\b(?:setOutputFileName|printToPdf)\s*\(")),
    ("picture saved to a path", re.compile(r"(?:\.|->)save\s*\(\s*[^)&\s]")),
    ("descriptor opened to write", re.compile(r"\bO_(?:WRONLY|RDWR|CREAT|TRUNC|APPEND)\b|\b(?:creat|mkstemp|mkostemp|mkstemps)\s*\(")),
    ("file truncated", re.compile(r"\bftruncate\s*\(|(?:^|[^\w.>:])::truncate\s*\(|\b(?:fs|filesystem)::resize_file\s*\(")),
    ("database opened", re.compile(r"\bsqlite3_open(?:_v2)?\s*\(")),
]

# A word every rule's match holds: lines without one are passed over unread.
KEYWORDS = re.compile(r"fstream|fopen|freopen|fdopen|tmpfile|WriteOnly|ReadWrite|Append|Truncate|NewOnly|QSaveFile"
                      r"|QSettings|QTemporaryFile|QLockFile|QImageWriter|QPdfWriter|rename|copy|link|OutputFileName"
                      r"|printToPdf|save|O_WRONLY|O_RDWR|O_CREAT|O_TRUNC|O_APPEND|creat|mkstemp|truncate|resize_file"
                      r"|sqlite3_open")
TEST_FOLDERS = {"tests", "testing", "bench", "fuzz"}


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


def buffer_names(code):
    """Names declared as in-memory buffers: a QBuffer opened to write writes no file."""
    return set(re.findall(r"\bQBuffer\s*\*?\s*(\w+)", code))


def opened_object(line):
    m = re.search(r"(\w+)\s*(?:\.|->)open\s*\(", line)
    return m.group(1) if m else None


def read_only_fopen(original_line):
    """fopen(..., "r") or "rb": a read. A mode that is not a literal counts as a write."""
    m = re.search(r"\b(?:std::)?fopen\s*\((.*)", original_line)
    if not m:
        return False
    modes = re.findall(r'"([^"]*)"', m.group(1))
    return bool(modes) and all(set(mode) <= set("rbte") for mode in modes[-1:])


def product_files(top):
    listed = subprocess.run(["git", "-C", top, "ls-files", "-z", "--cached", "--others", "--exclude-standard",
                             "*.h", "*.hpp", "*.cpp", "*.cc", "*.c"],
                            capture_output=True, check=True).stdout.decode().split("\0")
    for path in sorted(p for p in listed if p):
        if TEST_FOLDERS & set(path.split("/")[:-1]):
            continue
        if os.path.isfile(os.path.join(top, path)):
            yield path


def raw_writes(top):
    """(file, line number, rule, source line) for each raw write call in the product sources."""
    for path in product_files(top):
        with open(os.path.join(top, path), encoding="utf-8", errors="replace") as f:
            original = f.read()
        if not KEYWORDS.search(original):
            continue
        code = blank_comments_and_strings(original)
        buffers = buffer_names(code)
        original_lines = original.split("\n")
        for number, line in enumerate(code.split("\n"), 1):
            if not KEYWORDS.search(line):
                continue
            for name, pattern in RULES:
                if not pattern.search(line):
                    continue
                if name == "Qt file opened to write" and opened_object(line) in buffers:
                    continue
                if name == "stream opened to write" and re.search(r"\bfopen\s*\(", line) \
                        and not re.search(r"fstream\b|freopen|fdopen|tmpfile", line) \
                        and read_only_fopen(original_lines[number - 1]):
                    continue
                yield path, number, name, original_lines[number - 1].strip()


def main():
    top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    if subprocess.run(["git", "-C", top, "rev-parse", "--is-inside-work-tree"],
                      capture_output=True).returncode != 0:
        print("check_writes: not a git checkout, skipped")
        return 77
    listing = "--list" in sys.argv[1:]
    reasons = {(f, r): why for f, r, why in EXCEPTIONS}
    used = set()
    refused = 0
    for path, number, rule, text in raw_writes(top):
        why = reasons.get((path, rule))
        if why is not None:
            used.add((path, rule))
            if listing:
                print(f"{path}:{number}: {rule}: {why}")
            continue
        refused += 1
        print(f"{path}:{number}: {rule} outside the write path (framework::FileStream): {text}")
    stale = [key for key in reasons if key not in used and os.path.isfile(os.path.join(top, key[0]))]
    for path, rule in stale:
        print(f"check_writes.py: the exception for {path} ({rule}) matches no write any more: take it off the list")
    if refused:
        print(f"{refused} raw write(s) outside the write path: save through framework::FileStream's Replace "
              "(or a helper built on it), or add the file to the exceptions in scripts/check_writes.py with its reason")
    return 1 if refused or stale else 0


if __name__ == "__main__":
    sys.exit(main())
