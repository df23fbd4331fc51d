#pragma once
// Reads one table of the map data into memory: the controller's directory says which file holds
// it, where it starts and how many page-rounded bytes it takes.
#include <cstdint>
#include <vector>

class TKCtlCore;

namespace pathcore {

// The table's bytes as they are in its file. A table at the end of its file may be shorter
// than the page-rounded size of the directory: what the file holds counts, so `bytes` may be
// shorter than that size (never longer). False when the directory does not list the tag, the
// file does not open, the table starts at or past the file's end, or memory runs out.
bool readMapTable(const TKCtlCore& controller, uint32_t tag, std::vector<uint8_t>& bytes);

}  // namespace pathcore
