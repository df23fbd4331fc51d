#pragma once
// Node names are interned: every node of one name points at a single shared copy. Names are
// still compared by content, never by pointer.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace uDOX {

class StringTable {
public:
    // The shared copy of the name, made on first use. Safe to call from several threads; the
    // copies live as long as the library.
    static const std::u16string* Intern(const std::u16string& name);
    // The same, as the number of the shared copy (see Name): a node keeps four bytes for its
    // name instead of a pointer, and a load makes a node for nearly every tag and text.
    static uint32_t Number(const std::u16string& name);
    // Number for a name that must be an XML name (see IsXmlName): false, with nothing interned,
    // when it is not one. A thread checks each name once, where it keeps the names it met.
    static bool XmlNameNumber(const std::u16string& name, uint32_t& number);
    // Where a thread keeps a name it met lately among `slots` (a power of two), chosen by the
    // name's length and some of its units; cheap next to hashing it.
    static std::size_t RecentSlot(const std::u16string& name, std::size_t slots) {
        std::size_t size = name.size();
        if (size == 0) return 0;
        return (size * 7 + name[0] * 3u + name[size - 1] + name[size / 2] * 5u) & (slots - 1);
    }
    // Whether two names are the same units, compared a block at a time.
    static bool SameName(const std::u16string& a, const std::u16string& b) {
        return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(char16_t)) == 0;
    }
    // The shared copy a number from Number stands for.
    static const std::u16string& Name(uint32_t number) { return *pages_[number >> kPageBits][number & kPageMask]; }

private:
    // Numbers index pages of copies; a page, once made, never moves, so reading takes no lock
    // (a number is only ever seen after the page that holds it was filled in).
    static constexpr unsigned kPageBits = 12;
    static constexpr uint32_t kPageMask = (1u << kPageBits) - 1;
    static constexpr uint32_t kPages = 1u << 16;
    static const std::u16string** pages_[kPages];
    friend struct StringTablePages;
};

}  // namespace uDOX
