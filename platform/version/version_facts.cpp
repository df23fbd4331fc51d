// Finding the version record in an ELF file. The fields read, by class (32 / 64-bit); byte order
// from e_ident[5] (1 little-endian, 2 big-endian):
//   ELF header                 32-bit            64-bit
//   | field       | offset | size | offset | size |
//   | e_ident     | 0      | 16   | 0      | 16   |  7F 'E' 'L' 'F', class (1/2), data (1/2), ...
//   | e_shoff     | 0x20   | 4    | 0x28   | 8    |  file offset of the section header table
//   | e_shentsize | 0x2E   | 2    | 0x3A   | 2    |  size of one section header
//   | e_shnum     | 0x30   | 2    | 0x3C   | 2    |  number of section headers
//   | e_shstrndx  | 0x32   | 2    | 0x3E   | 2    |  index of the section-name string table
//   Section header
//   | sh_name     | 0      | 4    | 0      | 4    |  offset of the name in the name table
//   | sh_type     | 4      | 4    | 4      | 4    |  8 (NOBITS) has no bytes in the file
//   | sh_offset   | 0x10   | 4    | 0x18   | 8    |  file offset of the section's bytes
//   | sh_size     | 0x14   | 4    | 0x20   | 8    |  their count
// Files with extended section numbering (e_shnum 0 or e_shstrndx 0xFFFF) are read as having no
// version facts. The record inside the section is laid out in version_facts.h.
#include "platform/version/version_facts.h"

#include <fstream>
#include <vector>

