#pragma once
// Helpers for fuzz entries whose readers take files or folders rather than bytes in memory: one
// scratch folder per process (also the data root, $TORVEK_HOME, so nothing touches the user's
// settings), removed when the process ends, and a packed form of a folder so that one fuzz input
// can carry several files.
//
// Packed folder (little-endian), repeated to the end of the input:
//
//   offset  width  field
//   0       u8     name length n (1-64)
//   1       n      file name: letters, digits, ".", "_" and "-" only; no folders
//   1+n     u32    file size s
//   5+n     s      the file's bytes
//
// An entry whose name or size does not fit ends the list; what came before it is kept, so a cut
// input still gives the files it holds whole.
//
// FUZZ_CHECK(condition) states what every input must keep true: a broken one prints the entry's
// line and aborts, and the fuzzer keeps the input that broke it.
#include "platform/framework/little_endian.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <unistd.h>
#include <vector>
#include <iterator>

namespace torvek_fuzz {

inline void checkAt(bool holds, int line) {
    if (!holds) {
        std::fprintf(stderr, "check failed at line %d\n", line);
        std::abort();
    }
}
#define FUZZ_CHECK(holds) ::torvek_fuzz::checkAt((holds), __LINE__)

inline const std::filesystem::path& scratchFolder() {
    // Never destroyed, so that the removal at exit still has the name.
    static const std::filesystem::path* folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "torvek-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        ::setenv("TORVEK_HOME", pattern.c_str(), 1);
        return new std::filesystem::path(pattern);
    }();
    static const bool removedAtExit = std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(*folder, ec);
    }) == 0;
    (void)removedAtExit;
    return *folder;
}

// Copies a build's registered machine store (its "seed" folder, TORVEK_FUZZ_SEED of torvek_fuzz's
// SERVERS) into the scratch data root, once: component classes are then created as on an
// installed system. Aborts when the store is missing, so a run never fuzzes a reader that cannot
// start.
inline void seedDataRoot(const char* seed) {
    static const bool seeded = [seed] {
        std::error_code ec;
        std::filesystem::copy(seed, scratchFolder(),
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing,
                              ec);
        return !ec;
    }();
    if (!seeded) std::abort();
}

inline void writeFile(const std::filesystem::path& file, const void* data, std::size_t size) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

inline bool packedNameOk(std::string_view name) {
    if (name.empty() || name.size() > 64 || name == "." || name == "..") return false;
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                        c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

// Empties `folder` (made when missing) and writes the packed files into it; answers how many.
inline int unpackFolder(const uint8_t* data, std::size_t size, const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    std::filesystem::create_directories(folder, ec);
    std::size_t at = 0;
    int files = 0;
    while (at < size) {
        const std::size_t n = data[at];
        if (at + 1 + n + 4 > size) break;
        const std::string_view name(reinterpret_cast<const char*>(data + at + 1), n);
        if (!packedNameOk(name)) break;
        const uint8_t* s = data + at + 1 + n;
        const std::size_t length = framework::readU32LE(s);
        if (length > size - (at + 5 + n)) break;
        writeFile(folder / std::string(name), s + 4, length);
        ++files;
        at += 5 + n + length;
    }
    return files;
}

// The packed form of the files directly in `folder`, in name order (for corpus generators).
inline std::string packFolder(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        if (e.is_regular_file() && packedNameOk(e.path().filename().string())) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    std::string out;
    for (const auto& f : files) {
        std::ifstream in(f, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string name = f.filename().string();
        out += static_cast<char>(name.size());
        out += name;
        for (int i = 0; i < 4; ++i) out += static_cast<char>((bytes.size() >> (8 * i)) & 0xFF);
        out += bytes;
    }
    return out;
}

// Corpus generators: the corpus folder named on the command line, emptied (made when missing); an
// empty path, after the usage on stderr, when the command line is wrong.
inline std::filesystem::path corpusFolder(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return {};
    }
    const std::filesystem::path corpus = argv[1];
    std::filesystem::remove_all(corpus);
    std::filesystem::create_directories(corpus);
    return corpus;
}

// Corpus generators: the files directly in `folder`, packed, as the seed `name` of `corpus`.
inline void writePackedSeed(const std::filesystem::path& corpus, const std::string& name,
                            const std::filesystem::path& folder) {
    const std::string packed = packFolder(folder);
    writeFile(corpus / name, packed.data(), packed.size());
}

// Corpus generators: damages a seed's file in place, `bytes` over its own from `at`, its size kept.
inline void overwrite(const std::filesystem::path& file, std::uint64_t at, std::string_view bytes) {
    std::fstream f(file, std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(static_cast<std::streamoff>(at));
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace torvek_fuzz
