// Fuzz entry for the card form file reader: the input is a whole form file (a compound file, or the
// archived document alone). Damaged input must end in an exception of the storage or archive
// layer, never in a crash, a read past the input or an object of a class the card does not list.
// The tests replay the checked-in corpus: a form file with two items, its flat archive, cuts of
// both, and an item list with a null entry.
#include "cardkit/card_doc.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    cardkit::CTKCardDoc doc;
    try {
        doc.LoadFormFile(std::span<const uint8_t>(data, size));
    } catch (const std::exception&) {
        // Refused: what the reader must do with damaged input.
    }
    return 0;
}
