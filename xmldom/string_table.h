#pragma once
// Node names are interned: every node of one name points at a single shared copy. Names are
// still compared by content, never by pointer.
#include <string>

namespace uDOX {

class StringTable {
public:
    // The shared copy of the name, made on first use. Safe to call from several threads; the
    // copies live as long as the library.
    static const std::u16string* Intern(const std::u16string& name);
};

}  // namespace uDOX