namespace version_facts {
namespace {

constexpr uint32_t kNoBits = 8;
constexpr uint64_t kMaxSectionHeaders = 65535;
constexpr uint64_t kMaxRecordSize = 1 << 20;
constexpr uint64_t kMaxNameTableSize = 16 << 20;

class File {
public:
    explicit File(const std::string& path) : in_(path, std::ios::binary) {
        if (!in_) return;
        in_.seekg(0, std::ios::end);
        const auto end = in_.tellg();
        if (end < 0) return;
        size_ = static_cast<uint64_t>(end);
        ok_ = true;
    }
    bool ok() const { return ok_; }
    uint64_t size() const { return size_; }
    // The bytes [offset, offset + count), or nothing when they are not all there.
    std::optional<std::vector<unsigned char>> read(uint64_t offset, uint64_t count) {
        if (!ok_ || offset > size_ || count > size_ - offset) return std::nullopt;
        std::vector<unsigned char> bytes(count);
        in_.clear();
        in_.seekg(static_cast<std::streamoff>(offset));
        if (count && !in_.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(count)))
            return std::nullopt;
        return bytes;
    }

private:
    std::ifstream in_;
    uint64_t size_ = 0;
    bool ok_ = false;
};

// Reads integers of the file's byte order out of a byte block; never past its end.
struct Fields {
    const std::vector<unsigned char>& b;
    bool bigEndian;
    std::optional<uint64_t> get(std::size_t offset, std::size_t width) const {
        if (offset > b.size() || width > b.size() - offset) return std::nullopt;
        uint64_t v = 0;
        for (std::size_t i = 0; i < width; ++i) {
            const uint64_t byte = b[offset + i];
            v |= bigEndian ? byte << (8 * (width - 1 - i)) : byte << (8 * i);
        }
        return v;
    }
};

// The bytes of the version section, when the file has a sound one.
std::optional<std::vector<unsigned char>> versionSection(const std::string& path) {
    File file(path);
    if (!file.ok()) return std::nullopt;
    auto ident = file.read(0, 64);
    if (!ident) ident = file.read(0, 52);  // the smallest 32-bit header
    if (!ident || (*ident)[0] != 0x7F || (*ident)[1] != 'E' || (*ident)[2] != 'L' || (*ident)[3] != 'F')
        return std::nullopt;
    const unsigned cls = (*ident)[4];
    const unsigned data = (*ident)[5];
    if ((cls != 1 && cls != 2) || (data != 1 && data != 2)) return std::nullopt;
    const bool wide = cls == 2;
    const Fields header{*ident, data == 2};
    const auto shoff = header.get(wide ? 0x28 : 0x20, wide ? 8 : 4);
    const auto shentsize = header.get(wide ? 0x3A : 0x2E, 2);
    const auto shnum = header.get(wide ? 0x3C : 0x30, 2);
    const auto shstrndx = header.get(wide ? 0x3E : 0x32, 2);
    if (!shoff || !shentsize || !shnum || !shstrndx) return std::nullopt;
    const uint64_t minEntry = wide ? 0x28 : 0x18;
    if (*shnum == 0 || *shnum > kMaxSectionHeaders || *shstrndx >= *shnum || *shentsize < minEntry)
        return std::nullopt;
    const auto table = file.read(*shoff, *shnum * *shentsize);
    if (!table) return std::nullopt;
    const Fields sections{*table, data == 2};

    struct Section {
        uint64_t name, type, offset, size;
    };
    auto section = [&](uint64_t i) -> std::optional<Section> {
        const std::size_t at = static_cast<std::size_t>(i * *shentsize);
        const auto name = sections.get(at, 4);
        const auto type = sections.get(at + 4, 4);
        const auto offset = sections.get(at + (wide ? 0x18 : 0x10), wide ? 8 : 4);
        const auto size = sections.get(at + (wide ? 0x20 : 0x14), wide ? 8 : 4);
        if (!name || !type || !offset || !size) return std::nullopt;
        return Section{*name, *type, *offset, *size};
    };

    const auto names = section(*shstrndx);
    if (!names || names->type == kNoBits || names->size > kMaxNameTableSize) return std::nullopt;
    const auto nameBytes = file.read(names->offset, names->size);
    if (!nameBytes) return std::nullopt;
    const std::string_view wanted(kSectionName);
    for (uint64_t i = 0; i < *shnum; ++i) {
        const auto s = section(i);
        if (!s) return std::nullopt;
        // The name must end with its terminator inside the name table.
        if (s->name >= nameBytes->size() || nameBytes->size() - s->name < wanted.size() + 1) continue;
        const auto* start = reinterpret_cast<const char*>(nameBytes->data() + s->name);
        if (std::string_view(start, wanted.size()) != wanted || start[wanted.size()] != '\0') continue;
        if (s->type == kNoBits || s->size > kMaxRecordSize) return std::nullopt;
        return file.read(s->offset, s->size);
    }
    return std::nullopt;
}

struct Record {
    FixedFileVersion fixed;
    std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> tables;
};

// The record at the start of the section; anything out of bounds gives nothing.
std::optional<Record> parseRecord(const std::vector<unsigned char>& section) {
    const Fields f{section, false};
    if (section.size() < 36 || std::string_view(reinterpret_cast<const char*>(section.data()), 8) !=
                                   std::string_view("TVKVERS\0", 8))
        return std::nullopt;
    const auto length = f.get(8, 4);
    if (!length || *length < 36 || *length > section.size()) return std::nullopt;
    const std::vector<unsigned char> bytes(section.begin(), section.begin() + static_cast<std::ptrdiff_t>(*length));
    const Fields r{bytes, false};
    Record rec;
    rec.fixed.fileVersionMS = static_cast<uint32_t>(*r.get(12, 4));
    rec.fixed.fileVersionLS = static_cast<uint32_t>(*r.get(16, 4));
    rec.fixed.productVersionMS = static_cast<uint32_t>(*r.get(20, 4));
    rec.fixed.productVersionLS = static_cast<uint32_t>(*r.get(24, 4));
    rec.fixed.fileFlags = static_cast<uint32_t>(*r.get(28, 4));
    const uint64_t tableCount = *r.get(32, 4);
    std::size_t at = 36;
    auto text = [&]() -> std::optional<std::string> {
        const auto n = r.get(at, 4);
        if (!n || *n > bytes.size() - at - 4) return std::nullopt;
        std::string s(reinterpret_cast<const char*>(bytes.data() + at + 4), static_cast<std::size_t>(*n));
        at += 4 + static_cast<std::size_t>(*n);
        return s;
    };
    for (uint64_t t = 0; t < tableCount; ++t) {
        auto name = text();
        const auto entries = name ? r.get(at, 4) : std::nullopt;
        if (!entries) return std::nullopt;
        at += 4;
        // Each entry takes at least its two lengths: a count beyond what is there is damage.
        if (*entries > (bytes.size() - at) / 8) return std::nullopt;
        rec.tables.emplace_back(std::move(*name), std::vector<std::pair<std::string, std::string>>{});
        for (uint64_t e = 0; e < *entries; ++e) {
            auto key = text();
            auto value = key ? text() : std::nullopt;
            if (!value) return std::nullopt;
            rec.tables.back().second.emplace_back(std::move(*key), std::move(*value));
        }
    }
    return rec;
}

std::optional<Record> readRecord(const std::string& path) {
    const auto section = versionSection(path);
    if (!section) return std::nullopt;
    return parseRecord(*section);
}

}  // namespace

std::optional<FixedFileVersion> readFixedFileVersion(const std::string& path) {
    const auto rec = readRecord(path);
    if (!rec) return std::nullopt;
    return rec->fixed;
}

std::optional<std::string> readVersionString(const std::string& path, std::string_view table, std::string_view key) {
    const auto rec = readRecord(path);
    if (!rec) return std::nullopt;
    for (const auto& [name, entries] : rec->tables) {
        if (name != table) continue;
        for (const auto& [k, v] : entries)
            if (k == key) return v;
    }
    return std::nullopt;
}

}  // namespace version_facts
