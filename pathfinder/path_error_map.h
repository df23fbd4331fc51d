#pragma once
// The route search's folded result code (EPathError) as the engine reports it (PATHERRORCODE).
// Inline, so that a caller running the path search itself (the route list control) reports its
// searches in the engine's codes without linking the engine.
#include "pathcore/path_error.h"
#include "pathfinder/pathfinder_interfaces.h"

#include <cstdint>

namespace pathfinder {

// 0 for success and for every code the table does not list.
inline int32_t MapPathError(int32_t pathError) {
    switch (pathError) {
    case PSHORTWORK: return PATHERROR_SHORTBUFFER;
    case PNOCOMPUTE: return PATHERROR_NOCOMPUTE;
    case PPARTFAIL: return PATHERROR_PARTFAIL;
    case PASITIS: return PATHERROR_ASITIS;
    case PRETRY: return PATHERROR_RETRY;
    case PTOOFAR: return PATHERROR_TOOFAR;
    case PCANCEL: return PATHERROR_CANCEL;
    case PUNKNOWN: return PATHERROR_UNKNOWN;
    case RNOTFOUND: return PATHERROR_RNOTFOUND;
    case RNOLINK: return PATHERROR_RNOLINK;
    case RNOSTART: return PATHERROR_RNOSTART;
    case RNOEND: return PATHERROR_RNOEND;
    case PNOROUTE: return PATHERROR_PNOROUTE;
    case PSHORTBUFFER: return PATHERROR_PSHORTBUFFER;
    case PSHORTFRONT: return PATHERROR_PSHORTFRONT;
    case PSHORTLINK: return PATHERROR_PSHORTLINK;
    case PTOOLARGE: return PATHERROR_PTOOLARGE;
    case CILLEGAL: return PATHERROR_CILLEGAL;
    case CSHORTBUFFER: return PATHERROR_CSHORTBUFFER;
    case CSHORTTEMP: return PATHERROR_CSHORTTEMP;
    case CSHORTLINK: return PATHERROR_CSHORTLINK;
    case CSHORTNODE: return PATHERROR_CSHORTNODE;
    default: return PATHERROR_NOERROR;
    }
}

}  // namespace pathfinder
