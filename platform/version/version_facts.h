#pragma once
// Version facts of program files: what a Windows version resource held (the fixed file version
// and the "041104b0" string table), carried by every program and library of the suite in an ELF
// section of its own, ".torvek.version", and read back from any file by its path.
//
// The section's record (little-endian):
//   | offset | size | field                                                          |
//   |--------|------|----------------------------------------------------------------|
//   | 0      | 8    | magic "TVKVERS" and a zero byte                                |
//   | 8      | 4    | length of the whole record in bytes                            |
//   | 12     | 4    | file version, most significant part: major << 16 | minor        |
//   | 16     | 4    | file version, least significant part: third << 16 | fourth      |
//   | 20     | 4    | product version, most significant part                         |
//   | 24     | 4    | product version, least significant part                        |
//   | 28     | 4    | file flags                                                     |
//   | 32     | 4    | number of string tables                                        |
//   | 36     | ...  | the string tables, one after another                           |
// A string table: u32 name length, the name ("041104b0"), u32 entry count, then per entry u32 key
// length, key, u32 value length, value (UTF-8, no terminators).
//
// A target gets its record from the CMake function torvek_version_facts (VersionFacts.cmake),
// which fills it from the suite's version (the top-level project's) and the target's texts.
// The reader treats the file as untrusted: every offset and length is checked against the bytes
// that are there, and anything damaged reads as "no version facts".
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace version_facts {

inline constexpr const char* kSectionName = ".torvek.version";
inline constexpr const char* kJapaneseUnicodeTable = "041104b0";

// VS_FIXEDFILEINFO's version fields.
struct FixedFileVersion {
    uint32_t fileVersionMS = 0;
    uint32_t fileVersionLS = 0;
    uint32_t productVersionMS = 0;
    uint32_t productVersionLS = 0;
    uint32_t fileFlags = 0;
};

// The fixed version record of the file; empty when the file has no (sound) version facts.
std::optional<FixedFileVersion> readFixedFileVersion(const std::string& path);
// The string of the table and key; empty when the file, the table or the key is not there.
std::optional<std::string> readVersionString(const std::string& path, std::string_view table, std::string_view key);

// ---- writing a record at compile time -----------------------------------------------------------

struct StringEntry {
    std::string_view key;
    std::string_view value;
};

struct Numbers {
    uint16_t major, minor, patch, build;
};

constexpr std::size_t encodedSize(std::span<const StringEntry> strings) {
    std::size_t n = 36 + 4 + 8 + 4;  // header, one table's name and count
    for (const auto& s : strings) n += 8 + s.key.size() + s.value.size();
    return n;
}

namespace detail {
template <std::size_t N>
struct Out {
    std::array<unsigned char, N> bytes{};
    std::size_t at = 0;
    constexpr void u32(uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[at++] = static_cast<unsigned char>(v >> (8 * i));
    }
    constexpr void text(std::string_view s) {
        u32(static_cast<uint32_t>(s.size()));
        for (char c : s) bytes[at++] = static_cast<unsigned char>(c);
    }
};
}  // namespace detail

// One "041104b0" table holding the strings.
template <std::size_t N>
constexpr std::array<unsigned char, N> encode(Numbers v, std::span<const StringEntry> strings) {
    detail::Out<N> out;
    for (char c : std::string_view("TVKVERS")) out.bytes[out.at++] = static_cast<unsigned char>(c);
    out.bytes[out.at++] = 0;
    out.u32(static_cast<uint32_t>(N));
    const uint32_t ms = (uint32_t{v.major} << 16) | v.minor;
    const uint32_t ls = (uint32_t{v.patch} << 16) | v.build;
    out.u32(ms);
    out.u32(ls);
    out.u32(ms);
    out.u32(ls);
    out.u32(0);
    out.u32(1);
    out.text(kJapaneseUnicodeTable);
    out.u32(static_cast<uint32_t>(strings.size()));
    for (const auto& s : strings) {
        out.text(s.key);
        out.text(s.value);
    }
    return out.bytes;
}

}  // namespace version_facts

// Places the record in the target that compiles this (one use per target):
//     TORVEK_VERSION_FACTS(5, 0, 0, 32, {"FileDescription", "地図"}, {"LegalCopyright", "..."})
#define TORVEK_VERSION_FACTS(MAJOR, MINOR, PATCH, BUILD, ...)                                            \
    namespace {                                                                                          \
    constexpr ::version_facts::StringEntry kTorvekVersionStrings[] = {__VA_ARGS__};                      \
    __attribute__((section(".torvek.version"), used)) constexpr auto kTorvekVersionFacts =              \
        ::version_facts::encode<::version_facts::encodedSize(kTorvekVersionStrings)>(                    \
            ::version_facts::Numbers{MAJOR, MINOR, PATCH, BUILD}, kTorvekVersionStrings);               \
    }
