#pragma once
// Characters and notes measured by the recording canvas: at 254 dots per inch one lometric unit is
// one device pixel, so a one-byte character is charWidth x lineHeight lometric units; device
// y = 200 - lometric y.
#include "geostore/notes/mom_char_set.h"
#include "geostore/shapes/tests/shape_fixture.h"
#include "platform/text/cp932.h"

#include <string>

namespace notes_testing {

using shape_testing::Context;
using shape_testing::S;

inline constexpr uint32_t kTopLeft = 0x20;

inline CMomChar* newChar(int32_t x, int32_t y, uint16_t value = 'A', uint32_t align = kTopLeft) {
    return new CMomChar(new CMomLometricPoint(x, y), value, static_cast<int32_t>(align), 0);
}

// A note owning one-byte characters of the text, 10 lometric units apart from (x, y).
template <class Note = CMomCharSet>
com::Ptr<Note> newNote(const std::string& text, int32_t x = 0, int32_t y = 0) {
    auto note = com::make<Note>();
    for (std::size_t i = 0; i < text.size(); ++i)
        note->Add(newChar(x + 10 * static_cast<int32_t>(i), y, static_cast<unsigned char>(text[i])));
    note->AutoDelete(true);
    return note;
}

inline std::string sjis(const char* utf8) { return text::utf8ToCp932(utf8, u'?'); }

}  // namespace notes_testing
