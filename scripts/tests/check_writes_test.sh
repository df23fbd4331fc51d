#!/bin/bash
# The write check run on a small tree of its own: a table of cases, each one line of code put into
# a file of the tree, and whether the check must accept it.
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
    'platform/ipc/named_lock.cpp|const int fd = ::open(file.c_str(), O_RDWR | O_CREAT, 0600);|1'
    'platform/ipc/named_lock.cpp|std::ofstream out(file);|0'
    'platform/ipc/named_lock.cpp|int unused = 0;|0'
)

failed=0
for case in "${cases[@]}"; do
    IFS='|' read -r file line accepted <<<"$case"
    rm -rf "$work/app" "$work/platform" "$work/testing" "$work/.git"
    mkdir -p "$work/$(dirname "$file")"
    printf '%s\n' "$line" >"$work/$file"
    git -C "$work" init -q
    git -C "$work" add -A
    python3 "$work/scripts/check_writes.py" >/dev/null 2>&1
    result=$?
    if { [[ $accepted == 1 ]] && ((result != 0)); } || { [[ $accepted == 0 ]] && ((result != 1)); }; then
        echo "FAIL: $file: $line (check exited $result)"
        failed=1
    fi
done
exit $failed
