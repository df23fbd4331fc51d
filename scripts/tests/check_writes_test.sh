#!/bin/bash
# The write check run on a small tree of its own: a table of cases, each a few lines of code put
# into a file of the tree (\n between lines), and whether the check must accept it.
set -u
here=$(cd "$(dirname "$0")" && pwd)
if ! command -v git >/dev/null 2>&1; then
    echo "check_writes_test: no git, skipped"
    exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/scripts"
cp "$here/../check_writes.py" "$work/scripts/"

# file | its one line | accepted (1) or refused (0)
cases=(
    'app/main.cpp|std::ofstream out(path, std::ios::binary);|0'
    'app/main.cpp|std::fstream io(path);|0'
    'app/main.cpp|std::FILE* f = std::fopen(p.c_str(), "wb");|0'
    'app/main.cpp|std::FILE* f = std::fopen(p.c_str(), "r+b");|0'
    'app/main.cpp|std::FILE* f = std::fopen(p.c_str(), mode);|0'
    'app/main.cpp|std::FILE* f = std::fopen(p.c_str(), "rb");|1'
    'app/main.cpp|std::ifstream in(path, std::ios::binary);|1'
    'app/main.cpp|QFile file(name); file.open(QIODevice::WriteOnly);|0'
    'app/main.cpp|QFile file(name); file.open(QFile::Append | QFile::Text);|0'
    'app/main.cpp|QBuffer buffer(&bytes); buffer.open(QIODevice::WriteOnly);|1'
    'app/main.cpp|QSettings settings(path, QSettings::IniFormat);|0'
    'app/main.cpp|QSaveFile file(name);|0'
    'app/main.cpp|QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);|1'
    'app/main.cpp|fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);|0'
    'app/main.cpp|std::filesystem::rename(from, to);|0'
    'app/main.cpp|if (::rename(a.c_str(), b.c_str()) != 0) return;|0'
    'app/main.cpp|QFile::copy(a, b);|0'
    'app/main.cpp|listing.entries().rename(id, name);|1'
    'app/main.cpp|bool ObjectPathMap::rename(std::string_view key, std::string_view name) {|1'
    'app/main.cpp|printer->setOutputFileName(name);|0'
    'app/main.cpp|view->page()->printToPdf(name, layout);|0'
    'app/main.cpp|image.save(QString::fromStdString(p.string()), "PNG");|0'
    'app/main.cpp|image.save(&buffer, "PNG"); painter.save();|1'
    'app/main.cpp|const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT, 0600);|0'
    'app/main.cpp|const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);|1'
    'app/main.cpp|if (::ftruncate(fd, 0) != 0) return false;|0'
    'app/main.cpp|rows_.truncate(before);|1'
    'app/main.cpp|sqlite3_open_v2(path, &db, flags, nullptr);|0'
    'app/main.cpp|// std::ofstream out(path) is what we no longer do|1'
    'app/main.cpp|/* fs::copy_file(a, b) */ int x = 0;|1'
    'app/main.cpp|const char* hint = "std::ofstream out(path);";|1'
    'app/main.cpp|#include <fstream>|1'
    'app/tests/main_test.cpp|std::ofstream out(path, std::ios::binary);|1'
    'testing/helper.h|std::ofstream out(path, std::ios::binary);|1'
    # A call with its marker passes; a second call of the file, a call of another kind, a marker
    # over no call (or over one of another kind, or of no kind) do not.
    'platform/ipc/named_lock.cpp|// write-check descriptor: a lock file\nconst int fd = ::open(file.c_str(), O_RDWR | O_CREAT, 0600);|1'
    'platform/ipc/named_lock.cpp|const int fd = ::open(file.c_str(), O_RDWR | O_CREAT, 0600);  // write-check descriptor: a lock file|1'
    'platform/ipc/named_lock.cpp|// write-check descriptor: a lock file\nconst int fd = ::open(file.c_str(),\n    O_RDWR | O_CREAT, 0600);|1'
    'platform/ipc/named_lock.cpp|// write-check descriptor: a lock file\nconst int fd = ::open(file.c_str(), O_RDWR | O_CREAT, 0600);\nstd::ofstream out(file);|0'
    'platform/ipc/named_lock.cpp|// write-check descriptor: a lock file\nconst int fd = ::open(a.c_str(), O_RDWR | O_CREAT, 0600);\nconst int other = ::open(b.c_str(), O_WRONLY | O_TRUNC);|0'
    'platform/docview/print.cpp|// write-check descriptor: a failed print'"'"'s file probed\nconst int fd = ::open(t.c_str(), O_WRONLY | O_APPEND);\n// write-check printer: the print job'"'"'s temporary file\nprinter.setOutputFileName(temporary);\nprinter.setOutputFileName(chosen);|0'
    'platform/docview/document.cpp|// write-check descriptor: a note\nconst int fd = ::open(note.c_str(), O_CREAT | O_EXCL | O_RDONLY, 0600);\nconst int out = ::open(p.c_str(), O_WRONLY | O_TRUNC);|0'
    'platform/com/stream.cpp|// write-check truncate: its caller sets the size\nfs::resize_file(path_, size, ec);\n// write-check stream: a stream on a file\nstd::FILE* f = std::fopen(path.c_str(), m);\nstd::ofstream out(path);|0'
    'platform/ipc/named_lock.cpp|// write-check descriptor: a lock file\nint unused = 0;|0'
    'app/main.cpp|// write-check remove: the call'"'"'s own temporaries\nfs::remove(a, ec); fs::remove(b, ec);|0'
    'platform/ipc/named_lock.cpp|// write-check stream: a lock file\nconst int fd = ::open(file.c_str(), O_RDWR | O_CREAT, 0600);|0'
    'platform/ipc/named_lock.cpp|// write-check lock: a lock file\nconst int fd = ::open(file.c_str(), O_RDWR | O_CREAT, 0600);|0'
    # Spellings of the same calls.
    'app/main.cpp|namespace stdfs = std::filesystem;\nvoid f() { stdfs::rename(a, b); }|0'
    'app/main.cpp|if (rename(a.c_str(), b.c_str()) != 0) return;|0'
    'app/main.cpp|if (link(a.c_str(), b.c_str()) != 0) return;|0'
    'app/main.cpp|copy_file(from, to, ec);|0'
    'app/main.cpp|bool rename(std::string_view key, std::string_view name);|1'
    'app/main.cpp|layout->addWidget(link(body, text, [this] { go(); }));|1'
    'app/main.cpp|QFile file(name); file.rename(other);|0'
    'app/main.cpp|QFile file(name);\nif (!file.copy(other)) return;|0'
    'app/main.cpp|QFile(name).rename(other);|0'
    'app/main.cpp|std::wofstream out(path);|0'
    'app/main.cpp|std::filebuf buffer; buffer.open(path, std::ios::out);|0'
    'app/main.cpp|std::wifstream in(path);|1'
    'app/main.cpp|const int fd = ::open(p.c_str(), flags, 0600);|0'
    'app/main.cpp|#define KEEP_FLAGS (O_WRONLY | O_CREAT)\nconst int fd = ::open(p.c_str(), KEEP_FLAGS, 0600);|0'
    'app/main.cpp|const int fd = ::open(p.c_str(), 0101, 0600);|0'
    'app/main.cpp|constexpr int kRead = O_RDONLY | O_CLOEXEC;\nconst int fd = ::open(p.c_str(), kRead);|1'
    'app/main.cpp|const int fd = ::mkostemps(name.data(), 4, O_CLOEXEC);|0'
    'app/main.cpp|sqlite3_open16(path, &db);|0'
    'app/main.cpp|Statement attach(db, "ATTACH DATABASE ? AS link1");|0'
    'app/main.cpp|QFile file(name);\nif (!file.open(mode)) return;|0'
    'app/main.cpp|QFile file(name);\nif (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return;|1'
    'app/main.cpp|process.setStandardOutputFile(path);|0'
    'app/main.cpp|std::FILE* p = popen(command.c_str(), "r");|0'
    'app/main.cpp|std::system(command.c_str());|0'
    'app/main.cxx|std::ofstream out(path);|0'
    'app/main.mm|std::ofstream out(path);|0'
    'app/main.inl|std::ofstream out(path);|0'
    'app/main.cpp|framework::FileStream out(path, framework::FileStream::Mode::Write);|0'
    'app/main.cpp|framework::FileStream out(path, framework::FileStream::Mode::ReadWrite);|0'
    'app/main.cpp|framework::FileStream out(path, framework::FileStream::Mode::Replace);|1'
    'app/main.cpp|com::createFileStream(path, com::FileStreamMode::Create, &stream);|0'
    'app/main.cpp|com::createFileStream(path, com::FileStreamMode::Read, &stream);|1'
    'app/main.cpp|QImageWriter writer(name);|0'
    'app/main.cpp|QPdfWriter writer(name);|0'
    # Removals.
    'app/main.cpp|fs::remove(path, ec);|0'
    'app/main.cpp|std::filesystem::remove_all(folder, ec);|0'
    'app/main.cpp|namespace stdfs = std::filesystem;\nvoid f() { stdfs::remove(a); }|0'
    'app/main.cpp|QFile::remove(name);|0'
    'app/main.cpp|QFile file(name); file.remove();|0'
    'app/main.cpp|QDir(folder).removeRecursively();|0'
    'app/main.cpp|::unlink(path.c_str());|0'
    'app/main.cpp|std::remove(path.c_str());|0'
    'app/main.cpp|texts.erase(std::remove(texts.begin(), texts.end(), text), texts.end());|1'
    'app/main.cpp|void TKWorkPool::unlink(uint32_t n, uint32_t& head, uint32_t& tail) {|1'
    'app/main.cpp|unlink(n, freeHead_, freeTail_);|1'
    'app/main.cpp|rows.remove(index);|1'
    'app/main.cpp|// write-check remove: the call'"'"'s own temporary; nothing of the user'"'"'s\nfs::remove(temporary, ec);|1'
    # What another program or a library writes.
    'app/main.cpp|image->writeMetadata();|0'
    'app/main.cpp|Statement vacuum(db, "VACUUM INTO ?");|0'
    'app/main.cpp|process.start(QStringLiteral("xdg-mime"), arguments);|0'
    'app/main.cpp|QPrintPreviewDialog dialog(printer.get(), this);|0'
    'app/main.cpp|bool runPrintPreview(QPrintPreviewDialog& dialog);|1'
)

failed=0
# The check reads untracked files too: one repository serves every case.
git -C "$work" init -q
# The interpreter itself, not a launcher that looks it up at every case.
python=$(python3 -c 'import sys; print(sys.executable)')
for case in "${cases[@]}"; do
    # The code may hold '|' itself: the file is before the first, the answer after the last.
    file=${case%%|*}
    rest=${case#*|}
    line=${rest%|*}
    accepted=${rest##*|}
    rm -rf "$work/app" "$work/platform" "$work/testing"
    mkdir -p "$work/$(dirname "$file")"
    printf '%b\n' "$line" >"$work/$file"
    "$python" "$work/scripts/check_writes.py" >/dev/null 2>&1
    result=$?
    if { [[ $accepted == 1 ]] && ((result != 0)); } || { [[ $accepted == 0 ]] && ((result != 1)); }; then
        echo "FAIL: $file: $line (check exited $result)"
        failed=1
    fi
done
exit $failed
