#pragma once
// The 14 top-level genres of the facility guide, with the codes the genre searches take ("TK01" ..
// "TK0D", "TKFF") and their names, in the order the search conditions list them.
#include <span>

namespace spotdirs {

struct GenreCode {
    const char* code;
    const char* name;
};

std::span<const GenreCode> TopGenreCodes();

}  // namespace spotdirs
