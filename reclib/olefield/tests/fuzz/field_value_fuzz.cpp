// Fuzz entry for the OLE-object field reader: the input is a whole field value as a database hands
// it over. The header must be refused or its object found inside the value, and the object's OLE 1.0
// stream refused or read within its bytes; nothing may read past the input.
// The tests replay the checked-in corpus: a picture field, an embedded object with a DIB
// presentation, a header whose class offset and length wrap, and cuts.
#include "reclib/olefield/ole1_stream.h"
#include "reclib/olefield/ole_field.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> value(data, size);
    const auto read = olefield::ReadFieldValue(value);
    if (!read.value) return 0;
    const auto& object = read.value->object;
    if (object.data() < data || object.data() + object.size() > data + size) std::abort();
    if (const auto stream = olefield::ReadOle1Stream(object)) {
        const auto& p = stream->presentation.data;
        if (!p.empty() && (p.data() < object.data() || p.data() + p.size() > object.data() + object.size())) std::abort();
        if (stream->presentation.kind == olefield::PresentationKind::bitmap) (void)olefield::ReadBitmap16(p);
    }
    return 0;
}
